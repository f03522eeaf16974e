// Request bodies sent compressed (Content-Encoding: gzip): a run's record is about a kilobyte a
// second of play and shrinks to a third, so a long run still fits the bound on a body.
#pragma once
#include <cstddef>
#include <string>

namespace board {

enum class Inflated { ok, damaged, too_large };

// Inflates one gzip stream whole into `out`; too_large as soon as it would pass `most` bytes
// (a small body may inflate to gigabytes), damaged for anything that is not one whole stream.
Inflated gunzip(const std::string& in, size_t most, std::string& out);

}  // namespace board
