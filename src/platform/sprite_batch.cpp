/*
 * Turns sprites and triangles into one flat vertex list plus the runs that index it. Both drawing
 * calls end in add(), which alone decides where a run starts, so the runs cover the list in order
 * without gaps. Nothing is drawn here: the lists grow until clear() empties both together.
 */
#include "platform/sprite_batch.h"

#include <cmath>

namespace plat {

void SpriteBatch::clear() {
    vertices_.clear();
    batches_.clear();
}

void SpriteBatch::add(int texture, const BatchVertex& v) {
    // Only the last run is compared, so textures A, B, A give three runs; merging the two As would
    // change what overlaps what. `first` must be read before the push below.
    if (batches_.empty() || batches_.back().texture != texture)
        batches_.push_back(Batch{texture, uint32_t(vertices_.size()), 0});
    vertices_.push_back(v);
    ++batches_.back().count;
}

void SpriteBatch::sprite(int texture, int tex_w, int tex_h, int sx, int sy, int sw, int sh, float dx,
                         float dy, float dw, float dh, float px, float py, double angle_deg, bool flip_x,
                         bool flip_y, Rgb tint, float alpha, bool white) {
    const uint8_t a = alpha_byte(alpha);
    if (a == 0 || tex_w <= 0 || tex_h <= 0) return;
    float u0 = float(sx) / float(tex_w), u1 = float(sx + sw) / float(tex_w);
    float v0 = float(sy) / float(tex_h), v1 = float(sy + sh) / float(tex_h);
    // Swapping texture edges mirrors the picture inside its rectangle; the corners and turning
    // point stay put.
    if (flip_x) std::swap(u0, u1);
    if (flip_y) std::swap(v0, v1);
    // Corners around the turning point. The game turns counter-clockwise on a y-down screen,
    // which is a turn by -angle in the screen's own (clockwise) sense.
    const double t = -angle_deg * 3.14159265358979323846 / 180.0;
    const float c = angle_deg == 0 ? 1.0f : float(std::cos(t));
    const float s = angle_deg == 0 ? 0.0f : float(std::sin(t));
    const float cx = dx + px, cy = dy + py;
    struct Corner {
        float x, y, u, v;
    };
    const Corner corners[4] = {{-px, -py, u0, v0}, {dw - px, -py, u1, v0},
                               {dw - px, dh - py, u1, v1}, {-px, dh - py, u0, v1}};
    BatchVertex out[4];
    for (int i = 0; i < 4; ++i) {
        const Corner& k = corners[i];
        // At 90 degrees c is 0 and s is -1, so a corner 10 right of the turning point lands 10
        // above it.
        out[i] = BatchVertex{cx + k.x * c - k.y * s, cy + k.x * s + k.y * c, k.u, k.v,
                             tint.r / 255.0f, tint.g / 255.0f, tint.b / 255.0f, a / 255.0f,
                             white ? 1.0f : 0.0f};
    }
    // Two triangles sharing the 0-2 diagonal, six vertices a sprite.
    for (int i : {0, 1, 2, 0, 2, 3}) add(texture, out[i]);
}

void SpriteBatch::triangles(int white_texture, const std::vector<Vertex>& vertices) {
    const size_t n = vertices.size() - vertices.size() % 3;
    for (size_t i = 0; i < n; ++i) {
        const Vertex& v = vertices[i];
        add(white_texture, BatchVertex{v.x, v.y, 0.5f, 0.5f, v.color.r / 255.0f, v.color.g / 255.0f,
                                       v.color.b / 255.0f, alpha_byte(v.alpha) / 255.0f, 0.0f});
    }
}

}  // namespace plat
