// The player's ship: flies in from below, then follows the finger, banks, fires by itself,
// trails exhaust, shows the magnet ring and the shield; the camera follows it sideways.
#pragma once
#include "core/game.h"
#include "engine/particles.h"

// Depth of the exhaust particles: just behind the ships.
inline constexpr int kExhaustDepth = -4990;

// The exhaust emitter that a ship (or the ship screen's preview) owns.
struct PlayerExhaust {
    eng::PartType type;
};
void script_PLAYER_Particulas_Create(Entity& self, PlayerExhaust& exhaust);
// The downward square trail the ship's exhaust and its bullets share: speed 2 to 3 growing by
// 0.1 with a little wiggle, heading 260 to 290 degrees.
eng::PartType player_trail_type(const Entity& self, double size_max, double size_incr, int life_min,
                                int life_max, eng::Rgb color);
void script_PLAYER_Particulas_Step(Entity& self, PlayerExhaust& exhaust);

// The magnet ring (radius 40 + 20 x shop_iman, white, at ring_alpha) and, while shields are
// held, the two counter-rotating shields at Angle_Shield with their disc and rim: the ship in
// play and the ship screen's preview draw it under themselves.
void script_PLAYER_Draw_Aura(const Entity& self, double ring_alpha, double Angle_Shield, double shield_frame);
// The shields' turn, in the animate() of whoever draws the aura: while shields are held,
// Angle_Shield grows 2.5 degrees a frame.
void script_PLAYER_Animate_Aura(const GameState& g, double& Angle_Shield);

// The level sprite of a ship number.
const char* player_sprite_name(double player);

struct PLAYER : Entity {
    static constexpr const char* Kind = "PLAYER";
    enum Timer { kFire = 0 };
    double control = 0;  // 0 flying in, 1 steering
    double colision = 0;  // hit-flash frames left, counted down in animate()
    bool flash = false;   // the hit flash shows in this frame's draw
    double spr_index = 0;
    double Angle_Shield = 0;
    double velocidad = 0;
    std::string last_hit_by;  // kind of the last thing that cost the ship a health
    PlayerExhaust exhaust;

    void create() override;
    void timer(int i) override;
    void step() override;
    void animate() override;
    void draw() const override;
    void vars(eng::Vars& v) const override;

private:
    void fly_in();
    void steer();
    void follow_camera();
    void die();
};

// A half-size wing-man that flies 100 px to one side of the ship and fires single bullets.
struct PLAYER_CLON : Entity {
    static constexpr const char* Kind = "PLAYER_CLON";
    enum Timer { kFire = 0 };
    double xx = 100;
    void create() override;
    void timer(int i) override;
    void step() override;
    void vars(eng::Vars& v) const override;
};

// The camera's left edge after one frame of following a ship at x on a screen W wide.
double camera_follow(double L, double x, double W);

// The player gives the run up (QUIT RUN of the pause menu): the ship has no hits left, so its
// next step loses it exactly as a shot would, and the run ends as every loss does.
void quit_run(World& w);
