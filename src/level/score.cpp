/*
 * Pays out a kill and shows it. Creating a popup works out score and coins from the round, books
 * the score, saves, and throws the coins; its steps only animate the text. script_GAME_OVER is
 * separate: enemies use the director's absence as the sign that the run is over.
 */
#include "level/score.h"

#include <cmath>

#include "core/save.h"
#include "level/explosion.h"
#include "level/monedas.h"
#include "level/nivel.h"
#include "level/player.h"

int score_coins_for_round(double r) {
    // Rounds 1 to 5 give 1 coin, 6 to 10 give 2, and so on; above 40 it is 9.
    for (int coins = 1; coins <= 8; ++coins)
        if (r <= coins * 5) return coins;
    return 9;
}

void script_SCORE_Create(ScorePopup& self) {
    World& w = self.world();
    self.depth = -60000;
    self.control = 0;
    self.alpha = 1;
    // Round 4 gives 4 x 4 x 5 = 80, or 400 for a boss.
    self.score_CNT = game(w).state.ronda * game(w).state.ronda * 5;
    self.monedas = score_coins_for_round(game(w).state.ronda);
    if (self.is<SCORE_BOSS>()) {
        self.score_CNT = game(w).state.ronda * game(w).state.ronda * 25;
        self.monedas = 25;
    }
    if (game(w).state.CONSUMIBLES_SCORE_X2 == 1) self.score_CNT *= 2;
    // Without a ship the score no longer counts, though the popup and its coins still appear.
    if (w.exists<PLAYER>()) game(w).state.score += self.score_CNT;
    script_DATOS_GUARDAR(game(w));
    self.color = 0xFF00FF;
    const int coins = int(self.monedas * (game(w).state.CONSUMIBLES_MONEDAS_X2 + 1));
    for (int i = 0; i < coins; ++i) w.create<MONEDAS>(self.x, self.y, -1000);
}

void script_SCORE_Step(ScorePopup& self) {
    self.y -= 2;
    self.control += 1;
    if (self.control > 50) {
        self.alpha -= 0.025;
        // Forty steps of 0.025 make exactly 0: keep the last faded frame.
        if (std::fabs(self.alpha) < 1e-9) self.alpha = 0;
        // The fade starts at frame 51, reaches 0 at frame 90 and removes the popup at 91.
        if (self.alpha < 0) {
            self.destroy();
            return;
        }
    }
    static const double colours[4] = {0xFF00FF, 0x00FFFF, 0x00FF00, 0xFFFF00};
    // Each colour lasts three frames: ages 1 to 3 take the first, 4 to 6 the second, and the cycle
    // repeats after 12.
    self.color = colours[(long(self.control) - 1) / 3 % 4];
}

void script_SCORE_Draw(const ScorePopup& self) {
    eng::Draw& d = self.world().draw();
    d.set_font("fnt_40_unicode");
    d.set_halign(eng::HAlign::Center);
    d.set_valign(eng::VAlign::Middle);
    d.text_color(self.x, self.y, "+" + whole(self.score_CNT), eng::rgb(self.color), self.alpha);
    d.set_alpha(1);
}

void ScorePopup::create() { script_SCORE_Create(*this); }
void ScorePopup::step() { script_SCORE_Step(*this); }
void ScorePopup::draw() const { script_SCORE_Draw(*this); }

void ScorePopup::vars(eng::Vars& v) const {
    v("score_CNT", score_CNT);
    v("monedas", monedas);
    v("control", control);
    v("alpha", alpha);
    v("color", color);
}

// On true the caller is already destroyed, so it must return at once.
bool script_GAME_OVER(Entity& self) {
    if (self.world().exists<NIVEL>()) return false;
    explode_around(self, 4, 25);
    self.destroy();
    return true;
}
