/*
 * Keeps players, tickets, runs and their scores in one SQLite database. Writes share a single
 * connection behind a mutex, each in a transaction that takes the write lock at once; reads of a
 * file take an idle connection from a pool, or open one, and run in a transaction so that all
 * their queries see the same state. An in-memory database has just the writing connection, so
 * reads share it and its mutex. A ticket is spent on a queued run, a worker claims that run under
 * a lease and decides it, and an accepted run updates the player's bests. SQLite errors travel as
 * exceptions, which roll the transaction back on their way out.
 */
#include "board/sqlite_store.h"

#include <sqlite3.h>

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <system_error>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "board/sql_seed.h"

namespace board {

namespace {

// An open is refused when the database records a higher number than this; a lower one is
// overwritten with it. CREATE ... IF NOT EXISTS leaves an existing table as it is, so raising the
// number alone changes no columns.
constexpr int kSchemaVersion = 1;
// How long a statement waits for a lock held by another connection or process before it fails as
// busy.
constexpr int kBusyTimeoutMs = 10000;

// The schema. Seeds are unsigned 64-bit numbers kept in SQLite's signed 64-bit integers bit for
// bit (a seed past 2^63 reads as negative in SQL, and comes back whole). The record's text is a
// table of its own, so that reading runs never drags it along. `bests` holds each player's best
// accepted run, over all ships (ship 0) and per ship, kept up to date as runs are accepted, so
// the table of bests is read from an index however many runs there are.
const char* const kSchema = R"sql(
CREATE TABLE IF NOT EXISTS board_meta (
    key   TEXT PRIMARY KEY,
    value INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS players (
    id       INTEGER PRIMARY KEY,
    name     TEXT NOT NULL,
    key_hash TEXT NOT NULL UNIQUE,
    created  INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS tickets (
    id      INTEGER PRIMARY KEY,
    player  INTEGER NOT NULL REFERENCES players(id) ON DELETE CASCADE,
    seed    INTEGER NOT NULL,
    expires INTEGER NOT NULL,
    used    INTEGER NOT NULL DEFAULT 0
);
CREATE INDEX IF NOT EXISTS tickets_player ON tickets(player, used, expires);
CREATE TABLE IF NOT EXISTS runs (
    id          INTEGER PRIMARY KEY,
    player      INTEGER NOT NULL REFERENCES players(id) ON DELETE CASCADE,
    ticket      INTEGER NOT NULL UNIQUE REFERENCES tickets(id) ON DELETE CASCADE,
    status      TEXT NOT NULL CHECK (status IN ('queued', 'accepted', 'rejected')),
    submitted   INTEGER NOT NULL,
    claimed_by  TEXT,
    lease_until INTEGER,
    score       REAL,
    ronda       REAL,
    ship        INTEGER,
    loadout     TEXT,
    reason      TEXT,
    decided     INTEGER
);
CREATE INDEX IF NOT EXISTS runs_player ON runs(player);
CREATE INDEX IF NOT EXISTS runs_queued ON runs(id) WHERE status = 'queued';
CREATE INDEX IF NOT EXISTS runs_table ON runs(score DESC, id, decided, player) WHERE status = 'accepted';
CREATE INDEX IF NOT EXISTS runs_table_ship ON runs(ship, score DESC, id, decided, player) WHERE status = 'accepted';
CREATE INDEX IF NOT EXISTS runs_table_decided ON runs(decided, player, score, ship) WHERE status = 'accepted';
CREATE TABLE IF NOT EXISTS run_records (
    run    INTEGER PRIMARY KEY REFERENCES runs(id) ON DELETE CASCADE,
    record BLOB NOT NULL
);
CREATE TABLE IF NOT EXISTS bests (
    player INTEGER NOT NULL REFERENCES players(id) ON DELETE CASCADE,
    ship   INTEGER NOT NULL,
    run    INTEGER NOT NULL REFERENCES runs(id) ON DELETE CASCADE,
    score  REAL NOT NULL,
    PRIMARY KEY (player, ship)
);
CREATE INDEX IF NOT EXISTS bests_table ON bests(ship, score DESC, run);
CREATE INDEX IF NOT EXISTS bests_run ON bests(run);
)sql";

struct SqliteFault : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The message is the connection's latest error, so this must be called before anything else uses
// the connection. It is copied into the exception before unwinding runs a ROLLBACK, which could
// replace it.
[[noreturn]] void fail(sqlite3* db, const char* what) {
    throw SqliteFault(std::string("sqlite: ") + what + ": " + (db ? sqlite3_errmsg(db) : "out of memory"));
}

// One prepared statement in use: parameters bound by name, rows stepped, and the statement reset
// (its bindings cleared) when it goes, so the connection's cache can hand it out again.
class Query {
public:
    // The statement is borrowed: the Connection's cache owns and finalizes it. Two live Queries
    // with the same SQL text on one connection would share one statement and disturb each other's
    // rows and bindings.
    Query(sqlite3* db, sqlite3_stmt* s) : db_(db), s_(s) {}
    ~Query() {
        // An unfinished SELECT holds its read open until it is reset, so a Query should be gone
        // before its transaction commits. In the store's methods the Query is a local of the
        // function passed to read() or write(), which ends before the commit.
        sqlite3_reset(s_);
        sqlite3_clear_bindings(s_);
    }
    // A copy would reset the statement while the other was still stepping it. Connection::query
    // can return one by value all the same, as C++17 builds the result in place.
    Query(const Query&) = delete;
    Query& operator=(const Query&) = delete;

    // Binding a name the statement does not have is allowed: the variants of one query share
    // their binding code.
    Query& bind(const char* name, int64_t v) {
        if (int i = index(name)) check(sqlite3_bind_int64(s_, i, v), "bind");
        return *this;
    }
    // Without this overload an int argument would be ambiguous between int64_t and double.
    Query& bind(const char* name, int v) { return bind(name, int64_t(v)); }
    Query& bind(const char* name, double v) {
        if (int i = index(name)) check(sqlite3_bind_double(s_, i, v), "bind");
        return *this;
    }
    Query& bind(const char* name, const std::string& v) {
        // SQLITE_TRANSIENT makes SQLite copy the bytes, so a temporary string may be passed. An
        // empty string is bound as empty text, not as NULL, because data() is not null.
        if (int i = index(name)) check(sqlite3_bind_text(s_, i, v.data(), int(v.size()), SQLITE_TRANSIENT), "bind");
        return *this;
    }
    Query& bind_blob(const char* name, const std::string& v) {
        if (int i = index(name)) check(sqlite3_bind_blob(s_, i, v.data(), int(v.size()), SQLITE_TRANSIENT), "bind");
        return *this;
    }

    // True while there is a row.
    bool step() {
        // Anything but a row or the end is thrown, including a lock that stayed busy past the
        // timeout, so false can be read as "no more rows".
        const int rc = sqlite3_step(s_);
        if (rc == SQLITE_ROW) return true;
        if (rc == SQLITE_DONE) return false;
        fail(db_, "step");
    }
    void run() {
        while (step()) {
        }
    }
    // Counts the rows of the connection's latest INSERT, UPDATE or DELETE, without those removed
    // by a cascade. Read it straight after run().
    int changes() const { return sqlite3_changes(db_); }

    bool null(int col) const { return sqlite3_column_type(s_, col) == SQLITE_NULL; }
    int64_t i64(int col) const { return sqlite3_column_int64(s_, col); }
    double f64(int col) const { return sqlite3_column_double(s_, col); }
    // The pointer is fetched before the length, since fetching it may convert the value and change
    // its size. Numbers come out as their decimal text, which settings() relies on; NULL and an
    // empty value both give "".
    std::string text(int col) const {
        const void* p = sqlite3_column_blob(s_, col);
        const int n = sqlite3_column_bytes(s_, col);
        return p ? std::string(static_cast<const char*>(p), size_t(n)) : std::string();
    }

private:
    // SQLite numbers parameters from 1 and answers 0 for an unknown name, which is why the binders
    // can test the index as a condition.
    int index(const char* name) const { return sqlite3_bind_parameter_index(s_, name); }
    void check(int rc, const char* what) {
        if (rc != SQLITE_OK) fail(db_, what);
    }
    sqlite3* db_;
    sqlite3_stmt* s_;
};

// One connection with its prepared statements, used by one thread at a time.
class Connection {
public:
    Connection(const std::string& path, bool reader) {
        const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
        if (sqlite3_open_v2(path.c_str(), &db_, flags, nullptr) != SQLITE_OK) {
            // A failed open usually still yields a handle, which carries the message and has to be
            // closed. The message is copied first because closing frees it.
            const std::string why = db_ ? sqlite3_errmsg(db_) : "out of memory";
            sqlite3_close(db_);
            db_ = nullptr;
            throw SqliteFault("sqlite: cannot open " + path + ": " + why);
        }
        sqlite3_extended_result_codes(db_, 1);
        if (sqlite3_busy_timeout(db_, kBusyTimeoutMs) != SQLITE_OK) fail(db_, "busy timeout");
        exec("PRAGMA foreign_keys = ON");
        // In WAL mode FULL syncs the log at each commit, so that a commit once reported survives a
        // loss of power.
        exec("PRAGMA synchronous = FULL");
        if (reader) exec("PRAGMA query_only = ON");
    }
    ~Connection() {
        // Statements go first: sqlite3_close refuses to close a connection that still has
        // unfinalized ones.
        for (auto& [sql, s] : statements_) sqlite3_finalize(s);
        sqlite3_close(db_);
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Text without values only (pragmas, the schema, transactions).
    void exec(const char* sql) {
        char* message = nullptr;
        if (sqlite3_exec(db_, sql, nullptr, nullptr, &message) != SQLITE_OK) {
            // The message is allocated by SQLite, so it is copied and then released with
            // sqlite3_free, which accepts null.
            std::string why = message ? message : sqlite3_errmsg(db_);
            sqlite3_free(message);
            throw SqliteFault(std::string("sqlite: ") + why);
        }
    }
    // The statement, prepared once per connection.
    Query query(const char* sql) {
        // The key is the SQL text itself, so callers with equal text share a statement, and the
        // cache grows with each new text and is emptied only with the connection. Values therefore
        // belong in bindings, not in the text.
        auto it = statements_.find(sql);
        if (it == statements_.end()) {
            sqlite3_stmt* s = nullptr;
            if (sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &s, nullptr) != SQLITE_OK)
                fail(db_, "prepare");
            it = statements_.emplace(sql, s).first;
        }
        return Query(db_, it->second);
    }
    sqlite3* handle() { return db_; }

private:
    sqlite3* db_ = nullptr;
    std::unordered_map<std::string, sqlite3_stmt*> statements_;
};

// A transaction: committed by commit(), rolled back when left any other way.
class Transaction {
public:
    // BEGIN IMMEDIATE takes the write lock before anything is read, waiting up to the busy
    // timeout. With a plain BEGIN, a transaction that reads and then writes can fail at its first
    // write because another connection wrote in between. Reads use the plain form, whose view of
    // the data is fixed by their first SELECT.
    Transaction(Connection& c, bool write) : c_(c) { c_.exec(write ? "BEGIN IMMEDIATE" : "BEGIN"); }
    ~Transaction() {
        // The result is ignored on purpose: a destructor must not throw, and after some errors
        // SQLite has already rolled back, so that ROLLBACK itself fails.
        if (!done_) sqlite3_exec(c_.handle(), "ROLLBACK", nullptr, nullptr, nullptr);
    }
    void commit() {
        c_.exec("COMMIT");
        // Set only after COMMIT has succeeded; a COMMIT that throws is still followed by the
        // rollback.
        done_ = true;
    }

private:
    Connection& c_;
    bool done_ = false;
};

// The columns of a run, as run() reads them.
const char* const kRun =
    "SELECT id, player, status, score, ronda, ship, loadout, reason, submitted "
    "FROM runs WHERE id = :id";
// Accepted runs above one (score, id): its rank less one.
const char* const kRunsAbove =
    "SELECT COUNT(*) FROM runs WHERE status = 'accepted' AND score >= :score "
    "AND (score > :score OR id < :id)";

// The table's queries, one text per kind of question, so each one's index serves it.
#define ROW_COLUMNS "r.id, r.player, p.name, r.score, r.ronda, r.ship, r.decided, r.loadout"
// The literal status = 'accepted' repeats the condition of the partial indexes on runs, which is
// how SQLite can tell that they cover the query.
#define FROM_ACCEPTED " FROM runs r JOIN players p ON p.id = r.player WHERE r.status = 'accepted'"
// A page of the table: the runs' ids found from the index alone, then their lines.
#define PAGE_OF(filter)                                                                            \
    "SELECT " ROW_COLUMNS " FROM (SELECT id FROM runs WHERE status = 'accepted'" filter            \
    " ORDER BY score DESC, id LIMIT :limit OFFSET :offset) page JOIN runs r ON r.id = page.id "    \
    "JOIN players p ON p.id = r.player ORDER BY r.score DESC, r.id"
// Indexed by two bits, 1 for a period and 2 for a ship, so the order must agree with scores(): a
// ship without a period is entry 2, both together entry 3. The outer ORDER BY repeats the inner
// one because a join need not keep the page's order.
const char* const kScores[4] = {
    PAGE_OF(""),
    PAGE_OF(" AND decided >= :since"),
    PAGE_OF(" AND ship = :ship"),
    PAGE_OF(" AND decided >= :since AND ship = :ship"),
};
// Each player's best: from `bests` (ship 0 is every ship's), or, for a period, the best of the
// runs accepted in it.
const char* const kBestScores =
    "SELECT " ROW_COLUMNS " FROM (SELECT run FROM bests WHERE ship = :ship ORDER BY score DESC, run "
    "LIMIT :limit OFFSET :offset) page JOIN runs r ON r.id = page.run JOIN players p ON p.id = r.player "
    "ORDER BY r.score DESC, r.id";
// The bests of a period, read down the table: each accepted line's run and player, best first
// (from the table's index alone).
const char* const kPeriodDown[2] = {
    "SELECT id, player FROM runs INDEXED BY runs_table WHERE status = 'accepted' AND decided >= :since "
    "ORDER BY score DESC, id",
    "SELECT id, player FROM runs INDEXED BY runs_table_ship WHERE status = 'accepted' AND ship = :ship "
    "AND decided >= :since ORDER BY score DESC, id",
};
// The period's runs, up to a number, counted from the index of when runs were accepted.
const char* const kPeriodRuns =
    "SELECT COUNT(*) FROM (SELECT 1 FROM runs INDEXED BY runs_table_decided WHERE status = 'accepted' "
    "AND decided >= :since LIMIT :most)";
// ... or found from the period's runs alone (that same index holds all it needs).
#define BEST_SINCE(ship_filter)                                                                    \
    "SELECT " ROW_COLUMNS " FROM (SELECT id FROM (SELECT id, score, "                              \
    "ROW_NUMBER() OVER (PARTITION BY player ORDER BY score DESC, id) AS n "                       \
    "FROM runs INDEXED BY runs_table_decided WHERE status = 'accepted' AND decided >= :since"      \
    ship_filter ") WHERE n = 1 ORDER BY score DESC, id LIMIT :limit OFFSET :offset) page "         \
    "JOIN runs r ON r.id = page.id JOIN players p ON p.id = r.player ORDER BY r.score DESC, r.id"
// Entry 1 filters by ship. ROW_NUMBER keeps one run per player, the highest score and, on a tie,
// the lowest id: of runs 2 and 4, both at 70, run 2 stays.
const char* const kBestSince[2] = {BEST_SINCE(""), BEST_SINCE(" AND ship = :ship")};
#undef BEST_SINCE
// The nearest better lines, closest first, so that LIMIT drops the far ones; around() turns them
// back into table order. The bound score >= :score adds nothing to the meaning of the OR, but
// gives the index a plain range to search.
const char* const kAbove =
    "SELECT " ROW_COLUMNS FROM_ACCEPTED " AND r.score >= :score AND (r.score > :score OR r.id < :id) "
    "ORDER BY r.score ASC, r.id DESC LIMIT :radius";
// The mirror of kAbove. The run itself is in neither, since its id is neither below nor above :id
// when the scores are equal.
const char* const kBelow =
    "SELECT " ROW_COLUMNS FROM_ACCEPTED " AND r.score <= :score AND (r.score < :score OR r.id > :id) "
    "ORDER BY r.score DESC, r.id LIMIT :radius";
// Gives no row for a run that is not accepted.
const char* const kLine = "SELECT " ROW_COLUMNS FROM_ACCEPTED " AND r.id = :id";
#undef ROW_COLUMNS
#undef FROM_ACCEPTED
#undef PAGE_OF

// The positions follow ROW_COLUMNS and must change with it. The rank is not a column: each caller
// fills it in, as it depends on where the line stands in the whole table.
ScoreRow score_row(const Query& q) {
    ScoreRow row;
    row.run = q.i64(0);
    row.player = q.i64(1);
    row.name = q.text(2);
    row.score = q.f64(3);
    row.ronda = q.f64(4);
    row.ship = int(q.i64(5));
    row.at = q.i64(6);
    row.loadout = q.text(7);
    return row;
}

// write_mutex_ and readers_mutex_ are never held together, so their order cannot deadlock. Neither
// is recursive: a function passed to read() or write() must work on the Connection it is given and
// not call the store's public methods.
class SqliteStore final : public Store {
public:
    SqliteStore(const std::string& path, const StoreTuning& tuning)
        : path_(path), memory_(path == ":memory:"), tuning_(tuning) {
        writer_ = std::make_unique<Connection>(path_, false);
        // An in-memory database has no WAL mode. For a file the mode must be changed before the
        // transaction below begins, as SQLite does not switch to WAL inside one; it is then kept
        // in the file, so readers opened later find it.
        if (!memory_) {
            writer_->exec("PRAGMA journal_mode = WAL");
            Query q = writer_->query("PRAGMA journal_mode");
            if (!q.step() || q.text(0) != "wal") throw SqliteFault("sqlite: " + path_ + " cannot be put in WAL mode");
        }
        // Making the schema and checking its version are one transaction, so processes that start
        // together go one after the other, and a refused version undoes whatever was made.
        Transaction t(*writer_, true);
        writer_->exec(kSchema);
        {
            Query q = writer_->query("SELECT value FROM board_meta WHERE key = 'schema_version'");
            if (q.step()) {
                // A missing version (a new database), an equal one or a lower one passes on to the
                // insert below, which records the current number.
                if (q.i64(0) > kSchemaVersion)
                    throw SqliteFault("sqlite: " + path_ + " was made by a newer board (schema " +
                                      std::to_string(q.i64(0)) + ")");
            }
        }
        writer_->query("INSERT INTO board_meta (key, value) VALUES ('schema_version', :v) "
                       "ON CONFLICT (key) DO UPDATE SET value = excluded.value")
            .bind(":v", kSchemaVersion)
            .run();
        t.commit();
    }

    std::string kind() const override { return "sqlite"; }

    SqliteSettings settings() {
        // The settings are read from the writing connection, so no write may be using it
        // meanwhile. Three of the four are properties of a connection rather than of the file, and
        // so describe the writer.
        std::lock_guard<std::mutex> lock(write_mutex_);
        SqliteSettings s;
        auto read = [&](const char* sql) {
            Query q = writer_->query(sql);
            if (!q.step()) fail(writer_->handle(), sql);
            return q.text(0);
        };
        s.synchronous = std::stoi(read("PRAGMA synchronous"));
        s.journal_mode = read("PRAGMA journal_mode");
        s.foreign_keys = read("PRAGMA foreign_keys") == "1";
        s.busy_timeout_ms = std::stoi(read("PRAGMA busy_timeout"));
        return s;
    }

    Id add_player(const std::string& name, const std::string& key_hash, int64_t now) override {
        return write([&](Connection& c) {
            Query q = c.query("INSERT INTO players (name, key_hash, created) VALUES (:name, :key, :now)");
            // A key hash already taken breaks the UNIQUE constraint and throws. The last row id
            // belongs to the connection, and the write lock keeps another insert from coming
            // between.
            q.bind(":name", name).bind(":key", key_hash).bind(":now", now).run();
            return Id(sqlite3_last_insert_rowid(c.handle()));
        });
    }

    std::optional<Player> player_by_key(const std::string& key_hash) override {
        return read([&](Connection& c) -> std::optional<Player> {
            Query q = c.query("SELECT id, name FROM players WHERE key_hash = :key");
            q.bind(":key", key_hash);
            if (!q.step()) return std::nullopt;
            return Player{q.i64(0), q.text(1)};
        });
    }

    bool delete_player(Id player) override {
        return write([&](Connection& c) {
            Query q = c.query("DELETE FROM players WHERE id = :id");
            q.bind(":id", player).run();
            // Only the player's own row is counted, so this tells whether the player existed.
            // Tickets, runs, records and bests go with it by cascade.
            return q.changes() > 0;
        });
    }

    std::optional<Ticket> add_ticket(Id player, uint64_t seed, int64_t now, int64_t expires,
                                     int most_unused) override {
        // Counting and inserting share one write transaction, so two requests at once cannot both
        // pass the limit. With most_unused 3, a third open ticket is granted and a fourth refused;
        // used and expired tickets do not count.
        return write([&](Connection& c) -> std::optional<Ticket> {
            {
                Query q = c.query("SELECT 1 FROM players WHERE id = :id");
                if (!q.bind(":id", player).step()) return std::nullopt;
            }
            {
                Query q = c.query("SELECT COUNT(*) FROM tickets WHERE player = :player AND used = 0 "
                                  "AND expires > :now");
                q.bind(":player", player).bind(":now", now);
                if (q.step() && q.i64(0) >= most_unused) return std::nullopt;
            }
            Query q = c.query("INSERT INTO tickets (player, seed, expires) VALUES (:player, :seed, :expires)");
            q.bind(":player", player).bind(":seed", seed_to_sql(seed)).bind(":expires", expires).run();
            return Ticket{Id(sqlite3_last_insert_rowid(c.handle())), player, seed, expires};
        });
    }

    Submitted submit_run(Id player, Id ticket, const std::string& record, int64_t now) override {
        return write([&](Connection& c) -> Submitted {
            {
                Query q = c.query("SELECT player, used, expires FROM tickets WHERE id = :id");
                if (!q.bind(":id", ticket).step()) return {Refusal::no_ticket, 0};
                if (q.i64(0) != player) return {Refusal::not_yours, 0};
                if (q.i64(1) != 0) return {Refusal::used, 0};
                // The expiry second itself is too late: a ticket expiring at 100 is taken at 99
                // and refused at 100, matching the expires > :now by which add_ticket counts.
                if (q.i64(2) <= now) return {Refusal::expired, 0};
            }
            // The ticket is spent in the same transaction that stores the run and its record, so a
            // failure further down leaves it unused. The UNIQUE ticket column in runs also bars a
            // second run.
            c.query("UPDATE tickets SET used = 1 WHERE id = :id").bind(":id", ticket).run();
            Id run;
            {
                Query q = c.query("INSERT INTO runs (player, ticket, status, submitted) "
                                  "VALUES (:player, :ticket, 'queued', :now)");
                q.bind(":player", player).bind(":ticket", ticket).bind(":now", now).run();
                run = sqlite3_last_insert_rowid(c.handle());
            }
            c.query("INSERT INTO run_records (run, record) VALUES (:run, :record)")
                .bind(":run", run)
                .bind_blob(":record", record)
                .run();
            return Submitted{Refusal::none, run};
        });
    }

    std::optional<RunInfo> run(Id id) override {
        return read([&](Connection& c) -> std::optional<RunInfo> {
            RunInfo r;
            {
                Query q = c.query(kRun);
                if (!q.bind(":id", id).step()) return std::nullopt;
                r.id = q.i64(0);
                r.player = q.i64(1);
                r.status = q.text(2);
                // A queued run has NULL in these columns, which SQLite reads as 0 or an empty
                // string.
                r.score = q.f64(3);
                r.ronda = q.f64(4);
                r.ship = int(q.i64(5));
                r.loadout = q.text(6);
                r.reason = q.text(7);
                r.submitted = q.i64(8);
            }
            // The rank is one more than the accepted runs above this one, where an equal score
            // with a lower id counts as above. With run 3 at 90 and runs 5 and 7 at 80, run 7 is
            // third. Both queries see the same state of the database.
            if (r.status == "accepted") {
                Query q = c.query(kRunsAbove);
                q.bind(":score", r.score).bind(":id", r.id);
                r.rank = q.step() ? q.i64(0) + 1 : 0;
            }
            return r;
        });
    }

    std::optional<std::string> run_record(Id id) override {
        return read([&](Connection& c) -> std::optional<std::string> {
            Query q = c.query("SELECT record FROM run_records WHERE run = :id");
            if (!q.bind(":id", id).step()) return std::nullopt;
            return q.text(0);
        });
    }

    std::optional<Job> claim_job(const std::string& worker, int64_t now, int64_t lease_until) override {
        return write([&](Connection& c) -> std::optional<Job> {
            Job job;
            {
                // The oldest queued run that is unclaimed or whose lease has run out; a lease
                // until 100 can be taken over from 101. A run whose worker vanished thus comes
                // round again.
                Query q = c.query(
                    "SELECT r.id, r.player, t.seed, rec.record FROM runs r "
                    "JOIN tickets t ON t.id = r.ticket JOIN run_records rec ON rec.run = r.id "
                    "WHERE r.status = 'queued' AND (r.claimed_by IS NULL OR r.lease_until < :now) "
                    "ORDER BY r.id LIMIT 1");
                if (!q.bind(":now", now).step()) return std::nullopt;
                job.run = q.i64(0);
                job.player = q.i64(1);
                job.seed = seed_from_sql(q.i64(2));
                job.record = q.text(3);
            }
            // Overwriting claimed_by is what shuts out the former holder, whose finish_job no
            // longer matches.
            c.query("UPDATE runs SET claimed_by = :worker, lease_until = :until WHERE id = :id")
                .bind(":worker", worker)
                .bind(":until", lease_until)
                .bind(":id", job.run)
                .run();
            return job;
        });
    }

    bool finish_job(Id run, const std::string& worker, const Decision& d, int64_t now) override {
        return write([&](Connection& c) {
            Id player = 0;
            {
                // False when the run is gone, already decided or held by another name. The lease's
                // end is not tested, so a worker that overran it can still finish as long as
                // nobody else took the run.
                Query q = c.query("SELECT player FROM runs WHERE id = :id AND status = 'queued' "
                                  "AND claimed_by = :worker");
                if (!q.bind(":id", run).bind(":worker", worker).step()) return false;
                player = q.i64(0);
            }
            {
                Query q = c.query(
                    "UPDATE runs SET status = :status, score = :score, ronda = :ronda, ship = :ship, "
                    "loadout = :loadout, reason = :reason, decided = :now, claimed_by = NULL, "
                    "lease_until = NULL WHERE id = :id");
                // A rejected run gets zeros and an empty loadout whatever the decision carries,
                // and an accepted one gets an empty reason.
                q.bind(":status", std::string(d.accepted ? "accepted" : "rejected"))
                    .bind(":score", d.accepted ? d.score : 0.0)
                    .bind(":ronda", d.accepted ? d.ronda : 0.0)
                    .bind(":ship", d.accepted ? d.ship : 0)
                    .bind(":loadout", d.accepted ? d.loadout : std::string())
                    .bind(":reason", d.accepted ? std::string() : d.reason)
                    .bind(":now", now)
                    .bind(":id", run)
                    .run();
            }
            if (d.accepted) {
                // Ship 0 is the player's best over all ships. If the run's own ship is 0 the
                // second pass meets the row just handled and changes nothing.
                for (int ship : {0, d.ship}) {
                    // Equal scores go to the lower run id, as in the table's order, since runs may
                    // be decided out of order. Against a best of 500 by run 8, run 9 with 500
                    // changes nothing, while run 6 with 500 replaces it.
                    c.query("INSERT INTO bests (player, ship, run, score) VALUES (:player, :ship, :run, :score) "
                            "ON CONFLICT (player, ship) DO UPDATE SET run = excluded.run, score = excluded.score "
                            "WHERE excluded.score > bests.score "
                            "OR (excluded.score = bests.score AND excluded.run < bests.run)")
                        .bind(":player", player)
                        .bind(":ship", ship)
                        .bind(":run", run)
                        .bind(":score", d.score)
                        .run();
                }
            }
            return true;
        });
    }

    void release_all_jobs() override {
        write([&](Connection& c) {
            // Drops claims even when their lease still runs, so these runs can be claimed at once
            // and their former workers' finish_job returns false.
            c.query("UPDATE runs SET claimed_by = NULL, lease_until = NULL "
                    "WHERE status = 'queued' AND claimed_by IS NOT NULL")
                .run();
            // write() stores the result of its function in a variable, so the function cannot
            // return void.
            return 0;
        });
    }

    int64_t queued() override {
        return read([&](Connection& c) {
            // Runs that a worker holds at the moment are counted too, as they stay queued until
            // decided.
            Query q = c.query("SELECT COUNT(*) FROM runs WHERE status = 'queued'");
            return q.step() ? q.i64(0) : 0;
        });
    }

    std::vector<ScoreRow> scores(const ScoreQuery& sq) override {
        return read([&](Connection& c) {
            std::vector<ScoreRow> rows;
            if (sq.limit <= 0) return rows;
            const int64_t offset = std::max<int64_t>(sq.offset, 0);
            const bool since = sq.since > 0, ship = sq.ship != 0;
            // A period's bests can be found in two ways. Reading down the table is tried first;
            // when it declines, `rows` is still empty and the window query in kBestSince does the
            // work.
            if (sq.best && since && period_bests_down(c, sq, offset, rows)) return rows;
            const char* sql = !sq.best ? kScores[int(since) | int(ship) << 1]
                              : since  ? kBestSince[int(ship)]
                                       : kBestScores;
            Query q = c.query(sql);
            // All four names are bound whichever text was chosen; those it lacks are skipped by
            // bind().
            q.bind(":limit", sq.limit).bind(":offset", offset).bind(":since", sq.since).bind(":ship", sq.ship);
            // Ranks continue from the page's offset: with offset 20 the first line is 21.
            int64_t rank = offset;
            while (q.step()) {
                rows.push_back(score_row(q));
                rows.back().rank = ++rank;
            }
            return rows;
        });
    }

    std::vector<ScoreRow> around(Id player, int radius) override {
        return read([&](Connection& c) {
            std::vector<ScoreRow> rows;
            Id best = 0;
            {
                // The player's place is that of their best run over all ships; a player without an
                // accepted run gets an empty list.
                Query q = c.query("SELECT run FROM bests WHERE player = :player AND ship = 0");
                if (!q.bind(":player", player).step()) return rows;
                best = q.i64(0);
            }
            ScoreRow mine;
            {
                Query q = c.query(kLine);
                if (!q.bind(":id", best).step()) return rows;
                mine = score_row(q);
            }
            {
                Query q = c.query(kRunsAbove);
                q.bind(":score", mine.score).bind(":id", mine.run);
                mine.rank = q.step() ? q.i64(0) + 1 : 0;
            }
            // SQLite takes a negative LIMIT as no limit at all, so a negative radius is made 0.
            radius = std::max(radius, 0);
            {
                Query q = c.query(kAbove);
                q.bind(":score", mine.score).bind(":id", mine.run).bind(":radius", radius);
                while (q.step()) rows.push_back(score_row(q));
                std::reverse(rows.begin(), rows.end());
                // Counted from the rows found, as there may be fewer than the radius: for rank 10
                // with three rows above, they get 7, 8 and 9; for rank 2 with one, it gets 1.
                int64_t rank = mine.rank - int64_t(rows.size());
                for (ScoreRow& r : rows) r.rank = rank++;
            }
            rows.push_back(mine);
            {
                Query q = c.query(kBelow);
                q.bind(":score", mine.score).bind(":id", mine.run).bind(":radius", radius);
                int64_t rank = mine.rank;
                while (q.step()) {
                    rows.push_back(score_row(q));
                    rows.back().rank = ++rank;
                }
            }
            return rows;
        });
    }

    bool healthy() override {
        try {
            // A reader that cannot be opened throws as well, and so counts as unhealthy.
            return read([&](Connection& c) {
                Query q = c.query("SELECT 1");
                return q.step() && q.i64(0) == 1;
            });
        } catch (const std::exception&) {
            return false;
        }
    }

private:
    // The bests of a period read down the table, each player's first line in it kept: true
    // with the lines, or false (nothing read) when the period holds too few runs for that.
    bool period_bests_down(Connection& c, const ScoreQuery& sq, int64_t offset, std::vector<ScoreRow>& rows) {
        // `least` is how many runs the period must hold for this way to be used; at 0 or less the
        // count is skipped. The count stops at `least`, so a long period costs no more to check,
        // and it takes in runs of every ship even when one ship is asked for.
        const int64_t least = period_runs_least(tuning_, offset + sq.limit);
        if (least > 0) {
            Query q = c.query(kPeriodRuns);
            q.bind(":since", sq.since).bind(":most", least);
            if (!q.step() || q.i64(0) < least) return false;
        }
        std::vector<Id> runs;
        {
            Query q = c.query(kPeriodDown[int(sq.ship != 0)]);
            q.bind(":since", sq.since).bind(":ship", sq.ship);
            std::unordered_set<Id> seen;
            int64_t skipped = 0;
            while (int64_t(runs.size()) < sq.limit && q.step()) {
                // Lines come best first, so a player's first line is their best and later ones are
                // passed over. Given A 90, B 80, A 70, C 60 with offset 1 and limit 2, A is
                // skipped, B and C are kept, and they rank 2 and 3.
                if (!seen.insert(q.i64(1)).second) continue;
                if (skipped < offset) ++skipped;
                else runs.push_back(q.i64(0));
            }
        }
        int64_t rank = offset;
        // Full lines are fetched for the page's runs alone, in the order they were found.
        for (Id run : runs) {
            Query q = c.query(kLine);
            if (!q.bind(":id", run).step()) continue;
            rows.push_back(score_row(q));
            rows.back().rank = ++rank;
        }
        return true;
    }

    // Runs `f` in a write transaction on the writing connection, one caller at a time.
    template <class F>
    std::invoke_result_t<F&, Connection&> write(F&& f) {
        std::lock_guard<std::mutex> lock(write_mutex_);
        Transaction t(*writer_, true);
        // If `f` throws, the rollback happens before the mutex is released, as locals go in
        // reverse order. Refusals returned by `f` are committed too, which is harmless because the
        // methods here refuse before they change anything.
        auto result = f(*writer_);
        t.commit();
        return result;
    }

    // Runs `f` in a read transaction on a reader of its own (the writer, in memory).
    template <class F>
    std::invoke_result_t<F&, Connection&> read(F&& f) {
        // Another connection to ":memory:" would open a separate, empty database.
        if (memory_) {
            std::lock_guard<std::mutex> lock(write_mutex_);
            Transaction t(*writer_, false);
            auto result = f(*writer_);
            t.commit();
            return result;
        }
        std::unique_ptr<Connection> c = take_reader();
        // Declared before the transaction so that it is destroyed after it: the connection returns
        // to the pool, even on an exception, only once its transaction has ended.
        struct Back {
            SqliteStore* store;
            std::unique_ptr<Connection>& c;
            ~Back() { store->give_back(std::move(c)); }
        } back{this, c};
        Transaction t(*c, false);
        auto result = f(*c);
        t.commit();
        return result;
    }

    std::unique_ptr<Connection> take_reader() {
        {
            std::lock_guard<std::mutex> lock(readers_mutex_);
            if (!readers_.empty()) {
                auto c = std::move(readers_.back());
                readers_.pop_back();
                return c;
            }
        }
        // Opened outside the lock, so a slow open holds up nobody else. The number of readers in
        // use has no limit here; only the idle ones are capped.
        return std::make_unique<Connection>(path_, true);
    }

    void give_back(std::unique_ptr<Connection> c) {
        if (!c) return;
        std::lock_guard<std::mutex> lock(readers_mutex_);
        // With 16 already idle the connection is not kept, and closes when the parameter goes,
        // after the lock is released.
        if (readers_.size() < kIdleReaders) readers_.push_back(std::move(c));
    }

    static constexpr size_t kIdleReaders = 16;
    const std::string path_;
    const bool memory_;
    const StoreTuning tuning_;
    std::mutex write_mutex_;
    std::unique_ptr<Connection> writer_;
    std::mutex readers_mutex_;
    // Idle readers only; one in use is owned by the read() that took it.
    std::vector<std::unique_ptr<Connection>> readers_;
};

}  // namespace

std::unique_ptr<Store> open_sqlite_store(const std::string& path, std::string* error, const StoreTuning& tuning) {
    try {
        if (path.empty()) throw SqliteFault("sqlite: no path given (sqlite:PATH, or sqlite::memory:)");
        if (path != ":memory:") {
            const std::filesystem::path folder = std::filesystem::path(path).parent_path();
            std::error_code ec;
            // A bare file name has no parent folder and needs none made. A folder that already
            // exists is not an error.
            if (!folder.empty()) std::filesystem::create_directories(folder, ec);
            if (ec) throw SqliteFault("sqlite: cannot make the folder " + folder.string() + ": " + ec.message());
        }
        // Whatever the constructor throws becomes the caller's message and a null result.
        return std::make_unique<SqliteStore>(path, tuning);
    } catch (const std::exception& e) {
        if (error) *error = e.what();
        return nullptr;
    }
}

std::optional<SqliteSettings> sqlite_settings(Store& store) {
    // SqliteStore is local to this source, so callers holding a Store come here for its settings;
    // any other kind of store gives nullopt.
    if (auto* s = dynamic_cast<SqliteStore*>(&store)) return s->settings();
    return std::nullopt;
}

}  // namespace board
