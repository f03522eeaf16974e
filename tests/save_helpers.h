// Helpers for the save-file tests: capturing stderr, failing storage steps on purpose, and
// looking at a data folder.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <array>
#include <chrono>
#include <csignal>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "core/save.h"
#include "engine/ini_file.h"
#include "engine/storage.h"

namespace save_test {

// A fresh folder under the system temp folder, removed with everything in it.
class ScratchDir {
public:
    explicit ScratchDir(const char* prefix = "zentrix-save") {
        std::string tmpl = (std::filesystem::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
        if (::mkdtemp(tmpl.data()) == nullptr) std::abort();
        path_ = tmpl;
    }
    ~ScratchDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

inline std::string slurp(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

inline void put(const std::filesystem::path& p, const std::string& text) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << text;
    ASSERT_TRUE(out.good()) << p;
}

// A save as this game writes it: every one of its entries, those in `entries` (save-file
// text) with their values there, the rest with their defaults.
inline std::string whole_save(const std::string& entries) {
    eng::IniFile given;
    given.load_text(entries);
    std::string out;
    for (const SaveEntry& e : save_entries()) {
        eng::IniFile number;
        number.set_number("n", "v", e.field(GameState{}));
        const std::string* text = given.get_text(e.section, e.key);
        out += std::string("[") + e.section + "]\n" + e.key + "=" + (text ? *text : *number.get_text("n", "v")) + "\n";
    }
    return out;
}

inline std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Names of everything in a folder, sorted, with "/" after folders.
inline std::vector<std::string> listing(const std::filesystem::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir))
        names.push_back(e.path().filename().string() + (e.is_directory() ? "/" : ""));
    std::sort(names.begin(), names.end());
    return names;
}

// The temporary files of the game's writes in a folder.
inline std::vector<std::string> temporaries_left(const std::filesystem::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir)) {
        const std::string n = e.path().filename().string();
        if (eng::storage::is_temporary_of(n, "data.ini") || eng::storage::is_temporary_of(n, "settings.ini")) names.push_back(n);
    }
    return names;
}

// Sends everything written to file descriptor 2 into a file until destroyed.
class StderrCapture {
public:
    explicit StderrCapture(std::string file) : file_(std::move(file)) {
        std::fflush(stderr);
        saved_ = ::dup(2);
        const int fd = ::open(file_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(fd, 2);
        ::close(fd);
    }
    ~StderrCapture() { restore(); }
    std::string text() {
        std::fflush(stderr);
        return slurp(file_);
    }
    void restore() {
        if (saved_ < 0) return;
        std::fflush(stderr);
        ::dup2(saved_, 2);
        ::close(saved_);
        saved_ = -1;
    }

private:
    std::string file_;
    int saved_ = -1;
};

// Makes the storage steps that `fault` picks fail with its errno until destroyed.
class Faults {
public:
    explicit Faults(std::function<int(eng::storage::Op, const std::string&)> fault) {
        eng::storage::set_fault(std::move(fault));
    }
    ~Faults() { eng::storage::set_fault({}); }
    Faults(const Faults&) = delete;
    Faults& operator=(const Faults&) = delete;
};

// Counts the storage steps the game takes until destroyed (failing none, unless `fail` says so).
class StorageLog {
public:
    explicit StorageLog(std::function<int(eng::storage::Op, const std::string&)> fail = {})
        : faults_([this, fail](eng::storage::Op op, const std::string& path) {
              ++counts_[static_cast<int>(op)];
              return fail ? fail(op, path) : 0;
          }) {}
    int count(eng::storage::Op op) const { return counts_[static_cast<int>(op)]; }
    void clear() { counts_ = {}; }

private:
    std::array<int, 8> counts_{};
    Faults faults_;
};

// The real game as a child process, stdout to /dev/null and stderr to a file.
inline pid_t spawn_game(const std::vector<std::string>& args, const std::string& stderr_path) {
    std::vector<std::string> all = {ZENTRIX_BINARY};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, stderr_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = -1;
    if (posix_spawn(&pid, ZENTRIX_BINARY, &actions, nullptr, argv.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// Waits for the child; after `timeout_s` it is killed. Returns the wait status.
inline int wait_game(pid_t pid, double timeout_s = 60) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeout_s);
    int status = 0;
    while (::waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > until) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            ADD_FAILURE() << "the game did not end within " << timeout_s << " s";
            break;
        }
        ::usleep(1000);
    }
    return status;
}

}  // namespace save_test
