// zentrix-board: the world high-score table's server. It answers the API on HOST:PORT and plays
// the submitted runs on verifier threads, on one database (docs/board.md).
#include <CLI/CLI.hpp>
#include <pthread.h>
#include <sched.h>
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/session.h"
#include "board/api.h"
#include "board/http.h"
#include "board/proxy.h"
#include "board/store.h"
#include "board/verifier.h"
#include "board/verifiers.h"
#include "engine/message.h"

namespace {

// One line on stderr, whatever it quotes.
void say(const std::string& message) {
    std::fprintf(stderr, "zentrix-board: %s\n", eng::one_line(message).c_str());
}

int fail(const std::string& why) {
    say(why);
    return 2;
}

// A whole number from `low` to `high`, decimal digits only.
bool parse_count(const std::string& text, long low, long high, long& out) {
    if (text.empty() || text.size() > 9) return false;
    long value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
    }
    if (value < low || value > high) return false;
    out = value;
    return true;
}

// HOST:PORT, the host a name, an IPv4 address or an IPv6 one in brackets; port 0 takes a free one.
bool parse_listen(const std::string& text, std::string& host, uint16_t& port) {
    const size_t colon = text.rfind(':');
    if (colon == std::string::npos || colon == 0) return false;
    std::string h = text.substr(0, colon);
    if (h.front() == '[') {
        if (h.size() < 3 || h.back() != ']') return false;
        h = h.substr(1, h.size() - 2);
    } else if (h.find(':') != std::string::npos) {
        return false;
    }
    long p = 0;
    if (!parse_count(text.substr(colon + 1), 0, 65535, p)) return false;
    host = h;
    port = static_cast<uint16_t>(p);
    return true;
}

// The processors this process may run on (a container's or a CPU affinity's share, not the
// machine's), at least 1.
long usable_processors() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) return CPU_COUNT(&set);
    return std::max(1u, std::thread::hardware_concurrency());
}

std::string shown_host(const std::string& host) {
    return host.find(':') != std::string::npos ? "[" + host + "]" : host;
}

// The assets the verifiers play with, found as the installed game finds its own: beside the
// binary's prefix (/usr/bin/zentrix-board: /usr/share/games/zentrix), else the source tree's
// for a build, unless ZENTRIX_ASSETS names others.
bool find_assets(std::string& dir) {
    dir = default_asset_dir();
    std::error_code ec;
    return std::filesystem::is_regular_file(std::filesystem::path(dir) / "manifest.json", ec);
}

}  // namespace

int main(int argc, char** argv) {
    // SIGINT and SIGTERM are taken by the main thread alone, waiting for them below: every
    // thread started from here on has them blocked.
    sigset_t quit;
    sigemptyset(&quit);
    sigaddset(&quit, SIGINT);
    sigaddset(&quit, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &quit, nullptr);
    // A client gone mid-answer is the server's business, not a reason to end.
    signal(SIGPIPE, SIG_IGN);

    CLI::App app{"zentrix-board - the world high-score table's server"};
    std::string listen = "127.0.0.1:8787", db, verifiers_text, threads_text = "4", lease_text = "600";
    const board::ApiOptions api_defaults;
    std::string per_key_text = std::to_string(api_defaults.per_key_per_minute),
                per_address_text = std::to_string(api_defaults.per_address_per_minute),
                new_players_text = std::to_string(api_defaults.new_players_per_address_per_hour),
                request_seconds_text = std::to_string(board::ServerLimits().request_seconds);
    std::vector<std::string> origins, proxies;
    bool verify_only = false, version = false;
    const CLI::Validator given{[](std::string& v) { return v.empty() ? std::string("wants a value, got ''") : ""; },
                               ""};
    app.add_option("--listen", listen, "HOST:PORT to answer on (127.0.0.1:8787; port 0: a free one)")->check(given);
    app.add_option("--db", db, "The database: sqlite:PATH or postgresql://... (sqlite:$XDG_DATA_HOME/zentrix-board/board.db)")
        ->check(given);
    app.add_option("--verifiers", verifiers_text,
                   "Verifier threads (the processors; 0: serve without verifying)")
        ->type_name("N");
    app.add_option("--origin", origins, "A web page's origin that may call the API (repeatable)")
        ->check(given);
    app.add_option("--trusted-proxy", proxies,
                   "The address of a reverse proxy whose X-Forwarded-For is believed (repeatable)")
        ->check(given);
    app.add_flag("--verify-only", verify_only, "Verify queued runs only: no HTTP");
    app.add_option("--threads", threads_text, "HTTP handler threads (4)")->type_name("N");
    app.add_option("--lease", lease_text, "Seconds a verifier holds a run before another may take it (600)")
        ->type_name("SECONDS");
    app.add_option("--per-key", per_key_text, "Requests a minute a key may make (" + per_key_text + ")")
        ->type_name("N");
    app.add_option("--per-address", per_address_text,
                   "Requests a minute an address may make (" + per_address_text + ")")
        ->type_name("N");
    app.add_option("--new-players", new_players_text,
                   "New players an hour an address may make (" + new_players_text + ")")
        ->type_name("N");
    app.add_option("--request-seconds", request_seconds_text,
                   "Seconds a client has to send a whole request (" + request_seconds_text + ")")
        ->type_name("SECONDS");
    app.add_flag("--version", version, "Print the game version it verifies and stop");
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        std::cout << app.help();
        return 0;
    } catch (const CLI::ParseError& e) {
        return fail(e.what());
    }
    if (version) {
        std::cout << "zentrix-board " << board::game_version() << "\n";
        return 0;
    }

    std::string host;
    uint16_t port = 0;
    if (!parse_listen(listen, host, port)) return fail("--listen wants HOST:PORT, got " + eng::quoted(listen));
    long verifiers = usable_processors(), threads = 4, lease = 600;
    if (!verifiers_text.empty() && !parse_count(verifiers_text, 0, 1024, verifiers))
        return fail("--verifiers wants 0 to 1024, got " + eng::quoted(verifiers_text));
    if (!parse_count(threads_text, 1, 1024, threads))
        return fail("--threads wants 1 to 1024, got " + eng::quoted(threads_text));
    if (!parse_count(lease_text, 1, 86400, lease))
        return fail("--lease wants 1 to 86400 seconds, got " + eng::quoted(lease_text));
    long per_key = 0, per_address = 0, new_players = 0, request_seconds = 0;
    if (!parse_count(per_key_text, 1, 100000000, per_key))
        return fail("--per-key wants 1 to 100000000, got " + eng::quoted(per_key_text));
    if (!parse_count(per_address_text, 1, 100000000, per_address))
        return fail("--per-address wants 1 to 100000000, got " + eng::quoted(per_address_text));
    if (!parse_count(new_players_text, 1, 100000000, new_players))
        return fail("--new-players wants 1 to 100000000, got " + eng::quoted(new_players_text));
    if (!parse_count(request_seconds_text, 1, 3600, request_seconds))
        return fail("--request-seconds wants 1 to 3600, got " + eng::quoted(request_seconds_text));
    for (const std::string& p : proxies)
        if (!board::is_ip_address(p)) return fail("--trusted-proxy wants an IP address, got " + eng::quoted(p));
    if (verify_only && verifiers == 0) return fail("--verify-only wants at least one verifier");

    std::string assets;
    if (!find_assets(assets)) return fail("no game assets in " + eng::quoted(assets, eng::kPathShown) +
                                          " (ZENTRIX_ASSETS names another folder)");
    // Every replay plays with these, whatever the working folder (no thread runs yet).
    setenv("ZENTRIX_ASSETS", assets.c_str(), 1);

    if (db.empty()) db = board::default_store_url();
    std::string error;
    std::unique_ptr<board::Store> store = board::open_store(db, &error);
    if (!store) return fail("cannot open the database: " + error);
    // A server alone on its SQLite file: whatever it held when it was last ended, nobody plays
    // now, so it is taken again at once instead of when its lease runs out.
    if (store->kind() == "sqlite" && !verify_only) store->release_all_jobs();

    std::unique_ptr<board::Verifiers> checkers;
    if (verifiers > 0) {
        board::VerifierOptions vo;
        vo.threads = static_cast<int>(verifiers);
        vo.lease_seconds = static_cast<int>(lease);
        checkers = std::make_unique<board::Verifiers>(*store, vo);
    }

    std::unique_ptr<board::Api> api;
    std::unique_ptr<board::Server> server;
    if (!verify_only) {
        board::ApiOptions ao;
        ao.origins = origins;
        ao.per_key_per_minute = static_cast<int>(per_key);
        ao.per_address_per_minute = static_cast<int>(per_address);
        ao.new_players_per_address_per_hour = static_cast<int>(new_players);
        board::ApiWorld world;
        board::Verifiers* wake = checkers.get();
        world.queued = [wake] {
            if (wake) wake->wake();
        };
        api = std::make_unique<board::Api>(*store, ao, world);
        board::ServerLimits limits;
        limits.threads = static_cast<int>(threads);
        limits.request_seconds = static_cast<int>(request_seconds);
        board::Api* answer = api.get();
        board::Handler handler = [answer](const board::Request& r) { return answer->handle(r); };
        if (!proxies.empty()) {
            // Behind the proxies named, the rate limits count the clients, not the proxy.
            handler = [answer, proxies](const board::Request& r) {
                board::Request from_client = r;
                from_client.remote = board::client_address(r, proxies);
                return answer->handle(from_client);
            };
        }
        server = std::make_unique<board::Server>(handler, limits);
        if (!server->start(host, port, &error)) return fail("cannot listen on " + listen + ": " + error);
    }
    if (checkers) checkers->start();

    const std::string where = verify_only ? "verifying only"
                                          : "serving on " + shown_host(host) + ":" + std::to_string(server->port());
    say(where + " (" + store->kind() + ", " + std::to_string(verifiers) + " verifier" + (verifiers == 1 ? "" : "s") +
        ", game " + board::game_version() + ")");

    int signal_number = 0;
    sigwait(&quit, &signal_number);
    say(std::string("stopping (") + (signal_number == SIGINT ? "SIGINT" : "SIGTERM") + ")");
    // No new requests, then each verifier finishes the run it plays.
    if (server) server->stop();
    if (checkers) checkers->stop();
    say("stopped");
    return 0;
}
