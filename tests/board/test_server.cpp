// The whole server: the real zentrix-board program on a free port, on SQLite in a temporary
// folder and on a throwaway PostgreSQL, played real records made with the game on the seeds of
// the tickets it gave. Nothing answered 202 is ever lost, a killed server takes its queue up
// again, verifiers of other processes share the queue, and nothing a client sends stops it.
#include <gtest/gtest.h>
#include <sched.h>

#include <map>
#include <mutex>
#include <set>

#include "board/board_process.h"
#include "board/pg_cluster.h"
#include "temp_dir.h"

namespace {

using namespace board_test;
using namespace std::chrono_literals;

// Under the sanitizers a run costs ten times as much to record and to play: there the same
// properties are checked on a tenth of the runs (they look for faults of memory, not of scale).
#if defined(__SANITIZE_ADDRESS__)
constexpr int kShare = 10;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr int kShare = 10;
#else
constexpr int kShare = 1;
#endif
#else
constexpr int kShare = 1;
#endif

// Rate limits out of the way: every client of the tests comes from 127.0.0.1.
const std::vector<std::string> kUnlimited{"--per-key", "100000", "--per-address", "1000000", "--new-players",
                                          "100000"};

std::vector<std::string> with(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A player's tickets with their records, ready to be sent.
struct Entry {
    Client::Player player;
    Client::Ticket ticket;
    std::string record;
    int64_t run = 0;  // once answered 202
};

class Server : public ::testing::TestWithParam<std::string> {
protected:
    TempDir dir{"zentrix_server_"};
    std::string db;
    std::filesystem::path log;

    void SetUp() override {
        log = dir.path / "server.log";
        if (GetParam() == "sqlite") {
            db = "sqlite:" + (dir.path / "board.db").string();
        } else {
            PgCluster* pg = PgCluster::get();
            if (!pg) GTEST_SKIP() << "no PostgreSQL here: " << PgCluster::why();
            db = pg->new_database();
        }
    }
    void TearDown() override {
        if (HasFailure()) std::cerr << "the server said:\n" << read_text(log);
    }

    std::vector<std::string> options(const std::vector<std::string>& more) {
        return with(with({"--db", db}, kUnlimited), more);
    }

    // `players` players with `tickets` tickets each (at most the five a player may hold), every
    // ticket with a run recorded on its seed.
    std::vector<Entry> prepare(const Client& c, int players, int tickets) {
        std::vector<Entry> out;
        std::vector<uint64_t> seeds;
        for (int p = 0; p < players; ++p) {
            auto player = c.new_player("PILOT " + std::to_string(p));
            EXPECT_TRUE(player);
            if (!player) return {};
            for (int t = 0; t < tickets; ++t) {
                auto ticket = c.new_ticket(player->key);
                EXPECT_TRUE(ticket);
                if (!ticket) return {};
                out.push_back({*player, *ticket, "", 0});
                seeds.push_back(ticket->seed);
            }
        }
        const std::vector<std::string> records = record_runs(seeds, dir.path);
        for (size_t i = 0; i < out.size(); ++i) out[i].record = records[i];
        return out;
    }

    // Sends every entry on `clients` threads at once; each answered 202 gets its run.
    static void submit_all(const Client& c, std::vector<Entry>& entries, int clients) {
        std::atomic<size_t> next{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < clients; ++t) {
            threads.emplace_back([&] {
                for (size_t i; (i = next++) < entries.size();)
                    entries[i].run = c.submit(entries[i].player.key, entries[i].ticket.id, entries[i].record);
            });
        }
        for (std::thread& t : threads) t.join();
    }

    // Every run answered 202 is there and was accepted.
    static void expect_all_accepted(const Client& c, const std::vector<Entry>& entries) {
        std::set<int64_t> runs;
        for (const Entry& e : entries) {
            if (!e.run) continue;
            EXPECT_TRUE(runs.insert(e.run).second) << "run " << e.run << " was answered twice";
            const nlohmann::json v = c.verdict(e.run);
            EXPECT_EQ(v.is_object() ? v.value("status", "") : "", "accepted") << "run " << e.run << ": " << v.dump();
        }
    }
};

// 200 runs sent at once by 20 clients: every one answered 202, none lost, every one verified.
TEST_P(Server, VerifyEveryRunOfManyAtOnce) {
    BoardProcess server(options({"--verifiers", "2", "--threads", "4"}), log);
    const Client c{server.port()};
    std::vector<Entry> entries = prepare(c, 40 / kShare, 5);
    ASSERT_EQ(entries.size(), 200u / kShare);
    submit_all(c, entries, 20);
    for (const Entry& e : entries) ASSERT_NE(e.run, 0) << "a run was not answered 202";
    ASSERT_TRUE(c.wait_all_verified());
    expect_all_accepted(c, entries);
    // Each stands in the table, with the score its replay reached.
    const Reply table = c.call("GET", "/v1/scores?limit=100");
    ASSERT_EQ(table.status, 200) << table.body;
    EXPECT_EQ(Client::json(table)["scores"].size(), std::min<size_t>(100, entries.size()));
    EXPECT_EQ(server.end(SIGTERM), 0);
}

// The server killed while runs come in and are played: restarted, every run it had answered 202
// is there and is verified, at once (what the killed one held is let go at start).
TEST_P(Server, KeepEveryAnsweredRunThroughAKill) {
    std::vector<Entry> entries;
    {
        // On PostgreSQL nobody lets go of a killed server's runs: another takes them once its
        // lease, short here, runs out.
        BoardProcess server(options({"--verifiers", "1", "--lease", GetParam() == "sqlite" ? "3600" : "2"}), log);
        const Client c{server.port()};
        entries = prepare(c, 12 / kShare + 1, 5);
        const int kill_after = int(entries.size()) / 3;
        std::atomic<int> answered{0};
        std::atomic<size_t> next{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < 6; ++t) {
            threads.emplace_back([&] {
                for (size_t i; (i = next++) < entries.size();) {
                    entries[i].run = c.submit(entries[i].player.key, entries[i].ticket.id, entries[i].record);
                    if (entries[i].run) ++answered;
                }
            });
        }
        // Kill it once a third were answered, the rest on their way.
        const auto give_up = std::chrono::steady_clock::now() + 120s;
        while (answered < kill_after && std::chrono::steady_clock::now() < give_up)
            std::this_thread::sleep_for(1ms);
        server.end(SIGKILL);
        for (std::thread& t : threads) t.join();
        ASSERT_GE(answered, kill_after);
    }
    // With SQLite the killed server held its runs for an hour: only letting go of them at start
    // gets them verified within the bound.
    BoardProcess again(options({"--verifiers", "2"}), log);
    const Client c{again.port()};
    ASSERT_TRUE(c.wait_all_verified(120s));
    expect_all_accepted(c, entries);
}

// Runs queued by a server that verifies none are verified by the next one started on them.
TEST_P(Server, VerifyTheQueueLeftAtARestart) {
    std::vector<Entry> entries;
    {
        BoardProcess server(options({"--verifiers", "0"}), log);
        const Client c{server.port()};
        entries = prepare(c, 2, 5);
        submit_all(c, entries, 4);
        for (const Entry& e : entries) ASSERT_NE(e.run, 0);
        EXPECT_EQ(c.queued(), 10);
        for (const Entry& e : entries) EXPECT_EQ(c.status(e.run), "queued");
        EXPECT_EQ(server.end(SIGTERM), 0);
    }
    BoardProcess again(options({"--verifiers", "2"}), log);
    const Client c{again.port()};
    ASSERT_TRUE(c.wait_all_verified());
    expect_all_accepted(c, entries);
}

INSTANTIATE_TEST_SUITE_P(Stores, Server, ::testing::Values("sqlite", "postgresql"),
                         [](const auto& info) { return info.param; });

// On PostgreSQL, verifier processes of their own (--verify-only) beside a server that verifies
// nothing take every run from the shared queue.
TEST(ServerOnPostgresql, ShareTheQueueWithVerifyOnlyProcesses) {
    PgCluster* pg = PgCluster::get();
    if (!pg) GTEST_SKIP() << "no PostgreSQL here: " << PgCluster::why();
    TempDir dir{"zentrix_server_"};
    const std::string db = pg->new_database();
    const std::filesystem::path log = dir.path / "server.log";
    BoardProcess server(with({"--db", db, "--verifiers", "0"}, kUnlimited), log);
    const Client c{server.port()};
    std::vector<Entry> entries;
    for (int p = 0; p < 6 / kShare + 1; ++p) {
        auto player = c.new_player("SHARED " + std::to_string(p));
        ASSERT_TRUE(player);
        for (int t = 0; t < 5; ++t) {
            auto ticket = c.new_ticket(player->key);
            ASSERT_TRUE(ticket);
            entries.push_back({*player, *ticket, "", 0});
        }
    }
    std::vector<uint64_t> seeds;
    for (const Entry& e : entries) seeds.push_back(e.ticket.seed);
    const std::vector<std::string> records = record_runs(seeds, dir.path);
    for (size_t i = 0; i < entries.size(); ++i) {
        entries[i].run = c.submit(entries[i].player.key, entries[i].ticket.id, records[i]);
        ASSERT_NE(entries[i].run, 0);
    }
    EXPECT_EQ(c.queued(), int64_t(entries.size()));
    BoardProcess first({"--verify-only", "--db", db, "--verifiers", "1"}, dir.path / "first.log");
    BoardProcess second({"--verify-only", "--db", db, "--verifiers", "1"}, dir.path / "second.log");
    ASSERT_TRUE(c.wait_all_verified());
    for (const Entry& e : entries) EXPECT_EQ(c.status(e.run), "accepted") << "run " << e.run;
    EXPECT_EQ(first.end(SIGTERM), 0);
    EXPECT_EQ(second.end(SIGTERM), 0);
    if (HasFailure()) std::cerr << read_text(log) << read_text(dir.path / "first.log");
}

// Unless told, one verifier per processor the server may run on: a process held to two of the
// machine's processors starts two, not one per processor of the machine.
TEST(ServerStart, StartAVerifierPerProcessorItMayUse) {
    cpu_set_t mine, two;
    ASSERT_EQ(sched_getaffinity(0, sizeof mine, &mine), 0);
    CPU_ZERO(&two);
    for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < 2; ++cpu)
        if (CPU_ISSET(cpu, &mine)) CPU_SET(cpu, &two), ++taken;
    if (CPU_COUNT(&two) < 2) GTEST_SKIP() << "this process may run on one processor only";
    TempDir dir{"zentrix_server_"};
    const std::filesystem::path log = dir.path / "server.log";
    // The server inherits the affinity of the thread that starts it.
    ASSERT_EQ(sched_setaffinity(0, sizeof two, &two), 0);
    std::optional<BoardProcess> server;
    try {
        server.emplace(std::vector<std::string>{"--db", "sqlite:" + (dir.path / "board.db").string()}, log);
    } catch (...) {
    }
    sched_setaffinity(0, sizeof mine, &mine);
    ASSERT_TRUE(server) << read_text(log);
    EXPECT_NE(read_text(log).find("(sqlite, 2 verifiers, "), std::string::npos) << read_text(log);
    EXPECT_EQ(server->end(SIGTERM), 0);
}

// The start of a TLS hello, a zero byte in it, then words: anything but HTTP.
constexpr char kGarbage[] = "\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03 not http at all\r\n\r\n";

// Garbage, a body too large, a client too slow, requests the API cannot use: each answered
// 4xx with a JSON error, and the server goes on answering.
TEST(ServerRefusals, AnswerBadRequests4xxAndGoOn) {
    TempDir dir{"zentrix_server_"};
    const std::filesystem::path log = dir.path / "server.log";
    BoardProcess server({"--db", "sqlite:" + (dir.path / "board.db").string(), "--verifiers", "1",
                         "--request-seconds", "2"},
                        log);
    const Client c{server.port()};
    const auto status_of = [](const std::string& answer) {
        std::smatch m;
        static const std::regex line("^HTTP/1\\.[01] ([0-9]{3}) ");
        return std::regex_search(answer, m, line) ? std::stoi(m[1]) : 0;
    };
    struct Case {
        const char* what;
        std::string bytes;
    };
    const std::vector<Case> raw_cases{
        {"garbage", std::string(kGarbage, sizeof kGarbage - 1)},
        {"a header without a colon", "GET /v1/health HTTP/1.1\r\nHost: x\r\nnonsense\r\n\r\n"},
        {"a body over 8 MiB", "POST /v1/runs HTTP/1.1\r\nHost: x\r\nContent-Length: 9000000\r\n\r\n{"},
        {"half a request, then nothing", "POST /v1/players HTTP/1.1\r\nHost: x\r\nContent-Length: 20\r\n\r\n{\"na"},
    };
    for (const Case& k : raw_cases) {
        SCOPED_TRACE(k.what);
        const std::string answer = raw("127.0.0.1", server.port(), k.bytes, Seconds(30));
        const int status = status_of(answer);
        EXPECT_GE(status, 400) << answer;
        EXPECT_LT(status, 500) << answer;
        EXPECT_EQ(c.queued(), 0) << "the server does not answer after it";
    }
    auto player = c.new_player("REFUSED");
    ASSERT_TRUE(player);
    auto ticket = c.new_ticket(player->key);
    ASSERT_TRUE(ticket);
    struct ApiCase {
        const char* what;
        std::string method, target, body, key;
        int status;
    };
    const std::vector<ApiCase> api_cases{
        {"JSON cut short", "POST", "/v1/players", "{\"name\": ", "", 400},
        {"a record that is not one", "POST", "/v1/runs",
         nlohmann::json{{"ticket", ticket->id}, {"record", "zentrix-replay 1\nnonsense\n"}}.dump(), player->key, 0},
        {"a run without a key", "POST", "/v1/runs", nlohmann::json{{"ticket", ticket->id}, {"record", "x"}}.dump(), "",
         401},
        {"a key nobody has", "POST", "/v1/tickets", "", std::string(32, 'a'), 401},
        {"no such path", "GET", "/v2/everything", "", "", 404},
    };
    for (const ApiCase& k : api_cases) {
        SCOPED_TRACE(k.what);
        const Reply r = c.call(k.method, k.target, k.body, k.key);
        if (k.status) {
            EXPECT_EQ(r.status, k.status) << r.body;
        } else if (r.status == 202) {
            // A record that does not read is taken (it is queued like any) and then rejected.
            const int64_t run = Client::json(r)["run"].get<int64_t>();
            ASSERT_TRUE(c.wait_all_verified());
            EXPECT_EQ(c.status(run), "rejected");
        } else {
            EXPECT_GE(r.status, 400) << r.body;
            EXPECT_LT(r.status, 500) << r.body;
        }
        if (r.status >= 400) {
            EXPECT_TRUE(Client::json(r).contains("error")) << r.body;
        }
    }
    EXPECT_EQ(c.queued(), 0);
    EXPECT_EQ(server.end(SIGTERM), 0);
    if (HasFailure()) std::cerr << read_text(log);
}

}  // namespace
