// Enemy B: a squadron of five that sweeps in from above along one shared entry path, settles
// into a looping round path and drops volleys of the level's hazard shot until every member is
// dead. Its body is two copies of one sprite turning against each other under a head layer; it
// carries a health bar, is drained by the flown ship, and never leaves the level by itself.
// ENEMIGO_B_GENERADOR makes the squadron and holds the level's wave slot until it is gone.
#pragma once
#include <string>
#include <utility>
#include <vector>

#include "core/game.h"
#include "level/fighter.h"
#include "level/nivel_disparo.h"

// A variant of enemy B (CNT_Ronda 1 to 5), drawn at creation from the round's range
// (enemy_variant_by_round).
struct EnemigoBVariant {
    int CNT_Ronda;
    const char* head;  // the head layer's sprite
    double base;       // vida = base * (ronda + 1) / 5
};
const EnemigoBVariant& enemigo_b_variant(double CNT_Ronda);
// Health at creation of a variant in a round.
double enemigo_b_vida(double CNT_Ronda, double ronda);
// The volley of a variant, as offsets from the enemy: the level's hazard chevron of as many
// shots as the variant's number.
const std::vector<std::pair<int, int>>& enemigo_b_volley(double CNT_Ronda);
// The entry paths 1 to 5, and the round path a round flies: (ronda mod 6) + 1.
std::string enemigo_b_entry_path(double Path_Create);
int enemigo_b_round_path_number(double ronda);
std::string enemigo_b_round_path(double ronda);

// Path speeds, in pixels per frame.
inline constexpr double kEnemigoBEntrySpeed = 30;
inline constexpr double kEnemigoBRoundSpeed = 3;

struct ENEMIGO_B : Fighter {
    static constexpr const char* Kind = "ENEMIGO_B";
    static constexpr unsigned Traits = traits::kBody;
    enum Timer { kFire = 0, kDrain = 1 };
    // The stages of control: start the entry path, fly it, entry done, choose the round path,
    // fly the round path.
    static constexpr double kStartEntry = 0, kEntry = 1, kEntryDone = 2, kChooseRound = 3, kRound = 4;
    double control = kStartEntry;
    double Path_Create = 1;  // the entry path, 1 to 5
    double CNT_Ronda = 1;
    const eng::Sprite* spr_sprite = nullptr;  // the variant's head layer
    double spr_index = 0;                     // the head layer's frame, advanced every animate()
    double ENEMIGO_B_Angle_1 = 0;             // the two body copies' angles
    double ENEMIGO_B_Angle_2 = 0;

    void create() override;
    void timer(int i) override;
    void step() override;
    void collision(Entity& other) override;
    void animate() override;
    void draw() const override;
    void vars(eng::Vars& v) const override;
};

// Makes the squadron one second after it is made, in one row on one entry path, then checks
// four times a second, from two seconds after it was made, whether any member is left, and
// goes away once none is.
struct ENEMIGO_B_GENERADOR : Entity {
    static constexpr const char* Kind = "ENEMIGO_B_GENERADOR";
    enum Timer { kRelease = 0, kPoll = 1 };
    double Path_Create = 1;  // the squadron's entry path, 1 to 5

    void create() override;
    void timer(int i) override;
    void vars(eng::Vars& v) const override;
};

// Enemy B's own shot: the level's hazard under the shot's own name. Enemy B's volleys use the
// hazard itself; nothing in the game makes this one.
struct ENEMIGO_B_DISPARO : NIVEL_Disparo {
    static constexpr const char* Kind = "ENEMIGO_B_DISPARO";
    static constexpr unsigned Traits = traits::kStraightShot;
};
