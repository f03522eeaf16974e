#include "app/cli.h"

#include <CLI/CLI.hpp>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>

#include "app/replay.h"
#include "app/quit_signal.h"
#include "app/session.h"
#include "app/window_game.h"
#include "core/game.h"
#include "core/save.h"
#include "engine/datetime.h"

namespace {

struct FrameFile {
    long frame;
    std::string path;
};

// "F:PATH" with F a frame number of 1 or more.
bool parse_frame_file(const std::string& text, FrameFile& out) {
    const auto colon = text.find(':');
    if (colon == std::string::npos || colon == 0 || colon + 1 >= text.size()) return false;
    char* end = nullptr;
    const std::string number = text.substr(0, colon);
    const long f = std::strtol(number.c_str(), &end, 10);
    if (*end != 0 || f < 1) return false;
    out = {f, text.substr(colon + 1)};
    return true;
}

int fail(const std::string& why) {
    std::fprintf(stderr, "zentrix: %s\n", why.c_str());
    return 2;
}

bool write_json(const std::string& path, const nlohmann::json& j) {
    std::ofstream out(path);
    out << j.dump(1) << "\n";
    return bool(out);
}

}  // namespace

int zentrix_main(int argc, char** argv) {
    catch_quit_signals();
    CLI::App app{"ZENTRIX - a portrait space shooter"};
    bool headless = false, autoplay = false;
    long frames = -1;
    uint64_t seed = 0;
    bool seed_given = false;
    std::string data_dir, clock_text, input_path, dump_path, room, ads_text, record_path, replay_path;
    std::vector<std::string> shots, dumps;
    app.add_flag("--headless", headless, "Run without a window, sound device or real clock");
    app.add_option("--frames", frames, "Run this many frames, then stop")->check(CLI::NonNegativeNumber);
    app.add_option_function<uint64_t>("--seed", [&](const uint64_t& s) { seed = s; seed_given = true; },
                                      "Seed of the gameplay random numbers");
    app.add_option("--data-dir", data_dir, "Folder of the save file data.ini");
    app.add_option("--clock", clock_text, "Local start time \"YYYY-MM-DD HH:MM:SS\" (headless)");
    app.add_option("--input", input_path, "Input script (headless)");
    app.add_option("--screenshot-at", shots, "F:PATH - save the screen as drawn in frame F")->take_all();
    app.add_option("--dump-at", dumps, "F:PATH - write the game state after frame F")->take_all();
    app.add_option("--dump-state", dump_path, "Write the game state after the last frame");
    app.add_option("--room", room, "Screen to go to after start-up");
    CLI::Option* ads_option = app.add_option(
        "--ads-sim", ads_text,
        "The advertising stand-in, KEY=VALUE,... (consent, init_s, consent_s, load_s, dismiss_s, load, show)");
    app.add_option("--record", record_path, "Write a replay of this run to FILE");
    CLI::Option* replay_option =
        app.add_option("--replay", replay_path, "Play a recorded run headless; exit 1 where it differs");
    app.add_flag("--autoplay", autoplay, "A bot plays: it steers, shops and starts the next run");
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        std::cout << app.help();
        return 0;
    } catch (const CLI::ParseError& e) {
        return fail(e.what());
    }

    if (replay_option->count() > 0) {
        // The record holds every setting of the run.
        size_t given = 0;
        for (const CLI::Option* o : app.get_options()) given += o->count() > 0;
        if (given != 1) return fail("--replay takes every setting from its file: give it alone");
        return run_replay(replay_path);
    }

    std::vector<FrameFile> shot_at, dump_at;
    for (auto& s : shots) {
        FrameFile f;
        if (!parse_frame_file(s, f)) return fail("--screenshot-at wants F:PATH, got '" + s + "'");
        shot_at.push_back(f);
    }
    for (auto& s : dumps) {
        FrameFile f;
        if (!parse_frame_file(s, f)) return fail("--dump-at wants F:PATH, got '" + s + "'");
        dump_at.push_back(f);
    }
    if (data_dir.empty()) data_dir = user_data_dir();
    plat::AdsSimConfig ads = headless ? plat::AdsSimConfig{} : plat::window_ads_sim_defaults();
    if (ads_option->count() > 0) {
        std::string error;
        if (!plat::parse_ads_sim(ads_text, ads, &error)) return fail(error);
    }

    if (!headless) {
        // The window plays live: a script, a set clock and pixel or state outputs are the
        // headless runner's.
        const std::pair<bool, const char*> headless_only[] = {
            {!input_path.empty(), "--input"},     {!clock_text.empty(), "--clock"},
            {!shots.empty(), "--screenshot-at"},  {!dumps.empty(), "--dump-at"},
            {!dump_path.empty(), "--dump-state"},
        };
        for (auto [given, name] : headless_only)
            if (given) return fail(std::string(name) + " works only with --headless");
        WindowOptions w;
        w.data_dir = data_dir;
        w.frames = frames;
        w.seed = seed_given ? seed : 0;
        w.room = room;
        w.ads = ads;
        w.record = record_path;
        w.autoplay = autoplay;
        return run_window_game(w);
    }

    SessionConfig config;
    config.data_dir = data_dir;
    config.seed = seed_given ? seed : 1;
    config.first_room = room;
    config.ads = ads;
    config.pixels = true;  // screenshots, by option or by the Space key
    config.record_sounds = !dump_path.empty() || !dump_at.empty();
    if (!clock_text.empty() && !eng::parse_datetime(clock_text.c_str(), config.clock))
        return fail("--clock wants \"YYYY-MM-DD HH:MM:SS\", got '" + clock_text + "'");
    if (frames < 0) return fail("--headless needs --frames N");

    plat::ScriptInput script;
    std::string error;
    if (!input_path.empty() && !script.load_file(input_path, &error)) return fail(error);

    try {
        Recorder recorder;
        const bool recording = !record_path.empty();
        if (recording &&
            !recorder.open(record_path, {config.seed, config.clock, room, ads, read_save_files(data_dir)}, &error))
            return fail(error);
        Session s(config);
        s.script() = script;
        if (recording) s.on_input = [&](long f, const plat::InputFrame& raw) { recorder.input(f, raw); };
        if (autoplay) s.enable_autoplay();
        std::map<long, std::vector<std::string>> shots_by_frame, dumps_by_frame;
        for (auto& f : shot_at) shots_by_frame[f.frame].push_back(f.path);
        for (auto& f : dump_at) dumps_by_frame[f.frame].push_back(f.path);
        for (long i = 1; i <= frames && !s.world().ended() && !quit_signal(); ++i) {
            auto shot = shots_by_frame.find(i);
            if (recording) recorder.begin_frame(i, s.clock().now());
            s.step(shot != shots_by_frame.end());
            if (recording) recorder.end_frame(i, s.world(), s.pause().paused());
            if (shot != shots_by_frame.end())
                for (auto& path : shot->second)
                    if (!s.save_screenshot(path)) return fail("cannot write screenshot " + path);
            if (auto d = dumps_by_frame.find(i); d != dumps_by_frame.end())
                for (auto& path : d->second)
                    if (!write_json(path, dump_state(s))) return fail("cannot write " + path);
        }
        if (!dump_path.empty() && !write_json(dump_path, dump_state(s)))
            return fail("cannot write " + dump_path);
        if (recording && !recorder.finish(s.runner_frame(), s.world(), s.pause().paused()))
            return fail("cannot write replay " + record_path);
    } catch (const eng::AssetError& e) {
        return fail(e.what());
    } catch (const SaveFolderInUse& e) {
        return fail(e.what());
    }
    return 0;
}
