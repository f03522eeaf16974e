#include "app/pause.h"

#include <algorithm>

#include "core/game.h"
#include "core/pause_button.h"
#include "core/save.h"
#include "core/settings.h"
#include "core/sound_settings.h"
#include "level/player.h"

namespace {
bool has(const std::vector<plat::Key>& keys, plat::Key k) { return std::count(keys.begin(), keys.end(), k) > 0; }
}  // namespace

void Pause::set(Reason r, bool on) {
    // Counts only the change from off to on; a repeated switch-on during one pause must not look
    // like a new pause to PauseScreen.
    if (r == Focus && on && !reasons_[Focus]) ++focus_pauses_;
    reasons_[r] = on;
}

Pause::Shows Pause::shows() const {
    if (!world_paused_) return Shows::Game;
    if (on(Interstitial) || on(Form)) return Shows::Advert;
    if (on(Focus)) return Shows::PausedScreen;
    return Shows::Menu;
}

int Pause::standing_frame(plat::Renderer& r) {
    if (kept_stop_ != stops_) {
        kept_stop_ = stops_;
        kept_frame_ = r.keep_last_frame();
    }
    return kept_frame_;
}

void Pause::read_paused_screen(const plat::InputFrame& in, bool pause_key, bool back_key) {
    if (in.resume || pause_key) {
        set(Focus, false);
        return;
    }
    if (in.finger_down && !screen_finger_) screen_press_ = true;
    const bool tapped = !in.finger_down && screen_finger_ && screen_press_;
    screen_finger_ = in.finger_down;
    if (tapped || back_key) set(Focus, false);
}

void Pause::open_menu(const plat::InputFrame& in) {
    set(Menu, true);
    menu_.open(in.finger_down);
}

void Pause::read_pause_button(plat::InputFrame& in) {
    if (in.finger_down && !finger_ && kPauseButton.contains(in.finger_x, in.finger_y)) button_finger_ = true;
    if (!button_finger_ || in.finger_down) return;  // held on the button: the game never sees it
    button_finger_ = false;
    if (kPauseButton.contains(in.finger_x, in.finger_y)) open_menu(in);
}

bool Pause::begin_runner_frame(eng::World& world, plat::AdsSim& ads, const plat::InputFrame& raw,
                               plat::InputFrame& in) {
    // The stand-in sees the touch first: what its overlays take never reaches the game.
    ads.frame(raw, in);
    if (ads.covers_screen() != ads_covered_) set(Interstitial, ads_covered_ = ads.covers_screen());
    if (ads.form_showing() != form_up_) set(Form, form_up_ = ads.form_showing());
    const bool runs = begin_frame(world, in);
    // Sent to the background, the game writes what is waiting and flushes it to the disk.
    if ((on(Focus) && !away_) || raw.went_away) save_flush(game(world));
    away_ = on(Focus);
    return runs;
}

bool Pause::begin_frame(eng::World& world, plat::InputFrame& in) {
    const bool finger_now = in.finger_down;
    const bool pause_key = has(in.pressed, plat::Key::Escape) || has(in.pressed, plat::Key::P);
    if (in.went_away) {
        // The pause menu is a pause already: it waits as it was, but a count starts over.
        if (on(Menu)) {
            if (menu_.page() == PauseMenu::Page::Count) menu_.open(in.finger_down);
        } else {
            set(Focus, true);
        }
        // A tap begun before the app left does not count on its return.
        screen_finger_ = true;
        screen_press_ = false;
    }
    if (paused())
        for (plat::Key k : in.pressed) held_keys_.set(size_t(k));
    const bool back_key = held_keys_[size_t(plat::Key::Backspace)] && has(in.released, plat::Key::Backspace);

    if (on(Interstitial) || on(Form)) {
        // What lies under the stand-in's form or advert waits; it took its touches already.
    } else if (on(Focus)) {
        read_paused_screen(in, pause_key, back_key);
    } else if (on(Menu)) {
        switch (menu_.frame(world, in, pause_key, back_key)) {
            case PauseMenu::Outcome::Play:
                set(Menu, false);
                keep_music_ = true;
                break;
            case PauseMenu::Outcome::Quit:
                set(Menu, false);
                quit_run(world);
                break;
            case PauseMenu::Outcome::Stay: break;
        }
        // What the menu changed is kept at once, as a frame of the game keeps its changes.
        if (save_pending(game(world)) || settings_pending(game(world))) save_frame_end(game(world));
    } else if (pause_key) {
        if (pause_button_shown(world)) {
            open_menu(in);
        } else {
            set(Focus, true);
            // A finger held now is no tap on the PAUSED screen; one that is up may tap at once.
            screen_finger_ = in.finger_down;
            screen_press_ = false;
        }
        for (plat::Key k : in.pressed) held_keys_.set(size_t(k));  // released into the pause
    } else if (pause_button_shown(world)) {
        read_pause_button(in);
    }

    if (paused() != world_paused_) {
        world_paused_ = paused();
        plat::AudioDevice* audio = world.services().audio;
        if (world_paused_) {
            ++stops_;
            if (audio) audio->pause_all();
            world.input().drop_finger();
            hide_finger_ = true;
            button_finger_ = false;
        } else {
            if (audio) audio->resume_all();
            if (keep_music_) keep_music(world);
            keep_music_ = false;
        }
    }
    if (!in.finger_down) hide_finger_ = false;
    finger_ = finger_now;
    if (world_paused_) {
        for (plat::Key k : in.released) held_keys_.reset(size_t(k));
        return false;
    }
    // A key pressed during the pause is released into nothing.
    std::erase_if(in.released, [&](plat::Key k) {
        if (!held_keys_[size_t(k)]) return false;
        held_keys_.reset(size_t(k));
        return true;
    });
    if (hide_finger_ || button_finger_) in.finger_down = false;
    world.set_input(in);
    return true;
}

namespace {
constexpr int kTitleSize = 96, kHintSize = 40;
constexpr float kDim = 0.6f;  // how much of the game's frame is darkened away
}  // namespace

PauseScreen::PauseScreen(plat::Renderer* renderer, const std::string& asset_dir) : r_(renderer) {
    if (!r_) return;
    const std::string font = asset_dir + "/fonts/Play-Bold.ttf";
    title_font_ = r_->load_font(font, kTitleSize);
    hint_font_ = r_->load_font(font, kHintSize);
    if (title_font_ < 0 || hint_font_ < 0) throw eng::AssetError("cannot load the font " + font);
}

void PauseScreen::draw(int backdrop, const GameState& g) {
    if (!r_) return;
    constexpr float W = float(eng::kScreenW), H = float(eng::kScreenH);
    r_->begin_frame(eng::c_black);
    if (backdrop >= 0)
        r_->draw_texture(backdrop, 0, 0, eng::kScreenW, eng::kScreenH, 0, 0, W, H, 0, 0, 0, false,
                         false, eng::c_white, 1, false);
    const plat::Rgb shade = eng::c_black;
    r_->draw_triangles({{0, 0, shade, kDim}, {W, 0, shade, kDim}, {W, H, shade, kDim},
                        {0, 0, shade, kDim}, {W, H, shade, kDim}, {0, H, shade, kDim}});
    r_->draw_text(title_font_, "- PAUSED -", W / 2, H / 2 - 60, plat::HAlign::Center,
                  plat::VAlign::Middle, eng::c_white, 1);
    r_->draw_text(hint_font_, "TAP TO CONTINUE", W / 2, H / 2 + 50, plat::HAlign::Center,
                  plat::VAlign::Middle, eng::rgb(g.draw_set_color), 1);
    r_->end_frame();
}
