// The save files are written where the game's thread never waits on the disk, and nothing the
// player has is lost on the way: a disk that stops answering, a full disk without second names,
// a settings file that cannot be written or is far too large, a machine with no thread to spare.
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <pwd.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "one_game.h"
#include "core/notices.h"
#include "core/save.h"
#include "core/settings.h"
#include "engine/file_writer.h"
#include "platform/ads_sim.h"
#include "save_game_fixture.h"

namespace fs = std::filesystem;
using eng::storage::Op;
using save_test::Faults;
using save_test::lines_of;
using save_test::put;
using save_test::slurp;
using save_test::whole_save;

namespace {

bool has_line(const std::string& text, const std::string& line) {
    return ("\n" + text).find("\n" + line + "\n") != std::string::npos;
}

// A disk that stops answering: every file created in `dir` waits in the kernel until let go.
class FrozenDisk {
public:
    explicit FrozenDisk(fs::path dir)
        : dir_(std::move(dir)), faults_([this](Op op, const std::string& path) {
              if (op != Op::Create || fs::path(path).parent_path() != dir_) return 0;
              std::unique_lock lock(m_);
              ++waiting_;
              // A game whose own thread waits here would never come back: a bound, so that
              // such a game fails the test instead of hanging it.
              const bool thawed = thawed_cv_.wait_for(lock, std::chrono::seconds(20), [this] { return thawed_; });
              --waiting_;
              return thawed ? 0 : EIO;
          }) {}
    ~FrozenDisk() { thaw(); eng::storage::wait_for_writes(); }
    void thaw() {
        std::lock_guard lock(m_);
        thawed_ = true;
        thawed_cv_.notify_all();
    }
    int waiting() {
        std::lock_guard lock(m_);
        return waiting_;
    }

private:
    fs::path dir_;
    std::mutex m_;
    std::condition_variable thawed_cv_;
    bool thawed_ = false;
    int waiting_ = 0;
    Faults faults_;
};

class SaveWriter : public SaveGameTest {
protected:
    void TearDown() override {
        eng::storage::set_background_writes(false);
        SaveGameTest::TearDown();
    }
    fs::path settings_file() const { return dir / "settings.ini"; }
};

}  // namespace

// While the disk does not answer, the frames go on and the changes wait; after a while the
// player is told; once the disk is back the newest state lands whole and the notice goes.
TEST_F(SaveWriter, AFrozenDiskStopsNoFrameAndTheNewestStateLandsOnceItIsBack) {
    start(room_MENU);
    game->step();
    earn_a_coin();
    ASSERT_TRUE(has_line(read_save(), "global.monedas=1"));

    eng::storage::set_background_writes(true);
    auto frozen = std::make_unique<FrozenDisk>(dir);
    save_test::StderrCapture err(err_file());
    earn_a_coin();  // handed over: the writer's thread now waits on the disk
    const auto guard = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (frozen->waiting() == 0 && std::chrono::steady_clock::now() < guard)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(frozen->waiting(), 1) << "the write never reached the disk";
    for (int i = 0; i < 20; ++i) earn_a_coin();  // frames go on, each with a change
    EXPECT_EQ(global.monedas, 22);
    EXPECT_TRUE(save_pending(test_game()));
    EXPECT_TRUE(has_line(read_save(), "global.monedas=1")) << "the old save stands meanwhile";
    EXPECT_FALSE(cannot_save_showing(test_game())) << "not at once";

    // After a while the player is told, once.
    while (!cannot_save_showing(test_game()) && std::chrono::steady_clock::now() < guard) {
        game->step();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_TRUE(cannot_save_showing(test_game()));
    EXPECT_EQ(dump_state(*game)["notices"]["cannot_save"], true);
    const auto told = lines_of(err.text());
    ASSERT_EQ(told.size(), 1u) << err.text();
    EXPECT_NE(told[0].find("could not save " + save().string() + ": the disk has not taken it"), std::string::npos)
        << told[0];

    frozen->thaw();
    ASSERT_TRUE(eng::storage::wait_for_writes());
    game->step();
    EXPECT_FALSE(cannot_save_showing(test_game()));
    EXPECT_FALSE(save_pending(test_game()));
    EXPECT_TRUE(has_line(read_save(), "global.monedas=22")) << "the newest state, not a backlog";
    EXPECT_EQ(lines_of(read_save()).size(), 2 * save_entries().size()) << "whole";
    frozen.reset();
}

// At the end of a game the wait on the disk can be given up (a second signal): the game ends.
TEST_F(SaveWriter, TheWaitForAFrozenDiskAtTheEndCanBeGivenUp) {
    start(room_MENU);
    game->step();
    eng::storage::set_background_writes(true);
    FrozenDisk frozen(dir);
    earn_a_coin();
    save_flush(test_game());
    std::atomic<int> asked{0};
    // Asked about ten times a second: given up after a second and a half, once the wait has
    // said what it waits for.
    const std::vector<std::string> lines = printed_by([&] { EXPECT_FALSE(save_wait(test_game(), [&] { return ++asked >= 15; })); });
    EXPECT_GE(asked.load(), 15);
    EXPECT_EQ(lines, std::vector<std::string>{"zentrix: waiting for the disk to take the save"});
    frozen.thaw();
    EXPECT_TRUE(save_wait(test_game()));
    EXPECT_TRUE(has_line(read_save(), "global.monedas=1"));
}

// The end of a game hands the state over once more and waits: a write that failed on its way
// is told, not hidden behind the flush that follows it.
TEST_F(SaveWriter, AWriteThatFailsOnItsWayIsToldAtTheEnd) {
    start(room_MENU);
    game->step();
    earn_a_coin();
    eng::storage::set_background_writes(true);
    std::atomic<bool> writing{false};
    Faults full([&](Op op, const std::string&) {
        if (op != Op::Write) return 0;
        writing = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));  // slow to say so
        return ENOSPC;
    });
    const std::vector<std::string> lines = printed_by([&] {
        earn_a_coin();
        const auto guard = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!writing && std::chrono::steady_clock::now() < guard) std::this_thread::yield();
        save_flush(test_game());  // while the write is under way
        save_wait(test_game());
    });
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("could not save " + save().string() + ": write failed"), std::string::npos) << lines[0];
    EXPECT_TRUE(save_failing(test_game()));
    EXPECT_TRUE(has_line(read_save(), "global.monedas=1")) << "the old save stands";
}

// The end of a run must outlive a power cut, also when its write first failed: the write that
// follows, a frame later, flushes the folder too.
TEST_F(SaveWriter, AnEndOfRunWriteThatFailsIsTriedAgainToTheDevice) {
    start_level();
    w().destroy_all("NIVEL_Disparo");
    bool full = true;
    save_test::StorageLog log([&](Op op, const std::string&) { return full && op == Op::Write ? ENOSPC : 0; });
    const std::vector<std::string> lines = printed_by([&] {
        global.health = 0;
        game->step();  // the ship dies: the table is updated and saved, to the device
    });
    ASSERT_TRUE(w().exists("NIVEL_Completado"));
    EXPECT_EQ(lines.size(), 1u);
    EXPECT_TRUE(save_pending(test_game()));
    full = false;
    log.clear();
    game->step();
    EXPECT_FALSE(save_pending(test_game()));
    EXPECT_EQ(log.count(Op::Create), 1);
    EXPECT_EQ(log.count(Op::Sync), 2) << "the file and its folder";
}

// A damaged save whose bytes cannot be kept aside (no second names, as on a FAT disk, and no
// room for a copy, or a browser's storage that refuses the copy) is never written over: the
// coins it holds and its bytes stay in data.ini until a copy can be made, and the message says
// only what happened.
TEST_F(SaveWriter, ADamagedSaveThatCannotBeKeptAsideIsNeverWrittenOver) {
    const std::string damaged = "[005]\nglobal.monedas=5000\n[021]\nglobal.shop_vida=4\nZENTRIX\n";
    struct Case {
        const char* name;
        bool disk;  // the disk is full; else the storage that keeps a copy refuses it
    };
    for (const Case& c : {Case{"a full disk without second names", true}, Case{"a browser's full storage", false}}) {
        SCOPED_TRACE(c.name);
        fresh_folder();
        put(save(), damaged);
        bool full = true;
        const fs::path kept = dir / "data.ini.damaged";
        Faults faults([&](Op op, const std::string&) {
            if (op == Op::Link) return EPERM;  // no second names
            if (c.disk && full && op == Op::Write) return ENOSPC;
            return 0;
        });
        eng::storage::set_on_change([&](const std::string& path) { return c.disk || !full || path != kept.string(); });
        std::vector<std::string> lines = printed_by([&] {
            start(room_MENU);
            game->step();  // start-up reads the save
        });
        EXPECT_EQ(global.monedas, 5000);
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_NE(lines[0].find("cannot be kept as " + kept.string()), std::string::npos) << lines[0];
        EXPECT_EQ(lines[0].find("kept as " + kept.string() + ","), std::string::npos) << "not said to be kept";

        lines = printed_by([&] { earn_a_coin(); run(3); });
        EXPECT_EQ(slurp(save()), damaged) << "never written over";
        if (c.disk) { EXPECT_FALSE(fs::exists(kept)) << "no part of a copy left"; }
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_NE(lines[0].find("could not save " + save().string()), std::string::npos) << lines[0];
        EXPECT_TRUE(cannot_save_showing(test_game()));
        EXPECT_EQ(save_test::temporaries_left(dir), std::vector<std::string>{});

        // Started again on the same disk: the coins are still there.
        lines = printed_by([&] {
            start(room_MENU);
            game->step();
        });
        EXPECT_EQ(global.monedas, 5000);

        // Room again: the bytes are copied aside, then the save lands.
        full = false;
        earn_a_coin();
        EXPECT_EQ(slurp(kept), damaged);
        EXPECT_TRUE(has_line(read_save(), "global.monedas=5001"));
        EXPECT_FALSE(cannot_save_showing(test_game()));
        eng::storage::set_on_change({});
    }
}

// A settings change made on a full disk is tried again each frame, the player is told, and it
// lands once there is room; the end of the game flushes it. So does the consent answer.
TEST_F(SaveWriter, ASettingsWriteThatFailsIsTriedAgainToldAndFlushed) {
    struct Case {
        const char* name;
        void (*change)();
        const char* line;
    };
    const Case cases[] = {
        {"reduce flashing", [] { test_game().settings.reduce_flashing = 1; save_settings(test_game()); }, "reduce_flashing=1"},
        {"the consent answer",
         [] { settings_consent_store(test_game()).keep(plat::ConsentStore::Answer::Declined); }, "consent=0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fresh_folder();
        start(room_MENU);
        game->step();
        bool full = true;
        int tries = 0;
        Faults faults([&](Op op, const std::string& path) {
            if (op != Op::Write || fs::path(path).filename().string().rfind("settings.ini", 0) != 0) return 0;
            ++tries;
            return full ? ENOSPC : 0;
        });
        std::vector<std::string> lines = printed_by([&] {
            c.change();
            run(3);
        });
        EXPECT_EQ(tries, 3) << "one try a frame";
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_NE(lines[0].find("could not save " + settings_file().string()), std::string::npos) << lines[0];
        EXPECT_TRUE(cannot_save_showing(test_game()));
        EXPECT_TRUE(settings_pending(test_game()));

        full = false;
        save_test::StorageLog log;
        game.reset();  // the game ends: written and flushed
        EXPECT_TRUE(has_line(slurp(settings_file()), c.line)) << slurp(settings_file());
        EXPECT_GE(log.count(Op::Sync), 2) << "the file and its folder";
        start(room_MENU);
        EXPECT_FALSE(cannot_save_showing(test_game()));
    }
}

// A settings file far larger than the game ever writes is not read at all (a huge one stalled
// every start) and is kept for the player; the settings start afresh and are saved beside it.
TEST_F(SaveWriter, ASettingsFileThatCannotBeReadIsKeptAsideUnread) {
    const fs::path kept = dir / "settings.ini.unreadable";
    struct Case {
        const char* name;
        void (*make)(const fs::path&);
    };
    const Case cases[] = {
        {"settings, then junk past the bound",
         [](const fs::path& p) { put(p, "[settings]\nreduce_flashing=1\n" + std::string(kMaxSettingsBytes, 'x')); }},
        {"four gigabytes of nothing",
         [](const fs::path& p) {
             put(p, "[settings]\nreduce_flashing=1\n");
             fs::resize_file(p, std::uintmax_t(4) << 30);
         }},
        {"a folder", [](const fs::path& p) { fs::create_directories(p / "inside"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fresh_folder();
        c.make(settings_file());
        const auto size = fs::is_directory(settings_file()) ? 0 : fs::file_size(settings_file());
        const std::vector<std::string> lines = printed_by([&] {
            start(room_MENU);
            game->step();  // start-up reads the settings
        });
        EXPECT_EQ(test_game().settings.reduce_flashing, 0) << "not read";
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_NE(lines[0].find("cannot read " + settings_file().string()), std::string::npos) << lines[0];
        EXPECT_NE(lines[0].find("kept as " + kept.string()), std::string::npos) << lines[0];
        EXPECT_FALSE(fs::exists(settings_file()));
        ASSERT_TRUE(fs::exists(kept));
        if (size > 0) { EXPECT_EQ(fs::file_size(kept), size); }
        test_game().settings.reduce_flashing = 1;
        save_settings(test_game());
        game->step();
        EXPECT_TRUE(has_line(slurp(settings_file()), "reduce_flashing=1"));
        fs::remove_all(kept);
    }
}

// A machine with no thread to spare for the writer or for letting go of replaced files (a user
// at their limit of processes) still saves, and says nothing failed that did not.
TEST(SaveWriterLimits, WithNoThreadToBeHadTheGameStillSavesAndSaysNothingFalse) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root, to play as a user at the limit of processes";
    const passwd* nobody = ::getpwnam("nobody");
    if (nobody == nullptr) GTEST_SKIP() << "no user 'nobody'";
    save_test::ScratchDir scratch("zentrix-nothread");
    fs::permissions(scratch.path(), fs::perms::all);
    const fs::path data = scratch.path() / "data";
    const fs::path err = scratch.path() / "err";
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        std::freopen(err.c_str(), "w", stderr);
        std::freopen("/dev/null", "w", stdout);
        // The leak checker of a sanitized build needs a thread of its own to look.
        const char* asan = std::getenv("ASAN_OPTIONS");
        ::setenv("ASAN_OPTIONS", (std::string(asan ? asan : "") + ":detect_leaks=0").c_str(), 1);
        // One process for the user: the game itself, and no thread beside it.
        const rlimit one{1, 1};
        if (::setgid(nobody->pw_gid) != 0 || ::setuid(nobody->pw_uid) != 0 || ::setrlimit(RLIMIT_NPROC, &one) != 0)
            std::_Exit(126);
        // The hourly reward saves at start; the count-up saves every frame.
        ::execl(ZENTRIX_BINARY, ZENTRIX_BINARY, "--headless", "--frames", "200", "--clock", "2030-01-01 10:00:00",
                "--data-dir", data.c_str(), nullptr);
        std::_Exit(127);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    ASSERT_NE(WEXITSTATUS(status), 126) << "could not become the user";
    EXPECT_EQ(WEXITSTATUS(status), 0) << slurp(err);
    EXPECT_EQ(slurp(err).find("could not save"), std::string::npos) << slurp(err);
    const std::string saved = slurp(data / "data.ini");
    EXPECT_EQ(lines_of(saved).size(), 2 * save_entries().size()) << saved;
    EXPECT_FALSE(has_line(saved, "global.monedas=0")) << "the reward is in it: " << saved;
}
