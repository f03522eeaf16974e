#include "core/save.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>
#include <iterator>
#include <stdexcept>
#include <utility>
#include <vector>

#include "engine/datetime.h"
#include "engine/ini_file.h"

namespace {

// Every saved field counts something or is a switch, so each is a whole number; the ranges
// are the values the game gives it (the reward's hour is -1 when the screen restarts the
// hour at midnight: "the hour before 00:00"). Two have no natural top:
// - coins stop at a million million: a player earns a few thousand an hour, so no one gets
//   there by playing, the HUD still shows every digit, and every sum of coins stays exact
//   (a double counts whole numbers exactly only up to 2^53, beyond which +1 does nothing);
// - scores and counters stop at 10^15, below 2^53 for the same reason.
constexpr double kMaxCoins = 1e12;
constexpr double kMaxScore = 1e15;
constexpr double kMaxCount = 1e15;

constexpr SaveEntry kEntries[] = {
    {"001", "global.player", &GameState::player, 1, 12},
    {"002", "global.bg_control", &GameState::bg_control, 0, 3},
    {"003", "global.musica", &GameState::musica, 0, 1},
    {"004", "global.sonidos", &GameState::sonidos, 0, 1},
    {"005", "global.monedas", &GameState::monedas, 0, kMaxCoins},
    {"011", "global.recompensa_diaria", &GameState::recompensa_diaria, 0, kMaxCount},
    {"012", "global.recompensa_diaria_dia", &GameState::recompensa_diaria_dia, 1, 31},
    {"013", "global.recompensa_diaria_mes", &GameState::recompensa_diaria_mes, 1, 12},
    {"014", "global.recompensa_diaria_ano", &GameState::recompensa_diaria_ano, 1970, 9999},
    {"015", "global.recompensa_diaria_hour", &GameState::recompensa_diaria_hour, -1, 23},
    {"021", "global.shop_vida", &GameState::shop_vida, 0, 15},
    {"022", "global.shop_iman", &GameState::shop_iman, 0, 15},
    {"023", "global.shop_power", &GameState::shop_power, 1, 16},
    {"024", "global.shop_speed", &GameState::shop_speed, 0, 15},
    {"030", "global.score", &GameState::score, 0, kMaxScore},
    {"031", "global.score_TOP_01", &GameState::score_TOP_01, 0, kMaxScore},
    {"032", "global.score_TOP_02", &GameState::score_TOP_02, 0, kMaxScore},
    {"033", "global.score_TOP_03", &GameState::score_TOP_03, 0, kMaxScore},
    {"034", "global.score_TOP_04", &GameState::score_TOP_04, 0, kMaxScore},
    {"035", "global.score_TOP_05", &GameState::score_TOP_05, 0, kMaxScore},
    {"036", "global.score_TOP_06", &GameState::score_TOP_06, 0, kMaxScore},
    {"037", "global.score_TOP_07", &GameState::score_TOP_07, 0, kMaxScore},
    {"038", "global.score_TOP_08", &GameState::score_TOP_08, 0, kMaxScore},
    {"039", "global.score_TOP_09", &GameState::score_TOP_09, 0, kMaxScore},
    {"040", "global.score_TOP_10", &GameState::score_TOP_10, 0, kMaxScore},
    {"101", "global.player_desbloqueo", &GameState::player_desbloqueo, 1, 12},
    {"102", "global.BOSS_A_DESBLOQUEO", &GameState::BOSS_A_DESBLOQUEO, 1, 9},
    {"103", "global.ENEMIGO_A_DESBLOQUEO", &GameState::ENEMIGO_A_DESBLOQUEO, 1, 5},
    {"104", "global.ENEMIGO_B_DESBLOQUEO", &GameState::ENEMIGO_B_DESBLOQUEO, 1, 5},
    {"105", "global.ENEMIGO_C_DESBLOQUEO", &GameState::ENEMIGO_C_DESBLOQUEO, 1, 5},
    {"201", "global.SELECTION_ENEMIGO_A_01", &GameState::SELECTION_ENEMIGO_A_01, 0, 1},
    {"202", "global.SELECTION_ENEMIGO_A_02", &GameState::SELECTION_ENEMIGO_A_02, 0, 1},
    {"203", "global.SELECTION_ENEMIGO_A_03", &GameState::SELECTION_ENEMIGO_A_03, 0, 1},
    {"204", "global.SELECTION_ENEMIGO_A_04", &GameState::SELECTION_ENEMIGO_A_04, 0, 1},
    {"205", "global.SELECTION_ENEMIGO_A_05", &GameState::SELECTION_ENEMIGO_A_05, 0, 1},
    {"206", "global.SELECTION_ENEMIGO_B_01", &GameState::SELECTION_ENEMIGO_B_01, 0, 1},
    {"207", "global.SELECTION_ENEMIGO_B_02", &GameState::SELECTION_ENEMIGO_B_02, 0, 1},
    {"208", "global.SELECTION_ENEMIGO_B_03", &GameState::SELECTION_ENEMIGO_B_03, 0, 1},
    {"209", "global.SELECTION_ENEMIGO_B_04", &GameState::SELECTION_ENEMIGO_B_04, 0, 1},
    {"210", "global.SELECTION_ENEMIGO_B_05", &GameState::SELECTION_ENEMIGO_B_05, 0, 1},
    {"211", "global.SELECTION_ENEMIGO_C_01", &GameState::SELECTION_ENEMIGO_C_01, 0, 1},
    {"212", "global.SELECTION_ENEMIGO_C_02", &GameState::SELECTION_ENEMIGO_C_02, 0, 1},
    {"213", "global.SELECTION_ENEMIGO_C_03", &GameState::SELECTION_ENEMIGO_C_03, 0, 1},
    {"214", "global.SELECTION_ENEMIGO_C_04", &GameState::SELECTION_ENEMIGO_C_04, 0, 1},
    {"215", "global.SELECTION_ENEMIGO_C_05", &GameState::SELECTION_ENEMIGO_C_05, 0, 1},
    {"501", "global.SELECTION_BOSS_A_01", &GameState::SELECTION_BOSS_A_01, 0, 1},
    {"502", "global.SELECTION_BOSS_A_02", &GameState::SELECTION_BOSS_A_02, 0, 1},
    {"503", "global.SELECTION_BOSS_A_03", &GameState::SELECTION_BOSS_A_03, 0, 1},
    {"504", "global.SELECTION_BOSS_A_04", &GameState::SELECTION_BOSS_A_04, 0, 1},
    {"505", "global.SELECTION_BOSS_A_05", &GameState::SELECTION_BOSS_A_05, 0, 1},
    {"506", "global.SELECTION_BOSS_A_06", &GameState::SELECTION_BOSS_A_06, 0, 1},
    {"507", "global.SELECTION_BOSS_A_07", &GameState::SELECTION_BOSS_A_07, 0, 1},
    {"508", "global.SELECTION_BOSS_A_08", &GameState::SELECTION_BOSS_A_08, 0, 1},
    {"509", "global.SELECTION_BOSS_A_09", &GameState::SELECTION_BOSS_A_09, 0, 1},
};
static_assert(std::size(kEntries) == 54);

std::string g_path;

// True once a failed save has been reported; cleared by the next save that works.
bool g_failure_reported = false;

// Where a save file the game could not read whole is still to be put, while it is still at the
// save path: every save first tries again to put it aside, and fails while it cannot.
std::string g_keep_aside_to;

// Files save_ini_file wrote without flushing them to the device (other than data.ini, which
// keeps its own account): save_flush flushes them.
std::vector<std::string> g_unsynced_files;

// Run by save_flush before anything is written (see set_before_save_flush).
std::function<void()> g_before_flush;

// The lock of the data folder, watched so that no save is written once it is not ours.
eng::storage::DirLock::Keeper g_folder_keeper;
std::string g_folder;
// Frames since the lock was last checked; it is checked every kLockCheckFrames frames.
constexpr int kLockCheckFrames = 60;
int g_frames_since_lock_check = 0;

// The store the saves write from. It only ever holds the saved entries, in file order, so a
// save is: copy the numbers in, write the text out.
eng::IniFile& save_store() {
    static eng::IniFile store = [] {
        eng::IniFile f;
        for (const SaveEntry& e : kEntries) f.set_number(e.section, e.key, GameState{}.*e.field);
        return f;
    }();
    return store;
}

// One line for a failed save, and no more under the same flag until a save has worked again.
void report_save(bool saved, const std::string& path, const std::string& reason, bool& failure_reported) {
    if (saved) {
        failure_reported = false;
    } else if (!failure_reported) {
        failure_reported = true;
        std::fprintf(stderr, "zentrix: could not save %s: %s\n", path.c_str(), reason.c_str());
    }
}

// A change marked and not yet written; the write it waits for must reach the device; the
// last write is in place but not yet flushed to the device.
bool g_pending = false;
bool g_sync_requested = false;
bool g_unsynced = false;

// Writes the whole state now. On failure the change stays pending, for the next frame.
void write_save(bool durable) {
    const bool saved = save_ini_file(
        []() -> const eng::IniFile& {
            if (!g_keep_aside_to.empty()) {
                std::string error;
                if (!eng::storage::move_aside(g_path, g_keep_aside_to, &error))
                    throw std::runtime_error("the save it could not read cannot be kept aside: " + error);
                g_keep_aside_to.clear();
            }
            eng::IniFile& store = save_store();
            for (const SaveEntry& e : kEntries) store.set_number(e.section, e.key, global.*e.field);
            return store;
        },
        g_path, g_failure_reported, durable);
    if (!saved) return;
    g_pending = false;
    g_unsynced = !durable;
    if (durable) g_sync_requested = false;
}

}  // namespace

bool save_ini_file(const eng::IniFile& (*contents)(), const std::string& path, bool& failure_reported,
                   bool durable) {
    std::string reason;
    bool saved = false;
    try {
        if (path.empty()) throw std::runtime_error("no save path set");
        // Never a write into a folder another game may hold.
        std::string why;
        switch (g_folder_keeper.keep(&why)) {
            case eng::storage::DirLock::Result::Locked:
                break;
            case eng::storage::DirLock::Result::Busy:
                throw std::runtime_error("another game took the data folder " + g_folder + " (" + why +
                                         "): this game no longer saves");
            default:
                throw std::runtime_error("the lock of the data folder cannot be taken again: " + why);
        }
        const eng::IniFile& store = contents();
        saved = store.save_atomic(path, &reason, durable);
    } catch (const std::exception& ex) {
        reason = ex.what();
    }
    if (saved && path != g_path) {
        std::erase(g_unsynced_files, path);
        if (!durable) g_unsynced_files.push_back(path);
    }
    report_save(saved, path, reason, failure_reported);
    return saved;
}

std::span<const SaveEntry> save_entries() { return kEntries; }

// Why once, at load, is enough: the file is the only way a value from outside gets into these
// fields. The game's own rules keep them within their ranges (the shop stops at its top
// level, a ship or variant can only be picked once unlocked, the reward date comes from the
// clock, coins are only ever added in whole amounts or paid when there are enough; only a
// balance already at the coin cap, which no one reaches by playing, could pass it), so after
// this every later use sees a valid value and the next save writes a clean file.
void clamp_saved_fields() {
    const GameState defaults{};
    for (const SaveEntry& e : kEntries) {
        double& v = global.*e.field;
        if (!std::isfinite(v)) v = defaults.*e.field;
        // A switch is on only when it holds 1, as every rule of the game reads it.
        if (e.lo == 0 && e.hi == 1) v = v == 1 ? 1 : 0;
        v = std::clamp(std::round(v), e.lo, e.hi);
        if (v == 0) v = 0;  // never -0
    }
    // A day that its month does not have becomes the month's last.
    const int days = eng::days_in_month(int(global.recompensa_diaria_ano), int(global.recompensa_diaria_mes));
    global.recompensa_diaria_dia = std::min(global.recompensa_diaria_dia, double(days));
}

void set_save_path(std::string path) {
    g_path = std::move(path);
    g_pending = g_sync_requested = g_unsynced = false;  // a new game: nothing of another to write
    g_unsynced_files.clear();
    g_failure_reported = false;
}

void set_before_save_flush(std::function<void()> settle) { g_before_flush = std::move(settle); }

const std::string& save_path() { return g_path; }

eng::storage::DirLock lock_save_folder(const std::string& dir) {
    eng::storage::DirLock lock;
    g_folder_keeper = {};
    if (dir.empty()) return lock;
    std::string error;
    switch (lock.lock(dir, "zentrix.lock", &error)) {
        case eng::storage::DirLock::Result::Busy:
            throw SaveFolderInUse("another game is running on the data folder " + dir);
        case eng::storage::DirLock::Result::Refused:
            throw SaveFolderInUse("cannot take the lock of the data folder " + dir + " (zentrix.lock: " + error +
                                  "); remove it if no game is running");
        case eng::storage::DirLock::Result::Locked:
            eng::storage::remove_leftover_temporaries(dir, {"data.ini", "settings.ini", "data.ini.damaged"});
            break;
        case eng::storage::DirLock::Result::Unlockable:
            break;
    }
    g_folder_keeper = lock.keeper();
    g_folder = dir;
    g_frames_since_lock_check = 0;
    return lock;
}

std::string unreadable_save_path() { return g_path.empty() ? std::string() : g_path + ".unreadable"; }

std::string damaged_save_path() { return g_path.empty() ? std::string() : g_path + ".damaged"; }

void script_DATOS_CARGAR() {
    g_keep_aside_to.clear();
    if (g_path.empty()) return;
    try {
        eng::IniFile file;
        // Only the game's own entries are kept, so a huge file costs time, never memory.
        const auto ours = [](std::string_view section, std::string_view key) {
            for (const SaveEntry& e : kEntries)
                if (section == e.section && key == e.key) return true;
            return false;
        };
        std::string why;
        const eng::storage::ReadStatus status = file.load(g_path, ours, &why);
        if (status == eng::storage::ReadStatus::Missing) return;  // first launch: no file yet
        int read = 0;
        for (const SaveEntry& e : kEntries) {
            if (const auto v = file.get_number(e.section, e.key)) {
                global.*e.field = *v;
                ++read;
            }
        }
        clamp_saved_fields();
        if (status == eng::storage::ReadStatus::Read && read > 0) {
            // A file this game wrote has every entry on lines it can read: anything less is
            // damage (a power cut can leave blocks of zeros). What was read is played; the
            // bytes are kept for the player before any save replaces them.
            const std::size_t damaged = file.damaged_lines();
            const int missing = int(std::size(kEntries)) - read;
            if (damaged == 0 && missing == 0) return;
            std::string what;
            if (damaged > 0) what = std::to_string(damaged) + (damaged == 1 ? " line" : " lines") + " unreadable";
            if (missing > 0)
                what += (what.empty() ? "" : ", ") + std::to_string(missing) + " of " +
                        std::to_string(std::size(kEntries)) + " entries missing";
            std::string error;
            if (eng::storage::keep_second_name(g_path, damaged_save_path(), &error)) {
                std::fprintf(stderr, "zentrix: %s is damaged (%s): its bytes are kept as %s, playing what could be read\n",
                             g_path.c_str(), what.c_str(), damaged_save_path().c_str());
            } else {
                g_keep_aside_to = damaged_save_path();
                std::fprintf(stderr, "zentrix: %s is damaged (%s): playing what could be read; it is kept as %s when first saved\n",
                             g_path.c_str(), what.c_str(), damaged_save_path().c_str());
            }
            return;
        }
        // Something is there that gave the game nothing: keep it for the player, never write over it.
        if (why.empty()) why = "no entry of the game in it";
        std::string error;
        if (eng::storage::move_aside(g_path, unreadable_save_path(), &error)) {
            std::fprintf(stderr, "zentrix: cannot read %s (%s): kept as %s, starting from the defaults\n",
                         g_path.c_str(), why.c_str(), unreadable_save_path().c_str());
        } else {
            g_keep_aside_to = unreadable_save_path();
            std::fprintf(stderr, "zentrix: cannot read %s (%s) nor keep it as %s (%s): it is not written over\n",
                         g_path.c_str(), why.c_str(), unreadable_save_path().c_str(), error.c_str());
        }
    } catch (const std::exception&) {
        // Out of memory while reading: the fields keep their values and play goes on.
    }
}

void script_DATOS_GUARDAR() { g_pending = true; }

void save_sync_at_frame_end() { g_sync_requested = true; }

bool save_pending() { return g_pending; }

bool save_failing() { return g_failure_reported; }

void save_frame_end() {
    // A lock file deleted under the running game is made again within a second, so no second
    // game can start beside this one.
    if (++g_frames_since_lock_check >= kLockCheckFrames) {
        g_frames_since_lock_check = 0;
        g_folder_keeper.keep(nullptr);
    }
    if (g_pending) write_save(g_sync_requested);
}

void save_flush() {
    if (g_path.empty()) return;
    if (g_before_flush) g_before_flush();
    for (auto it = g_unsynced_files.begin(); it != g_unsynced_files.end();) {
        std::string reason;
        if (eng::storage::sync_file(*it, &reason)) {
            it = g_unsynced_files.erase(it);
        } else {
            std::fprintf(stderr, "zentrix: could not save %s: %s\n", it->c_str(), reason.c_str());
            ++it;
        }
    }
    if (g_pending) {
        write_save(true);
    } else if (g_unsynced) {
        std::string reason;
        const bool synced = eng::storage::sync_file(g_path, &reason);
        report_save(synced, g_path, reason, g_failure_reported);
        if (synced) g_unsynced = g_sync_requested = false;
    }
}
