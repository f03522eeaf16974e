#include "app/session.h"

#include <cstdlib>
#include <filesystem>

#include "app/quit_signal.h"
#include "core/save.h"
#include "core/settings.h"
#include "game/game.h"

std::string choose_asset_dir(const char* env, const std::string& exe,
                             const std::function<bool(const std::string& dir)>& has_manifest,
                             const std::string& built) {
    if (env && *env) return env;
    if (!exe.empty()) {
        // Installed as PREFIX/games/zentrix, the assets in PREFIX/share/games/zentrix. The
        // system gives the executable's path with no links left in it: a link to the game
        // elsewhere still finds the prefix it was installed under.
        const std::string installed =
            (std::filesystem::path(exe).parent_path().parent_path() / "share" / "games" / "zentrix").string();
        if (has_manifest(installed)) return installed;
    }
    return built;
}

std::string default_asset_dir() {
    std::error_code ec;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return choose_asset_dir(
        std::getenv("ZENTRIX_ASSETS"), ec ? std::string() : exe.string(),
        [](const std::string& dir) {
            std::error_code e;
            return std::filesystem::is_regular_file(std::filesystem::path(dir) / "manifest.json", e);
        },
        ZENTRIX_ASSET_DIR);
}

Session::Session(const SessionConfig& c) : clock_(c.clock), ads_(c.ads) {
    if (c.pixels) renderer_ = make_headless_renderer();
    if (renderer_) overlay_ = std::make_unique<plat::AdsOverlayRenderer>(*renderer_, ads_, c.asset_dir + "/fonts");
    assets_.load(c.asset_dir, overlay_.get(), &audio_);
    eng::Services services;
    services.renderer = overlay_.get();
    services.audio = &audio_;
    services.clock = &clock_;
    services.system = &system_;
    services.ads = &ads_;
    ads_.set_consent_store(&settings_consent_store());
    world_ = std::make_unique<World>(assets_, services, c.seed);
    world_->audio().record(c.record_sounds);
    register_rooms(*world_);
    if (!c.first_room.empty())
        if (std::string why = first_room_problem(*world_, c.first_room); !why.empty()) throw eng::AssetError(why);
    // Only a game that will run takes the data folder, and only the game that holds it touches
    // the game state: a refused one leaves both as they were.
    folder_lock_ = lock_save_folder(c.data_dir);
    reset_game_state();
    set_save_path(c.data_dir + "/data.ini");
    set_first_room(c.first_room.empty() ? room_RECOMPENSA_DIARIA : c.first_room);
    pause_screen_ = std::make_unique<PauseScreen>(renderer_.get(), c.asset_dir);
    menu_screen_ = std::make_unique<PauseMenuScreen>(renderer_.get(), c.asset_dir);
    world_->start(room_CARGANDO);
}

// However the game ends, a change still waiting is written and flushed to the device. On a
// disk that does not answer the game waits for it, until a signal comes that did not end the
// run (one that did, sent again, ends the process: see catch_quit_signals).
Session::~Session() {
    save_flush();
    save_wait(give_up_waiting_on_the_disk());
}

void Session::step(bool render) {
    ++runner_frame_;
    plat::InputFrame raw, in;
    script_.poll(runner_frame_, raw);
    if (autoplay_) autoplay_->poll(runner_frame_, raw);  // the bot owns the finger
    if (on_input) on_input(runner_frame_, raw);
    system_.set_frame(frame() + 1);
    // An interstitial on the screen pauses the game as leaving the screen does.
    const bool runs = pause_.begin_runner_frame(*world_, ads_, raw, in);
    if (runs) {
        // The frame before anything scripted is drawn: what it pauses (the app leaving, the pause
        // button, a key) shows the game as it stopped behind it.
        world_->frame((render || script_.has_events_at(runner_frame_ + 1)) && renderer_);
        return;
    }
    // The set clock stands for real time: it runs on through a pause.
    clock_.frame();
    if (!render || !renderer_) return;
    const int standing = pause_.standing_frame(*renderer_);
    switch (pause_.shows()) {
        case Pause::Shows::Advert: overlay_->standing_frame(standing); break;
        case Pause::Shows::PausedScreen: pause_screen_->draw(standing); break;
        case Pause::Shows::Menu: menu_screen_->draw(pause_.menu(), standing); break;
        case Pause::Shows::Game: break;
    }
}

void Session::run(long frames) {
    for (long i = 0; i < frames && !world_->ended(); ++i) step();
}

bool Session::save_screenshot(const std::string& path) {
    return renderer_ && renderer_->save_png(path);
}

nlohmann::json dump_state(Session& s) {
    nlohmann::json j = dump_state(s.world());
    j["frame"] = s.runner_frame();
    j["paused"] = s.pause().paused();
    j["pause_menu"] = PauseMenu::page_name(s.pause().menu().page());
    if (s.autoplay()) j["autoplay"] = s.autoplay()->report();
    return j;
}
