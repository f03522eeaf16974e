// The data folder's lock against what the world does to it (a pipe, a folder or a link in its
// place, no permission, the lock file deleted under a running game), and every file the game
// writes reaching the device, settings.ini and new folders too.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "one_game.h"
#include "core/save.h"
#include "core/settings.h"
#include "save_game_fixture.h"

namespace fs = std::filesystem;
using eng::storage::Op;
using namespace save_test;

namespace {

class SaveLock : public SaveGameTest {
protected:
    fs::path lock() const { return dir / "zentrix.lock"; }
    std::string outside_err() const { return err_file() + ".child"; }
    void TearDown() override {
        SaveGameTest::TearDown();
        fs::remove(outside_err());
    }
    // The real game on the folder for a few frames: its exit status and what it printed.
    std::pair<int, std::string> second_game() {
        const pid_t pid =
            spawn_game({"--headless", "--frames", "5", "--room", room_MENU, "--data-dir", dir.string()}, outside_err());
        EXPECT_GT(pid, 0);
        const int status = wait_game(pid, 60);  // a hang guard only
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, slurp(outside_err())};
    }
};

// Records the path of every flush the game asks for.
class SyncLog {
public:
    SyncLog()
        : faults_([this](Op op, const std::string& path) {
              if (op == Op::Sync) paths_.push_back(fs::path(path).lexically_normal().string());
              return 0;
          }) {}
    bool has(const fs::path& p) const {
        const std::string want = p.lexically_normal().string();
        for (const std::string& s : paths_)
            if (s == want) return true;
        return false;
    }
    // The file itself, or the new file that was to take its place (flushed before the rename).
    bool has_file(const fs::path& p) const {
        const fs::path want = p.lexically_normal();
        for (const std::string& s : paths_) {
            const fs::path got(s);
            if (got == want || (got.parent_path() == want.parent_path() &&
                                eng::storage::is_temporary_of(got.filename().string(), want.filename().string())))
                return true;
        }
        return false;
    }
    std::string all() const {
        std::string out;
        for (const std::string& s : paths_) out += s + "\n";
        return out;
    }

private:
    std::vector<std::string> paths_;
    Faults faults_;
};

}  // namespace

// ---------------------------------------------------------------------------------------
// A lock file that is not a plain file of its own is never taken, and never waited on.

struct BadLock {
    const char* name;
    std::function<void(const fs::path& lock, const fs::path& outside)> arrange;
};

const BadLock kBadLocks[] = {
    {"a pipe", [](const fs::path& l, const fs::path&) { ASSERT_EQ(::mkfifo(l.c_str(), 0666), 0); }},
    {"a folder", [](const fs::path& l, const fs::path&) { fs::create_directories(l); }},
    {"a link to nothing outside the folder", [](const fs::path& l, const fs::path& o) { fs::create_symlink(o, l); }},
    {"a link to a file outside the folder",
     [](const fs::path& l, const fs::path& o) {
         put(o, "someone's file");
         fs::create_symlink(o, l);
     }},
};

TEST_F(SaveLock, ALockFileThatIsNoPlainFileRefusesTheGameWithOneLine) {
    const fs::path outside = dir.parent_path() / (dir.filename().string() + ".outside");
    for (const BadLock& c : kBadLocks) {
        SCOPED_TRACE(c.name);
        fs::remove_all(dir);
        fs::remove(outside);
        fs::create_directories(dir);
        c.arrange(lock(), outside);
        const bool outside_there = fs::exists(outside);
        const auto [code, printed] = second_game();
        EXPECT_EQ(code, 2) << printed;
        const auto lines = lines_of(printed);
        ASSERT_EQ(lines.size(), 1u) << printed;
        EXPECT_EQ(lines[0].rfind("zentrix: cannot take the lock of the data folder " + dir.string(), 0), 0u) << lines[0];
        EXPECT_FALSE(fs::exists(save())) << "nothing is saved";
        EXPECT_EQ(fs::exists(outside), outside_there) << "nothing is made outside the folder";
        if (outside_there) { EXPECT_EQ(slurp(outside), "someone's file"); }
    }
    fs::remove(outside);
}

// A lock file that cannot be opened refuses the game; a folder where none can be made (a
// read-only one) is played without: nothing can be saved there either.
struct UnopenableLock {
    const char* name;
    bool lock_file_there;
    int error;
    bool plays;
};

const UnopenableLock kUnopenable[] = {
    {"a lock file without permission", true, EACCES, false},
    {"a lock file the system refuses", true, EPERM, false},
    {"a folder without permission to make one", false, EACCES, true},
    {"a read-only file system", false, EROFS, true},
};

TEST_F(SaveLock, ALockFileThatCannotBeOpenedRefusesTheGameUnlessNoneCanBeMade) {
    for (const UnopenableLock& c : kUnopenable) {
        SCOPED_TRACE(c.name);
        game.reset();
        fs::remove_all(dir);
        fs::create_directories(dir);
        if (c.lock_file_there) put(lock(), "");
        Faults faults([&](Op op, const std::string& path) { return op == Op::Open && path == lock().string() ? c.error : 0; });
        if (c.plays) {
            EXPECT_NO_THROW(start(room_MENU));
        } else {
            try {
                start(room_MENU);
                ADD_FAILURE() << "the game started without its lock";
            } catch (const SaveFolderInUse& e) {
                EXPECT_EQ(std::string(e.what()).rfind("cannot take the lock of the data folder " + dir.string(), 0), 0u)
                    << e.what();
            }
        }
    }
}

// ---------------------------------------------------------------------------------------
// A lock file deleted under a running game: no second game starts beside it.

TEST_F(SaveLock, ALockFileDeletedUnderTheGameIsMadeAgainWithinASecond) {
    const std::pair<const char*, std::function<void(const fs::path&)>> cases[] = {
        {"the lock file", [](const fs::path& d) { fs::remove(d / "zentrix.lock"); }},
        {"the whole folder", [](const fs::path& d) { fs::remove_all(d); }},
    };
    for (const auto& [name, remove] : cases) {
        SCOPED_TRACE(name);
        game.reset();
        fs::remove_all(dir);
        fs::create_directories(dir);
        start(room_MENU);
        game->step();
        remove(dir);
        ASSERT_FALSE(fs::exists(lock()));
        run(60);  // one second of game
        EXPECT_TRUE(fs::is_regular_file(lock()));
        const auto [code, printed] = second_game();
        EXPECT_EQ(code, 2) << printed;
        EXPECT_EQ(printed, "zentrix: another game is running on the data folder " + dir.string() + "\n");
        earn_a_coin();
        EXPECT_NE(read_save().find("global.monedas=1\n"), std::string::npos) << "the running game saves on";
    }
}

// A second game that took the folder in the moment the lock file was gone has it: the first
// one never writes again, so no two games write one save.
TEST_F(SaveLock, AGameWhoseLockWasTakenByAnotherNoLongerSaves) {
    start(room_MENU);
    game->step();
    earn_a_coin();
    fs::remove(lock());
    const auto [code, printed] = second_game();  // before the first game looks again
    ASSERT_EQ(code, 0) << printed;
    const std::string theirs = read_save();

    const auto lines = printed_by([&] {
        earn_a_coin();
        earn_a_coin();
        run(120);
        save_flush(test_game());
    });
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].rfind("zentrix: could not save " + save().string() + ": another game took the data folder", 0), 0u)
        << lines[0];
    EXPECT_EQ(read_save(), theirs) << "the first game writes nothing more";
    EXPECT_EQ(global.monedas, 3) << "play goes on";
}

// ---------------------------------------------------------------------------------------
// Everything written reaches the device where data.ini does.

TEST_F(SaveLock, SettingsReachTheDeviceWhenTheAppLeavesTheScreenAndWhenTheGameEnds) {
    const std::pair<const char*, std::function<void(std::unique_ptr<Session>&)>> ends[] = {
        {"the app leaves the screen",
         [](std::unique_ptr<Session>& g) {
             g->script().add(g->runner_frame() + 1, {plat::ScriptEvent::Pause});
             g->step();
         }},
        {"the game ends", [](std::unique_ptr<Session>& g) { g.reset(); }},
    };
    for (const auto& [name, end] : ends) {
        SCOPED_TRACE(name);
        start(room_MENU);
        game->step();
        test_game().settings.reduce_flashing = 1 - test_game().settings.reduce_flashing;
        save_settings(test_game());
        SyncLog log;
        end(game);
        EXPECT_TRUE(log.has_file(settings_path(test_game()))) << log.all();
        EXPECT_TRUE(log.has(dir)) << log.all();
    }
}

TEST_F(SaveLock, ANewDataFolderReachesTheDeviceInItsParents) {
    const fs::path made = dir / "new" / "deeper" / "zentrix";
    SessionConfig c;
    c.game = &test_game();
    c.data_dir = made.string();
    c.first_room = room_MENU;
    game = std::make_unique<Session>(c);
    game->step();
    SyncLog log;
    earn_a_coin();
    game.reset();  // the end of the game flushes the save
    EXPECT_TRUE(log.has(made)) << log.all();
    EXPECT_TRUE(log.has(dir / "new" / "deeper")) << log.all();
    EXPECT_TRUE(log.has(dir / "new")) << log.all();
    EXPECT_TRUE(log.has(dir)) << log.all();
}
