// What the advertising stand-in shows over the game: the consent dialog, the test
// advertisement that covers the screen, and the test banner strip. One drawing routine serves
// the window and the headless screenshots: a renderer that wraps the real one draws the banner
// into every finished frame of the game, just before the frame is shown. The dialog and the
// advertisement pause the game: they are drawn only over the standing game (standing_frame),
// never into a frame of the game's, so that the game's last picture stays clean for whatever
// is shown when they are gone.
#pragma once
#include <string>

#include "platform/ads_sim.h"
#include "platform/platform.h"

namespace plat {

class AdsOverlayRenderer : public Renderer {
public:
    // font_dir holds the game's Play-Bold.ttf and Play-Regular.ttf. Neither argument is owned.
    AdsOverlayRenderer(Renderer& inner, const AdsSim& sim, std::string font_dir)
        : inner_(inner), sim_(sim), font_dir_(std::move(font_dir)) {}

    int load_texture(const std::string& png_path) override { return inner_.load_texture(png_path); }
    int load_font(const std::string& ttf_path, int pixel_size) override {
        return inner_.load_font(ttf_path, pixel_size);
    }
    void begin_frame(Rgb clear) override { inner_.begin_frame(clear); }
    void draw_texture(int texture, int sx, int sy, int sw, int sh, float dx, float dy, float dw,
                      float dh, float px, float py, double angle_deg, bool flip_x, bool flip_y,
                      Rgb tint, float alpha, bool silhouette) override {
        inner_.draw_texture(texture, sx, sy, sw, sh, dx, dy, dw, dh, px, py, angle_deg, flip_x, flip_y,
                            tint, alpha, silhouette);
    }
    void draw_triangles(const std::vector<Vertex>& vertices) override { inner_.draw_triangles(vertices); }
    void draw_text(int font, const std::string& utf8, float x, float y, HAlign h, VAlign v, Rgb color,
                   float alpha) override {
        inner_.draw_text(font, utf8, x, y, h, v, color, alpha);
    }
    void text_size(int font, const std::string& utf8, int* w, int* h) override {
        inner_.text_size(font, utf8, w, h);
    }
    // Draws the banner over the frame, then finishes it.
    void end_frame() override;
    bool save_png(const std::string& path) override { return inner_.save_png(path); }
    int keep_last_frame() override { return inner_.keep_last_frame(); }

    // A frame of the paused game under the dialog or the advertisement: `backdrop` (a texture
    // of the inner renderer's, the game's last picture; -1 for none: black) with the stand-in's
    // dialog or advertisement over it.
    void standing_frame(int backdrop);

private:
    Renderer& inner_;
    const AdsSim& sim_;
    std::string font_dir_;
    void draw_overlay(bool standing);

    bool fonts_loaded_ = false;
    int title_ = -1, label_ = -1, body_ = -1, small_ = -1;
};

}  // namespace plat
