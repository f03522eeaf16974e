#include "core/settings.h"

#include <exception>
#include <filesystem>

#include "core/save.h"
#include "engine/ini_file.h"

Settings settings;

namespace {
constexpr const char* kSection = "settings";
constexpr const char* kReduceFlashing = "reduce_flashing";
bool g_failure_reported = false;
}  // namespace

std::string settings_path() {
    if (save_path().empty()) return {};
    return std::filesystem::path(save_path()).replace_filename("settings.ini").string();
}

void load_settings() {
    settings = Settings{};
    const std::string path = settings_path();
    if (path.empty()) return;
    try {
        eng::IniFile file;
        const auto ours = [](std::string_view section, std::string_view key) {
            return section == kSection && key == kReduceFlashing;
        };
        if (file.load(path, ours) != eng::storage::ReadStatus::Read) return;
        settings.reduce_flashing = file.get_number(kSection, kReduceFlashing) == 1.0 ? 1 : 0;
    } catch (const std::exception&) {
        // Out of memory while reading: the settings stay off.
    }
}

void save_settings() {
    save_ini_file(
        []() -> const eng::IniFile& {
            static eng::IniFile store;
            store.set_number(kSection, kReduceFlashing, settings.reduce_flashing);
            return store;
        },
        settings_path(), g_failure_reported);
}
