/*
 * Runs the enemy selection screen for three families that share one tile type. A table row gives a
 * tile its family and its number there, kept in whichever of three fields belongs to that family;
 * later steps read the family back from those fields. enemy_family then hands out pointers into
 * the game state, so one tap routine can buy, toggle and save for any of the families, each with
 * its own owned count and flags. Drawing works out the look from the same state each time and
 * branches by family for the figure.
 */
#include "screens/select/select_enemigos.h"

#include <string>

#include "core/buttons.h"
#include "core/save.h"
#include "enemies/enemigo_a/enemigo_a.h"

// The pointer and the span refer into g, so writes through them change the game, and they hold
// only as long as g does. Any letter other than B or C gives family A.
EnemyFamily enemy_family(GameState& g, char letter) {
    switch (letter) {
        case 'C':
            return {'C', &g.ENEMIGO_C_DESBLOQUEO, g.SELECTION_ENEMIGO_C, "spr_ENEMIGO_C_Glow"};
        case 'B':
            return {'B', &g.ENEMIGO_B_DESBLOQUEO, g.SELECTION_ENEMIGO_B, "spr_ENEMIGO_B_Glow"};
        default:
            return {'A', &g.ENEMIGO_A_DESBLOQUEO, g.SELECTION_ENEMIGO_A, "spr_ENEMIGO_A_Glow"};
    }
}

std::span<const SelectEnemigoValues> select_enemigo_table() {
    // The order fixes the variant numbers: 1 to 5 are A, 6 to 10 are B and 11 to 15 are C.
    static const SelectEnemigoValues table[15] = {
        {"SELECT_ENEMIGO_A_01", 'A', 1, "spr_ENEMIGO_A_01"}, {"SELECT_ENEMIGO_A_02", 'A', 2, "spr_ENEMIGO_A_02"},
        {"SELECT_ENEMIGO_A_03", 'A', 3, "spr_ENEMIGO_A_03"}, {"SELECT_ENEMIGO_A_04", 'A', 4, "spr_ENEMIGO_A_04"},
        {"SELECT_ENEMIGO_A_05", 'A', 5, "spr_ENEMIGO_A_05"}, {"SELECT_ENEMIGO_B_01", 'B', 1, "spr_ENEMIGO_B_01"},
        {"SELECT_ENEMIGO_B_02", 'B', 2, "spr_ENEMIGO_B_02"}, {"SELECT_ENEMIGO_B_03", 'B', 3, "spr_ENEMIGO_B_03"},
        {"SELECT_ENEMIGO_B_04", 'B', 4, "spr_ENEMIGO_B_04"}, {"SELECT_ENEMIGO_B_05", 'B', 5, "spr_ENEMIGO_B_05"},
        {"SELECT_ENEMIGO_C_01", 'C', 1, "spr_ENEMIGO_C_01"}, {"SELECT_ENEMIGO_C_02", 'C', 2, "spr_ENEMIGO_C_02"},
        {"SELECT_ENEMIGO_C_03", 'C', 3, "spr_ENEMIGO_C_03"}, {"SELECT_ENEMIGO_C_04", 'C', 4, "spr_ENEMIGO_C_04"},
        {"SELECT_ENEMIGO_C_05", 'C', 5, "spr_ENEMIGO_C_05"},
    };
    return table;
}

// --- The tiles -----------------------------------------------------------------------------

namespace {
// Relies on at most one of the three fields being above 0; with all at 0, as before create, it
// answers A.
char family_letter(const SelectEnemigoTile& t) { return t.Enemigo_B > 0 ? 'B' : t.Enemigo_C > 0 ? 'C' : 'A'; }
}  // namespace

EnemyFamily SelectEnemigoTile::family() { return enemy_family(game(world()).state, family_letter(*this)); }

EnemyFamily SelectEnemigoTile::family() const {
    // Read only: nothing is written through what a const tile is given.
    return enemy_family(const_cast<GameState&>(game(world()).state), family_letter(*this));
}

// The reference outlives the temporary family because it points to the game state's array, not
// into the family.
double& SelectEnemigoTile::flag() { return family().flags[size_t(number() - 1)]; }
double SelectEnemigoTile::flag() const { return family().flags[size_t(number() - 1)]; }

TileState SelectEnemigoTile::state() const { return selection_state(flag() == 1, number(), *family().owned); }

TileLook SelectEnemigoTile::look() const {
    const TileState s = state();
    TileLook l;
    l.halo = true;  // the next variant too carries the red halo, affordable or not
    l.halo_color = selection_halo_color(s);
    l.full_colour = s == TileState::Selected;
    l.label = s == TileState::Next;
    l.label_accent = selection_affordable(game(world()).state.monedas, monedas_des);
    l.lock = s == TileState::Locked;
    return l;
}

const char* SelectEnemigoTile::halo_sprite() const {
    return state() == TileState::Selected ? family().selected_glow : "spr_ENEMIGO_A_Glow";
}

void script_SELECT_ENEMIGOS_Create(SelectEnemigoTile& self) {
    const SelectEnemigoValues& v = select_enemigo_table()[size_t(self.kind_param() - 1)];
    // Variant 7 is row 6, B 2: Enemigo_B becomes 2 and the others 0, so number(), their sum, gives
    // 2.
    self.Enemigo_A = v.family == 'A' ? v.n : 0;
    self.Enemigo_B = v.family == 'B' ? v.n : 0;
    self.Enemigo_C = v.family == 'C' ? v.n : 0;
    // The number within the family goes in, not the variant number, so A 1, B 1 and C 1 start from
    // the same price figures.
    selection_tile_create(self, kEnemyCoin, v.n, v.spr_img);
}

void script_SELECT_ENEMIGOS_Step(SelectEnemigoTile& self) {
    World& w = self.world();
    self.Index_Coins += 0.5;
    self.ENEMIGO_A_Index_Cuerpo += 0.5;
    self.ENEMIGO_A_Index_Cabeza += 1;
    self.ENEMIGO_B_Angle_1 += 5;
    self.ENEMIGO_B_Angle_2 -= 5;
    self.ENEMIGO_B_Index_Cabeza += 1;
    self.ENEMIGO_C_Angle += 0.5;
    if (!tap_released_on(self)) return;
    const EnemyFamily f = self.family();
    const double n = self.number();
    if (n > *f.owned + 1) return;  // locked: nothing at all
    // Owned tiles are settled before buying is tried, so a tap on one never reaches selection_buy.
    if (n <= *f.owned) {
        play_sfx(w, "snd_click");
        selection_toggle(self.flag(), f.flags);
        script_DATOS_GUARDAR(game(w));
    } else if (selection_buy(w, *f.owned, n, self.monedas_des)) {
        // Reached only when selection_buy returns true: the new variant is toggled in the same
        // tap, while a refused purchase changes no flag and saves nothing here.
        selection_toggle(self.flag(), f.flags);
        script_DATOS_GUARDAR(game(w));
    }
}

namespace {
bool c_turns(const SelectEnemigoTile& self) { return self.Enemigo_C == 1 || self.Enemigo_C == 5; }
}  // namespace

void script_SELECT_ENEMIGOS_Animate(SelectEnemigoTile& self) {
    // Comes on top of the 0.5 that step adds, which the other C variants use to advance their
    // frame index.
    if (c_turns(self)) self.ENEMIGO_C_Angle += 4;
}

void script_SELECT_ENEMIGOS_Draw(const SelectEnemigoTile& self) {
    eng::Draw& d = self.world().draw();
    const double x = self.x, y = self.y;
    const double n = self.number();
    const TileLabel label{"LEVEL " + whole(n), self.monedas_des, self.Index_Coins, -40, -10, 40};
    selection_draw_tile(self, self.look(), self.halo_sprite(), [&](bool full) {
        const eng::Sprite& head = *self.spr_img;
        if (self.Enemigo_A > 0) {
            const eng::Sprite& body = self.spr("spr_ENEMIGO_A_Cuerpo");
            if (full) {
                d.sprite(body, self.ENEMIGO_A_Index_Cuerpo, x, y, 1, 1, 0,
                         eng::rgb(enemigo_a_variant_by_number(n).tint), 1);
                d.sprite(head, self.ENEMIGO_A_Index_Cabeza, x, y);
            } else {
                d.sprite(body, 6, x, y, 1, 1, 0, kDark, 1);
                d.sprite(head, 2, x, y, 1, 1, 0, kDark, 1);
            }
        } else if (self.Enemigo_B > 0) {
            const eng::Sprite& body = self.spr("spr_ENEMIGO_B_Cuerpo");
            if (full) {
                // Two copies of the body turn against each other, 5 degrees a step each.
                d.sprite(body, 0, x, y, 1, 1, self.ENEMIGO_B_Angle_1);
                d.sprite(body, 0, x, y, 1, 1, self.ENEMIGO_B_Angle_2);
                d.sprite(head, self.ENEMIGO_B_Index_Cabeza, x, y);
            } else {
                d.sprite(body, 0, x, y, 1, 1, 0, kDark, 1);
                d.sprite(body, 0, x, y, 1, 1, 0, kDark, 1);
                d.sprite(head, 2, x, y, 1, 1, 0, kDark, 1);
            }
        } else if (!full) {
            // From here on the tile is family C, which draws no separate body, only the head
            // sprite.
            d.sprite(head, 2, x, y, 1, 1, 0, kDark, 1);
        } else if (c_turns(self)) {
            // Here ENEMIGO_C_Angle is a rotation with frame 0 held; in the branch below it is the
            // frame index itself.
            d.sprite(head, 0, x, y, 1, 1, self.ENEMIGO_C_Angle);
        } else {
            d.sprite(head, self.ENEMIGO_C_Angle, x, y);
        }
    }, label);
}

void SelectEnemigoTile::create() { script_SELECT_ENEMIGOS_Create(*this); }
void SelectEnemigoTile::step() { script_SELECT_ENEMIGOS_Step(*this); }
void SelectEnemigoTile::animate() { script_SELECT_ENEMIGOS_Animate(*this); }
void SelectEnemigoTile::draw() const { script_SELECT_ENEMIGOS_Draw(*this); }

void SelectEnemigoTile::vars(eng::Vars& v) const {
    v("Enemigo_A", Enemigo_A);
    v("Enemigo_B", Enemigo_B);
    v("Enemigo_C", Enemigo_C);
    SelectionTile::vars(v);
    v("ENEMIGO_A_Index_Cuerpo", ENEMIGO_A_Index_Cuerpo);
    v("ENEMIGO_A_Index_Cabeza", ENEMIGO_A_Index_Cabeza);
    v("ENEMIGO_B_Angle_1", ENEMIGO_B_Angle_1);
    v("ENEMIGO_B_Angle_2", ENEMIGO_B_Angle_2);
    v("ENEMIGO_B_Index_Cabeza", ENEMIGO_B_Index_Cabeza);
    v("ENEMIGO_C_Angle", ENEMIGO_C_Angle);
}

// --- The screen ----------------------------------------------------------------------------

// Columns 240 px apart; rows 165 px apart, which leaves 25 px between the halos and 35 px
// between the touch areas, and room for the Back button under family A.
ScreenPlace enemy_tile_place(char family, int n) {
    const double col = family == 'C' ? 2 : family == 'B' ? 1 : 0;
    // For B 3, column 1 gives 120 + 240 = 360 and n - 1 = 2 gives 276 + 330 = 606.
    return {120 + 240 * col, 276.0 + 165 * (n - 1)};
}

void enter_SELECT_ENEMIGOS(World& w) {
    w.create<SELECT_ENEMIGOS>(0, 0, 0);
    for (size_t i = 0; i < select_enemigo_table().size(); ++i) {
        const SelectEnemigoValues& v = select_enemigo_table()[i];
        const ScreenPlace p = enemy_tile_place(v.family, v.n);
        // Adds the 1 that creation takes off again; v.n would not do, as it repeats in every
        // family.
        w.create_variant<SelectEnemigoTile>(int(i) + 1, p.x, p.y, -500);
    }
    selection_back_button(w);
}
