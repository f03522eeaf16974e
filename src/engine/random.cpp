/*
 * Produces a repeatable stream of 64-bit numbers from one seed and shapes it into integers and
 * reals. Both range methods draw from next(), so the order of calls decides who gets which number.
 */
#include "engine/random.h"

namespace eng {

namespace {
uint64_t splitmix(uint64_t& x) {
    uint64_t z = (x += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
}
uint64_t rotl(uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }
}  // namespace

void Random::reseed(uint64_t seed) {
    // Each call advances seed, so the four words differ and can't all be zero, a state next()
    // could not leave.
    for (auto& s : s_) s = splitmix(seed);
}

// xoshiro256**: small, fast and the same on every platform.
uint64_t Random::next() {
    const uint64_t result = rotl(s_[1] * 5, 7) * 9;
    const uint64_t t = s_[1] << 17;
    s_[2] ^= s_[0];
    s_[3] ^= s_[1];
    s_[1] ^= s_[2];
    s_[0] ^= s_[3];
    s_[2] ^= t;
    s_[3] = rotl(s_[3], 45);
    return result;
}

long Random::irandom_range(long a, long b) {
    if (b < a) { long t = a; a = b; b = t; }
    const uint64_t span = uint64_t(b - a) + 1;
    // Rejection keeps every value equally likely.
    const uint64_t limit = UINT64_MAX - UINT64_MAX % span;
    uint64_t r;
    // limit is a multiple of span; for 1 to 6, r = 7 gives 1 + 7 % 6 = 2.
    do { r = next(); } while (r >= limit);
    return a + long(r % span);
}

double Random::random_range(double a, double b) {
    // 53 bits fit a double exactly, so u stays below 1.
    const double u = double(next() >> 11) * 0x1.0p-53;  // [0, 1)
    double v = a + (b - a) * u;
    if (v >= b && b > a) v = a;  // guard the rounding edge
    return v;
}

}  // namespace eng
