// The board's API on any request: bytes make a method, a target, a few headers and a body, and
// whatever they are, the answer is a status below 500 (the store here never fails), and every
// refusal is a JSON object whose "error" is one line of text.
//
// The input: the first line is "METHOD TARGET", then header lines "name: value" up to an empty
// line, then the body. "@KEY" anywhere stands for the key of a player made before the first
// input, and "@TICKET" for a ticket of theirs made for this input, so that the paths behind a
// key are reached too. Each input is one second after the last, so the rate limits refill.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "board/api.h"
#include "board/store.h"

namespace {

struct Board {
    std::unique_ptr<board::Store> store;
    std::unique_ptr<board::Api> api;
    std::string key;
    int64_t now = 1799391600;
    uint64_t seeds = 0;
};

// A fresh board: a store in memory, its API and one player.
void make_board(Board* b) {
    b->api.reset();
    std::string error;
    b->store = board::open_store("sqlite::memory:", &error);
    if (!b->store) std::abort();
    board::ApiOptions options;
    options.origins = {"https://play.example.org"};
    board::ApiWorld world;
    world.now = [b] { return b->now; };
    world.new_seed = [b] { return ++b->seeds; };
    b->api = std::make_unique<board::Api>(*b->store, options, world);
    board::Request r;
    r.method = "POST";
    r.target = "/v1/players";
    r.body = R"({"name": "FUZZ"})";
    r.remote = "192.0.2.250";
    const board::Response a = b->api->handle(r);
    const auto j = nlohmann::json::parse(a.body, nullptr, false);
    if (a.status != 201 || !j.is_object() || !j.contains("key")) std::abort();
    b->key = j["key"];
}

Board& the_board() {
    static Board* const made = [] {
        Board* b = new Board;
        make_board(b);
        return b;
    }();
    return *made;
}

std::string line(std::string_view& rest) {
    const size_t end = rest.find('\n');
    std::string_view l = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    if (!l.empty() && l.back() == '\r') l.remove_suffix(1);
    return std::string(l);
}

void replace_all(std::string& s, const std::string& from, const std::string& to) {
    for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
        s.replace(at, from.size(), to);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Board& b = the_board();
    ++b.now;
    std::string text(reinterpret_cast<const char*>(data), size);
    if (text.find("@TICKET") != std::string::npos) {
        board::Request t;
        t.method = "POST";
        t.target = "/v1/tickets";
        t.headers["authorization"] = "Bearer " + b.key;
        t.remote = "192.0.2.251";
        const board::Response a = b.api->handle(t);
        const auto j = nlohmann::json::parse(a.body, nullptr, false);
        const std::string id = a.status == 201 && j.is_object() ? std::to_string(j.value("ticket", 0)) : "0";
        replace_all(text, "@TICKET", id);
    }
    replace_all(text, "@KEY", b.key);

    std::string_view rest = text;
    board::Request r;
    const std::string first = line(rest);
    const size_t space = first.find(' ');
    r.method = first.substr(0, space);
    r.target = space == std::string::npos ? "" : first.substr(space + 1);
    for (int n = 0; n < 16 && !rest.empty();) {
        const std::string h = line(rest);
        if (h.empty()) break;
        const size_t colon = h.find(':');
        if (colon == std::string::npos) continue;
        std::string name = h.substr(0, colon);
        for (char& c : name)
            if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
        size_t v = colon + 1;
        while (v < h.size() && h[v] == ' ') ++v;
        r.headers[name] = h.substr(v);
        ++n;
    }
    r.body = std::string(rest);
    r.remote = "198.51.100." + std::to_string(size % 4);

    const board::Response a = b.api->handle(r);
    if (a.status < 200 || a.status >= 500) __builtin_trap();
    const auto type = a.headers.find("Content-Type");
    const bool json_body = type == a.headers.end() || type->second == "application/json";
    if (json_body && !a.body.empty()) {
        const auto j = nlohmann::json::parse(a.body, nullptr, false);
        if (j.is_discarded() || !j.is_object()) __builtin_trap();
        if (a.status >= 400) {
            if (!j.contains("error") || !j["error"].is_string()) __builtin_trap();
            const std::string e = j["error"];
            if (e.empty() || e.find('\n') != std::string::npos) __builtin_trap();
        }
    } else if (a.status >= 400 || (a.body.empty() && a.status != 204)) {
        __builtin_trap();
    }
    // The player deleted themself: the next input starts on a fresh board.
    if (a.status == 204 && r.method == "DELETE") make_board(&b);
    return 0;
}
