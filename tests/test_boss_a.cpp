// The boss and its shot, driven in a running level: ranks by the boss count, health by ship
// and shot power, fans, the descent and its immunity, the path, the drain, the ram, the
// boss's own death, the draw, and the level director's boss slot.
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "one_game.h"
#include "enemies/boss_a/boss_a.h"
#include "enemy_fixture.h"
#include "level/nivel.h"

namespace {
// a - b as a turn in (-180, 180].
double turn(double a, double b) {
    // fmod keeps the sign of its first argument, so the result lies strictly between -360 and 360
    // and one correction is enough. For a of 10 and b of 350, -340 becomes 20; exactly -180
    // becomes 180, so a half turn has a single form.
    double d = std::fmod(a - b, 360.0);
    if (d <= -180) d += 360;
    if (d > 180) d -= 360;
    return d;
}
// The two zeros are fixed text, so n has to be a single digit: 9 gives 009, but 10 would give
// 0010.
std::string body(int n) { return "spr_BOSS_CUERPO_00" + std::to_string(n); }
}  // namespace

// Fixture for driving one boss by hand in a running level. A test calls quiet() first, makes a
// boss with boss(), then either fires its timer directly or steps the game. Ids grow as entities
// are made, so a test notes newest_id() before an action and afterwards asks what is newer.
class BossATest : public EnemyTest {
protected:
    // The level with only the boss acting: the ship at its post holding its fire, shielded
    // against the fans, the director's timers stopped (no volleys, single enemies or round
    // ticks) and the opening wave's generator held, so that it releases nothing and the
    // rotation waits on it.
    void quiet(bool pixels = false) {
        // The level has to be up before the lines below, which reach into the ship, the director
        // and the opening wave's generator without checking that they exist.
        ready(pixels);
        global.CONSUMIBLES_ESCUDO = 1000;
        // An alarm at -1 is stopped. The ship must hold its fire because its bullets would change
        // the exact health values the tests compare.
        ship->set_timer_frames(PLAYER::kFire, -1);
        first<NIVEL>("NIVEL")->alarm.fill(-1);
        first("ENEMIGO_A_GENERADOR")->alarm.fill(-1);
    }
    // The nth boss of the level, made where the director makes it unless told otherwise.
    BOSS_A* boss(double nth, double ronda = 6, double x = 450, double y = -200) {
        // The boss adds itself to the count as it is made and takes its rank and health from these
        // globals then, so both are set before create. For the third boss the count is set to 2
        // and the new boss makes it 3.
        global.NIVEL_BOSS = nth - 1;
        global.ronda = ronda;
        return w().create<BOSS_A>(x, y, -5000);
    }
    // Runs until the boss is on its path.
    void arrive(BOSS_A* b) {
        // From the usual start at y -200, falling 20 a frame, arrival takes 22 steps, so 200 is
        // ample. A failed ASSERT in this helper returns from the helper alone; the test that
        // called it goes on.
        for (int i = 0; i < 200 && b->control != 2; ++i) game->step();
        ASSERT_EQ(b->control, 2);
    }
    // The boss's shots made after `since`, in the order they were made.
    std::vector<BOSS_A_Disparo*> shots_since(long since) {
        // The lookup is by kind name, which is what makes the static_cast valid.
        std::vector<BOSS_A_Disparo*> out;
        for (Entity* e : made_since(since, "BOSS_A_Disparo")) out.push_back(static_cast<BOSS_A_Disparo*>(e));
        return out;
    }
    // One fan fired now: the offsets of its shots from the aim, in units of separacion.
    std::vector<double> fan(BOSS_A* b) {
        // The timer is called directly, so no frame passes and the shots still have their starting
        // directions. Dividing by separacion turns the angles into small whole numbers whichever
        // spacing was drawn. The widest offset is 4 x 25 = 100 degrees, short of the 180 where
        // turn would wrap it.
        const long mark = newest_id();
        b->timer(BOSS_A::kFire);
        std::vector<double> out;
        for (BOSS_A_Disparo* s : shots_since(mark)) out.push_back(turn(s->direction(), b->Angulo) / b->separacion);
        return out;
    }
};

// --- Rank, health, tint -----------------------------------------------------------------------

TEST_F(BossATest, RankBodyHealthAndTintFollowTheBossCount) {
    quiet();
    // Ship 1 with shot power 1 contributes exactly 1 to the health sum, so the rows below show the
    // rank's bonus alone.
    global.player = 1;
    global.shop_power = 1;
    struct Row {
        int nth;       // the boss's place in the level
        int body;      // spr_BOSS_CUERPO_00n
        double bonus;  // the rank's health bonus
        double tint;
    };
    // Body and bonus stop growing at the ninth boss, while the tint goes on in a cycle of seven:
    // bosses 1, 8 and 15 share a colour, and boss 25 has that of boss 4, since 24 leaves 3 when
    // divided by 7.
    const Row rows[] = {{1, 1, 1, 0x68FF00},  {2, 2, 2, 0x13F4EF},  {3, 3, 4, 0xFF00FF},  {4, 4, 8, 0xFFFF00},
                        {5, 5, 10, 0xFFBF00}, {6, 6, 12, 0xFF0000}, {7, 7, 14, 0x800080}, {8, 8, 16, 0x68FF00},
                        {9, 9, 18, 0x13F4EF}, {10, 9, 18, 0xFF00FF}, {14, 9, 18, 0x800080}, {15, 9, 18, 0x68FF00},
                        {25, 9, 18, 0xFFFF00}};
    for (const Row& r : rows) {
        BOSS_A* b = boss(r.nth);
        EXPECT_EQ(global.NIVEL_BOSS, r.nth) << "each boss counts itself";
        ASSERT_TRUE(b->spr_cuerpo);
        EXPECT_EQ(b->spr_cuerpo->name, body(r.body)) << "boss " << r.nth;
        EXPECT_EQ(b->sprite_index, b->spr_cuerpo) << "its body is its collision shape";
        ASSERT_TRUE(b->spr_alas);
        EXPECT_EQ(b->spr_alas->name, "spr_BOSS_ALAS_001");
        EXPECT_EQ(b->image_blend, eng::rgb(r.tint)) << "boss " << r.nth;
        // Every boss here is made in round 6, so boss 5 has (1 + 10) x 6 / 4 = 16.5.
        EXPECT_DOUBLE_EQ(b->vida, (1 + r.bonus) * 6 / 4) << "boss " << r.nth;
        EXPECT_EQ(b->vida_MAX, b->vida);
        EXPECT_EQ(b->control, 0);
        EXPECT_EQ(b->colision, 0);
        EXPECT_EQ(b->Angulo, 0);
        EXPECT_EQ(b->Boss_Direction_Disparo, 0);
        EXPECT_EQ(b->spr_index, 0);
        EXPECT_EQ(b->alarm[BOSS_A::kFire], 60);
        EXPECT_EQ(b->alarm[BOSS_A::kDrain], -1) << "the drain waits for the path";
        ASSERT_TRUE(b->glow);
        EXPECT_EQ(b->glow->name, "spr_BOSS_A_Glow");
        EXPECT_EQ(b->reward, Reward::Boss);
        remove(b->id());
    }
}

TEST_F(BossATest, HealthFollowsTheShipAndItsShotPower) {
    quiet();
    struct Row {
        double player, power, ronda;
        int nth;
        double vida;
    };
    // Health is (ship's base x shot power + rank bonus) x round / 4. The base runs from 1 for ship
    // 1 to 4 for ship 7 in steps of a half, then 5 for ship 8. For ships 9, 10 and 12 a flat 2
    // replaces the product: ship 10 at power 40 against boss 4 in round 4 gives (2 + 8) x 4 / 4 =
    // 10.
    const Row rows[] = {
        {1, 1, 6, 1, 3},        // (1 + 1) x 6 / 4
        {8, 16, 6, 1, 121.5},   // (5 x 16 + 1) x 6 / 4
        {2, 4, 10, 3, 25},      // (1.5 x 4 + 4) x 10 / 4
        {3, 2, 8, 5, 28},       // (2 x 2 + 10) x 8 / 4
        {4, 2, 4, 6, 17},       // (2.5 x 2 + 12)
        {5, 1, 4, 7, 17},       // 3 + 14
        {6, 2, 4, 9, 25},       // 3.5 x 2 + 18
        {7, 3, 4, 2, 14},       // 4 x 3 + 2
        {9, 16, 6, 1, 4.5},     // the flagships: a base of 2 whatever the power
        {12, 1, 6, 9, 30},      // (2 + 18) x 6 / 4
        {10, 40, 4, 4, 10},
    };
    for (const Row& r : rows) {
        global.player = r.player;
        global.shop_power = r.power;
        BOSS_A* b = boss(r.nth, r.ronda);
        EXPECT_DOUBLE_EQ(b->vida, r.vida) << "ship " << r.player << " power " << r.power;
        EXPECT_EQ(b->vida_MAX, b->vida);
        remove(b->id());
    }
}

TEST_F(BossATest, ShipEightsBulletsOfSixteenClearAFirstBossInEightHits) {
    quiet();
    global.player = 8;
    global.shop_power = 16;
    BOSS_A* b = boss(1, 6);
    // The id is kept because b must not be read once the boss is gone.
    const long id = b->id();
    arrive(b);
    // Seven hits take 112 of the 121.5 and leave 9.5; the eighth brings it to -6.5. The boss still
    // exists at the end of that step, which is why its health can be read there.
    for (int hit = 1; hit <= 8; ++hit) {
        ASSERT_TRUE(alive(id)) << "hit " << hit;
        bullet_at(b->x, b->y);
        game->step();
        EXPECT_DOUBLE_EQ(b->vida, 121.5 - 16 * hit);
    }
    // A bullet strikes after the boss's own update in the frame, so the boss finds its health
    // spent, and dies, one step later.
    game->step();
    EXPECT_FALSE(alive(id));
}

TEST_F(BossATest, ANewLevelStartsAgainAtTheFirstBody) {
    quiet();
    BOSS_A* b = boss(12);
    EXPECT_EQ(b->spr_cuerpo->name, body(9));
    // The restart does away with the old boss, so b is not used after this.
    w().restart_room();
    game->step();
    ASSERT_EQ(global.NIVEL_BOSS, 0);
    // Made with create and not with boss(), which would write the count itself and hide whether
    // the new level had reset it.
    EXPECT_EQ(w().create<BOSS_A>(450, -200, -5000)->spr_cuerpo->name, body(1));
}

// --- Fans -------------------------------------------------------------------------------------

TEST_F(BossATest, FanOffsetsPerRankWithTheRandomSideDrawnAtEachFiring) {
    quiet();
    struct Row {
        int rank;
        std::vector<double> fixed;  // the offsets every fan has, in order
        double either;              // then one at -either or +either (0: none)
    };
    // Odd ranks have a symmetric fan. An even rank has the fan of the rank below plus one shot at
    // half its rank to either side: rank 6 has the five shots of rank 5 and one more at -3 or +3.
    const Row rows[] = {
        {1, {0}, 0},
        {2, {0}, 1},
        {3, {-1, 0, 1}, 0},
        {4, {-1, 0, 1}, 2},
        {5, {-2, -1, 0, 1, 2}, 0},
        {6, {-2, -1, 0, 1, 2}, 3},
        {7, {-3, -2, -1, 0, 1, 2, 3}, 0},
        {8, {-3, -2, -1, 0, 1, 2, 3}, 4},
        {9, {-4, -3, -2, -1, 0, 1, 2, 3, 4}, 0},
    };
    for (const Row& r : rows) {
        BOSS_A* b = boss(r.rank, 6, 300, 300);
        const double separacion = b->separacion;
        std::set<double> sides;
        // If the two sides are equally likely, thirty firings all fall on one side about once in
        // 500 million tries, so a set with one member means the side is not drawn afresh.
        for (int firing = 0; firing < 30; ++firing) {
            const std::vector<double> got = fan(b);
            ASSERT_EQ(got.size(), size_t(r.rank)) << "a fan of rank " << r.rank << " has " << r.rank << " shots";
            for (size_t i = 0; i < r.fixed.size(); ++i) EXPECT_NEAR(got[i], r.fixed[i], 1e-9) << "rank " << r.rank;
            if (r.either) {
                // The shot with the random side is made last, after the fixed ones, so it is the
                // back of the list.
                const double last = got.back();
                EXPECT_NEAR(std::fabs(last), r.either, 1e-9) << "rank " << r.rank;
                sides.insert(last > 0 ? 1 : -1);
            }
            w().destroy_all("BOSS_A_Disparo");
        }
        if (r.either) {
            EXPECT_EQ(sides.size(), 2u) << "rank " << r.rank << ": both sides come up";
        }
        EXPECT_EQ(b->separacion, separacion) << "drawn once for the boss's whole life";
        remove(b->id());
    }
}

TEST_F(BossATest, FanIsAimedAtTheShipAndMadeAtTheBossesCentre) {
    quiet();
    // Rank 5 gives an odd fan, with nothing random in its directions, and round 20 gives a shot
    // speed of 8 + 20 / 5 = 12.
    BOSS_A* b = boss(5, 20, 250, 320);
    const long mark = newest_id();
    b->timer(BOSS_A::kFire);
    EXPECT_DOUBLE_EQ(b->Angulo, eng::point_direction(250, 320, ship->x, ship->y));
    auto shots = shots_since(mark);
    ASSERT_EQ(shots.size(), 5u);
    for (BOSS_A_Disparo* s : shots) {
        EXPECT_EQ(s->x, 250);
        EXPECT_EQ(s->y, 320);
        EXPECT_EQ(s->depth, -5000);
        EXPECT_DOUBLE_EQ(s->speed(), 8 + 20 / 5.0);
    }
    // Boss_Direction_Disparo holds one direction at a time and is overwritten for each shot, so
    // after the fan it still has the last one, here two separations past the aim.
    EXPECT_NEAR(turn(shots.back()->direction(), b->Boss_Direction_Disparo), 0, 1e-9)
        << "the last shot made took the last direction";
}

TEST_F(BossATest, SeparacionIsTightOrWideAndSetsTheSpanOfTheNinthRanksFan) {
    quiet();
    std::set<double> drawn;
    for (int i = 0; i < 40; ++i) {
        BOSS_A* b = boss(1);
        drawn.insert(b->separacion);
        remove(b->id());
    }
    // Comparing the whole set checks that both spacings turn up in forty bosses and that no third
    // value does. Both numbers are exact in binary, so plain equality works.
    EXPECT_EQ(drawn, (std::set<double>{2.5, 25}));

    struct Row {
        double separacion, span;
        bool some_fly_upward;
    };
    // Nine shots span eight gaps, so 2.5 gives 20 degrees and 25 gives 200. Around an aim of 270
    // the narrow fan covers 260 to 280, all downward; the wide one runs from 170 to 370, and both
    // ends point above the horizontal.
    const Row rows[] = {{2.5, 20, false}, {25, 200, true}};
    for (const Row& r : rows) {
        BOSS_A* b = boss(9, 6, 450, 220);  // straight above the ship: the aim is about 270
        // Overwrites the spacing drawn at creation, so each row tests its own value whatever came
        // up.
        b->separacion = r.separacion;
        const long mark = newest_id();
        b->timer(BOSS_A::kFire);
        double lo = 1e9, hi = -1e9;
        bool upward = false;
        for (BOSS_A_Disparo* s : shots_since(mark)) {
            const double t = turn(s->direction(), b->Angulo);
            lo = std::min(lo, t);
            hi = std::max(hi, t);
            upward |= s->vspeed() < 0;
        }
        EXPECT_NEAR(hi - lo, r.span, 1e-9) << "separacion " << r.separacion;
        EXPECT_EQ(upward, r.some_fly_upward) << "separacion " << r.separacion;
        remove(b->id());
        w().destroy_all("BOSS_A_Disparo");
    }
}

TEST_F(BossATest, FirstFanAfterOneSecondEvenWhileDescendingThenTheRoundsInterval) {
    quiet();
    struct Row {
        double ronda;
        int interval;  // frames
        double vlc;
    };
    // The rounds sit on both sides of each change of interval: 180 frames through round 4, 150
    // through 9, 120 through 14, then 90. The speed vlc is 1 + round / 5 and stops at 8, reached
    // in round 35; round 60 shows that it stays there.
    const Row rows[] = {{1, 180, 1.2}, {4, 180, 1.8}, {5, 150, 2},  {9, 150, 2.8}, {10, 120, 3},
                        {14, 120, 3.8}, {15, 90, 4},  {34, 90, 7.8}, {35, 90, 8},   {60, 90, 8}};
    for (const Row& r : rows) {
        // Made high up, so that it is still on its way down when the first fan comes.
        BOSS_A* b = boss(3, r.ronda, 450, -1500);
        // At 20 a frame the boss is at y -300 when frame 60 comes, still falling. It is on its
        // path by about frame 87, well before the earliest second fan at frame 150.
        const long made = game->frame();
        std::vector<long> fans;
        std::vector<double> stage;
        int sounds = sounds_named("snd_boss_disparo");
        long mark = newest_id();
        while (fans.size() < 2) {
            game->step();
            if (!shots_since(mark).empty()) {
                fans.push_back(game->frame() - made);
                stage.push_back(b->control);
                EXPECT_EQ(sounds_named("snd_boss_disparo"), sounds + 1) << "one sound a fan";
                sounds = sounds_named("snd_boss_disparo");
                // Moving the mark past this fan keeps its shots from being counted as another fan
                // on the next step.
                mark = newest_id();
            }
            // The latest second fan is due at frame 60 + 180 = 240, so reaching 400 means that
            // none is coming; without this limit the loop would not end.
            ASSERT_LT(game->frame() - made, 400);
        }
        EXPECT_EQ(fans, (std::vector<long>{60, 60 + r.interval})) << "round " << r.ronda;
        EXPECT_EQ(stage[0], 0) << "still descending at the first fan";
        EXPECT_DOUBLE_EQ(b->vlc, r.vlc) << "round " << r.ronda;
        EXPECT_DOUBLE_EQ(b->path_speed, r.vlc) << "round " << r.ronda;
        remove(b->id());
        w().destroy_all("BOSS_A_Disparo");
    }
}

TEST_F(BossATest, FansKeepTheirLastAimWithoutAShipAndSuchShotsFlyStraightDown) {
    quiet();
    BOSS_A* b = boss(3, 6, 200, 300);
    b->timer(BOSS_A::kFire);
    const double aim = b->Angulo;
    // A new boss starts with Angulo 0, so an aim of 0 could not show whether the old aim was kept
    // or merely reset.
    ASSERT_NE(aim, 0);
    w().destroy_all("BOSS_A_Disparo");
    ship->destroy();
    game->step();
    ASSERT_FALSE(w().exists("PLAYER"));
    const long mark = newest_id();
    b->timer(BOSS_A::kFire);
    EXPECT_EQ(b->Angulo, aim);
    // The last shot of a rank 3 fan lies one separation past the aim. The boss therefore still
    // works out its fan without a ship, although the shots themselves take 270.
    EXPECT_NEAR(turn(b->Boss_Direction_Disparo, aim), b->separacion, 1e-9);
    auto shots = shots_since(mark);
    ASSERT_EQ(shots.size(), 3u);
    for (BOSS_A_Disparo* s : shots) {
        EXPECT_EQ(s->direction(), 270);
        const double x0 = s->x, y0 = s->y;
        game->step();
        EXPECT_EQ(s->x, x0);
        EXPECT_DOUBLE_EQ(s->y, y0 + s->speed());
    }
}

// --- Descent, path, drain ---------------------------------------------------------------------

TEST_F(BossATest, FallsToTheUpperPartThenFliesItsRanksPathAndArmsTheDrain) {
    quiet();
    BOSS_A* b = boss(4, 10);
    // Twenty falls of 20 take it from -200 to exactly 200, the edge case: it stops when it is past
    // 200, not when it reaches it.
    for (int k = 1; k <= 20; ++k) {
        game->step();
        EXPECT_EQ(b->y, -200 + 20 * k) << "falls at 20 a frame";
        EXPECT_EQ(b->control, 0);
        EXPECT_FALSE(b->on_path());
    }
    // y 200 is not yet past the line: one more fall, to 220, and it stops there.
    game->step();
    EXPECT_EQ(b->y, 220);
    EXPECT_EQ(b->control, 0);
    game->step();
    EXPECT_EQ(b->control, 2) << "arrived and on its path in one update";
    EXPECT_EQ(b->speed(), 0);
    ASSERT_TRUE(b->on_path());
    EXPECT_EQ(b->path()->name, "path_BOSS_A_04");
    EXPECT_DOUBLE_EQ(b->path_speed, 3);
    EXPECT_EQ(b->alarm[BOSS_A::kDrain], 600) << "the drain from 10 s on the path";
    EXPECT_LE(eng::point_distance(b->x, b->y, 450, 220), 3 * 2 + 1e-9) << "the path starts where it stopped";
    // Flown over and over from where it is: no jump and no halt at the end of a round.
    const int frames = int(b->path()->length / 3) * 2 + 10;
    // At 3 pixels a frame this is two full rounds of the path and a few frames more, so the join
    // between rounds is crossed twice. A jump back to the start there would break the limit on the
    // step length.
    for (int i = 0; i < frames; ++i) {
        const double x0 = b->x, y0 = b->y;
        game->step();
        ASSERT_TRUE(b->on_path());
        const double step = eng::point_distance(x0, y0, b->x, b->y);
        ASSERT_LE(step, 3 * 3) << "frame " << i;
        ASSERT_GT(step, 0) << "frame " << i;
        EXPECT_LT(b->y, 640) << "it keeps to the upper part";
    }
}

TEST_F(BossATest, DrainTakesTheShipNumberEverySecondFromTenSecondsOnThePath) {
    quiet();
    struct Row {
        double player, drained;
    };
    // The drain equals the ship's number for ships 3 and 8, and ship 10 drains nothing.
    const Row rows[] = {{3, 3}, {8, 8}, {10, 0}};
    for (const Row& r : rows) {
        global.player = r.player;
        BOSS_A* b = boss(2);
        const long id = b->id();
        arrive(b);
        b->vida = 100;
        // The path starts with the drain's alarm at 600, so 599 steps must leave the health alone
        // and the next one takes the first share.
        run(599);
        EXPECT_EQ(b->vida, 100) << "ship " << r.player;
        game->step();
        EXPECT_EQ(b->vida, 100 - r.drained) << "ship " << r.player << ": 10 s on the path";
        run(59);
        EXPECT_EQ(b->vida, 100 - r.drained);
        game->step();
        EXPECT_EQ(b->vida, 100 - 2 * r.drained) << "ship " << r.player << ": a second later";
        if (r.drained) {
            // The drain alone kills it, with the full reward, in the update after the drain.
            b->vida = r.drained;
            // The health now equals one drain. Fifty-nine frames pass unharmed; in the sixtieth
            // the alarm runs before the boss's update, so the drain and the death fall in the same
            // step, unlike a death by bullet.
            run(59);
            ASSERT_TRUE(alive(id));
            const long mark = newest_id();
            game->step();
            EXPECT_FALSE(alive(id));
            EXPECT_EQ(made_since(mark, "SCORE_BOSS").size(), 1u);
        }
        // Goes by id, since the bosses of ships 3 and 8 are already dead here and b no longer
        // points at anything; the boss of ship 10 is still alive.
        remove(id);
        w().destroy_all("BOSS_A_Disparo");
    }
}

// --- Hits, ram, death -------------------------------------------------------------------------

TEST_F(BossATest, BulletsFlyOnThroughWhileItDescendsAndHitOnceItHasArrived) {
    quiet();
    global.shop_power = 2;
    BOSS_A* b = boss(3, 10);
    // All three heights lie above y 200, where the descent ends. The loop stops one fall short,
    // for example at y 40 for the line at 60, and the bullet is placed where the boss will be
    // after its next fall.
    for (double line : {60.0, 120.0, 180.0}) {
        while (b->y + 20 < line) game->step();
        ASSERT_EQ(b->control, 0);
        const long bullet = bullet_at(b->x, b->y + 20);
        const long mark = newest_id();
        game->step();
        ASSERT_TRUE(alive(bullet)) << "not used up at y " << b->y;
        // Without a real overlap the unchanged health below would prove nothing.
        ASSERT_TRUE(b->overlaps(*w().find(bullet))) << "the bullet is inside the boss";
        EXPECT_EQ(b->vida, b->vida_MAX) << "untouched at y " << b->y;
        EXPECT_EQ(b->colision, 0);
        EXPECT_EQ(made_since(mark, "EXPLOSION").size(), 0u);
        const double by = w().find(bullet)->y;
        game->step();
        ASSERT_TRUE(alive(bullet));
        EXPECT_LT(w().find(bullet)->y, by) << "it flies on";
        // A bullet left flying could still strike the boss after it arrives and upset the count of
        // the single hit below.
        remove(bullet);
    }
    arrive(b);
    const long bullet = bullet_at(b->x, b->y);
    const long mark = newest_id();
    game->step();
    EXPECT_FALSE(alive(bullet));
    EXPECT_EQ(b->vida, b->vida_MAX - 2);
    EXPECT_EQ(made_since(mark, "EXPLOSION").size(), 1u);
    EXPECT_EQ(b->colision, 2) << "set to 3, and this frame's draw pass counted it down";
}

TEST_F(BossATest, RamCostsAShieldFirstAndTheBossDiesWithItsFullReward) {
    quiet();
    // With both doublers off, the score is the plain 25 x 6 x 6 = 900 and the coins are not
    // doubled.
    global.CONSUMIBLES_SCORE_X2 = 0;
    global.CONSUMIBLES_MONEDAS_X2 = 0;
    const double coins0 = global.monedas;
    const long mark = newest_id();
    expect_ram_pays([&] { return boss(2, 6, ship->x, ship->y); }, "SCORE_BOSS", 25 * 6 * 6);
    EXPECT_EQ(made_since(mark, "SCORE").size(), 0u);
    // The coins are entities that the ship has to pull in, so the total is read after thirty
    // frames and not at the moment of the ram.
    run(30);
    EXPECT_EQ(global.monedas, coins0 + 2 * 25) << "the boss's coins, gathered by the ship";
}

TEST_F(BossATest, DeathBurstsIntoEightExplosionsWithinFiftyPixels) {
    quiet();
    // Gathered over four deaths, 32 explosions in all, because a single burst could happen to fall
    // close to the centre.
    double widest = 0;
    for (int i = 0; i < 4; ++i) {
        BOSS_A* b = boss(1);
        const long id = b->id();
        arrive(b);
        b->vida = 0.9;
        // The place is saved first: after the step the boss no longer exists to be asked.
        const double bx = b->x, by = b->y;
        const long mark = newest_id();
        game->step();
        EXPECT_FALSE(alive(id));
        auto bursts = made_since(mark, "EXPLOSION");
        EXPECT_EQ(bursts.size(), 8u);
        EXPECT_EQ(made_since(mark, "EXPLOSION", bx, by, 50).size(), 8u);
        for (Entity* e : bursts) widest = std::max({widest, std::fabs(e->x - bx), std::fabs(e->y - by)});
        EXPECT_EQ(made_since(mark, "SCORE_BOSS").size(), 1u);
        EXPECT_EQ(made_since(mark, "SCORE").size(), 0u);
    }
    EXPECT_GT(widest, 25) << "wider than the standard death's burst";
}

TEST_F(BossATest, EndOfRunBurstsTheBossWithoutReward) {
    quiet();
    BOSS_A* b = boss(3);
    const long id = b->id();
    arrive(b);
    // Zero health ends the run, which removes the director and bursts the boss by another route:
    // four explosions within 25 pixels, where a boss killed in play makes eight within 50, and no
    // score.
    global.health = 0;
    const long mark = newest_id();
    const double bx = b->x, by = b->y;
    game->step();
    ASSERT_FALSE(w().exists("NIVEL"));
    EXPECT_FALSE(alive(id));
    EXPECT_EQ(made_since(mark, "EXPLOSION", bx, by, 25).size(), 4u);
    EXPECT_EQ(made_since(mark, "SCORE_BOSS").size(), 0u);
}

// --- The shot ---------------------------------------------------------------------------------

TEST_F(BossATest, ShotSwellsFromNothingToFullSizeInTenFramesWhileItSpins) {
    quiet();
    BOSS_A* b = boss(1, 10, 300, 250);
    const long mark = newest_id();
    b->timer(BOSS_A::kFire);
    auto shots = shots_since(mark);
    ASSERT_EQ(shots.size(), 1u);
    BOSS_A_Disparo* s = shots[0];
    ASSERT_TRUE(s->sprite_index);
    EXPECT_EQ(s->sprite_index->name, "spr_BOSS_A_Disparo");
    EXPECT_EQ(s->image_xscale, 0);
    EXPECT_EQ(s->image_yscale, 0);
    EXPECT_EQ(s->image_speed, 0);
    EXPECT_TRUE(s->enemy_shot);
    EXPECT_NEAR(turn(s->direction(), eng::point_direction(300, 250, ship->x, ship->y)), 0, 1e-9);
    // Angle_CNT picks the way it spins: 0 turns it 15 degrees a frame one way, any other value 15
    // the other.
    const double spin = s->Angle_CNT == 0 ? 15 : -15;
    // The three frames past the tenth check that the size stops at 1 and does not swell on to 1.3.
    for (int k = 1; k <= 13; ++k) {
        const double angle0 = s->image_angle;
        game->step();
        EXPECT_NEAR(s->image_xscale, std::min(0.1 * k, 1.0), 1e-9) << "frame " << k;
        EXPECT_EQ(s->image_yscale, s->image_xscale);
        EXPECT_DOUBLE_EQ(s->image_angle, angle0 + spin);
        if (k >= 10) {
            EXPECT_EQ(s->image_xscale, 1) << "full size from the tenth frame on";
        }
    }
    EXPECT_EQ(s->image_index, 0) << "frozen";
}

TEST_F(BossATest, ShotOnTheShipCostsAShieldAndIsSpent) {
    quiet();
    global.CONSUMIBLES_ESCUDO = 3;
    const double health0 = global.health;
    boss(1, 6, 200, 300);
    auto* s = w().create<BOSS_A_Disparo>(100, 300, -5000);
    const long id = s->id();
    // A new shot has scale 0 and nothing to touch the ship with; ten frames bring it to full size.
    // The boss's first fan is due at frame 60, so no other shot of its own can cost a shield in
    // the meantime.
    run(10);
    s->x = ship->x - s->hspeed();  // there after this frame's motion
    s->y = ship->y - s->vspeed();
    game->step();
    EXPECT_FALSE(alive(id));
    EXPECT_EQ(global.CONSUMIBLES_ESCUDO, 2);
    EXPECT_EQ(global.health, health0);
}

// --- Drawing and dumps ------------------------------------------------------------------------

TEST_F(BossATest, DrawsGlowBothWingsAndTheTintedBodyThenTheFlashAndTheBar) {
    quiet(true);
    BOSS_A* b = boss(8);  // body 8, tint 1
    arrive(b);
    const double index0 = b->spr_index;
    auto log = drawn_turn(b);
    // One counter animates both wings and body, advancing by half a picture at each draw, and the
    // frames drawn use the value after the advance. Each layer wraps it by its own length, 8 for
    // the wings and 6 for the body: a counter of 13 shows wing frame 5 and body frame 1.
    EXPECT_EQ(b->spr_index, index0 + 0.5);
    ASSERT_EQ(log.quads.size(), 4u);
    const auto& glow = log.quads[0];
    EXPECT_EQ(glow.texture, texture("spr_BOSS_A_Glow"));
    EXPECT_EQ(glow.tint, kGreen);
    EXPECT_FLOAT_EQ(glow.x, float(b->x));
    EXPECT_FLOAT_EQ(glow.y, float(b->y));
    for (int i : {1, 2}) {
        const auto& wing = log.quads[size_t(i)];
        EXPECT_EQ(wing.texture, texture("spr_BOSS_ALAS_001"));
        EXPECT_EQ(wing.frame, int(b->spr_index) % 8);
        EXPECT_FLOAT_EQ(wing.x, float(b->x));
        EXPECT_FLOAT_EQ(wing.y, float(b->y + 30));
        EXPECT_EQ(wing.tint, kWhite);
        EXPECT_EQ(wing.angle, 0);
        EXPECT_EQ(wing.flip_x, i == 2) << "the second wing is the first mirrored";
        EXPECT_FLOAT_EQ(std::abs(wing.xscale), 1);
        EXPECT_FLOAT_EQ(wing.yscale, 1);
        EXPECT_FLOAT_EQ(wing.alpha, 1);
    }
    const auto& hull = log.quads[3];
    EXPECT_EQ(hull.texture, texture("spr_BOSS_CUERPO_008"));
    EXPECT_EQ(hull.frame, int(b->spr_index) % 6);
    EXPECT_EQ(hull.tint, (plat::Rgb{104, 255, 0}));
    EXPECT_FLOAT_EQ(hull.x, float(b->x));
    EXPECT_FLOAT_EQ(hull.y, float(b->y));
    EXPECT_FLOAT_EQ(hull.xscale, 1) << "the body at its own size";
    EXPECT_FLOAT_EQ(hull.yscale, 1);
    EXPECT_FLOAT_EQ(hull.alpha, 1);
    for (const auto& q : log.quads) EXPECT_FALSE(q.white);
    ASSERT_EQ(log.shapes.size(), 2u) << "the bar's background and its fill";
    EXPECT_FLOAT_EQ(log.shapes[0].left, float(b->x - 30));
    EXPECT_FLOAT_EQ(log.shapes[0].right, float(b->x + 30));
    EXPECT_FLOAT_EQ(log.shapes[0].top, float(b->y - 75));
    EXPECT_FLOAT_EQ(log.shapes[0].bottom, float(b->y - 70));

    // A bullet: the flash shows in the frame of the hit and the next, over all three layers.
    const int hull_texture = texture("spr_BOSS_CUERPO_008"), wing_texture = texture("spr_BOSS_ALAS_001");
    bullet_at(b->x, b->y);
    std::vector<int> flashed;
    for (int f = 0; f < 3; ++f) {
        log = drawn([&] { game->step(true); });
        int white = 0;
        for (const auto& q : log.quads)
            if (q.white) {
                ++white;
                EXPECT_TRUE(q.texture == hull_texture || q.texture == wing_texture);
            }
        flashed.push_back(white);
    }
    // Two wings and the body make three white quads; the glow does not flash. The hit sets
    // colision to 3 and each draw pass takes one off, so it stands at 2, 1 and 0 after these
    // frames, and the flash is gone with the last.
    EXPECT_EQ(flashed, (std::vector<int>{3, 3, 0}));
    log = drawn_turn(b);
    EXPECT_EQ(log.quads[0].tint, kYellow) << "first damage";
}

TEST_F(BossATest, StateDumpNamesTheBossVariables) {
    quiet();
    // Sixth boss in round 20: sixth body, path and tint, and a speed of 1 + 20 / 5 = 5.
    BOSS_A* b = boss(6, 20);
    arrive(b);
    game->step();
    const nlohmann::json dump = dump_state(w());
    // This local hides the fixture's boss() for the rest of the test, so the boss has to be made
    // before it.
    nlohmann::json boss, entity;
    for (auto& e : dump["entities"])
        if (e["kind"] == "BOSS_A") entity = e, boss = e["vars"];
    // The object stays null if no BOSS_A entry was found, which is reported here before its fields
    // are read.
    ASSERT_FALSE(boss.is_null());
    EXPECT_EQ(boss["control"], 2);
    EXPECT_EQ(boss["spr_cuerpo"], "spr_BOSS_CUERPO_006");
    EXPECT_EQ(boss["spr_alas"], "spr_BOSS_ALAS_001");
    EXPECT_EQ(boss["separacion"], b->separacion);
    EXPECT_EQ(boss["Angulo"], b->Angulo);
    EXPECT_EQ(boss["Boss_Direction_Disparo"], b->Boss_Direction_Disparo);
    EXPECT_EQ(boss["vlc"], 5);
    EXPECT_EQ(boss["spr_index"], b->spr_index);
    EXPECT_GT(b->spr_index, 0);
    EXPECT_EQ(boss["vida"], b->vida);
    EXPECT_EQ(boss["vida_MAX"], b->vida_MAX);
    EXPECT_EQ(boss["colision"], 0);
    EXPECT_EQ(boss["tint"], 0xFF0000);
    EXPECT_EQ(entity["path"], "path_BOSS_A_06");
}

// --- The level director's boss slot -----------------------------------------------------------

TEST_F(BossATest, TheLevelsBossSlotMakesTheBossAndWaitsWhileItLives) {
    start_level();
    global.CONSUMIBLES_ESCUDO = 1000;
    auto next_boss = [&]() -> BOSS_A* {
        // The rotation waits for a wave to finish, so clearing generators and D enemies before
        // each step hurries it on to the boss slot. After 2000 frames it gives up with null, which
        // the caller's ASSERT reports.
        for (int i = 0; i < 2000; ++i) {
            for (const char* k : {"ENEMIGO_A_GENERADOR", "ENEMIGO_B_GENERADOR", "ENEMIGO_C_GENERADOR",
                                  "ENEMIGO_D_GENERADOR", "ENEMIGO_D"})
                w().destroy_all(k);
            game->step();
            if (auto* b = first<BOSS_A>("BOSS_A")) return b;
        }
        return nullptr;
    };
    BOSS_A* b = next_boss();
    ASSERT_TRUE(b);
    EXPECT_EQ(b->xstart, 450);
    EXPECT_EQ(b->ystart, -200);
    EXPECT_EQ(b->depth, -5000);
    EXPECT_EQ(b->spr_cuerpo->name, body(1));
    // While it lives no wave starts; once it is gone the rotation goes on with a C wave.
    b->vida = 1e9;
    // The huge health set just before keeps the ship's fire and the drain from ending the boss
    // during these 600 frames, so any C wave would have started in spite of a living boss.
    for (int i = 0; i < 600; ++i) {
        game->step();
        ASSERT_FALSE(w().exists("ENEMIGO_C_GENERADOR")) << "frame " << i;
    }
    // Zero health kills it at its next update, and the two steps give the director time to notice
    // and move on.
    b->vida = 0;
    run(2);
    EXPECT_FALSE(w().exists("BOSS_A"));
    EXPECT_TRUE(w().exists("ENEMIGO_C_GENERADOR"));
    // The level's second boss has the second body.
    b = next_boss();
    ASSERT_TRUE(b);
    // The boss count is left to the director here, not written by the fixture, so the second body
    // shows that it carries over from one boss slot to the next.
    EXPECT_EQ(b->spr_cuerpo->name, body(2));
}
