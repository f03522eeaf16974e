// The game's trigonometry (engine/trig.h) gives the bits the browser's build gives: the digests
// of its results over the game's kind of arguments (tests/trig/trig_cases.h) are the ones that
// the browser's C library computes in WebAssembly (Trig.browser_build_agrees recomputes them
// there), it stays within a unit in the last place of this machine's C library, and it keeps
// the C standard's answers at zeros, infinities and NaN. The game's own angles go through it,
// and no game logic calls the C library's trigonometry.
#include <gtest/gtest.h>

#include <cctype>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "engine/entity.h"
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

// And what the game's own functions of degrees give there (the browser's build of the game, on
// the same C library).
constexpr Expected kBrowserDegrees[] = {
    {"dsin", 0x86ebf53943d28c0eULL},
    {"dcos", 0x31c2e26f091dbe5dULL},
    {"point_direction", 0x6bdf2780b14f020aULL},
    {"point_distance", 0x9bdbc09c431b02d3ULL},
};

template <size_t N>
void expect_digests(const std::vector<trig_cases::Named>& got, const Expected (&want)[N]) {
    ASSERT_EQ(got.size(), N);
    for (size_t i = 0; i < N; ++i) {
        EXPECT_EQ(got[i].name, want[i].name);
        EXPECT_EQ(hex(got[i].digest), hex(want[i].digest)) << got[i].name << " gives other bits than the browser";
    }
}

TEST(Trig, GivesTheBrowsersBitsOnEveryArgument) {
    expect_digests(trig_cases::radian_digests(eng::trig::sin, eng::trig::cos, eng::trig::atan2, eng::trig::hypot),
                   kBrowserRadians);
}

// The motion, aim and distances of every kind: a shot fired at an angle moves by the same
// bits here as in the browser.
TEST(Trig, TheGamesAnglesGiveTheBrowsersBits) {
    expect_digests(trig_cases::degree_digests(eng::dsin, eng::dcos, eng::point_direction, eng::point_distance),
                   kBrowserDegrees);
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

// Text of a source file with its comments and its string and character literals blanked out,
// the lines kept where they were.
std::string code_of(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    const std::string text = ss.str();
    std::string out(text.size(), ' ');
    enum { Code, Line, Block, Quote } state = Code;
    char quote = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i], next = i + 1 < text.size() ? text[i + 1] : 0;
        if (c == '\n') out[i] = c;
        switch (state) {
            case Code:
                if (c == '/' && next == '/') state = Line;
                else if (c == '/' && next == '*') state = Block, ++i;
                else if (c == '"' || (c == '\'' && !(i > 0 && std::isalnum((unsigned char)text[i - 1]))))
                    state = Quote, quote = c;  // (a ' after a digit separates digits)
                else out[i] = c;
                break;
            case Line:
                if (c == '\n') state = Code;
                break;
            case Block:
                if (c == '*' && next == '/') state = Code, ++i;
                break;
            case Quote:
                if (c == '\\') ++i;
                else if (c == quote) state = Code;
                break;
        }
    }
    return out;
}

// Everything the game's state depends on computes its trigonometry through engine/trig.h: a
// call of the C library's sin, cos, atan2, hypot, pow, exp, log and their kin anywhere in the
// game's logic would bring the machine's last bits back into a run. The machines (platform/)
// only draw and play sounds; the files named here call the C library only to draw.
TEST(Trig, TheGamesLogicCallsNoTrigonometryOfTheCLibrary) {
    const std::set<std::string> drawing_only = {
        "engine/draw.cpp",  // the drawing interface's lines, arcs and rings
        "level/nivel.cpp",  // the boss warning's glow
    };
    const std::regex call(
        R"((?:^|[^\w.>:])(?:std::|::)?((?:a?sin|a?cos|a?tan|atan2|sinh|cosh|tanh|asinh|acosh|atanh|exp|exp2|expm1|log|log2|log10|log1p|pow|cbrt|hypot|erfc?|tgamma|lgamma)[fl]?)\s*\()");
    const std::filesystem::path src = ZENTRIX_SOURCE_DIR;
    std::vector<std::string> calls;
    size_t files = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(src)) {
        const auto ext = entry.path().extension();
        if (!entry.is_regular_file() || (ext != ".cpp" && ext != ".h")) continue;
        const std::string rel = entry.path().lexically_relative(src).generic_string();
        if (rel.rfind("platform/", 0) == 0 || rel.rfind("engine/trig.", 0) == 0 || drawing_only.count(rel)) continue;
        ++files;
        std::istringstream lines(code_of(entry.path()));
        std::string line;
        for (int n = 1; std::getline(lines, line); ++n)
            for (std::sregex_iterator m(line.begin(), line.end(), call), end; m != end; ++m)
                calls.push_back(rel + ":" + std::to_string(n) + ": " + (*m)[1].str());
    }
    EXPECT_GT(files, 50u) << "the game's sources were not found in " << src;
    for (const std::string& c : calls)
        ADD_FAILURE() << c << " is the C library's, whose last bit differs between builds: use engine/trig.h "
                      << "(or a product for a power)";
}

}  // namespace
