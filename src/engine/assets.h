// Every sprite, sound, font and path the game names, loaded from one manifest.
#pragma once
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

namespace plat { class Renderer; class AudioDevice; }

namespace eng {

struct AssetError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// A collision shape in frame-local pixels (before the entity's scale).
struct Mask {
    enum Shape { Box, Circle } shape = Box;
    float x = 0, y = 0, w = 0, h = 0;  // box
    float cx = 0, cy = 0, r = 0;       // circle
};

struct Sprite {
    std::string name;
    int texture = -1;
    int frames = 1;
    int width = 0, height = 0;
    float xorigin = 0, yorigin = 0;
    Mask mask;
};

struct Sound {
    std::string name;
    int id = -1;
    double seconds = 0;
};

struct Font {
    std::string name;
    int id = -1;
    int size = 20;
};

struct PathPoint {
    double x, y, speed;  // speed in percent of the follower's speed
};

struct Path {
    std::string name;
    bool closed = false;
    std::vector<PathPoint> points;
    std::vector<double> cumulative;  // length up to each point
    double length = 0;
    void measure();
    // Point at a fraction t in [0, 1] of the length.
    void at(double t, double& x, double& y) const;
};

class Assets {
public:
    // Reads dir/manifest.json, checks that every file is there and loads textures, fonts and
    // sounds into the given backends (either may be null). Throws AssetError.
    void load(const std::string& dir, plat::Renderer* renderer, plat::AudioDevice* audio);

    // Lookups throw AssetError for a name that is not in the manifest.
    const Sprite& sprite(const std::string& name) const;
    const Sound& sound(const std::string& name) const;
    const Font& font(const std::string& name) const;
    const Path& path(const std::string& name) const;
    bool has_sprite(const std::string& name) const { return sprites_.count(name) != 0; }

    // For tests and tools that build assets in code.
    Sprite& add_sprite(Sprite s);
    void add_sound(Sound s);
    void add_path(Path p);

private:
    std::unordered_map<std::string, Sprite> sprites_;
    std::unordered_map<std::string, Sound> sounds_;
    std::unordered_map<std::string, Font> fonts_;
    std::unordered_map<std::string, Path> paths_;
};

}  // namespace eng
