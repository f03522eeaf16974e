#include "platform/input_gatherer.h"

#include <algorithm>

namespace plat {

void InputGatherer::press(Owner who, int64_t id, float gx, float gy) {
    if (owner_ != Owner::None || who == Owner::None) return;  // only the first finger steers
    owner_ = who;
    id_ = id;
    if (live_.down) return;
    live_ = Finger{true, gx, gy};
    queued_.push_back(live_);
}

void InputGatherer::move(Owner who, int64_t id, float gx, float gy) {
    if (who != owner_ || who == Owner::None || id != id_) return;
    live_.x = gx;
    live_.y = gy;
    // The newest queued state is the live one: it follows the finger.
    if (!queued_.empty() && queued_.back().down == live_.down) queued_.back() = live_;
}

void InputGatherer::lift(Owner who, int64_t id, float gx, float gy) {
    if (who != owner_ || who == Owner::None || id != id_) return;
    move(who, id, gx, gy);
    lift_now();
    owner_ = Owner::None;
}

void InputGatherer::lift_now() {
    if (!live_.down) return;
    live_.down = false;
    queued_.push_back(live_);
    // A storm of taps: drop whole press/release pairs from the front, the order stays right.
    while (queued_.size() > 16) {
        queued_.pop_front();
        queued_.pop_front();
    }
}

void InputGatherer::away(Away why, bool on) {
    away_[size_t(why)] = on;
    if (on) left_ = true;
}

void InputGatherer::key(Key k, bool down, bool repeat) {
    if (k == Key::Count || (down && repeat)) return;
    std::vector<Key>& list = down ? pressed_ : released_;
    if (std::find(list.begin(), list.end(), k) == list.end()) list.push_back(k);
}

void InputGatherer::finish(InputFrame& out) {
    out.pressed.assign(pressed_.begin(), pressed_.end());
    out.released.assign(released_.begin(), released_.end());
    pressed_.clear();
    released_.clear();
    out.quit = quit_;
    quit_ = false;
    // Gone and back within one poll (as a new window may seem to be) is not gone.
    out.went_away = left_ && away_.any();
    left_ = false;
    // Whatever held the screen is gone; the pause keeps the game from taking it as a release.
    if (out.went_away && owner_ != Owner::None) {
        lift_now();
        owner_ = Owner::None;
    }
    out.resume = false;
    Finger f = live_;
    if (!queued_.empty()) {
        f = queued_.front();
        queued_.pop_front();
    }
    out.finger_down = f.down;
    out.finger_x = f.x;
    out.finger_y = f.y;
}

}  // namespace plat
