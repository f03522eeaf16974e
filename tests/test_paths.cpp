// The flight paths in the real asset manifest, flown by the engine's own path following:
// enemy B's squadron entries and round loops, and the boss's patrol loops.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "app/session.h"
#include "engine/assets.h"
#include "engine/world.h"

namespace {

// Has no movement code of its own, so whatever a flight measures comes from path following alone.
struct Flier : eng::Entity {
    static constexpr const char* Kind = "Flier";
};
// Registered before any world is made, as the game registers its own.
[[maybe_unused]] const bool kTestKinds = (eng::register_kind<Flier>(), true);

// The manifest is loaded once, on the first call, and shared by all tests. The reference stays
// good until the program ends, so worlds and paths may keep using it.
const eng::Assets& real_assets() {
    static const eng::Assets assets = [] {
        eng::Assets a;
        a.load(default_asset_dir(), nullptr, nullptr);
        return a;
    }();
    return assets;
}

// Pads with zeros: stem "path_BOSS_A_" and 3 give "path_BOSS_A_03". The max with 0 matters when
// the number has more digits than asked for: a negative count would turn into a huge size_t.
std::string numbered(const std::string& stem, int i, int digits = 2) {
    std::string n = std::to_string(i);
    return stem + std::string(size_t(std::max(0, digits - int(n.size()))), '0') + n;
}

// The squadron: five members in a row above the level.
constexpr double kSquadY = -250;
const double kSquadX[] = {150, 300, 450, 600, 750};
constexpr double kEntrySpeed = 30, kRoundSpeed = 3;
constexpr double kBossX = 450, kBossY = 200;

// Everything a flight covered, frame by frame.
struct Flight {
    // The box around the flight, start point included. An entry's ymin is therefore at most
    // kSquadY, above the level.
    double xmin, xmax, ymin, ymax;
    double x, y;  // where it was left
    long frames = 0;
    bool finished = false;
};

class PathTest : public ::testing::Test {
protected:
    // Runs before each test, so no test inherits fliers from another. The room has to be added
    // before it can be started by name.
    void SetUp() override {
        world = std::make_unique<eng::World>(real_assets(), eng::Services{}, 1);
        world->add_room({"room_level", 900, 1280, nullptr});
        world->start("room_level");
    }
    // Puts a flier at (x, y) on the path, relative, and steps frames until it leaves
    // the path or max_frames have passed.
    Flight fly(const std::string& name, double x, double y, double speed, eng::PathEnd end,
               long max_frames) {
        auto* e = world->create<Flier>(x, y, 0);
        e->path_start(real_assets().path(name), speed, end, true);
        Flight f{x, x, y, y, x, y};
        // With PathEnd::Stop the flier can leave the path by itself. With PathEnd::Continue the
        // frame limit is what ends the flight, and finished stays false.
        while (f.frames < max_frames && e->on_path()) {
            world->frame(false);
            ++f.frames;
            f.xmin = std::min(f.xmin, e->x);
            f.xmax = std::max(f.xmax, e->x);
            f.ymin = std::min(f.ymin, e->y);
            f.ymax = std::max(f.ymax, e->y);
        }
        f.finished = !e->on_path();
        f.x = e->x;
        f.y = e->y;
        // The position is copied out first, since e is not to be read after this. The frame that
        // follows is not counted in f.frames.
        e->destroy();
        world->frame(false);
        return f;
    }
    // Frames for `loops` flights round a closed path, stopping just short of the last end.
    static long loop_frames(const std::string& name, double speed, int loops) {
        // Rounding down leaves less than one frame's step to fly: 3 loops of length 1001 at speed
        // 8 give 375 frames, 3000 of 3003 px. The loop tests rely on this when they allow a
        // distance of one step from the start.
        return long(std::floor(loops * real_assets().path(name).length / speed));
    }
    // Where each entry path leaves each member.
    std::vector<std::pair<double, double>> entry_ends() {
        // Five paths times five starting places give 25 ends, ordered by path and then by x.
        std::vector<std::pair<double, double>> ends;
        for (int i = 1; i <= 5; ++i)
            for (double sx : kSquadX) {
                Flight f = fly(numbered("path_ENEMIGO_B_", i), sx, kSquadY, kEntrySpeed,
                               eng::PathEnd::Stop, 1000);
                ends.emplace_back(f.x, f.y);
            }
        return ends;
    }
    std::unique_ptr<eng::World> world;
};

TEST_F(PathTest, EveryPathIsThereOpenOrClosedFinelySampledAndWithoutCorners) {
    struct Family {
        std::string stem;
        int count;
        bool closed;
    };
    const Family families[] = {
        {"path_ENEMIGO_B_", 5, false},
        {"path_ENEMIGO_B_RONDA_", 6, true},
        {"path_BOSS_A_", 9, true},
    };
    for (const Family& fam : families)
        for (int i = 1; i <= fam.count; ++i) {
            const std::string name = numbered(fam.stem, i);
            const eng::Path& p = real_assets().path(name);
            EXPECT_EQ(p.closed, fam.closed) << name;
            const size_t n = p.points.size();
            ASSERT_GE(n, 3u) << name;
            // A closed path has one segment more, the join from its last point back to its first.
            const size_t segs = p.closed ? n : n - 1;
            double worst_gap = 0, worst_turn = 0;
            for (size_t k = 0; k < segs; ++k) {
                const auto& a = p.points[k];
                const auto& b = p.points[(k + 1) % n];
                worst_gap = std::max(worst_gap, std::hypot(b.x - a.x, b.y - a.y));
                // The last segment of an open path has no successor to turn into. Its gap has
                // already been measured above.
                if (!p.closed && k + 2 >= n) continue;
                const auto& c = p.points[(k + 2) % n];
                const double h1 = std::atan2(b.y - a.y, b.x - a.x);
                const double h2 = std::atan2(c.y - b.y, c.x - b.x);
                // The remainder brings the difference into -pi to pi, so headings of 179 and -179
                // degrees count as a turn of 2, not 358.
                double turn = std::fabs(std::remainder(h2 - h1, 2 * M_PI)) * 180 / M_PI;
                worst_turn = std::max(worst_turn, turn);
            }
            EXPECT_LE(worst_gap, 4.0) << name;
            EXPECT_LE(worst_turn, 6.0) << name << (p.closed ? " (closed: the join counts)" : "");
            EXPECT_DOUBLE_EQ(p.points.front().speed, 100) << name;
        }
}

TEST_F(PathTest, EntriesBringAllFiveMembersIntoTheUpperHalfWithoutLeavingTheLevel) {
    for (int i = 1; i <= 5; ++i) {
        const std::string name = numbered("path_ENEMIGO_B_", i);
        for (double sx : kSquadX) {
            Flight f = fly(name, sx, kSquadY, kEntrySpeed, eng::PathEnd::Stop, 1000);
            SCOPED_TRACE(name + " from x " + std::to_string(int(sx)));
            EXPECT_TRUE(f.finished);
            EXPECT_GE(f.xmin, 40);
            EXPECT_LE(f.xmax, 860);
            // Only the final height is checked, because the flight starts above the level.
            EXPECT_GE(f.y, 200);
            EXPECT_LE(f.y, 400);
            // flown at speed, the entry takes as many frames as its length asks
            EXPECT_NEAR(double(f.frames), real_assets().path(name).length / kEntrySpeed, 1.0);
        }
    }
}

TEST_F(PathTest, RoundsKeepEveryMemberInsideForThreeLoopsAndComeBackToTheStart) {
    const auto ends = entry_ends();
    // With an empty list the loops below would check nothing and still pass.
    ASSERT_EQ(ends.size(), 25u);
    for (int i = 1; i <= 6; ++i) {
        const std::string name = numbered("path_ENEMIGO_B_RONDA_", i);
        const long frames = loop_frames(name, kRoundSpeed, 3);
        // Each round is flown from each place an entry can end, 25 flights per round.
        for (auto [ex, ey] : ends) {
            Flight f = fly(name, ex, ey, kRoundSpeed, eng::PathEnd::Continue, frames);
            SCOPED_TRACE(name + " from (" + std::to_string(int(ex)) + ", " +
                         std::to_string(int(ey)) + ")");
            EXPECT_FALSE(f.finished) << "a round goes on for ever";
            EXPECT_GE(f.xmin, 40);
            EXPECT_LE(f.xmax, 860);
            EXPECT_GE(f.ymin, 50);
            EXPECT_LE(f.ymax, 700);
            EXPECT_LE(std::hypot(f.x - ex, f.y - ey), kRoundSpeed + 1e-6)
                << "three loops end where they began";
        }
    }
}

TEST_F(PathTest, BossLoopsKeepTheBossInTheUpperPartAtEverySpeedAndGrow) {
    double previous_width = 0;
    for (int i = 1; i <= 9; ++i) {
        const std::string name = numbered("path_BOSS_A_", i);
        for (double speed : {1.2, 8.0}) {
            Flight f = fly(name, kBossX, kBossY, speed, eng::PathEnd::Continue,
                           loop_frames(name, speed, 3));
            SCOPED_TRACE(name + " at " + std::to_string(speed));
            // These limits allow x from 170 to 730, which leaves the 150 px half-wings 20 px from
            // either side of the level.
            EXPECT_GE(f.xmin, kBossX - 280);
            EXPECT_LE(f.xmax, kBossX + 280);
            EXPECT_GE(f.ymin, kBossY - 90);
            EXPECT_LE(f.ymax, kBossY + 230);
            // the wings (300 px across) stay inside the level too
            EXPECT_GE(f.xmin - 150, 0);
            EXPECT_LE(f.xmax + 150, 900);
            EXPECT_LE(std::hypot(f.x - kBossX, f.y - kBossY), speed + 1e-6);
            // Widths are compared at one speed, so that each path is measured against the path
            // before it and not against itself.
            if (speed == 8.0) {
                // A loop may be up to 5 per cent narrower than the one before: after 400 px, 380
                // still passes. The first is compared with 0.
                EXPECT_GE(f.xmax - f.xmin, previous_width * 0.95) << "later loops are no smaller";
                previous_width = f.xmax - f.xmin;
            }
        }
    }
}

}  // namespace
