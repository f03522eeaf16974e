/*
 * Plays named sounds on the device's channels and remembers the sound and priority last given to
 * each. A channel is free when it holds no name or the device reports it idle, so finished sounds
 * need no clearing. Setting a device resets that memory.
 */
#include "engine/audio.h"

#include "engine/assets.h"
#include "platform/platform.h"

namespace eng {

Audio::Audio(plat::AudioDevice* device, const Assets& assets) : device_(nullptr), assets_(assets) {
    set_device(device);
}

void Audio::set_device(plat::AudioDevice* device) {
    device_ = device;
    // Without a device there are no channels, so the loops in stop() and is_playing() never reach
    // the null pointer.
    channels_.assign(device ? size_t(device->channels()) : 0, Channel{});
}

bool Audio::channel_busy(int c) const {
    return !channels_[size_t(c)].sound.empty() && device_->busy(c);
}

bool Audio::play(const std::string& name, int priority, bool loop) {
    const Sound& s = assets_.sound(name);  // an unknown sound is a missing asset
    if (!device_ || channels_.empty()) return false;
    int chosen = -1;
    for (int c = 0; c < int(channels_.size()); ++c)
        if (!channel_busy(c)) { chosen = c; break; }
    if (chosen < 0) {
        int lowest = 0;
        for (int c = 1; c < int(channels_.size()); ++c)
            if (channels_[size_t(c)].priority < channels_[size_t(lowest)].priority) lowest = c;
        // An equal priority gives way to the new sound: with channels at {5, 3, 3}, a sound of 3
        // takes channel 1 and a sound of 2 is dropped.
        if (channels_[size_t(lowest)].priority > priority) return false;
        device_->halt(lowest);
        chosen = lowest;
    }
    channels_[size_t(chosen)] = {name, priority};
    device_->play(chosen, s.id, loop);
    if (recording_ && keep_ > 0) {
        if (started_.size() >= keep_) started_.pop_front();
        // The stamp is the number last passed to frame().
        started_.push_back({frame_, name, priority, loop});
    }
    return true;
}

void Audio::stop(const std::string& name) {
    for (int c = 0; c < int(channels_.size()); ++c)
        if (channels_[size_t(c)].sound == name) {
            device_->halt(c);
            channels_[size_t(c)].sound.clear();
        }
}

bool Audio::is_playing(const std::string& name) const {
    for (int c = 0; c < int(channels_.size()); ++c)
        if (channels_[size_t(c)].sound == name && device_->busy(c)) return true;
    return false;
}

void Audio::frame(long frame_number) {
    frame_ = frame_number;
    if (device_) device_->frame();
}

}  // namespace eng
