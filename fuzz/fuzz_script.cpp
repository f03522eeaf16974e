// The input-script reader on any bytes: it reads or refuses them in one line, never crashes,
// and what it read plays back frame by frame.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/headless/headless.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    plat::ScriptInput script;
    std::string error;
    if (!script.parse(text, &error)) {
        if (error.empty() || error.find('\n') != std::string::npos) __builtin_trap();  // one line, always
        return 0;
    }
    plat::InputFrame in;
    for (long f = 1; f <= 64; ++f) script.poll(f, in);
    return 0;
}
