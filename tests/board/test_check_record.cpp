// Proving a submitted run: a real ranked run, recorded by the game itself, is accepted with what
// its replay reached, and every way of tampering with it is refused with a reason that says what
// is wrong.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/replay.h"
#include "board/verifier.h"
#include "save_helpers.h"
#include "temp_dir.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr uint64_t kSeed = 7;

std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// A touch that moves the ship a little and then leaves it where it is until it dies.
constexpr const char* kStandStill = "30 down 360 1100\n90 move 300 1100\n150 up\n";

// Plays the game headless into a record: `frames` runner frames of `room` on kSeed with the
// input `script`. The save has upgrades and another ship, so that the loadout is not the new
// player's.
std::string record_run(const char* room, long frames, const char* script = kStandStill) {
    TempDir dir("zentrix_board_run_");
    fs::create_directories(dir.path / "data");
    std::ofstream(dir.path / "data" / "data.ini")
        << save_test::whole_save("[001]\nglobal.player=3\n[022]\nglobal.shop_iman=2\n[023]\nglobal.shop_power=3\n"
                                 "[024]\nglobal.shop_speed=1\n");
    std::ofstream(dir.path / "in.txt") << script;
    const std::string record = (dir.path / "run.replay").string();
    std::vector<std::string> args = {ZENTRIX_BINARY, "--headless", "--room", room, "--seed", std::to_string(kSeed),
                                     "--frames", std::to_string(frames), "--input", (dir.path / "in.txt").string(),
                                     "--record", record, "--data-dir", (dir.path / "data").string()};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    int status = -1;
    if (::posix_spawn(&pid, ZENTRIX_BINARY, nullptr, nullptr, argv.data(), environ) != 0 ||
        ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return "";
    return slurp(record);
}

// The ranked run every test here starts from, made once: 3000 frames, its game over and the
// table showing well before the end.
const std::string& ranked_run() {
    static const std::string text = record_run("room_NIVEL", 3000);
    return text;
}

// The last value a record gives a game-state field.
double last_recorded(const std::string& record, const std::string& field) {
    const std::regex line("\n[0-9]+ global " + field + " ([-0-9.e+]+)\n");
    double value = -1;
    for (std::sregex_iterator it(record.begin(), record.end(), line), end; it != end; ++it)
        value = std::stod((*it)[1]);
    return value;
}

// `text` with the first match of `pattern` replaced (the test fails when nothing matched).
std::string edited(const std::string& text, const std::string& pattern, const std::string& with) {
    const std::string out = std::regex_replace(text, std::regex(pattern), with, std::regex_constants::format_first_only);
    EXPECT_NE(out, text) << pattern;
    return out;
}

// The record with the last score it names changed to `score` (as the record writes numbers).
std::string last_score_made(const std::string& text, const std::string& score) {
    const size_t at = text.rfind(" global score ");
    if (at == std::string::npos) return text;
    const size_t from = at + std::string(" global score ").size();
    return text.substr(0, from) + score + text.substr(text.find('\n', from));
}

// The record without the whole digest of `frame` (its state, global and entities lines).
std::string without_digest(const std::string& text, long frame) {
    const std::string f = std::to_string(frame);
    return edited(text, "\n" + f + " state [^\n]+\n(" + f + " global [^\n]+\n)*" + f + " entities [^\n]+\n", "\n");
}

// The record with its end moved to `frame`, the last digest copied there.
std::string ending_at(const std::string& text, long frame) {
    std::smatch m;
    EXPECT_TRUE(std::regex_search(text, m, std::regex("\n([0-9]+) state [^\n]+\n(?:[0-9]+ global [^\n]+\n)*[0-9]+ entities [^\n]+\nend ")));
    const std::string last = m[1];
    std::string digest;
    std::istringstream lines(m.str().substr(1, m.str().size() - 5));
    for (std::string line; std::getline(lines, line);) digest += std::to_string(frame) + line.substr(last.size()) + "\n";
    return edited(text, "\nend [0-9]+ ", "\n" + digest + "end " + std::to_string(frame) + " ");
}

}  // namespace

class CheckRecord : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(ranked_run().empty()) << "the game made no record";
        ASSERT_NE(ranked_run().find("NIVEL_Completado"), std::string::npos) << "the run never reached its table";
    }
};

TEST_F(CheckRecord, TheUntouchedRunIsAcceptedWithWhatItsReplayReached) {
    const std::string& text = ranked_run();
    const board::Decision d = board::check_record(text, kSeed);
    ASSERT_TRUE(d.accepted) << d.reason;
    EXPECT_EQ(d.reason, "");
    // What the game itself recorded at the end of the run.
    EXPECT_GT(d.score, 0);
    EXPECT_EQ(d.score, last_recorded(text, "score"));
    EXPECT_EQ(d.ronda, last_recorded(text, "ronda"));
    EXPECT_EQ(d.ship, 3);
    EXPECT_EQ(d.ship, int(last_recorded(text, "player")));
    // The loadout of the save it was played from.
    const auto loadout = nlohmann::json::parse(d.loadout, nullptr, false);
    ASSERT_TRUE(loadout.is_object()) << d.loadout;
    EXPECT_EQ(loadout["ship"], 3);
    EXPECT_EQ(loadout["upgrades"], nlohmann::json({{"health", 0}, {"power", 3}, {"speed", 1}, {"magnet", 2}}));
    EXPECT_EQ(loadout["boosts"],
              nlohmann::json({{"clone", 0}, {"shields", 0}, {"double_coins", 0}, {"double_score", 0}}));
}

TEST_F(CheckRecord, FramesAfterTheTableShowsAreAccepted) {
    // The table shows long before the run's 3000 frames; the same run stopped sooner, its table
    // already there, is the same run.
    const std::string table_at = [&] {
        std::smatch m;
        std::regex_search(ranked_run(), m, std::regex("\n([0-9]+) entities [^\n]*NIVEL_Completado:"));
        return m[1].str();
    }();
    ASSERT_FALSE(table_at.empty());
    ASSERT_LT(std::stol(table_at) + 600, 3000) << "the table shows too late to tell";
    const board::Decision whole = board::check_record(ranked_run(), kSeed);
    const std::string shorter = record_run("room_NIVEL", std::stol(table_at) + 60);
    const board::Decision d = board::check_record(shorter, kSeed);
    ASSERT_TRUE(d.accepted) << d.reason;
    EXPECT_EQ(d.score, whole.score);
    EXPECT_EQ(d.ronda, whole.ronda);
}

TEST_F(CheckRecord, ATamperedRunIsRefusedForWhatWasChanged) {
    const std::string& text = ranked_run();
    const std::string version = board::game_version();
    struct Case {
        const char* what;
        std::string record;
        uint64_t seed;
        std::string says;  // a pattern of the reason
    } cases[] = {
        {"the first score edited", edited(text, "\n([0-9]+) global score [0-9.]+\n", "\n$1 global score 99999.0\n"),
         kSeed, "^replay differs at frame 60: global\\.score is [0-9.]+, recorded 99999\\.0$"},
        {"the final score edited", last_score_made(text, "99999.0"), kSeed,
         "^replay differs at frame [0-9]+: global\\.score is [1-9][0-9.]+, recorded 99999\\.0$"},
        {"a move six frames later", edited(text, "\n90 move 300 1100\n", "\n96 move 300 1100\n"), kSeed,
         "^replay differs at frame [0-9]+: "},
        {"a touch elsewhere", edited(text, "\n90 move 300 1100\n", "\n90 move 310 1100\n"), kSeed,
         "^replay differs at frame [0-9]+: "},
        {"another ticket's seed", text, kSeed + 1, "played on seed 7, its ticket's is 8"},
        {"the seed line changed to the ticket's", edited(text, "\nseed 7\n", "\nseed 8\n"), kSeed + 1,
         "^replay differs at frame [0-9]+: "},
        {"the text cut short", text.substr(0, text.find('\n', text.size() / 2) + 1), kSeed,
         "^the record is cut short: no end line$"},
        {"a digest taken out", without_digest(text, 1200), kSeed, "no digest at frame 1200 "},
        {"another version", edited(text, "\ngame [^\n]+\n", "\ngame 0.0.1-old\n"), kSeed,
         "played on version 0\\.0\\.1-old, this server plays " + std::regex_replace(version, std::regex("[.+]"), "\\$&")},
        {"no version", edited(text, "\ngame [^\n]+\n", "\n"), kSeed, "names no game version"},
        {"begun on the menu", edited(text, "\nroom room_NIVEL\n", "\nroom room_MENU\n"), kSeed,
         "starts in room_MENU, not in the level"},
        {"a recorded screen not the level", edited(text, "\n600 state ([0-9a-f]+) room_NIVEL ", "\n600 state $1 room_MENU "),
         kSeed, "in room_MENU at frame 600, not in the level"},
        {"longer than six hours", ending_at(text, board::kMostRunFrames + 60), kSeed,
         "lasts 1296060 frames, longer than six hours"},
        // The reason quotes the line; it is kept and sent as text, so the bytes are not.
        {"bytes that are no text", edited(text, "\n90 move 300 1100\n", "\n90 \xff\xfe\x01\x7f 300 1100\n"), kSeed,
         "^the record line [0-9]+: unknown event .[?][?]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NE(c.record, "");
        const board::Decision d = board::check_record(c.record, c.seed);
        EXPECT_FALSE(d.accepted);
        EXPECT_TRUE(std::regex_search(d.reason, std::regex(c.says))) << d.reason;
        EXPECT_EQ(d.reason.find('\n'), std::string::npos) << d.reason;
        for (unsigned char ch : d.reason) EXPECT_TRUE(ch >= 0x20 && ch < 0x7f) << "byte " << int(ch) << " in " << d.reason;
    }
}

TEST_F(CheckRecord, AWholeRunThatIsNoRankedRunIsRefused) {
    struct Case {
        const char* what;
        std::string record;
        const char* says;
    } cases[] = {
        // Every digest matches, but the ship is still flying when the record stops.
        {"stopped before its game over", record_run("room_NIVEL", 1200),
         "^the run stops at frame 1200 before its game over"},
        {"played on the menu", record_run("room_MENU", 300), "starts in room_MENU, not in the level"},
        // Back to the menu and Play again between two digests: every digest is in the level,
        // and the run that reaches its table is a fresh one.
        {"a new run begun halfway", record_run("room_NIVEL", 3600, "200 key M\n210 down 360 260\n214 up\n"),
         "^the run leaves the level at frame 200 for room_MENU$"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NE(c.record, "");
        ReplayRecord r;
        ASSERT_TRUE(read_replay_text(c.record, "r", r, nullptr)) << "a clean record";
        const board::Decision d = board::check_record(c.record, kSeed);
        EXPECT_FALSE(d.accepted);
        EXPECT_TRUE(std::regex_search(d.reason, std::regex(c.says))) << d.reason;
    }
}
