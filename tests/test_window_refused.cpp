// The window refused at start-up, on a display of its own (a virtual X server): the message box
// that tells a player another game has the folder waits for a click, and a quit signal ends it
// at once, the first one, since nothing runs yet that needs saving.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "temp_dir.h"

namespace fs = std::filesystem;

namespace {

std::string slurp(const fs::path& p) {
    std::ifstream in(p);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// A virtual X server for as long as it lives; display() is empty when none could be started.
class VirtualDisplay {
public:
    VirtualDisplay() {
        int fds[2];
        if (::access("/usr/bin/Xvfb", X_OK) != 0 || ::pipe(fds) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(fds[0]);
            const int null = ::open("/dev/null", O_WRONLY);
            ::dup2(null, 1);
            ::dup2(null, 2);
            const std::string fd = std::to_string(fds[1]);
            ::execl("/usr/bin/Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "720x1000x24", "-nolisten",
                    "tcp", nullptr);
            std::_Exit(127);
        }
        ::close(fds[1]);
        // The server writes its display's number once it takes clients.
        std::string number;
        pollfd p{fds[0], POLLIN, 0};
        char c;
        while (pid_ > 0 && ::poll(&p, 1, 30000) == 1 && ::read(fds[0], &c, 1) == 1 && c != '\n') number += c;
        ::close(fds[0]);
        if (!number.empty()) display_ = ":" + number;
    }
    ~VirtualDisplay() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
    }
    const std::string& display() const { return display_; }

private:
    pid_t pid_ = -1;
    std::string display_;
};

}  // namespace

TEST(WindowRefused, AQuitSignalEndsTheMessageBoxThatAnotherGameHasTheFolder) {
    VirtualDisplay x;
    if (x.display().empty()) GTEST_SKIP() << "no virtual X server (Xvfb) to show the message box on";
    TempDir dir("zentrix_box_");
    // Another game holds the folder.
    const int held = ::open((dir.path / "zentrix.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
    const fs::path err = dir.path / "err";
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(strsignal(sig));
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            ::setenv("DISPLAY", x.display().c_str(), 1);
            ::unsetenv("WAYLAND_DISPLAY");
            ::unsetenv("SDL_VIDEODRIVER");
            std::freopen(err.c_str(), "w", stderr);
            ::execl(ZENTRIX_BINARY, ZENTRIX_BINARY, "--data-dir", dir.path.c_str(), nullptr);
            std::_Exit(127);
        }
        const auto start = std::chrono::steady_clock::now();
        auto waited = [&](int s) { return std::chrono::steady_clock::now() - start > std::chrono::seconds(s); };
        int status = 0;
        bool gone = false;
        // The line on stderr comes just before the box.
        while (slurp(err).find("another game") == std::string::npos && !waited(60) &&
               !(gone = ::waitpid(pid, &status, WNOHANG) == pid))
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ASSERT_FALSE(gone) << "ended before the box: " << status << ": " << slurp(err);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the box up, waiting
        ::kill(pid, sig);
        const auto signalled = std::chrono::steady_clock::now();
        while (::waitpid(pid, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() - signalled > std::chrono::seconds(30)) {  // a hang guard only
                ::kill(pid, SIGKILL);
                ::waitpid(pid, &status, 0);
                ADD_FAILURE() << "the first signal did not end the message box";
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << "ends as the signal asked: " << status;
        EXPECT_NE(slurp(err).find("another game"), std::string::npos) << slurp(err);
    }
    ::close(held);
}
