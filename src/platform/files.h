// What the save's storage (engine/storage.h) asks of the machine's files: letting go of a file
// that a write has just replaced. The machine's build links its own answer: the desktop's
// (platform/posix/) lets go on a thread of its own, the browser's (platform/web/), which has
// no threads and whose files cost nothing to let go, at once.
#pragma once

namespace plat {

// Takes over `fd`, the open file of a file that a rename has just replaced, and closes it.
void release_replaced_file(int fd);
// Waits until every file handed to release_replaced_file is closed (its space given back).
void wait_for_released_files();

}  // namespace plat
