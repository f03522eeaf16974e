/*
 * Runs the in-run pause menu as a small state machine and draws its pages. Each frame turns the
 * touch into at most one tapped item; then act() changes a setting or the page, or frame() itself
 * closes the menu and returns Play or Quit. The boxes from area() serve both hit testing and
 * drawing, so moving one moves both. The screen class only reads the menu and the game. open() has
 * to come before frame(), which does nothing on a closed menu.
 */
#include "app/pause_menu.h"

#include "core/game.h"
#include "core/settings.h"
#include "core/sound_settings.h"
#include "engine/assets.h"
#include "engine/draw.h"

using Item = PauseMenu::Item;
using Page = PauseMenu::Page;
using plat::Box;

namespace {
constexpr float W = float(eng::kScreenW), H = float(eng::kScreenH);

// The rows of the main page, by their middle.
constexpr float kMusicY = 520, kSoundsY = 650, kVibrationY = 780, kFlashingY = 910;
constexpr float kStep = 96;  // the side of a volume button

// The lowering square spans 330 to 426 and the raising one 584 to 680. For kMusicY = 520 both run
// from 472 to 568 down the screen. The value is drawn in the gap between them, whose middle is
// 505.
Box volume_button(float cy, bool up) {
    const float x0 = up ? 584 : 330;
    return {x0, cy - kStep / 2, x0 + kStep, cy + kStep / 2};
}
// The full width takes the touch, name included. Vibration runs from 728 to 832 and Flashing from
// 858 to 962, so a strip of 26 between them presses nothing; taller boxes or closer rows would eat
// into it.
Box switch_row(float cy) { return {40, cy - 52, 680, cy + 52}; }
}  // namespace

Box PauseMenu::area(Item item) {
    switch (item) {
        case Item::Resume: return {160, 300, 560, 410};
        case Item::MusicDown: return volume_button(kMusicY, false);
        case Item::MusicUp: return volume_button(kMusicY, true);
        case Item::SoundsDown: return volume_button(kSoundsY, false);
        case Item::SoundsUp: return volume_button(kSoundsY, true);
        case Item::Vibration: return switch_row(kVibrationY);
        case Item::Flashing: return switch_row(kFlashingY);
        case Item::Quit: return {160, 1030, 560, 1130};
        case Item::Yes: return {100, 690, 340, 800};
        case Item::No: return {380, 690, 620, 800};
        case Item::None: break;
    }
    return {0, 0, 0, 0};
}

// Count owns no item, so no touch finds a target while the count runs.
Page PauseMenu::page_of(Item item) {
    if (item == Item::Yes || item == Item::No) return Page::Confirm;
    return item == Item::None ? Page::Closed : Page::Main;
}

const char* PauseMenu::page_name(Page p) {
    switch (p) {
        case Page::Main: return "menu";
        case Page::Confirm: return "confirm";
        case Page::Count: return "count";
        case Page::Closed: break;
    }
    return "closed";
}

// frame() presses an item only when the finger goes from up to down, so storing a held finger as
// already down hides it until it lifts. count_left_ can keep its old value: Resume sets it anew
// before each count.
void PauseMenu::open(bool finger_held) {
    page_ = Page::Main;
    pressed_ = Item::None;
    finger_ = finger_held;
}

void PauseMenu::act(eng::World& w, Item item) {
    switch (item) {
        case Item::Resume:
            page_ = Page::Count;
            count_left_ = kCountFrames;
            break;
        // The step starts from the heard volume, the same figure the page shows, so a tap works on
        // the number the player is looking at.
        case Item::MusicDown: set_music_volume(w, heard_music_volume(game(w)) - kVolumeStep); break;
        case Item::MusicUp: set_music_volume(w, heard_music_volume(game(w)) + kVolumeStep); break;
        case Item::SoundsDown: set_sound_volume(w, heard_sound_volume(game(w)) - kVolumeStep); break;
        case Item::SoundsUp: set_sound_volume(w, heard_sound_volume(game(w)) + kVolumeStep); break;
        case Item::Vibration: set_vibration(game(w), game(w).settings.vibration != 1); break;
        // A stored 1 becomes 0 and any other value becomes 1. The field is written directly, so
        // the save has to follow it here.
        case Item::Flashing:
            game(w).settings.reduce_flashing = game(w).settings.reduce_flashing == 1 ? 0 : 1;
            save_settings(game(w));
            break;
        case Item::Quit: page_ = Page::Confirm; break;
        case Item::No: page_ = Page::Main; break;
        // Yes does not get this far: frame() returns Quit for it first, since act() has no way to
        // hand back an outcome.
        case Item::Yes:
        case Item::None: break;
    }
}

PauseMenu::Outcome PauseMenu::frame(eng::World& w, const plat::InputFrame& in, bool pause_key, bool back_key) {
    // The finger is not followed while the menu is closed, which is why open() must be told
    // whether one is down.
    if (page_ == Page::Closed) return Outcome::Stay;
    // The touch: an item acts when the finger that went down on it comes up on it.
    const bool down = in.finger_down, was_down = finger_;
    finger_ = down;
    auto item_at = [&](float x, float y) {
        // The page test tells overlapping boxes apart: the point (200, 760) lies both in Yes and
        // in the Vibration row, and without the test a tap there on the question would flip
        // vibration.
        for (Item i : {Item::Resume, Item::MusicDown, Item::MusicUp, Item::SoundsDown, Item::SoundsUp,
                       Item::Vibration, Item::Flashing, Item::Quit, Item::Yes, Item::No})
            if (page_of(i) == page_ && area(i).contains(x, y)) return i;
        return Item::None;
    };
    if (down && !was_down) pressed_ = item_at(in.finger_x, in.finger_y);
    // Sliding off an item drops it for good: pressed_ is set only as the finger lands, so sliding
    // back, or onto another item, presses nothing.
    if (down && pressed_ != Item::None && item_at(in.finger_x, in.finger_y) != pressed_) pressed_ = Item::None;
    Item tapped = Item::None;
    if (!down && was_down) {
        // The place of the lift is tested too, as the finger may have moved since the last frame
        // that saw it down.
        if (pressed_ != Item::None && item_at(in.finger_x, in.finger_y) == pressed_) tapped = pressed_;
        pressed_ = Item::None;
    }
    const Page before = page_;
    if (page_ == Page::Count) {
        if (pause_key) {
            open(down);
            return Outcome::Stay;
        }
        // Resume sets 180 and returns Stay; the next 179 frames count down to 1, and the one after
        // reaches 0 and plays. count_number() gives 3 for 180 to 121, 2 for 120 to 61 and 1 for 60
        // to 1.
        if (--count_left_ > 0) return Outcome::Stay;
        page_ = Page::Closed;
        return Outcome::Play;
    }
    if (tapped != Item::None) play_sfx(w, "snd_click");
    if (tapped == Item::Yes) {
        page_ = Page::Closed;
        return Outcome::Quit;
    }
    if (tapped != Item::None) {
        act(w, tapped);
    } else if (pause_key || back_key) {
        // Closed and Count have returned above, so the page is Main or Confirm here. A tap in the
        // same frame wins over the key.
        act(w, page_ == Page::Main ? Item::Resume : Item::No);
    }
    if (page_ != before) pressed_ = Item::None;  // a finger on the old page presses nothing on the new
    return Outcome::Stay;
}

// ---------------------------------------------------------------------------------------------
// Drawing

using plat::kBlue, plat::kGreen, plat::kGrey, plat::kNight, plat::kRed;

PauseMenuScreen::PauseMenuScreen(plat::Renderer* renderer, const std::string& asset_dir) : r_(renderer) {
    if (!r_) return;
    const std::string font = asset_dir + "/fonts/Play-Bold.ttf";
    title_ = r_->load_font(font, 80);
    big_ = r_->load_font(font, 48);
    label_ = r_->load_font(font, 36);
    value_ = r_->load_font(font, 40);
    hint_ = r_->load_font(font, 26);
    count_ = r_->load_font(font, 220);
    for (int f : {title_, big_, label_, value_, hint_, count_})
        if (f < 0) throw eng::AssetError("cannot load the font " + font);
}

void PauseMenuScreen::draw(const PauseMenu& menu, int backdrop, const Game& g) {
    if (!r_) return;
    plat::Renderer& r = *r_;
    plat::Shapes s(r);
    const plat::Rgb accent = eng::rgb(g.state.draw_set_color);
    auto text = [&](int font, const std::string& t, float x, float y, plat::Rgb c, float a = 1,
                    plat::HAlign h = plat::HAlign::Center) { r.draw_text(font, t, x, y, h, plat::VAlign::Middle, c, a); };
    // A button: a dark plate with an outline, dimmed while the finger is on it.
    auto button = [&](Item item, const std::string& label, int font, plat::Rgb c) {
        const Box b = PauseMenu::area(item);
        const float a = menu.pressed() == item ? 0.5f : 1;
        s.rounded(b, 22, kNight, 0.9f * a);
        s.rounded(b, 22, c, a, 4);
        text(font, label, b.cx(), b.cy() + 2, c, a);
    };

    r.begin_frame(eng::c_black);
    if (backdrop >= 0)
        r.draw_texture(backdrop, 0, 0, eng::kScreenW, eng::kScreenH, 0, 0, W, H, 0, 0, 0, false, false, eng::c_white,
                       1, false);
    const PauseMenu::Page page = menu.page();
    // The shade goes over the backdrop before the page's own items, so it does not darken them.
    s.rect({0, 0, W, H}, eng::c_black, page == PauseMenu::Page::Count ? 0.35f : 0.8f);

    if (page == PauseMenu::Page::Count) {
        text(count_, std::to_string(menu.count_number()), W / 2, H / 2 - 60, accent);
        text(big_, "GET READY", W / 2, H / 2 + 110, eng::c_white);
        text(hint_, "PUT YOUR FINGER ON THE SCREEN", W / 2, H / 2 + 170, kGrey);
    } else if (page == PauseMenu::Page::Confirm) {
        text(title_, "QUIT THIS RUN?", W / 2, 520, eng::c_white);
        text(hint_, "YOUR SCORE GOES TO THE HIGH SCORES", W / 2, 600, kGrey);
        button(Item::Yes, "YES", big_, kRed);
        button(Item::No, "NO", big_, kGreen);
    } else {
        text(title_, "- PAUSED -", W / 2, 190, eng::c_white);
        button(Item::Resume, "RESUME", big_, kGreen);
        auto volume_row = [&](const char* name, float cy, int volume, Item down, Item up) {
            text(label_, name, 70, cy, eng::c_white, 1, plat::HAlign::Left);
            // The empty labels leave bare plates for the bars below, which must be drawn after
            // them and repeat the dimming of a pressed button.
            button(down, "", big_, kBlue);
            button(up, "", big_, kBlue);
            // The signs as bars: a font's minus is a dash, too thin for a thumb's target.
            const Box d = PauseMenu::area(down), u = PauseMenu::area(up);
            const float da = menu.pressed() == down ? 0.5f : 1, ua = menu.pressed() == up ? 0.5f : 1;
            s.line(d.cx() - 18, d.cy(), d.cx() + 18, d.cy(), 7, kBlue, da);
            s.line(u.cx() - 18, u.cy(), u.cx() + 18, u.cy(), 7, kBlue, ua);
            s.line(u.cx(), u.cy() - 18, u.cx(), u.cy() + 18, 7, kBlue, ua);
            text(value_, volume == 0 ? "OFF" : std::to_string(volume), 505, cy - 14, volume == 0 ? kGrey : accent);
            // Ten marks under the value, lit up to the volume.
            for (int i = 0; i < 10; ++i) {
                // The marks are 10 wide with 4.6 between them; the last runs from 568.4 to 578.4,
                // just short of the raising button at 584.
                const float x0 = 437 + float(i) * 14.6f;
                // At three steps of volume, marks 0, 1 and 2 are lit and the other seven stay
                // grey.
                const bool lit = i < volume / kVolumeStep;
                s.rect({x0, cy + 22, x0 + 10, cy + 34}, lit ? accent : kGrey, lit ? 1 : 0.4f);
            }
        };
        volume_row("MUSIC", kMusicY, heard_music_volume(g), Item::MusicDown, Item::MusicUp);
        volume_row("SOUNDS", kSoundsY, heard_sound_volume(g), Item::SoundsDown, Item::SoundsUp);
        auto switch_row_of = [&](const char* name, float cy, bool on, Item item) {
            // Only the plate at the right is drawn as a button, but the name dims with it because
            // the whole row is the target.
            const Box row = PauseMenu::area(item);
            const float a = menu.pressed() == item ? 0.5f : 1;
            text(label_, name, 70, cy, eng::c_white, a, plat::HAlign::Left);
            const Box plate{500, row.y0 + 6, 680, row.y1 - 6};
            s.rounded(plate, 22, kNight, 0.9f * a);
            s.rounded(plate, 22, on ? kGreen : kGrey, a, 4);
            text(big_, on ? "ON" : "OFF", plate.cx(), plate.cy() + 2, on ? kGreen : kGrey, a);
        };
        // The same test against 1 as in act(), so a row showing OFF is one that the next tap turns
        // on.
        switch_row_of("VIBRATION", kVibrationY, g.settings.vibration == 1, Item::Vibration);
        switch_row_of("REDUCE FLASHING", kFlashingY, g.settings.reduce_flashing == 1, Item::Flashing);
        button(Item::Quit, "QUIT RUN", big_, kRed);
    }
    r.end_frame();
}
