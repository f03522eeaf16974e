// The digest a record keeps of the game state every second: the hash of the state dump as JSON
// (without what the window and the headless runner tell apart), so a record made before keeps
// matching, however the digest is worked out; and what a record proven leaves out (particles)
// leaves the game as it was.
#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <limits>
#include <string>

#include "app/replay.h"
#include "app/state_dump.h"
#include "core/game_object.h"
#include "game_fixture.h"
#include "temp_dir.h"

namespace {

uint64_t fnv1a(const std::string& text) {
    uint64_t h = 1469598103934665603ull;
    for (unsigned char c : text) h = (h ^ c) * 1099511628211ull;
    return h;
}

// The digest by its definition: taken from the dump itself.
StateDigest digest_of_dump(eng::World& w, bool paused) {
    nlohmann::json j = dump_state(w);
    for (const char* dropped : {"sounds", "opened_urls", "vibrations", "notices", "frame"}) j.erase(dropped);
    j["paused"] = paused;
    StateDigest d;
    d.hash = fnv1a(j.dump());
    d.room = j["room"].get<std::string>();
    d.game_frame = j["game_frame"].get<long>();
    d.paused = paused;
    for (auto& [name, value] : j["global"].items()) d.global[name] = value.dump();
    d.rest = uint32_t(fnv1a(j["camera"].dump() + j.value("ads", nlohmann::json()).dump()));
    for (auto& e : j["entities"]) d.entities.push_back({e["kind"].get<std::string>(), uint32_t(fnv1a(e.dump()))});
    return d;
}

void expect_same(const StateDigest& got, const StateDigest& want, const std::string& where) {
    EXPECT_EQ(got.room, want.room) << where;
    EXPECT_EQ(got.game_frame, want.game_frame) << where;
    EXPECT_EQ(got.paused, want.paused) << where;
    EXPECT_EQ(got.global, want.global) << where;
    EXPECT_EQ(got.rest, want.rest) << where;
    EXPECT_EQ(got.entities, want.entities) << where;
    EXPECT_EQ(got.hash, want.hash) << where;
}

// What the game's kinds never hold, but a variable may: names given twice, out of order, text
// to escape and text beyond ASCII, numbers that are no finite number, a negative zero.
struct DigestOddities : eng::Entity {
    static constexpr const char* Kind = "DigestOddities";
    void vars(eng::Vars& v) const override {
        v("zeta", 1.5);
        v("alpha", -0.0);
        v("alpha", 1e300);  // the later value of a name is the one kept
        v("both", 3.0);
        v("both", std::string("then text"));
        v("quoted", std::string("say \"hi\"\\ \t\n\x01 \x7f"));
        v("accents", std::string("ni\xc3\xb1o \xe2\x9c\x93"));
        v("nan", std::numeric_limits<double>::quiet_NaN());
        v("inf", -std::numeric_limits<double>::infinity());
        v("small", 5e-324);
        v("whole", 123456789012.0);
        v("a_b", 0.1);
        v("a", 0.30000000000000004);
    }
};

// Registered before any world is made, as the game registers its own.
[[maybe_unused]] const bool kTestKinds = (eng::register_kind<DigestOddities>(), true);

}  // namespace

class StateDigestTest : public GameTest {};

// Through every screen of a bot's run (the level, its waves, bosses, the end of a run, the
// menu), paused and not, the digest is the dump's.
TEST_F(StateDigestTest, IsTheDumpsHashThroughABotsRun) {
    start(room_NIVEL, false, 7);
    game->enable_autoplay();
    int checked = 0;
    for (int f = 1; f <= 4000; ++f) {
        game->step();
        if (f % 37 != 0) continue;
        const bool paused = f % 2 == 0;
        expect_same(digest_state(w(), paused), digest_of_dump(w(), paused), "frame " + std::to_string(f));
        ++checked;
        if (HasFailure()) break;
    }
    EXPECT_GT(checked, 100);
}

TEST_F(StateDigestTest, OddVariablesDigestAsTheDumpHoldsThem) {
    start_level();
    auto* odd = w().create<DigestOddities>(-12.75, 1e-7, -3);
    odd->motion_set(33.3, 2.5);
    odd->image_index = 2.0 / 3;
    const StateDigest plain = digest_state(w(), false);
    expect_same(plain, digest_of_dump(w(), false), "still");
    odd->path_start(w().assets().path("path_BOSS_A_01"), 4, eng::PathEnd::Restart, true);
    game->step();
    ASSERT_TRUE(odd->on_path());
    expect_same(digest_state(w(), true), digest_of_dump(w(), true), "on a path");
}

// A world without the advertising stand-in has none in its digest.
TEST(StateDigest, AWorldWithoutAdvertisingDigestsAsItsDump) {
    eng::Assets assets;
    eng::World world(assets, {});
    Game game;
    world.set_game(&game);
    world.add_room({"room_DIGEST", eng::kScreenW, eng::kScreenH, {}});
    world.start("room_DIGEST");
    world.create<DigestOddities>(1, 2, 3);
    world.camera.x = -0.5;
    world.frame(false);
    expect_same(digest_state(world, false), digest_of_dump(world, false), "bare");
}

// The particles are only seen: a game that makes none (as a record is proven) is the same game,
// digest for digest, as one that makes them.
TEST(StateDigest, AGameWithoutParticlesIsTheSameGame) {
    std::vector<StateDigest> digests[2];
    size_t most_particles[2] = {0, 0};
    for (int made = 0; made < 2; ++made) {
        TempDir folder;
        SessionConfig c;
        c.data_dir = folder.path.string();
        c.first_room = room_NIVEL;
        c.seed = 11;
        c.particles = made == 1;
        Session s(c);
        s.enable_autoplay();
        for (int f = 1; f <= 2400; ++f) {
            s.step();
            most_particles[made] = std::max(most_particles[made], s.world().particle_count());
            if (f % 60 == 0) digests[made].push_back(digest_state(s.world(), s.pause().paused()));
        }
    }
    EXPECT_EQ(most_particles[0], 0u) << "none made";
    EXPECT_GT(most_particles[1], 100u) << "a run with them makes many";
    ASSERT_EQ(digests[0].size(), digests[1].size());
    for (size_t i = 0; i < digests[0].size(); ++i)
        expect_same(digests[0][i], digests[1][i], "second " + std::to_string(i + 1));
}
