// What a player reaches for in a run: the pause button and Escape or P, the pause menu (RESUME
// with its count, the volumes, vibration, reduced flashing, QUIT RUN and its question), the
// consent form and the interstitial pausing the game, and which of the screens laid over the
// game is shown when several wait.
#include <string>

#include "one_game.h"
#include "app/pause.h"
#include "app/pause_menu.h"
#include "core/pause_button.h"
#include "core/save.h"
#include "core/settings.h"
#include "core/sound_settings.h"
#include "draw_log.h"
#include "menu_fixture.h"
#include "png_image.h"

using plat::Key;
using plat::ScriptEvent;
using Item = PauseMenu::Item;
using Page = PauseMenu::Page;
using Shows = Pause::Shows;

namespace {
constexpr float kButtonX = (kPauseButton.x0 + kPauseButton.x1) / 2, kButtonY = (kPauseButton.y0 + kPauseButton.y1) / 2;
}  // namespace

class PauseMenuTest : public MenuTest {
protected:
    // The level, the ship flown in and steered by a finger that has been lifted again.
    void level_under_way(bool pixels = false) {
        start_level(pixels);
        run(120);
        ASSERT_TRUE(w().exists("PLAYER"));
    }
    const Pause& pause() { return game->pause(); }
    Page page() { return pause().menu().page(); }
    void tap_item(Item i) {
        const plat::Box b = PauseMenu::area(i);
        tap(b.cx(), b.cy());
    }
    void key(Key k) {
        game->tap_key(k);
        game->step(render);
    }
    void open_menu() {
        tap(kButtonX, kButtonY);
        ASSERT_EQ(page(), Page::Main);
    }
};

TEST_F(PauseMenuTest, ATapOnThePauseButtonPausesTheRunAndNeverSteersTheShip) {
    level_under_way();
    Entity* ship = w().first("PLAYER");
    const double x = ship->x, y = ship->y;
    const long frame = game->frame();
    press(kButtonX, kButtonY);
    EXPECT_FALSE(pause().paused()) << "the button acts on release";
    run(20);  // held on the button: the ship does not fly to the corner
    EXPECT_DOUBLE_EQ(ship->x, x);
    EXPECT_DOUBLE_EQ(ship->y, y);
    lift();
    EXPECT_TRUE(pause().on(Pause::Menu));
    EXPECT_EQ(pause().shows(), Shows::Menu);
    const long paused_at = game->frame();
    EXPECT_EQ(paused_at, frame + 21) << "the world runs until the release";
    run(300);
    EXPECT_EQ(game->frame(), paused_at) << "no game frame while the menu is open";
    EXPECT_EQ(page(), Page::Main);
}

// Only a finger that goes down on the button and comes up on it pauses: a steering finger that
// brushes it, or one that leaves it, does not.
TEST_F(PauseMenuTest, OnlyATapBegunAndEndedOnTheButtonPauses) {
    struct Case {
        const char* name;
        float down_x, down_y, up_x, up_y;
        bool pauses;
    };
    const Case cases[] = {
        {"down and up on it", kButtonX, kButtonY, kButtonX + 20, kButtonY + 20, true},
        {"steering, slid onto it and lifted there", 360, 900, kButtonX, kButtonY, false},
        {"down on it, slid off and lifted", kButtonX, kButtonY, 360, 600, false},
        {"down and up just outside", kPauseButton.x0 - 4, kButtonY, kPauseButton.x0 - 4, kButtonY, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        level_under_way();
        press(c.down_x, c.down_y);
        run(5);
        slide(c.up_x, c.up_y);
        run(5);
        lift();
        EXPECT_EQ(pause().on(Pause::Menu), c.pauses);
    }
}

// A finger that went down on the button and is lifted while the app is away was the pause's:
// coming back, play goes on without the menu.
TEST_F(PauseMenuTest, AButtonPressLiftedWhileTheAppWasAwayOpensNothing) {
    level_under_way();
    press(kButtonX, kButtonY);
    game->script().add(game->runner_frame() + 1, {ScriptEvent::Pause});
    game->step();
    EXPECT_TRUE(pause().on(Pause::Focus));
    lift();
    game->script().add(game->runner_frame() + 1, {ScriptEvent::Resume});
    game->step();
    run(5);
    EXPECT_FALSE(pause().paused());
    EXPECT_EQ(page(), Page::Closed);
}

TEST_F(PauseMenuTest, ThePauseButtonIsThereOnlyWhileARunGoesOn) {
    // Whether a frame draws a shape inside the button's square (its ring and bars).
    auto button_drawn = [&] {
        const DrawLog log = next_frame_drawn();
        for (const DrawLog::Shape& sh : log.shapes)
            if (sh.left >= kPauseButton.x0 && sh.right <= kPauseButton.x1 && sh.top >= kPauseButton.y0 &&
                sh.bottom <= kPauseButton.y1)
                return true;
        return false;
    };
    menu(true);
    EXPECT_FALSE(pause_button_shown(w()));
    EXPECT_FALSE(button_drawn());
    tap(kButtonX, kButtonY);
    EXPECT_FALSE(pause().paused()) << "no button on the menu";
    level_under_way(true);
    EXPECT_TRUE(pause_button_shown(w()));
    EXPECT_TRUE(button_drawn());
    w().first("PLAYER")->destroy();
    w().destroy_all("NIVEL");
    run(2);
    EXPECT_FALSE(pause_button_shown(w())) << "nor under the high scores";
}

TEST_F(PauseMenuTest, ResumeCountsThreeSecondsAndTheFingerIsTakenAnew) {
    level_under_way();
    open_menu();
    const long paused_at = game->frame();
    tap_item(Item::Resume);
    EXPECT_EQ(page(), Page::Count);
    EXPECT_EQ(pause().menu().count_number(), 3);
    // A finger put down during the count steers once play goes on.
    press(200, 1000);
    run(59);
    EXPECT_EQ(pause().menu().count_number(), 2);
    run(PauseMenu::kCountFrames - 61);
    EXPECT_TRUE(pause().paused());
    EXPECT_EQ(pause().menu().count_number(), 1);
    EXPECT_EQ(game->frame(), paused_at);
    game->step();
    EXPECT_FALSE(pause().paused()) << "three seconds after RESUME";
    EXPECT_EQ(game->frame(), paused_at + 1);
    EXPECT_TRUE(w().input().finger_held());
    Entity* ship = w().first("PLAYER");
    const double x = ship->x;
    run(20);
    EXPECT_LT(ship->x, x - 20) << "the ship goes where the new finger is";
}

TEST_F(PauseMenuTest, EscapeAndPPauseAndGoOnInARunAndOutsideIt) {
    for (Key k : {Key::Escape, Key::P}) {
        SCOPED_TRACE(k == Key::P ? "P" : "Escape");
        level_under_way();
        key(k);
        EXPECT_EQ(page(), Page::Main);
        key(k);
        EXPECT_EQ(page(), Page::Count) << "the same key goes on, after the count";
        key(k);
        EXPECT_EQ(page(), Page::Main) << "and during the count pauses again";
        // Back on the menu is RESUME; on the question it is NO.
        tap_item(Item::Quit);
        EXPECT_EQ(page(), Page::Confirm);
        key(Key::Backspace);
        EXPECT_EQ(page(), Page::Main);
        EXPECT_EQ(w().room(), room_NIVEL) << "Back in the menu never leaves the level";
        key(Key::Backspace);
        EXPECT_EQ(page(), Page::Count);

        // Outside a run the same keys pause as leaving the app does.
        menu();
        key(k);
        EXPECT_EQ(pause().shows(), Shows::PausedScreen);
        key(k);
        EXPECT_FALSE(pause().paused());
        EXPECT_EQ(w().room(), room_MENU);
    }
}

// The menu's settings: each item changes what it says, and survives a restart.
TEST_F(PauseMenuTest, EachItemChangesItsSettingAndTheSettingSurvivesARestart) {
    struct Case {
        const char* name;
        std::vector<Item> taps;
        int music, sounds;  // heard volumes after the taps
        double vibration, flashing;
    };
    const Case cases[] = {
        {"music down twice", {Item::MusicDown, Item::MusicDown}, 80, 100, 1, 0},
        {"sounds down to nothing and up once", std::vector<Item>(10, Item::SoundsDown), 100, 0, 1, 0},
        {"music off then up", [] {
             std::vector<Item> v(12, Item::MusicDown);
             v.push_back(Item::MusicUp);
             return v;
         }(), 10, 100, 1, 0},
        {"up at full stays full", {Item::MusicUp, Item::SoundsUp}, 100, 100, 1, 0},
        {"vibration off", {Item::Vibration}, 100, 100, 0, 0},
        {"vibration off and on", {Item::Vibration, Item::Vibration}, 100, 100, 1, 0},
        {"reduce flashing", {Item::Flashing}, 100, 100, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(dir / "settings.ini");
        std::filesystem::remove(dir / "data.ini");
        level_under_way();
        open_menu();
        for (Item i : c.taps) tap_item(i);
        EXPECT_EQ(heard_music_volume(test_game()), c.music);
        EXPECT_EQ(heard_sound_volume(test_game()), c.sounds);
        EXPECT_EQ(test_game().settings.vibration, c.vibration);
        EXPECT_EQ(test_game().settings.reduce_flashing, c.flashing);
        EXPECT_EQ(global.musica, c.music > 0 ? 1 : 0);
        EXPECT_EQ(global.sonidos, c.sounds > 0 ? 1 : 0);
        EXPECT_TRUE(pause().paused());
        EXPECT_FALSE(settings_pending(test_game()) || save_pending(test_game())) << "kept at once, while the menu is still open";
        // The game closes (as Back on the menu does) and starts again.
        game.reset();
        start(room_MENU);
        run(2);
        EXPECT_EQ(heard_music_volume(test_game()), c.music);
        EXPECT_EQ(heard_sound_volume(test_game()), c.sounds);
        EXPECT_EQ(test_game().settings.vibration, c.vibration);
        EXPECT_EQ(test_game().settings.reduce_flashing, c.flashing);
    }
}

TEST_F(PauseMenuTest, QuitRunAsksFirstAndEndsTheRunAsALossDoes) {
    level_under_way();
    global.score = 30000;  // enters the made-up table at place 8
    global.CONSUMIBLES_ESCUDO = 2;
    open_menu();
    tap_item(Item::Quit);
    EXPECT_EQ(page(), Page::Confirm);
    tap_item(Item::No);
    EXPECT_EQ(page(), Page::Main);
    EXPECT_TRUE(w().exists("PLAYER"));
    tap_item(Item::Quit);
    tap_item(Item::Yes);
    EXPECT_FALSE(pause().paused()) << "no count: the run ends at once";
    run(2);
    EXPECT_FALSE(w().exists("PLAYER"));
    EXPECT_FALSE(w().exists("NIVEL"));
    ASSERT_TRUE(w().exists("NIVEL_Completado"));
    EXPECT_EQ(global.score_top[7], 30000) << "the score went to the table";
    EXPECT_EQ(global.CONSUMIBLES_ESCUDO, 0);
    EXPECT_NE(read_save().find("score_TOP_08=30000"), std::string::npos) << read_save();
}

// A first start played quickly: PRESS TO START, then PLAY, and the consent form comes up in the
// level. The level waits under it, and goes on when it is answered.
TEST_F(PauseMenuTest, TheConsentFormOverAQuickFirstStartPausesTheLevel) {
    plat::AdsSimConfig ads;
    ads.consent = plat::AdsSimConfig::Consent::Required;
    start("", false, 1, ads);
    game->script().add(40, {ScriptEvent::Down, 360, 210});
    game->script().add(41, {ScriptEvent::Up});
    game->script().add(70, {ScriptEvent::Down, 360, 260});
    game->script().add(71, {ScriptEvent::Up});
    game->script().add(75, {ScriptEvent::Down, 360, 1000});  // and the ship is steered at once
    long shown = -1, answered = -1, frame_at_form = -1;
    for (int i = 0; i < 240; ++i) {
        game->step();
        if (game->ads().form_showing()) {
            if (shown < 0) {  // the game asked for it in this frame; from the next on it waits
                shown = game->runner_frame();
                frame_at_form = game->frame();
                EXPECT_EQ(w().room(), room_NIVEL);
                continue;
            }
            EXPECT_TRUE(pause().on(Pause::Form));
            EXPECT_EQ(pause().shows(), Shows::Advert);
            EXPECT_EQ(game->frame(), frame_at_form) << "the level waits under the form";
        } else if (shown >= 0 && answered < 0) {
            answered = game->runner_frame();
            EXPECT_FALSE(pause().paused());
            EXPECT_EQ(game->frame(), frame_at_form + 1) << "and goes on once it is answered";
        }
    }
    ASSERT_GT(shown, 0) << "the form came";
    ASSERT_GT(answered, shown);
    EXPECT_GT(game->frame(), frame_at_form + 100);
    EXPECT_EQ(global.health, 5 + global.shop_vida) << "no hit while the form was read";
}

// What is shown when several screens wait: the advertising stand-in's over the PAUSED screen,
// and the PAUSED screen never drawn over the advertisement.
TEST_F(PauseMenuTest, TheTopmostOfAdvertAndPausedScreenIsShownAndTheOtherWaits) {
    plat::AdsSimConfig ads;
    ads.dismiss_s = 2;
    start(room_MENU, true, 1, ads);
    run(2);
    game->ads().inject({{"type", "initialised"}});
    run(300);  // consent obtained, an interstitial loaded
    global.tiempo = 50;
    press(660, 420);  // the touch on a menu screen that shows it
    lift();
    ASSERT_TRUE(game->ads().covers_screen());
    EXPECT_EQ(pause().shows(), Shows::Advert);
    // The app leaves while the advertisement is up, and comes back.
    game->script().add(game->runner_frame() + 1, {ScriptEvent::Pause});
    game->step(true);
    EXPECT_TRUE(pause().on(Pause::Focus));
    EXPECT_EQ(pause().shows(), Shows::Advert) << "the advertisement stays on top";
    const std::string shot = (dir / "advert.png").string();
    ASSERT_TRUE(game->save_screenshot(shot));
    // The advertisement's own picture: its night-blue field, no dimmed PAUSED over it.
    constexpr plat::Rgb kNight{0x08, 0x08, 0x20};
    Image advert(shot);
    EXPECT_TRUE(near(advert.at(360, 1100), kNight, 2)) << str(advert.at(360, 1100));
    while (game->ads().covers_screen()) game->step(true);
    EXPECT_EQ(pause().shows(), Shows::PausedScreen) << "the PAUSED screen waited under it";
    ASSERT_TRUE(game->save_screenshot(shot));
    Image paused(shot);
    EXPECT_FALSE(near(paused.at(360, 1100), kNight, 2)) << "the game's picture under PAUSED, not the advertisement's";
    tap(360, 640);
    EXPECT_FALSE(pause().paused());
}

// The menu says what each item is set to: the volumes as numbers (OFF at 0) and the switches.
TEST_F(PauseMenuTest, TheMenuSaysWhatEachItemIsSetTo) {
    struct FontLog : DrawLog {
        int load_font(const std::string&, int) override { return 0; }
    };
    struct Case {
        int music, sounds;
        bool vibration, flashing;
        const char *music_says, *sounds_says, *vibration_says, *flashing_says;
    };
    const Case cases[] = {
        {100, 100, true, false, "100", "100", "ON", "OFF"},
        {70, 0, false, true, "70", "OFF", "OFF", "ON"},
        {0, 10, true, true, "OFF", "10", "ON", "ON"},
    };
    level_under_way();
    for (const Case& c : cases) {
        set_music_volume(w(), c.music);
        set_sound_volume(w(), c.sounds);
        set_vibration(test_game(), c.vibration);
        test_game().settings.reduce_flashing = c.flashing ? 1 : 0;
        FontLog log;
        PauseMenuScreen screen(&log, default_asset_dir());
        PauseMenu menu;
        menu.open(false);
        screen.draw(menu, -1, test_game());
        // The text drawn in a row, right of its label (the value, or the switch's plate).
        auto says = [&](Item item) -> std::string {
            const plat::Box row = PauseMenu::area(item);
            std::string found;
            for (const DrawLog::Text& t : log.texts)
                if (t.x > 400 && t.y > row.y0 && t.y < row.y1 && !t.text.empty()) found = t.text;
            return found;
        };
        SCOPED_TRACE(std::string("music ") + c.music_says + ", sounds " + c.sounds_says);
        EXPECT_EQ(says(Item::MusicDown), c.music_says);
        EXPECT_EQ(says(Item::SoundsDown), c.sounds_says);
        EXPECT_EQ(says(Item::Vibration), c.vibration_says);
        EXPECT_EQ(says(Item::Flashing), c.flashing_says);
    }
    // The question, the count, and the game's picture under every page.
    struct FontLog2 : DrawLog {
        int load_font(const std::string&, int) override { return 0; }
    };
    FontLog2 log;
    PauseMenuScreen screen(&log, default_asset_dir());
    PauseMenu menu;
    menu.open(false);
    plat::InputFrame in;
    const plat::Box quit = PauseMenu::area(Item::Quit), resume = PauseMenu::area(Item::Resume);
    auto tap_on = [&](plat::Box b) {
        in.finger_x = b.cx();
        in.finger_y = b.cy();
        in.finger_down = true;
        menu.frame(w(), in, false, false);
        in.finger_down = false;
        menu.frame(w(), in, false, false);
    };
    tap_on(quit);
    ASSERT_EQ(menu.page(), Page::Confirm);
    screen.draw(menu, 7, test_game());
    EXPECT_NE(log.text("QUIT THIS RUN?"), nullptr);
    ASSERT_FALSE(log.quads.empty());
    EXPECT_EQ(log.quads.front().texture, 7) << "the game's picture first";
    menu.open(false);
    tap_on(resume);
    ASSERT_EQ(menu.page(), Page::Count);
    log = FontLog2();
    screen.draw(menu, 7, test_game());
    EXPECT_NE(log.text("3"), nullptr);
    EXPECT_NE(log.text("GET READY"), nullptr);
    EXPECT_EQ(log.text("QUIT THIS RUN?"), nullptr);
}

// A finger held on an item acts once, when it lifts there; one that slides off acts nowhere.
TEST_F(PauseMenuTest, AnItemActsOnceOnTheLiftOfTheFingerThatWentDownOnIt) {
    level_under_way();
    open_menu();
    const plat::Box down = PauseMenu::area(Item::MusicDown), up = PauseMenu::area(Item::MusicUp);
    press(down.cx(), down.cy());
    run(10);
    EXPECT_EQ(heard_music_volume(test_game()), 100) << "nothing while held";
    EXPECT_EQ(pause().menu().pressed(), Item::MusicDown) << "drawn pressed";
    lift();
    EXPECT_EQ(heard_music_volume(test_game()), 90) << "one step for one tap";
    press(down.cx(), down.cy());
    slide(up.cx(), up.cy());
    EXPECT_EQ(pause().menu().pressed(), Item::None);
    lift();
    EXPECT_EQ(heard_music_volume(test_game()), 90) << "slid from minus to plus: neither acts";
}

// Music turned back on from the pause menu plays once the run goes on.
TEST_F(PauseMenuTest, MusicTurnedOnInTheMenuPlaysWhenPlayGoesOn) {
    level_under_way();
    ASSERT_TRUE(w().audio().is_playing("snd_musica_nivel"));
    open_menu();
    for (int i = 0; i < 10; ++i) tap_item(Item::MusicDown);
    EXPECT_FALSE(w().audio().is_playing("snd_musica_nivel")) << "off at 0";
    tap_item(Item::MusicUp);
    tap_item(Item::Resume);
    run(PauseMenu::kCountFrames + 1);
    ASSERT_FALSE(pause().paused());
    EXPECT_TRUE(w().audio().is_playing("snd_musica_nivel"));
    EXPECT_EQ(heard_music_volume(test_game()), 10);
}

// A finger held as a pause begins (the app leaving, or P outside a run) is not a tap on the
// PAUSED screen: lifting it goes on with nothing, a whole tap after it does.
TEST_F(PauseMenuTest, AFingerHeldAsThePauseBeginsIsNoTapOnThePausedScreen) {
    for (bool by_key : {false, true}) {
        SCOPED_TRACE(by_key ? "P" : "the app leaving");
        menu();
        // A first pause, ended by a tap: the PAUSED screen last saw the finger up.
        key(Key::P);
        tap(660, 420);
        ASSERT_FALSE(pause().paused());
        press(660, 420);
        if (by_key) {
            key(Key::P);
        } else {
            game->script().add(game->runner_frame() + 1, {ScriptEvent::Pause});
            game->step();
        }
        ASSERT_EQ(pause().shows(), Shows::PausedScreen);
        lift();
        EXPECT_TRUE(pause().paused()) << "the finger held from before";
        tap(660, 420);
        EXPECT_FALSE(pause().paused());
    }
}
