// A fresh folder under the machine's temporary folder, removed with everything in it at the end
// of the test. Its name is the prefix and six letters of its own, whatever the test is called
// (a parameterised test's name holds a '/', which would make a folder inside a folder).
#pragma once
#include <stdlib.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>

struct TempDir {
    std::filesystem::path path;
    explicit TempDir(const std::string& prefix = "zentrix_test_") {
        std::string t = (std::filesystem::temp_directory_path() / (prefix + "XXXXXX")).string();
        if (mkdtemp(t.data()) == nullptr) throw std::runtime_error("cannot make a temporary folder " + t);
        path = t;
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
};
