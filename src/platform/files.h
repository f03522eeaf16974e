// What the save's storage (engine/storage.h, file_writer.h) asks of the machine: whether it can
// run work on a thread of its own, and letting go of a file that a write has just replaced.
// The machine's build links its own answer: the desktop's (platform/posix/) has threads and
// lets go on one, the browser's (platform/web/), which has no threads and whose files cost
// nothing to let go, lets go at once.
#pragma once

namespace plat {

// Whether work can go to a thread of its own (the save's writer); where it cannot, the writer
// does each job where it is handed over.
bool runs_threads();

// Takes over `fd`, the open file of a file that a rename has just replaced, and closes it.
void release_replaced_file(int fd);
// Waits until every file handed to release_replaced_file is closed (its space given back).
void wait_for_released_files();

}  // namespace plat
