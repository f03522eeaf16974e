// What the suite makes in the temporary folder goes again: a test of each fixture that makes
// folders there, run by itself in a temporary folder of its own, leaves that folder empty.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "temp_dir.h"

namespace fs = std::filesystem;

TEST(TempFolders, EachFixtureTakesAwayWhatItMade) {
    const struct {
        const char* fixture;
        const char* filter;
    } cases[] = {
        // A parameterised game test: its name holds a '/'.
        {"GameTest, parameterised", "Seeds/AutoplaySurvival.TheBotOutlivesAStillAndAWanderingFinger/0"},
        {"GameTest", "KindsTest.*"},
        {"Cli", "Cli.AnUnknownScreenListsTheScreensThereAre"},
        {"Replay", "Replay.ARecordedRunReplaysAndLeavesThePlayersSaveAlone"},
        {"TempDir", "Loading.APictureBrokenSinceLoadDrawsNothingAndIsToldOnce"},
    };
    const fs::path self = fs::read_symlink("/proc/self/exe");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fixture);
        TempDir tmp("zentrix_tmpdir_");
        const std::string cmd = "TMPDIR=" + tmp.path.string() + " " + self.string() + " --gtest_filter='" + c.filter +
                                "' >" + (tmp.path.string() + ".log") + " 2>&1";
        const int status = std::system(cmd.c_str());
        std::ifstream in(tmp.path.string() + ".log");
        const std::string log{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        fs::remove(tmp.path.string() + ".log");
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << log;
        ASSERT_EQ(log.find("[==========] 0 tests"), std::string::npos) << "no test is named " << c.filter;
        std::string left;
        for (const auto& e : fs::directory_iterator(tmp.path)) left += " " + e.path().filename().string();
        EXPECT_EQ(left, "") << c.filter;
    }
}
