// The pause menu of a run, opened by the pause button of the level's HUD, Escape or P: RESUME
// (a count of three before play goes on), the music and sound volumes, vibration, reduced
// flashing, and QUIT RUN behind a question. Everything it changes is one of the player's
// settings, kept at once (settings.ini; the music and sound switches in data.ini).
#pragma once
#include <string>

#include "core/game_object.h"
#include "engine/world.h"
#include "platform/platform.h"
#include "platform/shapes.h"

class PauseMenu {
public:
    enum class Page { Closed, Main, Confirm, Count };
    // The count before play goes on: three seconds of the runner's frames.
    static constexpr int kCountFrames = 180;

    enum class Item { Resume, MusicDown, MusicUp, SoundsDown, SoundsUp, Vibration, Flashing, Quit, Yes, No, None };
    // Where each item takes its touches (and is drawn), on the page it belongs to.
    static plat::Box area(Item item);
    static Page page_of(Item item);

    Page page() const { return page_; }
    // The page for state dumps: "closed", "menu", "confirm" or "count".
    static const char* page_name(Page p);
    bool is_open() const { return page_ != Page::Closed; }
    // Opens the main page (from a closed menu, or from the count). `finger_held`: a finger on the
    // screen now (steering) counts for nothing until it is lifted.
    void open(bool finger_held);
    void close() { page_ = Page::Closed; }

    // What the run does after a frame of the menu.
    enum class Outcome { Stay, Play, Quit };
    // One runner frame while the menu is open. A tap (pressed and lifted on the same item) acts;
    // `pause_key` (Escape or P pressed) goes on from the main page (to the count), back from the
    // question, and back to the main page from the count; Back (Backspace released) as RESUME
    // on the main page and NO on the question. Play comes when the count has run out.
    Outcome frame(eng::World& w, const plat::InputFrame& in, bool pause_key, bool back_key);

    // The item a finger is on now (drawn pressed), None when none.
    Item pressed() const { return pressed_; }
    // The count's number, 3, 2 or 1.
    int count_number() const { return (count_left_ + 59) / 60; }

private:
    void act(eng::World& w, Item item);

    Page page_ = Page::Closed;
    Item pressed_ = Item::None;
    bool finger_ = false;  // the finger as the menu last saw it
    int count_left_ = 0;
};

// The menu's pages over the game's last picture, dimmed; the count over it dimmed less, so that
// the player sees where the ship is and can put a finger down before play goes on.
class PauseMenuScreen {
public:
    // Loads the game's font from the asset folder; throws eng::AssetError when it cannot. Without
    // a renderer it draws nothing.
    PauseMenuScreen(plat::Renderer* renderer, const std::string& asset_dir);
    // One whole frame, over `backdrop` (a texture of the renderer's; -1 for none), in the game's
    // accent colour.
    void draw(const PauseMenu& menu, int backdrop, const Game& g);

private:
    plat::Renderer* r_;
    int title_ = -1, big_ = -1, label_ = -1, value_ = -1, hint_ = -1, count_ = -1;
};
