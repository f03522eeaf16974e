#include "screens/select/select_player.h"

#include <array>
#include <string>

#include "core/buttons.h"
#include "core/save.h"
#include "level/player.h"
#include "level/player_fire.h"
#include "screens/shop/shop.h"

namespace {
constexpr std::array<const char*, 12> kShipKinds = {
    "SELECT_PLAYER_01", "SELECT_PLAYER_02", "SELECT_PLAYER_03", "SELECT_PLAYER_04",
    "SELECT_PLAYER_05", "SELECT_PLAYER_06", "SELECT_PLAYER_07", "SELECT_PLAYER_08",
    "SELECT_PLAYER_09", "SELECT_PLAYER_10", "SELECT_PLAYER_11", "SELECT_PLAYER_12"};
}  // namespace

const char* select_player_kind(int n) { return n >= 1 && n <= 12 ? kShipKinds[size_t(n - 1)] : nullptr; }

// --- The ship tiles -----------------------------------------------------------------------

void script_SELECT_PLAYER_Create(SelectPlayerTile& self) {
    self.player = self.kind_param();
    selection_tile_create(self, kShipCoin, self.player, player_sprite_name(self.player));
    self.spr_index = 5;
    self.spr_index_CNT = 0;
}

void script_SELECT_PLAYER_Step(SelectPlayerTile& self) {
    World& w = self.world();
    self.Index_Coins += 0.5;
    selection_swing(self.spr_index, self.spr_index_CNT);
    if (!tap_released_on(self)) return;
    const double N = self.player;
    if (N > game(w).state.player_desbloqueo + 1) return;  // locked: nothing at all
    selection_buy(w, game(w).state.player_desbloqueo, N, self.monedas_des);
    if (N <= game(w).state.player_desbloqueo) {
        play_sfx(w, "snd_click");
        game(w).state.player = N;
    }
    script_DATOS_GUARDAR(game(w));
}

TileState SelectPlayerTile::state() const {
    return selection_state(player == game(world()).state.player, player, game(world()).state.player_desbloqueo);
}

TileLook SelectPlayerTile::look() const {
    const TileState s = state();
    const bool affordable = selection_affordable(game(world()).state.monedas, monedas_des);
    TileLook l;
    l.halo_color = selection_halo_color(s);
    switch (s) {
        case TileState::Selected:
        case TileState::Owned:
            l.halo = true;
            l.full_colour = true;
            break;
        case TileState::Next:
            // The next ship in reach shows in full colour without a halo; out of reach, dark
            // under the red halo.
            l.halo = !affordable;
            l.full_colour = affordable;
            l.label = true;
            l.label_accent = affordable;
            break;
        case TileState::Locked:
            l.halo = true;
            l.lock = true;
            break;
    }
    return l;
}

void script_SELECT_PLAYER_Draw(const SelectPlayerTile& self) {
    eng::Draw& d = self.world().draw();
    const bool chosen = self.state() == TileState::Selected;
    const TileLabel label{"LEVEL " + whole(self.player), self.monedas_des, self.Index_Coins, -65, 65, 110};
    selection_draw_tile(self, self.look(), "spr_SELECT_PLAYER_Glow", [&](bool full) {
        if (full)
            d.sprite(*self.spr_img, chosen ? self.spr_index : 5, self.x, self.y);
        else
            d.sprite(*self.spr_img, 5, self.x, self.y, 1, 1, 0, kDark, 1);
    }, label);
}

void SelectPlayerTile::create() { script_SELECT_PLAYER_Create(*this); }
void SelectPlayerTile::step() { script_SELECT_PLAYER_Step(*this); }
void SelectPlayerTile::draw() const { script_SELECT_PLAYER_Draw(*this); }

void SelectPlayerTile::vars(eng::Vars& v) const {
    v("player", player);
    SelectionTile::vars(v);
    v("spr_index", spr_index);
    v("spr_index_CNT", spr_index_CNT);
}

// --- The preview ---------------------------------------------------------------------------

void SELECT_PLAYER_Select::create() {
    World& w = world();
    sprite_index = &spr(player_sprite_name(game(w).state.player));
    image_speed = 0;
    if (game(w).state.CONSUMIBLES_CLON == 1) {
        w.create<PLAYER_CLON>(x - 200, y + 50, -5000);
        w.create<PLAYER_CLON>(x + 200, y + 50, -5000);
    }
    script_PLAYER_Particulas_Create(*this, exhaust);
    spr_index = 5;
    spr_index_CNT = 0;
    Angle_Shield = 0;
    control_Clon = 0;
    image_index = spr_index;
    set_timer(kFire, 1);
}

void SELECT_PLAYER_Select::timer(int i) {
    if (i == kFire) script_PLAYER_Disparos(*this);
}

void SELECT_PLAYER_Select::step() {
    World& w = world();
    script_PLAYER_Particulas_Step(*this, exhaust);
    selection_swing(spr_index, spr_index_CNT);
    image_index = spr_index;
    sprite_index = &spr(player_sprite_name(game(w).state.player));
    if (control_Clon == 0 && w.exists<PLAYER_CLON>()) {
        w.each<PLAYER_CLON>([](Entity& c) { c.set_timer(PLAYER_CLON::kFire, 1); });
        control_Clon = 1;
    }
}

void SELECT_PLAYER_Select::animate() { script_PLAYER_Animate_Aura(game(world()).state, Angle_Shield); }

void SELECT_PLAYER_Select::draw() const {
    script_PLAYER_Draw_Aura(*this, 0.5, Angle_Shield, spr_index);
    world().draw().sprite(*sprite_index, spr_index, x, y);
}

void SELECT_PLAYER_Select::vars(eng::Vars& v) const {
    v("spr_index", spr_index);
    v("spr_index_CNT", spr_index_CNT);
    v("Angle_Shield", Angle_Shield);
    v("control_Clon", control_Clon);
}

// --- The screen ----------------------------------------------------------------------------

// Three columns 180 px apart; rows 201 px apart, so that the next ship's label (65 px above it)
// and coin (110 px below) stay clear of the halos above and below it.
ScreenPlace ship_tile_place(int N) {
    const int col = (N - 1) % 3, row = (N - 1) / 3;
    return {90.0 + 180 * col, 276.0 + 201 * row};
}

// The upgrade tiles' titles stack upward from 35 px above them (two lines for magnet and health,
// three for shot power and speed) and their coins sit 100 px below: the gaps follow.
ScreenPlace upgrade_tile_place(int i) {
    static constexpr double ys[4] = {290, 497, 728, 959};
    return {630, ys[i % 4]};
}

void enter_SELECT_PLAYER(World& w) {
    w.create<SELECT_PLAYER>(0, 0, 0);
    // At the depth of the ship in play, just in front of its exhaust. Made before the tiles, it
    // updates before them: a new choice shows on it from the next frame.
    w.create<SELECT_PLAYER_Select>(kPreviewPlace.x, kPreviewPlace.y, -5000);
    for (int N = 1; N <= 12; ++N) {
        const ScreenPlace p = ship_tile_place(N);
        w.create_variant<SelectPlayerTile>(N, p.x, p.y, -500);
    }
    for (int i = 0; i < 4; ++i) {
        const ScreenPlace p = upgrade_tile_place(i);
        w.create_variant<SHOP>(i + 1, p.x, p.y, -500);
    }
    selection_back_button(w);
}
