#include "core/game_state.h"

#include "core/game_object.h"
#include "engine/message.h"

#include <cassert>
#include <cstdlib>
#include <iterator>

namespace {

// Every saved field counts something or is a switch, so each is a whole number; the ranges
// are the values the game gives it (the reward's hour is -1 when the screen restarts the
// hour at midnight: "the hour before 00:00"). Two have no natural top:
// - coins stop at a million million: a player earns a few thousand an hour, so no one gets
//   there by playing, the HUD still shows every digit, and every sum of coins stays exact
//   (a double counts whole numbers exactly only up to 2^53, beyond which +1 does nothing);
// - scores and counters stop at 10^15, below 2^53 for the same reason.
constexpr double kMaxCoins = 1e12;
constexpr double kMaxScore = 1e15;
constexpr double kMaxCount = 1e15;

// A field of the record, plain or one place of a numbered series.
template <auto Member>
double& at(GameState& g) {
    return g.*Member;
}
template <auto Member, std::size_t I>
double& at(GameState& g) {
    return (g.*Member)[I];
}

// name, field, start, put back at start-up, data.ini section and key, lo, hi.
constexpr GameField kFields[] = {
    {"player", at<&GameState::player>, 1, true, "001", "global.player", 1, 12},
    {"bg_control", at<&GameState::bg_control>, 0, true, "002", "global.bg_control", 0, 3},
    {"musica", at<&GameState::musica>, 1, true, "003", "global.musica", 0, 1},
    {"sonidos", at<&GameState::sonidos>, 1, true, "004", "global.sonidos", 0, 1},
    {"monedas", at<&GameState::monedas>, 0, true, "005", "global.monedas", 0, kMaxCoins},
    {"recompensa_diaria", at<&GameState::recompensa_diaria>, 0, true, "011", "global.recompensa_diaria", 0, kMaxCount},
    {"recompensa_diaria_dia", at<&GameState::recompensa_diaria_dia>, 1, true, "012", "global.recompensa_diaria_dia", 1, 31},
    {"recompensa_diaria_mes", at<&GameState::recompensa_diaria_mes>, 1, true, "013", "global.recompensa_diaria_mes", 1, 12},
    {"recompensa_diaria_ano", at<&GameState::recompensa_diaria_ano>, 1971, true, "014", "global.recompensa_diaria_ano", 1970, 9999},
    {"recompensa_diaria_hour", at<&GameState::recompensa_diaria_hour>, 0, true, "015", "global.recompensa_diaria_hour", -1, 23},
    {"shop_vida", at<&GameState::shop_vida>, 0, true, "021", "global.shop_vida", 0, 15},
    {"shop_iman", at<&GameState::shop_iman>, 0, true, "022", "global.shop_iman", 0, 15},
    {"shop_power", at<&GameState::shop_power>, 1, true, "023", "global.shop_power", 1, 16},
    {"shop_speed", at<&GameState::shop_speed>, 0, true, "024", "global.shop_speed", 0, 15},
    {"score", at<&GameState::score>, 0, true, "030", "global.score", 0, kMaxScore},
    {"score_TOP_01", at<&GameState::score_top, 0>, 2000000, true, "031", "global.score_TOP_01", 0, kMaxScore},
    {"score_TOP_02", at<&GameState::score_top, 1>, 1500000, true, "032", "global.score_TOP_02", 0, kMaxScore},
    {"score_TOP_03", at<&GameState::score_top, 2>, 1000000, true, "033", "global.score_TOP_03", 0, kMaxScore},
    {"score_TOP_04", at<&GameState::score_top, 3>, 500000, true, "034", "global.score_TOP_04", 0, kMaxScore},
    {"score_TOP_05", at<&GameState::score_top, 4>, 250000, true, "035", "global.score_TOP_05", 0, kMaxScore},
    {"score_TOP_06", at<&GameState::score_top, 5>, 100000, true, "036", "global.score_TOP_06", 0, kMaxScore},
    {"score_TOP_07", at<&GameState::score_top, 6>, 50000, true, "037", "global.score_TOP_07", 0, kMaxScore},
    {"score_TOP_08", at<&GameState::score_top, 7>, 25000, true, "038", "global.score_TOP_08", 0, kMaxScore},
    {"score_TOP_09", at<&GameState::score_top, 8>, 10000, true, "039", "global.score_TOP_09", 0, kMaxScore},
    {"score_TOP_10", at<&GameState::score_top, 9>, 0, true, "040", "global.score_TOP_10", 0, kMaxScore},
    {"player_desbloqueo", at<&GameState::player_desbloqueo>, 1, true, "101", "global.player_desbloqueo", 1, 12},
    {"BOSS_A_DESBLOQUEO", at<&GameState::BOSS_A_DESBLOQUEO>, 1, true, "102", "global.BOSS_A_DESBLOQUEO", 1, 9},
    {"ENEMIGO_A_DESBLOQUEO", at<&GameState::ENEMIGO_A_DESBLOQUEO>, 1, true, "103", "global.ENEMIGO_A_DESBLOQUEO", 1, 5},
    {"ENEMIGO_B_DESBLOQUEO", at<&GameState::ENEMIGO_B_DESBLOQUEO>, 1, true, "104", "global.ENEMIGO_B_DESBLOQUEO", 1, 5},
    {"ENEMIGO_C_DESBLOQUEO", at<&GameState::ENEMIGO_C_DESBLOQUEO>, 1, true, "105", "global.ENEMIGO_C_DESBLOQUEO", 1, 5},
    {"SELECTION_ENEMIGO_A_01", at<&GameState::SELECTION_ENEMIGO_A, 0>, 1, true, "201", "global.SELECTION_ENEMIGO_A_01", 0, 1},
    {"SELECTION_ENEMIGO_A_02", at<&GameState::SELECTION_ENEMIGO_A, 1>, 0, true, "202", "global.SELECTION_ENEMIGO_A_02", 0, 1},
    {"SELECTION_ENEMIGO_A_03", at<&GameState::SELECTION_ENEMIGO_A, 2>, 0, true, "203", "global.SELECTION_ENEMIGO_A_03", 0, 1},
    {"SELECTION_ENEMIGO_A_04", at<&GameState::SELECTION_ENEMIGO_A, 3>, 0, true, "204", "global.SELECTION_ENEMIGO_A_04", 0, 1},
    {"SELECTION_ENEMIGO_A_05", at<&GameState::SELECTION_ENEMIGO_A, 4>, 0, true, "205", "global.SELECTION_ENEMIGO_A_05", 0, 1},
    {"SELECTION_ENEMIGO_B_01", at<&GameState::SELECTION_ENEMIGO_B, 0>, 1, true, "206", "global.SELECTION_ENEMIGO_B_01", 0, 1},
    {"SELECTION_ENEMIGO_B_02", at<&GameState::SELECTION_ENEMIGO_B, 1>, 0, true, "207", "global.SELECTION_ENEMIGO_B_02", 0, 1},
    {"SELECTION_ENEMIGO_B_03", at<&GameState::SELECTION_ENEMIGO_B, 2>, 0, true, "208", "global.SELECTION_ENEMIGO_B_03", 0, 1},
    {"SELECTION_ENEMIGO_B_04", at<&GameState::SELECTION_ENEMIGO_B, 3>, 0, true, "209", "global.SELECTION_ENEMIGO_B_04", 0, 1},
    {"SELECTION_ENEMIGO_B_05", at<&GameState::SELECTION_ENEMIGO_B, 4>, 0, true, "210", "global.SELECTION_ENEMIGO_B_05", 0, 1},
    {"SELECTION_ENEMIGO_C_01", at<&GameState::SELECTION_ENEMIGO_C, 0>, 1, true, "211", "global.SELECTION_ENEMIGO_C_01", 0, 1},
    {"SELECTION_ENEMIGO_C_02", at<&GameState::SELECTION_ENEMIGO_C, 1>, 0, true, "212", "global.SELECTION_ENEMIGO_C_02", 0, 1},
    {"SELECTION_ENEMIGO_C_03", at<&GameState::SELECTION_ENEMIGO_C, 2>, 0, true, "213", "global.SELECTION_ENEMIGO_C_03", 0, 1},
    {"SELECTION_ENEMIGO_C_04", at<&GameState::SELECTION_ENEMIGO_C, 3>, 0, true, "214", "global.SELECTION_ENEMIGO_C_04", 0, 1},
    {"SELECTION_ENEMIGO_C_05", at<&GameState::SELECTION_ENEMIGO_C, 4>, 0, true, "215", "global.SELECTION_ENEMIGO_C_05", 0, 1},
    {"SELECTION_BOSS_A_01", at<&GameState::SELECTION_BOSS_A, 0>, 1, true, "501", "global.SELECTION_BOSS_A_01", 0, 1},
    {"SELECTION_BOSS_A_02", at<&GameState::SELECTION_BOSS_A, 1>, 0, true, "502", "global.SELECTION_BOSS_A_02", 0, 1},
    {"SELECTION_BOSS_A_03", at<&GameState::SELECTION_BOSS_A, 2>, 0, true, "503", "global.SELECTION_BOSS_A_03", 0, 1},
    {"SELECTION_BOSS_A_04", at<&GameState::SELECTION_BOSS_A, 3>, 0, true, "504", "global.SELECTION_BOSS_A_04", 0, 1},
    {"SELECTION_BOSS_A_05", at<&GameState::SELECTION_BOSS_A, 4>, 0, true, "505", "global.SELECTION_BOSS_A_05", 0, 1},
    {"SELECTION_BOSS_A_06", at<&GameState::SELECTION_BOSS_A, 5>, 0, true, "506", "global.SELECTION_BOSS_A_06", 0, 1},
    {"SELECTION_BOSS_A_07", at<&GameState::SELECTION_BOSS_A, 6>, 0, true, "507", "global.SELECTION_BOSS_A_07", 0, 1},
    {"SELECTION_BOSS_A_08", at<&GameState::SELECTION_BOSS_A, 7>, 0, true, "508", "global.SELECTION_BOSS_A_08", 0, 1},
    {"SELECTION_BOSS_A_09", at<&GameState::SELECTION_BOSS_A, 8>, 0, true, "509", "global.SELECTION_BOSS_A_09", 0, 1},
    // Only for the current run.
    {"CONSUMIBLES_CLON", at<&GameState::CONSUMIBLES_CLON>, 0, true, nullptr, nullptr, 0, 0},
    {"CONSUMIBLES_ESCUDO", at<&GameState::CONSUMIBLES_ESCUDO>, 0, true, nullptr, nullptr, 0, 0},
    {"CONSUMIBLES_MONEDAS_X2", at<&GameState::CONSUMIBLES_MONEDAS_X2>, 0, true, nullptr, nullptr, 0, 0},
    {"CONSUMIBLES_SCORE_X2", at<&GameState::CONSUMIBLES_SCORE_X2>, 0, true, nullptr, nullptr, 0, 0},
    {"CONSUMIBLES_POWER_EXTRA", at<&GameState::CONSUMIBLES_POWER_EXTRA>, 0, true, nullptr, nullptr, 0, 0},
    {"ronda", at<&GameState::ronda>, 0, true, nullptr, nullptr, 0, 0},
    {"monedas_partida", at<&GameState::monedas_partida>, 0, false, nullptr, nullptr, 0, 0},
    {"NIVEL_BOSS", at<&GameState::NIVEL_BOSS>, 0, false, nullptr, nullptr, 0, 0},
    {"health", at<&GameState::health>, 5, false, nullptr, nullptr, 0, 0},
    {"draw_set_color", at<&GameState::draw_set_color>, 0xFFFF00, false, nullptr, nullptr, 0, 0},
    {"draw_set_color_PLAYER", at<&GameState::draw_set_color_PLAYER>, 0xFFFFFF, false, nullptr, nullptr, 0, 0},
    {"CNT_HSPEED", at<&GameState::CNT_HSPEED>, 2, false, nullptr, nullptr, 0, 0},
    {"tiempo", at<&GameState::tiempo>, 0, true, nullptr, nullptr, 0, 0},
    {"photo", at<&GameState::photo>, 1, true, nullptr, nullptr, 0, 0},
};
constexpr std::size_t kSaved = 54;

// A field added to GameState but not listed here would be missing from every dump and never
// start from a known value.
static_assert(std::size(kFields) * sizeof(double) == sizeof(GameState));

}  // namespace

GameState::GameState() {
    for (const GameField& f : kFields) f.field(*this) = f.start;
}

Game::Game()
    : data_file(save, "data.ini", [this]() -> const eng::IniFile& { return save_contents(*this); }),
      settings_file(save, "settings.ini", [this]() -> const eng::IniFile& { return settings_contents(*this); }),
      consent_store(*this) {}

namespace {
[[noreturn]] void no_game() {
    eng::report("a world without a game ran the game's code");
    std::abort();
}
}  // namespace

// The one conversion from what the world carries to the game's own Game. It runs on every
// reach of the state, so the kind is checked in debug builds; Game is the only GameBase there is.
Game& game(eng::World& w) {
    eng::GameBase* g = w.game();
    if (!g) no_game();
    assert(dynamic_cast<Game*>(g) != nullptr);
    return *static_cast<Game*>(g);
}

const Game& game(const eng::World& w) { return game(const_cast<eng::World&>(w)); }

bool FieldRef::operator==(const FieldRef& o) const {
    GameState probe;
    return &(*this)(probe) == &o(probe);
}

bool FieldRef::operator==(double GameState::*m) const {
    GameState probe;
    return &(*this)(probe) == &(probe.*m);
}

// The table lives as long as the program, so the span may be kept. Read a value with
// global.*(f.field), as dump_state() does.
std::span<const GameField> game_fields() { return kFields; }

std::span<const SaveEntry> save_entries() { return std::span<const GameField>(kFields).first(kSaved); }

void start_up_fields(GameState& g) {
    for (const GameField& f : kFields)
        if (f.start_up) f.field(g) = f.start;
}

void clear_consumables(GameState& g) {
    g.CONSUMIBLES_CLON = 0;
    g.CONSUMIBLES_ESCUDO = 0;
    g.CONSUMIBLES_MONEDAS_X2 = 0;
    g.CONSUMIBLES_SCORE_X2 = 0;
    g.CONSUMIBLES_POWER_EXTRA = 0;
}
