// Advertising: the consent flow on every path, the banner on every screen, the seconds counter,
// the interstitial pacing and its trigger, the stand-in's overlay (drawing and touches), the
// game standing still under an interstitial, and the --ads-sim settings.
#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "one_game.h"
#include "ads/ads_manager.h"
#include "core/settings.h"
#include "draw_log.h"
#include "game_fixture.h"
#include "png_image.h"
#include "platform/ads_overlay.h"
#include "platform/ads_sim.h"

using plat::AdsSimConfig;
using Consent = plat::AdsSimConfig::Consent;

namespace {

AdsSimConfig with_consent(Consent c) {
    AdsSimConfig a;
    a.consent = c;
    return a;
}

// A spot of the main menu where a held finger touches nothing.
constexpr float kFreeX = 660, kFreeY = 420;

}  // namespace

class AdsTest : public GameTest {
protected:
    void start_ads(const AdsSimConfig& a, const std::string& room = room_MENU, bool pixels = false) {
        start(room, pixels, 1, a);
    }
    plat::AdsSim& ads() { return game->ads(); }
    // The player's consent answer forgotten, as if never asked: no settings.ini (the game must
    // not hold the folder then).
    void forget_consent() {
        game.reset();
        std::filesystem::remove(dir / "settings.ini");
    }
    std::vector<std::string> ops() const {
        std::vector<std::string> out;
        for (const auto& c : game->ads().calls()) out.push_back(c.op);
        return out;
    }
    int count(const std::string& op) const {
        const auto o = ops();
        return int(std::count(o.begin(), o.end(), op));
    }
    // The frame of the first call of an operation, or -1.
    long first_call(const std::string& op) const {
        for (const auto& c : game->ads().calls())
            if (c.op == op) return c.frame;
        return -1;
    }
    void run_until(const std::function<bool()>& done, int limit = 3000) {
        for (int i = 0; i < limit && !done(); ++i) game->step();
        ASSERT_TRUE(done()) << "not reached in " << limit << " frames";
    }
    void until_ready() {
        run_until([&] { return w().exists("ads_banner") && ads().loaded(); });
    }
    // Steps until the coming frame does not raise tiempo (the seconds timer fires every 60 frames
    // from the banner's creation on).
    void clear_of_second() {
        const long armed = first_call("create_banner");
        ASSERT_GE(armed, 0);
        while ((game->runner_frame() + 1 - armed) % 60 == 0) game->step();
    }
    // With one ready, a press at (x, y) when 46 seconds are counted.
    void press_when_due(float x, float y) {
        clear_of_second();
        global.tiempo = 46;
        game->touch_down(x, y);
        game->step();
    }
    // The game on the menu with an interstitial ready; a press on the sounds switch brings it up.
    void interstitial_over_sounds_switch(double dismiss_s) {
        AdsSimConfig a;
        a.dismiss_s = dismiss_s;
        start_ads(a);
        until_ready();
        press_when_due(360, 880);
    }
    void tap(float x, float y) {
        game->touch_down(x, y);
        game->step();
        game->touch_up();
        game->step();
    }
};

// ---------------------------------------------------------------------------------------------
// The consent flow

TEST_F(AdsTest, EveryConsentPathEndsInLoadAllAdsWithNonPersonalisedAfterAFailure) {
    const std::vector<std::string> head = {"initialise", "request_consent"};
    const std::vector<std::string> tail = {"enable_app_open", "create_banner", "load_interstitial"};
    struct Row {
        Consent consent;
        std::vector<std::string> middle;
        bool non_personalised;
        long banner_frame;  // init 0.5 s, each consent step 0.5 s
    } rows[] = {
        {Consent::Obtained, {"consent_status"}, false, 60},
        {Consent::Required, {"consent_status", "load_form", "show_form"}, false, 120},
        {Consent::Declined, {"consent_status", "load_form", "show_form"}, true, 120},
        {Consent::UpdateFails, {"non_personalised"}, true, 60},
        {Consent::FormLoadFails, {"consent_status", "load_form", "non_personalised"}, true, 90},
        {Consent::FormShowFails, {"consent_status", "load_form", "show_form", "non_personalised"}, true, 120},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(int(r.consent));
        forget_consent();  // each row is a player never asked
        start_ads(with_consent(r.consent));
        std::vector<std::string> expected = head;
        expected.insert(expected.end(), r.middle.begin(), r.middle.end());
        expected.insert(expected.end(), tail.begin(), tail.end());
        // Before the flow has ended: no banner, no seconds.
        run(int(r.banner_frame) - 1);
        EXPECT_FALSE(w().exists("ads_banner"));
        EXPECT_FALSE(ads().banner_exists());
        run(400 - r.banner_frame);
        EXPECT_EQ(ops(), expected);
        EXPECT_EQ(first_call("create_banner"), r.banner_frame);
        EXPECT_EQ(ads().non_personalised(), r.non_personalised);
        EXPECT_EQ(ads().app_open(), 1);
        EXPECT_EQ(w().count("ads_banner"), 1);
        EXPECT_TRUE(ads().banner_exists());
        EXPECT_TRUE(ads().loaded());
        const auto& calls = ads().calls();
        EXPECT_EQ(calls[1].arg, 1);  // consent mode code 1
        const auto banner = std::find_if(calls.begin(), calls.end(), [](auto& c) { return c.op == "create_banner"; });
        EXPECT_EQ(banner->arg, nlohmann::json({5, true}));
        const auto np = std::find_if(calls.begin(), calls.end(), [](auto& c) { return c.op == "non_personalised"; });
        if (np != calls.end()) {
            EXPECT_EQ(np->arg, true);
        }
    }
}

// In the window a person answers the form: it waits, a tap on Accept or Decline decides, and
// the tap never reaches the menu underneath (the same tap without the dialog works the switch).
TEST_F(AdsTest, TheConsentDialogWaitsForATapThatNeverReachesTheGame) {
    struct Row {
        float x, y;
        bool non_personalised;
        double* setting;  // the switch under the button
    } rows[] = {
        {600, 860, false, &test_game().settings.reduce_flashing},  // Accept over the reduce-flashing switch
        {120, 860, true, &global.musica},              // Decline over the music switch
    };
    for (const Row& r : rows) {
        AdsSimConfig a = plat::window_ads_sim_defaults();
        forget_consent();  // each row is a player never asked
        start_ads(a);
        run(600);
        ASSERT_TRUE(ads().form_showing());
        EXPECT_FALSE(w().exists("ads_banner"));
        const double before = *r.setting;
        tap(r.x, r.y);
        EXPECT_FALSE(ads().form_showing());
        EXPECT_EQ(ads().non_personalised(), r.non_personalised);
        EXPECT_EQ(*r.setting, before);
        game->step();
        EXPECT_TRUE(w().exists("ads_banner"));
        tap(r.x, r.y);
        EXPECT_NE(*r.setting, before) << "the control tap";
    }
}

// ---------------------------------------------------------------------------------------------
// The banner and the seconds

TEST_F(AdsTest, TheBannerShowsOnEveryScreenAndInTheLevelOnlyOnceTheShipIsGone) {
    for (const char* room : {room_MENU, room_SELECT_PLAYER, room_SELECT_ENEMIGOS, room_SELECT_BOSS,
                             room_SELECT_CONSUMIBLES, room_RECOMPENSA_DIARIA}) {
        start_ads({}, room);
        run(70);
        EXPECT_TRUE(ads().banner_visible()) << room;
        EXPECT_TRUE(ads().banner_bottom()) << room;
        EXPECT_EQ(static_cast<ads_banner*>(w().first("ads_banner"))->roomname, room);
    }
    start_ads({}, room_NIVEL);
    run(70);
    ASSERT_EQ(w().room(), room_NIVEL);
    ASSERT_TRUE(w().exists("PLAYER"));
    EXPECT_TRUE(ads().banner_exists());
    EXPECT_FALSE(ads().banner_visible());
    global.health = 0;  // the ship dies
    game->step();
    ASSERT_FALSE(w().exists("PLAYER"));
    game->step();
    EXPECT_TRUE(ads().banner_visible());
    auto* banner = w().first("ads_banner");
    EXPECT_EQ(banner->x, w().camera.x + 360);
    EXPECT_EQ(banner->y, w().camera.y + 300);

    // Shown on the menu, it goes away when the next level's ship comes.
    start_ads({}, room_MENU);
    run(70);
    ASSERT_TRUE(ads().banner_visible());
    w().goto_room(room_NIVEL);
    run(3);
    ASSERT_EQ(w().room(), room_NIVEL);
    ASSERT_TRUE(w().exists("PLAYER"));
    EXPECT_FALSE(ads().banner_visible()) << "no banner over the fight";
}

TEST_F(AdsTest, TiempoCountsOnlyOnceTheBannerExistsThoughATouchMayRequestEarlier) {
    AdsSimConfig a = with_consent(Consent::Required);
    a.consent_s = 2;  // the banner comes at 0.5 + 3 x 2 s
    start_ads(a);
    run(100);
    game->touch_down(kFreeX, kFreeY);
    run(5);
    game->touch_up();
    EXPECT_EQ(count("load_interstitial"), 5);
    run(389 - game->runner_frame());
    EXPECT_FALSE(w().exists("ads_banner"));
    EXPECT_EQ(global.tiempo, 0);
    game->step();
    ASSERT_TRUE(w().exists("ads_banner"));
    EXPECT_EQ(first_call("create_banner"), 390);
    run(59);
    EXPECT_EQ(global.tiempo, 0);
    game->step();
    EXPECT_EQ(global.tiempo, 1);
    run(120);
    EXPECT_EQ(global.tiempo, 3);
}

// ---------------------------------------------------------------------------------------------
// Pacing and trigger

TEST_F(AdsTest, FortyFiveSecondsShowNothingFortySixShowTheInterstitialAndStartAgain) {
    start_ads({});
    until_ready();
    clear_of_second();
    global.tiempo = 45;
    game->touch_down(kFreeX, kFreeY);
    game->step();
    EXPECT_EQ(ads().shown(), 0);
    EXPECT_EQ(global.tiempo, 45);
    game->touch_up();
    game->step();
    press_when_due(kFreeX, kFreeY);  // shown on the press itself
    EXPECT_EQ(ads().shown(), 1);
    EXPECT_EQ(global.tiempo, 0);
    EXPECT_TRUE(ads().covers_screen());
    EXPECT_EQ(count("show_interstitial"), 1);
}

TEST_F(AdsTest, AHeldFingerRequestsEveryFrameWhileNoneIsReadyAndTheStandInLoadsOnce) {
    AdsSimConfig a;
    a.load_s = 10;
    start_ads(a);
    run(100);  // the banner came at 60, one load with it
    ASSERT_EQ(count("load_interstitial"), 1);
    game->touch_down(kFreeX, kFreeY);
    run(30);
    EXPECT_EQ(count("load_interstitial"), 31);
    std::vector<long> frames;
    for (const auto& c : ads().calls())
        if (c.op == "load_interstitial") frames.push_back(c.frame);
    for (size_t i = 2; i < frames.size(); ++i) EXPECT_EQ(frames[i], frames[i - 1] + 1);
    EXPECT_EQ(ads().loads_started(), 1);
    EXPECT_TRUE(ads().load_pending());
    run(659 - game->runner_frame());  // ready 10 s after the first request, the repeats change nothing
    EXPECT_FALSE(ads().loaded());
    game->step();
    EXPECT_TRUE(ads().loaded());
    const int calls = count("load_interstitial");
    run(10);  // one is ready: no more requests
    EXPECT_EQ(count("load_interstitial"), calls);
}

TEST_F(AdsTest, AFailedLoadIsAskedAgainByTheNextHeldFrame) {
    AdsSimConfig a;
    a.load_ok = false;
    start_ads(a);
    run(200);  // the first load failed at 180
    ASSERT_FALSE(ads().load_pending());
    EXPECT_EQ(ads().loads_started(), 1);
    game->touch_down(kFreeX, kFreeY);
    run(3);
    EXPECT_EQ(ads().loads_started(), 2);
    EXPECT_TRUE(ads().load_pending());
}

TEST_F(AdsTest, NoTriggerInPlayButOneOnTheEndOfRunTable) {
    AdsSimConfig a;
    a.load_ok = false;  // nothing is ever ready: every trigger asks for one
    start_ads(a, room_NIVEL);
    run(300);
    ASSERT_TRUE(w().exists("PLAYER"));
    global.tiempo = 100;
    const int before = count("load_interstitial");
    game->touch_down(360, 900);
    run(60);
    EXPECT_EQ(count("load_interstitial"), before);
    EXPECT_GE(global.tiempo, 100);
    game->touch_up();
    global.health = 0;
    run_until([&] { return w().exists("BOTON_Next"); });
    game->touch_down(kFreeX, kFreeY);
    run(10);
    EXPECT_EQ(count("load_interstitial"), before + 10);
    EXPECT_EQ(w().room(), room_NIVEL);
}

TEST_F(AdsTest, ATouchOnTheEndOfRunTableShowsADueInterstitial) {
    start_ads({}, room_NIVEL);
    until_ready();
    global.health = 0;
    run_until([&] { return w().exists("BOTON_Next"); });
    global.tiempo = 100;
    game->touch_down(kFreeX, kFreeY);
    game->step();
    EXPECT_EQ(ads().shown(), 1);
    EXPECT_EQ(global.tiempo, 0);
}

// ---------------------------------------------------------------------------------------------
// Under the interstitial

// The game stands still while the interstitial covers it: the touch that brought it up is
// taken from the game without a tap, and a touch on the advertisement never reaches the game.
// After the dismissal the game goes on and another interstitial is requested at once.
TEST_F(AdsTest, TheGameStandsStillUnderTheInterstitialAndGetsNoTapFromIt) {
    interstitial_over_sounds_switch(3);
    ASSERT_TRUE(ads().covers_screen());
    const long world_frame = w().frame_number();
    const long shown_at = game->runner_frame();
    const auto* marker = w().first("virtual_keyboard");
    game->touch_up();
    run(20);
    tap(360, 880);  // on the advertisement
    run(20);
    EXPECT_EQ(w().frame_number(), world_frame);
    EXPECT_EQ(count("load_interstitial"), 1);
    run_until([&] { return !ads().covers_screen(); });
    EXPECT_EQ(game->runner_frame(), shown_at + 180);
    EXPECT_LE(global.tiempo, 1);  // the seconds stood still with the game
    EXPECT_EQ(ads().calls().back().op, "load_interstitial");
    EXPECT_EQ(ads().calls().back().frame, game->runner_frame());
    run(5);
    EXPECT_EQ(w().frame_number(), world_frame + 6);
    EXPECT_EQ(global.sonidos, 1);
    EXPECT_EQ(w().room(), room_MENU);
    EXPECT_EQ(marker->x, -50);
    run(150);
    EXPECT_TRUE(ads().loaded());
    tap(360, 880);
    EXPECT_EQ(global.sonidos, 0) << "the control tap";
}

// A finger still held when the interstitial goes away belongs to the advertisement, not to the
// game: lifting it afterwards taps nothing.
TEST_F(AdsTest, AFingerHeldThroughTheInterstitialIsNoLongerTheGames) {
    interstitial_over_sounds_switch(1);
    run_until([&] { return ads().shown() == 1 && !ads().covers_screen(); });
    run(5);
    EXPECT_EQ(w().first("virtual_keyboard")->x, -50);
    game->touch_up();
    run(2);
    EXPECT_EQ(global.sonidos, 1);
}

TEST_F(AdsTest, TheCloseButtonWorksOnlyAfterItsSeconds) {
    AdsSimConfig a = plat::window_ads_sim_defaults();
    a.consent = Consent::Obtained;
    a.dismiss_s = 2;
    start_ads(a);
    until_ready();
    press_when_due(kFreeX, kFreeY);
    ASSERT_TRUE(ads().covers_screen());
    game->touch_up();
    run(10);
    const plat::AdsRect close = plat::ads_layout::kClose;
    const float cx = (close.x0 + close.x1) / 2, cy = (close.y0 + close.y1) / 2;
    tap(cx, cy);
    EXPECT_TRUE(ads().covers_screen());
    EXPECT_EQ(ads().seconds_to_close(), 2);
    run(200);  // a person closes it: it stays until then
    EXPECT_TRUE(ads().close_ready());
    tap(360, 640);
    EXPECT_TRUE(ads().covers_screen());
    tap(cx, cy);
    EXPECT_FALSE(ads().covers_screen());
    EXPECT_EQ(ads().calls().back().op, "load_interstitial");
}

TEST_F(AdsTest, AFailedShowStartsTheSecondsAgainAndRequestsAnother) {
    AdsSimConfig a;
    a.show_ok = false;
    start_ads(a);
    until_ready();
    press_when_due(kFreeX, kFreeY);
    EXPECT_EQ(count("show_interstitial"), 1);
    EXPECT_FALSE(ads().covers_screen());
    EXPECT_EQ(global.tiempo, 0);
    game->touch_up();
    game->step();
    EXPECT_EQ(ads().calls().back().op, "load_interstitial");
    EXPECT_EQ(ads().loads_started(), 2);
}

// ---------------------------------------------------------------------------------------------
// Events and touches

TEST_F(AdsTest, RecordsWithoutTypeAndEventsTheGameDoesNotHandleAreIgnored) {
    start_ads({});
    until_ready();
    const size_t calls = ads().calls().size();
    const size_t entities = w().entity_count();
    const nlohmann::json ignored[] = {
        nlohmann::json::object(),
        {{"kind", "initialised"}},
        {{"type", 7}},
        {{"type", nullptr}},
        "initialised",
        nlohmann::json::array({"type", "initialised"}),
        {{"type", "INITIALISED"}},
        {{"type", "interstitial_loaded"}},
        {{"type", "interstitial_load_failed"}},
        {{"type", "interstitial_shown"}},
        {{"type", "banner_loaded"}},
        {{"type", "banner_clicked"}},
        {{"type", "app_open_shown"}},
        {{"type", "revenue"}, {"value", 0.01}},
    };
    for (const auto& e : ignored) ads().inject(e);
    game->step();
    EXPECT_EQ(ads().calls().size(), calls);
    EXPECT_EQ(w().entity_count(), entities);
    EXPECT_FALSE(ads().non_personalised());
    ads().inject({{"type", "consent_info_update_failed"}});  // the control: one that is handled
    game->step();
    EXPECT_TRUE(ads().non_personalised());
    EXPECT_EQ(w().count("ads_banner"), 1);
    EXPECT_EQ(count("create_banner"), 1);
}

TEST_F(AdsTest, ATouchOnTheBannerNeverReachesTheGame) {
    start_ads({});
    until_ready();
    global.tiempo = 100;
    game->touch_down(360, 1220);
    run(5);
    EXPECT_EQ(ads().shown(), 0);
    EXPECT_EQ(w().first("virtual_keyboard")->x, -50);
    game->touch_up();
    game->step();
    game->touch_down(360, 1100);  // just above it the game has the touch
    game->step();
    EXPECT_EQ(w().first("virtual_keyboard")->x, 360);
    EXPECT_EQ(ads().shown(), 1);
}

// ---------------------------------------------------------------------------------------------
// What the overlay draws

TEST(AdsOverlay, DrawsTheBannerTheDialogAndTheAdvertisementWhereTheirTouchesAre) {
    AdsSimConfig a = plat::window_ads_sim_defaults();
    plat::AdsSim sim(a);
    DrawLog log;
    plat::AdsOverlayRenderer overlay(log, sim, "nowhere");
    // A frame of the game's, with the banner over it; and a frame of the paused game with the
    // dialog or the advertisement over its standing picture.
    auto frame = [&] {
        log = DrawLog();
        overlay.begin_frame({0, 0, 0});
        overlay.end_frame();
    };
    auto standing = [&] {
        log = DrawLog();
        overlay.standing_frame(-1);
    };
    auto inside = [](const DrawLog::Text* t, plat::AdsRect r) {
        return t && r.contains(t->x, t->y);
    };
    frame();
    EXPECT_TRUE(log.texts.empty());
    sim.create_banner(5, true);
    frame();
    EXPECT_EQ(log.text("TEST BANNER"), nullptr);  // hidden until shown
    sim.show_banner();
    frame();
    EXPECT_TRUE(inside(log.text("TEST BANNER"), plat::ads_layout::banner(true)));
    sim.move_banner(false);
    frame();
    EXPECT_TRUE(inside(log.text("TEST BANNER"), plat::ads_layout::banner(false)));
    sim.show_consent_form();
    frame();
    EXPECT_EQ(log.text("ACCEPT"), nullptr) << "the dialog is never drawn into a frame of the game's";
    standing();
    EXPECT_TRUE(inside(log.text("ACCEPT"), plat::ads_layout::kFormAccept));
    EXPECT_TRUE(inside(log.text("DECLINE"), plat::ads_layout::kFormDecline));
    EXPECT_TRUE(inside(log.text("ADVERTISING CONSENT"), plat::ads_layout::kFormPanel));
    plat::InputFrame raw, game;
    raw.finger_down = true;
    raw.finger_x = 500;
    raw.finger_y = 840;
    sim.frame(raw, game);
    raw.finger_down = false;
    sim.frame(raw, game);
    EXPECT_FALSE(sim.form_showing());
    sim.load_interstitial();
    for (int i = 0; i < 120; ++i) sim.frame(raw, game);
    ASSERT_TRUE(sim.loaded());
    sim.show_interstitial();
    frame();
    EXPECT_EQ(log.text("TEST ADVERTISEMENT"), nullptr) << "nor the advertisement";
    standing();
    EXPECT_NE(log.text("TEST ADVERTISEMENT"), nullptr);
    EXPECT_EQ(log.text("TEST BANNER"), nullptr);  // covered like the rest
    EXPECT_TRUE(inside(log.text("5"), plat::ads_layout::kClose));
    for (int i = 0; i < 300; ++i) sim.frame(raw, game);
    standing();
    EXPECT_NE(log.text("CLOSE"), nullptr);
    EXPECT_EQ(log.text("5"), nullptr);
}

// A headless screenshot shows the same overlay: the banner strip's orange edge and its dark
// band at the bottom of the menu.
TEST_F(AdsTest, HeadlessScreenshotsShowTheOverlay) {
    start_ads({}, room_MENU, true);
    run(100);
    game->step(true);
    const std::string path = (dir / "banner.png").string();
    ASSERT_TRUE(game->save_screenshot(path));
    Image img(path);
    ASSERT_NE(img.s, nullptr);
    EXPECT_TRUE(near(img.at(30, 1161), {0xFF, 0xA0, 0x40}, 8)) << str(img.at(30, 1161));
    EXPECT_TRUE(near(img.at(200, 1270), {0x08, 0x08, 0x20}, 12)) << str(img.at(200, 1270));
}

// ---------------------------------------------------------------------------------------------
// --ads-sim

TEST(AdsSimSettings, GoodSettingsReadAndBadOnesRefusedInOneLine) {
    struct Good {
        const char* text;
        Consent consent;
        double init_s, consent_s, load_s, dismiss_s;
        bool load_ok, show_ok;
    } good[] = {
        {"consent=obtained", Consent::Obtained, 0.5, 0.5, 2, 5, true, true},
        {"consent=required,init_s=0.5,load_s=2,dismiss_s=5,show=ok", Consent::Required, 0.5, 0.5, 2, 5, true, true},
        {"consent=declined", Consent::Declined, 0.5, 0.5, 2, 5, true, true},
        {"consent=update-fails", Consent::UpdateFails, 0.5, 0.5, 2, 5, true, true},
        {"consent=form-load-fails", Consent::FormLoadFails, 0.5, 0.5, 2, 5, true, true},
        {"consent=form-show-fails", Consent::FormShowFails, 0.5, 0.5, 2, 5, true, true},
        {"init_s=0,consent_s=1.25,load_s=.5,dismiss_s=3600", Consent::Obtained, 0, 1.25, 0.5, 3600, true, true},
        {"load=fail,show=fail", Consent::Obtained, 0.5, 0.5, 2, 5, false, false},
        {"show=ok,load=ok,load_s=10.", Consent::Obtained, 0.5, 0.5, 10, 5, true, true},
    };
    for (const Good& g : good) {
        AdsSimConfig c;
        std::string error;
        ASSERT_TRUE(plat::parse_ads_sim(g.text, c, &error)) << g.text << ": " << error;
        EXPECT_EQ(c.consent, g.consent) << g.text;
        EXPECT_EQ(c.init_s, g.init_s) << g.text;
        EXPECT_EQ(c.consent_s, g.consent_s) << g.text;
        EXPECT_EQ(c.load_s, g.load_s) << g.text;
        EXPECT_EQ(c.dismiss_s, g.dismiss_s) << g.text;
        EXPECT_EQ(c.load_ok, g.load_ok) << g.text;
        EXPECT_EQ(c.show_ok, g.show_ok) << g.text;
    }
    const std::string bad[] = {
        "", ",", "consent=required,", ",consent=required", "consent", "consent=", "=required",
        "consent=maybe", "Consent=required", "consent=Required", "colour=red", "init_s=-1", "init_s=abc",
        "init_s=1e3", "init_s=3600.5", "init_s=nan", "init_s=inf", "init_s=0x10", "init_s=1.2.3", "init_s=.",
        "init_s= 1", "init_s=99999999999999999999", "load=yes", "show=", "load=OK",
        "consent=required,consent=declined", "load_s=1;show=ok", std::string("consent=\nrequired"),
        std::string("init_s=1\0", 9), std::string(5000, 'x'),
    };
    for (const std::string& b : bad) {
        AdsSimConfig c;
        c.load_s = 7;  // what was there stays
        std::string error;
        EXPECT_FALSE(plat::parse_ads_sim(b, c, &error)) << b;
        EXPECT_EQ(c.load_s, 7) << b;
        EXPECT_EQ(c.consent, Consent::Obtained) << b;
        EXPECT_EQ(error.rfind("--ads-sim: ", 0), 0u) << error;
        EXPECT_EQ(error.find('\n'), std::string::npos) << error;
        EXPECT_LT(error.size(), 160u) << error;
    }
}

// The command line, in the fixture's fresh data folder.
class AdsCli : public GameTest {
protected:
    int run(const std::string& args) {
        const std::string cmd = std::string(ZENTRIX_BINARY) + " --data-dir " + dir.string() + " " + args + " 2>" +
                                (dir / "err").string() + " >/dev/null";
        const int rc = std::system(cmd.c_str());
        std::ifstream in(dir / "err");
        std::stringstream ss;
        ss << in.rdbuf();
        err = ss.str();
        return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    }
    std::string err;
};

TEST_F(AdsCli, ABadSettingExitsTwoWithOneLineAndLeavesTheSaveAlone) {
    write_save("[005]\nglobal.monedas=77\n");
    for (const char* mode : {"--headless --frames 10", "--frames 10"})
        for (const char* setting : {"consent=maybe", "init_s=-1", "volume=3", "''"}) {
            const std::string args = std::string(mode) + " --ads-sim " + setting;
            EXPECT_EQ(run(args), 2) << args;
            EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << args << ": " << err;
            EXPECT_EQ(err.rfind("zentrix: --ads-sim: ", 0), 0u) << args << ": " << err;
        }
    EXPECT_EQ(read_save(), "[005]\nglobal.monedas=77\n");
}

TEST_F(AdsCli, DumpsCarryTheAdvertisingState) {
    const std::string dump = (dir / "d.json").string();
    ASSERT_EQ(run("--headless --frames 200 --room room_MENU --ads-sim consent=declined --dump-state " + dump), 0)
        << err;
    std::ifstream in(dump);
    const nlohmann::json j = nlohmann::json::parse(in);
    const auto& ads = j.at("ads");
    EXPECT_EQ(ads.at("non_personalised"), true);
    EXPECT_EQ(ads.at("banner"), nlohmann::json({{"exists", true}, {"visible", true}}));
    EXPECT_EQ(ads.at("interstitial"), nlohmann::json({{"loaded", false}, {"showing", false}}));
    std::vector<std::string> ops;
    for (const auto& c : ads.at("calls")) ops.push_back(c.at("op"));
    const std::vector<std::string> expected = {"initialise",      "request_consent", "consent_status",
                                               "load_form",       "show_form",       "enable_app_open",
                                               "create_banner",   "load_interstitial"};
    EXPECT_EQ(ops, expected);
    EXPECT_EQ(ads.at("calls")[6], nlohmann::json({{"frame", 120}, {"op", "create_banner"}, {"arg", {5, true}}}));
}

// The stand-in's state as the replays' digest takes it: the very text of its dump, at every
// step of a stand-in that is set up, shows a banner, loads and shows an advertisement.
TEST(AdsSimDump, TheTextIsTheDumpsOwn) {
    AdsSimConfig a = plat::window_ads_sim_defaults();
    plat::AdsSim sim(a);
    auto same = [&](const char* after) {
        std::string text = "before ";
        sim.dump_text(text);
        EXPECT_EQ(text, "before " + sim.dump().dump()) << after;
    };
    same("nothing");
    const std::function<void()> steps[] = {
        [&] { sim.initialise(); },
        [&] { sim.request_consent_info(2); },
        [&] { sim.use_non_personalised(true); },
        [&] { sim.enable_app_open(7); },
        [&] { sim.create_banner(5, true); },
        [&] { sim.show_banner(); },
        [&] { sim.load_interstitial(); },
        [&] { sim.show_interstitial(); },
        [&] { sim.hide_banner(); },
    };
    for (const auto& step : steps) {
        step();
        for (int f = 0; f < 400; ++f) {
            plat::InputFrame raw, game;
            sim.frame(raw, game);
            if (f % 97 == 0) same("a step and some frames");
        }
        same("a step");
    }
    EXPECT_GT(sim.calls().size(), 3u);
}
