// The finger (first touch, or the left mouse button) and the keys, as this frame sees them.
#pragma once
#include <bitset>
#include "platform/platform.h"

namespace eng {

using plat::Key;

class Input {
public:
    void begin_frame(const plat::InputFrame& f);
    // The finger is gone without being lifted (the game paused under it): the next frame sees
    // it neither held nor released, so nothing under it is tapped.
    void drop_finger() { held_ = was_held_ = false; }

    bool finger_held() const { return held_; }
    bool finger_pressed() const { return held_ && !was_held_; }
    bool finger_released() const { return !held_ && was_held_; }
    // The touch point in screen pixels; it stays where the finger was last seen.
    float screen_x() const { return x_; }
    float screen_y() const { return y_; }

    bool key_pressed(Key k) const { return pressed_[size_t(k)]; }
    bool key_released(Key k) const { return released_[size_t(k)]; }
    bool quit_requested() const { return quit_; }

private:
    bool held_ = false, was_held_ = false, quit_ = false;
    float x_ = 0, y_ = 0;
    std::bitset<size_t(Key::Count)> pressed_, released_;
};

}  // namespace eng
