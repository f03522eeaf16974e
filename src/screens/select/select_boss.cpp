/*
 * Runs the nine-boss selection screen. Entering it makes the controller, one tile for each table
 * row and the back button. The variant number leads each tile to its row, which sets its boss
 * number, sprite and tint. A tap then buys or toggles the boss through the shared selection
 * helpers and saves. The tile keeps no copy of the result: it works out its state and look from
 * the game state at each draw, so the other tiles follow a purchase by themselves.
 */
#include "screens/select/select_boss.h"

#include <string>

#include "core/buttons.h"
#include "core/save.h"

// The tints run through five colours and start again at boss 6.
std::span<const SelectBossValues> select_boss_table() {
    // Row i must hold boss i + 1: creation picks the row by the variant number less one, and that
    // number is the row's own boss field.
    static const SelectBossValues table[9] = {
        {"SELECT_BOSS_A_01", 1, "spr_BOSS_CUERPO_001", 0x68FF00},
        {"SELECT_BOSS_A_02", 2, "spr_BOSS_CUERPO_002", 0x13F4EF},
        {"SELECT_BOSS_A_03", 3, "spr_BOSS_CUERPO_003", 0xFF00FF},
        {"SELECT_BOSS_A_04", 4, "spr_BOSS_CUERPO_004", 0xFFFF00},
        {"SELECT_BOSS_A_05", 5, "spr_BOSS_CUERPO_005", 0xFFBF00},
        {"SELECT_BOSS_A_06", 6, "spr_BOSS_CUERPO_006", 0x68FF00},
        {"SELECT_BOSS_A_07", 7, "spr_BOSS_CUERPO_007", 0x13F4EF},
        {"SELECT_BOSS_A_08", 8, "spr_BOSS_CUERPO_008", 0xFF00FF},
        {"SELECT_BOSS_A_09", 9, "spr_BOSS_CUERPO_009", 0xFFFF00},
    };
    return table;
}

// --- The tiles -----------------------------------------------------------------------------

TileState SelectBossTile::state() const { return selection_state(flag() == 1, boss, game(world()).state.BOSS_A_DESBLOQUEO); }

TileLook SelectBossTile::look() const {
    const TileState s = state();
    TileLook l;
    l.halo = s != TileState::Next;  // the next boss, unlike the next enemy variant, has none
    l.halo_color = selection_halo_color(s);
    l.full_colour = s == TileState::Selected;
    l.label = s == TileState::Next;
    l.label_accent = selection_affordable(game(world()).state.monedas, monedas_des);
    l.lock = s == TileState::Locked;
    return l;
}

void script_SELECT_BOSS_Create(SelectBossTile& self) {
    const SelectBossValues& v = select_boss_table()[size_t(self.kind_param() - 1)];
    self.boss = v.boss;
    selection_tile_create(self, kBossCoin, v.boss, v.spr_img);
    self.Color_Cabeza = v.Color_Cabeza;
}

void script_SELECT_BOSS_Step(SelectBossTile& self) {
    World& w = self.world();
    self.Index_Coins += 0.5;
    self.BOSS_A_Index_Cabeza += 0.5;
    self.BOSS_A_Index_Alas += 1;
    if (!tap_released_on(self)) return;
    const double n = self.boss;
    // With 3 owned, boss 4 can be bought and a tap on boss 5 is ignored.
    if (n > game(w).state.BOSS_A_DESBLOQUEO + 1) return;  // locked: nothing at all
    if (selection_buy(w, game(w).state.BOSS_A_DESBLOQUEO, n, self.monedas_des)) script_DATOS_GUARDAR(game(w));
    // The owned count is read again after the purchase, so a boss just bought is toggled and saved
    // in the same tap.
    if (n <= game(w).state.BOSS_A_DESBLOQUEO) {
        play_sfx(w, "snd_click");
        // The whole array goes along because one flag alone cannot tell whether it is the last one
        // selected.
        selection_toggle(self.flag(), game(w).state.SELECTION_BOSS_A);
        script_DATOS_GUARDAR(game(w));
    }
}

void script_SELECT_BOSS_Draw(const SelectBossTile& self) {
    eng::Draw& d = self.world().draw();
    const double x = self.x, y = self.y;
    const TileLabel label{"BOSS " + whole(self.boss), self.monedas_des, self.Index_Coins, -40, -10, 40};
    selection_draw_tile(self, self.look(), "spr_BOSS_A_Glow", [&](bool full) {
        const eng::Sprite& wings = self.spr("spr_BOSS_ALAS_001");
        if (full) {
            d.sprite(wings, self.BOSS_A_Index_Alas, x, y);
            // One sprite serves both wings: the x scale of -1 mirrors it.
            d.sprite(wings, self.BOSS_A_Index_Alas, x, y, -1, 1);
            d.sprite(*self.spr_img, self.BOSS_A_Index_Cabeza, x, y, 1, 1, 0, eng::rgb(self.Color_Cabeza), 1);
        } else {
            // Unselected tiles stand still on fixed frames, although step goes on advancing the
            // indices.
            d.sprite(wings, 6, x, y, 1, 1, 0, kDark, 1);
            d.sprite(wings, 6, x, y, -1, 1, 0, kDark, 1);
            d.sprite(*self.spr_img, 2, x, y, 1, 1, 0, kDark, 1);
        }
    }, label);
}

void SelectBossTile::create() { script_SELECT_BOSS_Create(*this); }
void SelectBossTile::step() { script_SELECT_BOSS_Step(*this); }
void SelectBossTile::draw() const { script_SELECT_BOSS_Draw(*this); }

void SelectBossTile::vars(eng::Vars& v) const {
    v("boss", boss);
    SelectionTile::vars(v);
    v("Color_Cabeza", Color_Cabeza);
    v("BOSS_A_Index_Cabeza", BOSS_A_Index_Cabeza);
    v("BOSS_A_Index_Alas", BOSS_A_Index_Alas);
}

// --- The screen ----------------------------------------------------------------------------

// Columns at 180 and 540 keep the wings 60 px apart; rows 195 px apart keep the 160-px bodies
// and their halos clear of each other and of the titles, and the last row ends above the
// banner strip.
ScreenPlace boss_tile_place(int boss) {
    // Boss 9 keeps the row spacing, 285 + 195 * 4 = 1065, midway between the two columns.
    if (boss >= 9) return {360, 1065};
    const int col = (boss - 1) % 2, row = (boss - 1) / 2;
    // Boss 6 has column 1 and row 2, which gives 540, 675.
    return {180.0 + 360 * col, 285.0 + 195 * row};
}

void enter_SELECT_BOSS(World& w) {
    w.create<SELECT_BOSS>(0, 0, 0);
    for (const SelectBossValues& v : select_boss_table()) {
        const ScreenPlace p = boss_tile_place(v.boss);
        w.create_variant<SelectBossTile>(v.boss, p.x, p.y, -500);
    }
    selection_back_button(w);
}
