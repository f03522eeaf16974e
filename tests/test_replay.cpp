// Recording runs and playing them again: a faithful record replays, any change is caught at
// its frame and named, and a damaged record is refused in one line.
#include <gtest/gtest.h>
#include <signal.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <regex>
#include <set>
#include <string>
#include <thread>

#include "one_game.h"
#include "app/replay.h"
#include "app/session.h"
#include "cli_fixture.h"
#include "save_helpers.h"

namespace {

const char* kSweep =
    "120 down 360 1100\n180 move 160 1060\n300 move 560 1060\n420 move 160 1000\n540 move 560 1000\n"
    "660 up\n720 down 360 1080\n840 move 360.25 1000.5\n1500 up\n";
// From the hourly reward through the menu, with a pause, keys and taps on the screens.
const char* kScreens =
    "30 key UP\n90 down 360 900\n95 up\n200 key PAUSE\n260 key RESUME\n300 key RIGHT\n400 down 360 640\n"
    "404 up\n500 down 200 1000\n505 up\n620 down 600 300\n630 move 500 320\n640 up\n700 key F1\n";

}  // namespace

class Replay : public Cli {
protected:
    std::string record(const std::string& script, const std::string& options) {
        std::ofstream(dir / "in.txt") << script;
        const std::string path = (dir / "run.replay").string();
        EXPECT_EQ(run("--headless " + d() + " --input " + (dir / "in.txt").string() + " --record " + path + " " +
                      options),
                  0)
            << err;
        return path;
    }
    // A record that goes on for 190 days (its last digest again at the last frame): a replay of
    // it plays until it is stopped.
    std::string long_record() {
        const std::string path = record("10 down 360 1100\n", "--room room_NIVEL --frames 120 --seed 3");
        std::string text = slurp(path);
        std::smatch m;
        std::string digest;
        if (std::regex_search(text, m, std::regex("\n120 state [^\n]+\n(120 global [^\n]+\n)*120 entities [^\n]+\n"))) {
            std::istringstream lines(m.str().substr(1));
            for (std::string line; std::getline(lines, line);) digest += "1000000000" + line.substr(3) + "\n";
        }
        EXPECT_FALSE(digest.empty());
        text = std::regex_replace(text, std::regex("end 120 stopped\n"), digest + "end 1000000000 stopped\n");
        std::ofstream(dir / "long.replay", std::ios::binary) << text;
        return (dir / "long.replay").string();
    }
    // Starts a replay of `path` with `tmp` as its temporary folder, stderr into dir/err.
    pid_t start_replay(const std::string& path, const fs::path& tmp) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::setenv("TMPDIR", tmp.c_str(), 1);
            std::freopen((dir / "err").c_str(), "w", stderr);
            ::execl(ZENTRIX_BINARY, ZENTRIX_BINARY, "--replay", path.c_str(), nullptr);
            std::_Exit(127);
        }
        return pid;
    }
    // Writes a copy of a record with one text replaced and returns the copy's path.
    std::string changed(const std::string& path, const std::string& from, const std::string& to) {
        std::string text = slurp(path);
        const auto at = text.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        if (at != std::string::npos) text.replace(at, from.size(), to);
        const std::string copy = (dir / "changed.replay").string();
        std::ofstream(copy, std::ios::binary) << text;
        return copy;
    }
};

TEST_F(Replay, ARecordedRunReplaysAndLeavesThePlayersSaveAlone) {
    struct Case {
        const char* script;
        const char* options;
    } cases[] = {
        {kSweep, "--room room_NIVEL --frames 1500 --seed 3"},
        {kScreens, "--frames 900 --seed 11 --clock \"2026-12-23 23:59:30\""},
        {kScreens, "--frames 900 --seed 2 --ads-sim consent=required,load_s=1,dismiss_s=1 --room room_MENU"},
    };
    for (const auto& c : cases) {
        std::ofstream(dir / "data.ini") << "[005]\nglobal.monedas=77\n";
        std::ofstream(dir / "settings.ini") << "[settings]\nreduce_flashing=1\n";
        const std::string path = record(c.script, c.options);
        const std::string text = slurp(path);
        EXPECT_EQ(text.rfind("zentrix-replay 1\n", 0), 0u);
        EXPECT_NE(text.find("file data.ini \"[005]\\nglobal.monedas=77\\n\""), std::string::npos);
        EXPECT_NE(text.find(" state "), std::string::npos);
        // The replay starts from the recorded save, not from the folder's.
        std::ofstream(dir / "data.ini") << "[005]\nglobal.monedas=5000\n";
        fs::remove(dir / "settings.ini");
        EXPECT_EQ(run("--replay " + path), 0) << c.options << ": " << err;
        EXPECT_EQ(slurp(dir / "data.ini"), "[005]\nglobal.monedas=5000\n");
        EXPECT_FALSE(fs::exists(dir / "settings.ini"));
    }
}

TEST_F(Replay, AChangeFailsAtItsFrameAndNamesWhatDiffers) {
    std::ofstream(dir / "data.ini") << save_test::whole_save("[005]\nglobal.monedas=77\n");
    const std::string path = record(kSweep, "--room room_NIVEL --frames 1500 --seed 3");
    struct Case {
        const char* from;
        const char* to;
        const char* message;  // a pattern of the one line
    } cases[] = {
        // The ship steers elsewhere from frame 300: the digest of that very frame differs.
        {"300 move 560 1060", "300 move 500 1060", "frame 300: entity [0-9]+ \\([A-Za-z_]+\\) differs"},
                // The finger comes down a second late: already the frame it was due differs.
        {"720 down 360 1080", "780 down 360 1080", "frame 720: entity [0-9]+ \\([A-Za-z_]+\\) differs"},
        // Another save: the coins differ as soon as the first digest.
        {"global.monedas=77", "global.monedas=78", "frame 60: global.monedas is 78.0, recorded 77.0"},
        {"seed 3\n", "seed 4\n", "frame [0-9]+0: (entity|global\\.|[0-9]+ entities).*"},
        {"end 1500 stopped", "end 1500 ended", "frame 1500: the run goes on, recorded as ended here"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(run("--replay " + changed(path, c.from, c.to)), 1) << c.from << ": " << err;
        EXPECT_TRUE(std::regex_search(err, std::regex("^zentrix: replay differs at " + std::string(c.message) + "\n$")))
            << c.from << ": " << err;
    }
    // A line of a digest is checked even where the whole state's hash matches: a record that
    // says one thing in its hash and another in its lines does not pass.
    const Case lines[] = {
        {"\n(60 global monedas) [^\n]+\n", "\n$1 12345.0\n", "frame 60: global.monedas is 77.0, recorded 12345.0"},
        {"\n(600 entities [0-9]+ [A-Za-z_]+):[0-9a-f]{8}", "\n$1:00000000", "frame 600: entity 0 \\([A-Za-z_]+\\) differs"},
        {"\n(60 entities [0-9]+ )([A-Za-z_]+):", "\n$1NIVEL_Disparo:", "frame 60: entity 0 is a [A-Za-z_]+, recorded a NIVEL_Disparo"},
        {"\n(60 state [0-9a-f]{16} [^ ]+ [0-9]+ [01]) [0-9a-f]{8}\n", "\n$1 00000000\n",
         "frame 60: the camera or the advertising state differs"},
    };
    const std::string text = slurp(path);
    for (const auto& c : lines) {
        const std::string bad = std::regex_replace(text, std::regex(c.from), c.to, std::regex_constants::format_first_only);
        ASSERT_NE(bad, text) << c.from;
        std::ofstream(dir / "changed.replay", std::ios::binary) << bad;
        EXPECT_EQ(run("--replay " + (dir / "changed.replay").string()), 1) << c.from << ": " << err;
        EXPECT_TRUE(std::regex_search(err, std::regex("^zentrix: replay differs at " + std::string(c.message) + "\n$")))
            << c.from << ": " << err;
    }
}

TEST_F(Replay, ADamagedRecordExitsTwoWithOneLine) {
    const std::string path = record(kSweep, "--room room_NIVEL --frames 1500 --seed 3");
    const std::string text = slurp(path);
    const std::string cut_at_line = text.substr(0, text.find("\n", text.size() / 2) + 1);
    const std::string cases[] = {
        cut_at_line,                                 // no end line
        text.substr(0, text.size() / 2),             // cut inside a line
        text.substr(0, text.size() - 40),            // the last digest cut short
        "",                                          // empty
        "zentrix-replay 9\n" + text.substr(text.find('\n') + 1),
        std::regex_replace(text, std::regex("\nseed 3\n"), "\nseed three\n"),
        std::regex_replace(text, std::regex("\n120 down 360 1100\n"), "\n120 down 360\n"),
        std::regex_replace(text, std::regex("\n60 state [0-9a-f]+ "), "\n60 state 12 "),
        std::regex_replace(text, std::regex("\nplayer 0\n"), "\n"),
        text + "60 up\n",                            // after the end
        // The end beyond any run --frames could make, before the digests (which would then never
        // be compared) or past the last one.
        std::regex_replace(text, std::regex("\nend 1500 "), "\nend 100000000000000 "),
        std::regex_replace(text, std::regex("\nend 1500 "), "\nend 1000000001 "),
        std::regex_replace(text, std::regex("\nend 1500 "), "\nend 1200 "),
        std::regex_replace(text, std::regex("\nend 1500 "), "\nend 1560 "),
        // Damaged lines of a digest, whatever the hash says.
        std::regex_replace(text, std::regex("\n(60 global [A-Za-z_]+) [^\n]+\n"), "\n$1 seventy\n"),
        std::regex_replace(text, std::regex("\n(60 global [A-Za-z_]+) [^\n]+\n"), "\n$1\n"),
        std::regex_replace(text, std::regex("\n(60 global [A-Za-z_]+) ([0-9.]+)\n"), "\n$1 $2 7\n"),
        std::regex_replace(text, std::regex("\n60 global [A-Za-z_]+ "), "\n60 global no_such_field "),
        std::regex_replace(text, std::regex("\n(60 entities [0-9]+ [A-Za-z_]+:)[0-9a-f]{8}"), "\n$1zzzzzzzz"),
        std::regex_replace(text, std::regex("\n(60 entities [0-9]+ [A-Za-z_]+:)[0-9a-f]{8}"), "\n$1ABCDEF12"),
        std::regex_replace(text, std::regex("\n(60 entities [0-9]+ [A-Za-z_]+:[0-9a-f]{7})([0-9a-f])"), "\n$1$2$2"),
        std::regex_replace(text, std::regex("\n(60 entities [0-9]+ )[A-Za-z_]+:"), "\n$1:"),
        std::regex_replace(text, std::regex("\n(60 entities [0-9]+ )[A-Za-z_]+:"), "\n$1K-9:"),
        std::regex_replace(text, std::regex("\n(60 state [0-9a-f]{16} [^ ]+ [0-9]+ [01]) [0-9a-f]{8}\n"),
                           "\n$1 nothex!!\n"),
        std::regex_replace(text, std::regex("\n(60 state [0-9a-f]{16} [^ ]+) [0-9]+ "), "\n$1 -5 "),
        std::regex_replace(text, std::regex("\n(120 state [^\n]+\n)"), "\n$1$1"),         // two state lines
        std::regex_replace(text, std::regex("\n(120 entities [^\n]+\n)"), "\n$1$1"),      // two entities lines
        std::regex_replace(text, std::regex("\nseed 3\n"), "\nseed 3\nseed 4\n"),
        std::regex_replace(text, std::regex("\nseed 3\n"), "\nseed 99999999999999999999\n"),
        std::regex_replace(text, std::regex("\nfile data.ini [^\n]+\n"), "\nfile data.ini bytes \"\\u0100\"\n"),
        std::regex_replace(text, std::regex("\nfile data.ini [^\n]+\n"), "\nfile data.ini bytes 12\n"),
    };
    for (const auto& c : cases) {
        EXPECT_NE(c, text) << "each case damages the record";
        std::ofstream(dir / "bad.replay", std::ios::binary) << c;
        EXPECT_EQ(run("--replay " + (dir / "bad.replay").string()), 2) << c.substr(0, 80) << err;
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
        EXPECT_EQ(err.rfind("zentrix: ", 0), 0u) << err;
    }
    EXPECT_EQ(run("--replay " + (dir / "missing.replay").string()), 2);
    EXPECT_EQ(run("--replay " + path + " --seed 4"), 2);
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
}

// A run that is refused leaves the record it was given as it was: another game holding the data
// folder, a missing assets folder or an unknown screen stop the run before its first frame, and
// a record made earlier (a valid file) keeps every byte. Nothing is left beside it either.
TEST_F(Replay, ARefusedRunLeavesTheRecordItWasGivenAsItWas) {
    const std::string path = record(kSweep, "--room room_NIVEL --frames 1500 --seed 3");
    const std::string kept = slurp(path);
    ASSERT_GT(kept.size(), 10000u);
    const fs::path data = dir / "data";
    fs::create_directories(data);
    const std::string args = "--headless --frames 60 --data-dir " + data.string() + " --record " + path;
    const struct {
        const char* what;
        std::string args, env;
        bool lock;
    } cases[] = {
        {"another game on the folder", args, "", true},
        {"no assets", args, "ZENTRIX_ASSETS=" + (dir / "no_assets").string() + " ", false},
        {"an unknown screen", args + " --room room_NOWHERE", "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        int held = -1;
        if (c.lock) {
            held = ::open((data / "zentrix.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
            ASSERT_GE(held, 0);
            ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
        }
        const auto before = snapshot(dir);
        EXPECT_EQ(run(c.args, c.env), 2);
        if (held >= 0) ::close(held);
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
        EXPECT_TRUE(slurp(path) == kept) << "the record is now " << fs::file_size(path) << " bytes";
        EXPECT_TRUE(snapshot(dir) == before) << "the folder changed";
    }
}

// The record goes into place when the run ends: while the run goes, the file named holds what it
// held before, and a run stopped by a signal still ends with its whole record there, which
// replays. Through a link, the file linked to gets it and the link stays.
TEST_F(Replay, TheRecordGoesIntoPlaceWhenTheRunEnds) {
    std::ofstream(dir / "old.replay") << "an older record\n";
    fs::permissions(dir / "old.replay", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    fs::create_symlink("old.replay", dir / "run.replay");
    std::ofstream(dir / "in.txt") << "30 down 360 1000\n400 move 200 1000\n800 move 520 1000\n";
    const fs::path err_path = dir / "err.txt";
    const pid_t pid = save_test::spawn_game({"--headless", "--room", "room_NIVEL", "--frames", "200000", "--seed", "4",
                                             "--data-dir", (dir / "data").string(), "--input", (dir / "in.txt").string(),
                                             "--record", (dir / "run.replay").string()},
                                            err_path.string());
    ASSERT_GT(pid, 0);
    // Once the game has saved, it plays.
    for (int i = 0; i < 20000 && !fs::exists(dir / "data" / "data.ini"); ++i) ::usleep(1000);
    ASSERT_TRUE(fs::exists(dir / "data" / "data.ini")) << slurp(err_path);
    ::usleep(100 * 1000);
    EXPECT_TRUE(slurp(dir / "old.replay") == "an older record\n") << "the record is in place only at the end";
    ::kill(pid, SIGTERM);
    const int status = save_test::wait_game(pid, 60);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status << ": " << slurp(err_path);
    EXPECT_TRUE(fs::is_symlink(dir / "run.replay"));
    EXPECT_EQ(fs::status(dir / "old.replay").permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read) << "it keeps its permissions";
    const std::string text = slurp(dir / "old.replay");
    EXPECT_EQ(text.rfind("zentrix-replay 1\n", 0), 0u) << text.substr(0, 40);
    EXPECT_TRUE(std::regex_search(text, std::regex("\nend [0-9]+ stopped\n$")));
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"data", "err.txt", "in.txt", "old.replay", "run.replay"}));
    EXPECT_EQ(run("--replay " + (dir / "run.replay").string()), 0) << err;
    // A device is written straight, never replaced.
    EXPECT_EQ(run("--headless --frames 60 " + d() + " --record /dev/null"), 0) << err;
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
}

// Whatever bytes a save file holds, the record holds them: UTF-8 as a plain JSON string (the
// form every record so far has), anything else as bytes, and the reader gives back the same.
TEST(ReplayFile, EverySaveFileComesBackByteForByte) {
    struct Case {
        std::string bytes;
        bool plain;  // written as a plain JSON string
    } cases[] = {
        {"", true},
        {"[005]\nglobal.monedas=77\n", true},
        {"; caf\xc3\xa9 \xe2\x82\xac\n", true},
        {"; caf\xe9\n[005]\nglobal.monedas=77\n", false},
        {"\xff\xfe[\x00" "005]\r\n", false},
        {"\xc3", false},                     // a character cut short
        {"\x80\x81\xbf\xc0\xc1\xf5\xff", false},
        {std::string(1, '\0') + "\x7f\"\\\n\t", true},
    };
    for (const auto& c : cases) {
        const std::string text = encode_saved_file(c.bytes);
        SCOPED_TRACE(text);
        EXPECT_EQ(text.rfind("bytes ", 0) != 0, c.plain);
        EXPECT_EQ(text.find('\n'), std::string::npos) << "one line";
        std::string back = "not read";
        ASSERT_TRUE(decode_saved_file(text, back));
        EXPECT_EQ(back, c.bytes);
    }
    for (const char* bad : {"bytes \"\\u0100\"", "bytes \"\xc3\xa9\"x", "bytes 12", "\"open", "12", "bytes"}) {
        std::string back;
        EXPECT_FALSE(decode_saved_file(bad, back)) << bad;
    }
}

class ReplaySave : public Replay {};

TEST_F(ReplaySave, AnySaveBytesAreRecordedAndPlayedFromTheSameFile) {
    const std::string saves[] = {
        "; caf\xe9\n[005]\nglobal.monedas=77\n",
        "[005]\nglobal.monedas=77\n; \x80\x01\xff\n",
        "[005]\r\nglobal.monedas=77\r\n; caf\xc3\xa9\n",
    };
    for (const auto& save : saves) {
        SCOPED_TRACE(save);
        std::ofstream(dir / "data.ini", std::ios::binary) << save;
        const std::string path = record("10 down 360 1100\n40 up\n", "--room room_MENU --frames 120 --seed 5");
        EXPECT_EQ(run("--replay " + path), 0) << err;
        ReplayRecord r;
        std::string error;
        ASSERT_TRUE(read_replay_text(slurp(path), "run.replay", r, &error)) << error;
        EXPECT_EQ(r.setup.files["data.ini"], save);
        // The game read the coins from it, and the replay's digests say so.
        EXPECT_NE(slurp(path).find(" global monedas 77.0\n"), std::string::npos);
    }
}

// The save files are read for the record as the game reads them: a pipe or a device is refused
// before anything runs, never waited on or read without end, and so is one too large to record.
TEST_F(ReplaySave, ASaveThatIsNoFileIsRefusedInOneLine) {
    struct Case {
        const char* what;
        const char* says;
    } cases[] = {
        {"fifo", "not a regular file"},
        {"zero", "not a regular file"},
        {"large", "larger than 4 MiB"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(dir / "data.ini");
        const std::string what = c.what;
        if (what == "fifo") {
            ASSERT_EQ(::mkfifo((dir / "data.ini").c_str(), 0644), 0);
        }
        if (what == "zero") fs::create_symlink("/dev/zero", dir / "data.ini");
        if (what == "large") {
            std::ofstream(dir / "data.ini") << "[005]\nglobal.monedas=77\n";
            fs::resize_file(dir / "data.ini", kMaxRecordedSaveBytes + 1);
        }
        const std::string out = (dir / "run.replay").string();
        // `timeout` only stops a run that hangs on the pipe.
        EXPECT_EQ(run("--headless --frames 60 " + d() + " --record " + out, "timeout 120 "), 2);
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
        EXPECT_NE(err.find("cannot record the save file"), std::string::npos) << err;
        EXPECT_NE(err.find(c.says), std::string::npos) << err;
        EXPECT_FALSE(fs::exists(out)) << "no record begun";
        EXPECT_EQ(fs::symlink_status(dir / "data.ini").type(),
                  what == "fifo" ? fs::file_type::fifo : what == "zero" ? fs::file_type::symlink : fs::file_type::regular)
            << "the save is left where it was";
    }
}

// --replay reads only a regular file within the bound, and says which it is not.
TEST_F(Replay, AFileThatIsNoRecordIsRefusedForWhatItIs) {
    ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0644), 0);
    std::ofstream(dir / "big.replay") << kReplayVersion << "\n";
    fs::resize_file(dir / "big.replay", ReplayLimits().max_bytes + 1);
    std::ofstream(dir / "empty.replay");
    fs::create_directories(dir / "folder.replay");
    struct Case {
        std::string path, says;
    } cases[] = {
        {"/dev/zero", "not a regular file"},
        {(dir / "pipe").string(), "not a regular file"},
        {(dir / "big.replay").string(), "larger than 64 MiB"},
        {(dir / "folder.replay").string(), "directory"},
        {(dir / "missing.replay").string(), "no such file"},
        {(dir / "empty.replay").string(), "is empty"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(run("--replay " + c.path, "timeout 120 "), 2) << c.path;
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
        EXPECT_NE(err.find(c.says), std::string::npos) << c.path << ": " << err;
    }
}

// What one record may make the reader hold is bounded, whatever the lines that make it grow;
// names are held once however often the record gives them.
TEST(ReplayReader, WhatARecordMayMakeItHoldIsBounded) {
    const std::string head = std::string(kReplayVersion) + "\nseed 1\nclock 2026-12-23 10:00:00\nroom -\nads " +
                             plat::ads_sim_text({}) + "\nplayer 0\nfile data.ini absent\nfile settings.ini absent\n";
    const std::string state = " state 0123456789abcdef room_MENU 5 0 01234567\n";
    const std::string long_kind(100, 'K');
    auto entities = [&](long frame, const std::string& kind, size_t n) {
        std::string line = std::to_string(frame) + " entities " + std::to_string(n) + (n ? " " + kind + ":" : "");
        for (size_t i = 0; i < n; ++i) line += (i ? ",0000abcd" : "0000abcd");
        return line + "\n";
    };
    auto repeat = [](size_t n, const std::function<std::string(size_t)>& line) {
        std::string text;
        for (size_t i = 0; i < n; ++i) text += line(i);
        return text;
    };
    const ReplayLimits small{1u << 20, 64u << 10};
    struct Case {
        const char* what;
        std::string body;  // between the set-up and the end line
        long end;
        bool fits;
    } cases[] = {
        {"a few events", "1 down 10 10\n2 up\n", 2, true},
        {"events", repeat(5000, [](size_t i) { return std::to_string(i + 1) + " move 10 10\n"; }), 5000, false},
        {"events of one frame", repeat(5000, [](size_t) { return std::string("1 up\n"); }), 1, false},
        {"clocks", repeat(5000, [](size_t i) { return std::to_string(i + 1) + " clock 2026-12-23 10:00:00\n"; }), 5000, false},
        {"digests", repeat(2000, [&](size_t i) { return std::to_string(i + 1) + state + entities(long(i + 1), "PLAYER", 0); }),
         2000, false},
        {"entity digests", "1" + state + entities(1, long_kind, 9000), 1, false},
        {"many kinds", "1" + state + repeat(1, [&](size_t) {
             std::string line = "1 entities 400";
             for (int k = 0; k < 400; ++k) line += " K" + std::to_string(k) + long_kind.substr(0, 90) + ":0000abcd";
             return line + "\n";
         }), 1, false},
        {"a long kind, shared", "1" + state + entities(1, long_kind, 3000), 1, true},
        {"game-state values", "1" + state + repeat(1200, [](size_t) { return std::string("1 global monedas 77.0\n"); }) +
                                  entities(1, "PLAYER", 0), 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A record has a digest at its last frame.
        const std::string last = std::to_string(c.end);
        const bool has_last = ("\n" + c.body).find("\n" + last + " state ") != std::string::npos;
        const std::string text =
            head + c.body + (has_last ? "" : last + state + entities(c.end, "PLAYER", 0)) + "end " + last + " stopped\n";
        ASSERT_LE(text.size(), small.max_bytes);
        ReplayRecord r;
        std::string error;
        EXPECT_EQ(read_replay_text(text, "r", r, &error, small), c.fits) << error;
        if (!c.fits) {
            EXPECT_NE(error.find("holds more than a replay may"), std::string::npos) << error;
            EXPECT_EQ(error.find('\n'), std::string::npos);
        }
        // The same file is read under the real bound, each name held once.
        ASSERT_TRUE(read_replay_text(text, "r", r, &error)) << error;
        for (size_t i = 0; i < r.names.size(); ++i)
            for (size_t j = i + 1; j < r.names.size(); ++j) ASSERT_NE(r.names[i], r.names[j]);
    }
    ReplayRecord r;
    std::string error;
    EXPECT_FALSE(read_replay_text(std::string(small.max_bytes + 1, '#'), "r", r, &error, small));
    EXPECT_NE(error.find("larger than 1 MiB"), std::string::npos) << error;
}

// A record names the version of the game it was played on, right after its first line; one made
// before records named it still reads (with no version) and plays, and a second or a malformed
// version line is refused.
TEST_F(Replay, ARecordNamesTheGameVersionItWasPlayedOn) {
    const std::string text = slurp(record(kSweep, "--room room_NIVEL --frames 120 --seed 3"));
    const std::string version = game_version_of_build();
    ASSERT_FALSE(version.empty());
    const std::string head = std::string(kReplayVersion) + "\n";
    ASSERT_EQ(text.rfind(head + "game " + version + "\nseed 3\n", 0), 0u) << text.substr(0, 80);
    const std::string body = text.substr(text.find("\nseed ") + 1);
    struct Case {
        const char* what;
        std::string text;
        const char* version;  // as read; null: refused
        const char* says;     // in the one line of a refusal
    } cases[] = {
        {"this build's", text, version.c_str(), nullptr},
        {"none: an older record", head + body, "", nullptr},
        {"another", head + "game 0.0.7+old~1\n" + body, "0.0.7+old~1", nullptr},
        {"a second", head + "game " + version + "\ngame " + version + "\n" + body, nullptr, "line 3: a second game line"},
        {"after the seed", head + "seed 3\ngame " + version + "\n" + body.substr(body.find('\n') + 1), nullptr,
         "line 3: the game line comes right after the first"},
        {"without a version", head + "game\n" + body, nullptr, "line 2: game wants the version"},
        {"two words", head + "game 0.1 0.2\n" + body, nullptr, "line 2: game wants the version"},
        {"a slash", head + "game 0.1/0\n" + body, nullptr, "line 2: game wants the version"},
        {"a NUL", head + "game 0.1" + std::string(1, '\0') + "\n" + body, nullptr, "line 2: game wants the version"},
        {"too long", head + "game " + std::string(65, '1') + "\n" + body, nullptr, "line 2: game wants the version"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ReplayRecord r;
        std::string error;
        ASSERT_EQ(read_replay_text(c.text, "r", r, &error), c.version != nullptr) << error;
        if (c.version) {
            EXPECT_EQ(r.game_version, c.version);
            EXPECT_EQ(r.setup.seed, 3u);
            // The version is the record's to tell: the replay plays it as any other.
            std::ofstream(dir / "named.replay", std::ios::binary) << c.text;
            EXPECT_EQ(run("--replay " + (dir / "named.replay").string()), 0) << err;
        } else {
            EXPECT_NE(error.find(c.says), std::string::npos) << error;
            EXPECT_EQ(error.find('\n'), std::string::npos) << error;
        }
    }
}

// What a replay tells of the run where it stopped, for whoever ranks it: whether the end-of-run
// table shows, where the level began and was left, and the loadout the level started with.
TEST_F(Replay, ItsOutcomeTellsTheTableTheScreensAndTheLoadout) {
    std::ofstream(dir / "data.ini") << save_test::whole_save(
        "[001]\nglobal.player=4\n[021]\nglobal.shop_vida=1\n[022]\nglobal.shop_iman=2\n[024]\nglobal.shop_speed=3\n");
    const std::string loadout = "{\"ship\":4,\"upgrades\":{\"health\":1,\"power\":1,\"speed\":3,\"magnet\":2},"
                                "\"boosts\":{\"clone\":0,\"shields\":0,\"double_coins\":0,\"double_score\":0}}";
    struct Case {
        const char* script;
        const char* options;
        bool table_shown;
        long level_from, left_level_at;
        const char* left_for;
        bool has_loadout;
    } cases[] = {
        {"", "--room room_NIVEL --seed 5 --frames 3600", true, 1, 0, "", true},
        {"", "--room room_NIVEL --seed 5 --frames 1200", false, 1, 0, "", true},
        {"200 key M\n", "--room room_NIVEL --seed 5 --frames 400", false, 1, 200, "room_MENU", true},
        {"", "--room room_MENU --seed 5 --frames 120", false, 0, 0, "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.options + std::string(" ") + c.script);
        const std::string text = slurp(record(c.script, c.options));
        const ReplayOutcome o = play_record_text(text, "r");
        ASSERT_EQ(o.code, 0) << o.reason;
        EXPECT_EQ(o.table_shown, c.table_shown);
        EXPECT_EQ(o.level_from, c.level_from);
        EXPECT_EQ(o.left_level_at, c.left_level_at);
        EXPECT_EQ(o.left_for, c.left_for);
        EXPECT_EQ(o.loadout, c.has_loadout ? loadout : "");
        // The file's replay is the text's.
        const ReplayOutcome file = play_record((dir / "run.replay").string());
        EXPECT_EQ(file.code, 0);
        EXPECT_EQ(file.score, o.score);
        EXPECT_EQ(file.frames, o.frames);
    }
}

// A signal ends a replay at once, however long its record, and the temporary folder goes with it.
TEST_F(Replay, ASignalEndsAReplayAndTakesItsFolder) {
    const std::string path = long_record();
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(strsignal(sig));
        const fs::path tmp = dir / ("tmp" + std::to_string(sig));
        fs::create_directories(tmp);
        const pid_t pid = start_replay(path, tmp);
        ASSERT_GE(pid, 0);
        // Once its folder is there, the replay is playing.
        auto waited = std::chrono::steady_clock::now();
        auto hang_guard = [&] { return std::chrono::steady_clock::now() - waited > std::chrono::seconds(120); };
        int status = 0;
        bool gone = false;
        while (fs::is_empty(tmp) && !hang_guard() && !(gone = ::waitpid(pid, &status, WNOHANG) == pid))
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        if (!gone && fs::is_empty(tmp)) ::kill(pid, SIGKILL), ::waitpid(pid, &status, 0);
        ASSERT_FALSE(gone || fs::is_empty(tmp)) << "the replay never started: " << slurp(dir / "err");
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        ::kill(pid, sig);
        waited = std::chrono::steady_clock::now();
        while (::waitpid(pid, &status, WNOHANG) == 0 && !hang_guard()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        if (hang_guard()) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            ADD_FAILURE() << "the first signal did not end the replay";
        }
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << "ends as the signal asked: " << status;
        EXPECT_TRUE(fs::is_empty(tmp)) << "the temporary folder is left behind";
    }
}

// A replay killed outright (SIGKILL) leaves its temporary folder; the next replay takes it away,
// but never the folder of a replay still playing, nor anything a folder's name only points to,
// nor another user's. A folder left with no owner's mark, as an older game made them, goes once
// it has not changed for an hour (the mark is made in the instant after the folder).
TEST_F(Replay, TheNextReplayTakesAwayTheFoldersOfKilledOnes) {
    const std::string path = long_record();
    const std::string short_path = record("10 down 360 1100\n", "--room room_NIVEL --frames 120 --seed 3");
    const fs::path tmp = dir / "tmp";
    fs::create_directories(tmp);
    auto entries = [&] {
        std::set<std::string> names;
        for (const auto& e : fs::directory_iterator(tmp)) names.insert(e.path().filename().string());
        return names;
    };
    // Starts a long replay and waits until its folder is there and it plays; returns the folder.
    auto playing = [&](pid_t& pid) {
        const auto before = entries();
        pid = start_replay(path, tmp);
        const auto start = std::chrono::steady_clock::now();
        std::string made;
        while (made.empty() && std::chrono::steady_clock::now() - start < std::chrono::seconds(60)) {
            for (const std::string& name : entries())
                if (!before.count(name)) made = name;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(300));  // into its frames
        return made;
    };
    pid_t killed = -1, running = -1;
    const std::string killed_folder = playing(killed);
    ASSERT_FALSE(killed_folder.empty()) << slurp(dir / "err");
    ::kill(killed, SIGKILL);
    int status = 0;
    ::waitpid(killed, &status, 0);
    const std::string running_folder = playing(running);
    ASSERT_FALSE(running_folder.empty()) << slurp(dir / "err");
    // Others that are not a killed replay's.
    fs::create_directories(dir / "outside");
    std::ofstream(dir / "outside" / "keep.txt") << "someone's file\n";
    fs::create_directory_symlink(dir / "outside", tmp / "zentrix-replay-link");
    fs::create_directories(tmp / "zentrix-replay-old");
    std::ofstream(tmp / "zentrix-replay-old" / "data.ini") << "[005]\nglobal.monedas=5\n";
    fs::last_write_time(tmp / "zentrix-replay-old", fs::file_time_type::clock::now() - std::chrono::hours(2));
    fs::create_directories(tmp / "zentrix-replay-new");  // just made, its mark to come
    fs::create_directories(tmp / "zentrix-replay-theirs");
    const bool root = ::geteuid() == 0;
    if (root) {
        ASSERT_EQ(::chown((tmp / "zentrix-replay-theirs").c_str(), 12345, 12345), 0);
    }

    const pid_t next = start_replay(short_path, tmp);
    ASSERT_GT(next, 0);
    EXPECT_EQ(save_test::wait_game(next, 60), 0) << slurp(dir / "err");
    std::set<std::string> want = {running_folder, "zentrix-replay-link", "zentrix-replay-new", "zentrix-replay-theirs"};
    EXPECT_EQ(entries(), want) << "the killed replay's folder (" << killed_folder << ") goes, and only it";
    EXPECT_EQ(slurp(dir / "outside" / "keep.txt"), "someone's file\n");
    EXPECT_EQ(::waitpid(running, &status, WNOHANG), 0) << "the replay still playing goes on";
    ::kill(running, SIGTERM);
    EXPECT_TRUE(WIFSIGNALED(save_test::wait_game(running, 60)));
    want.erase(running_folder);
    EXPECT_EQ(entries(), want);
}

// A touch anywhere within 100000 pixels of the screen's corner is taken, recorded and played
// again; one beyond, or no number at all, is refused where the script is read.
TEST_F(Replay, ScriptTouchesAreTakenOnlyWhereARecordCanHoldThem) {
    const char* kRange = "from -100000 to 100000";
    const char* kNumbers = "needs two numbers X Y";
    struct Case {
        const char* line;
        const char* refused;  // what the refusal says; null when taken
    } cases[] = {
        {"1 down 100000 -100000", nullptr}, {"1 move -100000 100000", nullptr}, {"1 down -0.5 1280.25", nullptr},
        {"1 down 1e300 1e300", kRange},     {"1 down 100001 0", kRange},        {"1 move 0 -100000.5", kRange},
        {"1 down 3.4e38 0", kRange},        {"1 down 1e309 0", kNumbers},      {"1 move 0 nan", kNumbers},
    };
    for (const auto& c : cases) {
        plat::ScriptInput script;
        std::string error;
        EXPECT_EQ(script.parse(c.line, &error), c.refused == nullptr) << c.line;
        if (c.refused) {
            EXPECT_NE(error.find(c.refused), std::string::npos) << error;
            std::ofstream(dir / "far.txt") << c.line << "\n";
            EXPECT_EQ(run("--headless --frames 10 " + d() + " --input " + (dir / "far.txt").string()), 2) << c.line;
            EXPECT_NE(err.find(c.refused), std::string::npos) << err;
        }
    }
    const std::string path =
        record("1 down 100000 -100000\n30 move -100000 100000\n40 move 360.125 -99999.875\n60 up\n",
               "--room room_NIVEL --frames 120 --seed 9");
    EXPECT_NE(slurp(path).find("\n30 move -100000 100000\n"), std::string::npos);
    EXPECT_EQ(run("--replay " + path), 0) << err;
}

// A record kept in memory, as the browser's page keeps its session's: had whole at any frame,
// the same bytes as the file the same run records, and past its bound cut into a record of the
// run so far that plays.
class ReplayInMemory : public Replay {
protected:
    struct Recorded {
        std::string file, memory, midway;  // the file's record, memory's at the end and at frame 151
        long cut = 0;
    };
    // Runs `frames` runner frames of the level with the sweep, recording into a file and into
    // memory (at most `most` bytes) at once, as the window and the page record.
    Recorded record_both(long frames, size_t most) {
        Recorded out;
        fs::create_directories(dir / "data");
        SessionConfig config;
        config.data_dir = (dir / "data").string();
        config.seed = 7;
        config.first_room = "room_NIVEL";
        Session s(config);
        std::string error;
        EXPECT_TRUE(s.script().parse(kSweep, &error)) << error;
        const ReplaySetup setup{config.seed, config.clock, config.first_room, config.ads, {}};
        Recorder file, memory;
        EXPECT_TRUE(file.open((dir / "file.replay").string(), setup, &error)) << error;
        memory.open_in_memory(setup, most);
        s.on_input() = [&](long f, const plat::InputFrame& raw) {
            for (Recorder* r : {&file, &memory}) {
                r->begin_frame(f, s.clock().now());
                r->input(f, raw);
            }
        };
        for (long f = 1; f <= frames; ++f) {
            s.step();
            for (Recorder* r : {&file, &memory}) r->end_frame(f, s.world(), s.pause().paused());
            if (f == 151) out.midway = memory.text_so_far(f, s.world(), s.pause().paused());
        }
        EXPECT_TRUE(file.finish(frames, s.world(), s.pause().paused()));
        out.memory = memory.text_so_far(frames, s.world(), s.pause().paused());
        EXPECT_EQ(memory.text_so_far(frames, s.world(), s.pause().paused()), out.memory) << "asked twice";
        out.cut = memory.cut_at();
        out.file = slurp(dir / "file.replay");
        return out;
    }
    // Plays a record's text natively; the outcome.
    ReplayOutcome played(const std::string& text, const std::string& name) {
        std::ofstream(dir / name, std::ios::binary) << text;
        return play_record((dir / name).string());
    }
};

TEST_F(ReplayInMemory, IsTheFilesRecordAtAnyFrameAndPlays) {
    const Recorded r = record_both(600, 16u << 20);
    EXPECT_EQ(r.cut, 0);
    EXPECT_EQ(r.memory, r.file);
    // Midway (no digest due at frame 151) it ends there, with a digest of its own, and what it
    // held before is what the whole record goes on from.
    ASSERT_NE(r.midway.find("\n151 state "), std::string::npos) << r.midway.substr(r.midway.size() - 300);
    EXPECT_TRUE(r.midway.ends_with("\nend 151 stopped\n"));
    const std::string before = r.midway.substr(0, r.midway.find("\n151 state ") + 1);
    EXPECT_EQ(r.file.compare(0, before.size(), before), 0) << "the midway record is no start of the whole one";
    EXPECT_EQ(r.file.find("\n151 state "), std::string::npos);
    for (const auto& [text, frames] : {std::pair{r.midway, 151L}, std::pair{r.memory, 600L}}) {
        const ReplayOutcome o = played(text, "memory.replay");
        EXPECT_EQ(o.code, 0) << o.reason;
        EXPECT_EQ(o.frames, frames);
    }
}

TEST_F(ReplayInMemory, PastItsBoundItIsCutIntoARecordThatPlays) {
    const size_t most = 3000;
    const Recorded r = record_both(600, most);
    ASSERT_GT(r.cut, 0);
    ASSERT_LT(r.cut, 600);
    const std::string end = "\nend " + std::to_string(r.cut) + " stopped\n";
    EXPECT_TRUE(r.memory.ends_with(end)) << r.memory;
    // Cut at the first frame that took it past the bound: what came before fits, and the file
    // holds the same up to there.
    const size_t cut_frame_at = r.memory.find("\n" + std::to_string(r.cut) + " ") + 1;
    EXPECT_LE(cut_frame_at, most);
    EXPECT_GT(r.memory.size() - end.size(), most);
    EXPECT_EQ(r.file.compare(0, cut_frame_at, r.memory, 0, cut_frame_at), 0);
    const ReplayOutcome o = played(r.memory, "cut.replay");
    EXPECT_EQ(o.code, 0) << o.reason;
    EXPECT_EQ(o.frames, r.cut);
}

// A replay's folder goes where the user said, else in memory where that is safe, else in the
// system's temporary folder.
TEST(ReplayFolderParent, TheUsersChoiceThenMemoryWhereSafeThenTheTemporaryFolder) {
    TempDir root;
    const fs::path good = root.path / "good", open = root.path / "open", sticky = root.path / "sticky";
    for (const fs::path& p : {good, open, sticky}) fs::create_directory(p);
    ASSERT_EQ(::chmod(good.c_str(), 0700), 0);
    ASSERT_EQ(::chmod(open.c_str(), 0777), 0);
    ASSERT_EQ(::chmod(sticky.c_str(), 01777), 0);
    fs::create_directory_symlink(good, root.path / "link");
    std::ofstream(root.path / "file") << "x";
    const std::string system = fs::temp_directory_path().string();
    const struct {
        const char* tmpdir;
        fs::path memory;
        std::string want;
    } cases[] = {
        {"/chosen/by/the/user", good, "/chosen/by/the/user"},
        {"", good, good.string()},
        {nullptr, good, good.string()},
        {nullptr, sticky, sticky.string()},
        {nullptr, open, system},                   // anyone could take its folders away
        {nullptr, root.path / "link", system},     // a link is no folder of its own
        {nullptr, root.path / "file", system},
        {nullptr, root.path / "missing", system},
        {nullptr, "", system},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.memory.string() + " " + (c.tmpdir ? c.tmpdir : "(none)"));
        EXPECT_EQ(replay_folder_parent(c.tmpdir, c.memory.string()), c.want);
    }
}
