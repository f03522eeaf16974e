// The board server's figures through the real zentrix-board program, on SQLite and on a
// throwaway PostgreSQL (durable: it syncs to the disk as a real one does):
//   submissions a second: ranked runs sent by 16 clients at once, each answered 202 once it is
//                         on the disk (or committed), no verifier running beside them;
//   verifications a second: the queue left by them played by a server with a verifier per
//                         processor.
// The records are made with the game before the clock starts.
#include <benchmark/benchmark.h>
#include <sched.h>

#include <chrono>
#include <stdexcept>
#include <thread>

#include "board/board_process.h"
#include "board/pg_cluster.h"
#include "temp_dir.h"

namespace {

using namespace board_test;

const std::vector<std::string> kUnlimited{"--per-key", "100000", "--per-address", "1000000", "--new-players",
                                          "100000"};
constexpr int kPlayers = 60, kTickets = 5;  // 300 runs

// The processors this process may run on, as the server counts them for its verifiers.
int processors() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) return CPU_COUNT(&set);
    return int(std::max(1u, std::thread::hardware_concurrency()));
}

struct Prepared {
    std::vector<Client::Player> players;
    std::vector<Client::Ticket> tickets;
    std::vector<std::string> records;
};

Prepared prepare(const Client& c, const std::filesystem::path& folder) {
    Prepared p;
    std::vector<uint64_t> seeds;
    for (int i = 0; i < kPlayers; ++i) {
        auto player = c.new_player("BENCH " + std::to_string(i));
        if (!player) throw std::runtime_error("no player");
        for (int t = 0; t < kTickets; ++t) {
            auto ticket = c.new_ticket(player->key);
            if (!ticket) throw std::runtime_error("no ticket");
            p.players.push_back(*player);
            p.tickets.push_back(*ticket);
            seeds.push_back(ticket->seed);
        }
    }
    p.records = record_runs(seeds, folder);
    return p;
}

std::string database(const std::string& kind, const TempDir& dir) {
    if (kind == "sqlite") return "sqlite:" + (dir.path / "board.db").string();
    PgCluster* pg = PgCluster::get(PgCluster::Disk::durable);
    if (!pg) throw std::runtime_error("no PostgreSQL here: " + PgCluster::why());
    return pg->new_database();
}

void run_server(benchmark::State& state, const std::string& kind) {
    for (auto _ : state) {
        TempDir dir{"zentrix_board_bench_"};
        std::string db;
        try {
            db = database(kind, dir);
        } catch (const std::exception& e) {
            state.SkipWithError(e.what());
            return;
        }
        const std::filesystem::path log = dir.path / "server.log";
        std::vector<std::string> options{"--db", db};
        options.insert(options.end(), kUnlimited.begin(), kUnlimited.end());
        double submit_seconds = 0, verify_seconds = 0;
        size_t runs = 0;
        {
            std::vector<std::string> o = options;
            o.insert(o.end(), {"--verifiers", "0", "--threads", "4"});
            BoardProcess server(o, log);
            const Client c{server.port()};
            const Prepared p = prepare(c, dir.path);
            runs = p.records.size();
            std::atomic<size_t> next{0}, answered{0};
            std::vector<std::thread> clients;
            const auto t0 = std::chrono::steady_clock::now();
            for (int t = 0; t < 16; ++t) {
                clients.emplace_back([&] {
                    for (size_t i; (i = next++) < runs;)
                        if (c.submit(p.players[i].key, p.tickets[i].id, p.records[i])) ++answered;
                });
            }
            for (std::thread& t : clients) t.join();
            submit_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
            if (answered != runs) {
                state.SkipWithError("not every run was answered 202");
                return;
            }
            server.end(SIGTERM);
        }
        {
            const auto t0 = std::chrono::steady_clock::now();
            std::vector<std::string> o = options;
            o.insert(o.end(), {"--verifiers", std::to_string(processors())});
            BoardProcess server(o, log);
            const Client c{server.port()};
            if (!c.wait_all_verified(std::chrono::seconds(1800))) {
                state.SkipWithError("the queue was not verified");
                return;
            }
            verify_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
            server.end(SIGTERM);
        }
        state.SetIterationTime(submit_seconds + verify_seconds);
        state.counters["runs"] = double(runs);
        state.counters["submissions_per_s"] = double(runs) / submit_seconds;
        state.counters["verifications_per_s"] = double(runs) / verify_seconds;
        state.counters["verifiers"] = double(processors());
    }
}

void BM_ServerSqlite(benchmark::State& state) { run_server(state, "sqlite"); }
void BM_ServerPostgresql(benchmark::State& state) { run_server(state, "postgresql"); }

BENCHMARK(BM_ServerSqlite)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_ServerPostgresql)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
