#include "platform/sdl/sdl_renderer.h"

#include <SDL_image.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <initializer_list>

#include "engine/message.h"
#include "platform/sdl/game_file.h"
#include "platform/sdl/png_check.h"

namespace plat {

namespace {

void linear(SDL_Texture* t) { SDL_SetTextureScaleMode(t, SDL_ScaleModeLinear); }

// The software renderer keeps stretches of at most this many pixels, and of all of them at most
// kStretchedPixels (those not drawn in the last frame go first); it looks whether textures of at
// least kOpaqueMin pixels are opaque (layers, not sprites).
constexpr int kStretchedMax = 256 * 256;
constexpr size_t kStretchedPixels = size_t(2) << 20;
constexpr int kOpaqueMin = 256 * 256;
// It keeps turned sprites whose turns fit a square of this side.
constexpr int kTurnedSide = 400;
constexpr size_t kTurnsSeen = 4096;

// Copies placed or sized beyond this are left to the renderer as they are.
constexpr float kFar = 1 << 20;
bool within(const SDL_FRect& r) {
    return std::abs(r.x) < kFar && std::abs(r.y) < kFar && r.w > -kFar && r.w < 65536 && r.h > -kFar && r.h < 65536;
}

// The batch's key of a texture: its silhouette is a texture of its own; flat colour is -1.
int batch_key(int texture, bool white) { return texture * 2 + (white ? 1 : 0); }
uint8_t channel(float c) { return uint8_t(std::lround(std::clamp(c, 0.0f, 1.0f) * 255.0f)); }

}  // namespace

SDL_Rect letterbox_rect(int out_w, int out_h) {
    SDL_Rect r{0, 0, std::max(out_w, 0), std::max(out_h, 0)};
    if (out_w <= 0 || out_h <= 0) return r;
    if (int64_t(out_w) * kGameScreenH > int64_t(out_h) * kGameScreenW) {
        // Wider than the game: bars left and right.
        r.w = int((int64_t(out_h) * kGameScreenW + kGameScreenH / 2) / kGameScreenH);
        r.x = (out_w - r.w) / 2;
    } else {
        // Taller (or exact): bars top and bottom.
        r.h = int((int64_t(out_w) * kGameScreenH + kGameScreenW / 2) / kGameScreenW);
        r.y = (out_h - r.h) / 2;
    }
    return r;
}

SdlRenderer::SdlRenderer(SDL_Renderer* window_renderer)
    : r_(window_renderer), present_(true), pngs_in_background_(true) {
    init();
}

SdlRenderer::SdlRenderer(SDL_Renderer* r, SDL_Surface* owned_surface)
    : r_(r), owned_surface_(owned_surface), present_(false) {
    init();
}

void SdlRenderer::init() {
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "1");
    IMG_Init(IMG_INIT_PNG);
    if (!r_) {
        error_ = "no SDL renderer";
        return;
    }
    for (SDL_Texture*& t : targets_) {
        t = SDL_CreateTexture(r_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, kGameScreenW,
                              kGameScreenH);
        if (!t) {
            error_ = std::string("cannot make the off-screen screen: ") + SDL_GetError();
            return;
        }
        linear(t);
        SDL_SetTextureBlendMode(t, SDL_BLENDMODE_NONE);
    }
    SDL_SetRenderDrawBlendMode(r_, SDL_BLENDMODE_BLEND);
    verts_.reserve(4096);
}

SdlRenderer::~SdlRenderer() {
    for (const std::string& path : pngs_.finish())
        eng::report("cannot write screenshot " + eng::quoted(path, eng::kPathShown));
    texts_.clear();
    drop_stretched(true);
    for (Texture& t : textures_) {
        if (t.normal) SDL_DestroyTexture(t.normal);
        if (t.white) SDL_DestroyTexture(t.white);
    }
    for (SDL_Texture* t : targets_)
        if (t) SDL_DestroyTexture(t);
    for (TTF_Font* f : fonts_)
        if (f) TTF_CloseFont(f);
    if (ttf_started_) TTF_Quit();
    if (readback_) SDL_FreeSurface(readback_);
    if (shown_) SDL_FreeSurface(shown_);
    if (owned_surface_) {
        if (r_) SDL_DestroyRenderer(r_);
        SDL_FreeSurface(owned_surface_);
    }
}

std::unique_ptr<SdlRenderer> make_software_renderer() {
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, kGameScreenW, kGameScreenH, 32,
                                                    SDL_PIXELFORMAT_ARGB8888);
    if (!s) return nullptr;
    SDL_Renderer* r = SDL_CreateSoftwareRenderer(s);
    if (!r) {
        SDL_FreeSurface(s);
        return nullptr;
    }
    std::unique_ptr<SdlRenderer> out(new SdlRenderer(r, s));
    if (!out->ok()) return nullptr;
    return out;
}

std::unique_ptr<SdlRenderer> make_surface_window_renderer(SDL_Window* window) {
    if (!window) return nullptr;
    // The surface is the window's own pixels, not a texture SDL would draw with a GPU renderer.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (!SDL_GetWindowSurface(window)) {
        SDL_ResetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION);
        return nullptr;
    }
    std::unique_ptr<SdlRenderer> out = make_software_renderer();
    if (!out) return nullptr;
    out->surface_window_ = window;
    out->present_ = true;
    out->pngs_in_background_ = true;
    return out;
}

int SdlRenderer::load_texture(const std::string& png_path) {
    if (!r_) return -1;
    Texture t;
    if (!check_png(png_path, &t.w, &t.h)) return -1;
    // The silhouette is made the first time one is asked for (most sprites never flash).
    t.path = png_path;
    textures_.push_back(t);
    return int(textures_.size()) - 1;
}

SDL_Texture* SdlRenderer::normal_of(int texture) {
    Texture& t = textures_[size_t(texture)];
    if (t.normal || t.decode_tried || t.path.empty()) return t.normal;
    t.decode_tried = true;
    const std::string& file = t.path;
    std::string why;
    SDL_Surface* s = decode_png(file, &why);
    if (s && s->w == t.w && s->h == t.h) t.normal = SDL_CreateTextureFromSurface(r_, s);
    if (s) SDL_FreeSurface(s);
    if (!t.normal) {
        // Sound at load and broken since (cut, changed, swapped for a pipe): the sprite draws
        // nothing, and the player is told once.
        eng::report("cannot read image " + eng::quoted(file, eng::kPathShown) + (why.empty() ? "" : ": " + why));
        return nullptr;
    }
    SDL_SetTextureBlendMode(t.normal, SDL_BLENDMODE_BLEND);
    linear(t.normal);
    ++textures_decoded_;
    return t.normal;
}

SDL_Texture* SdlRenderer::silhouette_of(int texture) {
    Texture& t = textures_[size_t(texture)];
    if (t.white || t.silhouette_tried || t.path.empty()) return t.white;
    t.silhouette_tried = true;  // a file gone since draws plain
    const std::string& path = t.path;
    SDL_Surface* s = decode_png(path);
    if (!s) return nullptr;
    // The same alpha, every colour white. Transparent pixels turn white too, so filtering at the
    // edges never darkens the flash.
    if (SDL_LockSurface(s) == 0) {
        for (int y = 0; y < s->h; ++y) {
            auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(s->pixels) + y * s->pitch);
            for (int x = 0; x < s->w; ++x) row[x] |= 0x00FFFFFFu;
        }
        SDL_UnlockSurface(s);
        if (s->w == t.w && s->h == t.h) t.white = SDL_CreateTextureFromSurface(r_, s);
    }
    SDL_FreeSurface(s);
    if (t.white) {
        SDL_SetTextureBlendMode(t.white, SDL_BLENDMODE_BLEND);
        linear(t.white);
        ++silhouettes_;
    }
    return t.white;
}

int SdlRenderer::load_font(const std::string& ttf_path, int pixel_size) {
    if (!ttf_started_) {
        if (TTF_Init() != 0) return -1;
        ttf_started_ = true;
    }
    SDL_RWops* file = open_game_file(ttf_path);
    TTF_Font* f = file ? TTF_OpenFontRW(file, 1, pixel_size) : nullptr;
    if (!f) return -1;
    fonts_.push_back(f);
    return int(fonts_.size()) - 1;
}

void SdlRenderer::begin_frame(Rgb clear) {
    if (!ok()) return;
    SDL_SetRenderTarget(r_, targets_[drawing_]);
    SDL_SetRenderDrawColor(r_, clear.r, clear.g, clear.b, 255);
    SDL_RenderClear(r_);
    batch_.clear();
    calls_ = 0;
}

void SdlRenderer::set_batching(bool on) {
    flush();
    batching_ = on;
}

void SdlRenderer::set_software_copies(bool on) {
    flush();
    software_copies_ = on;
}

void SdlRenderer::flush() {
    if (batch_.batches().empty()) return;
    const std::vector<BatchVertex>& v = batch_.vertices();
    for (const Batch& b : batch_.batches()) {
        SDL_Texture* t = nullptr;
        if (b.texture >= 0) {
            const Texture& tx = textures_[size_t(b.texture / 2)];
            t = (b.texture % 2 && tx.white) ? tx.white : tx.normal;
        }
        ++calls_;
        verts_.resize(b.count);
        for (uint32_t i = 0; i < b.count; ++i) {
            const BatchVertex& q = v[b.first + i];
            verts_[i] = SDL_Vertex{SDL_FPoint{q.x, q.y},
                                   SDL_Color{channel(q.r), channel(q.g), channel(q.b), channel(q.a)},
                                   SDL_FPoint{q.u, q.v}};
        }
        // The software renderer: the run's quads as its own copies, the rest (if any) as before.
        const uint32_t done = owned_surface_ && software_copies_ && t ? soft_copy_quads(b.texture, t, verts_.data(), b.count) : 0;
        if (done < b.count) SDL_RenderGeometry(r_, t, verts_.data() + done, int(b.count - done), nullptr, 0);
    }
    batch_.clear();
}

void SdlRenderer::draw_texture(int texture, int sx, int sy, int sw, int sh, float dx, float dy,
                               float dw, float dh, float px, float py, double angle_deg,
                               bool flip_x, bool flip_y, Rgb tint, float alpha, bool silhouette) {
    if (texture < 0 || size_t(texture) >= textures_.size()) return;
    const uint8_t a = alpha_byte(alpha);
    if (a == 0) return;
    if (!normal_of(texture)) return;
    SDL_Texture* white = silhouette ? silhouette_of(texture) : nullptr;
    const Texture& tx = textures_[size_t(texture)];
    // The software renderer turns a copy with a sampling of its own, which its triangles do not
    // match: there a turned or flipped sprite stays a copy of its own, so the picture stays
    const bool own_copy = owned_surface_ && (angle_deg != 0 || flip_x || flip_y);
    if (batching_ && tx.w > 0 && tx.h > 0 && !own_copy) {
        // Its copies at their own size land on whole pixels, cut toward zero: so do these.
        if (owned_surface_ && dw == float(sw) && dh == float(sh)) dx = std::trunc(dx), dy = std::trunc(dy);
        batch_.sprite(batch_key(texture, white != nullptr), tx.w, tx.h, sx, sy, sw, sh, dx, dy, dw,
                      dh, px, py, angle_deg, flip_x, flip_y, tint, alpha, false);
        return;
    }
    flush();
    ++calls_;
    SDL_Texture* t = white ? white : tx.normal;
    SDL_SetTextureColorMod(t, tint.r, tint.g, tint.b);
    SDL_SetTextureAlphaMod(t, a);
    const SDL_Rect src{sx, sy, sw, sh};
    const SDL_FRect dst{dx, dy, dw, dh};
    if (angle_deg == 0 && !flip_x && !flip_y) {
        if (owned_surface_ && software_copies_)
            soft_copy(batch_key(texture, white != nullptr), t, src, dst, SDL_Color{tint.r, tint.g, tint.b, a});
        else
            SDL_RenderCopyF(r_, t, &src, &dst);
        return;
    }
    const SDL_FPoint centre{px, py};
    const int flip = (flip_x ? SDL_FLIP_HORIZONTAL : 0) | (flip_y ? SDL_FLIP_VERTICAL : 0);
    // The game turns counter-clockwise on a y-down screen; SDL turns clockwise.
    if (owned_surface_ && software_copies_) {
        soft_copy_turned(batch_key(texture, white != nullptr), t, src, dst, -angle_deg, centre,
                         SDL_RendererFlip(flip), SDL_Color{tint.r, tint.g, tint.b, a});
        return;
    }
    SDL_RenderCopyExF(r_, t, &src, &dst, -angle_deg, &centre, SDL_RendererFlip(flip));
}

void SdlRenderer::draw_triangles(const std::vector<Vertex>& vertices) {
    const size_t n = vertices.size() - vertices.size() % 3;
    if (n == 0 || !r_) return;
    if (batching_) {
        batch_.triangles(-1, vertices);
        return;
    }
    ++calls_;
    verts_.resize(n);
    for (size_t i = 0; i < n; ++i) {
        const Vertex& v = vertices[i];
        verts_[i] = SDL_Vertex{SDL_FPoint{v.x, v.y},
                               SDL_Color{v.color.r, v.color.g, v.color.b, alpha_byte(v.alpha)},
                               SDL_FPoint{0, 0}};
    }
    SDL_RenderGeometry(r_, nullptr, verts_.data(), int(n), nullptr, 0);
}

// The software renderer's copies (see the header). Each gives the pixels SDL 2's software
// renderer gives for the same call: what it does is followed step by step, only what it would
// make and throw away for every copy is kept.

namespace {
// Folds each value into h (FNV-1a over whole values).
size_t fold(size_t h, size_t v) { return (h ^ v) * 1099511628211u; }
size_t fold_ints(std::initializer_list<int> values) {
    size_t h = 1469598103934665603u;
    for (int v : values) h = fold(h, size_t(uint32_t(v)));
    return h;
}
}  // namespace

size_t SdlRenderer::StretchHash::operator()(const StretchKey& k) const {
    return fold_ints({k.key, k.sx, k.sy, k.sw, k.sh, k.w, k.h});
}

void SdlRenderer::soft_copy(int key, SDL_Texture* t, const SDL_Rect& src, const SDL_FRect& dst,
                            SDL_Color mod) {
    if (!within(dst)) {
        SDL_SetTextureColorMod(t, mod.r, mod.g, mod.b);
        SDL_SetTextureAlphaMod(t, mod.a);
        SDL_RenderCopyF(r_, t, &src, &dst);
        return;
    }
    // The renderer cuts the destination to whole pixels toward zero; nothing is drawn when that
    // leaves no pixel.
    const int w = int(dst.w), h = int(dst.h);
    if (w <= 0 || h <= 0) return;
    SDL_BlendMode blend = SDL_BLENDMODE_INVALID;
    SDL_ScaleMode scale = SDL_ScaleModeNearest;
    SDL_GetTextureBlendMode(t, &blend);
    SDL_GetTextureScaleMode(t, &scale);
    const bool blended = blend == SDL_BLENDMODE_BLEND;
    if ((w != src.w || h != src.h) && blended && scale == SDL_ScaleModeLinear &&
        int64_t(w) * h <= kStretchedMax) {
        // Stretched and blended, its copy is stretched into a w x h scratch surface, unblended and
        // unmodulated, then that is blitted with the tint, alpha and blending: the kept stretch
        // blitted the same way at its own size is the same blit.
        if (SDL_Texture* s = stretched(key, t, src, w, h)) {
            SDL_SetTextureColorMod(s, mod.r, mod.g, mod.b);
            SDL_SetTextureAlphaMod(s, mod.a);
            const SDL_FRect d{dst.x, dst.y, float(w), float(h)};
            SDL_RenderCopyF(r_, s, nullptr, &d);
            return;
        }
    }
    SDL_SetTextureColorMod(t, mod.r, mod.g, mod.b);
    SDL_SetTextureAlphaMod(t, mod.a);
    int tw = 0, th = 0;
    SDL_QueryTexture(t, nullptr, nullptr, &tw, &th);
    // Opaque pixels blended over the screen (whose alpha is always whole) are those pixels.
    const bool as_is = blended && (mod.r & mod.g & mod.b & mod.a) == 255 && src.x == 0 && src.y == 0 &&
                       src.w == tw && src.h == th && w == tw && h == th && tw * th >= kOpaqueMin &&
                       opaque(key, t, tw, th);
    if (as_is) SDL_SetTextureBlendMode(t, SDL_BLENDMODE_NONE);
    SDL_RenderCopyF(r_, t, &src, &dst);
    if (as_is) SDL_SetTextureBlendMode(t, blend);
}

uint32_t SdlRenderer::soft_copy_quads(int key, SDL_Texture* t, const SDL_Vertex* v, uint32_t count) {
    // A run with a texture point outside the texture is refused whole: left to the renderer.
    for (uint32_t i = 0; i < count; ++i)
        if (v[i].tex_coord.x < 0 || v[i].tex_coord.y < 0 || v[i].tex_coord.x > 1 || v[i].tex_coord.y > 1)
            return 0;
    int tw = 0, th = 0;
    SDL_QueryTexture(t, nullptr, nullptr, &tw, &th);
    auto same = [](const SDL_Vertex& a, const SDL_Vertex& b) {
        return a.position.x == b.position.x && a.position.y == b.position.y && a.tex_coord.x == b.tex_coord.x &&
               a.tex_coord.y == b.tex_coord.y && std::memcmp(&a.color, &b.color, sizeof a.color) == 0;
    };
    auto same_color = [](const SDL_Vertex& a, const SDL_Vertex& b) {
        return std::memcmp(&a.color, &b.color, sizeof a.color) == 0;
    };
    uint32_t i = 0;
    for (; i + 6 <= count; i += 6) {
        // A sprite as the batch lays it out: corners top left, top right, bottom right, and
        // bottom left, as the triangles (0 1 2) and (0 2 3). The renderer finds such a pair to be
        // one rectangle from its top-left corner (0) to its bottom-right one (2) and copies it.
        const SDL_Vertex* q = v + i;
        const SDL_Vertex &tl = q[0], &tr = q[1], &br = q[2], &bl = q[5];
        const bool rectangle = same(q[3], tl) && same(q[4], br) && tl.position.x < br.position.x &&
                               tl.position.y < br.position.y && bl.position.x == tl.position.x &&
                               tr.position.x == br.position.x && tr.position.y == tl.position.y &&
                               bl.position.y == br.position.y && bl.tex_coord.x == tl.tex_coord.x &&
                               tr.tex_coord.x == br.tex_coord.x && tr.tex_coord.y == tl.tex_coord.y &&
                               bl.tex_coord.y == br.tex_coord.y && same_color(tl, tr) && same_color(tl, br) &&
                               same_color(tl, bl);
        if (!rectangle) break;
        // Its source rectangle, worked out from the texture points just as the renderer does.
        SDL_Rect s;
        s.x = int(tl.tex_coord.x * float(tw));
        s.y = int(tl.tex_coord.y * float(th));
        s.w = int(br.tex_coord.x * float(tw) - float(s.x));
        s.h = int(br.tex_coord.y * float(th) - float(s.y));
        if (s.w <= 0 || s.h <= 0) break;
        const SDL_FRect d{tl.position.x, tl.position.y, br.position.x - tl.position.x, br.position.y - tl.position.y};
        soft_copy(key, t, s, d, tl.color);
    }
    return i;
}

SDL_Texture* SdlRenderer::stretched(int key, SDL_Texture* t, const SDL_Rect& src, int w, int h) {
    const StretchKey k{key, src.x, src.y, src.w, src.h, w, h};
    if (auto it = stretched_.find(k); it != stretched_.end()) {
        it->second.used = frames_drawn_;
        return it->second.texture;
    }
    SDL_Texture* s = SDL_CreateTexture(r_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, w, h);
    if (!s) return nullptr;
    SDL_SetTextureBlendMode(s, SDL_BLENDMODE_BLEND);
    // The same stretch the copy makes: unblended, unmodulated, the texture's own filtering.
    SDL_Texture* keep = SDL_GetRenderTarget(r_);
    SDL_SetTextureBlendMode(t, SDL_BLENDMODE_NONE);
    SDL_SetTextureColorMod(t, 255, 255, 255);
    SDL_SetTextureAlphaMod(t, 255);
    const bool drawn = SDL_SetRenderTarget(r_, s) == 0 && SDL_RenderCopy(r_, t, &src, nullptr) == 0;
    SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
    SDL_SetRenderTarget(r_, keep);
    if (!drawn) {
        SDL_DestroyTexture(s);
        return nullptr;
    }
    stretched_.emplace(k, Stretched{s, frames_drawn_});
    stretched_pixels_ += size_t(w) * size_t(h);
    return s;
}

bool SdlRenderer::opaque(int key, SDL_Texture* t, int w, int h) {
    if (key < 0) return false;
    if (size_t(key) >= opaque_.size()) opaque_.resize(size_t(key) + 1, -1);
    int8_t& known = opaque_[size_t(key)];
    if (known >= 0) return known == 1;
    known = 0;
    // Its pixels, copied as they are into a scratch target and read back.
    SDL_Texture* scratch = SDL_CreateTexture(r_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, w, h);
    if (!scratch) return false;
    std::vector<uint32_t> pixels(size_t(w) * size_t(h));
    SDL_Texture* keep = SDL_GetRenderTarget(r_);
    SDL_BlendMode blend = SDL_BLENDMODE_BLEND;
    SDL_GetTextureBlendMode(t, &blend);
    Uint8 r = 255, g = 255, b = 255, a = 255;
    SDL_GetTextureColorMod(t, &r, &g, &b);
    SDL_GetTextureAlphaMod(t, &a);
    SDL_SetTextureBlendMode(t, SDL_BLENDMODE_NONE);
    SDL_SetTextureColorMod(t, 255, 255, 255);
    SDL_SetTextureAlphaMod(t, 255);
    if (SDL_SetRenderTarget(r_, scratch) == 0 && SDL_RenderCopy(r_, t, nullptr, nullptr) == 0 &&
        SDL_RenderReadPixels(r_, nullptr, SDL_PIXELFORMAT_ARGB8888, pixels.data(), w * 4) == 0)
        known = std::all_of(pixels.begin(), pixels.end(), [](uint32_t p) { return (p >> 24) == 0xFF; }) ? 1 : 0;
    SDL_SetTextureBlendMode(t, blend);
    SDL_SetTextureColorMod(t, r, g, b);
    SDL_SetTextureAlphaMod(t, a);
    SDL_SetRenderTarget(r_, keep);
    SDL_DestroyTexture(scratch);
    return known == 1;
}

size_t SdlRenderer::TurnHash::operator()(const TurnKey& k) const {
    size_t h = fold_ints({k.key, k.sx, k.sy, k.sw, k.sh, k.w, k.h, k.flip});
    h = fold(h, std::hash<double>()(k.angle));
    h = fold(h, std::hash<float>()(k.cx));
    return fold(h, std::hash<float>()(k.cy));
}

void SdlRenderer::soft_copy_turned(int key, SDL_Texture* t, const SDL_Rect& src, const SDL_FRect& dst,
                                   double angle, const SDL_FPoint& centre, SDL_RendererFlip flip,
                                   SDL_Color mod) {
    SDL_BlendMode blend = SDL_BLENDMODE_INVALID;
    SDL_GetTextureBlendMode(t, &blend);
    const bool near = within(dst);
    const int w = near ? int(dst.w) : 0, h = near ? int(dst.h) : 0;
    // Where the renderer turns nothing it copies (not kept here); its turns reach at most this far
    // from the turning point.
    const bool turns = flip != SDL_FLIP_NONE || int(angle / 360) != angle / 360;
    double reach = 0;
    for (double cx : {0.0, double(w)})
        for (double cy : {0.0, double(h)}) reach = std::max(reach, std::hypot(cx - centre.x, cy - centre.y));
    const int side = 2 * (int(std::ceil(reach)) + 4);
    if (!turns || blend != SDL_BLENDMODE_BLEND || w <= 0 || h <= 0 || side > kTurnedSide ||
        !(std::abs(centre.x) < kFar && std::abs(centre.y) < kFar)) {
        SDL_SetTextureColorMod(t, mod.r, mod.g, mod.b);
        SDL_SetTextureAlphaMod(t, mod.a);
        SDL_RenderCopyExF(r_, t, &src, &dst, angle, &centre, flip);
        return;
    }
    const TurnKey k{key, src.x, src.y, src.w, src.h, w, h, int(flip), angle, centre.x, centre.y};
    Turned& e = turned_[k];
    const bool seen = e.used > 0;
    e.used = frames_drawn_ + 1;
    if (!e.texture && seen) {
        // Caught with blending off: the renderer then clears where the turned picture goes, copies
        // its alpha and adds its colours, which leaves in a cleared target exactly that picture.
        SDL_Texture* s = SDL_CreateTexture(r_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, side, side);
        if (s) {
            const int x = side / 2 - int(std::floor(centre.x)), y = side / 2 - int(std::floor(centre.y));
            SDL_SetTextureBlendMode(s, SDL_BLENDMODE_BLEND);
            SDL_Texture* keep = SDL_GetRenderTarget(r_);
            SDL_SetTextureBlendMode(t, SDL_BLENDMODE_NONE);
            SDL_SetTextureColorMod(t, 255, 255, 255);
            SDL_SetTextureAlphaMod(t, 255);
            const SDL_FRect at{float(x), float(y), dst.w, dst.h};
            const bool caught = SDL_SetRenderTarget(r_, s) == 0 &&
                                SDL_RenderCopyExF(r_, t, &src, &at, angle, &centre, flip) == 0;
            SDL_SetTextureBlendMode(t, blend);
            SDL_SetRenderTarget(r_, keep);
            if (caught) {
                e.texture = s, e.x = x, e.y = y, e.side = side;
                stretched_pixels_ += size_t(side) * size_t(side);
            } else {
                SDL_DestroyTexture(s);
            }
        }
    }
    if (!e.texture) {
        SDL_SetTextureColorMod(t, mod.r, mod.g, mod.b);
        SDL_SetTextureAlphaMod(t, mod.a);
        SDL_RenderCopyExF(r_, t, &src, &dst, angle, &centre, flip);
        return;
    }
    // Around the turned picture the target stays clear, and clear pixels blend to nothing.
    SDL_SetTextureColorMod(e.texture, mod.r, mod.g, mod.b);
    SDL_SetTextureAlphaMod(e.texture, mod.a);
    const SDL_FRect d{float(int(dst.x) - e.x), float(int(dst.y) - e.y), float(e.side), float(e.side)};
    SDL_RenderCopyF(r_, e.texture, nullptr, &d);
}

void SdlRenderer::drop_stretched(bool all) {
    for (auto it = turned_.begin(); it != turned_.end();) {
        if (all || it->second.used < frames_drawn_) {
            if (it->second.texture) {
                const size_t side = size_t(it->second.side);
                stretched_pixels_ -= std::min(stretched_pixels_, side * side);
                SDL_DestroyTexture(it->second.texture);
            }
            it = turned_.erase(it);
        } else {
            ++it;
        }
    }
    for (auto it = stretched_.begin(); it != stretched_.end();) {
        if (all || it->second.used < frames_drawn_ - 1) {
            int w = 0, h = 0;
            SDL_QueryTexture(it->second.texture, nullptr, nullptr, &w, &h);
            stretched_pixels_ -= std::min(stretched_pixels_, size_t(w) * size_t(h));
            SDL_DestroyTexture(it->second.texture);
            it = stretched_.erase(it);
        } else {
            ++it;
        }
    }
}

const SdlRenderer::TextEntry* SdlRenderer::text_texture(int font, const std::string& utf8,
                                                        HAlign h) {
    if (font < 0 || size_t(font) >= fonts_.size() || utf8.empty() || !r_) return nullptr;
    return texts_.get(font, utf8, h, [&](TextEntry& e) {
        TTF_Font* f = fonts_[size_t(font)];
        const SDL_Color white{255, 255, 255, 255};
        SDL_Surface* s = nullptr;
        if (utf8.find('\n') != std::string::npos) {
            TTF_SetFontWrappedAlign(f, h == HAlign::Left    ? TTF_WRAPPED_ALIGN_LEFT
                                       : h == HAlign::Right ? TTF_WRAPPED_ALIGN_RIGHT
                                                            : TTF_WRAPPED_ALIGN_CENTER);
            s = TTF_RenderUTF8_Blended_Wrapped(f, utf8.c_str(), white, 0);
        } else {
            s = TTF_RenderUTF8_Blended(f, utf8.c_str(), white);
        }
        if (!s) return false;
        e.texture = SDL_CreateTextureFromSurface(r_, s);
        e.w = s->w;
        e.h = s->h;
        SDL_FreeSurface(s);
        if (!e.texture) return false;
        SDL_SetTextureBlendMode(e.texture, SDL_BLENDMODE_BLEND);
        return true;
    });
}

void SdlRenderer::draw_text(int font, const std::string& utf8, float x, float y, HAlign h,
                            VAlign v, Rgb color, float alpha) {
    const uint8_t a = alpha_byte(alpha);
    if (a == 0) return;
    const TextEntry* e = text_texture(font, utf8, h);
    if (!e) return;
    float left = 0, top = 0;
    text_corner(x, y, e->w, e->h, h, v, &left, &top);
    const SDL_Rect dst{int(left), int(top), e->w, e->h};
    flush();
    ++calls_;
    SDL_SetTextureColorMod(e->texture, color.r, color.g, color.b);
    SDL_SetTextureAlphaMod(e->texture, a);
    SDL_RenderCopy(r_, e->texture, nullptr, &dst);
}

void SdlRenderer::text_size(int font, const std::string& utf8, int* w, int* h) {
    int tw = 0, th = 0;
    if (font >= 0 && size_t(font) < fonts_.size()) {
        if (utf8.find('\n') != std::string::npos) {
            if (const TextEntry* e = text_texture(font, utf8, HAlign::Left)) {
                tw = e->w;
                th = e->h;
            }
        } else if (TTF_SizeUTF8(fonts_[size_t(font)], utf8.c_str(), &tw, &th) != 0) {
            tw = th = 0;
        }
    }
    if (w) *w = tw;
    if (h) *h = th;
}

void SdlRenderer::end_frame() {
    if (!ok()) return;
    flush();
    last_frame_calls_ = calls_;
    if (present_ && !surface_window_) {
        SDL_SetRenderTarget(r_, nullptr);
        SDL_SetRenderDrawColor(r_, 0, 0, 0, 255);
        SDL_RenderClear(r_);
        int ow = 0, oh = 0;
        SDL_GetRendererOutputSize(r_, &ow, &oh);
        const SDL_Rect box = letterbox_rect(ow, oh);
        SDL_RenderCopy(r_, targets_[drawing_], nullptr, &box);
        SDL_RenderPresent(r_);
    } else if (present_ && surface_window_) {
        show_on_window_surface();
    } else {
        SDL_RenderFlush(r_);
    }
    ++frames_drawn_;
    if (stretched_pixels_ > kStretchedPixels || turned_.size() > kTurnsSeen) drop_stretched(false);
    drawing_ ^= 1;
    finished_any_ = true;
    texts_.end_frame();
}

void SdlRenderer::show_on_window_surface() {
    // Taken afresh each frame: a resized window has a new one.
    SDL_Surface* ws = SDL_GetWindowSurface(surface_window_);
    if (!ws || ws->w <= 0 || ws->h <= 0) return;
    const SDL_Rect box = letterbox_rect(ws->w, ws->h);
    // The bars, each frame: a new surface holds anything.
    const SDL_Rect bars[4] = {{0, 0, ws->w, box.y},
                              {0, box.y + box.h, ws->w, ws->h - box.y - box.h},
                              {0, box.y, box.x, box.h},
                              {box.x + box.w, box.y, ws->w - box.x - box.w, box.h}};
    SDL_Rect some[4];
    int n = 0;
    for (const SDL_Rect& b : bars)
        if (b.w > 0 && b.h > 0) some[n++] = b;
    if (n > 0) SDL_FillRects(ws, some, n, SDL_MapRGB(ws->format, 0, 0, 0));
    const Uint32 format = ws->format->format;
    const bool whole_pixels = ws->format->BytesPerPixel == 4;
    if (whole_pixels && box.w == kGameScreenW && box.h == kGameScreenH) {
        // At its own size the frame goes straight into the window's pixels.
        if (SDL_LockSurface(ws) == 0) {
            auto* at = static_cast<uint8_t*>(ws->pixels) + box.y * ws->pitch + box.x * 4;
            SDL_RenderReadPixels(r_, nullptr, format, at, ws->pitch);
            SDL_UnlockSurface(ws);
        }
    } else {
        const Uint32 want = whole_pixels ? format : Uint32(SDL_PIXELFORMAT_ARGB8888);
        if (shown_ && shown_->format->format != want) {
            SDL_FreeSurface(shown_);
            shown_ = nullptr;
        }
        if (!shown_) shown_ = SDL_CreateRGBSurfaceWithFormat(0, kGameScreenW, kGameScreenH, 32, want);
        if (!shown_ || SDL_RenderReadPixels(r_, nullptr, want, shown_->pixels, shown_->pitch) != 0) return;
        SDL_Rect to = box;
        // Linear filtering, as the GPU renderers scale; surfaces of other depths get the nearest pixel.
        if (!whole_pixels || SDL_SoftStretchLinear(shown_, nullptr, ws, &to) != 0) {
            SDL_SetSurfaceBlendMode(shown_, SDL_BLENDMODE_NONE);
            SDL_BlitScaled(shown_, nullptr, ws, &to);
        }
    }
    SDL_UpdateWindowSurface(surface_window_);
}

bool SdlRenderer::read_pixels(SDL_Surface* into) {
    if (!ok() || !finished_any_ || !into) return false;
    flush();
    SDL_Texture* keep = SDL_GetRenderTarget(r_);
    SDL_SetRenderTarget(r_, targets_[drawing_ ^ 1]);
    const int rc = SDL_RenderReadPixels(r_, nullptr, SDL_PIXELFORMAT_ARGB8888, into->pixels, into->pitch);
    SDL_SetRenderTarget(r_, keep);
    return rc == 0;
}

SDL_Surface* SdlRenderer::read_frame() {
    // Made on the first read: a window that never takes a screenshot never holds it.
    if (!readback_)
        readback_ = SDL_CreateRGBSurfaceWithFormat(0, kGameScreenW, kGameScreenH, 32, SDL_PIXELFORMAT_ARGB8888);
    return read_pixels(readback_) ? readback_ : nullptr;
}

int SdlRenderer::keep_last_frame() {
    if (!ok() || !finished_any_) return -1;
    flush();  // what was drawn so far goes to the screen being drawn, before the target changes
    if (kept_ < 0) {
        SDL_Texture* t = SDL_CreateTexture(r_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET,
                                           kGameScreenW, kGameScreenH);
        if (!t) return -1;
        SDL_SetTextureBlendMode(t, SDL_BLENDMODE_NONE);
        // The copy has no silhouette: one asked of it draws the copy itself.
        textures_.push_back(Texture{t, nullptr, kGameScreenW, kGameScreenH, {}, {}});
        kept_ = int(textures_.size()) - 1;
    }
    SDL_Texture* copy = textures_[size_t(kept_)].normal;
    SDL_Texture* keep = SDL_GetRenderTarget(r_);
    SDL_SetRenderTarget(r_, copy);
    SDL_RenderCopy(r_, targets_[drawing_ ^ 1], nullptr, nullptr);
    SDL_SetRenderTarget(r_, keep);
    return kept_;
}

bool SdlRenderer::save_png(const std::string& path) {
    if (!pngs_in_background_) return PngWriter::write_now(read_frame(), path);
    // A picture of its own, for the writer to take over.
    SDL_Surface* picture =
        SDL_CreateRGBSurfaceWithFormat(0, kGameScreenW, kGameScreenH, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!read_pixels(picture)) {
        if (picture) SDL_FreeSurface(picture);
        return false;
    }
    pngs_.write_later(picture, path);
    return true;
}

}  // namespace plat
