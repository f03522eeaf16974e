// What the board keeps: players (a name and the hash of their key), tickets (the seed a ranked
// run must be played with), runs (the record as submitted, then the verdict on it) and the
// table of accepted runs. Two stores answer the same calls: SQLite in one file (the default)
// and PostgreSQL (many servers and verifiers on one database).
//
// Every call may be made from any thread at the same time; each is one transaction. Times are
// seconds since 1970 (UTC), always passed in, so the tests choose the clock.
#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace board {

using Id = int64_t;

struct Player {
    Id id = 0;
    std::string name;
};

struct Ticket {
    Id id = 0;
    Id player = 0;
    uint64_t seed = 0;
    int64_t expires = 0;
};

// What became of a run. `status` is "queued", "accepted" or "rejected"; score, ronda, ship,
// loadout and rank mean something only once accepted (rank 0 until then), reason only once
// rejected.
struct RunInfo {
    Id id = 0;
    Id player = 0;
    std::string status;
    double score = 0, ronda = 0;
    int ship = 0;
    std::string loadout;  // JSON text
    std::string reason;
    int64_t submitted = 0;
    int64_t rank = 0;
};

// One line of the table.
struct ScoreRow {
    int64_t rank = 0;
    std::string name;
    double score = 0, ronda = 0;
    int ship = 0;
    Id player = 0;  // the player's id
    Id run = 0;
    int64_t at = 0;  // when it was accepted
    std::string loadout;
};

// Which lines of the table: accepted runs best first (higher score, then the earlier run), from
// `offset`, at most `limit`; only those accepted at or after `since` (0: all); only those flown
// with ship `ship` (0: any); with `best`, each player's best line only. Ranks count within the
// lines asked for (the third best of this week is rank 3).
struct ScoreQuery {
    int limit = 10;
    int64_t offset = 0;
    int64_t since = 0;
    int ship = 0;
    bool best = false;
};

// A queued run taken by a verifier, with what it is checked against.
struct Job {
    Id run = 0;
    Id player = 0;
    uint64_t seed = 0;  // the ticket's
    std::string record;
};

// A verifier's verdict.
struct Decision {
    bool accepted = false;
    double score = 0, ronda = 0;
    int ship = 0;
    std::string loadout;  // JSON text
    std::string reason;   // why it was rejected
};

// Why a run was not taken. Each is a refusal the client is told of (and the run is not stored).
enum class Refusal { none, no_ticket, not_yours, used, expired };

struct Submitted {
    Refusal refusal = Refusal::none;
    Id run = 0;  // when taken
};

class Store {
public:
    virtual ~Store() = default;
    virtual std::string kind() const = 0;  // "sqlite" or "postgresql"

    // A new player; `key_hash` is unique (the key itself is never stored).
    virtual Id add_player(const std::string& name, const std::string& key_hash, int64_t now) = 0;
    virtual std::optional<Player> player_by_key(const std::string& key_hash) = 0;
    // Removes the player with their tickets, runs and lines of the table; false when none.
    virtual bool delete_player(Id player) = 0;

    // A ticket for `player`, unless they already hold `most_unused` tickets that are unused and
    // unexpired at `now` (then none).
    virtual std::optional<Ticket> add_ticket(Id player, uint64_t seed, int64_t now, int64_t expires,
                                             int most_unused) = 0;

    // Takes a run on a ticket: the ticket must be the player's, unused and unexpired at `now`.
    // In one transaction the ticket is marked used and the run stored as queued, durably (on the
    // disk, or committed) before this returns.
    virtual Submitted submit_run(Id player, Id ticket, const std::string& record, int64_t now) = 0;
    virtual std::optional<RunInfo> run(Id run) = 0;
    virtual std::optional<std::string> run_record(Id run) = 0;

    // The oldest queued run nobody holds (or whose holder's lease ran out before `now`), held by
    // `worker` until `lease_until`; none when there is none. Verifiers on many machines may ask
    // at once: each run goes to one.
    virtual std::optional<Job> claim_job(const std::string& worker, int64_t now, int64_t lease_until) = 0;
    // The verdict on a run `worker` holds; false (and nothing changes) when it no longer holds
    // it (its lease ran out and another took it) or the run is gone.
    virtual bool finish_job(Id run, const std::string& worker, const Decision& d, int64_t now) = 0;
    // Lets go of every run held (a lone server starting again: nobody else can hold them).
    virtual void release_all_jobs() = 0;
    virtual int64_t queued() = 0;

    virtual std::vector<ScoreRow> scores(const ScoreQuery& q) = 0;
    // The table around a player's best accepted run: up to `radius` lines above and below it,
    // with their ranks in the whole table; empty when the player has no accepted run.
    virtual std::vector<ScoreRow> around(Id player, int radius) = 0;

    // True when the database answers.
    virtual bool healthy() = 0;
};

// Opens (and makes, or brings up to date) the store a URL names: "sqlite:PATH" or
// "postgresql://..." (also "postgres://" and a libpq key=value string after "postgresql:").
// Null, with a one-line reason, when it cannot.
std::unique_ptr<Store> open_store(const std::string& url, std::string* error);

// The default database: sqlite:$XDG_DATA_HOME/zentrix-board/board.db (or ~/.local/share/...),
// its folder made when missing.
std::string default_store_url();

}  // namespace board
