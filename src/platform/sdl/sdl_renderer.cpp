#include "platform/sdl/sdl_renderer.h"

#include <SDL_image.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/message.h"
#include "platform/sdl/png_check.h"

namespace plat {

namespace {

void linear(SDL_Texture* t) { SDL_SetTextureScaleMode(t, SDL_ScaleModeLinear); }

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
    t.file = png_path;
    // The silhouette is made the first time one is asked for (most sprites never flash).
    t.path = png_path;
    textures_.push_back(t);
    return int(textures_.size()) - 1;
}

SDL_Texture* SdlRenderer::normal_of(int texture) {
    Texture& t = textures_[size_t(texture)];
    if (t.normal || t.file.empty()) return t.normal;
    const std::string file = std::move(t.file);  // tried once
    t.file.clear();
    SDL_Surface* s = decode_png(file);
    if (s && s->w == t.w && s->h == t.h) t.normal = SDL_CreateTextureFromSurface(r_, s);
    if (s) SDL_FreeSurface(s);
    if (!t.normal) {
        // Sound at load and broken since: the sprite draws nothing, and the player is told once.
        eng::report("cannot read image " + eng::quoted(file, eng::kPathShown));
        return nullptr;
    }
    SDL_SetTextureBlendMode(t.normal, SDL_BLENDMODE_BLEND);
    linear(t.normal);
    ++textures_decoded_;
    return t.normal;
}

SDL_Texture* SdlRenderer::silhouette_of(int texture) {
    Texture& t = textures_[size_t(texture)];
    if (t.white || t.path.empty()) return t.white;
    const std::string path = std::move(t.path);  // tried once: a file gone since draws plain
    t.path.clear();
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
    TTF_Font* f = TTF_OpenFont(ttf_path.c_str(), pixel_size);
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

void SdlRenderer::flush() {
    if (batch_.batches().empty()) return;
    const std::vector<BatchVertex>& v = batch_.vertices();
    for (const Batch& b : batch_.batches()) {
        SDL_Texture* t = nullptr;
        if (b.texture >= 0) {
            const Texture& tx = textures_[size_t(b.texture / 2)];
            t = (b.texture % 2 && tx.white) ? tx.white : tx.normal;
        }
        verts_.resize(b.count);
        for (uint32_t i = 0; i < b.count; ++i) {
            const BatchVertex& q = v[b.first + i];
            verts_[i] = SDL_Vertex{SDL_FPoint{q.x, q.y},
                                   SDL_Color{channel(q.r), channel(q.g), channel(q.b), channel(q.a)},
                                   SDL_FPoint{q.u, q.v}};
        }
        SDL_RenderGeometry(r_, t, verts_.data(), int(b.count), nullptr, 0);
        ++calls_;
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
        SDL_RenderCopyF(r_, t, &src, &dst);
        return;
    }
    const SDL_FPoint centre{px, py};
    const int flip = (flip_x ? SDL_FLIP_HORIZONTAL : 0) | (flip_y ? SDL_FLIP_VERTICAL : 0);
    // The game turns counter-clockwise on a y-down screen; SDL turns clockwise.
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
