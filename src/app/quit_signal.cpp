#include "app/quit_signal.h"

#include <csignal>

#include <signal.h>

namespace {

constexpr int kQuitSignals[] = {SIGINT, SIGTERM, SIGHUP};

// A handler may write this type while other code reads it; 0 means none came.
volatile std::sig_atomic_t g_signal = 0;

void on_quit_signal(int sig) { g_signal = sig; }

}  // namespace

void catch_quit_signals() {
    struct sigaction sa {};
    sa.sa_handler = on_quit_signal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART | SA_RESETHAND;  // a second signal is not caught: it ends the game
    for (int sig : kQuitSignals) {
        // One the game was started to ignore (nohup, a background job) stays ignored.
        struct sigaction old {};
        if (sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
        sigaction(sig, &sa, nullptr);
    }
}

void stop_catching_quit_signals() {
    for (int sig : kQuitSignals) {
        struct sigaction now {};
        if (sigaction(sig, nullptr, &now) == 0 && now.sa_handler == on_quit_signal) std::signal(sig, SIG_DFL);
    }
}

int quit_signal() { return g_signal; }

void end_by_quit_signal() {
    const int sig = g_signal;
    if (sig == 0) return;
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}

std::function<bool()> give_up_waiting_on_the_disk() {
    return [before = quit_signal()] { return before == 0 && quit_signal() != 0; };
}
