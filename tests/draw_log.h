// A renderer that keeps what draw handlers put on screen instead of pixels, for tests of what
// a kind draws and in which order.
#pragma once
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "engine/world.h"
#include "platform/platform.h"

struct DrawLog : plat::Renderer {
    struct Quad {
        int texture, frame;
        float x, y;  // where the sprite's origin lands
        double angle;
        plat::Rgb tint;
        float alpha;
        bool white;
    };
    struct Shape {
        float left, top, right, bottom;
        plat::Rgb color;
        float alpha;
    };
    // Every call in order: a quad (index into quads) or a shape (index into shapes).
    struct Call {
        bool shape;
        size_t index;
    };
    std::vector<Quad> quads;
    std::vector<Shape> shapes;
    std::vector<Call> calls;

    int load_texture(const std::string&) override { return -1; }
    int load_font(const std::string&, int) override { return -1; }
    void begin_frame(plat::Rgb) override {}
    void draw_texture(int texture, int sx, int, int sw, int, float dx, float dy, float, float, float px,
                      float py, double angle, bool, bool, plat::Rgb tint, float alpha, bool white) override {
        calls.push_back({false, quads.size()});
        quads.push_back({texture, sw ? sx / sw : 0, dx + px, dy + py, angle, tint, alpha, white});
    }
    void draw_triangles(const std::vector<plat::Vertex>& v) override {
        Shape s{v[0].x, v[0].y, v[0].x, v[0].y, v[0].color, v[0].alpha};
        for (const plat::Vertex& p : v) {
            s.left = std::min(s.left, p.x);
            s.right = std::max(s.right, p.x);
            s.top = std::min(s.top, p.y);
            s.bottom = std::max(s.bottom, p.y);
        }
        calls.push_back({true, shapes.size()});
        shapes.push_back(s);
    }
    void draw_text(int, const std::string&, float, float, plat::HAlign, plat::VAlign, plat::Rgb, float) override {}
    void text_size(int, const std::string&, int* w, int* h) override { *w = *h = 0; }
    void end_frame() override {}
    bool save_png(const std::string&) override { return false; }
};

// What `f` draws in the world, with the camera at the origin.
inline DrawLog draw_log_of(eng::World& w, const std::function<void()>& f) {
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
