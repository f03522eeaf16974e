// --verify: every record played as --replay plays it, one JSON line each in the order given,
// the same lines however many play at once, and an exit code that says the worst of them.
#include <nlohmann/json.hpp>

#include <map>
#include <sstream>
#include <vector>

#include "one_game.h"
#include "cli_fixture.h"

namespace {

// Runs the command line on variants of one recorded run and checks the exit code, the JSON lines
// and the error text. The fixture writes an unchanged record, one with a single value altered and
// one that is no record; the first test verifies mixes of them with one job and with three. What a
// good line must say is read by recorded() from the record's own text, so the figures are not
// repeated here. The second test checks that wrong options are turned down before anything is
// printed.
const std::string kRecorded = std::string(ZENTRIX_SOURCE_DIR) + "/../tests/replays/first_start.replay";

// What a record says of its run: the end frame, and the last recorded value of a game-state field.
struct Recorded {
    long end = -1;
    std::map<std::string, double> global;
};
Recorded recorded(const std::string& text) {
    Recorded r;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        std::string first, what, name;
        words >> first >> what;
        if (first == "end") r.end = std::stol(what);
        // "60 global CNT_HSPEED -2.0" gives what = "global", name = "CNT_HSPEED" and the value
        // -2.0. A later line for the same name overwrites it, so the map ends with the run's final
        // values; text that is no number is stored as 0.
        if (what == "global" && words >> name) words >> r.global[name];
    }
    return r;
}

std::vector<nlohmann::json> lines_of(const std::string& text) {
    std::vector<nlohmann::json> out;
    std::istringstream in(text);
    // parse throws on a line that is not JSON, even an empty one, so stray output ends the test
    // instead of being skipped.
    for (std::string line; std::getline(in, line);) out.push_back(nlohmann::json::parse(line));
    return out;
}

}  // namespace

class Verify : public Cli {
protected:
    void SetUp() override {
        Cli::SetUp();
        good = (dir / "good.replay").string();
        changed = (dir / "changed.replay").string();
        junk = (dir / "junk.replay").string();
        const std::string text = slurp(kRecorded);
        ASSERT_FALSE(text.empty()) << kRecorded;
        // The temporary stream closes at the end of the statement, so the file is complete before
        // a run reads it.
        std::ofstream(good) << text;
        // One recorded value changed: the replay finds the game elsewhere at that frame.
        const std::string line = "60 global CNT_HSPEED -2.0";
        const size_t at = text.find(line);
        ASSERT_NE(at, std::string::npos);
        std::string edited = text;
        // Only the sign changes, so the file is still a readable record and must end with code 1,
        // not the 2 of junk.
        edited.replace(at, line.size(), "60 global CNT_HSPEED 2.0");
        std::ofstream(changed) << edited;
        std::ofstream(junk) << "not a record\n";
    }
    std::string good, changed, junk;
};

TEST_F(Verify, EachRecordGetsItsLineInOrderAndTheWorstSetsTheExitCode) {
    const std::string missing = (dir / "missing.replay").string();
    struct Case {
        std::vector<std::string> files;
        int code;
    };
    // The highest code wins wherever its file stands: changed, junk, good would give 1, 2 and 0
    // alone, and together give 2.
    const Case cases[] = {
        {{good}, 0},
        {{good, changed}, 1},
        {{changed, junk, good}, 2},
        {{missing, good}, 2},
    };
    for (const Case& c : cases) {
        std::string args;
        for (const std::string& f : c.files) args += " " + f;
        SCOPED_TRACE(args);
        std::string alone;
        for (int jobs : {1, 3}) {
            ASSERT_EQ(run("--verify" + args + " --jobs " + std::to_string(jobs)), c.code) << err;
            const std::string out = slurp(dir / "out");
            // One job has to come first in the loop: its output is what the run with three is held
            // against.
            if (jobs == 1) alone = out;
            EXPECT_EQ(out, alone) << "the same lines at once as one by one";
            const auto lines = lines_of(out);
            ASSERT_EQ(lines.size(), c.files.size());
            for (size_t i = 0; i < lines.size(); ++i) {
                const nlohmann::json& j = lines[i];
                EXPECT_EQ(j["file"], c.files[i]);
                const bool ok = c.files[i] == good;
                EXPECT_EQ(j["ok"], ok);
                if (ok) {
                    // What the record says its run did: its frames, the ship, the round, the score.
                    const Recorded r = recorded(slurp(kRecorded));
                    EXPECT_TRUE(j["reason"].is_null());
                    EXPECT_EQ(j["frames"], r.end);
                    // JSON numbers compare by value, so an integer in the line equals the double
                    // read from the record; at() throws if the record lacks the field.
                    EXPECT_EQ(j["player"], r.global.at("player"));
                    EXPECT_EQ(j["ronda"], r.global.at("ronda"));
                    EXPECT_EQ(j["score"], r.global.at("score"));
                    EXPECT_GT(j["score"].get<double>(), 0);
                } else if (c.files[i] == changed) {
                    EXPECT_EQ(j["frames"], 60) << "it stops at the first difference";
                    EXPECT_NE(j["reason"].get<std::string>().find("frame 60: global.CNT_HSPEED"), std::string::npos)
                        << j["reason"];
                } else {
                    // Null rather than 0 tells a record that could not be played from a run that
                    // scored nothing.
                    EXPECT_TRUE(j["frames"].is_null() && j["score"].is_null());
                    EXPECT_FALSE(j["reason"].get<std::string>().empty());
                }
            }
        }
    }
}

TEST_F(Verify, JobsAreCheckedAndGoOnlyWithVerify) {
    // 0 and 257 lie just outside the range on either side. Each says is only a part of the
    // message, looked for with find.
    const struct {
        std::string args, says;
    } refused[] = {
        {"--verify " + good + " --jobs 0", "--jobs wants a whole number from 1 to 256"},
        {"--verify " + good + " --jobs 257", "--jobs wants"},
        {"--verify " + good + " --jobs two", "--jobs wants"},
        {"--jobs 2", "--jobs goes with --verify"},
        {"--verify " + good + " --seed 3", "give it alone"},
    };
    for (const auto& r : refused) {
        EXPECT_EQ(run(r.args), 2) << r.args;
        EXPECT_NE(err.find(r.says), std::string::npos) << r.args << ": " << err;
        EXPECT_EQ(slurp(dir / "out"), "") << r.args;
    }
}
