// Plays recorded runs as `zentrix --verify FILE` does, with the same player (app/replay.cpp) and
// the same game, built by the browser's compiler (cmake/web.cmake, target zentrix_replay_node) and
// run under Node on the real disk. Replays.browser_build_agrees plays every file of
// tests/replays/ with it: the browser's build must compute every digest the native one recorded.
//
//   node zentrix_replay_node.js REPLAY...
//
// One line a file (passed, or where it differs); exits with the worst code of play_record (0 all
// passed, 1 one differs, 2 one could not be read or played).
#include <cstdio>
#include <memory>

#include "app/replay.h"
#include "app/session.h"

// A replay makes no pixels (no screenshots in a record): nothing here draws.
std::unique_ptr<plat::Renderer> make_headless_renderer() { return nullptr; }

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: zentrix_replay_node REPLAY...\n");
        return 2;
    }
    int worst = 0;
    for (int i = 1; i < argc; ++i) {
        // The save is kept in memory, as --verify keeps it: under Node a file lock holds nothing,
        // so a native replay starting beside this one would take a folder of ours for one whose
        // replay is gone, and clear it away under the running game.
        const ReplayOutcome o = play_record(argv[i], ReplayStore::memory);
        if (o.code == 0)
            std::printf("%s: passed, %ld frames\n", argv[i], o.frames);
        else
            std::printf("%s: %s (after %ld frames)\n", argv[i], o.reason.c_str(), o.frames);
        if (o.code > worst) worst = o.code;
    }
    std::fflush(stdout);
    return worst;
}
