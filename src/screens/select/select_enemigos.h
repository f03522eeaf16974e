// The enemy screen: five variants in each of the families A, B and C, bought in order and
// marked as selected; each family keeps at least one selected.
#pragma once
#include <array>
#include <span>

#include "core/game.h"
#include "screens/select/selection.h"

struct SELECT_ENEMIGOS : SelectController {
    static constexpr const char* Kind = "SELECT_ENEMIGOS";
    const char* title() const override { return "- UNLOCK NEW ENEMIES -"; }
    const char* subtitle() const override { return "CHOOSE THE ENEMIES"; }
};

// Each variant costs 150 coins more than the one before.
inline constexpr double kEnemyCoin = 150;

// A family: its owned count, its five selection flags and the halo of a selected variant.
struct EnemyFamily {
    char letter;  // 'A', 'B' or 'C'
    double* owned;
    std::span<double, 5> flags;
    const char* selected_glow;
};
// Family 'A', 'B' or 'C' of a game's state.
EnemyFamily enemy_family(GameState& g, char letter);

// One tile kind's values.
struct SelectEnemigoValues {
    const char* kind;
    char family;
    int n;
    const char* spr_img;
};
// The table of the fifteen kinds, A 1 to C 5.
std::span<const SelectEnemigoValues> select_enemigo_table();
const SelectEnemigoValues& select_enemigo_values(std::string_view kind);

// An enemy tile: all fifteen kinds run these routines and differ only by their values.
struct SelectEnemigoTile : SelectionTile {
    double Enemigo_A = 0, Enemigo_B = 0, Enemigo_C = 0;  // n in the tile's own family, else 0
    double ENEMIGO_A_Index_Cuerpo = 0, ENEMIGO_A_Index_Cabeza = 0;
    double ENEMIGO_B_Angle_1 = 0, ENEMIGO_B_Angle_2 = 0, ENEMIGO_B_Index_Cabeza = 0;
    double ENEMIGO_C_Angle = 0;

    void create() override;
    void step() override;
    void animate() override;
    void draw() const override;
    void vars(eng::Vars& v) const override;
    // The tile's family in its game's state; the const one only for reading it.
    EnemyFamily family();
    EnemyFamily family() const;
    double number() const { return Enemigo_A + Enemigo_B + Enemigo_C; }
    double& flag();
    double flag() const;
    TileState state() const;
    TileLook look() const;
    // The halo sprite in the tile's state: the family's own when selected, else enemy A's.
    const char* halo_sprite() const;
};
void script_SELECT_ENEMIGOS_Create(SelectEnemigoTile& self);
void script_SELECT_ENEMIGOS_Step(SelectEnemigoTile& self);
// Variants 1 and 5 of family C turn by 4 degrees a frame, selected or not.
void script_SELECT_ENEMIGOS_Animate(SelectEnemigoTile& self);
void script_SELECT_ENEMIGOS_Draw(const SelectEnemigoTile& self);

struct SELECT_ENEMIGO_A_01 : SelectEnemigoTile { static constexpr const char* Kind = "SELECT_ENEMIGO_A_01"; };
struct SELECT_ENEMIGO_A_02 : SelectEnemigoTile { static constexpr const char* Kind = "SELECT_ENEMIGO_A_02"; };
struct SELECT_ENEMIGO_A_03 : SelectEnemigoTile { static constexpr const char* Kind = "SELECT_ENEMIGO_A_03"; };
struct SELECT_ENEMIGO_A_04 : SelectEnemigoTile { static constexpr const char* Kind = "SELECT_ENEMIGO_A_04"; };
struct SELECT_ENEMIGO_A_05 : SelectEnemigoTile { static constexpr const char* Kind = "SELECT_ENEMIGO_A_05"; };
struct SELECT_ENEMIGO_B_01 : SelectEnemigoTile { static constexpr const char* Kind = "SELECT_ENEMIGO_B_01"; };
struct SELECT_ENEMIGO_B_02 : SelectEnemigoTile { static constexpr const char* Kind = "SELECT_ENEMIGO_B_02"; };
struct SELECT_ENEMIGO_B_03 : SelectEnemigoTile { static constexpr const char* Kind = "SELECT_ENEMIGO_B_03"; };
struct SELECT_ENEMIGO_B_04 : SelectEnemigoTile { static constexpr const char* Kind = "SELECT_ENEMIGO_B_04"; };
struct SELECT_ENEMIGO_B_05 : SelectEnemigoTile { static constexpr const char* Kind = "SELECT_ENEMIGO_B_05"; };
struct SELECT_ENEMIGO_C_01 : SelectEnemigoTile { static constexpr const char* Kind = "SELECT_ENEMIGO_C_01"; };
struct SELECT_ENEMIGO_C_02 : SelectEnemigoTile { static constexpr const char* Kind = "SELECT_ENEMIGO_C_02"; };
struct SELECT_ENEMIGO_C_03 : SelectEnemigoTile { static constexpr const char* Kind = "SELECT_ENEMIGO_C_03"; };
struct SELECT_ENEMIGO_C_04 : SelectEnemigoTile { static constexpr const char* Kind = "SELECT_ENEMIGO_C_04"; };
struct SELECT_ENEMIGO_C_05 : SelectEnemigoTile { static constexpr const char* Kind = "SELECT_ENEMIGO_C_05"; };

// Where a tile stands: one column per family (A left, B middle, C right), variants 1 to 5 from
// the top down.
ScreenPlace enemy_tile_place(char family, int n);

// Makes the enemy screen's entities.
void enter_SELECT_ENEMIGOS(World& w);
