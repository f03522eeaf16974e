#include "app/cli.h"

#include <CLI/CLI.hpp>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>

#include "app/replay.h"
#include "app/verify.h"
#include "app/quit_signal.h"
#include "app/output_check.h"
#include "app/session.h"
#include "app/window_game.h"
#include "core/game.h"
#include "core/save.h"
#include "engine/datetime.h"
#include "engine/message.h"

namespace {

// One F:PATH request after parsing; parse_frame_files lets through only frames from 1 up, the
// numbers the headless loop counts with.
struct FrameFile {
    long frame;
    std::string path;
};

// Each "F:PATH" of an option, F a frame number from 1 to plat::kMaxFrame; false, with the reason
// in why, for the first one that is not.
bool parse_frame_files(const char* option, const std::vector<std::string>& texts, std::vector<FrameFile>& out,
                       std::string& why) {
    for (const std::string& text : texts) {
        // Splits at the first colon, so the path may hold colons itself: "12:a:b.png" is frame 12
        // and path "a:b.png". "12:" is refused for its empty path.
        const auto colon = text.find(':');
        // The extra f < 1 test is needed because read_frame_number is shared with --frames, where
        // 0 is a valid count; no frame 0 ever runs here.
        long f = 0;
        if (colon == std::string::npos || colon + 1 >= text.size() ||
            !plat::read_frame_number(text.substr(0, colon), f) || f < 1) {
            why = std::string(option) + " wants F:PATH (F from 1 to " + std::to_string(plat::kMaxFrame) + "), got " +
                  eng::quoted(text);
            return false;
        }
        out.push_back({f, text.substr(colon + 1)});
    }
    return true;
}

// A seed: decimal digits only, 0 to 2^64 - 1.
bool parse_seed(const std::string& text, uint64_t& out) {
    // The largest value, 18446744073709551615, has 20 digits, so anything longer is refused,
    // leading zeros included.
    if (text.empty() || text.size() > 20) return false;
    uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        const uint64_t digit = uint64_t(c - '0');
        // Tests for overflow before multiplying, since unsigned arithmetic would wrap silently.
        // With value 1844674407370955161, a digit 5 gives the limit 1844674407370955161 and
        // passes, making 2^64 - 1; a digit 6 lowers the limit to 1844674407370955160 and is
        // refused.
        if (value > (UINT64_MAX - digit) / 10) return false;
        value = value * 10 + digit;
    }
    // Written only once the whole text has passed, so a refused seed leaves out as it was.
    out = value;
    return true;
}

std::string quoted_path(const std::string& path) { return eng::quoted(path, eng::kPathShown); }

// Returns the exit code so that callers can write "return fail(...)". The 2 stays apart from the 1
// that --replay's help text gives to a run that differs.
int fail(const std::string& why) {
    eng::report(why);
    return 2;
}

// A file the runner writes, with the option that names it.
struct Output {
    std::string option, path;
    // Written beside it first and renamed into place at the end (the record): its folder must
    // take a new file too.
    bool renamed_into_place = false;
};

// Which file a path names: the device and inode of a file that is there, else the path it would
// be made at, every link followed.
struct FileId {
    bool exists = false;
    dev_t dev = 0;
    ino_t ino = 0;
    std::filesystem::path where;
    bool operator==(const FileId& o) const {
        // Files that exist match by device and inode, so two hard links to one file are equal
        // though their paths differ. Missing files match by resolved path, and an existing file
        // never equals a missing one.
        return exists == o.exists && (exists ? dev == o.dev && ino == o.ino : where == o.where);
    }
};

FileId file_id(const std::string& path) {
    FileId id;
    struct stat st;
    if (::stat(path.c_str(), &st) == 0) {
        id.exists = true;
        id.dev = st.st_dev;
        id.ino = st.st_ino;
        return id;
    }
    id.where = landing_path(path);
    return id;
}

// What keeps one of the outputs from being written, or the Space key of the script from saving
// its screenshot in the working folder; empty when every one can be written. Checked before the
// first frame: nothing of the game has run, nothing is saved. Files are told apart as files, not
// by how their paths are spelled: a link to the save file is the save file, and one file given
// for two outputs is refused. No output is one of the game's own files in its data folder
// (game_file_at), whether that file is there yet or comes at start-up (a damaged save's copy).
std::string outputs_problem(const std::vector<Output>& outputs, const std::string& data_dir,
                            bool script_taps_space) {
    std::vector<FileId> ids;
    for (const Output& o : outputs) {
        const std::string where = o.option + " " + quoted_path(o.path);
        const FileId id = file_id(o.path);
        if (const std::string kept = game_file_at(o.path, data_dir); !kept.empty())
            return where + (kept == "data.ini" || kept == "settings.ini" ? ": that is the save file "
                                                                          : ": that is the game's own file ") +
                   kept;
        for (size_t i = 0; i < ids.size(); ++i)
            if (ids[i] == id) return where + ": the same file as " + outputs[i].option + " " + quoted_path(outputs[i].path);
        ids.push_back(id);
        if (std::string why = output_problem(o.path); !why.empty()) return "cannot write " + where + ": " + why;
        struct stat st;
        const std::filesystem::path at = landing_path(o.path);
        if (o.renamed_into_place && (::stat(at.c_str(), &st) != 0 || S_ISREG(st.st_mode)))
            if (std::string why = folder_problem(at.parent_path().string()); !why.empty())
                return "cannot write " + where + ": its folder " + why;
    }
    if (script_taps_space)
        if (std::string why = folder_problem("."); !why.empty())
            return "the script's key SPACE saves screenshots in the working folder: " + why;
    return "";
}

bool write_json(const std::string& path, const nlohmann::json& j) {
    std::ofstream out(path);
    out << j.dump(1) << "\n";
    return bool(out);
}

}  // namespace

std::string default_data_dir(const char* xdg_data_home, const char* home) {
    // Testing the first character also turns away an empty string, whose first character is its
    // terminator.
    auto usable = [](const char* dir) { return dir != nullptr && dir[0] == '/'; };
    std::string dir;
    if (usable(xdg_data_home))
        dir = std::string(xdg_data_home) + "/zentrix";
    else if (usable(home))
        dir = std::string(home) + "/.local/share/zentrix";
    else
        return "";
    // "/" + "/zentrix" and the like: one slash between folders.
    std::string out;
    for (char c : dir)
        if (c != '/' || out.empty() || out.back() != '/') out += c;
    return out;
}

int zentrix_main(int argc, char** argv) {
    catch_quit_signals();
    CLI::App app{"ZENTRIX - a portrait space shooter"};
    bool headless = false, autoplay = false;
    std::string frames_text, seed_text;
    std::string renderer_text;
    std::string data_dir, clock_text, input_path, dump_path, room, ads_text, record_path, replay_path;
    std::vector<std::string> shots, dumps;
    const std::string max_frame = std::to_string(plat::kMaxFrame);
    // A value given empty is refused, never taken for the option left out.
    const CLI::Validator given{[](std::string& v) { return v.empty() ? std::string("wants a value, got ''") : ""; },
                               ""};
    app.add_flag("--headless", headless, "Run without a window, sound device or real clock");
    CLI::Option* frames_option =
        app.add_option("--frames", frames_text, "Run this many frames (0 to " + max_frame + "), then stop")
            ->type_name("N");
    CLI::Option* seed_option =
        app.add_option("--seed", seed_text, "Seed of the gameplay random numbers")->type_name("N");
    app.add_option("--data-dir", data_dir, "Folder of the save file data.ini")->check(given);
    app.add_option("--clock", clock_text, "Local start time \"YYYY-MM-DD HH:MM:SS\" (headless)")->check(given);
    app.add_option("--input", input_path, "Input script (headless)")->check(given);
    app.add_option("--screenshot-at", shots, "F:PATH - save the screen as drawn in frame F")->take_all();
    app.add_option("--dump-at", dumps, "F:PATH - write the game state after frame F")->take_all();
    app.add_option("--dump-state", dump_path, "Write the game state after the last frame")->check(given);
    app.add_option("--room", room, "Screen to go to after start-up")->check(given);
    CLI::Option* ads_option = app.add_option(
        "--ads-sim", ads_text,
        "The advertising stand-in, KEY=VALUE,... (consent, init_s, consent_s, load_s, dismiss_s, load, show)");
    app.add_option("--record", record_path, "Write a replay of this run to FILE")->check(given);
    CLI::Option* replay_option =
        app.add_option("--replay", replay_path, "Play a recorded run headless; exit 1 where it differs")->check(given);
    std::vector<std::string> verify_files;
    std::string jobs_text;
    CLI::Option* verify_option =
        app.add_option("--verify", verify_files, "FILE... - play each record headless, one JSON line each")
            ->take_all()
            ->check(given);
    CLI::Option* jobs_option =
        app.add_option("--jobs", jobs_text, "With --verify: how many records play at once")->type_name("N");
    app.add_flag("--autoplay", autoplay, "A bot plays: it steers, shops and starts the next run");
    CLI::Option* renderer_option = app.add_option(
        "--renderer", renderer_text,
        "What draws the window: auto (the GPU, unless its OpenGL runs on the processor), accelerated or software");
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        std::cout << app.help();
        return 0;
    } catch (const CLI::ParseError& e) {
        return fail(e.what());
    }

    if (verify_option->count() > 0 || jobs_option->count() > 0) {
        size_t given = 0;
        for (const CLI::Option* o : app.get_options()) given += o->count() > 0;
        if (verify_option->count() == 0) return fail("--jobs goes with --verify");
        if (given != 1 + jobs_option->count()) return fail("--verify takes every setting from its files: give it alone, or with --jobs");
        int jobs = 1;
        if (jobs_option->count() > 0) {
            long n = 0;
            if (!plat::read_frame_number(jobs_text, n) || n < 1 || n > kMaxJobs)
                return fail("--jobs wants a whole number from 1 to " + std::to_string(kMaxJobs) + ", got " +
                            eng::quoted(jobs_text));
            jobs = int(n);
        }
        return run_verify(verify_files, jobs, std::cout);
    }

    if (replay_option->count() > 0) {
        // The record holds every setting of the run.
        size_t given = 0;
        for (const CLI::Option* o : app.get_options()) given += o->count() > 0;
        if (given != 1) return fail("--replay takes every setting from its file: give it alone");
        return run_replay(replay_path);
    }

    // Every value is read and checked before the game starts: a refusal leaves the save as it was.
    long frames = -1;
    if (frames_option->count() > 0 && !plat::read_frame_number(frames_text, frames))
        return fail("--frames wants a whole number from 0 to " + max_frame + ", got " + eng::quoted(frames_text));
    uint64_t seed = 0;
    const bool seed_given = seed_option->count() > 0;
    if (seed_given && !parse_seed(seed_text, seed))
        return fail("--seed wants a whole number from 0 to " + std::to_string(UINT64_MAX) + ", got " +
                    eng::quoted(seed_text));
    std::vector<FrameFile> shot_at, dump_at;
    std::string why;
    if (!parse_frame_files("--screenshot-at", shots, shot_at, why) ||
        !parse_frame_files("--dump-at", dumps, dump_at, why))
        return fail(why);
    if (data_dir.empty()) data_dir = default_data_dir(std::getenv("XDG_DATA_HOME"), std::getenv("HOME"));
    if (data_dir.empty())
        return fail("no home folder for the save: HOME and XDG_DATA_HOME are unset; give --data-dir DIR");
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
        plat::WindowDrawing drawing = plat::WindowDrawing::Auto;
        if (renderer_option->count() > 0 && !plat::parse_window_drawing(renderer_text, &drawing))
            return fail("--renderer wants auto, accelerated or software, got " + eng::quoted(renderer_text));
        // The window's one output is checked as the runner's are, before any window opens.
        if (!record_path.empty())
            if (std::string problem = outputs_problem({{"--record", record_path, true}}, data_dir, false); !problem.empty())
                return fail(problem);
        WindowOptions w;
        w.data_dir = data_dir;
        w.frames = frames;
        w.seed = seed_given ? seed : 0;
        w.room = room;
        w.ads = ads;
        w.record = record_path;
        w.autoplay = autoplay;
        w.drawing = drawing;
        return run_window_game(w);
    }

    if (renderer_option->count() > 0)
        return fail("--renderer is the window's: the headless runner always draws in software");

    SessionConfig config;
    config.data_dir = data_dir;
    config.seed = seed_given ? seed : 1;
    config.first_room = room;
    config.ads = ads;
    config.pixels = true;  // screenshots, by option or by the Space key
    config.record_sounds = !dump_path.empty() || !dump_at.empty();
    if (!clock_text.empty() && !eng::parse_datetime(clock_text.c_str(), config.clock))
        return fail("--clock wants \"YYYY-MM-DD HH:MM:SS\" from year " + std::to_string(eng::kFirstYear) + " to " +
                    std::to_string(eng::kLastYear) + ", got " + eng::quoted(clock_text));
    if (frames < 0) return fail("--headless needs --frames N");

    plat::ScriptInput script;
    std::string error;
    if (!input_path.empty() && !script.load_file(input_path, &error)) return fail(error);

    // Every output can be written now, not only when its frame comes.
    std::vector<Output> outputs;
    for (auto [option, list] : {std::pair{"--screenshot-at", &shot_at}, {"--dump-at", &dump_at}})
        for (const FrameFile& f : *list) {
            if (f.frame > frames)
                return fail(std::string(option) + " " + std::to_string(f.frame) + " comes after the last frame, " +
                            std::to_string(frames));
            outputs.push_back({option, f.path});
        }
    if (!dump_path.empty()) outputs.push_back({"--dump-state", dump_path});
    if (!record_path.empty()) outputs.push_back({"--record", record_path, true});
    why = outputs_problem(outputs, data_dir, script.taps(plat::Key::Space));
    if (!why.empty()) return fail(why);

    try {
        Recorder recorder;
        const bool recording = !record_path.empty();
        std::map<std::string, std::string> saved;
        if (recording && (!read_save_files(data_dir, saved, &error) ||
                          !recorder.open(record_path, {config.seed, config.clock, room, ads, saved}, &error)))
            return fail(error);
        Session s(config);
        s.script() = script;
        if (recording) s.on_input() = [&](long f, const plat::InputFrame& raw) { recorder.input(f, raw); };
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
                    if (!s.save_screenshot(path)) return fail("cannot write screenshot " + quoted_path(path));
            if (auto d = dumps_by_frame.find(i); d != dumps_by_frame.end())
                for (auto& path : d->second)
                    if (!write_json(path, dump_state(s))) return fail("cannot write " + quoted_path(path));
        }
        if (!dump_path.empty() && !write_json(dump_path, dump_state(s)))
            return fail("cannot write " + quoted_path(dump_path));
        if (recording && !recorder.finish(s.runner_frame(), s.world(), s.pause().paused()))
            return fail("cannot write replay " + quoted_path(record_path));
    } catch (const eng::AssetError& e) {
        return fail(e.what());
    } catch (const SaveFolderInUse& e) {
        return fail(e.what());
    }
    return 0;
}
