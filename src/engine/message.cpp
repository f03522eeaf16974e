/*
 * Makes any text fit for one line of stderr: a single pass escapes control characters and can stop
 * after a given number of characters, and the functions built on it add quotes, a byte limit or
 * the prefix.
 */
#include "engine/message.h"

#include <cstdio>

namespace eng {

namespace {
// In UTF-8 the bytes after a character's first have the form 10xxxxxx.
bool continues_a_character(unsigned char c) { return (c & 0xC0) == 0x80; }

// Control characters as escapes; past `shown` characters (not bytes: a character of several
// bytes is never split), "..." instead of the rest.
std::string escaped(const std::string& text, size_t shown) {
    std::string out;
    size_t characters = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        // Counts only at a character's first byte, and before escaping. With `shown` at 2, "ab"
        // stays whole and "abc" gives "ab...".
        if (!continues_a_character(c) && characters++ == shown) {
            out += "...";
            break;
        }
        if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c < 0x20 || c == 0x7f) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02x", c);
            out += hex;
        } else {
            out += char(c);
        }
    }
    return out;
}
}  // namespace

std::string quoted(const std::string& text, size_t shown) { return "'" + escaped(text, shown) + "'"; }

std::string one_line(const std::string& text) {
    std::string line = escaped(text, std::string::npos);
    if (line.size() <= kMessageMax) return line;
    // Leaves room for the dots, so the cut falls at byte 187, or earlier where that would split a
    // character.
    size_t end = kMessageMax - 3;
    while (end > 0 && continues_a_character(static_cast<unsigned char>(line[end]))) --end;
    return line.substr(0, end) + "...";
}

void report(const std::string& message) { std::fprintf(stderr, "zentrix: %s\n", one_line(message).c_str()); }

void report_whole(const std::string& message) {
    std::fprintf(stderr, "zentrix: %s\n", escaped(message, std::string::npos).c_str());
}

}  // namespace eng
