// Rendered texts kept between frames, shared by the renderers: a text is rendered once and drawn
// from its picture while it keeps being drawn; one not drawn for two seconds gives its picture
// back. Texts of several lines are kept per alignment (their lines align inside the picture).
#pragma once
#include <cmath>
#include <cstddef>
#include <functional>
#include <string>
#include <unordered_map>
#include <utility>

#include "platform/platform.h"

namespace plat {

// The top-left corner, in whole pixels (glyphs stay sharp), of a w x h text placed at (x, y)
// with the given alignment.
inline void text_corner(float x, float y, int w, int h, HAlign ha, VAlign va, float* left, float* top) {
    float l = x, t = y;
    if (ha == HAlign::Center) l -= w / 2.0f;
    if (ha == HAlign::Right) l -= float(w);
    if (va == VAlign::Middle) t -= h / 2.0f;
    if (va == VAlign::Bottom) t -= float(h);
    *left = float(std::lround(l));
    *top = float(std::lround(t));
}

// Picture is what a renderer keeps of a rendered text (a texture and its size, say).
template <class Picture>
class TextCache {
public:
    static constexpr long kUnusedFrames = 120;  // a text not drawn for this long gives its picture back
    static constexpr long kSweepEvery = 30;     // frames between sweeps
    static constexpr size_t kMax = 1024;        // beyond this, anything not drawn very lately goes

    // `release` gives a picture back (the renderer's textures).
    explicit TextCache(std::function<void(Picture&)> release) : release_(std::move(release)) {
        cache_.reserve(kMax);
        key_.reserve(256);
    }
    ~TextCache() { clear(); }
    TextCache(const TextCache&) = delete;
    TextCache& operator=(const TextCache&) = delete;

    // The picture of a text, made by `render` (returning false when it cannot) when not kept.
    // nullptr when there is none.
    template <class Render>
    const Picture* get(int font, const std::string& utf8, HAlign h, Render&& render) {
        const bool lines = utf8.find('\n') != std::string::npos;
        // Key: font id, then (for texts of several lines) the alignment, then the text. The key
        // string is reused: no allocation on a hit.
        key_.clear();
        key_.append(reinterpret_cast<const char*>(&font), sizeof font);
        key_.push_back(lines ? char('0' + int(h)) : '-');
        key_.append(utf8);
        auto it = cache_.find(key_);
        if (it != cache_.end()) {
            it->second.last_used = frame_;
            return &it->second.picture;
        }
        if (cache_.size() >= kMax) evict(frame_ - 1);
        Entry e;
        if (!render(e.picture)) return nullptr;
        e.last_used = frame_;
        return &cache_.emplace(key_, std::move(e)).first->second.picture;
    }
    // A frame has been drawn: now and then the texts not drawn lately go.
    void end_frame() {
        ++frame_;
        if (frame_ % kSweepEvery == 0) evict(frame_ - kUnusedFrames);
    }
    void clear() {
        for (auto& [k, e] : cache_) release_(e.picture);
        cache_.clear();
    }
    size_t size() const { return cache_.size(); }

private:
    struct Entry {
        Picture picture{};
        long last_used = 0;
    };
    void evict(long older_than) {
        for (auto it = cache_.begin(); it != cache_.end();) {
            if (it->second.last_used < older_than) {
                release_(it->second.picture);
                it = cache_.erase(it);
            } else {
                ++it;
            }
        }
    }
    std::function<void(Picture&)> release_;
    std::unordered_map<std::string, Entry> cache_;
    std::string key_;
    long frame_ = 0;
};

}  // namespace plat
