/*
 * Pays the hourly reward when its screen opens and shows progress through the sixteen slots. The
 * controller pays and saves in create, before it makes the slots, because each slot fixes its look
 * from the reward count when it is created. After that the controller's coin fields only drive the
 * display and hold back the way to the menu until the count has run. The slots watch the clock: on
 * a new hour a slot rewinds the stored moment and restarts the room, so that create can pay again.
 */
#include "screens/recompensa/recompensa_diaria.h"

#include <algorithm>

#include "core/frame_services.h"
#include "core/save.h"
#include "engine/assets.h"
#include "screens/recompensa/reward_clock.h"

namespace {
// Row order matters: payment, kind lookup and slot creation all reach a row by its number less
// one. For rewards 1 to 15, Coins is also the amount paid.
constexpr RewardSlot kSlots[16] = {
    {"RECOMPENSA_DIARIA_01", "1", 50},     {"RECOMPENSA_DIARIA_02", "2", 100},
    {"RECOMPENSA_DIARIA_03", "3", 200},    {"RECOMPENSA_DIARIA_04", "4", 400},
    {"RECOMPENSA_DIARIA_05", "5", 500},    {"RECOMPENSA_DIARIA_06", "6", 600},
    {"RECOMPENSA_DIARIA_07", "7", 700},    {"RECOMPENSA_DIARIA_08", "8", 800},
    {"RECOMPENSA_DIARIA_09", "9", 900},    {"RECOMPENSA_DIARIA_10", "10", 1000},
    {"RECOMPENSA_DIARIA_11", "11", 1100},  {"RECOMPENSA_DIARIA_12", "12", 1200},
    {"RECOMPENSA_DIARIA_13", "13", 1300},  {"RECOMPENSA_DIARIA_14", "14", 1400},
    {"RECOMPENSA_DIARIA_15", "15", 1500},  {"RECOMPENSA_DIARIA_16", "", 2000},
};
constexpr eng::Rgb kRed{255, 0, 0}, kYellow{255, 255, 0}, kCyan{0, 255, 255};
}  // namespace

std::span<const RewardSlot> reward_slots() { return kSlots; }

// Compares the text of the kind, so RECOMPENSA_DIARIA_07 gives 7; slot numbers start at 1, which
// leaves 0 free for no match.
int reward_slot_number(std::string_view kind) {
    for (int k = 1; k <= 16; ++k)
        if (kind == kSlots[k - 1].kind) return k;
    return 0;
}

// Rewards 1 to 15 pay what their slot shows; the sixteenth pays 1600 under a slot showing 2000,
// and every later one 2000.
double reward_paid(double r) {
    if (r >= 17) return 2000;
    if (r >= 16) return 1600;
    // Reward 3 reads row 2 and pays 200. The clamp keeps the index inside the table: a count below
    // 1 pays as reward 1.
    return kSlots[std::clamp(int(r), 1, 15) - 1].Coins;
}

// With r = 5, slot 4 gives 4, slot 5 gives 1, slot 6 gives 3 and slot 7 gives 2. Slot 16 is
// handled apart so that it stays on look 1 from 17 on, where the general rule would give 4.
int reward_slot_look(int slot, double r) {
    if (slot == 16) return r < 15 ? 2 : r == 15 ? 3 : 1;
    if (r == slot) return 1;
    if (r < slot - 1) return 2;
    if (r == slot - 1) return 3;
    return 4;
}

// --- The controller ---------------------------------------------------------------------------

void RECOMPENSA_DIARIA::create() {
    World& w = world();
    depth = -800;
    play_music(w, "snd_musica_menu");
    script_background(w);
    Index_Coins = Monedas = Monedas_CNT = control = control_visible = 0;
    set_timer(kBlink, 0.25);
    const plat::DateTime now = clock_now(w);
    if (reward_due(game(w).state, now)) {
        store_reward_moment(game(w).state, now, now.hour);
        // Raised before the amount is looked up, since reward_paid expects the new count: the
        // first reward moves 0 to 1 and pays 50.
        game(w).state.recompensa_diaria += 1;
        Monedas_CNT = reward_paid(game(w).state.recompensa_diaria);
        // Paid in the change that marks it taken: a game killed during the count keeps it all.
        game(w).state.monedas += Monedas_CNT;
        script_DATOS_GUARDAR(game(w));
    }
    set_before_save_flush(game(w), [this] { end_the_count(); });
    for (int k = 1; k <= 16; ++k) {
        // Four to a row: slot 6 has column 1 and row 1 and stands at 270, 540.
        const int column = (k - 1) % 4, row = (k - 1) / 4;
        w.create_variant<RecompensaSlot>(k, 90 + 180 * column, 330 + 210 * row, -500);
    }
}

// The callback set in create holds this, so it must be replaced by an empty one before the
// controller is gone.
RECOMPENSA_DIARIA::~RECOMPENSA_DIARIA() { set_before_save_flush(game(world()), {}); }

// Only the display jumps to the end; the coins were added to the state in create.
void RECOMPENSA_DIARIA::end_the_count() { Monedas = Monedas_CNT; }

void RECOMPENSA_DIARIA::timer(int i) {
    if (i != kBlink) return;
    set_timer(kBlink, 0.25);
    control_visible = control_visible == 0 ? 1 : 0;
}

void RECOMPENSA_DIARIA::step() {
    World& w = world();
    script_control(*this);
    Index_Coins += 0.5;
    if (Monedas < Monedas_CNT) {
        play_sfx(w, "snd_monedas");
        // Steps of 25 while more than 25 coins remain, then single coins, so the count lands
        // exactly on the total. For 100 it goes 25, 50, 75 and then one by one.
        Monedas += Monedas_CNT > Monedas + 25 ? 25 : 1;
    } else {
        // Reached at once on a visit that pays nothing, where both totals are 0.
        control = 1;
    }
    if (control == 1 && w.input().finger_released()) {
        play_sfx(w, "snd_click");
        w.goto_room(room_MENU);
    }
}

void RECOMPENSA_DIARIA::draw() const {
    const World& w = world();
    eng::Draw& d = w.draw();
    d.set_color(eng::c_black);
    d.set_alpha(0.75);
    d.rectangle(0, 240, w.room_width(), w.room_height() - 200, false);
    d.set_alpha(1);
    // The last argument is the part not yet counted: 100 paid with 75 counted gives 25.
    script_DRAW_INTERFACE(*this, Index_Coins, Monedas_CNT - Monedas);
    const double centre = w.room_width() / 2.0;
    d.set_halign(eng::HAlign::Center);
    d.set_valign(eng::VAlign::Middle);
    d.set_font("fnt_30_unicode");
    d.text_color(centre, 130, "- HOURLY REWARD -", eng::c_white, 1);
    d.set_font("fnt_20_unicode");
    d.text_color(centre, 160, "COME BACK EVERY HOUR FOR MORE REWARDS", eng::c_white, 1);
    if (control == 1 && control_visible == 1) {
        d.set_font("fnt_40_unicode");
        d.text_color(centre, 210, ">>>> PRESS TO START <<<<", eng::rgb(game(world()).state.draw_set_color), 1);
    }
}

void RECOMPENSA_DIARIA::vars(eng::Vars& v) const {
    v("Monedas", Monedas);
    v("Monedas_CNT", Monedas_CNT);
    v("control", control);
    v("control_visible", control_visible);
    v("Index_Coins", Index_Coins);
}

// --- The slots --------------------------------------------------------------------------------

void RecompensaSlot::create() { script_RECOMPENSA_DIARIA_Create(*this); }
void RecompensaSlot::step() { script_RECOMPENSA_DIARIA_Step(*this); }
void RecompensaSlot::draw() const { script_RECOMPENSA_DIARIA_Draw(*this); }

void RecompensaSlot::vars(eng::Vars& v) const {
    v("Dia", Dia);
    v("Coins", Coins);
    v("Draw_Monedas", Draw_Monedas);
    v("Index_Coins", Index_Coins);
    v("myminute", myminute);
    v("mysecond", mysecond);
}

void script_RECOMPENSA_DIARIA_Create(RecompensaSlot& self) {
    self.depth = -1000;
    self.slot = self.kind_param();
    const RewardSlot& row = kSlots[self.slot - 1];
    self.Dia = row.Dia;
    self.Coins = row.Coins;
    self.Index_Coins = 0;
    // The controller has already raised the count, so a reward paid on this visit shows here as
    // just collected.
    self.Draw_Monedas = reward_slot_look(self.slot, game(self.world()).state.recompensa_diaria);
}

// Every open reward screen restarts at each full hour. Through that first second the due moment
// equals the current one, so nothing is paid; a second later slot 1's rule (stored hour below the
// current hour, the day not compared) restarts it once more, and then the reward is due. The
// same rule pulls a stored day that lies ahead of the clock back to today.
void script_RECOMPENSA_DIARIA_Step(RecompensaSlot& self) {
    World& w = self.world();
    self.Index_Coins += 0.5;
    const plat::DateTime now = clock_now(w);
    reward_countdown(now, self.myminute, self.mysecond);
    // With 14 stored, a first step at 15:20 still restarts the screen through slot 1's test,
    // though the full hour itself was missed.
    if ((now.minute == 0 && now.second == 0) ||
        (self.slot == 1 && game(w).state.recompensa_diaria_hour < now.hour)) {
        // At 15:00:00 this stores 14, due at 15:00:00; at midnight it stores -1, due at 00:00 of
        // today.
        store_reward_moment(game(w).state, now, now.hour - 1);
        script_DATOS_GUARDAR(game(w));
        w.restart_room();
    }
}

void script_RECOMPENSA_DIARIA_Draw(const RecompensaSlot& self) {
    eng::Draw& d = self.world().draw();
    const eng::Sprite& glow = self.spr("spr_RECOMPENSA_DIARIA_Glow");
    const eng::Sprite& tick = self.spr("spr_RECOMPENSA_DIARIA_OK");
    const eng::Sprite& lock = self.spr("spr_RECOMPENSA_DIARIA_Candado");
    const eng::Rgb accent = eng::rgb(game(self.world()).state.draw_set_color);
    const double x = self.x, y = self.y;
    d.set_halign(eng::HAlign::Center);
    d.set_valign(eng::VAlign::Middle);
    switch (int(self.Draw_Monedas)) {
        case 1:
            d.sprite(glow, 0, x, y, 1, 1, 0, accent);
            d.sprite(tick, 0, x, y);
            d.set_font("fnt_30_unicode");
            d.text_color(x, y + 60, "+" + whole(self.Coins), eng::c_white, 1);
            // The three coins share one index and so animate together.
            for (double dx : {-40.0, 0.0, 40.0})
                d.sprite(self.spr("spr_Monedas"), self.Index_Coins, x + dx, y + 100);
            break;
        case 2:
            d.sprite(glow, 0, x, y, 1, 1, 0, kRed);
            d.sprite(lock, 0, x, y);
            break;
        case 3:
            d.sprite(glow, 0, x, y, 1, 1, 0, kYellow);
            d.sprite(lock, 0, x, y);
            d.set_font("fnt_40_unicode");
            d.text_color(x, y + 75, reward_countdown_text(self.myminute, self.mysecond), accent, 1);
            break;
        case 4:
            d.sprite(glow, 0, x, y, 1, 1, 0, kCyan);
            d.sprite(tick, 0, x, y);
            break;
    }
    d.set_font("fnt_20_unicode");
    d.text_color(x, y - 60, "HOUR " + self.Dia, eng::c_white, 1);
}
