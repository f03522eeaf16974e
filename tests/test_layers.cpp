// Every include of the game's source points down its layers, the same layers the build makes
// one library each of (cmake/layers.cmake), each seeing only the headers of the layers it
// builds on. From the bottom: the machine's interfaces (platform/platform.h, ads.h, files.h),
// the engine, then on the engine the machines' implementations (the rest of platform/) on one
// side and the game on the other: core/, level/, enemies/ (the enemies build on the level),
// ads/ (on the level), screens/ (on the level and the enemies), the wiring (game/), and the
// runners (app/, then the files directly in src/), which alone see both the game and the
// machines. A file may include its own layer and the layers below it, never one above or
// beside it.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Each layer and the layers it builds on directly; it sees those and all they see.
const std::map<std::string, std::vector<std::string>>& layers() {
    static const std::map<std::string, std::vector<std::string>> table = {
        {"platform", {}},                     // the interfaces the machines implement
        {"engine", {"platform"}},             // the 2D runtime
        {"machines", {"engine"}},             // the rest of platform/: window, headless, browser
        {"core", {"engine"}},                 // the game's base
        {"level", {"core"}},                  // the subsystems
        {"enemies", {"level"}},
        {"ads", {"level"}},
        {"screens", {"enemies"}},
        {"game", {"screens", "ads"}},         // the wiring
        {"app", {"game", "machines"}},        // the runners
        {"", {"app"}},                        // main.cpp and web_main.cpp, directly in src/
    };
    return table;
}

// Whether layer `from` may include a header of layer `to`.
bool sees(const std::string& from, const std::string& to) {
    if (from == to) return true;
    for (const std::string& below : layers().at(from))
        if (sees(below, to)) return true;
    return false;
}

// The headers of platform/ that are the machine's interfaces; the rest of it is the machines'.
bool is_platform_interface(const std::string& path) {
    return path == "platform/platform.h" || path == "platform/ads.h" || path == "platform/files.h";
}

// The layer of a path under src/ ("core/save.h", "main.cpp"); false for one in no layer.
bool layer_of(const std::string& path, std::string& layer) {
    const auto slash = path.find('/');
    if (slash == std::string::npos) {
        layer = "";
        return true;
    }
    layer = path.substr(0, slash);
    if (layer == "machines") return false;  // a name of a layer, not of a folder
    if (layer == "platform" && !is_platform_interface(path)) layer = "machines";
    return layers().count(layer) > 0;
}

struct Scan {
    std::map<std::string, int> files_per_layer;  // "" for the files directly in src/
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
        std::string layer;
        const bool placed = layer_of(rel.generic_string(), layer);
        const std::string folder = std::distance(rel.begin(), rel.end()) == 1 ? "" : rel.begin()->string();
        scan.files_per_layer[placed ? layer : folder] += 1;
        if (!placed) {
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
            std::string target_layer;
            const bool target_placed = target.find('/') != std::string::npos && layer_of(target, target_layer);
            const std::string where = rel.generic_string() + ":" + std::to_string(number) + ": \"" + target + "\"";
            if (!target_placed)
                scan.problems.push_back(where + " is in no layer");
            else if (!sees(layer, target_layer))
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
    for (const auto& [layer, below] : layers())
        EXPECT_GT(scan.files_per_layer.count(layer) ? scan.files_per_layer.at(layer) : 0, 0)
            << "no files found in the layer " << (layer.empty() ? "of src/ itself" : layer);
    EXPECT_TRUE(scan.problems.empty()) << joined(scan.problems);
}

// The build makes the same layers on the same ones below them (cmake/layers.cmake): the build
// is what stops an include that points up, this test what says where each layer stands.
TEST(Layers, TheBuildMakesTheSameLayers) {
    std::ifstream in(fs::path(ZENTRIX_SOURCE_DIR) / ".." / "cmake" / "layers.cmake");
    ASSERT_TRUE(in) << "cmake/layers.cmake";
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    static const std::regex call(R"(\n[ \t]*zentrix_layer\(zentrix_(\w+)\s+\w+([^)]*)\))");
    std::map<std::string, std::vector<std::string>> built;
    for (std::sregex_iterator it(text.begin(), text.end(), call), end; it != end; ++it) {
        std::string layer = (*it)[1].str();
        if (layer == "platform_api") layer = "platform";
        std::istringstream words((*it)[2].str());
        std::vector<std::string> on;
        bool after_on = false;
        for (std::string w; words >> w;) {
            if (w == "ON" || w == "ROOT" || w == "SOURCES") {
                after_on = w == "ON";
            } else if (after_on) {
                ASSERT_EQ(w.rfind("zentrix_", 0), 0u) << layer << " builds on " << w;
                on.push_back(w == "zentrix_platform_api" ? "platform" : w.substr(8));
            }
        }
        std::sort(on.begin(), on.end());
        EXPECT_TRUE(!built.count(layer) || built[layer] == on) << layer << " is made twice, on different layers";
        built[layer] = on;
    }
    std::map<std::string, std::vector<std::string>> expected = layers();
    expected.erase("");  // the files directly in src/ are the executables' own
    for (auto& [layer, below] : expected) std::sort(below.begin(), below.end());
    EXPECT_EQ(built, expected);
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
        {"platform/sdl/sdl_window.cpp", "#include \"core/buttons.h\"", true},
        {"platform/ads.h", "#include \"engine/world.h\"", true},
        // Beside: the game and the machines' implementations see nothing of each other, the
        // level nothing of the enemies or the screens, the enemies nothing of the screens, the
        // advertising nothing of the enemies or the screens, and the screens nothing of the
        // advertising.
        {"core/settings.h", "#include \"platform/ads_sim.h\"", true},
        {"engine/storage.cpp", "#include \"platform/headless/headless.h\"", true},
        {"platform/headless/headless.cpp", "#include \"core/save.h\"", true},
        {"level/nivel.cpp", "#include \"enemies/enemigo_a/enemigo_a.h\"", true},
        {"level/nivel_completado.cpp", "#include \"screens/shop/shop.h\"", true},
        {"enemies/boss_a/boss_a.cpp", "#include \"screens/menu/menu.h\"", true},
        {"ads/ads_manager.cpp", "#include \"enemies/boss_a/boss_a.h\"", true},
        {"screens/menu/menu.cpp", "#include \"ads/ads_manager.h\"", true},
        {"game/rooms.cpp", "#include \"app/session.h\"", true},
        // An include that names no layer, and a file in a folder that is in no layer.
        {"core/save.cpp", "#include \"save_table.h\"", true},
        {"tools/helper.cpp", "#include \"engine/world.h\"", true},
        // Down or sideways: allowed.
        {"core/game.h", "#include \"engine/world.h\"", false},
        {"core/cargo.cpp", "#include \"platform/platform.h\"", false},
        {"ads/ads_manager.h", "#include \"core/game.h\"", false},
        {"level/nivel.cpp", "#include \"core/buttons.h\"", false},
        {"enemies/enemy_common.cpp", "#include \"level/hits.h\"", false},
        {"ads/ads_manager.cpp", "#include \"level/player.h\"", false},
        {"screens/select/select_enemigos.cpp", "#include \"enemies/enemigo_a/enemigo_a.h\"", false},
        {"ads/ads_manager.h", "#include \"platform/ads.h\"", false},
        {"platform/sdl/sdl_renderer.cpp", "#include \"engine/message.h\"", false},
        {"platform/ads_sim.h", "#include \"platform/ads.h\"", false},
        {"app/window_game.h", "#include \"platform/sdl/sdl_window.h\"", false},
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
