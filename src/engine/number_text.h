// Reading a decimal number out of text the same way on every toolchain. Some standard
// libraries (the browser build's among them) have no std::from_chars for doubles; read_double
// gives its rules everywhere: no leading space or '+', no hexadecimal, the whole text used.
#pragma once
#include <string>
#include <string_view>

namespace eng {

// The double that the whole of `text` spells (digits, a point, an exponent; "inf" and "nan"
// too), as std::from_chars reads it. False, leaving `out` alone, for anything else or for a
// number too large or too small for a double.
bool read_double(std::string_view text, double& out);

// The same rules through the C library's strtod, for toolchains without from_chars for
// doubles; read_double uses it there. Open for the tests, which hold the two to one another.
bool read_double_strtod(std::string_view text, double& out);

// The fewest digits that read back to the same double. Plain decimals for everyday magnitudes
// (2000000, 0.1, 0.0000001), an exponent for the very large and very small (1e+21, 1e-08),
// where plain digits would run to hundreds of characters; "inf", "-inf", "nan" for those.
std::string write_double(double value);

// The same through the C library's snprintf and strtod, for toolchains without to_chars for
// doubles; write_double uses it there. Open for the tests.
std::string write_double_snprintf(double value);

}  // namespace eng
