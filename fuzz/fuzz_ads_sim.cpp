// The advertising stand-in's settings reader on any text: a setting or a one-line refusal that
// leaves the settings as they were.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/ads_sim.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    plat::AdsSimConfig config, before;
    std::string error;
    if (!plat::parse_ads_sim(text, config, &error)) {
        if (error.empty() || error.find('\n') != std::string::npos) __builtin_trap();
        if (config.init_s != before.init_s || config.load_s != before.load_s) __builtin_trap();
    }
    return 0;
}
