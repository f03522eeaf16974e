/*
 * Builds the main menu from a table of places and runs its controller, the Play button and the
 * picture tiles. The room is filled by kind name, so a control is added or moved in kLayout and
 * not in code. Play and the tiles hand the tap to Boton::step(), which calls their action(), and
 * that changes the room. Their own steps only advance animation counters, which the const draws
 * then read.
 */
#include "screens/menu/menu.h"

#include <iterator>

#include "core/buttons.h"
#include "core/frame_services.h"
#include "engine/assets.h"
#include "platform/platform.h"

namespace {
constexpr eng::Rgb kTileBlue{0x00, 0x80, 0xFF};
constexpr eng::Rgb kGreen{0x00, 0xFF, 0x00};

// Top to bottom: Play under the title; the tiles two by two; the switches; the outside pages.
constexpr MenuPlace kLayout[] = {
    {"MENU_Boton_Play", 360, 260},
    {"MENU_Select_Player", 240, 450},
    {"MENU_Consumibles", 480, 450},
    {"MENU_Select_Enemigos", 240, 680},
    {"MENU_Select_Boss", 480, 680},
    {"BOTON_MUSICA", 120, 880},
    {"BOTON_SONIDOS", 360, 880},
    {"BOTON_FLASH", 600, 880},
    {"BOTON_MOREGAMES", 120, 1040},
    {"BOTON_VALORAR", 360, 1040},
    {"Button_PoliticaPrivacidad", 590, 1040},
};
// Kept apart from kLayout because this button is made only if its kind is known.
constexpr MenuPlace kRewardPlace{"BOTON_RECOMPENSA", 640, 100};
}  // namespace

std::span<const MenuPlace> menu_layout() { return kLayout; }

MenuPlace menu_reward_place() { return kRewardPlace; }

void make_menu_room(World& w) {
    w.create<MENU>(0, 0, 0);
    // The kind strings in the table must match the names the entities go by, as they are all that
    // links a place to its control.
    for (const MenuPlace& p : kLayout) w.create_kind(p.kind, p.x, p.y, 0);
    if (eng::kind_known(kRewardPlace.kind)) w.create_kind(kRewardPlace.kind, kRewardPlace.x, kRewardPlace.y, 0);
}

// --- The controller ---------------------------------------------------------------------------

void MENU::create() {
    script_background(world());
    Index_Coins = 0;
    // Entering the menu sets health back to full: 5 plus the bought extra, so shop_vida = 3 gives
    // 8.
    game(world()).state.health = 5 + game(world()).state.shop_vida;
}

void MENU::step() {
    script_control(*this);
    Index_Coins += 0.5;
}

void MENU::draw() const {
    const World& w = world();
    script_DRAW_INTERFACE(*this, Index_Coins);
    eng::Draw& d = w.draw();
    d.set_halign(eng::HAlign::Center);
    d.set_valign(eng::VAlign::Middle);
    d.set_font("fnt_40_unicode");
    d.text_color(w.room_width() / 2.0, 50, "- ZENTRIX -", eng::c_white, 1);
    d.set_font("fnt_30_unicode");
    d.text_color(w.room_width() / 2.0, 90, "KESTROVAN I", eng::c_white, 1);
}

// --- Play -------------------------------------------------------------------------------------

void MENU_Boton_Play::create() {
    // The platform may provide no system service, so the pointer is tested first.
    if (auto* sys = world().services().system) sys->hide_keyboard();
    sprite_index = &spr("spr_MENU_Boton_Play");
    // Left true, the base step would also pulse the button itself on the same control, and that
    // would overwrite the 2.7 stretch of the tap area.
    pulses = false;  // the arrow pulses instead, on its own pair
    img_xscale = img_yscale = 1;
}

void MENU_Boton_Play::step() {
    button_pulse(control, img_xscale, img_yscale);
    // Still needed after the arrow's pulse: the base step does the press dimming and notices the
    // tap.
    Boton::step();
}

// The first frame it shows stretches the tap area and shows the button untinted; green from
// then on.
void MENU_Boton_Play::animate() {
    if (shown == 0) image_xscale = 2.7;
    // After the first call shown is 1 and the button draws white; after the second it is 2 and
    // draws green. It stops there.
    if (shown < 2) ++shown;
}

void MENU_Boton_Play::draw() const {
    eng::Draw& d = world().draw();
    const eng::Rgb tint = shown > 1 ? kGreen : eng::c_white;
    // Drawn at a fixed width of 2.025 and not at image_xscale, which is 2.7 for the tap area
    // alone.
    d.sprite(*sprite_index, image_index, x, y, 2.025, 1, 0, tint, image_alpha);
    d.set_font("fnt_40_unicode");
    d.set_halign(eng::HAlign::Center);
    d.set_valign(eng::VAlign::Middle);
    d.text_color(x, y - 80, "PLAY", eng::rgb(game(world()).state.draw_set_color), 1);
    const eng::Sprite& arrow = spr("spr_BOTON_NEXT");
    // The arrow's shadow, 5 px right and down at a quarter opacity. It goes first so that the
    // arrow covers it, and it shares the arrow's scale so that both pulse together.
    d.sprite(arrow, 0, x + 5, y + 5, img_xscale, img_yscale, 0, eng::c_black, 0.25);
    d.sprite(arrow, 0, x, y, img_xscale, img_yscale, 0, eng::c_white, image_alpha);
}

void MENU_Boton_Play::action() { world().goto_room(room_NIVEL); }

void MENU_Boton_Play::vars(eng::Vars& v) const {
    Boton::vars(v);
    v("img_xscale", img_xscale);
    v("img_yscale", img_yscale);
}

// --- The picture tiles --------------------------------------------------------------------------

void MENU_Tile::create() {
    sprite_index = &spr("spr_MENU_Tile");
    pulses = false;
}

void MENU_Tile::step() {
    // Grows without a wrap here; tiles that need another motion replace this step.
    spr_index += 0.5;
    Boton::step();
}

void MENU_Tile::vars(eng::Vars& v) const {
    Boton::vars(v);
    v("spr_index", spr_index);
    // The enemies and bosses tiles never set spr_img, since they fetch their sprites while
    // drawing, so it may be null here.
    if (spr_img) v("spr_img", spr_img->name);
}

void MENU_Tile::draw_tile(const char* title) const {
    // Called first by each tile's draw, so that the picture lands on top of the blue tile.
    draw_own(0, kTileBlue);
    label(x, y - 85, title);
}

void MENU_Tile::go(const char* room) { world().goto_room(room); }

void MENU_Consumibles::create() {
    // The base create sets the tile's sprite and turns the pulse off, so a tile that adds to it
    // has to call it.
    MENU_Tile::create();
    spr_img = &spr("spr_SHOP_POWER");
}

void MENU_Consumibles::draw() const {
    draw_tile("CONSUMABLES");
    world().draw().sprite(*spr_img, spr_index, x, y + 10, 1.5, 1.5);
    label(x, y + 85, "ONLY ONE USE");
}

void MENU_Select_Boss::create() {
    MENU_Tile::create();
    // With dims off, Boton::step() leaves image_alpha alone during a press.
    dims = false;
}

void MENU_Select_Boss::draw() const {
    draw_tile("BOSSES");
    eng::Draw& d = world().draw();
    const eng::Sprite& wing = spr("spr_BOSS_ALAS_001");
    d.sprite(wing, spr_index, x, y + 25, 0.8, 0.8);
    // The same wing mirrored by a negative width. The body comes after both wings and covers where
    // they meet.
    d.sprite(wing, spr_index, x, y + 25, -0.8, 0.8);
    d.sprite(spr("spr_BOSS_CUERPO_007"), spr_index, x, y + 25, 0.8, 0.8, 0, kGreen);
}

void MENU_Select_Enemigos::create() {
    MENU_Tile::create();
    dims = false;
}

void MENU_Select_Enemigos::draw() const {
    draw_tile("ENEMIES");
    eng::Draw& d = world().draw();
    d.sprite(spr("spr_ENEMIGO_A_Cuerpo"), spr_index, x, y + 20, 1, 1, 0, kGreen);
    d.sprite(spr("spr_ENEMIGO_A_01"), spr_index, x, y + 20);
}

void MENU_Select_Player::create() {
    MENU_Tile::create();
    spr_img = &spr("spr_PLAYER_08");
    // Starts halfway between the two ends, so the first swing down to 0 takes 10 frames and each
    // full swing after it 20.
    spr_index = 5;
    spr_index_CNT = 0;
}

void MENU_Select_Player::step() {
    if (spr_index_CNT == 0) {
        spr_index -= 0.5;
        if (spr_index <= 0) spr_index_CNT = 1;
    } else {
        spr_index += 0.5;
        if (spr_index >= 10) spr_index_CNT = 0;
    }
    // Goes past MENU_Tile::step() on purpose: its own 0.5 a frame would cancel the downward swing
    // (-0.5 + 0.5 = 0) and the ship would stay at its first frame.
    Boton::step();
}

void MENU_Select_Player::draw() const {
    draw_tile("PLAYER");
    world().draw().sprite(*spr_img, spr_index, x, y + 10, 1.5, 1.5);
}

void MENU_Select_Player::vars(eng::Vars& v) const {
    MENU_Tile::vars(v);
    v("spr_index_CNT", spr_index_CNT);
}
