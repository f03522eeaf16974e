// A headless game for the save-file tests: its data folder's files, stderr captured beside it,
// and a change that saves.
#pragma once
#include <filesystem>
#include <string>

#include "game_fixture.h"
#include "save_helpers.h"

class SaveGameTest : public GameTest {
protected:
    std::filesystem::path save() const { return dir / "data.ini"; }
    std::filesystem::path aside() const { return dir / "data.ini.unreadable"; }
    // Where captured stderr goes: beside the data folder, so it never shows in its listing.
    std::string err_file() const { return (dir.parent_path() / (dir.filename().string() + ".err")).string(); }
    void TearDown() override {
        GameTest::TearDown();
        std::filesystem::remove(err_file());
    }
    // No game, and an empty data folder: for each case of a table.
    void fresh_folder() {
        game.reset();
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
    }
    // One developer coin (the up arrow, on a screen that has started): a change that saves.
    void earn_a_coin() {
        game->tap_key(plat::Key::Up);
        game->step();
    }
    // Runs `what` and returns the lines it printed on stderr.
    template <class F>
    std::vector<std::string> printed_by(F what) {
        save_test::StderrCapture err(err_file());
        what();
        return save_test::lines_of(err.text());
    }
};
