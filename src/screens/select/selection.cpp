/*
 * Carries a series of priced items from rule to picture. An item's number and the owned count give
 * its state, and a tile is painted from a look that depends on it; since a purchase raises the
 * owned count, the bought item and its successor change state with no further call. The coin
 * balance lives in the game state, while owned counts and selection flags belong to the caller and
 * are changed through references.
 */
#include "screens/select/selection.h"

#include "core/frame_services.h"
#include "engine/assets.h"
#include "screens/menu/menu_buttons.h"

TileState selection_state(bool selected, double n, double owned) {
    if (selected) return TileState::Selected;
    if (n <= owned) return TileState::Owned;
    if (n == owned + 1) return TileState::Next;
    return TileState::Locked;
}

// Nothing changes unless both tests pass. With a step of 100, item 3 costs 200: owning 2 items and
// holding 200 coins, 200 > 199 passes, leaving 3 owned and 0 coins. A repeated call for item 3
// then fails, as the next item is 4.
bool selection_buy(World& w, double& owned, double n, double price) {
    if (n != owned + 1 || !selection_affordable(game(w).state.monedas, price)) return false;
    play_sfx(w, "snd_shop");
    owned += 1;
    game(w).state.monedas -= price;
    return true;
}

void selection_toggle(double& flag, std::span<double> series) {
    bool another = false;
    // The flag is told apart by address, so it must be a reference into the series itself, not a
    // copy. From {1, 0, 1} the first flag drops to 0; from {1, 0, 0} it stays 1.
    for (const double& other : series)
        if (&other != &flag && other == 1) another = true;
    flag = flag == 1 && another ? 0 : 1;
}

void selection_swing(double& spr_index, double& spr_index_CNT) {
    // From frame 5 going down, ten calls reach 0 and twenty more reach 10. A direction other than
    // 0 or 1 leaves the frame still.
    if (spr_index_CNT == 0) {
        spr_index -= 0.5;
        if (spr_index <= 0) spr_index_CNT = 1;
    } else if (spr_index_CNT == 1) {
        spr_index += 0.5;
        if (spr_index >= 10) spr_index_CNT = 0;
    }
}

eng::Rgb selection_halo_color(TileState s) {
    switch (s) {
        case TileState::Selected: return kSelectedGreen;
        case TileState::Owned: return kOwnedYellow;
        default: return kNotOwnedRed;
    }
}

void selection_draw_tile(const Entity& self, const TileLook& look, const char* halo_sprite,
                         const std::function<void(bool full_colour)>& figure, const TileLabel& label) {
    const World& w = self.world();
    eng::Draw& d = w.draw();
    if (look.halo) d.sprite(self.spr(halo_sprite), 0, self.x, self.y, 1, 1, 0, look.halo_color, 1);
    figure(look.full_colour);
    if (look.label) {
        // Font and alignment are set after the figure's callback, so the label doesn't depend on
        // what that callback left set.
        d.set_font("fnt_20_unicode");
        d.set_halign(eng::HAlign::Center);
        d.set_valign(eng::VAlign::Middle);
        const eng::Rgb c = look.label_accent ? eng::rgb(game(self.world()).state.draw_set_color) : eng::c_white;
        d.text_color(self.x, self.y + label.name_dy, label.name, c, 1);
        d.text_color(self.x, self.y + label.price_dy, whole(label.price), c, 1);
        d.sprite(self.spr("spr_Monedas"), label.Index_Coins, self.x, self.y + label.coin_dy);
    }
    if (look.lock) d.sprite(self.spr("spr_SELECT_BOSS_Candado"), 0, self.x, self.y);
}

void SelectionTile::vars(eng::Vars& v) const {
    v("coin", coin);
    v("monedas_des", monedas_des);
    v("spr_img", spr_img ? spr_img->name : std::string());
    v("Index_Coins", Index_Coins);
}

void selection_tile_create(SelectionTile& self, double coin, double n, const char* spr_img) {
    self.sprite_index = &self.spr("spr_SELECT_Tile");
    self.image_speed = 0;
    self.coin = coin;
    self.monedas_des = selection_price(coin, n);
    self.spr_img = &self.spr(spr_img);
    self.Index_Coins = 0;
}

void SelectController::create() {
    script_background(world());
    Index_Coins = 0;
}

void SelectController::step() {
    script_control(*this);
    Index_Coins += 0.5;
}

void SelectController::draw() const {
    script_DRAW_INTERFACE(*this, Index_Coins);
    eng::Draw& d = world().draw();
    d.set_halign(eng::HAlign::Center);
    d.set_valign(eng::VAlign::Middle);
    d.set_font("fnt_30_unicode");
    d.text_color(world().room_width() / 2.0, 150, title(), eng::c_white, 1);
    d.set_font("fnt_20_unicode");
    d.text_color(world().room_width() / 2.0, 180, subtitle(), eng::c_white, 1);
}

void selection_back_button(World& w) {
    w.create<BOTON_ATRAS>(kBackX, kBackY, -500);
}
