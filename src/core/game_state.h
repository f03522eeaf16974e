// The one record of the game: every entity reads and writes `global`. Every field is a
// number; colours are stored as 0xRRGGBB. The start-up sequence sets most of them itself.
#pragma once
#include <span>

struct GameState {
    // Kept in data.ini between sessions.
    // Ship, background, music and sound switches, coins.
    double player = 1;
    double player_desbloqueo = 1;
    double bg_control = 0;
    double musica = 1;
    double sonidos = 1;
    double monedas = 0;
    // Daily reward and the local date and hour it goes with.
    double recompensa_diaria = 0;
    double recompensa_diaria_dia = 1;
    double recompensa_diaria_mes = 1;
    double recompensa_diaria_ano = 1971;
    double recompensa_diaria_hour = 0;
    // Shop upgrades.
    double shop_vida = 0;
    double shop_iman = 0;
    double shop_power = 1;
    double shop_speed = 0;
    // Last score and the ten best, highest first.
    double score = 0;
    double score_TOP_01 = 2000000;
    double score_TOP_02 = 1500000;
    double score_TOP_03 = 1000000;
    double score_TOP_04 = 500000;
    double score_TOP_05 = 250000;
    double score_TOP_06 = 100000;
    double score_TOP_07 = 50000;
    double score_TOP_08 = 25000;
    double score_TOP_09 = 10000;
    double score_TOP_10 = 0;
    // Unlocks, and which enemy and boss variants are selected.
    double ENEMIGO_A_DESBLOQUEO = 1;
    double ENEMIGO_B_DESBLOQUEO = 1;
    double ENEMIGO_C_DESBLOQUEO = 1;
    double SELECTION_ENEMIGO_A_01 = 1;
    double SELECTION_ENEMIGO_A_02 = 0;
    double SELECTION_ENEMIGO_A_03 = 0;
    double SELECTION_ENEMIGO_A_04 = 0;
    double SELECTION_ENEMIGO_A_05 = 0;
    double SELECTION_ENEMIGO_B_01 = 1;
    double SELECTION_ENEMIGO_B_02 = 0;
    double SELECTION_ENEMIGO_B_03 = 0;
    double SELECTION_ENEMIGO_B_04 = 0;
    double SELECTION_ENEMIGO_B_05 = 0;
    double SELECTION_ENEMIGO_C_01 = 1;
    double SELECTION_ENEMIGO_C_02 = 0;
    double SELECTION_ENEMIGO_C_03 = 0;
    double SELECTION_ENEMIGO_C_04 = 0;
    double SELECTION_ENEMIGO_C_05 = 0;
    double BOSS_A_DESBLOQUEO = 1;
    double SELECTION_BOSS_A_01 = 1;
    double SELECTION_BOSS_A_02 = 0;
    double SELECTION_BOSS_A_03 = 0;
    double SELECTION_BOSS_A_04 = 0;
    double SELECTION_BOSS_A_05 = 0;
    double SELECTION_BOSS_A_06 = 0;
    double SELECTION_BOSS_A_07 = 0;
    double SELECTION_BOSS_A_08 = 0;
    double SELECTION_BOSS_A_09 = 0;

    // Only for the current run.
    double CONSUMIBLES_CLON = 0;
    double CONSUMIBLES_ESCUDO = 0;
    double CONSUMIBLES_MONEDAS_X2 = 0;
    double CONSUMIBLES_SCORE_X2 = 0;
    double CONSUMIBLES_POWER_EXTRA = 0;
    double ronda = 0;
    double monedas_partida = 0;  // coins the ship has collected in this run
    double NIVEL_BOSS = 0;
    double health = 5;
    double draw_set_color = 0xFFFF00;
    double draw_set_color_PLAYER = 0xFFFFFF;
    double CNT_HSPEED = 2;
    double tiempo = 0;
    double photo = 1;
};

extern GameState global;

// The high-score table, place 1 (the best) to 10.
double& score_top(int place);
// The five consumables back to 0 (start-up, and the end of every run the ship loses).
void clear_consumables();

// Puts every field back to its default (for tests and a fresh start).
void reset_game_state();

struct GameField {
    const char* name;
    double GameState::*field;
};

// Every field of GameState, by name, in declaration order (used for state dumps).
std::span<const GameField> game_fields();
