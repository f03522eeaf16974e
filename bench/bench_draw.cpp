// The heaviest scene drawn by the software renderer: the level as the ship is lost (eight
// explosions and their bursts), each frame drawn whole. The argument: 0 every sprite its own
// copy (as the renderer once drew), 1 runs of one texture as one geometry call. `calls` is the
// drawing calls of the last frame.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "bench_game.h"
#include "app/session.h"
#include "core/game_state.h"
#include "core/save.h"
#include "game/game.h"
#include "platform/headless/headless.h"
#include "platform/sdl/sdl_renderer.h"

namespace {

namespace fs = std::filesystem;

void BM_HeaviestSceneSoftware(benchmark::State& state) {
    std::string tmpl = (fs::temp_directory_path() / "zentrix-bench-draw-XXXXXX").string();
    if (!::mkdtemp(tmpl.data())) return state.SkipWithError("no scratch folder");
    auto renderer = plat::make_software_renderer();
    if (!renderer) return state.SkipWithError("no software renderer");
    renderer->set_batching(state.range(0) != 0);
    {
        eng::Assets assets;
        plat::SilentAudioDevice audio;
        plat::SetClock clock{{2026, 12, 23, 10, 0, 0}};
        plat::NullSystem system;
        assets.load(default_asset_dir(), renderer.get(), &audio);
        eng::Services services{renderer.get(), &audio, &clock, &system};
        size_t calls = 0, particles = 0;
        int run = 0;
        for (auto _ : state) {
            state.PauseTiming();
            // The same moment every time: a fresh level, the ship lost, its bursts at their fullest.
            register_kinds();
            auto w = std::make_unique<World>(assets, services, 3);
            w->set_game(&bench_game());
            reset_game_state();
            set_save_path(bench_game(), (fs::path(tmpl) / ("data" + std::to_string(run++) + ".ini")).string());
            set_first_room(bench_game(), room_NIVEL);
            register_rooms(*w);
            w->start(room_CARGANDO);
            for (int i = 1; i < 300; ++i) w->frame(false);
            global.health = 0;
            for (int i = 0; i < 20; ++i) w->frame(false);
            state.ResumeTiming();
            w->frame(true);
            state.PauseTiming();
            calls = renderer->last_frame_calls();
            particles = w->particle_count();
            w.reset();
            state.ResumeTiming();
        }
        state.counters["calls"] = double(calls);
        state.counters["particles"] = double(particles);
    }
    std::error_code ec;
    fs::remove_all(tmpl, ec);
}
BENCHMARK(BM_HeaviestSceneSoftware)->ArgName("batched")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(30);

}  // namespace
