// The arguments the game's trigonometry is checked on, and the digests of its results: shared by
// the native tests (tests/test_trig.cpp) and the program that computes the same digests in the
// browser's build (tests/trig/trig_digest.cpp, compiled to WebAssembly and run under Node).
// Plain C++ and the standard library only, so that both compilers build it alike.
#pragma once
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace trig_cases {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kRad = M_PI / 180.0;  // as the game turns degrees into radians

// The bits of a result, with every NaN as one: which NaN an invalid operation makes is the
// processor's choice (x86 makes a negative one, WebAssembly may make either), and a NaN in the
// game's state is a broken run whatever its bits.
inline uint64_t result_bits(double v) {
    if (std::isnan(v)) return 0x7ff8000000000000ULL;
    uint64_t b;
    std::memcpy(&b, &v, sizeof b);
    return b;
}

// 64-bit FNV-1a over the results' bits, in order.
struct Digest {
    uint64_t hash = 0xcbf29ce484222325ULL;
    void add(double v) {
        const uint64_t b = result_bits(v);
        for (int i = 0; i < 8; ++i) {
            hash ^= (b >> (8 * i)) & 0xff;
            hash *= 0x100000001b3ULL;
        }
    }
};

// Degrees -360 to 360 in steps of 0.001: what the game's motion, aim and particles turn.
inline std::vector<double> degrees() {
    std::vector<double> v;
    v.reserve(720001);
    for (int i = -360000; i <= 360000; ++i) v.push_back(i / 1000.0);
    return v;
}

// Arguments of sin and cos: the degrees above as radians, then the odd ones: zeros, the smallest
// numbers, the edges of the reductions' ranges and numbers next to multiples of pi/2 (where the
// reduction cancels), every power of two with a few mantissas up to the largest double, the
// infinities and NaN.
inline std::vector<double> angles() {
    std::vector<double> v;
    for (double d : degrees()) v.push_back(d * kRad);
    const double odd[] = {0.0, 5e-324, 2.2250738585072014e-308, 1e-300, 0x1p-27, 0x1p-26, 1e-8,
                          0.7853981633974483, 2.356194490192345, 3.9269908169872414, 5.497787143782138,
                          7.0685834705770345, 1e6, 1e9, 1e15, 1e22, 1e100, 1e300, DBL_MAX, kInf, kNaN};
    for (double x : odd)
        for (double s : {x, -x, std::nextafter(x, 0.0), std::nextafter(x, kInf)}) {
            v.push_back(s);
            v.push_back(-s);
        }
    for (int k = 1; k <= 4096; k = k < 16 ? k + 1 : k * 2) {
        const double near = k * (M_PI / 2);
        for (double s : {near, std::nextafter(near, 0.0), std::nextafter(near, kInf)}) {
            v.push_back(s);
            v.push_back(-s);
        }
    }
    const double near_limit = 0x1p20 * (M_PI / 2);  // where the medium reduction ends
    for (double s : {near_limit, std::nextafter(near_limit, 0.0), std::nextafter(near_limit, kInf)}) v.push_back(s);
    for (int e = -1074; e <= 1023; ++e)
        for (double m : {1.0, 1.0000001, 1.37, 1.9999999}) {
            const double x = std::ldexp(m, e);
            if (std::isfinite(x)) {
                v.push_back(x);
                v.push_back(-x);
            }
        }
    return v;
}

// One axis of the grid that atan2(y, x) and hypot(x, y) run over, every value against every
// other: differences of positions and speeds as the game makes them (fractions and whole pixels
// across the screen and beyond), then zeros of both signs, the smallest and largest numbers,
// the edges of atan's ranges, the infinities and NaN.
inline std::vector<double> grid() {
    std::vector<double> v;
    for (int k = -1000; k <= 1000; ++k) v.push_back(k * 0.873);
    for (int k = -100; k <= 100; ++k) v.push_back(k);
    const double odd[] = {0.0, 5e-324, 2.2250738585072014e-308, 1e-300, 1e-20, 1e-8, 0.4375, 0.6875,
                          1.1875, 2.4375, 0x1p66, 1e20, 1e150, 1e300, DBL_MAX, kInf, kNaN};
    for (double x : odd) {
        v.push_back(x);
        v.push_back(-x);
    }
    return v;
}

// One function's digest: its name and the hash of its results over its arguments.
struct Named {
    std::string name;
    uint64_t digest;
};

template <class F>
uint64_t digest_of(const std::vector<double>& args, F f) {
    Digest d;
    for (double x : args) d.add(f(x));
    return d.hash;
}

template <class F>
uint64_t digest_of_grid(const std::vector<double>& axis, F f) {
    Digest d;
    for (double a : axis)
        for (double b : axis) d.add(f(a, b));
    return d.hash;
}

// The digests of one set of functions: sin and cos over angles(), atan2(y, x) and hypot(x, y)
// over grid() x grid() (y and x each taking every value), and the game's own functions of
// degrees (dsin, dcos over degrees(); point_direction and point_distance from the middle of the
// screen to every point of the grid taken as an offset from it).
template <class Sin, class Cos, class Atan2, class Hypot>
std::vector<Named> radian_digests(Sin s, Cos c, Atan2 a, Hypot h) {
    const auto args = angles();
    const auto axis = grid();
    return {{"sin", digest_of(args, s)},
            {"cos", digest_of(args, c)},
            {"atan2", digest_of_grid(axis, a)},
            {"hypot", digest_of_grid(axis, h)}};
}

template <class DSin, class DCos, class Direction, class Distance>
std::vector<Named> degree_digests(DSin s, DCos c, Direction dir, Distance dist) {
    const auto deg = degrees();
    const auto axis = grid();
    return {{"dsin", digest_of(deg, s)},
            {"dcos", digest_of(deg, c)},
            {"point_direction", digest_of_grid(axis, [&](double x, double y) { return dir(360, 640, 360 + x, 640 + y); })},
            {"point_distance", digest_of_grid(axis, [&](double x, double y) { return dist(360, 640, 360 + x, 640 + y); })}};
}

}  // namespace trig_cases
