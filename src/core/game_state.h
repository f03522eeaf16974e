// The one record of a game: every entity reads and writes its game's (game(w).state). Every field is a
// number; colours are stored as 0xRRGGBB. What each starts at, and how data.ini keeps it, is
// the field table (game_fields) in game_state.cpp; the start-up screen puts most back there.
#pragma once
#include <array>
#include <span>

struct GameState {
    // Every field at the value a new game starts with (the field table).
    GameState();

    // Kept in data.ini between sessions.
    // Ship, background, music and sound switches, coins.
    double player;
    double player_desbloqueo;
    double bg_control;
    double musica;
    double sonidos;
    double monedas;
    // Daily reward and the local date and hour it goes with.
    double recompensa_diaria;
    double recompensa_diaria_dia;
    double recompensa_diaria_mes;
    double recompensa_diaria_ano;
    double recompensa_diaria_hour;
    // Shop upgrades.
    double shop_vida;
    double shop_iman;
    double shop_power;
    double shop_speed;
    // Last score and the ten best, highest first (score_top[0] is place 1).
    double score;
    std::array<double, 10> score_top;
    // Unlocks, and which enemy and boss variants are selected (element 0 is variant 1).
    double ENEMIGO_A_DESBLOQUEO;
    double ENEMIGO_B_DESBLOQUEO;
    double ENEMIGO_C_DESBLOQUEO;
    std::array<double, 5> SELECTION_ENEMIGO_A;
    std::array<double, 5> SELECTION_ENEMIGO_B;
    std::array<double, 5> SELECTION_ENEMIGO_C;
    double BOSS_A_DESBLOQUEO;
    std::array<double, 9> SELECTION_BOSS_A;

    // Only for the current run.
    double CONSUMIBLES_CLON;
    double CONSUMIBLES_ESCUDO;
    double CONSUMIBLES_MONEDAS_X2;
    double CONSUMIBLES_SCORE_X2;
    double CONSUMIBLES_POWER_EXTRA;
    double ronda;
    double monedas_partida;  // coins the ship has collected in this run
    double NIVEL_BOSS;
    double health;
    double draw_set_color;
    double draw_set_color_PLAYER;
    double CNT_HSPEED;
    double tiempo;
    double photo;
};


// The five consumables back to 0 (start-up, and the end of every run the ship loses).
void clear_consumables(GameState& g);

// One field of GameState, as a number in any record: `f(state)`.
class FieldRef {
public:
    using Fn = double& (*)(GameState&);
    constexpr FieldRef(Fn at) : at_(at) {}
    double& operator()(GameState& g) const { return at_(g); }
    double operator()(const GameState& g) const { return at_(const_cast<GameState&>(g)); }
    // The same field: the same slot of a record.
    bool operator==(const FieldRef& o) const;
    bool operator==(double GameState::*m) const;

private:
    Fn at_;
};

// Every field of the game state, once: its name (as state dumps and replays write it), the
// value a new game starts with, whether the start-up screen puts it back to that value, and,
// for the fields kept in data.ini, the file's section and key and the field's valid values
// (the whole numbers from lo to hi, applied once at load).
struct GameField {
    const char* name;
    FieldRef field;
    double start;
    bool start_up;        // cargando puts it back to `start`
    const char* section;  // null for the fields of one run
    const char* key;
    double lo, hi;
};
using SaveEntry = GameField;

// Every field of GameState: first the 54 saved ones in file order, then those of one run.
std::span<const GameField> game_fields();

// The saved fields, in file order.
std::span<const SaveEntry> save_entries();

// Puts every field that the start-up screen begins from back to its start value.
void start_up_fields(GameState& g);
