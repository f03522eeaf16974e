// Seeds in a database: unsigned 64-bit numbers kept in a signed 64-bit integer column bit for
// bit (a seed past 2^63 reads as negative in SQL, and comes back whole). Both stores keep them so.
#pragma once
#include <cstdint>
#include <cstring>

namespace board {

inline int64_t seed_to_sql(uint64_t seed) {
    int64_t v;
    std::memcpy(&v, &seed, sizeof v);
    return v;
}

inline uint64_t seed_from_sql(int64_t v) {
    uint64_t seed;
    std::memcpy(&seed, &v, sizeof seed);
    return seed;
}

}  // namespace board
