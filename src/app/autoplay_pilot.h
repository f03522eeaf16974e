// The autoplay bot's pilot: what it sees of the level and where it steers the ship. Each frame
// it samples target points for the ship, predicts for each where the ship and every shot and
// enemy will be over the next frames, and takes the target whose path is safest, with a little
// credit for lining up under enemies (the ship fires straight up by itself) and for coins.
#pragma once
#include <vector>

#include "engine/world.h"

namespace autoplay {

// Something that costs the ship a health on contact: its collision box (centre and half
// sizes) and its velocity, in room pixels and pixels a frame. `spread` is how many pixels a
// frame its path may stray from a straight line (bodies steer and speed up, shots do not).
struct Threat {
    double x, y, hw, hh, vx, vy;
    double spread;
};
// A sentry's trigger ring: its attack starts once the ship comes within r of its centre.
struct Ring {
    double x, y, vy, r;
    double cost;  // what setting it off is worth avoiding
};
// A shockwave: a circle around (x, y) whose radius, `radius` now, grows 15 px a frame (a
// negative radius is the wait before it starts), and hits the ship once it reaches the point
// 100 px above the ship, while the radius is at most `reach`.
struct Shockwave {
    double x, y, radius, reach;
};
// An enemy worth shooting, or a coin worth fetching: where it is and where it goes.
struct Mark {
    double x, y, vx, vy;
};

// The level as the pilot sees it, in room pixels.
struct LevelView {
    double ship_x = 0, ship_y = 0;
    // The ship's collision box: centre offset from the ship, half sizes.
    double box_dx = 0, box_dy = 0, box_hw = 22, box_hh = 27;
    // Where a target may lie: inside the screen as the camera stands, and where the ship goes.
    double left = 30, right = 690, top = 250, bottom = 1160;
    double room_w = 900;
    double bullet_speed = 40;
    double volley_half_width = 0;  // half the width of the ship's volley
    double magnet = 40;            // how close a coin must come to be pulled in
    std::vector<Threat> threats;
    std::vector<Ring> rings;
    std::vector<Shockwave> waves;
    std::vector<Mark> enemies;  // above the ship, in reach of its bullets
    std::vector<Mark> coins;    // not yet pulled in
};

// Reads the level; false when there is no ship to steer.
bool look(const eng::World& w, LevelView& out);
// All the level shows the pilot, by what each kind says it is (its traits), before look() keeps
// only what can come near the ship within the horizon; false when there is no ship.
bool see(const eng::World& w, LevelView& out);

// Frames ahead that the pilot looks.
inline constexpr int kHorizon = 24;

// Where the ship will be after each of the next kHorizon frames with the finger held so that
// the ship heads for the target (tx, ty): it covers a third of the way each frame, at most
// 120 px, inside the room's sides.
void ship_path(const LevelView& v, double tx, double ty, double (&px)[kHorizon], double (&py)[kHorizon]);

// How dangerous heading for a target is: large for a predicted hit (larger the sooner), a
// little for passing close, for setting off a sentry, for waiting inside a shockwave's reach.
double danger(const LevelView& v, double tx, double ty);
// How worthwhile a target is: under enemies, near coins, low on the screen and near the middle.
double appeal(const LevelView& v, double tx, double ty);

struct Plan {
    double x, y;  // the ship's target; the finger goes 100 px below it
    double score;
};
// The best target among a grid over the screen, points around the ship and the last target.
Plan choose(const LevelView& v, double last_x, double last_y);

}  // namespace autoplay
