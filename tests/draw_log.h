// A renderer that keeps what a draw handler puts on screen instead of pixels, for checking
// layers, frames, tints and bars.
#pragma once
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "core/game.h"
#include "platform/platform.h"

struct DrawLog : plat::Renderer {
    struct Quad {
        int texture, frame;
        float x, y;  // where the sprite's origin lands
        double angle;
        plat::Rgb tint;
        float alpha;
        bool white;
        bool flip_x;  // mirrored left to right
    };
    struct Shape {
        float left, top, right, bottom;
        plat::Rgb color;
    };
    std::vector<Quad> quads;
    std::vector<Shape> shapes;

    int load_texture(const std::string&) override { return -1; }
    int load_font(const std::string&, int) override { return -1; }
    void begin_frame(plat::Rgb) override {}
    void draw_texture(int texture, int sx, int, int sw, int, float dx, float dy, float, float, float px,
                      float py, double angle, bool flip_x, bool, plat::Rgb tint, float alpha,
                      bool white) override {
        quads.push_back({texture, sw ? sx / sw : 0, dx + px, dy + py, angle, tint, alpha, white, flip_x});
    }
    void draw_triangles(const std::vector<plat::Vertex>& v) override {
        Shape s{v[0].x, v[0].y, v[0].x, v[0].y, v[0].color};
        for (const plat::Vertex& p : v) {
            s.left = std::min(s.left, p.x);
            s.right = std::max(s.right, p.x);
            s.top = std::min(s.top, p.y);
            s.bottom = std::max(s.bottom, p.y);
        }
        shapes.push_back(s);
    }
    void draw_text(int, const std::string&, float, float, plat::HAlign, plat::VAlign, plat::Rgb, float) override {}
    void text_size(int, const std::string&, int* w, int* h) override { *w = *h = 0; }
    void end_frame() override {}
    bool save_png(const std::string&) override { return false; }
};

// What `f` draws in the world, with the camera at the origin.
inline DrawLog draw_log_of(World& w, const std::function<void()>& f) {
    DrawLog log;
    eng::Draw& d = w.draw();
    d.set_renderer(&log);
    d.set_camera(0, 0);
    d.set_enabled(true);
    f();
    d.set_enabled(false);
    d.set_renderer(w.services().renderer);
    return log;
}

inline constexpr plat::Rgb kGreen{0, 255, 0}, kYellow{255, 255, 0}, kRed{255, 0, 0}, kWhite{255, 255, 255},
    kBlack{0, 0, 0}, kMagenta{255, 0, 255};
