// One running game: assets, the world and its screens, on the headless backends or the window.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "app/autoplay.h"
#include "engine/assets.h"
#include "engine/world.h"
#include "platform/headless/headless.h"

using eng::World;

#ifndef ZENTRIX_ASSET_DIR
#define ZENTRIX_ASSET_DIR "assets"
#endif

// The asset folder: $ZENTRIX_ASSETS when set, else the one the game was built with.
std::string default_asset_dir();

struct SessionConfig {
    std::string asset_dir = default_asset_dir();
    std::string data_dir;           // where data.ini lives
    uint64_t seed = 1;
    plat::DateTime clock{2026, 12, 23, 10, 0, 0};
    bool pixels = false;            // draw real pixels (screenshots)
    std::string first_room;         // after start-up, instead of the hourly reward
    bool record_sounds = false;
};

// A headless game: scripted input, a set clock, silent timed audio, pixels on request.
class Session {
public:
    // Throws eng::AssetError when an asset is missing.
    explicit Session(const SessionConfig& config);
    ~Session();

    World& world() { return *world_; }
    plat::ScriptInput& script() { return script_; }
    plat::SetClock& clock() { return clock_; }
    plat::NullSystem& system() { return system_; }
    long frame() const { return world_->frame_number(); }

    // Runs one frame: the script's input for it, then the world. render draws pixels.
    void step(bool render = false);
    void run(long frames);

    // Touches for tests, applied before the next frame.
    void touch_down(float x, float y) { script_.add(frame() + 1, {plat::ScriptEvent::Down, x, y}); }
    void touch_move(float x, float y) { script_.add(frame() + 1, {plat::ScriptEvent::Move, x, y}); }
    void touch_up() { script_.add(frame() + 1, {plat::ScriptEvent::Up}); }
    void tap_key(plat::Key k) { script_.add(frame() + 1, {plat::ScriptEvent::KeyTap, 0, 0, k}); }

    bool save_screenshot(const std::string& path);

    // Lets the autoplay bot play from the next frame on: it owns the finger, the script's
    // keys still pass.
    void enable_autoplay() { autoplay_ = std::make_unique<autoplay::Bot>(*world_); }
    const autoplay::Bot* autoplay() const { return autoplay_.get(); }

private:
    eng::Assets assets_;
    std::unique_ptr<plat::Renderer> renderer_;
    plat::SilentAudioDevice audio_;
    plat::SetClock clock_;
    plat::NullSystem system_;
    plat::ScriptInput script_;
    std::unique_ptr<World> world_;
    std::unique_ptr<autoplay::Bot> autoplay_;
};

// The state of a game as JSON: frame, room, every game-state field, the camera, every live
// entity with its named variables, every sound started and (headless) every outside page
// asked for, with its frame.
nlohmann::json dump_state(World& w);

// Builds a pixel renderer that needs no display.
std::unique_ptr<plat::Renderer> make_headless_renderer();
