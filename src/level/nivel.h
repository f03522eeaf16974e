// The level director: starts the run, raises the round counter, drops hazard volleys, sends
// single enemies and keeps the wave rotation going until the ship dies, warning of each boss.
#pragma once
#include <utility>
#include <vector>

#include "core/game.h"

struct NIVEL : Entity {
    static constexpr const char* Kind = "NIVEL";
    enum Timer { kVolley = 0, kSingleC = 1, kSingleA = 2, kRoundTick = 9 };
    double Aleatorio = 0;  // type of the last wave: 1 A, 2 B, 3 C, 4 D
    double Boss = 1;       // waves toward the next boss
    double xxxx = 0, yyyy = 0;
    double CNT_Ronda5 = 1;
    double CNT_Ronda = 1;
    double Index_Coins = 0;
    double CNT_Warning = 0;  // frames the boss warning has still to show

    void create() override;
    void timer(int i) override;
    void step() override;
    void draw() const override;
    void vars(eng::Vars& v) const override;
};

// How long the warning shows as a boss flies in, in seconds, and the screen rows of its band.
inline constexpr double kNivelBossWarning = 2;
inline constexpr double kNivelWarningTop = 505, kNivelWarningBottom = 615;

// Volley period in seconds and size band for a round.
double nivel_volley_period(double ronda);
int nivel_volley_band(double ronda);
// The chevron of a band, as offsets from the volley's anchor.
const std::vector<std::pair<int, int>>& nivel_volley_pattern(int band);
// Periods of the single C and single A enemies, and of the round tick for a ship.
double nivel_single_c_period(double ronda);
double nivel_single_a_period(double ronda);
double nivel_round_tick_period(double player);
