// The real zentrix-board program for the whole-server tests and the benchmark: started with the
// given options on a free port (it says which on stderr), stopped by a signal, killed at the end
// whatever happened; and real records made with the game on the seeds the server gave.
#pragma once
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "board/http_client.h"

extern char** environ;

namespace board_test {

inline std::string read_text(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Runs `argv` with stdout and stderr into `log` (appended); its pid, or -1.
inline pid_t spawn(const std::vector<std::string>& argv, const std::filesystem::path& log) {
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = -1;
    if (posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// The exit status of `pid` once it ends (the bound only stops a hang: then it is killed).
inline int wait_exit(pid_t pid, std::chrono::seconds bound = std::chrono::seconds(120)) {
    const auto give_up = std::chrono::steady_clock::now() + bound;
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > give_up) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return status;
}

class BoardProcess {
public:
    // Starts zentrix-board with `options` (its --listen is 127.0.0.1:0 unless --verify-only),
    // its messages into `log`, and waits until it says it serves (or verifies).
    BoardProcess(const std::vector<std::string>& options, const std::filesystem::path& log) : log_(log) {
        std::vector<std::string> argv{ZENTRIX_BOARD_BINARY};
        const bool verify_only = std::find(options.begin(), options.end(), "--verify-only") != options.end();
        if (!verify_only) argv.insert(argv.end(), {"--listen", "127.0.0.1:0"});
        argv.insert(argv.end(), options.begin(), options.end());
        const size_t seen = std::filesystem::exists(log) ? std::filesystem::file_size(log) : 0;
        pid_ = spawn(argv, log);
        if (pid_ < 0) throw std::runtime_error("cannot start " + argv[0]);
        const std::regex serving(verify_only ? "zentrix-board: verifying only"
                                             : "zentrix-board: serving on 127\\.0\\.0\\.1:([0-9]+) ");
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        for (;;) {
            const std::string said = read_text(log).substr(seen);
            std::smatch m;
            if (std::regex_search(said, m, serving)) {
                if (!verify_only) port_ = static_cast<uint16_t>(std::stoi(m[1]));
                return;
            }
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                throw std::runtime_error("zentrix-board ended at start: " + said);
            }
            if (std::chrono::steady_clock::now() > give_up) throw std::runtime_error("zentrix-board did not start: " + said);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    ~BoardProcess() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    BoardProcess(const BoardProcess&) = delete;
    BoardProcess& operator=(const BoardProcess&) = delete;

    uint16_t port() const { return port_; }
    // Sends `signal` and gives the exit status.
    int end(int signal) {
        if (pid_ <= 0) return -1;
        kill(pid_, signal);
        const int status = wait_exit(pid_);
        pid_ = -1;
        return status;
    }

private:
    std::filesystem::path log_;
    pid_t pid_ = -1;
    uint16_t port_ = 0;
};

// A ranked run on `seed`, recorded with the game: the ship sits still and dies, the end-of-run
// table shows (for some seeds only after frame 3000), and the record stops at frame 6000.
inline std::string record_run(uint64_t seed, const std::filesystem::path& folder) {
    const std::filesystem::path rec = folder / ("run_" + std::to_string(seed) + ".rec");
    const std::filesystem::path data = folder / ("data_" + std::to_string(seed));
    const pid_t pid = spawn({ZENTRIX_BINARY, "--headless", "--room", "room_NIVEL", "--seed", std::to_string(seed),
                             "--frames", "6000", "--record", rec.string(), "--data-dir", data.string()},
                            folder / "game.log");
    if (pid < 0 || wait_exit(pid) != 0) throw std::runtime_error("the game did not record seed " + std::to_string(seed));
    std::string text = read_text(rec);
    std::filesystem::remove_all(data);
    std::filesystem::remove(rec);
    return text;
}

// One record for each seed, made on a few processes at once.
inline std::vector<std::string> record_runs(const std::vector<uint64_t>& seeds, const std::filesystem::path& folder) {
    std::vector<std::string> out(seeds.size());
    std::atomic<size_t> next{0};
    std::vector<std::thread> makers;
    std::string error;
    std::mutex mutex;
    const unsigned n = std::clamp(std::thread::hardware_concurrency(), 1u, 4u);
    for (unsigned t = 0; t < n; ++t) {
        makers.emplace_back([&] {
            for (size_t i; (i = next++) < seeds.size();) {
                try {
                    out[i] = record_run(seeds[i], folder);
                } catch (const std::exception& e) {
                    std::lock_guard<std::mutex> lock(mutex);
                    error = e.what();
                }
            }
        });
    }
    for (std::thread& t : makers) t.join();
    if (!error.empty()) throw std::runtime_error(error);
    return out;
}

// The API as a client calls it.
struct Client {
    uint16_t port;

    Reply call(const std::string& method, const std::string& target, const std::string& body = "",
               const std::string& key = "") const {
        Headers h{{"Content-Type", "application/json"}};
        if (!key.empty()) h.emplace_back("Authorization", "Bearer " + key);
        return request("127.0.0.1", port, method, target, h, body, Seconds(30));
    }
    static nlohmann::json json(const Reply& r) {
        return nlohmann::json::parse(r.body, nullptr, false);
    }

    struct Player {
        int64_t id = 0;
        std::string key;
    };
    std::optional<Player> new_player(const std::string& name) const {
        const Reply r = call("POST", "/v1/players", nlohmann::json{{"name", name}}.dump());
        if (r.status != 201) return std::nullopt;
        const nlohmann::json j = json(r);
        return Player{j["player"].get<int64_t>(), j["key"].get<std::string>()};
    }
    struct Ticket {
        int64_t id = 0;
        uint64_t seed = 0;
    };
    std::optional<Ticket> new_ticket(const std::string& key) const {
        const Reply r = call("POST", "/v1/tickets", "", key);
        if (r.status != 201) return std::nullopt;
        const nlohmann::json j = json(r);
        return Ticket{j["ticket"].get<int64_t>(), j["seed"].get<uint64_t>()};
    }
    // The run's id when it was answered 202, else 0 (and the reply in `reply`).
    int64_t submit(const std::string& key, int64_t ticket, const std::string& record, Reply* reply = nullptr) const {
        const Reply r = call("POST", "/v1/runs", nlohmann::json{{"ticket", ticket}, {"record", record}}.dump(), key);
        if (reply) *reply = r;
        if (r.status != 202) return 0;
        const nlohmann::json j = json(r);
        return j.value("status", "") == "queued" ? j["run"].get<int64_t>() : 0;
    }
    // What the server says of the run (null when it cannot be read), and its status alone.
    nlohmann::json verdict(int64_t run) const {
        const Reply r = call("GET", "/v1/runs/" + std::to_string(run));
        return r.status == 200 ? json(r) : nlohmann::json();
    }
    std::string status(int64_t run) const {
        const nlohmann::json j = verdict(run);
        return j.is_object() ? j.value("status", "") : "";
    }
    int64_t queued() const {
        const Reply r = call("GET", "/v1/health");
        if (r.status != 200) return -1;
        return json(r).value("queued", int64_t(-1));
    }
    // Waits until nothing is queued; the bound only stops a hang.
    bool wait_all_verified(std::chrono::seconds bound = std::chrono::seconds(300)) const {
        const auto give_up = std::chrono::steady_clock::now() + bound;
        while (queued() != 0) {
            if (std::chrono::steady_clock::now() > give_up) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return true;
    }
};

}  // namespace board_test
