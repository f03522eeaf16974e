// Enemy A and its wave, and the rules every enemy shares (glow, hit flash, death and reward,
// health bar, ship drain), driven in a running level.
#include <cmath>
#include <string>
#include <vector>

#include "one_game.h"
#include "enemies/enemigo_a/enemigo_a.h"
#include "enemies/enemy_common.h"
#include "enemy_fixture.h"

// Runs enemy A through its life in a live level: what the round gives it at creation, how it
// surges and homes, how it is hit, pays or leaves, how it is drawn, and how its wave releases it.
// A bullet only lowers vida and starts the flash; death follows in the enemy's own next update,
// where the explosions and the paying popup are made. Many tests therefore take newest_id() as a
// mark just before a step and look only at what was made after it. The glow, health bar and drain
// rules are also called directly, with values set by hand.
class EnemigoATest : public EnemyTest {
protected:
    // The round is set before the enemy is made because variant and health are fixed at creation.
    // It stays set afterwards, so a later kill is paid at the same round.
    ENEMIGO_A* spawn(double x, double y, double ronda) {
        global.ronda = ronda;
        return w().create<ENEMIGO_A>(x, y, -500);
    }
};

// --- Variants -------------------------------------------------------------------------------

TEST_F(EnemigoATest, VariantHeadTintAndHealthFollowTheRound) {
    ready();
    struct Row {
        double ronda;
        int variant;
        const char* head;
        plat::Rgb tint;
        double vida;
    };
    // Rows sit on both sides of each change of variant, at rounds 11, 21, 31 and 41. Health fits
    // variant + round x (variant + 1) / 10: round 11 is variant 2, so 2 + 11 x 0.3 = 5.3, and
    // round 100 is variant 5, so 5 + 100 x 0.6 = 65.
    const Row rows[] = {
        {2, 1, "spr_ENEMIGO_A_01", {104, 255, 0}, 1.4},    {10, 1, "spr_ENEMIGO_A_01", {104, 255, 0}, 3},
        {11, 2, "spr_ENEMIGO_A_02", {19, 244, 239}, 5.3},  {20, 2, "spr_ENEMIGO_A_02", {19, 244, 239}, 8},
        {21, 3, "spr_ENEMIGO_A_03", {255, 0, 255}, 11.4},  {30, 3, "spr_ENEMIGO_A_03", {255, 0, 255}, 15},
        {31, 4, "spr_ENEMIGO_A_04", {255, 255, 0}, 19.5},  {40, 4, "spr_ENEMIGO_A_04", {255, 255, 0}, 24},
        {41, 5, "spr_ENEMIGO_A_05", {255, 191, 0}, 29.6},  {100, 5, "spr_ENEMIGO_A_05", {255, 191, 0}, 65},
    };
    for (const Row& r : rows) {
        auto* e = spawn(200, 300, r.ronda);
        EXPECT_EQ(e->CNT_Ronda, r.variant) << "round " << r.ronda;
        ASSERT_TRUE(e->spr_sprite);
        EXPECT_EQ(e->spr_sprite->name, r.head) << "round " << r.ronda;
        EXPECT_EQ(e->image_blend, r.tint) << "round " << r.ronda;
        EXPECT_NEAR(e->vida, r.vida, 1e-9) << "round " << r.ronda;
        EXPECT_EQ(e->vida_MAX, e->vida);
        EXPECT_EQ(e->colision, 0);
        EXPECT_EQ(e->speed(), 0);
        EXPECT_EQ(e->depth, -500) << "at the depth its maker gives";
        const double toward_ship = eng::point_direction(200, 300, ship->x, ship->y);
        // Only variant 2 aims when it is made. The later variants start straight down too and turn
        // to the ship in their first update.
        EXPECT_DOUBLE_EQ(e->direction(), r.variant == 2 ? toward_ship : 270) << "round " << r.ronda;
        e->destroy();
    }
    // With no ship to aim at, variant 2 heads straight down.
    ship->destroy();
    EXPECT_EQ(spawn(200, 300, 15)->direction(), 270);
}

TEST_F(EnemigoATest, StateDumpNamesTheEnemyAndWaveVariables) {
    ready();
    spawn(200, 300, 35);
    game->step();
    const nlohmann::json dump = dump_state(w());
    nlohmann::json enemy, wave;
    for (auto& e : dump["entities"]) {
        // Picks the enemy made here by its variant: round 35 gives 4. Both objects stay null when
        // nothing matches, which the asserts below turn into a clear failure.
        if (e["kind"] == "ENEMIGO_A" && e["vars"]["CNT_Ronda"] == 4) enemy = e["vars"];
        if (e["kind"] == "ENEMIGO_A_GENERADOR") wave = e["vars"];
    }
    ASSERT_FALSE(enemy.is_null());
    EXPECT_EQ(enemy["spr_sprite"], "spr_ENEMIGO_A_04");
    EXPECT_EQ(enemy["spr_index"], 1) << "one draw pass so far";
    // Variant 4 at round 35 has 4 + 35 x 0.5 = 21.5.
    EXPECT_DOUBLE_EQ(enemy["vida"].get<double>(), 21.5);
    EXPECT_DOUBLE_EQ(enemy["vida_MAX"].get<double>(), 21.5);
    EXPECT_EQ(enemy["colision"], 0);
    ASSERT_FALSE(wave.is_null());
    // Five enemies to release, none of them released yet after one frame.
    EXPECT_EQ(wave["CNT"], 5);
    EXPECT_EQ(wave["control"], 0);
}

// --- Motion -----------------------------------------------------------------------------------

TEST_F(EnemigoATest, SpeedSurgesWhileTheBodyAnimatesThenBrakesAtFrameTen) {
    ready();
    auto* e = spawn(100, 200, 2);  // variant 1: straight down, never re-aims
    // The body advances half a frame per update, so its frame 10 comes after 20 updates, when the
    // speed has reached 20 x 0.5 = 10.
    for (int k = 1; k <= 20; ++k) {
        game->step();
        EXPECT_DOUBLE_EQ(e->speed(), 0.5 * k) << "surge, update " << k;
        // The speed is raised before the move, so even the first update already travels 0.5 px.
        EXPECT_DOUBLE_EQ(e->y - e->yprevious, e->speed()) << "moved by this frame's speed";
    }
    EXPECT_EQ(e->image_index, 10) << "the body has reached frame 10";
    // Braking: the body is held at frame 10 (the runtime moves it on by half a frame after
    // each update, so it never gets to wrap) while the speed falls by 0.2 a frame.
    double expect = 10;
    int brakes = 0;
    for (;;) {
        game->step();
        // A body below frame 10 means this update ended the braking, so it is not counted as a
        // brake.
        if (e->image_index < 10) break;
        expect -= 0.2;
        ++brakes;
        EXPECT_NEAR(e->speed(), expect, 1e-9) << "brake " << brakes;
        EXPECT_EQ(e->image_index, 10 + kEnemigoABodySpeed);
        ASSERT_LT(brakes, 100);
    }
    // After 48 brakes the speed is 0.4 and after 49 it is 0.2, the first value under 0.25. The
    // following update resets it to 0.25 and restarts the body.
    EXPECT_EQ(brakes, 49) << "from 10 down past 0.25";
    EXPECT_EQ(e->speed(), 0.25) << "the next surge starts from 0.25";
    EXPECT_EQ(e->image_index, kEnemigoABodySpeed) << "the body animation restarts";
    game->step();
    EXPECT_DOUBLE_EQ(e->speed(), 0.75);
}

TEST_F(EnemigoATest, HomingVariantsReAimUntilTheirLineAndDrawLastFramesHeading) {
    ready();
    struct Row {
        double ronda;
        double line;  // re-aims while y is less than this; 0 never
    };
    // Rounds 2 and 15 stand for variants 1 and 2, which never re-aim in flight. Variants 3, 4 and
    // 5 stop at 200, 350 and 500, and round 100 keeps the line of variant 5.
    const Row rows[] = {{2, 0}, {15, 0}, {21, 200}, {31, 350}, {41, 500}, {100, 500}};
    for (const Row& r : rows) {
        ship->x = 450;
        // Starting 40 px above the line leaves room for the first two updates, which move the
        // enemy by only 0.5 and 1 px.
        const double y0 = r.line ? r.line - 40 : -100;
        auto* e = spawn(200, y0, r.ronda);
        const double heading0 = e->direction();
        game->step();
        EXPECT_DOUBLE_EQ(e->image_angle, heading0 + 90) << "round " << r.ronda << ": angle before the re-aim";
        // The heading is chosen before the move, so the expected aim is measured from the previous
        // position, not from where the enemy stands now.
        const double aim1 = eng::point_direction(e->xprevious, e->yprevious, ship->x, ship->y);
        EXPECT_DOUBLE_EQ(e->direction(), r.line ? aim1 : heading0) << "round " << r.ronda;
        const double heading1 = e->direction();
        // The ship moves: a homing enemy still above its line follows it.
        ship->x = 300;
        game->step();
        // The drawn angle lags by one frame: it shows the heading set in the previous update, not
        // the one chosen in this one.
        EXPECT_DOUBLE_EQ(e->image_angle, heading1 + 90) << "round " << r.ronda;
        const double aim2 = eng::point_direction(e->xprevious, e->yprevious, ship->x, ship->y);
        EXPECT_DOUBLE_EQ(e->direction(), r.line ? aim2 : heading0) << "round " << r.ronda;
        // A pixel above its line it still follows.
        e->y = r.line ? r.line - 1 : 500;
        ship->x = 600;
        game->step();
        const double aim3 = eng::point_direction(e->xprevious, e->yprevious, ship->x, ship->y);
        EXPECT_DOUBLE_EQ(e->direction(), r.line ? aim3 : heading0) << "round " << r.ronda << ": 1 px above the line";
        // Once on its line it commits to the last heading.
        const double last = e->direction();
        // The line itself no longer counts as above it, so moving the ship again must change
        // nothing.
        e->y = r.line ? r.line : 600;
        ship->x = 650;
        run(3);
        EXPECT_DOUBLE_EQ(e->direction(), last) << "round " << r.ronda;
        remove(e->id());
    }
    // With the ship gone, an enemy above its line keeps its last heading.
    ship->x = 450;
    auto* e = spawn(200, 100, 45);
    game->step();
    const double last = e->direction();
    // Had the enemy never aimed, it would still point straight down and the check after the ship's
    // loss would prove nothing.
    ASSERT_NE(last, 270);
    ship->destroy();
    run(3);
    EXPECT_EQ(e->direction(), last);
}

// --- Hits and death ---------------------------------------------------------------------------

TEST_F(EnemigoATest, OneBulletLeavesPointFourAndTheEnemyDiesInItsNextUpdate) {
    ready();
    global.shop_power = 1;
    const double score0 = global.score;
    auto* e = spawn(200, 300, 2);
    const long id = e->id();
    const long bullet = bullet_at(200, 300);
    game->step();
    // Round 2 gives 1 + 2 x 0.2 = 1.4, and a bullet of power 1 takes 1. The 0.4 left does not save
    // the enemy: it dies in its next update with vida still above zero.
    EXPECT_NEAR(e->vida, 0.4, 1e-9);
    EXPECT_TRUE(alive(id)) << "death waits for the enemy's own update";
    EXPECT_FALSE(alive(bullet)) << "the bullet is used up";
    // Taken after the hit, so the bullet's own explosion is not counted among the four of the
    // death.
    const long mark = newest_id();
    // The position is copied now because e must not be read after the next step. The popup appears
    // exactly here, so the dying enemy does not move first.
    const double ex = e->x, ey = e->y;
    game->step();
    EXPECT_FALSE(alive(id));
    EXPECT_EQ(made_since(mark, "EXPLOSION").size(), 4u);
    EXPECT_EQ(made_since(mark, "EXPLOSION", ex, ey, 25).size(), 4u) << "scattered at most 25 px";
    auto popups = made_since(mark, "SCORE");
    ASSERT_EQ(popups.size(), 1u);
    EXPECT_EQ(popups[0]->x, ex);
    EXPECT_EQ(popups[0]->y, ey);
    // Round 2 pays 2 x 2 x 5 = 20.
    EXPECT_EQ(global.score, score0 + 2 * 2 * 5) << "the popup pays the kill";
}

TEST_F(EnemigoATest, EnemyStillEnteringAbsorbsBulletsButFlashes) {
    ready();
    global.shop_power = 1;
    struct Row {
        double y0;  // the enemy moves half a pixel before the bullet meets it
        bool damaged;
    };
    // Damage needs y to be more than 50 when they meet. From 49.5 the enemy moves to exactly 50
    // and is still spared; from 50 it moves to 50.5 and drops from 3 to 2.
    const Row rows[] = {{-30, false}, {49.5, false}, {50, true}};
    for (const Row& r : rows) {
        auto* e = spawn(200, r.y0, 10);
        const long bullet = bullet_at(200, r.y0);
        const long mark = newest_id();
        game->step();
        EXPECT_EQ(e->vida, r.damaged ? e->vida_MAX - 1 : e->vida_MAX) << "at y " << e->y;
        EXPECT_FALSE(alive(bullet)) << "used up all the same";
        EXPECT_EQ(made_since(mark, "EXPLOSION").size(), 1u) << "where the bullet hit";
        // Set to 3 by the hit, and counted down by each draw pass: a flash in three frames.
        EXPECT_EQ(e->colision, 2);
        game->step();
        EXPECT_EQ(e->colision, 1);
        // One frame more than the countdown needs, to show that it stops at 0 and does not go
        // negative.
        run(2);
        EXPECT_EQ(e->colision, 0);
        remove(e->id());
    }
}

TEST_F(EnemigoATest, TwoBulletsTouchingInOneFrameBothHit) {
    ready();
    global.shop_power = 2;
    auto* e = spawn(200, 300, 10);  // vida 3
    const long id = e->id();
    const long b1 = bullet_at(190, 300), b2 = bullet_at(210, 300);
    const long mark = newest_id();
    game->step();
    // The first bullet leaves 1 and the second still takes its full 2, so vida ends at -1, not
    // clamped at zero. Both hits land before the enemy's next update can remove it.
    EXPECT_EQ(e->vida, 3 - 2 * 2);
    EXPECT_FALSE(alive(b1) || alive(b2));
    EXPECT_EQ(made_since(mark, "EXPLOSION").size(), 2u);
    game->step();
    EXPECT_FALSE(alive(id));
}

TEST_F(EnemigoATest, RamCostsAShieldBeforeHealthAndTheEnemyStillPays) {
    ready();
    // The enemy is passed as a function that makes it on top of the ship, so the helper decides
    // when the ram begins. Round 3 pays 45.
    expect_ram_pays([&] { return spawn(ship->x, ship->y, 3); }, "SCORE", 3 * 3 * 5);
}

TEST_F(EnemigoATest, EndOfRunBurstsTheEnemyWithoutReward) {
    ready();
    auto* e = spawn(200, 300, 12);
    const long id = e->id();
    game->step();
    global.health = 0;  // the ship dies in its next update and takes the level director with it
    const double score0 = global.score;
    const long mark = newest_id();
    const double ex = e->x, ey = e->y;
    game->step();
    // The burst depends on the level director being gone, so the checks below mean nothing unless
    // this holds.
    ASSERT_FALSE(w().exists("NIVEL"));
    EXPECT_FALSE(alive(id));
    // Searching within 25 px of the enemy leaves out the explosions of the dying ship, which is
    // elsewhere.
    EXPECT_EQ(made_since(mark, "EXPLOSION", ex, ey, 25).size(), 4u);
    EXPECT_EQ(made_since(mark, "SCORE").size(), 0u);
    EXPECT_EQ(global.score, score0);
}

TEST_F(EnemigoATest, LeavingFarBelowTheLevelRemovesItWithoutReward) {
    ready();
    struct Row {
        double y, vida;
        bool stays;
    };
    // The level is 1280 high; the limit is 500 px below it. Leaving comes before dying.
    const Row rows[] = {{1780, 5, true}, {1781, 5, false}, {1781, 0, false}};
    for (const Row& r : rows) {
        auto* e = spawn(100, r.y, 2);
        const long id = e->id();
        e->vida = r.vida;
        const long mark = newest_id();
        game->step();
        EXPECT_EQ(alive(id), r.stays) << "y " << r.y << " vida " << r.vida;
        EXPECT_EQ(made_since(mark, "SCORE").size(), 0u);
        EXPECT_EQ(made_since(mark, "EXPLOSION", 100, r.y, 30).size(), 0u);
        remove(id);
    }
}

// --- Drawing ----------------------------------------------------------------------------------

TEST_F(EnemigoATest, DrawsGlowBodyAndHeadThenTheFlashOverBoth) {
    ready(true);
    auto* e = spawn(200, 300, 25);  // variant 3, vida 13
    game->step();
    // Drawn turned by the heading + 90, a whole turn (360) drawing as 0.
    const double angle = std::fmod(e->image_angle, 360.0);
    auto log = drawn_turn(e);
    // The order is the layering: the glow at the back, then the body, then the head. Only the body
    // takes the variant's tint; the head has its own sprite for each variant and is drawn
    // untinted.
    ASSERT_EQ(log.quads.size(), 3u);
    const DrawLog::Quad& glow = log.quads[0];
    EXPECT_EQ(glow.texture, texture("spr_ENEMIGO_A_Glow"));
    EXPECT_EQ(glow.frame, 0);
    // The glow stays upright while the body and head turn with the heading.
    EXPECT_EQ(glow.angle, 0);
    EXPECT_EQ(glow.tint, kGreen) << "untouched";
    EXPECT_EQ(log.quads[1].texture, texture("spr_ENEMIGO_A"));
    EXPECT_EQ(log.quads[1].frame, int(e->image_index));
    EXPECT_EQ(log.quads[1].tint, kMagenta);
    EXPECT_EQ(log.quads[2].texture, texture("spr_ENEMIGO_A_03"));
    EXPECT_EQ(log.quads[2].frame, 2) << "second draw pass: the head layer is on its frame 2";
    EXPECT_EQ(log.quads[2].tint, kWhite);
    for (const auto& q : log.quads) {
        EXPECT_FLOAT_EQ(q.x, float(e->x));
        EXPECT_FLOAT_EQ(q.y, float(e->y));
        EXPECT_FALSE(q.white);
    }
    EXPECT_EQ(log.quads[1].angle, angle);
    EXPECT_EQ(log.quads[2].angle, angle);

    // The enemy moves before the bullet meets it, so the bullet is placed ahead by the current
    // speed.
    bullet_at(e->x, e->y + e->speed());
    game->step();
    ASSERT_EQ(e->colision, 2);
    log = drawn_turn(e);
    // Quads 1 and 2, the body and the head, get the white copies; the glow does not flash.
    expect_white_copies(log, 1, 2);
    EXPECT_EQ(log.quads[0].tint, kYellow) << "first damage";
    // Drawing the turn for the log counts as a draw pass, so it takes one off the flash.
    EXPECT_EQ(e->colision, 1);
}

TEST(EnemigoACommonRules, GlowColourFollowsHealthAgainstItsStart) {
    struct Row {
        double vida, vida_MAX;
        plat::Rgb color;
    };
    // Green needs vida exactly equal to its start; even 4 of 3 is yellow. Red begins at half: 1.5
    // of 3 is red while 1.6 is still yellow.
    const Row rows[] = {{3, 3, kGreen},   {2.9, 3, kYellow}, {1.6, 3, kYellow}, {1.5, 3, kRed},
                        {0.4, 1.4, kRed}, {-1, 3, kRed},     {4, 3, kYellow}};
    for (const Row& r : rows) EXPECT_EQ(enemy_glow_color(r.vida, r.vida_MAX), r.color) << r.vida << "/" << r.vida_MAX;
}

// Each enemy kind states its glow when it is made; the glow rule only reads it.
TEST_F(EnemigoATest, EveryEnemyKindCarriesItsGlow) {
    ready();
    struct Row {
        const char* kind;
        const char* glow;
    };
    const Row rows[] = {{"ENEMIGO_A", "spr_ENEMIGO_A_Glow"},    {"ENEMIGO_C_01", "spr_ENEMIGO_C_Glow"},
                        {"ENEMIGO_C_02", "spr_ENEMIGO_C_Glow"}, {"ENEMIGO_C_03", "spr_ENEMIGO_C_Glow"},
                        {"ENEMIGO_C_04", "spr_ENEMIGO_C_Glow"}, {"ENEMIGO_C_05", "spr_ENEMIGO_C_Glow"},
                        {"ENEMIGO_D", "spr_ENEMIGO_C_Glow"},    {"BOSS_A", "spr_BOSS_A_Glow"}};
    for (const Row& r : rows) {
        // The cast is not checked at run time, so a kind added to the rows must derive from
        // Fighter.
        auto* e = static_cast<Fighter*>(w().create_kind(r.kind, 300, 400, -500));
        ASSERT_TRUE(e) << r.kind;
        ASSERT_TRUE(e->glow) << r.kind;
        EXPECT_EQ(e->glow->name, r.glow) << r.kind;
    }
}

TEST_F(EnemigoATest, HealthBarFillsFromTheRightRedWhenEmptyToYellowWhenFull) {
    ready(true);
    auto* e = spawn(300, 400, 2);
    struct Row {
        double vida, vida_MAX;
        double filled;  // fraction of the 80 px
        plat::Rgb color;
    };
    // The fill is clamped between empty and full. Red stays at 255 and green follows the fraction:
    // 0.5 x 255 = 127.5 rounds to 128, and 0.25 gives 64.
    const Row rows[] = {{10, 10, 1, kYellow},      {15, 10, 1, kYellow}, {5, 10, 0.5, {255, 128, 0}},
                        {2.5, 10, 0.25, {255, 64, 0}}, {-3, 10, 0, kRed}};
    for (const Row& r : rows) {
        e->vida = r.vida;
        e->vida_MAX = r.vida_MAX;
        auto log = drawn([&] { enemy_health_bar(*e, 40, 60); });
        // An empty bar draws its black back alone, with no zero-width fill over it.
        ASSERT_EQ(log.shapes.size(), r.filled > 0 ? 2u : 1u) << r.vida;
        const auto& back = log.shapes[0];
        EXPECT_EQ(back.color, kBlack);
        // The bar reaches 40 px to each side of x 300 and its bottom edge lies 60 px above y 400.
        // No step runs in this test, so the enemy is still where it was made.
        EXPECT_FLOAT_EQ(back.left, 260);
        EXPECT_FLOAT_EQ(back.right, 340);
        EXPECT_FLOAT_EQ(back.top, 335);
        EXPECT_FLOAT_EQ(back.bottom, 340);
        if (r.filled == 0) continue;
        const auto& fill = log.shapes[1];
        EXPECT_EQ(fill.color, r.color) << r.vida;
        EXPECT_FLOAT_EQ(fill.right, 340) << "anchored at the right end";
        // At a quarter full, 20 of the 80 px are filled, so the left edge is at 320.
        EXPECT_FLOAT_EQ(fill.left, float(340 - 80 * r.filled)) << r.vida;
        EXPECT_FLOAT_EQ(fill.top, 335);
        EXPECT_FLOAT_EQ(fill.bottom, 340);
    }
}

TEST_F(EnemigoATest, ShipDrainTakesTheShipNumberForShipsOneToEight) {
    ready();
    auto* e = spawn(100, 300, 2);
    struct Row {
        double player, drained;
    };
    // Whole numbers from 1 to 8 drain their own value. The 2.5 row lies inside that range and
    // still drains nothing, so a plain range check would not be enough.
    const Row rows[] = {{1, 1}, {2, 2}, {5, 5}, {8, 8}, {9, 0}, {12, 0}, {0, 0}, {13, 0}, {2.5, 0}};
    for (const Row& r : rows) {
        global.player = r.player;
        // Refilled for each row so that earlier drains do not add up.
        e->vida = 20;
        enemy_ship_drain(*e);
        EXPECT_EQ(e->vida, 20 - r.drained) << "ship " << r.player;
    }
}

// --- The wave ---------------------------------------------------------------------------------

TEST_F(EnemigoATest, WaveReleasesFiveTwoSecondsApartThenMakesWayForTheNext) {
    start_level();
    global.CONSUMIBLES_ESCUDO = 100;  // keep the ship alive through the wave
    auto* wave = first<ENEMIGO_A_GENERADOR>("ENEMIGO_A_GENERADOR");
    ASSERT_TRUE(wave);
    const long made = game->frame();
    std::vector<long> released;
    double control = 0;
    long last = newest_id();
    while (w().exists("ENEMIGO_A_GENERADOR")) {
        // Read before the step, because the wave object may be destroyed during it. The last value
        // kept is the one from just before it went.
        control = wave->control;
        game->step();
        w().each("ENEMIGO_A", [&](Entity& e) {
            // New entities get higher ids, so this skips the enemies already recorded in earlier
            // frames.
            if (e.id() <= last) return;
            released.push_back(game->frame() - made);
            EXPECT_GE(e.xstart, 150);
            EXPECT_LE(e.xstart, 900 - 150);
            EXPECT_EQ(e.ystart, -100);
            EXPECT_EQ(e.depth, -500);
        });
        last = newest_id();
        // Ends the test if the wave never goes away, where the loop would otherwise run forever.
        ASSERT_LT(game->frame() - made, 1000);
    }
    // At 60 frames a second the first enemy comes after 1 s and the others 120 frames apart.
    EXPECT_EQ(released, (std::vector<long>{60, 180, 300, 420, 540}));
    // The fifth comes at frame 540, and 15 more frames make 555.
    EXPECT_EQ(game->frame() - made, 555) << "gone 9.25 s after it was made, 0.25 s after the fifth";
    EXPECT_EQ(control, 5);
    EXPECT_TRUE(w().exists("ENEMIGO_A")) << "its enemies live on";
    EXPECT_TRUE(w().exists("ENEMIGO_B_GENERADOR")) << "the next wave starts in the same frame";
}
