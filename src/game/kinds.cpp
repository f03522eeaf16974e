// Every kind of the game, registered once, before any world is made. Making a kind and asking
// whether one exists both go through this table, so a misspelt name is caught instead of
// matching nothing, and a lookup by type finds only the kinds made as that type.
#include "ads/ads_manager.h"
#include "core/frame_services.h"
#include "enemies/boss_a/boss_a.h"
#include "enemies/enemigo_a/enemigo_a.h"
#include "enemies/enemigo_b/enemigo_b.h"
#include "enemies/enemigo_c/enemigo_c.h"
#include "enemies/enemigo_d/enemigo_d.h"
#include "game/cargando.h"
#include "game/game.h"
#include "level/explosion.h"
#include "level/level_enemies.h"
#include "level/monedas.h"
#include "level/nivel.h"
#include "level/nivel_completado.h"
#include "level/nivel_disparo.h"
#include "level/player.h"
#include "level/player_fire.h"
#include "level/score.h"
#include "screens/consumibles/consumibles.h"
#include "screens/menu/menu.h"
#include "screens/menu/menu_buttons.h"
#include "screens/recompensa/boton_recompensa.h"
#include "screens/recompensa/recompensa_diaria.h"
#include "screens/select/select_boss.h"
#include "screens/select/select_enemigos.h"
#include "screens/select/select_player.h"
#include "screens/shop/shop.h"

namespace {
void register_every_kind() {
    using eng::register_kind;
    // The shell.
    register_kind<cargando>();
    register_kind<tiempo>();
    register_kind<virtual_keyboard>();
    register_kind<ads_manager>();
    register_kind<ads_banner>();
    // The main menu and its buttons; the Back button that the other screens place.
    register_kind<MENU>();
    register_kind<MENU_Boton_Play>();
    register_kind<MENU_Consumibles>();
    register_kind<MENU_Select_Boss>();
    register_kind<MENU_Select_Enemigos>();
    register_kind<MENU_Select_Player>();
    register_kind<BOTON_ATRAS>();
    register_kind<BOTON_MOREGAMES>();
    register_kind<BOTON_MUSICA>();
    register_kind<BOTON_SONIDOS>();
    register_kind<BOTON_FLASH>();
    register_kind<BOTON_VALORAR>();
    register_kind<Button_PoliticaPrivacidad>();
    // The hourly reward screen, its sixteen slots and the button that leads to it.
    register_kind<RECOMPENSA_DIARIA>();
    for (int k = 1; k <= int(reward_slots().size()); ++k)
        register_kind<RecompensaSlot>(reward_slots()[size_t(k - 1)].kind, k);
    register_kind<BOTON_RECOMPENSA>();
    // The selection screens.
    register_kind<SELECT_PLAYER>();
    for (int n = 1; n <= 12; ++n) register_kind<SelectPlayerTile>(select_player_kind(n), n);
    register_kind<SELECT_PLAYER_Select>();
    register_kind<SELECT_ENEMIGOS>();
    for (size_t i = 0; i < select_enemigo_table().size(); ++i)
        register_kind<SelectEnemigoTile>(select_enemigo_table()[i].kind, int(i) + 1);
    register_kind<SELECT_BOSS>();
    for (const SelectBossValues& v : select_boss_table()) register_kind<SelectBossTile>(v.kind, v.boss);
    // The upgrade tiles, which the ship screen places.
    for (int n = 1; n <= 4; ++n) register_kind<SHOP>(shop_kind(n), n);
    // The consumables screen and its four tiles.
    register_kind<CONSUMIBLES>();
    for (size_t i = 0; i < consumables().size(); ++i)
        register_kind<ConsumibleTile>(consumables()[i].kind, int(i) + 1);
    // The level.
    register_kind<NIVEL>();
    register_kind<PLAYER>();
    register_kind<PLAYER_CLON>();
    register_kind<PLAYER_DISPARO>();
    register_kind<NIVEL_Disparo>();
    register_kind<EXPLOSION>();
    register_kind<EXPLOSION_Efecto_Shake>();
    register_kind<MONEDAS>();
    register_kind<SCORE>();
    register_kind<SCORE_BOSS>();
    register_kind<NIVEL_Completado>();
    register_kind<BOTON_Next>();
    // Enemies and the boss.
    register_kind<ENEMIGO_A>();
    register_kind<ENEMIGO_A_GENERADOR>();
    register_kind<ENEMIGO_B_GENERADOR>();
    register_kind<ENEMIGO_B>();
    register_kind<ENEMIGO_B_DISPARO>();
    register_kind<ENEMIGO_C_GENERADOR>();
    register_kind<ENEMIGO_D_GENERADOR>();
    register_kind<ENEMIGO_D>();
    register_kind<BOSS_A>();
    register_kind<BOSS_A_Disparo>();
    register_kind<ENEMIGO_C_01>();
    register_kind<ENEMIGO_C_02>();
    register_kind<ENEMIGO_C_03>();
    register_kind<ENEMIGO_C_04>();
    register_kind<ENEMIGO_C_05>();
    register_kind<ENEMIGO_C_01_Disparo>();
    register_kind<ENEMIGO_C_03_Disparo>();
    register_kind<ENEMIGO_C_04_Disparo>();
    register_kind<ENEMIGO_C_05_Disparo>();
    // What the level director sends.
    LevelEnemies sent;
    sent.single_a = [](World& w, double x, double y, double depth) { w.create<ENEMIGO_A>(x, y, depth); };
    sent.single_c_variant = enemigo_c_round_variant;
    sent.single_c = [](World& w, int variant, double x, double y, double depth) {
        w.create_kind(enemigo_c_kind(variant), x, y, depth);
    };
    sent.wave_a = [](World& w, double x, double y, double depth) { w.create<ENEMIGO_A_GENERADOR>(x, y, depth); };
    sent.wave_b = [](World& w, double x, double y, double depth) { w.create<ENEMIGO_B_GENERADOR>(x, y, depth); };
    sent.wave_c = [](World& w, double x, double y, double depth) { w.create<ENEMIGO_C_GENERADOR>(x, y, depth); };
    sent.wave_d = [](World& w, double x, double y, double depth) { w.create<ENEMIGO_D_GENERADOR>(x, y, depth); };
    sent.boss = [](World& w, double x, double y, double depth) { w.create<BOSS_A>(x, y, depth); };
    set_level_enemies(sent);
}
}  // namespace

void register_kinds() {
    // Once, however many games start and on whichever thread: the table is complete before
    // the first world is made, and only read after.
    static const bool registered = (register_every_kind(), true);
    (void)registered;
}
