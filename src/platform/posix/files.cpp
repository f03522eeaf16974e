// The desktop's files: a replaced file is let go of on a thread of its own.
#include "platform/files.h"

#include <condition_variable>
#include <cstddef>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#include <sys/types.h>
#include <unistd.h>

namespace plat {

namespace {

// The file a write replaces is let go of by a thread of its own. When the last name of a file
// goes, the kernel frees its blocks there and then (and, on a disk mounted to discard, tells
// the device), which took more than half of a save's time on the game's thread. Held open over
// the rename, the old file goes at its last close instead, which this thread makes.
class LetGo {
public:
    static LetGo& get() {
        // Never destroyed: the thread may still wait on it while the game exits, and the files
        // it still holds then close with the process.
        static LetGo* one = new LetGo;
        return *one;
    }

    void hand_over(int fd) {
        std::unique_lock lock(m_);
        // A child made by fork has none of its parent's threads: it starts its own.
        if (owner_ != ::getpid()) {
            for (int held : fds_) ::close(held);
            fds_.clear();
            closing_ = 0;
            try {
                std::thread([this] { run(); }).detach();
            } catch (const std::exception&) {
                // No thread to be had (a machine out of processes): let go of it here.
                lock.unlock();
                ::close(fd);
                return;
            }
            owner_ = ::getpid();
        }
        // A thread that cannot keep up (a stalled disk) must not pile up open files.
        if (fds_.size() >= kMostHeld) {
            lock.unlock();
            ::close(fd);
            return;
        }
        fds_.push_back(fd);
        wake_.notify_one();
    }

    void wait() {
        std::unique_lock lock(m_);
        done_.wait(lock, [this] { return fds_.empty() && closing_ == 0; });
    }

private:
    static constexpr std::size_t kMostHeld = 16;

    void run() {
        std::unique_lock lock(m_);
        for (;;) {
            wake_.wait(lock, [this] { return !fds_.empty(); });
            std::vector<int> now;
            now.swap(fds_);
            closing_ = now.size();
            lock.unlock();
            for (int fd : now) ::close(fd);
            lock.lock();
            closing_ = 0;
            done_.notify_all();
        }
    }

    std::mutex m_;
    std::condition_variable wake_, done_;
    std::vector<int> fds_;
    std::size_t closing_ = 0;
    pid_t owner_ = 0;  // the process whose thread closes them
};

}  // namespace

bool runs_threads() { return true; }
void release_replaced_file(int fd) { LetGo::get().hand_over(fd); }
void wait_for_released_files() { LetGo::get().wait(); }

}  // namespace plat
