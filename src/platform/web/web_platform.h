// The browser: drawing on the page's canvas with WebGL, sound through Web Audio, touch, mouse
// and keys from the page's events, outside pages in a new tab. The page's own side of each is
// in zentrix_web.js; this side keeps everything the game asks synchronously (texture sizes,
// which channels still sound, the text cache) so that a frame crosses to the page only a few
// times.
#pragma once
#include <string>
#include <vector>

#include "platform/input_gatherer.h"
#include "platform/platform.h"
#include "platform/text_cache.h"
#include "platform/sprite_batch.h"

namespace plat {

class WebRenderer : public Renderer {
public:
    WebRenderer();
    int load_texture(const std::string& png_path) override;
    int load_font(const std::string& ttf_path, int pixel_size) override;
    void begin_frame(Rgb clear) override;
    void draw_texture(int texture, int sx, int sy, int sw, int sh, float dx, float dy, float dw,
                      float dh, float px, float py, double angle_deg, bool flip_x, bool flip_y,
                      Rgb tint, float alpha, bool silhouette) override;
    void draw_triangles(const std::vector<Vertex>& vertices) override;
    void draw_text(int font, const std::string& utf8, float x, float y, HAlign h, VAlign v,
                   Rgb color, float alpha) override;
    void text_size(int font, const std::string& utf8, int* w, int* h) override;
    void end_frame() override;
    // Offers the last frame to the player as a PNG download named after the path's last part.
    bool save_png(const std::string& path) override;
    int keep_last_frame() override;

private:
    struct Texture {
        int page_id = -1;  // the page's texture
        int w = 0, h = 0;
    };
    struct TextEntry {
        int texture = -1;  // in textures_
        int w = 0, h = 0;
    };
    const TextEntry* text_texture(int font, const std::string& utf8, HAlign h);
    void free_text(TextEntry& e);
    int add_texture(int page_id, int w, int h);

    std::vector<Texture> textures_;
    std::vector<int> free_textures_;  // slots of textures_ given back by texts
    std::vector<int> fonts_;          // the page's font ids
    int white_ = -1;                  // a 1 x 1 white texture, for flat triangles
    int kept_ = -1;
    bool finished_any_ = false;
    Rgb clear_{0, 0, 0};
    SpriteBatch batch_;
    std::vector<int32_t> runs_;  // the batch's runs as page texture ids, first, count
    TextCache<TextEntry> texts_{[this](TextEntry& e) { free_text(e); }};
};

// 32 channels of Web Audio. Each channel knows when its sound ends on a clock of the device's
// own that stands still while paused, so busy() is answered at once and a page that may not
// sound yet (no tap so far) still keeps time as a silent device would. Each channel sounds
// through a gain of its own, its volume.
class WebAudioDevice : public AudioDevice {
public:
    static constexpr int kChannels = 32;
    int channels() const override { return kChannels; }
    int load(const std::string& path, double seconds) override;
    void play(int channel, int sound, bool loop) override;
    void halt(int channel) override;
    bool busy(int channel) const override;
    void set_volume(int channel, float volume) override;
    void pause_all() override;
    void resume_all() override;
};

// The page's events, gathered as the window gathers SDL's.
class WebInput : public InputSource {
public:
    void poll(long frame, InputFrame& out) override;
    // Every event the page sent has reached a frame.
    bool settled() const { return in_.settled(); }
    // The page asked for the screen to be drawn again (resized, shown again); asked once.
    bool take_redraw_request();

private:
    InputGatherer in_;
};

class WebSystem : public System {
public:
    void open_url(const std::string& url) override;
    void keep_screen_awake() override;
    void hide_keyboard() override {}
    void vibrate(int ms) override;
};

// Keeps every file the game writes in the save folder in the browser's storage as well, and
// puts them back in the folder (before the game starts) on the next visit. A copy the browser
// refuses (its storage full or turned off) makes the write fail, as a full disk does.
void restore_saved_files(const std::string& dir);
void keep_saved_files_in_browser(const std::string& dir);

}  // namespace plat
