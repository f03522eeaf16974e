#include "app/window_game.h"

#include <algorithm>
#include <chrono>
#include <map>
#include <cstdio>
#include <memory>

#include "app/pause.h"
#include "app/quit_signal.h"
#include "app/replay.h"
#include "app/session.h"
#include "core/save.h"
#include "core/settings.h"
#include "engine/message.h"
#include "game/game.h"
#include "platform/ads_overlay.h"
#include "platform/headless/headless.h"
#include "platform/sdl/sdl_renderer.h"
#include "platform/sdl/sdl_window.h"

std::unique_ptr<plat::Renderer> make_headless_renderer() { return plat::make_software_renderer(); }


int run_window_game(const WindowOptions& o) {
    eng::storage::DirLock folder_lock;
    try {
        folder_lock = lock_save_folder(o.data_dir);
    } catch (const SaveFolderInUse& e) {
        std::fprintf(stderr, "zentrix: %s\n", e.what());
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
        std::fprintf(stderr, "zentrix: %s\n", error.c_str());
        return 2;
    }
    // Without a sound card the game runs silent, but sounds still take their time.
    plat::SilentAudioDevice silent;
    plat::AudioDevice* audio = platform.audio() ? platform.audio() : &silent;
    // The local time, read once at the start of each frame: the game sees one time a frame.
    plat::SystemClock real_clock;
    plat::SetClock clock(real_clock.now());
    // The advertising stand-in, drawn over the game and taking the touches that land on it.
    plat::AdsSim ads(o.ads);
    ads.set_consent_store(&settings_consent_store());  // an answer holds for the next start
    plat::AdsOverlayRenderer renderer(platform.renderer(), ads, default_asset_dir() + "/fonts");
    eng::Assets assets;
    try {
        assets.load(default_asset_dir(), &renderer, audio);
    } catch (const eng::AssetError& e) {
        std::fprintf(stderr, "zentrix: %s\n", e.what());
        return 2;
    }
    eng::Services services{&renderer, audio, &clock, &platform.system(), &ads};
    const uint64_t seed =
        o.seed ? o.seed : uint64_t(std::chrono::steady_clock::now().time_since_epoch().count());
    World world(assets, services, seed);
    reset_game_state();
    set_save_path(o.data_dir + "/data.ini");
    set_first_room(o.room.empty() ? room_RECOMPENSA_DIARIA : o.room);
    register_rooms(world);
    if (std::string why = o.room.empty() ? "" : first_room_problem(world, o.room); !why.empty()) {
        eng::report(why);
        return 2;
    }
    Recorder recorder;
    std::map<std::string, std::string> saved;
    if (!o.record.empty() && (!read_save_files(o.data_dir, saved, &error) ||
                              !recorder.open(o.record, {seed, clock.now(), o.room, o.ads, saved}, &error))) {
        std::fprintf(stderr, "zentrix: %s\n", error.c_str());
        return 2;
    }
    long last = 0;
    try {
        PauseScreen pause_screen(&platform.renderer(), default_asset_dir());
        PauseMenuScreen menu_screen(&platform.renderer(), default_asset_dir());
        Pause pause;
        world.start(room_CARGANDO);
        std::unique_ptr<autoplay::Bot> bot;
        if (o.autoplay) bot = std::make_unique<autoplay::Bot>(world);
        plat::InputFrame raw, in;
        bool ran = true;
        for (long f = 1; !world.ended() && (o.frames < 0 || f <= o.frames); ++f) {
            clock.set(real_clock.now());
            platform.input().poll(f, raw);
            if (bot) bot->poll(f, raw);  // the bot owns the finger; the keys still work
            if (raw.quit || quit_signal()) break;
            // A finger far off the window is where a script may put one, so the record replays.
            const float far = float(plat::kMaxCoordinate);
            raw.finger_x = std::clamp(raw.finger_x, -far, far);
            raw.finger_y = std::clamp(raw.finger_y, -far, far);
            if (!o.record.empty()) {
                recorder.begin_frame(f, clock.now());  // only for a frame that runs
                recorder.input(f, raw);                // as the bot left it
            }
            // The advertising stand-in sees the touch first; its form or advert pauses the game.
            const bool runs = pause.begin_runner_frame(world, ads, raw, in);
            const int standing = runs ? -1 : pause.standing_frame(platform.renderer());
            switch (pause.shows()) {
                case Pause::Shows::Game: world.frame(true); break;
                case Pause::Shows::Advert: renderer.standing_frame(standing); break;
                case Pause::Shows::PausedScreen:
                    // The window rests: drawn once and when the system asks, else it waits.
                    platform.rest_paused(f, [&] { pause_screen.draw(standing); });
                    break;
                case Pause::Shows::Menu: menu_screen.draw(pause.menu(), standing); break;
            }
            // Pausing or going on, the next frame is timed from now: no paused time to make up.
            if (runs != ran) platform.restart_pacing();
            ran = runs;
            if (!o.record.empty()) recorder.end_frame(f, world, pause.paused());
            last = f;
            platform.wait_for_next_frame();
        }
        if (!o.record.empty() && !recorder.finish(last, world, pause.paused())) {
            std::fprintf(stderr, "zentrix: cannot write replay %s\n", o.record.c_str());
            return 2;
        }
    } catch (const eng::AssetError& e) {
        std::fprintf(stderr, "zentrix: %s\n", e.what());
        save_flush();
        save_wait(give_up_waiting_on_the_disk());
        return 2;
    }
    save_flush();  // closed, Back on the menu, a signal or the last of --frames
    save_wait(give_up_waiting_on_the_disk());
    return 0;
}
