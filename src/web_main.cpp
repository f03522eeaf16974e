// The game in a browser page: the page prepares the first screen's pictures, fonts and sounds,
// calls main once, then calls zx_frame() for every game frame (60 a second, timed by the page),
// unless the room the game is about to run (zx_room()) waits for pictures still on their way.
// On its PAUSED screen the game rests (zx_resting()): the page calls no frame until an event
// comes or it asks for the screen again, as the window waits for its events.
#include <emscripten/emscripten.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <string>

#include "app/replay.h"
#include "app/runner.h"
#include "core/save.h"
#include "engine/message.h"
#include "platform/ads_sim.h"
#include "platform/headless/headless.h"
#include "platform/web/web_platform.h"

namespace {

constexpr const char* kAssets = "/assets";
constexpr const char* kSaveDir = "/save";
// The session's record (as `--record` writes one) is kept in memory up to about this many bytes:
// some four hours of play. The frame that takes it past them ends it.
constexpr size_t kMostRecordBytes = 16u << 20;

// Everything a running game holds, made once by main and kept for the page's frames.
struct WebGame {
    Game played;  // outlives the runner
    plat::WebRenderer screen;
    plat::WebAudioDevice audio;
    plat::WebInput input;
    plat::WebSystem system;
    plat::SystemClock real_clock;
    plat::SetClock clock{real_clock.now()};
    std::unique_ptr<Runner> runner;
    long last_rested = -1;  // the last frame on the PAUSED screen
    bool resting = false;   // the last frame showed the PAUSED screen, and nothing waits for a frame
    bool ended = false;
    std::string state;  // the last state handed to the page
    Recorder recorder;
    bool recording = false;  // false when the save as found could not be recorded
    std::string record;      // the last record handed to the page

    // One frame, as the window runs it. False once the game has ended.
    bool step() {
        if (ended) return false;
        const long frame = runner->frames() + 1;
        clock.set(real_clock.now());
        plat::InputFrame raw;
        input.poll(frame, raw);
        runner->frame(raw, true);
        if (recording) {
            const bool was_cut = recorder.cut_at() != 0;
            recorder.end_frame(frame, runner->world(), runner->pause().paused());
            if (!was_cut && recorder.cut_at() != 0)
                eng::report("the session's record ends at frame " + std::to_string(frame) + ": it holds all it may (" +
                            std::to_string(kMostRecordBytes >> 20) + " MiB)");
        }
        const bool asked = input.take_redraw_request();
        const bool rests = runner->pause().shows() == Pause::Shows::PausedScreen;
        if (rests) {
            // Drawn once and when the page asks: the page's canvas keeps the picture.
            if (frame != last_rested + 1 || asked) runner->draw_paused_screen();
            last_rested = frame;
        }
        resting = rests && input.settled();
        if (runner->world().ended()) {
            save_flush(game(runner->world()));  // Back on the menu: the game is over, and all of it kept
            ended = true;
        }
        return !ended;
    }
};

WebGame* g_game = nullptr;

}  // namespace

// The page records its session but plays no record itself: it makes no headless game to draw.
std::unique_ptr<plat::Renderer> make_headless_renderer() { return nullptr; }

extern "C" {

// One game frame; 0 once the game has ended (Back on the menu).
EMSCRIPTEN_KEEPALIVE int zx_frame() { return g_game && g_game->step() ? 1 : 0; }

// The game state as the JSON of a headless dump, `frame` the page's frames, `paused` too.
EMSCRIPTEN_KEEPALIVE const char* zx_state() {
    if (!g_game) return "null";
    g_game->state = g_game->runner->dump().dump();
    return g_game->state.c_str();
}

// The session's record so far, in the `--record` format; "" when there is none.
EMSCRIPTEN_KEEPALIVE const char* zx_record() {
    if (!g_game || !g_game->recording) return "";
    Runner& r = *g_game->runner;
    g_game->record = g_game->recorder.text_so_far(r.frames(), r.world(), r.pause().paused());
    return g_game->record.c_str();
}

// 1 when the game rests on its PAUSED screen: no frame does anything until an event comes.
EMSCRIPTEN_KEEPALIVE int zx_resting() { return g_game && !g_game->ended && g_game->resting ? 1 : 0; }

// The room the next frame runs (a room asked for during a frame is entered at its end).
EMSCRIPTEN_KEEPALIVE const char* zx_room() { return g_game ? g_game->runner->world().room().c_str() : ""; }

// Writes whatever change is waiting (the page is being left).
EMSCRIPTEN_KEEPALIVE void zx_save_now() {
    if (g_game) save_flush(game(g_game->runner->world()));
}

}  // extern "C"

// The page's options, from its address: --ads-sim SETTINGS (?ads=SETTINGS, as the command
// line's --ads-sim) and --autoplay (?autoplay). A setting that cannot be read is said on the
// console and the usual one kept.
int main(int argc, char** argv) {
    plat::AdsSimConfig ads_config = plat::window_ads_sim_defaults();
    bool autoplay = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--autoplay") {
            autoplay = true;
        } else if (arg == "--ads-sim" && i + 1 < argc) {
            std::string error;
            plat::AdsSimConfig c = plat::window_ads_sim_defaults();
            if (plat::parse_ads_sim(argv[++i], c, &error))
                ads_config = c;
            else
                eng::report_whole(error + "; playing with the usual settings");
        }
    }
    plat::restore_saved_files(kSaveDir);
    auto game = std::make_unique<WebGame>();
    // The save as the game finds it, for the record: read before anything of the game's runs.
    std::map<std::string, std::string> saved;
    std::string error;
    game->recording = read_save_files(kSaveDir, saved, &error);
    if (!game->recording) eng::report_whole("no record of this session: " + error);
    try {
        RunnerSetup setup;
        setup.lock = lock_save_folder(game->played, kSaveDir);
        plat::keep_saved_files_in_browser(kSaveDir);
        setup.asset_dir = kAssets;
        setup.data_dir = kSaveDir;
        setup.seed = uint64_t(std::chrono::steady_clock::now().time_since_epoch().count());
        setup.ads = ads_config;
        setup.autoplay = autoplay;
        const uint64_t seed = setup.seed;
        setup.game = &game->played;
        game->runner = std::make_unique<Runner>(std::move(setup),
                                                Machine{&game->screen, &game->audio, &game->clock, &game->system});
        if (game->recording) {
            game->recorder.open_in_memory({seed, game->clock.now(), "", ads_config, saved}, kMostRecordBytes);
            WebGame* g = game.get();
            game->runner->on_input = [g](long f, const plat::InputFrame& raw) {
                g->recorder.begin_frame(f, g->clock.now());
                g->recorder.input(f, raw);
            };
        }
    } catch (const std::exception& e) {
        eng::report_whole(e.what());
        return 2;
    }
    g_game = game.release();
    return 0;
}
