// A fresh folder under the machine's temporary folder, removed with everything in it at the end
// of the test.
#pragma once
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <system_error>

struct TempDir {
    std::filesystem::path path;
    explicit TempDir(const std::string& prefix = "zentrix_test_") {
        std::string t = (std::filesystem::temp_directory_path() / (prefix + "XXXXXX")).string();
        path = mkdtemp(t.data());
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
};
