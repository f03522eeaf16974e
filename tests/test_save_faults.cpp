// The save under faults: disks that fill up, folders that turn read-only or vanish, and
// hostile save files. The game plays on through all of it.
#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "one_game.h"
#include "core/save.h"
#include "engine/ini_file.h"
#include "engine/message.h"
#include "engine/storage.h"
#include "save_game_fixture.h"

namespace fs = std::filesystem;
using eng::storage::Op;
using namespace save_test;
using namespace std::string_literals;

namespace {

class SaveFaults : public SaveGameTest {
protected:
    // The file parses as the 54 entries, each the value the game holds.
    void expect_holds_the_game(const std::string& text) {
        eng::IniFile file;
        file.load_text(text);
        EXPECT_EQ(file.to_text(), text) << "nothing but the 54 entries, written by the game";
        for (const SaveEntry& e : save_entries()) {
            const auto v = file.get_number(e.section, e.key);
            ASSERT_TRUE(v) << e.key;
            EXPECT_EQ(*v, e.field(global)) << e.key;
        }
    }
};

// ---------------------------------------------------------------------------------------
// Writes that fail keep the old file whole, say so in one line, and the game plays on; the
// next write that can work holds everything.

struct WriteFault {
    const char* name;
    std::function<int(Op, const std::string&)> fault = {};  // injected into the storage layer, or
    std::function<void(const fs::path&)> arrange = {};       // done to the folder for real
    std::function<void(const fs::path&)> repair = {};        // undoes `arrange`
};

auto fail_at(Op which, int err) {
    return [which, err](Op op, const std::string&) { return op == which ? err : 0; };
}

const WriteFault kWriteFaults[] = {
    {"no space left while writing", fail_at(Op::Write, ENOSPC)},
    {"the quota runs out at close", fail_at(Op::Close, EDQUOT)},
    {"the folder turned read-only", fail_at(Op::Create, EROFS)},
    {"the folder is gone and cannot come back", fail_at(Op::Create, ENOENT)},
    {"an I/O error on the rename", fail_at(Op::Rename, EIO)},
    {"a folder where the file should be", {},
     [](const fs::path& d) {
         fs::remove(d / "data.ini");
         fs::create_directories(d / "data.ini" / "photos");
     },
     [](const fs::path& d) { fs::remove_all(d / "data.ini"); }},
};

TEST_F(SaveFaults, AFailedWriteKeepsTheOldFileSaysSoOnceAndTheNextWriteHoldsEverything) {
    for (const WriteFault& c : kWriteFaults) {
        SCOPED_TRACE(c.name);
        game.reset();
        fs::remove_all(dir);
        fs::create_directories(dir);
        start(room_MENU);
        game->step();
        earn_a_coin();
        const std::string old = read_save();
        ASSERT_NE(old.find("global.monedas=1\n"), std::string::npos);
        {
            std::optional<Faults> faults;
            if (c.fault) faults.emplace(c.fault);
            if (c.arrange) c.arrange(dir);
            StderrCapture err(err_file());
            for (int i = 0; i < 3; ++i) earn_a_coin();
            run(30);
            const auto lines = lines_of(err.text());
            ASSERT_EQ(lines.size(), 1u) << err.text();
            EXPECT_EQ(lines[0].rfind("zentrix: could not save " + save().string() + ": ", 0), 0u) << lines[0];
            EXPECT_EQ(global.monedas, 4) << "the game plays on";
            EXPECT_EQ(w().room(), room_MENU);
            if (c.arrange) {
                EXPECT_TRUE(fs::is_directory(dir / "data.ini" / "photos"));
            } else {
                EXPECT_EQ(read_save(), old) << "the old file is whole";
            }
            EXPECT_TRUE(save_pending(test_game()));
        }
        if (c.repair) c.repair(dir);
        game->step();  // the next frame's write works: everything is in it
        EXPECT_FALSE(save_pending(test_game()));
        expect_holds_the_game(read_save());
        EXPECT_NE(read_save().find("global.monedas=4\n"), std::string::npos);
        EXPECT_TRUE(temporaries_left(dir).empty()) << temporaries_left(dir)[0];
    }
}

// The data folder removed while the game runs: the next save makes it again and writes all.
// The save's messages name its files whole, however deep the data folder lies: a line longer
// than the game's other messages are kept to is not cut short.
TEST_F(SaveFaults, AMessageNamesTheFilesOfADeepFolderWhole) {
    const fs::path top = dir;
    dir = top / std::string(120, 'd') / std::string(120, 'e');
    fs::create_directories(dir);
    put(save(), "[005]\nglobal.monedas=77\nZENTRIX\n");  // a junk line: damaged, kept aside
    const auto at_start = printed_by([&] { start(room_MENU); });
    ASSERT_EQ(at_start.size(), 1u);
    EXPECT_GT(at_start[0].size(), eng::kMessageMax);
    EXPECT_EQ(at_start[0], "zentrix: " + save().string() +
                               " is damaged (1 line unreadable, 53 of 54 entries missing): its bytes are kept as " +
                               save().string() + ".damaged, playing what could be read");
    game->step();
    Faults faults(fail_at(Op::Write, ENOSPC));
    const auto on_write = printed_by([&] {
        earn_a_coin();
        run(5);
    });
    ASSERT_EQ(on_write.size(), 1u);
    EXPECT_GT(on_write[0].size(), eng::kMessageMax);
    EXPECT_EQ(on_write[0].rfind("zentrix: could not save " + save().string() + ": ", 0), 0u) << on_write[0];
    EXPECT_NE(on_write[0].find("No space left on device"), std::string::npos) << on_write[0];
}

TEST_F(SaveFaults, AFolderRemovedWhileRunningIsMadeAgainByTheNextSave) {
    start(room_MENU);
    game->step();
    earn_a_coin();
    fs::remove_all(dir);
    StderrCapture err(err_file());
    earn_a_coin();
    EXPECT_EQ(err.text(), "");
    expect_holds_the_game(read_save());
    EXPECT_NE(read_save().find("global.monedas=2\n"), std::string::npos);
}

// A real small disk: full, then read-only, then writable again. Needs root to mount.
TEST_F(SaveFaults, ARealSmallDiskFullThenReadOnly) {
    if (::geteuid() != 0) GTEST_SKIP() << "mounting a small tmpfs needs root";
    const fs::path mnt = dir / "mnt";
    fs::create_directories(mnt);
    if (std::system(("mount -t tmpfs -o size=64k zentrix-test " + mnt.string() + " 2>/dev/null").c_str()) != 0)
        GTEST_SKIP() << "mount -t tmpfs failed (no permission to mount here)";
    struct Unmount {
        fs::path at;
        ~Unmount() { std::system(("umount -l " + at.string() + " 2>/dev/null").c_str()); }
    } unmount{mnt};

    SessionConfig c;

    c.game = &test_game();
    c.data_dir = mnt.string();
    c.first_room = room_MENU;
    game = std::make_unique<Session>(c);
    game->step();
    earn_a_coin();
    const std::string old = slurp(mnt / "data.ini");
    ASSERT_NE(old.find("global.monedas=1\n"), std::string::npos);

    // Fill the disk.
    {
        const int fd = ::open((mnt / "filler").c_str(), O_WRONLY | O_CREAT, 0644);
        ASSERT_GE(fd, 0);
        const std::string block(4096, 'x');
        while (::write(fd, block.data(), block.size()) > 0) {
        }
        ::close(fd);
    }
    // A coin and some play on a disk that refuses the write: one line saying why.
    auto one_failed_save = [&](const char* why) {
        const auto lines = printed_by([&] {
            earn_a_coin();
            run(10);
        });
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_NE(lines[0].find(why), std::string::npos) << lines[0];
    };
    one_failed_save("No space left");
    EXPECT_EQ(slurp(mnt / "data.ini"), old);
    fs::remove(mnt / "filler");
    game->step();
    EXPECT_NE(slurp(mnt / "data.ini").find("global.monedas=2\n"), std::string::npos);

    // Read-only. A file system with a replaced file still open cannot be made read-only: the
    // game lets go of the old save's file just after writing the new one.
    eng::storage::wait_for_replaced_files();
    ASSERT_EQ(std::system(("mount -o remount,ro " + mnt.string()).c_str()), 0);
    const std::string before = slurp(mnt / "data.ini");
    one_failed_save("Read-only");
    EXPECT_EQ(slurp(mnt / "data.ini"), before);
    ASSERT_EQ(std::system(("mount -o remount,rw " + mnt.string()).c_str()), 0);
    game->step();
    const std::string after = slurp(mnt / "data.ini");
    EXPECT_NE(after.find("global.monedas=3\n"), std::string::npos);
    expect_holds_the_game(after);
    EXPECT_TRUE(temporaries_left(mnt).empty());
    game.reset();  // the lock file is on the disk: let it go before unmounting
}

// ---------------------------------------------------------------------------------------
// Hostile save files: the game starts sane, visits every screen without a fault, and its
// first save writes a clean file.

std::string every_entry(const std::string& value) {
    std::string text;
    for (const SaveEntry& e : save_entries()) text += std::string("[") + e.section + "]\n" + e.key + "=" + value + "\n";
    return text;
}

std::string binary_junk(std::size_t size) {
    std::mt19937 rng(99);
    std::string s(size, '\0');
    for (char& c : s) c = char(rng() & 0xFF);
    return s;
}

struct HostileFile {
    const char* name;
    std::function<void(const fs::path& dir, const fs::path& outside)> arrange;
    double coins;  // what the game then holds
};

const HostileFile kHostileFiles[] = {
    {"nan everywhere", [](const fs::path& d, const fs::path&) { put(d / "data.ini", every_entry("nan")); }, 0},
    {"inf everywhere", [](const fs::path& d, const fs::path&) { put(d / "data.ini", every_entry("inf")); }, 0},
    {"1e999 everywhere", [](const fs::path& d, const fs::path&) { put(d / "data.ini", every_entry("1e999")); }, 0},
    {"huge numbers", [](const fs::path& d, const fs::path&) { put(d / "data.ini", every_entry("1e308")); }, 1e12},
    {"negative numbers", [](const fs::path& d, const fs::path&) { put(d / "data.ini", every_entry("-1e308")); }, 0},
    {"tiny fractions", [](const fs::path& d, const fs::path&) { put(d / "data.ini", every_entry("4.9e-324")); }, 0},
    {"text", [](const fs::path& d, const fs::path&) { put(d / "data.ini", every_entry("lots of coins")); }, 0},
    {"binary junk", [](const fs::path& d, const fs::path&) { put(d / "data.ini", binary_junk(1 << 16)); }, 0},
    {"a 1 MB line before good entries",
     [](const fs::path& d, const fs::path&) {
         put(d / "data.ini", "[005]\nglobal.monedas=" + std::string(1 << 20, '9') + "\n[001]\nglobal.player=4\n[005]\n"
                             "global.shop_vida=2\n[021]\nglobal.shop_vida=3\n");
     },
     0},
    {"a 50 MB file with the coins at the end",
     [](const fs::path& d, const fs::path&) {
         std::ofstream out(d / "data.ini", std::ios::binary);
         const std::string junk = binary_junk(1 << 20);
         for (int i = 0; i < 50; ++i) out << junk;
         out << "\n[005]\nglobal.monedas=321\n";
     },
     321},
    {"duplicate sections: the last value wins",
     [](const fs::path& d, const fs::path&) {
         put(d / "data.ini", "[005]\nglobal.monedas=5\n[001]\nglobal.player=2\n[005]\nglobal.monedas=6\nglobal.monedas=7\n");
     },
     7},
    {"missing sections", [](const fs::path& d, const fs::path&) { put(d / "data.ini", "[001]\nglobal.player=3\n"); }, 0},
    {"a link to a save outside the folder",
     [](const fs::path& d, const fs::path& outside) {
         put(outside / "elsewhere.ini", "[005]\nglobal.monedas=123\n");
         fs::create_symlink(outside / "elsewhere.ini", d / "data.ini");
     },
     123},
    {"a link to an endless device", [](const fs::path& d, const fs::path&) { fs::create_symlink("/dev/zero", d / "data.ini"); }, 0},
    {"a link to nothing", [](const fs::path& d, const fs::path& outside) { fs::create_symlink(outside / "none", d / "data.ini"); }, 0},
};

TEST_F(SaveFaults, HostileSaveFilesStartSaneVisitEveryScreenAndSaveClean) {
    const fs::path outside = dir.parent_path() / (dir.filename().string() + "_outside");
    const char* rooms[] = {room_MENU, room_NIVEL, room_SELECT_PLAYER, room_SELECT_ENEMIGOS, room_SELECT_BOSS,
                           room_SELECT_CONSUMIBLES, room_NIVEL};
    for (const HostileFile& c : kHostileFiles) {
        SCOPED_TRACE(c.name);
        game.reset();
        fs::remove_all(dir);
        fs::remove_all(outside);
        fs::create_directories(dir);
        fs::create_directories(outside);
        c.arrange(dir, outside);
        const std::string outside_before = slurp(outside / "elsewhere.ini");
        {
            StderrCapture quiet(err_file());  // a file kept aside says so
            start();  // start-up, then the hourly reward
        }
        for (const SaveEntry& e : save_entries()) {
            const double v = e.field(global);
            EXPECT_TRUE(v >= e.lo && v <= e.hi && v == std::round(v)) << e.key << "=" << v;
        }
        EXPECT_EQ(global.monedas, c.coins);
        EXPECT_EQ(global.health, 5 + global.shop_vida);
        run(90);
        for (const char* room : rooms) {
            w().goto_room(room);
            run(90);
            ASSERT_EQ(w().room(), room);
        }
        script_DATOS_GUARDAR(test_game());
        game->step();
        EXPECT_FALSE(fs::is_symlink(save())) << "a save replaces the link itself";
        expect_holds_the_game(read_save());
        EXPECT_EQ(slurp(outside / "elsewhere.ini"), outside_before) << "nothing outside the folder is written";
    }
    fs::remove_all(outside);
}

}  // namespace
