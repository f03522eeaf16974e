// Enemy A: a tinted body under a head layer that dives from the top of the level in surges,
// the later variants homing on the ship before they commit. It does not shoot; it hurts the
// ship only by ramming it. It comes in waves of five from ENEMIGO_A_GENERADOR and singly from
// the level director.
#pragma once
#include "core/game.h"
#include "level/fighter.h"

// A variant of enemy A, chosen by the round counter when the enemy is made.
struct EnemigoAVariant {
    int CNT_Ronda;
    const char* head;        // the head layer's sprite
    double tint;             // the body's colour, 0xRRGGBB
    double vida_base;        // vida = vida_base + vida_per_round * ronda
    double vida_per_round;
    bool aims_at_start;      // heads for the ship when made
    double aims_while_above; // re-aims at the ship while its y is less than this (0: never)
};
const EnemigoAVariant& enemigo_a_variant(double ronda);
// The same table by variant number (1 to 5).
const EnemigoAVariant& enemigo_a_variant_by_number(double CNT_Ronda);

// The body's animation speed, in frames of its sprite per game frame: a surge lasts while the
// body animates through frames 0 to 9.
inline constexpr double kEnemigoABodySpeed = 0.5;

struct ENEMIGO_A : Fighter {
    static constexpr const char* Kind = "ENEMIGO_A";
    static constexpr unsigned Traits = traits::kBody;
    double CNT_Ronda = 1;
    const eng::Sprite* spr_sprite = nullptr;  // the variant's head layer
    double spr_index = 0;                     // the head layer's frame, advanced every animate()

    void create() override;
    void step() override;
    void collision(Entity& other) override;
    void animate() override;
    void draw() const override;
    void vars(eng::Vars& v) const override;

private:
    void re_aim();
    void pulse();
};

// Releases a wave of five enemies A, two seconds apart, then goes away; while it exists the
// level director starts no other wave.
struct ENEMIGO_A_GENERADOR : Entity {
    static constexpr const char* Kind = "ENEMIGO_A_GENERADOR";
    enum Timer { kRelease = 0, kEnd = 1 };
    double control = 0;  // enemies released so far
    double CNT = 5;      // the wave's size

    void create() override;
    void timer(int i) override;
    void vars(eng::Vars& v) const override;
};
