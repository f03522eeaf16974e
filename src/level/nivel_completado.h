// The end of a run: the menu music comes back, the consumables are cleared, the score enters
// the ten-place table, and under GAME OVER the table is revealed line by line, then the round
// reached and the coins collected, before the Next button.
#pragma once
#include "core/game.h"

struct NIVEL_Completado : Entity {
    static constexpr const char* Kind = "NIVEL_Completado";
    enum Timer { kReveal = 0 };
    double CNT = 0;      // 11 - the place the score entered, 0 when it entered none
    double control = 0;  // lines revealed so far
    double Index_Coins = 0;
    std::string last_hit_by;  // the kind that took the ship's last health, from the ship
    void create() override;
    void timer(int i) override;
    void step() override;
    void draw() const override;
    void vars(eng::Vars& v) const override;
};

// Enters a score into the table; returns the place (1 to 10) or 0.
int high_score_insert(GameState& g, double score);

struct BOTON_Next : Entity {
    static constexpr const char* Kind = "BOTON_Next";
    double control = 0;  // 0 growing, 1 shrinking
    double alpha = 1;
    void create() override;
    void step() override;
    void draw() const override;
    void vars(eng::Vars& v) const override;
};
