/*
 * Simulates an advertising backend whose delays are counted in frames instead of real time. Calls
 * from the game change state or leave a closure in pending_; frame() advances tick_ and runs the
 * closures that are due, and the events they put in ready_ are handed out by next_event(). frame()
 * also decides whether a finger belongs to the overlay or to the game, and a tap on the overlay
 * ends in the same answer_form() and dismiss() that the timed closures use. The settings come from
 * a text of KEY=VALUE pairs, read through a table of member pointers.
 */
#include "platform/ads_sim.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/number_text.h"

namespace plat {

// ---------------------------------------------------------------------------------------------
// Configuration

AdsSimConfig window_ads_sim_defaults() {
    AdsSimConfig c;
    c.consent = AdsSimConfig::Consent::Required;
    c.player = true;
    return c;
}

namespace {

using Consent = AdsSimConfig::Consent;

// Used in both directions: parse_ads_sim looks up the value by name, ads_sim_text the name by
// value. A new Consent value needs a row here, or ads_sim_text would write it as "obtained".
constexpr std::pair<const char*, Consent> kConsents[] = {
    {"obtained", Consent::Obtained},          {"required", Consent::Required},
    {"declined", Consent::Declined},          {"update-fails", Consent::UpdateFails},
    {"form-load-fails", Consent::FormLoadFails}, {"form-show-fails", Consent::FormShowFails},
};

// One key of the settings text and the member it fills. parse_ads_sim tests seconds first and then
// ok, so a row sets at most one of the two.
struct Setting {
    const char* key;
    double AdsSimConfig::*seconds;  // a number of seconds, or
    bool AdsSimConfig::*ok;         // ok or fail, or (both null) the consent path
};
// A new row is parsed without further code, but the key list in the unknown-key message and the
// format in ads_sim_text are written by hand and must follow.
constexpr Setting kSettings[] = {
    {"consent", nullptr, nullptr},
    {"init_s", &AdsSimConfig::init_s, nullptr},
    {"consent_s", &AdsSimConfig::consent_s, nullptr},
    {"load_s", &AdsSimConfig::load_s, nullptr},
    {"dismiss_s", &AdsSimConfig::dismiss_s, nullptr},
    {"load", nullptr, &AdsSimConfig::load_ok},
    {"show", nullptr, &AdsSimConfig::show_ok},
};
// Bounds the frame counts too: 3600 s at 60 frames a second is 216000 frames, well inside an int.
constexpr double kMaxSeconds = 3600;

// A piece of what was given, fit for a short one-line message.
std::string shown(std::string_view s) {
    constexpr size_t kMax = 24;
    std::string out;
    // Each byte outside printable ASCII becomes one '?', so a line break in the input cannot split
    // the message.
    for (char c : s.substr(0, kMax)) out += c >= 32 && c < 127 ? c : '?';
    if (s.size() > kMax) out += "...";
    return out;
}

// Digits with at most one decimal point (no sign, no exponent), from 0 to kMaxSeconds.
bool read_seconds(std::string_view v, double& out) {
    if (v.empty() || v.size() > 16) return false;
    bool digit = false, point = false;
    for (char c : v) {
        if (c >= '0' && c <= '9')
            digit = true;
        else if (c == '.' && !point)
            point = true;
        else
            return false;
    }
    // A lone "." gets through the loop, so a digit is asked for here.
    if (!digit) return false;
    double x = 0;
    // The range test is written as a negation so that NaN would fail it as well. out is written
    // only after this, so a refused value leaves it alone.
    if (!eng::read_double(v, x) || !(x >= 0 && x <= kMaxSeconds)) return false;
    out = x;
    return true;
}

}  // namespace

// Cuts the text at commas, splits each item at its first '=', finds the key's row in kSettings and
// writes through the row's member pointer. "load_s=1.5,show=fail" sets load_s to 1.5 and show_ok
// to false and leaves the other fields as config had them. An empty text or a trailing comma
// counts as an empty setting and is refused.
bool parse_ads_sim(std::string_view text, AdsSimConfig& config, std::string* error) {
    auto fail = [&](const std::string& why) {
        if (error) *error = "--ads-sim: " + why;
        return false;
    };
    // The items are written to a copy, so that an error in the third does not leave the first two
    // applied.
    AdsSimConfig c = config;
    std::vector<std::string_view> seen;
    size_t start = 0;
    while (true) {
        const size_t comma = text.find(',', start);
        const std::string_view item = text.substr(start, comma == std::string_view::npos ? comma : comma - start);
        const size_t eq = item.find('=');
        if (item.empty()) return fail("an empty setting (want KEY=VALUE,KEY=VALUE...)");
        if (eq == std::string_view::npos) return fail("'" + shown(item) + "' is not KEY=VALUE");
        // A second '=' stays in the value and fails the value's check: "load=ok=1" has the value
        // "ok=1".
        const std::string_view key = item.substr(0, eq), value = item.substr(eq + 1);
        const Setting* s = nullptr;
        for (const Setting& candidate : kSettings)
            if (key == candidate.key) s = &candidate;
        if (!s)
            return fail("unknown key '" + shown(key) +
                        "' (keys: consent, init_s, consent_s, load_s, dismiss_s, load, show)");
        if (std::find(seen.begin(), seen.end(), key) != seen.end())
            return fail(std::string(s->key) + " given twice");
        // The views in seen point into text, which has to stay alive only for this call.
        seen.push_back(key);
        if (s->seconds) {
            if (!read_seconds(value, c.*(s->seconds)))
                return fail(std::string(s->key) + " wants seconds from 0 to 3600, got '" + shown(value) + "'");
        } else if (s->ok) {
            if (value != "ok" && value != "fail")
                return fail(std::string(s->key) + " wants ok or fail, got '" + shown(value) + "'");
            c.*(s->ok) = value == "ok";
        } else {
            const auto* found = std::find_if(std::begin(kConsents), std::end(kConsents),
                                             [&](const auto& p) { return value == p.first; });
            if (found == std::end(kConsents))
                return fail("consent wants obtained, required, declined, update-fails, form-load-fails or "
                            "form-show-fails, got '" + shown(value) + "'");
            c.consent = found->second;
        }
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
    config = c;
    return true;
}

// ---------------------------------------------------------------------------------------------
// The backend

int AdsSim::frames_of(double seconds) const {
    // Rounds to the nearest frame, but never to none: 0.5 s gives 30 frames, while 0.004 s rounds
    // to 0 and becomes 1.
    return std::max(1, int(std::lround(seconds * kFramesPerSecond)));
}

// The due tick counts from the current tick_. order_ numbers the requests, so that two actions due
// in the same frame run in the order they were asked for.
void AdsSim::after(int frames, std::function<void()> what) {
    pending_.push_back({tick_ + std::max(1, frames), order_++, std::move(what)});
}

void AdsSim::emit_after(int frames, std::string type) {
    // The closure owns its type text, since it runs frames later. It also holds this, as the other
    // delayed actions do, so an AdsSim with actions pending must stay where it is in memory.
    after(frames, [this, type = std::move(type)] { ready_.push_back({{"type", type}}); });
}

void AdsSim::initialise() {
    log("initialise");
    emit_after(frames_of(config_.init_s), "initialised");
}

void AdsSim::request_consent_info(int mode) {
    log("request_consent", mode);
    const bool fails = config_.consent == Consent::UpdateFails;
    // The stored answer is read when the request is made, not when the delay is over, so an answer
    // kept in between does not change this request.
    const ConsentStore::Answer stored = store_ ? store_->stored() : ConsentStore::Answer::None;
    after(frames_of(config_.consent_s), [this, fails, stored] {
        // On a failure status_ keeps the value it had, which is 0 before the first success.
        if (!fails) {
            if (stored != ConsentStore::Answer::None) {
                // Answered at an earlier start: no form, and a decline still holds.
                status_ = kConsentObtained;
                if (stored == ConsentStore::Answer::Declined) non_personalised_ = true;
            } else {
                // Declined, FormLoadFails and FormShowFails also report that a form is needed;
                // they differ only in the later form calls.
                status_ = config_.consent == Consent::Obtained ? kConsentObtained : kConsentFormNeeded;
            }
        }
        // status_ is set before the event is queued, so a game that reacts to the event finds the
        // new status in consent_status().
        ready_.push_back({{"type", fails ? "consent_info_update_failed" : "consent_info_updated"}});
    });
}

int AdsSim::consent_status() {
    log("consent_status");
    return status_;
}

void AdsSim::load_consent_form() {
    log("load_form");
    emit_after(frames_of(config_.consent_s),
               config_.consent == Consent::FormLoadFails ? "consent_form_load_failed" : "consent_form_loaded");
}

void AdsSim::show_consent_form() {
    log("show_form");
    const int delay = frames_of(config_.consent_s);
    if (config_.consent == Consent::FormShowFails) {
        emit_after(delay, "consent_form_show_failed");
        return;
    }
    // Set at once, not after the delay: pauses_game() is true from this call on, and consent_s is
    // the time until the automatic answer.
    form_showing_ = true;
    // Ties the timed answer to this showing. If a tap answers the form early and the form is shown
    // again before the delay ends, the old closure finds a newer number and does nothing.
    const long generation = ++form_generation_;
    if (!config_.player)
        after(delay, [this, generation] {
            if (form_showing_ && generation == form_generation_) answer_form(config_.consent != Consent::Declined);
        });
}

// Ends the form, whether by a tap or by the timer. A decline also leaves kConsentObtained, because
// the status only says that the question is settled; the choice itself goes to non_personalised_,
// the store and the event's "accepted" field.
void AdsSim::answer_form(bool accepted) {
    form_showing_ = false;
    status_ = kConsentObtained;
    if (!accepted) non_personalised_ = true;
    if (store_) store_->keep(accepted ? ConsentStore::Answer::Accepted : ConsentStore::Answer::Declined);
    ready_.push_back({{"type", "consent_form_shown"}, {"accepted", accepted}});
}

void AdsSim::use_non_personalised(bool on) {
    log("non_personalised", on);
    non_personalised_ = on;
}

void AdsSim::enable_app_open(int code) {
    log("enable_app_open", code);
    // The stand-in never shows an app-open advertisement of its own.
    app_open_ = code;
}

void AdsSim::create_banner(int size, bool bottom) {
    log("create_banner", {size, bottom});
    // The log entry comes first, so a repeated request appears in the dump although it changes
    // nothing and sends no event.
    if (banner_exists_) return;  // one banner
    banner_exists_ = true;
    banner_visible_ = false;  // until shown
    banner_bottom_ = bottom;
    emit_after(1, "banner_loaded");
}

void AdsSim::move_banner(bool bottom) { banner_bottom_ = bottom; }
// Has no effect before create_banner, so a visible banner is always one that exists.
void AdsSim::show_banner() { banner_visible_ = banner_exists_; }
void AdsSim::hide_banner() { banner_visible_ = false; }

bool AdsSim::interstitial_loaded() { return loaded_; }

void AdsSim::load_interstitial() {
    log("load_interstitial");
    // A request ignored here gets no event of its own; while a load is pending, the one event of
    // that load answers both.
    if (loaded_ || load_pending_) return;  // one at a time
    load_pending_ = true;
    ++loads_started_;
    after(frames_of(config_.load_s), [this] {
        // Cleared after a failure too, or the game could never ask again.
        load_pending_ = false;
        loaded_ = config_.load_ok;
        ready_.push_back({{"type", loaded_ ? "interstitial_loaded" : "interstitial_load_failed"}});
    });
}

void AdsSim::show_interstitial() {
    log("show_interstitial");
    if (!loaded_ || !config_.show_ok) {
        loaded_ = false;  // a failed show spends the one that was ready
        emit_after(1, "interstitial_show_failed");
        return;
    }
    // The loaded one is used up as it comes up, so the next can be loaded while this one is still
    // on the screen.
    loaded_ = false;
    showing_ = true;
    ++shown_count_;
    // The close button and the automatic dismissal share this moment: shown at tick 100 with
    // dismiss_s 5, both fall on tick 400.
    close_at_ = tick_ + frames_of(config_.dismiss_s);
    // Must be queued before the dismissal below. With dismiss_s 0 both are due in the next frame,
    // and only the lower order number puts "shown" ahead of "dismissed".
    emit_after(1, "interstitial_shown");
    const long generation = ++shown_generation_;
    if (!config_.player)
        after(frames_of(config_.dismiss_s), [this, generation] {
            if (showing_ && generation == shown_generation_) dismiss();
        });
}

void AdsSim::dismiss() {
    showing_ = false;
    ready_.push_back({{"type", "interstitial_dismissed"}});
}

int AdsSim::seconds_to_close() const {
    if (!showing_ || tick_ >= close_at_) return 0;
    // Adding 59 before the division rounds up: 300 frames left give 5, 61 give 2 and 1 gives 1.
    return int((close_at_ - tick_ + kFramesPerSecond - 1) / kFramesPerSecond);
}

// Hands out the oldest event first, one a call; false means that none is waiting and out is
// untouched.
bool AdsSim::next_event(AdsEvent& out) {
    if (ready_.empty()) return false;
    out = std::move(ready_.front());
    ready_.pop_front();
    return true;
}

nlohmann::json AdsSim::dump() const {
    nlohmann::json calls = nlohmann::json::array();
    for (const Call& c : calls_) calls.push_back({{"frame", c.frame}, {"op", c.op}, {"arg", c.arg}});
    return {{"calls", calls},
            {"banner", {{"exists", banner_exists_}, {"visible", banner_visible_}}},
            {"interstitial", {{"loaded", loaded_}, {"showing", showing_}}},
            {"non_personalised", non_personalised_}};
}

// Must match dump() byte for byte. The library sorts object keys by name, so a key added there
// belongs here at its sorted place. arg and op go through the library's own dump(), which keeps
// the escaping the same.
void AdsSim::dump_text(std::string& out) const {
    auto flag = [&out](bool b) { out += b ? "true" : "false"; };
    // The keys in the order the JSON library writes them.
    out += "{\"banner\":{\"exists\":";
    flag(banner_exists_);
    out += ",\"visible\":";
    flag(banner_visible_);
    out += "},\"calls\":[";
    for (size_t i = 0; i < calls_.size(); ++i) {
        const Call& c = calls_[i];
        if (i) out += ',';
        out += "{\"arg\":";
        out += c.arg.dump();
        out += ",\"frame\":";
        out += std::to_string(c.frame);
        out += ",\"op\":";
        out += nlohmann::json(c.op).dump();
        out += '}';
    }
    out += "],\"interstitial\":{\"loaded\":";
    flag(loaded_);
    out += ",\"showing\":";
    flag(showing_);
    out += "},\"non_personalised\":";
    flag(non_personalised_);
    out += '}';
}

// ---------------------------------------------------------------------------------------------
// The runner's frame

bool AdsSim::overlay_at(float x, float y) const {
    return showing_ || form_showing_ || (banner_visible_ && ads_layout::banner(banner_bottom_).contains(x, y));
}

// Called when a finger that landed on the overlay lifts, with the place of the lift. The checks
// run from the topmost layer down, and a tap beside the buttons is swallowed.
void AdsSim::tap(float x, float y) {
    if (showing_) {
        if (close_ready() && ads_layout::kClose.contains(x, y)) dismiss();
    } else if (form_showing_) {
        if (ads_layout::kFormAccept.contains(x, y)) answer_form(true);
        else if (ads_layout::kFormDecline.contains(x, y)) answer_form(false);
    } else if (banner_visible_ && ads_layout::banner(banner_bottom_).contains(x, y)) {
        ready_.push_back({{"type", "banner_clicked"}});
    }
}

// The order of the steps matters: due actions run first, so that a finger landing in this frame
// meets the overlay as they leave it; then the touch gets its owner, and last the game's input is
// filled in.
void AdsSim::frame(const InputFrame& raw, InputFrame& game) {
    ++tick_;
    // What is due, in the order it was asked for; what it asks for in turn comes later.
    std::vector<Pending> due;
    // The due actions are moved out before one runs, because an action that calls after() would
    // grow pending_ under this loop.
    for (auto it = pending_.begin(); it != pending_.end();)
        if (it->due <= tick_) {
            due.push_back(std::move(*it));
            it = pending_.erase(it);
        } else {
            ++it;
        }
    std::sort(due.begin(), due.end(),
              [](const Pending& a, const Pending& b) { return a.due != b.due ? a.due < b.due : a.order < b.order; });
    for (Pending& p : due) p.run();

    // The interstitial and the consent form take the screen, and with it the touch the game held.
    if (pauses_game() && owner_ == Owner::Game) owner_ = Owner::None;
    const bool down = raw.finger_down, was_down = raw_down_;
    raw_down_ = down;
    bool game_release = false;
    // The owner is chosen only in the frame the finger lands. A finger that lost its owner to a
    // pause is still down, so it stays nobody's until it is lifted and lands again.
    if (down && !was_down) owner_ = overlay_at(raw.finger_x, raw.finger_y) ? Owner::Overlay : Owner::Game;
    if (!down && was_down) {
        if (owner_ == Owner::Overlay) tap(raw.finger_x, raw.finger_y);
        game_release = owner_ == Owner::Game;
        owner_ = Owner::None;
    }

    game.pressed = raw.pressed;
    game.released = raw.released;
    game.quit = raw.quit;
    game.went_away = raw.went_away;
    game.resume = raw.resume;
    const bool give = owner_ == Owner::Game && down;
    // The game's position moves only with a touch of its own, including the frame of its lift.
    // While the overlay has the finger, the game keeps seeing the last place it was given.
    if (give || game_release) {
        game_x_ = raw.finger_x;
        game_y_ = raw.finger_y;
    }
    game.finger_down = give;
    game.finger_x = game_x_;
    game.finger_y = game_y_;
    // Set when the game held a touch in the last frame it ran and now has neither the touch nor a
    // proper release.
    game.touch_cancelled = game_held_ && !give && !game_release;
    // Left alone during a pause, so the paused frames do not use up the cancellation before the
    // game runs again.
    if (!pauses_game()) game_held_ = give;  // the game sees only the frames it runs
}

}  // namespace plat

namespace plat {

std::string ads_sim_text(const AdsSimConfig& c) {
    std::string consent = "obtained";
    for (auto& [name, value] : kConsents)
        if (value == c.consent) consent = name;
    // Large enough: the longest consent name has 15 characters and %.17g writes at most 24, which
    // makes 178 bytes with the terminator.
    char text[256];
    std::snprintf(text, sizeof text, "consent=%s,init_s=%.17g,consent_s=%.17g,load_s=%.17g,dismiss_s=%.17g,load=%s,show=%s",
                  consent.c_str(), c.init_s, c.consent_s, c.load_s, c.dismiss_s, c.load_ok ? "ok" : "fail",
                  c.show_ok ? "ok" : "fail");
    return text;
}

}  // namespace plat
