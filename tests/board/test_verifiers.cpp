// The verifier workers on a real SQLite store, with a check of the test's own: every queued run
// decided once, wake() starting an idle worker, a run whose verifier died taken again after its
// lease, and stop() letting the run being played finish.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "board/store.h"
#include "board/verifiers.h"
#include "temp_dir.h"

namespace {

using namespace std::chrono_literals;

constexpr int64_t kNow = 1'900'000'000;  // the store's clock for submissions

// The store, forwarding every call, telling the test which workers asked for work and how often.
class WatchedStore : public board::Store {
public:
    explicit WatchedStore(std::unique_ptr<board::Store> s) : s_(std::move(s)) {}
    std::string kind() const override { return s_->kind(); }
    board::Id add_player(const std::string& n, const std::string& h, int64_t now) override {
        return s_->add_player(n, h, now);
    }
    std::optional<board::Player> player_by_key(const std::string& h) override { return s_->player_by_key(h); }
    bool delete_player(board::Id p) override { return s_->delete_player(p); }
    std::optional<board::Ticket> add_ticket(board::Id p, uint64_t seed, int64_t now, int64_t expires,
                                            int most) override {
        return s_->add_ticket(p, seed, now, expires, most);
    }
    board::Submitted submit_run(board::Id p, board::Id t, const std::string& r, int64_t now) override {
        return s_->submit_run(p, t, r, now);
    }
    std::optional<board::RunInfo> run(board::Id r) override { return s_->run(r); }
    std::optional<std::string> run_record(board::Id r) override { return s_->run_record(r); }
    std::optional<board::Job> claim_job(const std::string& worker, int64_t now, int64_t until) override {
        bool fail = false;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            ++claims_;
            workers_.insert(worker);
            if (failures_ > 0) fail = (--failures_, true);
        }
        changed_.notify_all();
        // As libpq tells a lost connection: on more than one line.
        if (fail) throw std::runtime_error("server closed the connection unexpectedly\n\tThis probably means...\n");
        return s_->claim_job(worker, now, until);
    }
    bool finish_job(board::Id r, const std::string& w, const board::Decision& d, int64_t now) override {
        return s_->finish_job(r, w, d, now);
    }
    void release_all_jobs() override { s_->release_all_jobs(); }
    int64_t queued() override { return s_->queued(); }
    std::vector<board::ScoreRow> scores(const board::ScoreQuery& q) override { return s_->scores(q); }
    std::vector<board::ScoreRow> around(board::Id p, int radius) override { return s_->around(p, radius); }
    bool healthy() override { return s_->healthy(); }

    // The next `n` claims fail as a database gone away would.
    void fail_claims(int n) {
        std::lock_guard<std::mutex> lock(mutex_);
        failures_ = n;
    }
    int claims() {
        std::lock_guard<std::mutex> lock(mutex_);
        return claims_;
    }
    std::set<std::string> workers() {
        std::lock_guard<std::mutex> lock(mutex_);
        return workers_;
    }
    // Waits (at most a bound that only stops a hang) until at least `n` claims were asked.
    bool wait_claims(int n) {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, 20s, [&] { return claims_ >= n; });
    }

private:
    std::unique_ptr<board::Store> s_;
    std::mutex mutex_;
    std::condition_variable changed_;
    int claims_ = 0, failures_ = 0;
    std::set<std::string> workers_;
};

// A check that holds the worker until the test lets it go on.
struct Gate {
    std::mutex mutex;
    std::condition_variable cv;
    bool playing = false, go_on = false;
    std::atomic<int> played{0};

    board::Decision hold() {
        ++played;
        std::unique_lock<std::mutex> lock(mutex);
        playing = true;
        cv.notify_all();
        cv.wait(lock, [&] { return go_on; });
        board::Decision d;
        d.accepted = true;
        d.score = 9;
        return d;
    }
    bool wait_playing() {
        std::unique_lock<std::mutex> lock(mutex);
        return cv.wait_for(lock, 20s, [&] { return playing; });
    }
    // Lets the worker go on when the test ends early, so that the verifiers can stop.
    struct OpenAtEnd {
        Gate& gate;
        ~OpenAtEnd() { gate.open(); }
    };
    void open() {
        {
            std::lock_guard<std::mutex> lock(mutex);
            go_on = true;
        }
        cv.notify_all();
    }
};

class Verifiers : public ::testing::Test {
protected:
    TempDir dir{"zentrix_verifiers_"};
    std::unique_ptr<WatchedStore> store;

    void SetUp() override {
        std::string error;
        auto s = board::open_store("sqlite:" + (dir.path / "board.db").string(), &error);
        ASSERT_TRUE(s) << error;
        store = std::make_unique<WatchedStore>(std::move(s));
    }

    // A run queued by a player of its own, on a ticket of seed `seed`.
    board::Id queue(const std::string& record, uint64_t seed = 7) {
        static std::atomic<int> players{0};
        const int n = ++players;
        const board::Id player = store->add_player("P" + std::to_string(n) + "X", "hash" + std::to_string(n), kNow);
        auto ticket = store->add_ticket(player, seed, kNow, kNow + 3600, 5);
        EXPECT_TRUE(ticket);
        if (!ticket) return 0;
        const board::Submitted s = store->submit_run(player, ticket->id, record, kNow);
        EXPECT_EQ(s.refusal, board::Refusal::none);
        return s.run;
    }

    std::string status(board::Id run) {
        auto info = store->run(run);
        return info ? info->status : "gone";
    }

    // Waits until no run is queued; the bound only stops a hang.
    bool wait_all_decided() {
        const auto give_up = std::chrono::steady_clock::now() + 30s;
        while (store->queued() > 0) {
            if (std::chrono::steady_clock::now() > give_up) return false;
            std::this_thread::sleep_for(5ms);
        }
        return true;
    }
};

// Forty runs on four workers: each is played once and gets the verdict its check gave, a check
// that throws among them (its run is rejected with the reason, not lost or played again).
TEST_F(Verifiers, DecideEveryQueuedRunOnce) {
    std::mutex mutex;
    std::map<std::string, int> played;
    board::VerifierOptions o;
    o.threads = 4;
    o.poll_seconds = 0.01;
    o.check = [&](const std::string& record, uint64_t seed) {
        {
            std::lock_guard<std::mutex> lock(mutex);
            ++played[record];
        }
        const int n = std::stoi(record.substr(4));
        if (n % 5 == 4) throw std::runtime_error("the reader ran out of room");
        board::Decision d;
        d.accepted = n % 5 != 3;
        d.score = n * 100 + double(seed);
        d.ronda = n;
        d.ship = 1 + n % 12;
        d.loadout = "{\"ship\":" + std::to_string(d.ship) + "}";
        if (!d.accepted) d.reason = "digest " + std::to_string(n) + " differs";
        return d;
    };
    std::map<int, board::Id> runs;
    for (int n = 0; n < 20; ++n) runs[n] = queue("run " + std::to_string(n), 7);
    board::Verifiers verifiers(*store, o);
    verifiers.start();
    for (int n = 20; n < 40; ++n) {
        runs[n] = queue("run " + std::to_string(n), 7);
        verifiers.wake();
    }
    ASSERT_TRUE(wait_all_decided());
    verifiers.stop();

    ASSERT_EQ(played.size(), 40u);
    for (const auto& [record, times] : played) EXPECT_EQ(times, 1) << record << " was played " << times << " times";
    for (const auto& [n, id] : runs) {
        SCOPED_TRACE("run " + std::to_string(n));
        auto info = store->run(id);
        ASSERT_TRUE(info);
        switch (n % 5) {
            case 3:
                EXPECT_EQ(info->status, "rejected");
                EXPECT_EQ(info->reason, "digest " + std::to_string(n) + " differs");
                break;
            case 4:
                EXPECT_EQ(info->status, "rejected");
                EXPECT_NE(info->reason.find("the reader ran out of room"), std::string::npos) << info->reason;
                break;
            default:
                EXPECT_EQ(info->status, "accepted");
                EXPECT_EQ(info->score, n * 100 + 7);
                EXPECT_EQ(info->ship, 1 + n % 12);
        }
    }
}

// A database that does not answer is told of on stderr, one line each time, and asked again:
// once it answers, the run queued meanwhile is decided.
TEST_F(Verifiers, TellAStoreFaultOnOneLineAndAskAgain) {
    board::VerifierOptions o;
    o.threads = 1;
    o.poll_seconds = 0.01;
    o.check = [](const std::string&, uint64_t) {
        board::Decision d;
        d.accepted = true;
        return d;
    };
    const board::Id run = queue("through a fault");
    store->fail_claims(3);
    testing::internal::CaptureStderr();
    {
        board::Verifiers verifiers(*store, o);
        verifiers.start();
        const bool decided = wait_all_decided();
        verifiers.stop();
        const std::string said = testing::internal::GetCapturedStderr();
        ASSERT_TRUE(decided);
        EXPECT_EQ(status(run), "accepted");
        std::istringstream lines(said);
        int count = 0;
        for (std::string line; std::getline(lines, line); ++count) {
            EXPECT_EQ(line.rfind("zentrix-board: verifier ", 0), 0u) << line;
            EXPECT_NE(line.find("server closed the connection unexpectedly"), std::string::npos) << line;
        }
        EXPECT_EQ(count, 3) << said;
    }
}

// Each worker asks under a name of its own, host:pid:n, so that one's verdict is never taken for
// another's claim.
TEST_F(Verifiers, NameEachWorkerForItsProcessAndThread) {
    board::VerifierOptions o;
    o.threads = 3;
    o.poll_seconds = 0.01;
    o.check = [](const std::string&, uint64_t) { return board::Decision{}; };
    board::Verifiers verifiers(*store, o);
    verifiers.start();
    // Every worker asks at once and then every poll: a few rounds of asking show them all.
    ASSERT_TRUE(store->wait_claims(30));
    verifiers.stop();
    char host[HOST_NAME_MAX + 1] = {};
    ASSERT_EQ(gethostname(host, sizeof host - 1), 0);
    const std::string me = std::string(host) + ":" + std::to_string(getpid()) + ":";
    EXPECT_EQ(store->workers(), (std::set<std::string>{me + "1", me + "2", me + "3"}));
}

// An idle worker polls rarely (an hour here): wake() makes it look at once.
TEST_F(Verifiers, StartAnIdleWorkerOnWake) {
    std::atomic<int> played{0};
    board::VerifierOptions o;
    o.threads = 2;
    o.poll_seconds = 3600;
    o.check = [&](const std::string&, uint64_t) {
        ++played;
        board::Decision d;
        d.accepted = true;
        d.score = 5;
        return d;
    };
    board::Verifiers verifiers(*store, o);
    verifiers.start();
    ASSERT_TRUE(store->wait_claims(2));  // both found nothing and wait
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const board::Id run = queue("woken " + std::to_string(round));
        verifiers.wake();
        ASSERT_TRUE(wait_all_decided());
        EXPECT_EQ(status(run), "accepted");
    }
    EXPECT_EQ(played, 3);
}

// A verifier that died holding a run (its claim never finished) leaves it to another once its
// lease runs out, and not before; the dead one's late verdict is then refused.
TEST_F(Verifiers, TakeARunAgainAfterItsVerifiersLease) {
    std::atomic<int64_t> clock{kNow};
    const board::Id run = queue("orphan");
    auto held = store->claim_job("ghost:1:1", clock, clock + 60);
    ASSERT_TRUE(held);
    ASSERT_EQ(held->run, run);

    std::atomic<int> played{0};
    board::VerifierOptions o;
    o.threads = 2;
    o.poll_seconds = 0.01;
    o.lease_seconds = 60;
    o.now = [&] { return clock.load(); };
    o.check = [&](const std::string& record, uint64_t) {
        ++played;
        board::Decision d;
        d.accepted = record == "orphan";
        d.score = 42;
        return d;
    };
    board::Verifiers verifiers(*store, o);
    verifiers.start();
    // Within the lease the workers ask again and again and are given nothing.
    const int before = store->claims();
    clock += 59;
    ASSERT_TRUE(store->wait_claims(before + 10));
    EXPECT_EQ(played, 0);
    EXPECT_EQ(status(run), "queued");
    // Past it, one of them takes the run.
    clock += 2;
    ASSERT_TRUE(wait_all_decided());
    verifiers.stop();
    EXPECT_EQ(played, 1);
    EXPECT_EQ(status(run), "accepted");
    EXPECT_EQ(store->run(run)->score, 42);
    board::Decision late;
    late.reason = "too late";
    EXPECT_FALSE(store->finish_job(run, "ghost:1:1", late, clock));
    EXPECT_EQ(status(run), "accepted");
}

// A worker holds the run it plays for the whole lease: nobody else is given it until then.
TEST_F(Verifiers, HoldTheRunBeingPlayedForTheLease) {
    std::atomic<int64_t> clock{kNow};
    Gate gate;
    board::VerifierOptions o;
    o.threads = 1;
    o.poll_seconds = 0.01;
    o.lease_seconds = 60;
    o.now = [&] { return clock.load(); };
    o.check = [&](const std::string&, uint64_t) { return gate.hold(); };
    const board::Id run = queue("long");
    board::Verifiers verifiers(*store, o);
    Gate::OpenAtEnd open_at_end{gate};
    verifiers.start();
    ASSERT_TRUE(gate.wait_playing());
    EXPECT_FALSE(store->claim_job("other:1:1", clock + 59, clock + 120));
    auto taken = store->claim_job("other:1:1", clock + 61, clock + 120);
    ASSERT_TRUE(taken);
    EXPECT_EQ(taken->run, run);
    gate.open();
}

// stop() while a run is played: it waits for the check, records the verdict, and takes no
// further run.
TEST_F(Verifiers, FinishTheRunBeingPlayedOnStop) {
    Gate gate;
    board::VerifierOptions o;
    o.threads = 1;
    o.poll_seconds = 0.01;
    o.check = [&](const std::string&, uint64_t) { return gate.hold(); };
    const board::Id first = queue("first");
    board::Verifiers verifiers(*store, o);
    Gate::OpenAtEnd open_at_end{gate};
    verifiers.start();
    ASSERT_TRUE(gate.wait_playing());
    const board::Id second = queue("second");
    std::atomic<bool> stopped{false};
    std::thread stopper([&] {
        verifiers.stop();
        stopped = true;
    });
    std::this_thread::sleep_for(50ms);  // stop() is under way (nothing below depends on how far)
    EXPECT_FALSE(stopped);
    gate.open();
    stopper.join();
    EXPECT_EQ(status(first), "accepted");
    EXPECT_EQ(status(second), "queued");
    EXPECT_EQ(gate.played, 1);
}

}  // namespace
