// Start-up, the frame services and the HUD state, the level director and the ship, driven
// through the real screens.
#include <algorithm>
#include <cmath>
#include <vector>

#include "one_game.h"
#include "core/save.h"
#include "game_fixture.h"
#include "level/nivel.h"
#include "enemies/enemigo_a/enemigo_a.h"
#include "enemies/enemigo_c/enemigo_c.h"
#include "level/player.h"

using plat::Key;

// --- Start-up -----------------------------------------------------------------------------

TEST_F(GameTest, FirstLaunchUsesTheDefaultsAndOpensTheRewardScreen) {
    start();
    EXPECT_EQ(w().room(), room_CARGANDO);
    // The persistent entities come first, in start-up order.
    auto all = w().entities();
    // The assertion stops the test here, so the indexed reads below cannot go past the end of a
    // shorter list.
    ASSERT_GE(all.size(), 4u);
    EXPECT_EQ(all[1]->kind_name(), "ads_manager");
    EXPECT_EQ(all[2]->kind_name(), "tiempo");
    EXPECT_EQ(all[3]->kind_name(), "virtual_keyboard");
    EXPECT_EQ(global.recompensa_diaria_ano, 1971);
    EXPECT_EQ(global.recompensa_diaria_hour, 0);
    EXPECT_FALSE(std::filesystem::exists(dir / "data.ini")) << "start-up alone writes nothing";
    // A single frame is enough to leave the loading screen: the room changes at the end of it,
    // which is why the room is checked once before and once after.
    game->step();
    EXPECT_EQ(w().room(), room_RECOMPENSA_DIARIA);
    EXPECT_TRUE(w().exists("tiempo") && w().exists("virtual_keyboard") && w().exists("ads_manager"));
    EXPECT_FALSE(w().exists("cargando"));
    EXPECT_EQ(global.score_top[0], 2000000);
    EXPECT_EQ(global.score_top[9], 0);
    EXPECT_EQ(global.player, 1);
    EXPECT_EQ(global.SELECTION_ENEMIGO_B[0], 1);
    EXPECT_EQ(global.SELECTION_ENEMIGO_B[1], 0);
    EXPECT_EQ(global.SELECTION_BOSS_A[0], 1);
    EXPECT_EQ(global.health, 5);
    EXPECT_EQ(global.photo, 1);
    EXPECT_TRUE(game->system().awake && game->system().keyboard_hidden);
}

TEST_F(GameTest, StartUpReadsTheSaveOverTheDefaultsThenSetsHealth) {
    // Three kinds of value in one save: a bare number, a quoted number with decimals, and text
    // that is no number. Keys left out, such as CONSUMIBLES_ESCUDO, must keep their defaults.
    write_save("[021]\nglobal.shop_vida=3\n[005]\nglobal.monedas=\"250.000000\"\n[031]\nglobal.score_TOP_01=abc\n");
    start();
    EXPECT_EQ(global.shop_vida, 3);
    EXPECT_EQ(global.health, 8) << "5 + the loaded health upgrade";
    EXPECT_EQ(global.monedas, 250);
    EXPECT_EQ(global.score_top[0], 2000000) << "a value that is not a number keeps the default";
    EXPECT_EQ(global.CONSUMIBLES_ESCUDO, 0);
}

// --- Frame services ------------------------------------------------------------------------

TEST_F(GameTest, ColourCyclesRunEveryFrameAcrossScreenChanges) {
    start();
    // Frame 5 repeats frame 1 in both lists. The ship colour has the same value on frames 4 and 5,
    // so a cycle cut to three steps would fail on frame 5.
    const double accent[] = {0xFFFF00, 0xFFA040, 0xFF0000, 0xFFA040, 0xFFFF00};
    const double ship[] = {0x00FFFF, 0x00FF00, 0xFFFFFF, 0x00FFFF, 0x00FFFF};
    for (int i = 0; i < 5; ++i) {
        game->step();  // the screen changes at the end of the first frame
        EXPECT_EQ(global.draw_set_color, accent[i]) << "frame " << i + 1;
        EXPECT_EQ(global.draw_set_color_PLAYER, ship[i]) << "frame " << i + 1;
    }
}

TEST_F(GameTest, SidewaysSwayFlipsEverySecond) {
    start();
    EXPECT_EQ(global.CNT_HSPEED, 2);
    // The sign turns on the 60th frame and not before: 59 frames leave it at 2, the next makes it
    // -2, and 60 more bring it back.
    run(59);
    EXPECT_EQ(global.CNT_HSPEED, 2);
    run(1);
    EXPECT_EQ(global.CNT_HSPEED, -2);
    run(60);
    EXPECT_EQ(global.CNT_HSPEED, 2);
}

TEST_F(GameTest, BackKeysReturnToTheMenuAndEndTheGameThere) {
    // Starting the level inside the loop gives each key a fresh game. The previous pass ended its
    // own, and the click count of 1 must not include earlier clicks.
    for (Key k : {Key::M, Key::H, Key::Backspace}) {
        start_level();
        game->tap_key(k);
        game->step();
        EXPECT_EQ(w().room(), room_MENU);
        EXPECT_EQ(sounds_named("snd_click"), 1);
        EXPECT_FALSE(w().ended());
        game->tap_key(k);
        game->step();
        EXPECT_TRUE(w().ended()) << "back on the menu ends the game";
    }
}

TEST_F(GameTest, DeveloperCoinKeysChangeCoinsAndSaveAtOnce) {
    start(room_MENU);
    game->step();
    struct Row {
        Key key;
        double coins;
    };
    // The rows build on each other, as the coins carry over: 0 + 1 = 1, + 10 = 11, + 1000 = 1011,
    // then Left empties the purse and Down gives 10. Changing the order changes the expected sums.
    const Row rows[] = {{Key::Up, 1}, {Key::Down, 11}, {Key::Right, 1011}, {Key::Left, 0}, {Key::Down, 10}};
    for (const Row& r : rows) {
        game->tap_key(r.key);
        game->step();
        EXPECT_EQ(global.monedas, r.coins);
        // The line break at the end of the searched text matters: without it, a wanted value of 1
        // would also match a saved 11 or 1011.
        EXPECT_NE(read_save().find("global.monedas=" + whole(r.coins) + "\n"), std::string::npos)
            << read_save();
    }
}

TEST_F(GameTest, ArrowKeysReleasedInOneFrameEachCount) {
    start(room_MENU);
    game->step();
    struct Row {
        std::vector<Key> keys;
        double before, after;
    };
    const Row rows[] = {
        {{Key::Up, Key::Down}, 0, 11},
        {{Key::Up, Key::Down, Key::Right}, 5, 1016},
        {{Key::Right, Key::Left}, 7, 1000},  // left empties, then right adds 1000
        {{Key::Down, Key::Down}, 0, 10},     // one key released once is one press
    };
    for (const Row& r : rows) {
        // Coins are set directly, so unlike the test above these rows do not depend on one
        // another. The second one gives 5 + 1 + 10 + 1000 = 1016.
        global.monedas = r.before;
        // The taps come before the one step, so the game sees them in the same frame. Their order
        // here does not decide the result: Right is tapped before Left, yet the coins end at 1000
        // and not 0.
        for (Key k : r.keys) game->tap_key(k);
        game->step();
        EXPECT_EQ(global.monedas, r.after) << r.keys.size() << " keys from " << r.before;
        EXPECT_NE(read_save().find("global.monedas=" + whole(r.after) + "\n"), std::string::npos);
    }
}

TEST_F(GameTest, SpaceSavesNumberedScreenshotsInTheWorkingDirectory) {
    start(room_MENU, true);
    game->step();
    // The working directory belongs to the whole process, so it is put back before the checks;
    // otherwise later tests would run from this test's directory.
    const auto cwd = std::filesystem::current_path();
    std::filesystem::current_path(dir);
    game->tap_key(Key::Space);
    game->step();
    game->tap_key(Key::Space);
    game->step();
    std::filesystem::current_path(cwd);
    // The counter starts at 1 and goes up before the file is named, so two pictures get the
    // numbers 2 and 3 and leave it at 3.
    EXPECT_EQ(global.photo, 3);
    EXPECT_FALSE(std::filesystem::exists(dir / "ScreensScreen_1.png"));
    EXPECT_TRUE(std::filesystem::exists(dir / "ScreensScreen_2.png")) << "the first one after a launch is 2";
    EXPECT_TRUE(std::filesystem::exists(dir / "ScreensScreen_3.png"));
}

TEST_F(GameTest, RestartKeyStartsTheLevelAgainWithTheNextBackdrop) {
    start_level();
    EXPECT_EQ(global.bg_control, 1) << "the first run after installation uses backdrop 1";
    // The first wave raises the round from 1 to 2 and the tick at level frame 300 raises it again,
    // so 400 frames leave a round that the restart visibly has to reset.
    run(400);
    EXPECT_GT(global.ronda, 2);
    // The new director has the same kind name as the old one, so only a different id shows that
    // the level was really built again.
    const long nivel = first("NIVEL")->id();
    game->tap_key(Key::F1);
    game->step();
    EXPECT_EQ(w().room(), room_NIVEL);
    EXPECT_NE(first("NIVEL")->id(), nivel);
    EXPECT_EQ(global.bg_control, 2);
    EXPECT_EQ(global.ronda, 1);
    EXPECT_EQ(w().count("PLAYER"), 1);
    EXPECT_TRUE(w().exists("tiempo")) << "persistent entities stay";
    game->step();
    EXPECT_EQ(global.ronda, 2);
}

// --- Level director ----------------------------------------------------------------------

TEST_F(GameTest, LevelStartSavesTheAdvancedBackdropAndStartsTheRun) {
    // Backdrop 3 is the value that has to wrap, and the old score of 999 is there to show that a
    // new run does not carry it on.
    write_save("[002]\nglobal.bg_control=3\n[030]\nglobal.score=999\n");
    start(room_NIVEL);
    game->step();
    EXPECT_EQ(global.bg_control, 1) << "3 wraps round to 1";
    EXPECT_NE(read_save().find("global.bg_control=1\n"), std::string::npos);
    EXPECT_EQ(global.score, 0);
    EXPECT_EQ(global.ronda, 1);
    EXPECT_EQ(sounds_named("snd_musica_nivel"), 1);
    Entity* ship = first("PLAYER");
    ASSERT_TRUE(ship);
    EXPECT_EQ(ship->x, 450);
    EXPECT_EQ(ship->y, 1280 + 200);
    EXPECT_EQ(ship->depth, -5000);
    EXPECT_EQ(w().room_width(), 900);
    // The step before only entered the level. This one runs its first frame, where the wave start
    // moves the round from 1 to 2.
    game->step();
    EXPECT_EQ(global.ronda, 2) << "the A wave starts on the first frame";
    EXPECT_TRUE(w().exists("ENEMIGO_A_GENERADOR"));
}

TEST_F(GameTest, FirstVolleySinglesAndRoundTickComeFiveSecondsIn) {
    start_level();
    auto* nivel = first<NIVEL>("NIVEL");
    run(298);  // level frame 299
    for (const char* k : {"NIVEL_Disparo", "ENEMIGO_C_01"}) EXPECT_FALSE(w().exists(k)) << k;
    // One frame is left on all four timers, so they come due together in the next step.
    for (int t : {0, 1, 2, 9}) EXPECT_EQ(nivel->alarm[size_t(t)], 1) << "timer " << t;
    // Kept just before the step because waves raise the round as well; the check below is for
    // exactly one more than this.
    const double ronda = global.ronda;
    game->step();  // level frame 300
    EXPECT_EQ(w().count("NIVEL_Disparo"), 1);
    EXPECT_TRUE(w().exists("ENEMIGO_C_01"));
    EXPECT_EQ(global.ronda, ronda + 1);
    EXPECT_EQ(sounds_named("snd_cannon_disparo"), 1);
    // The single A enemy's timer came too, but the first A wave is still being released.
    EXPECT_EQ(nivel->alarm[2], 600);
    bool single_a = false;
    // Craft of the wave may be present too, so the kind alone proves nothing; depth -5000 is what
    // marks a single one.
    w().each("ENEMIGO_A", [&](Entity& e) { single_a |= e.depth == -5000; });
    EXPECT_FALSE(single_a);
}

TEST_F(GameTest, SingleAEnemyComesWhenNoAWaveIsBeingReleased) {
    start_level();
    // With the generator gone no A wave counts as being released, which lifts the block seen in
    // the test above.
    w().destroy_all("ENEMIGO_A_GENERADOR");
    run(299);
    bool single_a = false;
    w().each("ENEMIGO_A", [&](Entity& e) { single_a |= e.depth == -5000 && e.y < 0; });
    EXPECT_TRUE(single_a);
}

TEST_F(GameTest, WavesComeInTheFixedCycleWithABossAfterEveryTwo) {
    start_level();
    global.CONSUMIBLES_ESCUDO = 1000;  // the D wave and the bosses shoot and ram: keep the ship through the cycle
    std::vector<std::string> started;
    long last_id = 0;
    // A D wave shows by its craft: its generator is gone in the step that made them.
    const char* kinds[] = {"ENEMIGO_A_GENERADOR", "ENEMIGO_B_GENERADOR", "BOSS_A", "ENEMIGO_C_GENERADOR",
                           "ENEMIGO_D"};
    // Records a wave or boss once. Something counts as new only if its id is above last_id, which
    // then rises to the highest id present, so the other craft of the same D wave are not counted
    // again.
    auto note = [&] {
        for (const char* k : kinds)
            if (Entity* e = w().first(k); e && e->id() > last_id) {
                started.push_back(k);
                for (Entity* other : w().entities()) last_id = std::max(last_id, other->id());
            }
    };
    // Needed before the first step, since the A wave has already started by the time start_level()
    // returns.
    note();
    while (started.size() < 7) {
        game->step();
        note();
        // Ends the test if the cycle stalls, where the loop would otherwise run forever.
        ASSERT_LT(game->frame(), 5000);
    }
    // The cycle has six entries; the seventh shows that it begins again with A.
    EXPECT_EQ(started, (std::vector<std::string>{"ENEMIGO_A_GENERADOR", "ENEMIGO_B_GENERADOR", "BOSS_A",
                                                 "ENEMIGO_C_GENERADOR", "ENEMIGO_D", "BOSS_A",
                                                 "ENEMIGO_A_GENERADOR"}));
}

TEST_F(GameTest, VolleyPeriodBandAndChevronFollowTheRound) {
    start_level();
    struct Row {
        double ronda;
        int period_frames, shots;
    };
    // The rows sit at the edges of five-round bands: 5 still fires one shot, 6 fires two, 33 falls
    // in the seventh band. Past 50 nothing grows further: rounds 51 and 120 both give 90 frames
    // and 11 shots.
    const Row rows[] = {{1, 540, 1}, {5, 540, 1}, {6, 480, 2}, {15, 420, 3}, {33, 210, 7},
                        {50, 120, 10}, {51, 90, 11}, {120, 90, 11}};
    auto* nivel = first<NIVEL>("NIVEL");
    for (const Row& r : rows) {
        w().destroy_all("NIVEL_Disparo");
        game->step();
        // Set after the step, and the timer is called directly with no step following, so no round
        // tick can alter the value and the shots are measured before they move.
        global.ronda = r.ronda;
        nivel->timer(0);
        EXPECT_EQ(nivel->alarm[0], r.period_frames) << "round " << r.ronda;
        std::vector<std::pair<int, int>> offsets;
        w().each("NIVEL_Disparo", [&](Entity& e) {
            offsets.emplace_back(int(e.x - nivel->xxxx), int(e.y - nivel->yyyy));
        });
        ASSERT_EQ(int(offsets.size()), r.shots) << "round " << r.ronda;
        EXPECT_EQ(offsets, nivel_volley_pattern(nivel_volley_band(r.ronda)));
        EXPECT_GE(nivel->xxxx, 50);
        EXPECT_LE(nivel->xxxx, 900 - 50);
        EXPECT_EQ(nivel->yyyy, -50);
        // The point of every chevron is its lowest shot, at the anchor.
        int lowest = -1000;
        // y grows downwards, so the lowest shot is the one with the largest dy.
        for (auto [dx, dy] : offsets) lowest = std::max(lowest, dy);
        EXPECT_EQ(lowest, 0);
    }
    // With an even number of shots two share the bottom, and the right one is the anchor. The
    // chevron therefore reaches 50 px to the left but only 25 px to the right.
    EXPECT_EQ(nivel_volley_pattern(4), (std::vector<std::pair<int, int>>{{-50, -25}, {-25, 0}, {0, 0}, {25, -25}}));
}

// Every band's chevron: one shot per band (eleven past round 50), 25 px apart left to right,
// each shot 25 px higher per step away from the lowest one or two at the anchor's height.
TEST(VolleyChevron, EveryBandIsAnEvenChevronThroughTheAnchor) {
    struct Row {
        int band;
        size_t shots;
    };
    const Row rows[] = {{1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}, {6, 6}, {7, 7}, {8, 8}, {9, 9}, {10, 10}, {50, 11}};
    for (const Row& r : rows) {
        const auto& p = nivel_volley_pattern(r.band);
        ASSERT_EQ(p.size(), r.shots) << "band " << r.band;
        std::vector<size_t> lowest;
        for (size_t i = 0; i < p.size(); ++i) {
            if (i) { EXPECT_EQ(p[i].first - p[i - 1].first, 25) << "band " << r.band << " shot " << i; }
            if (p[i].second == 0) lowest.push_back(i);
        }
        // front() and back() below are undefined on an empty vector, so this has to stop the test
        // and not merely report.
        ASSERT_FALSE(lowest.empty()) << "band " << r.band;
        ASSERT_LE(lowest.size(), 2u) << "band " << r.band;
        EXPECT_EQ(lowest.back() - lowest.front(), lowest.size() - 1) << "band " << r.band << ": side by side";
        EXPECT_NE(std::find(p.begin(), p.end(), std::pair<int, int>{0, 0}), p.end()) << "band " << r.band;
        for (size_t i = 0; i < p.size(); ++i) {
            // Distance to the nearer of the lowest shots. In band 4 those are shots 1 and 2, so
            // shots 0 and 3 are one step away and stand at -25. Subtracting only on the proper
            // side keeps the unsigned indexes from wrapping.
            const long steps = i < lowest.front() ? long(lowest.front() - i) : i > lowest.back() ? long(i - lowest.back()) : 0;
            EXPECT_EQ(p[i].second, -25 * steps) << "band " << r.band << " shot " << i;
        }
    }
}

TEST_F(GameTest, SingleEnemyTimersPickVariantAndPeriodByRound) {
    start_level();
    auto* nivel = first<NIVEL>("NIVEL");
    struct Row {
        double ronda;
        const char* c_kind;
        int c_period, a_period;
    };
    // The C variant changes every ten rounds and starts over after fifty: 12 gives 02, 50 gives
    // 05, 51 and 101 give 01, and 95, the 45th round of the second fifty, gives 05. Both periods
    // shrink to 300 and stay there.
    const Row rows[] = {{1, "ENEMIGO_C_01", 600, 600}, {5, "ENEMIGO_C_01", 600, 540},
                        {12, "ENEMIGO_C_02", 480, 480}, {50, "ENEMIGO_C_05", 300, 300},
                        {51, "ENEMIGO_C_01", 300, 300}, {101, "ENEMIGO_C_01", 300, 300},
                        {95, "ENEMIGO_C_05", 300, 300}};
    // The level's opening A wave would otherwise keep timer 2 from making its single enemy.
    w().destroy_all("ENEMIGO_A_GENERADOR");
    for (const Row& r : rows) {
        // Variants recur between rows, so leftovers are cleared; otherwise first() could find an
        // enemy from an earlier row.
        for (const char* k : {"ENEMIGO_C_01", "ENEMIGO_C_02", "ENEMIGO_C_05", "ENEMIGO_A"}) w().destroy_all(k);
        global.ronda = r.ronda;
        nivel->timer(1);
        nivel->timer(2);
        EXPECT_EQ(nivel->alarm[1], r.c_period) << r.ronda;
        EXPECT_EQ(nivel->alarm[2], r.a_period) << r.ronda;
        Entity* c = first(r.c_kind);
        ASSERT_TRUE(c) << r.ronda;
        EXPECT_EQ(c->ystart, -50) << "where the director puts it";
        EXPECT_GE(c->x, 100);
        EXPECT_LE(c->x, 800);
        EXPECT_TRUE(w().exists("ENEMIGO_A"));
    }
    // No single enemy of a type while its wave is being released.
    for (const char* k : {"ENEMIGO_C_01", "ENEMIGO_C_05", "ENEMIGO_A"}) w().destroy_all(k);
    w().create<ENEMIGO_C_GENERADOR>(450, -200, -5000);
    w().create<ENEMIGO_A_GENERADOR>(450, -200, -5000);
    // The round is still 95 from the last row, so an unblocked timer would make ENEMIGO_C_05 here.
    nivel->timer(1);
    nivel->timer(2);
    EXPECT_FALSE(w().exists("ENEMIGO_C_01") || w().exists("ENEMIGO_C_05") || w().exists("ENEMIGO_A"));
}

TEST(LevelTables, RoundTickByShip) {
    // Ships 1 to 8 lose half a unit each, 12 - 0.5 * (p - 1), so ship 8 has 8.5; ships 9 to 12
    // share a flat 10. Halves are exact in binary, so comparing with EXPECT_EQ is sound.
    const double periods[] = {12, 11.5, 11, 10.5, 10, 9.5, 9, 8.5, 10, 10, 10, 10};
    for (int p = 1; p <= 12; ++p) EXPECT_EQ(nivel_round_tick_period(p), periods[p - 1]) << "ship " << p;
}
