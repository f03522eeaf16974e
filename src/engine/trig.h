// The game's trigonometry: the same bits on every build.
//
// A run is chaotic: a sine that differs in its last bit moves a shot by a hair, the hair decides
// a hit some seconds later and from there the run is another. The C libraries the game is built
// against (the desktop's, the browser's) round the last bit of sin, cos, atan2 and hypot each
// their own way, so a run recorded in one would not replay in the other. The game's logic calls
// these instead: one port of the classic freely redistributable algorithms, compiled from the
// same source, in plain IEEE double arithmetic (no fused multiply-add, no extended precision),
// so every build and every machine gets the same result for the same argument.
//
// sqrt, floor, fmod and + - * / need nothing of the kind: IEEE rounds them exactly, and every
// build agrees on them already. Drawing that changes no state may keep the C library's.
#pragma once

namespace eng {

namespace trig {
// Radians. Accurate to within one unit in the last place; NaN and the infinities give NaN.
double sin(double x);
double cos(double x);
// The angle of (x, y) in radians, in [-pi, pi], with the C standard's signs for zeros and
// infinities.
double atan2(double y, double x);
// sqrt(x*x + y*y) without overflow or underflow on the way.
double hypot(double x, double y);
}  // namespace trig

// The game's angles, in degrees (counter-clockwise from +x, y growing downward on the screen).
// Exact sine and cosine of degrees at the quarter turns, so axis-aligned motion never drifts.
double dsin(double deg);
double dcos(double deg);
double point_direction(double x1, double y1, double x2, double y2);
double point_distance(double x1, double y1, double x2, double y2);

}  // namespace eng
