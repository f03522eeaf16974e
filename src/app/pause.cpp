/*
 * Decides each frame whether the world runs, and draws the screen shown while the app is away.
 * begin_runner_frame lets the advert overlays take the touch first, then begin_frame updates the
 * pause reasons, passes a change on to sound and finger once, and filters the input the world
 * gets. PauseScreen reads only the count of focus pauses, which tells it when to take a new
 * backdrop.
 */
#include "app/pause.h"

#include <algorithm>

#include "core/game.h"
#include "core/save.h"

void Pause::set(Reason r, bool on) {
    // Counts only the change from off to on; a repeated switch-on during one pause must not look
    // like a new pause to PauseScreen.
    if (r == Focus && on && !reasons_[Focus]) ++focus_pauses_;
    reasons_[r] = on;
}

void Pause::read_paused_screen(const plat::InputFrame& in) {
    if (in.resume) {
        set(Focus, false);
        return;
    }
    if (in.finger_down && !screen_finger_) screen_press_ = true;
    // A tap needs a press that began on this screen. A finger held from before gives down, down,
    // up with screen_press_ still false, so its lift does nothing; the next press and lift
    // resumes.
    const bool tapped = !in.finger_down && screen_finger_ && screen_press_;
    screen_finger_ = in.finger_down;
    const bool back = held_keys_[size_t(plat::Key::Backspace)] &&
                      std::count(in.released.begin(), in.released.end(), plat::Key::Backspace) > 0;
    if (tapped || back) set(Focus, false);
}

bool Pause::begin_runner_frame(eng::World& world, plat::AdsSim& ads, const plat::InputFrame& raw,
                               plat::InputFrame& in) {
    // The stand-in sees the touch first: what its overlays take never reaches the game.
    ads.frame(raw, in);
    // Acts only when the cover changes, so frames without a change leave the Interstitial reason
    // alone.
    if (ads.covers_screen() != ads_covered_) set(Interstitial, ads_covered_ = ads.covers_screen());
    const bool runs = begin_frame(world, in);
    // Sent to the background, the game writes what is waiting and flushes it to the disk.
    if (on(Focus) && !away_) save_flush();
    // Remembers the state so that the flush happens once per absence, not in every paused frame.
    away_ = on(Focus);
    return runs;
}

bool Pause::begin_frame(eng::World& world, plat::InputFrame& in) {
    if (in.went_away) {
        set(Focus, true);
        // A tap begun before the app left does not count on its return.
        screen_finger_ = true;
        screen_press_ = false;
    }
    if (paused())
        for (plat::Key k : in.pressed) held_keys_.set(size_t(k));
    // Runs before the comparison below, so a tap that ends the last reason lets the world run in
    // this same frame.
    if (on(Focus)) read_paused_screen(in);

    if (paused() != world_paused_) {
        world_paused_ = paused();
        plat::AudioDevice* audio = world.services().audio;
        if (world_paused_) {
            if (audio) audio->pause_all();
            world.input().drop_finger();
            hide_finger_ = true;
        } else if (audio) {
            audio->resume_all();
        }
    }
    if (!in.finger_down) hide_finger_ = false;
    if (world_paused_) {
        // Cleared only after read_paused_screen, which needs the Backspace press still marked to
        // recognise Back.
        for (plat::Key k : in.released) held_keys_.reset(size_t(k));
        return false;
    }
    // A key pressed during the pause is released into nothing.
    std::erase_if(in.released, [&](plat::Key k) {
        // The Back that ended the pause is still marked here, so its release is swallowed too.
        if (!held_keys_[size_t(k)]) return false;
        held_keys_.reset(size_t(k));
        return true;
    });
    if (hide_finger_) in.finger_down = false;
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

void PauseScreen::draw(const Pause& pause) {
    if (!r_) return;
    if (backdrop_pause_ != pause.focus_pauses()) {
        backdrop_pause_ = pause.focus_pauses();
        // Must come before begin_frame starts a new picture, while the last finished frame is
        // still the game's.
        backdrop_ = r_->keep_last_frame();
    }
    constexpr float W = float(eng::kScreenW), H = float(eng::kScreenH);
    r_->begin_frame(eng::c_black);
    if (backdrop_ >= 0)
        r_->draw_texture(backdrop_, 0, 0, eng::kScreenW, eng::kScreenH, 0, 0, W, H, 0, 0, 0, false,
                         false, eng::c_white, 1, false);
    const plat::Rgb shade = eng::c_black;
    r_->draw_triangles({{0, 0, shade, kDim}, {W, 0, shade, kDim}, {W, H, shade, kDim},
                        {0, 0, shade, kDim}, {W, H, shade, kDim}, {0, H, shade, kDim}});
    r_->draw_text(title_font_, "- PAUSED -", W / 2, H / 2 - 60, plat::HAlign::Center,
                  plat::VAlign::Middle, eng::c_white, 1);
    r_->draw_text(hint_font_, "TAP TO CONTINUE", W / 2, H / 2 + 50, plat::HAlign::Center,
                  plat::VAlign::Middle, eng::rgb(global.draw_set_color), 1);
    r_->end_frame();
}
