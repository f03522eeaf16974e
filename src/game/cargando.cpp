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

    global.photo = 1;
    global.recompensa_diaria = 0;
    global.recompensa_diaria_dia = 1;
    global.recompensa_diaria_mes = 1;
    global.recompensa_diaria_ano = 1971;
    global.recompensa_diaria_hour = 0;
    global.bg_control = 0;
    global.player = 1;
    global.player_desbloqueo = 1;
    global.draw_set_color = w.rng().choose({0xFF00FF, 0xFFFF00, 0xFF0000, 0x00FFFF});
    global.monedas = 0;
    global.score = 0;
    global.ronda = 0;
    global.musica = 1;
    global.sonidos = 1;
    global.tiempo = 0;

    w.create<tiempo>(x, y, -500);
    w.create<virtual_keyboard>(x, y, -500);

    global.shop_iman = 0;
    global.shop_vida = 0;
    global.shop_power = 1;
    global.shop_speed = 0;
    clear_consumables();
    const double tops[10] = {2000000, 1500000, 1000000, 500000, 250000, 100000, 50000, 25000, 10000, 0};
    for (int place = 1; place <= 10; ++place) score_top(place) = tops[place - 1];
    for (double* unlock : {&global.ENEMIGO_A_DESBLOQUEO, &global.ENEMIGO_B_DESBLOQUEO,
                           &global.ENEMIGO_C_DESBLOQUEO, &global.BOSS_A_DESBLOQUEO})
        *unlock = 1;
    double* marks[] = {
        &global.SELECTION_ENEMIGO_A_01, &global.SELECTION_ENEMIGO_A_02, &global.SELECTION_ENEMIGO_A_03,
        &global.SELECTION_ENEMIGO_A_04, &global.SELECTION_ENEMIGO_A_05, &global.SELECTION_ENEMIGO_B_01,
        &global.SELECTION_ENEMIGO_B_02, &global.SELECTION_ENEMIGO_B_03, &global.SELECTION_ENEMIGO_B_04,
        &global.SELECTION_ENEMIGO_B_05, &global.SELECTION_ENEMIGO_C_01, &global.SELECTION_ENEMIGO_C_02,
        &global.SELECTION_ENEMIGO_C_03, &global.SELECTION_ENEMIGO_C_04, &global.SELECTION_ENEMIGO_C_05};
    for (int i = 0; i < 15; ++i) *marks[i] = i % 5 == 0 ? 1 : 0;
    double* boss_marks[] = {&global.SELECTION_BOSS_A_01, &global.SELECTION_BOSS_A_02,
                            &global.SELECTION_BOSS_A_03, &global.SELECTION_BOSS_A_04,
                            &global.SELECTION_BOSS_A_05, &global.SELECTION_BOSS_A_06,
                            &global.SELECTION_BOSS_A_07, &global.SELECTION_BOSS_A_08,
                            &global.SELECTION_BOSS_A_09};
    for (int i = 0; i < 9; ++i) *boss_marks[i] = i == 0 ? 1 : 0;

    script_DATOS_CARGAR();
    load_settings();
    apply_volumes(w);
    global.health = 5 + global.shop_vida;
    w.goto_room(first_room());
}
