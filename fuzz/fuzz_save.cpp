// The save-file reader on any bytes: whatever it reads, every value it gives is a finite
// number, and what it writes back reads back the same.
#include <unistd.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>

#include "core/save.h"
#include "engine/ini_file.h"

namespace {
const std::string& scratch() {
    static const std::string path = "/tmp/zentrix_fuzz_save_" + std::to_string(::getpid()) + ".ini";
    return path;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    {
        std::ofstream out(scratch(), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
    }
    eng::IniFile ini;
    ini.load(scratch());
    // Every entry the game reads.
    eng::IniFile written;
    for (const SaveEntry& e : save_entries()) {
        const auto v = ini.get_number(e.section, e.key);
        if (!v) continue;
        if (!std::isfinite(*v)) __builtin_trap();
        written.set_number(e.section, e.key, *v);
    }
    // The text the game writes reads back to the same numbers.
    std::string error;
    if (!written.empty()) {
        if (!written.save_atomic(scratch(), &error)) return 0;
        eng::IniFile again;
        again.load(scratch());
        if (again.to_text() != written.to_text()) __builtin_trap();
    }
    return 0;
}
