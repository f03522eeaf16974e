// The hourly reward: when a reward falls due, what it pays and how the coins count up, the
// sixteen slots and their looks, the restart at every full hour, and the reward button.
#include <functional>
#include <set>
#include <string>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>

#include "one_game.h"
#include "draw_log.h"
#include "engine/assets.h"
#include "engine/ini_file.h"
#include "game/game.h"
#include "game_fixture.h"
#include "save_helpers.h"
#include "screens/recompensa/boton_recompensa.h"
#include "screens/recompensa/recompensa_diaria.h"

using plat::DateTime;
using plat::Key;

// Plays the hourly reward screen in a running game whose clock is set by hand, and in one test as
// separate processes, and checks what is paid, drawn and saved. The usual path is saved(), which
// ends the running game and writes a save, then open_at(), which starts a new game at a chosen
// moment. On entry the controller compares the stored hour with the clock and pays at once into
// global.monedas and the save. Its Monedas then climbs to Monedas_CNT purely for the HUD. Tests
// step on from there, 60 frames to a clock second.
class RewardTest : public GameTest {
protected:
    // Starts the game with the clock at t: start-up's frame runs at t and enters the reward
    // screen at its end, where the controller decides at once whether a reward is due.
    void open_at(DateTime t, bool pixels = false) {
        // The clock has to be set between the start and the first step: that step ends by entering
        // the reward screen, and the controller reads the time there. Set any later, the decision
        // would already have been made at another hour.
        start("", pixels);
        game->clock().set(t);
        game->step();
        ASSERT_EQ(w().room(), room_RECOMPENSA_DIARIA);
    }
    // A save holding `count` rewards collected, the last one on `day` at `hour`, and some coins.
    void saved(double count, DateTime day, double hour, double coins = 0) {
        game.reset();  // a game that ends saves: the file is written with none running
        // Each value goes in under its own numbered section, as the game reads it back. The hour
        // may be -1, which the due-time test uses to put the due moment at 00:00 of the stored
        // day.
        write_save("[005]\nglobal.monedas=" + whole(coins) +
                   "\n[011]\nglobal.recompensa_diaria=" + whole(count) +
                   "\n[012]\nglobal.recompensa_diaria_dia=" + std::to_string(day.day) +
                   "\n[013]\nglobal.recompensa_diaria_mes=" + std::to_string(day.month) +
                   "\n[014]\nglobal.recompensa_diaria_ano=" + std::to_string(day.year) +
                   "\n[015]\nglobal.recompensa_diaria_hour=" + whole(hour) + "\n");
    }
    RECOMPENSA_DIARIA* ctrl() { return first<RECOMPENSA_DIARIA>("RECOMPENSA_DIARIA"); }
    // Slots are numbered from 1 in the tests and on the screen, while the table counts from 0,
    // hence k - 1.
    RecompensaSlot* slot(int k) { return first<RecompensaSlot>(reward_slots()[size_t(k - 1)].kind); }
    // The sixteen looks as one string, slot 1 first.
    std::string looks() {
        std::string s;
        // One digit per slot, so a whole screen compares as a single string. This holds as long as
        // Draw_Monedas stays between 0 and 9.
        for (int k = 1; k <= 16; ++k) s += char('0' + int(slot(k)->Draw_Monedas));
        return s;
    }
    DateTime stored() const {
        // Minutes and seconds are zero because just the hour of the last reward is stored. Compare
        // the result with a DateTime on the full hour.
        return {int(global.recompensa_diaria_ano), int(global.recompensa_diaria_mes),
                int(global.recompensa_diaria_dia), int(global.recompensa_diaria_hour), 0, 0};
    }
    bool save_holds(const char* key, double value) {
        // The "=" and the line end make the match exact: looking for 160 does not find 1600, and
        // global.recompensa_diaria does not match global.recompensa_diaria_dia. The section is not
        // checked, so the key alone must tell the value apart.
        return read_save().find(std::string(key) + "=" + whole(value) + "\n") != std::string::npos;
    }
    void tap(float x, float y) {
        // Press and release get a frame each, so that the game sees them as two events. A tap
        // therefore moves the game on by two frames, which matters where frames are counted.
        game->touch_down(x, y);
        game->step();
        game->touch_up();
        game->step();
    }
    int font(const char* name) { return w().assets().font(name).id; }
    int texture(const char* sprite) { return w().assets().sprite(sprite).texture; }
    // The coins the HUD shows on the reward screen (a game started with pixels).
    std::string hud_coins() {
        DrawLog log = drawn(w(), [&] { ctrl()->draw(); });
        // The coin figure is recognised by its position, 55,30, since its text changes. If the
        // HUD's layout moves, this returns "(none)" and the comparisons fail with that word in the
        // message.
        for (const DrawLog::Text& t : log.texts)
            if (t.x == 55 && t.y == 30) return t.text;
        return "(none)";
    }
};

// --- Amounts ------------------------------------------------------------------------------------

TEST(RewardTable, WhatEachRewardPaysAndEachSlotShows) {
    // No game runs in this test, so the kinds are registered by hand before kind_known() can find
    // the slots' kinds.
    register_kinds();
    const double paid[] = {50,   100,  200,  400,  500,  600,  700,  800,  900,  1000,
                           1100, 1200, 1300, 1400, 1500, 1600, 2000, 2000, 2000, 2000};
    for (int r = 1; r <= 20; ++r) EXPECT_EQ(reward_paid(r), paid[r - 1]) << "reward " << r;
    EXPECT_EQ(reward_paid(500), 2000);
    // The two tables agree up to 15 and part at 16: the sixteenth reward pays 1600, but slot 16
    // shows 2000, the amount paid from the seventeenth on.
    const double shown[] = {50,   100,  200,  400,  500,  600,  700,  800,
                            900, 1000, 1100, 1200, 1300, 1400, 1500, 2000};
    ASSERT_EQ(reward_slots().size(), 16u);
    for (int k = 1; k <= 16; ++k) {
        const RewardSlot& s = reward_slots()[size_t(k - 1)];
        EXPECT_EQ(s.Coins, shown[k - 1]) << "slot " << k;
        EXPECT_EQ(std::string(s.Dia), k < 16 ? std::to_string(k) : "") << "slot " << k;
        EXPECT_EQ(reward_slot_number(s.kind), k);
        EXPECT_TRUE(eng::kind_known(s.kind)) << s.kind;
    }
    // The controller's kind is the slots' common prefix without a number, so it must come out as
    // 0, meaning no slot.
    EXPECT_EQ(reward_slot_number("RECOMPENSA_DIARIA"), 0);
}

TEST_F(RewardTest, TheControllerPaysByTheNewCountAndTheSlotsShowTheResult) {
    struct Row {
        double before, pays;
        const char* looks;  // slot 1 first: 1 just collected, 2 locked, 3 next, 4 collected earlier
    };
    // The count is raised before the looks are chosen. With 3 collected before, the new count is
    // 4: slots 1 to 3 show 4, slot 4 shows 1, slot 5 shows 3 and the rest 2. From count 16 on,
    // slot 16 stays the one just collected and no slot is next.
    const Row rows[] = {
        {0, 50, "1322222222222222"},   {1, 100, "4132222222222222"},  {3, 400, "4441322222222222"},
        {4, 500, "4444132222222222"},  {13, 1400, "4444444444444132"}, {14, 1500, "4444444444444413"},
        {15, 1600, "4444444444444441"}, {16, 2000, "4444444444444441"}, {40, 2000, "4444444444444441"},
    };
    for (const Row& r : rows) {
        saved(r.before, {2026, 12, 22}, 18, 1000);
        open_at({2026, 12, 23, 10, 30, 0});
        EXPECT_EQ(ctrl()->Monedas_CNT, r.pays) << "after " << r.before;
        EXPECT_EQ(global.recompensa_diaria, r.before + 1);
        EXPECT_EQ(looks(), r.looks) << "after " << r.before;
        EXPECT_EQ(slot(16)->Coins, 2000) << "slot 16 always shows 2000";
        EXPECT_TRUE(save_holds("global.recompensa_diaria", r.before + 1));
        // The longest count here, 2000 coins, takes 104 frames, so 120 frames see each row's count
        // to its end.
        run(120);
        EXPECT_EQ(global.monedas, 1000 + r.pays);
        EXPECT_EQ(looks(), r.looks) << "the looks are fixed for the visit";
    }
}

// --- When a reward is due -------------------------------------------------------------------------

TEST_F(RewardTest, ARewardIsDueOnceTheHourAfterTheStoredOneHasBegun) {
    struct Row {
        DateTime day;
        double hour;
        DateTime now;
        bool pays;
    };
    // The due moment is the start of the hour after the stored one, and the clock must be past it.
    // Stored hour 10 is due at 11:00:00, so 11:00:00 pays nothing and 11:00:01 pays. Stored hour
    // 23 carries over into the next day, month or year, and into 29 February in a leap year.
    const Row rows[] = {
        {{2026, 12, 23}, 23, {2026, 12, 23, 23, 40, 0}, false},  // after a reward at 23:10
        {{2026, 12, 23}, 23, {2026, 12, 24, 0, 0, 0}, false},    // the due moment itself
        {{2026, 12, 23}, 23, {2026, 12, 24, 0, 0, 1}, true},
        {{2026, 12, 31}, 23, {2027, 1, 1, 0, 0, 1}, true},
        {{2028, 2, 28}, 23, {2028, 2, 29, 0, 0, 1}, true},
        {{2026, 12, 23}, -1, {2026, 12, 23, 0, 0, 1}, true},    // -1: 00:00 of the stored day
        {{2026, 12, 23}, -1, {2026, 12, 23, 0, 0, 0}, false},
        {{2026, 12, 23}, 10, {2026, 12, 23, 10, 59, 59}, false},
        {{2026, 12, 23}, 10, {2026, 12, 23, 11, 0, 0}, false},
        {{2026, 12, 23}, 10, {2026, 12, 23, 11, 0, 1}, true},
        {{2026, 12, 22}, 15, {2026, 12, 23, 9, 10, 0}, true},   // a later hour on an earlier day
        {{2026, 12, 25}, 10, {2026, 12, 23, 9, 10, 0}, false},  // a day ahead of the clock
    };
    for (const Row& r : rows) {
        saved(5, r.day, r.hour, 0);
        open_at(r.now);
        const std::string at = std::to_string(r.now.day) + " " + std::to_string(r.now.hour) + ":" +
                               std::to_string(r.now.minute) + ":" + std::to_string(r.now.second);
        // Five rewards are already collected, so a row that pays gives the sixth, 600.
        EXPECT_EQ(ctrl()->Monedas_CNT, r.pays ? 600 : 0) << at;
        EXPECT_EQ(global.recompensa_diaria, r.pays ? 6 : 5) << at;
        // A paid reward stores the hour of the visit, not the hour that fell due: stored hour 15
        // on the 22nd, visited at 9:10 on the 23rd, becomes hour 9 on the 23rd. Without a payment
        // the stored moment stays as it was on entry, even when it lies ahead of the clock.
        const DateTime want = r.pays ? DateTime{r.now.year, r.now.month, r.now.day, r.now.hour, 0, 0}
                                     : DateTime{r.day.year, r.day.month, r.day.day, int(r.hour), 0, 0};
        EXPECT_EQ(stored(), want) << at;
        if (r.pays) {
            EXPECT_TRUE(save_holds("global.recompensa_diaria_hour", r.now.hour)) << at;
        }
    }
}

TEST_F(RewardTest, ASecondVisitInTheSameHourPaysNothingAndThePromptShowsAtOnce) {
    saved(1, {2026, 12, 23}, 10, 300);
    open_at({2026, 12, 23, 10, 45, 0});
    EXPECT_EQ(ctrl()->Monedas_CNT, 0);
    EXPECT_EQ(looks(), "1322222222222222");
    // With an amount of 0 there is nothing to count, so the first frame after entry already sets
    // control to 1 and the tap below can leave the screen.
    game->step();
    EXPECT_EQ(ctrl()->control, 1);
    EXPECT_EQ(sounds_named("snd_monedas"), 0);
    tap(360, 900);
    EXPECT_EQ(w().room(), room_MENU);
    EXPECT_EQ(sounds_named("snd_click"), 1);
    EXPECT_EQ(global.monedas, 300);
    EXPECT_EQ(global.recompensa_diaria, 1);
}

TEST_F(RewardTest, ReturningAfterSeveralHoursPaysOneRewardOnly) {
    // More than three days have gone by, yet a single reward is paid, the fourth. The hours missed
    // are dropped because the stored hour jumps straight to 14.
    saved(3, {2026, 12, 20}, 5, 0);
    open_at({2026, 12, 23, 14, 20, 0});
    EXPECT_EQ(ctrl()->Monedas_CNT, 400);
    run(300);
    EXPECT_EQ(global.recompensa_diaria, 4);
    EXPECT_EQ(global.monedas, 400);
    // A room change asked for here takes effect during the next step, so each goto_room() needs
    // its own step before the room can be looked at.
    w().goto_room(room_MENU);
    game->step();
    w().goto_room(room_RECOMPENSA_DIARIA);
    game->step();
    EXPECT_EQ(ctrl()->Monedas_CNT, 0) << "the next one is due at 15:00:01";
    EXPECT_EQ(global.recompensa_diaria, 4);
}

// --- The count-up ---------------------------------------------------------------------------------

// The frame that marks a reward taken pays it whole in the same save, so that a game killed at
// any later frame has it all.
TEST_F(RewardTest, TheSaveThatMarksARewardTakenHoldsAllItsCoins) {
    struct Row {
        double before, coins, pays;
    };
    // The rows cover a first reward, one in the middle, the sixteenth and one past the slots. The
    // last pays 2000 on top of 7 coins, so the save must hold 2007.
    const Row rows[] = {{0, 0, 50}, {4, 320, 500}, {15, 5000, 1600}, {23, 7, 2000}};
    for (const Row& r : rows) {
        saved(r.before, {2026, 12, 22}, 18, r.coins);
        open_at({2026, 12, 23, 10, 30, 0});
        ASSERT_EQ(ctrl()->Monedas_CNT, r.pays);
        // The save is read right after the entry frame, with Monedas still 0. This shows that the
        // payment does not depend on how far the count-up gets.
        ASSERT_EQ(ctrl()->Monedas, 0) << "nothing counted yet";
        EXPECT_TRUE(save_holds("global.recompensa_diaria", r.before + 1)) << read_save();
        EXPECT_TRUE(save_holds("global.recompensa_diaria_hour", 10));
        EXPECT_TRUE(save_holds("global.monedas", r.coins + r.pays)) << "after " << r.before << ":\n" << read_save();
        EXPECT_EQ(global.monedas, r.coins + r.pays);
    }
}

// The coins are paid on entry; the HUD counts them up, 25 a frame and then one a frame, each
// with a sound, as the reward's coins go in.
TEST_F(RewardTest, TheHudCountsTheCoinsUp25AFrameThenOneAFrameEachWithASound) {
    struct Row {
        double before, amount;
        int frames;
    };
    // The count takes 25 while more than 25 are left and then singles, so the last 25 always go
    // one by one. 50 takes 1 + 25 = 26 frames, 100 takes 3 + 25 = 28, 1600 takes 63 + 25 = 88 and
    // 2000 takes 79 + 25 = 104.
    const Row rows[] = {{0, 50, 26}, {1, 100, 28}, {15, 1600, 88}, {16, 2000, 104}};
    for (const Row& r : rows) {
        saved(r.before, {2026, 12, 22}, 18, 7);
        open_at({2026, 12, 23, 10, 30, 0}, true);
        ASSERT_EQ(ctrl()->Monedas_CNT, r.amount);
        EXPECT_EQ(hud_coins(), "7") << "the entry frame shows the coins before the reward";
        int frames = 0;
        // The limit of 500 frames lies well above the longest count, so a count that stalls fails
        // the test instead of hanging it.
        while (ctrl()->Monedas < ctrl()->Monedas_CNT && frames < 500) {
            const double left = r.amount - ctrl()->Monedas;
            const double step = left > 25 ? 25 : 1;
            const int sounds = sounds_named("snd_monedas");
            game->step();
            ++frames;
            // amount - left is what had been counted before the step, so this expects exactly one
            // step more. With 50 to pay, the first frame brings Monedas to 25 and the second to
            // 26.
            EXPECT_EQ(ctrl()->Monedas, r.amount - left + step) << left << " left";
            EXPECT_EQ(hud_coins(), whole(7 + r.amount - left + step)) << left << " left";
            EXPECT_EQ(sounds_named("snd_monedas"), sounds + 1);
            EXPECT_EQ(global.monedas, 7 + r.amount) << "paid whole on entry";
            EXPECT_EQ(ctrl()->control, 0);
        }
        EXPECT_EQ(frames, r.frames) << r.amount;
        EXPECT_TRUE(save_holds("global.monedas", 7 + r.amount));
        const int sounds = sounds_named("snd_monedas");
        // It takes one more frame after the last coin for the controller to notice that the count
        // is over and set control to 1. That frame must not play the coin sound again.
        game->step();
        EXPECT_EQ(ctrl()->control, 1);
        EXPECT_EQ(sounds_named("snd_monedas"), sounds) << "silent once counted";
        EXPECT_EQ(global.monedas, 7 + r.amount);
        EXPECT_EQ(hud_coins(), whole(7 + r.amount));
    }
}

// The developer's coin keys work on the coins held, the reward's among them; the HUD goes on
// counting the reward up over what they leave, never below nothing.
TEST_F(RewardTest, TheCoinKeysDuringTheCountChangeTheCoinsHeldAndTheHudFollows) {
    saved(14, {2026, 12, 23}, 9, 100);
    open_at({2026, 12, 23, 10, 30, 0}, true);
    ASSERT_EQ(ctrl()->Monedas_CNT, 1500);
    // Four frames count 4 x 25 = 100 of the 1500 coins, so the HUD shows the 100 held before plus
    // 100. global.monedas is already 1600.
    run(4);
    ASSERT_EQ(hud_coins(), "200");
    game->tap_key(Key::Down);
    game->step();
    // Down adds 10 to the 1600 held. The same frame counts 25 more, and the HUD shows the coins
    // held less those still uncounted: 1610 - 1375 = 235.
    EXPECT_EQ(global.monedas, 1610);
    EXPECT_TRUE(save_holds("global.monedas", 1610));
    EXPECT_EQ(hud_coins(), "235") << "100 + 125 counted + 10";
    // Left empties the coins held while 1350 are still uncounted. The difference would be
    // negative, so the HUD shows 0, and it stays there while the rest is counted.
    game->tap_key(Key::Left);
    game->step();
    EXPECT_EQ(global.monedas, 0);
    EXPECT_TRUE(save_holds("global.monedas", 0));
    EXPECT_EQ(hud_coins(), "0");
    while (ctrl()->control == 0) {
        game->step();
        ASSERT_EQ(hud_coins(), "0");
    }
    EXPECT_EQ(global.monedas, 0);
}

TEST_F(RewardTest, ThePromptCannotBeUsedWhileCoinsAreCounting) {
    // Without a save this is the first visit, which pays 50 and counts for 26 frames. The five
    // taps below use ten of them, so each tap falls inside the count.
    open_at({2026, 12, 23, 10, 30, 0}, true);
    auto prompt_drawn = [&] {
        return drawn(w(), [&] { ctrl()->draw(); }).text(">>>> PRESS TO START <<<<") != nullptr;
    };
    // Gathers over all the frames looked at, so that one appearance of the prompt during the count
    // is enough to fail the check below.
    bool shown_while_counting = false;
    for (int i = 0; i < 5; ++i) {
        tap(360, 900);
        ASSERT_EQ(w().room(), room_RECOMPENSA_DIARIA) << "tap " << i;
        shown_while_counting |= prompt_drawn();
    }
    while (ctrl()->Monedas < ctrl()->Monedas_CNT) {
        game->step();
        shown_while_counting |= prompt_drawn();
    }
    EXPECT_FALSE(shown_while_counting);
    EXPECT_EQ(global.monedas, 50);
    // The finger goes down on the first frame after the count and is lifted on the next.
    game->touch_down(360, 900);
    // This is the frame that sets control to 1, and the press arrives in it. Leaving happens on
    // the release, so the room must still be the same here.
    game->step();
    EXPECT_EQ(ctrl()->control, 1);
    EXPECT_EQ(w().room(), room_RECOMPENSA_DIARIA) << "pressing alone does nothing";
    game->touch_up();
    game->step();
    EXPECT_EQ(w().room(), room_MENU);
}

// Whatever ends the screen during the count leaves the reward paid once, whole, and saved: the
// fifteenth reward (1500) left at frame 20. The app sent away ends the count.
TEST_F(RewardTest, WhateverEndsTheScreenDuringTheCountLeavesTheRewardPaidOnce) {
    struct Row {
        const char* name;
        // The function gets the pointer itself and not the game, because the last row has to
        // destroy the session.
        std::function<void(std::unique_ptr<Session>& game)> end;
        const char* room;  // where the game is then; nullptr: the game has ended
    };
    const Row rows[] = {
        {"M", [](std::unique_ptr<Session>& g) { g->tap_key(Key::M); g->step(); }, room_MENU},
        {"Back", [](std::unique_ptr<Session>& g) { g->tap_key(Key::Backspace); g->step(); }, room_MENU},
        {"F1", [](std::unique_ptr<Session>& g) { g->tap_key(Key::F1); g->step(); }, room_RECOMPENSA_DIARIA},
        {"the app leaves the screen",
         [](std::unique_ptr<Session>& g) {
             // The event is put into the script for the coming frame, so the step right after it
             // is the one that pauses the game.
             g->script().add(g->runner_frame() + 1, {plat::ScriptEvent::Pause});
             g->step();
         },
         room_RECOMPENSA_DIARIA},
        {"the game ends", [](std::unique_ptr<Session>& g) { g.reset(); }, nullptr},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        saved(14, {2026, 12, 23}, 9, 100);
        open_at({2026, 12, 23, 10, 30, 0});
        ASSERT_EQ(ctrl()->Monedas_CNT, 1500);
        // The entry frame was the first, so 19 more make 20. By then 19 x 25 = 475 of 1500 coins
        // are counted, and the whole count would take 84 frames.
        run(19);  // to frame 20
        ASSERT_LT(ctrl()->Monedas, ctrl()->Monedas_CNT) << "still counting";
        r.end(game);
        EXPECT_TRUE(save_holds("global.monedas", 100 + 1500)) << read_save();
        EXPECT_TRUE(save_holds("global.recompensa_diaria", 15));
        // In this row the session is gone, so w() and the controller must not be touched any more.
        // The save checked above is all that is left to look at.
        if (r.room == nullptr) continue;
        ASSERT_EQ(w().room(), r.room);
        EXPECT_EQ(global.monedas, 100 + 1500);
        if (game->pause().paused()) {
            EXPECT_EQ(ctrl()->Monedas, ctrl()->Monedas_CNT) << "the count is over";
            // The game has to be resumed by a scripted event before the frames below can show that
            // the pause did not lead to a second payment.
            game->script().add(game->runner_frame() + 1, {plat::ScriptEvent::Resume});
            game->step();
        } else {
            if (w().room() == room_MENU) {
                w().goto_room(room_RECOMPENSA_DIARIA);
                game->step();
            }
            // F1 leaves the game on the reward screen, but with a new decision. There, as after
            // the way back from the menu, the hour just stored makes the amount 0.
            EXPECT_EQ(ctrl()->Monedas_CNT, 0) << "nothing is due again this hour";
        }
        // Longer than the 84 frames of the full count, so a count that went on and paid again
        // would show in the coins.
        run(120);
        EXPECT_EQ(global.monedas, 100 + 1500) << "paid once";
        EXPECT_EQ(ctrl()->control, 1);
    }
}

// The real game killed (SIGKILL) in frame 10 of the sixteenth reward's count (1600 coins, 88
// frames): the save holds every coin of it with the reward marked taken, and the next start in
// that hour pays nothing more. The game is held in frame 10 by a state dump written into a pipe
// that nobody reads: once the pipe is full the game waits, and once its save has landed it is
// killed.
TEST(RewardKilled, AGameKilledDuringTheCountKeepsTheWholeRewardAndIsNotPaidAgain) {
    using namespace save_test;
    ScratchDir scratch("zentrix-reward-kill");
    const std::filesystem::path data = scratch.path() / "data", pipe = scratch.path() / "frame10.json";
    std::filesystem::create_directories(data);
    put(data / "data.ini", whole_save("[005]\nglobal.monedas=5000\n[011]\nglobal.recompensa_diaria=15\n"
                                      "[012]\nglobal.recompensa_diaria_dia=22\n[013]\nglobal.recompensa_diaria_mes=12\n"
                                      "[014]\nglobal.recompensa_diaria_ano=2026\n[015]\nglobal.recompensa_diaria_hour=18\n"));
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    // The reading end is opened before the game starts, so that the game finds a reader when it
    // opens the pipe to write. O_NONBLOCK lets this open return with no writer there yet, and
    // O_CLOEXEC keeps the descriptor out of the game's process.
    const int reader = ::open(pipe.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    // The pipe is made small so that the state dump overfills it. The kernel may round the size up
    // and returns the capacity it really set, so the loop below compares with that value and not
    // with 4096.
    const int room = ::fcntl(reader, F_SETPIPE_SZ, 4096);
    ASSERT_GT(room, 0);

    const pid_t pid = spawn_game({"--headless", "--frames", "1000", "--data-dir", data.string(), "--clock",
                                  "2026-12-23 10:30:00", "--dump-at", "10:" + pipe.string()},
                                 (scratch.path() / "first.err").string());
    ASSERT_GT(pid, 0);
    bool held = false, ended = false;
    for (int i = 0; i < 300000 && !held && !ended; ++i) {  // a bound that only stops a hang
        int waiting = 0;
        // FIONREAD gives the bytes waiting unread. Once they reach the pipe's capacity, the game
        // is stuck in its write and cannot go on to frame 11.
        held = ::ioctl(reader, FIONREAD, &waiting) == 0 && waiting >= room;
        int status = 0;
        // A successful waitpid() here already collects the process, so ended also means that its
        // pid must not be signalled or waited for again.
        ended = !held && ::waitpid(pid, &status, WNOHANG) == pid;
        if (!held && !ended) ::usleep(100);
    }
    // The game's saves are written beside its frames: it is killed once the save that marks
    // the reward taken has landed, whatever else it holds.
    auto marked = [&] {
        // The file is read afresh at each call, since the game may write it in the meantime. A
        // missing number does not equal 16, so the wait simply goes on.
        eng::IniFile file;
        file.load_text(slurp(data / "data.ini"));
        return file.get_number("011", "global.recompensa_diaria") == 16.0;
    };
    for (int i = 0; i < 300000 && held && !marked(); ++i) ::usleep(100);  // a bound that only stops a hang
    if (!ended) {
        ::kill(pid, SIGKILL);
        const int status = wait_game(pid, 30);
        // Ending by the signal proves that the game was still running when it was killed and had
        // not closed down in order, which could have saved once more.
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    }
    ::close(reader);
    // This check waits until the process has been collected and the pipe closed, because a failed
    // ASSERT leaves the test at once.
    ASSERT_TRUE(held) << "the game did not stop in frame 10: " << slurp(scratch.path() / "first.err");

    auto saved_number = [&](const char* section, const char* key) {
        eng::IniFile file;
        file.load_text(slurp(data / "data.ini"));
        // -1 stands for a missing number. None of the expected values is negative, so a missing
        // entry fails the comparison.
        return file.get_number(section, key).value_or(-1);
    };
    EXPECT_EQ(saved_number("005", "global.monedas"), 5000 + 1600);
    EXPECT_EQ(saved_number("011", "global.recompensa_diaria"), 16);
    EXPECT_EQ(saved_number("012", "global.recompensa_diaria_dia"), 23);
    EXPECT_EQ(saved_number("015", "global.recompensa_diaria_hour"), 10);

    const std::filesystem::path dump = scratch.path() / "next.json";
    // One minute later is still the hour that was just paid. The 300 frames cover five seconds,
    // enough for an 88-frame count to show up if the reward were paid again.
    const pid_t next = spawn_game({"--headless", "--frames", "300", "--data-dir", data.string(), "--clock",
                                   "2026-12-23 10:31:00", "--dump-state", dump.string()},
                                  (scratch.path() / "next.err").string());
    ASSERT_GT(next, 0);
    const int status = wait_game(next, 60);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << slurp(scratch.path() / "next.err");
    const nlohmann::json state = nlohmann::json::parse(slurp(dump));
    EXPECT_EQ(state["room"], room_RECOMPENSA_DIARIA);
    bool seen = false;
    for (const auto& e : state["entities"])
        if (e["kind"] == "RECOMPENSA_DIARIA") {
            seen = true;
            EXPECT_EQ(e["vars"]["Monedas_CNT"], 0) << "nothing due";
        }
    // Without this, a dump that holds no controller would pass the loop above with nothing
    // checked.
    EXPECT_TRUE(seen);
    EXPECT_EQ(state["global"]["monedas"], 5000 + 1600);
    EXPECT_EQ(saved_number("005", "global.monedas"), 5000 + 1600) << "paid once";
    EXPECT_EQ(saved_number("011", "global.recompensa_diaria"), 16);
}

// --- The full hour --------------------------------------------------------------------------------

TEST_F(RewardTest, AnOpenScreenRestartsThroughTheFullHourAndPaysOnceAtOneSecondPast) {
    // The sixteenth reward (1600) counts up from 10:59:59; the full hour ends the count.
    saved(15, {2026, 12, 23}, 9, 0);
    // Entry at 10:59:59 pays the sixteenth reward and stores hour 10, so the next one falls due at
    // 11:00:00, less than a second later and in the middle of the count.
    open_at({2026, 12, 23, 10, 59, 59});
    ASSERT_EQ(ctrl()->Monedas_CNT, 1600);
    long id = ctrl()->id();
    int restarts = 0;
    double coins_cut = -1;
    for (int i = 0; i < 240; ++i) {
        // The time and the count are read before the step, because the step moves the clock on and
        // may pay. The branches below need the state in which the frame began.
        const DateTime now = game->clock().now();  // the moment this frame runs at
        const double count = global.recompensa_diaria;
        game->step();
        // A restart builds the controller anew, and the new one has another id. That is the only
        // sign of it here, as the room stays the same.
        const bool restarted = ctrl()->id() != id;
        id = ctrl()->id();
        restarts += restarted;
        if (now.minute == 59) {
            EXPECT_FALSE(restarted);
        } else if (now.second == 0) {
            EXPECT_TRUE(restarted) << "every frame of 11:00:00";
            EXPECT_EQ(ctrl()->Monedas_CNT, 0) << "the due moment is now, not earlier";
            EXPECT_EQ(stored(), (DateTime{2026, 12, 23, 10, 0, 0}));
            // Keeps the coins seen in the first frame of 11:00:00; the other frames of that second
            // are compared with it.
            if (coins_cut < 0) coins_cut = global.monedas;
            EXPECT_EQ(global.monedas, coins_cut) << "the count ended";
        } else if (count == 16) {
            // During 11:00:00 the due moment is not yet past. At 11:00:01 the stored hour 10 lies
            // below the current 11, slot 1 restarts the screen and the seventeenth reward is paid.
            // It stores hour 11, which ends the restarts.
            EXPECT_TRUE(restarted) << "slot 1 at 11:00:01";
            EXPECT_EQ(now.second, 1);
            EXPECT_EQ(global.recompensa_diaria, 17);
            EXPECT_EQ(ctrl()->Monedas_CNT, 2000);
            EXPECT_EQ(stored(), (DateTime{2026, 12, 23, 11, 0, 0}));
        } else {
            EXPECT_FALSE(restarted) << now.second;
        }
    }
    // 60 frames of 11:00:00 restart once each, and the first frame of 11:00:01 once more. The 240
    // frames run past 11:00:02, so a later restart would be counted too.
    EXPECT_EQ(restarts, 61);
    EXPECT_EQ(global.recompensa_diaria, 17) << "paid exactly once";
    EXPECT_EQ(coins_cut, 1600) << "the reward cut short is kept whole";
    EXPECT_EQ(global.monedas, 1600 + 2000);
}

TEST_F(RewardTest, AStoredDayAheadOfTheClockIsPulledBackBySlotOneOrTheNextFullHour) {
    // Slot 1: the stored hour 10 is below the current hour 12, whatever the day.
    saved(2, {2026, 12, 25}, 10, 0);
    open_at({2026, 12, 23, 12, 30, 0});
    EXPECT_EQ(ctrl()->Monedas_CNT, 0);
    // Entry finds the stored day ahead and pays nothing. This one step both restarts the screen
    // and pays the third reward, 200, and the stored date returns to the clock's day.
    game->step();
    EXPECT_EQ(global.recompensa_diaria, 3) << "restarted by slot 1, now due";
    EXPECT_EQ(ctrl()->Monedas_CNT, 200);
    EXPECT_EQ(stored(), (DateTime{2026, 12, 23, 12, 0, 0}));

    // Stored hour 10 above the current hour 9: nothing until the full hour.
    saved(2, {2026, 12, 25}, 10, 0);
    open_at({2026, 12, 23, 9, 59, 50});
    const long id = ctrl()->id();
    // Ten seconds are 600 frames and the entry frame was the first of them.
    run(600 - 1);  // to the last frame of 09:59:59
    EXPECT_EQ(ctrl()->id(), id) << "no restart";
    EXPECT_EQ(global.recompensa_diaria, 2);
    EXPECT_EQ(stored(), (DateTime{2026, 12, 25, 10, 0, 0}));
    run(60);  // 10:00:00
    // The full hour replaces the stored moment with the hour before it on the clock's own day.
    // From 9:00 the due moment is 10:00:00, so nothing is paid in this second and the reward comes
    // with the next.
    EXPECT_EQ(stored(), (DateTime{2026, 12, 23, 9, 0, 0}));
    EXPECT_EQ(global.recompensa_diaria, 2);
    game->step();  // 10:00:01
    EXPECT_EQ(global.recompensa_diaria, 3);
    EXPECT_EQ(stored(), (DateTime{2026, 12, 23, 10, 0, 0}));
}

// --- Looks ----------------------------------------------------------------------------------------

TEST_F(RewardTest, TheFirstVisitShowsRewardOneTheCountdownOnSlotTwoAndLocksOnTheRest) {
    open_at({2026, 12, 23, 10, 30, 15}, true);
    game->step();
    const plat::Rgb accent = eng::rgb(global.draw_set_color);
    EXPECT_EQ(ctrl()->depth, -800);
    // Slot number, x and y. Four columns stand 180 px apart from x 90 and four rows 210 px apart
    // from y 330: slot 11 is third in the third row, at 90 + 360 and 330 + 420.
    const double places[][3] = {{1, 90, 330}, {4, 630, 330}, {5, 90, 540}, {11, 450, 750}, {16, 630, 960}};
    for (const auto& p : places) {
        EXPECT_EQ(slot(int(p[0]))->x, p[1]) << "slot " << p[0];
        EXPECT_EQ(slot(int(p[0]))->y, p[2]) << "slot " << p[0];
    }
    for (int k = 1; k <= 16; ++k) EXPECT_EQ(slot(k)->depth, -1000);

    DrawLog one = drawn(w(), [&] { slot(1)->draw(); });
    // The order of the quads is the drawing order: the glow at the back, the check on it, then
    // three coins spread evenly about the slot's x of 90.
    ASSERT_EQ(one.quads.size(), 5u);
    EXPECT_EQ(one.quads[0].texture, texture("spr_RECOMPENSA_DIARIA_Glow"));
    EXPECT_EQ(one.quads[0].tint, accent);
    EXPECT_EQ(one.quads[0].x, 90);
    EXPECT_EQ(one.quads[0].y, 330);
    EXPECT_EQ(one.quads[1].texture, texture("spr_RECOMPENSA_DIARIA_OK"));
    EXPECT_EQ(one.quads[1].tint, kWhite);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(one.quads[size_t(2 + i)].texture, texture("spr_Monedas"));
        EXPECT_EQ(one.quads[size_t(2 + i)].x, 50 + 40 * i);
        EXPECT_EQ(one.quads[size_t(2 + i)].y, 430);
    }
    const DrawLog::Text* coins = one.text("+50");
    ASSERT_TRUE(coins);
    EXPECT_EQ(coins->font, font("fnt_30_unicode"));
    EXPECT_EQ(coins->y, 390);
    EXPECT_EQ(coins->color, kWhite);
    ASSERT_TRUE(one.text("HOUR 1"));
    EXPECT_EQ(one.text("HOUR 1")->y, 270);
    EXPECT_EQ(one.text("HOUR 1")->font, font("fnt_20_unicode"));

    DrawLog two = drawn(w(), [&] { slot(2)->draw(); });
    ASSERT_EQ(two.quads.size(), 2u);
    EXPECT_EQ(two.quads[0].tint, kYellow);
    EXPECT_EQ(two.quads[1].texture, texture("spr_RECOMPENSA_DIARIA_Candado"));
    const DrawLog::Text* countdown = two.text("29:44");
    ASSERT_TRUE(countdown) << "59 - 30 minutes, 59 - 15 seconds";
    EXPECT_EQ(countdown->x, 270);
    EXPECT_EQ(countdown->y, 405);
    EXPECT_EQ(countdown->color, accent);
    EXPECT_EQ(countdown->font, font("fnt_40_unicode"));
    EXPECT_TRUE(two.text("HOUR 2"));

    for (int k = 3; k <= 16; ++k) {
        // A locked slot has the same two quads as the next one but a red glow, and no countdown or
        // amount. The single text proves that nothing is given away early.
        DrawLog locked = drawn(w(), [&] { slot(k)->draw(); });
        ASSERT_EQ(locked.quads.size(), 2u) << "slot " << k;
        EXPECT_EQ(locked.quads[0].tint, kRed);
        EXPECT_EQ(locked.quads[1].texture, texture("spr_RECOMPENSA_DIARIA_Candado"));
        ASSERT_EQ(locked.texts.size(), 1u) << "only the title";
        EXPECT_EQ(locked.texts[0].text, k < 16 ? "HOUR " + std::to_string(k) : "HOUR ");
    }

    const nlohmann::json dump = dump_state(w());
    int slots = 0;
    for (const auto& e : dump["entities"]) {
        if (e["kind"] == "RECOMPENSA_DIARIA") {
            for (const char* f : {"Monedas", "Monedas_CNT", "control", "control_visible", "Index_Coins"})
                EXPECT_TRUE(e["vars"].contains(f)) << f;
            EXPECT_EQ(e["vars"]["Monedas_CNT"], 50);
        }
        if (e["kind"] == "RECOMPENSA_DIARIA_16") {
            EXPECT_EQ(e["vars"]["Dia"], "");
            EXPECT_EQ(e["vars"]["Coins"], 2000);
        }
        // rfind() from position 0 tests for a prefix. The trailing underscore keeps the controller
        // out, whose kind is the same name without it.
        if (std::string(e["kind"]).rfind("RECOMPENSA_DIARIA_", 0) == 0) {
            ++slots;
            for (const char* f : {"Dia", "Coins", "Draw_Monedas", "Index_Coins", "myminute", "mysecond"})
                EXPECT_TRUE(e["vars"].contains(f)) << f;
            // Each slot carries the countdown, though just the next one draws it: 59 - 30 minutes
            // and 59 - 15 seconds.
            EXPECT_EQ(e["vars"]["myminute"], 29);
            EXPECT_EQ(e["vars"]["mysecond"], 44);
        }
    }
    EXPECT_EQ(slots, 16);
}

TEST_F(RewardTest, AfterTheSixteenthRewardNoSlotShowsACountdown) {
    saved(20, {2026, 12, 22}, 18, 0);
    open_at({2026, 12, 23, 10, 30, 15}, true);
    game->step();
    EXPECT_EQ(looks(), "4444444444444441");
    for (int k = 1; k <= 15; ++k) {
        // A countdown is drawn by the slot with look 3, and with a count of 21 none is left. The
        // first fifteen show the check on a cyan glow with no amount.
        DrawLog log = drawn(w(), [&] { slot(k)->draw(); });
        ASSERT_EQ(log.quads.size(), 2u);
        EXPECT_EQ(log.quads[0].tint, kCyan);
        EXPECT_EQ(log.quads[1].texture, texture("spr_RECOMPENSA_DIARIA_OK"));
        EXPECT_EQ(log.texts.size(), 1u) << "slot " << k << ": the title alone";
    }
    DrawLog last = drawn(w(), [&] { slot(16)->draw(); });
    EXPECT_TRUE(last.text("+2000"));
    EXPECT_TRUE(last.text("HOUR "));
    EXPECT_EQ(ctrl()->Monedas_CNT, 2000);
}

TEST_F(RewardTest, TheControllerDrawsTheBandTitlesAndABlinkingPromptOnceCounted) {
    saved(1, {2026, 12, 23}, 10, 0);
    open_at({2026, 12, 23, 10, 30, 0}, true);
    DrawLog log = drawn(w(), [&] { ctrl()->draw(); });
    ASSERT_FALSE(log.shapes.empty());
    // The band has to be the first shape drawn, or it would darken what lies under it.
    const DrawLog::Shape& band = log.shapes[0];
    EXPECT_EQ(band.color, kBlack);
    EXPECT_FLOAT_EQ(band.alpha, 0.75f);
    EXPECT_EQ(band.left, 0);
    EXPECT_EQ(band.right, 720);
    EXPECT_EQ(band.top, 240);
    EXPECT_EQ(band.bottom, 1280 - 200);
    const DrawLog::Text* title = log.text("- HOURLY REWARD -");
    ASSERT_TRUE(title);
    EXPECT_EQ(title->x, 360);
    EXPECT_EQ(title->y, 130);
    EXPECT_EQ(title->font, font("fnt_30_unicode"));
    const DrawLog::Text* sub = log.text("COME BACK EVERY HOUR FOR MORE REWARDS");
    ASSERT_TRUE(sub);
    EXPECT_EQ(sub->y, 160);
    EXPECT_EQ(sub->font, font("fnt_20_unicode"));
    EXPECT_TRUE(log.text("0")) << "the HUD's coins";

    // Nothing to pay: the prompt blinks from the first frames, flipping every 0.25 s.
    std::string shown;
    for (int i = 0; i < 61; ++i) {
        game->step();
        DrawLog frame = drawn(w(), [&] { ctrl()->draw(); });
        const DrawLog::Text* prompt = frame.text(">>>> PRESS TO START <<<<");
        EXPECT_EQ(prompt != nullptr, ctrl()->control_visible == 1);
        if (prompt) {
            EXPECT_EQ(prompt->y, 210);
            EXPECT_EQ(prompt->color, eng::rgb(global.draw_set_color));
            EXPECT_EQ(prompt->font, font("fnt_40_unicode"));
        }
        // Builds a timeline with one character per frame, so that the phase and the length of each
        // blink are checked by a single comparison.
        shown += prompt ? '#' : '.';
    }
    // The blink timer was armed when the screen was entered at the end of frame 1.
    const std::string on(15, '#'), off(15, '.');
    // A flip every 0.25 s is every 15 frames. The entry frame already used one of them, so 14 dark
    // frames come first, then 15 on, 15 off, 15 on and 2 off, which makes the 61 frames.
    EXPECT_EQ(shown, std::string(14, '.') + on + off + on + std::string(2, '.'));
}

// --- The reward button ----------------------------------------------------------------------------

TEST_F(RewardTest, TheButtonShowsTheCountdownUntilARewardIsDueThenRewardAndLeadsToTheScreen) {
    saved(1, {2026, 12, 23}, 10, 0);
    start_level(true);
    game->clock().set({2026, 12, 23, 10, 59, 58});
    auto* b = static_cast<BOTON_RECOMPENSA*>(w().create_kind("BOTON_RECOMPENSA", 300, 700, -500));
    ASSERT_TRUE(b);
    // One text per second from 10:59:58. The countdown is 59 less the minute and 59 less the
    // second, so it reaches 00:00 at 10:59:59 and wraps to 59:59 at 11:00:00, when the reward is
    // not yet due. REWARD follows at 11:00:01.
    const char* want[] = {"00:01", "00:00", "59:59", "REWARD"};
    for (int s = 0; s < 4; ++s) {
        game->step();
        DrawLog log = drawn(w(), [&] { b->draw(); });
        ASSERT_EQ(log.quads.size(), 2u) << "the glow and the lock; its own sprite is never drawn";
        EXPECT_EQ(log.quads[0].texture, texture("spr_RECOMPENSA_DIARIA_Glow"));
        EXPECT_EQ(log.quads[0].w, 85) << "half size";
        EXPECT_EQ(log.quads[1].texture, texture("spr_RECOMPENSA_DIARIA_Candado"));
        EXPECT_EQ(log.quads[1].tint, kWhite);
        EXPECT_EQ(log.quads[1].w, 32);
        ASSERT_EQ(log.texts.size(), 1u);
        const DrawLog::Text& t = log.texts[0];
        EXPECT_EQ(t.text, want[s]) << "second " << s;
        EXPECT_EQ(t.y, 700 - 45);
        EXPECT_EQ(t.font, font("fnt_20_unicode"));
        if (s < 3) {
            EXPECT_EQ(log.quads[0].tint, kRed);
            EXPECT_EQ(t.x, 300);
            EXPECT_EQ(t.color, kWhite);
        } else {
            EXPECT_EQ(log.quads[0].tint, kDarkGreen);
            EXPECT_EQ(t.x, 300 - 3);
            EXPECT_EQ(t.color, eng::rgb(global.draw_set_color));
        }
        // Together with the step at the top of the loop this makes 60 frames, so each round begins
        // exactly one second after the last.
        run(59);
    }
    // The pulse moves its tap area; a release over it leads to the reward screen, which pays.
    EXPECT_NE(b->image_xscale, 1);
    EXPECT_GE(b->image_xscale, 0.945);
    EXPECT_LE(b->image_xscale, 1.005);
    const int clicks = sounds_named("snd_click");
    // Touches are given in screen coordinates and the button stands in room coordinates, so the
    // camera's position is taken off.
    const float bx = float(b->x - w().camera.x), by = float(b->y - w().camera.y);
    tap(bx + 200, by);
    EXPECT_EQ(w().room(), room_NIVEL) << "a release away from it does nothing";
    game->touch_down(bx, by);
    game->step();
    // The press only dims the button; the room changes on the release.
    EXPECT_EQ(b->alpha, 0.5);
    EXPECT_EQ(w().room(), room_NIVEL);
    game->touch_up();
    game->step();
    EXPECT_EQ(w().room(), room_RECOMPENSA_DIARIA);
    EXPECT_EQ(sounds_named("snd_click"), clicks + 1);
    // The reward is paid on entry, in the same frame that handles the release: the second one, 100
    // coins.
    EXPECT_EQ(global.recompensa_diaria, 2);
    EXPECT_EQ(ctrl()->Monedas_CNT, 100);
}

TEST_F(RewardTest, TheButtonsCountdownAgreesWithTheNextSlots) {
    saved(1, {2026, 12, 23}, 10, 0);
    open_at({2026, 12, 23, 10, 41, 58}, true);
    // The button is placed on the reward screen itself, so that it and the slots run through the
    // same frames and read the same clock.
    auto* b = static_cast<BOTON_RECOMPENSA*>(w().create_kind("BOTON_RECOMPENSA", 360, 1220, -500));
    std::set<std::string> seen;
    for (int i = 0; i < 150; ++i) {
        game->step();
        // One reward is collected, so slot 2 is the next one and the slot that draws a countdown.
        EXPECT_EQ(b->myminute, slot(2)->myminute);
        EXPECT_EQ(b->mysecond, slot(2)->mysecond);
        DrawLog on_button = drawn(w(), [&] { b->draw(); });
        DrawLog on_slot = drawn(w(), [&] { slot(2)->draw(); });
        ASSERT_EQ(on_button.texts.size(), 1u);
        EXPECT_TRUE(on_slot.text(on_button.texts[0].text)) << on_button.texts[0].text;
        seen.insert(on_button.texts[0].text);
    }
    // The 150 frames run from 10:41:58 into 10:42:00, so the comparison also covers the change of
    // minute: 18:01, 18:00, then 17:59.
    EXPECT_EQ(seen, (std::set<std::string>{"18:01", "18:00", "17:59"}));
}
