// The main menu: its controller, the Play button and the four picture tiles that lead to the
// level and the other screens, and the layout of the screen.
#pragma once
#include <span>

#include "core/game.h"
#include "screens/menu/menu_buttons.h"

// The controller of room_MENU: backgrounds, the keys, the HUD and the title.
struct MENU : Entity {
    static constexpr const char* Kind = "MENU";
    double Index_Coins = 0;
    void create() override;
    void step() override;
    void draw() const override;
    void vars(eng::Vars& v) const override { v("Index_Coins", Index_Coins); }
};

// Play: its arrow pulses on a pair of its own; its tap area is its box stretched 2.7 times.
struct MENU_Boton_Play : Boton {
    static constexpr const char* Kind = "MENU_Boton_Play";
    double img_xscale = 1, img_yscale = 1;  // the arrow's pulse
    int shown = 0;                          // frames it has been shown, counted up to 2
    void create() override;
    void step() override;
    void animate() override;
    void draw() const override;
    void action() override;
    void vars(eng::Vars& v) const override;
};

// A picture tile of the menu: its own sprite tinted blue with a title over it, and a picture
// whose frame counter grows by 0.5 a frame (the sprite's frames repeat).
struct MENU_Tile : Boton {
    double spr_index = 0;
    const eng::Sprite* spr_img = nullptr;
    // The tile's own sprite; the tiles do not pulse.
    void create() override;
    void step() override;
    void vars(eng::Vars& v) const override;

protected:
    // The tile's own sprite and its title, 85 px above its position.
    void draw_tile(const char* title) const;
    // Goes to the tile's screen, if the game has it yet.
    void go(const char* room);
};

struct MENU_Consumibles : MENU_Tile {
    static constexpr const char* Kind = "MENU_Consumibles";
    void create() override;
    void draw() const override;
    void action() override { go(room_SELECT_CONSUMIBLES); }
};

// Never dims while pressed.
struct MENU_Select_Boss : MENU_Tile {
    static constexpr const char* Kind = "MENU_Select_Boss";
    void create() override;
    void draw() const override;
    void action() override { go(room_SELECT_BOSS); }
};

// Never dims while pressed.
struct MENU_Select_Enemigos : MENU_Tile {
    static constexpr const char* Kind = "MENU_Select_Enemigos";
    void create() override;
    void draw() const override;
    void action() override { go(room_SELECT_ENEMIGOS); }
};

// Its ship banks back and forth: frames 5 down to 0, up to 10, down again.
struct MENU_Select_Player : MENU_Tile {
    static constexpr const char* Kind = "MENU_Select_Player";
    double spr_index_CNT = 0;  // 0 going down, 1 going up
    void create() override;
    void step() override;
    void draw() const override;
    void action() override { go(room_SELECT_PLAYER); }
    void vars(eng::Vars& v) const override;
};

// Where each control of the menu stands (a one-handed portrait phone: title at the top, Play
// under it, the four tiles in a 2 x 2 grid, then a row of switches and a row of outside pages;
// the bottom 120 px stay free for the banner).
struct MenuPlace {
    const char* kind;
    double x, y;
};
std::span<const MenuPlace> menu_layout();
// The place kept for the hourly reward's button (top right, beside the title).
MenuPlace menu_reward_place();

// Makes the menu screen: the controller, every control at its place, and the reward button
// where the game has one.
void make_menu_room(World& w);
