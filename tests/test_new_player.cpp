// A new player's first session, as taps on what stands on each screen: the first hourly reward,
// the menu, every screen and back, an upgrade, a ship, consumables, an enemy and a boss variant,
// a run that uses the consumables, the high-score table, Next and the menu again; then the save
// file holds exactly what was bought and earned.
#include <algorithm>

#include "one_game.h"
#include "core/save.h"
#include "game_fixture.h"
#include "level/nivel_completado.h"
#include "level/nivel_disparo.h"
#include "level/player.h"

class NewPlayerTest : public GameTest {
protected:
    // A tap where an entity stands, in screen pixels (the camera may have moved in the level).
    void tap(const Entity* e) {
        ASSERT_TRUE(e);
        const float x = float(e->x - w().camera.x), y = float(e->y - w().camera.y);
        game->touch_down(x, y);
        game->step();
        game->touch_up();
        game->step();
    }
    void tap(const char* kind) { tap(w().first(kind)); }
    // The room one frame after the tap's release (screen changes land at the end of a frame).
    void expect_room(const char* room) { EXPECT_EQ(w().room(), room); }
    double saved(const std::string& key) {
        const std::string text = read_save();
        const auto at = text.find(key + "=");
        if (at == std::string::npos) return -1;
        return std::stod(text.substr(at + key.size() + 1));
    }
};

TEST_F(NewPlayerTest, FirstSessionFromTheRewardThroughEveryScreenARunAndBack) {
    start("", false, 5);
    game->clock().set({2026, 12, 23, 10, 30, 0});  // half past: no full hour during the session
    game->step();
    ASSERT_EQ(w().room(), room_RECOMPENSA_DIARIA);
    run(150);  // the first reward counts up: 50 coins
    EXPECT_EQ(global.monedas, 50);
    EXPECT_EQ(global.recompensa_diaria, 1);
    game->touch_down(360, 700);
    game->step();
    game->touch_up();
    game->step();
    expect_room(room_MENU);

    // Every screen and back again, by its tile and its Back button.
    struct Visit {
        const char* tile;
        const char* room;
    };
    const Visit visits[] = {{"MENU_Select_Player", room_SELECT_PLAYER},
                            {"MENU_Consumibles", room_SELECT_CONSUMIBLES},
                            {"MENU_Select_Enemigos", room_SELECT_ENEMIGOS},
                            {"MENU_Select_Boss", room_SELECT_BOSS}};
    for (const Visit& v : visits) {
        tap(v.tile);
        expect_room(v.room);
        game->step();
        tap("BOTON_ATRAS");
        expect_room(room_MENU);
        game->step();
    }
    // The reward button leads to the reward screen, which pays nothing more within the hour.
    tap("BOTON_RECOMPENSA");
    expect_room(room_RECOMPENSA_DIARIA);
    run(30);
    EXPECT_EQ(global.monedas, 50);
    game->touch_down(360, 700);
    game->step();
    game->touch_up();
    game->step();
    expect_room(room_MENU);
    game->step();

    // The first magnet level costs exactly the first reward.
    tap("MENU_Select_Player");
    game->step();
    tap("SHOP_IMAN");
    EXPECT_EQ(global.shop_iman, 1);
    EXPECT_EQ(global.monedas, 0);
    // More coins through the developer key (+1000), then the second ship: bought and chosen.
    game->tap_key(plat::Key::Right);
    game->step();
    ASSERT_EQ(global.monedas, 1000);
    tap("SELECT_PLAYER_02");
    EXPECT_EQ(global.player_desbloqueo, 2);
    EXPECT_EQ(global.player, 2);
    EXPECT_EQ(global.monedas, 900);
    EXPECT_EQ(sounds_named("snd_shop"), 2);
    tap("BOTON_ATRAS");
    game->step();

    // A second enemy A variant (150) and the second boss (200).
    tap("MENU_Select_Enemigos");
    game->step();
    tap("SELECT_ENEMIGO_A_02");
    EXPECT_EQ(global.ENEMIGO_A_DESBLOQUEO, 2);
    EXPECT_EQ(global.SELECTION_ENEMIGO_A[1], 1);
    EXPECT_EQ(global.monedas, 750);
    tap("BOTON_ATRAS");
    game->step();
    tap("MENU_Select_Boss");
    game->step();
    tap("SELECT_BOSS_A_02");
    EXPECT_EQ(global.BOSS_A_DESBLOQUEO, 2);
    EXPECT_EQ(global.SELECTION_BOSS_A[1], 1);
    EXPECT_EQ(global.monedas, 550);
    tap("BOTON_ATRAS");
    game->step();

    // A shield (200) and the clones (500 — one short after the shield, so more coins first).
    tap("MENU_Consumibles");
    game->step();
    tap("CONSUMIBLES_ESCUDO");
    EXPECT_EQ(global.CONSUMIBLES_ESCUDO, 1);
    EXPECT_EQ(global.monedas, 350);
    tap("CONSUMIBLES_CLON");
    EXPECT_EQ(global.CONSUMIBLES_CLON, 0) << "350 coins do not buy the clones";
    game->tap_key(plat::Key::Right);
    game->step();
    tap("CONSUMIBLES_CLON");
    EXPECT_EQ(global.CONSUMIBLES_CLON, 1);
    EXPECT_EQ(global.monedas, 850);
    tap("BOTON_ATRAS");
    game->step();
    const double coins_before_run = global.monedas;

    // The run: the chosen ship flies with its two clones and its shield.
    tap("MENU_Boton_Play");
    expect_room(room_NIVEL);
    run(120);
    auto* ship = first<PLAYER>("PLAYER");
    ASSERT_TRUE(ship);
    EXPECT_EQ(ship->sprite_index->name, "spr_PLAYER_02");
    EXPECT_EQ(w().count("PLAYER_CLON"), 2);
    EXPECT_EQ(global.health, 5);
    // A hazard on the ship: the shield takes it, not the health.
    w().create<NIVEL_Disparo>(ship->x, ship->y, -5000)->set_speed(0);
    game->step();
    EXPECT_EQ(global.CONSUMIBLES_ESCUDO, 0);
    EXPECT_EQ(global.health, 5);
    // Play on until the run ends (the ship stays where it is and takes what comes).
    for (int i = 0; i < 60000 && w().exists("PLAYER"); ++i) game->step();
    ASSERT_FALSE(w().exists("PLAYER"));
    const double score = global.score;
    EXPECT_GT(score, 0);
    EXPECT_EQ(global.CONSUMIBLES_CLON, 0) << "the end of the run clears the consumables";
    while (!w().exists("BOTON_Next")) {
        game->step();
        ASSERT_LT(game->frame(), 200000);
    }
    run(30);
    tap("BOTON_Next");
    expect_room(room_MENU);
    game->step();

    // What the save file holds now.
    EXPECT_EQ(saved("global.monedas"), global.monedas);
    EXPECT_GE(global.monedas, coins_before_run) << "kills paid coins";
    EXPECT_EQ(saved("global.recompensa_diaria"), 1);
    EXPECT_EQ(saved("global.shop_iman"), 1);
    EXPECT_EQ(saved("global.player"), 2);
    EXPECT_EQ(saved("global.player_desbloqueo"), 2);
    EXPECT_EQ(saved("global.ENEMIGO_A_DESBLOQUEO"), 2);
    EXPECT_EQ(saved("global.SELECTION_ENEMIGO_A_01"), 1);
    EXPECT_EQ(saved("global.SELECTION_ENEMIGO_A_02"), 1);
    EXPECT_EQ(saved("global.BOSS_A_DESBLOQUEO"), 2);
    EXPECT_EQ(saved("global.SELECTION_BOSS_A_02"), 1);
    bool entered = false;  // the table starts full of high defaults: the run's place depends on them
    for (int place = 1; place <= 10; ++place) {
        const std::string key = std::string("global.score_TOP_") + (place < 10 ? "0" : "") + std::to_string(place);
        entered |= saved(key) == score && global.score_top[size_t(place - 1)] == score;
    }
    EXPECT_TRUE(entered) << score;
    const std::string text = read_save();
    EXPECT_EQ(std::count(text.begin(), text.end(), '='), 54) << "54 entries";
}
