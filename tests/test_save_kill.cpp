// The real game killed at random moments of a coin-heavy run: the save file is always one
// whole state the game wrote, and what a killed game leaves behind is cleaned at the next start.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "one_game.h"
#include "app/session.h"
#include "core/game.h"
#include "core/save.h"
#include "engine/ini_file.h"
#include "engine/storage.h"
#include "save_helpers.h"

namespace fs = std::filesystem;
using namespace save_test;

namespace {

constexpr long kFrames = 4000;  // about a tenth of a second of play, a few hundred saves
constexpr uint64_t kSeed = 4;
constexpr int kKills = 200;

// The save the runs start from: every entry, every upgrade at its top, so kills come fast.
std::string starting_save() {
    eng::IniFile f;
    const GameState defaults{};
    for (const SaveEntry& e : save_entries()) {
        double v = e.field(defaults);
        if (e.field == &GameState::shop_vida || e.field == &GameState::shop_iman || e.field == &GameState::shop_speed) v = 15;
        if (e.field == &GameState::shop_power) v = 16;
        f.set_number(e.section, e.key, v);
    }
    return f.to_text();
}

std::string sweep_script() {
    std::string s = "30 down 360 1000\n";
    for (long f = 60; f < kFrames; f += 45)
        s += std::to_string(f) + " move " + std::to_string(120 + (f * 7) % 480) + " " + std::to_string(900 + (f * 3) % 250) + "\n";
    return s;
}

ino_t inode_of(const fs::path& p) {
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0 ? st.st_ino : 0;
}

// Every file content the uninterrupted run writes, frame by frame: the same seed, script and
// clock make the same run in the binary as in this process.
std::set<std::string> states_written(const fs::path& dir, const std::string& start, const fs::path& script_path) {
    fs::create_directories(dir);
    put(dir / "data.ini", start);
    std::set<std::string> states = {start};
    SessionConfig c;
    c.game = &test_game();
    c.data_dir = dir.string();
    c.first_room = room_NIVEL;
    c.seed = kSeed;
    Session s(c);
    std::string error;
    EXPECT_TRUE(s.script().load_file(script_path.string(), &error)) << error;
    for (long f = 0; f < kFrames && !s.world().ended(); ++f) {
        s.step();
        states.insert(slurp(dir / "data.ini"));
    }
    return states;
}

TEST(SaveKilled, EveryKillLeavesOneWholeWrittenStateAndTheNextStartCleansUp) {
    ScratchDir scratch("zentrix-kill");
    const fs::path& root = scratch.path();
    const std::string start = starting_save();
    const fs::path script = root / "in.txt";
    put(script, sweep_script());
    const std::set<std::string> states = states_written(root / "reference", start, script);
    ASSERT_GT(states.size(), 100u) << "the run should save a few hundred times";

    const int workers = std::max(4, int(std::thread::hardware_concurrency()));
    std::mutex mutex;
    std::vector<std::string> failures;
    std::atomic<int> kills{0}, mid_save{0}, leftovers_seen{0};
    auto fail = [&](std::string why) {
        std::lock_guard<std::mutex> lock(mutex);
        if (failures.size() < 20) failures.push_back(std::move(why));
    };

    auto worker = [&](int id) {
        std::mt19937 rng(uint32_t(1234 + id));
        const fs::path dir = root / ("w" + std::to_string(id));
        fs::create_directories(dir);
        std::vector<std::string> previous_leftovers;
        for (int k = id; k < kKills; k += workers) {
            put(dir / "data.ini", start);
            const ino_t first = inode_of(dir / "data.ini");
            const pid_t pid = spawn_game({"--headless", "--room", "room_NIVEL", "--frames", std::to_string(kFrames), "--seed",
                                          std::to_string(kSeed), "--data-dir", dir.string(), "--input", script.string()},
                                         (dir.string() + ".err"));
            if (pid <= 0) return fail("cannot start the game");
            if (rng() % 8 == 0) {
                // Anywhere, start-up included.
                std::this_thread::sleep_for(std::chrono::microseconds(rng() % 400000));
            } else {
                // During play: once the first save is in place, a random moment of the run.
                for (int i = 0; i < 100000 && inode_of(dir / "data.ini") == first; ++i) ::usleep(100);
                std::this_thread::sleep_for(std::chrono::microseconds(rng() % 100000));
            }
            ::kill(pid, SIGKILL);
            const int status = wait_game(pid, 30);
            ++kills;
            if (WIFSIGNALED(status)) {
                // Killed, not finished: did it die inside a write?
                if (!temporaries_left(dir).empty()) ++mid_save;
            }
            const std::string text = slurp(dir / "data.ini");
            const std::string where = "kill " + std::to_string(k);
            eng::IniFile file;
            file.load_text(text);
            int entries = 0;
            for (const SaveEntry& e : save_entries()) entries += file.get_number(e.section, e.key).has_value();
            if (entries != 54) fail(where + ": " + std::to_string(entries) + " entries in data.ini");
            if (states.count(text) == 0) fail(where + ": data.ini holds no state the game wrote:\n" + text);
            // A run that got to write anything had cleaned the leftovers of the run before.
            if (text != start) {
                for (const std::string& name : previous_leftovers)
                    if (fs::exists(dir / name)) fail(where + ": " + name + " was not cleaned at the start");
            }
            previous_leftovers = temporaries_left(dir);
            leftovers_seen += int(previous_leftovers.size());
        }
        // One more start, to the end: nothing is left behind.
        put(dir / "data.ini", start);
        const pid_t pid = spawn_game({"--headless", "--frames", "1", "--data-dir", dir.string()}, dir.string() + ".err");
        if (pid <= 0 || !WIFEXITED(wait_game(pid, 30))) return fail("the last start failed");
        if (!temporaries_left(dir).empty()) fail("temporary files left after a clean start: " + temporaries_left(dir)[0]);
    };
    std::vector<std::thread> threads;
    for (int i = 0; i < workers; ++i) threads.emplace_back(worker, i);
    for (auto& t : threads) t.join();

    for (const std::string& f : failures) ADD_FAILURE() << f;
    EXPECT_GE(kills.load(), kKills);
    RecordProperty("killed_mid_save", mid_save.load());
    RecordProperty("leftovers", leftovers_seen.load());
    std::printf("%d kills, %d inside a write, %d leftover temporary files cleaned\n", kills.load(), mid_save.load(),
                leftovers_seen.load());
}

}  // namespace
