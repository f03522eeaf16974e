// Advertising: the manager that starts the advertising service, runs the consent flow, counts
// the seconds in `tiempo` and reloads interstitials; the banner entity it creates; and
// script_ads, the interstitial pacing. They talk to the service only through plat::Ads.
#pragma once
#include "core/game.h"
#include "platform/ads.h"

// Lives through every screen from start-up on. Takes the service's events one at a time in its
// per-frame update.
struct ads_manager : Entity {
    static constexpr const char* Kind = "ads_manager";
    enum Timer { kSeconds = 0 };  // adds 1 to tiempo every second, once load_all_ads armed it
    void create() override;
    void timer(int i) override;
    void step() override;
    // Reacts to one event record; a record without a text "type", and every type the game does
    // not handle, is ignored.
    void event(const plat::AdsEvent& e);
    // App-open advertisements on; the banner entity and the seconds counter, once; an
    // interstitial loading if none is ready.
    void load_all_ads();
};

// Created once by ads_manager; lives through every screen. Creates the banner, keeps it in its
// place and shows it everywhere but in play (hidden while the ship exists).
struct ads_banner : Entity {
    static constexpr const char* Kind = "ads_banner";
    std::string roomname;  // the current screen, refreshed every frame
    void create() override;
    void step() override;
    void vars(eng::Vars& v) const override { v("roomname", roomname); }
};

// Requests an interstitial when none is ready; shows it, and starts the seconds again, when more
// than 45 seconds have been counted and one is ready.
void script_ads(World& w);

// Whether a held finger may run script_ads this frame: on the menu screens, and on the
// end-of-run table (a BOTON_Next exists); never in play.
bool ads_trigger_screen(World& w);
