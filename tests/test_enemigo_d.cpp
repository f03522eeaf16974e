// Enemy D and its formation wave, driven in a running level: the formations, the variants drawn
// by round, the fast fall and crawl, the sway in step, the line at y = 50, the dive below the
// ship, fire and drain, death and what the level director waits for.
#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "one_game.h"
#include "enemies/enemigo_d/enemigo_d.h"
#include "enemies/enemy_common.h"
#include "enemy_fixture.h"
#include "level/nivel.h"

namespace {

// The formations as the game lays them out: columns of the rows at y = -100, -250, -400.
const std::vector<std::vector<int>> kFormations[5] = {
    {{0}, {-1, 0, 1}, {-2, -1, 0, 1, 2}},
    {{-2, 2}, {-2, 0, 2}, {-2, -1, 0, 1, 2}},
    {{-1, 0, 1}, {-1, 0, 1}, {-1, 0, 1}},
    {{-1, 0, 1}, {-1, 0, 1}, {-2, -1, 0, 1, 2}},
    {{-1, 0, 1}, {-1, 0, 1}, {-1, 0, 1}},
};

// Where formation f puts its craft, in the order it makes them, in the 900-px-wide level.
std::vector<std::pair<double, double>> formation_places(int f) {
    // Matched by position to the three column lists of a formation, so the order here must follow
    // the row order of kFormations. Column c sits at 450 + 150 * c, so column -2 is x = 150 and
    // column 2 is x = 750.
    const double rows_y[3] = {-100, -250, -400};
    std::vector<std::pair<double, double>> out;
    for (int row = 0; row < 3; ++row)
        for (int c : kFormations[f - 1][size_t(row)]) out.emplace_back(450 + 150 * c, rows_y[row]);
    return out;
}

// What the tests expect of one variant. Full health is vida_base + vida_per_round * round, and
// fire_min and fire_max bound the wait between two shots. A craft's CNT_Ronda counts from 1, so
// its entry in kVariants is CNT_Ronda - 1.
struct Variant {
    const char* body;
    plat::Rgb tint;
    double vida_base, vida_per_round;
    double fire_min, fire_max;  // seconds
};
const Variant kVariants[5] = {
    {"spr_BOSS_CUERPO_006", {255, 0, 0}, 1, 0.25, 5, 10},
    {"spr_BOSS_CUERPO_003", {19, 244, 239}, 2, 0.5, 5, 8},
    {"spr_BOSS_CUERPO_004", {255, 0, 255}, 3, 0.75, 4, 7},
    {"spr_BOSS_CUERPO_007", {255, 255, 0}, 4, 1, 3, 6},
    {"spr_BOSS_CUERPO_009", {255, 191, 0}, 5, 1.5, 3, 5},
};

}  // namespace

// Helpers for putting single crafts or whole formations into a running level. Tests take
// newest_id() as a mark before an action and then ask only for entities made after it, which keeps
// earlier crafts, shots and explosions out of the counts.
class EnemigoDTest : public EnemyTest {
protected:
    // The round has to be set before the craft is made, because the variant and the health are
    // both settled from it during creation. The round stays changed afterwards for the rest of the
    // test.
    ENEMIGO_D* spawn(double x, double y, double ronda) {
        global.ronda = ronda;
        return w().create<ENEMIGO_D>(x, y, -500);
    }
    std::vector<ENEMIGO_D*> crafts(long since = 0) {
        std::vector<ENEMIGO_D*> out;
        for (Entity* e : made_since(since, "ENEMIGO_D")) out.push_back(static_cast<ENEMIGO_D*>(e));
        return out;
    }
    // The ship out of the way: no dive, no bullets.
    void without_ship() {
        // The pointer is cleared so that nothing in the test reads the destroyed ship. The step
        // uses up a frame, so crafts whose frames are counted are made after this call.
        ship->destroy();
        ship = nullptr;
        game->step();
    }
};

// --- The formations ---------------------------------------------------------------------------

TEST(EnemigoDFormations, TheFiveFormationsThreeAndFiveAlikeFourTheLargest) {
    size_t largest = 0;
    int largest_f = 0;
    for (int f = 1; f <= kEnemigoDFormations; ++f) {
        const auto& rows = enemigo_d_formation(f);
        size_t n = 0;
        for (int row = 0; row < 3; ++row) {
            EXPECT_EQ(rows[size_t(row)], kFormations[f - 1][size_t(row)]) << "formation " << f << " row " << row;
            n += rows[size_t(row)].size();
        }
        // Strictly greater, so the first of two equal formations would keep the title. The sizes
        // are 9, 10, 9, 11 and 9, which leaves formation 4 alone at the top.
        if (n > largest) largest = n, largest_f = f;
    }
    EXPECT_EQ(kEnemigoDFormations, 5);
    EXPECT_EQ(enemigo_d_formation(3), enemigo_d_formation(5));
    EXPECT_EQ(largest_f, 4);
    EXPECT_EQ(largest, 11u);
}

TEST_F(EnemigoDTest, GeneratorLaysOutItsFormationAndIsGoneInTheSameStep) {
    ready();
    global.ronda = 5;
    std::set<int> seen;
    // Sixty waves make it very unlikely that one of the five formations never turns up: with an
    // even draw, a given formation is missed with a chance of 0.8 to the 60th, about 1.5 in a
    // million.
    for (int i = 0; i < 60; ++i) {
        const long mark = newest_id();
        auto* wave = w().create<ENEMIGO_D_GENERADOR>(450, -200, -5000);
        // The wave object has already done its work when create returns. Its f is still needed to
        // know which layout to expect, so it is read here, before the next step.
        EXPECT_FALSE(wave->alive()) << "gone as soon as it is made";
        const int f = int(wave->f);
        ASSERT_GE(f, 1);
        ASSERT_LE(f, 5);
        seen.insert(f);
        std::vector<std::pair<double, double>> places;
        for (ENEMIGO_D* e : crafts(mark)) {
            places.emplace_back(e->x, e->y);
            EXPECT_EQ(e->depth, -500);
        }
        // Comparing whole vectors checks the count and the order as well as the places. Formation
        // 1, for instance, must begin with (450, -100) and then (300, -250).
        EXPECT_EQ(places, formation_places(f)) << "formation " << f << ", in the table's order";
        w().destroy_all("ENEMIGO_D");
        game->step();
        EXPECT_FALSE(w().exists("ENEMIGO_D_GENERADOR"));
    }
    EXPECT_EQ(seen, (std::set<int>{1, 2, 3, 4, 5}));
}

// --- Creation and variants --------------------------------------------------------------------

TEST(EnemigoDVariants, RangeByRoundWidensToFiftyThenNarrowsToFive) {
    struct Row {
        double ronda;
        int low, high;
    };
    // Each band is given by its first and last round, so a boundary that is off by one shows up.
    // The upper end rises at rounds 11, 21, 31 and 41, the lower end at 51, 61, 71 and 81.
    const Row rows[] = {{1, 1, 1},  {10, 1, 1},  {11, 1, 2},  {20, 1, 2}, {21, 1, 3}, {30, 1, 3},
                        {31, 1, 4}, {40, 1, 4},  {41, 1, 5},  {50, 1, 5}, {51, 2, 5}, {60, 2, 5},
                        {61, 3, 5}, {70, 3, 5},  {71, 4, 5},  {80, 4, 5}, {81, 5, 5}, {500, 5, 5}};
    for (const Row& r : rows)
        EXPECT_EQ(enemy_variant_range(r.ronda), std::make_pair(r.low, r.high)) << "round " << r.ronda;
}

TEST_F(EnemigoDTest, EachCraftDrawsItsVariantAndTakesItsBodyTintAndHealth) {
    ready();
    for (double ronda : {1.0, 10.0, 15.0, 27.0, 45.0, 55.0, 66.0, 80.0, 81.0, 120.0}) {
        const auto [low, high] = enemy_variant_range(ronda);
        std::set<int> drawn_variants;
        // Enough repeats for the check after the loop: even in the band of five variants, a run of
        // 150 draws that misses one of them is practically impossible.
        for (int i = 0; i < 150; ++i) {
            // A band of one variant draws nothing; a wider one draws one whole number.
            eng::Random expect = w().rng();
            // The prediction comes from a copy of the level's generator taken before the craft
            // exists, so working it out does not disturb the draw the craft is about to make.
            const long variant = low == high ? low : expect.irandom_range(low, high);
            auto* e = spawn(150, -100, ronda);
            ASSERT_EQ(e->CNT_Ronda, variant) << "round " << ronda;
            // Equal next values mean both generators have advanced by the same amount. A craft
            // that drew an extra number, or drew one in a band of a single variant, would fail
            // here even with the right variant.
            ASSERT_EQ(w().rng().next(), expect.next()) << "round " << ronda << ": one draw at most";
            drawn_variants.insert(int(variant));
            const Variant& v = kVariants[variant - 1];
            EXPECT_EQ(e->sprite_index->name, v.body);
            EXPECT_EQ(e->image_blend, v.tint);
            // In round 15, for example, variant 2 must have 2 + 0.5 * 15 = 9.5 health.
            EXPECT_DOUBLE_EQ(e->vida, v.vida_base + v.vida_per_round * ronda) << "round " << ronda;
            EXPECT_EQ(e->vida_MAX, e->vida);
            e->destroy();
        }
        EXPECT_EQ(int(drawn_variants.size()), high - low + 1) << "round " << ronda << ": every variant of the band";
    }
    EXPECT_EQ(spawn(150, -100, 1)->vida, 1.25);
    auto* late = spawn(150, -100, 81);
    EXPECT_EQ(late->CNT_Ronda, 5);
    // Round 81 leaves only variant 5, so the result is certain: 5 + 1.5 * 81 = 126.5.
    EXPECT_EQ(late->vida, 126.5);
}

TEST_F(EnemigoDTest, CraftStartsAtThreeQuarterSizeSinkingFastAndQuiet) {
    ready();
    auto* e = spawn(300, -250, 30);
    EXPECT_EQ(e->colision, 0);
    EXPECT_EQ(e->control, 0);
    EXPECT_EQ(e->spr_index, 0);
    EXPECT_EQ(e->image_xscale, 0.75);
    EXPECT_EQ(e->image_yscale, 0.75);
    EXPECT_EQ(e->hspeed(), 0);
    EXPECT_EQ(e->vspeed(), 10);
    // 90 frames are the 1.5 seconds of fast fall. The other two timers stand at -1, which is how
    // an idle timer reads, until the craft passes the line.
    EXPECT_EQ(e->alarm[ENEMIGO_D::kSlow], 90);
    EXPECT_EQ(e->alarm[ENEMIGO_D::kFire], -1);
    EXPECT_EQ(e->alarm[ENEMIGO_D::kDrain], -1);
    ASSERT_TRUE(e->glow);
    EXPECT_EQ(e->glow->name, "spr_ENEMIGO_C_Glow");
    EXPECT_EQ(e->reward, Reward::Score);
}

TEST_F(EnemigoDTest, StateDumpNamesTheCraftsVariables) {
    ready();
    auto* e = spawn(150, 300, 81);
    // Set apart from the maximum of 126.5, so the dump cannot pass by writing the same number
    // under both vida and vida_MAX.
    e->vida = 100;
    game->step();
    const nlohmann::json dump = dump_state(w());
    nlohmann::json craft;
    for (auto& j : dump["entities"])
        if (j["kind"] == "ENEMIGO_D") craft = j;
    ASSERT_FALSE(craft.is_null());
    EXPECT_EQ(craft["sprite"], "spr_BOSS_CUERPO_009");
    const nlohmann::json& v = craft["vars"];
    EXPECT_EQ(v["control"], 1) << "past y = 50";
    EXPECT_EQ(v["CNT_Ronda"], 5);
    EXPECT_EQ(v["spr_index"], 1) << "one draw pass so far";
    EXPECT_EQ(v["vida"], 100);
    EXPECT_EQ(v["vida_MAX"], 126.5);
    EXPECT_EQ(v["colision"], 0);
}

// --- Motion -----------------------------------------------------------------------------------

TEST_F(EnemigoDTest, FormationFallsFastCrawlsAndSwaysTogetherTurningOnOneFrame) {
    ready();
    // With a ship present, crafts below it would speed up and break the fixed vertical speeds
    // expected here.
    without_ship();
    global.ronda = 5;
    const long mark = newest_id();
    w().create<ENEMIGO_D_GENERADOR>(450, -200, -5000);
    std::vector<ENEMIGO_D*> formation = crafts(mark);
    // Nine is the size of the smallest formation; which one is drawn does not matter to this test.
    ASSERT_GE(formation.size(), 9u);
    std::vector<long> turns;
    double last_dx = 0;
    for (int frame = 1; frame <= 200; ++frame) {
        game->step();
        const double dx = formation[0]->x - formation[0]->xprevious;
        EXPECT_EQ(std::fabs(dx), 2) << "frame " << frame;
        // The crafts stay in step because they take their sideways speed from one shared global.
        // It already applies in the first frame, although a craft is created with a horizontal
        // speed of 0.
        EXPECT_EQ(dx, global.CNT_HSPEED) << "frame " << frame;
        // The sway keeps the vertical speed: 10 for the first 1.5 s, then 0.5.
        const double dy = frame < 90 ? 10 : 0.5;
        for (ENEMIGO_D* e : formation) {
            ASSERT_EQ(e->x - e->xprevious, dx) << "frame " << frame << ": the whole formation sways as one";
            ASSERT_EQ(e->y - e->yprevious, dy) << "frame " << frame;
        }
        // The first frame is skipped because last_dx is still 0 then and any movement would look
        // like a turn.
        if (frame > 1 && dx != last_dx) turns.push_back(frame);
        last_dx = dx;
    }
    // With a turn every 60 frames, the first one recorded falls in frames 2 to 61, so two more
    // always fit before frame 200.
    ASSERT_GE(turns.size(), 3u);
    for (size_t i = 1; i < turns.size(); ++i) EXPECT_EQ(turns[i] - turns[i - 1], 60) << "a turn every second";
    // The front row has fallen 89 frames at 10 and crawled since; the rows keep their spacing.
    EXPECT_EQ(formation.front()->y, -100 + 89 * 10 + 111 * 0.5);
    // The last craft made belongs to the row at y = -400. It ends at -400 + 890 + 55.5 = 545.5,
    // still 300 px above the front row at 845.5.
    EXPECT_EQ(formation.back()->y, -400 + 89 * 10 + 111 * 0.5);
}

TEST_F(EnemigoDTest, BelowTheShipItDivesFasterEveryFrameAndLeavesWithoutReward) {
    ready();
    const double ship_y = ship->y;
    auto* e = spawn(150, -100, 20);
    const long id = e->id();
    double expect_v = 10;
    int frame = 0, dive_frames = 0;
    double last_x = e->x, last_y = e->y;
    while (alive(id)) {
        const long mark = newest_id();
        game->step();
        ++frame;
        ASSERT_EQ(ship->y, ship_y) << "the ship holds its post";
        ASSERT_LT(frame, 400);
        // Once the craft is gone, e must not be read any more, so its last position comes from the
        // values saved at the end of the previous frame.
        if (!alive(id)) {
            EXPECT_GT(last_y, 1280 + 50) << "removed only once past 50 px below the level";
            EXPECT_EQ(made_since(mark, "SCORE").size(), 0u);
            EXPECT_EQ(made_since(mark, "EXPLOSION", last_x, last_y, 60).size(), 0u);
            break;
        }
        // Timer 2 slows it to a crawl; each update it starts below the ship adds 1.
        if (frame == 90) expect_v = 0.5;
        // yprevious is where the craft stood when its update began, and that position decides the
        // dive, not the one after moving. A craft crawling at 0.5 therefore falls 1.5 px in its
        // first dive frame, then 2.5, then 3.5.
        if (e->yprevious > ship_y) {
            expect_v += 1;
            ++dive_frames;
        }
        ASSERT_EQ(e->y - e->yprevious, expect_v) << "frame " << frame;
        EXPECT_LE(e->yprevious, 1280 + 50) << "still in play at its update";
        last_x = e->x;
        last_y = e->y;
    }
    // Makes sure the dive really happened; otherwise the speed checks above could pass on plain
    // falling alone.
    EXPECT_GT(dive_frames, 10);
}

// --- The line at y = 50 -----------------------------------------------------------------------

TEST_F(EnemigoDTest, AboveTheLineBulletsAreSpentWithoutDamageOrFlash) {
    ready();
    global.shop_power = 1;
    struct Row {
        double y0;  // the craft falls 10 px before the bullet meets it
        bool hurt;
    };
    // The limit is exclusive: from 40 the craft meets the bullet at exactly 50 and is unhurt, from
    // 40.5 it meets it at 50.5 and loses 1. Damage goes by the position after the fall, so the
    // third craft is hurt even though its own update began above the line.
    const Row rows[] = {{-60, false}, {40, false}, {40.5, true}, {200, true}};
    for (const Row& r : rows) {
        auto* e = spawn(150, r.y0, 30);
        const double bx = 150, by = r.y0 + 10;
        // Placed before the mark is taken, and 10 px below the craft's start, where the craft will
        // be once it has moved in this step.
        const long bullet = bullet_at(bx, by);
        const long mark = newest_id();
        game->step();
        EXPECT_FALSE(alive(bullet)) << "y " << e->y << ": the bullet is spent either way";
        EXPECT_EQ(made_since(mark, "EXPLOSION", bx, by, 0.5).size(), 1u) << "y " << e->y << ": at the bullet";
        EXPECT_EQ(e->vida, r.hurt ? e->vida_MAX - 1 : e->vida_MAX) << "y " << e->y;
        // A hit sets the flash to 3 and this frame's draw pass took one off; above the line, none.
        EXPECT_EQ(e->colision, r.hurt ? 2 : 0) << "y " << e->y;
        remove(e->id());
    }
}

TEST_F(EnemigoDTest, NeitherFiresNorDrainsUntilItPassesTheLine) {
    ready();
    without_ship();
    // The drain follows the number of the ship, so a nonzero number is needed for an early drain
    // to show up as lost health.
    global.player = 3;
    auto* e = spawn(150, -400, 30);
    const int shots0 = sounds_named("snd_enemigo_b_disparo");
    int frame = 0;
    while (e->control == 0) {
        const double vida = e->vida;
        game->step();
        ++frame;
        ASSERT_LT(frame, 100);
        // Asked again after the step because control may have just changed; the idle timers are
        // expected only while it is still 0.
        if (e->control == 0) {
            EXPECT_EQ(e->alarm[ENEMIGO_D::kFire], -1);
            EXPECT_EQ(e->alarm[ENEMIGO_D::kDrain], -1);
            EXPECT_EQ(e->vida, vida);
        }
    }
    EXPECT_EQ(sounds_named("snd_enemigo_b_disparo"), shots0);
    // Passed in the first update that found it below y = 50.
    EXPECT_GT(e->yprevious, 50);
    // The fall is 10 px a frame, so this says the update before found the craft at 50 or higher.
    // From -400 it starts its 46th update at exactly 50, which does not count, and passes in the
    // 47th at 60.
    EXPECT_LE(e->yprevious - 10, 50);
    EXPECT_GE(e->alarm[ENEMIGO_D::kFire], 60);
    EXPECT_LE(e->alarm[ENEMIGO_D::kFire], 180);
    EXPECT_EQ(e->alarm[ENEMIGO_D::kDrain], 600);
}

// --- Fire and drain ---------------------------------------------------------------------------

TEST_F(EnemigoDTest, ShootsAtItsVariantsIntervalAndIsDrainedEverySecondFromTenSeconds) {
    ready();
    hold_rotation();  // no B squadron sounding the same volley sound meanwhile
    without_ship();
    global.player = 4;
    // Both rounds have a single possible variant, 1 and 5, so the slowest and the fastest firing
    // are tested without depending on a draw.
    for (double ronda : {1.0, 81.0}) {
        auto* e = spawn(150, -100, ronda);
        const Variant& v = kVariants[int(e->CNT_Ronda) - 1];
        // Far more health than the drain can take in the run, so the craft cannot die and cut the
        // measurement short.
        e->vida = e->vida_MAX = 10000;
        long passed = -1;
        std::vector<long> shots, drains;
        // Long enough for a second shot even at the slowest: the line is passed in frame 17, the
        // first shot follows within 180 frames and the next within 600, so by frame 797. The craft
        // is also still in the level at the end, at y = 1245.5.
        for (long frame = 1; frame <= 1000; ++frame) {
            const long mark = newest_id();
            const double vida = e->vida;
            const int sounds = sounds_named("snd_enemigo_b_disparo");
            game->step();
            if (passed < 0 && e->control == 1) passed = frame;
            std::vector<Entity*> made;  // shots made where the craft stood before this frame's motion
            for (Entity* shot : made_since(mark, "NIVEL_Disparo"))
                if (shot->xstart == e->xprevious && shot->ystart == e->yprevious) made.push_back(shot);
            const int sounded = sounds_named("snd_enemigo_b_disparo") - sounds;
            ASSERT_EQ(int(made.size()), sounded) << "frame " << frame << ": one sound a shot";
            if (sounded) {
                ASSERT_EQ(sounded, 1);
                EXPECT_EQ(made[0]->depth, -5000);
                shots.push_back(frame);
            }
            if (e->vida != vida) {
                EXPECT_EQ(vida - e->vida, 4) << "ship 4 drains 4 a second";
                drains.push_back(frame);
            }
        }
        ASSERT_GT(passed, 0);
        ASSERT_GE(shots.size(), 2u) << "round " << ronda;
        EXPECT_GE(shots[0] - passed, 60) << "first shot 1 to 3 s after the line";
        EXPECT_LE(shots[0] - passed, 180);
        for (size_t i = 1; i < shots.size(); ++i) {
            EXPECT_GE(shots[i] - shots[i - 1], eng::frames(v.fire_min)) << "round " << ronda;
            EXPECT_LE(shots[i] - shots[i - 1], eng::frames(v.fire_max)) << "round " << ronda;
        }
        ASSERT_FALSE(drains.empty());
        EXPECT_EQ(drains[0] - passed, 600);
        for (size_t i = 1; i < drains.size(); ++i) EXPECT_EQ(drains[i] - drains[i - 1], 60);
        // The first drain comes in frame 17 + 600 = 617, and whole minutes of 60 frames fit (1000
        // - 617) / 60 = 6 times after it, which makes 7 drains.
        EXPECT_EQ(drains.size(), size_t((1000 - drains[0]) / 60 + 1));
        remove(e->id());
        game->step();
    }
}

// --- Death ------------------------------------------------------------------------------------

TEST_F(EnemigoDTest, OneBulletKillsARoundOneCraftWhichPaysInItsNextUpdate) {
    ready();
    global.shop_power = 1;
    auto* e = spawn(150, 300, 1);
    const long id = e->id();
    // 10 px below the craft, because it falls that far before the collision is tested.
    bullet_at(150, 310);
    game->step();
    // 1.25 - 1 leaves 0.25, and the next step still kills the craft. Death therefore does not wait
    // for health to reach zero.
    EXPECT_EQ(e->vida, 0.25);
    ASSERT_TRUE(alive(id)) << "death waits for its own update";
    // Score and position are saved while the craft can still be read; the explosions and the popup
    // must appear where it stood before its last update.
    const double score0 = global.score, ex = e->x, ey = e->y;
    const long mark = newest_id();
    game->step();
    EXPECT_FALSE(alive(id));
    EXPECT_EQ(made_since(mark, "EXPLOSION", ex, ey, 25).size(), 4u);
    auto popups = made_since(mark, "SCORE");
    ASSERT_EQ(popups.size(), 1u);
    EXPECT_EQ(popups[0]->x, ex);
    EXPECT_EQ(popups[0]->y, ey);
    // The reward grows with the square of the round: 5 points in round 1, 20 in round 2.
    EXPECT_EQ(global.score, score0 + global.ronda * global.ronda * 5);
}

TEST_F(EnemigoDTest, BelowTheLevelItGoesWithoutRewardBeforeItCanDie) {
    ready();
    struct Row {
        double y, vida;
        bool stays, pays;
    };
    // The level is 1280 high; the limit is 50 px below it, and comes before the death.
    const Row rows[] = {{1330, 5, true, false}, {1330, 0, false, true}, {1330.5, 5, false, false},
                        {1330.5, 0, false, false}};
    for (const Row& r : rows) {
        auto* e = spawn(150, r.y, 12);
        const long id = e->id();
        e->vida = r.vida;
        const long mark = newest_id();
        game->step();
        EXPECT_EQ(alive(id), r.stays) << "y " << r.y << " vida " << r.vida;
        EXPECT_EQ(made_since(mark, "SCORE").size(), r.pays ? 1u : 0u) << "y " << r.y << " vida " << r.vida;
        EXPECT_EQ(made_since(mark, "EXPLOSION", 150, r.y, 30).size(), r.pays ? 4u : 0u);
        remove(id);
        game->step();
    }
}

TEST_F(EnemigoDTest, RammingTheShipCostsAShieldAndTheCraftStillPays) {
    ready();
    global.CONSUMIBLES_ESCUDO = 2;
    // 10 px above the ship, so the first frame's fall brings the craft right onto it.
    auto* e = spawn(ship->x, ship->y - 10, 12);
    const long id = e->id();
    game->step();
    EXPECT_EQ(global.CONSUMIBLES_ESCUDO, 1);
    // The collision only empties the health. The death and its reward follow in the craft's next
    // update, as they do after a bullet.
    EXPECT_LE(e->vida, 0);
    const long mark = newest_id();
    game->step();
    EXPECT_FALSE(alive(id));
    EXPECT_EQ(made_since(mark, "SCORE").size(), 1u);
}

// --- Drawing ----------------------------------------------------------------------------------

TEST_F(EnemigoDTest, DrawsGlowThenTheTintedBodyAtThreeQuartersThenFlashAndBar) {
    ready(true);
    auto* e = spawn(300, 400, 45);
    // Round 45 allows all five variants, so the expected body and tint are looked up from the one
    // that was drawn.
    const Variant& v = kVariants[int(e->CNT_Ronda) - 1];
    game->step();
    // The step above already used the first draw pass, so counting starts at 2. Going on to 8
    // covers the wrap from the last body frame back to 0: 2, 3, 4, 5, 0, 1, 2.
    for (int k = 2; k <= 8; ++k) {
        auto log = drawn_turn(e);
        ASSERT_EQ(log.quads.size(), 2u);
        const DrawLog::Quad& glow = log.quads[0];
        EXPECT_EQ(glow.texture, texture("spr_ENEMIGO_C_Glow"));
        EXPECT_EQ(glow.frame, 0);
        EXPECT_EQ(glow.xscale, 1);
        EXPECT_EQ(glow.yscale, 1);
        EXPECT_EQ(glow.tint, kGreen);
        const DrawLog::Quad& body = log.quads[1];
        EXPECT_EQ(body.texture, texture(v.body));
        EXPECT_EQ(body.frame, k % 6) << "one frame a draw pass, over the body's six";
        EXPECT_EQ(body.xscale, 0.75f);
        EXPECT_EQ(body.yscale, 0.75f);
        EXPECT_EQ(body.angle, 0);
        EXPECT_EQ(body.tint, v.tint);
        EXPECT_EQ(body.alpha, 1);
        EXPECT_FALSE(body.white);
        for (const auto& q : log.quads) {
            EXPECT_FLOAT_EQ(q.x, float(e->x));
            EXPECT_FLOAT_EQ(q.y, float(e->y));
        }
        ASSERT_EQ(log.shapes.size(), 2u) << "the bar's back and its full fill";
        EXPECT_EQ(log.shapes[0].color, kBlack);
        EXPECT_FLOAT_EQ(log.shapes[0].left, float(e->x - 20));
        EXPECT_FLOAT_EQ(log.shapes[0].right, float(e->x + 20));
        EXPECT_FLOAT_EQ(log.shapes[0].top, float(e->y - 45));
        EXPECT_FLOAT_EQ(log.shapes[0].bottom, float(e->y - 40));
        EXPECT_EQ(log.shapes[1].color, kYellow);
    }
    // A hit: the body again as a white silhouette over it, then the bar, half empty in orange.
    global.shop_power = e->vida_MAX / 2;
    // Aimed at the place the craft reaches after this frame's fall. With the bullet's power set to
    // half the maximum health, one hit brings the bar to exactly one half.
    bullet_at(e->x, e->y + e->vspeed());
    game->step();
    // The hit sets 3 and the draw pass of the same step takes off 1. The pass recorded next still
    // shows the flash and leaves 1.
    ASSERT_EQ(e->colision, 2);
    auto log = drawn_turn(e);
    ASSERT_EQ(log.quads.size(), 3u);
    EXPECT_EQ(log.quads[0].tint, kRed) << "at half health";
    const DrawLog::Quad &body = log.quads[1], &flash = log.quads[2];
    EXPECT_TRUE(flash.white);
    EXPECT_EQ(flash.texture, body.texture);
    EXPECT_EQ(flash.frame, body.frame);
    EXPECT_EQ(flash.xscale, body.xscale);
    EXPECT_EQ(flash.x, body.x);
    EXPECT_EQ(flash.y, body.y);
    EXPECT_EQ(e->colision, 1);
    ASSERT_EQ(log.shapes.size(), 2u);
    // The full bar runs from x - 20 to x + 20. At half health the fill starts at x and keeps its
    // right end, so the bar empties from the left.
    EXPECT_FLOAT_EQ(log.shapes[1].left, float(e->x));
    EXPECT_FLOAT_EQ(log.shapes[1].right, float(e->x + 20));
}

// --- The wave in the level's rotation ---------------------------------------------------------

TEST_F(EnemigoDTest, TheFifthWaveIsDAndHoldsTheRotationUntilEveryCraftIsGone) {
    start_level();
    global.CONSUMIBLES_ESCUDO = 1000;  // keep the ship through the wave
    auto* nivel = first<NIVEL>("NIVEL");
    // The director as it stands after A, B, the boss and C: the next wave start is D.
    nivel->Aleatorio = 3;
    nivel->Boss = 2;
    // A wave generator still present would hold the rotation, so it is removed to let the director
    // start the next wave in the very next step.
    w().destroy_all("ENEMIGO_A_GENERADOR");
    const double ronda0 = global.ronda;
    const long mark = newest_id();
    game->step();
    const size_t made = crafts(mark).size();
    // The formation is drawn at random, so any of the sizes is accepted: 9 for formations 1, 3 and
    // 5, 10 for formation 2 and 11 for formation 4.
    EXPECT_TRUE(made == 9 || made == 10 || made == 11) << made;
    EXPECT_FALSE(w().exists("ENEMIGO_D_GENERADOR"));
    EXPECT_EQ(nivel->Aleatorio, 4);
    EXPECT_EQ(nivel->Boss, 3);
    EXPECT_EQ(global.ronda, ronda0 + 1);
    const char* waves[] = {"ENEMIGO_A_GENERADOR", "ENEMIGO_B_GENERADOR", "ENEMIGO_C_GENERADOR", "BOSS_A"};
    long frames = 0;
    while (w().exists("ENEMIGO_D")) {
        for (const char* k : waves) ASSERT_FALSE(w().exists(k)) << k << " while the D wave lasts";
        game->step();
        // Keeps the test from running forever if a craft never leaves the level.
        ASSERT_LT(++frames, 3000);
    }
    EXPECT_GT(frames, 120);
    // In the step that removes the last craft the director has not started anything yet; the boss
    // needs one more step.
    for (const char* k : waves) EXPECT_FALSE(w().exists(k)) << k;
    game->step();
    EXPECT_TRUE(w().exists("BOSS_A")) << "the boss comes as soon as the last craft is gone";
}
