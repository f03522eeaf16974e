#include "platform/ads_overlay.h"

#include "platform/shapes.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace plat {

void AdsOverlayRenderer::end_frame() {
    // Must come before the inner end_frame(), so that the overlay belongs to the same frame and
    // lies above everything the game drew.
    draw_overlay(false);
    inner_.end_frame();
}

void AdsOverlayRenderer::standing_frame(int backdrop) {
    inner_.begin_frame(kBlack);
    // A negative backdrop means there is none and leaves the frame black; 0 counts as a texture.
    if (backdrop >= 0)
        inner_.draw_texture(backdrop, 0, 0, 720, 1280, 0, 0, 720, 1280, 0, 0, 0, false, false, kWhite, 1, false);
    draw_overlay(true);
    inner_.end_frame();
}

void AdsOverlayRenderer::draw_overlay(bool standing) {
    if (!fonts_loaded_) {
        // Set before loading, so the fonts are requested once only, whatever the loads return.
        fonts_loaded_ = true;
        title_ = inner_.load_font(font_dir_ + "/Play-Bold.ttf", 40);
        label_ = inner_.load_font(font_dir_ + "/Play-Bold.ttf", 30);
        body_ = inner_.load_font(font_dir_ + "/Play-Regular.ttf", 24);
        small_ = inner_.load_font(font_dir_ + "/Play-Regular.ttf", 20);
    }
    Shapes s(inner_);
    auto text = [&](int font, const std::string& t, float x, float y, Rgb c, float a = 1) {
        inner_.draw_text(font, t, x, y, HAlign::Center, VAlign::Middle, c, a);
    };
    auto button = [&](AdsRect b, const char* label, Rgb c) {
        // The dark fill goes down first, then a 4 px outline in the label's colour.
        s.rounded(b, 24, kNight, 1);
        s.rounded(b, 24, c, 1, 4);
        text(label_, label, (b.x0 + b.x1) / 2, (b.y0 + b.y1) / 2, c);
    };

    // A covering advertisement takes precedence over the form, which is then not drawn. In a
    // running frame neither appears, only the banner.
    if (standing && sim_.covers_screen()) {
        // The test advertisement: the whole screen, plainly marked.
        s.rect({0, 0, 720, 1280}, kNight, 1);
        s.rounded({24, 170, 696, 1256}, 36, kBlue, 1, 6);
        for (float y : {330.0f, 930.0f}) s.rect({90, y, 630, y + 4}, kOrange, 1);
        text(small_, "ZENTRIX  -  TEST BUILD", 360, 250, kGrey);
        text(title_, "TEST ADVERTISEMENT", 360, 520, kYellow);
        text(body_,
             "A stand-in for a full-screen advertisement.\nNo real advertisement is shown,\nnothing is "
             "bought or tracked.",
             360, 650, kWhite);
        text(small_, "The game waits underneath until it is closed.", 360, 860, kGrey);
        // The centre comes from the layout's rectangle, so moving kClose moves the drawn button as
        // well.
        const float cx = (ads_layout::kClose.x0 + ads_layout::kClose.x1) / 2;
        const float cy = (ads_layout::kClose.y0 + ads_layout::kClose.y1) / 2;
        // Until closing is allowed, a grey ring with the seconds left stands where the cross will
        // be.
        if (sim_.close_ready()) {
            s.circle(cx, cy, 42, kOrange, 1);
            s.line(cx - 16, cy - 16, cx + 16, cy + 16, 7, kNight, 1);
            s.line(cx - 16, cy + 16, cx + 16, cy - 16, 7, kNight, 1);
            text(small_, "CLOSE", cx, cy + 62, kOrange);
        } else {
            s.circle(cx, cy, 42, kGrey, 1, 4);
            text(label_, std::to_string(sim_.seconds_to_close()), cx, cy, kGrey);
        }
    } else {
        if (!standing && sim_.banner_visible()) {
            // The test banner strip, along the edge its placement names.
            const AdsRect b = ads_layout::banner(sim_.banner_bottom());
            s.rect(b, kNight, 0.96f);
            // The orange stripe lies on the edge facing the game: the top of a bottom banner, or
            // the last 4 px of a top one.
            const float edge = sim_.banner_bottom() ? b.y0 : b.y1 - 4;
            s.rect({b.x0, edge, b.x1, edge + 4}, kOrange, 1);
            s.rounded({b.x0 + 16, b.y0 + 22, b.x0 + 116, b.y1 - 18}, 14, kOrange, 1, 3);
            text(small_, "AD", b.x0 + 66, (b.y0 + b.y1) / 2 + 2, kOrange);
            text(label_, "TEST BANNER", 390, b.y0 + 46, kYellow);
            text(small_, "advertising stand-in of a test build", 390, b.y0 + 86, kGrey);
        }
        if (standing && sim_.form_showing()) {
            // The consent dialog over the dimmed game.
            const AdsRect p = ads_layout::kFormPanel;
            // Dims the whole backdrop before the panel is drawn, so the panel itself stays bright.
            s.rect({0, 0, 720, 1280}, kBlack, 0.65f);
            s.rounded(p, 30, kNight, 0.97f);
            s.rounded(p, 30, kBlue, 1, 5);
            text(label_, "ADVERTISING CONSENT", 360, p.y0 + 60, kYellow);
            text(small_, "TEST BUILD", 360, p.y0 + 100, kGrey);
            text(body_,
                 "This test build shows stand-in\nadvertisements only. May they be\npersonalised "
                 "for you?\n\nAccept: personalised advertisements.\nDecline: non-personalised ones.",
                 360, p.y0 + 260, kWhite);
            button(ads_layout::kFormDecline, "DECLINE", kOrange);
            button(ads_layout::kFormAccept, "ACCEPT", kGreen);
        }
    }
}

}  // namespace plat
