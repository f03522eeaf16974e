// A save kept in memory (a record proven): read and written as the data folder's files are, but
// nothing goes to the disk or through the process's one writer, and a file it cannot read is
// dropped where the folder's would be kept aside.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "app/replay.h"
#include "cli_fixture.h"
#include "core/game_object.h"
#include "core/save.h"
#include "core/settings.h"
#include "engine/file_writer.h"
#include "save_helpers.h"
#include "temp_dir.h"

namespace {

// Runs in a fresh working folder, so that a file the save wrongly wrote by its bare name shows.
class SaveInMemory : public ::testing::Test {
protected:
    void SetUp() override {
        was_ = std::filesystem::current_path();
        std::filesystem::current_path(folder_.path);
    }
    void TearDown() override {
        eng::storage::set_background_writes(false);
        std::filesystem::current_path(was_);
    }
    std::vector<std::string> left_on_disk() const {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(folder_.path)) names.push_back(e.path().filename());
        return names;
    }

private:
    TempDir folder_{"zentrix_memory_save_"};
    std::filesystem::path was_;
};

}  // namespace

TEST_F(SaveInMemory, IsReadAndWrittenWithoutTheDiskOrTheWriter) {
    eng::storage::set_background_writes(true);  // as the runners have it: jobs would go to the thread
    Game g;
    keep_save_in_memory(g, {{"data.ini", save_test::whole_save("[005]\nglobal.monedas=77\n[021]\nglobal.shop_vida=2\n")},
                            {"settings.ini", "[settings]\nreduce_flashing=1\n"}});
    script_DATOS_CARGAR(g);
    load_settings(g);
    EXPECT_EQ(g.state.monedas, 77);
    EXPECT_EQ(g.state.shop_vida, 2);
    EXPECT_EQ(g.settings.reduce_flashing, 1);

    g.state.monedas = 90;
    script_DATOS_GUARDAR(g);
    g.settings.reduce_flashing = 0;
    save_settings(g);
    for (int f = 0; f < 120; ++f) save_frame_end(g);  // two seconds: the folder's lock would be looked at
    EXPECT_FALSE(save_pending(g));
    EXPECT_FALSE(save_failing(g));
    auto files = save_in_memory(g);
    EXPECT_NE(files["data.ini"].find("global.monedas=90\n"), std::string::npos) << files["data.ini"];
    EXPECT_EQ(files["data.ini"].find("global.monedas=77"), std::string::npos);
    EXPECT_EQ(files["settings.ini"].find("reduce_flashing=1"), std::string::npos) << files["settings.ini"];

    // The end of a game flushes and waits as ever: nothing is out.
    g.state.monedas = 95;
    script_DATOS_GUARDAR(g);
    save_sync_at_frame_end(g);
    save_flush(g);
    EXPECT_TRUE(save_wait(g));
    EXPECT_NE(save_in_memory(g)["data.ini"].find("global.monedas=95\n"), std::string::npos);

    // A second game reads what the first one wrote.
    Game next;
    keep_save_in_memory(next, save_in_memory(g));
    script_DATOS_CARGAR(next);
    EXPECT_EQ(next.state.monedas, 95);

    for (const char* name : {"data.ini", "settings.ini", "zentrix.lock"}) {
        EXPECT_EQ(eng::storage::write_status(name).finished, 0u) << name << " went through the writer";
        EXPECT_FALSE(eng::storage::write_status(name).waiting) << name;
    }
    EXPECT_TRUE(left_on_disk().empty()) << left_on_disk().front();
}

TEST_F(SaveInMemory, AFileItCannotReadIsDroppedAndTheGameStartsAfresh) {
    struct Case {
        const char* what;
        std::map<std::string, std::string> files;
        double monedas;
        int reduce_flashing;
        const char* gone;  // the file dropped, or null
    } cases[] = {
        {"nothing of the game in data.ini", {{"data.ini", "junk\n"}}, 0, 0, "data.ini"},
        {"a damaged data.ini", {{"data.ini", "[005]\nglobal.monedas=12\n"}}, 12, 0, nullptr},
        {"settings too large", {{"settings.ini", "[settings]\nreduce_flashing=1\n" + std::string(kMaxSettingsBytes, '#')}},
         0, 0, "settings.ini"},
        {"neither there", {}, 0, 0, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Game g;
        keep_save_in_memory(g, c.files);
        testing::internal::CaptureStderr();
        script_DATOS_CARGAR(g);
        load_settings(g);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "nobody keeps it: nothing to tell";
        EXPECT_EQ(g.state.monedas, c.monedas);
        EXPECT_EQ(g.settings.reduce_flashing, c.reduce_flashing);
        const auto now = save_in_memory(g);
        for (const auto& [name, text] : c.files)
            EXPECT_EQ(now.count(name), c.gone && name == c.gone ? 0u : 1u) << name;
        EXPECT_EQ(now.size(), c.files.size() - (c.gone ? 1 : 0));
        // Saving makes the file again, whole.
        script_DATOS_GUARDAR(g);
        save_frame_end(g);
        EXPECT_NE(save_in_memory(g)["data.ini"].find("global.monedas="), std::string::npos);
    }
    EXPECT_TRUE(left_on_disk().empty()) << left_on_disk().front();
}

// A record proven plays its save in memory and needs no temporary folder; --replay keeps its
// folder, as the runners keep theirs.
class ProvenInMemory : public Cli {};

TEST_F(ProvenInMemory, VerifyNeedsNoTemporaryFolder) {
    const std::string record = std::string(ZENTRIX_SOURCE_DIR) + "/../tests/replays/first_start.replay";
    const std::string no_folder = "TMPDIR=" + (dir / "no-such-folder").string() + " ";
    EXPECT_EQ(run("--verify " + record, no_folder), 0) << slurp(dir / "out") << err;
    EXPECT_NE(slurp(dir / "out").find("\"ok\":true"), std::string::npos) << slurp(dir / "out");
    EXPECT_EQ(run("--replay " + record, no_folder), 2);
    EXPECT_NE(err.find("cannot make a temporary data folder"), std::string::npos) << err;
    // Either way the same run.
    const ReplayOutcome folder = play_record(record, ReplayStore::folder);
    const ReplayOutcome memory = play_record(record, ReplayStore::memory);
    EXPECT_EQ(folder.code, 0) << folder.reason;
    EXPECT_EQ(memory.code, 0) << memory.reason;
    EXPECT_EQ(memory.score, folder.score);
    EXPECT_EQ(memory.frames, folder.frames);
}
