// The advertising stand-in: a simulated backend behind plat::Ads that behaves like a real one,
// with its delays counted in frames so that runs stay deterministic. It never shows a real
// advertisement: the consent form, the interstitial and the banner it draws over the game
// (ads_overlay.h) say plainly that they are stand-ins of a test build.
//
// The runner calls frame() once per frame of its own, before the game's frame: the delays count
// down there, the overlay takes the touches that land on it, and the rest of the input is handed
// on to the game. While covers_screen() is true the game's frame is not run.
#pragma once
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ads.h"
#include "platform/platform.h"
#include "platform/shapes.h"

namespace plat {

struct AdsSimConfig {
    enum class Consent {
        Obtained,       // consent already given: no form
        Required,       // a form is needed; it is shown and accepted
        Declined,       // a form is needed; it is shown and declined (non-personalised)
        UpdateFails,    // the consent information cannot be updated
        FormLoadFails,  // a form is needed but cannot be loaded
        FormShowFails,  // a form is needed and loads, but cannot be shown
    };
    Consent consent = Consent::Obtained;
    double init_s = 0.5;     // until the initialised event
    double consent_s = 0.5;  // each consent step: update, form load, form answer
    double load_s = 2;       // from a load request until an interstitial is ready
    double dismiss_s = 5;    // from showing an interstitial until it is dismissed
    bool load_ok = true, show_ok = true;
    // A person at the screen answers the consent form and closes the interstitial (the window):
    // the form waits for a tap, and the close button works from dismiss_s on. Otherwise the
    // stand-in answers the form after consent_s (as `consent` says) and dismisses the
    // interstitial after dismiss_s; taps on the overlay work all the same.
    bool player = false;
};

// The window's starting point: a player not yet asked, who answers the consent form.
AdsSimConfig window_ads_sim_defaults();

// Reads "key=value,key=value..." over `config` (keys: consent, init_s, consent_s, load_s,
// dismiss_s, load, show). On a bad key or value returns false with a short one-line reason in
// *error and leaves `config` as it was. Every input is safe to hand it.
bool parse_ads_sim(std::string_view text, AdsSimConfig& config, std::string* error);
// The settings parse_ads_sim reads back to the same (all but `player`).
std::string ads_sim_text(const AdsSimConfig& config);

// Where the overlay's parts stand on the 720 x 1280 screen; the drawing and the touches agree.
using AdsRect = Box;
namespace ads_layout {
inline constexpr float kBannerH = 120;
inline constexpr AdsRect kFormPanel{60, 380, 660, 920};
inline constexpr AdsRect kFormDecline{100, 800, 340, 880};
inline constexpr AdsRect kFormAccept{380, 800, 620, 880};
inline constexpr AdsRect kClose{590, 20, 710, 140};  // the close button's circle sits inside
inline AdsRect banner(bool bottom) {
    return bottom ? AdsRect{0, 1280 - kBannerH, 720, 1280} : AdsRect{0, 0, 720, kBannerH};
}
}  // namespace ads_layout

class AdsSim : public Ads {
public:
    static constexpr int kFramesPerSecond = 60;
    // A status code of this backend besides kConsentFormNeeded: consent given or not needed.
    static constexpr int kConsentObtained = 3;

    explicit AdsSim(AdsSimConfig config = {}) : config_(config) {}
    // The store the answer is kept in and read back from (not owned); none: every start asks.
    void set_consent_store(ConsentStore* store) { store_ = store; }

    // plat::Ads
    void initialise() override;
    void request_consent_info(int mode) override;
    int consent_status() override;
    void load_consent_form() override;
    void show_consent_form() override;
    void use_non_personalised(bool on) override;
    void enable_app_open(int code) override;
    void create_banner(int size, bool bottom) override;
    void move_banner(bool bottom) override;
    void show_banner() override;
    void hide_banner() override;
    bool interstitial_loaded() override;
    void load_interstitial() override;
    void show_interstitial() override;
    bool next_event(AdsEvent& out) override;

    // One frame of the runner: the delays count down, the overlay takes the touches that land on
    // it, and `game` gets the input the game may see this frame (the rest of `raw`). A touch
    // that begins on the overlay belongs to it until lifted; a touch the game held when an
    // interstitial or the consent form came up ends for the game without a release
    // (touch_cancelled).
    void frame(const InputFrame& raw, InputFrame& game);
    // An interstitial covers the screen: the game underneath must not advance.
    bool covers_screen() const { return showing_; }
    // The interstitial or the consent form is up: the game waits under either.
    bool pauses_game() const { return showing_ || form_showing_; }

    // An event as if the backend had sent it, for the game's next look (tests).
    void inject(AdsEvent e) { ready_.push_back(std::move(e)); }

    // Every operation the game called, with the runner's frame, except the ones that come every
    // frame (move, show and hide banner, is an interstitial loaded).
    struct Call {
        long frame;
        std::string op;
        nlohmann::json arg;
    };
    const std::vector<Call>& calls() const { return calls_; }
    // The state for dumps: calls, banner, interstitial, non_personalised.
    nlohmann::json dump() const;
    // dump().dump(), the same text, added to `out` without building the JSON first (the replays'
    // digest takes it every second).
    void dump_text(std::string& out) const;

    // What there is to see.
    const AdsSimConfig& config() const { return config_; }
    long tick() const { return tick_; }
    bool form_showing() const { return form_showing_; }
    bool banner_exists() const { return banner_exists_; }
    bool banner_visible() const { return banner_visible_; }
    bool banner_bottom() const { return banner_bottom_; }
    bool loaded() const { return loaded_; }
    bool load_pending() const { return load_pending_; }
    bool non_personalised() const { return non_personalised_; }
    int app_open() const { return app_open_; }
    // Interstitials the backend began to load, and ones it put on the screen.
    int loads_started() const { return loads_started_; }
    int shown() const { return shown_count_; }
    // The close button works (from dismiss_s after the interstitial came up).
    bool close_ready() const { return showing_ && tick_ >= close_at_; }
    // Whole seconds until the close button works, rounded up.
    int seconds_to_close() const;

private:
    int frames_of(double seconds) const;
    void log(const char* op, nlohmann::json arg = nullptr) { calls_.push_back({tick_, op, std::move(arg)}); }
    // Runs `what` after `frames` frames (at least one: every answer comes later).
    void after(int frames, std::function<void()> what);
    void emit_after(int frames, std::string type);
    void answer_form(bool accepted);
    void dismiss();
    bool overlay_at(float x, float y) const;
    void tap(float x, float y);

    AdsSimConfig config_;
    ConsentStore* store_ = nullptr;
    long tick_ = 0;
    struct Pending {
        long due;
        long order;
        std::function<void()> run;
    };
    std::vector<Pending> pending_;
    long order_ = 0;
    std::deque<AdsEvent> ready_;
    std::vector<Call> calls_;

    int status_ = 0;  // nothing known yet
    bool form_showing_ = false;
    long form_generation_ = 0;
    bool non_personalised_ = false;
    int app_open_ = 0;
    bool banner_exists_ = false, banner_visible_ = false, banner_bottom_ = true;
    bool loaded_ = false, load_pending_ = false, showing_ = false;
    long shown_generation_ = 0, close_at_ = 0;
    int loads_started_ = 0, shown_count_ = 0;

    // The touches.
    enum class Owner { None, Game, Overlay };
    Owner owner_ = Owner::None;
    bool raw_down_ = false;
    bool game_held_ = false;  // what the game saw in the last frame it ran
    float game_x_ = 0, game_y_ = 0;
};

}  // namespace plat
