// The client's address behind a trusted reverse proxy: X-Forwarded-For believed only from the
// proxies named, and only as far as they wrote it.
#include <gtest/gtest.h>

#include "board/proxy.h"

namespace {

TEST(ClientAddress, BelieveForwardedForOnlyFromTrustedProxies) {
    const std::vector<std::string> trusted{"127.0.0.1", "::1", "10.0.0.2"};
    struct Case {
        const char* what;
        std::string remote, forwarded, expected;
    };
    const Case cases[] = {
        {"a client straight in", "203.0.113.9", "", "203.0.113.9"},
        {"a client straight in, forging the header", "203.0.113.9", "198.51.100.1", "203.0.113.9"},
        {"through the proxy", "127.0.0.1", "198.51.100.7", "198.51.100.7"},
        {"through the proxy on IPv6", "::1", "2001:db8::5", "2001:db8::5"},
        {"through the proxy, the client forging a first hop", "127.0.0.1", "6.6.6.6, 198.51.100.7", "198.51.100.7"},
        {"through two proxies of ours", "127.0.0.1", "198.51.100.7, 10.0.0.2", "198.51.100.7"},
        {"the proxy sent no header", "127.0.0.1", "", "127.0.0.1"},
        {"the proxy's hop is not an address", "127.0.0.1", "localhost", "127.0.0.1"},
        {"an empty hop", "127.0.0.1", "198.51.100.7,", "127.0.0.1"},
        {"only proxies", "127.0.0.1", "10.0.0.2", "127.0.0.1"},
        {"IPv4 written as mapped IPv6", "::ffff:127.0.0.1", "198.51.100.7", "198.51.100.7"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        board::Request r;
        r.remote = c.remote;
        // An empty `forwarded` means no header at all, not an empty one.
        if (!c.forwarded.empty()) r.headers["x-forwarded-for"] = c.forwarded;
        EXPECT_EQ(board::client_address(r, trusted), c.expected);
    }
    board::Request r;
    r.remote = "127.0.0.1";
    r.headers["x-forwarded-for"] = "198.51.100.7";
    // Even the loopback address gets no trust of its own.
    EXPECT_EQ(board::client_address(r, {}), "127.0.0.1") << "no proxy is trusted unless named";
}

}  // namespace
