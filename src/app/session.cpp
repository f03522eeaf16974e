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

Session::Session(const SessionConfig& c) : clock_(c.clock) {
    if (c.pixels) renderer_ = make_headless_renderer();
    RunnerSetup setup;
    setup.asset_dir = c.asset_dir;
    setup.data_dir = c.data_dir;
    setup.seed = c.seed;
    setup.first_room = c.first_room;
    setup.ads = c.ads;
    setup.record_sounds = c.record_sounds;
    setup.game = c.game;
    setup.particles = c.particles;
    setup.save_in_memory = c.save_in_memory;
    runner_ = std::make_unique<Runner>(std::move(setup), Machine{renderer_.get(), &audio_, &clock_, &system_});
}

// However the game ends, a change still waiting is written and flushed to the device. On a
// disk that does not answer the game waits for it, until a signal comes that did not end the
// run (one that did, sent again, ends the process: see catch_quit_signals).
Session::~Session() {
    Game& g = game(runner_->world());
    save_flush(g);
    save_wait(g, give_up_waiting_on_the_disk());
}

void Session::step(bool render) {
    plat::InputFrame raw;
    script_.poll(runner_frame() + 1, raw);
    system_.set_frame(frame() + 1);
    // The frame before anything scripted is drawn: what it pauses (the app leaving, the pause
    // button, a key) shows the game as it stopped behind it.
    const bool drawn = render || script_.has_events_at(runner_frame() + 2);
    if (runner_->frame(raw, drawn)) return;
    // The set clock stands for real time: it runs on through a pause.
    clock_.frame();
    if (render && pause().shows() == Pause::Shows::PausedScreen) runner_->draw_paused_screen();
}

void Session::run(long frames) {
    for (long i = 0; i < frames && !world().ended(); ++i) step();
}

bool Session::save_screenshot(const std::string& path) {
    return renderer_ && renderer_->save_png(path);
}

nlohmann::json dump_state(Session& s) { return s.runner().dump(); }
