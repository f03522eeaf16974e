// The consumables screen: boosts bought with coins for the next run only (two wing-man clones,
// shields, double coins, double score). Its controller draws the HUD and the heading; four
// tiles, one per boost, show what is held and the next price, and buy on a tap.
#pragma once
#include <span>
#include <string_view>

#include "core/game.h"
#include "screens/select/selection.h"
#include "screens/shop/shop.h"

// The controller: the backdrop, the frame services, the HUD and the heading.
struct CONSUMIBLES : SelectController {
    static constexpr const char* Kind = "CONSUMIBLES";
    const char* title() const override { return "- BUY CONSUMABLES -"; }
    const char* subtitle() const override { return "ONLY ONE USE"; }
};

// The screen's entities: the controller, the four tiles in a two-by-two grid and the Back
// button in its corner.
void enter_SELECT_CONSUMIBLES(World& w);

// What each tile sells, by kind.
struct Consumable {
    const char* kind;
    const char* title;           // the title's first line; the count and "/" and the cap follow
    double GameState::*count;    // the global that holds how many are held
    double cap;
    double Coins;                // the base price
    const char* picture;         // the picture's sprite; null for the chosen ship three times
    double picture_scale;
    bool makes_clones;           // a purchase sends out the two wing-men
    bool coin_greys;             // the coin icon greys with the picture while too dear
};
std::span<const Consumable> consumables();
// The row of a tile kind; null for a kind that is no consumable tile.
const Consumable* consumable(std::string_view kind);

// What the next one of a consumable costs and how its tile looks, from the game state.
double consumable_price(const GameState& g, const Consumable& c);
ShopLook consumable_look(const GameState& g, const Consumable& c);

// The four tiles share one set of routines: each is a kind of its own (its name from the
// table), made as ConsumibleTile with its row's number (1 to 4).
struct ConsumibleTile : ShopTileBase {
    const Consumable* item = nullptr;  // the row its kind is made with

    double held() const { return game(world()).state.*item->count; }
    // The next one's price: the base price times the count it makes, so 500 for a single-use
    // boost and 200, 400, ... 2000 for the shields.
    double price() const { return Coins * (held() + 1); }
    ShopLook look() const { return shop_look(game(world()).state.monedas, held() >= item->cap, price()); }

    void create() override;
    void step() override;
    void draw() const override;
};

void script_CONSUMIBLES_Create(ConsumibleTile& self);
void script_CONSUMIBLES_Step(ConsumibleTile& self);
void script_CONSUMIBLES_Draw(const ConsumibleTile& self);

