// A headless game in a fresh data folder, for driving the real screens frame by frame.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>

#include "one_game.h"
#include "app/session.h"
#include "core/game.h"
#include "temp_dir.h"

class GameTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder_.emplace("zentrix_test_");
        dir = folder_->path;
    }
    void TearDown() override {
        game.reset();
        folder_.reset();
    }
    // Starts the game; with a room, start-up leads there instead of the hourly reward.
    void start(const std::string& room = "", bool pixels = false, uint64_t seed = 1,
               const plat::AdsSimConfig& ads = {}) {
        SessionConfig c;
        c.game = &test_game();
        c.data_dir = dir.string();
        c.first_room = room;
        c.pixels = pixels;
        c.seed = seed;
        c.record_sounds = true;
        c.ads = ads;
        game.reset();  // one game at a time holds the data folder
        game = std::make_unique<Session>(c);
    }
    // Starts straight into the level and runs its first frame.
    void start_level(bool pixels = false, uint64_t seed = 1) {
        start(room_NIVEL, pixels, seed);
        game->step();  // the start screen's frame; the level is entered at its end
        ASSERT_EQ(game->world().room(), room_NIVEL);
        game->step();  // the level's first frame
    }
    void write_save(const std::string& text) { std::ofstream(dir / "data.ini") << text; }
    std::string read_save() {
        std::ifstream in(dir / "data.ini");
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    World& w() { return game->world(); }
    template <class T = Entity>
    T* first(const char* kind) { return static_cast<T*>(w().first(kind)); }
    void run(long n) {
        for (long i = 0; i < n; ++i) game->step();
    }
    int sounds_named(const std::string& name) {
        int n = 0;
        for (auto& s : w().audio().started()) n += s.name == name;
        return n;
    }

    std::filesystem::path dir;

private:
    std::optional<TempDir> folder_;  // goes after the game that saves into it

protected:
    std::unique_ptr<Session> game;
};
