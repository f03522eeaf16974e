// One running game and the runner's frame, the same for every machine: the desktop window, the
// headless session, the browser page. The runner puts the game together (the advertising
// stand-in, the assets, the world and its screens, the pause and what it shows, the bot) in one
// order, and runs each frame in one order: the bot takes the finger, the finger is kept on the
// screen, the stand-in and the pause take what is theirs, then the world runs, or what the pause
// shows is drawn. Each machine brings only its renderer, sound, clock, system and pacing.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "app/autoplay.h"
#include "app/pause.h"
#include "core/game_object.h"
#include "engine/assets.h"
#include "engine/storage.h"
#include "engine/world.h"
#include "platform/ads_overlay.h"
#include "platform/ads_sim.h"

struct RunnerSetup {
    std::string asset_dir;
    std::string data_dir;           // where data.ini lives
    uint64_t seed = 1;
    std::string first_room;         // after start-up, instead of the hourly reward
    plat::AdsSimConfig ads;         // the advertising stand-in
    bool autoplay = false;          // the bot plays in place of the finger
    bool record_sounds = false;     // the world keeps the sounds it started, for dumps
    bool particles = true;          // false: none are made (a game that never makes pixels)
    // The data folder's lock when the machine took it already (the window takes it before it
    // opens, to say so in a box); otherwise the runner takes it.
    eng::storage::DirLock lock;
    // The game played (not owned; it must outlive the runner); none: a game of the runner's own.
    Game* game = nullptr;
    // The save files by name, kept in memory in place of data_dir (keep_save_in_memory in
    // core/save.h): a record proven. None: the save is in data_dir.
    std::optional<std::map<std::string, std::string>> save_in_memory;
};

// What a machine lends the game; none of it is owned. `screen` null: nothing is drawn.
struct Machine {
    plat::Renderer* screen = nullptr;
    plat::AudioDevice* audio = nullptr;
    plat::Clock* clock = nullptr;
    plat::System* system = nullptr;
};

class Runner {
public:
    // Puts the game together and enters the start-up screen. Throws eng::AssetError for a missing
    // asset or a first room that is not a screen, SaveFolderInUse (core/save.h) when another game
    // holds the data folder; either way before the game state is touched.
    Runner(RunnerSetup setup, const Machine& machine);

    // One runner frame with `raw`, the machine's input for it. The world runs unless paused;
    // `render` draws its frame, or what the pause shows over it, except the PAUSED screen: a
    // machine that rests there draws it with draw_paused_screen() when it must. Answers whether
    // the world ran.
    bool frame(plat::InputFrame raw, bool render);
    // The PAUSED screen, over the game's last picture.
    void draw_paused_screen();

    eng::World& world() { return *world_; }
    const eng::World& world() const { return *world_; }
    Pause& pause() { return pause_; }
    const Pause& pause() const { return pause_; }
    plat::AdsSim& ads() { return ads_; }
    // The runner's frames so far, paused or not.
    long frames() const { return frames_; }
    const autoplay::Bot* bot() const { return bot_.get(); }
    // Lets the bot play from the next frame on.
    void start_bot() { bot_ = std::make_unique<autoplay::Bot>(*world_); }

    // Sees each frame's input as the game is offered it (after the bot and the clamp), before the
    // stand-in and the pause take from it: a recording.
    std::function<void(long frame, const plat::InputFrame& raw)> on_input;

    // The game state as the headless runner dumps it, with `frame` the runner's frames, `paused`,
    // `pause_menu` and the bot's report.
    nlohmann::json dump();

    Game& game() { return game_; }

private:
    std::unique_ptr<Game> own_game_;
    Game& game_;
    eng::storage::DirLock folder_lock_;  // first in, last out: held until everything else is gone
    plat::Renderer* screen_;
    plat::AdsSim ads_;
    std::unique_ptr<plat::AdsOverlayRenderer> overlay_;
    eng::Assets assets_;
    std::unique_ptr<eng::World> world_;
    Pause pause_;
    std::unique_ptr<PauseScreen> pause_screen_;
    std::unique_ptr<PauseMenuScreen> menu_screen_;
    std::unique_ptr<autoplay::Bot> bot_;
    long frames_ = 0;
};
