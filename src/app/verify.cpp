#include "app/verify.h"

#include <cerrno>
#include <cstdio>
#include <map>

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

int worse(int a, int b) { return std::max(a, b); }  // 2 (unreadable) over 1 (differs) over 0

// A record played in a child process, its line coming back through a pipe.
struct Job {
    size_t index;
    pid_t pid;
    int pipe;
    std::string text;
};

// Starts a child that plays `file` and writes its line and code; false when it cannot.
bool start(size_t index, const std::string& file, Job& job) {
    int fds[2];
    if (::pipe(fds) != 0) return false;
    std::fflush(nullptr);  // nothing buffered is written twice
    const pid_t pid = ::fork();
    if (pid < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        return false;
    }
    if (pid == 0) {
        ::close(fds[0]);
        const ReplayOutcome o = play_record(file);
        const std::string line = std::to_string(o.code) + " " + verify_line(file, o).dump() + "\n";
        size_t done = 0;
        while (done < line.size()) {
            const ssize_t n = ::write(fds[1], line.data() + done, line.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            done += size_t(n);
        }
        ::_exit(0);
    }
    ::close(fds[1]);
    job = {index, pid, fds[0], {}};
    return true;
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
    if (jobs <= 1) {
        for (const std::string& f : files) {
            const ReplayOutcome o = play_record(f);
            out << verify_line(f, o).dump() << "\n" << std::flush;
            code = worse(code, o.code);
        }
        return code;
    }
    // Lines come back in any order and go out in the order given.
    std::map<size_t, std::string> done;
    std::vector<Job> running;
    size_t next = 0, shown = 0;
    auto show_ready = [&] {
        for (auto it = done.find(shown); it != done.end(); it = done.find(shown)) {
            out << it->second << std::flush;
            done.erase(it);
            ++shown;
        }
    };
    while (shown < files.size()) {
        while (next < files.size() && running.size() < size_t(jobs)) {
            Job job;
            if (!start(next, files[next], job)) {
                // No process to play it in: it is played here, in turn.
                const ReplayOutcome o = play_record(files[next]);
                done[next] = verify_line(files[next], o).dump() + "\n";
                code = worse(code, o.code);
            } else {
                running.push_back(std::move(job));
            }
            ++next;
        }
        if (running.empty()) {
            show_ready();
            continue;
        }
        std::vector<pollfd> fds;
        for (const Job& j : running) fds.push_back({j.pipe, POLLIN, 0});
        if (::poll(fds.data(), fds.size(), -1) < 0 && errno != EINTR) break;
        for (size_t i = running.size(); i-- > 0;) {
            if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            Job& j = running[i];
            char buf[4096];
            const ssize_t n = ::read(j.pipe, buf, sizeof buf);
            if (n > 0) {
                j.text.append(buf, size_t(n));
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            ::close(j.pipe);
            int status = 0;
            while (::waitpid(j.pid, &status, 0) < 0 && errno == EINTR) {
            }
            const size_t space = j.text.find(' ');
            if (space == std::string::npos || j.text.back() != '\n') {
                // The child died before it could tell (a crash, a signal).
                ReplayOutcome o;
                o.code = 2;
                o.reason = "the verifier's process for it ended without an answer";
                done[j.index] = verify_line(files[j.index], o).dump() + "\n";
                code = 2;
            } else {
                code = worse(code, std::atoi(j.text.substr(0, space).c_str()));
                done[j.index] = j.text.substr(space + 1);
            }
            running.erase(running.begin() + long(i));
        }
        show_ready();
    }
    show_ready();
    return code;
}
