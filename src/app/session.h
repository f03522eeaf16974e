// One running game: assets, the world and its screens, on the headless backends or the window.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "app/pause.h"
#include "app/runner.h"
#include "app/state_dump.h"
#include "app/autoplay.h"
#include "engine/assets.h"
#include "engine/storage.h"
#include "engine/world.h"
#include "platform/ads_overlay.h"
#include "platform/ads_sim.h"
#include "platform/headless/headless.h"

using eng::World;

#ifndef ZENTRIX_ASSET_DIR
#define ZENTRIX_ASSET_DIR "assets"
#endif

// The asset folder: $ZENTRIX_ASSETS when set; else the installed game's, share/games/zentrix
// beside the folder of the running executable, when it holds a manifest.json; else the one the
// game was built with.
std::string default_asset_dir();
// The choice default_asset_dir() makes, from what it found: `env` is $ZENTRIX_ASSETS (null when
// unset), `exe` the running executable's full path (empty when unknown), `has_manifest` tells
// whether a folder holds a manifest.json and `built` is the folder the game was built with.
std::string choose_asset_dir(const char* env, const std::string& exe,
                             const std::function<bool(const std::string& dir)>& has_manifest,
                             const std::string& built);

struct SessionConfig {
    std::string asset_dir = default_asset_dir();
    std::string data_dir;           // where data.ini lives
    uint64_t seed = 1;
    plat::DateTime clock{2026, 12, 23, 10, 0, 0};
    bool pixels = false;            // draw real pixels (screenshots)
    std::string first_room;         // after start-up, instead of the hourly reward
    bool record_sounds = false;
    // False: no particles are made, for a game that will never make pixels (a record proven):
    // they are only seen, so the game plays the same.
    bool particles = true;
    plat::AdsSimConfig ads;         // the advertising stand-in
    Game* game = nullptr;           // the game played (outliving the session); none: its own
    // The save files by name, kept in memory in place of data_dir (a record proven); none: the
    // save is in data_dir.
    std::optional<std::map<std::string, std::string>> save_in_memory;
};

// A headless game: scripted input, a set clock, silent timed audio, pixels on request, on the
// one runner every machine uses (app/runner.h). The runner counts its own frames, paused or not;
// the game's frames run only while not paused.
class Session {
public:
    // Throws eng::AssetError when an asset is missing, SaveFolderInUse (core/save.h) when another
    // game holds the data folder; either way before the game state is touched.
    explicit Session(const SessionConfig& config);
    ~Session();

    World& world() { return runner_->world(); }
    plat::ScriptInput& script() { return script_; }
    plat::SetClock& clock() { return clock_; }
    plat::NullSystem& system() { return system_; }
    plat::SilentAudioDevice& audio() { return audio_; }
    Pause& pause() { return runner_->pause(); }
    plat::AdsSim& ads() { return runner_->ads(); }
    Runner& runner() { return *runner_; }
    // The game's frames so far (the world's frame_number()).
    long frame() { return world().frame_number(); }
    // The runner's frames so far, paused or not: the frames of scripts, screenshots and dumps.
    long runner_frame() const { return runner_->frames(); }

    // Runs one runner frame: the script's input for it through the advertising stand-in, then the
    // world unless paused by the app leaving the screen or by an interstitial (or else what
    // covers the game, when pixels are asked for). render draws pixels.
    void step(bool render = false);
    void run(long frames);

    // Events for tests, applied before the next frame.
    void touch_down(float x, float y) { add({plat::ScriptEvent::Down, x, y}); }
    void touch_move(float x, float y) { add({plat::ScriptEvent::Move, x, y}); }
    void touch_up() { add({plat::ScriptEvent::Up}); }
    void tap_key(plat::Key k) { add({plat::ScriptEvent::KeyTap, 0, 0, k}); }

    bool save_screenshot(const std::string& path);

    // Sees each runner frame's raw input before anything takes from it (a recording).
    std::function<void(long frame, const plat::InputFrame& raw)>& on_input() { return runner_->on_input; }
    // Lets the autoplay bot play from the next frame on: it owns the finger, the script's
    // keys still pass.
    void enable_autoplay() { runner_->start_bot(); }
    const autoplay::Bot* autoplay() const { return runner_->bot(); }

private:
    std::unique_ptr<plat::Renderer> renderer_;
    plat::SilentAudioDevice audio_;
    plat::SetClock clock_;
    plat::NullSystem system_;
    plat::ScriptInput script_;
    std::unique_ptr<Runner> runner_;

    void add(plat::ScriptEvent e) { script_.add(runner_frame() + 1, e); }
};

// The same, with `frame` the runner's frame and `paused` whether the game is paused.
nlohmann::json dump_state(Session& s);

// Builds a pixel renderer that needs no display.
std::unique_ptr<plat::Renderer> make_headless_renderer();
