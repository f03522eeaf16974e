// A renderer that keeps what a draw handler puts on screen instead of making pixels, so that
// tests can check sprites, shapes and texts by place, tint and size.
#pragma once
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "engine/world.h"
#include "platform/platform.h"

// Colours to compare tints with.
constexpr plat::Rgb kGreen{0, 255, 0}, kDarkGreen{0, 128, 0}, kYellow{255, 255, 0}, kRed{255, 0, 0},
    kCyan{0, 255, 255}, kMagenta{255, 0, 255}, kWhite{255, 255, 255}, kBlack{0, 0, 0};

struct DrawLog : plat::Renderer {
    struct Quad {
        int texture, frame;
        float x, y;  // where the sprite's origin lands
        double angle;
        plat::Rgb tint;
        float alpha;
        bool white;
        float w, h;            // drawn size
        float xscale, yscale;  // drawn size over the frame's size
        bool flip_x;           // mirrored left to right
    };
    struct Shape {
        float left, top, right, bottom;
        plat::Rgb color;
        float alpha;
    };
    struct Text {
        int font;
        std::string text;
        float x, y;
        plat::HAlign h;
        plat::VAlign v;
        plat::Rgb color;
        float alpha;
    };
    // Every sprite and shape in the order drawn: a quad (index into quads) or a shape.
    struct Call {
        bool shape;
        size_t index;
    };
    std::vector<Quad> quads;
    std::vector<Shape> shapes;
    std::vector<Text> texts;
    std::vector<Call> calls;

    // The first text that reads exactly s, or null.
    const Text* text(const std::string& s) const {
        for (const Text& t : texts)
            if (t.text == s) return &t;
        return nullptr;
    }

    int load_texture(const std::string&) override { return -1; }
    int load_font(const std::string&, int) override { return -1; }
    void begin_frame(plat::Rgb) override {}
    void draw_texture(int texture, int sx, int, int sw, int sh, float dx, float dy, float dw, float dh, float px,
                      float py, double angle, bool flip_x, bool, plat::Rgb tint, float alpha, bool white) override {
        calls.push_back({false, quads.size()});
        quads.push_back({texture, sw ? sx / sw : 0, dx + px, dy + py, angle, tint, alpha, white, dw, dh,
                         sw ? dw / float(sw) : 0, sh ? dh / float(sh) : 0, flip_x});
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
    void draw_text(int font, const std::string& s, float x, float y, plat::HAlign h, plat::VAlign v,
                   plat::Rgb color, float alpha) override {
        texts.push_back({font, s, x, y, h, v, color, alpha});
    }
    void text_size(int, const std::string&, int* w, int* h) override { *w = *h = 0; }
    void end_frame() override {}
    bool save_png(const std::string&) override { return false; }
};

// What `f` draws in the world, with the camera at the origin. Sprites and texts show only in a
// game started with pixels (textures and fonts are loaded then).
inline DrawLog drawn(eng::World& w, const std::function<void()>& f) {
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

// An entity's turn in the draw pass of a frame that makes pixels: its animate(), then what its
// draw() puts on screen.
inline DrawLog drawn_turn(eng::World& w, eng::Entity& e) {
    e.animate();
    return drawn(w, [&] { e.draw(); });
}
