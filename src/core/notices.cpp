#include "core/notices.h"

#include "core/save.h"
#include "core/settings.h"

bool first_hint_showing(const World& w) { return w.room() == room_NIVEL && game(w).settings.flown != 1; }

bool cannot_save_showing(const Game& g) { return save_failing(g); }

namespace {
// A dark band the width of the text and a margin, so the words read over any background.
void band(eng::Draw& d, double left, double top, double right, double bottom, eng::Rgb colour, double alpha) {
    d.set_color(colour);
    d.set_alpha(alpha);
    d.rectangle(left, top, right, bottom, false);
    d.set_alpha(1);
}
}  // namespace

NoticeBand cannot_save_band(const std::string& room) {
    if (room == room_NIVEL) return {40, 150, 680, 205};
    if (room == room_MENU) return {120, 109, 600, 155};  // the reward button at the right
    return {180, 30, 700, 84};  // the coin count, up to seven figures, ends before it
}

void script_DRAW_NOTICES(World& w) {
    if (!first_hint_showing(w) && !cannot_save_showing(game(w))) return;
    eng::Draw& d = w.draw();
    d.set_screen_space(true);
    d.set_halign(eng::HAlign::Center);
    d.set_valign(eng::VAlign::Middle);
    if (first_hint_showing(w)) {
        band(d, 40, kHintTop, 680, kHintBottom, eng::c_black, 0.55);
        d.set_font("fnt_30_unicode");
        d.set_color(eng::rgb(game(w).state.draw_set_color));
        d.text(360, kHintTop + 45, kHintLines[0]);
        d.set_color(eng::c_white);
        d.text(360, kHintBottom - 45, kHintLines[1]);
    }
    if (cannot_save_showing(game(w))) {
        // Nearly opaque, in a warning red, so it reads over the busiest screen.
        const NoticeBand b = cannot_save_band(w.room());
        band(d, b.left, b.top, b.right, b.bottom, eng::rgb(0x400000), 0.92);
        d.set_color(eng::rgb(0xFF4040));
        d.rectangle(b.left, b.top, b.right, b.bottom, true);
        d.rectangle(b.left + 1, b.top + 1, b.right - 1, b.bottom - 1, true);
        d.set_font("fnt_30_unicode");
        d.set_color(eng::c_white);
        d.text((b.left + b.right) / 2, (b.top + b.bottom) / 2, kCannotSave);
    }
    d.set_color(eng::c_white);
    d.set_alpha(1);
    d.set_screen_space(false);
}
