// One save of the game state (the write at the end of a frame that changed something) and one
// load (start-up).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "bench_game.h"
#include "core/game_state.h"
#include "core/save.h"
#include "engine/file_writer.h"
#include "engine/ini_file.h"

namespace {

namespace fs = std::filesystem;

// A scratch folder for data.ini; the save path is put back when done.
class ScratchSave {
public:
    ScratchSave() : old_path_(save_path(bench_game())) {
        std::string tmpl = (fs::temp_directory_path() / "zentrix-bench-XXXXXX").string();
        if (::mkdtemp(tmpl.data()) != nullptr) dir_ = tmpl;
        set_save_path(bench_game(), (dir_ / "data.ini").string());
    }
    ~ScratchSave() {
        set_save_path(bench_game(), old_path_);
        std::error_code ec;
        if (!dir_.empty()) fs::remove_all(dir_, ec);
    }
    bool ok() const { return !dir_.empty(); }

private:
    std::string old_path_;
    fs::path dir_;
};

// Values like those of a long-played game, so the numbers written are not all short.
void played_state() {
    reset_game_state();
    global.monedas = 123457;
    global.score = 98765.25;
    global.recompensa_diaria_ano = 2025;
    global.score_top[0] = 3141592.6535;
}

// The time a save takes on the game's thread: with the argument 1 as the game's runners make it
// (handed to the writer's thread), with 0 as a test makes it (written there and then, the new
// file flushed to the device before it replaces the old one).
void BM_DatosGuardar(benchmark::State& state) {
    const bool background = state.range(0) == 1;
    ScratchSave scratch;
    if (!scratch.ok()) {
        state.SkipWithError("no scratch folder");
        return;
    }
    played_state();
    eng::storage::set_background_writes(background);
    for (auto _ : state) {
        global.monedas += 1;  // a coin was picked up
        script_DATOS_GUARDAR(bench_game());
        save_frame_end(bench_game());
    }
    save_flush(bench_game());
    save_wait(bench_game());
    eng::storage::set_background_writes(false);
    if (!fs::exists(save_path(bench_game()))) state.SkipWithError("the save was not written");
    state.SetLabel(background ? "on the writer's thread" : "written on the game's thread");
    reset_game_state();
}
BENCHMARK(BM_DatosGuardar)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->Repetitions(10)->ReportAggregatesOnly(true);

void BM_DatosCargar(benchmark::State& state) {
    ScratchSave scratch;
    if (!scratch.ok()) {
        state.SkipWithError("no scratch folder");
        return;
    }
    played_state();
    script_DATOS_GUARDAR(bench_game());
    save_frame_end(bench_game());
    for (auto _ : state) {
        script_DATOS_CARGAR(bench_game());
        benchmark::DoNotOptimize(global.monedas);
    }
    reset_game_state();
}
BENCHMARK(BM_DatosCargar)->Unit(benchmark::kMicrosecond)->Repetitions(10)->ReportAggregatesOnly(true);

// A save grown huge with lines the game does not want (a damaged or hostile file), the one it
// wants at the end: the reader keeps only that pair, and its time must grow with the file's
// size, not faster (the fitted complexity is printed).
void BM_IniLoadUnwanted(benchmark::State& state) {
    ScratchSave scratch;
    if (!scratch.ok()) {
        state.SkipWithError("no scratch folder");
        return;
    }
    const std::size_t bytes = static_cast<std::size_t>(state.range(0)) << 20;
    {
        std::ofstream out(save_path(bench_game()), std::ios::binary);
        std::string block;
        for (int i = 0; i < 1000; ++i) block += "[s" + std::to_string(i) + "]\nglobal.k" + std::to_string(i) + "=12345\n";
        for (std::size_t written = 0; written < bytes; written += block.size()) out << block;
        out << "[005]\nglobal.monedas=42\n";
    }
    for (auto _ : state) {
        eng::IniFile ini;
        ini.load(save_path(bench_game()), [](std::string_view s, std::string_view k) { return s == "005" && k == "global.monedas"; });
        if (ini.get_number("005", "global.monedas") != 42.0) state.SkipWithError("the wanted pair was not read");
    }
    state.SetComplexityN(state.range(0));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(bytes));
}
BENCHMARK(BM_IniLoadUnwanted)->RangeMultiplier(4)->Range(1, 16)->Unit(benchmark::kMillisecond)->Complexity();

}  // namespace
