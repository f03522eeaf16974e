// The drawing API that entities call from their draw handlers, in room coordinates through the
// camera. With no renderer, or with pixels switched off for a frame, every call is a no-op.
// Drawing changes nothing of the game: the world runs no draw handler in a frame without pixels.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace eng {

using plat::HAlign;
using plat::Rgb;
using plat::VAlign;

class Assets;
struct Sprite;

// Colours in the game state are numbers 0xRRGGBB.
inline Rgb rgb(double value) {
    const uint32_t v = uint32_t(int64_t(value)) & 0xFFFFFFu;
    return Rgb{uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)};
}
inline double color_value(Rgb c) { return double((uint32_t(c.r) << 16) | (uint32_t(c.g) << 8) | c.b); }
Rgb merge_color(Rgb a, Rgb b, double t);

constexpr Rgb c_white{255, 255, 255};
constexpr Rgb c_black{0, 0, 0};

class Draw {
public:
    Draw(plat::Renderer* renderer, const Assets& assets) : r_(renderer), assets_(assets) {}

    void set_renderer(plat::Renderer* r) { r_ = r; }
    // Pixels for this frame on or off.
    void set_enabled(bool on) { enabled_ = on && r_; }
    bool enabled() const { return enabled_; }
    void set_camera(double x, double y) { cam_x_ = x; cam_y_ = y; }
    // Screen space: coordinates are screen pixels, the camera is ignored (the HUD).
    void set_screen_space(bool on) { screen_space_ = on; }

    // Text and shape state, kept from call to call.
    void set_color(Rgb c) { color_ = c; }
    Rgb color() const { return color_; }
    void set_alpha(double a) { alpha_ = float(a); }
    double alpha() const { return alpha_; }
    void set_font(const std::string& name);
    void set_halign(HAlign h) { halign_ = h; }
    void set_valign(VAlign v) { valign_ = v; }

    void sprite(const Sprite& s, double frame, double x, double y, double xscale = 1,
                double yscale = 1, double angle = 0, Rgb tint = c_white, double alpha = 1);
    // The same sprite as a flat white silhouette (hit flashes).
    void sprite_white(const Sprite& s, double frame, double x, double y, double xscale = 1,
                      double yscale = 1, double angle = 0, double alpha = 1);
    // A sprite stretched over a rectangle (particles, tiles).
    void sprite_stretched(const Sprite& s, int frame, double x, double y, double w, double h,
                          Rgb tint, double alpha);

    void line(double x1, double y1, double x2, double y2, double width = 2);
    void rectangle(double x1, double y1, double x2, double y2, bool outline);
    void circle(double x, double y, double r, bool outline);
    // A circle blended from a centre colour to an edge colour.
    void circle_colour(double x, double y, double r, Rgb centre, Rgb edge, bool outline);
    // A health bar from (x1, y1) to (x2, y2) filled to amount percent.
    void healthbar(double x1, double y1, double x2, double y2, double amount, Rgb back,
                   Rgb min_color, Rgb max_color, bool from_right, bool show_back);
    void text(double x, double y, const std::string& s);
    void text_color(double x, double y, const std::string& s, Rgb color, double alpha);

    // Backgrounds and particles: a tile of a sprite at a room position.
    void tile(const Sprite& s, double x, double y);

private:
    void to_screen(double& x, double& y) const;
    void sprite_impl(const Sprite& s, double frame, double x, double y, double xs, double ys,
                     double angle, Rgb tint, double alpha, bool white);
    void ring(double x, double y, double r, double thickness, Rgb inner, Rgb outer, float a);

    plat::Renderer* r_;
    const Assets& assets_;
    bool enabled_ = false;
    bool screen_space_ = false;
    double cam_x_ = 0, cam_y_ = 0;
    Rgb color_ = c_white;
    float alpha_ = 1;
    int font_ = -1;
    HAlign halign_ = HAlign::Left;
    VAlign valign_ = VAlign::Top;
    std::vector<plat::Vertex> tris_;
};

}  // namespace eng
