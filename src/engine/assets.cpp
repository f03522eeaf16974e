/*
 * Turns the manifest into lookup tables of sprites, sounds, fonts and paths, and does the
 * arithmetic for moving along a path. Loading reads and parses the manifest, then walks the four
 * sections in turn, checking files, handing them to the backends that are present and storing each
 * finished entry under its name. Failures on the way surface as AssetError. Paths are measured
 * before they are stored, because finding a point on one relies on the running lengths.
 */
#include "engine/assets.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string_view>

#include "engine/storage.h"
#include "engine/trig.h"
#include "platform/platform.h"

namespace eng {

using nlohmann::json;

// Builds the running lengths, starting with 0, so there is one more entry than segments. Open
// points (0,0), (3,4), (3,10) give {0, 5, 11}. It must run again whenever points or closed change.
void Path::measure() {
    cumulative.assign(1, 0.0);
    length = 0;
    const size_t n = points.size();
    const size_t segments = closed ? n : (n ? n - 1 : 0);
    for (size_t i = 0; i < segments; ++i) {
        const auto& a = points[i];
        // The modulo only matters for a closed path, where the last segment leads back to point 0.
        const auto& b = points[(i + 1) % n];
        length += trig::hypot(b.x - a.x, b.y - a.y);
        cumulative.push_back(length);
    }
}

// Finds the segment that holds the distance t * length and interpolates within it. With running
// lengths {0, 5, 11} and t = 0.5, d is 5.5, which lies in the second segment, 0.5 of its 6 px
// along.
void Path::at(double t, double& x, double& y) const {
    if (points.empty()) { x = y = 0; return; }
    // Without any length there is no segment to divide by, so the first point stands for the whole
    // path.
    if (length <= 0 || points.size() == 1) { x = points[0].x; y = points[0].y; return; }
    t = std::clamp(t, 0.0, 1.0);
    const double d = t * length;
    // The first point whose length reaches d ends the segment that holds it.
    size_t i = size_t(std::lower_bound(cumulative.begin() + 1, cumulative.end(), d) - cumulative.begin());
    // The search starts at the second entry, so i is at least 1 and i - 1 is valid even for t = 0.
    // This line covers a search that ran off the end.
    if (i >= cumulative.size()) i = cumulative.size() - 1;
    const double seg = cumulative[i] - cumulative[i - 1];
    // Repeated points make a segment of zero length, which must not be divided by.
    const double f = seg > 0 ? (d - cumulative[i - 1]) / seg : 0;
    const auto& a = points[i - 1];
    // On the closing segment of a closed path i equals the number of points and wraps to point 0.
    const auto& b = points[i % points.size()];
    x = a.x + (b.x - a.x) * f;
    y = a.y + (b.y - a.y) * f;
}

namespace {
// Existence is checked whether or not a backend will read the file, so a load without renderer or
// audio still catches missing assets.
std::string need_file(const std::filesystem::path& dir, const json& entry, const std::string& name) {
    if (!entry.contains("file")) throw AssetError("asset " + name + " names no file");
    auto p = dir / entry.at("file").get<std::string>();
    if (!std::filesystem::exists(p)) throw AssetError("missing asset file: " + p.string());
    return p.string();
}
}  // namespace

// Entries are stored as they are read: an exception midway leaves the earlier ones in the tables.
// A name already present is replaced.
void Assets::load(const std::string& dir_name, plat::Renderer* renderer, plat::AudioDevice* audio) {
    const std::filesystem::path dir(dir_name);
    const std::string manifest = (dir / "manifest.json").string();
    // Read as the save is: a regular file only, never waited on.
    std::string text, why;
    const auto status = storage::read_file(manifest, [&](std::string_view piece) { text.append(piece); }, &why);
    if (status == storage::ReadStatus::Missing) throw AssetError("missing asset manifest: " + manifest);
    if (status == storage::ReadStatus::Unreadable)
        throw AssetError("unreadable asset manifest: " + manifest + ": " + why);
    json m;
    try {
        m = json::parse(text);
    } catch (const json::exception& e) {
        throw AssetError(std::string("unreadable asset manifest: ") + e.what());
    }
    // Each section of the manifest read where it is: a copy would cost about what parsing it did.
    static const json kNoSection = json::object();
    auto section = [&m](const char* name) -> const json& {
        // Looking up a key in a JSON array or number just finds nothing, so without this test such
        // a manifest would load as empty.
        if (!m.is_object()) throw AssetError(std::string("bad asset manifest: it is ") + m.type_name() + ", not an object");
        const auto it = m.find(name);
        return it == m.end() ? kNoSection : *it;
    };
    // Only JSON errors, such as a missing key or a wrong type, are converted below. An AssetError
    // thrown inside is not a json::exception and passes through with its own message.
    try {
        const json& sprites = section("sprites");
        for (auto& [name, e] : sprites.items()) {
            Sprite s;
            s.name = name;
            const std::string file = need_file(dir, e, name);
            s.frames = e.value("frames", 1);
            s.width = e.at("width").get<int>();
            s.height = e.at("height").get<int>();
            if (e.contains("origin")) {
                s.xorigin = e["origin"][0].get<float>();
                s.yorigin = e["origin"][1].get<float>();
            }
            // The whole frame is the collision box unless the manifest gives a mask.
            s.mask.shape = Mask::Box;
            s.mask.w = float(s.width);
            s.mask.h = float(s.height);
            if (e.contains("mask")) {
                const auto& k = e["mask"];
                // A shape other than "circle" is read as a box and must then supply x, y, w and h.
                if (k.value("shape", "box") == "circle") {
                    s.mask.shape = Mask::Circle;
                    s.mask.cx = k.at("x").get<float>();
                    s.mask.cy = k.at("y").get<float>();
                    s.mask.r = k.at("r").get<float>();
                } else {
                    s.mask.x = k.at("x").get<float>();
                    s.mask.y = k.at("y").get<float>();
                    s.mask.w = k.at("w").get<float>();
                    s.mask.h = k.at("h").get<float>();
                }
            }
            // Without a renderer the texture stays -1, while size, origin and mask are still
            // usable.
            if (renderer) {
                s.texture = renderer->load_texture(file);
                if (s.texture < 0) throw AssetError("unreadable image: " + file);
            }
            sprites_[name] = std::move(s);
        }
        const json& sounds = section("sounds");
        for (auto& [name, e] : sounds.items()) {
            Sound s;
            s.name = name;
            const std::string file = need_file(dir, e, name);
            s.seconds = e.value("seconds", 0.0);
            if (audio) {
                s.id = audio->load(file, s.seconds);
                if (s.id < 0) throw AssetError("unreadable sound: " + file);
            }
            sounds_[name] = std::move(s);
        }
        const json& fonts = section("fonts");
        for (auto& [name, e] : fonts.items()) {
            Font f;
            f.name = name;
            const std::string file = need_file(dir, e, name);
            f.size = e.value("size", 20);
            if (renderer) {
                f.id = renderer->load_font(file, f.size);
                if (f.id < 0) throw AssetError("unreadable font: " + file);
            }
            fonts_[name] = std::move(f);
        }
        const json& paths = section("paths");
        for (auto& [name, e] : paths.items()) {
            Path p;
            p.name = name;
            p.closed = e.value("closed", false);
            // The third number of a point, its speed percentage, is optional and defaults to 100.
            for (auto& pt : e.at("points"))
                p.points.push_back({pt[0].get<double>(), pt[1].get<double>(),
                                    pt.size() > 2 ? pt[2].get<double>() : 100.0});
            p.measure();
            paths_[name] = std::move(p);
        }
    } catch (const json::exception& e) {
        throw AssetError(std::string("bad asset manifest: ") + e.what());
    }
}

// Returns a reference into the map, which stays valid while other names are added, because
// unordered_map does not move its elements when it grows.
template <class M>
static auto& find_or_throw(M& map, const std::string& name, const char* what) {
    auto it = map.find(name);
    if (it == map.end()) throw AssetError(std::string("missing ") + what + ": " + name);
    return it->second;
}

const Sprite& Assets::sprite(const std::string& name) const { return find_or_throw(sprites_, name, "sprite"); }
const Sound& Assets::sound(const std::string& name) const { return find_or_throw(sounds_, name, "sound"); }
const Font& Assets::font(const std::string& name) const { return find_or_throw(fonts_, name, "font"); }
const Path& Assets::path(const std::string& name) const { return find_or_throw(paths_, name, "path"); }

// The sprite goes in as given, with no file check or texture load. The returned reference lets the
// caller keep adjusting the stored copy.
Sprite& Assets::add_sprite(Sprite s) {
    auto name = s.name;
    return sprites_[name] = std::move(s);
}
// Reading s.name as the key is fine here: std::move is only a cast, and s is emptied later, by the
// assignment itself.
void Assets::add_sound(Sound s) { sounds_[s.name] = std::move(s); }
void Assets::add_path(Path p) {
    p.measure();
    paths_[p.name] = std::move(p);
}

}  // namespace eng
