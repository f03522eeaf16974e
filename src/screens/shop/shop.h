// The four upgrade tiles of the shop. They share one set of routines; each is a kind of its own,
// made with its row of the table shop_upgrade().
#pragma once
#include <functional>
#include <string>
#include <string_view>

#include "core/game.h"

// What an upgrade tile and a consumable tile have: the base price and two frame counters,
// with spr_SHOP_Tile as the tap area.
struct ShopTileBase : Entity {
    double Coins = 0;        // base price
    double Index = 0;        // frame counter of the picture
    double Index_Coins = 0;  // frame counter of the coin icon
    void vars(eng::Vars& v) const override;
};
// Sets a tile up: its tap area, its base price, both counters at 0.
void shop_tile_create(ShopTileBase& self, double Coins);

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
// Row n (1 to 4), in shop_kind's order.
const ShopUpgrade& shop_upgrade(int n);

// A tile: the title with its level, the picture, the price and the coin; a tap buys the next
// level. Its own sprite, spr_SHOP_Tile, is only its tap area. Its position is the picture's
// centre: the title stands 35 px above, the price 55 px and the coin 100 px below.
struct SHOP : ShopTileBase {
    void create() override;
    void step() override;
    void draw() const override;
};

// The four tiles' kinds, made as SHOP with their row's number: 1 SHOP_IMAN, 2 SHOP_VIDA,
// 3 SHOP_POWER, 4 SHOP_SPEED.
const char* shop_kind(int n);

void script_SHOP_Create(SHOP& self);
// The frame counters, and a purchase when the finger is lifted on the tile.
void script_SHOP_Step(SHOP& self);
// One of three looks: affordable, too dear (red glow, grey picture) or complete (green glow).
void script_SHOP_Draw(const SHOP& self);

// What the upgrade tiles share with the consumable tiles: three looks, and one drawing of a
// priced tile around its picture (the title 35 px above, bottom-aligned, its lines stacking
// upward; the price 55 px and the coin icon 100 px below).
enum class ShopLook { Affordable, TooDear, Complete };
// Complete first; else affordable when the balance is above the price less one.
ShopLook shop_look(double coins, bool complete, double price);

// The next level of an upgrade as its tile offers it, from the table and the game state.
struct ShopOffer {
    double level;  // the level shown
    double price;  // of the next level
    ShopLook look;
};
ShopOffer shop_offer(const GameState& g, std::string_view kind);

struct ShopTileView {
    ShopLook look;
    std::string title;
    double price;
    double Index_Coins;
    bool glow_when_affordable;  // a yellow glow in the affordable look (the consumables)
    bool coin_greys;            // the coin icon tinted #404040 with the picture while too dear
};
// The glow (red too dear, green complete, yellow affordable where asked for), the title (accent
// colour when affordable, else white), the picture (the caller's drawing, told whether it is
// dark: a still frame tinted #404040 while too dear), then, unless complete, the price in the
// title's colour and the coin icon.
void shop_draw_tile(const Entity& self, const ShopTileView& tile, const std::function<void(bool dark)>& picture);
// The tint of a dark picture.
inline constexpr eng::Rgb kShopDark{0x40, 0x40, 0x40};
