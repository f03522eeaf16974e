// The fight: the ship's fire, hazards and hits, explosions, the shake, coins, score popups,
// the end of the run and the high-score table.
#include <cmath>
#include <cstdlib>
#include <map>
#include <set>

#include "one_game.h"
#include "core/save.h"
#include "game_fixture.h"
#include "level/explosion.h"
#include "level/hits.h"
#include "level/monedas.h"
#include "level/nivel_completado.h"
#include "level/nivel_disparo.h"
#include "level/player.h"
#include "level/player_fire.h"
#include "level/score.h"

namespace {

// A plain target that takes bullets by the standard rule and reports its end.
struct TestEnemy : Fighter {
    static constexpr const char* Kind = "TestEnemy";
    // Starts with 10 vida as a default; a test that needs another amount sets it after create(),
    // before the first step.
    void create() override {
        sprite_index = &spr("spr_ENEMIGO_A");
        image_speed = 0;
        vida = vida_MAX = 10;
        // Contact with these two kinds is what this target asks for; collision() then looks at the
        // other's kind to pick the rule to apply.
        collide_with({"PLAYER_DISPARO", "PLAYER"});
    }
    // The end is handled in the target's own update and not in collision(), so a hit that brings
    // vida to 0 leaves it alive until its next step.
    void step() override { script_GAME_OVER(*this); }
    void collision(Entity& other) override {
        if (other.is("PLAYER_DISPARO")) script_COLISION_CONTRA_DISPARO(*this, other);
        if (other.is("PLAYER")) script_COLISION_CONTRA_PLAYER(*this, other);
    }
};
// Registered before any world is made, as the game registers its own.
[[maybe_unused]] const bool kTestKinds = (eng::register_kind<TestEnemy>(), true);

}  // namespace

// Starts a level and hands over the ship under control, so a test can place one hazard, bullet or
// coin, step a known number of frames and check exact values.
class FightTest : public GameTest {
protected:
    PLAYER* ship_ready() {
        start_level();
        auto* ship = first<PLAYER>("PLAYER");
        // Bounded at 200 frames, so a ship that never gets control cannot hang the test.
        for (int i = 0; i < 200 && ship->control == 0; ++i) game->step();
        w().destroy_all("NIVEL_Disparo");
        return ship;
    }
};

// --- Player fire -------------------------------------------------------------------------

TEST(PlayerFire, PeriodFollowsShotSpeed) {
    // The rows fit 0.5 - 0.02 x level seconds with a floor of 0.25: level 12 gives 0.26, while 13
    // would give 0.24 and is held at 0.25. The tolerance is there because these decimals have no
    // exact binary form.
    const std::pair<double, double> rows[] = {{0, 0.5}, {5, 0.4}, {10, 0.3}, {12, 0.26}, {13, 0.25}, {14, 0.25}, {15, 0.25}};
    for (auto [level, period] : rows) EXPECT_NEAR(player_fire_period(level), period, 1e-12) << level;
}

TEST_F(FightTest, EachShipFiresItsVolleyStraightUpOnItsTimer) {
    auto* ship = ship_ready();
    for (int p = 1; p <= 12; ++p) {
        global.player = p;
        global.shop_speed = 10;
        // Clears the bullets of the ship before, which would otherwise be counted into this ship's
        // volley.
        w().destroy_all("PLAYER_DISPARO");
        game->step();
        // Called directly and not through a step, so the bullets are still at their starting
        // offsets when they are compared. The timer is set in frames: 0.3 s at 60 frames a second
        // is 18.
        script_PLAYER_Disparos(*ship);
        EXPECT_EQ(ship->alarm[0], 18) << "0.3 s at shot speed 10";
        // Sets, because the order in which the bullets are created does not matter.
        std::set<std::pair<int, int>> got, want;
        w().each("PLAYER_DISPARO", [&](Entity& b) {
            got.insert({int(std::lround(b.x - ship->x)), int(std::lround(b.y - ship->y))});
            EXPECT_EQ(b.direction(), 90);
            EXPECT_EQ(b.speed(), 45);
            EXPECT_EQ(b.depth, -1000);
        });
        for (auto o : player_volley(p)) want.insert(o);
        EXPECT_EQ(got, want) << "ship " << p;
        // The first eight ships fire as many bullets as their number. For the later ones the count
        // is held to their table, which would show two bullets that fell on one spot and merged in
        // the set.
        EXPECT_EQ(int(got.size()), p <= 8 ? p : int(player_volley(p).size())) << "ship " << p;
    }
    EXPECT_EQ(player_volley(3), (std::vector<std::pair<int, int>>{{-30, 0}, {0, -15}, {30, 0}}));
    // A lower bound, since the ship may also have fired by itself during the steps.
    EXPECT_GE(sounds_named("snd_player_disparo"), 12);
}

// Every ship's volley is even about the ship, and its outer bullets trail further back; each
// flagship adds to the volley before it.
TEST(ShipVolley, EveryVolleyIsEvenAndTheFlagshipsWidenTheOneBefore) {
    using Offsets = std::set<std::pair<int, int>>;
    for (int p = 1; p <= 12; ++p) {
        const auto& v = player_volley(p);
        const Offsets got(v.begin(), v.end());
        ASSERT_EQ(got.size(), v.size()) << "ship " << p << ": no two bullets in one place";
        std::map<int, int> y_at;  // |dx| -> dy
        for (auto [dx, dy] : v) {
            // A bullet in the middle has dx 0 and is its own twin.
            EXPECT_TRUE(got.count({-dx, dy})) << "ship " << p << ": bullet " << dx << "," << dy << " has no twin";
            // Twins share one entry, as they have the same distance from the middle. Ship 3 gives
            // 0 to -15 and 30 to 0; y grows downwards, so -15 before 0 means that the outer pair
            // trails.
            y_at[std::abs(dx)] = dy;
        }
        // Compares neighbours in order of distance. A volley of one bullet leaves the loop at
        // once, but an empty one must not get here, since std::next() needs an element to start
        // from.
        for (auto it = y_at.begin(); std::next(it) != y_at.end(); ++it)
            EXPECT_LT(it->second, std::next(it)->second) << "ship " << p << ": further out, further back";
    }
    struct Row {
        int ship, widens;
        Offsets added;
    };
    // Ship 12 builds on ship 10 and not on 11: it has the outer pair at 85 but not the middle
    // bullet at -30.
    const Row rows[] = {{9, 8, {{0, -30}}},
                        {10, 8, {{-70, 90}, {70, 90}}},
                        {11, 10, {{0, -30}}},
                        {12, 10, {{-85, 120}, {85, 120}}}};
    for (const Row& r : rows) {
        const auto& before = player_volley(r.widens);
        Offsets want(before.begin(), before.end());
        want.insert(r.added.begin(), r.added.end());
        const auto& v = player_volley(r.ship);
        EXPECT_EQ(Offsets(v.begin(), v.end()), want) << "ship " << r.ship;
    }
}

TEST_F(FightTest, BulletsLeaveTheScreenAndShipThreeTrailsCyan) {
    ship_ready();
    // The colour is chosen when the bullet is created, so the ship number is set first; changing
    // it afterwards leaves the earlier bullet as it was.
    global.player = 3;
    auto* b = w().create<PLAYER_DISPARO>(400, 10, -1000);
    EXPECT_EQ(b->color, 0x00FFFF);
    global.player = 1;
    EXPECT_EQ(w().create<PLAYER_DISPARO>(400, 500, -1000)->color, 0xFFFFFF);
    // The id is kept because the pointer may not be used once the bullet has been removed; looking
    // up the id simply finds nothing then.
    const long id = b->id();
    game->step();  // y -30: still there
    EXPECT_TRUE(w().find(id));
    EXPECT_EQ(b->image_blend, eng::rgb(global.draw_set_color_PLAYER));
    game->step();  // y -70, destroyed in the next update
    game->step();
    EXPECT_FALSE(w().find(id));
}

// --- Hazards and hits --------------------------------------------------------------------

TEST_F(FightTest, HazardSpeedRisesWithTheRound) {
    ship_ready();
    // The rows fit 8 + 0.2 x round: 8.2 in round 1, 10 in round 10 and 18 in round 50.
    const std::pair<double, double> rows[] = {{1, 8.2}, {10, 10}, {50, 18}};
    for (auto [r, speed] : rows) {
        global.ronda = r;
        auto* h = w().create<NIVEL_Disparo>(100, -50, -5000);
        EXPECT_DOUBLE_EQ(h->speed(), speed);
        EXPECT_EQ(h->direction(), 270);
        EXPECT_TRUE(h->Angle_CNT == 0 || h->Angle_CNT == 1);
    }
}

TEST_F(FightTest, HazardCostsAShieldBeforeHealthFlashesShakesAndGoes) {
    auto* ship = ship_ready();
    struct Row {
        double shields, health_after, shields_after;
    };
    const Row rows[] = {{0, 4, 0}, {3, 5, 2}};
    for (const Row& r : rows) {
        global.health = 5;
        global.CONSUMIBLES_ESCUDO = r.shields;
        // Removes the shake left by the row before, so the check below can be met only by this
        // row's hit.
        w().destroy_all("EXPLOSION_Efecto_Shake");
        auto* h = w().create<NIVEL_Disparo>(ship->x, ship->y - 5, -5000);
        const long id = h->id();
        // Counted just before the step, since the explosion of an earlier row may still be
        // running.
        const int explosions = w().count("EXPLOSION");
        game->step();
        EXPECT_FALSE(w().find(id)) << "the hazard is used up";
        EXPECT_EQ(global.health, r.health_after);
        EXPECT_EQ(global.CONSUMIBLES_ESCUDO, r.shields_after);
        EXPECT_EQ(ship->colision, 4) << "5, less the one draw pass of this frame";
        EXPECT_TRUE(w().exists("EXPLOSION_Efecto_Shake"));
        EXPECT_EQ(w().count("EXPLOSION"), explosions + 1);
    }
}

TEST_F(FightTest, BulletHitsAboveY50DoNoDamageButAreUsedUp) {
    ship_ready();
    global.shop_power = 16;
    for (double y : {50.0, 51.0}) {
        // Tries both sides of the limit: at y 50 the hit does no damage, at 51 it does.
        auto* e = w().create<TestEnemy>(200, y, -500);
        // More than the shot's 16, so the enemy outlives the hit and the remainder can be read: 20
        // - 16 = 4.
        e->vida = 20;
        w().create<PLAYER_DISPARO>(200, y + 60, -1000);  // meets it after this frame's move
        game->step();
        EXPECT_EQ(e->colision, 3) << "it flashes either way";
        EXPECT_EQ(e->vida, y > 50 ? 4 : 20) << "y " << y;
        e->destroy();
    }
}

TEST_F(FightTest, EnemyTouchingTheShipLosesItsVidaButStays) {
    auto* ship = ship_ready();
    global.health = 5;
    auto* e = w().create<TestEnemy>(ship->x, ship->y, -500);
    // A single step: the contact takes the vida in this frame, and the next one would run the
    // enemy's own update, which ends it.
    game->step();
    EXPECT_EQ(global.health, 4);
    EXPECT_EQ(e->vida, 0);
    EXPECT_TRUE(e->alive()) << "an enemy dies in its own next update, not here";
}

TEST_F(FightTest, PlayAreaReachesFarAboveTheTop) {
    ship_ready();
    struct Row {
        double x, y;
        bool kept;
    };
    // Each limit is tried on the last value kept and the first one dropped: x from -500 to 1400
    // and y from -1000 to 1780, ends included.
    const Row rows[] = {{-500, 0, true}, {-501, 0, false}, {1400, 0, true}, {1401, 0, false},
                        {0, -1000, true}, {0, -1001, false}, {0, 1780, true}, {0, 1781, false}};
    for (const Row& r : rows) {
        auto* e = w().create<TestEnemy>(r.x, r.y, 0);
        script_LIMITES_DESTROY(*e);
        EXPECT_EQ(e->alive(), r.kept) << r.x << "," << r.y;
        e->destroy();
    }
}

TEST_F(FightTest, ShakeWalksInFivePixelStepsThenSnapsBack) {
    ship_ready();
    w().create<EXPLOSION_Efecto_Shake>(0, 0, -1000);
    double last = w().camera.y;
    for (int i = 0; i < 10; ++i) {
        game->step();
        // The size of the move is compared without its sign, as a step may go up or down.
        EXPECT_EQ(std::fabs(w().camera.y - last), 5) << "frame " << i + 1;
        last = w().camera.y;
    }
    // The eleventh frame puts the camera back at 0 whatever offset the walk had reached, so no
    // shake leaves the picture displaced.
    game->step();
    EXPECT_EQ(w().camera.y, 0);
    EXPECT_FALSE(w().exists("EXPLOSION_Efecto_Shake"));
}

TEST_F(FightTest, ExplosionBurstsWithItsSoundAndEndsAfterASecond) {
    ship_ready();
    const size_t before = w().particle_count();
    const int sounds = sounds_named("snd_explosion");
    auto* e = w().create<EXPLOSION>(300, 300, -1000);
    // The depth passed in does not count: the explosion sets its own.
    EXPECT_EQ(e->depth, -10000);
    EXPECT_GE(w().particle_count() - before, 100u);
    EXPECT_LE(w().particle_count() - before, 150u + 10);
    EXPECT_EQ(sounds_named("snd_explosion"), sounds + 1);
    const long id = e->id();
    // 59 frames and then one more make 60, a second of play, so the end is pinned to the exact
    // frame.
    run(59);
    EXPECT_TRUE(w().find(id));
    game->step();
    EXPECT_FALSE(w().find(id));
}

// --- Coins ---------------------------------------------------------------------------------

TEST_F(FightTest, CoinBurstsFallsAndIsPulledIn) {
    auto* ship = ship_ready();
    auto* c = w().create<MONEDAS>(200, 200, -1000);
    EXPECT_GE(c->speed(), 10);
    EXPECT_LT(c->speed(), 20);
    const double s0 = c->speed();
    game->step();
    // During the burst the coin loses 1 of speed each frame; once control leaves 0 it falls
    // straight down at its own random speed of at least 3 and below 6.
    EXPECT_DOUBLE_EQ(c->speed(), s0 - 1);
    while (c->control == 0) game->step();
    EXPECT_EQ(c->control, 1);
    EXPECT_EQ(c->hspeed(), 0);
    EXPECT_GE(c->vspeed(), 3);
    EXPECT_LT(c->vspeed(), 6);
    // Bring the ship within the magnet's reach.
    ship->x = c->x;
    // 70 pixels between the two origins leaves a smaller gap between the boxes, which is what the
    // magnet measures.
    ship->y = c->y + 70;
    const double coins = global.monedas;
    game->step();
    EXPECT_EQ(c->control, 2);
    const long id = c->id();
    for (int i = 0; i < 30 && w().find(id); ++i) game->step();
    EXPECT_FALSE(w().find(id));
    EXPECT_EQ(global.monedas, coins + 1);
    // The coin must be in the save as soon as it is collected. The line end in the search keeps a
    // total of 5 from matching 57.
    EXPECT_NE(read_save().find("global.monedas=" + whole(global.monedas) + "\n"), std::string::npos);
    EXPECT_EQ(sounds_named("snd_monedas"), 1);
}

TEST_F(FightTest, MagnetReachAndPullSpeeds) {
    auto* ship = ship_ready();
    struct Row {
        double iman, gap;
        bool caught;
        double pull;
    };
    // The reach is measured between the two collision boxes: 40 + 20 per magnet level.
    const Row rows[] = {{0, 39, true, 20}, {0, 41, false, 0}, {15, 339, true, 60}, {15, 341, false, 0},
                        {3, 99, true, 20}, {3, 99.5, true, 20}, {5, 101, true, 60}};
    for (const Row& r : rows) {
        global.shop_iman = r.iman;
        auto* c = w().create<MONEDAS>(ship->x, 0, -1000);
        c->control = 1;  // falling, held still for the test
        c->set_speed(0);
        // The distance from the coin's origin to the top of its box. Adding it below puts the top
        // edge, and not the origin, exactly the gap under the ship.
        const double top_offset = c->y - c->bbox().top;
        c->y = ship->bbox().bottom + r.gap + top_offset;
        // Checks the placing before the magnet is judged, so a changed sprite box fails here and
        // not as a wrong reach.
        ASSERT_NEAR(c->box_gap(*ship), r.gap, 1e-9);
        game->step();
        EXPECT_EQ(c->control == 2, r.caught) << "magnet " << r.iman << " gap " << r.gap;
        if (r.caught) {
            EXPECT_DOUBLE_EQ(c->speed(), r.pull) << "gap " << r.gap;
        }
        c->destroy();
    }
}

TEST_F(FightTest, CoinsWithoutAShipFallAtThreeAndLeaveFarBelow) {
    auto* ship = ship_ready();
    auto* c = w().create<MONEDAS>(ship->x, ship->y, -1000);
    // Puts the coin in the pulled state first, to show that losing the ship in the middle of a
    // pull turns it back to a plain fall.
    c->control = 2;
    ship->destroy();
    game->step();
    EXPECT_EQ(c->hspeed(), 0);
    EXPECT_EQ(c->vspeed(), 3);
    // Starts exactly on the limit, which still counts as inside: the first step carries the coin
    // past it and the second removes it.
    c->y = 1780;
    const long id = c->id();
    game->step();
    EXPECT_TRUE(w().find(id));
    game->step();
    EXPECT_FALSE(w().find(id)) << "gone once more than 500 px below the bottom";
}
