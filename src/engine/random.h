// The seeded gameplay generator. Particles keep their own generator so that drawing never
// changes the game.
#pragma once
#include <cstdint>
#include <initializer_list>

namespace eng {

class Random {
public:
    explicit Random(uint64_t seed = 1) { reseed(seed); }
    void reseed(uint64_t seed);
    uint64_t next();
    // Uniform integer in [a, b], both ends included.
    long irandom_range(long a, long b);
    // Uniform real in [a, b): may equal a, never b.
    double random_range(double a, double b);
    // One of the listed values, each equally likely.
    template <class T>
    T choose(std::initializer_list<T> values) {
        long i = irandom_range(0, long(values.size()) - 1);
        return *(values.begin() + i);
    }

private:
    uint64_t s_[4];
};

}  // namespace eng
