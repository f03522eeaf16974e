/*
 * Drives the advertising service from two entities and paces interstitials by a shared counter.
 * ads_manager starts the service, then drains its events every step, each answer leading to the
 * next stage: consent information, the form if needed, then load_all_ads, which creates ads_banner
 * and starts the seconds. The counter is state.tiempo, raised by the timer and set back to zero
 * when script_ads shows an interstitial.
 */
#include "ads/ads_manager.h"

#include "level/nivel_completado.h"
#include "level/player.h"

namespace {
// Codes of the advertising service.
constexpr int kConsentMode = 1;
constexpr int kAppOpenOn = 1;
constexpr int kBannerSize = 5;
constexpr bool kBannerPlacement = true;
}  // namespace

void ads_manager::create() {
    persistent = true;
    visible = false;
    game(world()).state.tiempo = 0;
    if (plat::Ads* ads = world().services().ads) ads->initialise();
}

void ads_manager::timer(int i) {
    if (i != kSeconds) return;
    set_timer(kSeconds, 1);
    game(world()).state.tiempo += 1;
}

void ads_manager::step() {
    plat::Ads* ads = world().services().ads;
    if (!ads) return;
    plat::AdsEvent e;
    while (ads->next_event(e)) event(e);
}

void ads_manager::event(const plat::AdsEvent& e) {
    plat::Ads* ads = world().services().ads;
    if (!ads || !e.is_object()) return;
    const auto found = e.find("type");
    // The type is tested before get_ref, which throws when the value is not a string.
    if (found == e.end() || !found->is_string()) return;
    const std::string& type = found->get_ref<const std::string&>();
    if (type == "initialised") {
        ads->request_consent_info(kConsentMode);
    } else if (type == "consent_info_updated") {
        if (ads->consent_status() == plat::kConsentFormNeeded)
            ads->load_consent_form();
        else
            load_all_ads();
    } else if (type == "consent_info_update_failed" || type == "consent_form_load_failed" ||
               type == "consent_form_show_failed") {
        // A failure at any consent stage does not end the flow: advertisements still load, but
        // non-personalised.
        ads->use_non_personalised(true);
        load_all_ads();
    } else if (type == "consent_form_loaded") {
        ads->show_consent_form();
    } else if (type == "consent_form_shown") {
        load_all_ads();
    } else if (type == "interstitial_show_failed" || type == "interstitial_dismissed") {
        ads->load_interstitial();
    }
}

void ads_manager::load_all_ads() {
    World& w = world();
    plat::Ads* ads = w.services().ads;
    if (!ads) return;
    ads->enable_app_open(kAppOpenOn);
    // The banner doubles as the mark that this ran before, so a second call neither makes another
    // nor arms the seconds timer again.
    if (!w.exists<ads_banner>()) {
        set_timer(kSeconds, 1);
        w.create<ads_banner>(x, y, -500);
    }
    if (!ads->interstitial_loaded()) ads->load_interstitial();
}

void ads_banner::create() {
    persistent = true;
    visible = false;  // the service draws the banner; the entity draws nothing
    if (plat::Ads* ads = world().services().ads) ads->create_banner(kBannerSize, kBannerPlacement);
}

void ads_banner::step() {
    World& w = world();
    x = w.camera.x + 360;
    y = w.camera.y + 300;
    plat::Ads* ads = w.services().ads;
    if (ads) ads->move_banner(kBannerPlacement);
    roomname = w.room();
    if (!ads) return;
    // Both conditions must hold: in the level without a ship, the banner is shown.
    if (roomname == room_NIVEL && w.exists<PLAYER>())
        ads->hide_banner();
    else
        ads->show_banner();
}

void script_ads(World& w) {
    plat::Ads* ads = w.services().ads;
    if (!ads) return;
    if (!ads->interstitial_loaded()) ads->load_interstitial();
    // At 45 the wait goes on, at 46 it is over. The count keeps rising while nothing is ready, so
    // a late interstitial shows at the next call that finds it loaded.
    if (game(w).state.tiempo > 45 && ads->interstitial_loaded()) {
        game(w).state.tiempo = 0;
        ads->show_interstitial();
    }
}

bool ads_trigger_screen(World& w) {
    static const std::string screens[] = {room_SELECT_BOSS, room_SELECT_CONSUMIBLES, room_SELECT_ENEMIGOS,
                                          room_SELECT_PLAYER, room_MENU, room_RECOMPENSA_DIARIA};
    for (const std::string& s : screens)
        if (w.room() == s) return true;
    return w.exists<BOTON_Next>();
}
