// What the runtime asks of the machine. The SDL backends implement these for a real window,
// the headless ones for tests and scripted runs; the engine sees only these interfaces.
#pragma once
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace plat {

struct Rgb {
    uint8_t r = 255, g = 255, b = 255;
    bool operator==(const Rgb&) const = default;
};

struct Vertex {
    float x, y;
    Rgb color;
    float alpha;
};

// An alpha of 0..1 as every renderer draws it: a byte, 0 (nothing drawn) for alpha at or under
// 0 or NaN.
inline uint8_t alpha_byte(float a) {
    if (!(a > 0)) return 0;
    if (a >= 1) return 255;
    return uint8_t(std::lround(a * 255.0f));
}

enum class HAlign { Left, Center, Right };
enum class VAlign { Top, Middle, Bottom };

// Screen-space drawing on the 720 x 1280 portrait screen.
class Renderer {
public:
    virtual ~Renderer() = default;
    // Loads a PNG; returns its id (>= 0) or -1 for a file it cannot read. A renderer may decode
    // the pixels only when the texture is first drawn (the frame that draws it shows it whole).
    // Each texture also has a flat white silhouette (drawn with `silhouette`), which a renderer
    // may make only when it is first drawn.
    virtual int load_texture(const std::string& png_path) = 0;
    // Loads a TrueType font at a pixel size; returns its id (>= 0) or -1.
    virtual int load_font(const std::string& ttf_path, int pixel_size) = 0;

    virtual void begin_frame(Rgb clear) = 0;
    // Draws the source rectangle (texture pixels) into a destination rectangle whose top-left is
    // (dx, dy) and size (dw, dh), turned by angle_deg counter-clockwise around (dx + px, dy + py).
    virtual void draw_texture(int texture, int sx, int sy, int sw, int sh, float dx, float dy,
                              float dw, float dh, float px, float py, double angle_deg,
                              bool flip_x, bool flip_y, Rgb tint, float alpha, bool silhouette) = 0;
    // Filled triangles (three vertices each).
    virtual void draw_triangles(const std::vector<Vertex>& vertices) = 0;
    virtual void draw_text(int font, const std::string& utf8, float x, float y, HAlign h, VAlign v,
                           Rgb color, float alpha) = 0;
    // Pixel size of a text in a font, for layout.
    virtual void text_size(int font, const std::string& utf8, int* w, int* h) = 0;
    virtual void end_frame() = 0;
    // Saves the last finished frame as a PNG file.
    virtual bool save_png(const std::string& path) = 0;
    // Copies the last finished frame into a picture of its own, for draw_texture to draw under
    // a screen laid over the game (the same id every call, its pixels replaced); -1 when there
    // is no finished frame or the renderer cannot keep one.
    virtual int keep_last_frame() { return -1; }
};

// Sound playback on a fixed number of channels; the engine decides which channel a sound takes.
class AudioDevice {
public:
    virtual ~AudioDevice() = default;
    virtual int channels() const = 0;
    // Returns a sound id (>= 0) or -1. seconds is the sound's length as the manifest gives it.
    virtual int load(const std::string& path, double seconds) = 0;
    virtual void play(int channel, int sound, bool loop) = 0;
    virtual void halt(int channel) = 0;
    virtual bool busy(int channel) const = 0;
    // A channel's volume, 0 (silent) to 1 (full, where every channel starts): what plays on it
    // takes it at once, and it holds for whatever the channel plays next. A device that cannot
    // change volumes plays everything at full.
    virtual void set_volume(int /*channel*/, float /*volume*/) {}
    // Called once per game frame (the headless device lets time pass here).
    virtual void frame() {}
    // Holds every sound (and the music) where it is, and lets them all go on from there.
    virtual void pause_all() = 0;
    virtual void resume_all() = 0;
};

// Escape and P pause the game and let it go on.
enum class Key { M, H, Backspace, Space, Up, Down, Left, Right, F1, Escape, P, Count };

// One frame's worth of input, in pixels of the 720 x 1280 screen.
struct InputFrame {
    bool finger_down = false;
    float finger_x = 0, finger_y = 0;
    std::vector<Key> pressed;
    std::vector<Key> released;
    bool quit = false;
    // The app left the player's eyes in this frame: the window lost the focus, was minimised or
    // hidden, or the app went to the background (the headless PAUSE).
    bool went_away = false;
    // The player asked to go on after a pause (the headless RESUME; in the window a tap on the
    // PAUSED screen does it).
    bool resume = false;
    // The touch the game held until now was taken by something over the game: it ends without
    // a release (no tap).
    bool touch_cancelled = false;
};

class InputSource {
public:
    virtual ~InputSource() = default;
    // Fills the input for the frame about to run (frame numbers start at 1).
    virtual void poll(long frame, InputFrame& out) = 0;
};

struct DateTime {
    int year = 1971, month = 1, day = 1, hour = 0, minute = 0, second = 0;
    bool operator==(const DateTime&) const = default;
};

class Clock {
public:
    virtual ~Clock() = default;
    virtual DateTime now() const = 0;
    virtual void frame() {}
};

// Operating-system odds and ends.
class System {
public:
    virtual ~System() = default;
    virtual void open_url(const std::string& url) = 0;
    virtual void keep_screen_awake() = 0;
    virtual void hide_keyboard() = 0;
    // A short buzz of the phone (or of a plugged-in game controller) for `ms` milliseconds;
    // nothing on a machine that cannot.
    virtual void vibrate(int ms) = 0;
};

}  // namespace plat
