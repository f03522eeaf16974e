// Deterministic backends for tests and scripted runs: a set clock, a silent audio device that
// keeps time, and input read from a script.
#pragma once
#include <map>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace plat {

// Starts at a given local time and advances 1/60 s per frame.
class SetClock : public Clock {
public:
    explicit SetClock(DateTime start) : start_(start) {}
    DateTime now() const override;
    void frame() override { ++frames_; }
    void set(DateTime t) { start_ = t; frames_ = 0; }

private:
    DateTime start_;
    long frames_ = 0;
};

// The local time of the machine.
class SystemClock : public Clock {
public:
    DateTime now() const override;
};

// No sound comes out, but every sound takes its real length: a loop plays until halted. While
// paused no time passes for any channel. Each channel keeps the volume it was given, for tests.
class SilentAudioDevice : public AudioDevice {
public:
    explicit SilentAudioDevice(int channels = 32) : channels_(size_t(channels)) {}
    int channels() const override { return int(channels_.size()); }
    int load(const std::string& path, double seconds) override;
    void play(int channel, int sound, bool loop) override;
    void halt(int channel) override { channels_[size_t(channel)].frames_left = 0; }
    bool busy(int channel) const override;
    void set_volume(int channel, float volume) override { channels_[size_t(channel)].volume = volume; }
    // The volume a channel was last given: 1 until it is given one.
    float volume(int channel) const { return channels_[size_t(channel)].volume; }
    void frame() override;
    void pause_all() override { paused_ = true; }
    void resume_all() override { paused_ = false; }
    bool paused() const { return paused_; }
    // Frames of sound still to play on a channel: 0 when silent, -1 while looping.
    long frames_left(int channel) const { return channels_[size_t(channel)].frames_left; }

private:
    struct Channel {
        long frames_left = 0;  // -1 while looping
        float volume = 1;
    };
    std::vector<Channel> channels_;
    bool paused_ = false;
    std::vector<long> lengths_;
};

// The highest frame number a script, --frames, --screenshot-at or --dump-at may name: over 190
// days of play at 60 frames a second.
inline constexpr long kMaxFrame = 1'000'000'000;
// A frame number written in decimal digits only (no sign, no spaces), from 0 to kMaxFrame.
bool read_frame_number(const std::string& text, long& out);

struct ScriptEvent {
    enum Type { Down, Move, Up, KeyTap, Pause, Resume } type;
    float x = 0, y = 0;
    Key key = Key::Count;
};

// How far from the 720 x 1280 screen a scripted or recorded touch may be: X and Y are finite
// and from -kMaxCoordinate to kMaxCoordinate pixels, some hundred screens each way.
inline constexpr long kMaxCoordinate = 100000;
// Whether a touch point is one a script may hold.
inline bool coordinate_in_range(double v) { return v >= -double(kMaxCoordinate) && v <= double(kMaxCoordinate); }

// One event a line: `F down X Y`, `F move X Y`, `F up`, `F key NAME`; `#` starts a comment.
// `F key PAUSE` is the app leaving the screen (the game pauses), `F key RESUME` the player going
// on after it.
class ScriptInput : public InputSource {
public:
    // Returns false with a one-line reason for a line it cannot read.
    bool parse(const std::string& text, std::string* error);
    // Also false for a folder, a file that cannot be read, or one over kMaxBytes.
    bool load_file(const std::string& path, std::string* error);
    static constexpr size_t kMaxBytes = 64u << 20;
    void add(long frame, ScriptEvent e) { events_[frame].push_back(e); }
    void poll(long frame, InputFrame& out) override;
    // Whether the app leaves the screen before that frame.
    bool pauses_at(long frame) const;
    // Whether the script has anything for a frame.
    bool has_events_at(long frame) const { return events_.count(frame) > 0; }
    // Whether any frame of the script taps the key.
    bool taps(Key key) const;

private:
    std::map<long, std::vector<ScriptEvent>> events_;
    bool down_ = false;
    float x_ = 0, y_ = 0;
};

bool key_from_name(const std::string& name, Key& out);

// Opens nothing and buzzes nothing: it keeps each page asked for and each vibration, with the
// frame that asked.
class NullSystem : public System {
public:
    struct OpenedUrl {
        long frame;
        std::string url;
    };
    struct Vibration {
        long frame;
        int ms;
    };
    void open_url(const std::string& url) override { opened.push_back({frame_, url}); }
    void keep_screen_awake() override { awake = true; }
    void hide_keyboard() override { keyboard_hidden = true; }
    void vibrate(int ms) override { vibrations.push_back({frame_, ms}); }
    // The frame about to run, told by the runner before each frame.
    void set_frame(long frame) { frame_ = frame; }
    std::vector<OpenedUrl> opened;
    std::vector<Vibration> vibrations;
    bool awake = false, keyboard_hidden = false;

private:
    long frame_ = 0;
};

}  // namespace plat
