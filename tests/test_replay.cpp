// Recording runs and playing them again: a faithful record replays, any change is caught at
// its frame and named, and a damaged record is refused in one line.
#include <gtest/gtest.h>

#include <regex>
#include <string>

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
    };
    for (const auto& c : cases) {
        std::ofstream(dir / "bad.replay", std::ios::binary) << c;
        EXPECT_EQ(run("--replay " + (dir / "bad.replay").string()), 2) << c.substr(0, 80);
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
        EXPECT_EQ(err.rfind("zentrix: ", 0), 0u) << err;
    }
    EXPECT_EQ(run("--replay " + (dir / "missing.replay").string()), 2);
    EXPECT_EQ(run("--replay " + path + " --seed 4"), 2);
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
}
