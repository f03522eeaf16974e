// The ship screen: twelve ships bought in order and chosen for play, a live preview of the
// chosen ship (exhaust, fire, magnet ring, clones and shield), and the four upgrade tiles.
#pragma once
#include "core/game.h"
#include "level/player.h"
#include "screens/select/selection.h"

inline constexpr const char* kShipScreenTitle = "- UNLOCK NEW SPACESHIPS -";

struct SELECT_PLAYER : SelectController {
    static constexpr const char* Kind = "SELECT_PLAYER";
    const char* title() const override { return kShipScreenTitle; }
    const char* subtitle() const override { return "UPGRADE YOUR SPACESHIP"; }
};

// Each ship costs 100 coins more than the one before.
inline constexpr double kShipCoin = 100;

// A ship tile: all twelve kinds run these routines and differ only by their ship number.
struct SelectPlayerTile : SelectionTile {
    double player = 1;  // the tile's own ship number N
    double spr_index = 5, spr_index_CNT = 0;

    void create() override;
    void step() override;
    void draw() const override;
    void vars(eng::Vars& v) const override;
    TileState state() const;
    // Its look in its state (green chosen, yellow owned, the next ship's label, the lock).
    TileLook look() const;
};
void script_SELECT_PLAYER_Create(SelectPlayerTile& self);
void script_SELECT_PLAYER_Step(SelectPlayerTile& self);
void script_SELECT_PLAYER_Draw(const SelectPlayerTile& self);

// The kind name of the tile of ship n (ship 7's is SELECT_PLAYER_07): one kind per ship, all
// made as SelectPlayerTile with the ship number.
const char* select_player_kind(int n);


// The live preview of the chosen ship.
struct SELECT_PLAYER_Select : Entity {
    static constexpr const char* Kind = "SELECT_PLAYER_Select";
    enum Timer { kFire = 0 };
    double spr_index = 5, spr_index_CNT = 0;
    double Angle_Shield = 0;
    double control_Clon = 0;  // 1 once the clones' fire has been started
    PlayerExhaust exhaust;

    void create() override;
    void timer(int i) override;
    void step() override;
    void animate() override;  // the shields' turn
    void draw() const override;
    void vars(eng::Vars& v) const override;
};

// Where things stand on the ship screen: the ships in three columns of four on the left, the
// upgrade tiles in a column on the right, the preview under the ships.
ScreenPlace ship_tile_place(int N);
ScreenPlace upgrade_tile_place(int i);  // 0 magnet, 1 health, 2 shot power, 3 shot speed
inline constexpr ScreenPlace kPreviewPlace{270, 1076};

// Makes the ship screen's entities.
void enter_SELECT_PLAYER(World& w);
