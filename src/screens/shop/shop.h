// The four upgrade tiles of the shop. They share one set of routines and tell themselves apart
// by their kind name, through the table shop_upgrade().
#pragma once
#include <string_view>

#include "core/game.h"

// What sets one upgrade apart.
struct ShopUpgrade {
    const char* title;         // the title's lines before the level ("SHOT\nPOWER\n")
    const char* picture;       // the upgrade picture
    double GameState::*level;  // the level global
    double level_offset;       // level shown = level global - this (shot power holds level + 1)
    double Coins;              // base price: the next level costs Coins x (level shown + 1)
    bool raises_health;        // health = 5 + shop_vida at once after a purchase
};
// The table by kind name: SHOP_IMAN, SHOP_VIDA, SHOP_POWER, SHOP_SPEED.
const ShopUpgrade& shop_upgrade(std::string_view kind);

// A tile: the title with its level, the picture, the price and the coin; a tap buys the next
// level. Its own sprite, spr_SHOP_Tile, is only its tap area. Its position is the picture's
// centre: the title stands 35 px above, the price 55 px and the coin 100 px below.
struct SHOP : Entity {
    double Coins = 0;        // base price
    double Index = 0;        // frame counter of the picture
    double Index_Coins = 0;  // frame counter of the coin icon
    void create() override;
    void step() override;
    void draw() override;
    void vars(eng::Vars& v) const override;
};

struct SHOP_IMAN : SHOP {
    static constexpr const char* Kind = "SHOP_IMAN";
};
struct SHOP_VIDA : SHOP {
    static constexpr const char* Kind = "SHOP_VIDA";
};
struct SHOP_POWER : SHOP {
    static constexpr const char* Kind = "SHOP_POWER";
};
struct SHOP_SPEED : SHOP {
    static constexpr const char* Kind = "SHOP_SPEED";
};

void script_SHOP_Create(SHOP& self);
// The frame counters, and a purchase when the finger is lifted on the tile.
void script_SHOP_Step(SHOP& self);
// One of three looks: affordable, too dear (red glow, grey picture) or complete (green glow).
void script_SHOP_Draw(SHOP& self);
