#include "engine/number_text.h"

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <string>

namespace eng {

bool read_double_strtod(std::string_view text, double& out) {
    // strtod also takes leading space, a '+' and "0x" hexadecimal, which from_chars does not:
    // after an optional '-' the text must start with a digit, a point, or inf / nan.
    const std::string_view body = !text.empty() && text.front() == '-' ? text.substr(1) : text;
    if (body.empty()) return false;
    const char c = body.front();
    const bool starts_well = (c >= '0' && c <= '9') || c == '.' || c == 'i' || c == 'I' || c == 'n' || c == 'N';
    if (!starts_well) return false;
    if (body.size() >= 2 && body[0] == '0' && (body[1] == 'x' || body[1] == 'X')) return false;
    const std::string copy(text);  // strtod wants its text closed by a NUL
    char* end = nullptr;
    errno = 0;
    const double v = std::strtod(copy.c_str(), &end);
    if (end != copy.c_str() + copy.size() || errno == ERANGE) return false;
    out = v;
    return true;
}

bool read_double(std::string_view text, double& out) {
#if defined(__cpp_lib_to_chars) && __cpp_lib_to_chars >= 201611L
    double v = 0;
    const char* end = text.data() + text.size();
    const auto [p, ec] = std::from_chars(text.data(), end, v);
    if (ec != std::errc{} || p != end) return false;
    out = v;
    return true;
#else
    return read_double_strtod(text, out);
#endif
}

}  // namespace eng
