// What the game tells the player of the run: the round in play under the score, the warning as
// a boss flies in, and the game over with the round reached and the coins the run collected.
#include <algorithm>
#include <cmath>

#include "one_game.h"
#include "core/frame_services.h"
#include "core/save.h"
#include "core/settings.h"
#include "draw_log.h"
#include "game_fixture.h"
#include "level/monedas.h"
#include "level/nivel.h"
#include "level/nivel_completado.h"
#include "level/player.h"
#include "level/score.h"

// Tests that drive the real game frame by frame and check what it draws, through a log of the
// texts and shapes drawn, and what it counts in the shared global state. The helpers build on one
// another: the level is started and cleared of shots, then the ship is brought under control, and
// only then can coins be collected or the boss sent in. Setting global.health to 0 and stepping
// once is how a test ends a run and gets the game over object. Positions are compared in screen
// units, with 360 as the middle of a 720 wide screen.
class RunSummaryTest : public GameTest {
protected:
    int font(const char* name) { return w().assets().font(name).id; }
    // The level with pixels (fonts loaded), its volleys cleared.
    void level_running() {
        start_level(true);
        w().destroy_all("NIVEL_Disparo");
    }
    // The level with the ship arrived and under control.
    PLAYER* ship_ready() {
        level_running();
        auto* ship = first<PLAYER>("PLAYER");
        // The entry of the ship takes a number of frames, so this steps until control is nonzero,
        // for 200 frames at most.
        for (int i = 0; i < 200 && ship->control == 0; ++i) game->step();
        // Cleared a second time, since shots may have appeared during the frames stepped while the
        // ship arrived.
        w().destroy_all("NIVEL_Disparo");
        return ship;
    }
    // A kill's popup at round 10 (two coins, four with double coins), its coins brought to the
    // ship and collected; `lost` of them are gone before they reach it.
    void kill_and_collect(double coins_x2, int lost = 0) {
        // Coins left from an earlier call would upset both the count below and the final check
        // that none remain.
        w().destroy_all("MONEDAS");
        global.ronda = 10;
        global.CONSUMIBLES_MONEDAS_X2 = coins_x2;
        // Creating the popup is what brings out the coins. It reads the round and the double coins
        // setting, so both are set first.
        w().create<SCORE>(300, 400, -5000);
        // The coins are gathered into a list first, so that some can be destroyed by index without
        // changing the set while it is being walked.
        std::vector<Entity*> coins;
        w().each("MONEDAS", [&](Entity& c) { coins.push_back(&c); });
        ASSERT_EQ(coins.size(), coins_x2 ? 4u : 2u);
        // `lost` must not exceed the number of coins: with double coins and 3 lost, coins 0 to 2
        // go and one is left to collect.
        for (int i = 0; i < lost; ++i) coins[size_t(i)]->destroy();
        Entity* ship = w().first("PLAYER");
        ASSERT_TRUE(ship);
        // The coins are put back on the ship before each step, so neither their own motion nor the
        // ship's can keep them apart. The 60 frames bound the wait, and the check after the loop
        // reports a coin that was never taken.
        for (int i = 0; i < 60 && w().exists("MONEDAS"); ++i) {
            w().each("MONEDAS", [&](Entity& c) { c.x = ship->x, c.y = ship->y; });
            game->step();
        }
        ASSERT_FALSE(w().exists("MONEDAS"));
    }
    // Sends the boss in on the director's next frame: no wave on the screen, the rotation at it.
    NIVEL* boss_due() {
        // A wave still on the screen would hold the boss back, so its generators and enemies are
        // removed before the rotation is set.
        for (const char* k : {"ENEMIGO_A_GENERADOR", "ENEMIGO_B_GENERADOR", "ENEMIGO_C_GENERADOR", "ENEMIGO_D"})
            w().destroy_all(k);
        auto* nivel = first<NIVEL>("NIVEL");
        nivel->Boss = 3;
        return nivel;
    }
};

TEST_F(RunSummaryTest, TheHudShowsTheRoundUnderTheScoreOnlyInTheLevel) {
    level_running();
    Entity* nivel = w().first("NIVEL");
    ASSERT_TRUE(nivel);
    // Rounds of one, two and three digits, so the centring is checked for texts of different
    // widths.
    for (double ronda : {1.0, 12.0, 137.0}) {
        global.ronda = ronda;
        // The script is called directly with the level as its caller, so the log holds only what
        // this one call draws.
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
    // With no health left, this step ends the run and creates the object that serves as the other
    // caller.
    game->step();
    Entity* end = w().first("NIVEL_Completado");
    ASSERT_TRUE(end);
    const DrawLog log = drawn(w(), [&] { script_DRAW_INTERFACE(*end, 0); });
    // Without this, an empty log would let the loop below pass without checking a thing.
    EXPECT_FALSE(log.texts.empty());
    // rfind with position 0 matches only at the start of the text, so this is a prefix test.
    for (const DrawLog::Text& t : log.texts) EXPECT_EQ(t.text.rfind("ROUND", 0), std::string::npos) << t.text;
}

TEST_F(RunSummaryTest, TheGameOverSaysSoFromItsFirstFrameAboveTheTable) {
    level_running();
    global.health = 0;
    // The game over object is created during this frame, and the first pass of the loop checks
    // this same drawing, so the words must already be there when the object has only just
    // appeared.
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
        // The title must be absent while control is 0 and present from 1 on, which proves that
        // GAME OVER does not wait for the table.
        EXPECT_EQ(title != nullptr, end->control > 0) << "frame " << frame;
        if (title) {
            // With GAME OVER at 60, the title has to lie below 100 for the two margins of 20 to
            // stay apart.
            EXPECT_LT(over->y + 20, title->y - 20) << "apart from the title, above it";
        }
        // The log is renewed at the end of the pass, so the drawing and the value of control
        // checked next belong to the same frame.
        log = drawn(w(), [&] { game->step(true); });
    }
}

TEST_F(RunSummaryTest, EveryCollectedCoinCountsForTheRunAndTheNextRunStartsAtNone) {
    ship_ready();
    EXPECT_EQ(global.monedas_partida, 0);
    // The purse starts at 100 while the run's count stays at 0, so the two totals can't be
    // mistaken for each other: 2, 4 and 1 coins give 7 for the run and 107 in the purse.
    global.monedas = 100;
    kill_and_collect(0);
    EXPECT_EQ(global.monedas_partida, 2);
    kill_and_collect(1);
    EXPECT_EQ(global.monedas_partida, 6) << "double coins: twice the coins, each one counts";
    kill_and_collect(1, 3);
    EXPECT_EQ(global.monedas_partida, 7) << "a coin that never reached the ship pays nothing";
    EXPECT_EQ(global.monedas, 107);
    game->tap_key(plat::Key::Up);  // the developer's coins are no coins of the run
    game->step();
    EXPECT_EQ(global.monedas, 108);
    EXPECT_EQ(global.monedas_partida, 7);

    global.health = 0;
    game->step();
    ASSERT_TRUE(w().exists("NIVEL_Completado"));
    // The count must outlast the game over, which shows it; only the start of a new level clears
    // it.
    run(300);
    EXPECT_EQ(global.monedas_partida, 7) << "kept for the game over";

    w().goto_room(room_NIVEL);
    game->step();
    game->step();
    ASSERT_TRUE(w().exists("NIVEL"));
    EXPECT_EQ(global.monedas_partida, 0) << "a new run";
    EXPECT_EQ(global.monedas, 108);
}

TEST_F(RunSummaryTest, TheRunsCoinsAreNeverSaved) {
    ship_ready();
    kill_and_collect(1);
    ASSERT_EQ(global.monedas_partida, 4);
    game->step();
    const std::string save = read_save();
    // The closing newline makes the whole value match, so a saved 1040 would not pass for 104.
    EXPECT_NE(save.find("global.monedas=" + whole(global.monedas) + "\n"), std::string::npos);
    EXPECT_EQ(save.find("partida"), std::string::npos) << save;
    // One equals sign stands for one entry, so a field added to the save under whatever key
    // changes this count.
    EXPECT_EQ(std::count(save.begin(), save.end(), '='), 54) << "the save keeps its 54 entries";
    // Compares the field itself rather than its key, which also catches the count being saved
    // under a name without "partida".
    for (const SaveEntry& e : save_entries()) EXPECT_NE(e.field, &GameState::monedas_partida) << e.key;
}

// The band of the boss warning in a frame's drawing: its full-width shapes, its two words.
struct WarningBand {
    std::vector<DrawLog::Shape> shapes;
    // Both point into the log given to the constructor, so the log must outlive the band; the
    // shapes are copies.
    const DrawLog::Text *word = nullptr, *line = nullptr;
    explicit WarningBand(const DrawLog& log) {
        for (const DrawLog::Shape& s : log.shapes)
            if (s.left <= 0 && s.right >= 720) shapes.push_back(s);
        word = log.text("WARNING");
        line = log.text("BOSS INCOMING");
    }
    // Any one part is enough, so a check that the warning is not shown demands that both words and
    // all full-width shapes are gone.
    bool shown() const { return word || line || !shapes.empty(); }
};

TEST_F(RunSummaryTest, TheBossWarningShowsForTwoSecondsFromTheBossOn) {
    for (double reduce : {0.0, 1.0}) {
        SCOPED_TRACE(reduce ? "reduced flashing" : "flashing");
        level_running();
        test_game().settings.reduce_flashing = reduce;
        // These frames also show that the level by itself draws no full-width shape that would be
        // taken for the band.
        for (int i = 0; i < 60; ++i) {
            const DrawLog log = drawn(w(), [&] { game->step(true); });
            ASSERT_FALSE(WarningBand(log).shown()) << "before the boss, frame " << i;
        }
        boss_due();
        const Entity* ship = w().first("PLAYER");
        std::vector<float> glow;
        // Frame 0 is the one in which the boss appears. Frames 0 to 119 must show the warning, and
        // the last ten, 120 to 129, must not.
        for (int i = 0; i < 130; ++i) {
            const DrawLog log = drawn(w(), [&] { game->step(true); });
            if (i == 0) {
                ASSERT_TRUE(w().exists("BOSS_A")) << "the boss comes in this frame";
            }
            const WarningBand band(log);
            if (i >= 120) {
                EXPECT_FALSE(band.shown()) << "gone after 120 frames, frame " << i;
                continue;
            }
            ASSERT_TRUE(band.word && band.line) << "frame " << i << " from the boss";
            ASSERT_FALSE(band.shapes.empty());
            // The first full-width shape drawn is taken as the strip; the loop below requires the
            // others, such as edge lines, to lie within it.
            const DrawLog::Shape& strip = band.shapes[0];
            EXPECT_LT(strip.alpha, 1) << "translucent";
            // Red must outweigh twice the other two together: 90, 10, 10 passes with 90 over 40,
            // and its sum of 110 stays under the limit of 255 below.
            EXPECT_GT(strip.color.r, 2 * (strip.color.g + strip.color.b)) << "a dark red";
            EXPECT_LT(int(strip.color.r) + strip.color.g + strip.color.b, 255) << "a dark red";
            EXPECT_LE(strip.bottom - strip.top, 120) << "a strip, not a cover";
            EXPECT_GT(strip.top, 430) << "below where the boss flies";
            EXPECT_LT(strip.bottom, ship->y - 200) << "well above the ship";
            for (const DrawLog::Shape& s : band.shapes) {
                EXPECT_GE(s.top, strip.top);
                EXPECT_LE(s.bottom, strip.bottom);
            }
            for (const DrawLog::Text* t : {band.word, band.line}) {
                EXPECT_EQ(t->x, 360);
                EXPECT_EQ(t->h, plat::HAlign::Center);
                EXPECT_GT(t->y - 10, strip.top) << t->text;
                EXPECT_LT(t->y + 10, strip.bottom) << t->text;
            }
            EXPECT_LT(band.word->y, band.line->y);
            EXPECT_EQ(band.word->font, font("fnt_40_unicode")) << "in big letters";
            // One sample per frame shown, so the count of 120 below also confirms how long the
            // warning lasted.
            glow.push_back(band.word->alpha);
        }
        ASSERT_EQ(glow.size(), 120u);
        const auto [low, high] = std::minmax_element(glow.begin(), glow.end());
        if (reduce) {
            EXPECT_EQ(*low, *high) << "nothing blinks";
        } else {
            EXPECT_GT(*high - *low, 0.1) << "the word breathes";
            EXPECT_GE(*low, 0.5) << "and always reads";
            // The swing must exceed 0.1 in total yet stay under 0.05 from one frame to the next,
            // so going from the lowest to the highest takes at least three frames.
            for (size_t i = 1; i < glow.size(); ++i) EXPECT_LT(std::abs(glow[i] - glow[i - 1]), 0.05) << "no strobe";
        }
    }
}

TEST_F(RunSummaryTest, TheBossWarningGoesWithTheRun) {
    level_running();
    boss_due();
    // Stops well inside the 120 frames of the warning, so it is the end of the run that removes it
    // and not its own timer.
    run(30);
    ASSERT_TRUE(WarningBand(drawn(w(), [&] { game->step(true); })).shown());
    global.health = 0;
    // As long as a whole warning, so one merely hidden for a moment would be seen coming back.
    for (int i = 0; i < 120; ++i) {
        const DrawLog log = drawn(w(), [&] { game->step(true); });
        ASSERT_TRUE(w().exists("NIVEL_Completado"));
        EXPECT_FALSE(WarningBand(log).shown()) << "frame " << i << " of the game over";
    }
}

TEST_F(RunSummaryTest, TheGameOverTellsTheRoundAndTheRunsCoinsOnceTheTableHasCome) {
    ship_ready();
    struct Run {
        std::vector<std::pair<double, int>> kills;  // each with double coins or not, and coins lost
        double ronda;
        const char *round, *coins;
    };
    // Each run starts its count afresh; one coin is said as one.
    const Run runs[] = {{{{0, 0}, {1, 0}, {1, 0}}, 12, "ROUND 12", "+10 COINS"},
                        {{}, 3, "ROUND 3", "+0 COINS"},
                        {{{0, 1}}, 7, "ROUND 7", "+1 COIN"}};
    for (const Run& r : runs) {
        SCOPED_TRACE(r.round);
        // The first run uses the level already started above; the later ones begin from the
        // previous game over, where there is no ship, and have to enter the level again.
        if (!w().exists("PLAYER")) {
            w().goto_room(room_NIVEL);
            // The ship is looked up only once it exists, as it may not be there in the first
            // frames after the room change.
            for (int i = 0; i < 200 && !(w().exists("PLAYER") && first<PLAYER>("PLAYER")->control); ++i) game->step();
            w().destroy_all("NIVEL_Disparo");
        }
        for (auto [x2, lost] : r.kills) kill_and_collect(x2, lost);
        // Set after the kills, because kill_and_collect leaves the round at 10.
        global.ronda = r.ronda;
        global.health = 0;
        DrawLog log = drawn(w(), [&] { game->step(true); });
        auto* end = first<NIVEL_Completado>("NIVEL_Completado");
        ASSERT_TRUE(end);
        bool told = false;
        // Goes on until the button both exists and has been drawn, so the log left after the loop
        // is the first one with NEXT in it.
        while (!w().exists("BOTON_Next") || !log.text("NEXT")) {
            // These pointers lead into the current log and are looked up anew on each pass, since
            // the log is replaced at its end.
            const DrawLog::Text* round = log.text(r.round);
            const DrawLog::Text* coins = log.text(r.coins);
            const DrawLog::Text* last_row = nullptr;
            for (const DrawLog::Text& t : log.texts)
                if (t.text.rfind("TOP 10", 0) == 0) last_row = &t;
            EXPECT_EQ(round != nullptr, end->control > 13) << "control " << end->control;
            EXPECT_EQ(coins != nullptr, round != nullptr) << "control " << end->control;
            if (round && coins) {
                told = true;
                ASSERT_TRUE(last_row) << "told only with the table's last row";
                for (const DrawLog::Text* t : {round, coins}) {
                    EXPECT_EQ(t->x, 360);
                    EXPECT_EQ(t->h, plat::HAlign::Center);
                }
                EXPECT_GE(round->y, last_row->y + 40) << "below the last row";
                EXPECT_GE(coins->y, round->y + 40) << "a line each";
            }
            // Bounds the loop: if control reaches 16 without the button, the test fails here
            // instead of running on.
            ASSERT_LT(end->control, 16) << "NEXT never came";
            log = drawn(w(), [&] { game->step(true); });
        }
        // Makes sure the two lines were seen in a frame before NEXT, not only together with it.
        EXPECT_TRUE(told) << "before the Next button";
        const DrawLog::Text* coins = log.text(r.coins);
        const DrawLog::Text* next = log.text("NEXT");
        ASSERT_TRUE(coins);
        EXPECT_LE(coins->y + 40, next->y) << "above NEXT";
    }
}
