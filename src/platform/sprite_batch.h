// Drawing gathered into runs: every sprite, text and triangle becomes triangles in one vertex
// list, cut into runs that share a texture, each run drawn in one call (the browser hands the
// whole frame to the page at its end; the window and the software renderer draw each run with
// one geometry call). Free of any machine, so it is tested like the rest.
#pragma once
#include <cstdint>
#include <vector>

#include "platform/platform.h"

namespace plat {

// One corner: screen point, texture point (0..1), colour and alpha (0..1), and `white` 1 for
// the flat white silhouette (the texture's alpha with every colour white), else 0.
struct BatchVertex {
    float x, y, u, v, r, g, b, a, white;
};

// A run of vertices drawn with one texture. A texture here is whatever number the user binds
// for it (the window keys a texture's silhouette apart from the texture itself).
struct Batch {
    int32_t texture;
    uint32_t first, count;
};

class SpriteBatch {
public:
    void clear();
    // A texture's source rectangle (texture pixels; the texture is tex_w x tex_h) into the
    // destination rectangle at (dx, dy), size (dw, dh), turned by angle_deg counter-clockwise
    // around (dx + px, dy + py), flipped as asked; tinted, with alpha. Nothing for alpha 0.
    void sprite(int texture, int tex_w, int tex_h, int sx, int sy, int sw, int sh, float dx, float dy,
                float dw, float dh, float px, float py, double angle_deg, bool flip_x, bool flip_y,
                Rgb tint, float alpha, bool white);
    // Filled triangles in flat colour (three vertices each; a last one or two left over are
    // dropped), drawn with a plain white texture.
    void triangles(int white_texture, const std::vector<Vertex>& vertices);

    const std::vector<BatchVertex>& vertices() const { return vertices_; }
    const std::vector<Batch>& batches() const { return batches_; }

private:
    void add(int texture, const BatchVertex& v);
    std::vector<BatchVertex> vertices_;
    std::vector<Batch> batches_;
};

}  // namespace plat
