#include "app/replay.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "app/session.h"
#include "engine/datetime.h"

namespace {

uint64_t fnv1a(const std::string& text) {
    uint64_t h = 1469598103934665603ull;
    for (unsigned char c : text) h = (h ^ c) * 1099511628211ull;
    return h;
}

std::string datetime_text(const plat::DateTime& t) {
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", t.year, t.month, t.day, t.hour, t.minute,
                  t.second);
    return text;
}

const char* key_name(plat::Key k) {
    static const char* names[] = {"M", "H", "BACKSPACE", "SPACE", "UP", "DOWN", "LEFT", "RIGHT", "F1"};
    return names[size_t(k)];
}

std::string hex32(uint32_t v) {
    char text[16];
    std::snprintf(text, sizeof text, "%08" PRIx32, v);
    return text;
}

}  // namespace

std::map<std::string, std::string> read_save_files(const std::string& data_dir) {
    std::map<std::string, std::string> files;
    for (const char* name : {"data.ini", "settings.ini"}) {
        std::ifstream in(data_dir + "/" + name, std::ios::binary);
        if (!in) continue;
        std::stringstream text;
        text << in.rdbuf();
        files[name] = text.str();
    }
    return files;
}

StateDigest digest_state(eng::World& w, bool paused) {
    nlohmann::json j = dump_state(w);
    for (const char* dropped : {"sounds", "opened_urls", "vibrations", "notices", "frame"}) j.erase(dropped);
    j["paused"] = paused;
    StateDigest d;
    d.hash = fnv1a(j.dump());
    d.room = j["room"].get<std::string>();
    d.game_frame = j["game_frame"].get<long>();
    d.paused = paused;
    for (auto& [name, value] : j["global"].items()) d.global[name] = value.dump();
    d.rest = uint32_t(fnv1a(j["camera"].dump() + j.value("ads", nlohmann::json()).dump()));
    for (auto& e : j["entities"]) d.entities.push_back({e["kind"].get<std::string>(), uint32_t(fnv1a(e.dump()))});
    return d;
}

// ---------------------------------------------------------------------------------------------
// Recording

bool Recorder::open(const std::string& path, const ReplaySetup& s, std::string* error) {
    out_.open(path, std::ios::binary | std::ios::trunc);
    if (!out_) {
        if (error) *error = "cannot write replay " + path;
        return false;
    }
    out_ << kReplayVersion << "\n"
         << "seed " << s.seed << "\n"
         << "clock " << datetime_text(s.clock) << "\n"
         << "room " << (s.room.empty() ? "-" : s.room) << "\n"
         << "ads " << plat::ads_sim_text(s.ads) << "\n"
         << "player " << (s.ads.player ? 1 : 0) << "\n";
    for (const char* name : {"data.ini", "settings.ini"}) {
        auto f = s.files.find(name);
        out_ << "file " << name << " " << (f == s.files.end() ? "absent" : nlohmann::json(f->second).dump()) << "\n";
    }
    shadow_.set(s.clock);
    return bool(out_);
}

void Recorder::begin_frame(long frame, const plat::DateTime& now) {
    // A replay's clock runs on one second every 60 frames; where the game saw another time, the
    // record says so.
    if (!(shadow_.now() == now)) {
        out_ << frame << " clock " << datetime_text(now) << "\n";
        shadow_.set(now);
    }
}

void Recorder::input(long frame, const plat::InputFrame& raw) {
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
    shadow_.frame();
    if (frame % kDigestEvery == 0) digest(frame, w, paused);
}

void Recorder::digest(long frame, eng::World& w, bool paused) {
    const StateDigest d = digest_state(w, paused);
    char hash[24];
    std::snprintf(hash, sizeof hash, "%016" PRIx64, d.hash);
    out_ << frame << " state " << hash << " " << d.room << " " << d.game_frame << " " << (d.paused ? 1 : 0) << " "
         << hex32(d.rest) << "\n";
    for (auto& [name, value] : d.global)
        if (auto old = global_.find(name); old == global_.end() || old->second != value)
            out_ << frame << " global " << name << " " << value << "\n";
    global_ = d.global;
    out_ << frame << " entities " << d.entities.size();
    for (size_t i = 0; i < d.entities.size(); ++i) {
        const bool same_kind = i > 0 && d.entities[i].first == d.entities[i - 1].first;
        out_ << (same_kind ? "," : " " + d.entities[i].first + ":") << hex32(d.entities[i].second);
    }
    out_ << "\n";
    last_digest_ = frame;
}

bool Recorder::finish(long last_frame, eng::World& w, bool paused) {
    if (last_frame > 0 && last_digest_ != last_frame) digest(last_frame, w, paused);
    out_ << "end " << last_frame << " " << (w.ended() ? "ended" : "stopped") << "\n";
    out_.close();
    return bool(out_);
}

// ---------------------------------------------------------------------------------------------
// Playing a record again

namespace {

struct Expected {
    std::string hash, room, rest;
    long game_frame = 0;
    bool paused = false;
    std::map<std::string, std::string> global_changes;
    std::vector<std::pair<std::string, std::string>> entities;  // kind, digest in hex
    bool has_entities = false;
};

struct Record {
    ReplaySetup setup;
    plat::ScriptInput script;
    std::map<long, plat::DateTime> clocks;
    std::map<long, Expected> digests;
    long end = -1;
    bool ended = false;
};

// Reads a record; on a bad line returns false with a one-line reason.
bool read_record(const std::string& path, Record& r, std::string* error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return *error = "cannot read replay " + path, false;
    std::string line;
    int number = 0;
    auto fail = [&](const std::string& why) {
        *error = "replay " + path + " line " + std::to_string(number) + ": " + why;
        return false;
    };
    std::string setup_seen;
    bool frames_seen = false;
    while (std::getline(in, line)) {
        ++number;
        if (number == 1) {
            if (line != kReplayVersion) return fail("not a replay of this version (wants '" + std::string(kReplayVersion) + "')");
            continue;
        }
        if (r.end >= 0) return fail("text after the end line");
        std::istringstream words(line);
        std::string first, what;
        if (!(words >> first)) return fail("empty line");
        std::string rest;
        std::getline(words >> std::ws, rest);
        auto word_rest = [&](std::string& w, std::string& tail) {
            std::istringstream ws(rest);
            if (!(ws >> w)) return false;
            std::getline(ws >> std::ws, tail);
            return true;
        };
        if (first == "seed" || first == "clock" || first == "room" || first == "ads" || first == "player" ||
            first == "file") {
            if (frames_seen) return fail("'" + first + "' after the first frame");
            setup_seen += first + " ";
            char* end = nullptr;
            if (first == "seed") {
                r.setup.seed = std::strtoull(rest.c_str(), &end, 10);
                if (rest.empty() || *end) return fail("seed wants a number");
            } else if (first == "clock") {
                if (!eng::parse_datetime(rest.c_str(), r.setup.clock)) return fail("clock wants YYYY-MM-DD HH:MM:SS");
            } else if (first == "room") {
                r.setup.room = rest == "-" ? "" : rest;
            } else if (first == "ads") {
                std::string why;
                if (!plat::parse_ads_sim(rest, r.setup.ads, &why)) return fail(why);
            } else if (first == "player") {
                if (rest != "0" && rest != "1") return fail("player wants 0 or 1");
                r.setup.ads.player = rest == "1";
            } else {
                std::string name, text;
                if (!word_rest(name, text) || (name != "data.ini" && name != "settings.ini"))
                    return fail("file wants data.ini or settings.ini");
                if (text != "absent") {
                    auto j = nlohmann::json::parse(text, nullptr, false);
                    if (!j.is_string()) return fail("the text of " + name + " is not a quoted string");
                    r.setup.files[name] = j.get<std::string>();
                }
            }
            continue;
        }
        if (first == "end") {
            std::istringstream ws(rest);
            std::string how;
            if (!(ws >> r.end >> how) || r.end < 0 || (how != "ended" && how != "stopped"))
                return fail("end wants a frame and ended or stopped");
            r.ended = how == "ended";
            continue;
        }
        char* end = nullptr;
        const long frame = std::strtol(first.c_str(), &end, 10);
        if (*end || frame < 1) return fail("'" + first + "' is not a frame number (1 or more)");
        frames_seen = true;
        std::string tail;
        if (!word_rest(what, tail)) return fail("missing event after the frame number");
        if (what == "clock") {
            if (!eng::parse_datetime(tail.c_str(), r.clocks[frame])) return fail("clock wants YYYY-MM-DD HH:MM:SS");
        } else if (what == "state") {
            Expected& e = r.digests[frame];
            std::istringstream ws(tail);
            int paused = -1;
            if (!(ws >> e.hash >> e.room >> e.game_frame >> paused >> e.rest) || e.hash.size() != 16 ||
                (paused != 0 && paused != 1))
                return fail("state wants HASH ROOM GAME_FRAME PAUSED REST");
            e.paused = paused == 1;
        } else if (what == "global") {
            auto e = r.digests.find(frame);
            std::string name, value;
            std::istringstream ws(tail);
            if (e == r.digests.end() || !(ws >> name)) return fail("global wants a state line before it and a name");
            std::getline(ws >> std::ws, value);
            e->second.global_changes[name] = value;
        } else if (what == "entities") {
            auto e = r.digests.find(frame);
            if (e == r.digests.end()) return fail("entities wants a state line before it");
            std::istringstream ws(tail);
            size_t count = 0;
            if (!(ws >> count)) return fail("entities wants a count");
            std::string group;
            while (ws >> group) {
                const auto colon = group.find(':');
                if (colon == std::string::npos || colon == 0) return fail("entities wants KIND:DIGEST,...");
                std::istringstream hashes(group.substr(colon + 1));
                for (std::string h; std::getline(hashes, h, ',');) {
                    if (h.size() != 8) return fail("an entity digest has 8 hex digits");
                    e->second.entities.push_back({group.substr(0, colon), h});
                }
            }
            if (e->second.entities.size() != count) return fail("entities count does not match the list");
            e->second.has_entities = true;
        } else {
            // An input-script line: the script reader says what is wrong with it.
            std::string why;
            if (!r.script.parse(line, &why)) return fail(why.substr(why.find(": ") + 2));
        }
    }
    if (number == 0) return *error = "replay " + path + " is empty", false;
    if (r.end < 0) return *error = "replay " + path + " is cut short: no end line", false;
    for (const char* needed : {"seed", "clock", "room", "ads", "player"})
        if (setup_seen.find(std::string(needed) + " ") == std::string::npos)
            return *error = "replay " + path + " has no " + needed + " line", false;
    for (auto& [frame, e] : r.digests)
        if (!e.has_entities)
            return *error = "replay " + path + " frame " + std::to_string(frame) + ": state without entities", false;
    return true;
}

// The first thing that differs between a recorded digest and the state now, or "".
std::string first_difference(const Expected& e, const std::map<std::string, std::string>& global,
                             const StateDigest& d) {
    if (e.room != d.room) return "room is " + d.room + ", recorded " + e.room;
    if (e.game_frame != d.game_frame)
        return "game_frame is " + std::to_string(d.game_frame) + ", recorded " + std::to_string(e.game_frame);
    if (e.paused != d.paused) return std::string("paused is ") + (d.paused ? "true" : "false") + ", recorded the other";
    for (auto& [name, value] : d.global) {
        auto want = global.find(name);
        if (want == global.end()) return "global." + name + " is not in the record";
        if (want->second != value) return "global." + name + " is " + value + ", recorded " + want->second;
    }
    const size_t n = std::min(e.entities.size(), d.entities.size());
    for (size_t i = 0; i < n; ++i) {
        if (e.entities[i].first != d.entities[i].first)
            return "entity " + std::to_string(i) + " is a " + d.entities[i].first + ", recorded a " +
                   e.entities[i].first;
        if (e.entities[i].second != hex32(d.entities[i].second))
            return "entity " + std::to_string(i) + " (" + d.entities[i].first + ") differs";
    }
    if (e.entities.size() != d.entities.size())
        return std::to_string(d.entities.size()) + " entities, recorded " + std::to_string(e.entities.size());
    if (e.rest != hex32(d.rest)) return "the camera or the advertising state differs";
    return "";
}

int differs(long frame, const std::string& what) {
    std::fprintf(stderr, "zentrix: replay differs at frame %ld: %s\n", frame, what.c_str());
    return 1;
}

}  // namespace

int run_replay(const std::string& path) {
    Record r;
    std::string error;
    if (!read_record(path, r, &error)) {
        std::fprintf(stderr, "zentrix: %s\n", error.c_str());
        return 2;
    }
    // A fresh copy of the recorded save, never the player's own.
    std::error_code ec;
    std::string folder = (std::filesystem::temp_directory_path(ec) / "zentrix-replay-XXXXXX").string();
    if (ec || !mkdtemp(folder.data())) {
        std::fprintf(stderr, "zentrix: cannot make a temporary data folder\n");
        return 2;
    }
    struct RemoveFolder {
        std::string path;
        ~RemoveFolder() { std::error_code e; std::filesystem::remove_all(path, e); }
    } remove_folder{folder};
    for (auto& [name, text] : r.setup.files) std::ofstream(folder + "/" + name, std::ios::binary) << text;

    SessionConfig config;
    config.data_dir = folder;
    config.seed = r.setup.seed;
    config.clock = r.setup.clock;
    config.first_room = r.setup.room;
    config.ads = r.setup.ads;
    try {
        Session s(config);
        s.script() = r.script;
        std::map<std::string, std::string> global;  // as recorded so far
        for (long f = 1; f <= r.end; ++f) {
            if (s.world().ended())
                return differs(f, "the run ended after frame " + std::to_string(f - 1) + ", recorded at " +
                                      std::to_string(r.end));
            if (auto c = r.clocks.find(f); c != r.clocks.end()) s.clock().set(c->second);
            s.step();
            auto e = r.digests.find(f);
            if (e == r.digests.end()) continue;
            for (auto& [name, value] : e->second.global_changes) global[name] = value;
            const StateDigest d = digest_state(s.world(), s.pause().paused());
            char hash[24];
            std::snprintf(hash, sizeof hash, "%016" PRIx64, d.hash);
            if (hash == e->second.hash) continue;
            const std::string what = first_difference(e->second, global, d);
            return differs(f, what.empty() ? "the state digest differs" : what);
        }
        if (r.ended != s.world().ended())
            return differs(r.end, r.ended ? "the run goes on, recorded as ended here" : "the run ended, recorded going on");
    } catch (const eng::AssetError& e) {
        std::fprintf(stderr, "zentrix: %s\n", e.what());
        return 2;
    }
    return 0;
}
