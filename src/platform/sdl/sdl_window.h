// The real machine: an SDL2 window showing the game screen letterboxed, SDL_mixer sound, touch,
// mouse and keyboard input, and a pacer holding the game at 60 frames a second.
#pragma once
#include <SDL.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/input_gatherer.h"
#include "platform/platform.h"
#include "platform/sdl/sdl_renderer.h"

struct Mix_Chunk;
struct _Mix_Music;

namespace plat {

// Short sounds are decoded whole at load; a sound of kStreamedSeconds or more (the music) is
// streamed from its file as it plays, on the mixer's music stream, so it never sits decoded in
// memory. Only one streamed sound plays at a time: starting another ends the first (the game
// switches its music, it never plays two at once). Either kind plays on the channel the engine
// chose, and that channel is busy while it plays, at that channel's volume.
class SdlMixerDevice : public AudioDevice {
public:
    static constexpr int kChannels = 32;
    static constexpr double kStreamedSeconds = 10;
    // Opens the sound device; nullptr (and SDL's reason in *error) when there is none.
    static std::unique_ptr<SdlMixerDevice> open(std::string* error);
    ~SdlMixerDevice() override;
    SdlMixerDevice(const SdlMixerDevice&) = delete;
    SdlMixerDevice& operator=(const SdlMixerDevice&) = delete;

    int channels() const override { return kChannels; }
    int load(const std::string& path, double seconds) override;
    void play(int channel, int sound, bool loop) override;
    void halt(int channel) override;
    bool busy(int channel) const override;
    void set_volume(int channel, float volume) override;
    void pause_all() override;
    void resume_all() override;

private:
    SdlMixerDevice();
    struct Sound {
        Mix_Chunk* chunk = nullptr;
        _Mix_Music* music = nullptr;
    };
    // Ends the streamed sound if it plays on that channel.
    void halt_music_on(int channel);
    std::vector<Sound> sounds_;
    int music_channel_ = -1;  // where the streamed sound plays, -1 when none does
    std::vector<int> volumes_;  // each channel's, in the mixer's steps (0..MIX_MAX_VOLUME)
};

// Turns window points (mouse, or touch coordinates times the window size) into game pixels.
class ScreenMapper {
public:
    // window_w/h: the window in points; out_w/h: the renderer's output in pixels.
    void set(int window_w, int window_h, int out_w, int out_h);
    // A point of the window in points.
    void to_game(float wx, float wy, float* gx, float* gy) const;
    // A touch point, 0..1 across the window.
    void touch_to_game(float nx, float ny, float* gx, float* gy) const {
        to_game(nx * float(win_w_), ny * float(win_h_), gx, gy);
    }

private:
    int win_w_ = kGameScreenW, win_h_ = kGameScreenH;
    float sx_ = 1, sy_ = 1;  // points to output pixels
    SDL_Rect box_{0, 0, kGameScreenW, kGameScreenH};
};

// F11, and Enter with Alt held: the keys that switch the window to fullscreen and back.
bool is_fullscreen_key(const SDL_Keysym& key);

// Touch / mouse / keyboard from SDL events. Feed it events, then ask for the frame.
class SdlSystem;

class SdlInput : public InputSource {
public:
    // `system`, when given, is told of game controllers plugged in and pulled out.
    explicit SdlInput(SDL_Window* window = nullptr, SDL_Renderer* renderer = nullptr, SdlSystem* system = nullptr)
        : window_(window), renderer_(renderer), system_(system) {}
    // Pumps SDL's queue through handle(), then fills the frame.
    void poll(long frame, InputFrame& out) override;
    // One event; poll() calls this, tests may call it directly.
    void handle(const SDL_Event& e);
    // Fills `out` from what handle() saw since the last call.
    void finish(InputFrame& out);
    ScreenMapper& mapper() { return map_; }
    // Whether the system asked for the window to be drawn again (it was exposed, resized, shown
    // or restored) since the last call.
    bool take_redraw_request() {
        const bool r = redraw_asked_;
        redraw_asked_ = false;
        return r;
    }
    // Between the app's going to the background and its coming back to the foreground.
    bool in_background() const { return in_.is_away(InputGatherer::Away::Background); }

    // Switches the window between the desktop's fullscreen and a window (F11, Alt+Enter).
    void toggle_fullscreen();

private:
    void refresh_mapping();

    SDL_Window* window_;
    SDL_Renderer* renderer_;
    SdlSystem* system_;
    ScreenMapper map_;
    InputGatherer in_;
    bool redraw_asked_ = false;
};

class SdlSystem : public System {
public:
    ~SdlSystem() override;
    void open_url(const std::string& url) override;
    void keep_screen_awake() override;
    void hide_keyboard() override;
    // Rumbles every game controller plugged in; nothing without one.
    void vibrate(int ms) override;
    // A game controller plugged in (SDL's device index) or pulled out (its instance id); the
    // window's events tell them as they come.
    void controller_added(int device);
    void controller_removed(int instance);
    // Lets go of every controller (before SDL's subsystems stop).
    void close_controllers();

private:
    std::vector<SDL_GameController*> controllers_;
};

// When each frame is due, in ticks of a counter running at freq a second: frame n after a start
// at base is due at base + n/60 s, computed exactly; every second the base moves on by exactly one
// second, so rounding never adds up. Time lost (a stall, a pause, an app in the background) is
// never made up: a frame found more than kMaxLate frames late starts the count afresh.
class FrameSchedule {
public:
    static constexpr uint64_t kMaxLate = 4;
    explicit FrameSchedule(uint64_t freq = 1) : freq_(freq ? freq : 1) {}
    // The next frame is due 1/60 s after now.
    void restart(uint64_t now);
    // A frame has just finished at `now`: when the next one may start (at once when the value
    // is not after now).
    uint64_t next(uint64_t now);

private:
    uint64_t freq_, base_ = 0, n_ = 0;
};

// Holds the game at 60 frames a second. With vsync on a 60 Hz display the present already
// waits; otherwise (or when the present turns out not to wait) it sleeps to the next 1/60 s.
class FramePacer {
public:
    void start(bool vsync_60hz);
    void wait();
    // Counts the next frame from now on (after a pause or a stall: no frames to make up).
    void restart();
    bool timed() const { return timed_; }

private:
    bool timed_ = true;
    uint64_t freq_ = 1, last_ = 0;
    FrameSchedule schedule_;
    int quick_frames_ = 0;
};

// What the window draws with. Auto: the GPU's renderer, unless its OpenGL turns out to be a
// rasteriser running on the processor; then SDL's software renderer, shown on the window's own
// surface, costs a 2-D game like this one a fraction of the processor time for the same picture.
enum class WindowDrawing { Auto, Accelerated, Software };
// Reads "auto", "accelerated" or "software"; false for anything else.
bool parse_window_drawing(const std::string& text, WindowDrawing* out);
// Whether an OpenGL implementation, by its GL_RENDERER string, rasterises on the processor.
bool gl_renderer_is_software(const std::string& gl_renderer);
// Whether an accelerated renderer should give way to the software one: only when asked for,
// or under Auto for an OpenGL renderer whose GL_RENDERER is a software rasteriser.
bool prefer_software_drawing(WindowDrawing choice, const std::string& renderer_name,
                             const std::string& gl_renderer);

class SdlWindowPlatform {
public:
    SdlWindowPlatform() = default;
    ~SdlWindowPlatform();
    SdlWindowPlatform(const SdlWindowPlatform&) = delete;
    SdlWindowPlatform& operator=(const SdlWindowPlatform&) = delete;

    bool open(const std::string& title, std::string* error, WindowDrawing drawing = WindowDrawing::Auto);
    // Whether the frames are drawn as the headless runner draws them and shown on the window's
    // own surface (no SDL renderer of the window's).
    bool draws_in_software() const { return !sdl_renderer_; }
    Renderer& renderer() { return *renderer_; }
    // nullptr when the machine has no sound device.
    AudioDevice* audio() { return audio_.get(); }
    InputSource& input() { return *input_; }
    System& system() { return system_; }
    void wait_for_next_frame();
    // A runner frame of a paused game: draws (with `draw`) the first paused frame of a pause and
    // any the system asks for while the window shows, and otherwise only waits for an event.
    void rest_paused(long frame, const std::function<void()>& draw);
    // The next frame comes 1/60 s from now, however long the last one took.
    void restart_pacing() { pacer_.restart(); }
    // Whether the player can see the window: shown, not minimised, the app in the foreground.
    bool showing() const;

    SDL_Window* window() const { return window_; }
    SdlRenderer& sdl_renderer() { return *renderer_; }

private:
    int current_refresh() const;
    void apply_refresh();

    SDL_Window* window_ = nullptr;
    SDL_Renderer* sdl_renderer_ = nullptr;
    std::unique_ptr<SdlRenderer> renderer_;
    std::unique_ptr<SdlMixerDevice> audio_;
    std::unique_ptr<SdlInput> input_;
    SdlSystem system_;
    FramePacer pacer_;
    bool vsync_capable_ = false, vsync_ = false;
    int refresh_ = 0;  // Hz of the window's display, 0 if unknown
    long frames_ = 0;
    long last_rested_ = -1;  // the runner frame rest_paused last saw
    bool vsync_back_when_shown_ = false;
    uint32_t started_ = 0;  // SDL subsystems this object started
};

}  // namespace plat
