#include "app/window_game.h"

#include <chrono>
#include <cstdio>
#include <memory>

#include "app/session.h"
#include "core/game.h"
#include "core/save.h"
#include "platform/headless/headless.h"
#include "platform/sdl/sdl_renderer.h"
#include "platform/sdl/sdl_window.h"

std::unique_ptr<plat::Renderer> make_headless_renderer() { return plat::make_software_renderer(); }

std::string user_data_dir() { return plat::SdlWindowPlatform::user_data_dir(); }

int run_window_game(const WindowOptions& o) {
    plat::SdlWindowPlatform platform;
    std::string error;
    if (!platform.open("ZENTRIX", &error)) {
        std::fprintf(stderr, "zentrix: %s\n", error.c_str());
        return 2;
    }
    // Without a sound card the game runs silent, but sounds still take their time.
    plat::SilentAudioDevice silent;
    plat::AudioDevice* audio = platform.audio() ? platform.audio() : &silent;
    plat::SystemClock clock;
    eng::Assets assets;
    try {
        assets.load(default_asset_dir(), &platform.renderer(), audio);
    } catch (const eng::AssetError& e) {
        std::fprintf(stderr, "zentrix: %s\n", e.what());
        return 2;
    }
    eng::Services services{&platform.renderer(), audio, &clock, &platform.system()};
    const uint64_t seed =
        o.seed ? o.seed : uint64_t(std::chrono::steady_clock::now().time_since_epoch().count());
    World world(assets, services, seed);
    reset_game_state();
    set_save_path(o.data_dir + "/data.ini");
    set_first_room(o.room.empty() ? room_RECOMPENSA_DIARIA : o.room);
    register_rooms(world);
    if (!o.room.empty() && !world.has_room(o.room)) {
        std::fprintf(stderr, "zentrix: %s\n", unknown_room_message(world, o.room).c_str());
        return 2;
    }
    try {
        world.start(room_CARGANDO);
        std::unique_ptr<autoplay::Bot> bot;
        if (o.autoplay) bot = std::make_unique<autoplay::Bot>(world);
        plat::InputFrame in;
        for (long f = 1; !world.ended() && (o.frames < 0 || f <= o.frames); ++f) {
            platform.input().poll(f, in);
            if (bot) bot->poll(f, in);
            if (in.quit) break;
            world.set_input(in);
            world.frame(true);
            platform.wait_for_next_frame();
        }
    } catch (const eng::AssetError& e) {
        std::fprintf(stderr, "zentrix: %s\n", e.what());
        return 2;
    }
    return 0;
}
