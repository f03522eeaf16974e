// The board's API, version 1 (docs/board.md): JSON over HTTP, every refusal a 4xx with
// {"error": "one line"}. It holds no state of its own beyond the rate limits: any number of
// servers may answer on one database.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "board/http.h"
#include "board/store.h"

namespace board {

struct ApiOptions {
    // The web pages' origins that may call the API from a browser (CORS); none: no page may.
    std::vector<std::string> origins;
    int64_t ticket_seconds = 7 * 24 * 3600;  // how long a ticket lasts
    int most_unused_tickets = 5;             // a player may hold this many unused at once
    // Rate limits: requests a minute per key and per address (a burst of as many, refilled
    // evenly); more are answered 429 with Retry-After.
    int per_key_per_minute = 120;
    int per_address_per_minute = 600;
    int new_players_per_address_per_hour = 20;
    int scores_most = 100;  // the largest `limit`
};

// What the API asks of the world around it, so that the tests choose it.
struct ApiWorld {
    std::function<int64_t()> now;         // seconds since 1970; default: the system clock
    std::function<uint64_t()> new_seed;   // default: keys.h's
    std::function<std::string()> new_key; // default: keys.h's
    std::function<void()> queued;         // told when a run was queued (wakes the verifiers)
};

class Api {
public:
    Api(Store& store, ApiOptions options, ApiWorld world = {});
    ~Api();
    // Answers one request. Never throws: a fault of the store is a 503 with a reason, anything
    // the client sent that cannot be used a 4xx.
    Response handle(const Request& r);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace board
