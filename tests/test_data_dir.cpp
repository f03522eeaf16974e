// Where the save goes when no --data-dir is given: the user's data folder, never the root of the
// disk or the working folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "app/cli.h"
#include "cli_fixture.h"

TEST(DataDir, FollowsXdgDataHomeThenHomeAndIgnoresEmptyOrRelativeValues) {
    struct Case {
        const char* xdg;
        const char* home;
        const char* want;  // "" when there is no home for the save
    } cases[] = {
        {"/x/data", "/home/p", "/x/data/zentrix"},
        {"/x/data/", "/home/p", "/x/data/zentrix"},
        {"/", "/home/p", "/zentrix"},
        {nullptr, "/home/p", "/home/p/.local/share/zentrix"},
        {"", "/home/p", "/home/p/.local/share/zentrix"},
        {"data", "/home/p", "/home/p/.local/share/zentrix"},
        {"./data", "/home/p/", "/home/p/.local/share/zentrix"},
        {"", "", ""},
        {nullptr, nullptr, ""},
        {"", nullptr, ""},
        {"data", "home", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.xdg ? c.xdg : "(unset)") + " " + (c.home ? c.home : "(unset)"));
        EXPECT_EQ(default_data_dir(c.xdg, c.home), c.want);
    }
}

// The real game: with no home at all it says so and exits 2, writing nothing in the working
// folder; with --data-dir it plays; an empty XDG_DATA_HOME is unset.
TEST_F(Cli, WithoutAHomeTheGameNeedsADataDir) {
    const fs::path work = dir / "work";
    fs::create_directories(work);
    const std::string in_work = "cd " + work.string() + " && ";
    struct Case {
        const char* name;
        std::string env, args;
        int code;
        const char* said;  // the one line, nullptr for none
    } cases[] = {
        {"no HOME nor XDG_DATA_HOME", in_work + "env -u HOME -u XDG_DATA_HOME ", "--headless --frames 2", 2,
         "zentrix: no home folder for the save: HOME and XDG_DATA_HOME are unset; give --data-dir DIR\n"},
        {"both empty", in_work + "env HOME= XDG_DATA_HOME= ", "--headless --frames 2", 2,
         "zentrix: no home folder for the save: HOME and XDG_DATA_HOME are unset; give --data-dir DIR\n"},
        {"no home but --data-dir", in_work + "env -u HOME -u XDG_DATA_HOME ",
         "--headless --frames 2 --data-dir " + (dir / "given").string(), 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(run(c.args, c.env), c.code) << err;
        if (c.said) { EXPECT_EQ(err, c.said); }
        EXPECT_TRUE(fs::is_empty(work)) << "nothing in the working folder";
    }
    EXPECT_TRUE(fs::exists(dir / "given" / "zentrix.lock"));

    // An empty XDG_DATA_HOME: the save goes under HOME.
    EXPECT_EQ(run("--headless --frames 2", in_work + "env XDG_DATA_HOME= HOME=" + (dir / "home").string() + " "), 0)
        << err;
    EXPECT_TRUE(fs::exists(dir / "home" / ".local" / "share" / "zentrix" / "zentrix.lock"));
    EXPECT_TRUE(fs::is_empty(work));
}
