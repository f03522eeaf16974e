// A frame of the level that saves a screenshot (the Space key), against the same frame without:
// what the frame loop waits for, on the headless software renderer and in a real window (skipped
// without a display). The argument: 0 no screenshot, 1 the PNG written before the frame ends
// (the headless runner's way), 2 written in the background (the window's way; the writer is let
// finish between frames, outside the time measured, as between two presses of Space).
// The window's frames are drawn back to back, not paced: its processor time a frame, times 60, is
// what a second of play costs (bench/window_cpu.sh measures that on the whole game).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "bench_game.h"
#include "app/session.h"
#include "core/save.h"
#include "game/game.h"
#include "platform/sdl/sdl_renderer.h"
#include "platform/sdl/sdl_window.h"

namespace {

namespace fs = std::filesystem;

// The level, some seconds in, drawn through the given renderer; screenshots go to a scratch folder.
class Level {
public:
    explicit Level(plat::Renderer& r) : renderer_(r) {
        std::string tmpl = (fs::temp_directory_path() / "zentrix-bench-XXXXXX").string();
        if (::mkdtemp(tmpl.data()) != nullptr) dir_ = tmpl;
        assets_.load(default_asset_dir(), &renderer_, &audio_);
        eng::Services services{&renderer_, &audio_, &clock_, &system_};
        register_kinds();
        world_ = std::make_unique<World>(assets_, services, 3);
        world_->set_game(&bench_game());
        reset_game_state();
        set_save_path(bench_game(), (dir_ / "data.ini").string());
        set_first_room(bench_game(), room_NIVEL);
        register_rooms(*world_);
        world_->start(room_CARGANDO);
        for (int i = 0; i < 300; ++i) world_->frame(true);
    }
    ~Level() {
        world_.reset();
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    bool ok() const { return !dir_.empty(); }
    void frame(bool screenshot) {
        if (screenshot) world_->request_screenshot((dir_ / "shot.png").string());
        world_->frame(true);
    }

private:
    plat::Renderer& renderer_;
    fs::path dir_;
    eng::Assets assets_;
    plat::SilentAudioDevice audio_;
    plat::SetClock clock_{{2026, 12, 23, 10, 0, 0}};
    plat::NullSystem system_;
    std::unique_ptr<World> world_;
};

void frames(benchmark::State& state, plat::SdlRenderer& renderer) {
    Level level(renderer);
    if (!level.ok()) {
        state.SkipWithError("no scratch folder");
        return;
    }
    const bool screenshot = state.range(0) != 0, background = state.range(0) == 2;
    renderer.write_pngs_in_background(background);
    for (auto _ : state) {
        level.frame(screenshot);
        if (background) {
            state.PauseTiming();
            if (!renderer.finish_pngs().empty()) state.SkipWithError("a screenshot was not written");
            state.ResumeTiming();
        }
    }
}

void BM_SoftwareFrame(benchmark::State& state) {
    auto renderer = plat::make_software_renderer();
    if (!renderer) return state.SkipWithError("no software renderer");
    frames(state, *renderer);
}
BENCHMARK(BM_SoftwareFrame)->ArgName("screenshot")->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

// The second argument: what draws the window (0 auto, 1 the GPU's renderer, 2 the software one on
// the window's surface). The time is the whole process's processor time, a software OpenGL's own
// threads included.
void BM_WindowFrame(benchmark::State& state) {
    // One window for each way of drawing, opened once, as the game does.
    static plat::SdlWindowPlatform windows[3];
    static bool tried[3] = {false, false, false}, open[3] = {false, false, false};
    static std::string errors[3];
    const auto i = size_t(state.range(1));
    const plat::WindowDrawing drawing[3] = {plat::WindowDrawing::Auto, plat::WindowDrawing::Accelerated,
                                            plat::WindowDrawing::Software};
    if (!tried[i]) {
        tried[i] = true;
        open[i] = windows[i].open("ZENTRIX bench", &errors[i], drawing[i]);
    }
    if (!open[i]) return state.SkipWithError(errors[i].c_str());
    frames(state, windows[i].sdl_renderer());
    state.SetLabel(windows[i].draws_in_software() ? "software" : "accelerated");
}
BENCHMARK(BM_WindowFrame)
    ->ArgNames({"screenshot", "drawing"})
    ->ArgsProduct({{0, 1, 2}, {0, 1, 2}})
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
