// Players' keys: 128 random bits from the system, shown to the player once as 32 hex digits;
// the board keeps only their hash.
#pragma once
#include <cstdint>
#include <string>

namespace board {

// A new key (32 lowercase hex digits), from the system's random source.
std::string new_key();
// The hash the board keeps of a key: SHA-256, as 64 lowercase hex digits.
std::string key_hash(const std::string& key);
// A random seed for a ticket, from the system's random source.
uint64_t new_seed();

}  // namespace board
