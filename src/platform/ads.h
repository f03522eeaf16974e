// What the game asks of the machine's advertising: a consent flow, one banner, interstitials
// and app-open advertisements. Results come back later as event records, queued by the backend
// and taken by the game one at a time inside its frame loop; nothing crosses threads.
#pragma once
#include <nlohmann/json.hpp>

namespace plat {

// An event record: an object whose text field "type" names the event, maybe with more fields.
// The backend reports these types (a record without "type", or of any other type, may come too):
//   initialised
//   consent_info_updated, consent_info_update_failed
//   consent_form_loaded, consent_form_load_failed, consent_form_shown, consent_form_show_failed
//   banner_loaded, banner_clicked
//   interstitial_loaded, interstitial_load_failed, interstitial_shown,
//   interstitial_show_failed, interstitial_dismissed
using AdsEvent = nlohmann::json;

// The consent status answer that means the consent form must be shown.
inline constexpr int kConsentFormNeeded = 2;

class Ads {
public:
    virtual ~Ads() = default;
    virtual void initialise() = 0;
    virtual void request_consent_info(int mode) = 0;
    virtual int consent_status() = 0;
    virtual void load_consent_form() = 0;
    virtual void show_consent_form() = 0;
    virtual void use_non_personalised(bool on) = 0;
    virtual void enable_app_open(int code) = 0;
    // size: a size code; bottom: the placement flag (true: along the bottom of the screen).
    virtual void create_banner(int size, bool bottom) = 0;
    virtual void move_banner(bool bottom) = 0;
    virtual void show_banner() = 0;
    virtual void hide_banner() = 0;
    virtual bool interstitial_loaded() = 0;
    virtual void load_interstitial() = 0;
    virtual void show_interstitial() = 0;
    // Takes the oldest waiting event; false when none waits.
    virtual bool next_event(AdsEvent& out) = 0;
};

// Where the advertising stand-in (ads_sim.h) keeps the player's consent answer from one start
// to the next, as a real service keeps it on the device: once answered, the next start finds
// consent obtained (with non-personalised advertisements after a decline) and shows no form,
// whatever `consent` says of a player not yet asked (only update-fails still fails).
class ConsentStore {
public:
    enum class Answer { None, Accepted, Declined };
    virtual ~ConsentStore() = default;
    virtual Answer stored() const = 0;
    virtual void keep(Answer answer) = 0;
};

}  // namespace plat
