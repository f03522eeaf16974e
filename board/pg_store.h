// The store on a PostgreSQL database, for many servers and verifiers on one database: a pool of
// connections, every statement prepared on each, the verifiers' jobs claimed with FOR UPDATE
// SKIP LOCKED. The schema is made on open when missing (under an advisory lock, so that servers
// starting at once make it once) and its version recorded.
#pragma once
#include <memory>
#include <string>

#include "board/store.h"
#include "board/store_tuning.h"

namespace board {

// Opens the database libpq's `conninfo` names (a postgresql:// URL or key=value pairs). Null,
// with a one-line reason, when it cannot.
std::unique_ptr<Store> open_pg_store(const std::string& conninfo, std::string* error,
                                     const StoreTuning& tuning = {});

}  // namespace board
