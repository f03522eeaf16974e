// Flat shapes drawn as triangles on a Renderer: rectangles, rounded panels and buttons, circles
// and thick lines. The screens the runners lay over the game (the advertising stand-in, the pause
// menu) draw with these.
#pragma once
#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "platform/platform.h"

namespace plat {

// The colours of the screens laid over the game, the game's own: the tiles' blue, the Play
// plate's green, the accent yellow and orange, a quiet grey and the night-blue of the panels.
inline constexpr Rgb kBlue{0x00, 0x80, 0xFF};
inline constexpr Rgb kGreen{0x00, 0xFF, 0x00};
inline constexpr Rgb kYellow{0xFF, 0xFF, 0x00};
inline constexpr Rgb kOrange{0xFF, 0xA0, 0x40};
inline constexpr Rgb kRed{0xFF, 0x40, 0x40};
inline constexpr Rgb kWhite{0xFF, 0xFF, 0xFF};
inline constexpr Rgb kGrey{0x90, 0x90, 0xA8};
inline constexpr Rgb kNight{0x08, 0x08, 0x20};
inline constexpr Rgb kBlack{0, 0, 0};

// A rectangle of the 720 x 1280 screen; the drawing and the touches agree on it.
struct Box {
    float x0, y0, x1, y1;
    bool contains(float x, float y) const { return x >= x0 && x < x1 && y >= y0 && y < y1; }
    float cx() const { return (x0 + x1) / 2; }
    float cy() const { return (y0 + y1) / 2; }
};

// Flat shapes as triangles.
class Shapes {
public:
    explicit Shapes(Renderer& r) : r_(r) {}
    void rect(Box b, Rgb c, float a) {
        quad(b.x0, b.y0, b.x1, b.y0, b.x1, b.y1, b.x0, b.y1, c, a);
        flush();
    }
    // A rectangle with rounded corners, filled, or as an outline `width` thick.
    void rounded(Box b, float radius, Rgb c, float a, float width = 0) {
        const std::vector<std::pair<float, float>> outer = outline(b, radius);
        if (width <= 0) {
            const float cx = (b.x0 + b.x1) / 2, cy = (b.y0 + b.y1) / 2;
            for (size_t i = 0; i < outer.size(); ++i) {
                const auto& p = outer[i];
                const auto& q = outer[(i + 1) % outer.size()];
                tri(cx, cy, p.first, p.second, q.first, q.second, c, a);
            }
        } else {
            const Box in{b.x0 + width, b.y0 + width, b.x1 - width, b.y1 - width};
            const std::vector<std::pair<float, float>> inner = outline(in, std::max(radius - width, 0.0f));
            for (size_t i = 0; i < outer.size(); ++i) {
                const size_t j = (i + 1) % outer.size();
                quad(outer[i].first, outer[i].second, outer[j].first, outer[j].second, inner[j].first,
                     inner[j].second, inner[i].first, inner[i].second, c, a);
            }
        }
        flush();
    }
    void circle(float x, float y, float radius, Rgb c, float a, float width = 0) {
        rounded({x - radius, y - radius, x + radius, y + radius}, radius, c, a, width);
    }
    // A line `width` thick from (x0, y0) to (x1, y1).
    void line(float x0, float y0, float x1, float y1, float width, Rgb c, float a) {
        const float len = std::hypot(x1 - x0, y1 - y0);
        if (len <= 0) return;
        const float nx = -(y1 - y0) / len * width / 2, ny = (x1 - x0) / len * width / 2;
        quad(x0 + nx, y0 + ny, x1 + nx, y1 + ny, x1 - nx, y1 - ny, x0 - nx, y0 - ny, c, a);
        flush();
    }

private:
    static std::vector<std::pair<float, float>> outline(Box b, float radius) {
        constexpr int kSteps = 6;  // per quarter turn
        radius = std::min({radius, (b.x1 - b.x0) / 2, (b.y1 - b.y0) / 2});
        const float corners[4][2] = {{b.x1 - radius, b.y0 + radius},
                                     {b.x1 - radius, b.y1 - radius},
                                     {b.x0 + radius, b.y1 - radius},
                                     {b.x0 + radius, b.y0 + radius}};
        std::vector<std::pair<float, float>> pts;
        for (int k = 0; k < 4; ++k)
            for (int s = 0; s <= kSteps; ++s) {
                const float angle = (-90 + 90 * k + 90.0f * s / kSteps) * 3.14159265f / 180;
                pts.emplace_back(corners[k][0] + radius * std::cos(angle), corners[k][1] + radius * std::sin(angle));
            }
        return pts;
    }
    void tri(float ax, float ay, float bx, float by, float cx, float cy, Rgb c, float a) {
        v_.push_back({ax, ay, c, a});
        v_.push_back({bx, by, c, a});
        v_.push_back({cx, cy, c, a});
    }
    void quad(float ax, float ay, float bx, float by, float cx, float cy, float dx, float dy, Rgb c, float a) {
        tri(ax, ay, bx, by, cx, cy, c, a);
        tri(ax, ay, cx, cy, dx, dy, c, a);
    }
    void flush() {
        r_.draw_triangles(v_);
        v_.clear();
    }
    Renderer& r_;
    std::vector<Vertex> v_;
};


}  // namespace plat
