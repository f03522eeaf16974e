/*
 * Gives the menu's buttons their shared behaviour and defines the small ones. A button states its
 * sprite and traits in create(); Boton::step() then pulses, dims and, on a tap, calls the virtual
 * action(). The actions go to the menu, open an outside page or flip a switch. A switch works on
 * the game's own value through a pointer and saves it with the function it was given, so one class
 * serves both the game state and the settings. The music switch also keeps the playing track in
 * line with its value.
 */
#include "screens/menu/menu_buttons.h"

#include "core/buttons.h"
#include "core/save.h"
#include "core/settings.h"
#include "engine/assets.h"
#include "platform/platform.h"

namespace {
// The buttons that draw above everything else.
constexpr int kTopDepth = -50000000;

// The own sprite, still: the buttons choose their frame when they draw.
void use_sprite(Entity& self, const char* sprite) {
    self.sprite_index = &self.spr(sprite);
    self.image_speed = 0;
}
}  // namespace

void Boton::step() {
    if (pulses) button_pulse(*this, control);
    if (dims) image_alpha = button_press_alpha(*this);
    // A button that overrides step() must still call this one, or its action never runs.
    if (button_activated(*this)) action();
}

void Boton::vars(eng::Vars& v) const {
    v("control", control);
    v("alpha", image_alpha);
    v("scale", image_xscale);
}

void Boton::draw_own(double frame, eng::Rgb tint) const {
    // Uses the entity's scale and alpha, so the pulse and the press dimming show in what is drawn
    // here.
    world().draw().sprite(*sprite_index, frame, x, y, image_xscale, image_yscale, image_angle, tint,
                          image_alpha);
}

void Boton::label(double lx, double ly, const std::string& text, eng::Rgb color) const {
    eng::Draw& d = world().draw();
    d.set_font("fnt_20_unicode");
    d.set_halign(eng::HAlign::Center);
    d.set_valign(eng::VAlign::Middle);
    // Always fully opaque and unscaled: a label keeps still while its button pulses or dims.
    d.text_color(lx, ly, text, color, 1);
}

void open_outside_page(World& w, const char* url) {
    // Where the platform gives no system service the tap does nothing.
    if (auto* sys = w.services().system) sys->open_url(url);
}

// --- Back -----------------------------------------------------------------------------------

void BOTON_ATRAS::create() { use_sprite(*this, "spr_BOTON_ATRAS"); }

void BOTON_ATRAS::draw() const {
    // Read from the state at every draw, so the button follows the colour as it changes.
    const eng::Rgb accent = eng::rgb(game(world()).state.draw_set_color);
    draw_own(0, accent);
    label(x, y - 45, "BACK", accent);
}

void BOTON_ATRAS::action() { world().goto_room(room_MENU); }

// --- Outside pages --------------------------------------------------------------------------

void BOTON_MOREGAMES::create() {
    use_sprite(*this, "spr_BOTON_MOREGAMES");
    depth = kTopDepth;
}

void BOTON_MOREGAMES::draw() const {
    draw_own(0);
    label(x, y - 55, "MORE\nGAMES");
}

void BOTON_MOREGAMES::action() { open_outside_page(world(), ZENTRIX_URL_MORE_GAMES); }

void BOTON_VALORAR::create() {
    use_sprite(*this, "spr_BOTON_VALORAR");
    depth = kTopDepth;
}

void BOTON_VALORAR::draw() const {
    const eng::Rgb accent = eng::rgb(game(world()).state.draw_set_color);
    draw_own(0);
    label(x, y - 55, "RATE US", accent);
    label(x, y + 90, "YOUR OPINION IS VERY IMPORTANT.\nPLEASE, RATE US. THANKS!", accent);
}

void BOTON_VALORAR::action() { open_outside_page(world(), ZENTRIX_URL_RATE); }

void Button_PoliticaPrivacidad::create() {
    sprite_index = &spr("spr_Button_PoliticaPrivacidad");
    pulses = false;
}

void Button_PoliticaPrivacidad::draw() const { label(x - 10, y, "PRIVACY POLICY"); }

void Button_PoliticaPrivacidad::action() { open_outside_page(world(), ZENTRIX_URL_PRIVACY); }

// --- Switches -------------------------------------------------------------------------------

void Switch::make_switch(const char* sprite, const char* switch_title, double& switch_value, void (*saver)(Game&)) {
    use_sprite(*this, sprite);
    depth = kTopDepth;
    title = switch_title;
    // Keeps the address, not a copy, so a change made elsewhere shows at the next draw. The value
    // must outlive the switch, and create() has to come here first because draw() and action() use
    // the pointer unchecked.
    value = &switch_value;
    save = saver;
}

void Switch::draw() const {
    draw_own(*value == 1 ? 1 : 0);
    label(x, y - 55, title);
}

// The click has sounded already (or not, with sounds off).
void Switch::action() {
    *value = *value == 1 ? 0 : 1;
    // Runs after the flip, so what is saved is the new value.
    save(game(world()));
}

void BOTON_MUSICA::create() { make_switch("spr_BOTON_MUSICA", "MUSIC", game(world()).state.musica, script_DATOS_GUARDAR); }

void BOTON_MUSICA::step() {
    // Goes first so that a tap counts in the same frame: when it turns 1 into 0, the stops below
    // already see 0.
    Switch::step();
    World& w = world();
    // Tested every frame and not just on the tap, so a track started elsewhere is silenced too
    // while music is off.
    if (game(w).state.musica == 0) {
        w.audio().stop("snd_musica_menu");
        w.audio().stop("snd_musica_nivel");
    }
    if (game(w).state.musica == 1) switch_music(w, "snd_musica_nivel", "snd_musica_menu");
}

void BOTON_SONIDOS::create() { make_switch("spr_BOTON_SONIDOS", "SOUNDS", game(world()).state.sonidos, script_DATOS_GUARDAR); }

void BOTON_FLASH::create() {
    // This value lives in the settings and not in the game state, hence a saver of its own.
    make_switch("spr_BOTON_FLASH", "REDUCE FLASHING", game(world()).settings.reduce_flashing, save_settings);
}

void BOTON_FLASH::vars(eng::Vars& v) const {
    Switch::vars(v);
    v("reduce_flashing", game(world()).settings.reduce_flashing);
}
