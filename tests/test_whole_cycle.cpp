// A whole played run through the wave cycle: A, B, the boss, C, D, the boss again and A, with
// the round counter climbing by one at every wave start and every round tick.
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "one_game.h"
#include "enemies/boss_a/boss_a.h"
#include "game_fixture.h"
#include "level/nivel.h"
#include "level/player.h"

namespace {
// Where the run's pictures go: ZENTRIX_SHOTS if set (to look at them), else the test's folder.
std::filesystem::path shots_dir(const std::filesystem::path& fallback) {
    const char* env = std::getenv("ZENTRIX_SHOTS");
    std::filesystem::path d = env && *env ? std::filesystem::path(env) : fallback;
    std::filesystem::create_directories(d);
    return d;
}
}  // namespace

TEST_F(GameTest, APlayedRunMeetsEveryWaveKindInTheCycleOrderAsTheRoundClimbs) {
    // An upgraded ship (from the save file) with shields for the run, and a finger that sweeps
    // along the bottom of the screen, so that the run lives to see the cycle come round.
    write_save("[021]\nglobal.shop_vida=15\n[023]\nglobal.shop_power=16\n[024]\nglobal.shop_speed=15\n");
    start(room_NIVEL, true, 7);
    game->step();
    game->step();
    global.CONSUMIBLES_ESCUDO = 10000;
    const auto pictures = shots_dir(dir / "shots");
    for (long f = 40; f < 20000; f += 40)
        game->script().add(f + 2, {plat::ScriptEvent::Move, float(140 + (f * 13) % 440), float(980 + (f * 7) % 160)});
    game->script().add(3, {plat::ScriptEvent::Down, 360, 1050});

    const char* kinds[] = {"ENEMIGO_A_GENERADOR", "ENEMIGO_B_GENERADOR", "BOSS_A", "ENEMIGO_C_GENERADOR", "ENEMIGO_D"};
    std::vector<std::string> started;
    std::vector<double> ronda_at_start;
    long last_id = 0;
    int ticks = 0;
    int prev_tick_alarm = first<NIVEL>("NIVEL")->alarm[NIVEL::kRoundTick];
    std::vector<std::string> seen_on_screen;  // kinds met inside the camera
    auto on_screen = [&](const char* kind) {
        bool any = false;
        w().each(kind, [&](Entity& e) {
            any |= e.x > w().camera.x && e.x < w().camera.x + 720 && e.y > 0 && e.y < 1280;
        });
        return any;
    };
    const std::vector<std::string> expected = {"ENEMIGO_A_GENERADOR", "ENEMIGO_B_GENERADOR", "BOSS_A",
                                               "ENEMIGO_C_GENERADOR", "ENEMIGO_D",           "BOSS_A",
                                               "ENEMIGO_A_GENERADOR"};
    // The first wave started in the level's first frame.
    auto note_starts = [&] {
        for (const char* k : kinds)
            if (Entity* e = w().first(k); e && e->id() > last_id) {
                started.push_back(k);
                ronda_at_start.push_back(global.ronda);
                for (Entity* other : w().entities()) last_id = std::max(last_id, other->id());
            }
    };
    note_starts();
    bool boss_fight_shot = false;
    while (started.size() < expected.size()) {
        game->step();
        ASSERT_TRUE(w().exists("NIVEL")) << "the ship died at frame " << game->frame();
        const int alarm = first<NIVEL>("NIVEL")->alarm[NIVEL::kRoundTick];
        if (alarm > prev_tick_alarm) ++ticks;  // re-armed: the tick fired this frame
        prev_tick_alarm = alarm;
        note_starts();
        ASSERT_EQ(global.ronda, 1 + double(started.size()) + ticks) << "frame " << game->frame();
        for (const char* k : {"ENEMIGO_A", "ENEMIGO_B", "ENEMIGO_C_01", "ENEMIGO_C_02", "ENEMIGO_D", "BOSS_A"})
            if (std::find(seen_on_screen.begin(), seen_on_screen.end(), k) == seen_on_screen.end() && on_screen(k)) {
                seen_on_screen.push_back(k);
                game->step(true);
                game->save_screenshot((pictures / (std::string(k) + ".png")).string());
            }
        if (auto* boss = first<BOSS_A>("BOSS_A"); boss && !boss_fight_shot && boss->control == 2 &&
                                                  w().count("BOSS_A_Disparo") >= 1) {
            boss_fight_shot = true;
            game->step(true);
            game->save_screenshot((pictures / "boss_fight.png").string());
        }
        ASSERT_LT(game->frame(), 30000) << "the cycle stalled after " << started.size() << " waves";
    }
    EXPECT_EQ(started, expected);
    for (size_t i = 1; i < ronda_at_start.size(); ++i)
        EXPECT_GT(ronda_at_start[i], ronda_at_start[i - 1]) << "the round never falls";
    for (const char* k : {"ENEMIGO_A", "ENEMIGO_B", "ENEMIGO_D", "BOSS_A"})
        EXPECT_NE(std::find(seen_on_screen.begin(), seen_on_screen.end(), k), seen_on_screen.end()) << k;
    EXPECT_GT(global.score, 0) << "kills paid";
    EXPECT_EQ(global.NIVEL_BOSS, 2);
}
