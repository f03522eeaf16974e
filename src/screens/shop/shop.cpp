/*
 * Sells levels of four upgrades from a table and draws their tiles. A tile's kind number picks its
 * row, whose member pointer reaches the level in the game state, so one set of routines serves
 * them all. Step and draw both work out level, price and look afresh through standing(), so what
 * is drawn and what a tap may buy follow the same rule. The tile must be created first, since its
 * base price enters that calculation.
 */
#include "screens/shop/shop.h"

#include <cstdio>
#include <iterator>

#include "core/buttons.h"
#include "core/save.h"
#include "engine/assets.h"
#include "engine/message.h"

namespace {

// Rows are matched to kKinds by index, so both arrays must keep the same order and length; the
// lookups take their bounds from kKinds.
constexpr ShopUpgrade kUpgrades[] = {
    {"IMAN\n", "spr_SHOP_IMAN", &GameState::shop_iman, 0, 50, false},
    {"HEALTH\n", "spr_SHOP_VIDA", &GameState::shop_vida, 0, 50, true},
    {"SHOT\nPOWER\n", "spr_SHOP_POWER", &GameState::shop_power, 1, 75, false},
    {"SHOT\nSPEED\n", "spr_SHOP_SPEED", &GameState::shop_speed, 0, 75, false},
};
constexpr const char* kKinds[] = {"SHOP_IMAN", "SHOP_VIDA", "SHOP_POWER", "SHOP_SPEED"};

constexpr double kTop = 15;  // the last level
constexpr eng::Rgb kRed{0xFF, 0x00, 0x00};
constexpr eng::Rgb kGreen{0x00, 0xFF, 0x00};
constexpr eng::Rgb kYellow{0xFF, 0xFF, 0x00};

// Where a tile stands: its upgrade, the level it shows and the price of the next level.
struct Standing {
    const ShopUpgrade& upgrade;
    double level;
    double price;
    double coins;
    ShopLook look() const { return shop_look(coins, level >= kTop, price); }
};

// Shot power holds one more than it shows: a stored 4 is level 3, and the next level costs 75 x 4
// = 300. A stored 1 shows level 0 and costs 75.
Standing standing(const SHOP& self) {
    const ShopUpgrade& u = shop_upgrade(self.kind_param());
    const GameState& g = game(self.world()).state;
    const double level = g.*u.level - u.level_offset;
    return {u, level, self.Coins * (level + 1), g.monedas};
}

}  // namespace

// A number outside the table gives a null pointer here, whereas shop_upgrade(int) clamps it to the
// nearest row.
const char* shop_kind(int n) { return n >= 1 && n <= int(std::size(kKinds)) ? kKinds[n - 1] : nullptr; }

const ShopUpgrade& shop_upgrade(int n) { return kUpgrades[size_t(std::clamp(n, 1, int(std::size(kKinds))) - 1)]; }

const ShopUpgrade& shop_upgrade(std::string_view kind) {
    for (size_t i = 0; i < std::size(kKinds); ++i)
        if (kind == kKinds[i]) return kUpgrades[i];
    // An unknown name is reported and answered with the first row, so callers always get a valid
    // reference.
    eng::report(std::string(kind) + " is not an upgrade tile");
    return kUpgrades[0];
}

ShopOffer shop_offer(const GameState& g, std::string_view kind) {
    const ShopUpgrade& u = shop_upgrade(kind);
    // The same formula as standing(), but with the base price read from the table, so no tile
    // entity is needed.
    const double level = g.*u.level - u.level_offset, price = u.Coins * (level + 1);
    return {level, price, shop_look(g.monedas, level >= kTop, price)};
}

void SHOP::create() { script_SHOP_Create(*this); }
void SHOP::step() { script_SHOP_Step(*this); }
void SHOP::draw() const { script_SHOP_Draw(*this); }

void ShopTileBase::vars(eng::Vars& v) const {
    v("Coins", Coins);
    v("Index", Index);
    v("Index_Coins", Index_Coins);
}

void shop_tile_create(ShopTileBase& self, double Coins) {
    self.sprite_index = &self.spr("spr_SHOP_Tile");
    self.image_speed = 0;
    self.Coins = Coins;
    self.Index = 0;
    self.Index_Coins = 0;
}

void script_SHOP_Create(SHOP& self) { shop_tile_create(self, shop_upgrade(self.kind_param()).Coins); }

void script_SHOP_Step(SHOP& self) {
    // Both counters advance before the early returns, so the pictures keep moving whether or not
    // the tile is tapped.
    self.Index_Coins += 0.5;
    self.Index += 0.5;
    if (!tap_released_on(self)) return;
    // Level and price are captured before anything changes, so the amount charged is the one the
    // look was judged by. A tile at level 15 looks Complete and stops at the next test.
    const Standing s = standing(self);
    if (s.look() != ShopLook::Affordable) return;
    play_sfx(self.world(), "snd_shop");
    game(self.world()).state.monedas -= s.price;
    game(self.world()).state.*s.upgrade.level += 1;
    // This must follow the level's increase: buying from shop_vida 2 makes it 3 and sets health to
    // 8, replacing whatever health was before.
    if (s.upgrade.raises_health) game(self.world()).state.health = 5 + game(self.world()).state.shop_vida;
    // Called last, when coins, level and health all have their new values.
    script_DATOS_GUARDAR(game(self.world()));
}

void script_SHOP_Draw(const SHOP& self) {
    eng::Draw& d = self.world().draw();
    const Standing s = standing(self);
    const eng::Sprite& picture = self.spr(s.upgrade.picture);
    const ShopTileView tile{s.look(), s.upgrade.title + whole(s.level) + "/15", s.price, self.Index_Coins, false, false};
    shop_draw_tile(self, tile, [&](bool dark) {
        d.sprite(picture, dark ? 0 : self.Index, self.x, self.y, 1, 1, 0, dark ? kShopDark : eng::c_white);
    });
}

ShopLook shop_look(double coins, bool complete, double price) {
    // Tested before the balance, so a finished upgrade never appears affordable or too dear,
    // however many coins there are.
    if (complete) return ShopLook::Complete;
    return coins > price - 1 ? ShopLook::Affordable : ShopLook::TooDear;
}

void shop_draw_tile(const Entity& self, const ShopTileView& tile, const std::function<void(bool dark)>& picture) {
    eng::Draw& d = self.world().draw();
    const double x = self.x, y = self.y;
    const bool affordable = tile.look == ShopLook::Affordable, dear = tile.look == ShopLook::TooDear;
    if (!affordable || tile.glow_when_affordable)
        d.sprite(self.spr("spr_SHOP_Glow"), 0, x, y, 1, 1, 0, affordable ? kYellow : dear ? kRed : kGreen);
    const eng::Rgb text = affordable ? eng::rgb(game(self.world()).state.draw_set_color) : eng::c_white;
    d.set_font("fnt_20_unicode");
    d.set_halign(eng::HAlign::Center);
    d.set_valign(eng::VAlign::Bottom);
    d.text_color(x, y - 35, tile.title, text, 1);
    // Only the title is bottom-aligned; the price below is centred on its own height.
    d.set_valign(eng::VAlign::Middle);
    picture(dear);
    if (tile.look == ShopLook::Complete) return;
    d.text_color(x, y + 55, whole(tile.price), text, 1);
    d.sprite(self.spr("spr_Monedas"), tile.Index_Coins, x, y + 100, 1, 1, 0,
             dear && tile.coin_greys ? kShopDark : eng::c_white);
}
