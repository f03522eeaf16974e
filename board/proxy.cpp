/*
 * Decides which address a request counts as coming from when it may have passed through proxies.
 * The peer, the proxies named by the caller and the forwarded hops are each brought to one
 * spelling first, so that plain string equality can match them.
 */
#include "board/proxy.h"

#include <algorithm>

#include <boost/asio/ip/address.hpp>

namespace board {

namespace {

std::string trimmed(const std::string& s) {
    const size_t a = s.find_first_not_of(" \t");
    if (a == std::string::npos) return "";
    const size_t b = s.find_last_not_of(" \t");
    return s.substr(a, b - a + 1);
}

// An address as the server writes it (IPv6 in its short form), or "" when it is none.
std::string normal(const std::string& text) {
    boost::system::error_code ec;
    const boost::asio::ip::address a = boost::asio::ip::make_address(text, ec);
    if (ec) return "";
    if (a.is_v6() && a.to_v6().is_v4_mapped()) return a.to_v6().to_v4().to_string();
    return a.to_string();
}

}  // namespace

bool is_ip_address(const std::string& text) { return !normal(text).empty(); }

std::string client_address(const Request& r, const std::vector<std::string>& trusted) {
    std::vector<std::string> proxies;
    for (const std::string& t : trusted)
        if (const std::string n = normal(t); !n.empty()) proxies.push_back(n);
    const auto is_proxy = [&](const std::string& a) {
        return std::find(proxies.begin(), proxies.end(), a) != proxies.end();
    };
    if (!is_proxy(normal(r.remote))) return r.remote;
    const std::string forwarded = r.header("x-forwarded-for");
    std::vector<std::string> hops;
    // For "a, b" (size 4) the commas are found at 1 and, as the end, at 4; `at` then becomes 5 and
    // the loop stops.
    for (size_t at = 0; at <= forwarded.size();) {
        const size_t comma = std::min(forwarded.find(',', at), forwarded.size());
        hops.push_back(trimmed(forwarded.substr(at, comma - at)));
        at = comma + 1;
    }
    if (forwarded.empty()) return r.remote;
    // From the right: each trusted proxy appended the address it was reached from.
    for (auto hop = hops.rbegin(); hop != hops.rend(); ++hop) {
        const std::string a = normal(*hop);
        // A hop that is no address ends the walk, since nothing left of it can be vouched for.
        if (a.empty()) return r.remote;
        if (!is_proxy(a)) return a;
    }
    return r.remote;
}

}  // namespace board
