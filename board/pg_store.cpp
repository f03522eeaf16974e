/*
 * Keeps players, tickets, runs and best scores in PostgreSQL through libpq. Each call that reads
 * or changes data hands a lambda to transaction(), which leases a pooled connection, runs the
 * lambda between BEGIN and COMMIT, and rolls back when it throws. Statements are prepared once per
 * connection, after the constructor has made the tables they name. The idle connections and the
 * count of open ones share one mutex, which is not held while a connection is opened or a query
 * runs. Errors travel as PgFault, whose SQLSTATE decides whether a transaction is done again.
 */
#include "board/pg_store.h"

#include <libpq-fe.h>

#include <algorithm>
#include <charconv>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "board/sql_seed.h"

namespace board {

namespace {

// Stored in board_meta by the constructor, which refuses a database holding a higher number and
// overwrites a lower one. CREATE TABLE IF NOT EXISTS leaves an existing table as it is, so a
// column added to kSchema does not reach a database that already has the table.
constexpr int kSchemaVersion = 1;
// The limit for one store, counting idle connections, lent ones and those still being opened. With
// 16 calls under way a seventeenth waits in take().
constexpr size_t kMostConnections = 16;
// The advisory lock held while the schema is made ("zent").
constexpr const char* kSchemaLock = "SELECT pg_advisory_xact_lock(2053467764)";

// The same shape as the SQLite store's (see sqlite_store.cpp). Seeds are unsigned 64-bit numbers
// kept in bigint bit for bit; the record is bytea, kept whole whatever bytes it holds.
const char* const kSchema = R"sql(
CREATE TABLE IF NOT EXISTS board_meta (
    key   text PRIMARY KEY,
    value bigint NOT NULL
);
CREATE TABLE IF NOT EXISTS players (
    id       bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
    name     text NOT NULL,
    key_hash text NOT NULL UNIQUE,
    created  bigint NOT NULL
);
CREATE TABLE IF NOT EXISTS tickets (
    id      bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
    player  bigint NOT NULL REFERENCES players(id) ON DELETE CASCADE,
    seed    bigint NOT NULL,
    expires bigint NOT NULL,
    used    boolean NOT NULL DEFAULT false
);
CREATE INDEX IF NOT EXISTS tickets_player ON tickets(player, used, expires);
CREATE TABLE IF NOT EXISTS runs (
    id          bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
    player      bigint NOT NULL REFERENCES players(id) ON DELETE CASCADE,
    ticket      bigint NOT NULL UNIQUE REFERENCES tickets(id) ON DELETE CASCADE,
    status      text NOT NULL CHECK (status IN ('queued', 'accepted', 'rejected')),
    submitted   bigint NOT NULL,
    claimed_by  text,
    lease_until bigint,
    score       double precision,
    ronda       double precision,
    ship        integer,
    loadout     text,
    reason      text,
    decided     bigint
);
CREATE INDEX IF NOT EXISTS runs_player ON runs(player);
CREATE INDEX IF NOT EXISTS runs_queued ON runs(id) WHERE status = 'queued';
CREATE INDEX IF NOT EXISTS runs_table ON runs(score DESC, id) INCLUDE (decided, player) WHERE status = 'accepted';
CREATE INDEX IF NOT EXISTS runs_table_ship ON runs(ship, score DESC, id) INCLUDE (decided, player)
    WHERE status = 'accepted';
CREATE INDEX IF NOT EXISTS runs_table_decided ON runs(decided) INCLUDE (player, score, ship) WHERE status = 'accepted';
CREATE TABLE IF NOT EXISTS run_records (
    run    bigint PRIMARY KEY REFERENCES runs(id) ON DELETE CASCADE,
    record bytea NOT NULL
);
CREATE TABLE IF NOT EXISTS bests (
    player bigint NOT NULL REFERENCES players(id) ON DELETE CASCADE,
    ship   integer NOT NULL,
    run    bigint NOT NULL REFERENCES runs(id) ON DELETE CASCADE,
    score  double precision NOT NULL,
    PRIMARY KEY (player, ship)
);
CREATE INDEX IF NOT EXISTS bests_table ON bests(ship, score DESC, run);
CREATE INDEX IF NOT EXISTS bests_run ON bests(run);
)sql";

// Every statement, prepared on each connection under its number.
enum Sql {
    // The order must match kStatements entry for entry: a value is the index into that array and
    // also makes the name the statement is prepared under. kSqlCount stays last, since it sizes
    // the array and ends the loop in prepare_all().
    kAddPlayer, kPlayerByKey, kDeletePlayer, kLockPlayer, kUnusedTickets, kAddTicket,
    kTicketForRun, kUseTicket, kAddRun, kAddRecord, kRun, kRunsAbove, kRecord, kClaim, kSeed,
    kFinish, kBest, kRelease, kQueued, kScores, kScoresSince, kScoresShip, kScoresSinceShip,
    kBestScores, kBestSince, kBestSinceShip, kPeriodRuns, kPeriodDown, kPeriodDownShip, kPeriodOn, kPeriodOnShip,
    kLines, kBestRun, kLine, kAbove, kBelow, kHealth, kSqlCount
};

// score_row() reads these columns by position, so a change of order here must be made there too.
// The statement around them has to name the tables r and p.
#define ROW_COLUMNS "r.id, r.player, p.name, r.score, r.ronda, r.ship, r.decided, r.loadout"
#define FROM_ACCEPTED " FROM runs r JOIN players p ON p.id = r.player WHERE r.status = 'accepted'"
// A page of the table: the runs' ids found from the index alone, then their lines.
#define PAGE_OF(filter)                                                                            \
    "SELECT " ROW_COLUMNS " FROM (SELECT id FROM runs WHERE status = 'accepted'" filter            \
    " ORDER BY score DESC, id LIMIT $1 OFFSET $2) page JOIN runs r ON r.id = page.id "             \
    "JOIN players p ON p.id = r.player ORDER BY r.score DESC, r.id"
// The best run of each player in a period: a player's runs are numbered from the highest score
// down, the lower id first on a tie, and number 1 is kept. Runs 5 and 8 at 900 and run 9 at 700
// leave run 5. The order is given again at the end because a join promises none.
#define BEST_SINCE(ship_filter)                                                                    \
    "SELECT " ROW_COLUMNS " FROM (SELECT id FROM (SELECT id, score, "                              \
    "ROW_NUMBER() OVER (PARTITION BY player ORDER BY score DESC, id) AS n "                       \
    "FROM runs WHERE status = 'accepted' AND decided >= $3" ship_filter ") b WHERE n = 1 "         \
    "ORDER BY score DESC, id LIMIT $1 OFFSET $2) page "                                            \
    "JOIN runs r ON r.id = page.id JOIN players p ON p.id = r.player ORDER BY r.score DESC, r.id"
// One order holds for every table of scores: higher score first, then lower run id. The
// comparisons with a given run follow it: "score >= $1 AND (score > $1 OR id < $2)" means ahead of
// that run. For score 500 and run 7 it takes all runs over 500 and those at exactly 500 with an id
// below 7. A change to the order has to be made in the pages, in the comparisons and in kBest
// together, or ranks and pages disagree.
const char* const kStatements[kSqlCount] = {
    /* kAddPlayer */ "INSERT INTO players (name, key_hash, created) VALUES ($1, $2, $3) RETURNING id",
    /* kPlayerByKey */ "SELECT id, name FROM players WHERE key_hash = $1",
    /* kDeletePlayer */ "DELETE FROM players WHERE id = $1",
    /* kLockPlayer */ "SELECT 1 FROM players WHERE id = $1 FOR NO KEY UPDATE",
    /* kUnusedTickets */ "SELECT COUNT(*) FROM tickets WHERE player = $1 AND NOT used AND expires > $2",
    /* kAddTicket */ "INSERT INTO tickets (player, seed, expires) VALUES ($1, $2, $3) RETURNING id",
    /* kTicketForRun */ "SELECT player, used, expires FROM tickets WHERE id = $1 FOR UPDATE",
    /* kUseTicket */ "UPDATE tickets SET used = true WHERE id = $1",
    /* kAddRun */ "INSERT INTO runs (player, ticket, status, submitted) VALUES ($1, $2, 'queued', $3) RETURNING id",
    /* kAddRecord */ "INSERT INTO run_records (run, record) VALUES ($1, $2)",
    /* kRun */ "SELECT id, player, status, score, ronda, ship, loadout, reason, submitted FROM runs WHERE id = $1",
    /* kRunsAbove */ "SELECT COUNT(*) FROM runs WHERE status = 'accepted' AND score >= $1 AND (score > $1 OR id < $2)",
    /* kRecord */ "SELECT record FROM run_records WHERE run = $1",
    /* kClaim */
    "UPDATE runs SET claimed_by = $2, lease_until = $3 WHERE id = ("
    "SELECT id FROM runs WHERE status = 'queued' AND (claimed_by IS NULL OR lease_until < $1) "
    "ORDER BY id LIMIT 1 FOR UPDATE SKIP LOCKED) RETURNING id, player, ticket",
    /* kSeed */ "SELECT seed FROM tickets WHERE id = $1",
    /* kFinish */
    "UPDATE runs SET status = $3, score = $4, ronda = $5, ship = $6, loadout = $7, reason = $8, decided = $9, "
    "claimed_by = NULL, lease_until = NULL WHERE id = $1 AND status = 'queued' AND claimed_by = $2 RETURNING player",
    /* kBest */
    "INSERT INTO bests (player, ship, run, score) VALUES ($1, $2, $3, $4) "
    "ON CONFLICT (player, ship) DO UPDATE SET run = excluded.run, score = excluded.score "
    "WHERE excluded.score > bests.score OR (excluded.score = bests.score AND excluded.run < bests.run)",
    /* kRelease */ "UPDATE runs SET claimed_by = NULL, lease_until = NULL WHERE status = 'queued' AND claimed_by IS NOT NULL",
    /* kQueued */ "SELECT COUNT(*) FROM runs WHERE status = 'queued'",
    /* kScores */ PAGE_OF(""),
    /* kScoresSince */ PAGE_OF(" AND decided >= $3"),
    /* kScoresShip */ PAGE_OF(" AND ship = $3"),
    /* kScoresSinceShip */ PAGE_OF(" AND decided >= $3 AND ship = $4"),
    /* kBestScores */
    "SELECT " ROW_COLUMNS " FROM (SELECT run FROM bests WHERE ship = $3 ORDER BY score DESC, run "
    "LIMIT $1 OFFSET $2) page JOIN runs r ON r.id = page.run JOIN players p ON p.id = r.player "
    "ORDER BY r.score DESC, r.id",
    /* kBestSince */ BEST_SINCE(""),
    /* kBestSinceShip */ BEST_SINCE(" AND ship = $4"),
    // The period's runs, up to a number.
    /* kPeriodRuns */
    "SELECT COUNT(*) FROM (SELECT 1 FROM runs WHERE status = 'accepted' AND decided >= $1 LIMIT $2) n",
    // The bests of a period read down the table, a stretch at a time: from the top, then on
    // from the last line read (its score $3 and run $4).
    /* kPeriodDown */
    "SELECT id, player, score FROM runs WHERE status = 'accepted' AND decided >= $1 "
    "ORDER BY score DESC, id LIMIT $2",
    /* kPeriodDownShip */
    "SELECT id, player, score FROM runs WHERE status = 'accepted' AND decided >= $1 AND ship = $3 "
    "ORDER BY score DESC, id LIMIT $2",
    /* kPeriodOn */
    "SELECT id, player, score FROM runs WHERE status = 'accepted' AND decided >= $1 "
    "AND score <= $3 AND (score < $3 OR id > $4) ORDER BY score DESC, id LIMIT $2",
    /* kPeriodOnShip */
    "SELECT id, player, score FROM runs WHERE status = 'accepted' AND decided >= $1 "
    "AND score <= $3 AND (score < $3 OR id > $4) AND ship = $5 ORDER BY score DESC, id LIMIT $2",
    /* kLines */ "SELECT " ROW_COLUMNS " FROM runs r JOIN players p ON p.id = r.player WHERE r.id = ANY ($1::bigint[])",
    /* kBestRun */ "SELECT run FROM bests WHERE player = $1 AND ship = 0",
    /* kLine */ "SELECT " ROW_COLUMNS FROM_ACCEPTED " AND r.id = $1",
    /* kAbove */
    "SELECT " ROW_COLUMNS FROM_ACCEPTED " AND r.score >= $1 AND (r.score > $1 OR r.id < $2) "
    "ORDER BY r.score ASC, r.id DESC LIMIT $3",
    /* kBelow */
    "SELECT " ROW_COLUMNS FROM_ACCEPTED " AND r.score <= $1 AND (r.score < $1 OR r.id > $2) "
    "ORDER BY r.score DESC, r.id LIMIT $3",
    /* kHealth */ "SELECT 1",
};
#undef BEST_SINCE
#undef ROW_COLUMNS
#undef FROM_ACCEPTED
#undef PAGE_OF

// libpq's messages run over several lines; the board tells one.
std::string one_line(const char* message) {
    // A null message gives an empty string. The newline at the end of a libpq message first
    // becomes a space and is then cut, so nothing trails the text.
    std::string s = message ? message : "";
    for (char& c : s)
        if (c == '\n' || c == '\r' || c == '\t') c = ' ';
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

// An error of the database or of the connection, with its five-character SQLSTATE. The state is
// empty when the store raised the error itself or when none was reported, and an empty state is
// not tried again.
struct PgFault : std::runtime_error {
    PgFault(const std::string& what, std::string state) : std::runtime_error(what), sqlstate(std::move(state)) {}
    std::string sqlstate;
    // A transaction the server gave up on for another's sake: worth doing again.
    bool retry() const { return sqlstate == "40001" || sqlstate == "40P01"; }
};

// One parameter: text, or bytes sent as they are.
struct Param {
    // There is no way to pass NULL through this type: an empty string is sent as an empty text.
    // This is why finish_job() stores zeros and empty strings for the fields that do not apply.
    std::string value;
    bool binary = false;
    Param(int64_t v) : value(std::to_string(v)) {}
    Param(int v) : value(std::to_string(v)) {}
    // to_chars writes the shortest text that reads back as the same double, so 0.1 is sent as 0.1.
    // The tie rules compare a score sent this way for equality with the stored one; a rounded text
    // would lose the run's own place.
    Param(double v) {
        char buffer[32];
        auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, v);
        value.assign(buffer, ec == std::errc() ? end : buffer);
    }
    Param(std::string v, bool bytes = false) : value(std::move(v)), binary(bytes) {}
    Param(const char* v) : value(v) {}
};

// Marks the value to be sent in binary format, where its length counts; zero bytes inside it then
// arrive intact and nothing needs escaping.
Param bytes(const std::string& v) { return Param(v, true); }

// A result, cleared when it goes.
class Result {
public:
    // Takes ownership of the PGresult. Null is allowed, as libpq gives it when it has no memory:
    // PQclear ignores it, and PQresultStatus reports it as a fatal error, which the callers turn
    // into a fault.
    explicit Result(PGresult* r) : r_(r) {}
    ~Result() { PQclear(r_); }
    // The source is left null, so that its destructor does not clear the same result a second
    // time.
    Result(Result&& o) noexcept : r_(std::exchange(o.r_, nullptr)) {}
    Result(const Result&) = delete;
    Result& operator=(const Result&) = delete;

    int rows() const { return PQntuples(r_); }
    // PQcmdTuples gives the number as text, and an empty string for a command that counts no rows;
    // that reads as 0 here.
    int64_t affected() const {
        const char* n = PQcmdTuples(r_);
        return n && *n ? std::strtoll(n, nullptr, 10) : 0;
    }
    bool null(int row, int col) const { return PQgetisnull(r_, row, col); }
    // Taken by length, not up to the first zero byte, so a record fetched in binary comes back
    // whole. A NULL column gives an empty string, as the loadout and reason of a queued run do.
    std::string text(int row, int col) const {
        return std::string(PQgetvalue(r_, row, col), size_t(PQgetlength(r_, row, col)));
    }
    // Reads the text format, so it does not suit a result asked for with bytes_back. NULL becomes
    // 0, which callers cannot tell from a stored 0.
    int64_t i64(int row, int col) const { return null(row, col) ? 0 : std::strtoll(PQgetvalue(r_, row, col), nullptr, 10); }
    // from_chars takes a point as the decimal mark whatever the process's locale is, which strtod
    // would not. NULL gives 0 here as well.
    double f64(int row, int col) const {
        if (null(row, col)) return 0;
        const char* s = PQgetvalue(r_, row, col);
        double v = 0;
        std::from_chars(s, s + std::strlen(s), v);
        return v;
    }
    // In text format PostgreSQL writes a boolean as t or f.
    bool boolean(int row, int col) const { return PQgetvalue(r_, row, col)[0] == 't'; }
    PGresult* get() const { return r_; }

private:
    PGresult* r_;
};

// One connection, with every statement prepared on it, used by one thread at a time.
class Connection {
public:
    // Connects at once and throws when that fails, so a Connection that exists was usable when it
    // was made. It has no statements until prepare_all() is called.
    explicit Connection(const std::string& conninfo) : c_(PQconnectdb(conninfo.c_str())) {
        if (!c_) throw PgFault("postgresql: out of memory", "");
        if (PQstatus(c_) != CONNECTION_OK) {
            const std::string why = one_line(PQerrorMessage(c_));
            // libpq hands out an object even for a failed connection, and the destructor does not
            // run when a constructor throws, so it is freed here. The message was copied first
            // because it belongs to the connection.
            PQfinish(c_);
            c_ = nullptr;
            throw PgFault("postgresql: cannot connect: " + why, "08001");
        }
        // The server's notices ("already exists, skipping") are not the board's to tell.
        PQsetNoticeProcessor(c_, [](void*, const char*) {}, nullptr);
    }
    ~Connection() { PQfinish(c_); }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Prepared statements belong to one server session, so each new connection needs this before
    // exec(). The tables must exist by then, since the server resolves their names while
    // preparing; it also infers the parameter types, none being given.
    void prepare_all() {
        for (int i = 0; i < kSqlCount; ++i) {
            Result r(PQprepare(c_, name(i).c_str(), kStatements[i], 0, nullptr));
            check(r, PGRES_COMMAND_OK, "prepare");
        }
    }

    // Text without values only (the schema, transactions).
    void simple(const char* sql) {
        query(sql);
    }
    Result query(const char* sql) {
        // PQexec takes several statements in one string, as kSchema is, and returns the last one's
        // result; it stops at the first that fails.
        Result r(PQexec(c_, sql));
        const ExecStatusType s = PQresultStatus(raw(r));
        if (s != PGRES_COMMAND_OK && s != PGRES_TUPLES_OK) fault(r, sql);
        return r;
    }

    // A prepared statement with its values; `bytes_back` asks for the columns as bytes.
    Result exec(Sql sql, std::initializer_list<Param> params, bool bytes_back = false) {
        return with_values(kStatements[sql], name(sql).c_str(), params, bytes_back);
    }
    // A statement used once (while the schema is made), with its values.
    Result exec_text(const char* sql, std::initializer_list<Param> params) {
        return with_values(sql, nullptr, params, false);
    }

    // Tells what libpq has noticed so far. A connection the server closed while it lay idle still
    // looks good until something is sent on it, which is why transaction() asks after a failed
    // BEGIN and not before.
    bool broken() const { return PQstatus(c_) != CONNECTION_OK; }
    // Whether a transaction was left open (a call that failed midway).
    bool in_transaction() const { return PQtransactionStatus(c_) != PQTRANS_IDLE; }

private:
    static std::string name(int i) { return "board_" + std::to_string(i); }
    // Runs the prepared statement when a name is given, else the text itself. The result format is
    // one choice for all columns of the answer.
    Result with_values(const char* sql, const char* prepared, std::initializer_list<Param> params, bool bytes_back) {
        const int n = int(params.size());
        std::vector<const char*> values;
        std::vector<int> lengths, formats;
        for (const Param& p : params) {
            // These pointers lead into the caller's Params, which live until the call has
            // returned; nothing is copied here.
            values.push_back(p.value.data());
            // libpq uses the length for binary values only; a text value is read up to its
            // terminating zero, which std::string supplies.
            lengths.push_back(int(p.value.size()));
            formats.push_back(p.binary ? 1 : 0);
        }
        const int result_format = bytes_back ? 1 : 0;
        Result r(prepared ? PQexecPrepared(c_, prepared, n, values.data(), lengths.data(), formats.data(), result_format)
                          : PQexecParams(c_, sql, n, nullptr, values.data(), lengths.data(), formats.data(),
                                         result_format));
        const ExecStatusType s = PQresultStatus(raw(r));
        if (s != PGRES_COMMAND_OK && s != PGRES_TUPLES_OK) fault(r, "statement");
        return r;
    }
    static PGresult* raw(const Result& r) { return r.get(); }
    void check(const Result& r, ExecStatusType want, const char* what) {
        if (PQresultStatus(raw(r)) != want) fault(r, what);
    }
    // Builds the exception from the result where there is one, else from the connection. A lost
    // connection often comes without an SQLSTATE; it is then given 08006, connection failure, and
    // other errors without a state keep an empty one.
    [[noreturn]] void fault(const Result& r, const char* what) {
        const PGresult* p = raw(r);
        const char* state = p ? PQresultErrorField(p, PG_DIAG_SQLSTATE) : nullptr;
        const std::string message = p ? one_line(PQresultErrorMessage(p)) : one_line(PQerrorMessage(c_));
        throw PgFault(std::string("postgresql: ") + what + ": " + (message.empty() ? one_line(PQerrorMessage(c_)) : message),
                      state ? state : (broken() ? "08006" : ""));
    }
    PGconn* c_;
};

// Reads one line in the column order of ROW_COLUMNS. The rank is not a column, so each caller sets
// it from the line's place.
ScoreRow score_row(const Result& r, int row) {
    ScoreRow s;
    s.run = r.i64(row, 0);
    s.player = r.i64(row, 1);
    s.name = r.text(row, 2);
    s.score = r.f64(row, 3);
    s.ronda = r.f64(row, 4);
    s.ship = int(r.i64(row, 5));
    s.at = r.i64(row, 6);
    s.loadout = r.text(row, 7);
    return s;
}

// The store itself. Its calls may come from several threads, because each one works on a
// connection of its own and the pool is locked. The function given to transaction() may run more
// than once, so it must build its result afresh each time and change nothing outside the database
// that a second run would upset.
class PgStore final : public Store {
public:
    // Connects and makes the schema before any call can come. If something throws before the
    // COMMIT, the connection is closed with its transaction open and the server undoes the work.
    PgStore(std::string conninfo, const StoreTuning& tuning) : conninfo_(std::move(conninfo)), tuning_(tuning) {
        auto c = std::make_unique<Connection>(conninfo_);
        c->simple("BEGIN");
        // Two processes starting together could collide even on CREATE TABLE IF NOT EXISTS, so the
        // second waits here. The lock belongs to the transaction and ends with the COMMIT below.
        c->simple(kSchemaLock);
        c->simple(kSchema);
        {
            Result r = c->query("SELECT value FROM board_meta WHERE key = 'schema_version'");
            // Checked before the number is written: the INSERT below would otherwise lower a newer
            // version to this one. A new database has no such row and passes.
            if (r.rows() == 1 && r.i64(0, 0) > kSchemaVersion)
                throw PgFault("postgresql: the database was made by a newer board (schema " +
                                  std::to_string(r.i64(0, 0)) + ")",
                              "");
        }
        c->exec_text("INSERT INTO board_meta (key, value) VALUES ('schema_version', $1) "
                     "ON CONFLICT (key) DO UPDATE SET value = excluded.value",
                     {kSchemaVersion});
        c->simple("COMMIT");
        c->prepare_all();
        // No lock is needed, as no other thread can have the store yet. The connection already
        // made becomes the pool's first, and open_ counts it.
        idle_.push_back(std::move(c));
        open_ = 1;
    }

    std::string kind() const override { return "postgresql"; }

    // The key_hash column is unique: a hash already present makes the INSERT fail, and the PgFault
    // goes to the caller without another try.
    Id add_player(const std::string& name, const std::string& key_hash, int64_t now) override {
        return transaction([&](Connection& c) {
            return Id(c.exec(kAddPlayer, {name, key_hash, now}).i64(0, 0));
        });
    }

    std::optional<Player> player_by_key(const std::string& key_hash) override {
        return transaction([&](Connection& c) -> std::optional<Player> {
            Result r = c.exec(kPlayerByKey, {key_hash});
            if (r.rows() == 0) return std::nullopt;
            return Player{r.i64(0, 0), r.text(0, 1)};
        });
    }

    // The foreign keys cascade, so the player's tickets, runs, records and bests go in the same
    // transaction. False means there was no such player.
    bool delete_player(Id player) override {
        return transaction([&](Connection& c) { return c.exec(kDeletePlayer, {player}).affected() > 0; });
    }

    // Gives nothing when the player does not exist or already holds most_unused tickets that are
    // neither used nor expired. With a limit of 3, the third ticket is given and the fourth
    // refused until one is used or runs out.
    std::optional<Ticket> add_ticket(Id player, uint64_t seed, int64_t now, int64_t expires,
                                     int most_unused) override {
        return transaction([&](Connection& c) -> std::optional<Ticket> {
            // The player's row held: their tickets are counted and added one call at a time.
            if (c.exec(kLockPlayer, {player}).rows() == 0) return std::nullopt;
            // Under PostgreSQL's default isolation each statement sees what was committed before
            // it began, so after waiting for the player's row this count includes the ticket of
            // the call that held it.
            if (c.exec(kUnusedTickets, {player, now}).i64(0, 0) >= most_unused) return std::nullopt;
            const Id id = c.exec(kAddTicket, {player, seed_to_sql(seed), expires}).i64(0, 0);
            return Ticket{id, player, seed, expires};
        });
    }

    // Trades a ticket for a queued run. A refusal is an ordinary return with run 0: the
    // transaction commits, having changed nothing.
    Submitted submit_run(Id player, Id ticket, const std::string& record, int64_t now) override {
        return transaction([&](Connection& c) -> Submitted {
            {
                // The ticket's row is locked as it is read. Of two submissions on one ticket the
                // second waits here and then finds it used, so a ticket gives at most one run.
                Result t = c.exec(kTicketForRun, {ticket});
                if (t.rows() == 0) return {Refusal::no_ticket, 0};
                if (t.i64(0, 0) != player) return {Refusal::not_yours, 0};
                if (t.boolean(0, 1)) return {Refusal::used, 0};
                // The moment of expiry is already too late: a ticket that expires at 1000 is taken
                // at 999 and refused at 1000. kUnusedTickets draws the line at the same place.
                if (t.i64(0, 2) <= now) return {Refusal::expired, 0};
            }
            // These three writes stand or fall together: if the record cannot be stored, the
            // ticket is unused again and no run is left queued without its record.
            c.exec(kUseTicket, {ticket});
            const Id run = c.exec(kAddRun, {player, ticket, now}).i64(0, 0);
            c.exec(kAddRecord, {run, bytes(record)});
            return Submitted{Refusal::none, run};
        });
    }

    // For a run still queued the score, ronda, ship, loadout and reason are NULL in the table and
    // come back as zeros and empty strings; the status tells them from real values.
    std::optional<RunInfo> run(Id id) override {
        return transaction([&](Connection& c) -> std::optional<RunInfo> {
            Result r = c.exec(kRun, {id});
            if (r.rows() == 0) return std::nullopt;
            RunInfo info;
            info.id = r.i64(0, 0);
            info.player = r.i64(0, 1);
            info.status = r.text(0, 2);
            info.score = r.f64(0, 3);
            info.ronda = r.f64(0, 4);
            info.ship = int(r.i64(0, 5));
            info.loadout = r.text(0, 6);
            info.reason = r.text(0, 7);
            info.submitted = r.i64(0, 8);
            // The rank is one more than the accepted runs ahead. Two runs with higher scores and
            // one with the same score but a lower id give rank 4.
            if (info.status == "accepted") info.rank = c.exec(kRunsAbove, {info.score, info.id}).i64(0, 0) + 1;
            return info;
        });
    }

    std::optional<std::string> run_record(Id id) override {
        return transaction([&](Connection& c) -> std::optional<std::string> {
            // Asked for as bytes: in text format the server would send bytea in an escaped form
            // instead of the record itself.
            Result r = c.exec(kRecord, {id}, true);
            if (r.rows() == 0) return std::nullopt;
            return r.text(0, 0);
        });
    }

    std::optional<Job> claim_job(const std::string& worker, int64_t now, int64_t lease_until) override {
        return transaction([&](Connection& c) -> std::optional<Job> {
            // Takes the oldest queued run that is unclaimed or whose lease ended before now: a
            // lease until 1600 can be taken over at 1601, not at 1600. Rows locked by another
            // claim are skipped, so verifiers asking at the same moment neither wait for each
            // other nor get the same run.
            Result claimed = c.exec(kClaim, {now, worker, lease_until});
            if (claimed.rows() == 0) return std::nullopt;
            Job job;
            job.run = claimed.i64(0, 0);
            job.player = claimed.i64(0, 1);
            job.seed = seed_from_sql(c.exec(kSeed, {claimed.i64(0, 2)}).i64(0, 0));
            Result record = c.exec(kRecord, {job.run}, true);
            if (record.rows() == 1) job.record = record.text(0, 0);
            return job;
        });
    }

    // Stores the decision only while the run is queued and claimed under this worker's name. A
    // verifier whose run was taken over by another name gets false and changes nothing. The
    // lease's end is not checked, so a late decision still counts if nobody else claimed the run.
    bool finish_job(Id run, const std::string& worker, const Decision& d, int64_t now) override {
        return transaction([&](Connection& c) {
            Result r = c.exec(kFinish, {run, worker, d.accepted ? "accepted" : "rejected", d.accepted ? d.score : 0.0,
                                        d.accepted ? d.ronda : 0.0, d.accepted ? d.ship : 0,
                                        d.accepted ? d.loadout : std::string(), d.accepted ? std::string() : d.reason,
                                        now});
            if (r.rows() == 0) return false;
            const Id player = r.i64(0, 0);
            // An accepted run competes in two rows of bests: ship 0, which stands for all ships,
            // and its own ship. For ship 3 the keys are (player, 0) and (player, 3). kBest
            // replaces a row only for a higher score, or for the same score with a lower run id,
            // so the order in which runs are decided does not matter.
            if (d.accepted)
                for (int ship : {0, d.ship}) c.exec(kBest, {player, ship, run, d.score});
            return true;
        });
    }

    // Takes the claims from all workers, even one still playing its run. The lambda returns 0 only
    // because transaction() keeps its result in a variable, which cannot be void.
    void release_all_jobs() override {
        transaction([&](Connection& c) {
            c.exec(kRelease, {});
            return 0;
        });
    }

    int64_t queued() override {
        // Claimed runs count too, since their status stays queued until they are decided.
        return transaction([&](Connection& c) { return c.exec(kQueued, {}).i64(0, 0); });
    }

    // One page of the table. A since of 0 or less means all time, and ship 0 all ships; a best
    // query shows each player once.
    std::vector<ScoreRow> scores(const ScoreQuery& q) override {
        return transaction([&](Connection& c) {
            std::vector<ScoreRow> rows;
            if (q.limit <= 0) return rows;
            // PostgreSQL refuses a negative OFFSET, so one is read as the start of the table.
            const int64_t offset = std::max<int64_t>(q.offset, 0);
            const bool since = q.since > 0, ship = q.ship != 0;
            // Tried first for the bests of a period. When it returns false it has added no rows,
            // and the page is then found by the single statement below.
            if (q.best && since && period_bests_down(c, q, offset, rows)) return rows;
            const Param limit(q.limit), from(offset), when(q.since), which(q.ship);
            // The values must follow the numbering of the statement chosen: the ship is $3 without
            // a period and $4 with one. All-time bests need no case for ship 0, because the bests
            // table keeps rows under that number.
            Result r = !q.best ? (since && ship ? c.exec(kScoresSinceShip, {limit, from, when, which})
                                  : since   ? c.exec(kScoresSince, {limit, from, when})
                                  : ship    ? c.exec(kScoresShip, {limit, from, which})
                                            : c.exec(kScores, {limit, from}))
                               : since ? (ship ? c.exec(kBestSinceShip, {limit, from, when, which})
                                               : c.exec(kBestSince, {limit, from, when}))
                                       : c.exec(kBestScores, {limit, from, which});
            for (int i = 0; i < r.rows(); ++i) {
                rows.push_back(score_row(r, i));
                // The rank is the place in the table asked for, not in the table of all runs: with
                // offset 20 the third line has rank 23.
                rows.back().rank = offset + i + 1;
            }
            return rows;
        });
    }

    // The lines around the player's best run, from the top down, ranked among all accepted runs
    // and not among bests, so a player may appear on several lines. Without a best run the result
    // is empty.
    std::vector<ScoreRow> around(Id player, int radius) override {
        return transaction([&](Connection& c) {
            std::vector<ScoreRow> rows;
            Result best = c.exec(kBestRun, {player});
            if (best.rows() == 0) return rows;
            Result line = c.exec(kLine, {best.i64(0, 0)});
            if (line.rows() == 0) return rows;
            ScoreRow mine = score_row(line, 0);
            mine.rank = c.exec(kRunsAbove, {mine.score, mine.run}).i64(0, 0) + 1;
            // A negative radius becomes 0, which leaves the player's own line alone; a negative
            // LIMIT would be an error.
            radius = std::max(radius, 0);
            Result above = c.exec(kAbove, {mine.score, mine.run, radius});
            // kAbove gives the nearest line first, so it is walked backwards to put the highest on
            // top. With the player at rank 10 and three lines above, i runs 2, 1, 0 and the ranks
            // are 7, 8, 9.
            for (int i = above.rows() - 1; i >= 0; --i) {
                rows.push_back(score_row(above, i));
                rows.back().rank = mine.rank - (i + 1);
            }
            rows.push_back(mine);
            Result below = c.exec(kBelow, {mine.score, mine.run, radius});
            for (int i = 0; i < below.rows(); ++i) {
                rows.push_back(score_row(below, i));
                rows.back().rank = mine.rank + i + 1;
            }
            return rows;
        });
    }

    // Makes a whole round trip through the pool, so it also waits when all connections are lent.
    // Whatever exception comes of it means false.
    bool healthy() override {
        try {
            return transaction([&](Connection& c) { return c.exec(kHealth, {}).i64(0, 0) == 1; });
        } catch (const std::exception&) {
            return false;
        }
    }

private:
    // The bests of a period read down the table, each player's first line in it kept: true
    // with the lines, or false (nothing read) when the period holds too few runs for that.
    bool period_bests_down(Connection& c, const ScoreQuery& q, int64_t offset, std::vector<ScoreRow>& rows) {
        // The number of runs the period must hold for this way to be used, derived from the tuning
        // and from how far down the page ends. At 0 or less the count is skipped and the table is
        // read regardless.
        const int64_t least = period_runs_least(tuning_, offset + q.limit);
        // The count stops at `least`, so a large period costs no more to test than one that just
        // qualifies.
        if (least > 0 && c.exec(kPeriodRuns, {q.since, least}).i64(0, 0) < least) return false;
        const bool ship = q.ship != 0;
        std::vector<Id> runs;
        std::unordered_set<Id> seen;
        int64_t skipped = 0;
        // Unless the tuning sets it, the first stretch is twice the players needed and at least
        // 256 lines: offset 200 and limit 50 give 500, offset 0 and limit 20 give 256. It doubles
        // each round, so a table where few players hold many lines takes few queries.
        int64_t stretch = tuning_.period_stretch_lines > 0 ? tuning_.period_stretch_lines
                                                           : std::max<int64_t>(256, 2 * (offset + q.limit));
        double last_score = 0;
        Id last_run = 0;
        for (bool first = true; int64_t(runs.size()) < q.limit; first = false, stretch *= 2) {
            Result r = first ? (ship ? c.exec(kPeriodDownShip, {q.since, stretch, q.ship})
                                     : c.exec(kPeriodDown, {q.since, stretch}))
                             : (ship ? c.exec(kPeriodOnShip, {q.since, stretch, last_score, last_run, q.ship})
                                     : c.exec(kPeriodOn, {q.since, stretch, last_score, last_run}));
            for (int i = 0; i < r.rows() && int64_t(runs.size()) < q.limit; ++i) {
                // Lines come best first, so the first one met for a player is that player's best
                // and later ones are passed over. The set lasts across stretches for the same
                // reason.
                if (!seen.insert(r.i64(i, 1)).second) continue;
                // The offset counts players, not lines: with offset 2 the first two different
                // players are passed, however many lines they hold.
                if (skipped < offset) ++skipped;
                else runs.push_back(r.i64(i, 0));
            }
            if (r.rows() < stretch) break;  // the end of the table
            // There is at least one line here, since a stretch is 1 or more and an empty answer
            // has just ended the loop. The next stretch starts after this score and id instead of
            // at a row count, so the server need not walk the earlier lines again.
            last_run = r.i64(r.rows() - 1, 0);
            last_score = r.f64(r.rows() - 1, 2);
        }
        // The page lies past the last player. This is a full answer, so the caller must not try
        // the other statement.
        if (runs.empty()) return true;
        // Written as a PostgreSQL array, such as {5,9,12}, to fetch all lines in one query. A list
        // longer than its opening brace needs a comma before the next id.
        std::string list = "{";
        for (Id run : runs) list += (list.size() > 1 ? "," : "") + std::to_string(run);
        list += "}";
        Result lines_of = c.exec(kLines, {list});
        // ANY returns the lines in no promised order, so they are found by run id and put out in
        // the order of `runs`.
        std::unordered_map<Id, int> row_of;
        for (int i = 0; i < lines_of.rows(); ++i) row_of[lines_of.i64(i, 0)] = i;
        int64_t rank = offset;
        for (Id run : runs) {
            auto it = row_of.find(run);
            // A run may have been deleted since the earlier query. It is left out, and as the rank
            // rises only for lines given, the ranks stay without a gap.
            if (it == row_of.end()) continue;
            rows.push_back(score_row(lines_of, it->second));
            rows.back().rank = ++rank;
        }
        return true;
    }

    // A connection of the pool, held for one call: given back when the call is done, or
    // dropped when it broke (the next call makes a new one).
    class Lease {
    public:
        Lease(PgStore& store, std::unique_ptr<Connection> c) : store_(store), c_(std::move(c)) {}
        // Runs on every way out of transaction(), also on a retry and on an exception, so a
        // connection taken is always accounted for.
        ~Lease() { store_.give_back(std::move(c_)); }
        Connection& operator*() { return *c_; }
        Connection* operator->() { return c_.get(); }

    private:
        PgStore& store_;
        std::unique_ptr<Connection> c_;
    };

    // A connection: one that waited in the pool (`*fresh` false), or a new one.
    std::unique_ptr<Connection> take(bool* fresh) {
        std::unique_lock<std::mutex> lock(mutex_);
        // Waits without a time limit until a connection is idle or there is room for a new one.
        available_.wait(lock, [&] { return !idle_.empty() || open_ < kMostConnections; });
        *fresh = idle_.empty();
        if (!idle_.empty()) {
            auto c = std::move(idle_.back());
            idle_.pop_back();
            return c;
        }
        // Counted before it is opened, so that other threads cannot pass the limit meanwhile. The
        // lock is let go because connecting and preparing wait on the network.
        ++open_;
        lock.unlock();
        try {
            auto c = std::make_unique<Connection>(conninfo_);
            c->prepare_all();
            return c;
        } catch (...) {
            // Gives up the place counted above and wakes a waiting thread, which may then try for
            // itself.
            give_back(nullptr);
            throw;
        }
    }

    // Null stands for a connection that could not be made. That, a broken one and one with a
    // transaction still open lower the count instead of returning to the pool; closing happens
    // after the lock is released.
    void give_back(std::unique_ptr<Connection> c) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (c && !c->broken() && !c->in_transaction()) idle_.push_back(std::move(c));
            else --open_;
        }
        // Either an idle connection or a free place has appeared, and each can serve just one
        // waiter.
        available_.notify_one();
    }

    // Runs `f` in one transaction. A connection of the pool found broken before anything was
    // done on it (the server restarted, or ended it) is dropped and another taken, down to a
    // new one; a transaction the server gave up on for another's sake (a deadlock) is done
    // again.
    template <class F>
    std::invoke_result_t<F&, Connection&> transaction(F&& f) {
        // Only transactions that began are counted as attempts. Broken pooled connections are not,
        // yet they cannot keep the loop going by themselves: each is dropped, and a fresh one that
        // fails ends it.
        for (int attempt = 0;;) {
            bool fresh = false;
            // Declared inside the loop, so that each further try gives this connection back first
            // and takes one anew.
            Lease c(*this, take(&fresh));
            try {
                c->simple("BEGIN");
            } catch (const PgFault&) {
                // Nothing of `f` has run yet, so starting over on another connection cannot do any
                // work twice.
                if (c->broken() && !fresh) continue;
                throw;
            }
            ++attempt;
            try {
                auto result = f(*c);
                // The result is returned only once this has succeeded. A connection lost from here
                // on is not tried again: the server may have committed before the answer was lost,
                // and a second run could add the same rows twice.
                c->simple("COMMIT");
                return result;
            } catch (const PgFault& e) {
                if (!c->broken()) {
                    try {
                        // The connection must leave its transaction to be pooled again. If this
                        // fails too, the fault is swallowed in favour of the first one, and
                        // give_back() drops the connection.
                        c->simple("ROLLBACK");
                    } catch (const PgFault&) {
                    }
                }
                // Five tries in all. The fifth failure goes to the caller, like any fault that is
                // not a deadlock or a serialization failure.
                if (e.retry() && attempt < 5) continue;
                throw;
            } catch (...) {
                // Exceptions that do not come from the database, such as lack of memory, are
                // rolled back as well but not tried again.
                if (!c->broken()) {
                    try {
                        c->simple("ROLLBACK");
                    } catch (const PgFault&) {
                    }
                }
                throw;
            }
        }
    }

    const std::string conninfo_;
    const StoreTuning tuning_;
    // Guards idle_ and open_; available_ is waited on with it.
    std::mutex mutex_;
    std::condition_variable available_;
    std::vector<std::unique_ptr<Connection>> idle_;
    // Connections idle, lent or being opened, so it is at least idle_.size() and at most
    // kMostConnections.
    size_t open_ = 0;
};

}  // namespace

// A store returned from here has connected once and made its schema. On failure the result is null
// and the reason goes to `error`, which may itself be null.
std::unique_ptr<Store> open_pg_store(const std::string& conninfo, std::string* error, const StoreTuning& tuning) {
    try {
        return std::make_unique<PgStore>(conninfo, tuning);
    } catch (const std::exception& e) {
        if (error) *error = e.what();
        return nullptr;
    }
}

}  // namespace board
