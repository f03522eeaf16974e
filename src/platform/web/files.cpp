// The browser's files: no threads to hand a replaced file to, and its files cost nothing to
// let go, so each closes at once.
#include "platform/files.h"

#include <unistd.h>

namespace plat {

bool runs_threads() { return false; }
void release_replaced_file(int fd) { ::close(fd); }
void wait_for_released_files() {}

}  // namespace plat
