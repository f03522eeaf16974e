// The save file against what the world does to it: files the game cannot read, another game
// on the same folder, hostile values, failing disks.
#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <vector>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "one_game.h"
#include "core/save.h"
#include "level/monedas.h"
#include "level/score.h"
#include "engine/ini_file.h"
#include "save_game_fixture.h"

namespace fs = std::filesystem;
using eng::storage::Op;
using namespace save_test;
using namespace std::string_literals;

namespace {

class SaveRobust : public SaveGameTest {
protected:
    // Starts the game on the menu with stderr captured; returns what start-up printed.
    std::string start_captured(const std::string& room = room_MENU) {
        StderrCapture err(err_file());
        start(room);
        game->step();  // the start screen's frame
        return err.text();
    }
};

// ---------------------------------------------------------------------------------------
// A save the game cannot read is kept, not written over.

struct UnreadableCase {
    const char* name;
    std::function<void(const fs::path& dir)> arrange;
    std::function<int(Op, const std::string&)> fault = {};
};

const std::string kJunk = "\x89PNG\r\n\x1a\n\0\0\0\rIHDR\xff\xfe[005\nglobal.monedas\0=9\n"s;

const UnreadableCase kUnreadable[] = {
    {"binary junk", [](const fs::path& d) { put(d / "data.ini", kJunk); }},
    {"empty", [](const fs::path& d) { put(d / "data.ini", ""); }},
    {"text with no entry of the game", [](const fs::path& d) { put(d / "data.ini", "hello\n[005]\nglobal.monedas=lots\n"); }},
    {"a folder named data.ini",
     [](const fs::path& d) {
         fs::create_directories(d / "data.ini");
         put(d / "data.ini" / "inside", "kept too");
     }},
    {"an I/O error while reading",
     [](const fs::path& d) { put(d / "data.ini", "[005]\nglobal.monedas=250\n"); },
     [](Op op, const std::string& path) { return op == Op::Read && path.ends_with("data.ini") ? EIO : 0; }},
    {"no permission to open it",
     [](const fs::path& d) { put(d / "data.ini", "[005]\nglobal.monedas=250\n"); },
     [](Op op, const std::string& path) { return op == Op::Open && path.ends_with("data.ini") ? EACCES : 0; }},
    {"an older unreadable save is replaced by the newest",
     [](const fs::path& d) {
         put(d / "data.ini.unreadable", "older");
         put(d / "data.ini", kJunk);
     }},
    {"an older unreadable folder is replaced by a newer file",
     [](const fs::path& d) {
         fs::create_directories(d / "data.ini.unreadable" / "deep");
         put(d / "data.ini", "");
     }},
};

TEST_F(SaveRobust, ASaveTheGameCannotReadIsKeptAsUnreadable) {
    for (const UnreadableCase& c : kUnreadable) {
        SCOPED_TRACE(c.name);
        game.reset();
        fs::remove_all(dir);
        fs::create_directories(dir);
        c.arrange(dir);
        const bool folder = fs::is_directory(save());
        const std::string before = folder ? slurp(save() / "inside") : slurp(save());

        std::string printed;
        {
            std::optional<Faults> faults;
            if (c.fault) faults.emplace(c.fault);
            printed = start_captured();
        }
        const auto lines = lines_of(printed);
        ASSERT_EQ(lines.size(), 1u) << printed;
        EXPECT_EQ(lines[0].rfind("zentrix: cannot read " + save().string(), 0), 0u) << lines[0];
        EXPECT_NE(lines[0].find("kept as " + aside().string()), std::string::npos) << lines[0];
        EXPECT_EQ(global.monedas, 0) << "defaults";

        // Kept byte for byte, before anything is saved.
        EXPECT_FALSE(fs::exists(save()));
        ASSERT_EQ(fs::is_directory(aside()), folder);
        EXPECT_EQ(folder ? slurp(aside() / "inside") : slurp(aside()), before);

        // The first save writes a new file and leaves the kept one alone.
        earn_a_coin();
        EXPECT_NE(read_save().find("global.monedas=1\n"), std::string::npos) << read_save();
        EXPECT_EQ(folder ? slurp(aside() / "inside") : slurp(aside()), before);
    }
}

// A file that gives the game some of its entries is a save: what could be read is played.
// But a file this game wrote has all 54 entries on lines it can read, so a line it cannot read
// or a missing entry is damage (after a power cut some file systems leave blocks of zeros):
// its bytes are kept as data.ini.damaged before any save replaces them, and one line says so.
struct DamagedCase {
    const char* name;
    std::string bytes;  // data.ini as found
    double coins;       // what start-up reads
    double shop_vida;
    const char* says;   // in the one line; nullptr: no line, nothing kept
    std::function<int(Op, const std::string&)> fault = {};
};

std::string with_zeros_at(std::string text, const std::string& at, std::size_t count) {
    text.replace(text.find(at), count, std::string(count, '\0'));
    return text;
}

const std::string kWhole = whole_save("[005]\nglobal.monedas=4321\n[021]\nglobal.shop_vida=4\n");

const DamagedCase kDamaged[] = {
    {"one NUL byte before the coins' header", std::string(kWhole).insert(kWhole.find("[005]"), 1, '\0'),
     0, 4, "(1 line unreadable, 1 of 54 entries missing)"},
    {"a block of zeros over the coins", with_zeros_at(kWhole, "[005]\nglobal.monedas=4321", std::strlen("[005]\nglobal.monedas=4321")), 0, 4,
     "(1 line unreadable, 1 of 54 entries missing)"},
    {"a NUL in a value", "[001]\nglobal.player=\0 3\n[005]\nglobal.monedas=250\n[021]\nglobal.shop_vida=4\n"s, 250, 4,
     "(1 line unreadable, 52 of 54 entries missing)"},
    {"entries missing", "[005]\nglobal.monedas=250\n[021]\nglobal.shop_vida=4\n", 250, 4, "(52 of 54 entries missing)"},
    {"a junk line", kWhole + "ZENTRIX\n", 4321, 4, "(1 line unreadable)"},
    {"no second name on this file system: a copy is kept",
     "[005]\nglobal.monedas=250\n[021]\nglobal.shop_vida=4\n", 250, 4, "kept as",
     [](Op op, const std::string&) { return op == Op::Link ? EPERM : 0; }},
    {"a whole save", kWhole, 4321, 4, nullptr},
    {"a whole save with comments, blank lines and CRLF", "; kept by hand\r\n\r\n" + kWhole, 4321, 4, nullptr},
};

TEST_F(SaveRobust, ADamagedSaveIsPlayedAsReadAndItsBytesAreKept) {
    const fs::path kept = dir / "data.ini.damaged";
    for (const DamagedCase& c : kDamaged) {
        SCOPED_TRACE(c.name);
        game.reset();
        fs::remove_all(dir);
        fs::create_directories(dir);
        put(save(), c.bytes);
        std::string printed;
        std::optional<Faults> faults;
        if (c.fault) faults.emplace(c.fault);
        printed = start_captured();
        EXPECT_EQ(global.monedas, c.coins);
        EXPECT_EQ(global.shop_vida, c.shop_vida);
        EXPECT_EQ(global.player, 1);
        const auto lines = lines_of(printed);
        if (c.says == nullptr) {
            EXPECT_EQ(printed, "");
            EXPECT_FALSE(fs::exists(kept));
            earn_a_coin();
            EXPECT_FALSE(fs::exists(kept));
            continue;
        }
        ASSERT_EQ(lines.size(), 1u) << printed;
        EXPECT_EQ(lines[0].rfind("zentrix: " + save().string() + " is damaged", 0), 0u) << lines[0];
        EXPECT_NE(lines[0].find(c.says), std::string::npos) << lines[0];
        EXPECT_NE(lines[0].find(kept.string()), std::string::npos) << lines[0];
        EXPECT_EQ(slurp(kept), c.bytes) << "kept at once";
        EXPECT_EQ(slurp(save()), c.bytes) << "still there until the first save";

        // Started again before any save: kept again, nothing else left in the folder.
        game.reset();
        EXPECT_EQ(lines_of(start_captured()).size(), 1u);
        EXPECT_EQ(slurp(kept), c.bytes);
        EXPECT_EQ(listing(dir), (std::vector<std::string>{"data.ini", "data.ini.damaged", "zentrix.lock"}));

        // The first save writes what is played and leaves the bytes kept.
        earn_a_coin();
        EXPECT_EQ(slurp(kept), c.bytes);
        EXPECT_NE(read_save().find("global.monedas=" + std::to_string(long(c.coins) + 1) + "\n"), std::string::npos);
        EXPECT_NE(read_save().find("global.shop_vida=4\n"), std::string::npos);
        EXPECT_FALSE(fs::exists(aside())) << "nothing is unreadable";
    }
}

TEST_F(SaveRobust, AFileWithModeZeroIsKept) {
    if (::geteuid() == 0) GTEST_SKIP() << "root reads a mode-000 file; the folder and injected cases stand in for it";
    write_save("[005]\nglobal.monedas=250\n");
    fs::permissions(save(), fs::perms::none);
    const std::string printed = start_captured();
    EXPECT_NE(printed.find("kept as " + aside().string()), std::string::npos) << printed;
    fs::permissions(aside(), fs::perms::owner_read);
    EXPECT_EQ(slurp(aside()), "[005]\nglobal.monedas=250\n");
}

// When the unreadable file cannot be put aside, no save writes over it; once it can, the
// next save puts it aside first.
TEST_F(SaveRobust, AnUnreadableSaveThatCannotBeKeptIsNotWrittenOver) {
    write_save(kJunk);
    {
        Faults faults([](Op op, const std::string& path) { return op == Op::Rename && path.ends_with("data.ini") ? EBUSY : 0; });
        const auto lines = lines_of(start_captured());
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_NE(lines[0].find("it is not written over"), std::string::npos) << lines[0];
        StderrCapture err(err_file());
        earn_a_coin();
        earn_a_coin();
        EXPECT_EQ(lines_of(err.text()).size(), 1u) << "the failed save says so once: " << err.text();
        EXPECT_EQ(slurp(save()), kJunk);
    }
    earn_a_coin();
    EXPECT_EQ(slurp(aside()), kJunk);
    EXPECT_NE(read_save().find("global.monedas=3\n"), std::string::npos) << read_save();
}

// ---------------------------------------------------------------------------------------
// Hostile values: each field takes the nearest valid value of its own, once, at load.

struct Held {
    const char* field;
    const char* text;  // in data.ini
    double want;       // what the game then holds
};

const std::vector<std::vector<Held>> kHostile = {
    {{"player", "1.5", 2}, {"shop_speed", "-1e308", 0}, {"shop_vida", "-5", 0}, {"monedas", "-5", 0}},
    {{"player", "13", 12}, {"monedas", "1e308", 1e12}, {"shop_power", "99", 16}, {"shop_iman", "99", 15}},
    {{"player", "1e308", 12}, {"monedas", "12.7", 13}, {"shop_power", "0", 1}, {"shop_vida", "99", 15}},
    {{"player", "-3", 1}, {"player_desbloqueo", "0", 1}, {"ENEMIGO_A_DESBLOQUEO", "0", 1},
     {"ENEMIGO_B_DESBLOQUEO", "13", 5}, {"BOSS_A_DESBLOQUEO", "13", 9}},
    {{"player_desbloqueo", "13", 12}, {"ENEMIGO_C_DESBLOQUEO", "2.4", 2}, {"BOSS_A_DESBLOQUEO", "0", 1}},
    // A switch is on only when it holds 1.
    {{"SELECTION_BOSS_A_03", "7", 0}, {"SELECTION_ENEMIGO_A_01", "-2", 0}, {"SELECTION_ENEMIGO_C_05", "0.6", 0},
     {"musica", "7", 0}, {"sonidos", "0.4", 0}, {"bg_control", "9", 3}},
    {{"SELECTION_BOSS_A_01", "1", 1}, {"SELECTION_ENEMIGO_B_02", "1.0", 1}, {"SELECTION_ENEMIGO_C_01", "1e0", 1},
     {"musica", "0.9999", 0}, {"sonidos", "1.4", 0}, {"SELECTION_BOSS_A_09", "-0", 0}, {"SELECTION_ENEMIGO_A_05", "2", 0}},
    {{"recompensa_diaria", "-3", 0}, {"recompensa_diaria_ano", "2027", 2027}, {"recompensa_diaria_mes", "2", 2},
     {"recompensa_diaria_dia", "31", 28}, {"recompensa_diaria_hour", "24", 23}},
    {{"recompensa_diaria", "2.5", 3}, {"recompensa_diaria_ano", "1e308", 9999}, {"recompensa_diaria_mes", "13", 12},
     {"recompensa_diaria_dia", "0", 1}, {"recompensa_diaria_hour", "-7", -1}},
    {{"recompensa_diaria", "1e308", 1e15}, {"recompensa_diaria_ano", "-1e308", 1970}, {"recompensa_diaria_mes", "-1", 1},
     {"recompensa_diaria_dia", "1e9", 31}, {"recompensa_diaria_hour", "-0.4", 0}},
    {{"score", "1e300", 1e15}, {"score_TOP_03", "-1", 0}, {"score_TOP_01", "2.5e6", 2.5e6}, {"score_TOP_10", "0.5", 1}},
};

const SaveEntry& entry_of(const std::string& field) {
    for (const SaveEntry& e : save_entries())
        if (e.key == "global." + field) return e;
    throw std::runtime_error("no saved field " + field);
}

TEST_F(SaveRobust, HostileValuesTakeTheNearestValidValueAndTheNextSaveIsClean) {
    for (const auto& rows : kHostile) {
        std::string text, trace;
        for (const Held& r : rows) {
            const SaveEntry& e = entry_of(r.field);
            text += std::string("[") + e.section + "]\n" + e.key + "=" + r.text + "\n";
            trace += std::string(r.field) + "=" + r.text + " ";
        }
        SCOPED_TRACE(trace);
        game.reset();
        write_save(text);
        start(room_MENU);
        game->step();
        for (const Held& r : rows) EXPECT_EQ(entry_of(r.field).field(global), r.want) << r.field;
        EXPECT_EQ(global.health, 5 + global.shop_vida) << "start-up uses the clamped level";

        script_DATOS_GUARDAR(test_game());  // the next save, with nothing else changed
        game->step();
        eng::IniFile file;
        ASSERT_EQ(file.load((dir / "data.ini").string()), eng::storage::ReadStatus::Read);
        EXPECT_EQ(file.to_text(), read_save()) << "nothing but the 54 entries";
        for (const SaveEntry& e : save_entries()) {
            const auto v = file.get_number(e.section, e.key);
            ASSERT_TRUE(v) << e.key;
            EXPECT_EQ(*v, e.field(global)) << e.key;
            EXPECT_TRUE(*v >= e.lo && *v <= e.hi && *v == std::round(*v)) << e.key << "=" << *v;
        }
        for (const Held& r : rows) EXPECT_EQ(file.get_number(entry_of(r.field).section, entry_of(r.field).key), r.want) << r.field;
    }
}

// ---------------------------------------------------------------------------------------
// Saves that keep up: every change marks the state, the frame writes it once.

TEST_F(SaveRobust, AFrameOfFiftyCoinsWritesTheFileOnce) {
    start_level();
    w().destroy_all("NIVEL_Disparo");
    Entity* ship = w().first("PLAYER");
    ASSERT_NE(ship, nullptr);
    for (int i = 0; i < 40; ++i) {
        auto* c = w().create<MONEDAS>(ship->x, ship->y, -1000);
        c->set_speed(0);
        c->control = 1;
    }
    global.CONSUMIBLES_MONEDAS_X2 = 1;
    const double before = global.monedas;
    StorageLog log;
    w().create<SCORE_BOSS>(300, 300, -5000);  // a kill: 50 coins on their way, and a save
    EXPECT_TRUE(save_pending(test_game()));
    game->step();  // 40 coins banked, 40 saves asked for
    EXPECT_EQ(global.monedas - before, 40);
    EXPECT_FALSE(save_pending(test_game()));
    EXPECT_EQ(log.count(Op::Create), 1) << "one write for the frame";
    EXPECT_EQ(log.count(Op::Sync), 1) << "the new file reaches the device before it replaces the old; its folder waits";
    EXPECT_NE(read_save().find("global.monedas=" + whole(global.monedas) + "\n"), std::string::npos);
    log.clear();
    run(3);
    EXPECT_EQ(log.count(Op::Create), 0) << "a frame that changes nothing writes nothing";
}

TEST_F(SaveRobust, TheEndOfARunReachesTheDevice) {
    start_level();
    w().destroy_all("NIVEL_Disparo");
    StorageLog log;
    global.health = 0;
    game->step();  // the ship dies: the table is updated and saved
    ASSERT_TRUE(w().exists("NIVEL_Completado"));
    EXPECT_EQ(log.count(Op::Create), 1);
    EXPECT_EQ(log.count(Op::Sync), 2) << "the file and its folder";
}

// Every way a game ends writes a change still waiting: here the Session's end, with the
// frame's own write having failed (a full disk), then working again.
TEST_F(SaveRobust, TheEndOfTheGameWritesAWaitingChangeAndFlushesIt) {
    start(room_MENU);
    game->step();
    {
        StorageLog full([](Op op, const std::string&) { return op == Op::Write ? ENOSPC : 0; });
        StderrCapture err(err_file());
        global.monedas = 77;
        script_DATOS_GUARDAR(test_game());
        game->step();
        EXPECT_EQ(lines_of(err.text()).size(), 1u) << err.text();
    }
    EXPECT_TRUE(save_pending(test_game())) << "the failed write keeps the change";
    EXPECT_FALSE(fs::exists(save()));
    StorageLog log;
    game.reset();
    EXPECT_NE(read_save().find("global.monedas=77\n"), std::string::npos) << read_save();
    EXPECT_EQ(log.count(Op::Create), 1);
    EXPECT_EQ(log.count(Op::Sync), 2);
}

TEST_F(SaveRobust, FlushWithNothingWaitingFlushesTheLastWrite) {
    start(room_MENU);
    game->step();
    earn_a_coin();
    StorageLog log;
    save_flush(test_game());
    EXPECT_EQ(log.count(Op::Create), 0) << "nothing to write again";
    EXPECT_EQ(log.count(Op::Sync), 2);
    log.clear();
    save_flush(test_game());
    EXPECT_EQ(log.count(Op::Sync), 0) << "already on the device";
}

// A script that holds the finger down and sweeps it across the lower screen until frame `until`.
std::string sweep_script(long until) {
    std::string s = "30 down 360 1000\n";
    for (long f = 60; f < until; f += 45)
        s += std::to_string(f) + " move " + std::to_string(120 + (f * 7) % 480) + " " + std::to_string(900 + (f * 3) % 250) + "\n";
    return s;
}

// A save for a coin-heavy run: every upgrade at its top, so kills come fast and the ship lasts.
const char* kUpgraded = "[021]\nglobal.shop_vida=15\n[022]\nglobal.shop_iman=15\n[023]\nglobal.shop_power=16\n"
                        "[024]\nglobal.shop_speed=15\n";

// SIGINT, SIGTERM and SIGHUP (the terminal closed) end the headless game at the end of a frame:
// the save and the state dump are written, then the game ends by the signal.
TEST_F(SaveRobust, QuitSignalsEndTheGameWithItsStateSaved) {
    put(dir / "in.txt", sweep_script(200000));
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(strsignal(sig));
        write_save(whole_save(kUpgraded));
        fs::remove(dir / "end.json");
        const fs::path err = dir / "err.txt";
        const pid_t pid = spawn_game({"--headless", "--room", "room_NIVEL", "--frames", "200000", "--seed", "4",
                                      "--data-dir", dir.string(), "--input", (dir / "in.txt").string(),
                                      "--dump-state", (dir / "end.json").string()},
                                     err.string());
        ASSERT_GT(pid, 0);
        // Wait until the game plays and has saved a coin, then ask it to stop.
        auto earned = [&] {
            const std::string text = read_save();
            return text.find("global.monedas=") != std::string::npos && text.find("global.monedas=0\n") == std::string::npos;
        };
        for (int i = 0; i < 20000 && !earned(); ++i) ::usleep(1000);
        ASSERT_TRUE(earned()) << slurp(err);
        ::kill(pid, sig);
        const int status = wait_game(pid, 30);
        ASSERT_TRUE(WIFSIGNALED(status)) << slurp(err);
        EXPECT_EQ(WTERMSIG(status), sig);
        const auto dump = nlohmann::json::parse(slurp(dir / "end.json"));
        EXPECT_LT(dump["frame"].get<long>(), 200000);
        EXPECT_GT(dump["global"]["monedas"].get<double>(), 0);
        eng::IniFile file;
        ASSERT_EQ(file.load(save().string()), eng::storage::ReadStatus::Read);
        for (const SaveEntry& e : save_entries())
            EXPECT_EQ(file.get_number(e.section, e.key), dump["global"][std::string(e.key).substr(7)].get<double>()) << e.key;
        EXPECT_EQ(slurp(err), "");
    }
}

// ---------------------------------------------------------------------------------------
// Two games on one data folder.

TEST_F(SaveRobust, ASecondGameOnTheFolderIsRefusedAndTouchesNothing) {
    start(room_MENU);
    game->step();
    earn_a_coin();
    const std::string saved = read_save();
    put(dir / "data.ini.77.1.tmp", "a write of the running game, in flight");

    SessionConfig c;

    c.game = &test_game();
    c.data_dir = dir.string();
    try {
        Session second(c);
        FAIL() << "a second game started on the same folder";
    } catch (const SaveFolderInUse& e) {
        EXPECT_NE(std::string(e.what()).find("another game is running on the data folder " + dir.string()), std::string::npos)
            << e.what();
    }
    // The first game plays on, its state untouched by the refused one.
    EXPECT_EQ(global.monedas, 1);
    EXPECT_EQ(w().room(), room_MENU);
    EXPECT_TRUE(fs::exists(dir / "data.ini.77.1.tmp")) << "a refused game removes nothing";
    EXPECT_EQ(read_save(), saved);
    earn_a_coin();
    EXPECT_NE(read_save().find("global.monedas=2\n"), std::string::npos);

    // Once the first game is gone, the folder is free again.
    game.reset();
    EXPECT_NO_THROW(Session again(c));
}

// The real game as a second process: refused with one line and status 2, headless or windowed.
TEST_F(SaveRobust, ASecondProcessIsRefusedWithOneLineAndExitTwo) {
    start(room_MENU);
    game->step();
    earn_a_coin();
    const std::string saved = read_save();
    const std::string err = (dir.parent_path() / (dir.filename().string() + ".stderr")).string();
    const std::string modes[] = {"--headless --frames 30", "--frames 30"};
    for (const std::string& mode : modes) {
        SCOPED_TRACE(mode);
        const std::string cmd = "env -u DISPLAY -u WAYLAND_DISPLAY " + std::string(ZENTRIX_BINARY) + " " + mode +
                                " --data-dir " + dir.string() + " 2>" + err;
        const int rc = std::system(cmd.c_str());
        ASSERT_TRUE(WIFEXITED(rc));
        EXPECT_EQ(WEXITSTATUS(rc), 2);
        const auto lines = lines_of(slurp(err));
        ASSERT_EQ(lines.size(), 1u) << slurp(err);
        EXPECT_EQ(lines[0], "zentrix: another game is running on the data folder " + dir.string());
        EXPECT_EQ(read_save(), saved);
    }
    game.reset();
    const std::string cmd = std::string(ZENTRIX_BINARY) + " --headless --frames 30 --data-dir " + dir.string() + " 2>" + err;
    EXPECT_EQ(std::system(cmd.c_str()), 0) << slurp(err);
    fs::remove(err);
}

TEST_F(SaveRobust, LeftoverTemporaryFilesOfADeadGameAreRemovedAtStart) {
    const char* leftovers[] = {"data.ini.4242.1.tmp", "data.ini.1.99999.tmp", "settings.ini.31337.7.tmp"};
    const char* kept[] = {"data.ini.tmp.bak", "data.ini.x.1.tmp", "data.ini.1.tmp", "data.ini.1.2.tmp.old",
                          "other.ini.1.2.tmp", "notes.txt"};
    for (const char* name : leftovers) put(dir / name, "half a save");
    for (const char* name : kept) put(dir / name, "not ours");
    fs::create_directories(dir / "data.ini.5.6.tmp");  // a folder is never a leftover of ours
    write_save("[005]\nglobal.monedas=8\n");

    start(room_MENU);
    for (const char* name : leftovers) EXPECT_FALSE(fs::exists(dir / name)) << name;
    for (const char* name : kept) EXPECT_EQ(slurp(dir / name), "not ours") << name;
    EXPECT_TRUE(fs::is_directory(dir / "data.ini.5.6.tmp"));
    EXPECT_EQ(global.monedas, 8);
}

TEST(SaveTemporaries, NamesAreUniqueAndOnlyTheirsMatch) {
    using eng::storage::is_temporary_of;
    using eng::storage::temporary_name;
    EXPECT_EQ(temporary_name("/d/data.ini", 123, 4), "/d/data.ini.123.4.tmp");
    EXPECT_NE(temporary_name("/d/data.ini", 123, 4), temporary_name("/d/data.ini", 123, 5));
    EXPECT_NE(temporary_name("/d/data.ini", 123, 4), temporary_name("/d/data.ini", 124, 4));
    const std::pair<const char*, bool> names[] = {
        {"data.ini.1.2.tmp", true},   {"data.ini.123456.7890.tmp", true}, {"data.ini.tmp", false},
        {"data.ini.1.tmp", false},    {"data.ini..2.tmp", false},         {"data.ini.1.2.3.tmp", false},
        {"data.ini.a.2.tmp", false},  {"data.ini.1.2.tmpx", false},       {"xdata.ini.1.2.tmp", false},
        {"data.ini1.2.tmp", false},   {"data.ini.1.2", false},            {"data.ini", false},
    };
    for (const auto& [name, want] : names) EXPECT_EQ(is_temporary_of(name, "data.ini"), want) << name;
}

}  // namespace
