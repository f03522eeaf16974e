// The replay reader on any bytes: it reads or refuses them in one line, never crashes, never
// holds more than its bound (a small one here, so that inputs of some 100 KB reach it), and what it
// read holds together: digests up to the end, every name once, save files that encode back.
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>

#include "app/replay.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    // Any bytes, as a save file, come back from a record as they were (the first few KB: the
    // rest of a long input is the reader's).
    const std::string start = text.substr(0, 4096);
    std::string back;
    if (!decode_saved_file(encode_saved_file(start), back) || back != start) __builtin_trap();

    // The recorded sessions fit whole; a few hundred KB of short lines pass the bound.
    const ReplayLimits limits{512u << 10, 256u << 10};
    ReplayRecord r;
    std::string error;
    if (!read_replay_text(text, "fuzz", r, &error, limits)) {
        if (error.empty() || error.find('\n') != std::string::npos) __builtin_trap();  // one line, always
        return 0;
    }
    if (r.end < 0 || r.end > plat::kMaxFrame) __builtin_trap();
    const std::set<std::string> names(r.names.begin(), r.names.end());
    if (names.size() != r.names.size()) __builtin_trap();  // each name held once
    for (const auto& [frame, d] : r.digests) {
        if (frame < 1 || frame > r.end || !d.has_entities || d.room >= r.names.size()) __builtin_trap();
        for (const auto& [kind, digest] : d.entities)
            if (kind >= r.names.size()) __builtin_trap();
        for (const auto& [field, value] : d.global_changes)
            if (field >= r.names.size() || value.empty()) __builtin_trap();
    }
    for (const auto& [name, bytes] : r.setup.files)
        if (!decode_saved_file(encode_saved_file(bytes), back) || back != bytes) __builtin_trap();
    plat::InputFrame in;
    for (long f = 1; f <= 64; ++f) r.script.poll(f, in);
    return 0;
}
