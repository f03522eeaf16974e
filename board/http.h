// The board's HTTP: requests as the API reads them, answers as it gives them, and the server
// that carries them (any number of connections on a few threads, each request bounded in size
// and in time).
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

namespace board {

struct Request {
    std::string method;                          // "GET", "POST", ...
    std::string target;                          // as sent: path and query
    std::map<std::string, std::string> headers;  // names in lower case
    std::string body;
    std::string remote;                          // the peer's address, without the port
    // The header's value, or "" when it was not sent.
    std::string header(const std::string& lower_name) const;
};

struct Response {
    int status = 200;
    std::map<std::string, std::string> headers;  // Content-Type is application/json unless set
    std::string body;
};

using Handler = std::function<Response(const Request&)>;

struct ServerLimits {
    size_t most_body = 8u << 20;      // a larger body is answered 413
    size_t most_header = 16u << 10;   // request line and headers; larger: 431
    int request_seconds = 30;         // from a request's first byte to its last; then 408
    int idle_seconds = 15;            // a kept-alive connection with nothing sent is closed
    int most_connections = 1024;      // more are answered 503 and closed
    int threads = 4;                  // handler threads
};

// Serves `handler` on HOST:PORT until stop(). Every refusal of its own (too large, too slow,
// unreadable, too many connections) is answered with a JSON {"error": "..."} where an answer can
// be given at all.
class Server {
public:
    Server(Handler handler, ServerLimits limits);
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;
    // Binds and starts serving on threads of its own; false with a reason when it cannot bind.
    // Port 0 picks a free one (port() tells which).
    bool start(const std::string& host, uint16_t port, std::string* error);
    uint16_t port() const;
    // Stops accepting, ends the connections and joins the threads.
    void stop();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace board
