// The store in one SQLite file: WAL, synchronous=FULL, foreign keys on. One writing connection
// behind a lock (each call one BEGIN IMMEDIATE transaction), and readers of their own that read
// beside it; a database in memory has one connection for everything.
#pragma once
#include <memory>
#include <optional>
#include <string>

#include "board/store.h"
#include "board/store_tuning.h"

namespace board {

// Opens (making it, and its folder, when missing) the database at `path`, or one in memory for
// ":memory:". Null, with a one-line reason, when it cannot.
std::unique_ptr<Store> open_sqlite_store(const std::string& path, std::string* error,
                                         const StoreTuning& tuning = {});

// What the writing connection runs with, as SQLite reads it back (for the tests).
struct SqliteSettings {
    int synchronous = -1;      // 2 is FULL
    std::string journal_mode;  // "wal" on a file
    bool foreign_keys = false;
    int busy_timeout_ms = 0;
};
// Null when `store` is not a SQLite store.
std::optional<SqliteSettings> sqlite_settings(Store& store);

}  // namespace board
