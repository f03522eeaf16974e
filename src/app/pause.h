// Pausing the game, for each reason there is to pause it. While any reason holds, the world does
// not run: its frame() is not called, every sound holds where it is, and the finger is gone for
// the game without a release, so nothing under it is tapped. The window loop, the headless
// Session and the browser page ask begin_runner_frame() every frame whether the world runs, and
// shows() what to draw when it does not.
#pragma once
#include <bitset>
#include <string>

#include "app/pause_menu.h"
#include "core/game_state.h"
#include "engine/world.h"
#include "platform/ads_sim.h"
#include "platform/platform.h"

class Pause {
public:
    enum Reason {
        Focus,         // the app left the player's eyes; ended by a tap on the PAUSED screen
        Interstitial,  // an interstitial advert is up; ended by whoever put it up
        Form,          // the advertising consent form is up, until it is answered
        Menu,          // the pause menu of a run is open, or counting down to play
        kReasons
    };

    // Switches one reason on or off; the world feels it at the next begin_frame().
    void set(Reason r, bool on);
    bool on(Reason r) const { return reasons_[r]; }
    bool paused() const { return reasons_.any(); }
    // How many times the app has left the screen (each one is a new PAUSED screen).
    long focus_pauses() const { return focus_pauses_; }

    // What a paused frame shows. The advertising stand-in's form or advert lies over everything;
    // under it the PAUSED screen; under that the pause menu. Only the topmost is drawn: the
    // others wait, and show when it is gone.
    enum class Shows { Game, Advert, PausedScreen, Menu };
    Shows shows() const;

    // The pause menu (open while Menu holds).
    const PauseMenu& menu() const { return menu_; }

    // Once per runner frame, before the world would run:
    // - The app leaving the screen (in.went_away) switches Focus on, unless the pause menu is
    //   open: then the menu stays (a count under way starts over from the menu).
    // - What is topmost reads the input: nothing under the stand-in's form or advert (it took
    //   its touches already); on the PAUSED screen a tap (press and lift), Back (Backspace,
    //   pressed and released there), Escape, P or in.resume switches Focus off; the pause menu
    //   reads its own (PauseMenu::frame). None of that reaches the game.
    // - While the world runs, in a run: a tap on the pause button (pressed and lifted on it),
    //   Escape or P opens the pause menu; a finger that went down on the button is the button's
    //   and never steers. Outside a run, Escape or P pause as leaving the app does.
    // A change of paused() is applied to the world here: sounds held or let go, the finger
    // dropped without a release. When the world runs, `in` is left as the game may see it (a
    // finger held since the pause stays hidden until it lifts; a key pressed during the pause is
    // not released into the game) and set as the world's input, and the answer is true. In a
    // paused frame `in` is left as it came, for whatever the pause shows.
    bool begin_frame(eng::World& world, plat::InputFrame& in);
    // How every runner (the window, the headless session, the browser page) starts a frame:
    // the advertising stand-in takes what its overlays hold of `raw` and leaves the rest in
    // `in`, its form or interstitial coming up or going switches Form or Interstitial, then
    // begin_frame(); and the first frame of the app away from the screen writes what is waiting
    // and flushes it to the device. Answers as begin_frame() does.
    bool begin_runner_frame(eng::World& world, plat::AdsSim& ads, const plat::InputFrame& raw, plat::InputFrame& in);

    // The game's last picture, for whatever a paused frame draws over it: copied from the
    // renderer's last finished frame once in each pause (-1 when it cannot keep one).
    int standing_frame(plat::Renderer& r);

private:
    void read_paused_screen(const plat::InputFrame& in, bool pause_key, bool back_key);
    void read_pause_button(plat::InputFrame& in);
    void open_menu(const plat::InputFrame& in);

    std::bitset<kReasons> reasons_;
    PauseMenu menu_;
    bool world_paused_ = false;  // paused() as the world last felt it
    long focus_pauses_ = 0;
    long stops_ = 0;             // the pauses the world has felt
    long kept_stop_ = 0;         // the pause whose standing frame is kept
    int kept_frame_ = -1;
    bool screen_finger_ = true;   // the finger as the PAUSED screen last saw it (held at first)
    bool screen_press_ = false;   // a press began on the PAUSED screen
    bool hide_finger_ = false;    // the finger held across the pause, hidden until it lifts
    bool finger_ = false;         // the finger as the game's input had it in the last frame
    bool button_finger_ = false;  // the finger went down on the pause button and is still down
    bool keep_music_ = false;     // play goes on after the menu: the music follows its volume
    bool ads_covered_ = false;    // the stand-in's interstitial, as last seen
    bool form_up_ = false;        // the stand-in's consent form, as last seen
    bool away_ = false;           // paused for the app leaving the screen, as last seen
    std::bitset<size_t(plat::Key::Count)> held_keys_;  // pressed during the pause, not yet released
};

// The PAUSED screen: the game's last picture, dimmed, with PAUSED and TAP TO CONTINUE over it in
// the game's font and accent colour. The window and the headless runner draw it alike.
class PauseScreen {
public:
    // Loads the game's font from the asset folder at the screen's sizes; throws eng::AssetError
    // when it cannot. Without a renderer it draws nothing.
    PauseScreen(plat::Renderer* renderer, const std::string& asset_dir);
    // Draws one whole frame of it over `backdrop` (a texture of the renderer's; -1 for none).
    // Its hint takes the game's accent colour.
    void draw(int backdrop, const GameState& g);

private:
    plat::Renderer* r_;
    int title_font_ = -1, hint_font_ = -1;
};
