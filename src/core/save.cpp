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

#include "core/game_object.h"
#include "engine/datetime.h"
#include "engine/file_writer.h"
#include "engine/ini_file.h"
#include "engine/message.h"

namespace {

// The saved fields, their file order and their ranges are the field table's (game_state.cpp).
const std::span<const SaveEntry> kEntries = save_entries();

constexpr int kLockCheckFrames = 60;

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

}  // namespace

// What data.ini is to hold now: the game's saved fields.
const eng::IniFile& save_contents(Game& g) {
    for (const SaveEntry& e : kEntries) g.save.store.set_number(e.section, e.key, e.field(g.state));
    return g.save.store;
}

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

KeptFile::KeptFile(Save& save, const char* name, std::function<const eng::IniFile&()> contents)
    : name_(name), save_(save), contents_(std::move(contents)), aside_(std::make_shared<Aside>()) {
    save_.files.push_back(this);
    reset();
}

bool KeptFile::pending() const {
    return dirty_ || (!save_.memory && eng::storage::write_status(path_).waiting);
}

void KeptFile::keep_unreadable(const std::string& why, const char* then) {
    if (save_.memory) {
        save_.memory->erase(name_);  // nobody keeps a save in memory: it starts afresh
        return;
    }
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
    return [keeper = save_.folder_keeper, folder = save_.folder, aside = aside_, where = path_](std::string* error) {
        return folder_still_ours(keeper, folder, error) && aside->settle(where, error);
    };
}

void KeptFile::keep_aside_first(std::string to, bool copy) {
    std::lock_guard lock(aside_->m);
    aside_->to = std::move(to);
    aside_->copy = copy;
}

void KeptFile::reset() {
    path_ = save_.path.empty() ? std::string() : std::filesystem::path(save_.path).replace_filename(name_).string();
    dirty_ = sync_requested_ = owed_durable_ = failure_reported_ = awaiting_ = false;
    keep_aside_first({}, false);
    // What an earlier game's writes did is not news.
    seen_ = save_.memory ? 0 : eng::storage::write_status(path_).finished;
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
    if (save_.memory) {
        (*save_.memory)[name_] = std::move(*text);
        return report(true, {});
    }
    owed_durable_ = owed_durable_ || durable;
    eng::storage::WriteJob job;
    job.check = write_check();
    job.text = std::move(text);
    job.durable = durable;
    awaiting_ = true;
    eng::storage::submit_write(path_, std::move(job));
}

void KeptFile::observe() {
    if (path_.empty() || !awaiting_) return;
    const eng::storage::WriteStatus st = eng::storage::write_status(path_);
    awaiting_ = st.waiting;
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
    if (save_.memory) {
        if (dirty_) hand_over(true);
        return;
    }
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
        awaiting_ = true;
        eng::storage::submit_write(path_, std::move(job));
    }
    observe();
}

// Why once, at load, is enough: the file is the only way a value from outside gets into these
// fields. The game's own rules keep them within their ranges (the shop stops at its top
// level, a ship or variant can only be picked once unlocked, the reward date comes from the
// clock, coins are only ever added in whole amounts or paid when there are enough; only a
// balance already at the coin cap, which no one reaches by playing, could pass it), so after
// this every later use sees a valid value and the next save writes a clean file.
void clamp_saved_fields(GameState& g) {
    for (const SaveEntry& e : kEntries) {
        double& v = e.field(g);
        if (!std::isfinite(v)) v = e.start;
        // A switch is on only when it holds 1, as every rule of the game reads it.
        if (e.lo == 0 && e.hi == 1) v = v == 1 ? 1 : 0;
        v = std::clamp(std::round(v), e.lo, e.hi);
        if (v == 0) v = 0;  // never -0
    }
    // A day that its month does not have becomes the month's last.
    const int days = eng::days_in_month(int(g.recompensa_diaria_ano), int(g.recompensa_diaria_mes));
    g.recompensa_diaria_dia = std::min(g.recompensa_diaria_dia, double(days));
}

void set_save_path(Game& g, std::string path) {
    g.save.memory.reset();
    g.save.path = std::move(path);
    for (KeptFile* f : g.save.files) f->reset();  // a new game: nothing of another to write
}

void keep_save_in_memory(Game& g, std::map<std::string, std::string> files) {
    g.save.folder_keeper = {};
    g.save.folder.clear();
    g.save.memory = std::make_shared<std::map<std::string, std::string>>(std::move(files));
    g.save.path = "data.ini";  // the files are known by their names alone
    for (KeptFile* f : g.save.files) f->reset();
}

std::map<std::string, std::string> save_in_memory(const Game& g) {
    return g.save.memory ? *g.save.memory : std::map<std::string, std::string>();
}

eng::storage::ReadStatus load_kept_file(const Game& g, const std::string& path, eng::IniFile& file,
                                        const eng::IniFile::Filter& keep, std::string* error, std::size_t max_bytes) {
    if (!g.save.memory) return file.load(path, keep, error, max_bytes);
    file.load_text("");
    const auto it = g.save.memory->find(std::filesystem::path(path).filename().string());
    if (it == g.save.memory->end()) return eng::storage::ReadStatus::Missing;
    if (max_bytes && it->second.size() > max_bytes) {
        if (error) *error = "larger than " + std::to_string(max_bytes) + " bytes";
        return eng::storage::ReadStatus::Unreadable;
    }
    file.load_text(it->second, keep);
    return eng::storage::ReadStatus::Read;
}

void set_before_save_flush(Game& g, std::function<void()> settle) { g.save.before_flush = std::move(settle); }

const std::string& save_path(const Game& g) { return g.save.path; }

eng::storage::DirLock lock_save_folder(Game& g, const std::string& dir) {
    eng::storage::DirLock lock;
    g.save.folder_keeper = {};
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
    g.save.folder_keeper = lock.keeper();
    g.save.folder = dir;
    g.save.frames_since_lock_check = 0;
    return lock;
}

std::string unreadable_save_path(const Game& g) { return g.save.path.empty() ? std::string() : g.save.path + ".unreadable"; }

std::string damaged_save_path(const Game& g) { return g.save.path.empty() ? std::string() : g.save.path + ".damaged"; }

void script_DATOS_CARGAR(Game& g) {
    const std::string& path = g.save.path;
    g.data_file.keep_aside_first({}, false);
    if (path.empty()) return;
    try {
        eng::IniFile file;
        // Only the game's own entries are kept, so a huge file costs time, never memory.
        const auto ours = [](std::string_view section, std::string_view key) {
            for (const SaveEntry& e : kEntries)
                if (section == e.section && key == e.key) return true;
            return false;
        };
        std::string why;
        const eng::storage::ReadStatus status = load_kept_file(g, path, file, ours, &why);
        if (status == eng::storage::ReadStatus::Missing) return;  // first launch: no file yet
        int read = 0;
        for (const SaveEntry& e : kEntries) {
            if (const auto v = file.get_number(e.section, e.key)) {
                e.field(g.state) = *v;
                ++read;
            }
        }
        clamp_saved_fields(g.state);
        if (status == eng::storage::ReadStatus::Read && read > 0) {
            if (g.save.memory) return;  // what could be read is played; nobody keeps the rest
            // A file this game wrote has every entry on lines it can read: anything less is
            // damage (a power cut can leave blocks of zeros). What was read is played; the
            // bytes are kept for the player before any save replaces them.
            const std::size_t damaged = file.damaged_lines();
            const int missing = int(kEntries.size()) - read;
            if (damaged == 0 && missing == 0) return;
            std::string what;
            if (damaged > 0) what = std::to_string(damaged) + (damaged == 1 ? " line" : " lines") + " unreadable";
            if (missing > 0)
                what += (what.empty() ? "" : ", ") + std::to_string(missing) + " of " +
                        std::to_string(kEntries.size()) + " entries missing";
            // A second name of the same bytes, or a copy where the file system has none; the
            // file itself stays where it is until a save replaces it.
            std::string error;
            if (eng::storage::keep_second_name(path, damaged_save_path(g), &error) ||
                eng::storage::copy_file_atomic(path, damaged_save_path(g), &error)) {
                eng::report_whole(path + " is damaged (" + what + "): its bytes are kept as " + damaged_save_path(g) +
                                  ", playing what could be read");
            } else {
                g.data_file.keep_aside_first(damaged_save_path(g), true);
                eng::report_whole(path + " is damaged (" + what + "): playing what could be read; its bytes cannot be kept as " +
                                  damaged_save_path(g) + " (" + error + "), so no save writes over it until they can");
            }
            return;
        }
        // Something is there that gave the game nothing: keep it for the player, never write over it.
        g.data_file.keep_unreadable(why.empty() ? "no entry of the game in it" : why, "starting from the defaults");
    } catch (const std::exception&) {
        // Out of memory while reading: the fields keep their values and play goes on.
    }
}

void script_DATOS_GUARDAR(Game& g) { g.data_file.mark(); }

void save_sync_at_frame_end(Game& g) { g.data_file.sync_at_frame_end(); }

bool save_pending(const Game& g) { return g.data_file.pending(); }

bool save_failing(const Game& g) {
    for (const KeptFile* f : g.save.files)
        if (f->failing()) return true;
    return false;
}

void save_frame_end(Game& g) {
    // A lock file deleted under the running game is made again within a second, so no second
    // game can start beside this one. Where the writes run: making it may wait on the disk.
    Save& save = g.save;
    if (++save.frames_since_lock_check >= kLockCheckFrames && !save.path.empty() && !save.memory) {
        save.frames_since_lock_check = 0;
        eng::storage::WriteJob job;
        job.check = [keeper = save.folder_keeper](std::string*) {
            keeper.keep(nullptr);
            return true;
        };
        eng::storage::submit_write((std::filesystem::path(save.path).parent_path() / "zentrix.lock").string(), std::move(job));
    }
    for (KeptFile* f : save.files) f->frame_end();
}

void save_flush(Game& g) {
    if (g.save.path.empty()) return;
    if (g.save.before_flush) g.save.before_flush();
    for (KeptFile* f : g.save.files) f->flush();
}

bool save_wait(Game& g, const std::function<bool()>& give_up) {
    if (g.save.memory) return true;  // nothing of it is on the writer's thread
    const bool all = eng::storage::wait_for_writes(give_up, [] {
        eng::report("waiting for the disk to take the save");
    });
    for (KeptFile* f : g.save.files) f->observe();
    return all;
}
