#include "core/notices.h"

#include "core/save.h"
#include "core/settings.h"

bool first_hint_showing(const World& w) { return w.room() == room_NIVEL && settings.flown != 1; }

bool cannot_save_showing() { return save_failing(); }

namespace {
// A dark band the width of the text and a margin, so the words read over any background.
void band(eng::Draw& d, double top, double bottom, eng::Rgb colour, double alpha) {
    d.set_color(colour);
    d.set_alpha(alpha);
    d.rectangle(40, top, 680, bottom, false);
    d.set_alpha(1);
}
}  // namespace

void script_DRAW_NOTICES(World& w) {
    if (!first_hint_showing(w) && !cannot_save_showing()) return;
    eng::Draw& d = w.draw();
    d.set_screen_space(true);
    d.set_halign(eng::HAlign::Center);
    d.set_valign(eng::VAlign::Middle);
    if (first_hint_showing(w)) {
        band(d, kHintTop, kHintBottom, eng::c_black, 0.55);
        d.set_font("fnt_30_unicode");
        d.set_color(eng::rgb(global.draw_set_color));
        d.text(360, kHintTop + 45, kHintLines[0]);
        d.set_color(eng::c_white);
        d.text(360, kHintBottom - 45, kHintLines[1]);
    }
    if (cannot_save_showing()) {
        // Nearly opaque, in a warning red, so it reads over the busiest screen.
        band(d, kNoticeTop, kNoticeBottom, eng::rgb(0x400000), 0.92);
        d.set_color(eng::rgb(0xFF4040));
        d.rectangle(40, kNoticeTop, 680, kNoticeBottom, true);
        d.rectangle(41, kNoticeTop + 1, 679, kNoticeBottom - 1, true);
        d.set_font("fnt_30_unicode");
        d.set_color(eng::c_white);
        d.text(360, (kNoticeTop + kNoticeBottom) / 2, kCannotSave);
    }
    d.set_color(eng::c_white);
    d.set_alpha(1);
    d.set_screen_space(false);
}
