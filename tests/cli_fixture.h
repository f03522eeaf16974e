// Runs the built game as players and scripts do, each test in a fresh folder of its own.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>

#include "temp_dir.h"

namespace fs = std::filesystem;

class Cli : public ::testing::Test {
protected:
    void SetUp() override {
        folder_.emplace("zentrix_cli_");
        dir = folder_->path;
    }
    void TearDown() override { folder_.reset(); }
    // Runs the game; returns its exit code, with stderr in err. `env` goes before the command.
    int run(const std::string& args, const std::string& env = "") {
        const std::string cmd = env + std::string(ZENTRIX_BINARY) + " " + args + " 2>" + (dir / "err").string() +
                                " >" + (dir / "out").string();
        const int rc = std::system(cmd.c_str());
        err = slurp(dir / "err");
        return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    }
    static std::string slurp(const fs::path& p) {
        std::ifstream in(p);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    // Everything under a folder, each file with its contents: a refused run must leave it as it was.
    static std::map<std::string, std::string> snapshot(const fs::path& root) {
        std::map<std::string, std::string> files;
        for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
            const std::string name = fs::relative(it->path(), root).string();
            if (name == "err" || name == "out") continue;
            files[name] = it->is_directory() ? "<folder>" : slurp(it->path());
        }
        return files;
    }
    std::string d() const { return "--data-dir " + dir.string(); }
    fs::path dir;
    std::string err;

private:
    std::optional<TempDir> folder_;
};

