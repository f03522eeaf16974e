// The board's HTTP server on a real socket, with handlers of the tests' own: what a handler is
// given, kept-alive and chunked requests, and the server's own refusals (unreadable, too large,
// too slow, too many connections, a handler that throws). Time bounds here only stop a hang.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "board/http.h"
#include "board/http_client.h"

namespace {

using board::Request;
using board::Response;
using board::ServerLimits;
using board_test::Connection;
using board_test::Reply;
using nlohmann::json;

// Servers bind to this address and clients connect to it, so it is also the text a handler finds
// in `remote` when the two meet over IPv4.
const std::string kHost = "127.0.0.1";

// Answers with what it was given, as JSON; counts its calls.
struct Echo {
    // Atomic because the server may run handlers on several threads while the test's own thread
    // reads the count. Tests compare it with the number of requests that should have got through,
    // so a refusal that still reached the handler shows up here.
    std::atomic<int> calls{0};
    Response operator()(const Request& r) {
        ++calls;
        json headers = json::object();
        // Names and values are copied exactly as the server hands them over, so what a test finds
        // in the JSON is the server's treatment of case and repeats, not this handler's.
        for (const auto& [name, value] : r.headers) headers[name] = value;
        json out = {{"method", r.method}, {"target", r.target}, {"headers", headers}, {"body", r.body},
                    {"remote", r.remote}};
        // No Content-Type is set here: a test that finds application/json on an echoed answer is
        // checking the server's default.
        return Response{200, {}, out.dump()};
    }
};

// A server on a free port of the loopback, serving an echo unless the test gives a handler.
struct Served {
    // Declared before `server` so that it is destroyed after it: members go in reverse order, and
    // the default handler uses this echo for as long as the server runs.
    Echo echo;
    std::unique_ptr<board::Server> server;
    explicit Served(ServerLimits limits = {}, board::Handler handler = nullptr, const std::string& host = kHost) {
        // The echo is reached through `this` instead of being passed as the handler itself: its
        // atomic counter makes it uncopyable, and the tests read the count from this very object.
        // The object must stay at its address while the server lives.
        if (!handler) handler = [this](const Request& r) { return echo(r); };
        server = std::make_unique<board::Server>(std::move(handler), limits);
        std::string error;
        // Port 0 lets the system pick a free port, so tests do not compete for a fixed one; port()
        // tells which it was. A failed start is only recorded as a test failure and the
        // constructor still finishes, which is why `started` is kept for a test to assert.
        started = server->start(host, 0, &error);
        EXPECT_TRUE(started) << error;
    }
    uint16_t port() const { return server->port(); }
    bool started = false;
};

json body_of(const Reply& r) {
    // Parsing with exceptions off turns a bad body into a discarded value, reported below as an
    // ordinary failure with the body's text. The failure does not end the test, so the discarded
    // value still goes back to the caller.
    json j = json::parse(r.body, nullptr, false);
    EXPECT_FALSE(j.is_discarded()) << "not JSON: " << r.body;
    return j;
}

// A refusal of the server's own: the status, a JSON {"error": "..."} of one line, and the
// connection closed after it.
void expect_refusal(Connection& c, const Reply& r, int status) {
    EXPECT_EQ(r.status, status) << r.error << " " << r.body;
    const json j = body_of(r);
    // The type is checked before the string is taken out, since converting any other JSON type
    // would throw. A failed ASSERT leaves only this helper; the calling test goes on.
    ASSERT_TRUE(j.is_object() && j.contains("error") && j["error"].is_string()) << r.body;
    const std::string why = j["error"];
    EXPECT_FALSE(why.empty());
    EXPECT_EQ(why.find('\n'), std::string::npos);
    EXPECT_EQ(r.header("content-type"), "application/json");
    EXPECT_EQ(board_test::lower(r.header("connection")), "close");
    // The header only announces the close; this checks that the socket really ends. A connection
    // passed to this helper is finished, so callers open a new one for their next request.
    EXPECT_TRUE(c.closed_by_server()) << "the connection stays open after a " << status;
}

TEST(HttpServer, HandlerSeesTheRequestAsSent) {
    Served s;
    // The body holds a CRLF, so it arrives whole only if its end is found by length and not by a
    // line break. One header name has mixed case and another comes twice, for the checks below.
    const Reply r = board_test::request(kHost, s.port(), "POST", "/v1/runs?limit=3&offset=1",
                                        {{"Content-Type", "text/plain"},
                                         {"X-Mixed-CASE", "Value Kept"},
                                         {"X-Twice", "one"},
                                         {"X-Twice", "two"}},
                                        "the body\r\nwith a line");
    ASSERT_EQ(r.status, 200) << r.error;
    EXPECT_EQ(r.header("content-type"), "application/json");
    EXPECT_EQ(r.header("content-length"), std::to_string(r.body.size()));
    const json j = body_of(r);
    EXPECT_EQ(j["method"], "POST");
    EXPECT_EQ(j["target"], "/v1/runs?limit=3&offset=1");
    EXPECT_EQ(j["body"], "the body\r\nwith a line");
    EXPECT_EQ(j["remote"], "127.0.0.1");
    EXPECT_EQ(j["headers"]["content-type"], "text/plain");
    EXPECT_EQ(j["headers"]["x-mixed-case"], "Value Kept");
    // Repeated fields reach the handler as one value, in the order sent, joined with a comma and a
    // space.
    EXPECT_EQ(j["headers"]["x-twice"], "one, two");
    // The name is stored in lower case only, so a handler that looks it up as the client spelled
    // it finds nothing.
    EXPECT_FALSE(j["headers"].contains("X-Mixed-CASE"));
}

TEST(HttpServer, RemoteIsTheAddressWithoutThePortOnIpv6) {
    board::Server server([](const Request& r) { return Response{200, {}, r.remote}; }, {});
    std::string error;
    if (!server.start("::1", 0, &error)) GTEST_SKIP() << "no IPv6 loopback here: " << error;
    const Reply r = board_test::request("::1", server.port(), "GET", "/");
    ASSERT_EQ(r.status, 200) << r.error;
    // The bare address is expected: no brackets around it and no port after it.
    EXPECT_EQ(r.body, "::1");
}

TEST(HttpServer, StartsOnANameAndReportsWhatItCannotBind) {
    Served first({}, nullptr, "localhost");
    ASSERT_TRUE(first.started);
    EXPECT_NE(first.port(), 0);
    EXPECT_EQ(board_test::request("localhost", first.port(), "GET", "/").status, 200);

    board::Server second([](const Request&) { return Response{}; }, {});
    std::string error;
    // `first` is still listening on this port, so the bind has to fail; it must stay alive until
    // this check is done.
    EXPECT_FALSE(second.start(kHost, first.port(), &error));
    EXPECT_FALSE(error.empty());
    // Emptied so that the next check sees the message of the second failure and not what the first
    // one left behind.
    error.clear();
    // The .invalid top-level domain is reserved and never resolves, so this fails at the name
    // lookup, before there is an address to bind.
    EXPECT_FALSE(second.start("no-such-host.invalid", 0, &error));
    EXPECT_FALSE(error.empty());
    // Having failed, it can still start elsewhere.
    EXPECT_TRUE(second.start(kHost, 0, &error)) << error;
    EXPECT_EQ(board_test::request(kHost, second.port(), "GET", "/").status, 200);
}

TEST(HttpServer, AnswersAsTheHandlerSetsThem) {
    Served s({}, [](const Request& r) {
        if (r.target == "/text") return Response{200, {{"Content-Type", "text/plain"}}, "plain"};
        // Written out as it stands, the CRLF would end X-Bad and begin a Set-Cookie line of its
        // own. The checks below expect the whole field to be left out, not shortened, and the
        // field after it to be sent as usual.
        if (r.target == "/inject") return Response{200, {{"X-Bad", "a\r\nSet-Cookie: stolen=1"}, {"X-Good", "ok"}}, "{}"};
        if (r.target == "/close") return Response{200, {{"Connection", "close"}}, "{}"};
        // A 204 has no body in HTTP. If these bytes were sent all the same, the client would take
        // them for the start of its next answer, so the /missing request on the same connection
        // would fail too.
        if (r.target == "/empty") return Response{204, {}, "dropped"};
        return Response{404, {}, R"({"error": "no such thing"})"};
    });
    // One connection carries all the requests, so any stray bytes after one answer spoil the next.
    // /close has to come last because it ends the connection.
    Connection c(kHost, s.port());
    Reply r = c.request("GET", "/text");
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.header("content-type"), "text/plain");
    EXPECT_EQ(r.body, "plain");
    r = c.request("GET", "/inject");
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.header("x-bad"), "");
    EXPECT_EQ(r.header("set-cookie"), "");
    EXPECT_EQ(r.header("x-good"), "ok");
    r = c.request("GET", "/empty");
    EXPECT_EQ(r.status, 204);
    EXPECT_EQ(r.body, "");
    r = c.request("GET", "/missing");
    EXPECT_EQ(r.status, 404);
    EXPECT_EQ(r.header("content-length"), std::to_string(r.body.size()));
    r = c.request("GET", "/close");
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(board_test::lower(r.header("connection")), "close");
    EXPECT_TRUE(c.closed_by_server());
}

TEST(HttpServer, KeepsTheConnectionAliveAsHttpSays) {
    Served s;
    {
        Connection c(kHost, s.port());
        for (int i = 0; i < 3; ++i) {
            // A different body each time shows that every answer belongs to its own request and
            // nothing is left over from the one before.
            const Reply r = c.request("POST", "/n", {}, std::to_string(i));
            ASSERT_EQ(r.status, 200) << "request " << i << ": " << r.error;
            EXPECT_EQ(body_of(r)["body"], std::to_string(i));
        }
        // Two requests in one write are answered in turn.
        ASSERT_TRUE(c.send(board_test::request_bytes("POST", "/a", {}, "first") +
                           board_test::request_bytes("POST", "/b", {}, "second")));
        // The declarators are initialised from left to right, so `a` is the first answer on the
        // wire and `b` the second.
        const Reply a = c.read_reply(), b = c.read_reply();
        EXPECT_EQ(body_of(a)["body"], "first");
        EXPECT_EQ(body_of(b)["body"], "second");
        // The answer to a HEAD tells the length of the body it leaves out.
        const Reply head = c.request("HEAD", "/head");
        EXPECT_EQ(head.status, 200);
        EXPECT_NE(head.header("content-length"), "0");
        // If the HEAD answer had carried its body after all, those bytes would be read here in
        // place of this reply's status line.
        const Reply after = c.request("GET", "/after");
        ASSERT_EQ(after.status, 200) << after.error;
        EXPECT_EQ(body_of(after)["method"], "GET");
        // Connection: close is honoured.
        const Reply last = c.request("GET", "/", {{"Connection", "close"}});
        EXPECT_EQ(last.status, 200);
        EXPECT_EQ(board_test::lower(last.header("connection")), "close");
        EXPECT_TRUE(c.closed_by_server());
    }
    {
        // HTTP/1.0 closes unless asked otherwise.
        Connection c(kHost, s.port());
        // HTTP/1.0 does not require a Host header, so the bare request line is a complete request.
        ASSERT_TRUE(c.send("GET / HTTP/1.0\r\n\r\n"));
        EXPECT_EQ(c.read_reply().status, 200);
        EXPECT_TRUE(c.closed_by_server());
    }
    // Three numbered posts, two sent together, the HEAD, the GET after it and the closing GET make
    // eight; the HTTP/1.0 request is the ninth.
    EXPECT_EQ(s.echo.calls, 9);
}

TEST(HttpServer, ReadsChunkedBodiesAndAsksForTheBodyWhenExpected) {
    ServerLimits limits;
    // Exactly the length of the first body: 5 for "hello", 1 for the space and 10 for "world,
    // all". A body at the bound must still pass.
    limits.most_body = 16;
    Served s(limits);
    Connection c(kHost, s.port());
    // Chunk sizes are hexadecimal, so the A stands for ten bytes. The second chunk carries an
    // extension after its size, which must not end up in the body or spoil the number.
    ASSERT_TRUE(c.send("POST /chunked HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n"
                       "5\r\nhello\r\n1;ext=1\r\n \r\nA\r\nworld, all\r\n0\r\n\r\n"));
    Reply r = c.read_reply();
    ASSERT_EQ(r.status, 200) << r.error;
    EXPECT_EQ(body_of(r)["body"], "hello world, all");

    // A client that waits to be told to send its body is told, then served.
    ASSERT_TRUE(c.send("POST /later HTTP/1.1\r\nHost: x\r\nContent-Length: 4\r\nExpect: 100-continue\r\n\r\n"));
    // The interim 100 is read as a reply of its own; the real answer takes a second read, after
    // the body has been sent.
    r = c.read_reply();
    ASSERT_EQ(r.status, 100) << r.error;
    ASSERT_TRUE(c.send("body"));
    r = c.read_reply();
    ASSERT_EQ(r.status, 200) << r.error;
    EXPECT_EQ(body_of(r)["body"], "body");

    // Chunks are bounded as a whole, like any body.
    ASSERT_TRUE(c.send("POST /big HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n"
                       "A\r\n0123456789\r\nA\r\n0123456789\r\n0\r\n\r\n"));
    // Each chunk of ten bytes is under the bound of 16, but together they make 20, so only a
    // running total catches them.
    expect_refusal(c, c.read_reply(), 413);
    // The chunked body and the delayed one were handled; the oversized one never got as far as the
    // handler.
    EXPECT_EQ(s.echo.calls, 2);
}

TEST(HttpServer, UnreadableRequestsAre400) {
    // The first entry gives its length because its bytes include zeros, at which a string built
    // from the bare literal would stop.
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"bytes that are no request", std::string("\x16\x03\x01\x00\xa5\x01\x00\x00\xa1\x03\x03", 11)},
        {"a line of words", "THIS IS NOT HTTP AT ALL\r\n\r\n"},
        {"a header without a colon", "GET / HTTP/1.1\r\nHost: x\r\nNo colon here\r\n\r\n"},
        {"a length that is no number", "POST / HTTP/1.1\r\nHost: x\r\nContent-Length: ten\r\n\r\n"},
        {"two different lengths", "POST / HTTP/1.1\r\nHost: x\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\nab"},
        {"a chunk size that is no number", "POST / HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n"},
        {"a control byte in the target", std::string("GET /a\x01 HTTP/1.1\r\nHost: x\r\n\r\n")},
    };
    Served s;
    for (const auto& [what, bytes] : cases) {
        SCOPED_TRACE(what);
        // A new connection for each case, since every refusal closes the one it came on.
        Connection c(kHost, s.port());
        ASSERT_TRUE(c.send(bytes));
        expect_refusal(c, c.read_reply(), 400);
    }
    // Checked before the next request, which is a good one and would raise the count. That request
    // shows the server still serves after all the refusals.
    EXPECT_EQ(s.echo.calls, 0);
    EXPECT_EQ(board_test::request(kHost, s.port(), "GET", "/").status, 200);
}

TEST(HttpServer, BodyOverTheBoundIs413BeforeItIsSent) {
    ServerLimits limits;
    // The tests below stand on both sides of this bound: 1025 bytes are refused and 1024 are
    // served.
    limits.most_body = 1024;
    Served s(limits);
    {
        Connection c(kHost, s.port());
        // Only the header goes: the answer must come without the body.
        ASSERT_TRUE(c.send("POST /v1/runs HTTP/1.1\r\nHost: x\r\nContent-Length: 1025\r\n\r\n"));
        expect_refusal(c, c.read_reply(), 413);
    }
    {
        Connection c(kHost, s.port());
        // This length does not fit in 32 bits. It must be answered as too large, not as a number
        // that cannot be read.
        ASSERT_TRUE(c.send("POST /v1/runs HTTP/1.1\r\nHost: x\r\nContent-Length: 99999999999\r\n\r\n"));
        expect_refusal(c, c.read_reply(), 413);
    }
    {
        // A client that sends its body all the same is still told why, not cut off.
        Connection c(kHost, s.port());
        // Closing a socket that still has unread bytes can reset the connection and throw away an
        // answer on its way, so the 413 has to reach the client in spite of the 300000 bytes
        // coming in.
        ASSERT_TRUE(c.send("POST /v1/runs HTTP/1.1\r\nHost: x\r\nContent-Length: 300000\r\n\r\n" +
                           std::string(300000, 'b')));
        expect_refusal(c, c.read_reply(), 413);
    }
    // Taken before the request at the bound, which does reach the handler.
    EXPECT_EQ(s.echo.calls, 0);
    const Reply at_bound = board_test::request(kHost, s.port(), "POST", "/", {}, std::string(1024, 'x'));
    EXPECT_EQ(at_bound.status, 200);
    EXPECT_EQ(body_of(at_bound)["body"].get<std::string>().size(), 1024u);
}

TEST(HttpServer, HeaderBlockOverTheBoundIs431) {
    ServerLimits limits;
    limits.most_header = 1024;
    Served s(limits);
    {
        Connection c(kHost, s.port());
        // A single value of 1100 bytes is over the bound of 1024 by itself.
        ASSERT_TRUE(c.send(board_test::request_bytes("GET", "/", {{"X-Fill", std::string(1100, 'a')}}, "")));
        expect_refusal(c, c.read_reply(), 431);
    }
    {
        // Many small headers count together.
        board_test::Headers many;
        // No field comes near the bound, but names and values alone add up to 10 × 14 + 90 × 15 =
        // 1490 bytes.
        for (int i = 0; i < 100; ++i) many.emplace_back("X-H" + std::to_string(i), "0123456789");
        Connection c(kHost, s.port());
        ASSERT_TRUE(c.send(board_test::request_bytes("GET", "/", many, "")));
        expect_refusal(c, c.read_reply(), 431);
    }
    EXPECT_EQ(s.echo.calls, 0);
    // A value of 800 bytes leaves 224 for the request line and the other fields, so a large header
    // within the bound is still served.
    EXPECT_EQ(board_test::request(kHost, s.port(), "GET", "/", {{"X-Fill", std::string(800, 'a')}}).status, 200);
}

TEST(HttpServer, ASlowClientIsCutOffWhileOthersAreServed) {
    ServerLimits limits;
    // This bounds the request as a whole. The client is never silent for more than about 200 ms,
    // so a limit on silence alone would not stop it, and the idle limit is set far too long to be
    // the cause.
    limits.request_seconds = 1;
    limits.idle_seconds = 30;
    limits.threads = 1;  // the slow client must not hold the only thread
    Served s(limits);
    const std::string request = board_test::request_bytes("POST", "/slow", {{"X-Pad", std::string(40, 'p')}}, "0123456789");
    Connection slow(kHost, s.port());
    std::string answer;
    bool closed = false;
    size_t sent = 0;
    // A byte every 200 ms: the whole request would take well over ten times the bound.
    while (sent < request.size() && !closed) {
        // Sending fails once the server has closed its side; what it answered before that is
        // collected after the loop.
        if (!slow.send(request.substr(sent, 1))) break;
        ++sent;
        // This read is also the pause between two bytes, and it picks up an answer that comes
        // before the request is complete.
        answer += slow.read_until_closed(board_test::Seconds(0.2), &closed);
        // About 0.6 seconds in, the slow request is unfinished and still within its one second, so
        // the fast one has to be served beside it.
        if (sent == 3) {
            const Reply fast = board_test::request(kHost, s.port(), "GET", "/fast");
            EXPECT_EQ(fast.status, 200) << "a fast client waits on a slow one: " << fast.error;
        }
    }
    if (!closed) answer += slow.read_until_closed(board_test::Seconds(10), &closed);
    EXPECT_TRUE(closed);
    EXPECT_LT(sent, request.size()) << "the slow request was read to its end";
    // Searching backwards from position 0 can only match at the very start, so this asks whether
    // the answer begins with the status line.
    EXPECT_EQ(answer.rfind("HTTP/1.1 408", 0), 0u) << answer;
    EXPECT_NE(answer.find(R"("error")"), std::string::npos) << answer;
    // Only /fast was handled; the request cut off never reached the handler.
    EXPECT_EQ(s.echo.calls, 1);
}

TEST(HttpServer, AClientThatDoesNotReadItsAnswerIsCutOff) {
    ServerLimits limits;
    limits.request_seconds = 1;
    // Longer than the whole test waits, so the close it sees cannot come from the idle limit.
    limits.idle_seconds = 60;
    const size_t size = 32u << 20;  // far more than the sockets' buffers hold between them
    Served s(limits, [size](const Request&) { return Response{200, {{"Content-Type", "text/plain"}}, std::string(size, 'z')}; });
    Connection c(kHost, s.port());
    ASSERT_TRUE(c.send(board_test::request_bytes("GET", "/big", {}, "")));
    // The client reads nothing for a while, then all it can.
    std::this_thread::sleep_for(std::chrono::seconds(3));
    bool closed = false;
    const std::string got = c.read_until_closed(board_test::Seconds(20), &closed);
    EXPECT_TRUE(closed);
    EXPECT_LT(got.size(), size) << "the whole answer waited for the client";
    // The status line went out before the writing stalled, so the client sees a 200 that breaks
    // off early and not an error status.
    EXPECT_EQ(got.rfind("HTTP/1.1 200", 0), 0u);
}

TEST(HttpServer, IdleConnectionsAreClosedQuietly) {
    ServerLimits limits;
    limits.idle_seconds = 1;
    Served s(limits);
    {
        Connection c(kHost, s.port());
        ASSERT_EQ(c.request("GET", "/").status, 200);
        bool closed = false;
        // Nothing at all may come before the close, not even a 408: a client that reuses the
        // connection could take it for the answer to its next request. The 15 seconds only stop a
        // hang; the limit is one.
        EXPECT_EQ(c.read_until_closed(board_test::Seconds(15), &closed), "");
        EXPECT_TRUE(closed) << "a kept-alive connection with nothing sent stays open";
    }
    {
        Connection c(kHost, s.port());
        bool closed = false;
        EXPECT_EQ(c.read_until_closed(board_test::Seconds(15), &closed), "");
        EXPECT_TRUE(closed) << "a connection that never sends stays open";
    }
}

TEST(HttpServer, ConnectionsOverTheCapAre503UntilOneCloses) {
    ServerLimits limits;
    // Connections are counted, not requests: four are opened below and only one of them sends
    // anything before the fifth is refused.
    limits.most_connections = 4;
    limits.idle_seconds = 60;
    Served s(limits);
    // Holding the connections here keeps them open, and so counted, until one is closed by hand.
    std::vector<std::unique_ptr<Connection>> held;
    for (int i = 0; i < 4; ++i) {
        held.push_back(std::make_unique<Connection>(kHost, s.port()));
        ASSERT_TRUE(held.back()->connected());
    }
    // Held connections are served, whether or not they are busy.
    ASSERT_EQ(held[0]->request("GET", "/held").status, 200);
    {
        Connection fifth(kHost, s.port());
        const Reply r = fifth.request("GET", "/fifth");
        EXPECT_FALSE(r.header("retry-after").empty());
        expect_refusal(fifth, r, 503);
    }
    // Only /held was handled; the fifth client was refused without a call to the handler.
    EXPECT_EQ(s.echo.calls, 1);

    held[3]->close();
    // The server learns of the close when it reads it; until then a newcomer may still be
    // refused, so ask again for a while.
    Reply again;
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < give_up) {
        again = board_test::request(kHost, s.port(), "GET", "/again");
        // Anything but a 503 ends the wait, a failed request included, so the check after the loop
        // reports a real fault without going through the whole 20 seconds.
        if (again.status != 503) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_EQ(again.status, 200) << again.error;
    // This connection had sent nothing until now; neither the refusals nor the close of another
    // one has cost it its place.
    EXPECT_EQ(held[1]->request("GET", "/still").status, 200);
}

TEST(HttpServer, AnswersAHundredClientsAtOnce) {
    ServerLimits limits;
    // Far fewer threads than clients, so the server cannot give each connection a thread of its
    // own.
    limits.threads = 3;
    Served s(limits);
    constexpr int kClients = 100;
    // Declared after the server, so destroyed before it. A future from std::async waits for its
    // task when destroyed, so even a failed ASSERT lets every client finish while the server is
    // still there.
    std::vector<std::future<Reply>> replies;
    for (int i = 0; i < kClients; ++i) {
        // std::launch::async makes the clients run at the same time; a deferred task would wait
        // for get() and they would go one by one. `i` is captured by value because the loop
        // changes it.
        replies.push_back(std::async(std::launch::async, [&, i] {
            return board_test::request(kHost, s.port(), "POST", "/c/" + std::to_string(i), {}, "client " + std::to_string(i),
                                       board_test::Seconds(60));
        }));
    }
    for (int i = 0; i < kClients; ++i) {
        const Reply r = replies[i].get();
        ASSERT_EQ(r.status, 200) << "client " << i << ": " << r.error;
        EXPECT_EQ(body_of(r)["body"], "client " + std::to_string(i));
    }
    EXPECT_EQ(s.echo.calls, kClients);
}

TEST(HttpServer, StopEndsOpenConnections) {
    ServerLimits limits;
    // Both limits are longer than the 30 seconds stop() is given, so they cannot be what closes
    // the connections below.
    limits.idle_seconds = 60;
    limits.request_seconds = 60;
    Served s(limits);
    Connection idle(kHost, s.port());
    Connection kept(kHost, s.port());
    ASSERT_EQ(kept.request("GET", "/").status, 200);
    // The third state a connection can be in: its request has begun, with 11 of the 100 announced
    // body bytes sent. `idle` has sent nothing and `kept` is between two requests.
    Connection halfway(kHost, s.port());
    ASSERT_TRUE(halfway.send("POST / HTTP/1.1\r\nHost: x\r\nContent-Length: 100\r\n\r\nonly a part"));

    // A stop() that hangs would hang the test's end as well: the run is ended instead.
    auto stopped = std::async(std::launch::async, [&] { s.server->stop(); });
    if (stopped.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
        std::fprintf(stderr, "stop() hangs with connections open\n");
        // _Exit skips destructors. Returning from the test would destroy `stopped`, which waits
        // for the thread that hangs.
        std::_Exit(1);
    }
    EXPECT_TRUE(idle.closed_by_server());
    EXPECT_TRUE(kept.closed_by_server());
    EXPECT_TRUE(halfway.closed_by_server());
    // Status 0 is the client's sign that it got no reply: the port no longer answers.
    EXPECT_EQ(board_test::request(kHost, s.port(), "GET", "/", {}, "", board_test::Seconds(5)).status, 0);
    s.server->stop();  // a second stop does nothing

    // And it serves again when started again.
    std::string error;
    ASSERT_TRUE(s.server->start(kHost, 0, &error)) << error;
    // Port 0 may give another port than the first start did, so it is asked for again.
    EXPECT_EQ(board_test::request(kHost, s.server->port(), "GET", "/").status, 200);
}

TEST(HttpServer, AThrowingHandlerIs500AndTheServerGoesOn) {
    Served s({}, [](const Request& r) -> Response {
        if (r.target == "/throw") throw std::runtime_error("the database is on fire");
        // An int is not a std::exception, so a server that caught only that type would let this
        // one escape.
        if (r.target == "/throw-anything") throw 42;
        return Response{200, {}, "{}"};
    });
    for (const char* target : {"/throw", "/throw-anything"}) {
        SCOPED_TRACE(target);
        const Reply r = board_test::request(kHost, s.port(), "GET", target);
        EXPECT_EQ(r.status, 500);
        const json j = body_of(r);
        ASSERT_TRUE(j.contains("error") && j["error"].is_string()) << r.body;
        // The exception's text is for the server's side only; the client is told that something
        // failed, not what.
        EXPECT_EQ(j["error"].get<std::string>().find("fire"), std::string::npos) << "the fault is shown to the client";
    }
    // Both requests use one connection: a handler's failure leaves it open, unlike the server's
    // own refusals, which close it.
    Connection c(kHost, s.port());
    EXPECT_EQ(c.request("GET", "/throw").status, 500);
    EXPECT_EQ(c.request("GET", "/fine").status, 200);
}

}  // namespace
