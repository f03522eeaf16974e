// What the screens tell the player of the run: the round in play under the score, and the game
// over above the high-score table.
#include "core/frame_services.h"
#include "draw_log.h"
#include "game_fixture.h"
#include "level/nivel.h"
#include "level/nivel_completado.h"

class RunSummaryTest : public GameTest {
protected:
    int font(const char* name) { return w().assets().font(name).id; }
    // The level with pixels (fonts loaded), its volleys cleared.
    void level_running() {
        start_level(true);
        w().destroy_all("NIVEL_Disparo");
    }
};

TEST_F(RunSummaryTest, TheHudShowsTheRoundUnderTheScoreOnlyInTheLevel) {
    level_running();
    Entity* nivel = w().first("NIVEL");
    ASSERT_TRUE(nivel);
    for (double ronda : {1.0, 12.0, 137.0}) {
        global.ronda = ronda;
        const DrawLog log = drawn(w(), [&] { script_DRAW_INTERFACE(*nivel, 0); });
        const DrawLog::Text* score = log.text("SCORE");
        const DrawLog::Text* round = log.text("ROUND " + whole(ronda));
        ASSERT_TRUE(score);
        ASSERT_TRUE(round) << ronda;
        EXPECT_EQ(round->x, score->x) << "centred under the score";
        EXPECT_EQ(round->h, plat::HAlign::Center);
        EXPECT_EQ(round->y, 75);
        EXPECT_EQ(round->font, font("fnt_20_unicode"));
        EXPECT_NE(round->color, kWhite) << "quieter than the score";
    }

    // Any other caller draws the HUD's three rows and no round.
    global.health = 0;
    game->step();
    Entity* end = w().first("NIVEL_Completado");
    ASSERT_TRUE(end);
    const DrawLog log = drawn(w(), [&] { script_DRAW_INTERFACE(*end, 0); });
    EXPECT_FALSE(log.texts.empty());
    for (const DrawLog::Text& t : log.texts) EXPECT_EQ(t.text.rfind("ROUND", 0), std::string::npos) << t.text;
}

TEST_F(RunSummaryTest, TheGameOverSaysSoFromItsFirstFrameAboveTheTable) {
    level_running();
    global.health = 0;
    DrawLog log = drawn(w(), [&] { game->step(true); });  // the ship's last frame
    auto* end = first<NIVEL_Completado>("NIVEL_Completado");
    ASSERT_TRUE(end);
    ASSERT_EQ(end->control, 0);
    for (int frame = 0; end->control < 15; ++frame) {
        const DrawLog::Text* over = log.text("GAME OVER");
        ASSERT_TRUE(over) << "frame " << frame << " of the game over";
        EXPECT_EQ(over->x, 360) << "on the screen, still while the camera shakes";
        EXPECT_EQ(over->y, 60);
        EXPECT_EQ(over->h, plat::HAlign::Center);
        EXPECT_EQ(over->font, font("fnt_40_unicode"));
        EXPECT_GT(over->color.r, 200) << "a red that reads";
        EXPECT_LT(over->color.g, 100);
        EXPECT_LT(over->color.b, 100);
        const DrawLog::Text* title = log.text("- HIGH SCORES -");
        EXPECT_EQ(title != nullptr, end->control > 0) << "frame " << frame;
        if (title) {
            EXPECT_LT(over->y + 20, title->y - 20) << "apart from the title, above it";
        }
        log = drawn(w(), [&] { game->step(true); });
    }
}
