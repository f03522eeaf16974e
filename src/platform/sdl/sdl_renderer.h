// Drawing the 720 x 1280 game screen with SDL2. The same renderer serves the window (drawing into
// an off-screen 720 x 1280 target and showing it letterboxed) and the headless runner (a software
// renderer that needs no display and no video subsystem).
#pragma once
#include <SDL.h>

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/platform.h"
#include "platform/sprite_batch.h"
#include "platform/sdl/png_writer.h"
#include "platform/text_cache.h"

struct _TTF_Font;

namespace plat {

inline constexpr int kGameScreenW = 720;
inline constexpr int kGameScreenH = 1280;

// Where the game screen sits inside an output of out_w x out_h pixels: as large as fits, aspect
// kept, centred, black bars around it.
SDL_Rect letterbox_rect(int out_w, int out_h);

class SdlRenderer : public Renderer {
public:
    // Draws into a window's renderer (not owned; it must outlive this object). Each finished
    // frame is shown letterboxed on the whole output and presented; screenshots are written in
    // the background.
    explicit SdlRenderer(SDL_Renderer* window_renderer);
    ~SdlRenderer() override;
    SdlRenderer(const SdlRenderer&) = delete;
    SdlRenderer& operator=(const SdlRenderer&) = delete;

    // False when the off-screen targets could not be made; error() says why.
    bool ok() const { return targets_[0] && targets_[1]; }
    const std::string& error() const { return error_; }

    // Checks the file at once (a damaged one gives -1) but decodes its pixels only when it is
    // first drawn: a picture no screen has shown yet holds no memory.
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
    // Takes the pixels of the last finished frame at once. Written in the background (see
    // write_pngs_in_background), it returns true once the picture is handed over.
    bool save_png(const std::string& path) override;
    int keep_last_frame() override;

    // Whether save_png leaves the encoding and the writing to a thread of its own (the window's
    // way: the frame loop never waits for them) or does them before it returns (the software
    // renderer's way: the headless runner knows at once whether the file is there).
    void write_pngs_in_background(bool on) { pngs_in_background_ = on; }
    // Waits until every screenshot is written; the paths that could not be, since last asked.
    // The destructor waits too, and reports each of those on stderr.
    std::vector<std::string> finish_pngs() { return pngs_.finish(); }

    // The last finished frame as a 720 x 1280 ARGB8888 surface owned by the renderer (valid until
    // the next call), or nullptr.
    SDL_Surface* read_frame();
    // Sprites and triangles that follow each other with the same texture go out as one geometry
    // call (on by default); off, each is its own copy, as the renderer once drew.
    void set_batching(bool on);
    // The software renderer's own copies (on by default; see soft_copy below): the same pixels as
    // handing every copy and run to SDL as it is, only cheaper. Off, everything goes to SDL as it
    // is, to compare against.
    void set_software_copies(bool on);
    // The drawing calls the last finished frame made of the renderer (copies, geometry, texts).
    size_t last_frame_calls() const { return last_frame_calls_; }
    // How many silhouettes have been made so far (each the first time it is drawn).
    size_t silhouettes_made() const { return silhouettes_; }
    // How many rendered texts are cached right now.
    size_t cached_texts() const { return texts_.size(); }
    SDL_Renderer* sdl() const { return r_; }
    // How many loaded pictures have been decoded so far (each the first time it is drawn).
    size_t textures_decoded() const { return textures_decoded_; }

private:
    friend std::unique_ptr<SdlRenderer> make_software_renderer();
    friend std::unique_ptr<SdlRenderer> make_surface_window_renderer(SDL_Window* window);
    SdlRenderer(SDL_Renderer* r, SDL_Surface* owned_surface);
    void init();

    struct Texture {
        SDL_Texture* normal = nullptr;
        SDL_Texture* white = nullptr;
        int w = 0, h = 0;
        std::string path;  // the picture, decoded on its first draw and again for its silhouette
        bool decode_tried = false, silhouette_tried = false;  // each tried once
    };
    // The texture's pixels on the renderer, decoded on the first call; nullptr when the picture
    // cannot be decoded (it is then reported once and draws nothing).
    SDL_Texture* normal_of(int texture);
    size_t textures_decoded_ = 0;
    // The texture's silhouette, made on the first call; nullptr when it has none.
    SDL_Texture* silhouette_of(int texture);
    size_t silhouettes_ = 0;
    // Draws what the batch holds and empties it.
    void flush();
    struct TextEntry {
        SDL_Texture* texture = nullptr;
        int w = 0, h = 0;
    };
    const TextEntry* text_texture(int font, const std::string& utf8, HAlign h);

    SDL_Renderer* r_ = nullptr;
    SDL_Surface* owned_surface_ = nullptr;  // the software renderer's canvas, when we own it
    bool present_ = false;                  // show frames in a window
    bool ttf_started_ = false;
    std::string error_;

    // Two off-screen screens: one being drawn, the other holding the last finished frame.
    SDL_Texture* targets_[2] = {nullptr, nullptr};
    int drawing_ = 0;
    bool finished_any_ = false;
    int kept_ = -1;  // the texture id of keep_last_frame()'s copy

    std::vector<Texture> textures_;

    // The software renderer's own copies. Its geometry call draws each axis-aligned quad of a run
    // as a copy of its own, and a copy drawn at another size is stretched into a scratch surface
    // made, filled and freed for that one copy; it draws an opaque layer blending every pixel.
    // These give the same pixels cheaper: the quads of a run become those copies directly, a
    // sprite's stretch is kept for the next copy of that size, and an opaque texture drawn whole
    // at its size, untinted, is copied without blending.
    // `key` is the batch's key of the texture (batch_key): its silhouette has its own.
    struct StretchKey {
        int key, sx, sy, sw, sh, w, h;
        bool operator==(const StretchKey& o) const {
            return key == o.key && sx == o.sx && sy == o.sy && sw == o.sw && sh == o.sh && w == o.w && h == o.h;
        }
    };
    struct StretchHash {
        size_t operator()(const StretchKey& k) const;
    };
    struct Stretched {
        SDL_Texture* texture = nullptr;
        long used = 0;  // the frame that drew it last
    };
    // One copy of `src` of texture `t` into `dst`, as the renderer's own copy would draw it.
    void soft_copy(int key, SDL_Texture* t, const SDL_Rect& src, const SDL_FRect& dst, SDL_Color mod);
    // The quads at the start of a run as copies; returns how many vertices it drew.
    uint32_t soft_copy_quads(int key, SDL_Texture* t, const SDL_Vertex* v, uint32_t count);
    // `src` of t stretched to w x h as the renderer stretches a copy; nullptr if it cannot be.
    SDL_Texture* stretched(int key, SDL_Texture* t, const SDL_Rect& src, int w, int h);
    // Whether every pixel of t (w x h) is opaque; found out once.
    bool opaque(int key, SDL_Texture* t, int w, int h);
    // A turned or flipped copy: the renderer turns the sprite into a scratch surface made for that
    // one copy and blits that with the tint, alpha and blending. The second time the same turn of
    // the same sprite is drawn (a shot keeps its heading), that turned picture is kept: caught once
    // in a cleared target of its own, as the renderer makes it, and blitted the same way after.
    struct TurnKey {
        int key, sx, sy, sw, sh, w, h, flip;
        double angle;
        float cx, cy;
        bool operator==(const TurnKey& o) const {
            return key == o.key && sx == o.sx && sy == o.sy && sw == o.sw && sh == o.sh && w == o.w && h == o.h &&
                   flip == o.flip && angle == o.angle && cx == o.cx && cy == o.cy;
        }
    };
    struct TurnHash {
        size_t operator()(const TurnKey& k) const;
    };
    struct Turned {
        SDL_Texture* texture = nullptr;  // nullptr: seen once, not kept yet
        int x = 0, y = 0, side = 0;      // where the sprite's corner sits in it, and its size
        long used = 0;
    };
    void soft_copy_turned(int key, SDL_Texture* t, const SDL_Rect& src, const SDL_FRect& dst, double angle,
                          const SDL_FPoint& centre, SDL_RendererFlip flip, SDL_Color mod);
    std::unordered_map<TurnKey, Turned, TurnHash> turned_;
    void drop_stretched(bool all);
    std::unordered_map<StretchKey, Stretched, StretchHash> stretched_;
    size_t stretched_pixels_ = 0;
    std::vector<int8_t> opaque_;  // by key: -1 not known yet, 0 no, 1 yes
    long frames_drawn_ = 0;
    bool software_copies_ = true;

    std::vector<_TTF_Font*> fonts_;
    std::vector<SDL_Vertex> verts_;
    SpriteBatch batch_;
    bool batching_ = true;
    size_t calls_ = 0, last_frame_calls_ = 0;

    TextCache<TextEntry> texts_{[](TextEntry& e) { SDL_DestroyTexture(e.texture); }};

    SDL_Surface* readback_ = nullptr;
    bool read_pixels(SDL_Surface* into);

    // The window whose surface shows the frames of a software renderer (not owned), and the
    // frame in that surface's format, for scaling.
    SDL_Window* surface_window_ = nullptr;
    SDL_Surface* shown_ = nullptr;
    void show_on_window_surface();

    bool pngs_in_background_ = false;
    PngWriter pngs_;
};

// A renderer drawing into its own 720 x 1280 ARGB8888 surface; needs no display. nullptr if SDL
// cannot make one.
std::unique_ptr<SdlRenderer> make_software_renderer();

// The same software renderer, each finished frame shown letterboxed on the window's own surface
// (scaled with linear filtering) instead of through a GPU renderer: every frame is drawn as the
// headless runner draws it. nullptr if the window has no surface to show it on.
std::unique_ptr<SdlRenderer> make_surface_window_renderer(SDL_Window* window);

}  // namespace plat
