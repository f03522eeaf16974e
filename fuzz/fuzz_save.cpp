// The save-file reader on any bytes: whatever it reads, every value it gives is a finite
// number, and what it writes back reads back the same.
//
// The bytes reach the reader through a file, as the game's save does, but one with no name: it
// is made in the temporary folder and unlinked at once, and read by its descriptor's path, so a
// run that ends in any way (a crash, a kill) leaves nothing behind.
#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "core/save.h"
#include "engine/ini_file.h"

namespace {

int scratch_fd() {
    static const int fd = [] {
        std::error_code ec;
        std::string name = (std::filesystem::temp_directory_path(ec) / "zentrix_fuzz_save_XXXXXX").string();
        const int made = ::mkstemp(name.data());
        if (made < 0) std::abort();
        ::unlink(name.c_str());
        return made;
    }();
    return fd;
}

// The scratch file holding exactly `bytes`; its path for the reader.
std::string scratch_with(std::string_view bytes) {
    const int fd = scratch_fd();
    if (::ftruncate(fd, 0) != 0) std::abort();
    for (size_t at = 0; at < bytes.size();) {
        const ssize_t n = ::pwrite(fd, bytes.data() + at, bytes.size() - at, off_t(at));
        if (n <= 0) std::abort();
        at += size_t(n);
    }
    return "/proc/self/fd/" + std::to_string(fd);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    eng::IniFile ini;
    if (ini.load(scratch_with(std::string_view(reinterpret_cast<const char*>(data), size))) !=
        eng::storage::ReadStatus::Read)
        __builtin_trap();  // the scratch file is always there to read
    // Every entry the game reads.
    eng::IniFile written;
    for (const SaveEntry& e : save_entries()) {
        const auto v = ini.get_number(e.section, e.key);
        if (!v) continue;
        if (!std::isfinite(*v)) __builtin_trap();
        written.set_number(e.section, e.key, *v);
    }
    // The text the game writes (save_atomic writes to_text()) reads back to the same numbers.
    if (!written.empty()) {
        eng::IniFile again;
        if (again.load(scratch_with(written.to_text())) != eng::storage::ReadStatus::Read) __builtin_trap();
        if (again.to_text() != written.to_text()) __builtin_trap();
    }
    return 0;
}
