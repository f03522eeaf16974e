// Enemy B and its squadron wave, driven in a running level: the variant by round, health, the
// row and its shared entry path, the stages that hand over to the round path, volleys, the ship
// drain, hits, drawing, dumps, and how the wave holds the level's rotation.
#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "one_game.h"
#include "enemies/enemigo_b/enemigo_b.h"
#include "enemies/enemy_common.h"
#include "engine/assets.h"
#include "enemy_fixture.h"
#include "level/nivel.h"

namespace {

// The design's table by variant: head, base health, volley offsets.
struct DesignVariant {
    // Name of the head sprite the variant must carry in spr_sprite, which the drawing test finds
    // painted last, over the two bodies.
    const char* head;
    // Health before scaling by the round: a member is made with base * (round + 1) / 5, so variant
    // 5 in round 41 has 60 * 42 / 5 = 504.
    double base;
    // Where each shot of one volley is made, relative to the enemy, with negative y above it. The
    // number of pairs is also the number of shots expected.
    std::vector<std::pair<int, int>> volley;
};
// Entry 0 is an empty filler so that CNT_Ronda, which runs from 1 to 5, indexes the table
// directly.
const DesignVariant kDesign[6] = {
    {},
    {"spr_ENEMIGO_B_01", 1, {{0, 0}}},
    {"spr_ENEMIGO_B_02", 5, {{0, 0}, {25, 0}}},
    {"spr_ENEMIGO_B_03", 15, {{-25, -25}, {0, 0}, {25, -25}}},
    {"spr_ENEMIGO_B_04", 30, {{-50, -25}, {-25, 0}, {0, 0}, {25, -25}}},
    {"spr_ENEMIGO_B_05", 60, {{-50, -50}, {-25, -25}, {0, 0}, {25, -25}, {50, -50}}},
};

struct Point {
    double x, y;
};

}  // namespace

// Fixture for the enemy B tests. Most of them call ready_b, make a lone enemy with member or a
// squadron with wave, and step the game by frames. The helpers predict or find what a frame does,
// so that tests can place bullets and match shots to the enemy that fired them.
class EnemigoBTest : public EnemyTest {
protected:
    // The level running and the ship at its post with shields to spare; its bullets do no
    // harm unless a test gives them power for a moment. The level starts no wave of its own
    // while a test makes B waves.
    void ready_b(uint64_t seed = 1, bool pixels = false) {
        // The fixture's ready takes these two in the opposite order to ready_b, so a call moved
        // from one to the other needs its arguments swapped.
        ready(pixels, seed);
        // Volleys land on the ship during long runs, and each hit may cost a shield, so the stock
        // has to outlast every test.
        global.CONSUMIBLES_ESCUDO = 1000;
        global.shop_power = 0;
        nivel = first<NIVEL>("NIVEL");
        hold_rotation();
    }
    // Whether enemy B's volley sound was started in the frame just run.
    bool volley_sound_now() {
        // The list of started sounds keeps entries from earlier frames, so a match needs this
        // frame's number as well as the name.
        for (const auto& s : w().audio().started())
            if (s.frame == game->frame() && s.name == "snd_enemigo_b_disparo") return true;
        return false;
    }
    // Makes one enemy without a generator, so it takes entry path 1. The round is set first
    // because the variant and the health are fixed at creation, and it stays set afterwards, which
    // later steps of the test then see.
    ENEMIGO_B* member(double x, double ronda) {
        global.ronda = ronda;
        return w().create<ENEMIGO_B>(x, -250, -500);
    }
    // The generator stands at x 450, the middle of the row it makes a second later at x 150 to
    // 750.
    ENEMIGO_B_GENERADOR* wave() { return w().create<ENEMIGO_B_GENERADOR>(450, -200, -5000); }
    // Takes a snapshot of the living members. The pointers are good only while those enemies live,
    // so tests that outlast a death keep the id instead. The squadron test also relies on the
    // order being left to right.
    std::vector<ENEMIGO_B*> members() {
        std::vector<ENEMIGO_B*> out;
        w().each("ENEMIGO_B", [&](Entity& e) { out.push_back(static_cast<ENEMIGO_B*>(&e)); });
        return out;
    }
    // Steps until the enemy is on its round path; returns the frame of that update.
    long until_round_path(ENEMIGO_B* e) {
        // Gives up after 600 frames, so an enemy that never arrives fails the expectation below
        // instead of hanging. An enemy already on its round path costs no step, and the current
        // frame is returned.
        for (int i = 0; i < 600 && e->control != ENEMIGO_B::kRound; ++i) game->step();
        EXPECT_EQ(e->control, ENEMIGO_B::kRound);
        return game->frame();
    }
    const eng::Path& path(const std::string& name) { return w().assets().path(name); }
    // Where the enemy will be after the next frame's motion: a relative path moves it by the
    // path's own displacement.
    Point after_motion(const ENEMIGO_B* e) {
        // Collisions see the enemy after it has moved, so a bullet has to be put where the enemy
        // is going to be. The answer is the current position plus the path's displacement over one
        // frame.
        const eng::Path* p = e->path();
        double from = e->path_position, speed = e->path_speed;
        // Before its first update the enemy has no path yet, but that update both starts the entry
        // and moves along it. The path and speed it is about to take are filled in here.
        if (e->control == ENEMIGO_B::kStartEntry) {
            p = &path(enemigo_b_entry_path(e->Path_Create));
            from = 0;
            speed = kEnemigoBEntrySpeed;
        }
        // An entry that has run out leaves no path, so the enemy is taken to stay where it is.
        if (!p) return {e->x, e->y};
        double x0, y0, x1, y1;
        p->at(from, x0, y0);
        // Speed is in pixels and the path position is a fraction of the length: at speed 30 on a
        // 600 pixel path one frame adds 0.05. The cap at 1 matches an entry, which stops at its
        // end.
        p->at(std::min(1.0, from + speed / p->length), x1, y1);
        return {e->x + x1 - x0, e->y + y1 - y0};
    }
    // Hazard shots made after `since` that belong to the enemy's last volley (at its position
    // before this frame's motion, moved down by one frame of their speed).
    std::vector<Entity*> volley_of(const ENEMIGO_B* e, long since) {
        std::vector<Entity*> out;
        // The widest volley reaches 50 px to the side and neighbours in the row are 150 px apart,
        // so a margin of 60 catches the enemy's own shots and none of its neighbour's. The height
        // margin of 90 leaves room for offsets up to 50 and one frame of fall, 14 px in round 30.
        for (Entity* s : made_since(since, "NIVEL_Disparo"))
            if (std::fabs(s->x - e->xprevious) <= 60 && std::fabs(s->y - e->yprevious) <= 90) out.push_back(s);
        return out;
    }

    // Set by ready_b and null until then. A test that starts the level another way has to find the
    // level object itself.
    NIVEL* nivel = nullptr;
};

// --- Variants and health ----------------------------------------------------------------------

TEST_F(EnemigoBTest, EachMemberDrawsItsVariantFromTheRoundsRange) {
    ready_b();
    struct Row {
        double ronda;
        int lo, hi;
    };
    // The rows sit on both sides of each change: the upper limit grows by one every ten rounds up
    // to 5, and from round 51 the lower limit follows until only variant 5 is left at 81.
    const Row rows[] = {{1, 1, 1},  {10, 1, 1},  {11, 1, 2},  {20, 1, 2},  {21, 1, 3},  {30, 1, 3},
                        {31, 1, 4}, {40, 1, 4},  {41, 1, 5},  {50, 1, 5},  {51, 2, 5},  {60, 2, 5},
                        {61, 3, 5}, {70, 3, 5},  {71, 4, 5},  {80, 4, 5},  {81, 5, 5},  {400, 5, 5}};
    for (const Row& r : rows) {
        std::set<int> seen;
        // Enough draws that a missing variant means a wrong range rather than bad luck: with five
        // equal chances, one given value stays away 150 times with odds of about 3 in 10^15.
        for (int n = 0; n < 150; ++n) {
            // A copy of the generator from before the creation, so the same draw can be repeated
            // here and compared with the variant the enemy got.
            eng::Random before = w().rng();
            auto* e = member(300, r.ronda);
            const int v = int(e->CNT_Ronda);
            seen.insert(v);
            ASSERT_GE(v, r.lo) << "round " << r.ronda;
            ASSERT_LE(v, r.hi) << "round " << r.ronda;
            // One uniform integer drawn in the range, or nothing where the range is one value.
            if (r.lo < r.hi) { EXPECT_EQ(before.irandom_range(r.lo, r.hi), v) << "round " << r.ronda; }
            // Equal next numbers show that creation used up exactly the one draw, or none at all
            // when the range is a single value. The right side draws from a copy too, so the check
            // does not disturb the world's own sequence.
            EXPECT_EQ(before.next(), eng::Random(w().rng()).next()) << "round " << r.ronda;
            ASSERT_TRUE(e->spr_sprite);
            EXPECT_EQ(e->spr_sprite->name, kDesign[v].head) << "round " << r.ronda;
            EXPECT_DOUBLE_EQ(e->vida, kDesign[v].base * (r.ronda + 1) / 5) << "round " << r.ronda;
            EXPECT_EQ(e->vida_MAX, e->vida);
            e->destroy();
        }
        EXPECT_EQ(int(seen.size()), r.hi - r.lo + 1) << "round " << r.ronda << ": every allowed variant comes";
        game->step();
    }
}

// Round 9 permits variant 1 only, so nothing here depends on the draw. The enemy is inspected
// before any step, while all its fields still hold their creation values.
TEST_F(EnemigoBTest, CreationStartsStillWithTheBodyAndItsTraits) {
    ready_b();
    auto* e = member(300, 9);
    EXPECT_EQ(e->control, 0);
    EXPECT_EQ(e->colision, 0);
    EXPECT_EQ(e->spr_index, 0);
    EXPECT_EQ(e->ENEMIGO_B_Angle_1, 0);
    EXPECT_EQ(e->ENEMIGO_B_Angle_2, 0);
    ASSERT_TRUE(e->sprite_index);
    EXPECT_EQ(e->sprite_index->name, "spr_ENEMIGO_B_Cuerpo");
    EXPECT_EQ(e->image_index, 0);
    EXPECT_EQ(e->Path_Create, 1) << "no generator: entry path 1";
    EXPECT_FALSE(e->on_path()) << "the entry starts in its first update";
    // The glow is the kind's trait, whoever makes it.
    auto* by_name = static_cast<Fighter*>(w().create_kind("ENEMIGO_B", 300, 400, -500));
    ASSERT_TRUE(by_name && by_name->glow);
    EXPECT_EQ(by_name->glow->name, "spr_ENEMIGO_B_Glow");
    EXPECT_EQ(by_name->reward, Reward::Score);
}

TEST_F(EnemigoBTest, HealthByVariantAndRoundAndWhoDiesAtOnce) {
    ready_b();
    struct Row {
        double ronda;
        int variant;
        double vida;
        bool dies_at_once;  // below 1 at creation: dies in its first update, paid
    };
    // Health below 1 is what kills: round 3 gives 1 * 4 / 5 = 0.8 and dies, while round 4 gives
    // exactly 1.0 and lives. The round 41 rows go through all five variants at one scale, 42 / 5 =
    // 8.4.
    const Row rows[] = {{1, 1, 0.4, true}, {3, 1, 0.8, true}, {4, 1, 1.0, false}, {10, 1, 2.2, false},
                        {81, 5, 984, false}, {41, 5, 504, false}, {41, 4, 252, false}, {41, 3, 126, false},
                        {41, 2, 42, false}, {41, 1, 8.4, false}, {55, 2, 56, false}};
    for (const Row& r : rows) {
        ENEMIGO_B* e = nullptr;
        // The variant is random, so enemies are made and thrown away until the wanted one comes.
        // In round 41 each has one chance in five, so 200 tries are ample.
        for (int n = 0; n < 200 && !e; ++n) {
            e = member(300, r.ronda);
            if (e->CNT_Ronda != r.variant) {
                e->destroy();
                e = nullptr;
            }
        }
        ASSERT_TRUE(e) << "round " << r.ronda << " variant " << r.variant;
        EXPECT_NEAR(e->vida, r.vida, 1e-9) << "round " << r.ronda << " variant " << r.variant;
        // Both are read before the step: the id because the enemy may be gone afterwards, the mark
        // so that only objects born in that step count as its reward and explosions.
        const long id = e->id(), mark = newest_id();
        const double score0 = global.score;
        game->step();
        EXPECT_EQ(!alive(id), r.dies_at_once) << "round " << r.ronda;
        // A distance of 0 asks for the score at the very spot of creation, which shows that the
        // enemy dies before its entry moves it.
        EXPECT_EQ(made_since(mark, "SCORE", 300, -250, 0).size(), r.dies_at_once ? 1u : 0u)
            << "round " << r.ronda << ": the reward where it was made";
        EXPECT_EQ(made_since(mark, "EXPLOSION", 300, -250, 25).size(), r.dies_at_once ? 4u : 0u);
        if (r.dies_at_once) { EXPECT_GT(global.score, score0); }
        remove(id);
        game->step();
    }
}

TEST_F(EnemigoBTest, RoundFourVariantOneDiesToOneBulletOfPowerOne) {
    ready_b();
    auto* e = member(150, 4);
    ASSERT_EQ(e->vida, 1.0);
    until_round_path(e);
    const long id = e->id();
    const Point p = after_motion(e);
    // Hits take health only below y 50, so the test makes sure the enemy will be there when the
    // bullet meets it.
    ASSERT_GT(p.y, 50);
    bullet_at(p.x, p.y);
    // The power is raised for this one step, so no other bullet of the ship's can do damage before
    // or after it.
    global.shop_power = 1;
    game->step();
    global.shop_power = 0;
    // The hit only lowers the health. The enemy survives this frame at 0 and is removed, with its
    // reward, by its next update.
    EXPECT_EQ(e->vida, 0);
    EXPECT_EQ(e->colision, 2);
    const long mark = newest_id();
    const double ex = e->x, ey = e->y;
    game->step();
    EXPECT_FALSE(alive(id));
    EXPECT_EQ(made_since(mark, "SCORE", ex, ey, 0).size(), 1u);
}

TEST_F(EnemigoBTest, BulletsWhileStillComingInFlashButDoNoDamage) {
    ready_b();
    struct Row {
        bool on_round_path;
        bool damaged;
    };
    const Row rows[] = {{false, false}, {true, true}};
    for (const Row& r : rows) {
        // Round 30 gives at least 1 * 31 / 5 = 6.2 health whatever the variant, so a hit of power
        // 2 cannot kill and the loss can be read off exactly.
        auto* e = member(150, 30);
        if (r.on_round_path) {
            until_round_path(e);
        } else {
            // Into the top of the screen, where bullets still fly, but not yet past y 50.
            while (after_motion(e).y <= -10) game->step();
        }
        // The entry covers at most 30 px a frame, so the first predicted y above -10 is at most
        // 20, still short of the line at 50 where damage begins.
        const Point p = after_motion(e);
        ASSERT_EQ(p.y > 50, r.damaged) << "the entry starts at y -250";
        const long bullet = bullet_at(p.x, p.y);
        global.shop_power = 2;
        game->step();
        global.shop_power = 0;
        EXPECT_FALSE(alive(bullet)) << "the bullet is used up all the same";
        EXPECT_EQ(e->vida, r.damaged ? e->vida_MAX - 2 : e->vida_MAX) << "at y " << e->y;
        EXPECT_EQ(e->colision, 2) << "set to 3 by the hit and counted down by this frame's draw pass";
        remove(e->id());
    }
}

// --- The squadron -----------------------------------------------------------------------------

// Wave after wave: five in one row, all on the generator's one entry path, each from its own
// start, so the row keeps its shape all along the entry and on the round path.
TEST_F(EnemigoBTest, SquadronFliesOneEntryPathInOneRow) {
    ready_b();
    // Health is at least 26 / 5 = 5.2 in this round, so every member lives through its first
    // update and the row can be counted.
    global.ronda = 25;
    std::set<int> paths;
    ENEMIGO_B_GENERADOR* gen = wave();
    // The entry path is a random choice of five, so many waves are needed before the set of seen
    // paths can be expected to hold them all.
    for (int round = 0; round < 25; ++round) {
        const long made = game->frame();
        // Stopping one frame short and then taking a single step pins the squadron to frame 60
        // exactly, not merely to about a second.
        run(59);
        EXPECT_FALSE(w().exists("ENEMIGO_B")) << "one second first";
        EXPECT_EQ(gen->Path_Create, 1) << "entry path 1 until the choice";
        game->step();
        std::vector<ENEMIGO_B*> row = members();
        ASSERT_EQ(row.size(), 5u);
        EXPECT_EQ(game->frame() - made, 60);
        const int k = int(gen->Path_Create);
        ASSERT_GE(k, 1);
        ASSERT_LE(k, 5);
        paths.insert(k);
        for (size_t i = 0; i < row.size(); ++i) {
            EXPECT_EQ(row[i]->xstart, 150 + 150 * double(i));
            EXPECT_EQ(row[i]->ystart, -250);
            EXPECT_EQ(row[i]->depth, -500);
            EXPECT_EQ(row[i]->Path_Create, k);
            ASSERT_TRUE(row[i]->path());
            EXPECT_EQ(row[i]->path()->name, "path_ENEMIGO_B_0" + std::to_string(k));
            // The path and speed are already set in the frame that made the row, so the members
            // get their first update in that same frame.
            EXPECT_EQ(row[i]->path_speed, 30);
        }
        // The row keeps its line, through the entry and well into the round path.
        for (int f = 0; f < 400 && row[0]->control != ENEMIGO_B::kRound; ++f) game->step();
        ASSERT_EQ(row[0]->control, ENEMIGO_B::kRound);
        for (int f = 0; f < 60; ++f) {
            // Each member is compared with the first instead of with fixed places, since the row
            // moves as one. Any difference in path, start or stage would show as a gap other than
            // 150 px per place.
            for (size_t i = 1; i < row.size(); ++i) {
                EXPECT_EQ(row[i]->control, row[0]->control);
                EXPECT_NEAR(row[i]->x - row[0]->x, 150 * double(i), 1e-6);
                EXPECT_NEAR(row[i]->y - row[0]->y, 0, 1e-6);
            }
            game->step();
        }
        // The next wave.
        for (ENEMIGO_B* e : row) e->destroy();
        // The members above and their generator are removed before the next wave, so the emptiness
        // check and the count of five see one squadron only.
        gen->destroy();
        gen = wave();
    }
    EXPECT_EQ(paths, (std::set<int>{1, 2, 3, 4, 5})) << "every entry path comes";
    EXPECT_FALSE(w().exists("ENEMIGO_B_DISPARO")) << "nothing makes the B shot";
}

// Follows one enemy along its whole route and compares it with positions worked out from the path
// data, since both paths are flown relative to where they begin.
TEST_F(EnemigoBTest, EntryHandsOverToTheRoundPathInOneUpdateFromWhereItEnded) {
    ready_b();
    auto* e = member(300, 9);
    game->step();
    EXPECT_EQ(e->control, ENEMIGO_B::kEntry);
    ASSERT_TRUE(e->path());
    const eng::Path& entry = path("path_ENEMIGO_B_01");
    EXPECT_EQ(e->path(), &entry);
    EXPECT_EQ(e->path_speed, 30);
    double ex0, ey0, ex1, ey1;
    entry.at(0, ex0, ey0);
    entry.at(30 / entry.length, ex1, ey1);
    EXPECT_NEAR(e->x, 300 + ex1 - ex0, 1e-6) << "relative to its own start";
    EXPECT_NEAR(e->y, -250 + ey1 - ey0, 1e-6);
    // The entry stops at its end; the stage changes in the next update.
    while (e->on_path()) {
        // Each pass moves the enemy one frame. The loop ends in the frame the entry runs out, with
        // the enemy at the path's end but its stage not yet changed, and the frame limit stops a
        // path that never ends.
        game->step();
        ASSERT_LT(game->frame(), 2000);
    }
    EXPECT_EQ(e->control, ENEMIGO_B::kEntry);
    entry.at(1, ex1, ey1);
    const Point end{300 + ex1 - ex0, -250 + ey1 - ey0};
    EXPECT_NEAR(e->x, end.x, 1e-6);
    EXPECT_NEAR(e->y, end.y, 1e-6);
    game->step();
    EXPECT_EQ(e->control, ENEMIGO_B::kRound) << "stages 2 to 4 in the same update";
    const eng::Path& round = path(enemigo_b_round_path(global.ronda));
    ASSERT_EQ(e->path(), &round);
    EXPECT_EQ(e->path_speed, 3);
    double rx0, ry0, rx1, ry1;
    round.at(0, rx0, ry0);
    round.at(3 / round.length, rx1, ry1);
    // The update that changes the stage also flies the first 3 px, so the expected place is the
    // entry's end plus one frame of the round path.
    EXPECT_NEAR(e->x, end.x + rx1 - rx0, 1e-6) << "the round path starts where the entry ended";
    EXPECT_NEAR(e->y, end.y + ry1 - ry0, 1e-6);
    // End action continue: past its end it is flown again, from where the enemy is.
    const int lap = int(std::ceil(round.length / 3));
    // Runs a little past one full lap. On a 1000 px path the lap is 334 frames, and with the step
    // already taken about 1020 px are flown, which leaves the position near 0.02. A path that
    // stopped at its end would not pass the check below.
    run(lap + 5);
    EXPECT_EQ(e->path(), &round);
    EXPECT_LT(e->path_position, 0.5);
}

TEST_F(EnemigoBTest, RoundPathComesFromTheRoundWhenTheEntryEnds) {
    ready_b();
    nivel->set_timer(NIVEL::kRoundTick, 600);  // no round tick in between
    struct Row {
        double ronda;
        const char* path;
    };
    // The path number is the remainder of the round divided by 6, plus 1: round 18 gives 0 and
    // path 01, round 17 gives 5 and path 06, round 10 gives 4 and path 05.
    const Row rows[] = {{6, "path_ENEMIGO_B_RONDA_01"},  {12, "path_ENEMIGO_B_RONDA_01"},
                        {18, "path_ENEMIGO_B_RONDA_01"}, {5, "path_ENEMIGO_B_RONDA_06"},
                        {11, "path_ENEMIGO_B_RONDA_06"}, {17, "path_ENEMIGO_B_RONDA_06"},
                        {1, "path_ENEMIGO_B_RONDA_02"},  {7, "path_ENEMIGO_B_RONDA_02"},
                        {3, "path_ENEMIGO_B_RONDA_04"},  {10, "path_ENEMIGO_B_RONDA_05"}};
    for (const Row& r : rows) {
        // Round 30 would itself give path 01, so the rows that expect another path prove that the
        // round is read at the end of the entry and not at creation.
        auto* e = member(150, 30);  // made in another round
        while (e->on_path() || e->control == ENEMIGO_B::kStartEntry) game->step();
        // The entry has run out but the stage has not changed yet, so this is the last moment at
        // which a new round still decides the path.
        global.ronda = r.ronda;
        game->step();
        ASSERT_TRUE(e->path()) << "round " << r.ronda;
        EXPECT_EQ(e->path()->name, r.path) << "round " << r.ronda;
        remove(e->id());
    }
}

// --- Volleys and the ship drain ----------------------------------------------------------------

TEST_F(EnemigoBTest, VolleysComeTwoToFiveSecondsAfterTheEntryThenEveryThreeToFive) {
    ready_b(3);
    global.ronda = 30;
    // Ship 9 drains nothing, so the members live through the 1200 frames and every gap between
    // volleys can be measured.
    global.player = 9;
    wave();
    run(60);
    std::vector<ENEMIGO_B*> row = members();
    ASSERT_EQ(row.size(), 5u);
    // One member is enough to time the entry, because the row flies the same path in step and all
    // five change stage in the same frame.
    const long entered = until_round_path(row[0]);
    std::map<ENEMIGO_B*, std::vector<long>> volleys;
    long mark = newest_id();
    // Even with the longest waits the volleys fall at 300, 600, 900 and 1200 frames, so each
    // member must reach the three asked for below.
    while (game->frame() < entered + 1200) {
        game->step();
        for (ENEMIGO_B* e : row) {
            std::vector<Entity*> shots = volley_of(e, mark);
            if (shots.empty()) continue;
            volleys[e].push_back(game->frame());
            EXPECT_EQ(shots.size(), kDesign[int(e->CNT_Ronda)].volley.size());
            EXPECT_TRUE(volley_sound_now());
        }
        // Moved forward every frame, so a volley is counted only in the frame that made it.
        mark = newest_id();
    }
    std::set<long> firsts;
    for (ENEMIGO_B* e : row) {
        const std::vector<long>& v = volleys[e];
        ASSERT_GE(v.size(), 3u);
        EXPECT_GE(v[0] - entered, 120) << "no sooner than 2 s after the entry";
        EXPECT_LE(v[0] - entered, 300) << "and by 5 s";
        firsts.insert(v[0]);
        for (size_t i = 1; i < v.size(); ++i) {
            EXPECT_GE(v[i] - v[i - 1], 180);
            EXPECT_LE(v[i] - v[i - 1], 300);
        }
    }
    EXPECT_GT(firsts.size(), 1u) << "each member draws its own";
    EXPECT_FALSE(w().exists("ENEMIGO_B_DISPARO"));
}

// Calls the fire timer by hand on an enemy that has not yet been updated, so each variant's
// pattern can be measured without waiting and with nothing moving.
TEST_F(EnemigoBTest, EachVariantsVolleyIsItsChevronOfHazardShotsWithTheSound) {
    ready_b();
    global.ronda = 20;
    for (int v = 1; v <= 5; ++v) {
        for (double sonidos : {1.0, 0.0}) {
            global.sonidos = sonidos;
            auto* e = member(300, 20);
            e->x = 400;
            e->y = 500;
            // Round 20 would draw only variants 1 and 2, so the variant is written in directly to
            // cover all five. The shot speed still follows the round: 8 + 20 / 5 = 12.
            e->CNT_Ronda = v;
            const long mark = newest_id();
            const size_t sounds0 = w().audio().started().size();
            e->timer(ENEMIGO_B::kFire);
            EXPECT_GE(e->alarm[ENEMIGO_B::kFire], 180) << "re-armed for 3 to 5 s";
            EXPECT_LE(e->alarm[ENEMIGO_B::kFire], 300);
            std::vector<std::pair<int, int>> offsets;
            for (Entity* s : made_since(mark, "NIVEL_Disparo")) {
                offsets.push_back({int(s->x - 400), int(s->y - 500)});
                EXPECT_EQ(s->depth, -5000);
                EXPECT_EQ(s->direction(), 270);
                EXPECT_DOUBLE_EQ(s->speed(), 8 + 20.0 / 5);
            }
            std::vector<std::pair<int, int>> design = kDesign[v].volley;
            // Both lists are sorted because the order in which the shots are made is of no
            // importance, only their places.
            std::sort(offsets.begin(), offsets.end());
            std::sort(design.begin(), design.end());
            EXPECT_EQ(offsets, design) << "variant " << v;
            const auto& started = w().audio().started();
            const bool played = started.size() > sounds0 && started.back().name == "snd_enemigo_b_disparo";
            EXPECT_EQ(played, sonidos == 1) << "variant " << v;
            if (played) { EXPECT_EQ(started.back().priority, 50); }
            remove(e->id());
            game->step();
        }
    }
}

// The drain first comes 10 s after the entry, then every second by the flown ship's number.
TEST_F(EnemigoBTest, ShipDrainFromTenSecondsAfterTheEntryEverySecond) {
    ready_b();
    global.player = 1;
    auto* e = member(150, 9);
    const long entered = until_round_path(e);
    // In round 9 the enemy has 2 health and would fall to the first drains. The larger figure
    // outlasts the 16 points taken in all.
    e->vida = 1000;
    std::vector<long> drains;
    double vida = e->vida;
    struct Row {
        double player, drained;
    };
    // Ships 1 to 8 take their own number and higher ones take nothing. The last row returns to a
    // draining ship after two that do not, which shows that the timer kept running meanwhile.
    const Row rows[] = {{1, 1}, {2, 2}, {8, 8}, {9, 0}, {12, 0}, {5, 5}};
    size_t row = 0;
    while (row < std::size(rows)) {
        global.player = rows[row].player;
        game->step();
        // Drain n is due 600 + 60 * n frames after the entry, so the six rows are checked at 600,
        // 660 and so on up to 900. In every other frame the health must stand still.
        if (game->frame() == entered + 600 + 60 * long(row)) {
            EXPECT_EQ(vida - e->vida, rows[row].drained) << "ship " << rows[row].player;
            ++row;
        } else {
            ASSERT_EQ(e->vida, vida) << "frame " << game->frame() - entered << " after the entry";
        }
        vida = e->vida;
    }
}

// 504 health at 8 a drain takes 63 drains. The first comes at 600 frames and the last 62 seconds
// later, at 600 + 62 * 60 = 4320.
TEST_F(EnemigoBTest, RoundFortyOneVariantFiveFallsToItsSixtyThirdDrainWithShipEight) {
    ready_b();
    global.player = 8;
    ENEMIGO_B* e = nullptr;
    while (!e) {
        e = member(150, 41);
        if (e->CNT_Ronda != 5) {
            e->destroy();
            e = nullptr;
        }
    }
    ASSERT_EQ(e->vida, 504);
    const long id = e->id();
    const long entered = until_round_path(e);
    long died = 0;
    long mark = newest_id();
    Point last{};
    while (!died && game->frame() < entered + 5000) {
        // The position is saved before each step because the enemy cannot be read once it is gone.
        // The score must lie exactly there, since the fatal drain takes effect before the enemy
        // moves again.
        last = {e->x, e->y};
        mark = newest_id();
        game->step();
        if (!alive(id)) died = game->frame();
    }
    EXPECT_EQ(died - entered, 600 + 62 * 60) << "72 s after the entry";
    EXPECT_EQ(made_since(mark, "SCORE", last.x, last.y, 0).size(), 1u) << "paid like any kill";
}

// The ship goes once the enemy is on its round path. The 300 frames cover the latest moment for a
// first volley and end well before a drain would be due at 600.
TEST_F(EnemigoBTest, WithoutAShipTheVolleysStillFallStraightDown) {
    ready_b();
    auto* e = member(300, 9);
    until_round_path(e);
    ship->destroy();
    int volleys = 0;
    for (int f = 0; f < 300; ++f) {
        const long mark = newest_id();
        game->step();
        std::vector<Entity*> shots = volley_of(e, mark);
        volleys += !shots.empty();
        for (Entity* s : shots) {
            EXPECT_EQ(s->direction(), 270);
            // A shot aimed sideways would already have moved in x during its first frame.
            EXPECT_EQ(s->x, s->xprevious) << "straight down";
        }
    }
    EXPECT_GE(volleys, 1);
}

// --- The wave ending ---------------------------------------------------------------------------

TEST_F(EnemigoBTest, WaveEndsWithinAQuarterSecondOfTheLastDeathNeverBeforeTwoSeconds) {
    ready_b();
    struct Row {
        double ronda;      // 2: the whole squadron dies in its first update
        long kill_at;      // frames after the generator; 0 none
        long one_left_at;  // the last member is killed this long after the others
    };
    // Together the rows cover deaths before the first check at 120 frames, deaths after it, and a
    // last member that outlives the rest by 37 or 200 frames. In round 2 the health is 3 / 5 =
    // 0.6, so nobody survives the first update.
    const Row rows[] = {{2, 0, 0}, {9, 61, 0}, {9, 300, 0}, {9, 200, 37}, {9, 400, 200}};
    for (const Row& r : rows) {
        global.ronda = r.ronda;
        auto* gen = wave();
        const long gen_id = gen->id();
        const long made = game->frame();
        long last_death = 0;
        while (alive(gen_id)) {
            const long t = game->frame() - made;
            std::vector<ENEMIGO_B*> row = members();
            // Health is set to 0 so that the members die in their own update like any kill. With
            // one_left_at set, the loop stops before the last member, which is dealt with later.
            if (r.kill_at && t == r.kill_at)
                for (size_t i = 0; i + (r.one_left_at ? 1 : 0) < row.size(); ++i) row[i]->vida = 0;
            if (r.one_left_at && t == r.kill_at + r.one_left_at && !row.empty()) row.back()->vida = 0;
            const bool any = w().exists("ENEMIGO_B");
            const long mark = newest_id();
            game->step();
            // The last member gone, or the whole squadron dead in the update that made it.
            const bool died_at_once = !made_since(mark, "SCORE", 450, -250, 300).empty();
            // A squadron that dies in the update that made it never shows between two steps, so
            // its scores serve as the sign. They lie between x 150 and 750, within 300 of the
            // centre at 450.
            if ((any || died_at_once) && !w().exists("ENEMIGO_B")) last_death = game->frame();
            ASSERT_LT(game->frame() - made, 2000);
        }
        const long gone = game->frame();
        // For the first second no member exists yet, so a wave that checked before 120 frames
        // could take itself for finished before its squadron came.
        EXPECT_GE(gone - made, 120) << "round " << r.ronda << ", kill at " << r.kill_at;
        if (last_death - made < 120) {
            EXPECT_EQ(gone - made, 120) << "the first check, 2 s after it was made";
        } else {
            EXPECT_LE(gone - last_death, 15) << "kill at " << r.kill_at;
        }
        // Keeps the test from passing on a wave that never made anyone, since last_death would
        // then still be 0.
        EXPECT_GT(last_death, made + 59) << "the squadron came";
    }
}

// --- Drawing and dumps -------------------------------------------------------------------------

TEST_F(EnemigoBTest, DrawsGlowTwoCounterTurningBodiesAndTheHeadThenFlashAndBar) {
    ready_b(1, true);
    auto* e = member(300, 10);  // variant 1, vida 2.2
    until_round_path(e);
    const double a1 = e->ENEMIGO_B_Angle_1, a2 = e->ENEMIGO_B_Angle_2, index = e->spr_index;
    EXPECT_EQ(a1, 5 * index) << "both turn 5 degrees a frame, one each way";
    EXPECT_EQ(a2, -5 * index);
    // Brings angles into 0 to 360, the form in which the log holds them: -50 becomes 310.
    auto norm = [](double a) { return std::fmod(std::fmod(a, 360.0) + 360.0, 360.0); };
    auto log = drawn_turn(e);
    ASSERT_EQ(log.quads.size(), 4u);
    // Refers into the log, so it must not be used once log is assigned again further down.
    const DrawLog::Quad& glow = log.quads[0];
    EXPECT_EQ(glow.texture, texture("spr_ENEMIGO_B_Glow"));
    EXPECT_EQ(glow.frame, 0);
    EXPECT_EQ(glow.angle, 0);
    EXPECT_EQ(glow.tint, kGreen);
    EXPECT_EQ(log.quads[1].texture, texture("spr_ENEMIGO_B_Cuerpo"));
    EXPECT_EQ(log.quads[2].texture, texture("spr_ENEMIGO_B_Cuerpo"));
    EXPECT_EQ(log.quads[1].frame, 0);
    EXPECT_EQ(log.quads[2].frame, 0);
    // The draw turns the bodies before painting them. With the index at 10 the stored angles are
    // 50 and -50, and the bodies appear at 55 and 305.
    EXPECT_DOUBLE_EQ(log.quads[1].angle, norm(a1 + 5));
    EXPECT_DOUBLE_EQ(log.quads[2].angle, norm(a2 - 5));
    EXPECT_EQ(log.quads[3].texture, texture("spr_ENEMIGO_B_01"));
    EXPECT_EQ(log.quads[3].frame, int(index + 1) % w().assets().sprite("spr_ENEMIGO_B_01").frames) << "the head at the advanced frame";
    EXPECT_EQ(log.quads[3].angle, 0);
    for (const auto& q : log.quads) {
        EXPECT_FLOAT_EQ(q.x, float(e->x));
        EXPECT_FLOAT_EQ(q.y, float(e->y));
        EXPECT_FALSE(q.white);
        EXPECT_EQ(q.alpha, 1);
        // The glow is recognised by its address, being the only layer that is tinted to show
        // health.
        if (&q != &glow) { EXPECT_EQ(q.tint, kWhite); }
    }
    // The health bar: 20 px either side, from 75 to 70 px above the enemy, full.
    ASSERT_EQ(log.shapes.size(), 2u);
    for (const auto& s : log.shapes) {
        EXPECT_FLOAT_EQ(s.left, float(e->x - 20));
        EXPECT_FLOAT_EQ(s.right, float(e->x + 20));
        EXPECT_FLOAT_EQ(s.top, float(e->y - 75));
        EXPECT_FLOAT_EQ(s.bottom, float(e->y - 70));
    }
    EXPECT_EQ(log.shapes[0].color, kBlack);
    EXPECT_EQ(log.shapes[1].color, kYellow);

    // Sets the enemy to 1.2 of 2.2 by hand. The bullet that follows has power 0, so it brings the
    // flash without changing that figure.
    e->vida = 1.2;
    const Point p = after_motion(e);
    bullet_at(p.x, p.y);
    game->step();
    ASSERT_EQ(e->colision, 2);
    log = drawn_turn(e);
    expect_white_copies(log, 1, 3);
    EXPECT_EQ(log.quads[0].tint, kYellow) << "hurt";
    EXPECT_EQ(e->colision, 1);
    ASSERT_EQ(log.shapes.size(), 2u);
    // 40 * 1.2 / 2.2 is about 21.8, so the yellow part starts about 1.8 px left of the enemy and
    // runs to the right edge.
    EXPECT_FLOAT_EQ(log.shapes[1].left, float(e->x + 20 - 40 * 1.2 / 2.2)) << "filled from the right";
}

TEST_F(EnemigoBTest, DumpNamesTheFieldsAndTheRoundPath) {
    ready_b();
    // Puts off the level's round tick, so the round is still 45 when the entry ends and the path
    // name below holds.
    nivel->set_timer(NIVEL::kRoundTick, 600);
    global.ronda = 45;
    auto* gen = wave();
    run(60);
    std::vector<ENEMIGO_B*> row = members();
    ASSERT_EQ(row.size(), 5u);
    until_round_path(row[2]);
    run(10);
    const nlohmann::json dump = dump_state(w());
    nlohmann::json enemy, wave_vars;
    for (auto& e : dump["entities"]) {
        // The dump is searched by position, since five entries share the kind. Members of the row
        // have the same y but differ in x.
        if (e["kind"] == "ENEMIGO_B" && e["x"] == row[2]->x && e["y"] == row[2]->y) enemy = e;
        if (e["kind"] == "ENEMIGO_B_GENERADOR") wave_vars = e["vars"];
    }
    ASSERT_FALSE(enemy.is_null());
    EXPECT_EQ(enemy["path"], enemigo_b_round_path(45));
    // The literal name checks the helper as well as the dump: 45 leaves 3 when divided by 6, which
    // gives path 04.
    EXPECT_EQ(enemy["path"], "path_ENEMIGO_B_RONDA_04");
    EXPECT_EQ(enemy["path_speed"], 3);
    EXPECT_DOUBLE_EQ(enemy["path_position"].get<double>(), row[2]->path_position);
    EXPECT_GT(enemy["path_position"].get<double>(), 0);
    const nlohmann::json& v = enemy["vars"];
    EXPECT_EQ(v["control"], 4);
    EXPECT_EQ(v["CNT_Ronda"], row[2]->CNT_Ronda);
    EXPECT_EQ(v["Path_Create"], gen->Path_Create);
    EXPECT_EQ(v["vida"], row[2]->vida);
    EXPECT_EQ(v["vida_MAX"], row[2]->vida_MAX);
    EXPECT_EQ(v["colision"], 0);
    EXPECT_EQ(v["spr_index"], row[2]->spr_index);
    EXPECT_EQ(v["spr_sprite"], kDesign[int(row[2]->CNT_Ronda)].head);
    EXPECT_EQ(v["ENEMIGO_B_Angle_1"], 5 * row[2]->spr_index);
    EXPECT_EQ(v["ENEMIGO_B_Angle_2"], -5 * row[2]->spr_index);
    ASSERT_FALSE(wave_vars.is_null());
    EXPECT_EQ(wave_vars["Path_Create"], gen->Path_Create);
}

// --- Enemy B's own shot ------------------------------------------------------------------------

TEST_F(EnemigoBTest, TheBShotFallsSpinningAndIsSpentOnTheShip) {
    ready_b();
    global.ronda = 15;
    auto* s = static_cast<EnemyShot*>(w().create_kind("ENEMIGO_B_DISPARO", 200, 100, -5000));
    ASSERT_TRUE(s);
    EXPECT_EQ(s->direction(), 270);
    EXPECT_DOUBLE_EQ(s->speed(), 8 + 15.0 / 5);
    game->step();
    // Angle_CNT decides which way the shot turns, so either sign is accepted as long as it agrees
    // with that field.
    EXPECT_EQ(s->image_angle, s->Angle_CNT == 0 ? 15 : -15);
    EXPECT_DOUBLE_EQ(s->y, 100 + 11);
    const double shields = global.CONSUMIBLES_ESCUDO;
    // Placed 11 px above the ship, exactly the distance it falls in one frame in round 15, so that
    // it is on the ship after a single step.
    auto* hit = w().create_kind("ENEMIGO_B_DISPARO", ship->x, ship->y - 11, -5000);
    const long id = hit->id();
    game->step();
    EXPECT_FALSE(alive(id));
    EXPECT_EQ(global.CONSUMIBLES_ESCUDO, shields - 1);
}

// --- In the level ------------------------------------------------------------------------------

TEST_F(EnemigoBTest, BWaveComesSecondAndHoldsTheRotationUntilEveryMemberIsDead) {
    // Starts the level without ready_b, which would hold the rotation that is being tested here.
    start_level();
    global.CONSUMIBLES_ESCUDO = 1000;
    global.shop_power = 0;
    global.player = 9;  // no drain: only deaths end the wave
    // Hides the fixture's member of the same name, which is still null in this test.
    auto* nivel = first<NIVEL>("NIVEL");
    while (w().exists("ENEMIGO_A_GENERADOR")) {
        EXPECT_FALSE(w().exists("ENEMIGO_B_GENERADOR"));
        game->step();
        ASSERT_LT(game->frame(), 2000);
    }
    EXPECT_TRUE(w().exists("ENEMIGO_B_GENERADOR")) << "in the frame the A wave's generator went";
    EXPECT_EQ(nivel->Aleatorio, 2);
    run(60);
    ASSERT_EQ(members().size(), 5u);
    run(60 * 30);
    EXPECT_TRUE(w().exists("ENEMIGO_B_GENERADOR")) << "held while the squadron lives";
    EXPECT_EQ(members().size(), 5u) << "no member leaves by itself";
    EXPECT_FALSE(w().exists("BOSS_A"));
    EXPECT_EQ(nivel->Aleatorio, 2);
    // Shot down one by one: the rotation waits for the last.
    for (ENEMIGO_B* e : members()) {
        // Runs before every kill, the last included, so the boss must stay away while even one
        // member lives. The 40 frames after each kill are more than the 15 the generator may take
        // to notice, which leaves time for the boss to come.
        EXPECT_FALSE(w().exists("BOSS_A"));
        e->vida = 0;
        run(40);
    }
    EXPECT_FALSE(w().exists("ENEMIGO_B"));
    EXPECT_FALSE(w().exists("ENEMIGO_B_GENERADOR"));
    EXPECT_TRUE(w().exists("BOSS_A")) << "the boss comes after A and B";
}
