#include "core/game_state.h"

#include <iterator>

GameState global;

void reset_game_state() { global = GameState{}; }

namespace {

constexpr GameField kFields[] = {
    {"player", &GameState::player},
    {"player_desbloqueo", &GameState::player_desbloqueo},
    {"bg_control", &GameState::bg_control},
    {"musica", &GameState::musica},
    {"sonidos", &GameState::sonidos},
    {"monedas", &GameState::monedas},
    {"recompensa_diaria", &GameState::recompensa_diaria},
    {"recompensa_diaria_dia", &GameState::recompensa_diaria_dia},
    {"recompensa_diaria_mes", &GameState::recompensa_diaria_mes},
    {"recompensa_diaria_ano", &GameState::recompensa_diaria_ano},
    {"recompensa_diaria_hour", &GameState::recompensa_diaria_hour},
    {"shop_vida", &GameState::shop_vida},
    {"shop_iman", &GameState::shop_iman},
    {"shop_power", &GameState::shop_power},
    {"shop_speed", &GameState::shop_speed},
    {"score", &GameState::score},
    {"score_TOP_01", &GameState::score_TOP_01},
    {"score_TOP_02", &GameState::score_TOP_02},
    {"score_TOP_03", &GameState::score_TOP_03},
    {"score_TOP_04", &GameState::score_TOP_04},
    {"score_TOP_05", &GameState::score_TOP_05},
    {"score_TOP_06", &GameState::score_TOP_06},
    {"score_TOP_07", &GameState::score_TOP_07},
    {"score_TOP_08", &GameState::score_TOP_08},
    {"score_TOP_09", &GameState::score_TOP_09},
    {"score_TOP_10", &GameState::score_TOP_10},
    {"ENEMIGO_A_DESBLOQUEO", &GameState::ENEMIGO_A_DESBLOQUEO},
    {"ENEMIGO_B_DESBLOQUEO", &GameState::ENEMIGO_B_DESBLOQUEO},
    {"ENEMIGO_C_DESBLOQUEO", &GameState::ENEMIGO_C_DESBLOQUEO},
    {"SELECTION_ENEMIGO_A_01", &GameState::SELECTION_ENEMIGO_A_01},
    {"SELECTION_ENEMIGO_A_02", &GameState::SELECTION_ENEMIGO_A_02},
    {"SELECTION_ENEMIGO_A_03", &GameState::SELECTION_ENEMIGO_A_03},
    {"SELECTION_ENEMIGO_A_04", &GameState::SELECTION_ENEMIGO_A_04},
    {"SELECTION_ENEMIGO_A_05", &GameState::SELECTION_ENEMIGO_A_05},
    {"SELECTION_ENEMIGO_B_01", &GameState::SELECTION_ENEMIGO_B_01},
    {"SELECTION_ENEMIGO_B_02", &GameState::SELECTION_ENEMIGO_B_02},
    {"SELECTION_ENEMIGO_B_03", &GameState::SELECTION_ENEMIGO_B_03},
    {"SELECTION_ENEMIGO_B_04", &GameState::SELECTION_ENEMIGO_B_04},
    {"SELECTION_ENEMIGO_B_05", &GameState::SELECTION_ENEMIGO_B_05},
    {"SELECTION_ENEMIGO_C_01", &GameState::SELECTION_ENEMIGO_C_01},
    {"SELECTION_ENEMIGO_C_02", &GameState::SELECTION_ENEMIGO_C_02},
    {"SELECTION_ENEMIGO_C_03", &GameState::SELECTION_ENEMIGO_C_03},
    {"SELECTION_ENEMIGO_C_04", &GameState::SELECTION_ENEMIGO_C_04},
    {"SELECTION_ENEMIGO_C_05", &GameState::SELECTION_ENEMIGO_C_05},
    {"BOSS_A_DESBLOQUEO", &GameState::BOSS_A_DESBLOQUEO},
    {"SELECTION_BOSS_A_01", &GameState::SELECTION_BOSS_A_01},
    {"SELECTION_BOSS_A_02", &GameState::SELECTION_BOSS_A_02},
    {"SELECTION_BOSS_A_03", &GameState::SELECTION_BOSS_A_03},
    {"SELECTION_BOSS_A_04", &GameState::SELECTION_BOSS_A_04},
    {"SELECTION_BOSS_A_05", &GameState::SELECTION_BOSS_A_05},
    {"SELECTION_BOSS_A_06", &GameState::SELECTION_BOSS_A_06},
    {"SELECTION_BOSS_A_07", &GameState::SELECTION_BOSS_A_07},
    {"SELECTION_BOSS_A_08", &GameState::SELECTION_BOSS_A_08},
    {"SELECTION_BOSS_A_09", &GameState::SELECTION_BOSS_A_09},
    {"CONSUMIBLES_CLON", &GameState::CONSUMIBLES_CLON},
    {"CONSUMIBLES_ESCUDO", &GameState::CONSUMIBLES_ESCUDO},
    {"CONSUMIBLES_MONEDAS_X2", &GameState::CONSUMIBLES_MONEDAS_X2},
    {"CONSUMIBLES_SCORE_X2", &GameState::CONSUMIBLES_SCORE_X2},
    {"CONSUMIBLES_POWER_EXTRA", &GameState::CONSUMIBLES_POWER_EXTRA},
    {"ronda", &GameState::ronda},
    {"monedas_partida", &GameState::monedas_partida},
    {"NIVEL_BOSS", &GameState::NIVEL_BOSS},
    {"health", &GameState::health},
    {"draw_set_color", &GameState::draw_set_color},
    {"draw_set_color_PLAYER", &GameState::draw_set_color_PLAYER},
    {"CNT_HSPEED", &GameState::CNT_HSPEED},
    {"tiempo", &GameState::tiempo},
    {"photo", &GameState::photo},
};

// A field added to GameState but not listed here would be missing from every dump.
static_assert(std::size(kFields) * sizeof(double) == sizeof(GameState));

}  // namespace

std::span<const GameField> game_fields() { return kFields; }

double& score_top(int place) {
    double GameState::*const table[10] = {
        &GameState::score_TOP_01, &GameState::score_TOP_02, &GameState::score_TOP_03, &GameState::score_TOP_04,
        &GameState::score_TOP_05, &GameState::score_TOP_06, &GameState::score_TOP_07, &GameState::score_TOP_08,
        &GameState::score_TOP_09, &GameState::score_TOP_10};
    return global.*table[place - 1];
}

void clear_consumables() {
    global.CONSUMIBLES_CLON = 0;
    global.CONSUMIBLES_ESCUDO = 0;
    global.CONSUMIBLES_MONEDAS_X2 = 0;
    global.CONSUMIBLES_SCORE_X2 = 0;
    global.CONSUMIBLES_POWER_EXTRA = 0;
}
