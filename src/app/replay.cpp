#include "app/replay.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <ctime>
#include <string_view>
#include <unordered_map>

#include "app/output_check.h"
#include "app/quit_signal.h"
#include "app/session.h"
#include "core/game_state.h"
#include "engine/datetime.h"
#include "engine/message.h"
#include "engine/storage.h"
#include "level/nivel_completado.h"
#include "platform/ads_sim.h"

const std::string& game_version_of_build() {
    static const std::string version = ZENTRIX_VERSION;
    return version;
}

namespace {

std::string datetime_text(const plat::DateTime& t) {
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", t.year, t.month, t.day, t.hour, t.minute,
                  t.second);
    return text;
}

const char* key_name(plat::Key k) {
    static const char* names[] = {"M", "H", "BACKSPACE", "SPACE", "UP", "DOWN", "LEFT", "RIGHT", "F1", "ESCAPE", "P"};
    return names[size_t(k)];
}

std::string hex32(uint32_t v) {
    char text[16];
    // Pads with zeros to the eight digits is_hex demands of these values: 0x2a becomes 0000002a.
    std::snprintf(text, sizeof text, "%08" PRIx32, v);
    return text;
}

}  // namespace

namespace {

// Reads a whole regular file of at most `max` bytes into `text`; false, with the reason, for
// anything else (a folder, a pipe, a device, a larger file). `missing` tells a file not there.
bool read_bounded(const std::string& path, size_t max, std::string& text, std::string& why, bool* missing = nullptr) {
    text.clear();
    if (missing) *missing = false;
    struct stat st;
    // Refuses a large regular file before a byte of it is read. A failed stat or another kind of
    // file falls through to read_file, whose status decides.
    if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && uint64_t(st.st_size) > max)
        return why = "larger than " + std::to_string(max >> 20) + " MiB", false;
    bool too_large = false;
    const auto status = eng::storage::read_file(
        path,
        [&](std::string_view piece) {
            // Once one piece is refused, later ones are dropped too: a smaller one might still fit
            // and would leave a gap in the text.
            if (too_large || text.size() + piece.size() > max) {
                too_large = true;  // it grew while being read: the rest is not kept
                return;
            }
            text.append(piece);
        },
        &why);
    if (status == eng::storage::ReadStatus::Missing) {
        if (missing) *missing = true;
        return why = "no such file", false;
    }
    if (status == eng::storage::ReadStatus::Unreadable) return false;
    if (too_large) return text.clear(), why = "larger than " + std::to_string(max >> 20) + " MiB", false;
    return true;
}

}  // namespace

// Starts from an empty map and leaves a missing file out of it, which is no error. When
// settings.ini fails, data.ini may already be in the map, so the result counts only on true.
bool read_save_files(const std::string& data_dir, std::map<std::string, std::string>& files, std::string* error) {
    files.clear();
    for (const char* name : {"data.ini", "settings.ini"}) {
        std::string text, why;
        bool missing = false;
        const std::string path = data_dir + "/" + name;
        if (read_bounded(path, kMaxRecordedSaveBytes, text, why, &missing)) {
            files[name] = std::move(text);
        } else if (!missing) {
            if (error) *error = "cannot record the save file " + eng::quoted(path, eng::kPathShown) + ": " + why;
            return false;
        }
    }
    return true;
}

// JSON escapes line breaks and other control characters, so a save file of many lines still takes
// a single line of the record.
std::string encode_saved_file(const std::string& bytes) {
    try {
        return nlohmann::json(bytes).dump();  // throws on bytes that are not UTF-8
    } catch (const nlohmann::json::type_error&) {
    }
    // Each byte its own character: ASCII as it is, the others as \u0080 to \u00ff.
    std::string latin;
    for (unsigned char c : bytes) {
        if (c < 0x80) {
            latin += char(c);
        } else {
            latin += char(0xc0 | (c >> 6));
            latin += char(0x80 | (c & 0x3f));
        }
    }
    return "bytes " + nlohmann::json(latin).dump(-1, ' ', true);
}

bool decode_saved_file(const std::string& text, std::string& bytes) {
    const bool as_bytes = text.rfind("bytes ", 0) == 0;
    // Parses without exceptions: bad JSON gives a discarded value, which is not a string and so
    // fails the next test.
    const auto j = nlohmann::json::parse(as_bytes ? text.substr(6) : text, nullptr, false);
    if (!j.is_string()) return false;
    const std::string& utf8 = j.get_ref<const std::string&>();
    if (!as_bytes) return bytes = utf8, true;
    bytes.clear();
    for (size_t i = 0; i < utf8.size(); ++i) {
        const unsigned char c = utf8[i];
        if (c < 0x80) {
            bytes += char(c);
        } else if ((c == 0xc2 || c == 0xc3) && i + 1 < utf8.size()) {
            // Undoes the two-byte form: 0xc3 0xa9 gives 3 << 6 = 0xc0, then 0xc0 | 0x29 = 0xe9.
            // The leads 0xc2 and 0xc3 cover exactly 0x80 to 0xff. The ++i steps over the second
            // byte.
            bytes += char(((c & 0x03) << 6) | (static_cast<unsigned char>(utf8[++i]) & 0x3f));
        } else {
            return false;  // a character past \u00ff stands for no byte
        }
    }
    return true;
}

namespace {

// The text a digest hashes: the state dump (app/state_dump.h) without what the window and the
// headless runner tell apart (sounds, outside pages, buzzes, notices, the runner's frame), with
// `paused`, as JSON with its keys in order and no spaces. Written straight into one string, the
// numbers as the JSON library writes them, so that a record made from the dump itself digests
// the same.
class DigestText {
public:
    std::string out;

    void raw(std::string_view s) { out.append(s); }
    // A key that needs no escaping (the dump's own).
    void key(std::string_view k) {
        out += '"';
        out.append(k);
        out += "\":";
    }
    // A key as a name from the game's code, escaped where it must be.
    void name(std::string_view k) {
        text(k);
        out += ':';
    }
    void number(double v) {
        if (!std::isfinite(v)) return raw("null");
        char digits[64];
        const char* end = nlohmann::detail::to_chars(digits, digits + sizeof digits, v);
        out.append(digits, size_t(end - digits));
    }
    void integer(long v) {
        char digits[24];
        const char* end = std::to_chars(digits, digits + sizeof digits, v).ptr;
        out.append(digits, size_t(end - digits));
    }
    void boolean(bool b) { raw(b ? "true" : "false"); }
    void text(std::string_view s) {
        for (unsigned char c : s)
            if (c < 0x20 || c >= 0x7f || c == '"' || c == '\\') {
                // Anything to escape, or to check as UTF-8: as the library writes it.
                out += nlohmann::json(std::string(s)).dump();
                return;
            }
        out += '"';
        out.append(s);
        out += '"';
    }
};

// An entity's named variables as its dump holds them: by name, a later one of a name in place
// of an earlier.
struct SortedVars : eng::Vars {
    struct Var {
        const char* name;
        bool is_text;
        double value;
        std::string text;
    };
    std::vector<Var> list;
    void num(const char* name, double v) override { list.push_back({name, false, v, {}}); }
    void text(const char* name, const std::string& v) override { list.push_back({name, true, 0, v}); }
    void write(DigestText& t) {
        std::stable_sort(list.begin(), list.end(), [](const Var& a, const Var& b) { return std::strcmp(a.name, b.name) < 0; });
        t.raw("{");
        bool first = true;
        for (size_t i = 0; i < list.size(); ++i) {
            if (i + 1 < list.size() && std::strcmp(list[i].name, list[i + 1].name) == 0) continue;
            if (!first) t.raw(",");
            first = false;
            t.name(list[i].name);
            if (list[i].is_text) t.text(list[i].text);
            else t.number(list[i].value);
        }
        t.raw("}");
        list.clear();
    }
};

// The game-state fields in name order, each name once (the later field of a name is the one
// a dump keeps).
const std::vector<GameField>& fields_by_name() {
    static const std::vector<GameField> sorted = [] {
        std::vector<GameField> all(game_fields().begin(), game_fields().end());
        std::stable_sort(all.begin(), all.end(), [](const GameField& a, const GameField& b) { return std::strcmp(a.name, b.name) < 0; });
        std::vector<GameField> once;
        for (size_t i = 0; i < all.size(); ++i)
            if (i + 1 == all.size() || std::strcmp(all[i].name, all[i + 1].name) != 0) once.push_back(all[i]);
        return once;
    }();
    return sorted;
}

uint64_t fnv1a(std::string_view text, uint64_t h = 1469598103934665603ull) {
    for (unsigned char c : text) h = (h ^ c) * 1099511628211ull;
    return h;
}

}  // namespace

StateDigest digest_state(eng::World& w, bool paused) {
    StateDigest d;
    d.room = w.room();
    d.game_frame = w.frame_number();
    d.paused = paused;
    DigestText t;
    t.out.reserve(16384);
    // The keys of the top level, of an entity and of the camera, in order.
    const auto* ads = dynamic_cast<const plat::AdsSim*>(w.services().ads);
    t.raw("{");
    size_t ads_from = 0, ads_to = 0;
    if (ads) {
        t.key("ads");
        ads_from = t.out.size();
        ads->dump_text(t.out);
        ads_to = t.out.size();
        t.raw(",");
    }
    t.key("camera");
    const size_t camera_from = t.out.size();
    t.raw("{");
    t.key("h");
    t.number(w.camera.h);
    t.raw(",");
    t.key("w");
    t.number(w.camera.w);
    t.raw(",");
    t.key("x");
    t.number(w.camera.x);
    t.raw(",");
    t.key("y");
    t.number(w.camera.y);
    t.raw("}");
    const size_t camera_to = t.out.size();
    t.raw(",");
    t.key("entities");
    t.raw("[");
    std::vector<std::pair<size_t, size_t>> spans;  // of each entity's text
    SortedVars vars;
    bool first = true;
    for (const auto& e : w.entities()) {
        if (!first) t.raw(",");
        first = false;
        const size_t from = t.out.size();
        t.raw("{");
        t.key("depth");
        t.integer(e->depth);
        t.raw(",");
        t.key("direction");
        t.number(e->direction());
        t.raw(",");
        t.key("frame");
        t.number(e->image_index);
        t.raw(",");
        t.key("hspeed");
        t.number(e->hspeed());
        t.raw(",");
        t.key("kind");
        t.text(e->kind_name());
        t.raw(",");
        if (const eng::Path* p = e->path()) {
            t.key("path");
            t.text(p->name);
            t.raw(",");
            t.key("path_position");
            t.number(e->path_position);
            t.raw(",");
            t.key("path_speed");
            t.number(e->path_speed);
            t.raw(",");
        }
        t.key("speed");
        t.number(e->speed());
        t.raw(",");
        t.key("sprite");
        t.text(e->sprite_index ? std::string_view(e->sprite_index->name) : std::string_view());
        t.raw(",");
        t.key("vars");
        e->vars(vars);
        vars.write(t);
        t.raw(",");
        t.key("vspeed");
        t.number(e->vspeed());
        t.raw(",");
        t.key("x");
        t.number(e->x);
        t.raw(",");
        t.key("y");
        t.number(e->y);
        t.raw("}");
        spans.push_back({from, t.out.size()});
        d.entities.push_back({e->kind_name(), 0});
    }
    t.raw("],");
    t.key("game_frame");
    t.integer(w.frame_number());
    t.raw(",");
    t.key("global");
    t.raw("{");
    first = true;
    for (const GameField& f : fields_by_name()) {
        if (!first) t.raw(",");
        first = false;
        t.name(f.name);
        const size_t from = t.out.size();
        t.number(f.field(game(w).state));
        d.global.emplace(f.name, t.out.substr(from));
    }
    t.raw("},");
    t.key("paused");
    t.boolean(paused);
    t.raw(",");
    t.key("room");
    t.text(w.room());
    t.raw("}");

    const std::string_view all = t.out;
    d.hash = fnv1a(all);
    for (size_t i = 0; i < spans.size(); ++i)
        d.entities[i].second = uint32_t(fnv1a(all.substr(spans[i].first, spans[i].second - spans[i].first)));
    const uint64_t camera = fnv1a(all.substr(camera_from, camera_to - camera_from));
    d.rest = uint32_t(ads ? fnv1a(all.substr(ads_from, ads_to - ads_from), camera) : fnv1a("null", camera));
    return d;
}

// ---------------------------------------------------------------------------------------------
// Recording

namespace {

// The first lines of a record: what the run starts from.
std::string setup_text(const ReplaySetup& s) {
    std::ostringstream out;
    out << kReplayVersion << "\n"
        << "game " << game_version_of_build() << "\n"
        << "seed " << s.seed << "\n"
        << "clock " << datetime_text(s.clock) << "\n"
        << "room " << (s.room.empty() ? "-" : s.room) << "\n"
        << "ads " << plat::ads_sim_text(s.ads) << "\n"
        << "player " << (s.ads.player ? 1 : 0) << "\n";
    for (const char* name : {"data.ini", "settings.ini"}) {
        auto f = s.files.find(name);
        out << "file " << name << " " << (f == s.files.end() ? "absent" : encode_saved_file(f->second)) << "\n";
    }
    return out.str();
}

}  // namespace

Recorder::~Recorder() {
    if (temporary_.empty()) return;
    file_.close();
    ::unlink(temporary_.c_str());  // never finished: the file named keeps what it held
}

bool Recorder::open(const std::string& path, const ReplaySetup& s, std::string* error) {
    auto fail = [&](const std::string& why) {
        if (error) *error = "cannot write replay " + eng::quoted(path, eng::kPathShown) + ": " + why;
        return false;
    };
    target_ = landing_path(path).string();
    struct stat st;
    const bool there = ::stat(target_.c_str(), &st) == 0;
    if (there && !S_ISREG(st.st_mode)) {
        file_.open(target_, std::ios::out | std::ios::binary);  // a device or a pipe: nothing there to keep
    } else {
        if (there) mode_ = int(st.st_mode & 07777);
        // A name of its own: this process's, with a count of the tries.
        for (unsigned long n = 1; temporary_.empty() && n <= 100; ++n) {
            const std::string name = eng::storage::temporary_name(target_, long(::getpid()), n);
            const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (fd >= 0) {
                ::close(fd);
                temporary_ = name;
            } else if (errno != EEXIST) {
                return fail(std::strerror(errno));
            }
        }
        if (temporary_.empty()) return fail("no free name for its temporary file");
        file_.open(temporary_, std::ios::out | std::ios::binary | std::ios::trunc);
    }
    if (!file_.is_open()) return fail("it cannot be opened");
    out_ << setup_text(s);
    shadow_.set(s.clock);
    return bool(out_);
}

void Recorder::open_in_memory(const ReplaySetup& s, size_t most_bytes) {
    out_.rdbuf(&memory_);
    most_bytes_ = most_bytes;
    out_ << setup_text(s);
    shadow_.set(s.clock);
}

void Recorder::begin_frame(long frame, const plat::DateTime& now) {
    if (cut_at_) return;
    // A replay's clock runs on one second every 60 frames; where the game saw another time, the
    // record says so.
    if (!(shadow_.now() == now)) {
        out_ << frame << " clock " << datetime_text(now) << "\n";
        shadow_.set(now);
    }
}

void Recorder::input(long frame, const plat::InputFrame& raw) {
    if (cut_at_) return;
    char text[96];
    if (raw.finger_down && !down_) {
        std::snprintf(text, sizeof text, "%ld down %.9g %.9g\n", frame, raw.finger_x, raw.finger_y);
        out_ << text;
    } else if (raw.finger_x != x_ || raw.finger_y != y_) {
        std::snprintf(text, sizeof text, "%ld move %.9g %.9g\n", frame, raw.finger_x, raw.finger_y);
        out_ << text;
    }
    if (!raw.finger_down && down_) out_ << frame << " up\n";
    down_ = raw.finger_down;
    x_ = raw.finger_x;
    y_ = raw.finger_y;
    // The game acts on releases: a key counts in the frame it comes up.
    for (plat::Key k : raw.released) out_ << frame << " key " << key_name(k) << "\n";
    if (raw.went_away) out_ << frame << " key PAUSE\n";
    if (raw.resume) out_ << frame << " key RESUME\n";
}

void Recorder::end_frame(long frame, eng::World& w, bool paused) {
    if (cut_at_) return;
    shadow_.frame();
    if (frame % kDigestEvery == 0) digest(frame, w, paused);
    // Past its bound, a record in memory ends here.
    if (out_.rdbuf() == &memory_ && size_t(out_.tellp()) > most_bytes_) {
        cut_end_ = end_text(frame, w, paused);
        cut_at_ = frame;
    }
}

std::string Recorder::digest_text(long frame, const StateDigest& d, const std::map<std::string, std::string>& before) {
    std::ostringstream out;
    char hash[24];
    std::snprintf(hash, sizeof hash, "%016" PRIx64, d.hash);
    out << frame << " state " << hash << " " << d.room << " " << d.game_frame << " " << (d.paused ? 1 : 0) << " "
        << hex32(d.rest) << "\n";
    for (auto& [name, value] : d.global)
        if (auto old = before.find(name); old == before.end() || old->second != value)
            out << frame << " global " << name << " " << value << "\n";
    out << frame << " entities " << d.entities.size();
    for (size_t i = 0; i < d.entities.size(); ++i) {
        const bool same_kind = i > 0 && d.entities[i].first == d.entities[i - 1].first;
        out << (same_kind ? "," : " " + d.entities[i].first + ":") << hex32(d.entities[i].second);
    }
    out << "\n";
    return out.str();
}

void Recorder::digest(long frame, eng::World& w, bool paused) {
    const StateDigest d = digest_state(w, paused);
    out_ << digest_text(frame, d, global_);
    global_ = d.global;
    last_digest_ = frame;
}

std::string Recorder::end_text(long last_frame, eng::World& w, bool paused) const {
    std::string text;
    if (last_frame > 0 && last_digest_ != last_frame) text = digest_text(last_frame, digest_state(w, paused), global_);
    return text + "end " + std::to_string(last_frame) + " " + (w.ended() ? "ended" : "stopped") + "\n";
}

std::string Recorder::text_so_far(long last_frame, eng::World& w, bool paused) const {
    if (cut_at_) return memory_.str() + cut_end_;
    return memory_.str() + end_text(last_frame, w, paused);
}

bool Recorder::finish(long last_frame, eng::World& w, bool paused) {
    out_ << end_text(last_frame, w, paused);
    out_.flush();
    if (out_.rdbuf() != &file_ || !file_.close()) out_.setstate(std::ios::badbit);
    if (!out_) return false;
    if (temporary_.empty()) return true;
    // On the device before it takes the old record's place, with the old record's permissions.
    const int fd = ::open(temporary_.c_str(), O_RDONLY | O_CLOEXEC);
    bool ok = fd >= 0 && (mode_ < 0 || ::fchmod(fd, mode_t(mode_)) == 0) && ::fsync(fd) == 0;
    if (fd >= 0) ::close(fd);
    ok = ok && ::rename(temporary_.c_str(), target_.c_str()) == 0;
    if (!ok) return false;  // the destructor takes the temporary file away
    temporary_.clear();
    return true;
}

// ---------------------------------------------------------------------------------------------
// Playing a record again

namespace {

// Takes exactly `digits` lower-case digits, as the recorder prints them. Callers ask for at most
// 16, which fills the 64 bits. `value` may be partly built when the result is false.
bool is_hex(std::string_view text, size_t digits, uint64_t& value) {
    if (text.size() != digits) return false;
    value = 0;
    for (char c : text) {
        int d;
        if (c >= '0' && c <= '9') d = c - '0';
        else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
        else return false;
        value = value << 4 | uint64_t(d);
    }
    return true;
}

// A kind or room name: letters, digits and '_'.
bool is_name(std::string_view text) {
    if (text.empty() || text.size() > 100) return false;
    // isalnum is undefined for a negative char, hence the cast.
    for (char c : text)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_')) return false;
    return true;
}

// A version of the game: 1 to 64 of letters, digits and . + ~ _ -.
bool is_version(std::string_view text) {
    if (text.empty() || text.size() > 64) return false;
    for (char c : text)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || std::string_view(".+~_-").find(c) != std::string_view::npos))
            return false;
    return true;
}

// The words of a line, split at spaces.
std::vector<std::string_view> split_words(std::string_view line) {
    std::vector<std::string_view> words;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && line[i] == ' ') ++i;
        const size_t from = i;
        while (i < line.size() && line[i] != ' ') ++i;
        if (i > from) words.push_back(line.substr(from, i - from));
    }
    return words;
}

// What reading a record holds, as it grows: each item costs about what its containers take.
constexpr size_t kHeldEvent = 64, kHeldDigest = 192, kHeldGlobal = 64, kHeldEntity = 8, kHeldName = 64;

}  // namespace

bool read_replay_text(const std::string& text, const std::string& path, ReplayRecord& r, std::string* error,
                      const ReplayLimits& limits) {
    r = ReplayRecord();
    std::string why_not;
    if (!error) error = &why_not;
    if (text.size() > limits.max_bytes)
        return *error = "replay " + path + " is larger than " + std::to_string(limits.max_bytes >> 20) + " MiB", false;
    if (text.empty()) return *error = "replay " + path + " is empty", false;
    size_t held = 0;
    std::unordered_map<std::string, uint32_t> ids;  // of names
    std::string fields;                              // " NAME " for each game-state field
    for (const auto& f : game_fields()) fields += std::string(" ") + f.name + " ";
    int number = 0;
    auto fail = [&](const std::string& why) {
        *error = "replay " + path + " line " + std::to_string(number) + ": " + why;
        return false;
    };
    auto hold = [&](size_t bytes) { return (held += bytes) <= limits.max_held; };
    auto name_id = [&](std::string_view name) {
        auto [at, made] = ids.try_emplace(std::string(name), uint32_t(r.names.size()));
        if (made) {
            r.names.emplace_back(name);
            held += kHeldName + name.size();
        }
        return at->second;
    };
    const std::string too_much = "holds more than a replay may (" + std::to_string(limits.max_held >> 20) + " MiB)";
    std::string setup_seen;
    bool frames_seen = false;
    long last_state = -1;  // the frame of the last state line
    size_t at = 0;
    while (at < text.size()) {
        const size_t nl = text.find('\n', at);
        const std::string line = text.substr(at, nl == std::string::npos ? std::string::npos : nl - at);
        at = nl == std::string::npos ? text.size() : nl + 1;
        ++number;
        if (number == 1) {
            if (line != kReplayVersion) return fail("not a replay of this version (wants '" + std::string(kReplayVersion) + "')");
            continue;
        }
        if (r.end >= 0) return fail("text after the end line");
        const std::vector<std::string_view> words = split_words(line);
        if (words.empty()) return fail("empty line");
        const std::string first(words[0]);
        if (first == "game") {
            // The version the run was played on: right after the first line, once (a record made
            // before the line has none).
            if (number != 2) return fail(r.game_version.empty() ? "the game line comes right after the first"
                                                                : "a second game line");
            if (words.size() != 2 || !is_version(words[1]))
                return fail("game wants the version the run was played on (letters, digits and . + ~ _ -)");
            r.game_version = std::string(words[1]);
            continue;
        }
        const size_t rest_at = line.find_first_not_of(' ', line.find(' ', line.find_first_not_of(' ')));
        const std::string rest = rest_at == std::string::npos ? "" : line.substr(rest_at);
        if (first == "seed" || first == "clock" || first == "room" || first == "ads" || first == "player" ||
            first == "file") {
            if (frames_seen) return fail("'" + first + "' after the first frame");
            if (setup_seen.find(first + " ") != std::string::npos && first != "file") return fail("a second " + first + " line");
            setup_seen += first + " ";
            char* end = nullptr;
            if (first == "seed") {
                errno = 0;
                r.setup.seed = std::strtoull(rest.c_str(), &end, 10);
                if (rest.empty() || *end || !std::isdigit(static_cast<unsigned char>(rest[0])) || errno == ERANGE)
                    return fail("seed wants a number");
            } else if (first == "clock") {
                if (!eng::parse_datetime(rest.c_str(), r.setup.clock)) return fail("clock wants YYYY-MM-DD HH:MM:SS");
            } else if (first == "room") {
                if (rest != "-" && !is_name(rest)) return fail("room wants a screen's name or -");
                r.setup.room = rest == "-" ? "" : rest;
            } else if (first == "ads") {
                std::string why;
                if (!plat::parse_ads_sim(rest, r.setup.ads, &why)) return fail(why);
            } else if (first == "player") {
                if (rest != "0" && rest != "1") return fail("player wants 0 or 1");
                r.setup.ads.player = rest == "1";
            } else {
                const std::string name = words.size() > 1 ? std::string(words[1]) : "";
                if (name != "data.ini" && name != "settings.ini") return fail("file wants data.ini or settings.ini");
                if (r.setup.files.count(name) || setup_seen.find("file:" + name) != std::string::npos)
                    return fail("a second file " + name + " line");
                setup_seen += "file:" + name + " ";
                const std::string saved = rest.substr(std::min(rest.size(), rest.find(' ') + 1));
                if (saved != "absent") {
                    std::string bytes;
                    if (!decode_saved_file(saved, bytes))
                        return fail("the text of " + name + " is not a quoted string (or bytes and one)");
                    if (bytes.size() > kMaxRecordedSaveBytes) return fail(name + " is larger than a record holds");
                    r.setup.files[name] = std::move(bytes);
                }
            }
            continue;
        }
        if (first == "end") {
            long end = 0;
            if (words.size() != 3 || !plat::read_frame_number(std::string(words[1]), end) ||
                (words[2] != "ended" && words[2] != "stopped"))
                return fail("end wants a frame (0 to " + std::to_string(plat::kMaxFrame) + ") and ended or stopped");
            r.end = end;
            r.ended = words[2] == "ended";
            continue;
        }
        long frame = 0;
        if (!plat::read_frame_number(first, frame) || frame < 1)
            return fail("'" + first.substr(0, 40) + "' is not a frame number (1 to " + std::to_string(plat::kMaxFrame) + ")");
        frames_seen = true;
        if (words.size() < 2) return fail("missing event after the frame number");
        const std::string_view what = words[1];
        if (what == "clock") {
            const std::string when = rest.substr(std::min(rest.size(), rest.find(' ') + 1));
            if (!hold(kHeldEvent)) return fail(too_much);
            if (!eng::parse_datetime(when.c_str(), r.clocks[frame])) return fail("clock wants YYYY-MM-DD HH:MM:SS");
        } else if (what == "state") {
            if (r.digests.count(frame)) return fail("a second state line for frame " + std::to_string(frame));
            if (!hold(kHeldDigest)) return fail(too_much);
            ReplayRecord::Digest& e = r.digests[frame];
            uint64_t hash = 0, rest_hash = 0;
            long game_frame = 0;
            if (words.size() != 7 || !is_hex(words[2], 16, hash) || !is_name(words[3]) ||
                !plat::read_frame_number(std::string(words[4]), game_frame) ||
                (words[5] != "0" && words[5] != "1") || !is_hex(words[6], 8, rest_hash))
                return fail("state wants HASH ROOM GAME_FRAME PAUSED REST");
            e.hash = hash;
            e.room = name_id(words[3]);
            e.game_frame = game_frame;
            e.paused = words[5] == "1";
            e.rest = uint32_t(rest_hash);
            last_state = frame;
        } else if (what == "global") {
            auto e = r.digests.find(frame);
            if (e == r.digests.end() || frame != last_state || e->second.has_entities || words.size() != 4)
                return fail("global wants a state line before it, a field and a value");
            if (fields.find(" " + std::string(words[2]) + " ") == std::string::npos)
                return fail("global " + std::string(words[2]).substr(0, 40) + " is no game-state field");
            const auto value = nlohmann::json::parse(words[3], nullptr, false);
            if (!value.is_number() || value.dump() != words[3])
                return fail("global " + std::string(words[2]) + " wants a number as the record writes it");
            if (!hold(kHeldGlobal + words[3].size())) return fail(too_much);
            e->second.global_changes.push_back({name_id(words[2]), std::string(words[3])});
        } else if (what == "entities") {
            auto e = r.digests.find(frame);
            if (e == r.digests.end() || frame != last_state) return fail("entities wants a state line before it");
            if (e->second.has_entities) return fail("a second entities line for frame " + std::to_string(frame));
            long count = 0;
            if (words.size() < 3 || !plat::read_frame_number(std::string(words[2]), count))
                return fail("entities wants a count");
            for (size_t g = 3; g < words.size(); ++g) {
                const std::string_view group = words[g];
                const auto colon = group.find(':');
                if (colon == std::string::npos || !is_name(group.substr(0, colon)))
                    return fail("entities wants KIND:DIGEST,...");
                const uint32_t kind = name_id(group.substr(0, colon));
                std::string_view hashes = group.substr(colon + 1);
                while (true) {
                    const auto comma = hashes.find(',');
                    uint64_t h = 0;
                    if (!is_hex(hashes.substr(0, comma), 8, h)) return fail("an entity digest has 8 hex digits");
                    if (!hold(kHeldEntity)) return fail(too_much);
                    e->second.entities.push_back({kind, uint32_t(h)});
                    if (comma == std::string_view::npos) break;
                    hashes.remove_prefix(comma + 1);
                }
            }
            if (e->second.entities.size() != size_t(count)) return fail("entities count does not match the list");
            e->second.has_entities = true;
        } else {
            // An input-script line: the script reader says what is wrong with it.
            if (!hold(kHeldEvent)) return fail(too_much);
            std::string why;
            if (!r.script.parse(line, &why)) return fail(why.substr(why.find(": ") + 2));
        }
        if (held > limits.max_held) return fail(too_much);
    }
    if (r.end < 0) return *error = "replay " + path + " is cut short: no end line", false;
    for (const char* needed : {"seed", "clock", "room", "ads", "player"})
        if (setup_seen.find(std::string(needed) + " ") == std::string::npos)
            return *error = "replay " + path + " has no " + needed + " line", false;
    for (auto& [frame, e] : r.digests) {
        if (!e.has_entities)
            return *error = "replay " + path + " frame " + std::to_string(frame) + ": state without entities", false;
        if (frame > r.end)
            return *error = "replay " + path + " frame " + std::to_string(frame) + ": a digest after the end, frame " +
                             std::to_string(r.end),
                   false;
    }
    if (r.end > 0 && !r.digests.count(r.end))
        return *error = "replay " + path + ": no digest at the end, frame " + std::to_string(r.end), false;
    return true;
}

namespace {

// The first thing that differs between a recorded digest and the state now, or "".
std::string first_difference(const ReplayRecord& r, const ReplayRecord::Digest& e,
                             const std::map<std::string, std::string>& global, const StateDigest& d) {
    const std::string& room = r.names[e.room];
    if (room != d.room) return "room is " + d.room + ", recorded " + room;
    if (e.game_frame != d.game_frame)
        return "game_frame is " + std::to_string(d.game_frame) + ", recorded " + std::to_string(e.game_frame);
    if (e.paused != d.paused) return std::string("paused is ") + (d.paused ? "true" : "false") + ", recorded the other";
    // Goes through the fields of the state now. `global` holds the recorded values added up to
    // this frame, not just the changes at this one.
    for (auto& [name, value] : d.global) {
        auto want = global.find(name);
        if (want == global.end()) return "global." + name + " is not in the record";
        if (want->second != value) return "global." + name + " is " + value + ", recorded " + want->second;
    }
    // Compares the shared part before the counts, so the message names where the lists part:
    // recorded A, B, C against A, C now reports entity 1, not the count.
    const size_t n = std::min(e.entities.size(), d.entities.size());
    for (size_t i = 0; i < n; ++i) {
        const std::string& kind = r.names[e.entities[i].first];
        if (kind != d.entities[i].first)
            return "entity " + std::to_string(i) + " is a " + d.entities[i].first + ", recorded a " + kind;
        if (e.entities[i].second != d.entities[i].second)
            return "entity " + std::to_string(i) + " (" + d.entities[i].first + ") differs";
    }
    if (e.entities.size() != d.entities.size())
        return std::to_string(d.entities.size()) + " entities, recorded " + std::to_string(e.entities.size());
    if (e.rest != d.rest) return "the camera or the advertising state differs";
    // Comes last, for a difference in a part of the state that has no field of its own in the
    // digest.
    if (e.hash != d.hash) return "the state digest differs";
    return "";
}

ReplayOutcome differs(ReplayOutcome o, long frame, const std::string& what) {
    o.code = 1;
    o.reason = "replay differs at frame " + std::to_string(frame) + ": " + what;
    return o;
}

ReplayOutcome unreadable(ReplayOutcome o, const std::string& why) {
    o.code = 2;
    o.reason = why;
    return o;
}

}  // namespace

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kFolderPrefix = "zentrix-replay-";
constexpr const char* kOwnerMark = "owner.lock";  // held (flock) by the replay using the folder
constexpr const char* kMemoryFolder = "/dev/shm";

// Takes away the temporary folders of replays that were killed outright: each folder of this
// user named zentrix-replay-* in `tmp` whose owner's mark can be locked, so its replay is gone
// (a lock goes with its process, however it ends). A folder without the mark goes once it has not
// changed for an hour: one of an older game, or one killed in the instant between making the
// folder and its mark. Links and other users' folders are left alone.
void remove_abandoned_folders(const fs::path& tmp) {
    std::error_code ec;
    for (fs::directory_iterator it(tmp, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.rfind(kFolderPrefix, 0) != 0) continue;
        struct stat st;
        if (::lstat(it->path().c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) continue;
        const int mark = ::open((it->path() / kOwnerMark).c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        bool gone = false;
        if (mark >= 0) {
            gone = ::flock(mark, LOCK_EX | LOCK_NB) == 0;
        } else if (errno == ENOENT) {
            gone = std::time(nullptr) - st.st_mtime > 3600;
        }
        std::error_code removed;
        if (gone) fs::remove_all(it->path(), removed);  // still holding the mark: no one takes it meanwhile
        if (mark >= 0) ::close(mark);
    }
}

}  // namespace

std::string replay_folder_parent(const char* tmpdir, const std::string& memory) {
    if (tmpdir && *tmpdir) return tmpdir;
    // Only a folder of its own kind: a real folder (no link), the user's to write in, and, where
    // everyone may write in it, one where only a file's owner may take it away (as /tmp).
    struct stat st;
    if (!memory.empty() && ::lstat(memory.c_str(), &st) == 0 && S_ISDIR(st.st_mode) &&
        ::access(memory.c_str(), W_OK | X_OK) == 0 && (!(st.st_mode & S_IWOTH) || (st.st_mode & S_ISVTX)))
        return memory;
    std::error_code ec;
    const fs::path tmp = fs::temp_directory_path(ec);
    return ec ? std::string() : tmp.string();
}

namespace {

// A replay's temporary folder, its owner's mark held while it lives, with the data folder inside
// it; removed with everything in it at the end.
class ReplayFolder {
public:
    bool make() {
        std::error_code ec;
        // The user's own choice of temporary folder, as the system's temporary folder reads it.
        const char* chosen = nullptr;
        for (const char* name : {"TMPDIR", "TMP", "TEMP", "TEMPDIR"})
            if (const char* v = std::getenv(name); !chosen && v && *v) chosen = v;
        const std::string parent = replay_folder_parent(chosen, kMemoryFolder);
        if (parent.empty()) return false;
        const fs::path tmp = parent;
        remove_abandoned_folders(tmp);
        std::string made = (tmp / (std::string(kFolderPrefix) + "XXXXXX")).string();
        if (!::mkdtemp(made.data())) return false;
        path_ = made;
        // The mark is made under another name, locked, and only then given its own, so that no
        // other replay ever finds it unlocked while this one lives.
        const fs::path making = path_ / (std::string(kOwnerMark) + ".new");
        mark_ = ::open(making.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        return mark_ >= 0 && ::flock(mark_, LOCK_EX | LOCK_NB) == 0 &&
               ::rename(making.c_str(), (path_ / kOwnerMark).c_str()) == 0 && fs::create_directory(data(), ec);
    }
    ~ReplayFolder() {
        std::error_code ec;
        if (!path_.empty()) fs::remove_all(path_, ec);
        if (mark_ >= 0) ::close(mark_);
    }
    std::string data() const { return (path_ / "data").string(); }

private:
    fs::path path_;
    int mark_ = -1;
};

}  // namespace

std::string loadout_json(const GameState& g) {
    nlohmann::ordered_json j;
    // Whole numbers, as the shop and the consumables screen count them.
    auto whole = [](double v) { return long(v); };
    j["ship"] = whole(g.player);
    j["upgrades"] = {{"health", whole(g.shop_vida)},
                     {"power", whole(g.shop_power)},
                     {"speed", whole(g.shop_speed)},
                     {"magnet", whole(g.shop_iman)}};
    j["boosts"] = {{"clone", whole(g.CONSUMIBLES_CLON)},
                   {"shields", whole(g.CONSUMIBLES_ESCUDO)},
                   {"double_coins", whole(g.CONSUMIBLES_MONEDAS_X2)},
                   {"double_score", whole(g.CONSUMIBLES_SCORE_X2)}};
    return j.dump();
}

ReplayOutcome play_record(const std::string& path, ReplayStore save) {
    std::string text, why;
    const std::string shown = eng::quoted(path, eng::kPathShown);
    if (!read_bounded(path, ReplayLimits().max_bytes, text, why))
        return unreadable(ReplayOutcome(), "cannot read replay " + shown + ": " + why);
    return play_record_text(text, shown, save);
}

ReplayOutcome play_record_text(const std::string& text, const std::string& name, ReplayStore save) {
    ReplayRecord r;
    std::string error;
    if (!read_replay_text(text, name, r, &error)) return unreadable(ReplayOutcome(), error);
    return play_read_record(r, save);
}

ReplayOutcome play_read_record(const ReplayRecord& r, ReplayStore save) {
    ReplayOutcome o;
    SessionConfig config;
    // A fresh copy of the recorded save, never the player's own.
    ReplayFolder temporary;
    if (save == ReplayStore::memory) {
        config.save_in_memory = r.setup.files;
    } else {
        if (!temporary.make()) return unreadable(o, "cannot make a temporary data folder");
        config.data_dir = temporary.data();
        for (auto& [name, bytes] : r.setup.files) std::ofstream(config.data_dir + "/" + name, std::ios::binary) << bytes;
    }
    config.seed = r.setup.seed;
    config.clock = r.setup.clock;
    config.first_room = r.setup.room;
    config.ads = r.setup.ads;
    Game own;  // a game of its own: records may be played side by side (--verify --jobs)
    config.game = &own;
    config.particles = false;  // nothing is drawn: no one would see them
    try {
        Session s(config);
        s.script() = r.script;
        // What the run shows so far: the last score, the round and the ship flown.
        auto tell = [&](ReplayOutcome& out) {
            const GameState& g = game(s.world()).state;
            out.score = g.score;
            out.ronda = g.ronda;
            out.player = g.player;
            out.frames = s.runner_frame();
            out.table_shown = s.world().exists<NIVEL_Completado>();
        };
        std::map<std::string, std::string> recorded;  // the game-state fields as recorded so far
        for (long f = 1; f <= r.end; ++f) {
            // A signal stops the replay here; the game's folder goes with it, then the signal
            // ends the process.
            if (quit_signal()) return unreadable(o, "stopped by a signal");
            if (s.world().ended()) {
                tell(o);
                return differs(o, f, "the run ended after frame " + std::to_string(f - 1) + ", recorded at " +
                                         std::to_string(r.end));
            }
            if (auto c = r.clocks.find(f); c != r.clocks.end()) s.clock().set(c->second);
            s.step();
            // Where the run is: the loadout as the level starts, and the first screen after it.
            const bool in_level = s.world().room() == room_NIVEL;
            if (in_level && !o.level_from) {
                o.level_from = f;
                o.loadout = loadout_json(game(s.world()).state);
            } else if (!in_level && o.level_from && !o.left_level_at) {
                o.left_level_at = f;
                o.left_for = s.world().room();
            }
            auto e = r.digests.find(f);
            if (e == r.digests.end()) continue;
            for (auto& [name, value] : e->second.global_changes) recorded[r.names[name]] = value;
            // Every part of the digest is compared, not only its hash.
            const std::string what = first_difference(r, e->second, recorded, digest_state(s.world(), s.pause().paused()));
            if (!what.empty()) {
                tell(o);
                return differs(o, f, what);
            }
        }
        tell(o);
        if (r.ended != s.world().ended())
            return differs(o, r.end, r.ended ? "the run goes on, recorded as ended here" : "the run ended, recorded going on");
    } catch (const eng::AssetError& e) {
        return unreadable(o, e.what());
    }
    return o;
}

int run_replay(const std::string& path) {
    const ReplayOutcome o = play_record(path);
    if (o.code != 0) eng::report(o.reason);
    return o.code;
}
