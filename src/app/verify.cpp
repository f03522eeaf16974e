#include "app/verify.h"

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <optional>
#include <thread>

#include "game/game.h"

namespace {

int worse(int a, int b) { return std::max(a, b); }  // 2 (unreadable) over 1 (differs) over 0

// One record played: its code and its line. A record that cannot be played at all (out of
// memory) is one that could not be read.
struct Verdict {
    int code = 2;
    std::string line;
};

Verdict verdict(const std::string& file) {
    ReplayOutcome o;
    try {
        o = play_record(file, ReplayStore::memory);
    } catch (const std::exception& e) {
        o = ReplayOutcome();
        o.code = 2;
        o.reason = std::string("cannot play it: ") + e.what();
    }
    return {o.code, verify_line(file, o).dump() + "\n"};
}

}  // namespace

nlohmann::ordered_json verify_line(const std::string& file, const ReplayOutcome& o) {
    nlohmann::ordered_json j;
    j["file"] = file;
    j["ok"] = o.code == 0;
    const bool played = o.code != 2 || o.frames > 0;
    j["score"] = played ? nlohmann::ordered_json(o.score) : nlohmann::ordered_json();
    j["ronda"] = played ? nlohmann::ordered_json(o.ronda) : nlohmann::ordered_json();
    j["frames"] = played ? nlohmann::ordered_json(o.frames) : nlohmann::ordered_json();
    j["player"] = played ? nlohmann::ordered_json(o.player) : nlohmann::ordered_json();
    j["reason"] = o.code == 0 ? nlohmann::ordered_json() : nlohmann::ordered_json(o.reason);
    return j;
}

int run_verify(const std::vector<std::string>& files, int jobs, std::ostream& out) {
    int code = 0;
    if (jobs <= 1 || files.size() <= 1) {
        for (const std::string& f : files) {
            const Verdict v = verdict(f);
            out << v.line << std::flush;
            code = worse(code, v.code);
        }
        return code;
    }
    // Every kind is known before any game starts, so the games only ever read the kinds' table.
    register_kinds();
    // Each thread plays the next record not taken yet, in a game of its own; the lines go out
    // in the order given as soon as each one and every line before it are done.
    std::mutex m;
    std::condition_variable ready;
    std::vector<std::optional<Verdict>> done(files.size());
    size_t next = 0;
    auto work = [&] {
        for (;;) {
            size_t i;
            {
                std::lock_guard lock(m);
                if (next == files.size()) return;
                i = next++;
            }
            Verdict v = verdict(files[i]);
            {
                std::lock_guard lock(m);
                done[i] = std::move(v);
            }
            ready.notify_one();
        }
    };
    std::vector<std::thread> threads;
    const size_t count = std::min(size_t(jobs), files.size());
    for (size_t t = 0; t < count; ++t) threads.emplace_back(work);
    {
        std::unique_lock lock(m);
        for (size_t shown = 0; shown < files.size(); ++shown) {
            ready.wait(lock, [&] { return done[shown].has_value(); });
            out << done[shown]->line << std::flush;
            code = worse(code, done[shown]->code);
        }
    }
    for (std::thread& t : threads) t.join();
    return code;
}
