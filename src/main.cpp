#include "app/cli.h"
#include "app/quit_signal.h"

int main(int argc, char** argv) {
    const int status = zentrix_main(argc, argv);
    end_by_quit_signal();  // the game has saved: now end as the signal asked
    return status;
}
