#include "app/window_game.h"

#include <chrono>
#include <map>
#include <cstdio>
#include <memory>

#include "app/runner.h"
#include "app/quit_signal.h"
#include "app/replay.h"
#include "app/session.h"
#include "core/save.h"
#include "engine/message.h"
#include "platform/headless/headless.h"
#include "platform/sdl/sdl_renderer.h"
#include "platform/sdl/sdl_window.h"

std::unique_ptr<plat::Renderer> make_headless_renderer() { return plat::make_software_renderer(); }


int run_window_game(const WindowOptions& o) {
    Game g;
    eng::storage::DirLock folder_lock;
    try {
        folder_lock = lock_save_folder(g, o.data_dir);
    } catch (const SaveFolderInUse& e) {
        eng::report_whole(e.what());
        // A player sees it too; a scripted run (--frames) never waits on a click. Nothing runs
        // yet that needs saving, so a quit signal ends the box at once (and one that came
        // already, before it, shows none).
        stop_catching_quit_signals();
        if (o.frames < 0 && !quit_signal())
            SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, "ZENTRIX", e.what(), nullptr);
        return 2;
    }
    plat::SdlWindowPlatform platform;
    std::string error;
    if (!platform.open("ZENTRIX", &error, o.drawing)) {
        eng::report_whole(error);
        return 2;
    }
    // Without a sound card the game runs silent, but sounds still take their time.
    plat::SilentAudioDevice silent;
    plat::AudioDevice* audio = platform.audio() ? platform.audio() : &silent;
    // The local time, read once at the start of each frame: the game sees one time a frame.
    plat::SystemClock real_clock;
    plat::SetClock clock(real_clock.now());
    // The files as the game finds them, for a record: read before anything of the game's runs.
    std::map<std::string, std::string> saved;
    if (!o.record.empty() && !read_save_files(o.data_dir, saved, &error)) {
        eng::report_whole(error);
        return 2;
    }
    const uint64_t seed =
        o.seed ? o.seed : uint64_t(std::chrono::steady_clock::now().time_since_epoch().count());
    RunnerSetup setup;
    setup.asset_dir = default_asset_dir();
    setup.data_dir = o.data_dir;
    setup.seed = seed;
    setup.first_room = o.room;
    setup.ads = o.ads;
    setup.autoplay = o.autoplay;
    setup.lock = std::move(folder_lock);
    setup.game = &g;
    std::unique_ptr<Runner> runner;
    try {
        runner = std::make_unique<Runner>(std::move(setup),
                                          Machine{&platform.renderer(), audio, &clock, &platform.system()});
    } catch (const eng::AssetError& e) {
        eng::report(e.what());
        return 2;
    }
    Recorder recorder;
    if (!o.record.empty()) {
        if (!recorder.open(o.record, {seed, clock.now(), o.room, o.ads, saved}, &error)) {
            eng::report_whole(error);
            return 2;
        }
        runner->on_input = [&](long f, const plat::InputFrame& raw) {
            recorder.begin_frame(f, clock.now());  // only for a frame that runs
            recorder.input(f, raw);                // as the bot left it
        };
    }
    eng::World& world = runner->world();
    long last = 0;
    try {
        plat::InputFrame raw;
        bool ran = true;
        for (long f = 1; !world.ended() && (o.frames < 0 || f <= o.frames); ++f) {
            clock.set(real_clock.now());
            platform.input().poll(f, raw);
            if (raw.quit || quit_signal()) break;
            const bool runs = runner->frame(raw, true);
            // Paused, the window rests on the PAUSED screen: drawn once and when the system
            // asks, else it waits.
            if (runner->pause().shows() == Pause::Shows::PausedScreen)
                platform.rest_paused(f, [&] { runner->draw_paused_screen(); });
            // Pausing or going on, the next frame is timed from now: no paused time to make up.
            if (runs != ran) platform.restart_pacing();
            ran = runs;
            if (!o.record.empty()) recorder.end_frame(f, world, runner->pause().paused());
            last = f;
            platform.wait_for_next_frame();
        }
        if (!o.record.empty() && !recorder.finish(last, world, runner->pause().paused())) {
            eng::report_whole("cannot write replay " + o.record);
            return 2;
        }
    } catch (const eng::AssetError& e) {
        eng::report_whole(e.what());
        save_flush(g);
        save_wait(g, give_up_waiting_on_the_disk());
        return 2;
    }
    save_flush(g);  // closed, Back on the menu, a signal or the last of --frames
    save_wait(g, give_up_waiting_on_the_disk());
    return 0;
}
