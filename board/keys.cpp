/*
 * Draws keys and seeds from the kernel's random source and reduces a key to the digest that is
 * stored; the key and the digest are both written out by the same hex routine. Nothing is kept
 * between calls, and a failure to get random bytes or a digest is thrown as std::runtime_error.
 */
#include "board/keys.h"

#include <sys/random.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include <openssl/evp.h>

namespace board {

namespace {

// Fills `out` from the system's random source (blocking only until it is seeded, at boot).
void system_random(unsigned char* out, size_t size) {
    size_t got = 0;
    while (got < size) {
        const ssize_t n = ::getrandom(out + got, size - got, 0);
        if (n < 0) {
            // A signal cut the call short before it gave any bytes, so the same request is made
            // again.
            if (errno == EINTR) continue;
            throw std::runtime_error(std::string("no random numbers from the system: ") + std::strerror(errno));
        }
        got += size_t(n);
    }
}

std::string hex(const unsigned char* bytes, size_t size) {
    static const char digits[] = "0123456789abcdef";
    std::string s;
    s.reserve(size * 2);
    for (size_t i = 0; i < size; ++i) {
        s += digits[bytes[i] >> 4];
        s += digits[bytes[i] & 15];
    }
    return s;
}

}  // namespace

std::string new_key() {
    unsigned char bits[16];
    system_random(bits, sizeof bits);
    return hex(bits, sizeof bits);
}

std::string key_hash(const std::string& key) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    if (EVP_Digest(key.data(), key.size(), digest, &size, EVP_sha256(), nullptr) != 1)
        throw std::runtime_error("SHA-256 failed");
    return hex(digest, size);
}

uint64_t new_seed() {
    unsigned char bytes[8];
    system_random(bytes, sizeof bytes);
    uint64_t seed = 0;
    // The first byte ends up in the top eight bits, whatever the machine's byte order.
    for (unsigned char b : bytes) seed = seed << 8 | b;
    return seed;
}

}  // namespace board
