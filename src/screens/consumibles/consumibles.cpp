/*
 * Sells the four boosts of the consumables screen from one table, kItems. A tile's number picks
 * its row at creation, and the row's member pointer names the GameState field that a purchase
 * raises. What is held is read from that field at each use and not kept in the tile, so title,
 * price and look change as soon as a purchase does. The step takes the tap, charges and saves,
 * while the draw hands the tile's view to the shop's shared drawing along with a callback for the
 * picture.
 */
#include "screens/consumibles/consumibles.h"

#include "core/buttons.h"
#include "core/save.h"
#include "engine/assets.h"
#include "level/player.h"

namespace {
// The order of the rows matters: tile 1 takes the first row, tile 4 the last, and the grid is
// filled in the same order.
constexpr Consumable kItems[4] = {
    {"CONSUMIBLES_CLON", "CLON", &GameState::CONSUMIBLES_CLON, 1, 500, nullptr, 1, true, true},
    {"CONSUMIBLES_ESCUDO", "SHIELD", &GameState::CONSUMIBLES_ESCUDO, 10, 200, "spr_SHOP_SHIELD", 1, false, false},
    {"CONSUMIBLES_MONEDAS_X2", "COINS X2", &GameState::CONSUMIBLES_MONEDAS_X2, 1, 500, "spr_Monedas", 1.5, false,
     false},
    {"CONSUMIBLES_SCORE_X2", "SCORE X2", &GameState::CONSUMIBLES_SCORE_X2, 1, 500, "spr_SHOP_POWER", 1.15, false,
     false},
};
// The grid, for a phone held in one hand: two columns, two rows low enough for the thumb, each
// tile's title (up to two lines) to coin icon clear of its neighbours, the heading and the HUD.
constexpr double kColumns[2] = {180, 540};
constexpr double kRows[2] = {470, 830};
}  // namespace

std::span<const Consumable> consumables() { return kItems; }

const Consumable* consumable(std::string_view kind) {
    for (const Consumable& c : kItems)
        if (kind == c.kind) return &c;
    return nullptr;
}

// With 3 shields held the next costs 200 * (3 + 1) = 800. The cap plays no part here, so
// consumable_look() tests it separately.
double consumable_price(const GameState& g, const Consumable& c) { return c.Coins * (g.*c.count + 1); }

ShopLook consumable_look(const GameState& g, const Consumable& c) {
    return shop_look(g.monedas, g.*c.count >= c.cap, consumable_price(g, c));
}

void enter_SELECT_CONSUMIBLES(World& w) {
    w.create<CONSUMIBLES>(0, 0, 0);
    // The grid fills row by row: i = 3 makes tile number 4 at column 540, row 830. Numbers start
    // at 1, and script_CONSUMIBLES_Create takes the 1 off again.
    for (size_t i = 0; i < 4; ++i) w.create_variant<ConsumibleTile>(int(i) + 1, kColumns[i % 2], kRows[i / 2], -500);
    selection_back_button(w);
}

// --- The tiles --------------------------------------------------------------------------------

void ConsumibleTile::create() { script_CONSUMIBLES_Create(*this); }
void ConsumibleTile::step() { script_CONSUMIBLES_Step(*this); }
void ConsumibleTile::draw() const { script_CONSUMIBLES_Draw(*this); }

void script_CONSUMIBLES_Create(ConsumibleTile& self) {
    self.item = &kItems[size_t(self.kind_param() - 1)];
    shop_tile_create(self, self.item->Coins);
}

void script_CONSUMIBLES_Step(ConsumibleTile& self) {
    World& w = self.world();
    self.Index_Coins += 0.5;
    self.Index += 0.5;
    if (!tap_released_on(self) || self.look() != ShopLook::Affordable) return;
    // Taken before the count goes up, because price() depends on what is held: a first shield
    // costs 200, but asked after the increment it would give 400.
    const double price = self.price();
    play_sfx(w, "snd_shop");
    if (self.item->makes_clones) {
        w.create<PLAYER_CLON>(0, self.y + 50, -5000);
        w.create<PLAYER_CLON>(w.room_width(), self.y + 50, -5000);
    }
    game(w).state.*self.item->count += 1;
    game(w).state.monedas -= price;
    // Saved only after both changes, so the count and the coins are stored as a pair.
    script_DATOS_GUARDAR(game(w));
}

void script_CONSUMIBLES_Draw(const ConsumibleTile& self) {
    eng::Draw& d = self.world().draw();
    const Consumable& item = *self.item;
    const double x = self.x, y = self.y;
    const ShopTileView tile{self.look(), std::string(item.title) + "\n" + whole(self.held()) + "/" + whole(item.cap),
                        self.price(), self.Index_Coins, true, item.coin_greys};
    shop_draw_tile(self, tile, [&](bool dark) {
        const eng::Rgb tint = dark ? kShopDark : eng::c_white;
        if (item.picture) {
            const double s = item.picture_scale;
            // A dark tile holds its picture at frame 0; otherwise Index, which the step raises by
            // 0.5 a frame, animates it.
            d.sprite(self.spr(item.picture), dark ? 0 : self.Index, x, y, s, s, 0, tint);
            return;
        }
        // The chosen ship, always at frame 5, with a half-size wing-man on either side.
        const eng::Sprite& ship = self.spr(player_sprite_name(game(self.world()).state.player));
        d.sprite(ship, 5, x, y, 1, 1, 0, tint);
        d.sprite(ship, 5, x - 80, y + 30, 0.5, 0.5, 0, tint);
        d.sprite(ship, 5, x + 80, y + 30, 0.5, 0.5, 0, tint);
    });
}
