// A whole run as a player plays it: from the start screen through the reward screen and the
// menu into the level, a fight to the death, the high-score table and back to the menu.
#include "one_game.h"
#include "game_fixture.h"
#include "level/nivel_completado.h"
#include "level/player.h"

TEST_F(GameTest, AWholeRunFromTheStartScreenToTheTableAndBackToTheMenu) {
    start("", false, 21);
    auto tap = [&](float x, float y) {
        game->touch_down(x, y);
        game->step();
        game->touch_up();
        game->step();
    };
    game->step();
    ASSERT_EQ(w().room(), room_RECOMPENSA_DIARIA);
    run(120);  // the first reward's coins count up before the prompt takes a tap
    tap(360, 900);
    game->step();
    ASSERT_EQ(w().room(), room_MENU);
    const Entity* play = w().first("MENU_Boton_Play");
    ASSERT_TRUE(play);
    tap(float(play->x), float(play->y));
    game->step();
    ASSERT_EQ(w().room(), room_NIVEL);

    // Fly into whatever falls: the finger goes under the lowest hazard or enemy.
    bool held = false;
    double kills_score = 0;
    for (int i = 0; i < 40000 && w().exists("PLAYER"); ++i) {
        Entity* ship = w().first("PLAYER");
        Entity* target = nullptr;
        for (const char* k : {"NIVEL_Disparo", "ENEMIGO_A"})
            w().each(k, [&](Entity& e) {
                if (e.y > 0 && e.y < ship->y && (!target || e.y > target->y)) target = &e;
            });
        if (target) {
            const float fx = float(target->x - w().camera.x), fy = float(ship->y + 100 - w().camera.y);
            if (!held) game->touch_down(fx, fy); else game->touch_move(fx, fy);
            held = true;
        }
        game->step();
        kills_score = global.score;
    }
    ASSERT_FALSE(w().exists("PLAYER")) << "the ship should have met its end";
    if (held) game->touch_up();
    EXPECT_FALSE(w().exists("NIVEL"));
    auto* end = first<NIVEL_Completado>("NIVEL_Completado");
    ASSERT_TRUE(end);
    EXPECT_EQ(global.health, 0);
    EXPECT_EQ(global.score, kills_score);
    EXPECT_NE(read_save().find("global.score=" + whole(global.score) + "\n"), std::string::npos);

    while (!w().exists("BOTON_Next")) {
        game->step();
        ASSERT_LT(end->control, 16);
    }
    run(100);
    Entity* next = w().first("BOTON_Next");
    tap(float(next->x - w().camera.x), float(next->y - w().camera.y));
    EXPECT_EQ(w().room(), room_MENU);
    game->step();
    EXPECT_EQ(global.health, 5) << "the menu stands the ship's hits back up";
}
