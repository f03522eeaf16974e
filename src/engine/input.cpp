#include "engine/input.h"

namespace eng {

void Input::begin_frame(const plat::InputFrame& f) {
    was_held_ = held_ && !f.touch_cancelled;
    held_ = f.finger_down;
    // The platform reports the last known point even while no finger is down.
    x_ = f.finger_x;
    y_ = f.finger_y;
    pressed_.reset();
    released_.reset();
    for (Key k : f.pressed) pressed_.set(size_t(k));
    for (Key k : f.released) released_.set(size_t(k));
    quit_ = f.quit;
}

}  // namespace eng
