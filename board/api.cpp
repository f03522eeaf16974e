/*
 * Answers the board's HTTP API, turning one Request into one Response without touching a socket.
 * Api::handle calls Impl::handle, which counts the request against its address, inflates a gzip
 * body and passes it to route; route picks a handler by path and method. Handlers that act for a
 * player call authorised first, and the store keeps all players, tickets and runs. A client
 * registers for a key, takes a ticket, submits a run against it, and later reads the outcome by
 * the run's id. Bad input comes back as a JSON error, while exceptions become 503.
 */
#include "board/api.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <charconv>
#include <chrono>
#include <cctype>
#include <cmath>
#include <cstring>
#include <ctime>
#include <exception>
#include <optional>
#include <set>
#include <string_view>
#include <utility>

#include <nlohmann/json.hpp>

#include "board/gzip.h"
#include "board/keys.h"
#include "board/rate_limit.h"

namespace board {

namespace {

using nlohmann::json;

constexpr int64_t kMostOffset = 1000000;  // the table is read no deeper than this
// Handed to the store as the number of lines wanted on each side of the player.
constexpr int kAroundRadius = 5;
constexpr size_t kMostKey = 256;          // a longer bearer token is no key of ours
constexpr int kMostJsonDepth = 16;        // the bodies are flat objects; deeper is refused unread
// A body sent with gzip inflates to at most this: the largest record the replay reader takes.
constexpr size_t kMostInflatedBody = 64u << 20;
// Seeds fit in 53 bits, so that every JSON reader (a browser's too) reads them exactly.
constexpr uint64_t kSeedMask = (uint64_t(1) << 53) - 1;
// The highest ship the scores query accepts; that parameter is called "player" on the wire.
constexpr int kMostShip = 12;

// Bytes that are not valid UTF-8 are written as the replacement character. With the library's
// default handler they would throw, and one odd stored text would turn the whole answer into a
// 503.
std::string dump(const json& j) { return j.dump(-1, ' ', false, json::error_handler_t::replace); }

Response answer(int status, const json& body) {
    Response r;
    r.status = status;
    r.headers["Content-Type"] = "application/json";
    r.body = dump(body);
    return r;
}

Response refuse(int status, const std::string& why) { return answer(status, json{{"error", why}}); }

// A time as ISO-8601 in UTC: 2027-01-08T07:00:00Z.
std::string iso_time(int64_t seconds) {
    const std::time_t t = std::time_t(seconds);
    std::tm tm{};
    // A time whose year does not fit in tm makes gmtime_r fail; the epoch is given so that the
    // field still reads as a date.
    if (gmtime_r(&t, &tm) == nullptr) return "1970-01-01T00:00:00Z";
    char text[40];
    const size_t n = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &tm);
    return std::string(text, n);
}

// A score or round: a whole number as one (the game's are), anything else as it is.
json number(double v) {
    // 12.0 is sent as 12 and 12.5 stays 12.5. The bounds lie just under 2^53 (about 9.007e15),
    // where a double still holds every whole number exactly. NaN fails each comparison and falls
    // through.
    if (v > -9.0e15 && v < 9.0e15 && v == std::trunc(v)) return int64_t(v);
    return v;  // (not a number, or one beyond: JSON's null, or as it is)
}

// The loadout kept as JSON text, as an object; null when there is none (or it does not read).
json loadout_json(const std::string& text) {
    if (text.empty()) return nullptr;
    // The last argument turns exceptions off, so a text that does not parse comes back as
    // discarded. One unreadable loadout then costs its own field and not the whole table.
    json j = json::parse(text, nullptr, false);
    if (j.is_discarded() || !j.is_object()) return nullptr;
    return j;
}

// Decimal digits only, no sign, no leading zero, within [low, high].
std::optional<int64_t> whole_number(std::string_view s, int64_t low, int64_t high) {
    // INT64_MAX has 19 digits, so anything longer is out before it is converted. "0" passes this
    // line, "007" does not.
    if (s.empty() || s.size() > 19 || (s.size() > 1 && s[0] == '0')) return std::nullopt;
    for (char c : s)
        if (c < '0' || c > '9') return std::nullopt;
    int64_t v = 0;
    // Nineteen digits can still be too many: 9999999999999999999 is past INT64_MAX and from_chars
    // reports it out of range.
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || end != s.data() + s.size() || v < low || v > high) return std::nullopt;
    return v;
}

// Callers answer a path id that fails here, such as "0" or "+7", with 404, as they do one that is
// not found.
std::optional<Id> path_id(std::string_view s) { return whole_number(s, 1, INT64_MAX); }

// An id in a JSON body: a whole number from 1 (JSON's 7.0 is no id).
std::optional<Id> json_id(const json& j) {
    // The parser keeps a number without a minus sign as unsigned, so 9223372036854775808 arrives
    // here and fails the upper bound. Numbers written 7.0 or 1e3 are floats and match neither
    // branch.
    if (j.is_number_unsigned()) {
        const uint64_t v = j.get<uint64_t>();
        if (v >= 1 && v <= uint64_t(INT64_MAX)) return Id(v);
    } else if (j.is_number_integer()) {
        const int64_t v = j.get<int64_t>();
        if (v >= 1) return v;
    }
    return std::nullopt;
}

// A player's name: 3 to 16 of A-Z 0-9 space _ -, neither starting nor ending with a space.
bool good_name(const std::string& name) {
    // The length is tested first because front and back need a name that is not empty. Lower-case
    // letters are refused, not converted.
    if (name.size() < 3 || name.size() > 16 || name.front() == ' ' || name.back() == ' ') return false;
    for (char c : name) {
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' ' || c == '_' || c == '-';
        if (!ok) return false;
    }
    return true;
}

// How deeply arrays and objects nest in `text` (outside strings), read no further than `most`.
int json_depth(const std::string& text, int most) {
    int depth = 0, deepest = 0;
    bool in_string = false, escaped = false;
    for (char c : text) {
        if (in_string) {
            // The character after a backslash is skipped, so an escaped quote does not end the
            // string and a bracket after it is still text.
            if (escaped) escaped = false;
            else if (c == '\\') escaped = true;
            else if (c == '"') in_string = false;
        } else if (c == '"') {
            in_string = true;
        } else if (c == '[' || c == '{') {
            if (++depth > deepest) deepest = depth;
            // Stops at the first level too deep, so the result is at most most + 1: with a limit
            // of 16 the caller sees 17 and the rest stays unread.
            if (deepest > most) return deepest;
        } else if (c == ']' || c == '}') {
            // The depth can fall below zero on text such as "]]"; the parse that follows refuses
            // that as not JSON.
            --depth;
        }
    }
    return deepest;
}

// The body as a JSON object, or the refusal.
std::optional<json> json_object(const std::string& body, Response& refusal) {
    // Measured before the parse, so the parser is not given deep nesting to build. Exactly 16
    // levels pass. On each failure the caller's refusal is filled in and nothing is returned.
    if (json_depth(body, kMostJsonDepth) > kMostJsonDepth) {
        refusal = refuse(400, "the body nests too deeply to be one of ours");
        return std::nullopt;
    }
    json j = json::parse(body, nullptr, false);
    if (j.is_discarded()) {
        refusal = refuse(400, "the body is not JSON");
        return std::nullopt;
    }
    if (!j.is_object()) {
        refusal = refuse(400, "the body is not a JSON object");
        return std::nullopt;
    }
    return j;
}

// Gives -1 for anything that is not a hex digit, which percent_decoded tests for.
int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Percent-decoding of a query's name or value ('+' is a space); none when a '%' is not followed
// by two hex digits.
std::optional<std::string> percent_decoded(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '+') {
            out += ' ';
        } else if (s[i] == '%') {
            // Two characters must follow the '%'. "%4" has size 2, and 0 + 2 >= 2 refuses it;
            // "%41" has size 3 and goes on to give 4 * 16 + 1 = 65, the letter A.
            if (i + 2 >= s.size()) return std::nullopt;
            const int hi = hex_digit(s[i + 1]), lo = hex_digit(s[i + 2]);
            if (hi < 0 || lo < 0) return std::nullopt;
            out += char(hi * 16 + lo);
            // Steps over the two digits; the loop's own increment passes the '%'.
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
}

// The bearer token of an Authorization header: "Bearer KEY" (the scheme in any case).
std::optional<std::string> bearer(const std::string& value) {
    constexpr std::string_view scheme = "bearer ";
    // A value no longer than the scheme has no key in it, and the loop below can then index all
    // seven characters.
    if (value.size() <= scheme.size()) return std::nullopt;
    for (size_t i = 0; i < scheme.size(); ++i) {
        char c = value[i];
        // Case is folded by hand for the scheme alone; the key is taken exactly as sent.
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
        if (c != scheme[i]) return std::nullopt;
    }
    size_t start = scheme.size();
    while (start < value.size() && value[start] == ' ') ++start;
    size_t end = value.size();
    while (end > start && value[end - 1] == ' ') --end;
    const std::string key = value.substr(start, end - start);
    // Spaces round the key were trimmed, so a space found by the loop below lies inside it:
    // "Bearer a b" is refused.
    if (key.empty() || key.size() > kMostKey) return std::nullopt;
    for (char c : key)
        if (c <= ' ' || c == 0x7f) return std::nullopt;
    return key;
}

// A name the client sent, fit to show in a one-line reason: printable ASCII only, cut short.
std::string shown(const std::string& s) {
    std::string out;
    for (char c : s.substr(0, 32)) out += (c >= ' ' && c < 0x7f) ? c : '?';
    return '"' + out + (s.size() > 32 ? "...\"" : "\"");
}

// Whose rate limit an address counts against. An IPv6 client is given a whole /64 (one home or
// one machine), so it counts by that prefix: else it could take a fresh address for every
// request. An IPv4 address, also one written as IPv6 (::ffff:192.0.2.1), counts as itself.
std::string address_bucket(const std::string& remote) {
    in6_addr six{};
    // Text without a colon, or that does not parse as IPv6, is its own bucket as it stands.
    if (remote.find(':') == std::string::npos || inet_pton(AF_INET6, remote.c_str(), &six) != 1) return remote;
    if (IN6_IS_ADDR_V4MAPPED(&six)) {
        char four[INET_ADDRSTRLEN];
        // The last 4 of the 16 bytes hold the IPv4 address, so a client counts in the same bucket
        // whichever way it is written.
        if (inet_ntop(AF_INET, six.s6_addr + 12, four, sizeof four)) return four;
        return remote;
    }
    // Clears the lower 64 bits, which leaves the prefix. Writing it back with inet_ntop also gives
    // different spellings of one prefix the same text.
    std::memset(six.s6_addr + 8, 0, 8);
    char text[INET6_ADDRSTRLEN];
    if (!inet_ntop(AF_INET6, &six, text, sizeof text)) return remote;
    return std::string(text) + "/64";
}

// The name must be given in lower case, as the lookup is exact. A header that is absent and one
// that is empty both give an empty string.
std::string header(const Request& r, const std::string& lower_name) {
    const auto it = r.headers.find(lower_name);
    return it == r.headers.end() ? std::string() : it->second;
}

// The API's paths, each with the one method it answers (besides OPTIONS).
enum class Route {
    none,
    players,        // POST   /v1/players
    player,         // DELETE /v1/players/ID
    tickets,        // POST   /v1/tickets
    runs,           // POST   /v1/runs
    run,            // GET    /v1/runs/ID
    run_record,     // GET    /v1/runs/ID/record
    scores,         // GET    /v1/scores
    scores_around,  // GET    /v1/scores/around/ID
    health,         // GET    /v1/health
};

// The default also covers Route::none, which route turns away before it asks for a method.
const char* route_method(Route r) {
    switch (r) {
        case Route::players:
        case Route::tickets:
        case Route::runs: return "POST";
        case Route::player: return "DELETE";
        default: return "GET";
    }
}

struct Matched {
    Route route = Route::none;
    std::string id;  // the path's id as sent (still to be read)
};

// Splits the path at its slashes and compares the parts as sent, with no percent-decoding:
// "/v1/runs/7/record" becomes v1, runs, 7, record. Anything that fits no shape gives Route::none.
Matched match(std::string_view path) {
    std::vector<std::string_view> parts;
    if (path.empty() || path[0] != '/') return {};
    size_t start = 1;
    while (true) {
        const size_t slash = path.find('/', start);
        // A closing slash yields an empty last part. "/v1/runs/" therefore has three parts with an
        // empty id, and matches neither the list nor a run.
        parts.push_back(path.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start));
        if (slash == std::string_view::npos) break;
        start = slash + 1;
    }
    if (parts.size() < 2 || parts[0] != "v1") return {};
    const std::string_view what = parts[1];
    const size_t n = parts.size();
    auto has_id = [&](size_t i) { return n > i && !parts[i].empty(); };
    if (what == "players" && n == 2) return {Route::players, {}};
    if (what == "players" && n == 3 && has_id(2)) return {Route::player, std::string(parts[2])};
    if (what == "tickets" && n == 2) return {Route::tickets, {}};
    if (what == "runs" && n == 2) return {Route::runs, {}};
    if (what == "runs" && n == 3 && has_id(2)) return {Route::run, std::string(parts[2])};
    if (what == "runs" && n == 4 && has_id(2) && parts[3] == "record") return {Route::run_record, std::string(parts[2])};
    if (what == "scores" && n == 2) return {Route::scores, {}};
    if (what == "scores" && n == 4 && parts[2] == "around" && has_id(3))
        return {Route::scores_around, std::string(parts[3])};
    if (what == "health" && n == 2) return {Route::health, {}};
    return {};
}

}  // namespace

// The state behind Api and one method for each kind of request. The store is held by reference and
// must outlive this object. Handlers that depend on the time are given now, so one request uses a
// single reading of the clock throughout.
struct Api::Impl {
    Store& store;
    ApiOptions options;
    ApiWorld world;
    // Counted by key hash, by address bucket, and by address bucket for registrations alone. A
    // result of take other than zero is the wait in seconds. These must stay declared after
    // options: their initialisers read that member, and members are built in order of declaration.
    RateLimiter per_key, per_address, new_players;

    Impl(Store& s, ApiOptions o, ApiWorld w)
        : store(s),
          options(std::move(o)),
          world(std::move(w)),
          per_key(options.per_key_per_minute, 60),
          per_address(options.per_address_per_minute, 60),
          new_players(options.new_players_per_address_per_hour, 3600) {
        // Whatever the caller leaves empty gets the real clock, seed maker or key maker. queued
        // has no default and is tested before it is called.
        if (!world.now)
            world.now = [] {
                return int64_t(std::chrono::duration_cast<std::chrono::seconds>(
                                   std::chrono::system_clock::now().time_since_epoch())
                                   .count());
            };
        if (!world.new_seed) world.new_seed = [] { return board::new_seed(); };
        if (!world.new_key) world.new_key = [] { return board::new_key(); };
    }

    static Response too_many(int64_t wait, const std::string& why) {
        Response r = refuse(429, why);
        // The wait is in seconds, the unit Retry-After takes.
        r.headers["Retry-After"] = std::to_string(wait);
        return r;
    }

    // The player whose key the request carries, or the refusal (401, or 429 past the key's limit).
    std::optional<Player> authorised(const Request& r, int64_t now, Response& refusal) {
        const std::string value = header(r, "authorization");
        // The three 401 answers differ in their challenge: a plain one when no key was sent,
        // invalid_request for a malformed header, and invalid_token for a key that belongs to
        // nobody.
        if (value.empty()) {
            refusal = refuse(401, "this needs your key: Authorization: Bearer KEY");
            refusal.headers["WWW-Authenticate"] = "Bearer";
            return std::nullopt;
        }
        const std::optional<std::string> key = bearer(value);
        if (!key) {
            refusal = refuse(401, "the Authorization header is not \"Bearer KEY\"");
            refusal.headers["WWW-Authenticate"] = "Bearer error=\"invalid_request\"";
            return std::nullopt;
        }
        // The limiter and the store are both given the hash, not the key itself.
        const std::string hash = key_hash(*key);
        // Taken before the lookup, so a key past its limit costs no database query, and a key that
        // no player has is counted as well.
        if (const int64_t wait = per_key.take(hash, now)) {
            refusal = too_many(wait, "too many requests with this key; wait and try again");
            return std::nullopt;
        }
        std::optional<Player> p = store.player_by_key(hash);
        if (!p) {
            refusal = refuse(401, "no player has this key");
            refusal.headers["WWW-Authenticate"] = "Bearer error=\"invalid_token\"";
        }
        return p;
    }

    Response new_player(const Request& r, int64_t now) {
        Response refusal;
        const auto body = json_object(r.body, refusal);
        if (!body) return refusal;
        // A missing name and one that is not a text get the same answer; the text itself is judged
        // by good_name.
        const auto name = body->find("name");
        if (name == body->end() || !name->is_string())
            return refuse(400, "name: a text is wanted (3 to 16 of A-Z 0-9 space _ -)");
        const std::string text = name->get<std::string>();
        if (!good_name(text))
            return refuse(400,
                          "name: 3 to 16 of A-Z 0-9 space _ - are wanted, neither starting nor ending "
                          "with a space");
        // The hourly allowance is taken after the name has passed, so a mistyped name does not use
        // it up.
        if (const int64_t wait = new_players.take(address_bucket(r.remote), now))
            return too_many(wait, "too many new players from this address; wait and try again");
        // The key leaves in this one answer while the store is given its hash, so it cannot be
        // read back later. no-store below asks caches not to keep it.
        const std::string key = world.new_key();
        const Id id = store.add_player(text, key_hash(key), now);
        Response a = answer(201, json{{"player", id}, {"name", text}, {"key", key}});
        a.headers["Cache-Control"] = "no-store";
        return a;
    }

    Response delete_player(const Request& r, const std::string& id_text, int64_t now) {
        Response refusal;
        const std::optional<Player> p = authorised(r, now, refusal);
        if (!p) return refusal;
        const std::optional<Id> id = path_id(id_text);
        if (!id) return refuse(404, "no such player");
        // Any other player's id gets 403 whether or not that player exists.
        if (*id != p->id) return refuse(403, "a key deletes only its own player");
        // Reached when the player went away between the key's lookup and the deletion.
        if (!store.delete_player(*id)) return refuse(404, "no such player");
        // A 204 carries no body, so this does not go through answer.
        Response a;
        a.status = 204;
        return a;
    }

    Response new_ticket(const Request& r, int64_t now) {
        Response refusal;
        const std::optional<Player> p = authorised(r, now, refusal);
        if (!p) return refusal;
        // Keeps the low 53 bits: a drawn value of 2^53 + 5 becomes seed 5. The masked seed is what
        // the store keeps, so the client and the stored ticket agree.
        const uint64_t seed = world.new_seed() & kSeedMask;
        const int64_t expires = now + options.ticket_seconds;
        // The store returns nothing when the player already holds the most unused tickets allowed,
        // which becomes the 409 below.
        const std::optional<Ticket> t = store.add_ticket(p->id, seed, now, expires, options.most_unused_tickets);
        if (!t)
            return refuse(409, "you hold " + std::to_string(options.most_unused_tickets) +
                                   " unused tickets: play one, or let one expire");
        return answer(201, json{{"ticket", t->id}, {"seed", t->seed}, {"expires", iso_time(t->expires)}});
    }

    Response submit(const Request& r, int64_t now) {
        Response refusal;
        const std::optional<Player> p = authorised(r, now, refusal);
        if (!p) return refusal;
        // The body is parsed after the key is accepted, so a request with no valid key does not
        // cost a parse.
        const auto body = json_object(r.body, refusal);
        if (!body) return refusal;
        const auto ticket = body->find("ticket");
        const std::optional<Id> ticket_id = ticket == body->end() ? std::nullopt : json_id(*ticket);
        if (!ticket_id) return refuse(400, "ticket: a ticket's id is wanted (a whole number from 1)");
        const auto record = body->find("record");
        if (record == body->end() || !record->is_string())
            return refuse(400, "record: the run's record is wanted, as a text");
        // A reference into body, which spares a copy of a record that can run to megabytes; body
        // must stay alive until submit_run returns.
        const std::string& text = record->get_ref<const std::string&>();
        if (text.empty()) return refuse(400, "record: the record is empty");
        // The store decides whether the ticket serves and queues the run. The record's content is
        // not judged here, hence 202 and "queued" instead of a score.
        const Submitted s = store.submit_run(p->id, *ticket_id, text, now);
        switch (s.refusal) {
            case Refusal::no_ticket: return refuse(404, "ticket: no such ticket");
            case Refusal::not_yours: return refuse(403, "ticket: this ticket is another player's");
            case Refusal::used: return refuse(409, "ticket: this ticket has served a run already");
            case Refusal::expired: return refuse(410, "ticket: this ticket has expired");
            case Refusal::none: break;
        }
        // Called after the store has taken the run, so whoever it wakes can find it in the queue.
        if (world.queued) world.queued();
        Response a = answer(202, json{{"run", s.run}, {"status", "queued"}});
        a.headers["Location"] = "/v1/runs/" + std::to_string(s.run);
        return a;
    }

    Response run(const std::string& id_text) {
        const std::optional<Id> id = path_id(id_text);
        // An id that does not read and one the store does not know end in the same 404. No key is
        // asked for.
        const std::optional<RunInfo> info = id ? store.run(*id) : std::nullopt;
        if (!info) return refuse(404, "no such run");
        // The figures are shown for an accepted run alone and the reason for a rejected one alone.
        // A run still queued has its id, status and submission time, with null in the other
        // fields. A rank of 0 or less is also sent as null.
        const bool accepted = info->status == "accepted";
        const bool rejected = info->status == "rejected";
        json j{{"run", info->id},
               {"status", info->status},
               {"submitted", iso_time(info->submitted)},
               {"score", accepted ? number(info->score) : json(nullptr)},
               {"ronda", accepted ? number(info->ronda) : json(nullptr)},
               {"rank", accepted && info->rank > 0 ? json(info->rank) : json(nullptr)},
               {"ship", accepted ? json(info->ship) : json(nullptr)},
               {"loadout", accepted ? loadout_json(info->loadout) : json(nullptr)},
               {"reason", rejected ? json(info->reason) : json(nullptr)}};
        return answer(200, j);
    }

    Response run_record(const std::string& id_text) {
        const std::optional<Id> id = path_id(id_text);
        std::optional<std::string> record = id ? store.run_record(*id) : std::nullopt;
        if (!record) return refuse(404, "no such run");
        Response a;
        a.headers["Content-Type"] = "text/plain; charset=utf-8";
        // Moved, so that a long record is not copied once more.
        a.body = std::move(*record);
        return a;
    }

    // On the wire "player" is the ship and "player_id" the player, in line with the query
    // parameter "player" in scores.
    static json rows(const std::vector<ScoreRow>& lines) {
        json list = json::array();
        for (const ScoreRow& s : lines)
            list.push_back(json{{"rank", s.rank},
                                {"name", s.name},
                                {"score", number(s.score)},
                                {"ronda", number(s.ronda)},
                                {"player", s.ship},
                                {"player_id", s.player},
                                {"run", s.run},
                                {"at", iso_time(s.at)},
                                {"loadout", loadout_json(s.loadout)}});
        return json{{"scores", std::move(list)}};
    }

    Response scores(std::string_view query, int64_t now) {
        ScoreQuery q;
        std::set<std::string> seen;
        size_t start = 0;
        // Runs while start <= size, as the last piece sets start to size + 1. In "limit=5&best=1"
        // (14 characters) the first '&' is at 7, so the second piece starts at 8, ends at 14 and
        // leaves start at 15.
        while (start <= query.size()) {
            size_t amp = query.find('&', start);
            if (amp == std::string_view::npos) amp = query.size();
            const std::string_view piece = query.substr(start, amp - start);
            start = amp + 1;
            // An empty query and a doubled '&' pass without complaint.
            if (piece.empty()) continue;
            const size_t eq = piece.find('=');
            const auto name = percent_decoded(piece.substr(0, eq));
            // A name with no '=' has no value, which is not a decoding error: it goes on and is
            // refused with the message of its own parameter.
            const auto value = eq == std::string_view::npos ? std::optional<std::string>()
                                                            : percent_decoded(piece.substr(eq + 1));
            if (!name || (eq != std::string_view::npos && !value))
                return refuse(400, "the query is not percent-encoded right");
            // Compared after decoding, so "limit" and "%6Cimit" count as the same name.
            if (!seen.insert(*name).second) return refuse(400, shown(*name) + ": given twice");
            if (*name == "limit") {
                const auto v = value ? whole_number(*value, 1, options.scores_most) : std::nullopt;
                if (!v) return refuse(400, "limit: a whole number from 1 to " + std::to_string(options.scores_most));
                q.limit = int(*v);
            } else if (*name == "offset") {
                const auto v = value ? whole_number(*value, 0, kMostOffset) : std::nullopt;
                if (!v) return refuse(400, "offset: a whole number from 0 to " + std::to_string(kMostOffset));
                q.offset = *v;
            } else if (*name == "period") {
                // A since of 0 sets no lower bound on the time; week and day are counted back from
                // this request's clock, not from midnight.
                if (value && *value == "all") q.since = 0;
                else if (value && *value == "week") q.since = now - 7 * 86400;
                else if (value && *value == "day") q.since = now - 86400;
                else return refuse(400, "period: all, week or day");
            } else if (*name == "player") {
                const auto v = value ? whole_number(*value, 1, kMostShip) : std::nullopt;
                if (!v) return refuse(400, "player: a ship's number from 1 to " + std::to_string(kMostShip));
                q.ship = int(*v);
            } else if (*name == "best") {
                if (value && (*value == "0" || *value == "1")) q.best = *value == "1";
                else return refuse(400, "best: 0 or 1");
            } else {
                // Unknown names are refused, so a misspelt filter is not silently dropped and
                // answered with the wrong table.
                return refuse(400, shown(*name) + ": no such parameter (limit, offset, period, player, best)");
            }
        }
        return answer(200, rows(store.scores(q)));
    }

    // An id that does not read gets 404; for any other the answer is 200 with whatever lines the
    // store returns.
    Response around(const std::string& id_text) {
        const std::optional<Id> id = path_id(id_text);
        if (!id) return refuse(404, "no such player");
        return answer(200, rows(store.around(*id, kAroundRadius)));
    }

    Response health() {
        // Catches the store's exceptions itself, so a failing database still gets the usual shape:
        // 503 with ok false and queued null. If healthy succeeds and queued throws, ok goes back
        // to false.
        bool ok = false;
        json queued = nullptr;
        try {
            ok = store.healthy();
            if (ok) queued = store.queued();
        } catch (const std::exception&) {
            ok = false;
        }
        return answer(ok ? 200 : 503, json{{"ok", ok}, {"db", store.kind()}, {"queued", queued}});
    }

    bool allowed_origin(const std::string& origin) const {
        // A request without an Origin header matches nothing, even if the list held an empty
        // entry. The comparison is exact, scheme and port included.
        if (origin.empty()) return false;
        for (const std::string& o : options.origins)
            if (o == origin) return true;
        return false;
    }

    Response route(const Request& r, int64_t now) {
        const std::string_view target = r.target;
        const size_t question = target.find('?');
        const std::string_view path = target.substr(0, question);
        const std::string_view query =
            question == std::string_view::npos ? std::string_view() : target.substr(question + 1);
        const Matched m = match(path);
        // The order of checks sets the answer: unknown path 404, then OPTIONS, then wrong method
        // 405, then an unwanted query 400.
        if (m.route == Route::none) return refuse(404, "no such path in the API (its paths start /v1/)");

        // A browser's preflight carries no key, so it is answered before any handler asks for one.
        // Other origins get the same 204 without the headers that grant access.
        if (r.method == "OPTIONS") {
            Response a;
            a.status = 204;
            if (allowed_origin(header(r, "origin"))) {
                a.headers["Access-Control-Allow-Methods"] = std::string(route_method(m.route)) + ", OPTIONS";
                a.headers["Access-Control-Allow-Headers"] = "Authorization, Content-Type";
                a.headers["Access-Control-Max-Age"] = "600";
            }
            return a;
        }
        if (r.method != route_method(m.route)) {
            Response a = refuse(405, "this path answers " + std::string(route_method(m.route)) + " only");
            a.headers["Allow"] = std::string(route_method(m.route)) + ", OPTIONS";
            return a;
        }
        // The question mark alone is enough: "/v1/health?" is refused although its query is empty.
        if (m.route != Route::scores && question != std::string_view::npos)
            return refuse(400, "this path takes no query");

        switch (m.route) {
            case Route::players: return new_player(r, now);
            case Route::player: return delete_player(r, m.id, now);
            case Route::tickets: return new_ticket(r, now);
            case Route::runs: return submit(r, now);
            case Route::run: return run(m.id);
            case Route::run_record: return run_record(m.id);
            case Route::scores: return scores(query, now);
            case Route::scores_around: return around(m.id);
            case Route::health: return health();
            case Route::none: break;
        }
        return refuse(404, "no such path in the API");
    }

    // A body sent compressed: gzip only, inflated to at most kMostInflatedBody.
    Response route_inflated(const Request& r, int64_t now) {
        std::string encoding = header(r, "content-encoding");
        // Lower-cased so that "GZIP" is taken too. A list such as "gzip, gzip" is not equal to
        // "gzip" and gets 415.
        for (char& c : encoding) c = char(std::tolower(static_cast<unsigned char>(c)));
        if (encoding != "gzip") {
            Response a = refuse(415, "Content-Encoding: only gzip is taken");
            a.headers["Accept-Encoding"] = "gzip";
            return a;
        }
        // The request is const, so a copy takes the inflated body and keeps the other headers.
        Request inflated = r;
        switch (gunzip(r.body, kMostInflatedBody, inflated.body)) {
            case Inflated::ok: break;
            case Inflated::damaged: return refuse(400, "the body is not one whole gzip stream");
            case Inflated::too_large:
                return refuse(413, "the body inflates to more than " + std::to_string(kMostInflatedBody >> 20) + " MiB");
        }
        // The body is plain now, so the header no longer describes it.
        inflated.headers.erase("content-encoding");
        return route(inflated, now);
    }

    Response handle(const Request& r) {
        Response a;
        try {
            const int64_t now = world.now();
            // The address limit comes first, so a request past it is neither inflated nor parsed.
            if (const int64_t wait = per_address.take(address_bucket(r.remote), now))
                a = too_many(wait, "too many requests from this address; wait and try again");
            else if (header(r, "content-encoding").empty())
                a = route(r, now);
            else
                a = route_inflated(r, now);
        } catch (const std::exception&) {
            // Every standard exception from a handler ends here, whatever threw it, and its own
            // text is not sent to the client.
            a = refuse(503, "the board's database is not answering; try again later");
            a.headers["Retry-After"] = "5";
        } catch (...) {
            a = refuse(503, "the board cannot answer now; try again later");
            a.headers["Retry-After"] = "5";
        }
        const std::string origin = header(r, "origin");
        // Added after the answer is made, so that errors such as 429 and 503 carry them too;
        // otherwise a page's script could not read why it was refused. Retry-After has to be
        // exposed by name, or the browser hides it from the script.
        if (allowed_origin(origin)) {
            a.headers["Access-Control-Allow-Origin"] = origin;
            a.headers["Access-Control-Expose-Headers"] = "Retry-After, Location";
            a.headers["Vary"] = "Origin";
        }
        return a;
    }
};

// The store is kept by reference and must outlive the Api.
Api::Api(Store& store, ApiOptions options, ApiWorld world)
    : impl_(std::make_unique<Impl>(store, std::move(options), std::move(world))) {}

// Defined here because unique_ptr needs the complete Impl to destroy it.
Api::~Api() = default;

Response Api::handle(const Request& r) {
    try {
        return impl_->handle(r);
    } catch (...) {
        // Only running out of memory while answering gets here.
        Response a;
        a.status = 503;
        // Written out as fixed text, so this last answer does not go through the JSON library.
        a.body = "{\"error\":\"the board cannot answer now; try again later\"}";
        a.headers["Content-Type"] = "application/json";
        return a;
    }
}

}  // namespace board
