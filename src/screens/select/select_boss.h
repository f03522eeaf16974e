// The boss screen: nine boss variants bought in order and marked as selected; at least one
// stays selected.
#pragma once
#include <array>
#include <span>

#include "core/game.h"
#include "screens/select/selection.h"

struct SELECT_BOSS : SelectController {
    static constexpr const char* Kind = "SELECT_BOSS";
    const char* title() const override { return "- UNLOCK NEW BOSSES -"; }
    const char* subtitle() const override { return "CHOOSE THE BOSSES"; }
};

// Each boss costs 200 coins more than the one before.
inline constexpr double kBossCoin = 200;


// One tile kind's values.
struct SelectBossValues {
    const char* kind;
    int boss;
    const char* spr_img;
    double Color_Cabeza;  // the body's tint while selected, 0xRRGGBB
};
std::span<const SelectBossValues> select_boss_table();

// A boss tile: all nine kinds run these routines and differ only by their values.
struct SelectBossTile : SelectionTile {
    double boss = 1;
    double Color_Cabeza = 0xFFFFFF;
    double BOSS_A_Index_Cabeza = 0, BOSS_A_Index_Alas = 0;

    void create() override;
    void step() override;
    void draw() const override;
    void vars(eng::Vars& v) const override;
    double& flag() { return game(world()).state.SELECTION_BOSS_A[size_t(boss - 1)]; }
    double flag() const { return game(world()).state.SELECTION_BOSS_A[size_t(boss - 1)]; }
    TileState state() const;
    TileLook look() const;
};
void script_SELECT_BOSS_Create(SelectBossTile& self);
void script_SELECT_BOSS_Step(SelectBossTile& self);
void script_SELECT_BOSS_Draw(const SelectBossTile& self);


// Where a tile stands. The figures are drawn at scale 1 and their wings reach about 150 px to
// each side, so three to a row would not fit the screen: two columns, bosses 1 to 8 in four
// rows and boss 9 alone in the middle of the fifth.
ScreenPlace boss_tile_place(int boss);

// Makes the boss screen's entities.
void enter_SELECT_BOSS(World& w);
