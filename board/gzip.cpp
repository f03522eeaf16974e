/*
 * Inflates through a fixed 64 KiB buffer, adding each chunk to the output only once it passes the
 * size check.
 */
#include "board/gzip.h"

#include <zlib.h>

namespace board {

Inflated gunzip(const std::string& in, size_t most, std::string& out) {
    out.clear();
    z_stream z{};
    if (inflateInit2(&z, 16 + MAX_WBITS) != Z_OK) return Inflated::damaged;  // 16: gzip's header only
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
    z.avail_in = uInt(in.size());
    char chunk[64 * 1024];
    Inflated result = Inflated::damaged;
    for (;;) {
        z.next_out = reinterpret_cast<Bytef*>(chunk);
        z.avail_out = sizeof chunk;
        const int rc = inflate(&z, Z_NO_FLUSH);
        const size_t got = sizeof chunk - z.avail_out;
        // Checked before appending: with `most` at 100000, a full chunk of 65536 fits, and a
        // second, making 131072, is refused.
        if (out.size() + got > most) {
            result = Inflated::too_large;
            break;
        }
        out.append(chunk, got);
        if (rc == Z_STREAM_END) {
            // One stream, and nothing after it.
            if (z.avail_in == 0) result = Inflated::ok;
            break;
        }
        // Output may still be pending once the input is used up, so an empty `avail_in` alone does
        // not end the loop.
        if (rc != Z_OK || (got == 0 && z.avail_in == 0)) break;  // damaged, or cut short
    }
    inflateEnd(&z);
    // Drops what was inflated before the failure.
    if (result != Inflated::ok) out.clear();
    return result;
}

}  // namespace board
