// The C family of sentries, their shots and their wave, driven in a running level.
#include <cmath>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "one_game.h"
#include "enemies/enemigo_c/enemigo_c.h"
#include "enemy_fixture.h"
#include "level/nivel.h"

namespace {

// Magenta reads the same with its bytes in either order, so this packed value and kAccentRgb name
// one colour whichever way the game unpacks draw_set_color.
constexpr double kAccent = 0xFF00FF;
constexpr plat::Rgb kAccentRgb{255, 0, 255};
// The level's bottom edge. A sentry leaves the level once its centre is its own radius below this,
// so the whole ring is out of sight first.
constexpr double H = 1280;

// Angles compared on the circle.
double angle_gap(double a, double b) {
    // The plain difference can take the long way round: 350 against 10 gives 340 here, and the
    // next line turns it into 20. The result lies between 0 and 180, and a pair such as 0 and 360
    // counts as equal.
    double d = std::fmod(std::fabs(a - b), 360.0);
    return std::min(d, 360 - d);
}

}  // namespace

// The tests share a pattern: quiet() empties the level, spawn() places a sentry, trigger() starts
// its attack, and single steps or watch() follow it frame by frame. Many loop over table rows
// inside one level, so globals, sounds and popups carry over from row to row. That is why rows set
// shields and the round afresh, compare sound counts and health with a value read at their start,
// and clear shots and popups at their end.
class EnemigoCTest : public EnemyTest {
protected:
    // The level with the ship at its post, not firing, shielded, and nothing else coming: no
    // hazard volleys, single enemies or round ticks (the round stays where a test puts it),
    // and, unless a test wants the rotation, no waves: an idle C generator holds them back.
    void quiet(bool pixels = false, bool hold_waves = true) {
        // Has to come first, because the ship and the level object used below are taken from the
        // level it prepares.
        ready(pixels);
        // An alarm of -1 does not run, which keeps the ship's own bullets from wearing down the
        // sentries under test.
        ship->alarm[PLAYER::kFire] = -1;
        auto* nivel = first<NIVEL>("NIVEL");
        for (int t : {NIVEL::kVolley, NIVEL::kSingleC, NIVEL::kSingleA, NIVEL::kRoundTick}) nivel->alarm[size_t(t)] = -1;
        w().destroy_all("ENEMIGO_A_GENERADOR");
        w().destroy_all("ENEMIGO_A");
        w().destroy_all("PLAYER_DISPARO");
        // With every alarm stopped this generator releases nothing and never finishes, so it stays
        // for the whole test. Tests that look at a generator of their own must tell the two apart.
        if (hold_waves) w().create<ENEMIGO_C_GENERADOR>(450, -200, -5000)->alarm.fill(-1);
        // Enough shields that a stray hit costs no health. Tests that measure a hit set their own
        // number afterwards.
        global.CONSUMIBLES_ESCUDO = 1000;
        // One bullet takes this much vida, so tests raise it to get a kill or a visible loss from
        // a single hit.
        global.shop_power = 1;
    }
    // A sentry of a variant made in a round as its wave makes it, then put at (x, y).
    EnemigoC* spawn(int variant, double x, double y, double ronda) {
        // Set before the sentry is made, because radius and vida are worked out from the round at
        // creation. The round keeps this value after the call.
        global.ronda = ronda;
        EnemigoC* e = create_enemigo_c(w(), variant, x, -100, -500);
        EXPECT_EQ(e->kind_name(), enemigo_c_kind(variant)) << "a sentry of its variant's own kind";
        EXPECT_EQ(&e->variant, &enemigo_c_variant(variant));
        // Written after creation, which puts y at minus the radius whatever y was asked for. The
        // sentry still has control 0, so its first update inside the level is what sets it
        // watching.
        e->y = y;
        return e;
    }
    // Puts the ship straight below the sentry inside its ring, so that its next update starts
    // the attack; runs that frame.
    void trigger(EnemigoC* e) {
        // The ring reaches diametro + 10, so a ship exactly diametro away is 10 px inside it. The
        // sentry must already be inside the level and below the camera's top edge, or nothing
        // starts.
        ship->x = e->x;
        ship->y = e->y + e->diametro;
        // This one frame takes a new sentry from control 0 through watching and into the attack.
        // It is stopped before it sinks, so shots and distances can be measured from the y the
        // test gave it. The frame also counts as the first update of the attack, with the ring
        // already shrunk once.
        game->step();
        // A fatal assertion in a helper leaves only the helper, so the calling test carries on
        // after a failure here.
        ASSERT_GE(e->control, 2) << "the attack has started";
    }
    // Shots of a kind made from now on, as they were at the end of the frame they appeared
    // in (counted from now), with where they were made.
    struct Seen {
        // Lets a test find the live shot again later with find(). The other fields are copies, so
        // they stay valid once the shot is gone.
        long id;
        long frame;
        double x, y;
        double direction, image_angle, speed, Angle_CNT;
        int depth;
    };
    // The condition is tested before a frame, not after it, so the frame that makes it true is
    // still searched. Callers rely on this to see the shots a sentry makes in the very frame it
    // dies. A shot that comes and goes within one frame is not recorded.
    std::vector<Seen> watch(const char* kind, long frames, const std::function<bool()>& done = nullptr) {
        std::vector<Seen> seen;
        // Ids grow as entities are made, so anything above this mark is new. The mark moves up
        // after each frame, which is what records a shot once although it stays in the level for
        // many frames.
        long last = newest_id();
        const long f0 = game->frame();
        for (long i = 0; i < frames && !(done && done()); ++i) {
            game->step();
            w().each(kind, [&](Entity& e) {
                // The cast is unchecked, so the kind passed in has to be one derived from
                // EnemyShot.
                const auto& s = static_cast<const EnemyShot&>(e);
                if (s.id() > last)
                    seen.push_back({s.id(), game->frame() - f0, s.xstart, s.ystart, s.direction(), s.image_angle,
                                    s.speed(), s.Angle_CNT, s.depth});
            });
            last = newest_id();
        }
        return seen;
    }
    long now() { return game->frame(); }
};

// --- Creation ---------------------------------------------------------------------------------

TEST_F(EnemigoCTest, TriggerRadiusHealthAndStartFollowTheVariantAndRound) {
    quiet();
    struct Row {
        int variant;
        double ronda;
        double diametro, vida;
    };
    // The radius is 200 + 2.5 per round, or 250 + 2.5 per round for variant 2, and stops growing
    // at round 60: round 59 gives 200 + 147.5 = 347.5, round 60 gives 350 and so does round 140.
    // vida is twice the round with no cap, so round 140 gives 280.
    const Row rows[] = {
        {1, 1, 202.5, 2},   {2, 1, 252.5, 2},   {3, 1, 202.5, 2},   {4, 1, 202.5, 2},   {5, 1, 202.5, 2},
        {1, 0.25, 200.625, 2}, {2, 0.5, 251.25, 1},  // below 1 it is 2; 1 itself stays
        {1, 59, 347.5, 118}, {2, 59, 397.5, 118}, {3, 59, 347.5, 118},
        {1, 60, 350, 120},   {2, 60, 400, 120},   {3, 60, 350, 120},   {4, 60, 350, 120},   {5, 60, 350, 120},
        {4, 140, 350, 280},  {2, 140, 400, 280},
        {1, 61, 350, 122},   {3, 100, 350, 200},  {5, 140, 350, 280},  // past the cap: every variant holds it
    };
    // The spin sense is drawn at random for each sentry, so it is gathered over all rows. A single
    // sentry could show only one of the two values.
    std::set<double> senses;
    for (const Row& r : rows) {
        global.ronda = r.ronda;
        // Made by kind name rather than through create_enemigo_c(), so this covers the other way
        // in. No frame runs in this test, and the values checked are exactly those creation left.
        auto* e = static_cast<EnemigoC*>(w().create_kind(enemigo_c_kind(r.variant), 321, -100, -500));
        ASSERT_TRUE(e);
        const std::string at = std::string(e->kind_name()) + " round " + std::to_string(r.ronda);
        EXPECT_EQ(e->kind_name(), "ENEMIGO_C_0" + std::to_string(r.variant));
        EXPECT_DOUBLE_EQ(e->diametro, r.diametro) << at;
        EXPECT_DOUBLE_EQ(e->diametro_MAX, r.diametro) << at;
        EXPECT_DOUBLE_EQ(e->y, -r.diametro) << at << ": starts above the level by its own radius";
        EXPECT_EQ(e->x, 321);
        EXPECT_EQ(e->depth, -500);
        EXPECT_DOUBLE_EQ(e->vida, r.vida) << at;
        EXPECT_EQ(e->vida_MAX, e->vida);
        EXPECT_EQ(e->control, 0);
        EXPECT_EQ(e->colision, 0);
        EXPECT_EQ(e->diametro_COLISION, 0);
        EXPECT_EQ(e->distance, 0);
        EXPECT_EQ(e->index, 0);
        EXPECT_EQ(e->speed(), 4);
        // Directions run counter-clockwise from the right while y grows downwards, so 270 is
        // straight down.
        EXPECT_EQ(e->direction(), 270);
        EXPECT_EQ(e->image_speed, 0) << "the body does not animate by itself";
        ASSERT_TRUE(e->sprite_index);
        EXPECT_EQ(e->sprite_index->name, "spr_ENEMIGO_C_0" + std::to_string(r.variant));
        ASSERT_TRUE(e->glow);
        EXPECT_EQ(e->glow->name, "spr_ENEMIGO_C_Glow");
        EXPECT_TRUE(e->rand1 == 1 || e->rand1 == 2) << e->rand1;
        senses.insert(e->rand1);
        e->destroy();
    }
    EXPECT_EQ(senses.size(), 2u) << "both spin senses come up";
}

// --- The shared update --------------------------------------------------------------------------

TEST_F(EnemigoCTest, SinksSpinsAndStartsWatchingOnceInsideTheLevel) {
    quiet();
    for (double sense : {1.0, 2.0}) {
        auto* e = spawn(1, 150, -4, 1);
        // Overrides the random draw so that the sign of the spin is known: 1 turns by +1 degree a
        // frame and 2 by -1.
        e->rand1 = sense;
        const double spin = sense == 1 ? 1 : -1;
        // An update judges the y it finds and the 4 px move follows. The sentry at -4 is seen
        // outside and ends at 0, is seen at 0 and ends at 4, and only the third update finds a y
        // above 0.
        game->step();  // y -4: still above the level
        EXPECT_EQ(e->control, 0);
        EXPECT_EQ(e->y, 0);
        EXPECT_EQ(e->image_angle, spin);
        game->step();  // y 0: not yet inside
        EXPECT_EQ(e->control, 0);
        game->step();  // y 4
        EXPECT_EQ(e->control, 1);
        EXPECT_EQ(e->y, 8) << "sinking 4 a frame";
        EXPECT_EQ(e->image_angle, 3 * spin);
        // Ten more frames add 40 px to the 8 and ten degrees to the three already turned.
        run(10);
        EXPECT_EQ(e->control, 1) << "the ship is far away";
        EXPECT_EQ(e->y, 48);
        EXPECT_EQ(e->image_angle, 13 * spin);
        remove(e->id());
    }
}

TEST_F(EnemigoCTest, TheShipInsideTheRingAndTheSentryBelowTheTopEdgeStartTheAttack) {
    quiet();
    struct Row {
        double gap;        // distance from the sentry's centre to the ship's, less diametro + 10
        double camera_y;   // the camera's top edge
        bool attacks;
    };
    // Both limits are strict. At gap 0 the ship is exactly diametro + 10 away and is ignored, and
    // half a pixel closer it counts. A sentry at y 400 holds back while the camera's top edge is
    // at 400 and attacks with it at 399.5. The last row shows that a ship deep inside the ring
    // does not get round the camera condition.
    const Row rows[] = {{0, 0, false}, {-0.5, 0, true}, {-0.5, 400, false}, {-0.5, 399.5, true}, {-150, 400, false}};
    for (const Row& r : rows) {
        // About 455 px from the sentry and well outside its reach of 212.5, so the first frame
        // only brings it to the watching stage.
        ship->x = 450;
        ship->y = 830;
        auto* e = spawn(1, 300, 400, 1);
        game->step();
        ASSERT_EQ(e->control, 1);
        // The ship to the right, measured from where the sentry is at its next update.
        w().camera.y = r.camera_y;
        // Takes back the 4 px sunk in the frame before. Otherwise the gap and the camera rows
        // would be measured from y 404 and the half-pixel cases would mean nothing.
        e->y = 400;
        ship->x = e->x + e->diametro + 10 + r.gap;
        ship->y = e->y;
        game->step();
        EXPECT_EQ(e->control >= 2, r.attacks) << "gap " << r.gap << " camera " << r.camera_y;
        if (r.attacks) { EXPECT_EQ(e->speed(), 0) << "it stops"; }
        // Put back before the next row, whose first frame expects the camera at the top of the
        // level.
        w().camera.y = 0;
        remove(e->id());
        game->step();
    }
}

TEST_F(EnemigoCTest, WithoutAShipItNeverAttacksAndIsGoneBelowTheLevelWithoutReward) {
    quiet();
    auto* e = spawn(2, 450, H + 252.5 - 2, 1);  // 252.5 is its radius in round 1
    const long id = e->id();
    ship->destroy();
    // Taken after the ship is destroyed, so that anything the ship's own end creates is not
    // counted against the sentry.
    const long mark = newest_id();
    game->step();  // 2 px under the limit
    EXPECT_TRUE(alive(id));
    EXPECT_EQ(e->control, 1);
    game->step();  // 2 px over it
    EXPECT_FALSE(alive(id));
    EXPECT_EQ(made_since(mark, "SCORE").size(), 0u);
    EXPECT_EQ(made_since(mark, "EXPLOSION").size(), 0u);
    EXPECT_EQ(sounds_named("snd_enemigo_c_destroy"), 0);
}

TEST_F(EnemigoCTest, AtTheEndOfTheRunTheSentryBurstsWithoutReward) {
    quiet();
    global.CONSUMIBLES_ESCUDO = 0;
    auto* e = spawn(3, 150, 300, 10);
    const long id = e->id();
    game->step();
    // Ends the run in the coming frame: the level object is gone afterwards, and the sentry goes
    // with it along a path that bursts but pays nothing.
    global.health = 0;
    const long mark = newest_id();
    game->step();
    ASSERT_FALSE(w().exists("NIVEL"));
    EXPECT_FALSE(alive(id));
    // The centre is at 304 because the sentry sank 4 px in the frame before the run ended.
    EXPECT_EQ(made_since(mark, "EXPLOSION", 150, 304, 25).size(), 4u);
    EXPECT_EQ(made_since(mark, "SCORE").size(), 0u);
    EXPECT_EQ(sounds_named("snd_enemigo_c_destroy"), 0);
}

// --- Bullets and rams ---------------------------------------------------------------------------

TEST_F(EnemigoCTest, BulletsHurtOnlyBelowFiftyAndTheFlashShowsInThreeFrames) {
    quiet();
    global.shop_power = 3;
    struct Row {
        double y0;  // it sinks 4 px before the bullet meets it
        bool damaged;
    };
    // The test is strict and uses the y after sinking. A start at 46 is met at 50 and takes
    // nothing, a start at 46.5 is met at 50.5 and loses 3 of its 40 vida.
    const Row rows[] = {{-20, false}, {42, false}, {46, false}, {46.5, true}, {300, true}};
    for (const Row& r : rows) {
        auto* e = spawn(1, 150, r.y0, 20);  // vida 40
        // Placed where the sentry will be after this frame's move, so the two meet at its centre.
        const long bullet = bullet_at(150, r.y0 + 4);
        const long mark = newest_id();
        game->step();
        EXPECT_EQ(e->vida, r.damaged ? 37 : 40) << "met at y " << e->y;
        EXPECT_FALSE(alive(bullet)) << "used up all the same";
        auto booms = made_since(mark, "EXPLOSION");
        ASSERT_EQ(booms.size(), 1u);
        EXPECT_EQ(booms[0]->x, 150);
        EXPECT_EQ(booms[0]->y, r.y0 + 4) << "at the bullet";
        // Set to 5 by the hit, lowered in the draw pass of that frame and in the update and the
        // draw pass of the next two: three frames drawn with the flash, then none.
        EXPECT_EQ(e->colision, 4);
        // The update takes the counter from 4 to 3 and the draw pass from 3 to 2, and the next
        // frame goes from 2 through 1 to 0. The drawn values are therefore 5, 3 and 1.
        game->step();
        EXPECT_EQ(e->colision, 2);
        game->step();
        EXPECT_EQ(e->colision, 0);
        remove(e->id());
    }
}

TEST_F(EnemigoCTest, ARamCostsTheShipOnceAndTheSentryDiesWithItsReward) {
    quiet();
    struct Row {
        int variant;
        double shields, shields_after, health_lost;
    };
    // A shield is spent first and health is lost only when there is none: 2 shields become 1 with
    // health untouched, 0 shields cost 1 health. The variants are mixed in because the ram is
    // common to all five.
    const Row rows[] = {{1, 2, 1, 0}, {2, 0, 0, 1}, {3, 1, 0, 0}, {4, 0, 0, 1}, {5, 3, 2, 0}};
    for (const Row& r : rows) {
        global.CONSUMIBLES_ESCUDO = r.shields;
        // Read again for each row, since two of the rows lose health for good.
        const double health0 = global.health;
        const int booms0 = sounds_named("snd_enemigo_c_destroy");
        auto* e = spawn(r.variant, ship->x, ship->y, 5);
        const long id = e->id();
        long mark = newest_id();
        game->step();  // sitting on the ship: the attack starts, and the touch is a ram
        EXPECT_EQ(e->control, 4) << r.variant;
        // The attack began in this same frame and lifts the vida of variants 3 and 5 to a huge
        // number. The ram comes after that and overrides it, otherwise those two would survive the
        // touch.
        EXPECT_EQ(e->vida, 0);
        EXPECT_EQ(global.CONSUMIBLES_ESCUDO, r.shields_after) << r.variant;
        EXPECT_EQ(global.health, health0 - r.health_lost) << r.variant;
        EXPECT_EQ(ship->colision, 5 - 1) << "the ship flashes (its draw pass has counted once)";
        EXPECT_EQ(made_since(mark, "EXPLOSION_Efecto_Shake").size(), 1u);
        EXPECT_TRUE(alive(id)) << "it dies in its own next update";
        // Moved forward so that the death frame is counted alone, without what the ram itself
        // created.
        mark = newest_id();
        // Copied before the step because the sentry dies in it, and the burst and the popup are
        // expected at this spot.
        const double ex = e->x, ey = e->y;
        game->step();
        EXPECT_FALSE(alive(id)) << r.variant;
        EXPECT_EQ(made_since(mark, "EXPLOSION", ex, ey, 25).size(), 4u);
        auto popups = made_since(mark, "SCORE");
        ASSERT_EQ(popups.size(), 1u) << "a ram pays like any kill";
        EXPECT_EQ(popups[0]->x, ex);
        EXPECT_EQ(popups[0]->y, ey);
        EXPECT_EQ(sounds_named("snd_enemigo_c_destroy"), booms0 + 1);
        EXPECT_EQ(global.CONSUMIBLES_ESCUDO, r.shields_after) << "no second hit";
        EXPECT_EQ(global.health, health0 - r.health_lost);
        run(2);
    }
}

TEST_F(EnemigoCTest, ARammedSentryNeverRamsAgain) {
    quiet();
    global.CONSUMIBLES_ESCUDO = 0;
    const double health0 = global.health;
    auto* e = spawn(2, 150, 300, 30);
    game->step();
    // Two touches before its next update: only the first is a ram.
    e->collision(*ship);
    // The first touch moved control to 4, and a touch in that stage is ignored. This is what stops
    // a ship that stays on top of the sentry from paying again before the sentry's next update
    // removes it.
    e->collision(*ship);
    EXPECT_EQ(global.health, health0 - 1);
    EXPECT_EQ(e->control, 4);
    EXPECT_EQ(e->vida, 0);
    // A sentry past its attack (stage 4) that is still alive does not ram either.
    auto* f = spawn(2, 700, 300, 30);
    // The stage is set by hand to show that the guard looks at control and not at vida. No frame
    // runs afterwards, so the sentry keeps this artificial state while it is checked.
    f->control = 4;
    f->vida = 5;
    f->collision(*ship);
    EXPECT_EQ(global.health, health0 - 1);
    EXPECT_EQ(f->vida, 5);
}

// --- Death or the attack ------------------------------------------------------------------------

TEST_F(EnemigoCTest, ShotDownDuringTheApproachItAttacksAtOnceAndThenDiesWithItsReward) {
    quiet(true);
    global.shop_power = 2;
    struct Row {
        int variant;
        double lifted;   // vida once the attack starts (0: not lifted)
        size_t shots;    // in round 1
    };
    // The counts follow from each variant's timetable in round 1. The turret's second shot would
    // come at frame 75 but it is gone at 39, so it fires once. The cross fires at frames 6 and 15
    // and is gone at 19, which makes two crosses of four shots.
    const Row rows[] = {{1, 0, 6}, {2, 0, 0}, {3, 999999, 1}, {4, 0, 5}, {5, 99999999, 8}};
    for (const Row& r : rows) {
        auto* e = spawn(r.variant, 150, 300, 1);  // vida 2; the ship is far away
        const long id = e->id();
        const int booms0 = sounds_named("snd_enemigo_c_destroy");
        // Worth 2 with this shop_power, exactly the vida of a sentry in round 1. The bullet waits
        // 4 px lower because the sentry sinks before they meet.
        bullet_at(150, 304);
        game->step();
        ASSERT_EQ(e->vida, 0) << r.variant;
        EXPECT_EQ(e->control, 1);
        // An update that finds vida at 0 during the approach starts the attack, whatever the
        // distance to the ship. The death waits until the attack has run its course.
        game->step();
        EXPECT_GE(e->control, 2) << r.variant << ": the attack starts instead of the death";
        EXPECT_TRUE(alive(id));
        EXPECT_EQ(e->speed(), 0);
        // Only variants 3 and 5 are made unkillable for their attack. With vida above vida_MAX
        // their glow turns yellow, which tells the player that shooting no longer helps.
        if (r.lifted) {
            EXPECT_EQ(e->vida, r.lifted) << r.variant;
            global.draw_set_color = kAccent;
            auto log = drawn([&] { e->draw(); });
            ASSERT_FALSE(log.quads.empty());
            EXPECT_EQ(log.quads[0].texture, texture("spr_ENEMIGO_C_Glow"));
            EXPECT_EQ(log.quads[0].tint, kYellow) << "above its start";
        }
        // Null for a variant that fires no shots of its own, the shockwave, so every use below is
        // guarded.
        const char* shot = enemigo_c_variant(r.variant).shot;
        long died = -1, last_shot = -1;
        size_t shots = 0;
        const long f0 = now();
        std::set<long> ids;
        // Alive is tested before the step, so shots made in the death frame are still counted. The
        // limit of 300 frames only keeps a sentry that fails to die from hanging the test.
        for (int i = 0; i < 300 && alive(id); ++i) {
            game->step();
            if (shot)
                w().each(shot, [&](Entity& s) {
                    // Each shot is seen in many frames. The set counts it once and lets last_shot
                    // move only when a new one appears.
                    if (ids.insert(s.id()).second) last_shot = now() - f0;
                });
            if (!alive(id)) died = now() - f0;
        }
        if (shot) shots = ids.size();
        ASSERT_GE(died, 0) << r.variant;
        EXPECT_EQ(shots, r.shots) << r.variant;
        if (r.variant == 1) { EXPECT_EQ(last_shot, died) << "the mine bursts, then explodes in the same frame"; }
        EXPECT_EQ(sounds_named("snd_enemigo_c_destroy"), booms0 + 1) << r.variant;
        EXPECT_EQ(w().count("SCORE"), 1) << r.variant << ": the reward all the same";
        // The next row expects exactly one popup again, so this one must not linger.
        w().destroy_all("SCORE");
        if (shot) w().destroy_all(shot);
    }
}

// --- Variant 1: the mine ------------------------------------------------------------------------

TEST_F(EnemigoCTest, TheMineGrowsItsArmsWaitsThenBurstsAndExplodesInTheSameFrame) {
    quiet();
    auto* e = spawn(1, 300, 300, 1);  // radius 202.5
    const long id = e->id();
    const int shots0 = sounds_named("snd_enemigo_c_disparo");
    trigger(e);
    EXPECT_EQ(e->distance, 1);
    EXPECT_DOUBLE_EQ(e->diametro, 192.5);
    // The ring loses 10 an update. Twenty updates, the trigger's included, take 202.5 down to 2.5,
    // and the next would give -7.5 but is held at 0.
    run(19);
    EXPECT_EQ(e->distance, 20);
    EXPECT_DOUBLE_EQ(e->diametro, 2.5);
    game->step();
    EXPECT_EQ(e->diametro, 0) << "closed, not below 0";
    EXPECT_EQ(e->control, 2) << "the arms are not out yet";
    // Two conditions end this stage. The ring was closed after 21 updates, but the arms grow 1 an
    // update and need 30, so here the arms decide.
    run(9);  // the arms reach 30 in the 30th update of the attack
    EXPECT_EQ(e->distance, 30);
    EXPECT_EQ(e->control, 3);
    // vida is already 0 during the wait, yet the sentry must not die of it before the alarm fires.
    // Dying early would lose the burst.
    EXPECT_EQ(e->vida, 0);
    EXPECT_EQ(e->alarm[EnemigoC::kAttack], 3) << "0.05 s";
    // Waiting, still spinning, neither dying nor arming again.
    const double angle = e->image_angle;
    run(2);
    EXPECT_TRUE(alive(id));
    EXPECT_EQ(e->control, 3);
    EXPECT_EQ(e->alarm[EnemigoC::kAttack], 1);
    EXPECT_EQ(std::fabs(e->image_angle - angle), 2);
    EXPECT_EQ(sounds_named("snd_enemigo_c_disparo"), shots0);
    const long mark = newest_id();
    // The alarm runs out and fires the burst, and the update of the same frame then finds the
    // sentry finished and ends it.
    game->step();
    EXPECT_FALSE(alive(id));
    EXPECT_EQ(made_since(mark, "ENEMIGO_C_01_Disparo").size(), 6u);
    EXPECT_EQ(made_since(mark, "SCORE").size(), 1u);
    EXPECT_EQ(sounds_named("snd_enemigo_c_disparo"), shots0 + 1);
    EXPECT_EQ(sounds_named("snd_enemigo_c_destroy"), 1);
}

TEST_F(EnemigoCTest, TheBurstSizeFollowsTheRoundAndOneShotFliesStraightAtTheShip) {
    quiet();
    struct Row {
        double ronda;
        size_t n;
    };
    // The rows sit on both sides of each step: the number changes at rounds 10, 20, 30 and 40 and
    // stays at 12 from there on. Each number divides 360 evenly, giving gaps of 60, 45, 40, 36 and
    // 30 degrees.
    const Row rows[] = {{1, 6}, {9, 6}, {10, 8}, {19, 8}, {20, 9}, {29, 9}, {30, 10}, {39, 10}, {40, 12}, {75, 12}};
    for (const Row& r : rows) {
        auto* e = spawn(1, 300, 300, r.ronda);
        trigger(e);
        // The ship off to one side: the burst is aimed where it is when the mine fires.
        ship->x = 620;
        ship->y = 700;
        const long id = e->id();
        // Watching stops when the mine is gone, and the frame of its death, which holds the whole
        // burst, is still included.
        auto shots = watch("ENEMIGO_C_01_Disparo", 200, [&] { return !alive(id); });
        ASSERT_EQ(shots.size(), r.n) << "round " << r.ronda;
        // Aimed at the ship's own position, unlike the turret, which aims 100 px above it.
        const double aim = eng::point_direction(300, 300, 620, 700);
        int at_ship = 0;
        std::vector<double> dirs;
        for (const Seen& s : shots) {
            // Neighbouring shots are at least 30 degrees apart, so no more than one can lie within
            // this tolerance of the aim.
            at_ship += angle_gap(s.direction, aim) < 1e-9;
            dirs.push_back(s.direction);
            EXPECT_NEAR(eng::point_distance(300, 300, s.x, s.y), 25, 1e-9) << "made 25 px out";
            EXPECT_NEAR(angle_gap(eng::point_direction(300, 300, s.x, s.y), s.direction), 0, 1e-6)
                << "along its own direction";
            EXPECT_EQ(s.depth, -500) << "at the mine's depth";
            // Round 1 gives 8.2 and round 75 gives 23, with no cap in the rounds tried.
            EXPECT_DOUBLE_EQ(s.speed, 8 + r.ronda / 5);
            EXPECT_EQ(s.frame, shots[0].frame) << "all at once";
        }
        EXPECT_EQ(at_ship, 1) << "round " << r.ronda;
        std::sort(dirs.begin(), dirs.end());
        // The index wraps round so that the gap between the last and the first direction is
        // checked too, which closes the circle.
        for (size_t k = 0; k < dirs.size(); ++k)
            EXPECT_NEAR(angle_gap(dirs[k], dirs[(k + 1) % dirs.size()]), 360.0 / double(r.n), 1e-9)
                << "evenly spread, round " << r.ronda;
        for (const char* k : {"ENEMIGO_C_01_Disparo", "SCORE"}) w().destroy_all(k);
    }
}

TEST_F(EnemigoCTest, WithoutAShipTheBurstIsAimedToTheRight) {
    quiet();
    auto* e = spawn(1, 300, 300, 1);
    trigger(e);
    // Enough for the wait to have begun and too few for the alarm to fire. The ship has to go in
    // between, because the attack needs it to start and the aim is taken only when the burst
    // fires.
    run(30);
    ASSERT_EQ(e->control, 3);
    ship->destroy();
    auto shots = watch("ENEMIGO_C_01_Disparo", 5);
    ASSERT_EQ(shots.size(), 6u);
    int right = 0;
    for (const Seen& s : shots) right += angle_gap(s.direction, 0) < 1e-9;
    EXPECT_EQ(right, 1);
}

TEST_F(EnemigoCTest, BurstShotsTakeTheNearestMinesAngleAndVanishWithoutOne) {
    quiet();
    // An older mine elsewhere, with an angle of its own, must not steer the shots.
    auto* other = spawn(1, 800, 200, 1);
    // Not on the 60-degree grid that the aim at a ship straight below produces, so a shot that
    // took this mine's angle by mistake would show up below.
    other->disparo_angulo = 123;
    auto* e = spawn(1, 200, 300, 1);
    trigger(e);
    run(29);
    ship->x = 200;
    ship->y = 600;  // straight below: the burst comes at 270, 210, 150, 90, 30, 330
    const long id = e->id();
    auto shots = watch("ENEMIGO_C_01_Disparo", 5, [&] { return !alive(id); });
    ASSERT_EQ(shots.size(), 6u);
    for (const Seen& s : shots) {
        const double d = s.direction;
        // The six directions are 30 short of a multiple of 60: 270 + 30 = 300 leaves no remainder,
        // while 123 + 30 = 153 leaves 33 and would fail.
        EXPECT_NEAR(std::remainder(d + 30, 60), 0, 1e-9) << d;
        // The shot has spun once in its own update since it took the angle.
        const double drawn_at = s.image_angle - (s.Angle_CNT == 0 ? 15 : -15);
        EXPECT_NEAR(angle_gap(drawn_at, d), 0, 1e-9);
    }
    // Both mines have to go, or the lone shot would find one to copy. The step then lets the
    // removal take effect before the shot is made.
    w().destroy_all("ENEMIGO_C_01");
    game->step();
    auto* lone = w().create<ENEMIGO_C_01_Disparo>(300, 300, -500);
    EXPECT_FALSE(lone->alive()) << "no mine to take an angle from";
}

// --- Variant 2: the shockwave -------------------------------------------------------------------

TEST_F(EnemigoCTest, TheShockwaveHitsTheShipOnceAsATouchWould) {
    quiet();
    struct Row {
        double shields, shields_after, health_lost;
    };
    const Row rows[] = {{2, 1, 0}, {0, 0, 1}};
    for (const Row& r : rows) {
        global.CONSUMIBLES_ESCUDO = r.shields;
        const double health0 = global.health;
        auto* e = spawn(2, 300, 300, 1);  // radius 252.5
        const long id = e->id();
        trigger(e);
        // The trigger left the ship at 552.5. Moved to 550, the point 100 px above it is exactly
        // 150 from the sentry, which keeps the expected hit size a round number.
        ship->y = 550;
        EXPECT_DOUBLE_EQ(e->diametro, 247.5);
        // The ring collapses 5 a frame; below 50 it is gone and the wave starts at once.
        run(39);
        EXPECT_DOUBLE_EQ(e->diametro, 52.5);
        EXPECT_EQ(e->control, 2);
        // The ring would become 47.5, which is under 50, so it is dropped to 0 and the wave gets
        // its first 15 in the same update.
        game->step();
        EXPECT_EQ(e->diametro, 0);
        EXPECT_EQ(e->control, 3);
        EXPECT_EQ(e->diametro_COLISION, 15);
        // The ship 250 px below: the point 100 px above it is 150 px away, so the wave has it
        // once its radius less 50 passes 150.
        const double reach = eng::point_distance(e->x, e->y, ship->x, ship->y - 100);
        EXPECT_DOUBLE_EQ(reach, 150);
        long mark = newest_id();
        // The wave grows 15 a frame. At 195 its reach is 195 - 50 = 145 and the ship is untouched,
        // at 210 it is 160 and passes 150. Each pass first confirms that the size reached so far
        // has cost nothing and then runs one more frame.
        while (alive(id) && e->control == 3) {
            EXPECT_EQ(global.CONSUMIBLES_ESCUDO, r.shields) << "not yet, at " << e->diametro_COLISION;
            EXPECT_GE(reach, e->diametro_COLISION - 50);
            // Renewed before each frame, so after the loop it covers the frame of the hit alone.
            mark = newest_id();
            game->step();
            // Ends the test if the wave passes the ship without hitting it, instead of looping on.
            ASSERT_LT(e->diametro_COLISION, 400);
        }
        ASSERT_TRUE(alive(id));
        EXPECT_EQ(e->diametro_COLISION, 210);
        EXPECT_LT(reach, e->diametro_COLISION - 50);
        EXPECT_EQ(e->control, 4);
        // The hit ends the wave and leaves the sentry with no vida, so its next update removes it
        // before the wave can reach the ship again.
        EXPECT_EQ(e->vida, 0);
        EXPECT_EQ(global.CONSUMIBLES_ESCUDO, r.shields_after);
        EXPECT_EQ(global.health, health0 - r.health_lost);
        EXPECT_EQ(ship->colision, 4) << "flashed, counted once by its draw pass";
        EXPECT_EQ(made_since(mark, "EXPLOSION_Efecto_Shake").size(), 1u);
        auto booms = made_since(mark, "EXPLOSION");
        ASSERT_EQ(booms.size(), 1u);
        EXPECT_EQ(booms[0]->x, e->x);
        EXPECT_EQ(booms[0]->y, e->y) << "at the sentry";
        game->step();
        EXPECT_FALSE(alive(id));
        EXPECT_EQ(global.CONSUMIBLES_ESCUDO, r.shields_after) << "once, whatever the wave's size";
        EXPECT_EQ(global.health, health0 - r.health_lost);
        w().destroy_all("SCORE");
    }
}

TEST_F(EnemigoCTest, WithoutAShipTheShockwaveRunsToItsFullSizeAndEnds) {
    quiet();
    auto* e = spawn(2, 300, 300, 60);  // radius 400
    const long id = e->id();
    trigger(e);
    // Only after the trigger, because without a ship the attack would not begin. The wave then has
    // nothing to hit and ends by its size.
    ship->destroy();
    while (alive(id) && e->control < 4) {
        game->step();
        ASSERT_LT(e->diametro_COLISION, 1000);
    }
    ASSERT_TRUE(alive(id));
    // In steps of 15 the wave passes from 405, which is not yet enough, to 420. The limit of 410
    // is the ring's full radius of 400 plus 10.
    EXPECT_EQ(e->diametro_COLISION, 420) << "the first size past 410";
    EXPECT_EQ(e->vida, 0);
    const long mark = newest_id();
    game->step();
    EXPECT_FALSE(alive(id));
    EXPECT_EQ(made_since(mark, "SCORE").size(), 1u);
}

// --- Variant 3: the turret ----------------------------------------------------------------------

TEST_F(EnemigoCTest, TheTurretFiresWhileItsRingShrinksTheCountFollowingFromTheRound) {
    quiet();
    struct Row {
        double ronda;
        long period;  // frames between shots after the first at 0.25 s
        long dies;    // frames after the trigger: the ring shrinks 5 a frame from its radius
    };
    // Counting the trigger's update as the first, radius 202.5 (r 1) is below 10 in the 39th
    // update and the turret dies in the next, 39 frames after the trigger; 250 (r 20): 49;
    // 300 (r 40): 59; 350 (r 60, the cap): 69. A shot due in its last frame still comes.
    const Row rows[] = {{1, 60, 39}, {20, 54, 49}, {30, 48, 54}, {40, 42, 59}, {50, 36, 64}, {60, 30, 69}};
    for (const Row& r : rows) {
        auto* e = spawn(3, 300, 300, r.ronda);
        const long id = e->id();
        // The number of the frame that trigger() is about to run. The frame counts in watch()
        // start from that same frame, so both can be compared with the table directly.
        const long f0 = now() + 1;
        trigger(e);
        // The turret has no preparation stage and is firing from its first attack update on.
        EXPECT_EQ(e->control, 3);
        EXPECT_EQ(e->vida, 999999) << "it can no longer be shot down";
        EXPECT_DOUBLE_EQ(e->diametro, e->diametro_MAX - 5);
        // Away from the line straight below, so the aim at a point above the ship gives an angle
        // that cannot be confused with firing downwards or at the ship's centre.
        ship->x = 520;  // off to one side
        auto shots = watch("ENEMIGO_C_03_Disparo", 200, [&] { return !alive(id); });
        EXPECT_EQ(now() - f0, r.dies) << "round " << r.ronda;
        std::vector<long> expected, got;
        // The end is included because an alarm due in the frame of the death still fires. Round 40
        // gives 15 and 57, since 57 is within 59, while round 20 gives only 15, since 69 is past
        // 49.
        for (long t = 15; t <= r.dies; t += r.period) expected.push_back(t);
        for (const Seen& s : shots) {
            got.push_back(s.frame);
            EXPECT_EQ(s.x, 300);
            EXPECT_EQ(s.y, 300) << "from its centre";
            EXPECT_EQ(s.depth, -505) << "drawn above it";
            EXPECT_NEAR(angle_gap(s.direction, eng::point_direction(300, 300, ship->x, ship->y - 100)), 0, 1e-9)
                << "aimed 100 px above the ship";
        }
        EXPECT_EQ(got, expected) << "round " << r.ronda;
        EXPECT_EQ(w().count("SCORE"), 1);
        for (const char* k : {"ENEMIGO_C_03_Disparo", "SCORE"}) w().destroy_all(k);
    }
    // Without a ship a turret's shot vanishes at once.
    ship->destroy();
    // Lets the ship's removal take effect before the shot looks for something to aim at.
    game->step();
    EXPECT_FALSE(w().create<ENEMIGO_C_03_Disparo>(300, 300, -505)->alive());
}

// --- Variant 4: the fountain --------------------------------------------------------------------

TEST_F(EnemigoCTest, TheFountainGrowsItsArmThenThrowsItsShotsByTheRound) {
    quiet();
    struct Row {
        double ronda;
        size_t m;
        long fires;  // in this update of the attack: the ring closes 4 a frame, later than the
                     // arm grows out at 0.6 a frame (50 updates)
    };
    // The number of shots changes just after rounds 20, 30 and 40 and then stays at 32. The ring
    // need not reach 0 exactly: in round 21 it stands at 252.5 - 63 * 4 = 0.5 after 63 updates and
    // counts as closed, while in round 31 the 1.5 left after 69 updates does not, so a 70th is
    // needed.
    const Row rows[] = {{1, 5, 51},   {20, 5, 63},  {21, 12, 63}, {30, 12, 69},
                        {31, 21, 70}, {40, 21, 75}, {41, 32, 76}, {90, 32, 88}};
    for (const Row& r : rows) {
        auto* e = spawn(4, 300, 300, r.ronda);
        const long id = e->id();
        trigger(e);
        EXPECT_DOUBLE_EQ(e->distance, 0.6);
        const int sounds0 = sounds_named("snd_enemigo_c_disparo");
        // Firing moves control to 4, so watching ends right after the frame that holds all the
        // shots and before the one in which the fountain dies.
        auto shots = watch("ENEMIGO_C_04_Disparo", 200, [&] { return e->control == 4; });
        ASSERT_EQ(shots.size(), r.m) << "round " << r.ronda;
        EXPECT_EQ(e->distance, 50);
        EXPECT_EQ(e->vida, 0);
        EXPECT_EQ(sounds_named("snd_enemigo_c_disparo"), sounds0 + 1);
        for (const Seen& s : shots) {
            EXPECT_EQ(s.x, 300);
            EXPECT_EQ(s.y, 250) << "50 px above its centre";
            EXPECT_EQ(s.depth, -500);
        }
        // watch() counts frames after the trigger, and the trigger's own update was the first,
        // hence the 1 added.
        EXPECT_EQ(shots[0].frame + 1, r.fires) << "round " << r.ronda;
        EXPECT_TRUE(alive(id));
        game->step();
        EXPECT_FALSE(alive(id)) << "it dies in its next update";
        for (const char* k : {"ENEMIGO_C_04_Disparo", "SCORE"}) w().destroy_all(k);
    }
}

TEST_F(EnemigoCTest, FountainShotsRiseArcOverToTheirSideAndFallDriftingSlowly) {
    quiet();
    // Round 45 gives the largest number of shots, which makes it very likely that both sides and
    // several turn rates turn up.
    auto* e = spawn(4, 450, 400, 45);
    trigger(e);
    ship->x = 100;  // out of the way
    ship->y = 1200;
    auto shots = watch("ENEMIGO_C_04_Disparo", 200, [&] { return e->control == 4; });
    ASSERT_EQ(shots.size(), 32u);
    struct Track {
        // Kept instead of a pointer because shots leave the level while they are being followed.
        long id;
        double rate, sense, last;
        bool falling = false;
        int turns_fast = 0;
    };
    std::vector<Track> tracks;
    std::set<double> rates;
    int left = 0;
    for (const Seen& seen : shots) {
        auto* s = static_cast<ENEMIGO_C_04_Disparo*>(w().find(seen.id));
        ASSERT_TRUE(s);
        const double d = s->direction();
        EXPECT_EQ(d, std::floor(d));
        EXPECT_GE(d, 60);
        EXPECT_LE(d, 120);
        EXPECT_GE(s->turn_rate, 3);
        EXPECT_LE(s->turn_rate, 6);
        EXPECT_EQ(s->turn_rate, std::floor(s->turn_rate));
        rates.insert(s->turn_rate);
        // A shot at exactly 90 turns clockwise with those below it, so none goes up and stays
        // there.
        EXPECT_EQ(s->turn_sense, d > 90 ? 1 : -1) << "counter-clockwise from above 90";
        left += d > 90;
        // 17 in round 45, and each shot's own speed varies by up to 1 around it.
        const double base = 8 + 45.0 / 5;
        EXPECT_GE(s->speed(), base - 1);
        EXPECT_LT(s->speed(), base + 1);
        tracks.push_back({s->id(), s->turn_rate, s->turn_sense, d});
    }
    EXPECT_GT(left, 0);
    EXPECT_LT(left, 32);
    EXPECT_GT(rates.size(), 1u);
    // Long enough for the slowest shot. Starting at 90 and turning 3 degrees a frame, it needs
    // about 60 frames to come round to pointing down.
    for (int f = 0; f < 120; ++f) {
        game->step();
        for (Track& t : tracks) {
            const Entity* s = w().find(t.id);
            if (!s) continue;
            const double d = s->direction();
            EXPECT_GE(d, 0);
            EXPECT_LT(d, 360);
            // A band of 10 degrees just past straight down, on the side the shot comes from. The
            // fastest turn is 6 degrees a frame, so no shot can step over the band.
            const double lo = t.sense > 0 ? 270 : 260;
            // Judged by the direction before this frame's turn, since that is what the shot's own
            // update goes by. Once set it stays set, because a falling shot keeps drifting at the
            // slow rate after leaving the band.
            if (!t.falling && t.last > lo && t.last < lo + 10) t.falling = true;
            // Directions are kept within 0 to 360, so a clockwise shot going from 2 to 357 seems
            // to turn by 355. Taking 360 off gives the real -5.
            double turned = d - t.last;
            if (turned > 180) turned -= 360;
            if (turned < -180) turned += 360;
            EXPECT_NEAR(turned, t.sense * (t.falling ? 0.25 : t.rate), 1e-9) << "frame " << f;
            t.turns_fast += !t.falling;
            t.last = d;
        }
    }
    for (const Track& t : tracks) {
        EXPECT_TRUE(t.falling) << "every shot comes down";
        // A loose lower limit: even the nearest case, 150 degrees at 6 a frame, takes 25 fast
        // turns.
        EXPECT_GT(t.turns_fast, 10) << "after rising and arcing over";
        // Shots that have left the level are skipped. For the others the slow drift adds less than
        // 30 degrees after straight down within these frames, so they still head downwards.
        if (const Entity* s = w().find(t.id)) { EXPECT_GT(s->vspeed(), 0) << "falling"; }
    }
}

// --- Variant 5: the rotating cross --------------------------------------------------------------

TEST_F(EnemigoCTest, TheCrossFiresEveryFifteenHundredthsWhileItsRingShrinks) {
    quiet();
    struct Row {
        double ronda;
        long dies;  // frames after the trigger: 20 off the radius at once, then 10 a frame
    };
    // 202.5 (r 1) is below 10 in the 18th update after the trigger's, and the sentry dies in
    // the next, 19 frames after the trigger; 302.5 (r 41): 29; 325 (r 50): 31; 350 (r 60): 34,
    // a fourth cross coming in the frame before.
    const Row rows[] = {{1, 19}, {41, 29}, {50, 31}, {60, 34}};
    for (const Row& r : rows) {
        auto* e = spawn(5, 300, 300, r.ronda);
        // Fixes the spin at +1 degree a frame, which the check of the angle between crosses
        // depends on.
        e->rand1 = 1;
        const long id = e->id();
        const long f0 = now() + 1;
        trigger(e);
        EXPECT_EQ(e->vida, 99999999) << "it can no longer be shot down";
        EXPECT_DOUBLE_EQ(e->diametro, e->diametro_MAX - 20);
        std::vector<double> angles;  // the sentry's angle at each cross
        std::vector<long> crosses;
        long last = newest_id();
        while (alive(id)) {
            ASSERT_LT(now() - f0, 200);
            // Read before the step because the alarm fires ahead of the update that turns the
            // sentry. Read afterwards, it would be one degree off.
            const double angle_before = e->image_angle;
            game->step();
            std::vector<Entity*> cross = made_since(last, "ENEMIGO_C_05_Disparo");
            last = newest_id();
            if (cross.empty()) continue;
            crosses.push_back(now() - f0);
            ASSERT_EQ(cross.size(), 4u);
            // Fired at the start of the frame, before this frame's spin.
            angles.push_back(angle_before);
            for (size_t k = 0; k < 4; ++k) {
                const double a = angle_before + 90.0 * double(k);
                // Depends on made_since() returning the four shots in the order they were made,
                // each a quarter turn on from the last.
                EXPECT_NEAR(angle_gap(cross[k]->direction(), a), 0, 1e-9);
                EXPECT_NEAR(cross[k]->xstart, 300 + 50 * eng::dcos(a), 1e-9);
                EXPECT_NEAR(cross[k]->ystart, 300 - 50 * eng::dsin(a), 1e-9);
                EXPECT_EQ(cross[k]->depth, -500);
            }
        }
        EXPECT_EQ(now() - f0, r.dies) << "round " << r.ronda;
        std::vector<long> expected;
        // The first cross comes at frame 6 and the next ones 9 frames apart. Round 1 ends at 19
        // and gets 6 and 15, round 60 ends at 34 and also gets 24 and 33.
        for (long t = 6; t <= r.dies; t += 9) expected.push_back(t);
        EXPECT_EQ(crosses, expected) << "round " << r.ronda;
        // Nine frames at one degree each. The angles grow in whole degrees, so an exact comparison
        // holds.
        for (size_t k = 1; k < angles.size(); ++k) EXPECT_EQ(angles[k] - angles[k - 1], 9) << "turned by the spin";
        for (const char* k : {"ENEMIGO_C_05_Disparo", "SCORE"}) w().destroy_all(k);
    }
}

// --- Drawing ------------------------------------------------------------------------------------

TEST_F(EnemigoCTest, EachVariantDrawsItsLayersInItsOrderWithTheFlashOverTheBody) {
    quiet(true);
    struct Row {
        int variant;
        int attack_frames;  // frames into the attack when drawn
        std::vector<std::string> order;
    };
    const Row rows[] = {
        {1, 10, {"glow", "ring", "pod", "pod", "pod", "pod", "pod", "pod", "pod", "pod", "body", "flash"}},
        {2, 10, {"glow", "disc", "ring", "body", "flash"}},  // no wave yet: a disc of 0 is not drawn
        {2, 45, {"glow", "disc", "body", "flash"}},          // ring gone, the wave out
        {3, 10, {"glow", "ring", "pod", "body", "flash"}},
        {4, 10, {"glow", "pod", "ring", "body", "flash"}},
        {5, 5, {"glow", "pod", "pod", "pod", "pod", "ring", "body", "flash"}},
    };
    for (const Row& r : rows) {
        auto* e = spawn(r.variant, 300, 400, 5);
        trigger(e);
        // Far away, so that the wave of variant 2 has nothing to hit and is still running when it
        // is drawn at frame 45.
        ship->x = 750;
        ship->y = 1200;
        // trigger() has already run the first attack frame. In round 5 the shockwave's ring starts
        // at 262.5 and drops under 50 in its 43rd update, so at 45 the wave is out. Variants 3 and
        // 5 are drawn before their first shot is due.
        run(r.attack_frames - 1);
        // The flash shows while this is above 0. From 2 the single draw pass leaves 1, which is
        // checked further down.
        e->colision = 2;
        global.draw_set_color = kAccent;
        // Taken before the draw pass, because the variants that animate themselves advance index
        // there and not in the update.
        const double index0 = e->index;
        auto log = drawn_turn(e);
        std::vector<std::string> order;
        const int body = texture(enemigo_c_variant(r.variant).body);
        // Shapes and textured quads are logged in separate lists. The calls keep the order across
        // both, and index points into the list that shape selects.
        for (const DrawLog::Call& c : log.calls) {
            if (c.shape) {
                const DrawLog::Shape& s = log.shapes[c.index];
                EXPECT_FLOAT_EQ(s.alpha, 0.75f);
                const float radius = (s.right - s.left) / 2;
                EXPECT_FLOAT_EQ((s.left + s.right) / 2, 300);
                if (s.color == kGreen) {
                    order.push_back("ring");
                    EXPECT_NEAR(radius, e->diametro + 1.25, 0.05) << "radius diametro, outlined";
                } else {
                    EXPECT_EQ(s.color, kAccentRgb);
                    order.push_back("disc");
                    // While the ring is there variant 2 draws a fixed disc of radius 30. Once the
                    // wave starts the only disc left is the wave itself, with diametro_COLISION as
                    // its radius.
                    const bool wave = r.variant == 2 && e->control >= 3;
                    EXPECT_NEAR(radius, wave ? e->diametro_COLISION : 30, 0.05);
                }
                continue;
            }
            const DrawLog::Quad& q = log.quads[c.index];
            if (q.white) {
                order.push_back("flash");
                EXPECT_EQ(q.texture, body) << "over the body";
                // The flash is drawn straight after the body, so the quad before it is the body.
                // Frame, angle and place must match, or the white would show beside the body.
                const DrawLog::Quad& b = log.quads[c.index - 1];
                EXPECT_EQ(q.frame, b.frame);
                EXPECT_EQ(q.angle, b.angle);
                EXPECT_EQ(q.x, b.x);
                EXPECT_EQ(q.y, b.y);
            } else if (q.texture == texture("spr_ENEMIGO_C_Glow")) {
                order.push_back("glow");
                // These two have had their vida lifted above its start by the attack. The others
                // still have their ordinary vida and stay green.
                EXPECT_EQ(q.tint, r.variant == 3 || r.variant == 5 ? kYellow : kGreen);
            } else if (q.texture == texture("spr_ENEMIGO_C_Disparo")) {
                order.push_back("pod");
                EXPECT_EQ(q.tint, kAccentRgb) << "pods in the accent colour";
            } else {
                order.push_back("body");
                EXPECT_EQ(q.texture, body);
                EXPECT_EQ(q.tint, kWhite);
                EXPECT_FLOAT_EQ(q.x, 300);
                EXPECT_FLOAT_EQ(q.y, 400);
            }
        }
        EXPECT_EQ(order, r.order) << "variant " << r.variant;
        EXPECT_EQ(e->colision, 1);
        // Where the pods and the body sit, and what the variant animates itself.
        const double a = std::fmod(std::fmod(e->image_angle, 360) + 360, 360);
        auto quad_angle = [](double d) { return std::fmod(std::fmod(d, 360) + 360, 360); };
        std::vector<const DrawLog::Quad*> pods;
        const DrawLog::Quad* body_quad = nullptr;
        for (const DrawLog::Quad& q : log.quads) {
            if (q.texture == texture("spr_ENEMIGO_C_Disparo")) pods.push_back(&q);
            if (q.texture == body && !q.white) body_quad = &q;
        }
        ASSERT_TRUE(body_quad);
        switch (r.variant) {
            case 1:
                EXPECT_NEAR(body_quad->angle, a, 1e-9);
                for (size_t k = 0; k < pods.size(); ++k) {
                    const double dir = e->image_angle + 45.0 * double(k);
                    // Quad positions are less precise than the doubles they are worked out from,
                    // hence the wider tolerance than for the angles.
                    EXPECT_NEAR(pods[k]->x, 300 + e->distance * eng::dcos(dir), 1e-3);
                    EXPECT_NEAR(pods[k]->y, 400 - e->distance * eng::dsin(dir), 1e-3);
                    EXPECT_NEAR(pods[k]->angle, quad_angle(dir), 1e-9) << "turned to its own direction";
                }
                break;
            case 2:
            case 4:
            case 3:
                EXPECT_EQ(body_quad->angle, 0) << "unturned";
                EXPECT_EQ(e->index, index0 + 1);
                // The frame matches index as it stands after the draw, so index is advanced before
                // the frame is picked. It keeps growing and is folded only here.
                EXPECT_EQ(body_quad->frame, int(e->index) % 8);
                if (r.variant == 3) {
                    EXPECT_FLOAT_EQ(pods[0]->y, 405) << "5 px below the centre";
                    EXPECT_EQ(pods[0]->frame, int(e->index) % 4);
                    EXPECT_EQ(pods[0]->angle, 0);
                }
                if (r.variant == 4) {
                    EXPECT_NEAR(pods[0]->y, 400 - e->distance, 1e-3) << "straight above";
                    EXPECT_FLOAT_EQ(pods[0]->x, 300);
                    EXPECT_EQ(pods[0]->angle, 90);
                }
                break;
            case 5:
                EXPECT_NEAR(body_quad->angle, a, 1e-9);
                // A quarter step for each draw, so every frame of the pods stays for four draws.
                EXPECT_EQ(e->index, index0 + 0.25);
                for (size_t k = 0; k < pods.size(); ++k) {
                    const double dir = e->image_angle + 90.0 * double(k);
                    EXPECT_NEAR(pods[k]->x, 300 + 20 * eng::dcos(dir), 1e-3);
                    EXPECT_NEAR(pods[k]->y, 400 - 20 * eng::dsin(dir), 1e-3);
                    EXPECT_NEAR(pods[k]->angle, a, 1e-9) << "all turned with the sentry";
                    EXPECT_EQ(pods[k]->frame, int(e->index) % 4);
                }
                break;
        }
        remove(e->id());
        for (const char* k : {"ENEMIGO_C_01_Disparo", "ENEMIGO_C_03_Disparo", "ENEMIGO_C_04_Disparo",
                              "ENEMIGO_C_05_Disparo"})
            w().destroy_all(k);
        game->step();
    }
}

// --- The wave -------------------------------------------------------------------------------------

TEST(EnemigoCTables, WaveVariantFoldsTheRoundAndSpacingUsesItUnfolded) {
    struct Row {
        double ronda;
        int variant;
        double a;
    };
    // Ten rounds share a variant and the pattern repeats after 50: round 145 counts as 45 and
    // gives variant 5. The spacing falls by 0.2 every five rounds, from 5 in round 5 to 4.8 in
    // round 6, and stops at 3 from round 51. It does not start over when the variants do.
    const Row rows[] = {{1, 1, 5},      {5, 1, 5},      {6, 1, 4.8},    {10, 1, 4.8},  {11, 2, 4.6},
                        {20, 2, 4.4},   {21, 3, 4.2},   {26, 3, 4.0},   {30, 3, 4.0},  {31, 4, 3.8},
                        {36, 4, 3.6},   {40, 4, 3.6},   {41, 5, 3.4},   {46, 5, 3.2},  {50, 5, 3.2},
                        {51, 1, 3},     {60, 1, 3},     {61, 2, 3},     {100, 5, 3},   {101, 1, 3},
                        {145, 5, 3}};
    for (const Row& r : rows) {
        EXPECT_EQ(enemigo_c_round_variant(r.ronda), r.variant) << "round " << r.ronda;
        EXPECT_NEAR(enemigo_c_wave_spacing(r.ronda), r.a, 1e-12) << "round " << r.ronda;
    }
}

TEST_F(EnemigoCTest, AWaveIsFourSentriesSpacedByTheRoundThenTheGeneratorGoes) {
    quiet();
    struct Row {
        double ronda;
        int variant;
        long spacing;  // frames
    };
    const Row rows[] = {{1, 1, 300}, {12, 2, 276}, {51, 1, 180}, {95, 5, 180}};
    for (const Row& r : rows) {
        // Set before the generator is made, as the variant is fixed at its creation.
        global.ronda = r.ronda;
        auto* wave = w().create<ENEMIGO_C_GENERADOR>(450, -200, -5000);
        const long id = wave->id();
        const long made = now();
        EXPECT_EQ(wave->control, 0);
        EXPECT_EQ(wave->CNT, 5);
        EXPECT_EQ(wave->CNT_Ronda, r.variant);
        const char* kind = enemigo_c_kind(r.variant);
        std::vector<long> released;
        std::set<long> ids;
        while (alive(id)) {
            game->step();
            w().each(kind, [&](Entity& e) {
                // A sentry destroyed below is not released again, so the set keeps its release
                // from being noted twice.
                if (!ids.insert(e.id()).second) return;
                released.push_back(now() - made);
                const auto& c = static_cast<EnemigoC&>(e);
                EXPECT_GE(e.x, 150);
                EXPECT_LE(e.x, 900 - 150);
                EXPECT_EQ(e.ystart, -100);
                EXPECT_EQ(e.y, -c.diametro + 4) << "moved to -diametro, then one frame of sinking";
                EXPECT_EQ(e.depth, -500);
                e.destroy();  // out of the way of the ship
            });
            ASSERT_LT(now() - made, 2000);
        }
        const long a = r.spacing;
        // CNT starts at 5 but the fifth firing releases nothing and only starts the generator's
        // end. In round 1 the sentries come at 60, 360, 660 and 960, the fifth firing is at 1260
        // and the generator is gone at 1275.
        EXPECT_EQ(released, (std::vector<long>{60, 60 + a, 60 + 2 * a, 60 + 3 * a})) << "round " << r.ronda;
        EXPECT_EQ(now() - made, 60 + 4 * a + 15) << "gone 0.25 s after the fifth firing";
    }
}

TEST_F(EnemigoCTest, NoSingleSentryWhileACWaveIsBeingReleased) {
    // Without the idle generator, because it too would count as a wave being released and block
    // the single sentry to the end.
    quiet(false, false);
    auto* nivel = first<NIVEL>("NIVEL");
    global.ronda = 3;
    auto* wave = w().create<ENEMIGO_C_GENERADOR>(450, -200, -5000);
    auto singles = [&] {
        int n = 0;
        // A single sentry is told from those of a wave by its depth: -5000 here, -500 in a wave.
        w().each("ENEMIGO_C_01", [&](Entity& e) { n += e.depth == -5000; });
        return n;
    };
    // Called by hand because quiet() stopped this alarm. That way the moment of the try is exact.
    nivel->timer(NIVEL::kSingleC);
    EXPECT_EQ(singles(), 0);
    wave->destroy();
    // The generator has to be out of the world before the second try.
    game->step();
    nivel->timer(NIVEL::kSingleC);
    EXPECT_EQ(singles(), 1) << "once the wave is out, the director sends one";
    Entity* c = nullptr;
    w().each("ENEMIGO_C_01", [&](Entity& e) { if (e.depth == -5000) c = &e; });
    ASSERT_TRUE(c);
    EXPECT_EQ(c->ystart, -50);
    EXPECT_EQ(c->y, -static_cast<EnemigoC*>(c)->diametro) << "raised to its own radius";
}

TEST_F(EnemigoCTest, DumpsNameTheSentryAndWaveVariables) {
    quiet();
    // Set after quiet(), so the idle generator was made in another round. Round 30 gives the new
    // one variant 3, and that is how it is picked out of the dump below.
    global.ronda = 30;
    w().create<ENEMIGO_C_GENERADOR>(450, -200, -5000);
    spawn(3, 200, 300, 30);
    game->step();
    const nlohmann::json dump = dump_state(w());
    nlohmann::json sentry, wave;
    for (auto& e : dump["entities"]) {
        if (e["kind"] == "ENEMIGO_C_03") sentry = e["vars"];
        if (e["kind"] == "ENEMIGO_C_GENERADOR" && e["vars"]["CNT_Ronda"] == 3) wave = e["vars"];
    }
    ASSERT_FALSE(sentry.is_null());
    for (const char* k : {"vida", "vida_MAX", "colision", "control", "diametro", "diametro_MAX", "diametro_COLISION",
                          "rand1", "distance", "index", "disparo_angulo", "angulo"})
        EXPECT_TRUE(sentry.contains(k)) << k;
    // 200 + 2.5 * 30, with vida at twice the round. Both are stored at creation, so one frame
    // later they are unchanged.
    EXPECT_EQ(sentry["diametro"], 275);
    EXPECT_EQ(sentry["vida"], 60);
    EXPECT_EQ(sentry["control"], 1);
    EXPECT_EQ(sentry["index"], 1) << "one draw pass so far";
    ASSERT_FALSE(wave.is_null());
    EXPECT_EQ(wave["control"], 0);
    EXPECT_EQ(wave["CNT"], 5);
    EXPECT_DOUBLE_EQ(wave["a"].get<double>(), 4.0);
}
