// Where the game looks for its assets: the variable, the installed game's folder, the build's.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "app/session.h"
#include "cli_fixture.h"

TEST(AssetDir, TheVariableThenTheInstalledFolderWithAManifestThenTheBuildsOwn) {
    const std::string built = "/src/zentrix/assets";
    struct Case {
        const char* env;
        std::string exe;
        std::set<std::string> with_manifest;  // the folders that hold a manifest.json
        std::string expected;
    };
    const Case cases[] = {
        // The variable wins over everything, even an installed game beside the executable.
        {"/mine", "/usr/games/zentrix", {"/usr/share/games/zentrix"}, "/mine"},
        {"relative/assets", "", {}, "relative/assets"},
        // Set but empty counts as unset.
        {"", "/usr/games/zentrix", {"/usr/share/games/zentrix"}, "/usr/share/games/zentrix"},
        // Installed under any prefix: games/ and share/games/zentrix/ side by side.
        {nullptr, "/usr/games/zentrix", {"/usr/share/games/zentrix"}, "/usr/share/games/zentrix"},
        {nullptr, "/opt/z/games/zentrix", {"/opt/z/share/games/zentrix"}, "/opt/z/share/games/zentrix"},
        // No manifest there (a build folder, or a folder the player made): the build's own.
        {nullptr, "/usr/games/zentrix", {}, built},
        {nullptr, "/home/me/zentrix/build/zentrix", {"/home/me/zentrix/assets"}, built},
        // Only the executable's own prefix counts, not the working folder's.
        {nullptr, "/usr/games/zentrix", {"share/games/zentrix", "/usr/games/share/games/zentrix"}, built},
        // The executable unknown.
        {nullptr, "", {"/usr/share/games/zentrix", "share/games/zentrix"}, built},
    };
    for (const Case& c : cases) {
        std::set<std::string> asked;
        const std::string got = choose_asset_dir(
            c.env, c.exe,
            [&](const std::string& dir) {
                asked.insert(dir);
                return c.with_manifest.count(dir) > 0;
            },
            built);
        EXPECT_EQ(got, c.expected) << "env " << (c.env ? c.env : "(unset)") << ", exe " << c.exe;
        if (c.env && *c.env) {
            EXPECT_TRUE(asked.empty()) << "the variable needs no look at the disk";
        }
    }
}

// The game copied into an installed layout (DIR/games/zentrix and DIR/share/games/zentrix/) plays
// from the installed assets, wherever it is started from, and not from the build's: a damaged
// sprite there is what it reports.
TEST_F(Cli, AnInstalledGameReadsTheAssetsInstalledBesideIt) {
    const fs::path game = dir / "games" / "zentrix", installed = dir / "share" / "games" / "zentrix";
    fs::create_directories(game.parent_path());
    fs::copy_file(ZENTRIX_BINARY, game);
    fs::create_directories(installed.parent_path());
    fs::copy(ZENTRIX_ASSET_DIR, installed, fs::copy_options::recursive);
    const fs::path good = dir / "good";
    fs::copy(ZENTRIX_ASSET_DIR, good, fs::copy_options::recursive);
    const fs::path link = dir / "zentrix";  // the game started through a link to it elsewhere
    fs::create_symlink(game, link);
    const fs::path png = installed / "sprites" / "spr_PLAYER_01.png";
    fs::resize_file(png, fs::file_size(png) / 2);

    struct Case {
        std::string env;   // before the command
        fs::path binary;
        bool manifest;     // the installed folder keeps its manifest.json
        int status;
        std::string says;  // on stderr
    };
    const Case cases[] = {
        {"env -u ZENTRIX_ASSETS ", game, true, 2, installed.string()},
        {"env -u ZENTRIX_ASSETS ", link, true, 2, installed.string()},
        {"ZENTRIX_ASSETS= ", game, true, 2, installed.string()},
        {"ZENTRIX_ASSETS=" + good.string() + " ", game, true, 0, ""},
        // Without a manifest the folder is not taken for the game's: the build's assets play.
        {"env -u ZENTRIX_ASSETS ", game, false, 0, ""},
    };
    for (const Case& c : cases) {
        if (!c.manifest) fs::rename(installed / "manifest.json", dir / "manifest.json");
        const std::string cmd = "cd / && " + c.env + c.binary.string() + " --headless --frames 30 --data-dir " +
                                (dir / "data").string() + " 2>" + (dir / "err").string();
        const int rc = std::system(cmd.c_str());
        const std::string e = slurp(dir / "err");
        EXPECT_EQ(WIFEXITED(rc) ? WEXITSTATUS(rc) : -1, c.status) << c.env << c.binary << e;
        if (!c.says.empty()) {
            EXPECT_NE(e.find(c.says), std::string::npos) << c.env << e;
        }
        if (c.status == 0) {
            EXPECT_TRUE(fs::exists(dir / "data" / "data.ini")) << c.env;
        }
        if (!c.manifest) fs::rename(dir / "manifest.json", installed / "manifest.json");
        fs::remove_all(dir / "data");
    }
}
