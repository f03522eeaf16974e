// Prints the digests of the game's trigonometry (engine/trig.h) and of the C library's sin, cos,
// atan2 and hypot over the arguments of trig_cases.h, one a line: "port sin 0123abcd...",
// "libc sin ...", and the game's functions of degrees as "port dsin ...". Built natively and,
// by tests/trig/browser_digest.sh, with the browser's compiler and C library, so that the two
// builds' answers can be set side by side.
//
// With --differences it prints instead, for each function, on how many arguments the C library
// gives other bits than the port: what a build on that C library would play differently.
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "engine/trig.h"
#include "trig_cases.h"

namespace {

void print(const char* source, const std::vector<trig_cases::Named>& digests) {
    for (const auto& d : digests) std::printf("%s %s %016" PRIx64 "\n", source, d.name.c_str(), d.digest);
}

template <class F, class G>
void differences(const char* name, const std::vector<double>& args, F port, G libc) {
    size_t n = 0;
    for (double x : args) n += trig_cases::result_bits(port(x)) != trig_cases::result_bits(libc(x));
    std::printf("%s: %zu of %zu (%.2f %%)\n", name, n, args.size(), 100.0 * double(n) / double(args.size()));
}

template <class F, class G>
void grid_differences(const char* name, const std::vector<double>& axis, F port, G libc) {
    size_t n = 0;
    for (double a : axis)
        for (double b : axis) n += trig_cases::result_bits(port(a, b)) != trig_cases::result_bits(libc(a, b));
    const size_t all = axis.size() * axis.size();
    std::printf("%s: %zu of %zu (%.2f %%)\n", name, n, all, 100.0 * double(n) / double(all));
}

}  // namespace

int main(int argc, char** argv) {
    // The C library's own, through pointers so that no call is folded at compile time.
    double (*volatile libc_sin)(double) = std::sin;
    double (*volatile libc_cos)(double) = std::cos;
    double (*volatile libc_atan2)(double, double) = std::atan2;
    double (*volatile libc_hypot)(double, double) = std::hypot;
    const auto port_sin = [](double x) { return eng::trig::sin(x); };
    const auto port_cos = [](double x) { return eng::trig::cos(x); };
    const auto port_atan2 = [](double y, double x) { return eng::trig::atan2(y, x); };
    const auto port_hypot = [](double x, double y) { return eng::trig::hypot(x, y); };

    if (argc == 2 && std::strcmp(argv[1], "--differences") == 0) {
        // The game's arguments alone (the degrees as radians), then the odd ones with them.
        std::vector<double> game;
        for (double d : trig_cases::degrees()) game.push_back(d * trig_cases::kRad);
        const auto all = trig_cases::angles();
        const auto axis = trig_cases::grid();
        differences("sin of the degrees", game, port_sin, libc_sin);
        differences("cos of the degrees", game, port_cos, libc_cos);
        differences("sin of every argument", all, port_sin, libc_sin);
        differences("cos of every argument", all, port_cos, libc_cos);
        grid_differences("atan2 of the grid", axis, port_atan2, libc_atan2);
        grid_differences("hypot of the grid", axis, port_hypot, libc_hypot);
        return 0;
    }
    if (argc != 1) {
        std::fprintf(stderr, "usage: %s [--differences]\n", argv[0]);
        return 2;
    }
    print("port", trig_cases::radian_digests(port_sin, port_cos, port_atan2, port_hypot));
    print("libc", trig_cases::radian_digests(libc_sin, libc_cos, libc_atan2, libc_hypot));
    print("port", trig_cases::degree_digests(eng::dsin, eng::dcos, eng::point_direction, eng::point_distance));
    return 0;
}
