/*
 * Holds what the five sentry types share: a data row per variant, the approach and its trigger,
 * drawing helpers and the base of their shots. EnemigoC::step() checks for the end of the run,
 * then does the shared update, then calls the type's attack(). The stage in control links them:
 * the shared update moves it from 0 to 2, and attack() takes over from there. Death through lost
 * health needs both vida below 1 and control above the row's threshold. The generator fixes
 * variant and spacing once, then releases sentries through create_enemigo_c().
 */
#include "enemies/enemigo_c/enemigo_c.h"

#include <algorithm>

#include "engine/assets.h"
#include "level/player.h"
#include "level/player_fire.h"
#include "level/score.h"

namespace {
// With a threshold of 3, a sentry whose vida is already 0 survives stage 3. The mine needs that,
// because its burst is still waiting on a timer then.
const EnemigoCVariant kVariants[5] = {
    {1, "ENEMIGO_C_01", "spr_ENEMIGO_C_01", 200, 350, 3, "ENEMIGO_C_01_Disparo", 0},
    {2, "ENEMIGO_C_02", "spr_ENEMIGO_C_02", 250, 400, 3, nullptr, 1},
    {3, "ENEMIGO_C_03", "spr_ENEMIGO_C_03", 200, 350, 2, "ENEMIGO_C_03_Disparo", 1},
    {4, "ENEMIGO_C_04", "spr_ENEMIGO_C_04", 200, 350, 2, "ENEMIGO_C_04_Disparo", 1},
    {5, "ENEMIGO_C_05", "spr_ENEMIGO_C_05", 200, 350, 3, "ENEMIGO_C_05_Disparo", 0.25},
};
constexpr double kSinking = 4;
constexpr double kRingAlpha = 0.75;

// `first` up to round `width`, `step` less for each further `width` rounds, and `last` after
// `bands` bands.
double banded(double r, int width, int bands, double first, double step, double last) {
    // Upper edges are inclusive. For the wave spacing, round 5 gives 5.0, round 6 gives 4.8, round
    // 50 gives 5.0 - 0.2 * 9 = 3.2 and round 51 gives 3.0.
    for (int band = 0; band < bands; ++band)
        if (r <= width * (band + 1)) return first - step * band;
    return last;
}
}  // namespace

const EnemigoCVariant& enemigo_c_variant(int variant) { return kVariants[std::clamp(variant, 1, 5) - 1]; }

const char* enemigo_c_kind(int variant) { return enemigo_c_variant(variant).kind; }

double enemigo_c_diametro(const EnemigoCVariant& v, double r) {
    return std::min(v.diametro_base + 2.5 * r, v.diametro_cap);
}

int enemigo_c_round_variant(double r) {
    while (r > 50) r -= 50;
    // Round 50 is not folded and gives 5, while round 51 becomes 1 and gives 1. Round 120 becomes
    // 20, which still belongs to variant 2.
    for (int v = 1; v < 5; ++v)
        if (r <= 10 * v) return v;
    return 5;
}

double enemigo_c_wave_spacing(double r) { return banded(r, 5, 10, 5.0, 0.2, 3.0); }

int enemigo_c_01_burst_size(double r) {
    // A round on the limit belongs to the next band, unlike in the fountain's sizes: round 20
    // gives 9 shots here and 5 there.
    if (r < 10) return 6;
    if (r < 20) return 8;
    if (r < 30) return 9;
    if (r < 40) return 10;
    return 12;
}

double enemigo_c_03_period(double r) { return banded(r, 10, 5, 1.0, 0.1, 0.5); }

int enemigo_c_04_fountain_size(double r) {
    if (r <= 20) return 5;
    if (r <= 30) return 12;
    if (r <= 40) return 21;
    return 32;
}

// --- The shared routines ------------------------------------------------------------------

void script_ENEMIGO_C_Create(EnemigoC& self) {
    World& w = self.world();
    self.control = 0;
    self.colision = 0;
    self.motion_set(270, kSinking);
    self.diametro_COLISION = 0;
    self.rand1 = double(w.rng().irandom_range(1, 2));
    self.distance = 0;
    self.index = 0;
    self.disparo_angulo = 0;
    self.image_xscale = self.image_yscale = 1;
    self.sprite_index = &self.spr(self.variant.body);
    self.image_index = 0;
    self.image_speed = 0;
    self.diametro = enemigo_c_diametro(self.variant, game(w).state.ronda);
    self.diametro_MAX = self.diametro;
    // Needs diametro from above. A radius of 250 puts the centre at -250, so the ring just touches
    // the top edge of the level.
    self.y = -self.diametro;
    self.vida = 2 * game(w).state.ronda;
    // Round 0 would give 0, which the shared update treats as shot down.
    if (self.vida < 1) self.vida = 2;
    self.vida_MAX = self.vida;
    self.glow = &self.spr("spr_ENEMIGO_C_Glow");
    self.collide_with<PLAYER_DISPARO, PLAYER>();
}

bool script_ENEMIGO_C_Step(EnemigoC& self) {
    World& w = self.world();
    if (script_LIMITES_DESTROY(self)) return true;
    if (self.vida < 1) {
        if (self.control > self.variant.death_threshold) {
            play_sfx(w, "snd_enemigo_c_destroy");
            return enemy_standard_death(self);
        }
        // Shot down during the approach: the attack starts at once.
        if (self.control == 0 || self.control == 1) self.control = 2;
    }
    if (self.colision > 0) self.colision -= 1;
    if (self.y > w.room_height() + self.diametro) {
        self.destroy();
        return true;
    }
    self.image_angle += self.rand1 == 1 ? 1 : -1;
    // From y -250 at 4 px a frame this takes 63 moves. The next test sees the new stage at once,
    // so the ring can trigger in the same update.
    if (self.control == 0 && self.y > 0) {
        self.motion_set(270, kSinking);
        self.control = 1;
    }
    // The trigger reaches 10 px beyond the drawn ring, and a sentry above the camera's top edge
    // does not react. With no ship in the level it keeps sinking.
    if (self.control == 1)
        if (Entity* ship = w.first<PLAYER>())
            if (eng::point_distance(self.x, self.y, ship->x, ship->y) < self.diametro + 10 && self.y > w.camera.y)
                self.control = 2;
    return false;
}

void script_ENEMIGO_C_Colision_Disparo(EnemigoC& self, Entity& bullet) {
    // The standard bullet hit with a longer flash: the update counts it down too.
    script_COLISION_CONTRA_DISPARO(self, bullet);
    self.colision = 5;
}

void enemigo_c_ram(EnemigoC& self, Entity& ship) {
    if (self.control >= 4) return;
    script_COLISION_CONTRA_PLAYER(self, ship);
    // 4 is above every death_threshold in the table, so with vida at 0 the next shared update
    // takes the death branch, even for a turret that had raised its vida to 999999.
    self.control = 4;
    self.vida = 0;
}

// --- The sentry -----------------------------------------------------------------------------

void EnemigoC::create() { script_ENEMIGO_C_Create(*this); }

void EnemigoC::step() {
    if (script_GAME_OVER(*this)) return;
    if (script_ENEMIGO_C_Step(*this)) return;
    attack();
}

void EnemigoC::collision(Entity& other) {
    if (other.is<PLAYER_DISPARO>())
        script_ENEMIGO_C_Colision_Disparo(*this, other);
    else if (other.is<PLAYER>())
        enemigo_c_ram(*this, other);
}

void EnemigoC::shoot(double px, double py, int at_depth) {
    World& w = world();
    switch (variant.variant) {
        case 1: w.create<ENEMIGO_C_01_Disparo>(px, py, at_depth); break;
        case 3: w.create<ENEMIGO_C_03_Disparo>(px, py, at_depth); break;
        case 4: w.create<ENEMIGO_C_04_Disparo>(px, py, at_depth); break;
        case 5: w.create<ENEMIGO_C_05_Disparo>(px, py, at_depth); break;
        default: break;  // the shockwave shoots nothing
    }
}

EnemigoC* create_enemigo_c(World& w, int variant, double x, double y, int depth) {
    switch (enemigo_c_variant(variant).variant) {
        case 1: return w.create<ENEMIGO_C_01>(x, y, depth);
        case 2: return w.create<ENEMIGO_C_02>(x, y, depth);
        case 3: return w.create<ENEMIGO_C_03>(x, y, depth);
        case 4: return w.create<ENEMIGO_C_04>(x, y, depth);
        default: return w.create<ENEMIGO_C_05>(x, y, depth);
    }
}

void EnemigoC::shoot_along(double angle, double dist) {
    // Has to be set before shoot(), because the mine's shot reads it back from the sentry in its
    // create(). y grows downward, hence the minus: angle 90 and dist 25 give a point 25 px above
    // the centre.
    disparo_angulo = angle;
    shoot(x + dist * eng::dcos(angle), y - dist * eng::dsin(angle), depth);
}

EnemyLayer EnemigoC::body(double frame, double angle) const {
    return {sprite_index, frame, x, y, 1, 1, angle, eng::c_white, 1};
}

EnemyLayer EnemigoC::pod(double frame, double dist, double dir, double angle) const {
    return {&spr("spr_ENEMIGO_C_Disparo"), frame, x + dist * eng::dcos(dir), y - dist * eng::dsin(dir), 1, 1,
            angle, eng::rgb(game(world()).state.draw_set_color), 1};
}

void EnemigoC::animate() {
    index += variant.index_step;
    enemy_hit_flash_count(*this);
}

namespace {
void circle_at_ring_alpha(const Entity& self, double r, eng::Rgb color, bool outline) {
    eng::Draw& d = self.world().draw();
    // The alpha belongs to the shared Draw object, so it is put back for whatever draws next.
    const double keep = d.alpha();
    d.set_alpha(kRingAlpha);
    d.circle_colour(self.x, self.y, r, color, color, outline);
    d.set_alpha(keep);
}
}  // namespace

void EnemigoC::draw_ring() const { circle_at_ring_alpha(*this, diametro, eng::rgb(0x00FF00), true); }

void EnemigoC::draw_disc(double r) const { circle_at_ring_alpha(*this, r, eng::rgb(game(world()).state.draw_set_color), false); }

void EnemigoC::draw_body(const EnemyLayer& layer) const {
    const std::span<const EnemyLayer> layers(&layer, 1);
    enemy_draw_layers(*this, layers);
    enemy_hit_flash(*this, layers);
}

void EnemigoC::vars(eng::Vars& v) const {
    Fighter::vars(v);
    v("control", control);
    v("diametro", diametro);
    v("diametro_MAX", diametro_MAX);
    v("diametro_COLISION", diametro_COLISION);
    v("rand1", rand1);
    v("distance", distance);
    v("index", index);
    v("disparo_angulo", disparo_angulo);
    v("angulo", angulo);
}

// --- The shots ------------------------------------------------------------------------------

void EnemigoCShot::begin() {
    sprite_index = &spr("spr_ENEMIGO_C_Disparo");
    collide_with<PLAYER>();
}

bool EnemigoCShot::take_angle_from(const EnemigoC* sentry) {
    // Direction and angle stay untouched here; the mine's shot destroys itself on false.
    if (!sentry) return false;
    set_direction(sentry->disparo_angulo);
    image_angle = sentry->disparo_angulo;
    return true;
}

void EnemigoCShot::step() {
    script_ENEMIGOS_DISPAROS_Step(*this);
    // Turns the picture alone and leaves the flight direction as it is; a full turn takes 24
    // frames.
    image_angle += Angle_CNT == 0 ? 15 : -15;
}

void EnemigoCShot::collision(Entity& ship) { script_COLISION_CONTRA_PLAYER(*this, ship); }

// --- The wave -------------------------------------------------------------------------------

void ENEMIGO_C_GENERADOR::create() {
    control = 0;
    CNT = 5;
    set_timer(kRelease, 1);
    CNT_Ronda = enemigo_c_round_variant(game(world()).state.ronda);
    // Uses the unfolded round: round 55 brings variant 1 again, but 3.0 seconds apart.
    a = enemigo_c_wave_spacing(game(world()).state.ronda);
}

void ENEMIGO_C_GENERADOR::timer(int i) {
    World& w = world();
    if (i == kRelease) {
        control += 1;
        // Counted before the test, so firings 1 to 4 release a sentry and the fifth ends the wave.
        // In round 12, with a = 4.6, sentries come 1, 5.6, 10.2 and 14.8 seconds after creation,
        // and the fifth firing at 19.4.
        if (control < CNT) {
            const double x0 = double(w.rng().irandom_range(150, long(w.room_width()) - 150));
            create_enemigo_c(w, int(CNT_Ronda), x0, -100, -500);
            set_timer(kRelease, a);
        } else {
            set_timer(kEnd, 0.25);
        }
    } else if (i == kEnd) {
        destroy();
    }
}

void ENEMIGO_C_GENERADOR::vars(eng::Vars& v) const {
    v("control", control);
    v("CNT", CNT);
    v("CNT_Ronda", CNT_Ronda);
    v("a", a);
}
