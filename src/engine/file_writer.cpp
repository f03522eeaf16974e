#include "engine/file_writer.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <map>
#include <mutex>
#include <thread>
#include <utility>

#include <unistd.h>

#include "engine/storage.h"
#include "platform/files.h"

namespace eng::storage {

namespace {

using Clock = std::chrono::steady_clock;

struct Slot {
    std::optional<WriteJob> queued;
    Clock::time_point queued_since{};  // when the oldest job merged into `queued` was handed over
    bool busy = false;
    Clock::time_point busy_since{};
    unsigned long finished = 0;
    bool failed = false;
    std::string reason;
    bool on_device = true;
};

// Runs one job; false with the reason when it failed.
bool run_job(const std::string& path, const WriteJob& job, std::string* why) {
    if (job.check && !job.check(why)) return false;
    if (job.text) return write_file_atomic(path, *job.text, job.durable, why);
    if (job.durable) return sync_file(path, why);
    return true;
}

void note_result(Slot& s, const WriteJob& job, bool ok, std::string why) {
    ++s.finished;
    s.failed = !ok;
    s.reason = ok ? std::string() : std::move(why);
    if (!ok) return;
    if (job.text) s.on_device = job.durable;
    else if (job.durable) s.on_device = true;
}

void merge(WriteJob& older, WriteJob&& newer) {
    if (newer.check) older.check = std::move(newer.check);
    if (newer.text) older.text = std::move(newer.text);
    older.durable = older.durable || newer.durable;
}

class Writer {
public:
    // Never destroyed: its thread may still be writing while the process exits.
    static Writer& get() {
        static Writer* one = new Writer;
        return *one;
    }

    void submit(const std::string& path, WriteJob job) {
        std::unique_lock lock(m_);
        if (!background_ || !thread_running()) {
            // At once, here. The writer's thread is idle whenever this runs (background
            // writing is turned off only once it is), so jobs still run one at a time.
            Slot& s = slots_[path];
            lock.unlock();
            std::string why;
            const bool ok = run_job(path, job, &why);
            lock.lock();
            note_result(s, job, ok, std::move(why));
            return;
        }
        Slot& s = slots_[path];
        if (s.queued) {
            merge(*s.queued, std::move(job));
        } else {
            s.queued = std::move(job);
            s.queued_since = Clock::now();
            order_.push_back(path);
            ++outstanding_;
        }
        wake_.notify_one();
    }

    WriteStatus status(const std::string& path) {
        std::lock_guard lock(m_);
        WriteStatus st;
        const auto it = slots_.find(path);
        if (it == slots_.end()) return st;
        const Slot& s = it->second;
        st.waiting = s.busy || s.queued.has_value();
        if (st.waiting) {
            const Clock::time_point since = s.busy ? s.busy_since : s.queued_since;
            st.waiting_seconds = std::chrono::duration<double>(Clock::now() - since).count();
        }
        st.finished = s.finished;
        st.failed = s.failed;
        st.reason = s.reason;
        st.on_device = s.on_device;
        return st;
    }

    bool wait(const std::function<bool()>& give_up, const std::function<void()>& waited) {
        std::unique_lock lock(m_);
        const Clock::time_point start = Clock::now();
        bool told = false;
        while (outstanding_ > 0 && thread_running()) {
            if (give_up && give_up()) return false;
            if (!told && waited && Clock::now() - start >= std::chrono::seconds(1)) {
                told = true;
                lock.unlock();
                waited();
                lock.lock();
                continue;
            }
            done_.wait_for(lock, std::chrono::milliseconds(100));
        }
        return true;
    }

    void set_background(bool on) {
        if (!on) wait({}, {});
        std::lock_guard lock(m_);
        background_ = on;
    }

private:
    // Whether this process has the thread, starting it when not. A child made by fork has none
    // of its parent's threads: it starts its own, with none of its parent's jobs (they are the
    // parent's to write).
    bool thread_running() {
        if (!plat::runs_threads()) return false;
        if (owner_ == ::getpid()) return true;
        if (failed_to_start_ == ::getpid()) return false;
        for (auto& [path, s] : slots_) {
            s.queued.reset();
            s.busy = false;
        }
        order_.clear();
        outstanding_ = 0;
        try {
            std::thread([this] { run(); }).detach();
        } catch (const std::exception&) {
            // No thread to be had (a machine out of processes): every job runs where it is
            // handed over, as in the browser.
            failed_to_start_ = ::getpid();
            return false;
        }
        owner_ = ::getpid();
        return true;
    }

    void run() {
        std::unique_lock lock(m_);
        for (;;) {
            wake_.wait(lock, [this] { return !order_.empty(); });
            const std::string path = order_.front();
            order_.pop_front();
            Slot& s = slots_[path];
            WriteJob job = std::move(*s.queued);
            s.queued.reset();
            s.busy = true;
            s.busy_since = s.queued_since;
            lock.unlock();
            std::string why;
            const bool ok = run_job(path, job, &why);
            lock.lock();
            s.busy = false;
            --outstanding_;
            note_result(s, job, ok, std::move(why));
            done_.notify_all();
        }
    }

    std::mutex m_;
    std::condition_variable wake_, done_;
    std::map<std::string, Slot> slots_;  // never erased: references to a slot stay good
    std::deque<std::string> order_;      // the paths with a queued job, oldest first
    int outstanding_ = 0;                // jobs queued or under way on the thread
    bool background_ = false;
    pid_t owner_ = 0;            // the process whose thread runs the jobs
    pid_t failed_to_start_ = 0;  // the process that could not start one
};

}  // namespace

void submit_write(const std::string& path, WriteJob job) { Writer::get().submit(path, std::move(job)); }

WriteStatus write_status(const std::string& path) { return Writer::get().status(path); }

bool wait_for_writes(const std::function<bool()>& give_up, const std::function<void()>& waited) {
    return Writer::get().wait(give_up, waited);
}

void set_background_writes(bool on) { Writer::get().set_background(on); }

}  // namespace eng::storage
