// The ship: fly-in, steering by the finger, banking, the camera follow and the clones.
#include <cmath>
#include <set>

#include "one_game.h"
#include "draw_log.h"
#include "game_fixture.h"
#include "level/player.h"
#include "level/player_fire.h"

class ShipTest : public GameTest {
protected:
    // Runs the level until the ship has stopped flying in.
    PLAYER* fly_in() {
        start_level();
        auto* ship = first<PLAYER>("PLAYER");
        for (int i = 0; i < 200 && ship->control == 0; ++i) game->step();
        return ship;
    }
};

TEST_F(ShipTest, FliesInFastAndGlidesToAStop) {
    auto* ship = fly_in();
    ASSERT_EQ(ship->control, 1);
    EXPECT_NEAR(1280 - ship->y, 450, 15) << "stops about 450 px above the bottom";
    EXPECT_EQ(ship->vspeed(), 0);
    EXPECT_EQ(ship->alarm[0], 9) << "first volley 0.15 s after the stop";
    EXPECT_EQ(w().count("PLAYER_DISPARO"), 0);
    run(9);
    EXPECT_GT(w().count("PLAYER_DISPARO"), 0);
}

TEST_F(ShipTest, TouchesAreIgnoredWhileFlyingIn) {
    start_level();
    auto* ship = first<PLAYER>("PLAYER");
    game->touch_down(100, 300);
    for (int i = 0; i < 200 && ship->control == 0; ++i) {
        EXPECT_EQ(ship->x, 450);
        EXPECT_LE(ship->vspeed(), 1);
        game->step();
    }
    EXPECT_EQ(ship->control, 1);
}

TEST_F(ShipTest, HeldFingerBringsTheShipToRest100PixelsAboveIt) {
    auto* ship = fly_in();
    const float fx = 500, fy = 1000;
    game->touch_down(fx, fy);
    run(120);
    // The finger point is in room coordinates: the camera has followed the ship.
    const double tx = fx + w().camera.x, ty = fy - 100 + w().camera.y;
    EXPECT_NEAR(ship->x, tx, 0.5);
    EXPECT_NEAR(ship->y, ty, 0.5);
    // From rest, one frame covers a third of the way to a new target.
    game->touch_move(fx, fy - 30);
    const double y0 = ship->y;
    game->step();
    EXPECT_NEAR(y0 - ship->y, (y0 - (ty - 30)) / 3, 1e-6);
}

TEST_F(ShipTest, FarTouchMovesAtMost120PixelsAFrame) {
    auto* ship = fly_in();
    game->touch_down(360, 0);  // far above: 100 px above the top edge is the target
    game->step();
    const double y0 = ship->y;
    game->step();
    EXPECT_NEAR(ship->speed(), 120, 1e-9);
    EXPECT_NEAR(y0 - ship->y, 120, 1.0);
}

TEST_F(ShipTest, BanksTowardItsMotionAndEasesBackWhenLifted) {
    auto* ship = fly_in();
    EXPECT_EQ(ship->image_index, 5);
    game->touch_down(700, 900);  // well to the right
    run(4);
    EXPECT_DOUBLE_EQ(ship->image_index, 6) << "+0.25 a frame toward +x";
    run(40);
    EXPECT_DOUBLE_EQ(ship->image_index, 10) << "at most frame 10";
    game->touch_up();
    game->step();
    EXPECT_EQ(ship->speed(), 0) << "stops at once when the finger is lifted";
    EXPECT_DOUBLE_EQ(ship->image_index, 9.5);
    run(20);
    EXPECT_DOUBLE_EQ(ship->image_index, 5);
    game->touch_down(float(ship->x - w().camera.x - 300), 900);  // to the left
    run(8);
    EXPECT_DOUBLE_EQ(ship->image_index, 3);
}

// The finger exactly 9 px to either side holds the bank where it is; inside that it eases to 5.
TEST_F(ShipTest, ExactlyNinePixelsOffHoldsTheBank) {
    auto* ship = fly_in();
    struct Row {
        double finger_dx;
        double frame_before, frame_after;
    };
    const Row rows[] = {{9, 7, 7}, {-9, 3, 3}, {8.5, 7, 6.75}, {-8.5, 3, 3.25}, {9.5, 7, 7.25}, {-9.5, 3, 2.75}};
    for (const Row& r : rows) {
        ship->image_index = r.frame_before;
        const double screen_x = ship->x - w().camera.x + r.finger_dx;
        game->touch_down(float(screen_x), float(ship->y - w().camera.y + 100));  // target: the ship itself
        game->step();
        EXPECT_DOUBLE_EQ(ship->image_index, r.frame_after) << "finger " << r.finger_dx << " px off";
        game->touch_up();
        game->step();
        ship->set_hspeed(0);
        ship->set_vspeed(0);
    }
}

TEST_F(ShipTest, ExhaustTrailsFromTheShip) {
    auto* ship = fly_in();
    (void)ship;
    EXPECT_GT(w().particle_count(), 0u);
}

// Every ship's flames are even about its axis and behind it, where its engines are.
TEST_F(ShipTest, EveryShipsExhaustIsEvenAboutItsAxisAndBehindIt) {
    start_level(true);
    auto* ship = first<PLAYER>("PLAYER");
    ASSERT_TRUE(ship);
    auto& ps = w().particles(kExhaustDepth);
    for (int p = 1; p <= 12; ++p) {
        global.player = p;
        ship->image_index = 5;  // level: no bank shifts the flames
        ps.clear();
        script_PLAYER_Particulas_Step(*ship, ship->exhaust);
        const DrawLog log = drawn(w(), [&] { ps.draw(w().draw()); });
        ASSERT_GE(log.quads.size(), 2u) << "ship " << p;
        std::set<std::pair<long, long>> at;
        for (const auto& q : log.quads) at.insert({std::lround(q.x + q.w / 2 - ship->x), std::lround(q.y + q.h / 2 - ship->y)});
        EXPECT_EQ(at.size(), log.quads.size()) << "ship " << p << ": one flame a place";
        for (auto [dx, dy] : at) {
            EXPECT_TRUE(at.count({-dx, dy})) << "ship " << p << ": flame " << dx << "," << dy << " has no twin";
            EXPECT_GT(dy, 0) << "ship " << p;
            EXPECT_LE(dy, 40) << "ship " << p << ": at the ship's tail";
        }
    }
}

TEST(CameraFollow, KeepsTheShipBetween340And380FromTheLeftEdge) {
    struct Row {
        double L, x, W, expect;
    };
    const Row rows[] = {
        {0, 360, 900, 0},     // inside the band: no move
        {0, 450, 900, 12},    // closes up to 13 px a frame from the right
        {100, 300, 900, 87},  // and from the left
        {5, 100, 900, 0},     // never past the left side
        {175, 899, 900, 180}, // never past the right side
        {0, 700, 720, 0},     // a screen exactly as wide as the camera never moves
        {50, 400, 900, 50},
    };
    for (const Row& r : rows) EXPECT_EQ(camera_follow(r.L, r.x, r.W), r.expect) << r.L << " " << r.x;
}

TEST_F(ShipTest, CameraFollowsTheShipSideways) {
    auto* ship = fly_in();
    game->touch_down(700, 900);
    run(90);
    EXPECT_EQ(w().camera.x, 180) << "as far right as the 900 px level allows";
    EXPECT_NEAR(ship->x, 875, 6) << "held near 30 px inside the level's right side";
    game->touch_move(360, 900);
    run(120);
    EXPECT_GE(ship->x - w().camera.x, 340 - 1e-9);
    EXPECT_LE(ship->x - w().camera.x, 380 + 1e-9);
}

TEST_F(ShipTest, ShipsNineToTwelveFlyTheirOwnSprite) {
    start();
    for (int p : {1, 8, 9, 12}) EXPECT_EQ(std::string(player_sprite_name(p)), "spr_PLAYER_" + std::string(p < 10 ? "0" : "") + std::to_string(p));
    EXPECT_EQ(std::string(player_sprite_name(13)), "spr_PLAYER_01");
    EXPECT_EQ(std::string(player_sprite_name(0)), "spr_PLAYER_01");
}

TEST_F(ShipTest, ClonesStartWideThenSitBesideTheShip) {
    start(room_NIVEL);
    global.CONSUMIBLES_CLON = 1;
    game->step();
    auto* ship = first<PLAYER>("PLAYER");
    ASSERT_EQ(w().count("PLAYER_CLON"), 2);
    std::vector<double> xs;
    w().each("PLAYER_CLON", [&](Entity& c) {
        xs.push_back(c.x - ship->x);
        EXPECT_EQ(c.y, ship->y + 50);
        EXPECT_EQ(c.image_xscale, 0.5);
    });
    EXPECT_EQ(xs, (std::vector<double>{-200, 200}));
    game->step();
    xs.clear();
    w().each("PLAYER_CLON", [&](Entity& c) { xs.push_back(c.x - ship->xprevious); });
    EXPECT_EQ(xs, (std::vector<double>{-100, 100}));
}
