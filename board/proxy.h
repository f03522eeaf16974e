// Behind a reverse proxy (the TLS in front of the board), every request comes from the proxy's
// own address; the client's is in the X-Forwarded-For header the proxy adds. That header is
// believed only when the request came from a proxy named as trusted, and only as far as the
// trusted proxies wrote it: a client may send any X-Forwarded-For of its own.
#pragma once
#include <string>
#include <vector>

#include "board/http.h"

namespace board {

// The address the request is held to have come from, for the rate limits: its peer's, unless
// the peer is one of `trusted` (addresses as the server sees them, e.g. "127.0.0.1") and sent
// X-Forwarded-For; then the rightmost address in it that is not a trusted proxy's, when it is an
// IP address (else the peer's).
std::string client_address(const Request& r, const std::vector<std::string>& trusted);

// True when `text` is an IPv4 or IPv6 address.
bool is_ip_address(const std::string& text);

}  // namespace board
