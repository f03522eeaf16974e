// The command line as players and scripts use it: exit codes, dumps and the save file.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>
#include <map>
#include <thread>

#include "cli_fixture.h"
#include "png_image.h"

// Each refusal: exit 2, one short line on stderr saying what is wrong, and the folder of the save
// (the save itself, or its absence) and every output just as they were. The run would save in
// its first frames (the level start does) long before any output is due.
TEST_F(Cli, EveryBadOptionIsRefusedInOneShortLineBeforeAnythingIsSaved) {
    // The path is pasted unquoted into command lines that a shell splits, as the quotes and "cd
    // /sys &&" in the rows show, so it must hold no spaces or shell characters.
    const std::string D = dir.string();
    fs::create_directories(dir / "sub");
    // Serves two rows: an existing output whose old text must survive a refusal, and a plain file
    // used as if it were a folder in keep.json/d.json.
    std::ofstream(dir / "keep.json") << "{\"old\": true}\n";
    std::ofstream(dir / "bad.txt") << "5 down 10 20\n6 jump\n";
    std::ofstream(dir / "huge.txt") << "10 down 100 100\n99999999999999999999 up\n";
    std::ofstream(dir / "space.txt") << "20 key SPACE\n";
    // The copy lies beside the test folder, not in it, so snapshot(dir) does not take it in; for
    // the same reason it has to be removed by hand at the end.
    const fs::path assets = dir.string() + "_assets";  // a damaged image: the file cut in half
    // Clears what an interrupted run may have left: without an overwrite option, fs::copy reports
    // an error on a file that already exists.
    fs::remove_all(assets);
    fs::copy(ZENTRIX_ASSET_DIR, assets, fs::copy_options::recursive);
    const fs::path png = assets / "sprites" / "spr_PLAYER_01.png";
    // Half a file is still there and still starts like an image, so this row can fail only when
    // the image is decoded, not when the file is looked up.
    fs::resize_file(png, fs::file_size(png) / 2);

    // One command line: args follow the common options, says is a piece of text that stderr must
    // contain, and env goes ahead of the command, so it can set a variable or change folder. Rows
    // that need no env leave it out.
    struct Case {
        std::string args, says, env = "";
    };
    // A valid start on its own, so a row built on it is refused for what it adds. Its 60 frames
    // also set the limit for the frame options: 30 and 40 are within the run, 61 is one past it.
    const std::string run60 = "--room room_NIVEL --frames 60 ";
    // A vector rather than an array, because two more rows are added below when the test does not
    // run as root.
    std::vector<Case> cases = {
        // Outputs that cannot be written, refused before the first frame.
        {run60 + "--screenshot-at 30:" + D + "/missing/s.png", "no such folder"},
        {run60 + "--dump-at 30:" + D + "/missing/d.json", "no such folder"},
        {run60 + "--dump-state " + D + "/missing/d.json", "no such folder"},
        {run60 + "--dump-state " + D + "/keep.json/d.json", "no such folder"},
        {run60 + "--dump-state " + D + "/sub", "it is a folder"},
        {run60 + "--screenshot-at 30:" + D + "/sub/", "it is a folder"},
        {run60 + "--dump-state /sys/zentrix_out.json", "not writable"},
        {run60 + "--dump-state " + D + "/data.ini", "the save file"},
        {run60 + "--dump-at 30:" + D + "/sub/../settings.ini", "the save file"},
        // A good output is checked and left as it was when a later one is refused.
        {run60 + "--dump-state " + D + "/keep.json --dump-at 30:" + D + "/new.json --screenshot-at 40:" + D + "/missing/s.png",
         "--screenshot-at"},
        {run60 + "--input " + D + "/space.txt", "working folder", "cd /sys && "},
        {run60 + "--dump-at 61:" + D + "/late.json", "after the last frame"},
        {run60 + "--screenshot-at 99999999999999999999:" + D + "/s.png", "--screenshot-at wants F:PATH"},
        {run60 + "--screenshot-at " + D + "/s.png", "--screenshot-at wants F:PATH"},
        {run60 + "--dump-at +5:" + D + "/d.json", "--dump-at wants F:PATH"},
        // Values that were taken silently, or refused at length.
        {run60 + "--input " + D + "/sub", "it is a folder"},
        {run60 + "--input " + D + "/huge.txt", "line 2: '99999999999999999999' is not a frame number"},
        {run60 + "--input /dev/zero", "larger than 64 MiB"},
        {run60 + "--input " + D + "/missing.txt", "no such file"},
        {run60 + "--input " + D + "/bad.txt", "line 2: unknown event 'jump'"},
        {"--room room_NIVEL --frames 99999999999999999999", "--frames wants a whole number from 0 to 1000000000"},
        {"--room room_NIVEL --frames 1000000001", "--frames wants"},
        {"--room room_NIVEL --frames -1", "--frames wants"},
        {"--room room_NIVEL --frames ten", "--frames wants"},
        {run60 + "--seed -1", "--seed wants"},
        {run60 + "--seed 18446744073709551616", "--seed wants"},
        {run60 + "--clock ''", "--clock: wants a value"},
        {run60 + "--clock ' 2026-12-23 10:00:00'", "--clock wants"},
        {run60 + "--clock \"2026-12-23 10:00:00\n\"", "got '2026-12-23 10:00:00\\n'"},
        {run60 + "--clock '-1-12-23 10:00:00'", "from year 1971 to 9999"},
        {run60 + "--clock '99999-12-23 10:00:00'", "from year 1971 to 9999"},
        {run60 + "--clock '1970-12-31 23:59:59'", "from year 1971 to 9999"},
        {run60 + "--clock 2026-13-01", "--clock wants"},
        {"--frames 60 --room ''", "--room: wants a value"},
        {"--frames 60 --room room_CARGANDO", "only runs at start-up (screens: room_MENU"},
        {"--frames 60 --room room_NOWHERE", "is no screen"},
        {"--frames 60 --room " + std::string(5000, 'x'), "is no screen"},
        {run60 + "--dump-state ''", "--dump-state: wants a value"},
        {run60 + "--record ''", "--record: wants a value"},
        {"--replay ''", "--replay: wants a value"},
        {run60 + "--record " + D + "/missing/run.replay", "no such folder"},
        {run60 + "--record " + D + "/data.ini", "the save file"},
        {run60 + "--bogus \"a\nb\"", "not expected: a\\nb"},
        {run60 + "--renderer software", "--renderer is the window's"},
        {run60, "unreadable image", "ZENTRIX_ASSETS=" + assets.string() + " "},
    };
    // Root passes permission checks, so under root these two outputs could be written and the rows
    // would fail for no fault of the program.
    if (::geteuid() != 0) {  // a folder and a file only root could write to
        fs::create_directories(dir / "locked");
        std::ofstream(dir / "locked.json") << "{}\n";
        // Read and execute without write: the folder can still be listed and entered, but no file
        // can be made in it.
        fs::permissions(dir / "locked", fs::perms::owner_read | fs::perms::owner_exec);
        fs::permissions(dir / "locked.json", fs::perms::owner_read);
        cases.push_back({run60 + "--screenshot-at 30:" + D + "/locked/s.png", "not writable"});
        cases.push_back({run60 + "--dump-state " + D + "/locked.json", "not writable"});
    }
    // All rows run twice, first with a save that must stay as it is, then with none, where a
    // refused run must not create one.
    for (const bool saved : {true, false}) {
        if (saved)
            std::ofstream(dir / "data.ini") << "[005]\nglobal.monedas=77\n";
        else
            fs::remove(dir / "data.ini");
        // Taken once per pass, after the save is written or removed and before the first row.
        // Every row is compared with this same state, so a file left by one row also fails those
        // after it.
        const auto before = snapshot(dir);
        for (const Case& c : cases) {
            // Cut to 200 characters because one row carries a room name of 5000.
            SCOPED_TRACE((saved ? "with a save: " : "no save: ") + c.args.substr(0, 200));
            EXPECT_EQ(run("--headless " + d() + " " + c.args, c.env), 2);
            // rfind with position 0 can match only at the start, so this asks for the prefix and
            // not for the text anywhere in the message.
            EXPECT_EQ(err.rfind("zentrix: ", 0), 0u) << err;
            // One newline in all, and by the next check it is the last character: together they
            // mean a single complete line with nothing after it. That is why the rows with a line
            // break inside a value expect it printed as a backslash and an n.
            EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
            EXPECT_EQ(err.back(), '\n');
            // 200 characters and the newline. The room name of 5000 letters cannot be repeated
            // whole within this limit.
            EXPECT_LE(err.size(), 201u) << err;
            EXPECT_NE(err.find(c.says), std::string::npos) << err;
            EXPECT_EQ(snapshot(dir), before);
        }
    }
    // An empty save folder is refused too, not taken for the per-user one.
    EXPECT_EQ(run("--headless --frames 60 --data-dir ''", "XDG_DATA_HOME=" + D + "/xdg HOME=" + D + "/home "), 2);
    EXPECT_NE(err.find("--data-dir: wants a value"), std::string::npos) << err;
    // Both variables point at folders that do not exist yet, so falling back to a per-user save
    // folder would show up as one of them being created.
    EXPECT_FALSE(fs::exists(dir / "xdg") || fs::exists(dir / "home"));
    // The folder is made only when not running as root, hence the check.
    if (fs::exists(dir / "locked")) fs::permissions(dir / "locked", fs::perms::owner_all);
    fs::remove_all(assets);
}

// The edges of what is taken: the first and last years of the clock, frame 1 and --frames 0.
TEST_F(Cli, TheEdgesOfEachRangeAreTaken) {
    // Each value is the nearest neighbour of a refused one: 1971-01-01 00:00:00 is one second
    // after the refused 1970-12-31 23:59:59, and 18446744073709551615 is the largest 64-bit seed,
    // one below the refused 18446744073709551616.
    const std::string cases[] = {
        "--frames 3 --clock '1971-01-01 00:00:00' --dump-at 1:" + (dir / "a.json").string(),
        "--frames 3 --clock '9999-12-31 23:59:59' --seed 18446744073709551615",
        "--frames 0 --seed 0 --dump-state " + (dir / "b.json").string(),
    };
    for (const auto& c : cases) EXPECT_EQ(run("--headless " + d() + " " + c), 0) << c << ": " << err;
    // Frames count from 1, so --dump-at 1 shows the first frame. With --frames 0 none is run, yet
    // --dump-state still writes its file, with frame 0.
    EXPECT_EQ(nlohmann::json::parse(slurp(dir / "a.json"))["frame"], 1);
    EXPECT_EQ(nlohmann::json::parse(slurp(dir / "b.json"))["frame"], 0);
}

// The window honours --frames, --seed, --data-dir and --room; the runner's own options are
// refused before any window opens, and so is a machine with no display.
TEST_F(Cli, WindowRefusesHeadlessOnlyOptionsAndAMissingDisplay) {
    // A save with known text, compared at the end after all the refused runs, so a single write by
    // any of them is noticed.
    std::ofstream(dir / "data.ini") << "[005]\nglobal.monedas=77\n";
    // The script is valid and the other values below are well formed, so being without --headless
    // is the one reason left to refuse them.
    std::ofstream(dir / "in.txt") << "5 down 10 20\n";
    const std::string cases[] = {
        "--input " + (dir / "in.txt").string(),
        "--clock \"2026-12-23 10:00:00\"",
        "--screenshot-at 5:" + (dir / "s.png").string(),
        "--dump-at 5:" + (dir / "d.json").string(),
        "--dump-state " + (dir / "d.json").string(),
    };
    for (const auto& c : cases) {
        EXPECT_EQ(run("--frames 5 " + d() + " " + c), 2) << c;
        EXPECT_NE(err.find("only with --headless"), std::string::npos) << c << ": " << err;
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << c << ": " << err;
    }
    // What draws the window is one of three names, read before the window opens.
    for (const char* name : {"gpu", "''", "Software"}) {
        // An unknown name, an empty one and one with a capital letter: names are matched with
        // their case, so Software is refused.
        EXPECT_EQ(run("--frames 5 --renderer " + std::string(name) + " " + d()), 2) << name;
        EXPECT_NE(err.find("--renderer"), std::string::npos) << name << ": " << err;
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << name << ": " << err;
    }
    // The options are good here, so the display is the only thing lacking. The variables are
    // removed with env -u so that the test gives the same result on a desktop as on a machine
    // without a screen.
    EXPECT_EQ(run("--frames 5 " + d(), "env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER "), 2);
    EXPECT_NE(err.find("no display"), std::string::npos) << err;
    // The message must also point to the way of running that needs no display.
    EXPECT_NE(err.find("--headless"), std::string::npos) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_EQ(slurp(dir / "data.ini"), "[005]\nglobal.monedas=77\n");
    EXPECT_FALSE(fs::exists(dir / "d.json"));
}

// Outputs are told apart as files, not by how their paths are spelled: a hard or symbolic link
// to the save file is the save file, and one file given for two outputs is refused; the window
// checks its --record as the runner does, before it opens (so even where there is no display).
TEST_F(Cli, OutputsAreToldApartAsFilesInTheWindowToo) {
    const std::string D = dir.string();
    fs::create_directories(dir / "sub");
    std::ofstream(dir / "data.ini") << "[005]\nglobal.monedas=77\n";
    std::ofstream(dir / "x.json") << "{}\n";
    // A hard link has no target to follow: both names lead to the same file, so resolving paths
    // cannot reveal it and the files themselves have to be compared.
    fs::create_hard_link(dir / "data.ini", dir / "link.ini");
    fs::create_symlink(dir / "data.ini", dir / "sym.ini");
    // The opposite case: with no settings.ini there is no file to compare, so the link has to be
    // followed to the path it names.
    fs::create_symlink(dir / "settings.ini", dir / "to_settings");  // not there yet
    fs::create_hard_link(dir / "x.json", dir / "xlink.json");
    // A relative target counts from the folder of the link, not from the working folder, so to_new
    // means new.json in the test folder wherever the program is started.
    fs::create_symlink("new.json", dir / "to_new");  // relative, to a file not made yet
    // Unlike its namesake in the first test this one includes --headless, because the rows for the
    // window share the loop and must go without it.
    const std::string run60 = "--headless --room room_NIVEL --frames 60 ";
    // With no display, a run that got as far as opening the window would complain about the
    // display. Getting the message about --record instead shows that the output is checked first.
    const std::string window = "env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER ";
    struct Case {
        std::string args, says, env = "";
    } cases[] = {
        {run60 + "--dump-state " + D + "/link.ini", "--dump-state '" + D + "/link.ini': that is the save file data.ini"},
        {run60 + "--dump-at 30:" + D + "/sym.ini", "that is the save file data.ini"},
        {run60 + "--record " + D + "/to_settings", "that is the save file settings.ini"},
        {run60 + "--record " + D + "/x.json --dump-state " + D + "/x.json",
         "--record '" + D + "/x.json': the same file as --dump-state '" + D + "/x.json'"},
        {run60 + "--record " + D + "/new.json --dump-state " + D + "/sub/../new.json", "the same file as --dump-state"},
        {run60 + "--dump-state " + D + "/x.json --screenshot-at 30:" + D + "/xlink.json", "the same file as --screenshot-at"},
        {run60 + "--dump-state " + D + "/new.json --record " + D + "/to_new", "the same file as --dump-state"},
        {run60 + "--dump-at 10:" + D + "/a.json --dump-at 20:" + D + "/sub/../a.json", "the same file as --dump-at"},
        {"--frames 5 --record " + D + "/data.ini", "--record '" + D + "/data.ini': that is the save file data.ini", window},
        {"--frames 5 --record " + D + "/link.ini", "that is the save file data.ini", window},
        {"--frames 5 --record " + D + "/sub/../to_settings", "that is the save file settings.ini", window},
        {"--frames 5 --record " + D + "/missing/run.replay", "cannot write --record", window},
    };
    // Taken after the links are made; a refused output must neither create new.json or
    // settings.ini through a link nor change the files already there.
    const auto before = snapshot(dir);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        // The second argument is empty for the headless rows and takes the display away for the
        // window rows.
        EXPECT_EQ(run(d() + " " + c.args, c.env), 2);
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
        EXPECT_NE(err.find(c.says), std::string::npos) << err;
        EXPECT_EQ(snapshot(dir), before);
    }
    // Two outputs that only look alike are taken.
    EXPECT_EQ(run(run60 + d() + " --dump-state " + D + "/a.json --dump-at 30:" + D + "/sub/a.json"), 0) << err;
}

// No output lands on a file the game keeps in its data folder, whether it is there at the check
// or comes only later: a damaged save is kept as data.ini.damaged, a second name of data.ini made
// at start-up, so a dump written there would be written into the save. Each is refused by its
// name in the data folder (links followed) and, where it is there, as the same file.
TEST_F(Cli, NoOutputLandsOnAFileTheGameKeepsInItsDataFolder) {
    const std::string D = dir.string();
    const fs::path data = dir / "data";
    const std::string damaged = "[005]\nglobal.monedas=77\nZENTRIX\n";  // a junk line: kept aside at start-up
    // Made afresh for each case, so that one that gets through spoils no other.
    auto arrange = [&] {
        for (const char* made : {"data", "other", "data_link", "to_damaged", "unreadable_link", "to_lock"})
            fs::remove_all(dir / made);
        fs::create_directories(data);
        fs::create_directories(dir / "other");
        std::ofstream(data / "data.ini") << damaged;
        std::ofstream(data / "data.ini.unreadable") << "an older unreadable save\n";
        fs::create_directory_symlink(data, dir / "data_link");
        fs::create_symlink(data / "data.ini.damaged", dir / "to_damaged");  // not there yet
        fs::create_hard_link(data / "data.ini.unreadable", dir / "unreadable_link");
        fs::create_symlink("data/zentrix.lock", dir / "to_lock");
    };
    const std::string headless = "--headless --room room_NIVEL --frames 60 --data-dir " + data.string() + " ";
    const std::string window = "--frames 5 --data-dir " + data.string() + " ";  // checked before it opens
    const std::string P = data.string() + "/";
    const struct {
        std::string args, name;
    } cases[] = {
        {headless + "--dump-state " + P + "data.ini.damaged", "data.ini.damaged"},
        {window + "--record " + P + "data.ini.damaged", "data.ini.damaged"},
        {headless + "--screenshot-at 5:" + P + "data.ini.damaged", "data.ini.damaged"},
        {headless + "--dump-at 5:" + D + "/to_damaged", "data.ini.damaged"},
        {headless + "--record " + D + "/data_link/data.ini.damaged", "data.ini.damaged"},
        {headless + "--dump-state " + P + "data.ini.unreadable", "data.ini.unreadable"},
        {headless + "--dump-state " + D + "/unreadable_link", "data.ini.unreadable"},
        {headless + "--dump-state " + P + "settings.ini.unreadable", "settings.ini.unreadable"},
        {headless + "--dump-state " + D + "/to_lock", "zentrix.lock"},
        {headless + "--record " + P + "../data/zentrix.lock", "zentrix.lock"},
        {headless + "--dump-state " + P + "data.ini.4242.7.tmp", "data.ini.4242.7.tmp"},
        {headless + "--screenshot-at 5:" + P + "settings.ini.1.20.tmp", "settings.ini.1.20.tmp"},
        {headless + "--dump-at 5:" + P + "data.ini.damaged.3.4.tmp", "data.ini.damaged.3.4.tmp"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        arrange();
        const auto before = snapshot(dir);
        EXPECT_EQ(run(c.args, "env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER "), 2);
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
        EXPECT_NE(err.find("': that is the game's own file " + c.name + "\n"), std::string::npos) << err;
        EXPECT_TRUE(snapshot(dir) == before) << "the folder changed";
    }
    // Names that only look alike, and the same names in another folder, are taken; the damaged
    // save is still kept aside as it was.
    const std::string alike[] = {P + "data.ini.bak", P + "data.ini.1.tmp", P + "data.ini.x.2.tmp",
                                 D + "/other/data.ini.damaged", D + "/other/zentrix.lock"};
    for (const std::string& path : alike) {
        arrange();
        EXPECT_EQ(run(headless + "--dump-state " + path), 0) << path << ": " << err;
        EXPECT_TRUE(fs::is_regular_file(path)) << path;
        EXPECT_EQ(slurp(data / "data.ini.damaged"), damaged) << path;
    }
}

// The message for an unknown name doubles as the list of valid ones, so a screen that --room does
// not accept must be missing from it.
TEST_F(Cli, AnUnknownScreenListsTheScreensThereAre) {
    EXPECT_EQ(run("--headless --frames 5 " + d() + " --room room_NOWHERE"), 2);
    for (const char* room : {"room_MENU", "room_NIVEL", "room_RECOMPENSA_DIARIA"})
        EXPECT_NE(err.find(room), std::string::npos) << err;
    // This name is a screen too, but asking for it is refused with a message of its own, so
    // listing it would offer a choice that fails.
    EXPECT_EQ(err.find("room_CARGANDO"), std::string::npos) << "the start screen is entered once, by start-up";
}

TEST_F(Cli, TheSampleScriptPlaysAsTheReadmeShowsIt) {
    // The examples folder is looked for beside the assets folder. parent_path drops only the last
    // part, so ZENTRIX_ASSET_DIR must not end in a slash: the parent of x/assets/ is x/assets, not
    // x.
    const fs::path sample = fs::path(ZENTRIX_ASSET_DIR).parent_path() / "examples" / "sweep.txt";
    // ASSERT rather than EXPECT, since the checks below read files that exist only if the run
    // succeeded.
    ASSERT_EQ(run("--headless --room room_NIVEL --frames 1500 --seed 3 " + d() + " --input " + sample.string() +
                  " --screenshot-at 600:" + (dir / "sweep.png").string() + " --dump-state " + (dir / "sweep.json").string()),
              0)
        << err;
    EXPECT_TRUE(fs::exists(dir / "sweep.png"));
    const auto j = nlohmann::json::parse(slurp(dir / "sweep.json"));
    // A run can stop before its last frame, as going back to the menu does, so this also shows
    // that the script kept the game going for the full length.
    EXPECT_EQ(j["frame"], 1500);
    EXPECT_GT(j["global"]["ronda"].get<double>(), 1);
}

// Here the image is absent rather than damaged. The folder starts without a save, so finding none
// afterwards means that none was written.
TEST_F(Cli, MissingAssetExitsTwoBeforeTouchingTheSave) {
    // A copy of the assets with one sprite gone.
    const fs::path assets = dir / "assets";
    // The copy can live inside the test folder this time, because no snapshot of it is compared.
    fs::copy(ZENTRIX_ASSET_DIR, assets, fs::copy_options::recursive);
    fs::remove(assets / "sprites" / "spr_PLAYER_01.png");
    const std::string cmd = "ZENTRIX_ASSETS=" + assets.string() + " ";
    // Calls the shell directly and sends stderr to a file. On Linux, std::system returns a wait
    // status with the exit code in its second byte: exit 2 comes back as 512, and 512 >> 8 is 2.
    EXPECT_EQ(std::system((cmd + ZENTRIX_BINARY + " --headless --frames 5 " + d() + " 2>" + (dir / "err").string()).c_str()) >> 8, 2);
    EXPECT_NE(slurp(dir / "err").find("spr_PLAYER_01"), std::string::npos) << slurp(dir / "err");
    EXPECT_FALSE(fs::exists(dir / "data.ini"));
}

TEST_F(Cli, DumpStateDescribesTheWholeGame) {
    std::ofstream(dir / "in.txt") << "# into the level and hold\n100 down 360 1000\n";
    const fs::path dump = dir / "end.json", mid = dir / "mid.json", shot = dir / "shot.png";
    ASSERT_EQ(run("--headless --frames 240 --seed 3 --room room_NIVEL " + d() + " --clock \"2026-12-23 10:00:00\" --input " +
                  (dir / "in.txt").string() + " --dump-state " + dump.string() + " --dump-at 120:" + mid.string() +
                  " --screenshot-at 200:" + shot.string()),
              0)
        << err;
    auto j = nlohmann::json::parse(slurp(dump));
    EXPECT_EQ(j["frame"], 240);
    EXPECT_EQ(j["room"], "room_NIVEL");
    EXPECT_GE(j["global"]["ronda"].get<double>(), 2);
    EXPECT_EQ(j["global"].size(), 68u);
    EXPECT_EQ(j["camera"]["w"], 720);
    bool ship = false;
    for (auto& e : j["entities"])
        if (e["kind"] == "PLAYER") {
            ship = true;
            EXPECT_EQ(e["depth"], -5000);
            EXPECT_EQ(e["vars"]["control"], 1);
            EXPECT_EQ(e["sprite"], "spr_PLAYER_01");
            EXPECT_TRUE(e.contains("speed") && e.contains("direction") && e.contains("hspeed") &&
                        e.contains("vspeed") && e.contains("frame"));
        }
    EXPECT_TRUE(ship);
    bool music = false;
    for (auto& s : j["sounds"]) music |= s["name"] == "snd_musica_nivel" && s["loop"] == true && s["priority"] == 25;
    EXPECT_TRUE(music);
    EXPECT_EQ(nlohmann::json::parse(slurp(mid))["frame"], 120);
    EXPECT_GT(fs::file_size(shot), 10000u);
    EXPECT_TRUE(fs::exists(dir / "data.ini")) << "the level start saves";
}

// Script frames, --dump-at and --frames count the runner's frames, paused or not; the game's own
// frames (game_frame) stand still from PAUSE to RESUME, and so does everything in the game.
TEST_F(Cli, AScriptedPauseStopsTheGameButNotTheRunnersFrames) {
    // The finger goes down before the pause, then moves and lifts while the game is paused, so the
    // script keeps being read when the game stands still. One key name is in capitals and the
    // other is not: both are taken.
    std::ofstream(dir / "in.txt") << "100 down 360 1000\n200 key PAUSE\n230 move 100 600\n260 up\n300 key resume\n";
    // Names each file after its frame: dump(199) gives --dump-at 199: with 199.json in the test
    // folder, and at("199") below reads it back.
    auto dump = [&](int f) { return " --dump-at " + std::to_string(f) + ":" + (dir / (std::to_string(f) + ".json")).string(); };
    ASSERT_EQ(run("--headless --frames 400 --seed 3 --room room_NIVEL " + d() + " --input " + (dir / "in.txt").string() +
                  dump(199) + dump(250) + dump(299) + dump(300) + " --dump-state " + (dir / "end.json").string() +
                  " --screenshot-at 250:" + (dir / "paused.png").string()),
              0)
        << err;
    auto at = [&](const std::string& name) { return nlohmann::json::parse(slurp(dir / (name + ".json"))); };
    struct Row {
        const char* file;
        int frame, game_frame;
        bool paused;
    };
    // PAUSE takes effect in its own frame: 200 no longer counts for the game, so game_frame stays
    // at 199 through 299. RESUME also acts at once, which makes 300 the game's frame 200. The
    // pause takes 100 frames, 200 to 299, and the end at 400 is therefore 300 for the game.
    const Row rows[] = {{"199", 199, 199, false}, {"250", 250, 199, true}, {"299", 299, 199, true},
                        {"300", 300, 200, false}, {"end", 400, 300, false}};
    for (const Row& r : rows) {
        const auto j = at(r.file);
        EXPECT_EQ(j["frame"], r.frame) << r.file;
        EXPECT_EQ(j["game_frame"], r.game_frame) << r.file;
        EXPECT_EQ(j["paused"], r.paused) << r.file;
    }
    // The last frame before the pause and the last one within it: comparing the two covers its
    // whole length, including the move and the up that came in between.
    const auto before = at("199"), inside = at("299");
    EXPECT_EQ(inside["entities"], before["entities"]);
    EXPECT_EQ(inside["global"], before["global"]);
    // Guards against a game that never starts again, which would pass the two comparisons above.
    EXPECT_NE(at("300")["entities"], before["entities"]) << "the frame of the RESUME runs";
    const Image shot((dir / "paused.png").string());
    // The pixels can be read only if the image was loaded, so the test stops here otherwise.
    ASSERT_TRUE(shot.s);
    // The band is 120 rows of 720 pixels, 86400 in all, and more than 8000 of them, about one in
    // eleven, must be nearly white. Counting leaves room for small changes in the lettering that
    // an exact comparison would not.
    int white = 0;  // PAUSED, in big white letters across the middle
    for (int y = 520; y < 640; ++y)
        for (int x = 0; x < 720; ++x) white += near(shot.at(x, y), {255, 255, 255}, 16);
    EXPECT_GT(white, 8000);
}

// Two runs from the same seed and script are compared, each with its own data folder so that the
// second does not start from what the first saved.
TEST_F(Cli, SameSeedSameScriptSameRun) {
    std::ofstream(dir / "in.txt") << "10 down 360 900\n12 up\n20 down 360 900\n22 up\n200 down 600 900\n400 move 100 700\n";
    const std::string base = "--headless --frames 900 --seed 11 --input " + (dir / "in.txt").string();
    ASSERT_EQ(run(base + " --data-dir " + (dir / "a").string() + " --dump-state " + (dir / "a.json").string()), 0) << err;
    // The only run of the two that takes a picture, so equal dumps also show that drawing has no
    // effect on the game.
    ASSERT_EQ(run(base + " --data-dir " + (dir / "b").string() + " --dump-state " + (dir / "b.json").string() +
                  " --screenshot-at 300:" + (dir / "s.png").string()),
              0)
        << err;
    // Compared as text, byte for byte, so the dump must hold nothing that differs between the
    // runs, such as the path of its own folder.
    EXPECT_EQ(slurp(dir / "a.json"), slurp(dir / "b.json")) << "pixels or not, the same game";
}

// Ending early counts as success: the exit code is 0, and --dump-state is written at the frame
// where the run stopped.
TEST_F(Cli, BackOnTheMenuEndsTheRunEarlyAndStillDumps) {
    std::ofstream(dir / "in.txt") << "3 key M\n";
    ASSERT_EQ(run("--headless --frames 100 --room room_MENU " + d() + " --input " + (dir / "in.txt").string() +
                  " --dump-state " + (dir / "end.json").string()),
              0);
    // The key comes at frame 3 and that is the last frame run, out of the 100 asked for.
    EXPECT_EQ(nlohmann::json::parse(slurp(dir / "end.json"))["frame"], 3);
}

TEST_F(Cli, AutoplayPlaysTheSameRunTwiceAndDumpsItsRuns) {
    const std::string base = "--headless --autoplay --room room_NIVEL --frames 3000 --seed 9";
    for (const char* sub : {"a", "b"}) {
        // The folder has to exist before the run because the dump goes into it, and an output in a
        // missing folder is refused.
        fs::create_directories(dir / sub);
        ASSERT_EQ(run(base + " --data-dir " + (dir / sub).string() + " --dump-state " + (dir / sub / "end.json").string()),
                  0)
            << err;
    }
    // No script is given, so the moves come from the autoplay itself and must follow from the seed
    // alone.
    EXPECT_EQ(slurp(dir / "a" / "end.json"), slurp(dir / "b" / "end.json"));
    const auto j = nlohmann::json::parse(slurp(dir / "a" / "end.json"));
    // Has to stop the test if it fails: j is const, and indexing a const JSON array past its end
    // is undefined.
    ASSERT_EQ(j["autoplay"]["runs"].size(), 1u);
    const auto& r = j["autoplay"]["runs"][0];
    EXPECT_EQ(r["start_frame"], 2);
    // Both ends count: from frame 2 to frame 3000 is 3000 - 2 + 1 = 2999 frames.
    EXPECT_EQ(r["frames"], 2999) << "the ship lives through the whole run";
    // The run is still going when the frames are used up, so its record must agree with the live
    // globals in the same dump, and ended stays false.
    EXPECT_EQ(r["score"], j["global"]["score"]);
    EXPECT_EQ(r["ronda"], j["global"]["ronda"]);
    EXPECT_FALSE(r["ended"].get<bool>());
}

// A game started to ignore the terminal's hang-up (nohup) goes on when the terminal closes; it
// still stops, saved, on SIGTERM.
TEST_F(Cli, AGameStartedToIgnoreTheHangUpGoesOnThroughIt) {
    // The game is held in frame 100 by a state dump into a pipe nobody reads yet; the hang-up
    // comes while it is held, and the pipe is then read: a caught hang-up would end the run at
    // the end of that frame, so a dump of frame 101 shows that it went on.
    const fs::path pipe = dir / "frame100.json", after = dir / "frame101.json";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    const int reader = ::open(pipe.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    const int room = ::fcntl(reader, F_SETPIPE_SZ, 4096);
    ASSERT_GT(room, 0);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        ::signal(SIGHUP, SIG_IGN);
        std::freopen((dir / "err").c_str(), "w", stderr);
        ::execl(ZENTRIX_BINARY, ZENTRIX_BINARY, "--headless", "--frames", "1000000000", "--room", "room_NIVEL",
                "--data-dir", dir.c_str(), "--dump-at", ("100:" + pipe.string()).c_str(), "--dump-at",
                ("101:" + after.string()).c_str(), "--dump-state", (dir / "end.json").c_str(), nullptr);
        std::_Exit(127);
    }
    const auto start = std::chrono::steady_clock::now();
    auto hang = [&] { return std::chrono::steady_clock::now() - start > std::chrono::seconds(120); };  // a guard only
    int status = 0;
    bool held = false, gone = false;
    while (!held && !gone && !hang()) {
        int waiting = 0;
        held = ::ioctl(reader, FIONREAD, &waiting) == 0 && waiting >= room;
        gone = !held && ::waitpid(pid, &status, WNOHANG) == pid;
        if (!held && !gone) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(held) << "the game was never held in frame 100: " << slurp(dir / "err");
    ::kill(pid, SIGHUP);
    // Let it go: the dump read to its end, and the game free to go on.
    char buf[4096];
    while (!gone && !fs::exists(after) && !hang()) {
        if (::read(reader, buf, sizeof buf) <= 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        gone = ::waitpid(pid, &status, WNOHANG) == pid;
    }
    ::close(reader);
    EXPECT_FALSE(gone) << "it ended on the hang-up: " << status;
    EXPECT_TRUE(fs::exists(after)) << "it did not go on past the frame of the hang-up";
    if (!gone) {
        ::kill(pid, SIGTERM);
        while (::waitpid(pid, &status, WNOHANG) == 0 && !hang()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        if (hang()) ::kill(pid, SIGKILL), ::waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status << ": " << slurp(dir / "err");
        EXPECT_TRUE(fs::exists(dir / "end.json")) << "stopped at the end of a frame, with its dump";
    }
}
