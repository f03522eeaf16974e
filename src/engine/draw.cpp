/*
 * Turns sprite, shape and text calls into the renderer's textured rectangles, triangles and text.
 * Positions are shifted by the camera in to_screen unless screen space is on. Shapes take their
 * alpha, and mostly their colour, from the current state, while sprites are given theirs as
 * arguments. The shapes share one triangle buffer, which is refilled for each draw.
 */
#include "engine/draw.h"

#include <algorithm>
#include <cmath>

#include "engine/assets.h"

namespace eng {

Rgb merge_color(Rgb a, Rgb b, double t) {
    t = std::clamp(t, 0.0, 1.0);
    // The difference is taken in int, so a falling channel works too: 200 to 100 at t = 0.25 gives
    // 175.
    auto mix = [t](uint8_t x, uint8_t y) { return uint8_t(std::lround(x + (y - x) * t)); };
    return Rgb{mix(a.r, b.r), mix(a.g, b.g), mix(a.b, b.b)};
}

// Throws for an unknown name. A font loaded without a renderer has id -1, and text is then
// skipped.
void Draw::set_font(const std::string& name) { font_ = assets_.font(name).id; }

// Changes the point in place, so it must be applied exactly once to each point.
void Draw::to_screen(double& x, double& y) const {
    if (screen_space_) return;
    x -= cam_x_;
    y -= cam_y_;
}

void Draw::sprite_impl(const Sprite& s, double frame, double x, double y, double xs, double ys,
                       double angle, Rgb tint, double alpha, bool white) {
    if (!enabled_ || s.texture < 0 || xs == 0 || ys == 0 || alpha <= 0) return;
    to_screen(x, y);
    // Fractions round down and frames wrap both ways: with 4 frames, 5.7 shows frame 1 and -0.5
    // shows frame 3.
    int f = s.frames > 0 ? int(std::floor(frame)) % s.frames : 0;
    if (f < 0) f += s.frames;
    const double ax = std::fabs(xs), ay = std::fabs(ys);
    // A negative scale mirrors the image inside its rectangle, so the origin is measured from the
    // other side. With width 32, origin 10 and xs = -1, ox is 22, and the same pixel stays on x.
    const double ox = xs < 0 ? s.width - s.xorigin : s.xorigin;
    const double oy = ys < 0 ? s.height - s.yorigin : s.yorigin;
    const float dx = float(x - ox * ax), dy = float(y - oy * ay);
    // A whole turn draws as no turn at all (the unrotated path is much cheaper).
    angle = std::fmod(angle, 360.0);
    if (angle < 0) angle += 360;
    // Frames lie side by side in one row of the texture, so frame f starts at f * width. The
    // scaled origin is passed relative to the rectangle's corner.
    r_->draw_texture(s.texture, f * s.width, 0, s.width, s.height, dx, dy, float(s.width * ax),
                     float(s.height * ay), float(ox * ax), float(oy * ay), angle, xs < 0, ys < 0,
                     tint, float(std::min(alpha, 1.0)), white);
}

void Draw::sprite(const Sprite& s, double frame, double x, double y, double xs, double ys,
                  double angle, Rgb tint, double alpha) {
    sprite_impl(s, frame, x, y, xs, ys, angle, tint, alpha, false);
}

void Draw::sprite_white(const Sprite& s, double frame, double x, double y, double xs, double ys,
                        double angle, double alpha) {
    sprite_impl(s, frame, x, y, xs, ys, angle, c_white, alpha, true);
}

// Here x and y are the top left corner of the target; the sprite's origin is not used.
void Draw::sprite_stretched(const Sprite& s, int frame, double x, double y, double w, double h,
                            Rgb tint, double alpha) {
    if (!enabled_ || s.texture < 0) return;
    to_screen(x, y);
    // Adding the frame count before the second modulo brings negative frames into range: -1 of 4
    // becomes 3.
    const int f = s.frames > 0 ? ((frame % s.frames) + s.frames) % s.frames : 0;
    r_->draw_texture(s.texture, f * s.width, 0, s.width, s.height, float(x), float(y), float(w),
                     float(h), 0, 0, 0, false, false, tint, float(alpha), false);
}

// Draws frame 0 at its own size, with x and y as its top left corner.
void Draw::tile(const Sprite& s, double x, double y) {
    if (!enabled_ || s.texture < 0) return;
    to_screen(x, y);
    r_->draw_texture(s.texture, 0, 0, s.width, s.height, float(x), float(y), float(s.width),
                     float(s.height), 0, 0, 0, false, false, c_white, 1, false);
}

void Draw::line(double x1, double y1, double x2, double y2, double width) {
    if (!enabled_) return;
    to_screen(x1, y1);
    to_screen(x2, y2);
    const double len = std::hypot(x2 - x1, y2 - y1);
    // A line without length has no direction, and the normal below would divide by zero.
    if (len <= 0) return;
    // The normal is scaled to half the width: from (0,0) to (10,0) with width 4 it is (0, 2), so
    // the corners lie at y = 2 and y = -2.
    const double nx = -(y2 - y1) / len * width / 2, ny = (x2 - x1) / len * width / 2;
    const plat::Vertex a{float(x1 + nx), float(y1 + ny), color_, alpha_};
    const plat::Vertex b{float(x2 + nx), float(y2 + ny), color_, alpha_};
    const plat::Vertex c{float(x2 - nx), float(y2 - ny), color_, alpha_};
    const plat::Vertex d{float(x1 - nx), float(y1 - ny), color_, alpha_};
    tris_ = {a, b, c, a, c, d};
    r_->draw_triangles(tris_);
}

void Draw::rectangle(double x1, double y1, double x2, double y2, bool outline) {
    if (!enabled_) return;
    // The outline is handled before to_screen because line() converts its own ends; converting
    // here as well would subtract the camera twice.
    if (outline) {
        line(x1, y1, x2, y1, 1);
        line(x2, y1, x2, y2, 1);
        line(x2, y2, x1, y2, 1);
        line(x1, y2, x1, y1, 1);
        return;
    }
    to_screen(x1, y1);
    to_screen(x2, y2);
    const plat::Vertex a{float(x1), float(y1), color_, alpha_};
    const plat::Vertex b{float(x2), float(y1), color_, alpha_};
    const plat::Vertex c{float(x2), float(y2), color_, alpha_};
    const plat::Vertex d{float(x1), float(y2), color_, alpha_};
    // Two triangles that share the diagonal from a to c fill the rectangle.
    tris_ = {a, b, c, a, c, d};
    r_->draw_triangles(tris_);
}

namespace {
// Larger circles get more segments within limits: radius 10 gives 16, 50 gives 40 and 200 gives
// 96.
int circle_segments(double r) { return std::clamp(int(r * 0.8), 16, 96); }
}  // namespace

// Expects a centre already in screen coordinates and does not test enabled_ itself;
// circle_colour() does both before calling.
void Draw::ring(double x, double y, double r, double thickness, Rgb inner, Rgb outer, float a) {
    const int n = circle_segments(r);
    // The inner radius stops at 0 when the band is thicker than the circle allows: radius 1 with
    // thickness 2.5 spans 0 to 2.25.
    const double r0 = std::max(0.0, r - thickness / 2), r1 = r + thickness / 2;
    tris_.clear();
    for (int i = 0; i < n; ++i) {
        const double t0 = 2 * M_PI * i / n, t1 = 2 * M_PI * (i + 1) / n;
        const plat::Vertex p0{float(x + r0 * std::cos(t0)), float(y + r0 * std::sin(t0)), inner, a};
        const plat::Vertex p1{float(x + r1 * std::cos(t0)), float(y + r1 * std::sin(t0)), outer, a};
        const plat::Vertex p2{float(x + r1 * std::cos(t1)), float(y + r1 * std::sin(t1)), outer, a};
        const plat::Vertex p3{float(x + r0 * std::cos(t1)), float(y + r0 * std::sin(t1)), inner, a};
        tris_.insert(tris_.end(), {p0, p1, p2, p0, p2, p3});
    }
    r_->draw_triangles(tris_);
}

void Draw::circle(double x, double y, double r, bool outline) {
    circle_colour(x, y, r, color_, color_, outline);
}

void Draw::circle_colour(double x, double y, double r, Rgb centre, Rgb edge, bool outline) {
    if (!enabled_ || r <= 0) return;
    to_screen(x, y);
    if (outline) {
        ring(x, y, r, 2.5, centre, edge, alpha_);
        return;
    }
    // A fan of triangles around the centre; the last one ends at a full turn and so closes the
    // circle.
    const int n = circle_segments(r);
    tris_.clear();
    const plat::Vertex c{float(x), float(y), centre, alpha_};
    for (int i = 0; i < n; ++i) {
        const double t0 = 2 * M_PI * i / n, t1 = 2 * M_PI * (i + 1) / n;
        tris_.push_back(c);
        tris_.push_back({float(x + r * std::cos(t0)), float(y + r * std::sin(t0)), edge, alpha_});
        tris_.push_back({float(x + r * std::cos(t1)), float(y + r * std::sin(t1)), edge, alpha_});
    }
    r_->draw_triangles(tris_);
}

void Draw::healthbar(double x1, double y1, double x2, double y2, double amount, Rgb back,
                     Rgb min_color, Rgb max_color, bool from_right, bool show_back) {
    if (!enabled_) return;
    // The amount is a percentage: 25 on a bar 200 wide fills 50 and takes a colour a quarter of
    // the way from min_color to max_color.
    amount = std::clamp(amount, 0.0, 100.0);
    // rectangle() draws in the current colour, so color_ is borrowed for the bar and put back at
    // the end. A return added in between would leave the bar's colour set.
    const Rgb keep = color_;
    // Sorting the corners keeps the width from going negative, and left and right keep their
    // meaning for from_right whichever way the caller gave them.
    const double left = std::min(x1, x2), right = std::max(x1, x2);
    const double top = std::min(y1, y2), bottom = std::max(y1, y2);
    if (show_back) {
        color_ = back;
        rectangle(left, top, right, bottom, false);
    }
    const double w = (right - left) * amount / 100;
    color_ = merge_color(min_color, max_color, amount / 100);
    if (w > 0) {
        if (from_right)
            rectangle(right - w, top, right, bottom, false);
        else
            rectangle(left, top, left + w, bottom, false);
    }
    color_ = keep;
}

void Draw::text(double x, double y, const std::string& s) { text_color(x, y, s, color_, alpha_); }

void Draw::text_color(double x, double y, const std::string& s, Rgb color, double alpha) {
    if (!enabled_ || font_ < 0 || s.empty()) return;
    to_screen(x, y);
    r_->draw_text(font_, s, float(x), float(y), halign_, valign_, color, float(alpha));
}

}  // namespace eng
