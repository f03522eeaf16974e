// The stores with a million accepted runs: the top 100 of the table (and its other views), the
// table around a player, and runs taken a second. The top 100 should come in under 5 ms; the
// figures are printed, never judged here.
//
//     ./build/board/zentrix_board_bench --benchmark_filter=Store
#include <benchmark/benchmark.h>
#include <libpq-fe.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>

#include "board/pg_cluster.h"
#include "board/store.h"
#include "temp_dir.h"

namespace {

// Runs are dealt out by 1 + i % kPlayers, so each of the 50,000 players gets 20 of the million.
constexpr int kRuns = 1000000;
constexpr int kPlayers = 50000;
// A fixed clock in seconds, shared by the fill and the views: a window such as the last week
// covers the same rows whenever the benchmark runs.
constexpr int64_t kNow = 1800000000;

// The fill, in SQL alone (the numbers made by the database itself): kPlayers players, a used
// ticket and an accepted run for each of kRuns, scores and times spread by multiplicative hashes
// (the times over the last 30 days), ships 1 to 12; then each player's bests. The same text serves both
// databases but for the series of numbers.
std::string fill_sql(const std::string& series_players, const std::string& series_runs) {
    // Players and tickets are inserted without ids, so the later rows count on a fresh database
    // numbering both from 1. Run i = 123456 belongs to player 1 + 23456 = 23457 and to ticket
    // 123456. The casts to BIGINT are needed because 1000000 * 7919 does not fit in 32 bits. As
    // 7919 and 1000003 share no factor, no two runs have the same score.
    const std::string n = std::to_string(kRuns), p = std::to_string(kPlayers), now = std::to_string(kNow);
    // In bests, ship 0 stands for a player's best over all ships, and the last insert adds one row
    // for each ship flown. Equal scores go to the lower run id.
    return "INSERT INTO players (name, key_hash, created) SELECT 'P' || i, 'k' || i, " + now + " FROM " +
           series_players + ";"
           "INSERT INTO tickets (player, seed, expires, used) SELECT 1 + i % " + p + ", i, " + now +
           " + 86400, true FROM " + series_runs + ";"
           "INSERT INTO runs (player, ticket, status, submitted, score, ronda, ship, loadout, reason, decided) "
           "SELECT 1 + i % " + p + ", i, 'accepted', " + now + " - (CAST(i AS BIGINT) * 37) % 2592000, "
           "(CAST(i AS BIGINT) * 7919) % 1000003, 1 + i % 40, 1 + i % 12, '{}', '', " + now +
           " - (CAST(i AS BIGINT) * 37) % 2592000 FROM " + series_runs + ";"
           "INSERT INTO bests (player, ship, run, score) SELECT player, 0, id, score FROM ("
           "SELECT player, id, score, ROW_NUMBER() OVER (PARTITION BY player ORDER BY score DESC, id) AS n "
           "FROM runs WHERE status = 'accepted') b WHERE n = 1;"
           "INSERT INTO bests (player, ship, run, score) SELECT player, ship, id, score FROM ("
           "SELECT player, ship, id, score, ROW_NUMBER() OVER (PARTITION BY player, ship ORDER BY score DESC, id) AS n "
           "FROM runs WHERE status = 'accepted') b WHERE n = 1;";
}

// One filled database. A null store means the fill failed and error says why. dir is declared
// before store so that the store is destroyed first, while its folder object still exists.
struct Filled {
    std::unique_ptr<TempDir> dir;
    std::unique_ptr<board::Store> store;
    std::string error;
};

void fill_sqlite(const std::string& path) {
    sqlite3* db = nullptr;
    if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) throw std::runtime_error("cannot open " + path);
    // SQLite's series is a recursive query in parentheses, usable after FROM. Its column must be
    // called i, the name fill_sql selects.
    const std::string series = "(WITH RECURSIVE s(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM s WHERE i < %N%) SELECT i FROM s)";
    auto upto = [&](int n) {
        std::string s = series;
        s.replace(s.find("%N%"), 3, std::to_string(n));
        return s;
    };
    // One transaction spares a commit for each statement. ANALYZE follows the commit, so the query
    // planner has figures for the full tables.
    const std::string sql = "BEGIN;" + fill_sql(upto(kPlayers), upto(kRuns)) + "COMMIT; ANALYZE;";
    char* message = nullptr;
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
        // The message belongs to SQLite's allocator, so it is copied before it is freed and the
        // handle closed.
        std::string why = message ? message : "?";
        sqlite3_free(message);
        sqlite3_close(db);
        throw std::runtime_error("filling: " + why);
    }
    sqlite3_close(db);
}

void fill_pg(const std::string& conninfo) {
    PGconn* c = PQconnectdb(conninfo.c_str());
    if (PQstatus(c) != CONNECTION_OK) {
        std::string why = PQerrorMessage(c);
        PQfinish(c);
        throw std::runtime_error(why);
    }
    // The alias s(i) names the column i, as fill_sql expects.
    auto series = [](int n) { return "generate_series(1, " + std::to_string(n) + ") AS s(i)"; };
    const std::string sql = "BEGIN;" + fill_sql(series(kPlayers), series(kRuns)) + "COMMIT;";
    std::string why;
    // VACUUM cannot run inside a transaction block, and PostgreSQL runs several statements sent in
    // one PQexec as one, so it goes as a step of its own. The first failure ends the loop, after
    // its result is cleared.
    for (const std::string& step : {sql, std::string("VACUUM ANALYZE")}) {
        PGresult* r = PQexec(c, step.c_str());
        if (PQresultStatus(r) != PGRES_COMMAND_OK) why = PQresultErrorMessage(r);
        PQclear(r);
        if (!why.empty()) break;
    }
    PQfinish(c);
    if (!why.empty()) throw std::runtime_error("filling: " + why);
}

// The store of `kind` with the million runs, filled once per process.
Filled& filled(const std::string& kind) {
    static std::map<std::string, Filled> stores;
    auto it = stores.find(kind);
    if (it != stores.end()) return it->second;
    // The entry is made before the fill, so a failure is remembered too: later benchmarks of this
    // kind skip at once instead of trying again. References into a std::map stay good when other
    // kinds are added.
    Filled& f = stores[kind];
    const auto start = std::chrono::steady_clock::now();
    try {
        std::string url;
        if (kind == "sqlite") {
            f.dir = std::make_unique<TempDir>("zentrix_bench_store_");
            url = "sqlite:" + (f.dir->path / "board.db").string();
        } else {
            PgCluster* pg = PgCluster::get(PgCluster::Disk::durable);
            if (!pg) throw std::runtime_error("no PostgreSQL: " + PgCluster::why());
            url = pg->new_database();
        }
        // The store makes the schema; the fill goes straight to the database behind it.
        if (!board::open_store(url, &f.error)) throw std::runtime_error(f.error);
        // The prefixes are cut off for the database libraries: "sqlite:" is 7 characters and
        // "postgresql:" is 11.
        if (kind == "sqlite") fill_sqlite(url.substr(7));
        else fill_pg(url.substr(11));
        // The store opened above was a temporary, gone before the fill began, so a new one is
        // opened on the full tables.
        f.store = board::open_store(url, &f.error);
        if (!f.store) throw std::runtime_error(f.error);
        std::fprintf(stderr, "%s: %d accepted runs stored in %.1f s\n", kind.c_str(), kRuns,
                     std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    } catch (const std::exception& e) {
        f.error = e.what();
        f.store.reset();
    }
    return f;
}

// Returns null once the state is marked as skipped, and the caller must then return. The first
// benchmark to ask for a kind waits here for its fill, ahead of its timing loop.
board::Store* store_or_skip(benchmark::State& state, const std::string& kind) {
    Filled& f = filled(kind);
    if (!f.store) state.SkipWithError(f.error.c_str());
    return f.store.get();
}

const char* const kKinds[] = {"sqlite", "postgresql"};

// The table's views, by the benchmark's second argument.
board::ScoreQuery view(int which) {
    // A view numbered 0 changes nothing but the limit. View 2 starts at 1800000000 - 604800 =
    // 1799395200, which takes in about 7/30 of the runs; the last hour of view 7 holds roughly
    // 1,400.
    board::ScoreQuery q;
    q.limit = 100;
    if (which == 1) q.best = true;
    if (which == 2) q.since = kNow - 7 * 86400;
    if (which == 3) q.ship = 5;
    if (which == 4) q.offset = 10000;
    if (which == 5) q.best = true, q.since = kNow - 86400;
    if (which == 6) q.best = true, q.since = kNow - 7 * 86400;
    if (which == 7) q.best = true, q.since = kNow - 3600;
    return q;
}

void BM_StoreTable(benchmark::State& state) {
    const std::string kind = kKinds[state.range(0)];
    const int which = int(state.range(1));
    static const char* const names[] = {"top 100", "top 100 bests", "top 100 of the week", "top 100 of ship 5",
                                        "100 from the 10001st", "top 100 bests of the day",
                                        "top 100 bests of the week", "top 100 bests of the hour"};
    state.SetLabel(kind + ": " + names[which]);
    board::Store* store = store_or_skip(state, kind);
    if (!store) return;
    const board::ScoreQuery q = view(which);
    for (auto _ : state) {
        auto rows = store->scores(q);
        // A short table would be quick to read and give a flattering figure, so it counts as an
        // error.
        if (rows.size() != 100) state.SkipWithError("not 100 lines");
        benchmark::DoNotOptimize(rows);
    }
}
// Two kinds by eight views make 16 benchmarks. Real time is used because PostgreSQL works in
// processes of its own, whose CPU time is not counted here.
BENCHMARK(BM_StoreTable)
    ->ArgsProduct({{0, 1}, {0, 1, 2, 3, 4, 5, 6, 7}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_StoreAround(benchmark::State& state) {
    const std::string kind = kKinds[state.range(0)];
    state.SetLabel(kind + ": 10 each side of a player in the middle");
    board::Store* store = store_or_skip(state, kind);
    if (!store) return;
    for (auto _ : state) {
        // The middle is that of the ids: player 25000 of 50,000.
        auto rows = store->around(kPlayers / 2, 10);
        benchmark::DoNotOptimize(rows);
    }
}
BENCHMARK(BM_StoreAround)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// submit_run on the full database, with a record of a run's usual size: runs taken a second.
void BM_StoreSubmitRun(benchmark::State& state) {
    const std::string kind = kKinds[state.range(0)];
    state.SetLabel(kind + ": a 50 KB record, on the disk before it returns");
    board::Store* store = store_or_skip(state, kind);
    if (!store) return;
    std::string record;
    while (record.size() < 50000) record += "frame 1234 x 360 y 1100 touch 1 digest 0123456789abcdef\n";
    // The library may call this function several times while it settles the number of iterations,
    // so the counter gives each call's player a key of its own.
    static int players = 0;
    const board::Id player = store->add_player("BENCH", "bench-" + std::to_string(++players), kNow);
    for (auto _ : state) {
        state.PauseTiming();
        // Each submission uses up a ticket, so a new one is made with the clock stopped. The limit
        // of 1 << 30 unused tickets keeps the store's own cap out of the way.
        auto ticket = store->add_ticket(player, 1, kNow, kNow + 86400, 1 << 30);
        state.ResumeTiming();
        if (!ticket || store->submit_run(player, ticket->id, record, kNow).refusal != board::Refusal::none)
            state.SkipWithError("the run was refused");
    }
    // Turns the iterations into runs a second in the report.
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_StoreSubmitRun)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

}  // namespace
