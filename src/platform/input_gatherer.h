// What the player's finger, mouse and keys did between two game frames, gathered from whatever
// events a machine gives (SDL's, or a browser page's) into the InputFrame one game frame sees.
// Only the first finger (or the left mouse button, when no finger is down) steers; a press and
// a release that come between two frames both reach the game, one frame each.
#pragma once
#include <bitset>
#include <cstdint>
#include <deque>
#include <vector>

#include "platform/platform.h"

namespace plat {

class InputGatherer {
public:
    enum class Owner { None, Touch, Mouse };
    // The ways of being out of the player's eyes, each undone by its own way back.
    enum class Away { Unfocused, Minimised, Hidden, Background, Count };

    // A finger (with its id) or the mouse button went down at a point of the game screen;
    // ignored while another one steers.
    void press(Owner who, int64_t id, float gx, float gy);
    // The steering finger or mouse moved; anything else moving is ignored.
    void move(Owner who, int64_t id, float gx, float gy);
    // The steering finger or mouse button came up there.
    void lift(Owner who, int64_t id, float gx, float gy);
    void key(Key k, bool down, bool repeat);
    // Out of the player's eyes in one way, or back from it.
    void away(Away why, bool on);
    void quit() { quit_ = true; }
    // Fills `out` from what came since the last call.
    void finish(InputFrame& out);

    bool is_away(Away why) const { return away_[size_t(why)]; }
    // Nothing gathered waits for a frame to show it (a press and a lift between two frames
    // take two).
    bool settled() const { return queued_.empty(); }
    Owner owner() const { return owner_; }

private:
    struct Finger {
        bool down = false;
        float x = 0, y = 0;
    };
    void lift_now();

    Finger live_;
    // Finger states still to be shown, one a frame.
    std::deque<Finger> queued_;
    Owner owner_ = Owner::None;
    int64_t id_ = 0;
    std::vector<Key> pressed_, released_;
    bool quit_ = false;
    std::bitset<size_t(Away::Count)> away_;
    bool left_ = false;  // went out of sight in some way since the last frame
};

}  // namespace plat
