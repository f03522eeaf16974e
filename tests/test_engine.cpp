// The runtime's own rules, on a bare world with sprites made in code.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <regex>
#include <string>
#include <vector>

#include "engine/datetime.h"
#include "engine/message.h"
#include "draw_log.h"
#include "engine/world.h"
#include "platform/headless/headless.h"
#include "temp_dir.h"

using eng::Entity;
using eng::World;

namespace {

// Shared by the test entities, which append a line for each callback that logs. Tests compare the
// whole vector, so it pins both which callbacks ran and their order. Tests clear it between frames
// to look at one frame alone.
std::vector<std::string> g_log;

// Turns the world's calls into text such as "a.timer3" or "a.step". The name tells two probes
// apart, so the order across entities can be checked as well as the order within one.
struct Probe : Entity {
    static constexpr const char* Kind = "Probe";
    std::string name;
    explicit Probe(std::string n = "p") : name(std::move(n)) {}
    void timer(int i) override { g_log.push_back(name + ".timer" + std::to_string(i)); }
    void step() override { g_log.push_back(name + ".step"); }
    void animate() override { g_log.push_back(name + ".animate"); }
    void draw() const override { g_log.push_back(name + ".draw"); }
};

// Overrides nothing, so motion, path and mask tests see only what the base entity does. Its size
// comes from the sprite a test gives it, not from this type.
struct Box20 : Entity {
    static constexpr const char* Kind = "Box20";
};

struct Bullet : Entity {
    static constexpr const char* Kind = "Bullet";
};

// Takes a hit from every bullet it touches; each bullet is used up by the first one it hits.
struct Target : Entity {
    static constexpr const char* Kind = "Target";
    int hits = 0;
    // The kind is given by name, so it must match Bullet::Kind exactly.
    void create() override { collide_with({"Bullet"}); }
    void collision(Entity& other) override {
        ++hits;
        // The bullet is destroyed inside the callback, so a second target overlapping it in the
        // same frame must find it already gone.
        other.destroy();
    }
};

struct Rearm : Entity {
    static constexpr const char* Kind = "Rearm";
    std::vector<long> fired;
    // Half a second is 30 frames at 60 frames a second, so the first firing is expected on frame
    // 30.
    void create() override { set_timer(0, 0.5); }
    void timer(int) override {
        fired.push_back(world().frame_number());
        // A timer that has fired is off, so without this line it would fire once only. The new
        // count starts from the frame of the firing: 30, then 30 + 30 = 60.
        set_timer(0, 0.5);
    }
};

// Timer 0 arms timer 1, as a wave generator does after its last enemy.
struct Chain : Entity {
    static constexpr const char* Kind = "Chain";
    std::vector<long> fired;
    void create() override { set_timer_frames(0, 5); }
    void timer(int i) override {
        fired.push_back(world().frame_number());
        // The index check keeps timer 1 from arming itself again, which would add a further firing
        // 15 frames after each one.
        if (i == 0) set_timer_frames(1, 15);
    }
};

struct Killer : Entity {
    static constexpr const char* Kind = "Killer";
    void step() override {
        // Runs while the world is in the middle of stepping its entities, so the destroyed ones
        // include one already stepped and one still waiting for its turn.
        world().destroy_all("Probe");
        destroy();
        // Both queries are made before step() returns, so they show what a destroyed entity looks
        // like at once, not after the frame has tidied up.
        g_log.push_back(world().exists("Probe") ? "probe seen" : "probe gone");
        g_log.push_back(world().exists("Killer") ? "self seen" : "self gone");
    }
};

struct Leaver : Entity {
    static constexpr const char* Kind = "Leaver";
    // Asked for in the middle of a frame: entities created after this one still have their step to
    // come when the room change is requested.
    void step() override { world().goto_room("room_b"); }
};

// Registered before any world is made, as the game registers its own.
[[maybe_unused]] const bool kTestKinds =
    (eng::register_kind<Probe>(), eng::register_kind<Box20>(), eng::register_kind<Bullet>(),
     eng::register_kind<Target>(), eng::register_kind<Rearm>(), eng::register_kind<Chain>(),
     eng::register_kind<Killer>(), eng::register_kind<Leaver>(), true);

class EngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The log is global and outlives each fixture object, so lines from an earlier test would
        // otherwise remain in it.
        g_log.clear();
        // Kinds asked for by name before any of them is made.
        eng::register_kind<Bullet>();
        eng::Sprite s;
        s.name = "spr_box";
        s.width = s.height = 20;
        // With the origin in the middle, the 20 px mask reaches 10 px to each side of the entity's
        // position. The distances in the collision and mask tests are worked out from this.
        s.xorigin = s.yorigin = 10;
        s.mask.w = s.mask.h = 20;
        // The address is kept while another sprite is added below, so adding a sprite must not
        // move those already stored.
        box = &assets.add_sprite(s);
        // Copied after the box is complete, so the circle has the same size and origin and differs
        // in name and mask alone.
        eng::Sprite c = s;
        c.name = "spr_circle";
        c.mask.shape = eng::Mask::Circle;
        // Centre and radius are in the sprite's own pixels. The centre (10, 10) is also the
        // origin, so the circle lies around the entity's position.
        c.mask.cx = c.mask.cy = c.mask.r = 10;
        circle = &assets.add_sprite(c);
        // The services are left empty, so this world has no renderer. One row of the draw pass
        // test depends on that.
        world = std::make_unique<World>(assets, eng::Services{}, 7);
        world->add_room({"room_a", 720, 1280, nullptr});
        world->add_room({"room_b", 720, 1280, nullptr});
        world->start("room_a");
    }
    void frames(int n) {
        // Passing false asks for no rendering, so logs made through this helper hold steps, timers
        // and animates but no draws.
        for (int i = 0; i < n; ++i) world->frame(false);
    }
    eng::Assets assets;
    const eng::Sprite* box = nullptr;
    const eng::Sprite* circle = nullptr;
    // Declared after the assets and so destroyed before them: its entities can refer to sprites
    // and paths held there.
    std::unique_ptr<World> world;
};

TEST_F(EngineTest, TimersFireOnTheirFrameBeforeEveryUpdateInIndexOrder) {
    auto* a = world->create<Probe>(0, 0, 0, "a");
    auto* b = world->create<Probe>(0, 0, 0, "b");
    // Timer 3 is armed before timer 1, both due on frame 2, so the order in which they fire shows
    // that the index decides and not the order of arming.
    a->set_timer_frames(3, 2);
    a->set_timer_frames(1, 2);
    // Due on frame 1 and owned by the entity created second: its timer must still come before a's
    // step, which shows that timers run as a pass of their own ahead of the steps.
    b->set_timer_frames(0, 1);
    frames(1);
    EXPECT_EQ(g_log, (std::vector<std::string>{"b.timer0", "a.step", "b.step", "a.animate", "b.animate"}));
    g_log.clear();
    frames(1);
    EXPECT_EQ(g_log, (std::vector<std::string>{"a.timer1", "a.timer3", "a.step", "b.step", "a.animate", "b.animate"}));
    EXPECT_EQ(a->alarm[1], -1) << "a fired timer is off until re-armed";
}

TEST_F(EngineTest, TimerInSecondsCountsFramesAtTheTickRate) {
    auto* r = world->create<Rearm>(0, 0, 0);
    frames(100);
    // After the firing on frame 90 the next is due on frame 120, beyond the 100 frames run.
    EXPECT_EQ(r->fired, (std::vector<long>{30, 60, 90}));
}

TEST_F(EngineTest, ATimerArmedByAnotherStartsCountingOnTheNextFrame) {
    auto* c = world->create<Chain>(0, 0, 0);
    frames(30);
    // Timer 0 fires on frame 5 and arms timer 1 with 15. Timer 1 comes later in the same frame's
    // index order, so counting it down at once would give 19. The expected 20 means that its first
    // count falls on frame 6.
    EXPECT_EQ(c->fired, (std::vector<long>{5, 20}));
}

TEST_F(EngineTest, DestroyDuringIterationIsSafeAndImmediateForQueries) {
    // One probe on each side of the killer in creation order: this one has stepped by the time it
    // is destroyed, the other has not and must never log a step.
    world->create<Probe>(0, 0, 0, "before");
    world->create<Killer>(0, 0, 0);
    world->create<Probe>(0, 0, 0, "after");
    frames(1);
    EXPECT_EQ(g_log, (std::vector<std::string>{"before.step", "probe gone", "self gone"}))
        << "destroyed entities neither update nor animate in the rest of the frame";
    // The destroyed entities are not just hidden from queries: by the end of the frame they no
    // longer count.
    EXPECT_EQ(world->entity_count(), 0u);
}

TEST_F(EngineTest, ScreenChangeTakesEffectAtTheEndOfTheFrameAndKeepsPersistentOnes) {
    // Adding a room under a name already in use replaces the one from the fixture. The width of
    // 900 and the entity made on entry show that the new definition is the one entered.
    world->add_room({"room_b", 900, 1280, [](World& w) { w.create<Probe>(0, 0, 0, "fresh"); }});
    // Created first, so its request to leave comes before the steps of the two probes, and their
    // lines in the log show that the frame was not cut short.
    world->create<Leaver>(0, 0, 0);
    auto* keeper = world->create<Probe>(0, 0, 0, "keeper");
    keeper->persistent = true;
    world->create<Probe>(0, 0, 0, "local");
    // A value other than the start position, so that the reset to 0 on entering the new room can
    // be seen.
    world->camera.x = 50;
    frames(1);
    EXPECT_EQ(g_log, (std::vector<std::string>{"keeper.step", "local.step", "keeper.animate", "local.animate"}))
        << "the whole frame still runs in the old screen";
    EXPECT_EQ(world->room(), "room_b");
    EXPECT_EQ(world->room_width(), 900);
    EXPECT_EQ(world->camera.x, 0);
    // The two are the keeper, carried over, and "fresh", made by the room. "local" was not
    // persistent and went with the old room.
    EXPECT_EQ(world->count("Probe"), 2);
    EXPECT_FALSE(world->exists("Leaver"));
    g_log.clear();
    frames(1);
    // The keeper keeps its earlier place in creation order, ahead of what the new room makes.
    EXPECT_EQ(g_log, (std::vector<std::string>{"keeper.step", "fresh.step", "keeper.animate", "fresh.animate"}));
}

TEST_F(EngineTest, RestartCreatesTheScreenAnewAndKeepsPersistentOnes) {
    int entered = 0;
    // Counts entries through a reference to the test's local variable, so the room may be entered
    // only while this test body runs.
    world->add_room({"room_c", 720, 1280, [&entered](World& w) {
                         ++entered;
                         w.create<Probe>(0, 0, 0, "own");
                     }});
    world->start("room_c");
    auto* keeper = world->create<Probe>(0, 0, 0, "keeper");
    keeper->persistent = true;
    // The room makes its own probe on entry, before the keeper exists, so the first probe here is
    // the room's.
    Entity* own = world->first("Probe");
    world->restart_room();
    frames(1);
    // Once for start() and once for the restart: a restart runs the room's creation callback
    // again.
    EXPECT_EQ(entered, 2);
    EXPECT_EQ(world->count("Probe"), 2);
    EXPECT_NE(world->first("Probe"), own) << "the screen's own entity is a new one";
    // Looked up by id, the keeper is still the same object at the same address, neither copied nor
    // made anew.
    EXPECT_EQ(world->find(keeper->id()), keeper);
}

TEST_F(EngineTest, MotionKeepsSpeedDirectionAndComponentsInStep) {
    auto* e = world->create<Box20>(100, 100, 0);
    e->motion_set(90, 10);
    // In doubles the cosine of 90 degrees is about 6e-17, not 0, and this comparison allows a
    // difference of only a few units in the last place. It passes only when the component along
    // the other axis comes out as zero.
    EXPECT_DOUBLE_EQ(e->hspeed(), 0);
    EXPECT_DOUBLE_EQ(e->vspeed(), -10) << "90 degrees is straight up, y grows downward";
    // Changes one component and leaves the vertical one at -10. Speed and direction must then be
    // worked out anew: the root of 100 + 100, and 45 degrees.
    e->set_hspeed(10);
    EXPECT_NEAR(e->speed(), std::sqrt(200.0), 1e-12);
    EXPECT_NEAR(e->direction(), 45, 1e-12);
    e->set_speed(0);
    EXPECT_NEAR(e->direction(), 45, 1e-12) << "a stop keeps the heading";
    // With both components at zero the heading can't be recovered from them, so it has to be
    // stored. Speed 2 at 45 degrees gives a horizontal part of 2 * cos 45, which is the root of 2.
    e->set_speed(2);
    EXPECT_NEAR(e->hspeed(), std::sqrt(2.0), 1e-12);
    e->set_vspeed(-20);
    e->set_hspeed(0);
    EXPECT_DOUBLE_EQ(e->direction(), 90);
    frames(1);
    EXPECT_DOUBLE_EQ(e->x, 100) << "axis-aligned motion does not drift";
    // One frame at a vertical speed of -20 takes y from 100 to 80, while xprevious and yprevious
    // hold the position before that move.
    EXPECT_DOUBLE_EQ(e->y, 80);
    EXPECT_DOUBLE_EQ(e->xprevious, 100);
    EXPECT_DOUBLE_EQ(e->yprevious, 100);
    e->motion_set(270, 4);
    // The heading stays 270, straight down, and the speed of -1 moves the entity one pixel up,
    // from 80 to 79.
    e->set_speed(-1);
    frames(1);
    EXPECT_DOUBLE_EQ(e->y, 79) << "a negative speed moves backward along the heading";
}

TEST_F(EngineTest, PathEndActions) {
    eng::Path p;
    p.name = "path_l";
    p.points = {{0, 0, 100}, {100, 0, 100}};
    assets.add_path(p);
    const eng::Path& path = assets.path("path_l");
    struct Row {
        eng::PathEnd end;
        bool relative;
        double x_after;
        bool still_on_path;
    };
    // 10 px a frame over a 100 px path, 15 frames.
    const Row rows[] = {
        {eng::PathEnd::Stop, false, 100, false},
        {eng::PathEnd::Stop, true, 600, false},
        {eng::PathEnd::Restart, false, 50, true},
        {eng::PathEnd::Continue, false, 150, true},
        {eng::PathEnd::Reverse, false, 50, true},
    };
    // The end is reached after 10 frames, leaving 5 frames or 50 px. Stop stays at 100, Restart
    // begins again from 0 and gets to 50, Continue runs on to 150, and Reverse comes back to 100 -
    // 50 = 50. The relative row adds the entity's start, 500 + 100 = 600.
    for (const Row& r : rows) {
        auto* e = world->create<Box20>(500, 300, 0);
        e->path_start(path, 10, r.end, r.relative);
        frames(15);
        EXPECT_NEAR(e->x, r.x_after, 1e-9) << int(r.end) << " relative " << r.relative;
        // An absolute path puts the entity on its own coordinates, so y becomes 0. A relative one
        // shifts the path to where the entity stood, so y stays 300.
        EXPECT_DOUBLE_EQ(e->y, r.relative ? 300 : 0);
        EXPECT_EQ(e->on_path(), r.still_on_path);
        e->destroy();
    }
}

// The background layers scroll by their own speeds every frame, drawn or not.
TEST_F(EngineTest, TheBackgroundLayersScrollByTheirSpeedsEveryFrame) {
    world->background[0].hspeed = 2;
    world->background[0].vspeed = -3;
    world->background[1].vspeed = 0.5;
    // Four frames that ask for no rendering: 4 * 2 = 8, 4 * -3 = -12 and 4 * 0.5 = 2. The second
    // layer has no horizontal speed set and must stay at 0.
    frames(4);
    EXPECT_EQ(world->background[0].x, 8);
    EXPECT_EQ(world->background[0].y, -12);
    EXPECT_EQ(world->background[1].x, 0);
    EXPECT_EQ(world->background[1].y, 2);
}

// Asked by name, the nearest entity of a kind is the nearest live one.
TEST_F(EngineTest, TheNearestOfAKindByNameIsTheNearestLiveOne) {
    auto* near = world->create<Probe>(10, 0, 0, "near");
    world->create<Probe>(100, 0, 0, "far");
    auto* farther = world->create<Probe>(300, 0, 0, "farther");
    EXPECT_EQ(world->nearest("Probe", 0, 0), near);
    // No frame runs between this and the next query, so the search itself must pass over a
    // destroyed entity that has not been cleared away yet.
    near->destroy();
    const Entity* next = world->nearest("Probe", 0, 0);
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(next->x, 100);
    EXPECT_EQ(world->nearest("Probe", 400, 0), farther);
    // Bullet is a registered kind with no entity alive, and the answer is null rather than an
    // entity of some other kind.
    EXPECT_EQ(world->nearest("Bullet", 0, 0), nullptr);
}

// The draw pass: every visible entity's animate() in drawing order (higher depth first, equal
// depths in creation order) in every frame, and its draw() right after it only in a frame that
// makes pixels: asked to render, or with a screenshot to take, and with a renderer to draw on.
TEST_F(EngineTest, TheDrawPassAnimatesInDrawingOrderAndDrawsOnlyInFramesWithPixels) {
    // Declared before the world that draws on it, so it is still there when that world is
    // destroyed.
    DrawLog screen;
    eng::Services with_screen;
    with_screen.renderer = &screen;
    World shown(assets, with_screen, 7);
    shown.add_room({"room_a", 720, 1280, nullptr});
    shown.start("room_a");
    // Both worlds get the same entities, so the row without a renderer differs from the rendered
    // one in nothing else. They are created out of depth order, with mid1 and mid2 sharing a depth
    // to test the tie.
    for (World* w : {&shown, world.get()}) {
        w->create<Probe>(0, 0, 10, "mid1");
        w->create<Probe>(0, 0, -500, "front");
        w->create<Probe>(0, 0, 10, "mid2");
        w->create<Probe>(0, 0, 1000, "back");
        // Depth 0 would place it between mid2 and front. Its name is in neither expected list, so
        // an invisible entity must not even animate.
        w->create<Probe>(0, 0, 0, "hidden")->visible = false;
    }
    const std::vector<std::string> animated{"back.animate", "mid1.animate", "mid2.animate", "front.animate"};
    const std::vector<std::string> drawn{"back.animate", "back.draw",  "mid1.animate",  "mid1.draw",
                                         "mid2.animate", "mid2.draw",  "front.animate", "front.draw"};
    // The expected list is held by reference, so the two vectors above must outlive the rows.
    struct Row {
        const char* what;
        World* w;
        bool render, screenshot;
        const std::vector<std::string>& pass;
    };
    // The order of the rows matters: the fourth shows that the screenshot request of the third was
    // used up and does not make later frames draw.
    const Row rows[] = {
        {"a frame without pixels", &shown, false, false, animated},
        {"a rendered frame", &shown, true, false, drawn},
        {"a frame with a screenshot to take", &shown, false, true, drawn},
        {"the frame after it: the screenshot was taken once", &shown, false, false, animated},
        {"a rendered frame with no renderer", world.get(), true, false, animated},
    };
    for (const Row& r : rows) {
        if (r.screenshot) r.w->request_screenshot("unused.png");
        g_log.clear();
        r.w->frame(r.render);
        // The frame logs steps too. They are filtered out so that only the draw pass is compared.
        std::vector<std::string> pass;
        for (const std::string& s : g_log)
            if (s.find(".animate") != std::string::npos || s.find(".draw") != std::string::npos) pass.push_back(s);
        EXPECT_EQ(pass, r.pass) << r.what;
    }
}

TEST_F(EngineTest, OneBulletOneHitButTwoBulletsBothHit) {
    auto* t1 = world->create<Target>(100, 100, 0);
    auto* t2 = world->create<Target>(105, 100, 0);
    t1->sprite_index = t2->sprite_index = box;
    // At x = 102 the bullet overlaps both targets, at 100 and 105, since boxes of 20 px overlap up
    // to a distance of 20. The sum is checked, so either target may be the one hit.
    auto* b = world->create<Bullet>(102, 100, 0);
    b->sprite_index = box;
    frames(1);
    EXPECT_EQ(t1->hits + t2->hits, 1) << "the first target uses the bullet up";
    auto* t3 = world->create<Target>(400, 400, 0);
    t3->sprite_index = box;
    // The bullets stand at 400 and 403, both over the target. Destroying the first inside the
    // callback must not end the target's search for others in the same frame.
    for (int i = 0; i < 2; ++i) world->create<Bullet>(400 + i * 3, 400, 0)->sprite_index = box;
    frames(1);
    EXPECT_EQ(t3->hits, 2);
}

TEST_F(EngineTest, MasksScaleAndShapesOverlapAsDrawn) {
    auto* a = world->create<Box20>(0, 0, 0);
    auto* b = world->create<Box20>(0, 0, 0);
    a->sprite_index = circle;
    b->sprite_index = box;
    struct Row {
        double bx, by, scale;
        bool overlap;
    };
    // At (19, 19) the box's nearest corner is (9, 9), about 12.7 from the circle's centre and
    // outside radius 10. At (13, 13) it is (3, 3), about 4.2 away and inside. The scale applies to
    // the circle alone, so its reach is 20 + 10 = 30.
    const Row rows[] = {
        {19, 0, 1, true},     // circle r10 + half box 10
        {21, 0, 1, false},
        {19, 19, 1, false},   // the box corner misses the round edge
        {13, 13, 1, true},
        {29, 0, 2, true},     // doubled circle reaches 20 + 10
        {31, 0, 2, false},
    };
    for (const Row& r : rows) {
        b->x = r.bx;
        b->y = r.by;
        a->image_xscale = a->image_yscale = r.scale;
        EXPECT_EQ(a->overlaps(*b), r.overlap) << r.bx << "," << r.by << " x" << r.scale;
        // Asked the other way round, circle against box and box against circle must agree.
        EXPECT_EQ(b->overlaps(*a), r.overlap);
    }
    // The last row left the scale at 2, which would change both the point tests and the gap below.
    a->image_xscale = a->image_yscale = 1;
    // (7, 7) is about 9.9 from the centre and (8, 8) about 11.3. Both lie within the surrounding
    // square, so the second shows that the round shape is what counts.
    EXPECT_TRUE(a->contains_point(7, 7));
    EXPECT_FALSE(a->contains_point(8, 8));
    b->x = 60;
    b->y = 0;
    // Measured between the edges, not the centres: 60 - 10 - 10 = 40.
    EXPECT_DOUBLE_EQ(a->box_gap(*b), 40);
}

TEST(Random, RangesAndDeterminism) {
    eng::Random r(42), same(42);
    bool saw_low = false, saw_high = false;
    // With five possible values, 2000 draws make it practically certain that both ends turn up.
    // The seed is fixed, so each run sees the same draws.
    for (int i = 0; i < 2000; ++i) {
        const long v = r.irandom_range(-2, 2);
        ASSERT_GE(v, -2);
        ASSERT_LE(v, 2);
        saw_low |= v == -2;
        saw_high |= v == 2;
        const double d = r.random_range(10, 20);
        ASSERT_GE(d, 10);
        // Unlike the integer range, the real one leaves out its upper end.
        ASSERT_LT(d, 20);
    }
    EXPECT_TRUE(saw_low && saw_high) << "an integer range includes both ends";
    eng::Random a(9), b(9);
    for (int i = 0; i < 10; ++i) EXPECT_EQ(a.next(), b.next());
    (void)same;
}

TEST(Audio, PriorityDecidesWhoGetsTheLastChannel) {
    eng::Assets assets;
    plat::SilentAudioDevice device(2);
    for (const char* n : {"snd_music", "snd_fx", "snd_long"}) {
        eng::Sound s;
        s.name = n;
        s.seconds = 1;
        // The id comes from the device and is stored with the sound, which ties the name used in
        // play() to what the device has loaded.
        s.id = device.load(n, 1);
        assets.add_sound(s);
    }
    eng::Audio audio(&device, assets);
    // Recording is switched on before the first play, as started() is checked further down.
    audio.record(true);
    EXPECT_TRUE(audio.play("snd_music", 25, true));
    EXPECT_TRUE(audio.play("snd_fx", 50, false));
    // Both channels are busy here, so one has to give way, and the lower number is the weaker
    // priority.
    EXPECT_TRUE(audio.play("snd_long", 50, false)) << "takes the music's channel: 25 is not above 50";
    EXPECT_FALSE(audio.is_playing("snd_music"));
    EXPECT_FALSE(audio.play("snd_music", 25, true)) << "both playing sounds outrank it";
    // The three are the music, the effect and the long sound. The refused second play of the music
    // adds nothing.
    EXPECT_EQ(audio.started().size(), 3u) << "a dropped sound never started";
    EXPECT_TRUE(audio.play("snd_fx", 50, false)) << "equal priority may replace";
    // One second is 60 frames, and one more takes the clock past the end of the effect.
    for (int i = 0; i < 61; ++i) audio.frame(i);
    EXPECT_FALSE(audio.is_playing("snd_fx")) << "a one-shot ends after its length";
    EXPECT_TRUE(audio.play("snd_music", 25, true));
    // Ten seconds for a sound of one second, so it must have started over many times to be still
    // playing.
    for (int i = 0; i < 600; ++i) audio.frame(i);
    EXPECT_TRUE(audio.is_playing("snd_music")) << "a loop plays until stopped";
    audio.stop("snd_music");
    EXPECT_FALSE(audio.is_playing("snd_music"));
}

// However long the game runs, the record of started sounds holds only the newest ones, oldest
// first, so a dump of a ten-hour run costs what one of a minute does.
TEST(Audio, TheSoundRecordKeepsTheNewestAndStaysTheSameSize) {
    eng::Assets assets;
    plat::SilentAudioDevice device(4);
    const char* names[] = {"snd_a", "snd_b", "snd_c", "snd_d", "snd_e"};
    for (const char* n : names) {
        eng::Sound s;
        s.name = n;
        s.seconds = 1;
        s.id = device.load(n, 1);
        assets.add_sound(s);
    }
    // The pairs cover keeping nothing, fewer played than kept, exactly as many, one more, and many
    // more, up to the built-in limit.
    struct Case {
        size_t keep, played;
    } cases[] = {{0, 5}, {1, 1}, {1, 7}, {3, 2}, {3, 3}, {3, 4}, {3, 50}, {eng::Audio::kKeptSounds, eng::Audio::kKeptSounds + 9}};
    for (const auto& c : cases) {
        SCOPED_TRACE("keep " + std::to_string(c.keep) + ", played " + std::to_string(c.played));
        eng::Audio audio(&device, assets);
        audio.record(true, c.keep);
        for (size_t i = 0; i < c.played; ++i) {
            // The frame number is set before the sound is played, since that number is what the
            // record stores with it.
            audio.frame(long(i));
            // Five sounds share four channels, but with equal priority a new sound may replace an
            // old one, so no play is refused.
            ASSERT_TRUE(audio.play(names[i % 5], 50, false));
        }
        const auto& kept = audio.started();
        ASSERT_EQ(kept.size(), std::min(c.keep, c.played));
        for (size_t k = 0; k < kept.size(); ++k) {
            // With 3 kept of 50 played, k = 0 gives 50 - 3 + 0 = 47: the sound of frame 47, named
            // names[47 % 5], which is "snd_c". With nothing kept the loop does not run.
            const size_t i = c.played - kept.size() + k;  // the sound this one must be
            EXPECT_EQ(kept[k].name, names[i % 5]) << k;
            EXPECT_EQ(kept[k].frame, long(i)) << k;
        }
    }
    // Keeping fewer drops the oldest at once.
    eng::Audio audio(&device, assets);
    audio.record(true, 10);
    for (int i = 0; i < 6; ++i) audio.frame(i), audio.play(names[i % 5], 50, false);
    // Called again while recording, with a smaller limit: the record is trimmed and not emptied,
    // so of frames 0 to 5 the last two remain.
    audio.record(true, 2);
    ASSERT_EQ(audio.started().size(), 2u);
    EXPECT_EQ(audio.started().front().frame, 4);
    EXPECT_EQ(audio.started().back().frame, 5);
}

// The two groups' volumes on a silent device of a few channels, with a loop and a short effect.
using Group = eng::Audio::Group;

class AudioGroups : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* n : {"snd_loop", "snd_fx"}) {
            eng::Sound s;
            s.name = n;
            s.seconds = 1;
            s.id = device.load(n, 1);
            assets.add_sound(s);
        }
    }
    // Another device knows the same two sounds by the same ids.
    static void load_sounds(plat::SilentAudioDevice& dev) {
        // The assets hold the ids handed out by the fixture's device, so this loads the same names
        // in the same order as SetUp().
        for (const char* n : {"snd_loop", "snd_fx"}) dev.load(n, 1);
    }
    float volume_of(const eng::Audio& audio, const plat::SilentAudioDevice& dev, const char* sound) {
        // A negative channel means that the sound is not playing anywhere.
        const int c = audio.channel_of(sound);
        EXPECT_GE(c, 0) << sound << " plays nowhere";
        // The expectation above does not end the function, so this keeps a negative channel from
        // reaching the device. The -1 matches no expected volume, so the caller's check fails too.
        return c < 0 ? -1 : dev.volume(c);
    }
    eng::Assets assets;
    plat::SilentAudioDevice device{4};
};

TEST_F(AudioGroups, EachSoundStartsAtItsGroupsVolume) {
    eng::Audio audio(&device, assets);
    EXPECT_EQ(audio.volume(Group::Music), 1);
    EXPECT_EQ(audio.volume(Group::Sounds), 1);
    audio.set_volume(Group::Music, 0.5);
    audio.set_volume(Group::Sounds, 0.3);
    ASSERT_TRUE(audio.play("snd_loop", 25, true, Group::Music));
    ASSERT_TRUE(audio.play("snd_fx", 50, false));  // the sounds' group unless told
    EXPECT_FLOAT_EQ(volume_of(audio, device, "snd_loop"), 0.5f);
    EXPECT_FLOAT_EQ(volume_of(audio, device, "snd_fx"), 0.3f);

    // One channel taking turns: each sound brings its own group's volume to it.
    plat::SilentAudioDevice one(1);
    load_sounds(one);
    eng::Audio turns(&one, assets);
    turns.set_volume(Group::Music, 0.5);
    turns.set_volume(Group::Sounds, 0.3);
    ASSERT_TRUE(turns.play("snd_loop", 25, true, Group::Music));
    // The device has a single channel, so channel 0 is where each sound must land.
    EXPECT_FLOAT_EQ(one.volume(0), 0.5f);
    turns.stop("snd_loop");
    ASSERT_TRUE(turns.play("snd_fx", 50, false));
    EXPECT_FLOAT_EQ(one.volume(0), 0.3f);
    for (int i = 0; i < 61; ++i) turns.frame(i);  // the effect ends
    // At priority 25 the loop could not push out an effect of 50, so this play also shows that the
    // effect has ended and freed the channel.
    ASSERT_TRUE(turns.play("snd_loop", 25, true, Group::Music));
    EXPECT_FLOAT_EQ(one.volume(0), 0.5f);

    // Another device (the window's sound card coming in place of the silent one) is told too.
    plat::SilentAudioDevice other(4);
    load_sounds(other);
    // The new device has never been told a volume. The 0.5 must come from the Audio object, which
    // keeps each group's volume apart from the device.
    audio.set_device(&other);
    ASSERT_TRUE(audio.play("snd_loop", 25, true, Group::Music));
    EXPECT_FLOAT_EQ(volume_of(audio, other, "snd_loop"), 0.5f);
}

TEST_F(AudioGroups, AChangeReachesTheChannelsOfItsGroupAtOnceAndNoOthers) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Row {
        const char* name;
        Group group;
        double to;
        float music, fx;  // the channels' volumes after the change
    } rows[] = {
        {"the music lowered", Group::Music, 0.2, 0.2f, 1},
        {"the sounds lowered", Group::Sounds, 0.4, 1, 0.4f},
        {"the music silenced", Group::Music, 0, 0, 1},
        {"too loud is full", Group::Sounds, 1.7, 1, 1},
        {"below silence is silence", Group::Sounds, -0.3, 1, 0},
        {"NaN is silence", Group::Music, nan, 0, 1},
    };
    // A new device and Audio for each row, so no volume carries over from one change to the next.
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        plat::SilentAudioDevice dev(4);
        load_sounds(dev);
        eng::Audio audio(&dev, assets);
        audio.set_volume(Group::Music, 1);
        audio.set_volume(Group::Sounds, 1);
        // Somewhat lowered first, so that "full" is a change too.
        if (r.to > 1) audio.set_volume(r.group, 0.5);
        ASSERT_TRUE(audio.play("snd_loop", 25, true, Group::Music));
        ASSERT_TRUE(audio.play("snd_fx", 50, false, Group::Sounds));
        // Both sounds are already playing, so the change has to be passed on to the running
        // channel and not wait for the next play.
        audio.set_volume(r.group, r.to);
        EXPECT_FLOAT_EQ(volume_of(audio, dev, "snd_loop"), r.music);
        // Both channels are checked in each row: the one in the other group must still be at full
        // volume.
        EXPECT_FLOAT_EQ(volume_of(audio, dev, "snd_fx"), r.fx);
        const double kept = audio.volume(r.group);
        // The stored value must be limited too, not just what the device hears: 1.7 is kept as 1
        // and -0.3 as 0. NaN fails both comparisons, so it can't be stored unnoticed.
        EXPECT_TRUE(kept >= 0 && kept <= 1) << kept;
    }
}

TEST(DateTime, ArithmeticAcrossMonthYearAndLeapDay) {
    struct Row {
        plat::DateTime from;
        int64_t add;
        plat::DateTime to;
    };
    // An hour after 23:00 on 28 February is the 29th in 2028, a leap year, but 1 March in 2027.
    // The fourth row goes back 365 days, the whole of 1970. The last starts before 1970 and
    // crosses into it, so negative times since the epoch must work.
    const Row rows[] = {
        {{2026, 12, 31, 23, 59, 59}, 1, {2027, 1, 1, 0, 0, 0}},
        {{2028, 2, 28, 23, 0, 0}, 3600, {2028, 2, 29, 0, 0, 0}},
        {{2027, 2, 28, 23, 0, 0}, 3600, {2027, 3, 1, 0, 0, 0}},
        {{1971, 1, 1, 0, 0, 0}, -86400 * 365, {1970, 1, 1, 0, 0, 0}},
        {{1969, 12, 31, 23, 0, 0}, 7200, {1970, 1, 1, 1, 0, 0}},
    };
    for (const Row& r : rows) EXPECT_EQ(eng::add_seconds(r.from, r.add), r.to);
}

// A set clock is written exactly "YYYY-MM-DD HH:MM:SS", a real moment from 1971 to 9999.
TEST(DateTime, ParsingTakesExactlyOneFormInItsRangeOfYears) {
    struct Row {
        const char* text;
        bool taken;
        plat::DateTime t;
    };
    // Several refused texts have the right length of 19 characters, such as the ones with a sign,
    // a space in place of a digit, or a digit moved from month to day. Length alone can't settle
    // it: each place must hold a digit or the expected separator.
    const Row rows[] = {
        {"2026-12-23 10:00:00", true, {2026, 12, 23, 10, 0, 0}},
        {"1971-01-01 00:00:00", true, {1971, 1, 1, 0, 0, 0}},
        {"9999-12-31 23:59:59", true, {9999, 12, 31, 23, 59, 59}},
        {"2028-02-29 12:30:45", true, {2028, 2, 29, 12, 30, 45}},
        {"1970-12-31 23:59:59", false, {}},
        {"10000-01-01 00:00:00", false, {}},
        {"-001-12-23 10:00:00", false, {}},
        {"2026-02-30 10:00:00", false, {}},
        {"2026-12-23 24:00:00", false, {}},
        {"2026-12-23", false, {}},
        {"x", false, {}},
        {"", false, {}},
        {"2026-12-23 10:00:00z", false, {}},
        {" 2026-12-23 10:00:00", false, {}},
        {"2026-12-23 10:00:00\n", false, {}},
        {"2026-12-23  10:00:0", false, {}},
        {"2026-12-23T10:00:00", false, {}},
        {"2026-1-023 10:00:00", false, {}},
        {"+026-12-23 10:00:00", false, {}},
        {"2026-12-23 10: 0:00", false, {}},
    };
    // A moment that no row contains, so a refused text that still wrote part of its result would
    // show.
    const plat::DateTime untouched{1999, 9, 9, 9, 9, 9};
    for (const Row& r : rows) {
        plat::DateTime t = untouched;
        EXPECT_EQ(eng::parse_datetime(r.text, t), r.taken) << r.text;
        EXPECT_EQ(t, r.taken ? r.t : untouched) << r.text;
    }
}

TEST(Messages, FrameNumbersAreDigitsUpToTheLimit) {
    // Leading zeros are allowed, and the limit itself is still taken.
    const std::pair<const char*, long> taken[] = {{"0", 0}, {"1", 1}, {"007", 7}, {"1000000000", plat::kMaxFrame}};
    for (auto [text, want] : taken) {
        long f = -1;
        EXPECT_TRUE(plat::read_frame_number(text, f)) << text;
        EXPECT_EQ(f, want) << text;
    }
    // The first number here is one above the limit. The last is one more than a signed 64-bit
    // integer can hold, so overflow must be refused and not wrap round to a value in range.
    for (const char* bad : {"", "-1", "+1", " 1", "1 ", "1e3", "0x10", "1000000001", "99999999999999999999", "9223372036854775808"}) {
        // No accepted text yields -1, so finding it afterwards shows that a refusal leaves the
        // output alone.
        long f = -1;
        EXPECT_FALSE(plat::read_frame_number(bad, f)) << bad;
        EXPECT_EQ(f, -1) << bad;
    }
}

// Whatever a message quotes, it stays one line of bounded length, and a character of several
// bytes is never cut in two.
TEST(Messages, QuotedTextStaysOnOneShortLine) {
    EXPECT_EQ(eng::quoted("room_MENU"), "'room_MENU'");
    // Newline and tab get their short escapes, other control characters, 0x7f included, a
    // two-digit hex form. The doubled backslashes are the visible characters expected in the
    // result.
    EXPECT_EQ(eng::quoted("a\nb\tc\x01\x7f"), "'a\\nb\\tc\\x01\\x7f'");
    // Without a limit given, 40 characters are kept, and the dots go inside the closing quote.
    EXPECT_EQ(eng::quoted(std::string(50, 'x')), "'" + std::string(40, 'x') + "...'");
    // The limit counts characters, not bytes: each accented letter here takes two bytes, so two
    // letters keep four.
    EXPECT_EQ(eng::quoted("\xc3\xa9\xc3\xa9\xc3\xa9", 2), "'\xc3\xa9\xc3\xa9...'");
    // Each newline becomes two visible characters, so the text grows to over 600. The limit must
    // be applied after the escaping, with the dots counted in it.
    const std::string line = eng::one_line("start " + std::string(300, '\n') + " end");
    EXPECT_EQ(line.find('\n'), std::string::npos);
    EXPECT_EQ(line.size(), eng::kMessageMax);
    EXPECT_EQ(line.substr(0, 8), "start \\n");
    EXPECT_EQ(line.substr(line.size() - 3), "...");
    std::string accents;
    for (int i = 0; i < 150; ++i) accents += "\xc3\xa9";
    const std::string cut = eng::one_line(accents);
    // At most the limit, not exactly: stepping back to a whole character may leave the line a byte
    // short.
    EXPECT_LE(cut.size(), eng::kMessageMax);
    // Every character is two bytes here, so an even count before the dots means that none was
    // split.
    EXPECT_EQ(cut.substr(0, cut.size() - 3).size() % 2, 0u) << "no half character before the dots";
    EXPECT_EQ(eng::one_line("short"), "short");
}

// A message that must keep its whole text is one line too, but never cut; the usual one is.
TEST(Messages, AWholeMessageIsOneLineAndNeverCut) {
    const std::string text = "start\n" + std::string(300, 'x') + " end";
    testing::internal::CaptureStderr();
    eng::report_whole(text);
    eng::report(text);
    const std::string out = testing::internal::GetCapturedStderr();
    // Both calls add the same prefix and a closing newline and escape the newline inside the text.
    // Only the second line is shortened.
    EXPECT_EQ(out, "zentrix: start\\n" + std::string(300, 'x') + " end\n" + "zentrix: " + eng::one_line(text) + "\n");
}

// Whether a line of the game's source writes to stderr itself rather than through eng::report
// (engine/message.h). Standard output is left alone: the usage text and --verify's report are
// outputs, not messages.
namespace {
bool writes_to_stderr_itself(const std::string& line) {
    // The patterns are static so that they are built once, as this function runs for every line of
    // the source tree.
    static const std::regex comment(R"(^\s*//)");
    // The print and write calls count only if stderr appears before the next semicolon, so
    // printing to standard output passes. The stream names, puts and perror are caught whatever
    // they are given. The word boundary keeps the puts pattern from matching inside fputs.
    static const std::regex call(R"((\bf?printf|\bfputs|\bfwrite)\s*\([^;]*\bstderr\b|std::cerr|std::clog|\bputs\s*\(|\bperror\s*\()");
    return !std::regex_search(line, comment) && std::regex_search(line, call);
}
}  // namespace

TEST(Messages, TheGameWritesToStderrOnlyThroughReport) {
    struct Case {
        const char* line;
        bool caught;
    };
    // The matcher is tried on known lines first, since one that caught nothing would let the scan
    // below pass without checking anything.
    const Case cases[] = {
        {"    std::fprintf(stderr, \"zentrix: %s\\n\", e.what());", true},
        {"if (bad) fprintf( stderr, \"x\");", true},
        {"    std::cerr << \"zentrix: \" << why;", true},
        {"    std::fputs(text.c_str(), stderr);", true},
        {"    puts(\"no audio\");", true},
        {"    perror(\"open\");", true},
        {"    eng::report(\"no audio device, running silent\");", false},
        {"    std::printf(\"%s\", usage.c_str());", false},
        {"    std::fflush(stderr);", false},
        {"    // std::fprintf(stderr, \"once\") went through report", false},
    };
    for (const Case& c : cases) EXPECT_EQ(writes_to_stderr_itself(c.line), c.caught) << c.line;

    namespace fs = std::filesystem;
    const fs::path src = ZENTRIX_SOURCE_DIR;
    int files = 0;
    for (const auto& entry : fs::recursive_directory_iterator(src)) {
        const std::string ext = entry.path().extension().string();
        if (!entry.is_regular_file() || (ext != ".cpp" && ext != ".h")) continue;
        // The generic form uses forward slashes on every platform, so the comparison with the
        // exempt file's name also holds on Windows.
        const std::string rel = fs::relative(entry.path(), src).generic_string();
        if (rel == "engine/message.cpp") continue;  // the one place that writes them
        ++files;
        std::ifstream in(entry.path());
        std::string line;
        for (int number = 1; std::getline(in, line); ++number)
            EXPECT_FALSE(writes_to_stderr_itself(line)) << rel << ":" << number << ": " << line;
    }
    // A wrong or empty directory would give no failures at all, so the number of files read is
    // checked as well.
    EXPECT_GT(files, 100) << "the scan read the game's source";
}

TEST(DateTime, MomentsFromPartsCarryOverAndCompareInTimeOrder) {
    struct Row {
        int y, m, d, h, mi, s;
        plat::DateTime want;
    };
    // Parts out of range carry into the larger ones, in both directions. Month 0 is December of
    // the year before, day 0 the last day of the month before. Second 60 at 23:59 on 30 June
    // carries through minute, hour and day into 1 July.
    const Row rows[] = {
        {2026, 12, 23, 10, 0, 0, {2026, 12, 23, 10, 0, 0}},
        {2026, 12, 31, 24, 0, 0, {2027, 1, 1, 0, 0, 0}},    // hour 23 + 1
        {2026, 3, 1, -1, 0, 0, {2026, 2, 28, 23, 0, 0}},    // before midnight of the 1st
        {2028, 3, 1, -1, 0, 0, {2028, 2, 29, 23, 0, 0}},    // leap year
        {2026, 12, 23, 0, 0, 0, {2026, 12, 23, 0, 0, 0}},   // hour -1 + 1
        {2026, 13, 1, 0, 0, 0, {2027, 1, 1, 0, 0, 0}},
        {2026, 0, 15, 0, 0, 0, {2025, 12, 15, 0, 0, 0}},
        {2026, 1, 32, 0, 0, 0, {2026, 2, 1, 0, 0, 0}},
        {2026, 3, 0, 0, 0, 0, {2026, 2, 28, 0, 0, 0}},
        {2026, 6, 30, 23, 59, 60, {2026, 7, 1, 0, 0, 0}},
        {2026, 6, 1, 0, -1, 0, {2026, 5, 31, 23, 59, 0}},
        {1971, 1, 1, 1, 0, 0, {1971, 1, 1, 1, 0, 0}},
    };
    for (const Row& r : rows)
        EXPECT_EQ(eng::make_datetime(r.y, r.m, r.d, r.h, r.mi, r.s), r.want)
            << r.y << "-" << r.m << "-" << r.d << " " << r.h << ":" << r.mi << ":" << r.s;
    // Only the hour moves: the 10 minutes and 5 seconds stay while the date passes into the new
    // year.
    EXPECT_EQ(eng::add_hours({2026, 12, 31, 23, 10, 5}, 1), (plat::DateTime{2027, 1, 1, 0, 10, 5}));
    EXPECT_EQ(eng::add_hours({2026, 3, 1, 0, 0, 0}, -1), (plat::DateTime{2026, 2, 28, 23, 0, 0}));

    struct Order {
        plat::DateTime a, b;
        int sign;
    };
    // The larger part decides, whatever the smaller ones say: 1 February at 00:00 comes after 31
    // January at 23:00. The sign is compared exactly, so the result must be -1, 0 or 1.
    const Order orders[] = {
        {{2026, 12, 23, 10, 0, 0}, {2026, 12, 23, 10, 0, 0}, 0},
        {{2026, 12, 23, 10, 0, 0}, {2026, 12, 23, 10, 0, 1}, -1},
        {{2026, 12, 23, 23, 59, 59}, {2026, 12, 24, 0, 0, 0}, -1},
        {{2025, 12, 31, 23, 59, 59}, {2026, 1, 1, 0, 0, 0}, -1},  // a later hour in an earlier year
        {{2026, 2, 1, 0, 0, 0}, {2026, 1, 31, 23, 0, 0}, 1},
        {{1971, 1, 1, 1, 0, 0}, {2026, 12, 23, 10, 0, 0}, -1},
    };
    for (const Order& o : orders) {
        EXPECT_EQ(eng::compare(o.a, o.b), o.sign);
        EXPECT_EQ(eng::compare(o.b, o.a), -o.sign);
        // Strictly earlier: two equal moments give false.
        EXPECT_EQ(eng::earlier(o.a, o.b), o.sign < 0);
    }
}

}  // namespace

// The manifest: each of its sections read for what it names, and a manifest that is not an
// object of sections, or names a file that is not there, refused.
TEST(AssetManifest, EachSectionIsReadAndAManifestOfNoSectionsIsRefused) {
    TempDir dir("zentrix_manifest_");
    // The content is a single letter and no real image, sound or font. Loading without a platform
    // has to find the files, not decode them. Each temporary stream closes at the end of its line,
    // so the file is complete before it is looked for.
    std::ofstream(dir.path / "a.png") << "x";
    std::ofstream(dir.path / "a.ogg") << "x";
    std::ofstream(dir.path / "a.ttf") << "x";
    // Gives an empty text when the manifest loads and the reason when it is refused. Only
    // AssetError is caught, so an exception of another type would escape and fail the test.
    auto load = [&](const std::string& manifest, eng::Assets& assets) {
        std::ofstream(dir.path / "manifest.json", std::ios::trunc) << manifest;
        try {
            assets.load(dir.path.string(), nullptr, nullptr);
            return std::string();
        } catch (const eng::AssetError& e) {
            return std::string(e.what());
        }
    };
    eng::Assets assets;
    ASSERT_EQ(load(R"({"sprites": {"spr_a": {"file": "a.png", "width": 30, "height": 20, "frames": 3,
                                             "mask": {"shape": "circle", "x": 15, "y": 10, "r": 9}}},
                       "sounds": {"snd_a": {"file": "a.ogg", "seconds": 1.5}},
                       "fonts": {"fnt_a": {"file": "a.ttf", "size": 33}},
                       "paths": {"path_a": {"points": [[0, 0], [30, 40]]}}})",
                   assets),
              "");
    EXPECT_EQ(assets.sprite("spr_a").width, 30);
    EXPECT_EQ(assets.sprite("spr_a").frames, 3);
    EXPECT_EQ(assets.sprite("spr_a").mask.shape, eng::Mask::Circle);
    EXPECT_EQ(assets.sound("snd_a").seconds, 1.5);
    EXPECT_EQ(assets.font("fnt_a").size, 33);
    // The length is not in the manifest but follows from the points: from (0, 0) to (30, 40) is
    // 50.
    EXPECT_EQ(assets.path("path_a").length, 50);
    // Two kinds of refusal are told apart: "{" is not valid JSON and is unreadable, while "[]", 3
    // or a text where a number belongs can be parsed but has the wrong shape, and is bad. Sections
    // may be left out or empty.
    const struct {
        const char* manifest;
        const char* says;  // the start of the reason; "" for a manifest that loads
    } cases[] = {
        {"{}", ""},
        {R"({"sprites": {}, "paths": {}})", ""},
        {"[]", "bad asset manifest"},
        {"3", "bad asset manifest"},
        {R"({"sprites": {"spr_b": {"file": "b.png", "width": 1, "height": 1}}})", "missing asset file"},
        {R"({"sprites": {"spr_b": {"width": 1, "height": 1}}})", "asset spr_b names no file"},
        {R"({"sounds": {"snd_b": {"file": "a.ogg", "seconds": "long"}}})", "bad asset manifest"},
        {"{", "unreadable asset manifest"},
    };
    for (const auto& c : cases) {
        // New assets for each manifest, so nothing loaded or half loaded by one row can affect the
        // next.
        eng::Assets fresh;
        const std::string why = load(c.manifest, fresh);
        // True when the reason starts with the expected words. An empty expectation is the start
        // of any text, so the rows that should load need the exact check below.
        EXPECT_EQ(why.rfind(c.says, 0), 0u) << c.manifest << ": " << why;
        if (!*c.says) {
            EXPECT_EQ(why, "") << c.manifest;
        }
    }
}
