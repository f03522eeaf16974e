/*
 * Runs the results screen from one counter, control. create() ranks and saves the score, then arms
 * a timer; each expiry raises control, and draw() compares it with a threshold per line to decide
 * what already shows. Once control passes 14, step() adds a BOTON_Next, whose activation leads to
 * the menu room. The ranking has to come before the save, or the new table would not be in it.
 */
#include "level/nivel_completado.h"

#include "core/buttons.h"
#include "core/frame_services.h"
#include "core/save.h"
#include "engine/assets.h"

// The comparison is strict, so a tie goes below the equal scores already there: with 100, 80, 80,
// 50 at the top, a new 80 takes place 4. A score that beats none of the ten returns 0 and leaves
// the table as it was.
int high_score_insert(GameState& g, double score) {
    int place = 0;
    for (int p = 1; p <= 10; ++p)
        if (score > g.score_top[size_t(p - 1)]) {
            place = p;
            break;
        }
    if (place == 0) return 0;
    // Moves entries down from the bottom up, so each is copied before it is overwritten; the old
    // tenth drops out. For place 10 nothing moves.
    for (int p = 10; p > place; --p) g.score_top[size_t(p - 1)] = g.score_top[size_t(p - 2)];
    g.score_top[size_t(place - 1)] = score;
    return place;
}

void NIVEL_Completado::create() {
    World& w = world();
    switch_music(w, "snd_musica_nivel", "snd_musica_menu");
    clear_consumables(game(w).state);
    Index_Coins = 0;
    control = 0;
    // The first line comes after 2 seconds, the rest 0.15 seconds apart, so control reaches 15 and
    // brings the button after about 4.1 seconds.
    set_timer(kReveal, 2);
    const int place = high_score_insert(game(w).state, game(w).state.score);
    CNT = place == 0 ? 0 : 11 - place;
    script_DATOS_GUARDAR(game(w));
    save_sync_at_frame_end(game(w));  // the run's result outlives even a power cut
}

void NIVEL_Completado::timer(int i) {
    if (i != kReveal) return;
    control += 1;
    set_timer(kReveal, 0.15);
}

void NIVEL_Completado::step() {
    World& w = world();
    script_control(*this);
    Index_Coins += 0.5;
    // The timer keeps raising control, so the exists test is what holds this to a single button.
    // It is placed in room coordinates, hence the camera offset.
    if (control > 14 && !w.exists<BOTON_Next>()) w.create<BOTON_Next>(w.camera.x + 360, 1000, -5000);
}

void NIVEL_Completado::draw() const {
    const World& w = world();
    script_DRAW_INTERFACE(*this, Index_Coins);
    eng::Draw& d = w.draw();
    // x from the camera's left edge; the table stands still while the camera shakes.
    d.set_screen_space(true);
    d.set_halign(eng::HAlign::Center);
    d.set_valign(eng::VAlign::Middle);
    const eng::Rgb accent = eng::rgb(game(world()).state.draw_set_color);
    // Said at once, before the table starts to come: the run is over.
    d.set_font("fnt_40_unicode");
    d.text_color(360, 60, "GAME OVER", eng::rgb(0xFF4040), 1);
    if (control > 0) {
        d.set_font("fnt_40_unicode");
        d.text_color(360, 120, "- HIGH SCORES -", eng::c_white, 1);
    }
    if (control > 1) {
        d.set_font("fnt_20_unicode");
        d.text_color(360, 160, "YOUR ROUND SCORE", eng::c_white, 1);
    }
    if (control > 2) {
        d.set_font("fnt_40_unicode");
        d.text_color(360, 205, whole(game(world()).state.score), accent, 1);
    }
    d.set_font("fnt_30_unicode");
    d.set_halign(eng::HAlign::Left);
    // Turns CNT back into a place: 8 means place 3. With CNT 0 no row matches and none is
    // accented.
    const int entered = CNT > 0 ? 11 - int(CNT) : 0;
    for (int place = 1; place <= 10; ++place) {
        // Row 1 appears at control 4 and row 10 at 13; rows come in order, so the first hidden one
        // ends the loop.
        if (control <= place + 2) break;
        const std::string number = place < 10 ? "0" + std::to_string(place) : "10";
        const std::string label =
            "TOP " + number + (place == 1 || place == 10 ? "  ----- " : " ----- ") + whole(game(world()).state.score_top[size_t(place - 1)]);
        d.text_color(150, 265 + 55 * (place - 1), label, place == entered ? accent : eng::c_white, 1);
    }
    // What the run came to, between the table's last row and NEXT, once that row has come.
    if (control > 13) {
        d.set_halign(eng::HAlign::Center);
        const double coins = game(world()).state.monedas_partida;
        d.text_color(360, 810, "ROUND " + whole(game(world()).state.ronda), eng::c_white, 1);
        d.text_color(360, 852, "+" + whole(coins) + (coins == 1 ? " COIN" : " COINS"), accent, 1);
    }
    // Screen space is switched off again so that later drawing is not left in it.
    d.set_screen_space(false);
    d.set_halign(eng::HAlign::Center);
}

void NIVEL_Completado::vars(eng::Vars& v) const {
    v("CNT", CNT);
    v("control", control);
    v("Index_Coins", Index_Coins);
    v("last_hit_by", last_hit_by);
}

void BOTON_Next::create() {
    sprite_index = &spr("spr_BOTON_NEXT");
    image_speed = 0;
    control = 0;
    image_xscale = image_yscale = 0.5;
}

void BOTON_Next::step() {
    button_pulse(*this, control);
    alpha = button_press_alpha(*this);
    if (button_activated(*this)) world().goto_room(room_MENU);
}

void BOTON_Next::draw() const {
    eng::Draw& d = world().draw();
    d.set_font("fnt_30_unicode");
    d.set_halign(eng::HAlign::Center);
    d.set_valign(eng::VAlign::Middle);
    d.text_color(x, y - 80, "NEXT", eng::rgb(game(world()).state.draw_set_color), 1);
    d.sprite(*sprite_index, 0, x, y, 1, 1, 0, eng::c_white, alpha);
}

void BOTON_Next::vars(eng::Vars& v) const {
    v("control", control);
    v("alpha", alpha);
    v("scale", image_xscale);
}
