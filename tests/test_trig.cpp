// The game's trigonometry (engine/trig.h) gives the bits the browser's build gives: the digests
// of its results over the game's kind of arguments (tests/trig/trig_cases.h) are the ones that
// the browser's C library computes in WebAssembly (Trig.browser_build_agrees recomputes them
// there), it stays within a unit in the last place of this machine's C library, and it keeps
// the C standard's answers at zeros, infinities and NaN.
#include <gtest/gtest.h>

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <string>

#include "engine/trig.h"
#include "trig/trig_cases.h"

namespace {

using trig_cases::kInf;
using trig_cases::kNaN;

std::string hex(uint64_t v) {
    char s[24];
    std::snprintf(s, sizeof s, "%016" PRIx64, v);
    return s;
}

// What the browser's build computes over trig_cases' arguments (its C library's sin, cos,
// atan2 and hypot, in WebAssembly under Node: tests/trig/browser_digest.sh prints them).
struct Expected {
    const char* name;
    uint64_t digest;
};
constexpr Expected kBrowserRadians[] = {
    {"sin", 0x2e492ffae06204efULL},
    {"cos", 0x7167cd1bbf7efaa9ULL},
    {"atan2", 0x710675883fe01375ULL},
    {"hypot", 0x181b141e7c8576adULL},
};

TEST(Trig, GivesTheBrowsersBitsOnEveryArgument) {
    const auto got = trig_cases::radian_digests(eng::trig::sin, eng::trig::cos, eng::trig::atan2, eng::trig::hypot);
    ASSERT_EQ(got.size(), std::size(kBrowserRadians));
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].name, kBrowserRadians[i].name);
        EXPECT_EQ(hex(got[i].digest), hex(kBrowserRadians[i].digest)) << got[i].name << " gives other bits";
    }
}

// Units in the last place between two results (0 when both are NaN; the most when only one is).
uint64_t ulps(double a, double b) {
    if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b) ? 0 : UINT64_MAX;
    const auto key = [](double v) {
        const uint64_t bits = trig_cases::result_bits(v);
        const int64_t mag = int64_t(bits & 0x7fffffffffffffffULL);
        return bits >> 63 ? -mag : mag;
    };
    const int64_t ka = key(a), kb = key(b);
    return ka > kb ? uint64_t(ka - kb) : uint64_t(kb - ka);
}

// The port is the algorithm, not a table of its digests: over the same arguments it stays
// within a unit in the last place of this machine's C library (itself within one of the truth).
TEST(Trig, WithinOneUnitOfTheCLibrary) {
    struct Worst {
        uint64_t ulps = 0;
        double a = 0, b = 0;
    };
    const auto report = [](const char* name, const Worst& w) {
        EXPECT_LE(w.ulps, 1u) << name << "(" << w.a << ", " << w.b << ") is " << w.ulps << " units away";
    };
    Worst s, c, a, h;
    for (double x : trig_cases::angles()) {
        if (const uint64_t u = ulps(eng::trig::sin(x), std::sin(x)); u > s.ulps) s = {u, x, 0};
        if (const uint64_t u = ulps(eng::trig::cos(x), std::cos(x)); u > c.ulps) c = {u, x, 0};
    }
    const auto axis = trig_cases::grid();
    for (double y : axis)
        for (double x : axis) {
            if (const uint64_t u = ulps(eng::trig::atan2(y, x), std::atan2(y, x)); u > a.ulps) a = {u, y, x};
            if (const uint64_t u = ulps(eng::trig::hypot(y, x), std::hypot(y, x)); u > h.ulps) h = {u, y, x};
        }
    report("sin", s);
    report("cos", c);
    report("atan2", a);
    report("hypot", h);
}

// Where the C standard names the answer, to the sign of a zero: the game's direction of a
// standing shot or of two entities on one spot rests on these.
TEST(Trig, StandardAnswersAtZerosInfinitiesAndNaN) {
    struct Case {
        const char* what;
        double got, want;
    };
    const double pi = M_PI;
    const Case cases[] = {
        {"sin(+0)", eng::trig::sin(0.0), 0.0},
        {"sin(-0)", eng::trig::sin(-0.0), -0.0},
        {"sin(tiny)", eng::trig::sin(5e-324), 5e-324},
        {"cos(-0)", eng::trig::cos(-0.0), 1.0},
        {"sin(inf)", eng::trig::sin(kInf), kNaN},
        {"cos(-inf)", eng::trig::cos(-kInf), kNaN},
        {"sin(NaN)", eng::trig::sin(kNaN), kNaN},
        {"atan2(+0, +0)", eng::trig::atan2(0.0, 0.0), 0.0},
        {"atan2(-0, +0)", eng::trig::atan2(-0.0, 0.0), -0.0},
        {"atan2(+0, -0)", eng::trig::atan2(0.0, -0.0), pi},
        {"atan2(-0, -0)", eng::trig::atan2(-0.0, -0.0), -pi},
        {"atan2(+0, -1)", eng::trig::atan2(0.0, -1.0), pi},
        {"atan2(-0, -1)", eng::trig::atan2(-0.0, -1.0), -pi},
        {"atan2(1, +0)", eng::trig::atan2(1.0, 0.0), pi / 2},
        {"atan2(-1, -0)", eng::trig::atan2(-1.0, -0.0), -pi / 2},
        {"atan2(1, inf)", eng::trig::atan2(1.0, kInf), 0.0},
        {"atan2(-1, inf)", eng::trig::atan2(-1.0, kInf), -0.0},
        {"atan2(1, -inf)", eng::trig::atan2(1.0, -kInf), pi},
        {"atan2(inf, inf)", eng::trig::atan2(kInf, kInf), pi / 4},
        {"atan2(-inf, -inf)", eng::trig::atan2(-kInf, -kInf), -3 * pi / 4},
        {"atan2(NaN, 1)", eng::trig::atan2(kNaN, 1.0), kNaN},
        {"atan2(1, NaN)", eng::trig::atan2(1.0, kNaN), kNaN},
        {"atan2(1, 1)", eng::trig::atan2(1.0, 1.0), pi / 4},
        {"hypot(3, -4)", eng::trig::hypot(3.0, -4.0), 5.0},
        {"hypot(-0, 0)", eng::trig::hypot(-0.0, 0.0), 0.0},
        {"hypot(inf, NaN)", eng::trig::hypot(kInf, kNaN), kInf},
        {"hypot(NaN, -inf)", eng::trig::hypot(kNaN, -kInf), kInf},
        {"hypot(NaN, 1)", eng::trig::hypot(kNaN, 1.0), kNaN},
        {"hypot(max, max)", eng::trig::hypot(DBL_MAX, DBL_MAX), kInf},
        {"hypot(1e300, 1e300)", eng::trig::hypot(1e300, 1e300), 1.4142135623730952e300},
        {"hypot(3e-320, 4e-320)", eng::trig::hypot(3e-320, 4e-320), 5e-320},
    };
    for (const Case& c : cases)
        EXPECT_EQ(hex(trig_cases::result_bits(c.got)), hex(trig_cases::result_bits(c.want))) << c.what << " is " << c.got;
}

}  // namespace
