// Sound playback with priorities: with every channel busy, a new sound takes the channel of the
// lowest-priority sound playing, unless that one outranks it. Each sound plays in a group (the
// music or the other sounds), and each group has a volume of its own.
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

    enum class Group { Music, Sounds };
    static constexpr int kGroups = 2;

    Audio(plat::AudioDevice* device, const Assets& assets);
    void set_device(plat::AudioDevice* device);

    // Returns false when the sound was dropped for want of a channel. The sound starts at its
    // group's volume.
    bool play(const std::string& sound, int priority, bool loop, Group group = Group::Sounds);
    void stop(const std::string& sound);
    bool is_playing(const std::string& sound) const;
    // The channel a sound plays on, -1 when it plays on none.
    int channel_of(const std::string& sound) const;

    // A group's volume, 0 (silent) to 1 (full; the default); anything outside is brought inside,
    // NaN is silent. Every channel playing a sound of the group takes it at once.
    void set_volume(Group group, double volume);
    double volume(Group group) const { return volumes_[int(group)]; }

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
        Group group = Group::Sounds;
        float volume = -1;  // as the device was last told; -1 before it was told any
    };
    bool channel_busy(int c) const;
    // Tells the device the channel's volume, unless it has it already.
    void give_volume(int c, float volume);

    plat::AudioDevice* device_;
    const Assets& assets_;
    std::vector<Channel> channels_;
    std::deque<Started> started_;
    bool recording_ = false;
    size_t keep_ = kKeptSounds;
    long frame_ = 0;
    double volumes_[kGroups] = {1, 1};
};

}  // namespace eng
