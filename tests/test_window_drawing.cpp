// What draws the window: the choice between the GPU's renderer and the software one (by the
// OpenGL implementation's own name, or forced), and the software renderer's frames shown on a
// window's surface, letterboxed, checked pixel by pixel in SDL's off-screen window.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/sdl/sdl_renderer.h"
#include "platform/sdl/sdl_window.h"

using plat::Rgb;
using plat::WindowDrawing;

namespace {

TEST(WindowDrawing, SoftwareRasterisersAreToldApartFromGpusByTheirGlRendererString) {
    const struct {
        const char* gl_renderer;
        bool software;
    } cases[] = {
        {"llvmpipe (LLVM 15.0.6, 256 bits)", true},
        {"softpipe", true},
        {"Software Rasterizer", true},
        {"Mesa X11 swrast", true},
        {"GDI Generic", true},
        {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false},
        // A GPU whose driver was built with LLVM is still a GPU.
        {"AMD Radeon RX 6600 (navi23, LLVM 15.0.6, DRM 3.49, 6.1.0-13-amd64)", false},
        {"NVIDIA GeForce GTX 1060 6GB/PCIe/SSE2", false},
        {"virgl (Mesa Intel(R) Xe Graphics (TGL GT2))", false},
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(plat::gl_renderer_is_software(c.gl_renderer), c.software) << c.gl_renderer;
}

TEST(WindowDrawing, OnlyAutoLooksAtTheRendererAndTheOverrideWinsEitherWay) {
    const std::string llvmpipe = "llvmpipe (LLVM 15.0.6, 256 bits)", intel = "Mesa Intel(R) UHD Graphics 620";
    const struct {
        WindowDrawing choice;
        const char* renderer;
        std::string gl;
        bool software;
    } cases[] = {
        {WindowDrawing::Auto, "opengl", llvmpipe, true},
        {WindowDrawing::Auto, "opengles2", llvmpipe, true},
        {WindowDrawing::Auto, "opengl", intel, false},
        {WindowDrawing::Auto, "opengl", "", false},  // the name could not be read: keep the GPU's
        {WindowDrawing::Auto, "direct3d11", "", false},
        {WindowDrawing::Accelerated, "opengl", llvmpipe, false},
        {WindowDrawing::Software, "opengl", intel, true},
        {WindowDrawing::Software, "direct3d11", "", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(plat::prefer_software_drawing(c.choice, c.renderer, c.gl), c.software)
            << int(c.choice) << " " << c.renderer << " " << c.gl;
}

TEST(WindowDrawing, TheOverrideReadsItsThreeNamesAndNothingElse) {
    const struct {
        const char* text;
        bool ok;
        WindowDrawing value;
    } cases[] = {
        {"auto", true, WindowDrawing::Auto},
        {"accelerated", true, WindowDrawing::Accelerated},
        {"software", true, WindowDrawing::Software},
        {"Software", false, WindowDrawing::Auto},
        {"gpu", false, WindowDrawing::Auto},
        {"", false, WindowDrawing::Auto},
        {"software ", false, WindowDrawing::Auto},
    };
    for (const auto& c : cases) {
        WindowDrawing got = WindowDrawing::Auto;
        EXPECT_EQ(plat::parse_window_drawing(c.text, &got), c.ok) << "'" << c.text << "'";
        EXPECT_EQ(got, c.value) << "'" << c.text << "'";
    }
}

// A window of SDL's off-screen video driver (no display needed) drawn by the software renderer.
class SurfaceWindow : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        std::string error;
        if (!window.open("ZENTRIX test", &error, WindowDrawing::Software))
            GTEST_SKIP() << "no off-screen window: " << error;
        ASSERT_TRUE(window.draws_in_software());
    }

    // A frame of four coloured bands, top to bottom, each 320 pixels high, on a grey clear.
    static constexpr Rgb kBands[4] = {{200, 30, 30}, {30, 200, 30}, {30, 30, 200}, {220, 220, 40}};
    void draw_bands() {
        plat::Renderer& r = window.renderer();
        r.begin_frame({90, 90, 90});
        for (int i = 0; i < 4; ++i) {
            const float top = float(i * 320), bottom = top + 320;
            const Rgb c = kBands[i];
            // Bands a little narrower than the screen: the grey shows at the sides.
            r.draw_triangles({{40, top, c, 1}, {680, top, c, 1}, {680, bottom, c, 1},
                              {40, top, c, 1}, {680, bottom, c, 1}, {40, bottom, c, 1}});
        }
        r.end_frame();
    }

    void resize(int w, int h) {
        SDL_SetWindowSize(window.window(), w, h);
        SDL_PumpEvents();  // the driver hears of the new size
    }

    // The window's pixels as 0xRRGGBB.
    static uint32_t rgb_at(SDL_Surface* s, int x, int y) {
        uint8_t r = 0, g = 0, b = 0;
        const auto* row = static_cast<const uint8_t*>(s->pixels) + y * s->pitch;
        uint32_t p = 0;
        std::memcpy(&p, row + x * s->format->BytesPerPixel, s->format->BytesPerPixel);
        SDL_GetRGB(p, s->format, &r, &g, &b);
        return uint32_t(r) << 16 | uint32_t(g) << 8 | b;
    }
    static uint32_t rgb(Rgb c) { return uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | c.b; }

    plat::SdlWindowPlatform window;
};

TEST_F(SurfaceWindow, AtTheGameSizeTheWindowShowsTheFrameItselfPixelForPixel) {
    resize(plat::kGameScreenW, plat::kGameScreenH);
    draw_bands();
    SDL_Surface* shown = SDL_GetWindowSurface(window.window());
    ASSERT_NE(shown, nullptr);
    ASSERT_EQ(shown->w, plat::kGameScreenW);
    ASSERT_EQ(shown->h, plat::kGameScreenH);
    // The screenshot's pixels: the frame as the headless runner draws it.
    SDL_Surface* frame = window.sdl_renderer().read_frame();
    ASSERT_NE(frame, nullptr);
    int wrong = 0;
    for (int y = 0; y < plat::kGameScreenH; ++y)
        for (int x = 0; x < plat::kGameScreenW; ++x) {
            const uint32_t want = reinterpret_cast<const uint32_t*>(
                                      static_cast<const uint8_t*>(frame->pixels) + y * frame->pitch)[x] &
                                  0xFFFFFFu;
            if (rgb_at(shown, x, y) != want && ++wrong <= 5)
                ADD_FAILURE() << "at " << x << "," << y << ": " << std::hex << rgb_at(shown, x, y) << " not " << want;
        }
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(rgb_at(shown, 360, 160), rgb(kBands[0]));
    EXPECT_EQ(rgb_at(shown, 10, 160), 0x5A5A5Au);  // the grey beside the bands
}

TEST_F(SurfaceWindow, AResizedWindowShowsTheFrameScaledInsideBlackBars) {
    const struct {
        int w, h;
    } sizes[] = {{900, 800}, {300, 1200}, {360, 640}, {1000, 1000}};
    for (const auto& size : sizes) {
        resize(size.w, size.h);
        draw_bands();
        SDL_Surface* shown = SDL_GetWindowSurface(window.window());
        ASSERT_NE(shown, nullptr);
        ASSERT_EQ(shown->w, size.w);
        ASSERT_EQ(shown->h, size.h);
        const SDL_Rect box = plat::letterbox_rect(shown->w, shown->h);
        const std::string where = std::to_string(size.w) + "x" + std::to_string(size.h);
        // Every pixel outside the box is black, the corners of the window included.
        int lit = 0;
        for (int y = 0; y < shown->h; ++y)
            for (int x = 0; x < shown->w; ++x) {
                const bool inside = x >= box.x && x < box.x + box.w && y >= box.y && y < box.y + box.h;
                if (!inside && rgb_at(shown, x, y) != 0) ++lit;
            }
        EXPECT_EQ(lit, 0) << where;
        // The middle of each band, scaled into the box, has the band's colour.
        for (int i = 0; i < 4; ++i) {
            const int x = box.x + box.w / 2, y = box.y + int(int64_t(box.h) * (i * 320 + 160) / 1280);
            EXPECT_EQ(rgb_at(shown, x, y), rgb(kBands[i])) << where << " band " << i;
        }
        // The grey sides are inside the box, just within its edges.
        EXPECT_EQ(rgb_at(shown, box.x + 1, box.y + box.h / 2), 0x5A5A5Au) << where;
        EXPECT_EQ(rgb_at(shown, box.x + box.w - 2, box.y + box.h / 2), 0x5A5A5Au) << where;
        // The screenshot stays the whole 720 x 1280 frame, whatever the window's size.
        SDL_Surface* frame = window.sdl_renderer().read_frame();
        ASSERT_NE(frame, nullptr);
        EXPECT_EQ(frame->w, plat::kGameScreenW);
        const auto* row = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(frame->pixels) +
                                                            1000 * frame->pitch);
        EXPECT_EQ(row[360] & 0xFFFFFFu, rgb(kBands[3])) << where;
    }
}

TEST_F(SurfaceWindow, TouchesMapThroughTheSurfacesLetterbox) {
    // 1000 x 640 points: the game is 360 x 640 in the middle, bars of 320 on each side.
    resize(1000, 640);
    draw_bands();
    plat::InputFrame frame;
    window.input().poll(1, frame);  // takes the window's size
    auto& in = static_cast<plat::SdlInput&>(window.input());
    SDL_Event e{};
    e.type = SDL_MOUSEBUTTONDOWN;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.x = 320 + 90;  // a quarter across the game
    e.button.y = 320;       // half down
    in.handle(e);
    in.finish(frame);
    EXPECT_NEAR(frame.finger_x, 180, 1);
    EXPECT_NEAR(frame.finger_y, 640, 1);
}

// F11 and Alt+Enter switch the window to the desktop's fullscreen and back; they are the
// window's and never reach the game. Escape and P are the game's pause keys.
TEST_F(SurfaceWindow, F11AndAltEnterSwitchFullscreenAndTheGameNeverSeesThem) {
    auto& in = static_cast<plat::SdlInput&>(window.input());
    auto key = [&](SDL_Keycode k, Uint16 mod, bool down) {
        SDL_Event e{};
        e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        e.key.keysym.sym = k;
        e.key.keysym.mod = mod;
        in.handle(e);
    };
    auto full = [&] { return (SDL_GetWindowFlags(window.window()) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0; };
    ASSERT_FALSE(full());
    const struct {
        const char* name;
        SDL_Keycode key;
        Uint16 mod;
    } toggles[] = {{"F11", SDLK_F11, KMOD_NONE}, {"Alt+Enter", SDLK_RETURN, KMOD_LALT}, {"AltGr+Enter", SDLK_RETURN, KMOD_RALT}};
    for (const auto& t : toggles) {
        SCOPED_TRACE(t.name);
        for (bool want : {true, false}) {
            key(t.key, t.mod, true);
            key(t.key, t.mod, false);
            EXPECT_EQ(full(), want);
            plat::InputFrame frame;
            in.finish(frame);
            EXPECT_TRUE(frame.pressed.empty() && frame.released.empty()) << "the game saw the key";
        }
    }
    // Enter without Alt switches nothing.
    key(SDLK_RETURN, KMOD_NONE, true);
    EXPECT_FALSE(full());
    // The pause keys reach the game.
    key(SDLK_ESCAPE, KMOD_NONE, true);
    key(SDLK_p, KMOD_NONE, true);
    plat::InputFrame frame;
    in.finish(frame);
    EXPECT_EQ(frame.pressed, (std::vector<plat::Key>{plat::Key::Escape, plat::Key::P}));
}

}  // namespace
