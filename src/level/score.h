// Score popups: every kill adds its score, drops its coins and shows a rising "+" that fades.
// And the end of the run as every enemy sees it.
#pragma once
#include "core/game.h"

struct ScorePopup : Entity {
    double score_CNT = 0;
    double monedas = 0;  // coins this kill drops
    double control = 0;  // age in frames
    double alpha = 1;
    double color = 0xFF00FF;
    void create() override;
    void step() override;
    void draw() const override;
    void vars(eng::Vars& v) const override;
};

struct SCORE : ScorePopup {
    static constexpr const char* Kind = "SCORE";
};
struct SCORE_BOSS : ScorePopup {
    static constexpr const char* Kind = "SCORE_BOSS";
};

void script_SCORE_Create(ScorePopup& self);
void script_SCORE_Step(ScorePopup& self);
void script_SCORE_Draw(const ScorePopup& self);
// Coins a kill in this round drops.
int score_coins_for_round(double ronda);

// First thing in every enemy's update: with the level director gone, the enemy bursts into
// four explosions and is removed without reward. Returns true when the caller was removed.
bool script_GAME_OVER(Entity& self);
