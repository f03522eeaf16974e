/*
 * Connects the engine's renderer, sound, input, vibration and saved files to C functions that the
 * page implements. Draw calls only gather triangles in a batch between begin_frame and end_frame,
 * which hands the whole frame to the page in one call. Callers hold slot numbers into textures_,
 * and a slot is turned into the page's own id only at end_frame, so a slot drawn in a frame must
 * keep its texture until then. Input runs the other way: poll drains the page's queued events into
 * the gatherer, which then fills the frame.
 */
#include "platform/web/web_platform.h"

#include <cstdint>

#include "engine/storage.h"

// The page's side, in zentrix_web.js.
extern "C" {
// A negative id means failure here and in the other calls that return an id; add_texture and
// load_font pass it on as -1.
int zx_texture_load(const char* path, int* w, int* h);
int zx_texture_white();
void zx_texture_free(int id);
int zx_keep_frame(int id);
int zx_font_load(const char* path, int pixel_size);
int zx_text_texture(int font, const char* utf8, int align, int* w, int* h);
void zx_text_size(int font, const char* utf8, int* w, int* h);
// Each vertex is nine floats in BatchVertex's order, and each run three integers: page texture id,
// first vertex, vertex count. run_count counts runs, not integers.
void zx_frame_draw(const float* vertices, int vertex_count, const int32_t* runs, int run_count, int r, int g,
                   int b);
int zx_save_png(const char* name);
int zx_sound_load(const char* path);
void zx_sound_play(int channel, int sound, int loop);
void zx_sound_halt(int channel);
int zx_sound_busy(int channel);
void zx_sound_volume(int channel, float volume);
void zx_sound_pause(int paused);
// max_events counts events of four floats, so the buffer must hold four times that many floats.
int zx_input_take(float* events, int max_events);
int zx_take_redraw();
void zx_open_url(const char* url);
void zx_keep_awake();
void zx_storage_restore(const char* dir);
int zx_storage_keep(const char* path);
void zx_vibrate(int ms);
}

namespace plat {

// ---------------------------------------------------------------------------------------------
// Drawing

WebRenderer::WebRenderer() {
    white_ = add_texture(zx_texture_white(), 1, 1);
}

// Returns a slot in textures_, not the page's id. Slots emptied by free_text are reused first,
// last freed first, so texts that come and go don't make the table grow.
int WebRenderer::add_texture(int page_id, int w, int h) {
    if (page_id < 0) return -1;
    if (!free_textures_.empty()) {
        const int slot = free_textures_.back();
        free_textures_.pop_back();
        textures_[size_t(slot)] = Texture{page_id, w, h};
        return slot;
    }
    textures_.push_back(Texture{page_id, w, h});
    return int(textures_.size()) - 1;
}

int WebRenderer::load_texture(const std::string& png_path) {
    int w = 0, h = 0;
    const int id = zx_texture_load(png_path.c_str(), &w, &h);
    return add_texture(id, w, h);
}

int WebRenderer::load_font(const std::string& ttf_path, int pixel_size) {
    const int id = zx_font_load(ttf_path.c_str(), pixel_size);
    if (id < 0) return -1;
    fonts_.push_back(id);
    return int(fonts_.size()) - 1;
}

// The colour is only remembered here; it reaches the page in end_frame.
void WebRenderer::begin_frame(Rgb clear) {
    clear_ = clear;
    batch_.clear();
}

void WebRenderer::draw_texture(int texture, int sx, int sy, int sw, int sh, float dx, float dy, float dw,
                               float dh, float px, float py, double angle_deg, bool flip_x, bool flip_y,
                               Rgb tint, float alpha, bool silhouette) {
    if (texture < 0 || size_t(texture) >= textures_.size()) return;
    const Texture& t = textures_[size_t(texture)];
    if (t.page_id < 0) return;
    // The kept frame has no silhouette: one asked of it draws the frame itself, as in the window.
    const bool white = silhouette && texture != kept_;
    if (texture == kept_) {
        // The copy of the canvas is stored bottom row first, as GL reads a frame.
        sy = t.h - sy - sh;
        flip_y = !flip_y;
    }
    batch_.sprite(texture, t.w, t.h, sx, sy, sw, sh, dx, dy, dw, dh, px, py, angle_deg, flip_x, flip_y, tint,
                  alpha, white);
}

void WebRenderer::draw_triangles(const std::vector<Vertex>& vertices) { batch_.triangles(white_, vertices); }

// A failed render is not cached, so the next call tries again. The entry stays owned by the cache
// and may be evicted later, so callers use it at once and don't keep the pointer.
const WebRenderer::TextEntry* WebRenderer::text_texture(int font, const std::string& utf8, HAlign h) {
    if (font < 0 || size_t(font) >= fonts_.size() || utf8.empty()) return nullptr;
    return texts_.get(font, utf8, h, [&](TextEntry& e) {
        int w = 0, hh = 0;
        const int id = zx_text_texture(fonts_[size_t(font)], utf8.c_str(), int(h), &w, &hh);
        e.texture = add_texture(id, w, hh);
        e.w = w;
        e.h = hh;
        return e.texture >= 0;
    });
}

// Empties the slot before offering it for reuse. Setting e.texture to -1 makes a second call on
// the same entry do nothing, so a slot can't enter the free list twice.
void WebRenderer::free_text(TextEntry& e) {
    if (e.texture < 0) return;
    Texture& t = textures_[size_t(e.texture)];
    zx_texture_free(t.page_id);
    t = Texture{};
    free_textures_.push_back(e.texture);
    e.texture = -1;
}

void WebRenderer::draw_text(int font, const std::string& utf8, float x, float y, HAlign h, VAlign v, Rgb color,
                            float alpha) {
    // Tested before the lookup, so an invisible text is neither rendered nor marked as used in the
    // cache.
    if (alpha_byte(alpha) == 0) return;
    const TextEntry* e = text_texture(font, utf8, h);
    if (!e) return;
    float l = 0, t = 0;
    // The corner falls on whole pixels: a text 101 wide centred at x = 360 starts at 309.5,
    // rounded to 310.
    text_corner(x, y, e->w, e->h, h, v, &l, &t);
    batch_.sprite(e->texture, e->w, e->h, 0, 0, e->w, e->h, l, t, float(e->w), float(e->h), 0, 0, 0, false,
                  false, color, alpha, false);
}

void WebRenderer::text_size(int font, const std::string& utf8, int* w, int* h) {
    int tw = 0, th = 0;
    if (font >= 0 && size_t(font) < fonts_.size()) {
        // Several lines are measured by rendering them, and that picture stays cached for a later
        // left-aligned draw. A single line is measured without making a texture.
        if (utf8.find('\n') != std::string::npos) {
            if (const TextEntry* e = text_texture(font, utf8, HAlign::Left)) {
                tw = e->w;
                th = e->h;
            }
        } else {
            zx_text_size(fonts_[size_t(font)], utf8.c_str(), &tw, &th);
        }
    }
    if (w) *w = tw;
    if (h) *h = th;
}

void WebRenderer::end_frame() {
    runs_.clear();
    for (const Batch& b : batch_.batches()) {
        runs_.push_back(textures_[size_t(b.texture)].page_id);
        runs_.push_back(int32_t(b.first));
        runs_.push_back(int32_t(b.count));
    }
    const auto& v = batch_.vertices();
    // Passes the vertices as one flat float array starting at x, so a change to BatchVertex's
    // fields must be matched on the page's side.
    zx_frame_draw(v.empty() ? nullptr : &v[0].x, int(v.size()), runs_.data(), int(runs_.size() / 3), clear_.r,
                  clear_.g, clear_.b);
    finished_any_ = true;
    // Comes after the draw because it may free textures of texts long unused.
    texts_.end_frame();
}

bool WebRenderer::save_png(const std::string& path) {
    if (!finished_any_) return false;
    const size_t slash = path.find_last_of('/');
    // Only the last part of the path is passed on: "shots/a.png" becomes "a.png".
    return zx_save_png((slash == std::string::npos ? path : path.substr(slash + 1)).c_str()) != 0;
}

int WebRenderer::keep_last_frame() {
    if (!finished_any_) return -1;
    // The first call passes -1; later ones pass the id already held. Only the first id is stored,
    // so the slot relies on the page refilling that same texture.
    const int page_id = zx_keep_frame(kept_ < 0 ? -1 : textures_[size_t(kept_)].page_id);
    if (page_id < 0) return -1;
    if (kept_ < 0) kept_ = add_texture(page_id, 720, 1280);
    return kept_;
}

// ---------------------------------------------------------------------------------------------
// Sound

int WebAudioDevice::load(const std::string& path, double /*seconds*/) { return zx_sound_load(path.c_str()); }
void WebAudioDevice::play(int channel, int sound, bool loop) { zx_sound_play(channel, sound, loop ? 1 : 0); }
void WebAudioDevice::halt(int channel) { zx_sound_halt(channel); }
bool WebAudioDevice::busy(int channel) const { return zx_sound_busy(channel) != 0; }
void WebAudioDevice::set_volume(int channel, float volume) {
    // Clamps to 0..1; a NaN fails the first comparison and becomes 0.
    zx_sound_volume(channel, volume > 0 ? (volume < 1 ? volume : 1) : 0);
}
void WebAudioDevice::pause_all() { zx_sound_pause(1); }
void WebAudioDevice::resume_all() { zx_sound_pause(0); }

// ---------------------------------------------------------------------------------------------
// Input

namespace {
// What the page sends: four numbers an event, the first of them one of these.
enum PageEvent {
    // The values run from 1 to 12 in this order and must match the page's, so inserting one in the
    // middle shifts those after it.
    kTouchDown = 1, kTouchMove, kTouchUp,
    kMouseDown, kMouseMove, kMouseUp,
    kKeyDown, kKeyUp, kKeyRepeat,
    kHidden, kShown,
    kBack,  // the browser's back gesture or button
};
}  // namespace

void WebInput::poll(long /*frame*/, InputFrame& out) {
    using Owner = InputGatherer::Owner;
    constexpr int kMax = 256;
    float ev[kMax * 4];
    int n;
    // Everything that came since the last frame, however much.
    do {
        n = zx_input_take(ev, kMax);
        for (int i = 0; i < n; ++i) {
            const float* e = ev + i * 4;
            const int type = int(e[0]);
            // Ids arrive as floats, which hold whole numbers exactly only up to 16777216.
            const int64_t id = int64_t(e[1]);
            const float x = e[2], y = e[3];
            // The range is checked on the float before converting, and anything outside becomes
            // Key::Count. For touches this number is the finger's id and the key goes unused.
            const Key key = e[1] >= 0 && e[1] < float(Key::Count) ? Key(int(e[1])) : Key::Count;
            switch (type) {
                case kTouchDown: in_.press(Owner::Touch, id, x, y); break;
                case kTouchMove: in_.move(Owner::Touch, id, x, y); break;
                case kTouchUp: in_.lift(Owner::Touch, id, x, y); break;
                case kMouseDown: in_.press(Owner::Mouse, 0, x, y); break;
                case kMouseMove: in_.move(Owner::Mouse, 0, x, y); break;
                case kMouseUp: in_.lift(Owner::Mouse, 0, x, y); break;
                case kKeyDown: in_.key(key, true, false); break;
                case kKeyRepeat: in_.key(key, true, true); break;
                case kKeyUp: in_.key(key, false, false); break;
                case kHidden: in_.away(InputGatherer::Away::Hidden, true); break;
                case kShown: in_.away(InputGatherer::Away::Hidden, false); break;
                case kBack:
                    // Pressed and released together, since the page sends a single event for it
                    // and the key would otherwise stay down.
                    in_.key(Key::Backspace, true, false);
                    in_.key(Key::Backspace, false, false);
                    break;
                default: break;
            }
        }
    } while (n == kMax);
    in_.finish(out);
}

bool WebInput::take_redraw_request() { return zx_take_redraw() != 0; }

// ---------------------------------------------------------------------------------------------
// Odds and ends

void WebSystem::open_url(const std::string& url) { zx_open_url(url.c_str()); }
void WebSystem::keep_screen_awake() { zx_keep_awake(); }
void WebSystem::vibrate(int ms) {
    if (ms > 0) zx_vibrate(ms);
}

void restore_saved_files(const std::string& dir) { zx_storage_restore(dir.c_str()); }

void keep_saved_files_in_browser(const std::string& dir) {
    // The slash keeps a sibling out: for "/save", the path "/save2/a" doesn't match.
    const std::string prefix = dir + "/";
    // The callback outlives this call, so it holds its own copy of the prefix. Paths outside the
    // directory report true without reaching the page.
    eng::storage::set_on_change([prefix](const std::string& path) {
        return path.compare(0, prefix.size(), prefix) != 0 || zx_storage_keep(path.c_str()) != 0;
    });
}

}  // namespace plat
