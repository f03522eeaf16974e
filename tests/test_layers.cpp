// Every include of the game's source points down its layers: the engine and the platforms at the
// bottom, then core/, then the subsystems (level/, enemies/, screens/, ads/), then the wiring
// (game/), then the runners (app/ and the files directly in src/). A file may include its own
// layer and the layers below it, never one above.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The layer of a folder directly under src/; -1 for a folder that is in no layer.
int layer_of_folder(const std::string& folder) {
    static const std::map<std::string, int> layers = {
        {"engine", 0}, {"platform", 0},                                  // the bottom
        {"core", 1},                                                      // the game's base
        {"level", 2},  {"enemies", 2},   {"screens", 2}, {"ads", 2},      // the subsystems
        {"game", 3},                                                      // the wiring
        {"app", 4},                                                       // the runners
    };
    auto it = layers.find(folder);
    return it == layers.end() ? -1 : it->second;
}
constexpr int kTopFiles = 5;  // main.cpp and web_main.cpp, directly in src/

struct Scan {
    std::map<std::string, int> files_per_folder;  // "" for the files directly in src/
    std::vector<std::string> problems;
};

// Reads every .h and .cpp under `src` and lists each quoted include that points up, or that
// names no layer (so that a new folder is placed in the layers before it is used).
Scan scan_includes(const fs::path& src) {
    Scan scan;
    static const std::regex include_line(R"(^\s*#\s*include\s*"([^"]+)\")");
    for (const auto& entry : fs::recursive_directory_iterator(src)) {
        if (!entry.is_regular_file()) continue;
        const std::string ext = entry.path().extension().string();
        if (ext != ".h" && ext != ".cpp") continue;
        const fs::path rel = fs::relative(entry.path(), src);
        const bool top = std::distance(rel.begin(), rel.end()) == 1;
        const std::string folder = top ? "" : rel.begin()->string();
        const int layer = top ? kTopFiles : layer_of_folder(folder);
        scan.files_per_folder[folder] += 1;
        if (layer < 0) {
            scan.problems.push_back(rel.generic_string() + ": src/" + folder + "/ is in no layer");
            continue;
        }
        std::ifstream in(entry.path());
        std::string line;
        int number = 0;
        while (std::getline(in, line)) {
            ++number;
            std::smatch m;
            if (!std::regex_search(line, m, include_line)) continue;
            const std::string target = m[1].str();
            const auto slash = target.find('/');
            const int target_layer = slash == std::string::npos ? -1 : layer_of_folder(target.substr(0, slash));
            const std::string where = rel.generic_string() + ":" + std::to_string(number) + ": \"" + target + "\"";
            if (target_layer < 0)
                scan.problems.push_back(where + " is in no layer");
            else if (target_layer > layer)
                scan.problems.push_back(where + " points up");
        }
    }
    return scan;
}

std::string joined(const std::vector<std::string>& lines) {
    std::string all;
    for (const std::string& l : lines) all += l + "\n";
    return all;
}

// A small source tree of a few files, removed at the end of the test.
class SourceTree {
public:
    SourceTree() {
        root_ = fs::temp_directory_path() /
                ("zentrix_layers_" + std::to_string(::getpid()) + "_" + std::to_string(counter_++));
        fs::remove_all(root_);
        fs::create_directories(root_);
    }
    ~SourceTree() { fs::remove_all(root_); }
    void write(const std::string& path, const std::string& text) {
        const fs::path p = root_ / path;
        fs::create_directories(p.parent_path());
        std::ofstream(p) << text;
    }
    const fs::path& root() const { return root_; }

private:
    static inline int counter_ = 0;
    fs::path root_;
};

}  // namespace

TEST(Layers, EveryIncludeOfTheGamePointsDown) {
    const Scan scan = scan_includes(ZENTRIX_SOURCE_DIR);
    // The scan read the real tree: every layer has files.
    for (const char* folder : {"engine", "platform", "core", "level", "enemies", "screens", "ads", "game", "app", ""})
        EXPECT_GT(scan.files_per_folder.count(folder) ? scan.files_per_folder.at(folder) : 0, 0)
            << "no files found in src/" << folder;
    EXPECT_TRUE(scan.problems.empty()) << joined(scan.problems);
}

TEST(Layers, AnIncludeThatPointsUpIsCaught) {
    struct Case {
        const char* file;
        const char* line;
        bool caught;
    };
    const Case cases[] = {
        // Up: core/ into a subsystem, the wiring or a runner.
        {"core/rooms.cpp", "#include \"level/nivel.h\"", true},
        {"core/frame_services.cpp", "#include \"ads/ads_manager.h\"", true},
        {"core/save.h", "#include \"game/game.h\"", true},
        {"core/game.cpp", "#include \"app/session.h\"", true},
        // Up: a subsystem into the wiring or a runner, from a kind's own folder too.
        {"enemies/boss_a/boss_a.cpp", "#include \"game/game.h\"", true},
        {"screens/menu/menu.cpp", "  #  include \"app/pause.h\"", true},
        {"level/nivel.h", "#include \"game/cargando.h\"", true},
        // Up from the bottom, and from the wiring into a runner.
        {"engine/world.cpp", "#include \"core/game_state.h\"", true},
        {"platform/sdl/sdl_window.cpp", "#include \"screens/buttons.h\"", true},
        {"game/rooms.cpp", "#include \"app/session.h\"", true},
        // An include that names no layer, and a file in a folder that is in no layer.
        {"core/save.cpp", "#include \"save_table.h\"", true},
        {"tools/helper.cpp", "#include \"engine/world.h\"", true},
        // Down or sideways: allowed.
        {"core/game.h", "#include \"engine/world.h\"", false},
        {"core/cargo.cpp", "#include \"platform/platform.h\"", false},
        {"ads/ads_manager.h", "#include \"core/game.h\"", false},
        {"level/nivel.cpp", "#include \"screens/buttons.h\"", false},
        {"game/kinds.cpp", "#include \"enemies/boss_a/boss_a.h\"", false},
        {"app/session.cpp", "#include \"game/game.h\"", false},
        {"web_main.cpp", "#include \"app/pause.h\"", false},
        {"engine/draw.cpp", "#include \"platform/platform.h\"", false},
        // Not an include of the game's own files.
        {"core/save.cpp", "#include <string>", false},
        {"core/save.cpp", "// #include \"level/nivel.h\" once lived here", false},
    };
    for (const Case& c : cases) {
        SourceTree tree;
        tree.write(c.file, "// a file\n" + std::string(c.line) + "\nint x;\n");
        const Scan scan = scan_includes(tree.root());
        EXPECT_EQ(!scan.problems.empty(), c.caught) << c.file << ": " << c.line << "\n" << joined(scan.problems);
        if (c.caught && !scan.problems.empty()) {
            EXPECT_NE(scan.problems[0].find(c.file), std::string::npos) << "names the file: " << scan.problems[0];
        }
    }
}
