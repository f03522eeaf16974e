// The SDL software renderer drawn for real and read back pixel by pixel (no display needed), the
// letterbox, and the window input built from synthetic SDL events.
#include <SDL.h>
#include <SDL_image.h>
#include <SDL_mixer.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "dummy_audio.h"
#include "platform/sdl/sdl_renderer.h"
#include "platform/sdl/sdl_window.h"
#include "hidden_display.h"
#include "png_image.h"
#include "temp_dir.h"

namespace fs = std::filesystem;
using plat::HAlign;
using plat::Rgb;
using plat::VAlign;

namespace {

// The font the game ships, so that no text test depends on what the machine has installed.
const std::string kFont = std::string(ZENTRIX_ASSET_DIR) + "/fonts/Play-Bold.ttf";
const Rgb kBack{10, 20, 30};

// An 8 x 8 design of cells, each cell 2 x 2 texels (so filtering inside a cell changes nothing):
// a transparent border around yellow, with the top-left inner cell (1, 1) blue.
std::string write_marked_png(const fs::path& dir) {
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 16, 16, 32, SDL_PIXELFORMAT_ARGB8888);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            const int cx = x / 2, cy = y / 2;
            uint32_t p = 0x00000000u;
            if (cx > 0 && cy > 0 && cx < 7 && cy < 7) p = 0xFFFFFF00u;
            if (cx == 1 && cy == 1) p = 0xFF0000FFu;
            reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(s->pixels) + y * s->pitch)[x] = p;
        }
    const std::string path = (dir / "marked.png").string();
    IMG_SavePNG(s, path.c_str());
    SDL_FreeSurface(s);
    return path;
}

class SoftwareRenderer : public ::testing::Test {
protected:
    HiddenDisplay hidden_display;  // nothing here may need one
    void SetUp() override {
        r = plat::make_software_renderer();
        ASSERT_NE(r, nullptr) << SDL_GetError();
    }
    void TearDown() override {
        r.reset();
    }
    // Draws one frame with `draw` and loads it back from the saved PNG.
    template <class F>
    std::unique_ptr<Image> frame(F&& draw) {
        r->begin_frame(kBack);
        draw();
        r->end_frame();
        const std::string png = (dir.path / "frame.png").string();
        EXPECT_TRUE(r->save_png(png));
        auto img = std::make_unique<Image>(png);
        EXPECT_NE(img->s, nullptr);
        if (img->s) {
            EXPECT_EQ(img->s->w, 720);
            EXPECT_EQ(img->s->h, 1280);
        }
        return img;
    }
    TempDir dir{"zentrix_sdl_"};
    std::unique_ptr<plat::SdlRenderer> r;
};

struct Probe {
    int x, y;
    Rgb want;
};

struct SpriteCase {
    const char* name;
    float px, py;
    double angle;
    bool flip_x, flip_y;
    Rgb tint;
    float alpha;
    bool silhouette;
    std::vector<Probe> probes;
};

// The 8 x 8 cells are drawn 10 pixels each at (100, 100): cell (i, j) covers screen pixels
// 100 + 10i .. 109 + 10i, so its centre is at 105 + 10i. The blue marker sits at (115, 115) when
// untouched; the inner yellow spans 110..169.
TEST_F(SoftwareRenderer, SpritesTintTurnFlipAndFlash) {
    const int tex = r->load_texture(write_marked_png(dir.path));
    ASSERT_GE(tex, 0);
    const Rgb yellow{255, 255, 0}, blue{0, 0, 255}, white{255, 255, 255};
    const std::vector<SpriteCase> cases = {
        {"plain", 40, 40, 0, false, false, white, 1, false,
         {{115, 115, blue}, {135, 135, yellow}, {165, 115, yellow}, {105, 105, kBack}, {190, 140, kBack}}},
        {"tinted", 40, 40, 0, false, false, {255, 128, 255}, 1, false,
         {{115, 115, blue}, {135, 135, {255, 128, 0}}, {165, 165, {255, 128, 0}}}},
        // Counter-clockwise on screen: the top-left corner goes to the bottom-left.
        {"turned 90 ccw", 40, 40, 90, false, false, white, 1, false,
         {{115, 165, blue}, {115, 115, yellow}, {165, 165, yellow}, {165, 115, yellow}}},
        {"turned 90 cw", 40, 40, -90, false, false, white, 1, false,
         {{165, 115, blue}, {115, 115, yellow}, {115, 165, yellow}}},
        {"turned 180", 40, 40, 180, false, false, white, 1, false,
         {{165, 165, blue}, {115, 115, yellow}}},
        // Mirrored first, then turned: left-right mirror puts the marker top-right, the turn
        // takes top-right to top-left.
        {"mirrored and turned 90 ccw", 40, 40, 90, true, false, white, 1, false,
         {{115, 115, blue}, {115, 165, yellow}, {165, 115, yellow}}},
        {"mirrored left-right", 40, 40, 0, true, false, white, 1, false,
         {{165, 115, blue}, {115, 115, yellow}}},
        {"mirrored top-bottom", 40, 40, 0, false, true, white, 1, false,
         {{115, 165, blue}, {115, 115, yellow}}},
        // Turned about the top-left corner of the rectangle: it swings up above y = 100.
        {"turned 90 ccw about the corner", 0, 0, 90, false, false, white, 1, false,
         {{115, 85, blue}, {135, 50, yellow}, {135, 135, kBack}}},
        {"half transparent", 40, 40, 0, false, false, white, 0.5f, false,
         {{135, 135, {133, 138, 15}}, {105, 105, kBack}}},
        {"silhouette", 40, 40, 0, false, false, white, 1, true,
         {{115, 115, white}, {135, 135, white}, {105, 105, kBack}, {190, 140, kBack}}},
        {"red silhouette turned", 40, 40, 90, false, false, {255, 0, 0}, 1, true,
         {{115, 165, {255, 0, 0}}, {135, 135, {255, 0, 0}}, {105, 105, kBack}}},
        {"invisible", 40, 40, 0, false, false, white, 0, false, {{135, 135, kBack}}},
    };
    for (const SpriteCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto img = frame([&] {
            r->draw_texture(tex, 0, 0, 16, 16, 100, 100, 80, 80, c.px, c.py, c.angle, c.flip_x,
                            c.flip_y, c.tint, c.alpha, c.silhouette);
        });
        ASSERT_NE(img->s, nullptr);
        for (const Probe& p : c.probes)
            EXPECT_TRUE(near(img->at(p.x, p.y), p.want, 3))
                << "at (" << p.x << "," << p.y << ") got " << str(img->at(p.x, p.y)) << " want "
                << str(p.want);
    }
}

// A sprite's white copy is made when it first flashes, once, and flashes as the sprite's shape.
TEST_F(SoftwareRenderer, ASilhouetteIsMadeOnlyForASpriteDrawnWhite) {
    const int a = r->load_texture(write_marked_png(dir.path));
    const int b = r->load_texture(write_marked_png(dir.path));
    ASSERT_GE(a, 0);
    ASSERT_GE(b, 0);
    EXPECT_EQ(r->silhouettes_made(), 0u) << "loading makes none";
    const Rgb white{255, 255, 255};
    struct Step {
        int texture;
        bool silhouette;
        size_t made;
    };
    const Step steps[] = {{a, false, 0}, {b, false, 0}, {a, true, 1}, {a, true, 1}, {b, false, 1}, {b, true, 2}};
    for (const Step& st : steps) {
        auto img = frame([&] {
            r->draw_texture(st.texture, 0, 0, 16, 16, 100, 100, 80, 80, 40, 40, 0, false, false, white, 1,
                            st.silhouette);
        });
        EXPECT_EQ(r->silhouettes_made(), st.made) << st.texture << (st.silhouette ? " white" : "");
        // The marker cell is blue in the sprite and white in its silhouette.
        const Rgb want = st.silhouette ? white : Rgb{0, 0, 255};
        EXPECT_EQ(img->at(115, 115), want);
    }
}

TEST_F(SoftwareRenderer, SourceRectanglePicksOneFrameOfAStrip) {
    const int tex = r->load_texture(write_marked_png(dir.path));
    ASSERT_GE(tex, 0);
    // Only cells 1..2 across and down (the marker and its yellow neighbours), 20 pixels a cell.
    auto img = frame([&] {
        r->draw_texture(tex, 2, 2, 4, 4, 300, 300, 40, 40, 0, 0, 0, false, false, {255, 255, 255},
                        1, false);
    });
    ASSERT_NE(img->s, nullptr);
    EXPECT_TRUE(near(img->at(310, 310), {0, 0, 255}, 3)) << str(img->at(310, 310));
    EXPECT_TRUE(near(img->at(330, 330), {255, 255, 0}, 3)) << str(img->at(330, 330));
    EXPECT_TRUE(near(img->at(330, 310), {255, 255, 0}, 3)) << str(img->at(330, 310));
    EXPECT_TRUE(near(img->at(345, 320), kBack, 0)) << str(img->at(345, 320));
}

TEST_F(SoftwareRenderer, LoadFailuresGiveMinusOne) {
    EXPECT_EQ(r->load_texture((dir.path / "missing.png").string()), -1);
    EXPECT_EQ(r->load_font((dir.path / "missing.ttf").string(), 20), -1);
}

struct Box {
    int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;  // inclusive
    bool empty() const { return right < 0; }
};

// Pixels clearly of the text colour (on the black background).
Box ink_box(const Image& img, Rgb* brightest) {
    Box b;
    int best = -1;
    for (int y = 0; y < img.s->h; ++y)
        for (int x = 0; x < img.s->w; ++x) {
            const Rgb c = img.at(x, y);
            if (c.r + c.g + c.b < 60) continue;
            b.left = std::min(b.left, x);
            b.right = std::max(b.right, x);
            b.top = std::min(b.top, y);
            b.bottom = std::max(b.bottom, y);
            if (c.r + c.g + c.b > best) {
                best = c.r + c.g + c.b;
                *brightest = c;
            }
        }
    return b;
}

struct TextCase {
    HAlign h;
    VAlign v;
};

TEST_F(SoftwareRenderer, TextIsPlacedByItsAlignmentInItsColour) {
    ASSERT_TRUE(fs::exists(kFont)) << "the game's font is missing: " << kFont;
    const int font = r->load_font(kFont, 40);
    ASSERT_GE(font, 0);
    const std::string text = "MWM";
    int w = 0, h = 0;
    r->text_size(font, text, &w, &h);
    ASSERT_GT(w, 40);
    ASSERT_GT(h, 20);
    const float x = 360, y = 640;
    const Rgb orange{255, 160, 0};
    const std::vector<TextCase> cases = {
        {HAlign::Left, VAlign::Top},     {HAlign::Center, VAlign::Top},
        {HAlign::Right, VAlign::Top},    {HAlign::Left, VAlign::Middle},
        {HAlign::Center, VAlign::Middle}, {HAlign::Right, VAlign::Bottom},
        {HAlign::Center, VAlign::Bottom},
    };
    for (const TextCase& c : cases) {
        SCOPED_TRACE("halign " + std::to_string(int(c.h)) + " valign " + std::to_string(int(c.v)));
        r->begin_frame({0, 0, 0});
        r->draw_text(font, text, x, y, c.h, c.v, orange, 1);
        r->end_frame();
        const std::string png = (dir.path / "text.png").string();
        ASSERT_TRUE(r->save_png(png));
        Image img(png);
        ASSERT_NE(img.s, nullptr);
        Rgb ink{};
        const Box b = ink_box(img, &ink);
        ASSERT_FALSE(b.empty());
        EXPECT_TRUE(near(ink, orange, 8)) << str(ink);
        // The inked part lies in the text's box and nearly fills its width.
        EXPECT_GE(b.right - b.left + 1, w - 8);
        EXPECT_LE(b.right - b.left + 1, w);
        switch (c.h) {
            case HAlign::Left:
                EXPECT_GE(b.left, 360);
                EXPECT_LE(b.left, 366);
                break;
            case HAlign::Center:
                EXPECT_NEAR((b.left + b.right + 1) / 2.0, 360, 4);
                break;
            case HAlign::Right:
                EXPECT_LE(b.right, 359);
                EXPECT_GE(b.right, 353);
                break;
        }
        const int top = c.v == VAlign::Top ? 640 : c.v == VAlign::Middle ? 640 - h / 2 : 640 - h;
        EXPECT_GE(b.top, top - 1);
        EXPECT_LE(b.bottom, top + h);
        // Capitals fill most of the line: the ink starts in the upper half of the line box.
        EXPECT_LT(b.top, top + h / 2);
    }
}

TEST_F(SoftwareRenderer, FadedTextIsDarkerAndTransparentTextIsAbsent) {
    ASSERT_TRUE(fs::exists(kFont)) << "the game's font is missing: " << kFont;
    const int font = r->load_font(kFont, 40);
    ASSERT_GE(font, 0);
    for (float alpha : {1.0f, 0.5f, 0.0f}) {
        SCOPED_TRACE(alpha);
        r->begin_frame({0, 0, 0});
        r->draw_text(font, "HH", 100, 100, HAlign::Left, VAlign::Top, {0, 200, 255}, alpha);
        r->end_frame();
        const std::string png = (dir.path / "fade.png").string();
        ASSERT_TRUE(r->save_png(png));
        Image img(png);
        Rgb ink{};
        const Box b = ink_box(img, &ink);
        if (alpha == 0) {
            EXPECT_TRUE(b.empty());
            continue;
        }
        ASSERT_FALSE(b.empty());
        EXPECT_TRUE(near(ink, {0, uint8_t(200 * alpha), uint8_t(255 * alpha)}, 4)) << str(ink);
    }
}

TEST_F(SoftwareRenderer, TextCacheForgetsTextsNoLongerDrawn) {
    ASSERT_TRUE(fs::exists(kFont)) << "the game's font is missing: " << kFont;
    const int font = r->load_font(kFont, 24);
    ASSERT_GE(font, 0);
    const auto run = [&](int frames, bool score_too) {
        for (int i = 0; i < frames; ++i) {
            r->begin_frame({0, 0, 0});
            r->draw_text(font, "PAUSE", 10, 10, HAlign::Left, VAlign::Top, {255, 255, 255}, 1);
            if (score_too)
                r->draw_text(font, std::to_string(i), 10, 60, HAlign::Left, VAlign::Top,
                             {255, 255, 255}, 1);
            r->end_frame();
        }
    };
    run(10, true);
    EXPECT_EQ(r->cached_texts(), 11u);  // "PAUSE" once, ten scores
    run(200, false);
    EXPECT_EQ(r->cached_texts(), 1u);  // the scores went, the text still drawn stayed
    run(2000, true);
    EXPECT_LE(r->cached_texts(), 200u);  // bounded however many texts come and go
}

struct TriCase {
    const char* name;
    std::vector<plat::Vertex> v;
    std::vector<Probe> probes;
};

TEST_F(SoftwareRenderer, TrianglesFillWithBlendedVertexColours) {
    const Rgb blue{0, 0, 255}, red{255, 0, 0};
    const std::vector<TriCase> cases = {
        {"solid", {{100, 100, blue, 1}, {300, 100, blue, 1}, {100, 300, blue, 1}},
         {{150, 150, blue}, {110, 280, blue}, {280, 110, blue}, {250, 250, kBack}, {99, 150, kBack}}},
        {"half transparent", {{100, 100, red, 0.5f}, {300, 100, red, 0.5f}, {100, 300, red, 0.5f}},
         {{150, 150, {133, 10, 15}}}},
        // A quad red at the left, blue at the right: the middle mixes both.
        {"gradient quad",
         {{100, 500, red, 1}, {300, 500, blue, 1}, {300, 600, blue, 1},
          {100, 500, red, 1}, {300, 600, blue, 1}, {100, 600, red, 1}},
         {{102, 550, {250, 0, 5}}, {298, 550, {5, 0, 250}}, {200, 550, {128, 0, 128}}}},
        // A stray vertex beyond the last whole triangle is left out.
        {"stray vertex", {{100, 100, blue, 1}, {300, 100, blue, 1}, {100, 300, blue, 1},
                          {500, 500, red, 1}},
         {{150, 150, blue}}},
    };
    for (const TriCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto img = frame([&] { r->draw_triangles(c.v); });
        ASSERT_NE(img->s, nullptr);
        for (const Probe& p : c.probes)
            EXPECT_TRUE(near(img->at(p.x, p.y), p.want, 8))
                << "at (" << p.x << "," << p.y << ") got " << str(img->at(p.x, p.y)) << " want "
                << str(p.want);
    }
}

TEST_F(SoftwareRenderer, ScreenshotIsTheLastFinishedFrame) {
    const std::string png = (dir.path / "last.png").string();
    EXPECT_FALSE(r->save_png(png));  // nothing finished yet
    r->begin_frame({200, 0, 0});
    r->end_frame();
    // Half way through the next frame the screenshot still shows the red one.
    r->begin_frame({0, 200, 0});
    ASSERT_TRUE(r->save_png(png));
    EXPECT_TRUE(near(Image(png).at(360, 640), {200, 0, 0}, 0));
    r->end_frame();
    ASSERT_TRUE(r->save_png(png));
    EXPECT_TRUE(near(Image(png).at(360, 640), {0, 200, 0}, 0));
}

// Written in the background (the window's way), each screenshot is the frame that asked for it,
// however many frames are drawn before the file is written, and none is lost: more than can wait
// at once, all are on disk once the renderer is gone. One that cannot be written is told.
TEST_F(SoftwareRenderer, ScreenshotsInTheBackgroundAreTheFramesThatAskedAndNoneIsLost) {
    r->write_pngs_in_background(true);
    const int shots = int(plat::PngWriter::kMaxWaiting) + 3;
    auto colour = [](int i) { return Rgb{uint8_t(20 * i), uint8_t(200 - 20 * i), 77}; };
    auto path = [&](int i) { return (dir.path / ("shot_" + std::to_string(i) + ".png")).string(); };
    for (int i = 0; i < shots; ++i) {
        r->begin_frame(colour(i));
        r->end_frame();
        EXPECT_TRUE(r->save_png(path(i)));
        r->begin_frame({255, 255, 255});  // drawn before the picture can be written
        r->end_frame();
    }
    const std::string nowhere = (dir.path / "missing" / "shot.png").string();
    EXPECT_TRUE(r->save_png(nowhere)) << "handed over: the failure comes later";
    EXPECT_EQ(r->finish_pngs(), std::vector<std::string>{nowhere});
    EXPECT_TRUE(r->finish_pngs().empty()) << "told once";
    r->begin_frame(colour(shots));
    r->end_frame();
    EXPECT_TRUE(r->save_png(path(shots)));
    r.reset();  // the last one is written on the way out
    for (int i = 0; i <= shots; ++i) {
        const Image img(path(i));
        ASSERT_NE(img.s, nullptr) << path(i);
        EXPECT_TRUE(near(img.at(360, 640), colour(i), 0)) << i << ": " << str(img.at(360, 640));
    }
}

// The frame that takes a screenshot in the background goes on without waiting for the file: here
// the file is a pipe that nobody reads yet, so a renderer writing it at once would stand still
// (until, after 10 s, the test gives up and reads it to let it go).
TEST_F(SoftwareRenderer, ABackgroundScreenshotNeverHoldsUpTheFrame) {
    r->write_pngs_in_background(true);
    const std::string pipe = (dir.path / "pipe.png").string();
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    std::string bytes;
    auto read_pipe = [&] {
        if (FILE* in = std::fopen(pipe.c_str(), "rb")) {
            char buf[65536];
            for (size_t n; (n = std::fread(buf, 1, sizeof buf, in)) > 0;) bytes.append(buf, n);
            std::fclose(in);
        }
    };
    std::mutex m;
    std::condition_variable cv;
    bool returned = false, rescued = false;
    std::thread rescue([&] {
        std::unique_lock<std::mutex> lock(m);
        if (cv.wait_for(lock, std::chrono::seconds(10), [&] { return returned; })) return;
        rescued = true;
        lock.unlock();
        read_pipe();
    });
    r->begin_frame({0, 0, 210});
    r->end_frame();
    EXPECT_TRUE(r->save_png(pipe));
    {
        std::lock_guard<std::mutex> lock(m);
        returned = true;
    }
    cv.notify_all();
    rescue.join();
    EXPECT_FALSE(rescued) << "save_png waited for the file to be written";
    if (!rescued) read_pipe();
    EXPECT_TRUE(r->finish_pngs().empty());
    SDL_Surface* img = IMG_Load_RW(SDL_RWFromConstMem(bytes.data(), int(bytes.size())), 1);
    ASSERT_NE(img, nullptr) << bytes.size() << " bytes";
    EXPECT_EQ(img->w, 720);
    SDL_FreeSurface(img);
}

// The kept frame is a picture of its own: drawing over it later (even frames drawn since) leaves
// it as it was kept, and keeping again takes the newest finished frame.
TEST_F(SoftwareRenderer, TheLastFrameKeptIsAPictureToDrawUnderAnotherScreen) {
    EXPECT_EQ(r->keep_last_frame(), -1) << "nothing finished yet";
    r->begin_frame({200, 0, 0});
    r->end_frame();
    const int kept = r->keep_last_frame();
    ASSERT_GE(kept, 0);
    auto draw_kept = [&] {
        r->draw_texture(kept, 0, 0, 720, 1280, 0, 0, 720, 1280, 0, 0, 0, false, false, {255, 255, 255}, 1, false);
    };
    for (int i = 0; i < 2; ++i) {
        auto img = frame([&] {
            draw_kept();
            r->draw_triangles({{0, 0, {0, 0, 255}, 1}, {100, 0, {0, 0, 255}, 1}, {0, 100, {0, 0, 255}, 1}});
        });
        EXPECT_TRUE(near(img->at(360, 640), {200, 0, 0}, 0)) << str(img->at(360, 640));
        EXPECT_TRUE(near(img->at(10, 10), {0, 0, 255}, 0)) << str(img->at(10, 10));
    }
    r->begin_frame({0, 0, 90});
    r->end_frame();
    EXPECT_EQ(r->keep_last_frame(), kept) << "the same picture, its pixels replaced";
    auto img = frame(draw_kept);
    EXPECT_TRUE(near(img->at(360, 640), {0, 0, 90}, 0)) << str(img->at(360, 640));
}

struct BoxCase {
    int w, h;
    SDL_Rect want;
};

TEST(Letterbox, KeepsTheAspectAndCentres) {
    const std::vector<BoxCase> cases = {
        {720, 1280, {0, 0, 720, 1280}},   {1200, 800, {375, 0, 450, 800}},
        {1080, 1920, {0, 0, 1080, 1920}}, {1000, 3000, {0, 611, 1000, 1778}},
        {360, 640, {0, 0, 360, 640}},     {1921, 1080, {656, 0, 608, 1080}},
    };
    for (const BoxCase& c : cases) {
        const SDL_Rect b = plat::letterbox_rect(c.w, c.h);
        EXPECT_EQ(b.x, c.want.x) << c.w << "x" << c.h;
        EXPECT_EQ(b.y, c.want.y) << c.w << "x" << c.h;
        EXPECT_EQ(b.w, c.want.w) << c.w << "x" << c.h;
        EXPECT_EQ(b.h, c.want.h) << c.w << "x" << c.h;
    }
}

// ---- window input from synthetic events (no window needed)

SDL_Event mouse_button(bool down, int x, int y, uint8_t button = SDL_BUTTON_LEFT) {
    SDL_Event e{};
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.button = button;
    e.button.x = x;
    e.button.y = y;
    return e;
}
SDL_Event mouse_motion(int x, int y) {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.x = x;
    e.motion.y = y;
    return e;
}
SDL_Event touch(uint32_t type, SDL_FingerID id, float nx, float ny) {
    SDL_Event e{};
    e.type = type;
    e.tfinger.touchId = 1;
    e.tfinger.fingerId = id;
    e.tfinger.x = nx;
    e.tfinger.y = ny;
    return e;
}
SDL_Event key(bool down, SDL_Keycode k, bool repeat = false) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.keysym.sym = k;
    e.key.repeat = repeat ? 1 : 0;
    return e;
}

struct FingerSeen {
    bool down;
    float x, y;
};

// A landscape 1200 x 800 window: the game is the 450 x 800 column at x = 375 (scale 0.625).
plat::SdlInput landscape_input() {
    plat::SdlInput in;
    in.mapper().set(1200, 800, 1200, 800);
    return in;
}

TEST(SdlInput, MousePointsGoThroughTheLetterbox) {
    plat::SdlInput in = landscape_input();
    plat::InputFrame f;
    in.handle(mouse_button(true, 375 + 225, 400));
    in.finish(f);
    EXPECT_TRUE(f.finger_down);
    EXPECT_FLOAT_EQ(f.finger_x, 360);
    EXPECT_FLOAT_EQ(f.finger_y, 640);
    in.handle(mouse_motion(375 + 45, 80));
    in.finish(f);
    EXPECT_TRUE(f.finger_down);
    EXPECT_FLOAT_EQ(f.finger_x, 72);
    EXPECT_FLOAT_EQ(f.finger_y, 128);
    // Out on the black bar: held to the screen's edge.
    in.handle(mouse_button(false, 100, 400));
    in.finish(f);
    EXPECT_FALSE(f.finger_down);
    EXPECT_FLOAT_EQ(f.finger_x, 0);
    EXPECT_FLOAT_EQ(f.finger_y, 640);
    // Hovering without the button moves nothing; the last point stays.
    in.handle(mouse_motion(700, 700));
    in.finish(f);
    EXPECT_FALSE(f.finger_down);
    EXPECT_FLOAT_EQ(f.finger_x, 0);
}

TEST(SdlInput, HighDpiOutputMapsTheSame) {
    // 600 x 400 points drawn on 1200 x 800 pixels.
    plat::SdlInput in;
    in.mapper().set(600, 400, 1200, 800);
    plat::InputFrame f;
    in.handle(mouse_button(true, 300, 200));
    in.finish(f);
    EXPECT_FLOAT_EQ(f.finger_x, 360);
    EXPECT_FLOAT_EQ(f.finger_y, 640);
}

TEST(SdlInput, TapsInsideOneFrameAreSeenAsPressThenRelease) {
    struct Case {
        const char* name;
        std::vector<SDL_Event> events;  // all inside the first poll
        std::vector<FingerSeen> frames;  // what the following polls report
    };
    const float cx = 360, cy = 640;
    const std::vector<Case> cases = {
        {"mouse click", {mouse_button(true, 600, 400), mouse_button(false, 600, 400)},
         {{true, cx, cy}, {false, cx, cy}, {false, cx, cy}}},
        {"touch tap",
         {touch(SDL_FINGERDOWN, 7, 0.5f, 0.5f), touch(SDL_FINGERUP, 7, 0.5f, 0.5f)},
         {{true, cx, cy}, {false, cx, cy}, {false, cx, cy}}},
        {"two clicks",
         {mouse_button(true, 600, 400), mouse_button(false, 600, 400),
          mouse_button(true, 375, 0), mouse_button(false, 375, 0)},
         {{true, cx, cy}, {false, cx, cy}, {true, 0, 0}, {false, 0, 0}, {false, 0, 0}}},
        {"press and drag", {mouse_button(true, 600, 400), mouse_motion(375, 0)},
         {{true, 0, 0}, {true, 0, 0}}},
        {"right button ignored", {mouse_button(true, 600, 400, SDL_BUTTON_RIGHT)},
         {{false, 0, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        plat::SdlInput in = landscape_input();
        for (const SDL_Event& e : c.events) in.handle(e);
        for (size_t i = 0; i < c.frames.size(); ++i) {
            plat::InputFrame f;
            in.finish(f);
            EXPECT_EQ(f.finger_down, c.frames[i].down) << "poll " << i;
            EXPECT_FLOAT_EQ(f.finger_x, c.frames[i].x) << "poll " << i;
            EXPECT_FLOAT_EQ(f.finger_y, c.frames[i].y) << "poll " << i;
        }
    }
}

TEST(SdlInput, OnlyTheFirstFingerSteers) {
    plat::SdlInput in = landscape_input();
    plat::InputFrame f;
    in.handle(touch(SDL_FINGERDOWN, 1, 0.5f, 0.5f));
    in.handle(touch(SDL_FINGERDOWN, 2, 0.5f, 0.0f));
    in.handle(touch(SDL_FINGERMOTION, 2, 0.5f, 0.1f));
    in.finish(f);
    EXPECT_TRUE(f.finger_down);
    EXPECT_FLOAT_EQ(f.finger_y, 640);
    in.handle(touch(SDL_FINGERUP, 2, 0.5f, 0.1f));  // the second finger leaves: still held
    in.handle(mouse_button(true, 375, 0));          // the mouse cannot take over either
    in.finish(f);
    EXPECT_TRUE(f.finger_down);
    EXPECT_FLOAT_EQ(f.finger_y, 640);
    in.handle(touch(SDL_FINGERMOTION, 1, 0.5f, 0.25f));
    in.finish(f);
    EXPECT_FLOAT_EQ(f.finger_y, 320);
    in.handle(touch(SDL_FINGERUP, 1, 0.5f, 0.25f));
    in.finish(f);
    EXPECT_FALSE(f.finger_down);
    EXPECT_FLOAT_EQ(f.finger_y, 320);
}

TEST(SdlInput, KeysArePressedAndReleasedOncePerPoll) {
    using plat::Key;
    struct Case {
        const char* name;
        std::vector<SDL_Event> events;
        std::vector<Key> pressed, released;
    };
    const std::vector<Case> cases = {
        {"tap inside one frame", {key(true, SDLK_SPACE), key(false, SDLK_SPACE)}, {Key::Space},
         {Key::Space}},
        {"repeats ignored", {key(true, SDLK_UP), key(true, SDLK_UP, true), key(true, SDLK_UP, true)},
         {Key::Up}, {}},
        {"phone back is backspace", {key(true, SDLK_AC_BACK)}, {Key::Backspace}, {}},
        {"every game key",
         {key(true, SDLK_m), key(true, SDLK_h), key(true, SDLK_BACKSPACE), key(true, SDLK_DOWN),
          key(true, SDLK_LEFT), key(true, SDLK_RIGHT), key(true, SDLK_F1), key(true, SDLK_a)},
         {Key::M, Key::H, Key::Backspace, Key::Down, Key::Left, Key::Right, Key::F1}, {}},
        {"release alone", {key(false, SDLK_m)}, {}, {Key::M}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        plat::SdlInput in;
        for (const SDL_Event& e : c.events) in.handle(e);
        plat::InputFrame f;
        in.finish(f);
        EXPECT_EQ(f.pressed, c.pressed);
        EXPECT_EQ(f.released, c.released);
        EXPECT_FALSE(f.quit);
        // The next poll starts empty, and a held key repeating is no new press.
        in.handle(key(true, SDLK_UP, true));
        in.handle(key(true, SDLK_SPACE, true));
        in.finish(f);
        EXPECT_TRUE(f.pressed.empty());
        EXPECT_TRUE(f.released.empty());
    }
}

// A paused window draws again only when the system asks: which window events ask, once each.
TEST(SdlInput, TheSystemAsksForARedrawOnlyWhenTheWindowIsUncoveredResizedOrShown) {
    struct Row {
        SDL_WindowEventID event;
        bool asks;
    };
    const Row rows[] = {
        {SDL_WINDOWEVENT_EXPOSED, true},      {SDL_WINDOWEVENT_SIZE_CHANGED, true},
        {SDL_WINDOWEVENT_RESIZED, true},      {SDL_WINDOWEVENT_SHOWN, true},
        {SDL_WINDOWEVENT_RESTORED, true},     {SDL_WINDOWEVENT_MAXIMIZED, true},
        {SDL_WINDOWEVENT_FOCUS_LOST, false},  {SDL_WINDOWEVENT_FOCUS_GAINED, false},
        {SDL_WINDOWEVENT_MOVED, false},       {SDL_WINDOWEVENT_ENTER, false},
        {SDL_WINDOWEVENT_HIDDEN, false},      {SDL_WINDOWEVENT_MINIMIZED, false},
    };
    for (const Row& r : rows) {
        plat::SdlInput in;
        EXPECT_FALSE(in.take_redraw_request());
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.event = uint8_t(r.event);
        in.handle(e);
        SDL_Event tap{};
        tap.type = SDL_MOUSEMOTION;  // other events in between ask nothing
        in.handle(tap);
        EXPECT_EQ(in.take_redraw_request(), r.asks) << int(r.event);
        EXPECT_FALSE(in.take_redraw_request()) << int(r.event) << ": asked once, drawn once";
    }
}

TEST(SdlInput, ClosingTheWindowAsksToQuit) {
    plat::SdlInput in;
    SDL_Event e{};
    e.type = SDL_QUIT;
    in.handle(e);
    plat::InputFrame f;
    in.finish(f);
    EXPECT_TRUE(f.quit);
}

SDL_Event window_event(uint8_t what) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = what;
    return e;
}
SDL_Event app_event(uint32_t type) {
    SDL_Event e{};
    e.type = type;
    return e;
}

// Each way of leaving the player's eyes is told once, in the frame it happened, and lets go of
// the finger; coming back is no leaving, and neither is leaving and coming back inside one frame
// (as a new window may seem to do).
TEST(SdlInput, LeavingTheScreenIsToldOnceAndLetsGoOfTheFinger) {
    struct Case {
        const char* name;
        std::vector<SDL_Event> events;
        bool leaves, background;
    };
    const Case cases[] = {
        {"focus lost", {window_event(SDL_WINDOWEVENT_FOCUS_LOST)}, true, false},
        {"minimised", {window_event(SDL_WINDOWEVENT_MINIMIZED)}, true, false},
        {"hidden", {window_event(SDL_WINDOWEVENT_HIDDEN)}, true, false},
        {"going to the background", {app_event(SDL_APP_WILLENTERBACKGROUND)}, true, true},
        {"in the background", {app_event(SDL_APP_DIDENTERBACKGROUND)}, true, true},
        {"focus gained", {window_event(SDL_WINDOWEVENT_FOCUS_GAINED)}, false, false},
        {"restored", {window_event(SDL_WINDOWEVENT_RESTORED)}, false, false},
        {"hidden and shown again",
         {window_event(SDL_WINDOWEVENT_HIDDEN), window_event(SDL_WINDOWEVENT_SHOWN)}, false, false},
        {"hidden and focus gained: still hidden",
         {window_event(SDL_WINDOWEVENT_HIDDEN), window_event(SDL_WINDOWEVENT_FOCUS_GAINED)}, true, false},
        {"minimised and restored, focus lost",
         {window_event(SDL_WINDOWEVENT_MINIMIZED), window_event(SDL_WINDOWEVENT_RESTORED),
          window_event(SDL_WINDOWEVENT_FOCUS_LOST)},
         true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        plat::SdlInput in = landscape_input();
        plat::InputFrame f;
        in.handle(mouse_button(true, 600, 400));
        in.finish(f);
        ASSERT_TRUE(f.finger_down);
        for (const SDL_Event& e : c.events) in.handle(e);
        in.finish(f);
        EXPECT_EQ(f.went_away, c.leaves);
        EXPECT_EQ(in.in_background(), c.background);
        EXPECT_EQ(f.finger_down, !c.leaves);
        in.finish(f);
        EXPECT_FALSE(f.went_away) << "told once";
        EXPECT_EQ(f.finger_down, !c.leaves);
        // The mouse button let go later lifts a finger still held, and is no second lift.
        in.handle(mouse_button(false, 600, 400));
        in.finish(f);
        EXPECT_FALSE(f.finger_down);
        in.finish(f);
        EXPECT_FALSE(f.finger_down);
        in.handle(app_event(SDL_APP_DIDENTERFOREGROUND));
        EXPECT_FALSE(in.in_background());
    }
}

// ---- sound through SDL_mixer on SDL's silent "dummy" output (no sound card needed)

void put16(std::string& b, uint16_t v) { b.push_back(char(v & 0xFF)); b.push_back(char(v >> 8)); }
void put32(std::string& b, uint32_t v) { put16(b, uint16_t(v & 0xFFFF)); put16(b, uint16_t(v >> 16)); }

// A mono 16-bit 44.1 kHz WAV of `samples` samples of a square wave.
std::string write_wav(const fs::path& dir, int samples) {
    std::string b = "RIFF";
    put32(b, uint32_t(36 + samples * 2));
    b += "WAVEfmt ";
    put32(b, 16);
    put16(b, 1);  // PCM
    put16(b, 1);  // mono
    put32(b, 44100);
    put32(b, 44100 * 2);
    put16(b, 2);
    put16(b, 16);
    b += "data";
    put32(b, uint32_t(samples * 2));
    for (int i = 0; i < samples; ++i) put16(b, uint16_t((i / 50) % 2 ? 8000 : -8000));
    const std::string path = (dir / "beep.wav").string();
    FILE* f = fopen(path.c_str(), "wb");
    fwrite(b.data(), 1, b.size(), f);
    fclose(f);
    return path;
}

TEST(SdlMixerDevice, LoadsPlaysLoopsAndHalts) {
    if (!start_dummy_audio()) GTEST_SKIP() << "no dummy audio: " << SDL_GetError();
    {
        std::string why;
        auto dev = plat::SdlMixerDevice::open(&why);
        ASSERT_NE(dev, nullptr) << why;
        EXPECT_EQ(dev->channels(), 32);
        TempDir dir{"zentrix_sdl_"};
        const int beep = dev->load(write_wav(dir.path, 44100), 1.0);
        EXPECT_EQ(beep, 0);
        EXPECT_EQ(dev->load((dir.path / "missing.wav").string(), 1.0), -1);
        EXPECT_EQ(dev->load(write_wav(dir.path, 88200), 2.0), 1);
        for (int ch : {0, 5, 31}) EXPECT_FALSE(dev->busy(ch)) << ch;
        dev->play(5, beep, true);
        dev->play(31, 1, false);
        EXPECT_TRUE(dev->busy(5));
        EXPECT_TRUE(dev->busy(31));
        EXPECT_FALSE(dev->busy(0));
        dev->halt(5);
        EXPECT_FALSE(dev->busy(5));
        EXPECT_TRUE(dev->busy(31));
        // Out of range channels and sounds do nothing.
        dev->play(32, beep, false);
        dev->play(-1, beep, false);
        dev->play(0, 7, false);
        EXPECT_FALSE(dev->busy(0));
        EXPECT_FALSE(dev->busy(32));
        // Held and let go, every channel at once; a held sound still holds its channel. (The
        // mixer marks a pause with its time: one in SDL's first millisecond would read as none.)
        while (SDL_GetTicks() == 0) SDL_Delay(1);
        dev->pause_all();
        EXPECT_EQ(Mix_Paused(31), 1);
        EXPECT_TRUE(dev->busy(31));
        EXPECT_EQ(Mix_PausedMusic(), 1);
        dev->resume_all();
        EXPECT_EQ(Mix_Paused(31), 0);
        EXPECT_EQ(Mix_PausedMusic(), 0);
        EXPECT_TRUE(dev->busy(31));
    }
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

// A channel's volume is the mixer's for that channel, held for whatever it plays next; the
// streamed track takes the volume of the channel it plays on, and keeps following it.
TEST(SdlMixerDevice, EachChannelPlaysAtItsOwnVolumeAndTheStreamAtItsChannels) {
    if (!start_dummy_audio()) GTEST_SKIP() << "no dummy audio: " << SDL_GetError();
    {
        std::string why;
        auto dev = plat::SdlMixerDevice::open(&why);
        ASSERT_NE(dev, nullptr) << why;
        TempDir dir{"zentrix_sdl_"};
        const int beep = dev->load(write_wav(dir.path, 44100), 1.0);
        const int track = dev->load(write_wav(dir.path, 88200), plat::SdlMixerDevice::kStreamedSeconds);
        ASSERT_GE(beep, 0);
        ASSERT_GE(track, 0);
        for (int ch : {0, 3, 31}) EXPECT_EQ(Mix_Volume(ch, -1), MIX_MAX_VOLUME) << "full at first: " << ch;
        EXPECT_EQ(Mix_VolumeMusic(-1), MIX_MAX_VOLUME);

        dev->set_volume(3, 0.5f);
        EXPECT_EQ(Mix_Volume(3, -1), 64);
        EXPECT_EQ(Mix_Volume(4, -1), MIX_MAX_VOLUME) << "only that channel";
        dev->play(3, beep, true);
        EXPECT_EQ(Mix_Volume(3, -1), 64) << "held for the next sound";
        dev->set_volume(3, 0.25f);
        EXPECT_EQ(Mix_Volume(3, -1), 32) << "a playing sound at once";
        EXPECT_EQ(Mix_VolumeMusic(-1), MIX_MAX_VOLUME) << "the stream is not on that channel";

        dev->set_volume(7, 0.75f);
        dev->play(7, track, true);
        ASSERT_TRUE(dev->busy(7));
        EXPECT_EQ(Mix_VolumeMusic(-1), 96) << "the stream starts at its channel's volume";
        dev->set_volume(7, 0.1f);
        EXPECT_EQ(Mix_VolumeMusic(-1), 13) << "and follows it";
        dev->set_volume(3, 1.0f);
        EXPECT_EQ(Mix_VolumeMusic(-1), 13) << "another channel's leaves it be";
        // On a channel of its own volume the stream takes that one.
        dev->set_volume(9, 0.0f);
        dev->play(9, track, true);
        EXPECT_EQ(Mix_VolumeMusic(-1), 0);
        // Out of range: nothing; too loud is full.
        dev->set_volume(32, 0.5f);
        dev->set_volume(-1, 0.5f);
        dev->set_volume(3, 4.0f);
        EXPECT_EQ(Mix_Volume(3, -1), MIX_MAX_VOLUME);
        dev->set_volume(3, -1.0f);
        EXPECT_EQ(Mix_Volume(3, -1), 0);
    }
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

// ---- frame timing, on a counter of 6000 ticks a second (100 ticks a frame)

TEST(FrameSchedule, FramesComeEverySixtiethOfASecondWithoutDrift) {
    plat::FrameSchedule s(6000);
    s.restart(1000);
    uint64_t now = 1000;
    for (int n = 1; n <= 600; ++n) {
        const uint64_t due = s.next(now + 30);  // each frame takes 30 ticks
        ASSERT_EQ(due, 1000u + uint64_t(n) * 100) << "frame " << n;
        now = due;
    }
}

TEST(FrameSchedule, TimeLostIsNeverMadeUp) {
    struct Case {
        const char* name;
        uint64_t late;  // ticks past the next frame's due moment at which this one finished
        bool afresh;    // counted afresh from then on (no burst of frames to make up)
    };
    const Case cases[] = {
        {"a little late: the next frame keeps the beat", 250, false},
        {"four frames late, the most that is made up", 400, false},
        {"a stall", 401, true},
        {"ten seconds in the background", 60000, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        plat::FrameSchedule s(6000);
        s.restart(0);
        s.next(0);                          // frame 1 due at 100
        const uint64_t now = 200 + c.late;  // frame 2 was due at 200
        const uint64_t due = s.next(now);
        if (c.afresh) {
            EXPECT_EQ(due, now) << "at once, then";
            EXPECT_EQ(s.next(due), now + 100) << "one frame later, not at once";
            EXPECT_EQ(s.next(now + 100), now + 200);
        } else {
            EXPECT_EQ(due, 200u) << "at once, since it is past";
            EXPECT_EQ(s.next(now), 300u) << "and the beat goes on";
        }
    }
    // After a pause the count starts at the moment of going on.
    plat::FrameSchedule s(6000);
    s.restart(0);
    s.next(0);
    s.restart(5000);
    EXPECT_EQ(s.next(5000), 5100u);
}

}  // namespace
