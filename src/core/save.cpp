#include "core/save.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <iterator>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

#include "engine/datetime.h"
#include "engine/file_writer.h"
#include "engine/ini_file.h"
#include "engine/message.h"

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

// Run by save_flush before anything is handed over (see set_before_save_flush).
std::function<void()> g_before_flush;

// The lock of the data folder, watched so that no save is written once it is not ours.
eng::storage::DirLock::Keeper g_folder_keeper;
std::string g_folder;
// Frames since the lock was last checked; it is checked every kLockCheckFrames frames.
constexpr int kLockCheckFrames = 60;
int g_frames_since_lock_check = 0;

// Every KeptFile, in the order they were made.
std::vector<KeptFile*>& kept_files() {
    static std::vector<KeptFile*> files;
    return files;
}

// Whether the data folder is still this game's, for a write about to be made: the lock file is
// checked (and made again if it was deleted). Runs where the write runs.
bool folder_still_ours(const eng::storage::DirLock::Keeper& keeper, const std::string& folder, std::string* error) {
    std::string why;
    switch (keeper.keep(&why)) {
        case eng::storage::DirLock::Result::Locked:
            return true;
        case eng::storage::DirLock::Result::Busy:
            if (error) *error = "another game took the data folder " + folder + " (" + why + "): this game no longer saves";
            return false;
        default:
            if (error) *error = "the lock of the data folder cannot be taken again: " + why;
            return false;
    }
}

// The store the saves write from. It only ever holds the saved entries, in file order, so a
// save is: copy the numbers in, write the text out.
const eng::IniFile& save_contents() {
    static eng::IniFile store = [] {
        eng::IniFile f;
        for (const SaveEntry& e : kEntries) f.set_number(e.section, e.key, GameState{}.*e.field);
        return f;
    }();
    for (const SaveEntry& e : kEntries) store.set_number(e.section, e.key, global.*e.field);
    return store;
}

KeptFile& data_file() {
    static KeptFile file("data.ini", save_contents);
    return file;
}

}  // namespace

// Where a file the game could not read whole is still to be kept, while it is still at the
// path: set on the game's thread at load, done by the first write that can (on the writer's).
struct KeptFile::Aside {
    std::mutex m;
    std::string to;
    bool copy = false;

    // True when nothing is left to keep aside, or it was kept now.
    bool settle(const std::string& path, std::string* error) {
        std::lock_guard lock(m);
        if (to.empty()) return true;
        std::string why;
        const bool kept = copy ? eng::storage::keep_second_name(path, to, &why) ||
                                     eng::storage::copy_file_atomic(path, to, &why)
                               : eng::storage::move_aside(path, to, &why);
        if (!kept) {
            if (error) *error = "what it held cannot be kept as " + to + " yet: " + why;
            return false;
        }
        to.clear();
        return true;
    }
};

KeptFile::KeptFile(const char* name, const eng::IniFile& (*contents)())
    : name_(name), contents_(contents), aside_(std::make_shared<Aside>()) {
    kept_files().push_back(this);
    reset();
}

bool KeptFile::pending() const {
    return dirty_ || eng::storage::write_status(path_).waiting;
}

void KeptFile::keep_unreadable(const std::string& why, const char* then) {
    const std::string aside = path_ + ".unreadable";
    std::string error;
    if (eng::storage::move_aside(path_, aside, &error)) {
        eng::report_whole("cannot read " + path_ + " (" + why + "): kept as " + aside + ", " + then);
    } else {
        keep_aside_first(aside, false);
        eng::report_whole("cannot read " + path_ + " (" + why + ") nor keep it as " + aside + " (" + error +
                          "): it is not written over");
    }
}

std::function<bool(std::string*)> KeptFile::write_check() const {
    return [keeper = g_folder_keeper, folder = g_folder, aside = aside_, where = path_](std::string* error) {
        return folder_still_ours(keeper, folder, error) && aside->settle(where, error);
    };
}

void KeptFile::keep_aside_first(std::string to, bool copy) {
    std::lock_guard lock(aside_->m);
    aside_->to = std::move(to);
    aside_->copy = copy;
}

void KeptFile::reset() {
    path_ = g_path.empty() ? std::string() : std::filesystem::path(g_path).replace_filename(name_).string();
    dirty_ = sync_requested_ = owed_durable_ = failure_reported_ = false;
    keep_aside_first({}, false);
    seen_ = eng::storage::write_status(path_).finished;  // what an earlier game's writes did is not news
}

void KeptFile::report(bool saved, const std::string& reason) {
    if (saved) {
        failure_reported_ = false;
    } else if (!failure_reported_) {
        failure_reported_ = true;
        eng::report_whole("could not save " + path_ + ": " + reason);
    }
}

void KeptFile::hand_over(bool durable) {
    if (path_.empty()) return report(false, "no save path set");
    std::string why;
    std::optional<std::string> text;
    try {
        text = contents_().text_to_save(&why);
    } catch (const std::exception& ex) {
        why = ex.what();  // out of memory: tried again the next frame
    }
    if (!text) return report(false, why);
    dirty_ = sync_requested_ = false;
    owed_durable_ = owed_durable_ || durable;
    eng::storage::WriteJob job;
    job.check = write_check();
    job.text = std::move(text);
    job.durable = durable;
    eng::storage::submit_write(path_, std::move(job));
}

void KeptFile::observe() {
    if (path_.empty()) return;
    const eng::storage::WriteStatus st = eng::storage::write_status(path_);
    if (st.finished != seen_) {
        seen_ = st.finished;
        if (!st.failed) {
            report(true, {});
            if (!st.waiting) owed_durable_ = false;
        } else {
            report(false, st.reason);
            // Nothing newer on its way: the next frame tries again, with the state as it is then.
            if (!st.waiting) {
                dirty_ = true;
                sync_requested_ = sync_requested_ || owed_durable_;
            }
        }
    }
    if (st.waiting && st.waiting_seconds >= kSlowSaveSeconds) {
        char why[96];
        std::snprintf(why, sizeof why, "the disk has not taken it for %.0f s", kSlowSaveSeconds);
        report(false, why);
    }
}

void KeptFile::frame_end() {
    if (dirty_) hand_over(sync_requested_);
    observe();
}

void KeptFile::flush() {
    if (path_.empty()) return;
    observe();  // a write seen to have failed marks the state again
    const eng::storage::WriteStatus st = eng::storage::write_status(path_);
    if (dirty_ || st.waiting) {
        // The whole state, durably: in place of a write still queued, or after the one under
        // way, so that its own result is the one that counts.
        hand_over(true);
    } else if (!st.on_device) {
        // The last write landed and only its folder is left to flush.
        eng::storage::WriteJob job;
        job.check = write_check();
        job.durable = true;
        owed_durable_ = true;
        eng::storage::submit_write(path_, std::move(job));
    }
    observe();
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
    for (KeptFile* f : kept_files()) f->reset();  // a new game: nothing of another to write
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
    data_file().keep_aside_first({}, false);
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
            // A second name of the same bytes, or a copy where the file system has none; the
            // file itself stays where it is until a save replaces it.
            std::string error;
            if (eng::storage::keep_second_name(g_path, damaged_save_path(), &error) ||
                eng::storage::copy_file_atomic(g_path, damaged_save_path(), &error)) {
                eng::report_whole(g_path + " is damaged (" + what + "): its bytes are kept as " + damaged_save_path() +
                                  ", playing what could be read");
            } else {
                data_file().keep_aside_first(damaged_save_path(), true);
                eng::report_whole(g_path + " is damaged (" + what + "): playing what could be read; its bytes cannot be kept as " +
                                  damaged_save_path() + " (" + error + "), so no save writes over it until they can");
            }
            return;
        }
        // Something is there that gave the game nothing: keep it for the player, never write over it.
        data_file().keep_unreadable(why.empty() ? "no entry of the game in it" : why, "starting from the defaults");
    } catch (const std::exception&) {
        // Out of memory while reading: the fields keep their values and play goes on.
    }
}

void script_DATOS_GUARDAR() { data_file().mark(); }

void save_sync_at_frame_end() { data_file().sync_at_frame_end(); }

bool save_pending() { return data_file().pending(); }

bool save_failing() {
    for (const KeptFile* f : kept_files())
        if (f->failing()) return true;
    return false;
}

void save_frame_end() {
    // A lock file deleted under the running game is made again within a second, so no second
    // game can start beside this one. Where the writes run: making it may wait on the disk.
    if (++g_frames_since_lock_check >= kLockCheckFrames && !g_path.empty()) {
        g_frames_since_lock_check = 0;
        eng::storage::WriteJob job;
        job.check = [keeper = g_folder_keeper](std::string*) {
            keeper.keep(nullptr);
            return true;
        };
        eng::storage::submit_write((std::filesystem::path(g_path).parent_path() / "zentrix.lock").string(), std::move(job));
    }
    for (KeptFile* f : kept_files()) f->frame_end();
}

void save_flush() {
    if (g_path.empty()) return;
    if (g_before_flush) g_before_flush();
    for (KeptFile* f : kept_files()) f->flush();
}

bool save_wait(const std::function<bool()>& give_up) {
    const bool all = eng::storage::wait_for_writes(give_up, [] {
        eng::report("waiting for the disk to take the save");
    });
    for (KeptFile* f : kept_files()) f->observe();
    return all;
}
