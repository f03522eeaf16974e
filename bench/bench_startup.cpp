// Start-up on the headless software renderer: from nothing to the first drawn frame of the
// hourly reward (the renderer made, every asset loaded, the screens registered, two frames
// drawn), against the same with every sprite then drawn once (what start-up cost when every
// picture was decoded at load). And what it moves: the first frames of the level, which decode
// the level's pictures, against the same frames with every picture decoded before. The whole
// window, process start to its first frame on the screen, is timed from outside by
// tools/startup/window_figures.py.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include <nlohmann/json.hpp>

#include "bench_game.h"
#include "app/session.h"
#include "core/save.h"
#include "game/game.h"
#include "platform/sdl/sdl_renderer.h"

namespace {

namespace fs = std::filesystem;


// Every sprite the manifest names.
std::vector<std::string> sprite_names() {
    std::ifstream in(default_asset_dir() + "/manifest.json");
    const nlohmann::json m = nlohmann::json::parse(in, nullptr, false);
    std::vector<std::string> names;
    if (m.is_object() && m.contains("sprites"))
        for (auto& [name, e] : m["sprites"].items()) names.push_back(name);
    return names;
}

// Draws every sprite once, so that all are decoded.
void draw_every_sprite(plat::SdlRenderer& renderer, const eng::Assets& assets,
                       const std::vector<std::string>& names) {
    renderer.begin_frame({0, 0, 0});
    for (const std::string& name : names)
        renderer.draw_texture(assets.sprite(name).texture, 0, 0, 1, 1, 0, 0, 1, 1, 0, 0, 0, false,
                              false, {255, 255, 255}, 1, false);
    renderer.end_frame();
}

void start(benchmark::State& state, bool every_sprite) {
    const std::vector<std::string> names = sprite_names();
    if (names.empty()) return state.SkipWithError("no sprites in the manifest");
    std::string tmpl = (fs::temp_directory_path() / "zentrix-bench-XXXXXX").string();
    if (::mkdtemp(tmpl.data()) == nullptr) return state.SkipWithError("no scratch folder");
    const fs::path dir = tmpl;
    size_t decoded = 0;
    for (auto _ : state) {
        auto renderer = plat::make_software_renderer();
        if (!renderer) return state.SkipWithError("no software renderer");
        eng::Assets assets;
        plat::SilentAudioDevice audio;
        plat::SetClock clock{{2026, 12, 23, 10, 0, 0}};
        plat::NullSystem system;
        assets.load(default_asset_dir(), renderer.get(), &audio);
        eng::Services services{renderer.get(), &audio, &clock, &system};
        register_kinds();
        World world(assets, services, 3);
        world.set_game(&bench_game());
        reset_game_state();
        set_save_path(bench_game(), (dir / "data.ini").string());
        set_first_room(bench_game(), room_RECOMPENSA_DIARIA);
        register_rooms(world);
        world.start(room_CARGANDO);
        world.frame(true);
        world.frame(true);
        if (every_sprite) draw_every_sprite(*renderer, assets, names);
        decoded = renderer->textures_decoded();
        state.PauseTiming();
        fs::remove(dir / "data.ini");
        state.ResumeTiming();
    }
    state.counters["sprites_decoded"] = double(decoded);
    std::error_code ec;
    fs::remove_all(dir, ec);
}

// The first two frames of the level (`--room room_NIVEL`), timed alone.
void level_entry(benchmark::State& state, bool decoded_before) {
    const std::vector<std::string> names = sprite_names();
    std::string tmpl = (fs::temp_directory_path() / "zentrix-bench-XXXXXX").string();
    if (names.empty() || ::mkdtemp(tmpl.data()) == nullptr) return state.SkipWithError("no scratch folder");
    const fs::path dir = tmpl;
    size_t decoded = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto renderer = plat::make_software_renderer();
        if (!renderer) return state.SkipWithError("no software renderer");
        eng::Assets assets;
        plat::SilentAudioDevice audio;
        plat::SetClock clock{{2026, 12, 23, 10, 0, 0}};
        plat::NullSystem system;
        assets.load(default_asset_dir(), renderer.get(), &audio);
        if (decoded_before) draw_every_sprite(*renderer, assets, names);
        const size_t before = renderer->textures_decoded();
        eng::Services services{renderer.get(), &audio, &clock, &system};
        register_kinds();
        auto world = std::make_unique<World>(assets, services, 3);
        world->set_game(&bench_game());
        reset_game_state();
        fs::remove(dir / "data.ini");
        set_save_path(bench_game(), (dir / "data.ini").string());
        set_first_room(bench_game(), room_NIVEL);
        register_rooms(*world);
        world->start(room_CARGANDO);
        state.ResumeTiming();
        world->frame(true);
        world->frame(true);
        state.PauseTiming();
        decoded = renderer->textures_decoded() - before;
        world.reset();
        renderer.reset();
        state.ResumeTiming();
    }
    state.counters["sprites_decoded"] = double(decoded);
    std::error_code ec;
    fs::remove_all(dir, ec);
}

void BM_LevelFirstFrames(benchmark::State& state) { level_entry(state, false); }
BENCHMARK(BM_LevelFirstFrames)->Unit(benchmark::kMillisecond);

void BM_LevelFirstFramesAllDecoded(benchmark::State& state) { level_entry(state, true); }
BENCHMARK(BM_LevelFirstFramesAllDecoded)->Unit(benchmark::kMillisecond);

void BM_StartToFirstFrame(benchmark::State& state) { start(state, false); }
BENCHMARK(BM_StartToFirstFrame)->Unit(benchmark::kMillisecond);

void BM_StartAndDecodeEverySprite(benchmark::State& state) { start(state, true); }
BENCHMARK(BM_StartAndDecodeEverySprite)->Unit(benchmark::kMillisecond);

}  // namespace
