// A small blocking HTTP/1.1 client for the board's tests. Every call has a time bound, so a
// server that never answers fails the test instead of hanging it; the bound is only there to
// stop a hang, never to measure speed.
//
//   board_test::Reply r = board_test::request("127.0.0.1", port, "POST", "/v1/players",
//                                             {{"Content-Type", "application/json"}}, body);
//   r.status, r.header("retry-after"), r.body
//
// A Connection keeps one socket open for kept-alive requests, and sends raw bytes (garbage, a
// request a byte at a time) and reads whatever comes back.
#pragma once
#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/string_body.hpp>

namespace board_test {

using Headers = std::vector<std::pair<std::string, std::string>>;
using Seconds = std::chrono::duration<double>;

inline std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

struct Reply {
    int status = 0;                              // 0: no answer (see error)
    std::map<std::string, std::string> headers;  // names in lower case; repeats joined by ", "
    std::string body;
    std::string error;                           // why there was no answer
    std::string header(const std::string& name) const {
        auto it = headers.find(lower(name));
        return it == headers.end() ? std::string() : it->second;
    }
};

// The bytes of one request: the method, the target, the given headers (a Host and a
// Content-Length of the body are added unless given) and the body.
inline std::string request_bytes(const std::string& method, const std::string& target, const Headers& headers,
                                 const std::string& body, const std::string& host = "localhost") {
    bool has_host = false, has_length = false;
    for (const auto& [name, value] : headers) {
        has_host = has_host || lower(name) == "host";
        has_length = has_length || lower(name) == "content-length" || lower(name) == "transfer-encoding";
    }
    std::string out = method + " " + target + " HTTP/1.1\r\n";
    if (!has_host) out += "Host: " + host + "\r\n";
    for (const auto& [name, value] : headers) out += name + ": " + value + "\r\n";
    if (!has_length && (!body.empty() || method == "POST" || method == "PUT")) {
        out += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    }
    out += "\r\n";
    out += body;
    return out;
}

class Connection {
public:
    Connection() = default;
    Connection(const std::string& host, uint16_t port, Seconds timeout = Seconds(10)) { connect(host, port, timeout); }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    bool connect(const std::string& host, uint16_t port, Seconds timeout = Seconds(10)) {
        namespace net = boost::asio;
        boost::system::error_code ec;
        net::ip::tcp::resolver resolver(ioc_);
        auto endpoints = resolver.resolve(host, std::to_string(port), ec);
        if (ec) return fail("cannot resolve " + host + ": " + ec.message());
        bool done = false;
        net::async_connect(socket_, endpoints, [&](boost::system::error_code e, const auto&) {
            ec = e;
            done = true;
        });
        if (!run_bounded(timeout, done)) return fail("cannot connect in time");
        if (ec) return fail("cannot connect: " + ec.message());
        connected_ = true;
        return true;
    }
    bool connected() const { return connected_; }
    const std::string& error() const { return error_; }

    // Sends bytes as they are.
    bool send(const std::string& bytes, Seconds timeout = Seconds(10)) {
        if (!connected_) return fail("not connected");
        boost::system::error_code ec;
        bool done = false;
        boost::asio::async_write(socket_, boost::asio::buffer(bytes), [&](boost::system::error_code e, size_t) {
            ec = e;
            done = true;
        });
        if (!run_bounded(timeout, done)) return fail("cannot send in time");
        if (ec) return fail("cannot send: " + ec.message());
        return true;
    }

    // Reads one response (status 0 when none came within the bound or the server closed; the
    // connection is of no more use then).
    Reply read_reply(Seconds timeout = Seconds(10)) {
        namespace http = boost::beast::http;
        Reply reply;
        if (!connected_) {
            reply.error = "not connected";
            return reply;
        }
        http::response_parser<http::string_body> parser;
        parser.body_limit(uint64_t(1) << 32);
        parser.header_limit(1u << 20);
        if (skip_body_) parser.skip(true);
        skip_body_ = false;
        boost::system::error_code ec;
        bool done = false;
        http::async_read(socket_, buffer_, parser, [&](boost::system::error_code e, size_t) {
            ec = e;
            done = true;
        });
        if (!run_bounded(timeout, done) || ec) {
            reply.error = done ? ec.message() : std::string("no answer in time");
            close();
            return reply;
        }
        const auto& res = parser.get();
        reply.status = int(res.result_int());
        for (const auto& field : res) {
            std::string name = lower(std::string(field.name_string()));
            std::string value(field.value());
            auto [it, fresh] = reply.headers.emplace(name, value);
            if (!fresh) it->second += ", " + value;
        }
        reply.body = res.body();
        return reply;
    }

    // Sends one request and reads its response.
    Reply request(const std::string& method, const std::string& target, const Headers& headers = {},
                  const std::string& body = "", Seconds timeout = Seconds(10)) {
        if (!send(request_bytes(method, target, headers, body), timeout)) {
            Reply r;
            r.error = error_;
            return r;
        }
        skip_body_ = method == "HEAD";
        return read_reply(timeout);
    }

    // Reads whatever comes until the server closes the connection or the bound passes; `closed`
    // tells which. When the bound passes the connection stays open.
    std::string read_until_closed(Seconds timeout = Seconds(10), bool* closed = nullptr) {
        std::string out(static_cast<const char*>(buffer_.data().data()), buffer_.size());
        buffer_.consume(buffer_.size());
        if (closed) *closed = !connected_;
        if (!connected_) return out;
        const auto deadline = std::chrono::steady_clock::now() + duration(timeout);
        char chunk[4096];
        for (;;) {
            boost::system::error_code ec;
            size_t got = 0;
            bool done = false;
            socket_.async_read_some(boost::asio::buffer(chunk), [&](boost::system::error_code e, size_t n) {
                ec = e;
                got = n;
                done = true;
            });
            const auto left = deadline - std::chrono::steady_clock::now();
            const bool in_time = run_bounded(std::max(Seconds(left), Seconds(0)), done);
            out.append(chunk, got);
            if (!in_time) break;
            if (ec) {
                close();
                if (closed) *closed = true;
                break;
            }
        }
        return out;
    }

    // Waits for the server to close the connection: true when it did within the bound (any
    // bytes it sent before are dropped).
    bool closed_by_server(Seconds timeout = Seconds(10)) {
        bool closed = false;
        read_until_closed(timeout, &closed);
        return closed;
    }

    void close() {
        boost::system::error_code ec;
        socket_.shutdown(boost::asio::ip::tcp::socket::shutdown_both, ec);
        socket_.close(ec);
        connected_ = false;
    }

private:
    static std::chrono::steady_clock::duration duration(Seconds s) {
        return std::chrono::duration_cast<std::chrono::steady_clock::duration>(s);
    }
    // Runs the operation just started until it is done or the bound passes; then it is
    // cancelled (the socket stays open) and the answer is false.
    bool run_bounded(Seconds timeout, bool& done) {
        ioc_.restart();
        ioc_.run_for(duration(timeout));
        if (done) return true;
        boost::system::error_code ec;
        socket_.cancel(ec);
        ioc_.restart();
        ioc_.run();
        return false;
    }
    bool fail(std::string why) {
        error_ = std::move(why);
        return false;
    }

    boost::asio::io_context ioc_;
    boost::asio::ip::tcp::socket socket_{ioc_};
    boost::beast::flat_buffer buffer_;
    bool connected_ = false;
    bool skip_body_ = false;
    std::string error_;
};

// One request on a connection of its own.
inline Reply request(const std::string& host, uint16_t port, const std::string& method, const std::string& target,
                     const Headers& headers = {}, const std::string& body = "", Seconds timeout = Seconds(10)) {
    Connection c;
    if (!c.connect(host, port, timeout)) {
        Reply r;
        r.error = c.error();
        return r;
    }
    return c.request(method, target, headers, body, timeout);
}

// Sends `bytes` on a connection of its own and gives back what came until the server closed it
// (or the bound passed).
inline std::string raw(const std::string& host, uint16_t port, const std::string& bytes, Seconds timeout = Seconds(10)) {
    Connection c;
    if (!c.connect(host, port, timeout) || !c.send(bytes, timeout)) return std::string();
    return c.read_until_closed(timeout);
}

}  // namespace board_test
