// Messages for the player on stderr: one line each, whatever text they quote.
#pragma once
#include <cstddef>
#include <string>

namespace eng {

// The longest message line, and the most of a quoted path it shows.
inline constexpr size_t kMessageMax = 190;
inline constexpr size_t kPathShown = 120;

// A value quoted for a message: in single quotes, control characters written as escapes (\n,
// \x01), cut short with "..." past `shown` characters.
std::string quoted(const std::string& text, size_t shown = 40);
// The message on one line: control characters escaped, cut short with "..." past kMessageMax.
std::string one_line(const std::string& text);
// Prints "zentrix: " and the message on one line to stderr.
void report(const std::string& message);
// As report, but never cut short: for a message whose whole text the player needs, such as the
// save's, which name the files they are about with their whole paths.
void report_whole(const std::string& message);

}  // namespace eng
