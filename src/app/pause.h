// Pausing the game, for each reason there is to pause it. While any reason holds, the world does
// not run: its frame() is not called, every sound holds where it is, and the finger is gone for
// the game without a release, so nothing under it is tapped. The window loop and the headless
// Session ask begin_frame() every frame whether the world runs.
#pragma once
#include <bitset>
#include <string>

#include "engine/world.h"
#include "platform/ads_sim.h"
#include "platform/platform.h"

class Pause {
public:
    enum Reason {
        Focus,         // the app left the player's eyes; ended by a tap on the PAUSED screen
        Interstitial,  // an interstitial advert is up; ended by whoever put it up
        kReasons
    };

    // Switches one reason on or off; the world feels it at the next begin_frame().
    void set(Reason r, bool on);
    bool on(Reason r) const { return reasons_[r]; }
    bool paused() const { return reasons_.any(); }
    // How many times the app has left the screen (each one is a new PAUSED screen).
    long focus_pauses() const { return focus_pauses_; }

    // Once per runner frame, before the world would run. The app leaving the screen
    // (in.went_away) switches Focus on; on the PAUSED screen a tap (press and lift), Back
    // (Backspace, pressed and released there) or in.resume switches it off, and none of that
    // reaches the game. A change of paused() is applied to the world here: sounds held or let
    // go, the finger dropped without a release. When the world runs, `in` is left as the game
    // may see it (a finger held since the pause stays hidden until it lifts; a key pressed
    // during the pause is not released into the game) and set as the world's input, and the
    // answer is true. In a paused frame `in` is left as it came, for whatever the pause shows.
    bool begin_frame(eng::World& world, plat::InputFrame& in);
    // How every runner (the window, the headless session, the browser page) starts a frame:
    // the advertising stand-in takes what its overlays hold of `raw` and leaves the rest in
    // `in`, its interstitial coming up or going switches Interstitial, then begin_frame(); and
    // the first frame of the app away from the screen writes what is waiting and flushes it to
    // the device. Answers as begin_frame() does.
    bool begin_runner_frame(eng::World& world, plat::AdsSim& ads, const plat::InputFrame& raw, plat::InputFrame& in);

private:
    void read_paused_screen(const plat::InputFrame& in);

    std::bitset<kReasons> reasons_;
    bool world_paused_ = false;  // paused() as the world last felt it
    long focus_pauses_ = 0;
    bool screen_finger_ = true;   // the finger as the PAUSED screen last saw it (held at first)
    bool screen_press_ = false;   // a press began on the PAUSED screen
    bool hide_finger_ = false;    // the finger held across the pause, hidden until it lifts
    bool ads_covered_ = false;    // the stand-in's interstitial, as last seen
    bool away_ = false;           // paused for the app leaving the screen, as last seen
    std::bitset<size_t(plat::Key::Count)> held_keys_;  // pressed during the pause, not yet released
};

// The PAUSED screen: the last frame the game drew, dimmed, with PAUSED and TAP TO CONTINUE over
// it in the game's font and accent colour. The window and the headless runner draw it alike.
class PauseScreen {
public:
    // Loads the game's font from the asset folder at the screen's sizes; throws eng::AssetError
    // when it cannot. Without a renderer it draws nothing.
    PauseScreen(plat::Renderer* renderer, const std::string& asset_dir);
    // Draws one whole frame of it. The first frame of each pause keeps the renderer's last
    // finished frame (the game's) as the backdrop of all of that pause's frames.
    void draw(const Pause& pause);

private:
    plat::Renderer* r_;
    int title_font_ = -1, hint_font_ = -1;
    long backdrop_pause_ = 0;  // the pause whose backdrop is kept
    int backdrop_ = -1;
};
