// The software renderer draws every screen of the game, and the heaviest moment of the level,
// the same whether sprites, particles and shapes go out gathered into runs (one geometry call
// for each run of one texture) or one copy each: the picture within rounding, and the runs few.
// Its own copies (kept stretches, opaque layers unblended, a run's quads copied directly) give
// exactly the pixels SDL gives when handed every copy and run as it is.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "one_game.h"
#include "app/session.h"
#include "core/game_state.h"
#include "core/save.h"
#include "game/game.h"
#include "platform/headless/headless.h"
#include "platform/sdl/sdl_renderer.h"
#include "hidden_display.h"

namespace {

namespace fs = std::filesystem;

struct Picture {
    std::vector<uint32_t> pixels;  // ARGB, 720 x 1280
    size_t calls = 0;
};

// Plays a screen from start-up for `frames` frames in a fresh folder and draws the last one;
// `heavy` then loses the ship in the level (its eight explosions and their bursts) and draws the
// frame when the most particles fly.
// `software_copies` off hands every copy and run to SDL as it is; `drawn` frames at the end are
// drawn (what the renderer keeps from one frame serves the next).
Picture play(const std::string& room, int frames, bool batching, bool heavy, bool software_copies = true,
             int drawn = 1) {
    Picture out;
    std::string tmpl = (fs::temp_directory_path() / "zentrix-batch-XXXXXX").string();
    if (!::mkdtemp(tmpl.data())) return out;
    auto renderer = plat::make_software_renderer();
    if (!renderer) return out;
    renderer->set_batching(batching);
    renderer->set_software_copies(software_copies);
    {
        eng::Assets assets;
        plat::SilentAudioDevice audio;
        plat::SetClock clock{{2026, 12, 23, 10, 0, 0}};
        plat::NullSystem system;
        assets.load(default_asset_dir(), renderer.get(), &audio);
        eng::Services services{renderer.get(), &audio, &clock, &system};
        register_kinds();
        World w(assets, services, 3);
        w.set_game(&test_game());
        reset_game_state();
        set_save_path(test_game(), (fs::path(tmpl) / "data.ini").string());
        set_first_room(test_game(), room);
        register_rooms(w);
        w.start(room_CARGANDO);
        const int before = heavy ? frames : frames - drawn + 1;
        for (int i = 1; i < before; ++i) w.frame(false);
        if (heavy) {
            global.health = 0;
            for (int i = 0; i < 21 - drawn; ++i) w.frame(false);
        }
        for (int i = 0; i < drawn; ++i) w.frame(true);
        out.calls = renderer->last_frame_calls();
        SDL_Surface* s = renderer->read_frame();
        if (s) {
            out.pixels.resize(size_t(s->w) * size_t(s->h));
            for (int y = 0; y < s->h; ++y)
                std::copy_n(reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(s->pixels) + y * s->pitch),
                            s->w, out.pixels.begin() + ptrdiff_t(y) * s->w);
        }
    }
    std::error_code ec;
    fs::remove_all(tmpl, ec);
    return out;
}

struct Difference {
    int worst = 0;         // the largest difference of one channel
    size_t over = 0;       // pixels with a channel off by more than the tolerance
};

Difference compare(const Picture& a, const Picture& b, int tolerance) {
    Difference d;
    for (size_t i = 0; i < a.pixels.size() && i < b.pixels.size(); ++i) {
        int worst = 0;
        for (int shift : {0, 8, 16, 24})
            worst = std::max(worst, std::abs(int((a.pixels[i] >> shift) & 0xFF) - int((b.pixels[i] >> shift) & 0xFF)));
        d.worst = std::max(d.worst, worst);
        d.over += worst > tolerance;
    }
    return d;
}

struct Scene {
    const char* room;
    int frames;
    bool heavy;
};

class BatchedDrawing : public ::testing::Test {
protected:
    HiddenDisplay hidden_display;  // nothing here may need one
};

// Every screen, and the heaviest moment.
const Scene kScenes[] = {
    {room_RECOMPENSA_DIARIA, 150, false},
    {room_MENU, 120, false},
    {room_SELECT_PLAYER, 90, false},
    {room_SELECT_ENEMIGOS, 90, false},
    {room_SELECT_BOSS, 90, false},
    {room_SELECT_CONSUMIBLES, 90, false},
    {room_NIVEL, 400, false},
    {room_NIVEL, 300, true},  // the heaviest: the ship lost, eight explosions
};

TEST_F(BatchedDrawing, EveryScreenLooksTheSameGatheredIntoRunsInFewCalls) {
    constexpr int kTolerance = 2;  // rounding of a channel
    for (const Scene& sc : kScenes) {
        const Picture one_by_one = play(sc.room, sc.frames, false, sc.heavy);
        const Picture runs = play(sc.room, sc.frames, true, sc.heavy);
        ASSERT_EQ(one_by_one.pixels.size(), 720u * 1280u) << sc.room;
        ASSERT_EQ(runs.pixels.size(), one_by_one.pixels.size()) << sc.room;
        const Difference d = compare(one_by_one, runs, kTolerance);
        EXPECT_EQ(d.over, 0u) << sc.room << (sc.heavy ? " (heavy)" : "") << ": worst channel off by " << d.worst;
        EXPECT_LT(runs.calls, one_by_one.calls) << sc.room;
        if (sc.heavy) {
            EXPECT_GT(one_by_one.calls, 1000u) << "the scene must be heavy to show the runs";
            EXPECT_LE(runs.calls, 100u) << "a few dozen calls, not one per sprite";
        }
    }
}

// Every pixel the same on every screen, in runs or one copy each: the moment with the most
// stretched sprites (the ship lost: eight explosions and their bursts), the level's opaque
// backdrops scrolling past the screen's edges and its turned shots and craft, the menus' scaled
// icons and texts.
TEST_F(BatchedDrawing, SoftwareCopiesGiveExactlySdlsOwnPixels) {
    constexpr int kDrawn = 4;  // the last four frames: what is kept from a frame is drawn again
    for (const Scene& sc : kScenes)
        for (bool batching : {true, false}) {
            const Picture sdl = play(sc.room, sc.frames, batching, sc.heavy, false, kDrawn);
            const Picture own = play(sc.room, sc.frames, batching, sc.heavy, true, kDrawn);
            ASSERT_EQ(sdl.pixels.size(), 720u * 1280u) << sc.room;
            ASSERT_EQ(own.pixels.size(), sdl.pixels.size()) << sc.room;
            const Difference d = compare(sdl, own, 0);
            EXPECT_EQ(d.over, 0u) << sc.room << (sc.heavy ? " (heavy)" : "") << (batching ? ", in runs" : ", one by one")
                                  << ": " << d.over << " pixels differ, a channel by up to " << d.worst;
            EXPECT_EQ(own.calls, sdl.calls) << sc.room << ": the same calls, drawn another way";
        }
}

}  // namespace
