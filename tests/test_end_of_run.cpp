// Score popups, the end of the run and the ten-place high-score table.
#include "one_game.h"
#include "core/save.h"
#include "game_fixture.h"
#include "level/monedas.h"
#include "level/nivel_completado.h"
#include "level/player.h"
#include "level/score.h"

// Drives a running level through three linked stages: a popup that pays for a kill, the ship's
// death, and the score table that follows it. Tests on the fixture call level_running() first,
// since die() needs a ship to kill; its single step replaces PLAYER with NIVEL_Completado, which
// later brings up the Next button. Results are read from the shared globals and also from the text
// of the written save. The insertion rule is tested apart, on freshly reset state with no level
// running.
class EndTest : public GameTest {
protected:
    void level_running() {
        start_level();
        w().destroy_all("NIVEL_Disparo");
    }
    // Kills the ship and runs its dying frame.
    void die() {
        global.health = 0;
        game->step();
        // A failed ASSERT returns from this helper only, so the calling test carries on to its
        // next line.
        ASSERT_FALSE(w().exists("PLAYER"));
        ASSERT_TRUE(w().exists("NIVEL_Completado"));
    }
    // Takes at most ten values, best first, because the index is not checked. With fewer, the
    // remaining places keep what they held.
    void set_table(std::initializer_list<double> values) {
        double* t[] = {&global.score_top[0], &global.score_top[1], &global.score_top[2], &global.score_top[3],
                       &global.score_top[4], &global.score_top[5], &global.score_top[6], &global.score_top[7],
                       &global.score_top[8], &global.score_top[9]};
        int i = 0;
        for (double v : values) *t[i++] = v;
    }
    std::vector<double> table() const {
        return {global.score_top[0], global.score_top[1], global.score_top[2], global.score_top[3], global.score_top[4],
                global.score_top[5], global.score_top[6], global.score_top[7], global.score_top[8], global.score_top[9]};
    }
};

TEST_F(EndTest, KillsPayByRoundAndTheConsumablesDoubleThem) {
    level_running();
    struct Row {
        double ronda, score_x2, coins_x2;
        bool boss;
        double score, coins;
    };
    // Plain kills pay round x round x 5, so round 41 gives 8405, and boss kills pay round x round
    // x 25, so round 12 gives 3600. Each consumable doubles only its own column: round 10 goes
    // from 500 to 1000 points with its 2 coins unchanged, or from 2 coins to 4 with its 500 points
    // unchanged.
    const Row rows[] = {
        {2, 0, 0, false, 20, 1},      {10, 0, 0, false, 500, 2},       {50, 0, 0, false, 12500, 9},
        {41, 0, 0, false, 8405, 9},   {10, 1, 0, false, 1000, 2},      {10, 0, 1, false, 500, 4},
        {12, 0, 0, true, 3600, 25},   {12, 0, 1, true, 3600, 50},      {5, 1, 1, false, 250, 2},
    };
    for (const Row& r : rows) {
        // Coins from the previous row would be counted in this one. The score is left to add up,
        // which is why it is compared as a difference.
        w().destroy_all("MONEDAS");
        global.ronda = r.ronda;
        global.CONSUMIBLES_SCORE_X2 = r.score_x2;
        global.CONSUMIBLES_MONEDAS_X2 = r.coins_x2;
        const double before = global.score;
        ScorePopup* p = r.boss ? static_cast<ScorePopup*>(w().create<SCORE_BOSS>(300, 400, -5000))
                               : w().create<SCORE>(300, 400, -5000);
        EXPECT_EQ(p->score_CNT, r.score) << "round " << r.ronda;
        // No step has run since the popup was made, so the payment has to happen during its
        // creation.
        EXPECT_EQ(global.score - before, r.score);
        EXPECT_EQ(w().count("MONEDAS"), r.coins) << "round " << r.ronda;
        EXPECT_EQ(p->depth, -60000);
        EXPECT_TRUE(save_pending(test_game())) << "the kill marks the save; the frame's end writes it";
        game->step();
        // The closing newline makes the whole number match; without it a saved 200 would pass for
        // 20.
        EXPECT_NE(read_save().find("global.score=" + whole(global.score) + "\n"), std::string::npos);
    }
}

TEST_F(EndTest, PopupRisesCyclesColoursFadesAndIsGoneOnItsNinetyFirstFrame) {
    level_running();
    auto* p = w().create<SCORE>(300, 400, -5000);
    // Four colours of three frames each make a cycle of 12, so the thirteenth frame is back at the
    // first colour.
    const double colours[] = {0xFF00FF, 0xFF00FF, 0xFF00FF, 0x00FFFF, 0x00FFFF, 0x00FFFF,
                              0x00FF00, 0x00FF00, 0x00FF00, 0xFFFF00, 0xFFFF00, 0xFFFF00, 0xFF00FF};
    for (double c : colours) {
        game->step();
        EXPECT_EQ(p->color, c) << "age " << p->control;
    }
    EXPECT_EQ(p->y, 400 - 2 * 13);
    // 13 frames have been run, so this ends on frame 50, the last fully opaque one. From frame 51
    // the popup loses 0.025 a frame, and 40 such steps use up the alpha by frame 90.
    run(50 - 13);
    EXPECT_EQ(p->alpha, 1);
    game->step();
    EXPECT_DOUBLE_EQ(p->alpha, 0.975);
    // The id is kept because p must not be read once the popup has been destroyed.
    const long id = p->id();
    run(39);
    EXPECT_TRUE(w().find(id)) << "frame 90";
    game->step();
    EXPECT_FALSE(w().find(id)) << "gone on its 91st frame";
}

TEST_F(EndTest, PopupAfterTheShipIsGoneAddsNothingButStillDropsCoins) {
    level_running();
    w().destroy_all("PLAYER");
    game->step();
    global.ronda = 10;
    const double before = global.score;
    w().create<SCORE>(300, 400, -5000);
    // With a ship, round 10 would have paid 500 here.
    EXPECT_EQ(global.score, before);
    EXPECT_EQ(w().count("MONEDAS"), 2);
}

TEST(HighScores, InsertionIsStrictlyGreaterAndMovesTheRestDown) {
    struct Row {
        double score;
        int place;
    };
    // The reset table holds 25000 in place 8 and 10000 in place 9. So 25001 takes place 8, while a
    // score of exactly 10000 ranks below its equal and gets place 10. Place 0 means the score did
    // not enter.
    const Row rows[] = {{2000001, 1}, {250000, 6}, {30000, 8}, {50000, 8}, {25001, 8},
                        {10001, 9},   {10000, 10}, {1, 10},     {0, 0}};
    for (const Row& r : rows) {
        reset_game_state();
        const std::vector<double> before = {global.score_top[0], global.score_top[1], global.score_top[2],
                                            global.score_top[3], global.score_top[4], global.score_top[5],
                                            global.score_top[6], global.score_top[7], global.score_top[8],
                                            global.score_top[9]};
        EXPECT_EQ(high_score_insert(global, r.score), r.place) << r.score;
        const std::vector<double> after = {global.score_top[0], global.score_top[1], global.score_top[2],
                                           global.score_top[3], global.score_top[4], global.score_top[5],
                                           global.score_top[6], global.score_top[7], global.score_top[8],
                                           global.score_top[9]};
        for (int i = 0; i < 10; ++i) {
            const int place = i + 1;
            double want = before[size_t(i)];
            if (r.place && place == r.place) want = r.score;
            // Places below the new one take the value from one place higher, and the old tenth
            // drops out. For 30000 in place 8, place 9 must now hold the former eighth, 25000. The
            // index stays valid because place is at least 2 here.
            if (r.place && place > r.place) want = before[size_t(i - 1)];
            EXPECT_EQ(after[size_t(i)], want) << "score " << r.score << " place " << place;
        }
    }
}

TEST_F(EndTest, DeathClearsTheConsumablesEntersTheScoreAndRevealsTheTable) {
    level_running();
    global.CONSUMIBLES_CLON = 1;
    global.CONSUMIBLES_ESCUDO = 3;
    global.CONSUMIBLES_MONEDAS_X2 = 1;
    global.CONSUMIBLES_SCORE_X2 = 1;
    global.CONSUMIBLES_POWER_EXTRA = 1;
    global.score = 30000;
    // die() runs exactly one step, so the death falls on the next frame.
    const long death_frame = game->frame() + 1;
    die();
    EXPECT_EQ(w().count("EXPLOSION"), 8);
    EXPECT_FALSE(w().exists("NIVEL"));
    for (double c : {global.CONSUMIBLES_CLON, global.CONSUMIBLES_ESCUDO, global.CONSUMIBLES_MONEDAS_X2,
                     global.CONSUMIBLES_SCORE_X2, global.CONSUMIBLES_POWER_EXTRA})
        EXPECT_EQ(c, 0);
    EXPECT_EQ(global.health, 0);
    EXPECT_EQ(global.score_top[7], 30000) << "above 25000, not above 50000: place 8";
    EXPECT_EQ(global.score_top[8], 25000);
    EXPECT_EQ(global.score_top[9], 10000);
    EXPECT_NE(read_save().find("global.score_TOP_08=30000\n"), std::string::npos);
    auto* end = first<NIVEL_Completado>("NIVEL_Completado");
    // CNT is not the place itself: entering at place 8 gives 3, and a score that does not enter
    // gives 0.
    EXPECT_EQ(end->CNT, 3);
    EXPECT_EQ(sounds_named("snd_musica_menu"), 1);
    // Title after 2 s, a line every 0.15 s, the Next button once control reaches 15 (4.1 s).
    auto at = [&](double seconds) { return death_frame + long(seconds * 60 + 0.5); };
    while (game->frame() < at(2) - 1) game->step();
    EXPECT_EQ(end->control, 0);
    game->step();
    EXPECT_EQ(end->control, 1);
    while (game->frame() < at(3.8)) game->step();
    // Control is 1 at 2 s and gains one every 0.15 s, so 12 more take 1.8 s.
    EXPECT_EQ(end->control, 13) << "place 10 at 3.8 s";
    EXPECT_FALSE(w().exists("BOTON_Next"));
    while (game->frame() < at(4.1)) game->step();
    EXPECT_EQ(end->control, 15);
    EXPECT_TRUE(w().exists("BOTON_Next"));
    EXPECT_EQ(w().count("BOTON_Next"), 1);
    run(60);
    EXPECT_EQ(w().count("BOTON_Next"), 1);
}

TEST_F(EndTest, AScoreThatEntersNothingLeavesTheTableButSavesIt) {
    level_running();
    // The last place equals the score to come, and a tie does not enter.
    set_table({9, 8, 7, 6, 5, 4, 3, 2, 1, 1});
    global.score = 1;
    die();
    EXPECT_EQ(first<NIVEL_Completado>("NIVEL_Completado")->CNT, 0);
    EXPECT_EQ(table(), (std::vector<double>{9, 8, 7, 6, 5, 4, 3, 2, 1, 1}));
    EXPECT_NE(read_save().find("global.score_TOP_10=1\n"), std::string::npos);
}

TEST_F(EndTest, NextButtonPulsesAndLeadsToTheMenuOnRelease) {
    level_running();
    die();
    while (!w().exists("BOTON_Next")) game->step();
    auto* b = first<BOTON_Next>("BOTON_Next");
    EXPECT_EQ(b->image_xscale, 0.5) << "its touch area starts at half size";
    double peak = 0;
    for (int i = 0; i < 200; ++i) {
        game->step();
        peak = std::max(peak, b->image_xscale);
    }
    EXPECT_GT(peak, 1);
    EXPECT_LT(peak, 1.01);
    EXPECT_GE(b->image_xscale, 0.95 - 0.005);
    // Touches are given in screen coordinates, so the camera's position is taken off the button's.
    const float bx = float(b->x - w().camera.x), by = float(b->y - w().camera.y);
    game->touch_down(bx, by);
    game->step();
    EXPECT_EQ(b->alpha, 0.5);
    EXPECT_EQ(w().room(), room_NIVEL) << "pressing alone does nothing";
    game->touch_up();
    game->step();
    EXPECT_EQ(w().room(), room_MENU);
    EXPECT_GE(sounds_named("snd_click"), 1);
}

TEST_F(EndTest, ReleasingOutsideTheButtonStaysOnTheTable) {
    level_running();
    die();
    while (!w().exists("BOTON_Next")) game->step();
    // Gives the button time to grow from its half-size start before the touch, which lands away
    // from it.
    run(120);
    game->touch_down(360, 300);
    game->step();
    game->touch_up();
    game->step();
    EXPECT_EQ(w().room(), room_NIVEL);
}
