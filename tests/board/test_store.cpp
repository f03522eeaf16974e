// The stores' contract, run on each store: players, tickets, taking runs, the verifiers' jobs,
// the table and what survives a restart.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <future>
#include <map>
#include <optional>
#include <set>
#include <thread>
#include <vector>

#include "board/pg_store.h"
#include "board/sqlite_store.h"
#include "board/store.h"
#include "pg_cluster.h"
#include "temp_dir.h"

using namespace board;

namespace {

// A fresh PostgreSQL database's URL, or "" (and why, in `why`) when there is no PostgreSQL.
std::string pg_database(std::string* why) {
    // get() gives null when there is no cluster to use; the reason then comes from why(), and the
    // empty string returned is what NEED_URL tests for. Otherwise each call asks for a new
    // database, so that tests do not see each other's rows.
    PgCluster* pg = PgCluster::get();
    if (!pg) {
        *why = PgCluster::why();
        return "";
    }
    return pg->new_database();
}

// Without PostgreSQL a test of it fails on CI (which must run every store) and is skipped
// elsewhere.
#define NEED_URL(url, why)                                                              \
    do {                                                                                \
        if ((url).empty()) {                                                            \
            if (std::getenv("CI")) FAIL() << "PostgreSQL is needed on CI: " << (why);   \
            GTEST_SKIP() << "no PostgreSQL here: " << (why);                            \
        }                                                                               \
    } while (0)

// Opens a store of the kind a test is run on.
struct StoreMaker {
    // Both the key maker() looks up and the parameter in the INSTANTIATE lists at the end of the
    // contract tests, so a rename has to be made in both places.
    std::string name;
    // Picks the opener and the prefix to cut when `tuning` is set, and is what the opened store
    // must answer from kind().
    std::string kind;
    std::optional<StoreTuning> tuning;  // when the store is not opened as the board opens it
    // A URL for a fresh database of this kind, "" (and why) when there can be none; `dir` is
    // the test's own folder.
    std::function<std::string(const TempDir& dir, std::string* why)> url;
};

// Nothing in the fixture creates the "db" folder, so opening the store has to make it.
std::string sqlite_file(const TempDir& dir, std::string*) {
    return "sqlite:" + (dir.path / "db" / "board.db").string();
}
// SQLite keeps such a database in memory alone: it ends with its connection, so the tests that
// reopen a store use a file instead.
std::string sqlite_memory(const TempDir&, std::string*) { return "sqlite::memory:"; }
std::string pg_fresh(const TempDir&, std::string* why) { return pg_database(why); }

const std::vector<StoreMaker>& makers() {
    // Built on the first call and kept until the program ends, so the references maker() hands out
    // stay valid.
    static const std::vector<StoreMaker> list = {
        {"sqlite_file", "sqlite", {}, sqlite_file},
        {"sqlite_memory", "sqlite", {}, sqlite_memory},
        {"postgresql", "postgresql", {}, pg_fresh},
        // The bests of a period read down the table however few runs it holds (the test's
        // periods hold too few for that otherwise) ...
        {"sqlite_period_down", "sqlite", StoreTuning{0, 0}, sqlite_memory},
        {"postgresql_period_down", "postgresql", StoreTuning{0, 0}, pg_fresh},
        // ... one line, then two, four...
        {"postgresql_short_stretches", "postgresql", StoreTuning{0, 1}, pg_fresh},
    };
    return list;
}

const StoreMaker& maker(const std::string& name) {
    for (const StoreMaker& m : makers())
        if (m.name == name) return m;
    // A name in an INSTANTIATE list that has no entry above ends here, and the test fails with
    // that name instead of running on some other store.
    throw std::logic_error("no store named " + name);
}

// Runs each contract test on a store of its own, whose kind is the test's parameter, a
// StoreMaker's name. The body of a test runs only when SetUp neither failed nor skipped, so bodies
// may use store() without checking it. Times are plain numbers passed in by the tests; no clock is
// read, which is what lets them probe the exact second a ticket or a lease ends.
class StoreContract : public testing::TestWithParam<std::string> {
protected:
    void SetUp() override {
        std::string why;
        url_ = maker(GetParam()).url(dir_, &why);
        // Both FAIL and GTEST_SKIP return from SetUp here, leaving store_ null; a derived SetUp
        // has to look at store_ before going on.
        NEED_URL(url_, why);
        std::string error;
        const StoreMaker& m = maker(GetParam());
        // Without tuning, open_store gets the whole URL and chooses the store from it. The tuned
        // openers take only what follows the scheme: "sqlite::memory:" is cut after its first
        // seven characters and leaves ":memory:".
        if (!m.tuning) store_ = open_store(url_, &error);
        else if (m.kind == "sqlite") store_ = open_sqlite_store(url_.substr(std::strlen("sqlite:")), &error, *m.tuning);
        else store_ = open_pg_store(url_.substr(std::strlen("postgresql:")), &error, *m.tuning);
        ASSERT_TRUE(store_) << error;
    }

    Store& store() { return *store_; }

    // The key's hash is made from the name ("ACE" gives "hash-of-ACE"), so a test can look the
    // player up by key later. Hashes are unique, so one test cannot add the same name twice
    // through this helper.
    Id player(const std::string& name) { return store().add_player(name, "hash-of-" + name, 100); }

    // A run queued on a fresh ticket of `who`.
    Id queue(Id who, const std::string& record = "record", uint64_t seed = 7) {
        // Issued at 100, running out at 1000000, with up to 1000 unused tickets allowed: neither
        // the expiry nor the count gets in the way of tests about something else.
        auto t = store().add_ticket(who, seed, 100, 1000000, 1000);
        EXPECT_TRUE(t);
        if (!t) return 0;
        Submitted s = store().submit_run(who, t->id, record, 200);
        // EXPECT rather than ASSERT, because ASSERT returns without a value and can only stand in
        // a void function. A refused run is still reported, and its id, 0, goes back to the
        // caller.
        EXPECT_EQ(s.refusal, Refusal::none);
        return s.run;
    }

    // Derives the other fields from the score and ship so that tests can tell them apart:
    // accepted(1234.5, 4) has ronda 12.345 and loadout {"ship":4}.
    static Decision accepted(double score, int ship) {
        Decision d;
        d.accepted = true;
        d.score = score;
        d.ronda = score / 100;
        d.ship = ship;
        d.loadout = R"({"ship":)" + std::to_string(ship) + "}";
        return d;
    }

    // Claims every queued run (oldest first), so that each can be decided in any order.
    std::vector<Id> claim_all(const std::string& worker, int64_t now = 300) {
        // The loop ends because a claimed run is held until now + 600 and every claim is made at
        // the same `now`: with 300 the leases last to 900, so no run comes back twice. The ids are
        // in the order of claiming, which some tests compare.
        std::vector<Id> runs;
        while (auto job = store().claim_job(worker, now, now + 600)) runs.push_back(job->run);
        return runs;
    }

    // Declared before store_ and so destroyed after it: the store closes its files while their
    // folder is still there.
    TempDir dir_{"zentrix_store_"};
    std::string url_;
    std::unique_ptr<Store> store_;
};

std::vector<Id> runs_of(const std::vector<ScoreRow>& rows) {
    std::vector<Id> ids;
    for (const ScoreRow& r : rows) ids.push_back(r.run);
    return ids;
}

std::vector<int64_t> ranks_of(const std::vector<ScoreRow>& rows) {
    std::vector<int64_t> ranks;
    for (const ScoreRow& r : rows) ranks.push_back(r.rank);
    return ranks;
}

}  // namespace

TEST_P(StoreContract, PlayersAreFoundByTheirKeysHash) {
    const Id ace = store().add_player("ACE", "h-ace", 100);
    const Id bob = store().add_player("BOB 2", "h-bob", 100);
    EXPECT_NE(ace, bob);
    auto found = store().player_by_key("h-bob");
    ASSERT_TRUE(found);
    EXPECT_EQ(found->id, bob);
    EXPECT_EQ(found->name, "BOB 2");
    EXPECT_FALSE(store().player_by_key("h-nobody"));
    // The refused insert must leave the first owner of the hash as it was, which the next line
    // reads back.
    EXPECT_THROW(store().add_player("COPY", "h-ace", 100), std::exception) << "a key's hash is unique";
    EXPECT_EQ(store().player_by_key("h-ace")->name, "ACE");
}

TEST_P(StoreContract, DeletingAPlayerTakesTheirTicketsRunsAndLines) {
    // ACE ends up with one run in each state (accepted, rejected, queued) and an unused ticket, so
    // the deletion has something to remove of every kind. BOB's single run shows that nothing of
    // another player goes with them.
    const Id ace = player("ACE"), bob = player("BOB");
    const Id ace_accepted = queue(ace), ace_rejected = queue(ace), bob_run = queue(bob);
    for (Id run : claim_all("w")) {
        // ACE's accepted run scores 90 and BOB's 50, so BOB stands second until ACE is deleted and
        // first afterwards. A default Decision is a rejection.
        Decision d = run == ace_rejected ? Decision{} : accepted(run == bob_run ? 50 : 90, 1);
        d.reason = "digest";
        ASSERT_TRUE(store().finish_job(run, "w", d, 400));
    }
    // Queued only after claim_all, so this run stays unclaimed and is the one that queued() counts
    // below.
    const Id ace_queued = queue(ace);
    auto spare = store().add_ticket(ace, 9, 100, 1000000, 1000);
    ASSERT_TRUE(spare);
    ASSERT_EQ(store().queued(), 1);

    EXPECT_TRUE(store().delete_player(ace));

    EXPECT_FALSE(store().player_by_key("hash-of-ACE"));
    for (Id run : {ace_accepted, ace_rejected, ace_queued}) {
        EXPECT_FALSE(store().run(run)) << run;
        EXPECT_FALSE(store().run_record(run)) << run;
    }
    // The answer is no_ticket, the one given for an id that never existed: the ticket's row is
    // gone, not merely marked.
    EXPECT_EQ(store().submit_run(ace, spare->id, "r", 300).refusal, Refusal::no_ticket);
    EXPECT_EQ(store().queued(), 0);
    // Asked at 10000, long after every lease taken above ended at 900, so a leftover run could not
    // hide behind its lease.
    EXPECT_FALSE(store().claim_job("w", 10000, 20000));
    EXPECT_EQ(runs_of(store().scores({})), std::vector<Id>{bob_run});
    ScoreQuery best;
    best.best = true;
    EXPECT_EQ(runs_of(store().scores(best)), std::vector<Id>{bob_run});
    EXPECT_TRUE(store().around(ace, 5).empty());
    EXPECT_EQ(store().run(bob_run)->rank, 1) << "the lines below move up";
    EXPECT_EQ(store().player_by_key("hash-of-BOB")->id, bob);

    // Deleting is not repeatable: with no such player left the answer is false, without an
    // exception.
    EXPECT_FALSE(store().delete_player(ace));
}

TEST_P(StoreContract, APlayerHoldsAFewUnusedTicketsAtMost) {
    const Id ace = player("ACE");
    EXPECT_FALSE(store().add_ticket(ace + 100, 1, 100, 200, 3)) << "no such player";
    std::vector<Ticket> held;
    for (int i = 0; i < 3; ++i) {
        // The three tickets expire at 200, 201 and 202, so that later one of them can run out
        // while the next is still good.
        auto t = store().add_ticket(ace, 10 + i, 100, 200 + i, 3);
        ASSERT_TRUE(t) << i;
        EXPECT_EQ(t->player, ace);
        EXPECT_EQ(t->seed, uint64_t(10 + i));
        EXPECT_EQ(t->expires, 200 + i);
        held.push_back(*t);
    }
    // At 100 all three are unused and unexpired, which is the most allowed, so the answer is empty
    // rather than an exception.
    EXPECT_FALSE(store().add_ticket(ace, 20, 100, 300, 3));
    EXPECT_TRUE(store().add_ticket(player("BOB"), 20, 100, 300, 3)) << "another player's count is theirs";

    // Using one frees a place.
    ASSERT_EQ(store().submit_run(ace, held[0].id, "r", 150).refusal, Refusal::none);
    // With held[0] used, held[1] and held[2] count as two, and this one fills the third place
    // again. At 200 the held ones expire at 201, 202 and 300, still three; at 201 held[1] no
    // longer counts and a place is free.
    auto fourth = store().add_ticket(ace, 21, 150, 300, 3);
    ASSERT_TRUE(fourth);
    EXPECT_FALSE(store().add_ticket(ace, 22, 150, 300, 3));
    // So does one running out: held[1] expires at 201, and is not unexpired at 201.
    EXPECT_FALSE(store().add_ticket(ace, 22, 200, 300, 3));
    EXPECT_TRUE(store().add_ticket(ace, 22, 201, 300, 3));
}

TEST_P(StoreContract, SubmittingARunIsRefusedUnlessTheTicketIsTheSubmittersUnusedAndUnexpired) {
    const Id ace = player("ACE"), bob = player("BOB");
    // Every ticket here is issued at 100 and expires at 1000; the cases below differ in who
    // submits, when, and whether the ticket was used before.
    auto ticket = [&](Id who) { return store().add_ticket(who, 5, 100, 1000, 1000)->id; };
    const Id used = ticket(ace);
    ASSERT_EQ(store().submit_run(ace, used, "first", 500).refusal, Refusal::none);
    struct Case {
        const char* what;
        Id player, ticket;
        int64_t now;
        Refusal refusal;
    };
    // The rows fix the order of the checks as well as the answers: BOB with ACE's used ticket
    // hears not_yours, not used, so he learns nothing of its state. A ticket is good only while
    // now < expires: with expiry 1000, 999 is taken and 1000 is refused.
    const Case cases[] = {
        {"no such ticket", ace, used + 1000, 500, Refusal::no_ticket},
        {"another's ticket", bob, ticket(ace), 500, Refusal::not_yours},
        {"another's used ticket", bob, used, 500, Refusal::not_yours},
        {"a used ticket", ace, used, 500, Refusal::used},
        {"an expired ticket", ace, ticket(ace), 1001, Refusal::expired},
        {"a ticket expiring now", ace, ticket(ace), 1000, Refusal::expired},
        {"a ticket of the last second", ace, ticket(ace), 999, Refusal::none},
    };
    // Starts at 1 for the run stored on `used` above. Only the last case adds to it, so the count
    // must stay 1 through the six refusals and then be 2.
    int64_t runs = 1;
    for (const Case& c : cases) {
        Submitted s = store().submit_run(c.player, c.ticket, std::string("run: ") + c.what, c.now);
        EXPECT_EQ(s.refusal, c.refusal) << c.what;
        if (c.refusal == Refusal::none) {
            ++runs;
            EXPECT_NE(s.run, 0) << c.what;
            // The second try comes from the same player at the same second, so only the mark left
            // by the first can refuse it. The count checked below also shows that this try stored
            // nothing.
            EXPECT_EQ(store().submit_run(c.player, c.ticket, "again", c.now).refusal, Refusal::used)
                << c.what << ": the ticket is marked used";
        } else {
            EXPECT_EQ(s.run, 0) << c.what;
        }
        EXPECT_EQ(store().queued(), runs) << c.what << ": a refused run is not stored";
    }
}

TEST_P(StoreContract, ARunIsStoredQueuedWithItsRecordWhole) {
    const Id ace = player("ACE");
    // The record is treated as bytes, not text: it passes 60000 bytes and holds tabs, control
    // bytes and 0xff, which is never valid in UTF-8. A text column or a conversion on the way
    // would change or refuse it.
    std::string record = "zentrix record\n";
    while (record.size() < 60000) record += "frame " + std::to_string(record.size()) + " \t\x01\xff\n";
    // The length is given because a string built from the literal alone would stop at its leading
    // zero byte. A store that measured the record as a C string would lose this tail.
    record += std::string("\0tail", 5);
    // Larger than the greatest signed 64-bit number, which is the widest integer type of both
    // databases, so the seed must come back with the same bits even if it is stored as a negative
    // number.
    const uint64_t seed = 0xfedcba9876543210ull;  // the top bit set
    const Id run = queue(ace, record, seed);
    auto info = store().run(run);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->id, run);
    EXPECT_EQ(info->player, ace);
    EXPECT_EQ(info->status, "queued");
    EXPECT_EQ(info->submitted, 200);
    // Rank 0 means no place in the table; real ranks start at 1.
    EXPECT_EQ(info->rank, 0);
    EXPECT_EQ(store().run_record(run), record);
    EXPECT_FALSE(store().run(run + 1));
    EXPECT_FALSE(store().run_record(run + 1));

    auto job = store().claim_job("w", 300, 900);
    ASSERT_TRUE(job);
    EXPECT_EQ(job->run, run);
    EXPECT_EQ(job->player, ace);
    EXPECT_EQ(job->seed, seed);
    EXPECT_EQ(job->record, record);
}

TEST_P(StoreContract, AVerdictIsKeptWithTheRun) {
    const Id ace = player("ACE");
    const Id good = queue(ace), bad = queue(ace), waiting = queue(ace);
    EXPECT_EQ(store().queued(), 3);
    auto first = store().claim_job("w", 300, 900);
    auto second = store().claim_job("w", 300, 900);
    ASSERT_TRUE(first && second);
    // All three runs were submitted at 200, so the time alone cannot order them: runs of the same
    // second are handed out in the order they were submitted.
    EXPECT_EQ(first->run, good) << "the oldest first";
    EXPECT_EQ(second->run, bad);
    ASSERT_TRUE(store().finish_job(good, "w", accepted(1234.5, 4), 400));
    Decision no;
    no.reason = "digest 3 differs";
    ASSERT_TRUE(store().finish_job(bad, "w", no, 410));
    EXPECT_EQ(store().queued(), 1);

    auto g = store().run(good);
    ASSERT_TRUE(g);
    EXPECT_EQ(g->status, "accepted");
    // Compared exactly, so scores must be kept as 8-byte floating point with no rounding. The
    // ronda can be exact too: 1234.5 / 100 gives the same double as the literal 12.345.
    EXPECT_EQ(g->score, 1234.5);
    EXPECT_EQ(g->ronda, 12.345);
    EXPECT_EQ(g->ship, 4);
    EXPECT_EQ(g->loadout, R"({"ship":4})");
    EXPECT_EQ(g->rank, 1);
    auto b = store().run(bad);
    ASSERT_TRUE(b);
    EXPECT_EQ(b->status, "rejected");
    EXPECT_EQ(b->reason, "digest 3 differs");
    EXPECT_EQ(b->rank, 0);
    EXPECT_EQ(store().run(waiting)->status, "queued");

    // finish_job answers false, without throwing, in each of these cases: the run is decided
    // already, nobody has claimed it, or it does not exist. The reads in between show that a
    // refused verdict changes nothing.
    EXPECT_FALSE(store().finish_job(good, "w", accepted(9999, 4), 500)) << "a decided run stays decided";
    EXPECT_EQ(store().run(good)->score, 1234.5);
    EXPECT_FALSE(store().finish_job(waiting, "w", accepted(9999, 4), 500)) << "nobody holds it";
    EXPECT_FALSE(store().finish_job(waiting + 100, "w", accepted(9999, 4), 500));
    EXPECT_EQ(store().run(waiting)->status, "queued");
}

TEST_P(StoreContract, ALeaseThatRanOutGoesToAnotherAndTheOldHoldersVerdictIsRefused) {
    const Id ace = player("ACE");
    const Id run = queue(ace);
    // The lease is held up to and including its last second: at 1600 it still blocks w2, and at
    // 1601 it does not. A ticket differs, being expired already in the second it names.
    ASSERT_TRUE(store().claim_job("w1", 1000, 1600));
    EXPECT_FALSE(store().claim_job("w2", 1300, 1900)) << "held";
    EXPECT_FALSE(store().claim_job("w2", 1600, 2200)) << "held until 1600";
    auto taken = store().claim_job("w2", 1601, 2200);
    ASSERT_TRUE(taken);
    EXPECT_EQ(taken->run, run);
    // What counts is who holds the run now. w1's verdict is refused because w2 took the run over,
    // and the run stays queued for w2 to decide.
    EXPECT_FALSE(store().finish_job(run, "w1", accepted(10, 1), 1700));
    EXPECT_EQ(store().run(run)->status, "queued");
    EXPECT_TRUE(store().finish_job(run, "w2", accepted(20, 1), 1700));
    EXPECT_EQ(store().run(run)->score, 20);
    EXPECT_EQ(store().queued(), 0);
}

TEST_P(StoreContract, ReleasingAllJobsLetsEveryHeldRunBeTakenAgain) {
    const Id ace = player("ACE");
    const Id a = queue(ace), b = queue(ace);
    EXPECT_EQ(claim_all("old", 1000), (std::vector<Id>{a, b}));
    // The leases last to 1600, so at 1000 only the release below can make the runs available. The
    // same second is used before and after it, so time plays no part.
    EXPECT_FALSE(store().claim_job("new", 1000, 2000));
    store().release_all_jobs();
    EXPECT_EQ(store().queued(), 2);
    EXPECT_EQ(claim_all("new", 1000), (std::vector<Id>{a, b}));
    // Releasing also takes the run from its old holder: after "new" has claimed it, a verdict that
    // "old" was still working on no longer counts.
    EXPECT_FALSE(store().finish_job(a, "old", accepted(1, 1), 1100));
    EXPECT_TRUE(store().finish_job(a, "new", accepted(1, 1), 1100));
}

TEST_P(StoreContract, EachQueuedRunGoesToExactlyOneOfManyClaimingAtOnce) {
    const Id ace = player("ACE");
    // More runs than threads, so that the workers keep meeting at the head of the queue. Every
    // claim is made at 1000 with a lease to 5000, so no run can be claimed a second time because
    // its lease ended.
    constexpr int kRuns = 60, kThreads = 8;
    std::set<Id> queued;
    for (int i = 0; i < kRuns; ++i) queued.insert(queue(ace));
    std::vector<std::vector<Id>> claimed(kThreads);
    std::vector<std::thread> threads;
    std::atomic<int> faults{0};
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            const std::string me = "worker-" + std::to_string(t);
            try {
                while (auto job = store().claim_job(me, 1000, 5000)) {
                    // Each thread appends to its own vector, so no lock is needed; only the fault
                    // count is shared, and it is atomic.
                    claimed[t].push_back(job->run);
                    if (!store().finish_job(job->run, me, accepted(double(job->run), 1), 1001)) ++faults;
                }
            } catch (const std::exception&) {
                // An exception leaving a thread's function would end the whole test program, so it
                // is counted and reported after the join.
                ++faults;
            }
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(faults, 0);
    // A multiset keeps duplicates: a run claimed twice would make the size 61 instead of 60. The
    // comparison as a set then shows that each queued run was claimed.
    std::multiset<Id> all;
    for (auto& c : claimed) all.insert(c.begin(), c.end());
    EXPECT_EQ(all.size(), size_t(kRuns)) << "no run claimed twice";
    EXPECT_EQ(std::set<Id>(all.begin(), all.end()), queued);
    EXPECT_EQ(store().queued(), 0);
}

TEST_P(StoreContract, ManyThreadsSubmitAndReadAtOnce) {
    constexpr int kThreads = 6, kEach = 15;
    std::vector<Id> players;
    for (int t = 0; t < kThreads; ++t) players.push_back(player("P" + std::to_string(t) + "X"));
    std::vector<std::vector<Id>> runs(kThreads);
    std::atomic<int> faults{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            try {
                for (int i = 0; i < kEach; ++i) {
                    // At most two unused tickets is enough, since each thread has a player of its
                    // own and uses a ticket before asking for the next. A refusal here would mean
                    // that used tickets, or other players' tickets, were counted.
                    auto ticket = store().add_ticket(players[t], uint64_t(i), 100, 1000, 2);
                    if (!ticket) {
                        ++faults;
                        continue;
                    }
                    const std::string record = "run " + std::to_string(t) + "/" + std::to_string(i);
                    Submitted s = store().submit_run(players[t], ticket->id, record, 200);
                    if (s.refusal != Refusal::none) ++faults;
                    runs[t].push_back(s.run);
                    // Read back at once on the same thread: a run must be visible as soon as
                    // submit_run has returned, whichever connection serves the read.
                    if (store().run_record(s.run) != record) ++faults;
                    if (!store().healthy()) ++faults;
                    // The lines are not looked at; the call is there to read the table while the
                    // other threads write, and an exception from it counts as a fault.
                    store().scores({});
                }
            } catch (const std::exception&) {
                ++faults;
            }
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(faults, 0);
    std::set<Id> all;
    for (auto& r : runs) all.insert(r.begin(), r.end());
    EXPECT_EQ(all.size(), size_t(kThreads * kEach));
    EXPECT_EQ(store().queued(), kThreads * kEach);
}

TEST_P(StoreContract, ManyAskingAtOnceGetNoMoreTicketsThanTheMost) {
    const Id ace = player("ACE");
    constexpr int kThreads = 8, kMost = 3;
    std::atomic<int> given{0}, faults{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            try {
                // Counting the tickets held and adding one must be a single step in the store. If
                // two threads could both count 2 before either added, a fourth ticket would be
                // given where the most is 3.
                if (store().add_ticket(ace, uint64_t(t), 100, 1000, kMost)) ++given;
            } catch (const std::exception&) {
                ++faults;
            }
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(faults, 0);
    EXPECT_EQ(given, kMost);
}

TEST_P(StoreContract, ATicketServesOneRunHoweverManySubmitItAtOnce) {
    const Id ace = player("ACE");
    constexpr int kThreads = 8, kTickets = 20;
    std::vector<Id> tickets;
    for (int i = 0; i < kTickets; ++i) tickets.push_back(store().add_ticket(ace, 1, 100, 1000, kTickets)->id);
    std::atomic<int> taken{0}, used{0}, faults{0}, ready{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&] {
            // Threads take time to start, and the first could be through all its tickets before
            // the last begins. Each one waits until all eight are ready, so that they do meet on
            // the same tickets.
            ++ready;
            while (ready < kThreads) std::this_thread::yield();  // all at once
            for (Id ticket : tickets) {
                try {
                    const Refusal r = store().submit_run(ace, ticket, "run", 200).refusal;
                    if (r == Refusal::none) ++taken;
                    else if (r == Refusal::used) ++used;
                } catch (const std::exception&) {
                    ++faults;
                }
            }
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(faults, 0);
    EXPECT_EQ(taken, kTickets);
    // Every thread tries every ticket, 8 × 20 = 160 tries: 20 are taken and the other 140 must
    // hear `used`, not some other refusal or an error from a clash in the database.
    EXPECT_EQ(used, (kThreads - 1) * kTickets);
    EXPECT_EQ(store().queued(), kTickets);
}

// The table's fixture: three players' runs, with ties, on two ships, accepted at three times,
// decided last first (so that a later run of a player is seen before an earlier one).
class TableContract : public StoreContract {
protected:
    void SetUp() override {
        StoreContract::SetUp();
        // A skip or a failure in the base SetUp returns only from that function, so this one would
        // otherwise go on with a null store.
        if (!store_) return;
        ace_ = player("ACE");
        bob_ = player("BOB");
        cat_ = player("CAT");
        nobody_ = player("NOBODY");
        struct Planned {
            Id who;
            double score;
            int ship;
            int64_t at;
        };
        const Planned plan[] = {
            {ace_, 500, 1, 1000},  // r0
            {bob_, 700, 2, 1000},  // r1
            {ace_, 700, 1, 2000},  // r2: ties r1, later
            {cat_, 700, 2, 3000},  // r3
            {bob_, 900, 1, 3000},  // r4
            {cat_, 700, 2, 3000},  // r5: ties r3, later: cat's best stays r3
            {ace_, 100, 2, 3000},  // r6
            {bob_, 0, 0, 3000},    // r7: rejected
            {nobody_, 0, 0, 0},    // r8: queued
        };
        // Submitted in the order of the plan, so r_[i] is the run called r<i> in the cases, and a
        // lower index is an earlier run.
        for (const Planned& s : plan) r_.push_back(queue(s.who));
        // Claims r8 as well, although it is never decided, so the table tests also have a run that
        // is held and still queued.
        std::vector<Id> claimed = claim_all("w");
        ASSERT_EQ(claimed.size(), std::size(plan));
        // Starts at 7, leaving r8 without a verdict. Going backwards decides r5 before r3 in the
        // same second, yet r3 must stand above it, so the order of the verdicts must not decide a
        // tie.
        for (int i = 7; i >= 0; --i) {
            Decision d = i == 7 ? Decision{} : accepted(plan[i].score, plan[i].ship);
            // The leases ended at 900 and these verdicts come between 1000 and 3000. They count
            // because nobody else has claimed the runs since: a lease running out only lets others
            // take a run.
            ASSERT_TRUE(store().finish_job(r_[i], "w", d, plan[i].at));
        }
    }

    std::vector<Id> lines(std::initializer_list<int> indices) {
        std::vector<Id> ids;
        for (int i : indices) ids.push_back(r_[i]);
        return ids;
    }

    Id ace_ = 0, bob_ = 0, cat_ = 0, nobody_ = 0;
    std::vector<Id> r_;
};

TEST_P(TableContract, LinesComeBestFirstTheEarlierRunFirstOnATie) {
    struct Case {
        const char* what;
        ScoreQuery q;
        std::vector<int> runs;
        int64_t first_rank;
    };
    auto query = [](int limit, int64_t offset, int64_t since, int ship, bool best) {
        ScoreQuery q;
        q.limit = limit;
        q.offset = offset;
        q.since = since;
        q.ship = ship;
        q.best = best;
        return q;
    };
    // The whole table reads r4 (900), then r1, r2, r3, r5 (700 each), r0 (500), r6 (100). Filters
    // come first and ranks count what is left, so r5 is second on ship 2 since 3000. `since`
    // includes its own second. The best is picked within the filters: ACE's is r2 (700) overall,
    // but since 3000 only r6 (100) remains for them.
    const Case cases[] = {
        {"all", query(10, 0, 0, 0, false), {4, 1, 2, 3, 5, 0, 6}, 1},
        {"a page", query(3, 2, 0, 0, false), {2, 3, 5}, 3},
        {"past the end", query(3, 7, 0, 0, false), {}, 8},
        {"no lines asked", query(0, 0, 0, 0, false), {}, 1},
        {"since 2000", query(10, 0, 2000, 0, false), {4, 2, 3, 5, 6}, 1},
        {"since after all", query(10, 0, 3001, 0, false), {}, 1},
        {"ship 1", query(10, 0, 0, 1, false), {4, 2, 0}, 1},
        {"ship 2", query(10, 0, 0, 2, false), {1, 3, 5, 6}, 1},
        {"ship 2 since 3000", query(10, 0, 3000, 2, false), {3, 5, 6}, 1},
        {"ship 2 since 3000, second", query(1, 1, 3000, 2, false), {5}, 2},
        {"no such ship", query(10, 0, 0, 7, false), {}, 1},
        {"best", query(10, 0, 0, 0, true), {4, 2, 3}, 1},
        {"best, second", query(1, 1, 0, 0, true), {2}, 2},
        {"best since the first", query(10, 0, 1000, 0, true), {4, 2, 3}, 1},
        {"best since 3000", query(10, 0, 3000, 0, true), {4, 3, 6}, 1},
        {"best since 3000, a page", query(2, 1, 3000, 0, true), {3, 6}, 2},
        {"best on ship 2", query(10, 0, 0, 2, true), {1, 3, 6}, 1},
        {"best on ship 1", query(10, 0, 0, 1, true), {4, 2}, 1},
        {"best on ship 2 since the first", query(10, 0, 1000, 2, true), {1, 3, 6}, 1},
        {"best on ship 2 since 3000", query(10, 0, 3000, 2, true), {3, 6}, 1},
    };
    for (const Case& c : cases) {
        std::vector<Id> want;
        std::vector<int64_t> ranks;
        for (int i : c.runs) {
            want.push_back(r_[i]);
            // The size is read before the push, so the ranks run on from first_rank: the page of
            // three from offset 2 expects 3, 4, 5. A case without lines expects no ranks, and its
            // first_rank goes unused.
            ranks.push_back(c.first_rank + int64_t(ranks.size()));
        }
        auto rows = store().scores(c.q);
        EXPECT_EQ(runs_of(rows), want) << c.what;
        EXPECT_EQ(ranks_of(rows), ranks) << c.what;
    }
}

TEST_P(TableContract, ALineTellsTheRunItCameFrom) {
    ScoreQuery q;
    q.limit = 1;
    q.offset = 1;
    auto rows = store().scores(q);
    ASSERT_EQ(rows.size(), 1u);
    const ScoreRow& line = rows[0];
    EXPECT_EQ(line.run, r_[1]);
    EXPECT_EQ(line.rank, 2);
    EXPECT_EQ(line.name, "BOB");
    EXPECT_EQ(line.player, bob_);
    EXPECT_EQ(line.score, 700);
    EXPECT_EQ(line.ronda, 7);
    EXPECT_EQ(line.ship, 2);
    // The time of the verdict, not the 200 at which the run was submitted; it is also the time
    // that `since` filters on.
    EXPECT_EQ(line.at, 1000);
    EXPECT_EQ(line.loadout, R"({"ship":2})");
}

TEST_P(TableContract, ARunsRankIsItsPlaceInTheWholeTable) {
    // Indexed by run, not by place: r0 is sixth and r4 first. Every accepted run has a rank, not
    // just a player's best, and the last two zeros are the rejected and the queued run.
    const int64_t ranks[] = {6, 2, 3, 4, 1, 5, 7, 0, 0};
    for (size_t i = 0; i < r_.size(); ++i) EXPECT_EQ(store().run(r_[i])->rank, ranks[i]) << "r" << i;
}

TEST_P(TableContract, AroundAPlayersBestAreTheLinesAboveAndBelowIt) {
    struct Case {
        const char* what;
        Id* player;
        int radius;
        std::vector<int> runs;
        int64_t first_rank;
    };
    // The centre is the player's best line, and the radius counts lines, not players. ACE's best,
    // r2, is third, so a radius of 1 gives places 2 to 4. CAT's is r3 at place 4, not the equal
    // r5, so 2 gives places 2 to 6. At the top the missing lines are not made up from below: BOB
    // gets three lines, not five.
    const Case cases[] = {
        {"ace's best, one each side", &ace_, 1, {1, 2, 3}, 2},
        {"ace's best alone", &ace_, 0, {2}, 3},
        {"bob at the top", &bob_, 2, {4, 1, 2}, 1},
        {"cat's best among ties, all", &cat_, 10, {4, 1, 2, 3, 5, 0, 6}, 1},
        {"cat's best, two each side", &cat_, 2, {1, 2, 3, 5, 0}, 2},
        {"no accepted run", &nobody_, 3, {}, 0},
    };
    for (const Case& c : cases) {
        std::vector<Id> want;
        std::vector<int64_t> ranks;
        for (int i : c.runs) {
            want.push_back(r_[i]);
            ranks.push_back(c.first_rank + int64_t(ranks.size()));
        }
        auto rows = store().around(*c.player, c.radius);
        EXPECT_EQ(runs_of(rows), want) << c.what;
        EXPECT_EQ(ranks_of(rows), ranks) << c.what;
    }
    EXPECT_TRUE(store().around(nobody_ + 100, 3).empty()) << "no such player";
}

TEST_P(TableContract, HealthyAndQueued) {
    EXPECT_TRUE(store().healthy());
    // This is r8, which SetUp claimed but never decided: a run that a verifier holds still counts
    // as queued.
    EXPECT_EQ(store().queued(), 1);
    EXPECT_EQ(store().kind(), maker(GetParam()).kind);
}

// The parameter's name becomes the end of the test's name, where googletest allows only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Stores, StoreContract, testing::Values("sqlite_file", "sqlite_memory", "postgresql"),
                         [](const auto& info) { return info.param; });
// The tests written for StoreContract do not run again under this fixture although it derives from
// it. The tuned stores appear only here, since their settings concern how the table is read.
INSTANTIATE_TEST_SUITE_P(Stores, TableContract,
                         testing::Values("sqlite_file", "sqlite_memory", "postgresql", "sqlite_period_down",
                                         "postgresql_period_down", "postgresql_short_stretches"),
                         [](const auto& info) { return info.param; });

// ---- SQLite's file ----

namespace {

std::string sqlite_url(const TempDir& dir) { return "sqlite:" + (dir.path / "nested" / "board.db").string(); }

// A failed opening is reported with its reason, but null is still returned, so callers assert on
// the result before they use it.
std::unique_ptr<Store> open_or_fail(const std::string& url) {
    std::string error;
    auto store = open_store(url, &error);
    EXPECT_TRUE(store) << error;
    return store;
}

}  // namespace

TEST(SqliteStore, ReopenedItHasLostNothing) {
    TempDir dir("zentrix_store_");
    const std::string url = sqlite_url(dir);
    // Set inside the block below and used after it, once the first store is closed and a second
    // one has opened the same file.
    Id ace, accepted_run, queued_run, spare;
    {
        auto store = open_or_fail(url);
        ASSERT_TRUE(store);
        ace = store->add_player("ACE", "h", 100);
        auto t1 = store->add_ticket(ace, 0x8000000000000001ull, 100, 5000, 5);
        auto t2 = store->add_ticket(ace, 2, 100, 5000, 5);
        spare = store->add_ticket(ace, 3, 100, 5000, 5)->id;
        accepted_run = store->submit_run(ace, t1->id, "first record", 200).run;
        queued_run = store->submit_run(ace, t2->id, "second record", 200).run;
        auto job = store->claim_job("w", 300, 900);
        ASSERT_TRUE(job);
        Decision d;
        d.accepted = true;
        d.score = 4242;
        d.ship = 3;
        ASSERT_TRUE(store->finish_job(job->run, "w", d, 400));
        // Claims the second run and leaves it undecided, so the file is closed with a lease on it
        // that lasts to 900.
        ASSERT_TRUE(store->claim_job("w", 300, 900)) << "held when the server stops";
    }
    auto store = open_or_fail(url);
    ASSERT_TRUE(store);
    EXPECT_EQ(store->player_by_key("h")->id, ace);
    EXPECT_EQ(store->run(accepted_run)->score, 4242);
    EXPECT_EQ(store->run_record(accepted_run), "first record");
    EXPECT_EQ(store->run_record(queued_run), "second record");
    EXPECT_EQ(runs_of(store->scores({})), std::vector<Id>{accepted_run});
    ScoreQuery best;
    best.best = true;
    EXPECT_EQ(runs_of(store->scores(best)), std::vector<Id>{accepted_run});
    EXPECT_EQ(store->queued(), 1);
    // With a most of 1, this is refused only if the unused spare ticket came back from the file.
    EXPECT_FALSE(store->add_ticket(ace, 4, 300, 5000, 1)) << "the spare ticket is still held";
    EXPECT_EQ(store->submit_run(ace, spare, "third", 300).refusal, Refusal::none);
    // The lease left behind still covers 300, so the run can be claimed at that time only after
    // the release. The third run is waiting by then too, and the older one must come first.
    store->release_all_jobs();
    auto job = store->claim_job("w2", 300, 900);
    ASSERT_TRUE(job);
    EXPECT_EQ(job->run, queued_run);
    EXPECT_EQ(job->seed, 2u);
}

TEST(SqliteStore, WritesThroughToTheDiskInWalMode) {
    TempDir dir("zentrix_store_");
    auto store = open_or_fail(sqlite_url(dir));
    ASSERT_TRUE(store);
    auto settings = sqlite_settings(*store);
    ASSERT_TRUE(settings);
    // In WAL mode FULL syncs the log at each commit; the next level down, NORMAL, may lose the
    // last commits when the power fails.
    EXPECT_EQ(settings->synchronous, 2) << "FULL";
    EXPECT_EQ(settings->journal_mode, "wal");
    // SQLite leaves foreign keys unchecked unless each connection turns them on, so this has to be
    // read from the store's own connection, as does the busy timeout.
    EXPECT_TRUE(settings->foreign_keys);
    EXPECT_GT(settings->busy_timeout_ms, 0);

    // WAL is the file's own: another connection finds it so.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((dir.path / "nested" / "board.db").c_str(), &db), SQLITE_OK);
    sqlite3_stmt* s = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "PRAGMA journal_mode", -1, &s, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(s), SQLITE_ROW);
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)), "wal");
    sqlite3_finalize(s);
    sqlite3_close(db);
}

// A store killed without warning keeps every run it answered for: the child tells each run's id
// once submit_run returned, and is killed mid-stream.
TEST(SqliteStore, AKilledServerLosesNoRunItAnswered) {
    TempDir dir("zentrix_store_");
    const std::string url = sqlite_url(dir);
    Id ace;
    {
        auto store = open_or_fail(url);
        ASSERT_TRUE(store);
        // The store is closed at the end of this block, before the fork: an SQLite connection must
        // not be carried into a child process. Parent and child each open their own.
        ace = store->add_player("ACE", "h", 100);
    }
    int pipe_fds[2];
    ASSERT_EQ(pipe(pipe_fds), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(pipe_fds[0]);
        std::string error;
        auto store = open_store(url, &error);
        // _exit leaves at once, so the child runs none of the test program's exit handlers and
        // does not flush output buffered before the fork. The codes 2 to 5 tell which step failed
        // and show up in the status printed below.
        if (!store) _exit(2);
        for (int i = 0;; ++i) {
            auto t = store->add_ticket(ace, uint64_t(i), 100, 5000, 1000000);
            if (!t) _exit(3);
            Submitted s = store->submit_run(ace, t->id, "record " + std::to_string(i), 200);
            if (s.refusal != Refusal::none) _exit(4);
            // Written only after submit_run has returned, so an id in the pipe stands for a run
            // the store has answered for. A pipe takes so few bytes whole or not at all, so the
            // kill cannot leave half an id.
            if (write(pipe_fds[1], &s.run, sizeof s.run) != sizeof s.run) _exit(5);
        }
    }
    // While the parent kept its own copy of the writing end open, the pipe would never report its
    // end, and the last loop of reads would hang once the child was dead.
    close(pipe_fds[1]);
    std::vector<Id> answered;
    Id run;
    while (answered.size() < 200 && read(pipe_fds[0], &run, sizeof run) == sizeof run) answered.push_back(run);
    kill(child, SIGKILL);
    int status = 0;
    // What the child wrote before it died stays in the pipe, so the reads after this collect the
    // ids beyond the first 200. Those runs were answered too and must be found.
    waitpid(child, &status, 0);
    while (read(pipe_fds[0], &run, sizeof run) == sizeof run) answered.push_back(run);
    close(pipe_fds[0]);
    // The child's loop has no end, so anything but death by signal means that one of its steps
    // failed, and the test would have proved nothing about a kill.
    ASSERT_TRUE(WIFSIGNALED(status)) << "the child stopped by itself: " << status;
    ASSERT_GE(answered.size(), 200u);

    auto store = open_or_fail(url);
    ASSERT_TRUE(store);
    for (size_t i = 0; i < answered.size(); ++i)
        ASSERT_EQ(store->run_record(answered[i]), "record " + std::to_string(i)) << "run " << answered[i];
    // At least, not exactly: the child may have been killed after storing a run and before writing
    // its id.
    EXPECT_GE(store->queued(), int64_t(answered.size()));
}

TEST(SqliteStore, OpeningRefusesWhatItCannotUse) {
    TempDir dir("zentrix_store_");
    std::string error;
    EXPECT_FALSE(open_store("sqlite:", &error));
    EXPECT_NE(error, "");
    error.clear();
    EXPECT_FALSE(open_store("mysql://somewhere", &error));
    // The message has to repeat the URL it was given, so that whoever started the server sees
    // which setting is wrong.
    EXPECT_NE(error.find("mysql://somewhere"), std::string::npos) << error;
    // A folder where the file should be.
    std::filesystem::create_directories(dir.path / "taken");
    error.clear();
    EXPECT_FALSE(open_store("sqlite:" + (dir.path / "taken").string(), &error));
    EXPECT_NE(error, "");
    EXPECT_EQ(error.find('\n'), std::string::npos) << "one line";
}

TEST(SqliteStore, TheDefaultIsAFileInTheUsersDataFolder) {
    TempDir dir("zentrix_store_");
    const char* old = std::getenv("XDG_DATA_HOME");
    // Copied because setenv may change or free the text that getenv pointed to.
    const std::string saved = old ? old : "";
    setenv("XDG_DATA_HOME", (dir.path / "data").c_str(), 1);
    const std::string url = default_store_url();
    // Put back before anything is checked, so a failing assertion cannot leave the changed
    // variable to the tests that follow. The URL already holds the full path and no longer depends
    // on it.
    if (old) setenv("XDG_DATA_HOME", saved.c_str(), 1);
    else unsetenv("XDG_DATA_HOME");
    EXPECT_EQ(url, "sqlite:" + (dir.path / "data" / "zentrix-board" / "board.db").string());
    // Asked before any store is opened: default_store_url itself makes the folder.
    EXPECT_TRUE(std::filesystem::is_directory(dir.path / "data" / "zentrix-board"));
    auto store = open_or_fail(url);
    EXPECT_TRUE(store);
}

// ---- PostgreSQL: many servers on one database ----

namespace {

// Gives each test a database but no store: these tests open several stores on it, or break what an
// open one relies on.
class PgStore : public testing::Test {
protected:
    void SetUp() override {
        std::string why;
        url_ = pg_database(&why);
        NEED_URL(url_, why);
    }
    // Runs text on the test's database outside the store; the first column of the first row.
    std::string admin(const char* sql) {
        // A connection of its own for each call, closed at the end, so it leaves no session behind
        // to be counted in pg_stat_activity. What follows the scheme in the URL is handed to libpq
        // as it stands.
        PGconn* c = PQconnectdb(url_.substr(std::string("postgresql:").size()).c_str());
        EXPECT_EQ(PQstatus(c), CONNECTION_OK) << PQerrorMessage(c);
        PGresult* r = PQexec(c, sql);
        const ExecStatusType s = PQresultStatus(r);
        EXPECT_TRUE(s == PGRES_TUPLES_OK || s == PGRES_COMMAND_OK) << sql << ": " << PQresultErrorMessage(r);
        // Copied into a string before PQclear, which frees the memory that PQgetvalue points into.
        // Values come as text, so a count of none reads "0"; a statement without rows gives an
        // empty string.
        std::string value = s == PGRES_TUPLES_OK && PQntuples(r) > 0 ? PQgetvalue(r, 0, 0) : "";
        PQclear(r);
        PQfinish(c);
        return value;
    }
    std::string url_;
};

}  // namespace

TEST_F(PgStore, ServersStartingAtOnceMakeTheSchemaOnce) {
    constexpr int kServers = 6;
    // Sized before the threads start, so each writes to its own element and neither vector moves
    // under them.
    std::vector<std::unique_ptr<Store>> stores(kServers);
    std::vector<std::string> errors(kServers);
    std::vector<std::thread> threads;
    for (int i = 0; i < kServers; ++i)
        threads.emplace_back([&, i] { stores[i] = open_store(url_, &errors[i]); });
    for (auto& t : threads) t.join();
    for (int i = 0; i < kServers; ++i) ASSERT_TRUE(stores[i]) << errors[i];
    EXPECT_EQ(admin("SELECT value FROM board_meta WHERE key = 'schema_version'"), "1");
    const Id ace = stores[0]->add_player("ACE", "h", 100);
    // Written through the first store and read through the last, so they do share one set of
    // tables.
    EXPECT_EQ(stores[kServers - 1]->player_by_key("h")->id, ace) << "one database";
}

TEST_F(PgStore, ADatabaseOfANewerBoardIsRefused) {
    // Opened only to create the schema, and closed again at the end of the statement; without it
    // there would be no version row to change.
    ASSERT_TRUE(open_or_fail(url_));
    admin("UPDATE board_meta SET value = 99 WHERE key = 'schema_version'");
    std::string error;
    EXPECT_FALSE(open_store(url_, &error));
    EXPECT_NE(error.find("newer"), std::string::npos) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos) << "one line";
}

TEST_F(PgStore, ABrokenConnectionIsMadeAgainOnTheNextCall) {
    auto store = open_or_fail(url_);
    ASSERT_TRUE(store);
    const Id ace = store->add_player("ACE", "h", 100);
    // Several connections in the pool, all of them idle now.
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i) threads.emplace_back([&] { store->scores({}); });
    for (auto& t : threads) t.join();
    // The count must not be zero, or no connection was broken and the checks below would show
    // nothing. pg_terminate_backend only sends a signal and returns, so the loop after it waits,
    // up to about ten seconds, until the sessions are really gone.
    EXPECT_NE(admin("SELECT COUNT(pg_terminate_backend(pid)) FROM pg_stat_activity "
                    "WHERE datname = current_database() AND pid <> pg_backend_pid()"),
              "0");
    // Ended once they are gone (a bound only against a hang).
    for (int i = 0; i < 1000 && admin("SELECT COUNT(*) FROM pg_stat_activity WHERE datname = current_database() "
                                      "AND pid <> pg_backend_pid()") != "0";
         ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // The first call after the break: the store has to notice that its idle connection is dead and
    // make a new one within the call, without an error reaching the caller.
    EXPECT_TRUE(store->healthy());
    EXPECT_EQ(store->player_by_key("h")->id, ace);
    auto ticket = store->add_ticket(ace, 1, 100, 1000, 5);
    ASSERT_TRUE(ticket);
    EXPECT_EQ(store->submit_run(ace, ticket->id, "r", 200).refusal, Refusal::none);
}

TEST_F(PgStore, AnUnreachableDatabaseIsToldInOneLine) {
    std::string error;
    TempDir nowhere("zentrix_store_");
    // libpq takes a host beginning with a slash as the folder of a Unix socket. This one is empty,
    // so connecting fails without any network or waiting.
    EXPECT_FALSE(open_store("postgresql:host=" + nowhere.path.string() + " dbname=none", &error));
    EXPECT_NE(error, "");
    // libpq's own messages end in a line break and may run over several lines, so they cannot be
    // passed on unchanged.
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
}

TEST_F(PgStore, VerifiersOnSeveralServersTakeEachRunOnce) {
    constexpr int kServers = 3, kThreadsEach = 3, kRuns = 45;
    std::vector<std::unique_ptr<Store>> stores;
    for (int i = 0; i < kServers; ++i) {
        stores.push_back(open_or_fail(url_));
        ASSERT_TRUE(stores.back());
    }
    const Id ace = stores[0]->add_player("ACE", "h", 100);
    for (int i = 0; i < kRuns; ++i) {
        // Tickets and runs go in through the three stores by turns, so each server also claims
        // runs that were queued through another.
        auto t = stores[i % kServers]->add_ticket(ace, uint64_t(i), 100, 1000, 1000);
        ASSERT_TRUE(t);
        ASSERT_EQ(stores[i % kServers]->submit_run(ace, t->id, "r", 200).refusal, Refusal::none);
    }
    std::mutex mutex;
    std::multiset<Id> claimed;
    std::atomic<int> faults{0};
    std::vector<std::thread> threads;
    for (int s = 0; s < kServers; ++s)
        for (int t = 0; t < kThreadsEach; ++t)
            threads.emplace_back([&, s, t] {
                const std::string me = "server" + std::to_string(s) + ":" + std::to_string(t);
                try {
                    while (auto job = stores[s]->claim_job(me, 300, 900)) {
                        {
                            // Here all the threads share one multiset, so each insert needs the
                            // lock; the braces let go of it before the call to finish_job.
                            std::lock_guard<std::mutex> lock(mutex);
                            claimed.insert(job->run);
                        }
                        Decision d;
                        // A rejection is enough: the test is about who gets a run, and any verdict
                        // takes it off the queue.
                        d.reason = "checked";
                        if (!stores[s]->finish_job(job->run, me, d, 301)) ++faults;
                    }
                } catch (const std::exception&) {
                    ++faults;
                }
            });
    for (auto& t : threads) t.join();
    EXPECT_EQ(faults, 0);
    EXPECT_EQ(claimed.size(), size_t(kRuns));
    EXPECT_EQ(std::set<Id>(claimed.begin(), claimed.end()).size(), size_t(kRuns)) << "no run taken twice";
    EXPECT_EQ(stores[1]->queued(), 0);
}

// A verifier claiming while another server's transaction holds the oldest queued run passes
// over it to the next, instead of waiting for it.
TEST_F(PgStore, AClaimPassesOverARunAnotherServerIsTaking) {
    auto store = open_or_fail(url_);
    ASSERT_TRUE(store);
    const Id ace = store->add_player("ACE", "h", 100);
    std::vector<Id> runs;
    for (int i = 0; i < 2; ++i) {
        auto t = store->add_ticket(ace, uint64_t(i), 100, 1000, 5);
        ASSERT_TRUE(t);
        runs.push_back(store->submit_run(ace, t->id, "r", 200).run);
    }
    PGconn* other = PQconnectdb(url_.substr(std::string("postgresql:").size()).c_str());
    ASSERT_EQ(PQstatus(other), CONNECTION_OK) << PQerrorMessage(other);
    PQclear(PQexec(other, "BEGIN"));
    const std::string first = std::to_string(runs[0]);
    const char* values[] = {first.c_str()};
    // FOR UPDATE locks the oldest run's row until the COMMIT below, as another server's claim
    // would in the middle of its transaction.
    PGresult* held = PQexecParams(other, "SELECT id FROM runs WHERE id = $1 FOR UPDATE", 1, nullptr, values,
                                  nullptr, nullptr, 0);
    ASSERT_EQ(PQntuples(held), 1) << PQresultErrorMessage(held);
    PQclear(held);

    // On a thread of its own, so that a claim which does wait for the lock cannot block the thread
    // that has to release it.
    auto claim = std::async(std::launch::async, [&] { return store->claim_job("w", 300, 900); });
    // Only a bound on a hang: a claim that waits for the held run is seen taking it below.
    claim.wait_for(std::chrono::seconds(20));
    // Frees the row even if the claim is still waiting. Such a claim would then go on to take
    // runs[0] and fail the last check, instead of hanging the test.
    PQclear(PQexec(other, "COMMIT"));
    PQfinish(other);
    auto job = claim.get();
    ASSERT_TRUE(job);
    EXPECT_EQ(job->run, runs[1]);
}
