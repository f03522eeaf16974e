// The board's HTTP server: connections accepted and served asynchronously on a few threads,
// each request bounded in size (by the parser) and in time (from its first byte to its last,
// however slowly it trickles in), and every refusal of the server's own answered with a JSON
// error where an answer can still be given.
#include "board/http.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <iostream>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include <boost/asio/dispatch.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/string.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/http/write.hpp>
#include <nlohmann/json.hpp>

namespace board {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = net::ip::tcp;
using boost::system::error_code;

std::string Request::header(const std::string& lower_name) const {
    auto it = headers.find(lower_name);
    return it == headers.end() ? std::string() : it->second;
}

namespace {

// A connection being closed has what it still sends read and dropped for a moment, so that the
// answer it was given is not lost to a reset.
constexpr auto kLinger = std::chrono::seconds(2);
constexpr size_t kMostLingerBytes = 1u << 20;
// The stream's own timer stands behind the request's deadline: should the deadline's answer
// (408) not get through, the stream closes the connection this much later.
constexpr auto kBackstop = std::chrono::seconds(2);
// How long the server pauses accepting when the system has no descriptors left.
constexpr auto kAcceptPause = std::chrono::milliseconds(100);
// What a client refused for too many connections is told to wait, in seconds.
constexpr const char* kRetryAfter = "1";

std::string error_body(const std::string& why) { return nlohmann::json{{"error", why}}.dump(); }

std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

// A header the handler set may be sent only if it cannot break the answer's framing: a name of
// token characters and a value without line breaks or NULs.
bool sendable_header(const std::string& name, const std::string& value) {
    if (name.empty()) return false;
    static const std::string punctuation = "!#$%&'*+-.^_`|~";
    for (unsigned char c : name) {
        if (!std::isalnum(c) && punctuation.find(char(c)) == std::string::npos) return false;
    }
    return value.find_first_of(std::string("\r\n\0", 3)) == std::string::npos;
}

// The peer's address as text, an IPv4 client of a dual-stack socket written as IPv4.
std::string address_text(const tcp::socket& socket) {
    error_code ec;
    const tcp::endpoint peer = socket.remote_endpoint(ec);
    if (ec) return std::string();
    net::ip::address a = peer.address();
    if (a.is_v6() && a.to_v6().is_v4_mapped()) a = net::ip::make_address_v4(net::ip::v4_mapped, a.to_v6());
    return a.to_string();
}

}  // namespace

namespace {

// What the connections share with the server.
struct Shared {
    Handler handler;
    ServerLimits limits;
    std::atomic<int> open{0};      // connections being served
    std::atomic<int> refusing{0};  // connections being told that there are too many
};

}  // namespace

struct Server::Impl {
    Shared shared;
    std::unique_ptr<net::io_context> ioc;
    std::unique_ptr<tcp::acceptor> acceptor;
    std::unique_ptr<net::steady_timer> accept_pause;
    std::vector<std::thread> threads;
    uint16_t port = 0;

    void accept();
    void accepted(error_code ec, tcp::socket socket);
};

namespace {

class Session : public std::enable_shared_from_this<Session> {
public:
    Session(tcp::socket&& socket, Shared& server, bool counted)
        : server_(server),
          limits_(server.limits),
          counted_(counted),
          remote_(address_text(socket)),
          stream_(std::move(socket)),
          deadline_(stream_.get_executor()) {
        (counted_ ? server_.open : server_.refusing)++;
    }
    ~Session() { (counted_ ? server_.open : server_.refusing)--; }

    void serve() {
        net::dispatch(stream_.get_executor(), [self = shared_from_this()] { self->wait_for_request(); });
    }
    // Tells the client that the server has too many connections open, and closes.
    void refuse_busy() {
        net::dispatch(stream_.get_executor(), [self = shared_from_this()] {
            Response r{503, {{"Retry-After", kRetryAfter}}, error_body("the server is busy: try again shortly")};
            self->answer(std::move(r), 11, false);
        });
    }

private:
    // Between requests: waits for the next one's first byte, at most idle_seconds; a connection
    // that sends nothing in that time is closed without an answer.
    void wait_for_request() {
        if (buffer_.size() > 0) {
            read_header();
            return;
        }
        stream_.expires_after(std::chrono::seconds(limits_.idle_seconds));
        stream_.async_read_some(buffer_.prepare(4096), [self = shared_from_this()](error_code ec, size_t n) {
            self->buffer_.commit(n);
            if (ec) {
                self->stream_.close();
                return;
            }
            self->read_header();
        });
    }

    // From a request's first byte its whole reading is bounded by request_seconds: the
    // deadline's timer cuts the reads off and the client is told 408.
    void read_header() {
        parser_.emplace();
        parser_->header_limit(uint32_t(std::min<size_t>(limits_.most_header, UINT32_MAX)));
        parser_->body_limit(uint64_t(limits_.most_body));
        too_slow_ = false;
        stream_.expires_after(std::chrono::seconds(limits_.request_seconds) + kBackstop);
        deadline_.expires_after(std::chrono::seconds(limits_.request_seconds));
        deadline_.async_wait([weak = weak_from_this()](error_code ec) {
            auto self = weak.lock();
            if (ec || !self) return;
            self->too_slow_ = true;
            self->stream_.socket().cancel(ec);
        });
        http::async_read_header(stream_, buffer_, *parser_, [self = shared_from_this()](error_code ec, size_t) {
            self->header_read(ec);
        });
    }

    void header_read(error_code ec) {
        if (ec || too_slow_) {
            refuse(ec);
            return;
        }
        const auto& req = parser_->get();
        if (!parser_->is_done() && req.version() >= 11 &&
            beast::iequals(req[http::field::expect], "100-continue")) {
            continue_ = http::response<http::empty_body>(http::status::continue_, req.version());
            http::async_write(stream_, continue_, [self = shared_from_this()](error_code ec, size_t) {
                if (ec || self->too_slow_) {
                    self->refuse(ec);
                    return;
                }
                self->read_body();
            });
            return;
        }
        read_body();
    }

    void read_body() {
        if (parser_->is_done()) {
            body_read({});
            return;
        }
        http::async_read(stream_, buffer_, *parser_, [self = shared_from_this()](error_code ec, size_t) {
            self->body_read(ec);
        });
    }

    void body_read(error_code ec) {
        if (ec || too_slow_) {
            refuse(ec);
            return;
        }
        deadline_.cancel();
        auto& req = parser_->get();
        Request r;
        r.method = std::string(req.method_string());
        r.target = std::string(req.target());
        // A header sent more than once is given as its values joined by ", ", as HTTP allows.
        for (const auto& field : req) {
            std::string name = lower(std::string(field.name_string()));
            std::string value(field.value());
            auto [it, fresh] = r.headers.emplace(std::move(name), value);
            if (!fresh) it->second += ", " + value;
        }
        r.body = std::move(req.body());
        r.remote = remote_;
        const bool keep_alive = req.keep_alive();
        const unsigned version = req.version();
        const bool head = req.method() == http::verb::head;
        Response out;
        try {
            out = server_.handler(r);
        } catch (const std::exception& e) {
            std::cerr << "zentrix-board: the handler of " << r.method << " " << r.target << " failed: " << e.what()
                      << "\n";
            out = Response{500, {}, error_body("the server could not answer this request")};
        } catch (...) {
            std::cerr << "zentrix-board: the handler of " << r.method << " " << r.target << " failed\n";
            out = Response{500, {}, error_body("the server could not answer this request")};
        }
        answer(std::move(out), version, keep_alive, head);
    }

    // A request that could not be read: answered where the client can still be told why, closed
    // at once where it is gone.
    void refuse(error_code ec) {
        deadline_.cancel();
        if (too_slow_ || ec == beast::error::timeout) {
            answer(Response{408, {}, error_body("the request came too slowly")}, 11, false);
        } else if (ec == http::error::header_limit) {
            answer(Response{431, {}, error_body("the request's headers are too large")}, 11, false);
        } else if (ec == http::error::body_limit) {
            answer(Response{413, {}, error_body("the request's body is too large")}, 11, false);
        } else if (ec == http::error::end_of_stream || ec == http::error::partial_message || ec == net::error::eof ||
                   ec == net::error::connection_reset || ec == net::error::operation_aborted) {
            stream_.close();
        } else {
            answer(Response{400, {}, error_body("the request could not be read")}, 11, false);
        }
    }

    // Sends an answer; to a HEAD, its length without its body.
    void answer(Response out, unsigned version, bool keep_alive, bool head = false) {
        int status = out.status;
        if (status < 200 || status > 999) {
            status = 500;
            out.body = error_body("the server could not answer this request");
            out.headers.clear();
        }
        response_ = {};
        response_.version(version);
        response_.result(unsigned(status));
        bool typed = false;
        for (const auto& [name, value] : out.headers) {
            const std::string n = lower(name);
            if (n == "content-length" || n == "transfer-encoding" || !sendable_header(name, value)) continue;
            if (n == "connection") {
                if (lower(value).find("close") != std::string::npos) keep_alive = false;
                continue;
            }
            typed = typed || n == "content-type";
            response_.insert(name, value);
        }
        if (status == 204 || status == 304) {
            out.body.clear();
        } else {
            if (!typed) response_.set(http::field::content_type, "application/json");
            response_.content_length(out.body.size());
            if (head) out.body.clear();
        }
        response_.body() = std::move(out.body);
        response_.keep_alive(keep_alive);
        stream_.expires_after(std::chrono::seconds(limits_.request_seconds));
        http::async_write(stream_, response_, [self = shared_from_this(), keep_alive](error_code ec, size_t) {
            if (ec) {
                self->stream_.close();
            } else if (keep_alive) {
                self->wait_for_request();
            } else {
                self->close_gracefully();
            }
        });
    }

    // Ends the connection from this side, then reads and drops what the client still sends for
    // a moment (a body it was told not to send, the rest of a refused request).
    void close_gracefully() {
        error_code ec;
        stream_.socket().shutdown(tcp::socket::shutdown_send, ec);
        if (ec) {
            stream_.close();
            return;
        }
        buffer_.clear();
        lingered_ = 0;
        stream_.expires_after(kLinger);
        drop_input();
    }

    void drop_input() {
        stream_.async_read_some(net::buffer(dropped_), [self = shared_from_this()](error_code ec, size_t n) {
            self->lingered_ += n;
            if (ec || self->lingered_ > kMostLingerBytes) {
                self->stream_.close();
                return;
            }
            self->drop_input();
        });
    }

    Shared& server_;
    const ServerLimits& limits_;
    const bool counted_;
    const std::string remote_;
    beast::tcp_stream stream_;
    net::steady_timer deadline_;
    bool too_slow_ = false;
    beast::flat_buffer buffer_;
    std::optional<http::request_parser<http::string_body>> parser_;
    http::response<http::empty_body> continue_;
    http::response<http::string_body> response_;
    std::array<char, 4096> dropped_;
    size_t lingered_ = 0;
};

}  // namespace

void Server::Impl::accept() {
    acceptor->async_accept(net::make_strand(*ioc), [this](error_code ec, tcp::socket socket) {
        accepted(ec, std::move(socket));
    });
}

void Server::Impl::accepted(error_code ec, tcp::socket socket) {
    if (ec == net::error::operation_aborted || !acceptor->is_open()) return;
    if (ec) {
        // Out of descriptors (or memory): the connection waits in the backlog while the server
        // pauses, rather than spinning on the same failure.
        const int e = ec.value();
        if (e == EMFILE || e == ENFILE || e == ENOBUFS || e == ENOMEM) {
            accept_pause->expires_after(kAcceptPause);
            accept_pause->async_wait([this](error_code ec) {
                if (!ec) accept();
            });
        } else {
            accept();
        }
        return;
    }
    // The count is of connections open, whether or not a request is under way on them.
    if (shared.open.load() >= shared.limits.most_connections) {
        if (shared.refusing.load() < std::max(shared.limits.most_connections, 64)) {
            std::make_shared<Session>(std::move(socket), shared, false)->refuse_busy();
        } else {
            error_code ignored;
            socket.close(ignored);
        }
    } else {
        std::make_shared<Session>(std::move(socket), shared, true)->serve();
    }
    accept();
}

Server::Server(Handler handler, ServerLimits limits) : impl_(std::make_unique<Impl>()) {
    impl_->shared.handler = std::move(handler);
    impl_->shared.limits = limits;
}

Server::~Server() { stop(); }

bool Server::start(const std::string& host, uint16_t port, std::string* error) {
    auto fail = [&](const std::string& why) {
        if (error) *error = why;
        impl_->acceptor.reset();
        impl_->ioc.reset();
        return false;
    };
    if (impl_->ioc) return fail("the server is already serving");
    const int threads = std::max(1, impl_->shared.limits.threads);
    impl_->ioc = std::make_unique<net::io_context>(threads);

    std::string name = host;
    if (name.size() >= 2 && name.front() == '[' && name.back() == ']') name = name.substr(1, name.size() - 2);
    std::vector<tcp::endpoint> endpoints;
    error_code ec;
    const net::ip::address literal = net::ip::make_address(name, ec);
    if (!ec) {
        endpoints.emplace_back(literal, port);
    } else {
        tcp::resolver resolver(*impl_->ioc);
        auto found = resolver.resolve(name, std::to_string(port), tcp::resolver::passive, ec);
        if (ec) return fail("cannot find the address " + host + ": " + ec.message());
        for (const auto& entry : found) endpoints.push_back(entry.endpoint());
    }
    const std::string where = host + ":" + std::to_string(port);
    if (endpoints.empty()) return fail("no address to listen on for " + where);
    for (const auto& endpoint : endpoints) {
        auto acceptor = std::make_unique<tcp::acceptor>(*impl_->ioc);
        acceptor->open(endpoint.protocol(), ec);
        if (!ec) acceptor->set_option(net::socket_base::reuse_address(true), ec);
        if (!ec) acceptor->bind(endpoint, ec);
        if (!ec) acceptor->listen(net::socket_base::max_listen_connections, ec);
        if (!ec) {
            impl_->acceptor = std::move(acceptor);
            break;
        }
    }
    if (!impl_->acceptor) return fail("cannot listen on " + where + ": " + ec.message());
    impl_->port = impl_->acceptor->local_endpoint().port();
    impl_->accept_pause = std::make_unique<net::steady_timer>(*impl_->ioc);
    impl_->accept();

    // The handler runs on these threads, and while it waits (on the database) its thread serves
    // no other connection: `threads` is how many requests can be handled at once, so it should
    // be at least the number of handlers expected to wait at the same moment.
    for (int i = 0; i < threads; ++i) {
        impl_->threads.emplace_back([ioc = impl_->ioc.get()] {
            for (;;) {
                try {
                    ioc->run();
                    return;
                } catch (const std::exception& e) {
                    std::cerr << "zentrix-board: a server thread failed: " << e.what() << "\n";
                }
            }
        });
    }
    return true;
}

uint16_t Server::port() const { return impl_->port; }

void Server::stop() {
    if (!impl_->ioc) return;
    impl_->ioc->stop();
    for (auto& t : impl_->threads) t.join();
    impl_->threads.clear();
    error_code ignored;
    impl_->acceptor->close(ignored);
    impl_->acceptor.reset();
    impl_->accept_pause.reset();
    // What was left undone goes with the io_context, and every connection with it.
    impl_->ioc.reset();
}

}  // namespace board
