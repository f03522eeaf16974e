// What the ship, enemy and boss screens share: series bought strictly in order at a price by
// step, the tile states, the purchase, the selection toggle, the swinging frame, the tile look
// (halo, figure, then the next item's label or the lock) and the screen controller.
#pragma once
#include <functional>
#include <span>
#include <string>

#include "core/game.h"

// A tile's state in its series. Owned means items 1 to the owned count; the next item is the
// one after them, the only one that can be bought; items above it are locked.
enum class TileState { Selected, Owned, Next, Locked };
// Tested in this order: selected, owned (n <= owned), next (n = owned + 1), locked.
TileState selection_state(bool selected, double n, double owned);

// Item n of a series costs step x (n - 1) coins.
inline double selection_price(double step, double n) { return step * (n - 1); }
// Affordable: the balance is above the price less one (with whole coins, at least the price).
inline bool selection_affordable(double coins, double price) { return coins > price - 1; }

// The purchase: when item n is the next one and affordable, the shop sound plays, the owned
// count grows by 1 and the price is taken from the balance; true when it was bought.
bool selection_buy(World& w, double& owned, double n, double price);

// The selection toggle: a flag of 1 with another flag of its series at 1 becomes 0, otherwise
// it becomes 1, so the last selected item of a series stays selected.
void selection_toggle(double& flag, std::span<double> series);

// The swinging frame of a ship: down by 0.5 while spr_index_CNT is 0 (turning at 0), up by 0.5
// while it is 1 (turning at 10).
void selection_swing(double& spr_index, double& spr_index_CNT);

// How a tile looks in its state: the halo (green selected, yellow owned, red not owned, or
// none), the figure in full colour or dark, and on top the label or the lock.
struct TileLook {
    bool halo = false;
    eng::Rgb halo_color = eng::c_white;
    bool full_colour = false;  // else a still frame tinted #404040
    bool label = false;        // the next item's name, price and coin
    bool label_accent = false; // the label in the accent colour (affordable), else white
    bool lock = false;
};
inline constexpr eng::Rgb kSelectedGreen{0x00, 0xFF, 0x00};
inline constexpr eng::Rgb kOwnedYellow{0xFF, 0xFF, 0x00};
inline constexpr eng::Rgb kNotOwnedRed{0xFF, 0x00, 0x00};
inline constexpr eng::Rgb kDark{0x40, 0x40, 0x40};
// The halo colour of a state: green selected, yellow owned, red for the next and locked items.
eng::Rgb selection_halo_color(TileState s);

// The next item's label: its name at name_dy, the price at price_dy and the coin icon at
// coin_dy from the tile's position.
struct TileLabel {
    std::string name;
    double price = 0;
    double Index_Coins = 0;
    double name_dy = 0, price_dy = 0, coin_dy = 0;
};

// Draws a tile at its position in the one order of the three screens: the halo sprite (frame 0,
// tinted), then the figure (the caller's drawing, told whether in full colour), then the label
// or the lock.
void selection_draw_tile(const Entity& self, const TileLook& look, const char* halo_sprite,
                         const std::function<void(bool full_colour)>& figure, const TileLabel& label);

// What every tile of the three screens has: the price step `coin`, its price `monedas_des`, the
// sprite of its figure and the frame of its coin icon. The touch area is spr_SELECT_Tile.
struct SelectionTile : Entity {
    double coin = 0;
    double monedas_des = 0;
    const eng::Sprite* spr_img = nullptr;
    double Index_Coins = 0;
    void vars(eng::Vars& v) const override;
};
// Sets up a tile as item n of a series priced by coin, with its figure's sprite.
void selection_tile_create(SelectionTile& self, double coin, double n, const char* spr_img);

// A screen controller of the three screens: backdrop at creation, the frame services every
// frame, the HUD and then the screen's two title lines.
struct SelectController : Entity {
    double Index_Coins = 0;
    void create() override;
    void step() override;
    void draw() const override;
    void vars(eng::Vars& v) const override { v("Index_Coins", Index_Coins); }
    virtual const char* title() const = 0;
    virtual const char* subtitle() const = 0;
};

// A place on a screen.
struct ScreenPlace {
    double x, y;
};

// Where the Back button of a menu screen stands (the selection screens and the consumables):
// the bottom-left corner, clear of the banner strip below y 1160.
inline constexpr double kBackX = 70, kBackY = 1095;
// Makes the Back button of a screen, where the game has that kind.
void selection_back_button(World& w);
