#include "app/cli.h"
#include "app/quit_signal.h"
#include "engine/file_writer.h"

int main(int argc, char** argv) {
    // The game's thread never waits on the disk: its saves are written on a thread of their own.
    eng::storage::set_background_writes(true);
    const int status = zentrix_main(argc, argv);
    end_by_quit_signal();  // the game has saved: now end as the signal asked
    return status;
}
