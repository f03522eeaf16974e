// The C family: five kinds of slowly spinning sentry that sink into the level inside a green
// trigger ring. When the ship comes inside the ring the sentry stops, makes its attack (a
// radial burst, a shockwave, aimed shots, a fountain of curving shots or a rotating cross of
// shots) and blows itself up; shooting one down during its approach sets the attack off at
// once. A C wave is four sentries of one variant from ENEMIGO_C_GENERADOR; the level director
// also sends single sentries.
#pragma once
#include <span>

#include "core/game.h"
#include "enemies/enemy_common.h"
#include "level/hits.h"

// A variant of the family.
struct EnemigoCVariant {
    int variant;             // 1 to 5
    const char* kind;        // the sentry's kind
    const char* body;        // its body sprite
    double diametro_base;    // trigger radius at creation: base + 2.5 x ronda, at most the cap
    double diametro_cap;
    double death_threshold;  // with vida below 1 it dies only while control is above this
    const char* shot;        // its shot kind; none for the shockwave
    double index_step;       // what index grows by every frame (the layers it animates itself)
};
// The table by variant number (1 to 5).
const EnemigoCVariant& enemigo_c_variant(int variant);
// The kind name of a variant (1 to 5).
const char* enemigo_c_kind(int variant);
// Makes a sentry of a variant (1 to 5, as enemigo_c_variant reads it), as its own type.
struct EnemigoC;
EnemigoC* create_enemigo_c(World& w, int variant, double x, double y, int depth);
// The trigger radius that a sentry of the variant gets in a round.
double enemigo_c_diametro(const EnemigoCVariant& v, double ronda);
// The variant (1 to 5) of a round: bands of ten rounds, starting over every 50 rounds.
int enemigo_c_round_variant(double ronda);
// Seconds between the sentries of a C wave; by the round as it is, not folded.
double enemigo_c_wave_spacing(double ronda);
// Shots in variant 1's burst.
int enemigo_c_01_burst_size(double ronda);
// Seconds between variant 3's aimed shots.
double enemigo_c_03_period(double ronda);
// Shots in variant 4's fountain.
int enemigo_c_04_fountain_size(double ronda);

// What every sentry of the family carries, and the update they share.
struct EnemigoC : Fighter {
    enum Timer { kAttack = 0 };
    const EnemigoCVariant& variant;
    double control = 0;            // stage: 0 above the level, 1 sinking, 2 and up attacking
    double diametro = 0;           // trigger radius, the green ring's
    double diametro_MAX = 0;       // diametro at creation
    double diametro_COLISION = 0;  // the shockwave's radius (variant 2)
    double rand1 = 1;              // spin: 1 turns +1 degree a frame, 2 turns -1
    double distance = 0;           // the pods' distance from the centre, and the shots'
    double index = 0;              // frame of the layers the variant animates itself
    double disparo_angulo = 0;     // direction of the shot being made
    double angulo = 0;             // base direction of a burst or a cross

    explicit EnemigoC(int v) : variant(enemigo_c_variant(v)) {}
    void create() override;
    // The end of the run, the shared update, then the variant's attack stages.
    void step() override;
    void collision(Entity& other) override;
    // index grows by the variant's step, then the hit flash's count.
    void animate() override;
    void vars(eng::Vars& v) const override;

protected:
    // The variant's stages 2 and up, after the shared update.
    virtual void attack() = 0;
    // The variant's shot, at a point and depth.
    void shoot(double px, double py, int at_depth);
    // The variant's shot `dist` px out along `angle`, which it reads from disparo_angulo.
    void shoot_along(double angle, double dist);
    // Layers: the body at a frame and angle, untinted; a pod at `dist` px along `dir`, turned
    // to `angle`, in the accent colour.
    EnemyLayer body(double frame, double angle) const;
    EnemyLayer pod(double frame, double dist, double dir, double angle) const;
    // The green trigger ring, and a disc in the accent colour, both at opacity 0.75.
    void draw_ring() const;
    void draw_disc(double r) const;
    // The body drawn, then the hit flash over it.
    void draw_body(const EnemyLayer& layer) const;
};

// The shared creation, first in every variant's creation.
void script_ENEMIGO_C_Create(EnemigoC& self);
// The shared update, right after the end-of-run check; true when the sentry was removed.
bool script_ENEMIGO_C_Step(EnemigoC& self);
// A player bullet touching a sentry.
void script_ENEMIGO_C_Colision_Disparo(EnemigoC& self, Entity& bullet);
// The ship touching a sentry: a ram while control is below 4, after which it never rams again.
void enemigo_c_ram(EnemigoC& self, Entity& ship);

// The mine: grows its arms, then one radial burst, one shot straight at the ship.
struct ENEMIGO_C_01 : EnemigoC {
    static constexpr const char* Kind = "ENEMIGO_C_01";
    static constexpr unsigned Traits = traits::kSentryBody;
    ENEMIGO_C_01() : EnemigoC(1) {}
    void timer(int i) override;
    void draw() const override;

protected:
    void attack() override;
};

// The shockwave: its ring collapses, then a wave spreads that hits the ship once.
struct ENEMIGO_C_02 : EnemigoC {
    static constexpr const char* Kind = "ENEMIGO_C_02";
    static constexpr unsigned Traits = traits::kSentryBody;
    ENEMIGO_C_02() : EnemigoC(2) {}
    void draw() const override;

protected:
    void attack() override;
};

// The turret: aimed single shots while its ring shrinks; it cannot be shot down meanwhile.
struct ENEMIGO_C_03 : EnemigoC {
    static constexpr const char* Kind = "ENEMIGO_C_03";
    static constexpr unsigned Traits = traits::kSentryBody;
    ENEMIGO_C_03() : EnemigoC(3) {}
    void timer(int i) override;
    void draw() const override;

protected:
    void attack() override;
};

// The fountain: grows its arm, then one fountain of shots that rise and arc over.
struct ENEMIGO_C_04 : EnemigoC {
    static constexpr const char* Kind = "ENEMIGO_C_04";
    static constexpr unsigned Traits = traits::kSentryBody;
    ENEMIGO_C_04() : EnemigoC(4) {}
    void draw() const override;

protected:
    void attack() override;
};

// The rotating cross: crosses of four shots while its ring shrinks; it cannot be shot down
// meanwhile.
struct ENEMIGO_C_05 : EnemigoC {
    static constexpr const char* Kind = "ENEMIGO_C_05";
    static constexpr unsigned Traits = traits::kSentryBody;
    ENEMIGO_C_05() : EnemigoC(5) {}
    void timer(int i) override;
    void draw() const override;

protected:
    void attack() override;
};

// What the family's shots share: the pod sprite, the common enemy-shot behaviour, a spin of
// 15 degrees a frame in the shot's sense, and a hit on the ship when they touch it.
struct EnemigoCShot : EnemyShot {
    void step() override;
    void collision(Entity& ship) override;

protected:
    // First in the shot's creation.
    void begin();
    // Takes the nearest sentry's disparo_angulo as direction and drawing angle; false when
    // there is no sentry of that kind.
    template <class Sentry>
    bool take_angle_of() {
        return take_angle_from(world().nearest<Sentry>(x, y));
    }
    bool take_angle_from(const EnemigoC* sentry);
};

struct ENEMIGO_C_01_Disparo : EnemigoCShot {
    static constexpr const char* Kind = "ENEMIGO_C_01_Disparo";
    static constexpr unsigned Traits = traits::kStraightShot;
    void create() override;
};

struct ENEMIGO_C_03_Disparo : EnemigoCShot {
    static constexpr const char* Kind = "ENEMIGO_C_03_Disparo";
    static constexpr unsigned Traits = traits::kStraightShot;
    void create() override;
};

// Rises in an upward fan, arcs over to its side at its turn rate, then falls, still turning
// slowly the same way.
struct ENEMIGO_C_04_Disparo : EnemigoCShot {
    static constexpr const char* Kind = "ENEMIGO_C_04_Disparo";
    static constexpr unsigned Traits = traits::kCurvingShot;
    double turn_rate = 0;   // degrees a frame; 0.25 once it falls
    double turn_sense = 1;  // 1 counter-clockwise (arcs over to the left), -1 clockwise
    void create() override;
    void step() override;
    void vars(eng::Vars& v) const override;
};

struct ENEMIGO_C_05_Disparo : EnemigoCShot {
    static constexpr const char* Kind = "ENEMIGO_C_05_Disparo";
    static constexpr unsigned Traits = traits::kStraightShot;
    void create() override;
};

// Releases a wave of four sentries of the round's variant, then goes away; while it exists
// the level director starts no other wave and sends no single sentry.
struct ENEMIGO_C_GENERADOR : Entity {
    static constexpr const char* Kind = "ENEMIGO_C_GENERADOR";
    enum Timer { kRelease = 0, kEnd = 1 };
    double control = 0;    // timer firings so far
    double CNT = 5;        // firings in all; the last releases nothing
    double CNT_Ronda = 1;  // the wave's variant
    double a = 5;          // seconds between sentries

    void create() override;
    void timer(int i) override;
    void vars(eng::Vars& v) const override;
};
