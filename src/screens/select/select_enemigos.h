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

// One tile kind's values: the kind's name and what it is made with. Each row is a kind of its
// own, made as SelectEnemigoTile with the row's number (1 to 15).
struct SelectEnemigoValues {
    const char* kind;
    char family;
    int n;
    const char* spr_img;
};
// The table of the fifteen kinds, A 1 to C 5.
std::span<const SelectEnemigoValues> select_enemigo_table();

// An enemy tile: all fifteen kinds run these routines and differ only by their row.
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


// Where a tile stands: one column per family (A left, B middle, C right), variants 1 to 5 from
// the top down.
ScreenPlace enemy_tile_place(char family, int n);

// Makes the enemy screen's entities.
void enter_SELECT_ENEMIGOS(World& w);
