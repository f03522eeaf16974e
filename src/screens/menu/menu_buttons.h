// The small buttons of the main menu (music, sounds, reduced flashing, more games, rate us,
// privacy policy) and the Back button that every other screen places.
#pragma once
#include "core/game.h"

// What the menu's buttons and tiles share: the pulse (for those that pulse), the press dimming
// (for those that dim) and, on a release over the button, the click and the button's action.
// The shared rules themselves are those of core/buttons.h.
struct Boton : Entity {
    double control = 0;  // pulse direction: 0 growing, 1 shrinking
    // Traits, stated in create().
    bool pulses = true;
    bool dims = true;
    void step() override;
    void vars(eng::Vars& v) const override;
    // What a release over the button does (after the click).
    virtual void action() = 0;

protected:
    // The button's own sprite at a frame, at its scale, angle and press alpha.
    void draw_own(double frame, eng::Rgb tint = eng::c_white) const;
    // A text of the button, fnt_20_unicode, centred on (x, y).
    void label(double x, double y, const std::string& text, eng::Rgb color = eng::c_white) const;
};

// Opens an outside page in the phone's browser or store; nothing comes back.
void open_outside_page(World& w, const char* url);

// Back to the main menu; any screen may place one.
struct BOTON_ATRAS : Boton {
    static constexpr const char* Kind = "BOTON_ATRAS";
    void create() override;
    void draw() const override;
    void action() override;
};

// The store page that lists the maker's games.
struct BOTON_MOREGAMES : Boton {
    static constexpr const char* Kind = "BOTON_MOREGAMES";
    void create() override;
    void draw() const override;
    void action() override;
};

// A switch: its own sprite at frame 1 while its value is 1 and at frame 0 for anything else,
// its label above; a tap turns it off from 1 and on from anything else, then saves it.
struct Switch : Boton {
    void draw() const override;
    void action() override;

protected:
    // What the switch shows, sets and saves, stated in create().
    void make_switch(const char* sprite, const char* title, double& value, void (*save)(Game&));
    const char* title = "";
    double* value = nullptr;
    void (*save)(Game&) = nullptr;
};

// The music switch, and the music keeper: wherever it stands, every frame after its tap it
// lets only the menu music play (music on) or stops both tracks (music off).
struct BOTON_MUSICA : Switch {
    static constexpr const char* Kind = "BOTON_MUSICA";
    void create() override;
    void step() override;
};

// The sound-effects switch; its click sounds before the switch changes, so switching off
// clicks and switching on is silent.
struct BOTON_SONIDOS : Switch {
    static constexpr const char* Kind = "BOTON_SONIDOS";
    void create() override;
};

// The reduced-flashing switch: the colour cycles slow to one step every 15 frames.
struct BOTON_FLASH : Switch {
    static constexpr const char* Kind = "BOTON_FLASH";
    void create() override;
    void vars(eng::Vars& v) const override;
};

// The game's own page in the store.
struct BOTON_VALORAR : Boton {
    static constexpr const char* Kind = "BOTON_VALORAR";
    void create() override;
    void draw() const override;
    void action() override;
};

// The privacy-policy web page: only its text shows.
struct Button_PoliticaPrivacidad : Boton {
    static constexpr const char* Kind = "Button_PoliticaPrivacidad";
    void create() override;
    void draw() const override;
    void action() override;
};
