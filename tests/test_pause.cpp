// Pausing: the app leaving the screen stops the game (no frames, sounds held, the finger gone
// without a tap) while the runner and the set clock go on; the PAUSED screen and the tap, Back or
// RESUME that ends it, none of which reaches the game; the reasons to pause apart.
#include <cmath>
#include <string>
#include <vector>

#include "one_game.h"
#include "app/pause.h"
#include "engine/assets.h"
#include "engine/datetime.h"
#include "menu_fixture.h"
#include "png_image.h"
#include "screens/recompensa/boton_recompensa.h"

using plat::Key;
using plat::ScriptEvent;

namespace {

// Every timer of every entity, in creation order.
std::vector<std::array<int, Entity::kTimers>> timers_of(World& w) {
    std::vector<std::array<int, Entity::kTimers>> out;
    for (Entity* e : w.entities()) out.push_back(e->alarm);
    return out;
}

}  // namespace

class PauseTest : public MenuTest {
protected:
    // The app leaves the screen before the next frame, which then runs.
    void leave() {
        game->script().add(game->runner_frame() + 1, {ScriptEvent::Pause});
        game->step(render);
    }
    void resume() {
        game->script().add(game->runner_frame() + 1, {ScriptEvent::Resume});
        game->step(render);
    }
    Entity* ship() { return w().first("PLAYER"); }
};

TEST_F(PauseTest, APauseStopsTheWorldWhileTheRunnerCountsItsFrames) {
    start_level();
    game->touch_down(360, 900);
    run(150);  // flown in and steered: things move, timers run
    const nlohmann::json before = dump_state(w());
    const auto timers = timers_of(w());
    const long game_frame = game->frame(), runner = game->runner_frame();

    leave();
    run(299);
    EXPECT_TRUE(game->pause().paused());
    EXPECT_EQ(game->runner_frame(), runner + 300);
    EXPECT_EQ(game->frame(), game_frame) << "the world ran no frame";
    // The advertising stand-in keeps its own time, as a service outside the game would.
    auto game_only = [](nlohmann::json j) {
        j.erase("ads");
        return j;
    };
    EXPECT_EQ(game_only(dump_state(w())), game_only(before)) << "no entity, variable or game-state field changed";
    EXPECT_EQ(timers_of(w()), timers) << "no timer counted down";
    const nlohmann::json dump = dump_state(*game);
    EXPECT_EQ(dump["frame"], runner + 300);
    EXPECT_EQ(dump["game_frame"], game_frame);
    EXPECT_EQ(dump["paused"], true);

    resume();
    EXPECT_FALSE(game->pause().paused());
    EXPECT_EQ(game->frame(), game_frame + 1) << "the frame of the RESUME runs";
    EXPECT_NE(dump_state(w())["entities"], before["entities"]) << "and the world moves again";
    // The timers go on from where they stood.
    const auto after = timers_of(w());
    bool counted = false;
    for (size_t i = 0; i < std::min(after.size(), timers.size()); ++i)
        for (int t = 0; t < Entity::kTimers; ++t)
            if (timers[i][size_t(t)] > 1) {
                EXPECT_EQ(after[i][size_t(t)], timers[i][size_t(t)] - 1) << "entity " << i << " timer " << t;
                counted = true;
            }
    EXPECT_TRUE(counted) << "some timer was running";
    EXPECT_EQ(dump_state(*game)["frame"], runner + 301);
}

TEST_F(PauseTest, SoundsHoldThroughAPauseAndPlayOutTheirRestAfterIt) {
    menu();
    ASSERT_TRUE(w().audio().play("snd_explosion", 50, false));
    const long length = std::lround(std::ceil(w().assets().sound("snd_explosion").seconds * 60));
    int channel = -1;
    for (int c = 0; c < game->audio().channels(); ++c)
        if (game->audio().frames_left(c) == length) channel = c;
    ASSERT_GE(channel, 0);
    run(10);
    ASSERT_EQ(game->audio().frames_left(channel), length - 10);

    leave();
    run(200);
    EXPECT_TRUE(game->audio().paused()) << "the device holds every sound";
    EXPECT_EQ(game->audio().frames_left(channel), length - 10);
    EXPECT_TRUE(w().audio().is_playing("snd_explosion"));
    EXPECT_TRUE(w().audio().is_playing("snd_musica_menu"));

    resume();  // the first frame of the rest
    EXPECT_FALSE(game->audio().paused());
    run(length - 12);
    EXPECT_TRUE(w().audio().is_playing("snd_explosion")) << "one frame of it left";
    game->step();
    EXPECT_FALSE(w().audio().is_playing("snd_explosion")) << "played out exactly its length";
    EXPECT_TRUE(w().audio().is_playing("snd_musica_menu"));
}

TEST(SilentAudio, APausedDeviceLetsNoTimePass) {
    plat::SilentAudioDevice d(4);
    const int beep = d.load("beep", 0.1);  // 6 frames
    d.play(1, beep, false);
    d.play(2, beep, true);
    d.frame();
    EXPECT_EQ(d.frames_left(1), 5);
    d.pause_all();
    for (int i = 0; i < 50; ++i) d.frame();
    EXPECT_EQ(d.frames_left(1), 5);
    EXPECT_TRUE(d.busy(1) && d.busy(2));
    d.resume_all();
    for (int i = 0; i < 5; ++i) d.frame();
    EXPECT_FALSE(d.busy(1));
    EXPECT_TRUE(d.busy(2)) << "a loop plays on until halted";
}

// However the finger comes and goes around a pause, nothing under it is tapped: neither its
// release during the pause nor the tap that ends the pause reaches the Play button beneath.
TEST_F(PauseTest, NoTapReachesAButtonFromAPauseOrTheTapThatEndsIt) {
    struct Case {
        const char* name;
        bool press_before;    // the finger is on Play when the app leaves
        bool lift_in_pause;   // lifted while paused
        bool tap_to_go_on;    // the pause ends by a tap on Play (else by RESUME)
    };
    const Case cases[] = {
        {"held, lifted in the pause, RESUME", true, true, false},
        {"held through the pause and lifted after RESUME", true, false, false},
        {"the tap that goes on, over Play", false, false, true},
        {"held, lifted in the pause, then the tap that goes on", true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        menu();
        Entity* play = the("MENU_Boton_Play");
        if (c.press_before) {
            press(play);
            run(5);
            ASSERT_EQ(play->image_alpha, 0.5) << "Play shows it is pressed";
        }
        leave();
        run(30);
        if (c.lift_in_pause) {
            lift();
            run(10);
        }
        EXPECT_TRUE(game->pause().paused());
        if (c.tap_to_go_on) {
            press(play);
            EXPECT_TRUE(game->pause().paused()) << "a press alone does not go on";
            lift();
            EXPECT_FALSE(game->pause().paused()) << "the lift of a tap on the PAUSED screen goes on";
        } else {
            resume();
            run(10);
            if (!c.lift_in_pause) lift();
        }
        run(10);
        EXPECT_EQ(w().room(), room_MENU);
        EXPECT_EQ(sounds_named("snd_click"), 0);
        EXPECT_EQ(play->image_alpha, 1) << "Play shows no press";
        // The same tap with the game running plays.
        tap(play);
        game->step();
        EXPECT_EQ(w().room(), room_NIVEL);
    }
}

TEST_F(PauseTest, TheShipHeldThroughAPauseIsNoLongerSteeredUntilTheFingerComesBack) {
    start_level();
    game->touch_down(600, 900);
    run(150);
    ASSERT_GT(ship()->speed(), 0) << "steered towards the finger";
    leave();
    game->touch_move(100, 700);  // the finger wanders while the game is away
    run(30);
    resume();
    const double x = ship()->x, y = ship()->y;
    for (int i = 0; i < 30; ++i) {
        game->step();
        ASSERT_EQ(ship()->speed(), 0) << "frame " << i << " after the pause";
    }
    EXPECT_EQ(ship()->x, x);
    EXPECT_EQ(ship()->y, y);
    // Lifted and laid down again, the finger steers again.
    game->touch_up();
    game->step();
    game->touch_down(100, 700);
    run(5);
    EXPECT_GT(ship()->speed(), 0);
    EXPECT_LT(ship()->x, x);
}

// On the PAUSED screen M and H do nothing and Back goes on; none of them reaches the game (on the
// main menu each of them would end it).
TEST_F(PauseTest, KeysOnThePausedScreenNeverReachTheGameAndBackGoesOn) {
    menu();
    leave();
    for (Key k : {Key::M, Key::H, Key::Space, Key::F1}) {
        game->tap_key(k);
        game->step();
        EXPECT_TRUE(game->pause().paused());
    }
    game->tap_key(Key::Backspace);
    game->step();
    EXPECT_FALSE(game->pause().paused()) << "Back goes on";
    run(10);
    EXPECT_FALSE(w().ended());
    EXPECT_EQ(w().room(), room_MENU);
    game->tap_key(Key::M);
    game->step();
    EXPECT_TRUE(w().ended()) << "with the game running, M on the menu ends it";
}

// Keys and the finger as the window delivers them, a press and its release in frames apart.
TEST_F(PauseTest, AKeyPressedOnThePausedScreenIsNotReleasedIntoTheGame) {
    menu();
    Pause p;
    auto frame = [&](plat::InputFrame f) {
        const bool runs = p.begin_frame(w(), f);
        if (runs) w().frame(false);
        return runs;
    };
    plat::InputFrame away, m_down, m_up, back_up, down, up;
    away.went_away = true;
    m_down.pressed = {Key::M};
    m_up.released = {Key::M};
    back_up.released = {Key::Backspace};
    down.finger_down = true;
    down.finger_x = up.finger_x = 20;
    down.finger_y = up.finger_y = 780;  // where no control stands

    EXPECT_FALSE(frame(away));
    EXPECT_FALSE(frame(m_down));
    EXPECT_FALSE(frame(back_up)) << "a Back pressed before the pause does not go on";
    EXPECT_FALSE(frame(down));
    EXPECT_TRUE(frame(up)) << "the tap goes on";
    EXPECT_TRUE(frame(m_up));
    EXPECT_FALSE(w().input().key_released(Key::M));
    EXPECT_FALSE(w().ended()) << "the M pressed in the pause is released into nothing";
    EXPECT_TRUE(frame(m_down));
    EXPECT_TRUE(frame(m_up));
    EXPECT_TRUE(w().ended()) << "a whole M with the game running ends it";
}

// The hourly reward goes by the set clock, which stands for real time: it runs on while the game
// is paused, so the reward button knows the full hour has passed as soon as the game goes on.
TEST_F(PauseTest, TheSetClockRunsOnThroughAPause) {
    write_save("[011]\nglobal.recompensa_diaria=1\n[012]\nglobal.recompensa_diaria_dia=23\n"
               "[013]\nglobal.recompensa_diaria_mes=12\n[014]\nglobal.recompensa_diaria_ano=2026\n"
               "[015]\nglobal.recompensa_diaria_hour=10\n");
    menu();
    const plat::DateTime start{2026, 12, 23, 10, 59, 50};
    game->clock().set(start);
    const long runner = game->runner_frame();
    auto* button = first<BOTON_RECOMPENSA>("BOTON_RECOMPENSA");
    ASSERT_TRUE(button);
    game->step();
    EXPECT_EQ(button->myminute, 0);
    EXPECT_EQ(button->mysecond, 9);
    leave();
    run(20 * 60);
    EXPECT_EQ(game->clock().now(), eng::add_seconds(start, (game->runner_frame() - runner) / 60));
    EXPECT_EQ(game->clock().now().hour, 11);
    EXPECT_EQ(button->mysecond, 9) << "the game itself stood still";
    resume();
    const plat::DateTime now = game->clock().now();
    EXPECT_EQ(now, (plat::DateTime{2026, 12, 23, 11, 0, 10}));
    EXPECT_EQ(button->myminute, 59);
    EXPECT_EQ(button->mysecond, 59 - now.second);
}

// The interstitial's reason pauses the same way, and a tap does not end it: only its owner does.
// With the app leaving the screen on top of it, the tap ends the leaving only.
TEST_F(PauseTest, TheReasonsToPauseAreApart) {
    start_level();
    const long f0 = game->frame();
    game->pause().set(Pause::Interstitial, true);
    run(10);
    EXPECT_EQ(game->frame(), f0);
    EXPECT_TRUE(game->audio().paused());
    tap(360, 640);
    EXPECT_TRUE(game->pause().paused()) << "a tap does not end the interstitial";
    leave();
    EXPECT_TRUE(game->pause().on(Pause::Focus));
    tap(360, 640);
    EXPECT_TRUE(game->pause().on(Pause::Focus)) << "the PAUSED screen waits under the advertisement";
    EXPECT_TRUE(game->pause().on(Pause::Interstitial));
    run(10);
    EXPECT_EQ(game->frame(), f0);
    game->pause().set(Pause::Interstitial, false);
    game->step();
    EXPECT_EQ(game->pause().shows(), Pause::Shows::PausedScreen) << "and shows once it is gone";
    tap(360, 640);
    EXPECT_FALSE(game->pause().on(Pause::Focus));
    EXPECT_EQ(game->frame(), f0 + 1);
    EXPECT_FALSE(game->audio().paused());
}

namespace {
// Pixels of a band of rows near a colour.
int pixels_near(const Image& img, int top, int bottom, plat::Rgb colour, int tol) {
    int n = 0;
    for (int y = top; y < bottom; ++y)
        for (int x = 0; x < eng::kScreenW; ++x) n += near(img.at(x, y), colour, tol);
    return n;
}
}  // namespace

// The frame before a scripted pause is drawn even when nobody asked for it, so that the PAUSED
// screen shows the game as it stopped: dimmed, with PAUSED and TAP TO CONTINUE over it, the same
// in every frame of the pause.
TEST_F(PauseTest, AScreenshotOfAPausedFrameShowsThePausedScreenOverTheLastFrame) {
    start_level(true);
    const std::string old_png = (dir / "old.png").string(), last_png = (dir / "last.png").string(),
                      paused_png = (dir / "paused.png").string(), later_png = (dir / "later.png").string(),
                      after_png = (dir / "after.png").string();
    game->step(true);
    ASSERT_TRUE(game->save_screenshot(old_png));
    run(60);
    game->script().add(game->runner_frame() + 2, {ScriptEvent::Pause});
    game->step();  // not asked to draw, but the last frame before the pause
    ASSERT_TRUE(game->save_screenshot(last_png));
    game->step(true);
    ASSERT_TRUE(game->pause().paused());
    ASSERT_TRUE(game->save_screenshot(paused_png));
    run(30);
    game->step(true);
    ASSERT_TRUE(game->save_screenshot(later_png));
    const plat::Rgb accent = eng::rgb(global.draw_set_color);
    resume();
    game->step(true);
    ASSERT_TRUE(game->save_screenshot(after_png));

    const Image old(old_png), last(last_png), paused(paused_png), later(later_png), after(after_png);
    ASSERT_TRUE(old.s && last.s && paused.s && later.s && after.s);
    int moved = 0;
    for (int y = 0; y < eng::kScreenH; y += 4)
        for (int x = 0; x < eng::kScreenW; x += 4) moved += !near(old.at(x, y), last.at(x, y), 0);
    EXPECT_GT(moved, 5000) << "the frame before the pause was drawn anew";
    // Away from the words, the paused screen is the last frame at 40 per cent.
    for (int y : {40, 300, 900, 1240})
        for (int x : {30, 200, 360, 520, 690}) {
            const plat::Rgb a = last.at(x, y), p = paused.at(x, y);
            EXPECT_TRUE(near(p, {uint8_t(a.r * 0.4), uint8_t(a.g * 0.4), uint8_t(a.b * 0.4)}, 2))
                << x << "," << y << ": " << str(a) << " -> " << str(p);
        }
    const int title_white = pixels_near(paused, 520, 640, {255, 255, 255}, 16);
    EXPECT_GT(title_white, 8000) << "PAUSED in big white letters";
    EXPECT_GT(pixels_near(paused, 660, 720, accent, 16), 2500) << "TAP TO CONTINUE in the accent colour";
    EXPECT_LT(pixels_near(last, 520, 640, {255, 255, 255}, 16), title_white / 10);
    for (int y = 0; y < eng::kScreenH; y += 7)
        for (int x = 0; x < eng::kScreenW; x += 7)
            ASSERT_EQ(later.at(x, y), paused.at(x, y)) << "every paused frame alike, " << x << "," << y;
    EXPECT_LT(pixels_near(after, 520, 640, {255, 255, 255}, 16), title_white / 10) << "gone after the pause";
}
