// The verifier workers: threads that take queued runs from the store, play them and record the
// verdict. Many processes on many machines may run them on one database; a run whose verifier
// died is taken again by another once its lease runs out.
#pragma once
#include <functional>
#include <memory>
#include <string>

#include "board/store.h"

namespace board {

struct VerifierOptions {
    int threads = 1;
    int lease_seconds = 600;        // a run held this long without a verdict is taken again
    double poll_seconds = 1.0;      // how often an idle worker looks for work (besides wake())
    std::string name;               // this process's name in the store (host:pid when empty)
    std::function<int64_t()> now;   // default: the system clock
    // The check itself (default: check_record), so that the tests choose it.
    std::function<Decision(const std::string& record, uint64_t seed)> check;
};

class Verifiers {
public:
    Verifiers(Store& store, VerifierOptions options);
    ~Verifiers();  // stops
    void start();
    // A run was queued: an idle worker looks now.
    void wake();
    // Lets each worker finish the run it plays, then joins them.
    void stop();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace board
