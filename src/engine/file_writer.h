// The save files written on a thread of their own, so that the game's thread never waits on
// the disk: a flush that takes its time, a full disk slow to say so, a disk frozen for a
// snapshot. The game hands over what a file is to hold and goes on with its frame; a job for a
// file that has not started yet is replaced by a newer one, so a disk that cannot keep up
// writes the newest state, never a backlog.
//
// Every job runs on that thread in the order handed over, one at a time. Where no thread can
// be had (the browser; a machine out of processes) each job runs at once, where it is handed
// over, and so does every job while background writing is off (the default: a test that steps
// the game sees each write made when the frame ends; the game's runners turn it on).
#pragma once
#include <functional>
#include <optional>
#include <string>

namespace eng::storage {

// One job for the file at `path`: first `check` (when given; false fails the job with the
// reason it gives, and nothing is written), then, with `text`, the file replaced by it
// (write_file_atomic: the new file reaches the device before it takes the old one's place);
// with `durable`, the folder too, so the replace itself outlives a power cut. A job without
// text and with `durable` flushes the folder of the file's last write.
struct WriteJob {
    std::function<bool(std::string* error)> check;
    std::optional<std::string> text;
    bool durable = false;
};

// What the writer knows of the jobs of one path.
struct WriteStatus {
    bool waiting = false;          // a job is queued or under way
    double waiting_seconds = 0;    // how long the oldest of them has waited; 0 when none
    unsigned long finished = 0;    // how many jobs of the path have finished, ever
    bool failed = false;           // the last one to finish failed
    std::string reason;            // and why
    bool on_device = true;         // the last write in place has its folder flushed as well
};

// Hands a job for `path` over. A job of the same path that has not started is merged into it:
// the newer text (if any) replaces the older, durable if either was, the newer check.
void submit_write(const std::string& path, WriteJob job);

WriteStatus write_status(const std::string& path);

// Waits until no job is queued or under way. `give_up`, asked about ten times a second, ends
// the wait early; `waited` is called once when the wait has taken a second. True when every
// job finished.
bool wait_for_writes(const std::function<bool()>& give_up = {}, const std::function<void()>& waited = {});

// On: jobs run on the writer's thread and submit_write returns at once. Off (the default):
// submit_write returns once its job has finished.
void set_background_writes(bool on);

}  // namespace eng::storage
