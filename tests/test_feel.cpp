// How the game feels to a player beyond the picture: the consent answer remembered from one
// start to the next, the phone's buzz on a hit, the first-run hint of how to fly, the notice
// that the game cannot save, and the autoplay bot answering the consent form.
#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "one_game.h"
#include "app/replay.h"
#include "core/notices.h"
#include "core/save.h"
#include "core/settings.h"
#include "core/sound_settings.h"
#include "draw_log.h"
#include "engine/storage.h"
#include "game_fixture.h"
#include "level/nivel_disparo.h"
#include "level/player.h"
#include "platform/ads_sim.h"

using plat::AdsSimConfig;
using Consent = plat::AdsSimConfig::Consent;

namespace {

AdsSimConfig with_consent(Consent c, bool player = false) {
    AdsSimConfig a;
    a.consent = c;
    a.player = player;
    return a;
}

// A file that is missing or cannot be opened gives an empty string and no error, so has_line() on
// the result is simply false. Checks that a line is absent therefore also pass when the file was
// not written at all.
std::string read_file(const std::filesystem::path& p) {
    std::ifstream in(p);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Compares whole lines, not substrings: looking for "global.monedas=25" does not match a line
// "global.monedas=250", and "consent=1" does not match "consent=10".
bool has_line(const std::string& text, const std::string& line) {
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);)
        if (l == line) return true;
    return false;
}

}  // namespace

// Helpers for driving a whole game frame by frame and reading back what it did: the ads calls it
// made, the settings file it wrote, and the notice texts it would draw. They act on the fixture's
// current game, so after a test starts another one the same calls speak of the new game.
class FeelTest : public GameTest {
protected:
    // The names of the ads calls in the order they were made. The record keeps a call after its
    // effect has passed, so a form that was shown and already answered can still be found here.
    std::vector<std::string> ops() const {
        std::vector<std::string> out;
        for (const auto& c : game->ads().calls()) out.push_back(c.op);
        return out;
    }
    bool called(const std::string& op) const {
        const auto o = ops();
        return std::find(o.begin(), o.end(), op) != o.end();
    }
    // Tests the condition before each step, so one that already holds costs no frame, and once
    // more at the end, so it should have no side effects. ASSERT_TRUE leaves this helper alone,
    // not the test that called it: on a timeout the test is marked failed but carries on with its
    // next line.
    void run_until(const std::function<bool()>& done, int limit = 3000) {
        for (int i = 0; i < limit && !done(); ++i) game->step();
        ASSERT_TRUE(done()) << "not reached in " << limit << " frames";
    }
    // Steps once with the finger down and once after it lifts, so the game sees the press and the
    // release in separate frames.
    void tap(float x, float y) {
        game->touch_down(x, y);
        game->step();
        game->touch_up();
        game->step();
    }
    std::string settings_text() { return read_file(dir / "settings.ini"); }
    // The texts the notices draw this frame (the game started with pixels: fonts are loaded).
    std::vector<std::string> notice_texts() {
        // Runs the notices' drawing alone and logs it, not the whole frame. The room's own texts
        // are therefore never in the result, and an empty list means that no notice is up.
        const DrawLog log = drawn(w(), [&] { script_DRAW_NOTICES(w()); });
        std::vector<std::string> out;
        for (const auto& t : log.texts) out.push_back(t.text);
        return out;
    }
    // Matches a complete drawn text, so a notice of two lines is checked one line at a time.
    static bool shows(const std::vector<std::string>& texts, const std::string& s) {
        return std::find(texts.begin(), texts.end(), s) != texts.end();
    }
    // The ship flown in and under control, the level's hazards gone.
    PLAYER* ship_ready() {
        start_level();
        auto* ship = first<PLAYER>("PLAYER");
        // The control value stays 0 while the ship flies in. The limit of 200 frames keeps a ship
        // that never gets control from hanging the test; the helper then returns it all the same,
        // and the test's own checks have to notice.
        for (int i = 0; i < 200 && ship->control == 0; ++i) game->step();
        // Removes the hazards alive at this moment, so that the next hit comes from the hazard a
        // test places itself.
        w().destroy_all("NIVEL_Disparo");
        return ship;
    }
};

// ---------------------------------------------------------------------------------------------
// The consent answer

TEST_F(FeelTest, AnAnswerHoldsAtTheNextStartOfTheSameFolderWithoutAskingAgain) {
    // Each row makes two starts over one folder. The first must show the form and store the
    // answer; the second would be asked again if the stored line were ignored, so the absence of
    // load_form and show_form proves that it was read.
    struct Row {
        const char* name;
        AdsSimConfig first;      // the start that asks
        bool tap_decline;        // a person answers by a tap on DECLINE (else the stand-in answers)
        AdsSimConfig second;     // the next start, of a player the stand-in would ask again
        bool non_personalised;   // after the answer, and at the next start
        const char* line;        // what settings.ini keeps
    } rows[] = {
        {"accepted, then required", with_consent(Consent::Required), false, with_consent(Consent::Required), false,
         "consent=1"},
        {"declined, then required", with_consent(Consent::Declined), false, with_consent(Consent::Required), true,
         "consent=0"},
        {"declined by a tap, then the window's start", plat::window_ads_sim_defaults(), true,
         plat::window_ads_sim_defaults(), true, "consent=0"},
        {"accepted, then a form that cannot show", with_consent(Consent::Required), false,
         with_consent(Consent::FormShowFails), false, "consent=1"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // The old game goes before its file is removed, so it cannot write settings.ini again
        // afterwards and leave this row with the last row's answer.
        game.reset();
        std::filesystem::remove(dir / "settings.ini");
        start(room_MENU, false, 1, r.first);
        run_until([&] { return game->ads().form_showing(); });
        if (r.tap_decline) {
            // The tap lands in the middle of the button's rectangle, taken from the layout itself,
            // so the test follows the button if it is moved.
            const plat::AdsRect b = plat::ads_layout::kFormDecline;
            tap((b.x0 + b.x1) / 2, (b.y0 + b.y1) / 2);
        }
        // The banner serves as the sign that the consent step is over; the answer and the settings
        // file are read only after it.
        run_until([&] { return w().exists("ads_banner"); });
        EXPECT_EQ(game->ads().non_personalised(), r.non_personalised);
        EXPECT_TRUE(has_line(settings_text(), r.line)) << settings_text();

        start(room_MENU, false, 1, r.second);
        // A fixed run and not run_until(), because the checks are about something that must not
        // happen: a form that came up late needs time to show itself.
        run(400);
        // Shows that the consent step did run in this start. Without it the two checks below would
        // also pass in a game that never got as far as consent.
        EXPECT_TRUE(called("consent_status"));
        EXPECT_FALSE(called("load_form")) << "asked again";
        EXPECT_FALSE(called("show_form")) << "asked again";
        EXPECT_FALSE(game->ads().form_showing());
        EXPECT_EQ(game->ads().non_personalised(), r.non_personalised);
        EXPECT_TRUE(w().exists("ads_banner"));
        EXPECT_EQ(read_save().find("consent"), std::string::npos) << "data.ini keeps only the game's entries";
    }
}

// The first start proves that an answer is written. Each row then puts its own settings.ini in
// place and starts again: a missing line, a missing file or the value 7 all count as no answer and
// bring the form back. When the update fails, even a stored consent=1 gives no form and
// non-personalised ads.
TEST_F(FeelTest, AForgottenAnswerAndAFailedUpdateAskOrFailAsBefore) {
    start(room_MENU, false, 1, with_consent(Consent::Required));
    run(400);
    ASSERT_TRUE(has_line(settings_text(), "consent=1"));
    struct Row {
        const char* name;
        const char* settings;  // settings.ini at the next start
        Consent consent;
        bool form;
        bool non_personalised;
    } rows[] = {
        {"the line deleted", "[settings]\nreduce_flashing=0\n", Consent::Required, true, false},
        {"no file", nullptr, Consent::Declined, true, true},
        {"a value that is no answer", "[settings]\nconsent=7\n", Consent::Required, true, false},
        {"answered, but the update fails", "[settings]\nconsent=1\n", Consent::UpdateFails, false, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        game.reset();
        std::filesystem::remove(dir / "settings.ini");
        // The temporary stream closes at the end of this statement, so the text is on disk before
        // the game starts. A null pointer writes nothing and leaves the folder without the file.
        if (r.settings) std::ofstream(dir / "settings.ini") << r.settings;
        start(room_MENU, false, 1, with_consent(r.consent));
        run(400);
        EXPECT_EQ(called("show_form"), r.form);
        EXPECT_EQ(game->ads().non_personalised(), r.non_personalised);
    }
}

// ---------------------------------------------------------------------------------------------
// The phone's buzz

// The buzz follows the vibration setting alone: the sounds have no say in it.
TEST_F(FeelTest, AHitAndTheShipsLossBuzzOnlyWhileVibrationIsOn) {
    struct Row {
        const char* name;
        double shields, health, sonidos, vibration;
        std::vector<int> ms;  // every vibration, in order
    } rows[] = {
        {"a shield lost", 2, 5, 1, 1, {kVibrateHit}},
        {"a health lost", 0, 5, 1, 1, {kVibrateHit}},
        {"the last health: the hit, then the loss", 0, 1, 1, 1, {kVibrateHit, kVibrateDeath}},
        {"sounds off, vibration on: it still buzzes", 0, 1, 0, 1, {kVibrateHit, kVibrateDeath}},
        {"vibration off: nothing", 0, 1, 1, 0, {}},
        {"vibration off, a shield lost: nothing", 2, 5, 1, 0, {}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        auto* ship = ship_ready();
        EXPECT_TRUE(game->system().vibrations.empty()) << "nothing buzzes while the ship flies in";
        // The row's values are set after the ship is ready, so nothing the start or the flight in
        // does can change them before the hit.
        global.sonidos = r.sonidos;
        set_vibration(test_game(), r.vibration == 1);
        global.health = r.health;
        global.CONSUMIBLES_ESCUDO = r.shields;
        // The hazard is created between two frames and meets the ship in the next step, so the
        // first buzz must carry the current frame number plus one.
        const long hit_frame = game->frame() + 1;
        w().create<NIVEL_Disparo>(ship->x, ship->y - 5, -5000);
        game->step();
        // Five more frames give a repeated or late buzz the time to appear in the list, which the
        // comparison of the whole list would then reject.
        run(5);
        std::vector<int> ms;
        for (const auto& v : game->system().vibrations) ms.push_back(v.ms);
        // An assertion, not an expectation, because front() and the indexing below need the
        // lengths to agree.
        ASSERT_EQ(ms, r.ms);
        if (!r.ms.empty()) { EXPECT_EQ(game->system().vibrations.front().frame, hit_frame); }
        const nlohmann::json dumped = dump_state(*game)["vibrations"];
        // Stops the test before the loop could index past the end of the dumped array.
        ASSERT_EQ(dumped.size(), r.ms.size());
        for (size_t i = 0; i < r.ms.size(); ++i) EXPECT_EQ(dumped[i]["ms"], r.ms[i]);
    }
}

// Buzzes and opened pages are effects outside the game's world. If they entered the hash, a replay
// could seem to differ although the game itself ran the same.
TEST_F(FeelTest, VibrationsStayOutOfTheReplaysHash) {
    ship_ready();
    // No frame runs between the digests below, so the entry pushed just before each one is all
    // that could change the hash.
    const StateDigest before = digest_state(w(), false);
    game->system().vibrations.push_back({game->frame(), kVibrateDeath});
    EXPECT_EQ(digest_state(w(), false).hash, before.hash);
    game->system().opened.push_back({game->frame(), "https://zentrix.example/"});
    EXPECT_EQ(digest_state(w(), false).hash, before.hash) << "outside pages neither";
    global.monedas += 1;  // the control: the hash does see the game
    EXPECT_NE(digest_state(w(), false).hash, before.hash);
}

// ---------------------------------------------------------------------------------------------
// The first-run hint

TEST_F(FeelTest, TheHintShowsInTheLevelUntilTheFirstTouchAndNeverAgain) {
    // Started with pixels, since notice_texts() needs the fonts loaded.
    start(room_MENU, true);
    run(5);
    EXPECT_FALSE(first_hint_showing(w())) << "only in the level";
    EXPECT_FALSE(shows(notice_texts(), kHintLines[0]));

    start_level(true);
    run(120);  // the ship flies in; no one has touched the screen
    EXPECT_TRUE(first_hint_showing(w()));
    EXPECT_EQ(dump_state(*game)["notices"]["first_hint"], true);
    auto texts = notice_texts();
    EXPECT_TRUE(shows(texts, kHintLines[0]));
    EXPECT_TRUE(shows(texts, kHintLines[1]));
    // The line must not be there yet: showing the hint does not count as having flown, so a player
    // who leaves without touching the screen gets the hint again.
    EXPECT_FALSE(has_line(settings_text(), "flown=1"));

    // One frame with the finger down is enough to end the hint and to write flown=1; the release
    // plays no part, as the checks come before touch_up().
    game->touch_down(360, 1000);
    game->step();
    EXPECT_FALSE(first_hint_showing(w()));
    EXPECT_TRUE(notice_texts().empty());
    EXPECT_TRUE(has_line(settings_text(), "flown=1")) << settings_text();
    game->touch_up();
    run(2);
    // Leaves the level and comes back without a new start, so here the same running game has to
    // remember the touch.
    w().goto_room(room_MENU);
    run(2);
    w().goto_room(room_NIVEL);
    run(2);
    EXPECT_FALSE(first_hint_showing(w())) << "back in the level in the same run";

    // A new start with settings.ini left as it was, so the flown=1 line is what keeps the hint
    // away.
    start_level(true);
    run(60);
    EXPECT_FALSE(first_hint_showing(w())) << "the next start";
    EXPECT_TRUE(notice_texts().empty());
}

TEST_F(FeelTest, TheHintOnlyDrawsTheGameRunsTheSame) {
    // The same seed and input with the hint up and with it long gone give the same states.
    std::vector<uint64_t> hashes[2];
    // Each pass fills the list of its own number: 0 with the hint up, 1 with the hint already
    // used.
    for (int flown : {0, 1}) {
        game.reset();
        // Both passes must begin from the same save. Coins or upgrades kept from the first would
        // change the second's hashes for a reason that has nothing to do with the hint.
        std::filesystem::remove(dir / "data.ini");
        std::ofstream(dir / "settings.ini") << (flown ? "[settings]\nflown=1\n" : "");
        start(room_NIVEL, true, 9);
        for (int f = 0; f < 400; ++f) {
            game->step(true);
            // Takes a hash at frames 0, 50 and so on up to 350, eight in each pass, so the first
            // pair that differs tells within 50 frames where the two runs parted.
            if (f % 50 == 0) hashes[flown].push_back(digest_state(w(), false).hash);
        }
        // Guards the comparison itself: if the hint were missing in pass 0, two equal runs would
        // prove nothing.
        EXPECT_EQ(first_hint_showing(w()), flown == 0);
    }
    EXPECT_EQ(hashes[0], hashes[1]);
}

// ---------------------------------------------------------------------------------------------
// A save that cannot be written

TEST_F(FeelTest, AFailedSaveStaysPendingShowsTheNoticeAndTheNextWriteThatWorksClearsIt) {
    struct Row {
        const char* name;
        bool disk;  // the disk is full (else the storage that keeps a copy refuses it)
    } rows[] = {{"a full disk", true}, {"the browser's storage full", false}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        game.reset();
        std::filesystem::remove(dir / "data.ini");
        std::map<std::string, std::string> kept;  // the copy the other storage holds
        bool refuse = false;
        int attempts = 0;
        // The hook gets the path of a changed file and answers whether the copy was stored; false
        // stands for a storage that refuses it. It reads the file back, so the new text is already
        // on disk when it is called.
        eng::storage::set_on_change([&](const std::string& path) {
            if (refuse) return false;
            kept[path] = read_file(path);
            return true;
        });
        start(room_MENU, true);
        run(5);
        const std::string save = (dir / "data.ini").string();
        global.monedas = 25;
        script_DATOS_GUARDAR(test_game());
        game->step();
        ASSERT_TRUE(has_line(kept[save], "global.monedas=25"));
        EXPECT_FALSE(cannot_save_showing(test_game()));
        EXPECT_FALSE(shows(notice_texts(), kCannotSave));

        if (r.disk)
            eng::storage::set_fault([&](eng::storage::Op op, const std::string&) {
                // Returns 0, meaning no fault, for operations other than a write, so only writing
                // fails and is counted.
                if (op != eng::storage::Op::Write) return 0;
                ++attempts;
                return ENOSPC;
            });
        else
            refuse = true;
        // Here the key gives 1000 coins, 25 to 1025, and that change is what leads to the save
        // that must fail.
        game->tap_key(plat::Key::Right);
        game->step();
        ASSERT_EQ(global.monedas, 1025);
        EXPECT_TRUE(save_pending(test_game()));
        EXPECT_TRUE(cannot_save_showing(test_game()));
        EXPECT_EQ(dump_state(*game)["notices"]["cannot_save"], true);
        EXPECT_TRUE(shows(notice_texts(), kCannotSave));
        EXPECT_TRUE(has_line(kept[save], "global.monedas=25")) << "the kept save is unchanged";
        // Checked for the full disk alone. When the copy is refused instead, the file itself may
        // already hold the new text, because the hook runs after the write.
        if (r.disk) { EXPECT_TRUE(has_line(read_file(save), "global.monedas=25")); }
        run(3);
        EXPECT_TRUE(save_pending(test_game())) << "still waiting";
        // The frame of the key press and the three run after it make 1 + 3 = 4 tries.
        if (r.disk) { EXPECT_EQ(attempts, 4) << "one try a frame"; }

        eng::storage::set_fault({});
        refuse = false;
        // A single frame has to do: the pending save is tried again each frame, with no further
        // change of the coins to set it off.
        game->step();
        EXPECT_FALSE(save_pending(test_game()));
        EXPECT_FALSE(cannot_save_showing(test_game()));
        EXPECT_FALSE(shows(notice_texts(), kCannotSave));
        EXPECT_TRUE(has_line(kept[save], "global.monedas=1025")) << "landed without anything more";
        EXPECT_TRUE(has_line(read_file(save), "global.monedas=1025"));
        // The hook holds references to kept and refuse, which end with this pass of the loop. The
        // game is closed first, while they still exist, and the hook is then removed before they
        // go.
        game.reset();
        eng::storage::set_on_change({});
    }
}

// On every screen the notice's band hides none of the screen's words: each text as the screen
// draws it, measured in its font, stays clear of the band (the band itself held to the screen).
TEST_F(FeelTest, TheCannotSaveBandHidesNoWordOfAnyScreen) {
    for (const char* room : {room_MENU, room_RECOMPENSA_DIARIA, room_SELECT_PLAYER, room_SELECT_BOSS,
                             room_SELECT_ENEMIGOS, room_SELECT_CONSUMIBLES, room_NIVEL}) {
        SCOPED_TRACE(room);
        game.reset();
        std::filesystem::remove(dir / "data.ini");
        // A long-played game: the coin count at its widest.
        write_save("[005]\nglobal.monedas=9999999\n");
        start(room, true);
        run(120);
        // Makes sure the game has not moved on to another room in those 120 frames, since the band
        // is looked up by the room's name.
        ASSERT_EQ(w().room(), room);
        // The band's place depends on the room and can be asked for without a failed save, so the
        // notice need not be showing here.
        const NoticeBand b = cannot_save_band(room);
        EXPECT_GE(b.left, 0);
        EXPECT_LE(b.right, 720);
        EXPECT_GE(b.bottom - b.top, 40) << "room for a line of the notice's font";
        plat::Renderer& r = *w().services().renderer;
        const DrawLog log = drawn(w(), [&] { w().frame(true); });
        // With no texts logged the loop below would check nothing and pass.
        ASSERT_FALSE(log.texts.empty());
        for (const auto& t : log.texts) {
            // Skips the notice, which belongs in the band, and texts drawn fully transparent,
            // which nobody can read.
            if (t.text == kCannotSave || t.alpha <= 0) continue;
            int tw = 0, th = 0;
            r.text_size(t.font, t.text, &tw, &th);
            // Turns the anchor point into the text's left edge: a width of 100 drawn at x 360
            // starts at 360 when left-aligned, 310 when centred and 260 when right-aligned. The
            // top edge is found the same way.
            const double left = t.h == plat::HAlign::Left ? t.x : t.h == plat::HAlign::Center ? t.x - tw / 2.0 : t.x - tw;
            const double top = t.v == plat::VAlign::Top ? t.y : t.v == plat::VAlign::Middle ? t.y - th / 2.0 : t.y - th;
            // Two rectangles are apart when one lies wholly to a side of the other. Edges that
            // just touch count as clear.
            const bool clear = left + tw <= b.left || left >= b.right || top + th <= b.top || top >= b.bottom;
            EXPECT_TRUE(clear) << "\"" << t.text << "\" at " << left << "," << top << " size " << tw << "x" << th;
        }
        int nw = 0, nh = 0;
        r.text_size(w().assets().font("fnt_30_unicode").id, kCannotSave, &nw, &nh);
        // Leaves at least 8 pixels of the band's width free, counted over both sides together.
        EXPECT_LE(nw, b.right - b.left - 8) << "the notice fits its band";
    }
}

// ---------------------------------------------------------------------------------------------
// The autoplay bot and the consent form

TEST_F(FeelTest, HeadlessTheBotLeavesTheFormToTheStandInsOwnAnswer) {
    start("", false, 3, with_consent(Consent::Declined));  // the stand-in declines by itself
    game->enable_autoplay();
    run_until([&] { return w().exists("ads_banner"); });
    EXPECT_TRUE(game->ads().non_personalised()) << "the bot accepted a form the stand-in declines";
    EXPECT_TRUE(has_line(settings_text(), "consent=0")) << settings_text();
}

// The pass without the bot is the control: after 200 frames the form must still be up and no
// answer stored, which shows that in the other pass it is the bot that accepts.
TEST_F(FeelTest, TheBotAcceptsTheConsentFormAsAPlayerWouldAndThenPlays) {
    for (bool bot : {false, true}) {
        SCOPED_TRACE(bot ? "the bot" : "no bot");
        game.reset();
        std::filesystem::remove(dir / "settings.ini");
        start("", false, 3, plat::window_ads_sim_defaults());  // a person answers: nothing answers by itself
        if (bot) game->enable_autoplay();
        run_until([&] { return game->ads().form_showing(); });
        run(200);
        EXPECT_EQ(game->ads().form_showing(), !bot);
        EXPECT_EQ(has_line(settings_text(), "consent=1"), bot);
        // Without the bot the game stays at the form and would never reach the level awaited
        // below.
        if (!bot) continue;
        EXPECT_FALSE(game->ads().non_personalised());
        // Waits until the bot is in the level with its finger down, since the hint ends at a touch
        // there; the two frames after it let the touch be noted and saved.
        run_until([&] { return w().room() == room_NIVEL && w().input().finger_held(); });
        run(2);
        EXPECT_FALSE(first_hint_showing(w())) << "the bot's finger counts as a touch";
        EXPECT_TRUE(has_line(settings_text(), "flown=1"));
    }
}
