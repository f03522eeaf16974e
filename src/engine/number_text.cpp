#include "engine/number_text.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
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

std::string write_double_snprintf(double value) {
    if (std::isnan(value)) return std::signbit(value) ? "-nan" : "nan";
    if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
    // The fewest significant digits that read back to the same double.
    char buf[64];
    int precision = 1;
    for (; precision <= 17; ++precision) {
        std::snprintf(buf, sizeof buf, "%.*e", precision - 1, value);
        if (std::strtod(buf, nullptr) == value) break;
    }
    // buf is "[-]d.ddde[+-]xx": take its digits and exponent apart.
    std::string_view sci(buf);
    const bool negative = sci.front() == '-';
    if (negative) sci.remove_prefix(1);
    const size_t e = sci.find('e');
    std::string digits;
    for (char c : sci.substr(0, e))
        if (c != '.') digits += c;
    const int exponent = std::atoi(std::string(sci.substr(e + 1)).c_str());
    while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
    if (digits == "0") return negative ? "-0" : "0";

    auto fixed = [&]() {
        std::string out;
        const int whole = exponent + 1;  // digits before the point
        if (whole <= 0) {
            out = "0." + std::string(size_t(-whole), '0') + digits;
        } else if (size_t(whole) >= digits.size()) {
            // A whole number: all its digits, exactly (past 2^53 they are not just zeros).
            char whole_digits[400];
            std::snprintf(whole_digits, sizeof whole_digits, "%.0f", std::fabs(value));
            out = whole_digits;
        } else {
            out = digits.substr(0, size_t(whole)) + "." + digits.substr(size_t(whole));
        }
        return out;
    };
    auto scientific = [&]() {
        std::string out = digits.substr(0, 1);
        if (digits.size() > 1) out += "." + digits.substr(1);
        char exp[16];
        std::snprintf(exp, sizeof exp, "e%c%02d", exponent < 0 ? '-' : '+', exponent < 0 ? -exponent : exponent);
        return out + exp;
    };
    std::string out;
    if (exponent >= -7 && exponent < 21) {
        out = fixed();
    } else {
        // The shorter of the two, plain digits when they tie.
        const std::string f = fixed(), s = scientific();
        out = s.size() < f.size() ? s : f;
    }
    return negative ? "-" + out : out;
}

std::string write_double(double value) {
#if !(defined(__cpp_lib_to_chars) && __cpp_lib_to_chars >= 201611L)
    return write_double_snprintf(value);
#else
    {
        char buf[64];
        const auto sci = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
        std::string_view digits(buf, static_cast<std::size_t>(sci.ptr - buf));
        int exponent = 0;
        bool plain = false;
        if (const auto e = digits.find('e'); e != std::string_view::npos) {
            std::size_t at = e + 1;
            if (digits[at] == '+') ++at;
            std::from_chars(digits.data() + at, digits.data() + digits.size(), exponent);
            plain = exponent >= -7 && exponent < 21;
        }
        const auto r = plain ? std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed)
                             : std::to_chars(buf, buf + sizeof buf, value);
        return std::string(buf, r.ptr);
    }
#endif
}

}  // namespace eng
