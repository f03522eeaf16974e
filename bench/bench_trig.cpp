// The game's trigonometry (engine/trig.h) against this machine's C library, per call, on the
// game's kind of arguments: the angles of degrees -360 to 360 in radians, and offsets between
// points across the screen. BM_Trig/NAME/port and BM_Trig/NAME/libc side by side.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include "engine/trig.h"

namespace {

const std::vector<double>& angles() {
    static const std::vector<double> v = [] {
        std::vector<double> a;
        for (int i = -360000; i <= 360000; i += 7) a.push_back(i / 1000.0 * (M_PI / 180.0));
        return a;
    }();
    return v;
}

// Offsets (dx, dy) of shots and ships across the screen and a little beyond, fractions of a
// pixel included: the same list every run.
const std::vector<std::pair<double, double>>& offsets() {
    static const std::vector<std::pair<double, double>> v = [] {
        std::vector<std::pair<double, double>> o;
        uint64_t s = 12345;
        const auto next = [&s] {
            s = s * 6364136223846793005ULL + 1442695040888963407ULL;
            return double(s >> 11) / double(1ULL << 53);
        };
        for (int i = 0; i < 4096; ++i) o.emplace_back(next() * 1440 - 720, next() * 2560 - 1280);
        return o;
    }();
    return v;
}

double libc_sin(double x) { return std::sin(x); }
double libc_cos(double x) { return std::cos(x); }
double libc_atan2(double y, double x) { return std::atan2(y, x); }
double libc_hypot(double x, double y) { return std::hypot(x, y); }

void BM_Trig_angle(benchmark::State& state, double (*f)(double)) {
    const auto& a = angles();
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(f(a[i]));
        if (++i == a.size()) i = 0;
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_Trig_offset(benchmark::State& state, double (*f)(double, double)) {
    const auto& o = offsets();
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(f(o[i].second, o[i].first));
        if (++i == o.size()) i = 0;
    }
    state.SetItemsProcessed(state.iterations());
}

}  // namespace

BENCHMARK_CAPTURE(BM_Trig_angle, sin/port, eng::trig::sin);
BENCHMARK_CAPTURE(BM_Trig_angle, sin/libc, libc_sin);
BENCHMARK_CAPTURE(BM_Trig_angle, cos/port, eng::trig::cos);
BENCHMARK_CAPTURE(BM_Trig_angle, cos/libc, libc_cos);
BENCHMARK_CAPTURE(BM_Trig_offset, atan2/port, eng::trig::atan2);
BENCHMARK_CAPTURE(BM_Trig_offset, atan2/libc, libc_atan2);
BENCHMARK_CAPTURE(BM_Trig_offset, hypot/port, eng::trig::hypot);
BENCHMARK_CAPTURE(BM_Trig_offset, hypot/libc, libc_hypot);
