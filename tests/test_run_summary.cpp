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
