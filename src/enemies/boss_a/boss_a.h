// The boss: a large winged craft that comes after every two waves, drops to the upper part of
// the level, circles on a path and fires aimed fans of shots. Bosses grow in rank within one
// level (global.NIVEL_BOSS counts them): the rank picks the body, the extra health, the path
// and the fan; the ship picks the health base; the round sets the fire interval and the path
// speed.
#pragma once
#include <vector>

#include "core/game.h"
#include "level/fighter.h"
#include "level/hits.h"

// A rank of the boss, 1 to 9.
struct BossARank {
    int n;
    const char* body;           // spr_cuerpo
    double health_bonus;        // added to the ship's health base
    const char* path;           // flown relative to the arrival point, over and over
    std::vector<int> fan;       // offsets of the fan's shots in units of separacion, in order
    int either = 0;             // then one more shot at -either or +either, drawn at each firing
};
// The rank of the n-th boss of the level: n above 9 keeps the ninth.
const BossARank& boss_a_rank(double NIVEL_BOSS);
// The health base that the flown ship gives a boss, with shot power P.
double boss_a_health_base(double player, double P);
// vida at creation.
double boss_a_vida(double player, double P, const BossARank& rank, double ronda);
// The body's tint for the n-th boss: seven tints in a cycle.
eng::Rgb boss_a_tint(double NIVEL_BOSS);
// Seconds between fans in a round.
double boss_a_fire_interval(double ronda);
// Speed on the path in a round.
double boss_a_path_speed(double ronda);

struct BOSS_A : Fighter {
    static constexpr const char* Kind = "BOSS_A";
    static constexpr unsigned Traits = traits::kBody;
    enum Timer { kFire = 0, kDrain = 2 };
    double control = 0;  // 0 descending, 1 arrived, 2 on its path
    const eng::Sprite* spr_cuerpo = nullptr;
    const eng::Sprite* spr_alas = nullptr;  // one wing, drawn again mirrored
    double separacion = 2.5;                // the fan's spacing in degrees
    double Angulo = 0;                      // the current fan's aim
    double Boss_Direction_Disparo = 0;      // the direction of the shot being made
    double vlc = 0;                         // path speed
    double spr_index = 0;                   // wings' and body's frame, advanced every animate()

    void create() override;
    void timer(int i) override;
    void step() override;
    void collision(Entity& other) override;
    void animate() override;
    void draw() const override;
    void vars(eng::Vars& v) const override;

private:
    const BossARank* rank_ = nullptr;  // its rank, from the boss count when it was made
    void fire();
    void shoot(double k);
};

// The boss's shot: swells from nothing while it spins along the direction its boss gave it.
struct BOSS_A_Disparo : EnemyShot {
    static constexpr const char* Kind = "BOSS_A_Disparo";
    static constexpr unsigned Traits = traits::kStraightShot;
    void create() override;
    void step() override;
    void collision(Entity& ship) override;
};
