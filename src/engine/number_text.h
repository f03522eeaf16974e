// Reading a decimal number out of text the same way on every toolchain. Some standard
// libraries (the browser build's among them) have no std::from_chars for doubles; read_double
// gives its rules everywhere: no leading space or '+', no hexadecimal, the whole text used.
#pragma once
#include <string_view>

namespace eng {

// The double that the whole of `text` spells (digits, a point, an exponent; "inf" and "nan"
// too), as std::from_chars reads it. False, leaving `out` alone, for anything else or for a
// number too large or too small for a double.
bool read_double(std::string_view text, double& out);

// The same rules through the C library's strtod, for toolchains without from_chars for
// doubles; read_double uses it there. Open for the tests, which hold the two to one another.
bool read_double_strtod(std::string_view text, double& out);

}  // namespace eng
