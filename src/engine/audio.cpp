/*
 * Hands sounds to device channels and remembers each channel's name, priority, group and last
 * volume. The device decides whether a channel is still sounding; the records kept here decide
 * which one may be taken over. Without a device there are no channels, so the loops over them
 * never reach the null pointer.
 */
#include "engine/audio.h"

#include "engine/assets.h"
#include "platform/platform.h"

namespace eng {

Audio::Audio(plat::AudioDevice* device, const Assets& assets) : device_(nullptr), assets_(assets) {
    set_device(device);
}

// Replacing the device forgets all channel records, including volumes, so the new device is told
// each volume afresh.
void Audio::set_device(plat::AudioDevice* device) {
    device_ = device;
    channels_.assign(device ? size_t(device->channels()) : 0, Channel{});
}

bool Audio::channel_busy(int c) const {
    return !channels_[size_t(c)].sound.empty() && device_->busy(c);
}

void Audio::give_volume(int c, float volume) {
    Channel& ch = channels_[size_t(c)];
    if (ch.volume == volume) return;
    ch.volume = volume;
    device_->set_volume(c, volume);
}

void Audio::set_volume(Group group, double volume) {
    // Written as a negation because NaN fails every comparison and so ends as 0.
    if (!(volume > 0)) volume = 0;
    if (volume > 1) volume = 1;
    volumes_[int(group)] = volume;
    // Idle channels are skipped; play() gives them their volume when it next uses them.
    for (int c = 0; c < int(channels_.size()); ++c)
        if (channels_[size_t(c)].group == group && channel_busy(c)) give_volume(c, float(volume));
}

bool Audio::play(const std::string& name, int priority, bool loop, Group group) {
    const Sound& s = assets_.sound(name);  // an unknown sound is a missing asset
    if (!device_ || channels_.empty()) return false;
    int chosen = -1;
    for (int c = 0; c < int(channels_.size()); ++c)
        if (!channel_busy(c)) { chosen = c; break; }
    if (chosen < 0) {
        int lowest = 0;
        for (int c = 1; c < int(channels_.size()); ++c)
            if (channels_[size_t(c)].priority < channels_[size_t(lowest)].priority) lowest = c;
        // An equal priority takes over. With channels at 5, 3, 3, a new 3 replaces channel 1, the
        // first of the lowest, and a new 2 is dropped.
        if (channels_[size_t(lowest)].priority > priority) return false;
        device_->halt(lowest);
        chosen = lowest;
    }
    Channel& ch = channels_[size_t(chosen)];
    ch.sound = name;
    ch.priority = priority;
    ch.group = group;
    // Set before playback, so the sound does not start at the previous one's volume.
    give_volume(chosen, float(volumes_[int(group)]));
    device_->play(chosen, s.id, loop);
    if (recording_ && keep_ > 0) {
        if (started_.size() >= keep_) started_.pop_front();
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

bool Audio::is_playing(const std::string& name) const { return channel_of(name) >= 0; }

// A finished sound leaves its name behind, so the device must also report the channel busy.
int Audio::channel_of(const std::string& name) const {
    for (int c = 0; c < int(channels_.size()); ++c)
        if (channels_[size_t(c)].sound == name && device_->busy(c)) return c;
    return -1;
}

void Audio::frame(long frame_number) {
    frame_ = frame_number;
    if (device_) device_->frame();
}

}  // namespace eng
