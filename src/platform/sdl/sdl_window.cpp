#include "platform/sdl/sdl_window.h"

#include <SDL_mixer.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <utility>

#include "engine/message.h"
#include "platform/sdl/game_file.h"
#include "platform/sdl/quiet_stderr.h"

namespace plat {

// ---------------------------------------------------------------------------------------------
// Sound

std::unique_ptr<SdlMixerDevice> SdlMixerDevice::open(std::string* error) {
    Mix_Init(MIX_INIT_OGG);
    // 1024 sample frames at 44100 Hz make a buffer of about 23 ms, which bounds how soon a started
    // sound can be heard. The error text is copied before Mix_Quit, so the cleanup cannot replace
    // it.
    if (Mix_OpenAudio(44100, MIX_DEFAULT_FORMAT, 2, 1024) != 0) {
        if (error) *error = Mix_GetError();
        Mix_Quit();
        return nullptr;
    }
    Mix_AllocateChannels(kChannels);
    return std::unique_ptr<SdlMixerDevice>(new SdlMixerDevice());
}

SdlMixerDevice::SdlMixerDevice() : volumes_(size_t(kChannels), MIX_MAX_VOLUME) {
    Mix_Volume(-1, MIX_MAX_VOLUME);
    Mix_VolumeMusic(MIX_MAX_VOLUME);
}

// Playback stops first, because the mixer reads the chunks from its own thread, and the sounds are
// freed while the device is still open.
SdlMixerDevice::~SdlMixerDevice() {
    Mix_HaltChannel(-1);
    Mix_HaltMusic();
    for (const Sound& s : sounds_) {
        if (s.chunk) Mix_FreeChunk(s.chunk);
        if (s.music) Mix_FreeMusic(s.music);
    }
    Mix_CloseAudio();
    Mix_Quit();
}

int SdlMixerDevice::load(const std::string& path, double seconds) {
    Sound s;
    SDL_RWops* file = open_game_file(path);  // never waits on a pipe; the music reads it as it plays
    if (!file) return -1;
    if (seconds >= kStreamedSeconds)
        s.music = Mix_LoadMUS_RW(file, 1);
    else
        s.chunk = Mix_LoadWAV_RW(file, 1);
    if (!s.chunk && !s.music) return -1;
    sounds_.push_back(s);
    return int(sounds_.size()) - 1;
}

// SDL_mixer has a single music stream outside its numbered channels. music_channel_ says which
// game channel that stream stands for, -1 for none, so halting another channel leaves the music
// alone.
void SdlMixerDevice::halt_music_on(int channel) {
    if (channel != music_channel_) return;
    Mix_HaltMusic();
    music_channel_ = -1;
}

void SdlMixerDevice::play(int channel, int sound, bool loop) {
    if (channel < 0 || channel >= kChannels || sound < 0 || size_t(sound) >= sounds_.size()) return;
    const Sound& s = sounds_[size_t(sound)];
    // Whatever played on the channel ends, as a channel holds one sound.
    halt_music_on(channel);
    if (s.chunk) {
        Mix_PlayChannel(channel, s.chunk, loop ? -1 : 0);
        return;
    }
    Mix_HaltChannel(channel);
    // The stream has one volume of its own: the channel's, while it plays there.
    Mix_VolumeMusic(volumes_[size_t(channel)]);
    if (Mix_PlayMusic(s.music, loop ? -1 : 1) == 0) music_channel_ = channel;
}

void SdlMixerDevice::set_volume(int channel, float volume) {
    if (channel < 0 || channel >= kChannels) return;
    const float v = volume > 0 ? std::min(volume, 1.0f) : 0.0f;
    const int steps = int(std::lround(v * MIX_MAX_VOLUME));
    volumes_[size_t(channel)] = steps;
    Mix_Volume(channel, steps);  // held by the channel for whatever it plays next
    if (channel == music_channel_) Mix_VolumeMusic(steps);
}

void SdlMixerDevice::halt(int channel) {
    if (channel < 0 || channel >= kChannels) return;
    Mix_HaltChannel(channel);
    halt_music_on(channel);
}

// music_channel_ is not cleared when a stream ends by itself; Mix_PlayingMusic then returns 0, so
// the channel still reads as free. A paused sound counts as busy.
bool SdlMixerDevice::busy(int channel) const {
    if (channel < 0 || channel >= kChannels) return false;
    if (channel == music_channel_) return Mix_PlayingMusic() != 0;
    return Mix_Playing(channel) != 0;
}

void SdlMixerDevice::pause_all() {
    // -1 means every mixer channel, but not the music, which has its own call.
    Mix_Pause(-1);
    Mix_PauseMusic();
}

void SdlMixerDevice::resume_all() {
    Mix_Resume(-1);
    Mix_ResumeMusic();
}

// ---------------------------------------------------------------------------------------------
// Input

void ScreenMapper::set(int window_w, int window_h, int out_w, int out_h) {
    // An empty size keeps the last good mapping and avoids dividing by zero.
    if (window_w <= 0 || window_h <= 0 || out_w <= 0 || out_h <= 0) return;
    win_w_ = window_w;
    win_h_ = window_h;
    // Output pixels per window unit: on a high-density display a 360-unit wide window with 720
    // output pixels gives 2.
    sx_ = float(out_w) / float(window_w);
    sy_ = float(out_h) / float(window_h);
    box_ = letterbox_rect(out_w, out_h);
}

// Goes from window units to output pixels, then relative to the letterbox, then to the 720 x 1280
// screen. In a 1000 x 1280 window at scale 1 the box is 720 wide and starts at x 140: wx 500 gives
// 360, while wx 100 gives -40 and is clamped to 0.
void ScreenMapper::to_game(float wx, float wy, float* gx, float* gy) const {
    const float ox = wx * sx_ - float(box_.x), oy = wy * sy_ - float(box_.y);
    const float x = box_.w > 0 ? ox * kGameScreenW / float(box_.w) : 0;
    const float y = box_.h > 0 ? oy * kGameScreenH / float(box_.h) : 0;
    // A touch on the black bars lands on the nearest edge of the screen.
    *gx = std::clamp(x, 0.0f, float(kGameScreenW - 1));
    *gy = std::clamp(y, 0.0f, float(kGameScreenH - 1));
}

// Reads both the window's size, which mouse events use, and the output's size in pixels, which the
// letterbox uses. If the renderer cannot tell its size, the earlier mapping stays.
void SdlInput::refresh_mapping() {
    if (!window_) return;
    int ww = 0, wh = 0, ow = 0, oh = 0;
    SDL_GetWindowSize(window_, &ww, &wh);
    if (renderer_) {
        if (SDL_GetRendererOutputSize(renderer_, &ow, &oh) != 0) return;
    } else {
        // Drawn on the window's surface: its pixels are the output.
        SDL_GetWindowSizeInPixels(window_, &ow, &oh);
    }
    map_.set(ww, wh, ow, oh);
}

// The mapping comes first, so the events drained below are placed by the window's present size
// rather than that of the last poll.
void SdlInput::poll(long /*frame*/, InputFrame& out) {
    refresh_mapping();
    SDL_Event e;
    while (SDL_PollEvent(&e)) handle(e);
    finish(out);
}

namespace {
// The game's key for an SDL key, Key::Count for one the game does not use.
Key game_key(SDL_Keycode k) {
    switch (k) {
        case SDLK_m: return Key::M;
        case SDLK_h: return Key::H;
        case SDLK_BACKSPACE:
        case SDLK_AC_BACK: return Key::Backspace;
        case SDLK_SPACE: return Key::Space;
        case SDLK_UP: return Key::Up;
        case SDLK_DOWN: return Key::Down;
        case SDLK_LEFT: return Key::Left;
        case SDLK_RIGHT: return Key::Right;
        case SDLK_F1: return Key::F1;
        case SDLK_ESCAPE: return Key::Escape;
        case SDLK_p: return Key::P;
        default: return Key::Count;
    }
}
}  // namespace

void SdlInput::handle(const SDL_Event& e) {
    using Owner = InputGatherer::Owner;
    using Away = InputGatherer::Away;
    float gx = 0, gy = 0;
    switch (e.type) {
        case SDL_QUIT: in_.quit(); break;
        case SDL_CONTROLLERDEVICEADDED:
            if (system_) system_->controller_added(e.cdevice.which);
            break;
        case SDL_CONTROLLERDEVICEREMOVED:
            if (system_) system_->controller_removed(e.cdevice.which);
            break;
        case SDL_KEYDOWN:
        case SDL_KEYUP:
            // F11 and Alt+Enter belong to the window: they never reach the game.
            if (is_fullscreen_key(e.key.keysym)) {
                if (e.type == SDL_KEYDOWN && e.key.repeat == 0) toggle_fullscreen();
                break;
            }
            in_.key(game_key(e.key.keysym.sym), e.type == SDL_KEYDOWN, e.key.repeat != 0);
            break;
        case SDL_FINGERDOWN:
        case SDL_FINGERMOTION:
        case SDL_FINGERUP:
            if (e.tfinger.touchId == SDL_MOUSE_TOUCHID) break;
            map_.touch_to_game(e.tfinger.x, e.tfinger.y, &gx, &gy);
            if (e.type == SDL_FINGERDOWN)
                in_.press(Owner::Touch, e.tfinger.fingerId, gx, gy);
            else if (e.type == SDL_FINGERMOTION)
                in_.move(Owner::Touch, e.tfinger.fingerId, gx, gy);
            else
                in_.lift(Owner::Touch, e.tfinger.fingerId, gx, gy);
            break;
        case SDL_MOUSEBUTTONDOWN:
            if (e.button.button != SDL_BUTTON_LEFT || e.button.which == SDL_TOUCH_MOUSEID) break;
            map_.to_game(float(e.button.x), float(e.button.y), &gx, &gy);
            in_.press(Owner::Mouse, 0, gx, gy);
            break;
        case SDL_MOUSEMOTION:
            if (e.motion.which == SDL_TOUCH_MOUSEID) break;
            map_.to_game(float(e.motion.x), float(e.motion.y), &gx, &gy);
            in_.move(Owner::Mouse, 0, gx, gy);
            break;
        case SDL_MOUSEBUTTONUP:
            if (e.button.button != SDL_BUTTON_LEFT) break;
            map_.to_game(float(e.button.x), float(e.button.y), &gx, &gy);
            in_.lift(Owner::Mouse, 0, gx, gy);
            break;
        case SDL_WINDOWEVENT:
            switch (e.window.event) {
                case SDL_WINDOWEVENT_EXPOSED:
                case SDL_WINDOWEVENT_SIZE_CHANGED:
                case SDL_WINDOWEVENT_RESIZED: redraw_asked_ = true; break;
                default: break;
            }
            switch (e.window.event) {
                case SDL_WINDOWEVENT_FOCUS_LOST: in_.away(Away::Unfocused, true); break;
                case SDL_WINDOWEVENT_FOCUS_GAINED: in_.away(Away::Unfocused, false); break;
                case SDL_WINDOWEVENT_MINIMIZED: in_.away(Away::Minimised, true); break;
                case SDL_WINDOWEVENT_RESTORED:
                case SDL_WINDOWEVENT_MAXIMIZED:
                    in_.away(Away::Minimised, false);
                    redraw_asked_ = true;
                    break;
                case SDL_WINDOWEVENT_HIDDEN: in_.away(Away::Hidden, true); break;
                case SDL_WINDOWEVENT_SHOWN:
                    in_.away(Away::Hidden, false);
                    redraw_asked_ = true;
                    break;
                default: break;
            }
            break;
        case SDL_APP_WILLENTERBACKGROUND:
        case SDL_APP_DIDENTERBACKGROUND: in_.away(Away::Background, true); break;
        case SDL_APP_WILLENTERFOREGROUND:
        case SDL_APP_DIDENTERFOREGROUND: in_.away(Away::Background, false); break;
        default: break;
    }
}

void SdlInput::finish(InputFrame& out) { in_.finish(out); }

bool is_fullscreen_key(const SDL_Keysym& k) {
    if (k.sym == SDLK_F11) return true;
    return (k.sym == SDLK_RETURN || k.sym == SDLK_KP_ENTER) && (k.mod & KMOD_ALT) != 0;
}

void SdlInput::toggle_fullscreen() {
    if (!window_) return;
    // The desktop's own mode: no change of the display's resolution, the game letterboxed in
    // it as in any window size.
    const bool full = (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
    if (SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP) != 0) {
        eng::report(std::string("cannot switch fullscreen: ") + SDL_GetError());
        return;
    }
    redraw_asked_ = true;
}

// ---------------------------------------------------------------------------------------------
// Odds and ends

void SdlSystem::open_url(const std::string& url) { SDL_OpenURL(url.c_str()); }
void SdlSystem::keep_screen_awake() { SDL_DisableScreenSaver(); }
void SdlSystem::hide_keyboard() { SDL_StopTextInput(); }

SdlSystem::~SdlSystem() { close_controllers(); }

// Empties the list, so a second call does nothing. The platform's destructor calls this before it
// quits SDL, and ~SdlSystem calls it again afterwards.
void SdlSystem::close_controllers() {
    for (SDL_GameController* c : controllers_) SDL_GameControllerClose(c);
    controllers_.clear();
}

// Runs both motors at 0xC000 of 0xFFFF, three quarters of full strength. Zero and negative times
// are dropped first, as a negative one would become a huge unsigned duration.
void SdlSystem::vibrate(int ms) {
    if (ms <= 0) return;
    for (SDL_GameController* c : controllers_) SDL_GameControllerRumble(c, 0xC000, 0xC000, Uint32(ms));
}

void SdlSystem::controller_added(int device) {
    if (!SDL_IsGameController(device)) return;
    SDL_GameController* c = SDL_GameControllerOpen(device);
    if (!c) return;
    // SDL hands an open controller out again, counted: keep each once.
    if (std::find(controllers_.begin(), controllers_.end(), c) != controllers_.end()) {
        // Gives back the extra count, so that the single close made later really closes the
        // device.
        SDL_GameControllerClose(c);
        return;
    }
    controllers_.push_back(c);
}

// Matches by instance id, which stays with a device while it is connected. An id that was not
// opened here, such as a plain joystick's, changes nothing. The loop must end at the erase, which
// invalidates its iterator.
void SdlSystem::controller_removed(int instance) {
    for (auto it = controllers_.begin(); it != controllers_.end(); ++it)
        if (SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(*it)) == instance) {
            SDL_GameControllerClose(*it);
            controllers_.erase(it);
            return;
        }
}

// ---------------------------------------------------------------------------------------------
// Frame pacing

void FrameSchedule::restart(uint64_t now) {
    base_ = now;
    n_ = 0;
}

// Returns when the next frame is due. Each deadline is worked out from base_ rather than from the
// previous one, so rounding does not add up: with freq_ 1000 they fall at 16, 33, 50 and so on,
// and the 60th at exactly 1000.
uint64_t FrameSchedule::next(uint64_t now) {
    ++n_;
    const uint64_t deadline = base_ + n_ * freq_ / 60;
    // After a whole second the base moves by exactly freq_, which loses nothing to rounding and
    // keeps n_ * freq_ small.
    if (n_ == 60) {
        base_ += freq_;
        n_ = 0;
    }
    // Up to kMaxLate frames of lateness, the past deadline is returned as it is; the caller then
    // does not wait, and the following frames catch up.
    if (now > deadline + kMaxLate * freq_ / 60) {
        // Far behind: start afresh instead of racing to catch up.
        restart(now);
        return now;
    }
    return deadline;
}

// Must run before wait(), and again when the pacing mode changes. The frequency is kept at 1 or
// more because wait() divides by it.
void FramePacer::start(bool vsync_60hz) {
    freq_ = std::max<uint64_t>(SDL_GetPerformanceFrequency(), 1);
    schedule_ = FrameSchedule(freq_);
    timed_ = !vsync_60hz;
    quick_frames_ = 0;
    restart();
}

// Both the vsync check and the timer measure from now on, so time spent before this call does not
// count as a long or late frame.
void FramePacer::restart() {
    const uint64_t now = SDL_GetPerformanceCounter();
    last_ = now;
    schedule_.restart(now);
}

void FramePacer::wait() {
    uint64_t now = SDL_GetPerformanceCounter();
    if (!timed_) {
        // The present waited for the display. If it keeps coming back far too soon (a hidden
        // window, a driver ignoring vsync), the timer takes over.
        const uint64_t interval = now - last_;
        last_ = now;
        // True when the interval is under three quarters of a frame, 12.5 ms, in whole numbers.
        // Ten such frames in a row are needed, since a single normal one resets the count; after
        // that the timer stays in charge until start() is called.
        if (interval * 60 * 4 < freq_ * 3) {
            if (++quick_frames_ >= 10) {
                timed_ = true;
                schedule_.restart(now);
            }
        } else {
            quick_frames_ = 0;
        }
        return;
    }
    const uint64_t deadline = schedule_.next(now);
    if (now < deadline) {
        // Slept to within half a millisecond (about what a sleep wakes late on a busy machine)
        // and only that is spun: spinning holds a processor the whole time.
        const uint64_t spin = freq_ / 2000;
        // With 16 ms left it sleeps 15.5 ms and spins the rest; with less than half a millisecond
        // left it only spins.
        if (deadline - now > spin) {
            const uint64_t ns = uint64_t(double(deadline - now - spin) * 1e9 / double(freq_));
            std::this_thread::sleep_for(std::chrono::nanoseconds(ns));
        }
        while ((now = SDL_GetPerformanceCounter()) < deadline) {
        }
    }
    last_ = now;
}

// ---------------------------------------------------------------------------------------------
// The window

namespace {
// Refresh rates are whole numbers here, so a 59.94 Hz display may be reported as 59.
bool is_60hz(int refresh) { return refresh >= 59 && refresh <= 61; }

// `word` must be in lower case, as only the text is lowered. The cast matters because std::tolower
// is undefined for negative char values.
bool contains_word(const std::string& text, const char* word) {
    std::string lower = text;
    for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
    return lower.find(word) != std::string::npos;
}

// The GL_RENDERER string of the OpenGL context current now (a renderer just made), or "".
std::string current_gl_renderer() {
    // A renderer that does not use OpenGL leaves no current context, and the empty answer then
    // counts as not software.
    if (!SDL_GL_GetCurrentContext()) return "";
    using GetString = const unsigned char* (*)(unsigned int);
    // Looked up at run time, so the program need not link to an OpenGL library.
    auto get = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
    if (!get) return "";
    constexpr unsigned int kGlRenderer = 0x1F01;
    const unsigned char* s = get(kGlRenderer);
    return s ? reinterpret_cast<const char*>(s) : "";
}
}  // namespace

// The match is exact, upper and lower case included. An unknown name leaves *out untouched, and
// `out` may be null just to check a name.
bool parse_window_drawing(const std::string& text, WindowDrawing* out) {
    static const std::pair<const char*, WindowDrawing> kNames[] = {
        {"auto", WindowDrawing::Auto}, {"accelerated", WindowDrawing::Accelerated}, {"software", WindowDrawing::Software}};
    for (const auto& [name, value] : kNames)
        if (text == name) {
            if (out) *out = value;
            return true;
        }
    return false;
}

bool gl_renderer_is_software(const std::string& gl_renderer) {
    // Mesa's rasterisers (llvmpipe, softpipe, the old swrast) and Windows' own.
    for (const char* word : {"llvmpipe", "softpipe", "software rasterizer", "swrast", "gdi generic"})
        if (contains_word(gl_renderer, word)) return true;
    return false;
}

// An explicit choice wins. Auto goes to software for SDL drivers whose name starts with "opengl",
// which takes in "opengles2", and then only if the GL string names a software rasteriser.
bool prefer_software_drawing(WindowDrawing choice, const std::string& renderer_name,
                             const std::string& gl_renderer) {
    switch (choice) {
        case WindowDrawing::Software: return true;
        case WindowDrawing::Accelerated: return false;
        case WindowDrawing::Auto: break;
    }
    return renderer_name.rfind("opengl", 0) == 0 && gl_renderer_is_software(gl_renderer);
}

// The order matters: the mixer and controllers close before their subsystems quit, and renderer_
// goes before the SDL renderer that its textures belong to. The checks let this also clean up
// after an open() that failed halfway.
SdlWindowPlatform::~SdlWindowPlatform() {
    audio_.reset();
    input_.reset();
    system_.close_controllers();
    renderer_.reset();
    if (sdl_renderer_) SDL_DestroyRenderer(sdl_renderer_);
    if (window_) SDL_DestroyWindow(window_);
    if (started_) SDL_QuitSubSystem(started_);
}

bool SdlWindowPlatform::open(const std::string& title, std::string* error, WindowDrawing drawing) {
    auto fail = [&](const std::string& why) {
        if (error) *error = why + ": " + SDL_GetError();
        return false;
    };
    if (window_) return true;
    // Touch and mouse are both read directly; neither should pretend to be the other.
    SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
    SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "1");
    SDL_SetHint(SDL_HINT_ANDROID_TRAP_BACK_BUTTON, "1");
    SDL_SetHint(SDL_HINT_ORIENTATIONS, "Portrait PortraitUpsideDown");

    static const char* const kNoDisplay = "found no display to open a window on (--headless runs the game without one)";
    bool video = false;
    {
        QuietStderr quiet;  // display libraries that find nothing say so in lines of their own
        video = SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) == 0;
    }
    if (!video) {
        if (error) *error = kNoDisplay;
        return false;
    }
    started_ |= SDL_INIT_VIDEO | SDL_INIT_EVENTS;
    // With no display SDL falls back to drivers that draw nowhere; a window nobody can see
    // would run for ever. Only a driver asked for by name is taken as meant.
    if (const char* driver = SDL_GetCurrentVideoDriver()) {
        const std::string d = driver;
        const char* asked = SDL_getenv("SDL_VIDEODRIVER");
        if ((d == "offscreen" || d == "dummy" || d == "evdev") && !(asked && d == asked)) {
            if (error) *error = kNoDisplay;
            return false;
        }
    }
    // Game controllers, for their rumble; a machine without them plays the same. Those plugged
    // in now come as events too.
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0) started_ |= SDL_INIT_GAMECONTROLLER;
    // A machine without sound still plays.
    {
        QuietStderr quiet;
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) {
            started_ |= SDL_INIT_AUDIO;
            audio_ = SdlMixerDevice::open(nullptr);
        }
    }
    if (!audio_) eng::report("no audio device, running silent");

    int h = 960;
    SDL_Rect usable;
    if (SDL_GetDisplayUsableBounds(0, &usable) == 0 && usable.h > 0)
        h = std::max(160, int(usable.h * 0.9));
    const int w = std::max(90, h * kGameScreenW / kGameScreenH);
    window_ = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h,
                               SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (!window_) return fail("cannot open the window");
    SDL_SetWindowMinimumSize(window_, 90, 160);

    // An SDL renderer for the window, kept only if it can make the off-screen targets.
    auto drop_sdl_renderer = [&] {
        renderer_.reset();
        SDL_DestroyRenderer(sdl_renderer_);
        sdl_renderer_ = nullptr;
    };
    auto make_sdl_renderer = [&](Uint32 flags) {
        sdl_renderer_ = SDL_CreateRenderer(window_, -1, flags);
        if (!sdl_renderer_) return;
        renderer_ = std::make_unique<SdlRenderer>(sdl_renderer_);
        if (!renderer_->ok()) drop_sdl_renderer();
    };
    const Uint32 accelerated = SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC | SDL_RENDERER_TARGETTEXTURE;
    bool on_surface = drawing == WindowDrawing::Software;
    if (!on_surface) {
        make_sdl_renderer(accelerated);
        SDL_RendererInfo made;
        const std::string name = sdl_renderer_ && SDL_GetRendererInfo(sdl_renderer_, &made) == 0 ? made.name : "";
        const std::string gl = sdl_renderer_ ? current_gl_renderer() : "";
        if (sdl_renderer_ && prefer_software_drawing(drawing, name, gl)) {
            eng::report_whole("this OpenGL (" + gl + ") draws on the processor: the window draws in software"
                              " (--renderer accelerated keeps OpenGL)");
            drop_sdl_renderer();
            on_surface = true;
        }
    }
    if (on_surface) {
        // The window's own surface: no vsync, the timer paces.
        renderer_ = make_surface_window_renderer(window_);
        // A video driver without window surfaces: the GPU's renderer after all.
        if (!renderer_ && drawing == WindowDrawing::Auto) make_sdl_renderer(accelerated);
    }
    // Last, SDL's software renderer through whatever the driver offers for the window.
    if (!renderer_) make_sdl_renderer(SDL_RENDERER_SOFTWARE | SDL_RENDERER_TARGETTEXTURE);
    if (!renderer_) return fail("cannot make a renderer");
    vsync_capable_ = vsync_ = false;
    if (sdl_renderer_) {
        SDL_RendererInfo info;
        vsync_capable_ = vsync_ = SDL_GetRendererInfo(sdl_renderer_, &info) == 0 &&
                                  (info.flags & SDL_RENDERER_PRESENTVSYNC) != 0;
    }

    input_ = std::make_unique<SdlInput>(window_, sdl_renderer_, &system_);
    refresh_ = current_refresh();
    apply_refresh();
    return true;
}

// 0 stands for an unknown rate. If the window's display cannot be found, the negative index
// becomes 0, the first display.
int SdlWindowPlatform::current_refresh() const {
    SDL_DisplayMode mode;
    const int display = window_ ? SDL_GetWindowDisplayIndex(window_) : 0;
    if (SDL_GetCurrentDisplayMode(std::max(display, 0), &mode) != 0) return 0;
    return mode.refresh_rate;
}

// At 60 Hz vsync alone paces; at 144 vsync stays on and the timer paces; at 75 or 0 vsync goes off
// and the timer paces. vsync_ changes only when SDL accepts the change, so the pacer is not told
// of a vsync that is missing. Without an SDL renderer `want` and vsync_ are both false, and the
// null pointer is not used.
void SdlWindowPlatform::apply_refresh() {
    // 60 Hz with vsync: the display paces the game. Faster displays keep vsync (a present waits
    // less than a frame) while the timer paces; slower or unknown ones drop vsync.
    const bool want = vsync_capable_ && (is_60hz(refresh_) || refresh_ >= 100);
    if (want != vsync_ && SDL_RenderSetVSync(sdl_renderer_, want ? 1 : 0) == 0) vsync_ = want;
    vsync_back_when_shown_ = false;
    pacer_.start(vsync_ && is_60hz(refresh_));
}

void SdlWindowPlatform::wait_for_next_frame() {
    // Compared after the wait to catch the frame on which the timer took over. If the window was
    // visible then, the driver is ignoring vsync and the flag stays false, so the timer keeps
    // pacing.
    const bool was_timed = pacer_.timed();
    pacer_.wait();
    if (!window_) return;
    const uint32_t hidden = SDL_WINDOW_HIDDEN | SDL_WINDOW_MINIMIZED;
    // A hidden window's present may stop waiting for the display; once it shows again the
    // display can pace the game again.
    if (!was_timed && pacer_.timed()) vsync_back_when_shown_ = SDL_GetWindowFlags(window_) & hidden;
    // About every two seconds at 60 frames a second, which keeps the display queries rare.
    if (++frames_ % 120 == 0) {
        const int r = current_refresh();  // the window may have moved to another display
        if (r != refresh_) {
            refresh_ = r;
            apply_refresh();
        } else if (vsync_back_when_shown_ && !(SDL_GetWindowFlags(window_) & hidden)) {
            vsync_back_when_shown_ = false;
            apply_refresh();
        }
    }
}

// Draws on the first frame of a rest, seen as a gap in the frame numbers, or when a window event
// asked for it: resting on frames 100, 101 and 102 draws once, at 100. The wait takes no event
// from the queue, so the next poll still receives what ended it.
void SdlWindowPlatform::rest_paused(long frame, const std::function<void()>& draw) {
    const bool asked = input_ && input_->take_redraw_request();
    if ((frame != last_rested_ + 1 || asked) && showing()) draw();
    last_rested_ = frame;
    // Until something happens; a quarter of a second at most, so a signal to quit is seen.
    SDL_WaitEventTimeout(nullptr, 250);
}

// False while the app is in the background, whatever the window's flags say, so that rest_paused
// does not draw there.
bool SdlWindowPlatform::showing() const {
    if (!window_ || (input_ && input_->in_background())) return false;
    return !(SDL_GetWindowFlags(window_) & (SDL_WINDOW_HIDDEN | SDL_WINDOW_MINIMIZED));
}

}  // namespace plat
