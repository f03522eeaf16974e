// The browser build's drawing turns every sprite into two triangles: their corners must land
// where the window's renderer puts the same sprite, turned, flipped and tinted the same way.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "platform/sprite_batch.h"

using plat::BatchVertex;
using plat::SpriteBatch;

namespace {

struct Point {
    float x, y;
};

// The four distinct corners of the one quad in the batch, in the order drawn: top-left,
// top-right, bottom-right, bottom-left of the unturned picture.
std::vector<BatchVertex> corners(const SpriteBatch& b) {
    const auto& v = b.vertices();
    EXPECT_EQ(v.size(), 6u);
    if (v.size() != 6) return {};
    return {v[0], v[1], v[2], v[5]};
}

TEST(SpriteBatch, CornersTurnCounterClockwiseAroundThePivot) {
    struct Case {
        double angle;
        float px, py;
        Point top_left, top_right, bottom_right;
    };
    // A 100 x 50 sprite drawn at (200, 300).
    const Case cases[] = {
        {0, 50, 25, {200, 300}, {300, 300}, {300, 350}},
        // A quarter turn counter-clockwise around its centre (250, 325): the top edge becomes
        // the left edge, running upwards from the bottom.
        {90, 50, 25, {225, 375}, {225, 275}, {275, 275}},
        {180, 50, 25, {300, 350}, {200, 350}, {200, 300}},
        {-90, 50, 25, {275, 275}, {275, 375}, {225, 375}},
        // Around its top-left corner: that corner stays put.
        {90, 0, 0, {200, 300}, {200, 200}, {250, 200}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "angle " << c.angle << " pivot " << c.px << "," << c.py);
        SpriteBatch b;
        b.sprite(3, 100, 50, 0, 0, 100, 50, 200, 300, 100, 50, c.px, c.py, c.angle, false, false, {}, 1, false);
        const auto k = corners(b);
        ASSERT_EQ(k.size(), 4u);
        const Point want[3] = {c.top_left, c.top_right, c.bottom_right};
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(k[size_t(i)].x, want[i].x, 1e-3) << "corner " << i;
            EXPECT_NEAR(k[size_t(i)].y, want[i].y, 1e-3) << "corner " << i;
        }
    }
}

TEST(SpriteBatch, SourceRectangleFlipsTintAlphaAndSilhouette) {
    SpriteBatch b;
    // Frame 2 of a 4-frame strip of 32 x 16 frames (texture 128 x 16), flipped both ways.
    b.sprite(1, 128, 16, 64, 0, 32, 16, 0, 0, 32, 16, 0, 0, 0, true, true, {255, 128, 0}, 0.5f, true);
    const auto k = corners(b);
    ASSERT_EQ(k.size(), 4u);
    EXPECT_FLOAT_EQ(k[0].u, 0.75f);  // flipped: the left corner shows the frame's right edge
    EXPECT_FLOAT_EQ(k[1].u, 0.5f);
    EXPECT_FLOAT_EQ(k[0].v, 1.0f);
    EXPECT_FLOAT_EQ(k[2].v, 0.0f);
    for (const BatchVertex& v : k) {
        EXPECT_FLOAT_EQ(v.r, 1.0f);
        EXPECT_FLOAT_EQ(v.g, 128 / 255.0f);
        EXPECT_FLOAT_EQ(v.b, 0.0f);
        EXPECT_FLOAT_EQ(v.a, 128 / 255.0f) << "alpha in the window's byte steps";
        EXPECT_FLOAT_EQ(v.white, 1.0f);
    }
}

TEST(SpriteBatch, NothingForNoAlphaRunsSplitOnlyWhereTheTextureChanges) {
    SpriteBatch b;
    for (float a : {0.0f, -1.0f, NAN, 0.001f}) b.sprite(1, 8, 8, 0, 0, 8, 8, 0, 0, 8, 8, 0, 0, 0, false, false, {}, a, false);
    EXPECT_TRUE(b.vertices().empty()) << "0.001 rounds to no alpha at all, as in the window";
    b.sprite(1, 8, 8, 0, 0, 8, 8, 0, 0, 8, 8, 0, 0, 0, false, false, {}, 1, false);
    b.sprite(1, 8, 8, 0, 0, 8, 8, 9, 9, 8, 8, 0, 0, 0, false, false, {}, 1, true);
    const std::vector<plat::Vertex> tri = {{0, 0, {}, 1}, {1, 0, {}, 1}, {0, 1, {}, 1}, {5, 5, {}, 1}};
    b.triangles(0, tri);  // the fourth vertex makes no triangle
    b.sprite(1, 8, 8, 0, 0, 8, 8, 0, 0, 8, 8, 0, 0, 0, false, false, {}, 1, false);
    ASSERT_EQ(b.batches().size(), 3u);
    EXPECT_EQ(b.batches()[0].texture, 1);
    EXPECT_EQ(b.batches()[0].count, 12u) << "a sprite and its silhouette share a run";
    EXPECT_EQ(b.batches()[1].texture, 0);
    EXPECT_EQ(b.batches()[1].first, 12u);
    EXPECT_EQ(b.batches()[1].count, 3u);
    EXPECT_EQ(b.batches()[2].first, 15u);
    EXPECT_EQ(b.vertices().size(), 21u);
    b.clear();
    EXPECT_TRUE(b.batches().empty());
    EXPECT_TRUE(b.vertices().empty());
}

}  // namespace
