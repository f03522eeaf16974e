/*
 * Chooses the store by the prefix of a URL, and builds the default URL in the same "sqlite:PATH"
 * form that open_store takes.
 */
#include "board/store.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "board/pg_store.h"
#include "board/sqlite_store.h"

namespace board {

namespace {

bool starts_with(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

}  // namespace

std::unique_ptr<Store> open_store(const std::string& url, std::string* error) {
    // Drops the 7 characters of "sqlite:", so "sqlite::memory:" hands on ":memory:", the database
    // in memory.
    if (starts_with(url, "sqlite:")) return open_sqlite_store(url.substr(7), error);
    // URLs go to libpq whole; after a bare "postgresql:" come libpq's key=value pairs.
    if (starts_with(url, "postgresql://") || starts_with(url, "postgres://")) return open_pg_store(url, error);
    if (starts_with(url, "postgresql:")) return open_pg_store(url.substr(11), error);
    if (error) *error = "not a database the board knows (sqlite:PATH or postgresql://...): " + url;
    return nullptr;
}

std::string default_store_url() {
    namespace fs = std::filesystem;
    fs::path data;
    // An unset, empty or relative value falls through to the home folder, so the path never
    // depends on the working directory.
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && xdg[0] == '/') {
        data = xdg;
    } else {
        const char* home = std::getenv("HOME");
        if (!home || home[0] != '/') {
            // getpwuid gives null for a user without a passwd entry, hence /tmp as the last
            // resort.
            const passwd* pw = getpwuid(getuid());
            home = pw && pw->pw_dir ? pw->pw_dir : "/tmp";
        }
        data = fs::path(home) / ".local" / "share";
    }
    const fs::path folder = data / "zentrix-board";
    std::error_code ec;
    fs::create_directories(folder, ec);  // a folder that cannot be made is told when the store opens
    return "sqlite:" + (folder / "board.db").string();
}

}  // namespace board
