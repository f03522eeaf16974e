/*
 * Replaces the clock, the sound device and the person at the screen for runs without a window.
 * load_file() reads an input script and passes it to parse(), which checks each line and files its
 * event under a frame number; poll() then plays the events back frame by frame. The sound device
 * plays nothing but counts down each sound's length, so busy() answers as if it did. Besides the
 * clock that follows the frames there is one that reads the system's local time.
 */
#include "platform/headless/headless.h"

#include <cctype>
#include <cmath>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/datetime.h"
#include "engine/message.h"

namespace plat {

DateTime SetClock::now() const { return eng::add_seconds(start_, frames_ / 60); }

DateTime SystemClock::now() const {
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    // std::tm counts years from 1900 and months from 0, hence the two corrections.
    return DateTime{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
}

int SilentAudioDevice::load(const std::string&, double seconds) {
    // A sound is kept only as its length in frames, rounded up: 0.51 s is 30.6 frames and becomes
    // 31. The minimum of 1 makes even an empty sound busy once played.
    lengths_.push_back(std::max(1L, long(std::ceil(seconds * 60))));
    return int(lengths_.size()) - 1;
}

void SilentAudioDevice::play(int channel, int sound, bool loop) {
    // -1 marks a loop: frame() counts down only values above 0, so a loop stays busy until another
    // play() on the channel replaces it. sound must be a number that load() returned.
    channels_[size_t(channel)].frames_left = loop ? -1 : lengths_[size_t(sound)];
}

bool SilentAudioDevice::busy(int channel) const { return channels_[size_t(channel)].frames_left != 0; }

void SilentAudioDevice::frame() {
    // A pause stops the countdown, so a sound goes on afterwards with the time it had left.
    if (paused_) return;
    for (auto& c : channels_)
        if (c.frames_left > 0) --c.frames_left;
}

bool read_frame_number(const std::string& text, long& out) {
    // Ten digits keep the sum below 10,000,000,000, which a 64-bit long holds, before it is
    // compared with kMaxFrame.
    if (text.empty() || text.size() > 10) return false;
    long value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
    }
    if (value > kMaxFrame) return false;
    out = value;
    return true;
}

namespace {
std::string upper_case(const std::string& s) {
    std::string upper;
    // The cast is needed because std::toupper is undefined for a negative char, which a byte above
    // 127 can be.
    for (char c : s) upper += char(std::toupper(static_cast<unsigned char>(c)));
    return upper;
}
}  // namespace

bool key_from_name(const std::string& name, Key& out) {
    static const std::pair<const char*, Key> names[] = {
        {"M", Key::M},         {"H", Key::H},     {"BACKSPACE", Key::Backspace},
        {"SPACE", Key::Space}, {"UP", Key::Up},   {"DOWN", Key::Down},
        {"LEFT", Key::Left},   {"RIGHT", Key::Right}, {"F1", Key::F1},
        {"ESCAPE", Key::Escape}, {"P", Key::P},
    };
    const std::string upper = upper_case(name);
    for (auto& [n, k] : names)
        if (upper == n) { out = k; return true; }
    return false;
}

// Reads one event a line: "12 down 100 200 # start" loses its comment and becomes a Down at 100,
// 200 in frame 12. Parsing stops at the first bad line, when the events of the lines before it
// have already been added.
bool ScriptInput::parse(const std::string& text, std::string* error) {
    std::istringstream in(text);
    std::string line;
    int number = 0;
    auto fail = [&](const std::string& why) {
        if (error) *error = "input script line " + std::to_string(number) + ": " + why;
        return false;
    };
    while (std::getline(in, line)) {
        ++number;
        if (auto hash = line.find('#'); hash != std::string::npos) line.resize(hash);
        std::istringstream words(line);
        std::string frame_word, what;
        if (!(words >> frame_word)) continue;  // blank or comment
        long frame = 0;
        // read_frame_number accepts 0, but a script's frames begin at 1.
        if (!read_frame_number(frame_word, frame) || frame < 1)
            return fail(eng::quoted(frame_word) + " is not a frame number (1 to " + std::to_string(kMaxFrame) + ")");
        if (!(words >> what)) return fail("missing event after the frame number");
        ScriptEvent e{};
        if (what == "down" || what == "move") {
            e.type = what == "down" ? ScriptEvent::Down : ScriptEvent::Move;
            double x, y;
            if (!(words >> x >> y)) return fail(what + " needs two numbers X Y");
            // Checked while still double, before the conversion to float below.
            if (!coordinate_in_range(x) || !coordinate_in_range(y))
                return fail(what + " wants X and Y from -" + std::to_string(kMaxCoordinate) + " to " +
                            std::to_string(kMaxCoordinate));
            e.x = float(x);
            e.y = float(y);
        } else if (what == "up") {
            e.type = ScriptEvent::Up;
        } else if (what == "key") {
            std::string name;
            words >> name;
            const std::string upper = upper_case(name);
            // These two share the "key" word but are no Key values, so they are picked out before
            // key_from_name would refuse them.
            if (upper == "PAUSE" || upper == "RESUME")
                e.type = upper == "PAUSE" ? ScriptEvent::Pause : ScriptEvent::Resume;
            else if (key_from_name(name, e.key))
                e.type = ScriptEvent::KeyTap;
            else
                return fail("unknown key " + eng::quoted(name));
        } else {
            return fail("unknown event " + eng::quoted(what));
        }
        std::string extra;
        // Left-over words are an error, so "5 up 10" is reported instead of being taken for a
        // plain "up".
        if (words >> extra) return fail("unexpected " + eng::quoted(extra));
        add(frame, e);
    }
    return true;
}

bool ScriptInput::load_file(const std::string& path, std::string* error) {
    auto fail = [&](const char* why) {
        if (error) *error = "cannot read input script " + eng::quoted(path, eng::kPathShown) + ": " + why;
        return false;
    };
    std::error_code ec;
    // Asked first because on Linux a folder can be opened like a file and fails only when it is
    // read.
    if (std::filesystem::is_directory(path, ec)) return fail("it is a folder");
    std::ifstream in(path, std::ios::binary);
    if (!in) return fail(std::filesystem::exists(path, ec) ? "not readable" : "no such file");
    // Read in pieces, up to a piece past the limit: a device that never ends stops there.
    std::string text;
    std::vector<char> piece(1 << 16);
    while (text.size() <= kMaxBytes) {
        in.read(piece.data(), std::streamsize(piece.size()));
        // A short last piece puts the stream in a failed state but still counts its bytes; the
        // read after it gets 0 and ends the loop.
        if (in.gcount() <= 0) break;
        text.append(piece.data(), size_t(in.gcount()));
    }
    if (in.bad()) return fail("read error");
    if (text.size() > kMaxBytes) return fail("larger than 64 MiB");
    return parse(text, error);
}

bool ScriptInput::pauses_at(long frame) const {
    auto it = events_.find(frame);
    if (it == events_.end()) return false;
    for (const ScriptEvent& e : it->second)
        if (e.type == ScriptEvent::Pause) return true;
    return false;
}

bool ScriptInput::taps(Key key) const {
    for (const auto& [frame, events] : events_)
        for (const ScriptEvent& e : events)
            if (e.type == ScriptEvent::KeyTap && e.key == key) return true;
    return false;
}

// Keys and the pause and resume flags last for one frame, while the finger's state carries over:
// "10 down 100 200" and "20 up" hold the finger down in frames 10 to 19. The frames must therefore
// be polled one after another, as the events of a skipped frame are not made up for. Within a
// frame the events apply in order, so a down followed by an up leaves the finger up.
void ScriptInput::poll(long frame, InputFrame& out) {
    out.pressed.clear();
    out.released.clear();
    out.quit = false;
    out.went_away = false;
    out.resume = false;
    auto it = events_.find(frame);
    if (it != events_.end())
        for (const ScriptEvent& e : it->second) switch (e.type) {
                case ScriptEvent::Down: down_ = true; x_ = e.x; y_ = e.y; break;
                case ScriptEvent::Move: x_ = e.x; y_ = e.y; break;
                // The position stays, so the frame of the lift still reports where the finger was.
                case ScriptEvent::Up: down_ = false; break;
                case ScriptEvent::KeyTap:
                    out.pressed.push_back(e.key);
                    out.released.push_back(e.key);
                    break;
                case ScriptEvent::Pause: out.went_away = true; break;
                case ScriptEvent::Resume: out.resume = true; break;
            }
    out.finger_down = down_;
    out.finger_x = x_;
    out.finger_y = y_;
}

}  // namespace plat
