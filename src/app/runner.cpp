#include "app/runner.h"

#include <algorithm>

#include "app/state_dump.h"
#include "core/save.h"
#include "core/settings.h"
#include "game/game.h"
#include "platform/headless/headless.h"

Runner::Runner(RunnerSetup s, const Machine& m)
    : own_game_(s.game ? nullptr : std::make_unique<Game>()), game_(s.game ? *s.game : *own_game_), screen_(m.screen), ads_(s.ads) {
    // The consent answer holds for the next start, as a real service keeps it on the device.
    ads_.set_consent_store(&settings_consent_store(game_));
    if (screen_) overlay_ = std::make_unique<plat::AdsOverlayRenderer>(*screen_, ads_, s.asset_dir + "/fonts");
    assets_.load(s.asset_dir, overlay_.get(), m.audio);
    eng::Services services{overlay_.get(), m.audio, m.clock, m.system, &ads_};
    register_kinds();  // before the world: the kinds are only read once a game runs
    world_ = std::make_unique<eng::World>(assets_, services, s.seed);
    world_->set_game(&game_);
    world_->audio().record(s.record_sounds);
    world_->set_particles_made(s.particles);
    register_rooms(*world_);
    if (!s.first_room.empty())
        if (std::string why = first_room_problem(*world_, s.first_room); !why.empty()) throw eng::AssetError(why);
    // Only a game that will run takes the data folder, and only the game that holds it touches
    // the game state: a refused one leaves both as they were.
    if (s.save_in_memory) {
        game_.state = GameState{};
        keep_save_in_memory(game_, std::move(*s.save_in_memory));
    } else {
        folder_lock_ = s.lock.held() ? std::move(s.lock) : lock_save_folder(game_, s.data_dir);
        game_.state = GameState{};
        set_save_path(game_, s.data_dir + "/data.ini");
    }
    set_first_room(game_, s.first_room.empty() ? room_RECOMPENSA_DIARIA : s.first_room);
    pause_screen_ = std::make_unique<PauseScreen>(screen_, s.asset_dir);
    menu_screen_ = std::make_unique<PauseMenuScreen>(screen_, s.asset_dir);
    world_->start(room_CARGANDO);
    if (s.autoplay) start_bot();
}

bool Runner::frame(plat::InputFrame raw, bool render) {
    ++frames_;
    if (bot_) bot_->poll(frames_, raw);  // the bot owns the finger; the keys still work
    // A finger far off the screen is where a script may put one, so a record replays.
    const float far = float(plat::kMaxCoordinate);
    raw.finger_x = std::clamp(raw.finger_x, -far, far);
    raw.finger_y = std::clamp(raw.finger_y, -far, far);
    if (on_input) on_input(frames_, raw);
    plat::InputFrame in;
    // The stand-in sees the touch first; its form or advert pauses the game, as the pause does.
    const bool runs = pause_.begin_runner_frame(*world_, ads_, raw, in);
    if (runs) {
        world_->frame(render && screen_);
        return true;
    }
    if (!render || !screen_) return false;
    const int standing = pause_.standing_frame(*screen_);
    switch (pause_.shows()) {
        case Pause::Shows::Advert: overlay_->standing_frame(standing); break;
        case Pause::Shows::Menu: menu_screen_->draw(pause_.menu(), standing, game_); break;
        case Pause::Shows::PausedScreen:  // the machine's, when it rests
        case Pause::Shows::Game: break;
    }
    return false;
}

void Runner::draw_paused_screen() {
    if (screen_) pause_screen_->draw(pause_.standing_frame(*screen_), game_.state);
}

nlohmann::json Runner::dump() {
    nlohmann::json j = dump_state(*world_);
    j["frame"] = frames_;
    j["paused"] = pause_.paused();
    j["pause_menu"] = PauseMenu::page_name(pause_.menu().page());
    if (bot_) j["autoplay"] = bot_->report();
    return j;
}
