#include "board/rate_limit.h"

#include <algorithm>

namespace board {

RateLimiter::RateLimiter(int burst, int64_t period_seconds)
    : burst_(std::max(0, burst)), period_(std::max<int64_t>(1, period_seconds)), full_(burst_ * period_) {}

int64_t RateLimiter::refilled(const Bucket& b, int64_t now) const {
    // A clock that steps back refills nothing (and takes nothing away).
    if (now <= b.at) return b.level;
    const int64_t elapsed = now - b.at;
    if (elapsed >= period_) return full_;
    return std::min(full_, b.level + elapsed * burst_);
}

void RateLimiter::sweep(int64_t now) {
    for (auto it = buckets_.begin(); it != buckets_.end();) {
        if (refilled(it->second, now) >= full_)
            it = buckets_.erase(it);
        else
            ++it;
    }
    // The next sweep when the map has doubled again: each sweep costs no more than the
    // insertions since the last one.
    sweep_at_ = std::max<size_t>(1024, buckets_.size() * 2);
}

int64_t RateLimiter::take(const std::string& name, int64_t now) {
    if (burst_ == 0) return 0;
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = buckets_.find(name);
    if (it == buckets_.end()) {
        if (buckets_.size() >= sweep_at_) sweep(now);
        it = buckets_.emplace(name, Bucket{full_, now}).first;
    }
    Bucket& b = it->second;
    b.level = refilled(b, now);
    b.at = std::max(b.at, now);
    if (b.level >= period_) {
        b.level -= period_;
        return 0;
    }
    return std::max<int64_t>(1, (period_ - b.level + burst_ - 1) / burst_);
}

size_t RateLimiter::size() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return buckets_.size();
}

}  // namespace board
