// Sound playback with priorities: with every channel busy, a new sound takes the channel of the
// lowest-priority sound playing, unless that one outranks it.
#pragma once
#include <cstddef>
#include <deque>
#include <string>
#include <vector>

namespace plat { class AudioDevice; }

namespace eng {

class Assets;

class Audio {
public:
    struct Started {
        long frame;
        std::string name;
        int priority;
        bool loop;
    };

    Audio(plat::AudioDevice* device, const Assets& assets);
    void set_device(plat::AudioDevice* device);

    // Returns false when the sound was dropped for want of a channel.
    bool play(const std::string& sound, int priority, bool loop);
    void stop(const std::string& sound);
    bool is_playing(const std::string& sound) const;

    void frame(long frame_number);
    // The sounds that got a channel, for state dumps; off unless asked for. Only the last
    // `keep` are kept (older ones are dropped as new ones start), so a run of any length holds
    // the same memory.
    static constexpr size_t kKeptSounds = 4096;
    void record(bool on, size_t keep = kKeptSounds) {
        recording_ = on;
        keep_ = keep;
        while (started_.size() > keep_) started_.pop_front();
    }
    const std::deque<Started>& started() const { return started_; }

private:
    struct Channel {
        std::string sound;
        int priority = 0;
    };
    bool channel_busy(int c) const;

    plat::AudioDevice* device_;
    const Assets& assets_;
    std::vector<Channel> channels_;
    std::deque<Started> started_;
    bool recording_ = false;
    size_t keep_ = kKeptSounds;
    long frame_ = 0;
};

}  // namespace eng
