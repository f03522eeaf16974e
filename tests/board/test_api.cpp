// The board's API through Api::handle, on a real SQLite store in a temporary folder, with the
// clock, the seeds and the keys chosen by the test. Runs are decided through the store's own
// claim_job/finish_job, as a verifier would.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>
#include <zlib.h>

#include "board/api.h"
#include "board/keys.h"
#include "board/store.h"
#include "temp_dir.h"

namespace {

using board::Api;
using board::ApiOptions;
using board::ApiWorld;
using board::Request;
using board::Response;
using nlohmann::json;

// Requests are built by hand, passed straight to an Api and judged by the status, headers and JSON
// that come back, with no socket between. The fixture stacks Api on FaultyStore on a SQLite store:
// requests pass through the wrapper, so a test can make them fail, while the helper that plays the
// verifier goes to SQLite directly. Time, seeds and keys are fixture members the Api reads through
// callbacks, so moving `now` ages tickets, table periods and rate limits without waiting. Options
// are handed over when the Api is built, so a test that changes them must call remake() before its
// next request.
constexpr int64_t kStart = 1799391600;  // 2027-01-08T07:00:00Z
constexpr int64_t kDay = 86400;

// The real store, passed through; `broken` makes every call throw (a database gone mid-call),
// `down` makes healthy() say no.
struct FaultyStore : board::Store {
    // Held by reference and not owned: the wrapped store has to outlive the calls made through
    // this one.
    board::Store& real;
    bool broken = false;
    bool down = false;
    explicit FaultyStore(board::Store& s) : real(s) {}
    // Runs before the real store is touched, so a call that throws has changed nothing there. A
    // test can therefore break the store, see a request fail, mend it and find the data as it was.
    void check() const {
        if (broken) throw std::runtime_error("database is locked");
    }
    // Has no check(), so the store's kind can still be told while `broken` is set; the health
    // answer names the database even when it is not well.
    std::string kind() const override { return real.kind(); }
    board::Id add_player(const std::string& n, const std::string& h, int64_t now) override {
        check();
        return real.add_player(n, h, now);
    }
    std::optional<board::Player> player_by_key(const std::string& h) override {
        check();
        return real.player_by_key(h);
    }
    bool delete_player(board::Id p) override {
        check();
        return real.delete_player(p);
    }
    std::optional<board::Ticket> add_ticket(board::Id p, uint64_t seed, int64_t now, int64_t expires,
                                            int most) override {
        check();
        return real.add_ticket(p, seed, now, expires, most);
    }
    board::Submitted submit_run(board::Id p, board::Id t, const std::string& rec, int64_t now) override {
        check();
        return real.submit_run(p, t, rec, now);
    }
    std::optional<board::RunInfo> run(board::Id r) override {
        check();
        return real.run(r);
    }
    std::optional<std::string> run_record(board::Id r) override {
        check();
        return real.run_record(r);
    }
    std::optional<board::Job> claim_job(const std::string& w, int64_t now, int64_t lease) override {
        check();
        return real.claim_job(w, now, lease);
    }
    bool finish_job(board::Id r, const std::string& w, const board::Decision& d, int64_t now) override {
        check();
        return real.finish_job(r, w, d, now);
    }
    void release_all_jobs() override {
        check();
        real.release_all_jobs();
    }
    int64_t queued() override {
        check();
        return real.queued();
    }
    std::vector<board::ScoreRow> scores(const board::ScoreQuery& q) override {
        check();
        return real.scores(q);
    }
    std::vector<board::ScoreRow> around(board::Id p, int radius) override {
        check();
        return real.around(p, radius);
    }
    // Two ways to be unhealthy: `broken` throws out of the call, `down` returns false without
    // asking the real store. With both set the throw wins, as check() comes first.
    bool healthy() override {
        check();
        return !down && real.healthy();
    }
};

// What a client keeps after registering: the id used in paths and the key sent as its bearer
// token. An id of 0 or an empty key means the answer lacked that field.
struct Registered {
    board::Id id = 0;
    std::string key;
};

// Each test gets a fresh folder, database and Api, and a clock back at kStart. The members' order
// matters: they are destroyed from last to first, so the Api goes before the wrapper it uses, the
// wrapper before the SQLite store, and the folder after the database in it.
class ApiTest : public ::testing::Test {
protected:
    TempDir dir{"zentrix_api_"};
    // The real store. Tests also ask it directly, to see what a request left behind or to act as
    // the verifier, and such calls are not affected by FaultyStore's flags.
    std::unique_ptr<board::Store> sqlite;
    std::unique_ptr<FaultyStore> store;
    ApiOptions options;
    std::unique_ptr<Api> api;
    int64_t now = kStart;
    // The next raw seed to hand out, one more each time. A test may set it at any moment, since
    // the callback reads the member when it is called.
    uint64_t next_seed = 1000;
    int keys_made = 0;
    // How many times the Api has reported a newly queued run through its callback; refused
    // submissions must leave it alone.
    int queued_told = 0;

    // The store must open before the wrapper can take a reference to it, and the options must be
    // set before remake() passes them on. The three limits are set to 0 here; tests of the limits
    // give their own numbers and call remake() again.
    void SetUp() override {
        std::string error;
        sqlite = board::open_store("sqlite:" + (dir.path / "board.db").string(), &error);
        ASSERT_TRUE(sqlite) << error;
        store = std::make_unique<FaultyStore>(*sqlite);
        // Limits out of the way unless a test is about them.
        options.per_key_per_minute = 0;
        options.per_address_per_minute = 0;
        options.new_players_per_address_per_hour = 0;
        remake();
    }

    // Builds a new Api on the same store, so players, tickets and runs made earlier stay. The
    // callbacks capture `this`, not values: later changes to `now` or `next_seed` count without
    // another remake(), unlike changes to `options`.
    void remake() {
        ApiWorld w;
        w.now = [this] { return now; };
        w.new_seed = [this] { return next_seed++; };
        w.new_key = [this] {
            char text[40];
            // Keys are predictable: 32 hex digits padded with zeros, the first ending in abc001,
            // the second in abc002. The 32 digits and the closing zero byte fit in the 40
            // characters.
            std::snprintf(text, sizeof text, "%032x", 0xabc000 + ++keys_made);
            return std::string(text);
        };
        w.queued = [this] { ++queued_told; };
        api = std::make_unique<Api>(*store, options, w);
    }

    // Header names are passed in lower case, as the Api is given them here without any HTTP
    // parsing. Calls that name no `remote` share one address, and so one address limit where a
    // test turns that on.
    Response call(const std::string& method, const std::string& target, const std::string& body = "",
                  const std::map<std::string, std::string>& headers = {}, const std::string& remote = "192.0.2.1") {
        Request r;
        r.method = method;
        r.target = target;
        r.headers = headers;
        r.body = body;
        r.remote = remote;
        return api->handle(r);
    }
    static std::map<std::string, std::string> auth(const std::string& key) {
        return {{"authorization", "Bearer " + key}};
    }
    static json body(const Response& r) {
        // Parsing with exceptions off gives a discarded value for bad JSON, so a broken body shows
        // up as a failed expectation with its text instead of an exception.
        json j = json::parse(r.body, nullptr, false);
        EXPECT_FALSE(j.is_discarded()) << r.body;
        return j;
    }
    // A refusal: the status, a JSON error of one line that names `about`.
    static void expect_refusal(const Response& r, int status, const std::string& about) {
        EXPECT_EQ(r.status, status) << r.body;
        const json j = body(r);
        // Leaves the helper when the body is not in the expected form, as reading the message
        // below would throw. An ASSERT needs a function that returns void, and it ends this helper
        // but not the calling test.
        ASSERT_TRUE(j.is_object() && j.contains("error") && j["error"].is_string()) << r.body;
        const std::string e = j["error"];
        EXPECT_EQ(e.find('\n'), std::string::npos) << e;
        EXPECT_NE(e.find(about), std::string::npos) << "\"" << e << "\" does not name " << about;
    }

    // Registers through the API, so it also spends from the limits on addresses and new players
    // when a test has set them.
    Registered add_player(const std::string& name = "ACE") {
        const Response r = call("POST", "/v1/players", json{{"name", name}}.dump());
        EXPECT_EQ(r.status, 201) << r.body;
        const json j = body(r);
        return {j.value("player", board::Id(0)), j.value("key", std::string())};
    }
    json ticket(const std::string& key) {
        const Response r = call("POST", "/v1/tickets", "", auth(key));
        EXPECT_EQ(r.status, 201) << r.body;
        return body(r);
    }
    // The id and the record are taken as JSON values, so a test can pass a field straight from an
    // earlier answer. The Response is returned unchecked because several tests expect a refusal.
    Response submit(const std::string& key, const json& ticket_id, const json& record = "RECORD") {
        return call("POST", "/v1/runs", json{{"ticket", ticket_id}, {"record", record}}.dump(), auth(key));
    }
    // A queued run decided as a verifier would.
    void decide(board::Id run, bool accepted, double score, int ship = 1, const std::string& reason = "") {
        // Claims whichever run the store offers next, so the queue has to be arranged for `run` to
        // come first; the check below catches a test that left an older run waiting. The lease of
        // 600 seconds cannot run out, as finish_job gets the same `now` and the same worker name.
        const auto job = sqlite->claim_job("test", now, now + 600);
        ASSERT_TRUE(job);
        ASSERT_EQ(job->run, run);
        board::Decision d;
        d.accepted = accepted;
        d.score = score;
        d.ronda = 3;
        d.ship = ship;
        // Only an accepted run carries a loadout; a rejected one leaves it empty. The upgrades are
        // fixed, so tests can compare the whole object when it comes back.
        d.loadout = accepted ? json{{"ship", ship}, {"upgrades", {1, 2}}, {"boosts", json::array()}}.dump() : "";
        d.reason = reason;
        ASSERT_TRUE(sqlite->finish_job(run, "test", d, now));
    }
    // An accepted run of `score` flown by `p`, on ship `ship`.
    board::Id accepted_run(const Registered& p, double score, int ship = 1) {
        const json t = ticket(p.key);
        const Response r = submit(p.key, t["ticket"]);
        EXPECT_EQ(r.status, 202) << r.body;
        const board::Id run = body(r)["run"];
        decide(run, true, score, ship);
        return run;
    }
};

// Joins the bytes of everything directly in the folder, so side files that SQLite keeps next to
// the database are searched as well. It does not go into subfolders.
std::string whole_folder(const std::filesystem::path& dir) {
    std::string all;
    for (const auto& e : std::filesystem::directory_iterator(dir)) {
        std::ifstream in(e.path(), std::ios::binary);
        all.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return all;
}

TEST_F(ApiTest, NewPlayerGetsAKeyOnlyItsHashIsKept) {
    const Response r = call("POST", "/v1/players", R"({"name": "ACE PILOT_1"})");
    ASSERT_EQ(r.status, 201) << r.body;
    const json j = body(r);
    const std::string key = j["key"];
    // The first key of the test's own generator, which shows that the Api hands out exactly what
    // new_key returned.
    EXPECT_EQ(key, "00000000000000000000000000abc001");
    EXPECT_EQ(j["name"], "ACE PILOT_1");
    const auto p = sqlite->player_by_key(board::key_hash(key));
    ASSERT_TRUE(p);
    EXPECT_EQ(p->id, j["player"].get<board::Id>());
    // Looking up by the raw key must find nobody: the store is indexed by the hash.
    EXPECT_FALSE(sqlite->player_by_key(key));

    // Nothing on the disk holds the key itself; its hash is there.
    sqlite.reset();
    store.reset();
    api.reset();
    const std::string disk = whole_folder(dir.path);
    EXPECT_EQ(disk.find(key), std::string::npos);
    // Guards the check above: if the hash were not found either, the search would be reading the
    // wrong bytes and the key's absence would prove nothing.
    EXPECT_NE(disk.find(board::key_hash(key)), std::string::npos);
}

TEST_F(ApiTest, NamesAreCheckedAndBadBodiesRefused) {
    // The edges of what is allowed: 3 characters, 16 characters, each permitted kind of sign, and
    // two spaces in a row inside a name.
    const std::vector<std::string> good = {"ACE", "A B", "0123456789ABCDEF", "X_-Y", "A  B"};
    for (const std::string& name : good)
        EXPECT_EQ(call("POST", "/v1/players", json{{"name", name}}.dump()).status, 201) << name;

    struct Case {
        std::string body, about;
    };
    // Names just past the edges (2 and 17 characters), lower case, outer spaces, an accented
    // letter, control characters and wrong types must be blamed on the name. Bodies that are valid
    // JSON but not an object, broken JSON, and bytes that are not UTF-8 each get their own
    // message. The 5000 nested brackets are well-formed JSON, so they are refused for their depth
    // and not their syntax.
    const std::vector<Case> bad = {
        {R"({"name": "AB"})", "name"},
        {R"({"name": "0123456789ABCDEFG"})", "name"},
        {R"({"name": "ace"})", "name"},
        {R"({"name": " ACE"})", "name"},
        {R"({"name": "ACE "})", "name"},
        {R"({"name": "AC\u00c9"})", "name"},
        {R"({"name": "A\tB"})", "name"},
        {R"({"name": "A\u0000B"})", "name"},
        {R"({"name": 123})", "name"},
        {R"({"name": ["ACE"]})", "name"},
        {R"({"nom": "ACE"})", "name"},
        {R"(["ACE"])", "object"},
        {R"("ACE")", "object"},
        {R"({"name": "ACE")", "JSON"},
        {"", "JSON"},
        {std::string(5000, '[') + std::string(5000, ']'), "nests"},
        {"{\"name\": \"\xff\xfe\"}", "JSON"},
    };
    for (const Case& c : bad) {
        SCOPED_TRACE(c.body.substr(0, 40));
        expect_refusal(call("POST", "/v1/players", c.body), 400, c.about);
    }
}

TEST_F(ApiTest, PathsAndMethods) {
    struct Case {
        std::string method, target;
        int status;
        std::string allow;  // the 405's Allow header
    };
    // Ids must be plain decimal: a sign, a leading zero or a percent escape gives 404, even where
    // it would decode to a usable number. 9223372036854775808 is one more than a signed 64-bit
    // integer holds, while 9223372036854775807 fits and simply names no run; both answer 404. A
    // known path with the wrong method gives 405 and lists what it takes, and HEAD is not treated
    // as GET. The table around an unknown player is empty, not missing.
    const std::vector<Case> cases = {
        {"GET", "/", 404, ""},
        {"GET", "/v1", 404, ""},
        {"GET", "/v2/health", 404, ""},
        {"GET", "/v1/health/", 404, ""},
        {"GET", "/v1/nothing", 404, ""},
        {"GET", "v1/health", 404, ""},
        {"GET", "/v1/runs/", 404, ""},
        {"GET", "/v1/runs/abc", 404, ""},
        {"GET", "/v1/runs/0", 404, ""},
        {"GET", "/v1/runs/-1", 404, ""},
        {"GET", "/v1/runs/01", 404, ""},
        {"GET", "/v1/runs/%31", 404, ""},
        {"GET", "/v1/runs/9223372036854775808", 404, ""},
        {"GET", "/v1/runs/9223372036854775807", 404, ""},
        {"GET", "/v1/runs/1/record/x", 404, ""},
        {"GET", "/v1/scores/around/", 404, ""},
        {"GET", "/v1/scores/around/x", 404, ""},
        {"POST", "/v1/health", 405, "GET, OPTIONS"},
        {"GET", "/v1/players", 405, "POST, OPTIONS"},
        {"GET", "/v1/players/1", 405, "DELETE, OPTIONS"},
        {"DELETE", "/v1/runs/1", 405, "GET, OPTIONS"},
        {"PUT", "/v1/tickets", 405, "POST, OPTIONS"},
        {"GET", "/v1/runs", 405, "POST, OPTIONS"},
        {"POST", "/v1/scores", 405, "GET, OPTIONS"},
        {"HEAD", "/v1/scores/around/1", 405, "GET, OPTIONS"},
        {"GET", "/v1/health?x=1", 400, ""},
        {"GET", "/v1/health", 200, ""},
        {"GET", "/v1/scores", 200, ""},
        {"GET", "/v1/scores/around/7", 200, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.method + " " + c.target);
        const Response r = call(c.method, c.target);
        EXPECT_EQ(r.status, c.status) << r.body;
        if (r.status >= 400) {
            EXPECT_TRUE(body(r).contains("error")) << r.body;
        }
        if (c.status == 405) {
            // count() comes first because at() throws when the header is absent; this way a
            // missing Allow fails the comparison and the loop goes on.
            EXPECT_EQ(r.headers.count("Allow") ? r.headers.at("Allow") : "", c.allow);
        }
    }
}

TEST_F(ApiTest, KeysAreAskedForAndChecked) {
    const Registered p = add_player();
    struct Case {
        std::map<std::string, std::string> headers;
        std::string challenge;
    };
    // Three kinds of 401: with no header the challenge is a bare Bearer; a header that is not one
    // well-formed bearer token adds invalid_request; a well-formed token that matches no player
    // adds invalid_token. The last case sends the stored hash as if it were the key, which must
    // not work, or reading the database would be enough to act as a player.
    const std::vector<Case> cases = {
        {{}, "Bearer"},
        {{{"authorization", "Basic QUNFOnNlY3JldA=="}}, "Bearer error=\"invalid_request\""},
        {{{"authorization", "Bearer"}}, "Bearer error=\"invalid_request\""},
        {{{"authorization", "Bearer "}}, "Bearer error=\"invalid_request\""},
        {{{"authorization", "Bearer " + p.key + " x"}}, "Bearer error=\"invalid_request\""},
        {{{"authorization", "Bearer " + std::string(300, 'a')}}, "Bearer error=\"invalid_request\""},
        {{{"authorization", "Bearer 0123"}}, "Bearer error=\"invalid_token\""},
        {{{"authorization", "Bearer " + board::key_hash(p.key)}}, "Bearer error=\"invalid_token\""},
    };
    for (const Case& c : cases) {
        const Response r = call("POST", "/v1/tickets", "", c.headers);
        SCOPED_TRACE(c.headers.empty() ? "(none)" : c.headers.begin()->second.substr(0, 60));
        EXPECT_EQ(r.status, 401) << r.body;
        EXPECT_EQ(r.headers.count("WWW-Authenticate") ? r.headers.at("WWW-Authenticate") : "", c.challenge);
        EXPECT_TRUE(body(r).contains("error"));
    }
    // The scheme's name is matched without regard to case, as HTTP has it; the token after it is
    // the same.
    EXPECT_EQ(call("POST", "/v1/tickets", "", {{"authorization", "bearer " + p.key}}).status, 201);
    EXPECT_EQ(call("POST", "/v1/tickets", "", auth(p.key)).status, 201);
}

TEST_F(ApiTest, TicketsCarryASeedTheyExpireAndAreFew) {
    options.most_unused_tickets = 2;
    remake();
    const Registered p = add_player();
    next_seed = 0xfedcba9876543210ull;  // 64 bits: the ticket's seed keeps the low 53
    const json t = ticket(p.key);
    const uint64_t seed = t["seed"];
    // The mask keeps bits 0 to 52, so 0xfedcba9876543210 becomes 0x1cba9876543210. JSON readers
    // that store numbers as doubles hold integers of this size exactly; the full 64 bits could be
    // rounded.
    EXPECT_EQ(seed, 0xfedcba9876543210ull & ((uint64_t(1) << 53) - 1));
    EXPECT_EQ(t["expires"], "2027-01-15T07:00:00Z");
    EXPECT_GT(t["ticket"].get<board::Id>(), 0);

    ticket(p.key);
    // The player now holds two unused tickets, the most allowed here, so a third is refused until
    // one is used.
    expect_refusal(call("POST", "/v1/tickets", "", auth(p.key)), 409, "unused");
    // Another player holds tickets of their own.
    ticket(add_player("BOB").key);

    // The run is checked against the seed the client was given.
    ASSERT_EQ(submit(p.key, t["ticket"]).status, 202);
    const auto job = sqlite->claim_job("test", now, now + 600);
    ASSERT_TRUE(job);
    EXPECT_EQ(job->seed, seed);
    EXPECT_EQ(job->record, "RECORD");
    // A used ticket is no longer held.
    EXPECT_EQ(call("POST", "/v1/tickets", "", auth(p.key)).status, 201);
}

TEST_F(ApiTest, RunsAreQueuedOnlyOnAGoodTicket) {
    const Registered ace = add_player("ACE"), bob = add_player("BOB");
    // `stale` is taken now and left alone until the clock passes its end; `mine` has to survive
    // the refusals below unspent, as the good submission uses it.
    const json mine = ticket(ace.key), his = ticket(bob.key), stale = ticket(ace.key);

    struct Case {
        std::string body;
        int status;
        std::string about;
    };
    const std::string id = std::to_string(mine["ticket"].get<board::Id>());
    // An id must be a positive JSON integer: text, zero, negatives and fractions are refused, and
    // so is 18446744073709551615, which would turn into -1 if forced into a signed 64-bit id.
    // Well-formed requests then fail on the ticket itself, with 404 for an unknown one and 403 for
    // another player's.
    const std::vector<Case> bad = {
        {R"({"record": "R"})", 400, "ticket"},
        {R"({"ticket": ")" + id + R"(", "record": "R"})", 400, "ticket"},
        {R"({"ticket": 0, "record": "R"})", 400, "ticket"},
        {R"({"ticket": -3, "record": "R"})", 400, "ticket"},
        {R"({"ticket": 1.5, "record": "R"})", 400, "ticket"},
        {R"({"ticket": 18446744073709551615, "record": "R"})", 400, "ticket"},
        {R"({"ticket": )" + id + "}", 400, "record"},
        {R"({"ticket": )" + id + R"(, "record": 7})", 400, "record"},
        {R"({"ticket": )" + id + R"(, "record": ["R"]})", 400, "record"},
        {R"({"ticket": )" + id + R"(, "record": ""})", 400, "record"},
        {"[1]", 400, "object"},
        {"ticket=1", 400, "JSON"},
        {R"({"ticket": 999999, "record": "R"})", 404, "no such ticket"},
        {R"({"ticket": )" + std::to_string(his["ticket"].get<board::Id>()) + R"(, "record": "R"})", 403,
         "another"},
    };
    for (const Case& c : bad) {
        SCOPED_TRACE(c.body);
        expect_refusal(call("POST", "/v1/runs", c.body, auth(ace.key)), c.status, c.about);
    }
    EXPECT_EQ(call("POST", "/v1/runs", R"({"ticket": 1, "record": "R"})").status, 401);
    // None of the refusals may have stored a run or woken a verifier.
    EXPECT_EQ(sqlite->queued(), 0);
    EXPECT_EQ(queued_told, 0);

    const Response ok = submit(ace.key, mine["ticket"], "ZENTRIX RECORD\nline 2\n");
    ASSERT_EQ(ok.status, 202) << ok.body;
    const json j = body(ok);
    EXPECT_EQ(j["status"], "queued");
    const board::Id run = j["run"];
    EXPECT_EQ(ok.headers.at("Location"), "/v1/runs/" + std::to_string(run));
    EXPECT_EQ(sqlite->queued(), 1);
    EXPECT_EQ(queued_told, 1);

    // A ticket serves one run, so sending it again is a conflict and not a second entry.
    expect_refusal(submit(ace.key, mine["ticket"]), 409, "served");
    now += 7 * kDay;  // the ticket lasts seven days, to the second
    // `now` equals the ticket's expiry exactly, so a ticket is already too late in the second it
    // names.
    expect_refusal(submit(ace.key, stale["ticket"]), 410, "expired");
    EXPECT_EQ(sqlite->queued(), 1);
    EXPECT_EQ(queued_told, 1);

    const Response record = call("GET", "/v1/runs/" + std::to_string(run) + "/record");
    EXPECT_EQ(record.status, 200);
    EXPECT_EQ(record.headers.at("Content-Type").rfind("text/plain", 0), 0u);
    EXPECT_EQ(record.body, "ZENTRIX RECORD\nline 2\n");
    // The run's id, written any other way, names no run.
    for (const std::string& other : {"0" + std::to_string(run), "+" + std::to_string(run), std::to_string(run) + " "})
        EXPECT_EQ(call("GET", "/v1/runs/" + other).status, 404) << other;
    EXPECT_EQ(call("GET", "/v1/runs/" + std::to_string(run)).status, 200);
    expect_refusal(call("GET", "/v1/runs/" + std::to_string(run + 1) + "/record"), 404, "no such run");
}

// `text` as one gzip stream.
std::string gzipped(const std::string& text) {
    // Adding 16 to the window bits makes zlib write a gzip header and trailer instead of its own.
    // deflateBound gives the room needed for the worst case, so one deflate call with Z_FINISH
    // completes the stream; the string is then cut to the bytes written.
    z_stream z{};
    EXPECT_EQ(deflateInit2(&z, Z_BEST_SPEED, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY), Z_OK);
    std::string out(deflateBound(&z, uLong(text.size())), '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    z.avail_in = uInt(text.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = uInt(out.size());
    EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

TEST_F(ApiTest, ABodySentWithGzipIsTakenInflated) {
    const Registered ace = add_player("ACE");
    const std::string record = "ZENTRIX RECORD\n" + std::string(200000, 'x') + "\n";
    // Takes a new ticket at each call, so a refusal in the table below cannot be put down to a
    // spent ticket.
    auto body_on = [&](const std::string& record_text) {
        return json{{"ticket", ticket(ace.key)["ticket"]}, {"record", record_text}}.dump();
    };
    auto headers = [&](const std::string& encoding) {
        auto h = auth(ace.key);
        h["content-encoding"] = encoding;
        return h;
    };
    // The encoding is given in capitals, so this also shows that its name is matched without
    // regard to case.
    const Response ok = call("POST", "/v1/runs", gzipped(body_on(record)), headers("GZIP"));
    ASSERT_EQ(ok.status, 202) << ok.body;
    EXPECT_EQ(call("GET", "/v1/runs/" + std::to_string(body(ok)["run"].get<board::Id>()) + "/record").body, record);

    struct Case {
        const char* what;
        std::string body, encoding;
        int status;
        std::string about;
    };
    const std::string whole = gzipped(body_on("R"));
    // A gzip stream ends in an 8-byte trailer with a checksum and a length. Cutting 6 bytes leaves
    // the compressed data whole, so only a reader that insists on the trailer notices. The last
    // body inflates to a little over 65 MiB and must give 413 for its size, whatever its ticket.
    const std::vector<Case> bad = {
        {"another encoding", body_on("R"), "br", 415, "gzip"},
        {"no gzip at all", body_on("R"), "gzip", 400, "gzip"},
        {"cut short", whole.substr(0, whole.size() - 6), "gzip", 400, "gzip"},
        {"more after the stream", whole + "more", "gzip", 400, "gzip"},
        // A few hundred kilobytes that would inflate to 65 MiB.
        {"a bomb", gzipped(json{{"ticket", 1}, {"record", std::string(65u << 20, 'a')}}.dump()), "gzip", 413,
         "64 MiB"},
    };
    for (const Case& c : bad) {
        SCOPED_TRACE(c.what);
        expect_refusal(call("POST", "/v1/runs", c.body, headers(c.encoding)), c.status, c.about);
    }
    EXPECT_EQ(sqlite->queued(), 1);
}

TEST_F(ApiTest, ARunShowsItsVerdict) {
    const Registered p = add_player();
    // Gives the table a better score, so the run under test should rank 2 and not 1, which could
    // come from a default.
    const board::Id first = accepted_run(p, 5000);  // another run above it
    const json t = ticket(p.key);
    const board::Id run = body(submit(p.key, t["ticket"]))["run"];
    const std::string path = "/v1/runs/" + std::to_string(run);

    json j = body(call("GET", path));
    EXPECT_EQ(j["status"], "queued");
    EXPECT_EQ(j["run"], run);
    EXPECT_EQ(j["submitted"], "2027-01-08T07:00:00Z");
    // A field that is missing also reads as null here, because [] on a json object that is not
    // const adds the key.
    for (const char* none : {"score", "ronda", "rank", "reason", "ship", "loadout"})
        EXPECT_TRUE(j[none].is_null()) << none << ": " << j.dump();

    decide(run, true, 1234, 7);
    j = body(call("GET", path));
    EXPECT_EQ(j["status"], "accepted");
    EXPECT_EQ(j["score"], 1234);
    EXPECT_EQ(j["ronda"], 3);
    EXPECT_EQ(j["rank"], 2);
    EXPECT_EQ(j["ship"], 7);
    EXPECT_EQ(j["loadout"], (json{{"ship", 7}, {"upgrades", {1, 2}}, {"boosts", json::array()}}));
    EXPECT_TRUE(j["reason"].is_null());
    EXPECT_EQ(body(call("GET", "/v1/runs/" + std::to_string(first)))["rank"], 1);

    const board::Id bad = body(submit(p.key, ticket(p.key)["ticket"]))["run"];
    // The verdict stores a score and a ship of 0; the answer must show them as null, so that a
    // rejected run does not look like one that scored nothing.
    decide(bad, false, 0, 0, "digest of frame 120 differs");
    j = body(call("GET", "/v1/runs/" + std::to_string(bad)));
    EXPECT_EQ(j["status"], "rejected");
    EXPECT_EQ(j["reason"], "digest of frame 120 differs");
    for (const char* none : {"score", "ronda", "rank", "ship", "loadout"})
        EXPECT_TRUE(j[none].is_null()) << none << ": " << j.dump();
}

TEST_F(ApiTest, APlayerIsDeletedOnlyByTheirOwnKey) {
    const Registered ace = add_player("ACE"), bob = add_player("BOB");
    const board::Id run = accepted_run(ace, 900);
    const std::string path = "/v1/players/" + std::to_string(ace.id);

    EXPECT_EQ(call("DELETE", path).status, 401);
    expect_refusal(call("DELETE", path, "", auth(bob.key)), 403, "own");
    expect_refusal(call("DELETE", "/v1/players/x", "", auth(ace.key)), 404, "no such player");
    // The refused attempts above must have left the player's run in the table.
    EXPECT_EQ(body(call("GET", "/v1/scores"))["scores"].size(), 1u);

    const Response r = call("DELETE", path, "", auth(ace.key));
    EXPECT_EQ(r.status, 204) << r.body;
    // Deleting a player takes their runs, table lines and key with them, while the other player's
    // key goes on working.
    EXPECT_EQ(call("GET", "/v1/runs/" + std::to_string(run)).status, 404);
    EXPECT_EQ(body(call("GET", "/v1/scores"))["scores"].size(), 0u);
    EXPECT_EQ(call("POST", "/v1/tickets", "", auth(ace.key)).status, 401);
    EXPECT_EQ(call("POST", "/v1/tickets", "", auth(bob.key)).status, 201);
}

TEST_F(ApiTest, TheTableAndItsQuery) {
    const Registered ace = add_player("ACE"), bob = add_player("BOB"), cid = add_player("CID");
    // Accepted 8 days, 6.5 days, 2 days and 12 hours before the table is read.
    const board::Id old_run = accepted_run(ace, 3000, 2);
    // The steps add up to 8 days: runs at day 0, 1.5, 6 and 7.5, read at day 8.
    now += kDay + kDay / 2;
    const board::Id week_run = accepted_run(bob, 2000, 5);
    now += 4 * kDay + kDay / 2;
    accepted_run(cid, 1000, 5);
    now += kDay + kDay / 2;
    accepted_run(ace, 500, 2);
    now += kDay / 2;

    auto lines = [&](const std::string& query) {
        const Response r = call("GET", "/v1/scores" + query);
        EXPECT_EQ(r.status, 200) << query << ": " << r.body;
        std::vector<int64_t> scores;
        const json j = body(r);
        for (const json& l : j["scores"]) scores.push_back(l["score"]);
        return scores;
    };
    EXPECT_EQ(lines(""), (std::vector<int64_t>{3000, 2000, 1000, 500}));
    EXPECT_EQ(lines("?limit=2"), (std::vector<int64_t>{3000, 2000}));
    EXPECT_EQ(lines("?limit=2&offset=1"), (std::vector<int64_t>{2000, 1000}));
    EXPECT_EQ(lines("?offset=4"), (std::vector<int64_t>{}));
    EXPECT_EQ(lines("?period=all"), (std::vector<int64_t>{3000, 2000, 1000, 500}));
    EXPECT_EQ(lines("?period=week"), (std::vector<int64_t>{2000, 1000, 500}));
    EXPECT_EQ(lines("?period=day"), (std::vector<int64_t>{500}));
    // In the query `player` picks the ship, not the account: ship 5 was flown by two different
    // players, and both lines come back.
    EXPECT_EQ(lines("?player=5"), (std::vector<int64_t>{2000, 1000}));
    EXPECT_EQ(lines("?player=2&best=0"), (std::vector<int64_t>{3000, 500}));
    EXPECT_EQ(lines("?player=2&best=1"), (std::vector<int64_t>{3000}));
    // The period is applied before each player's best is picked. ACE's 3000 is older than a week,
    // so 500 stands as ACE's best within it; picking first would have dropped ACE altogether.
    EXPECT_EQ(lines("?best=1&period=week"), (std::vector<int64_t>{2000, 1000, 500}));
    EXPECT_EQ(lines("?%6C%69mit=1&"), (std::vector<int64_t>{3000}));  // percent-encoded, a stray &
    EXPECT_EQ(lines("?period=%77eek&limit=%31"), (std::vector<int64_t>{2000}));

    const json first = body(call("GET", "/v1/scores?limit=1"))["scores"][0];
    // `player` is the ship and `player_id` the account. Comparing the whole object also fails if a
    // field is added to or lost from the line.
    EXPECT_EQ(first, (json{{"rank", 1},
                           {"name", "ACE"},
                           {"score", 3000},
                           {"ronda", 3},
                           {"player", 2},
                           {"player_id", ace.id},
                           {"run", old_run},
                           {"at", "2027-01-08T07:00:00Z"},
                           {"loadout", {{"ship", 2}, {"upgrades", {1, 2}}, {"boosts", json::array()}}}}));
    const json week = body(call("GET", "/v1/scores?period=week&limit=1"))["scores"][0];
    // Ranks are counted within the period asked for: this run is second in the full table and
    // first in the week's.
    EXPECT_EQ(week["rank"], 1);
    EXPECT_EQ(week["run"], week_run);

    struct Bad {
        std::string query, about;
    };
    // Numbers follow the same strict form as ids in paths, so +5, 05 and 1.0 are refused and not
    // read kindly. A parameter given twice, an unknown one and a broken percent escape are errors
    // too. In the last case the name decodes to `limit` and a zero byte, which the message has to
    // show as a question mark.
    const std::vector<Bad> bad = {
        {"?limit=0", "limit"},        {"?limit=101", "limit"},     {"?limit=abc", "limit"},
        {"?limit=-1", "limit"},       {"?limit=", "limit"},        {"?limit", "limit"},
        {"?limit=1.0", "limit"},      {"?limit=+5", "limit"},      {"?limit=05", "limit"},
        {"?limit=1&limit=2", "limit"}, {"?offset=-1", "offset"},   {"?offset=1000001", "offset"},
        {"?offset=99999999999999999999", "offset"},                {"?period=month", "period"},
        {"?period=WEEK", "period"},   {"?player=0", "player"},     {"?player=13", "player"},
        {"?best=2", "best"},          {"?best=true", "best"},      {"?sort=score", "sort"},
        {"?limit=%3", "percent"},     {"?limit=%zz", "percent"},   {"?%=1", "percent"},
        {"?limit%00=1", "limit?"},
    };
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.query);
        expect_refusal(call("GET", "/v1/scores" + b.query), 400, b.about);
    }
    // The largest limit is the options'.
    EXPECT_EQ(call("GET", "/v1/scores?limit=100").status, 200);
    options.scores_most = 3;
    remake();
    expect_refusal(call("GET", "/v1/scores?limit=4"), 400, "limit");
}

TEST_F(ApiTest, TheTableAroundAPlayer) {
    std::vector<Registered> players;
    for (int i = 0; i < 20; ++i) {
        // Scores fall by 100 from 10000, so player i ranks i + 1: players[12] has 8800 points and
        // rank 13.
        players.push_back(add_player("P" + std::to_string(100 + i)));
        accepted_run(players.back(), 10000 - 100 * i);
    }
    const Registered far = players[12];
    accepted_run(far, 10);  // a worse run of theirs does not move them

    const Response r = call("GET", "/v1/scores/around/" + std::to_string(far.id));
    ASSERT_EQ(r.status, 200) << r.body;
    std::vector<int64_t> ranks;
    const json j = body(r);
    for (const json& l : j["scores"]) ranks.push_back(l["rank"]);
    // Five lines on each side of rank 13, so 8 to 18, with the player's own at index 5. A second
    // line for their 10-point run would show that the table counts runs instead of players.
    EXPECT_EQ(ranks, (std::vector<int64_t>{8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18}));
    EXPECT_EQ(body(r)["scores"][5]["player_id"], far.id);

    const Registered none = add_player("NONE");
    // A player with no accepted run gets an empty list and not a 404.
    EXPECT_EQ(body(call("GET", "/v1/scores/around/" + std::to_string(none.id)))["scores"], json::array());
}

TEST_F(ApiTest, RateLimitsAnswer429WithRetryAfter) {
    options.per_address_per_minute = 3;  // a token every 20 s
    options.per_key_per_minute = 2;      // a token every 30 s
    options.new_players_per_address_per_hour = 2;
    remake();

    // Per address.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(call("GET", "/v1/health", "", {}, "198.51.100.7").status, 200);
    // The bucket starts with three tokens and is now empty; a whole one takes 60 / 3 = 20 seconds
    // to come back. Another address has a bucket of its own.
    Response r = call("GET", "/v1/health", "", {}, "198.51.100.7");
    expect_refusal(r, 429, "address");
    EXPECT_EQ(r.headers.at("Retry-After"), "20");
    EXPECT_EQ(call("GET", "/v1/health", "", {}, "198.51.100.8").status, 200);
    now += 19;
    // This refusal comes a second before the token is due. The next call succeeds one second
    // later, so being refused costs nothing and does not restart the wait.
    EXPECT_EQ(call("GET", "/v1/health", "", {}, "198.51.100.7").headers.at("Retry-After"), "1");
    now += 1;
    EXPECT_EQ(call("GET", "/v1/health", "", {}, "198.51.100.7").status, 200);

    // New players per address, an hour's worth (a token every 30 minutes).
    const Registered p = add_player("ACE");
    now += 60;
    add_player("BOB");
    now += 60;
    r = call("POST", "/v1/players", R"({"name": "CID"})");
    expect_refusal(r, 429, "new players");
    // Two an hour means a token every 1800 seconds. The bucket began to refill at the first
    // registration 120 seconds ago, so 1680 remain.
    EXPECT_EQ(r.headers.at("Retry-After"), std::to_string(1800 - 120));
    // A bad name spends no new player.
    now += 1800;
    expect_refusal(call("POST", "/v1/players", R"({"name": "x"})"), 400, "name");
    // After 1800 more seconds there is one whole token and a small part of another. Had the bad
    // name spent it, this request would get 429.
    EXPECT_EQ(call("POST", "/v1/players", R"({"name": "CID"})").status, 201);

    // Per key, whichever address it comes from.
    now += 3600;
    // Each request comes from a new address, so the address limit cannot be what stops the third
    // one; the key's two tokens are gone.
    EXPECT_EQ(call("POST", "/v1/tickets", "", auth(p.key), "203.0.113.1").status, 201);
    EXPECT_EQ(call("POST", "/v1/tickets", "", auth(p.key), "203.0.113.2").status, 201);
    r = call("POST", "/v1/tickets", "", auth(p.key), "203.0.113.3");
    expect_refusal(r, 429, "key");
    EXPECT_EQ(r.headers.at("Retry-After"), "30");
}

TEST_F(ApiTest, AnIpv6ClientIsLimitedByItsPrefix) {
    options.per_address_per_minute = 2;
    remake();
    // One /64 is one client, however it writes its addresses; IPv4 written as IPv6 is itself.
    struct Case {
        std::string first, second;
        bool shared;
    };
    const std::vector<Case> cases = {
        {"2001:db8:1:2::1", "2001:db8:1:2:ffff:ffff:ffff:ffff", true},
        {"2001:db8:1:2::1", "2001:0db8:0001:0002:0000:0000:0000:0009", true},
        {"2001:db8:1:2::1", "2001:db8:1:3::1", false},
        {"192.0.2.9", "::ffff:192.0.2.9", true},
        {"192.0.2.9", "192.0.2.10", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.first + " then " + c.second);
        now += 3600;  // every bucket full again
        // Two calls empty the first address's bucket of two, so the third answer tells whether the
        // second address draws on the same one. The first four groups of an IPv6 address make up
        // its /64, which is why ...:1:2 and ...:1:3 count apart.
        EXPECT_EQ(call("GET", "/v1/health", "", {}, c.first).status, 200);
        EXPECT_EQ(call("GET", "/v1/health", "", {}, c.first).status, 200);
        EXPECT_EQ(call("GET", "/v1/health", "", {}, c.second).status, c.shared ? 429 : 200);
    }
}

TEST_F(ApiTest, CorsOnlyForTheOriginsGiven) {
    options.origins = {"https://play.example.org", "http://localhost:8080"};
    remake();
    const std::map<std::string, std::string> allowed = {{"origin", "https://play.example.org"}};

    Response r = call("GET", "/v1/scores", "", allowed);
    EXPECT_EQ(r.headers["Access-Control-Allow-Origin"], "https://play.example.org");
    // Tells caches that the answer depends on the Origin header, so that one page's copy is not
    // served to another.
    EXPECT_EQ(r.headers["Vary"], "Origin");
    // Refusals carry it too, so that the page can read why.
    r = call("POST", "/v1/tickets", "", allowed);
    EXPECT_EQ(r.status, 401);
    EXPECT_EQ(r.headers["Access-Control-Allow-Origin"], "https://play.example.org");

    // A browser's preflight request: it carries no key, and must be answered before the real POST
    // is sent. The methods listed are those of the path asked about, as the DELETE case below
    // shows.
    r = call("OPTIONS", "/v1/runs", "",
             {{"origin", "http://localhost:8080"}, {"access-control-request-method", "POST"}});
    EXPECT_EQ(r.status, 204);
    EXPECT_EQ(r.headers["Access-Control-Allow-Origin"], "http://localhost:8080");
    EXPECT_EQ(r.headers["Access-Control-Allow-Methods"], "POST, OPTIONS");
    EXPECT_EQ(r.headers["Access-Control-Allow-Headers"], "Authorization, Content-Type");
    EXPECT_EQ(call("OPTIONS", "/v1/players/3", "", allowed).headers["Access-Control-Allow-Methods"],
              "DELETE, OPTIONS");
    EXPECT_EQ(call("OPTIONS", "/v1/nothing", "", allowed).status, 404);

    // An origin must match a listed one exactly: a longer host that begins with it, capitals in
    // the host, the word null and an empty value do not count.
    for (const std::string other : {"https://evil.example.org", "https://play.example.org.evil.net",
                                     "https://PLAY.example.org", "null", ""}) {
        SCOPED_TRACE(other);
        for (const std::string method : {"GET", "OPTIONS"}) {
            r = call(method, "/v1/scores", "", {{"origin", other}});
            // The request is still served; it is the browser that keeps the answer from the page
            // when the Access-Control headers are missing.
            EXPECT_LT(r.status, 300);
            for (const auto& [name, value] : r.headers) EXPECT_EQ(name.rfind("Access-Control-", 0), std::string::npos) << name;
            EXPECT_EQ(r.headers.count("Vary"), 0u);
        }
    }
    // No origins given: no page may call.
    options.origins.clear();
    remake();
    EXPECT_EQ(call("GET", "/v1/scores", "", allowed).headers.count("Access-Control-Allow-Origin"), 0u);
}

TEST_F(ApiTest, HealthSaysWhetherTheDatabaseAnswers) {
    const Registered p = add_player();
    submit(p.key, ticket(p.key)["ticket"]);
    Response r = call("GET", "/v1/health");
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(body(r), (json{{"ok", true}, {"db", "sqlite"}, {"queued", 1}}));

    store->down = true;
    r = call("GET", "/v1/health");
    // `down` makes healthy() return false and `broken` makes it throw; a monitor must see 503 with
    // a JSON body in both cases.
    EXPECT_EQ(r.status, 503);
    EXPECT_EQ(body(r)["ok"], false);
    EXPECT_EQ(body(r)["db"], "sqlite");
    store->down = false;
    store->broken = true;
    r = call("GET", "/v1/health");
    EXPECT_EQ(r.status, 503);
    EXPECT_EQ(body(r)["ok"], false);
}

TEST_F(ApiTest, ABrokenStoreIs503NeverACrash) {
    const Registered p = add_player();
    // The player and the ticket are made while the store still works, so the requests below fail
    // because of the store and not for want of a valid key or ticket.
    const json t = ticket(p.key);
    store->broken = true;
    struct Case {
        std::string method, target, body;
    };
    const std::vector<Case> cases = {
        {"POST", "/v1/players", R"({"name": "BOB"})"},
        {"POST", "/v1/tickets", ""},
        {"POST", "/v1/runs", json{{"ticket", t["ticket"]}, {"record", "R"}}.dump()},
        {"GET", "/v1/runs/1", ""},
        {"GET", "/v1/runs/1/record", ""},
        {"GET", "/v1/scores", ""},
        {"GET", "/v1/scores/around/1", ""},
        {"DELETE", "/v1/players/" + std::to_string(p.id), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.method + " " + c.target);
        // The key goes with every case, so routes that need one get as far as the store instead of
        // stopping at 401.
        const Response r = call(c.method, c.target, c.body, auth(p.key));
        expect_refusal(r, 503, "database");
        // Retry-After marks the failure as passing, so a client knows to try the same request
        // again.
        EXPECT_EQ(r.headers.count("Retry-After"), 1u);
    }
    EXPECT_EQ(queued_told, 0);
    store->broken = false;
    EXPECT_EQ(submit(p.key, t["ticket"]).status, 202);  // the ticket was not spent
}

}  // namespace
