// Token buckets by name (a key's hash, an address): each holds up to `burst` tokens and gains
// them back evenly, `burst` every `period` seconds; a request takes one. A bucket that has filled
// up again is the same as none, so it is dropped: the map holds only those drawn on lately,
// however many names come by. Safe to call from any thread.
#pragma once
#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>

namespace board {

class RateLimiter {
public:
    // `burst` <= 0: no limit (every take succeeds and nothing is kept).
    RateLimiter(int burst, int64_t period_seconds);
    // Takes a token from `name`'s bucket at `now` (seconds). 0 when it had one; otherwise the
    // whole seconds (at least 1) until it will have one again.
    int64_t take(const std::string& name, int64_t now);
    // How many buckets are kept.
    size_t size() const;

private:
    // A bucket's level is counted in parts of a token, `period` parts to one, so that it gains
    // `burst` parts a second and every sum is exact.
    struct Bucket {
        int64_t level;
        int64_t at;  // when `level` was counted
    };
    int64_t refilled(const Bucket& b, int64_t now) const;
    void sweep(int64_t now);

    const int64_t burst_, period_, full_;
    mutable std::mutex mutex_;
    std::unordered_map<std::string, Bucket> buckets_;
    size_t sweep_at_ = 1024;  // the size at which the next sweep happens
};

}  // namespace board
