/*
 * Runs start-up as one ordered sequence: default fields first, then the save and settings over
 * them, then the values that depend on both, and last the move to the first room.
 */
#include "game/cargando.h"

#include "ads/ads_manager.h"
#include "core/frame_services.h"
#include "core/save.h"
#include "core/settings.h"
#include "core/sound_settings.h"
#include "game/game.h"
#include "platform/platform.h"

void cargando::create() {
    World& w = world();
    if (auto* sys = w.services().system) {
        sys->keep_screen_awake();
        sys->hide_keyboard();
    }
    w.create<ads_manager>(x, y, -500);

    // Every field the game starts from (the field table), then what the saved file holds.
    start_up_fields(game(w).state);
    game(w).state.draw_set_color = w.rng().choose({0xFF00FF, 0xFFFF00, 0xFF0000, 0x00FFFF});

    w.create<tiempo>(x, y, -500);
    w.create<virtual_keyboard>(x, y, -500);

    script_DATOS_CARGAR(game(w));
    load_settings(game(w));
    apply_volumes(w);
    // Computed after the load so that a shop_vida from the save counts: 2 gives 7 health.
    game(w).state.health = 5 + game(w).state.shop_vida;
    w.goto_room(first_room(game(w)));
}
