#include "board/verifiers.h"

#include <unistd.h>

#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstdio>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#include "board/verifier.h"
#include "engine/message.h"

namespace board {

namespace {

int64_t system_seconds() {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// host:pid, the name this process's workers are known by in the store.
std::string process_name() {
    char host[HOST_NAME_MAX + 1] = {};
    if (gethostname(host, sizeof host - 1) != 0 || !host[0]) std::snprintf(host, sizeof host, "localhost");
    return std::string(host) + ":" + std::to_string(getpid());
}

}  // namespace

struct Verifiers::Impl {
    Store& store;
    VerifierOptions options;
    std::string name;

    std::mutex mutex;
    std::condition_variable idle;
    bool stopping = false;
    uint64_t wakes = 0;  // counts wake(): a worker that saw no work waits for it to move
    std::vector<std::thread> threads;

    Impl(Store& s, VerifierOptions o) : store(s), options(std::move(o)) {
        if (options.threads < 1) options.threads = 1;
        if (options.lease_seconds < 1) options.lease_seconds = 1;
        if (!(options.poll_seconds > 0)) options.poll_seconds = 1.0;
        if (!options.now) options.now = system_seconds;
        if (!options.check) options.check = check_record;
        name = options.name.empty() ? process_name() : options.name;
    }

    bool stopped() {
        std::lock_guard<std::mutex> lock(mutex);
        return stopping;
    }

    // Waits for wake() (after the count `seen`), stop() or the poll interval.
    void wait_idle(uint64_t seen) {
        std::unique_lock<std::mutex> lock(mutex);
        idle.wait_for(lock, std::chrono::duration<double>(options.poll_seconds),
                      [&] { return stopping || wakes != seen; });
    }

    // The verdict on one run. A check that throws rejects the run: the same record would throw
    // again on every verifier that took it, and a run left queued for ever helps nobody.
    Decision decide(const Job& job) {
        try {
            return options.check(job.record, job.seed);
        } catch (const std::exception& e) {
            Decision d;
            d.reason = std::string("the record could not be played: ") + e.what();
            return d;
        } catch (...) {
            Decision d;
            d.reason = "the record could not be played";
            return d;
        }
    }

    // One line on stderr, whatever the store's message holds (libpq's run over several).
    void say(const std::string& worker, const std::string& what) {
        std::string text = what;
        while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
        std::fprintf(stderr, "zentrix-board: %s\n", eng::one_line("verifier " + worker + ": " + text).c_str());
    }

    void work(const std::string& worker) {
        while (!stopped()) {
            uint64_t seen;
            {
                std::lock_guard<std::mutex> lock(mutex);
                seen = wakes;
            }
            std::optional<Job> job;
            try {
                const int64_t now = options.now();
                job = store.claim_job(worker, now, now + options.lease_seconds);
            } catch (const std::exception& e) {
                // The database is away: look again after the poll interval.
                say(worker, std::string("cannot take a run: ") + e.what());
            }
            if (!job) {
                wait_idle(seen);
                continue;
            }
            const Decision d = decide(*job);
            try {
                // False when the lease ran out and another verifier took the run: its verdict
                // stands, and is the same.
                store.finish_job(job->run, worker, d, options.now());
            } catch (const std::exception& e) {
                // The run stays held until its lease runs out, then it is played again.
                say(worker, "cannot record the verdict on run " + std::to_string(job->run) + ": " + e.what());
                wait_idle(seen);
            }
        }
    }
};

Verifiers::Verifiers(Store& store, VerifierOptions options)
    : impl_(std::make_unique<Impl>(store, std::move(options))) {}

Verifiers::~Verifiers() { stop(); }

void Verifiers::start() {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    if (!impl_->threads.empty() || impl_->stopping) return;
    for (int n = 1; n <= impl_->options.threads; ++n) {
        const std::string worker = impl_->name + ":" + std::to_string(n);
        impl_->threads.emplace_back([this, worker] { impl_->work(worker); });
    }
}

void Verifiers::wake() {
    {
        std::lock_guard<std::mutex> lock(impl_->mutex);
        ++impl_->wakes;
    }
    impl_->idle.notify_one();
}

void Verifiers::stop() {
    {
        std::lock_guard<std::mutex> lock(impl_->mutex);
        impl_->stopping = true;
    }
    impl_->idle.notify_all();
    for (std::thread& t : impl_->threads)
        if (t.joinable()) t.join();
    impl_->threads.clear();
}

}  // namespace board
