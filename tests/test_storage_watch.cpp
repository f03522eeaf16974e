// A machine that keeps the save folder somewhere of its own (the browser's storage) is told
// of every file that changed, and only once the change is in place.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <unistd.h>

#include "engine/storage.h"

namespace fs = std::filesystem;
using eng::storage::Op;

namespace {

// Drives eng::storage on real files in a temporary folder and collects in told each path the
// change callback receives, so a test can check which paths were told, in what order and how
// often. The callback also answers: true lets the write or move succeed, false makes it fail with
// a reason that contains "refused". Callback and fault hook belong to eng::storage, not to the
// fixture, so TearDown takes both away; a test that needs another answer installs its own callback
// over the one from SetUp.
class StorageWatch : public ::testing::Test {
protected:
    fs::path dir = fs::temp_directory_path() / ("zentrix_watch_" + std::to_string(::getpid()));
    std::vector<std::string> told;
    void SetUp() override {
        // Nothing makes the folder again here, so the first write of a test also depends on
        // write_file_atomic creating the missing parent.
        fs::remove_all(dir);
        eng::storage::set_on_change([this](const std::string& p) {
            told.push_back(p);
            return true;
        });
    }
    void TearDown() override {
        // The callback holds this: left installed, a write after the fixture is gone would push
        // into a destroyed vector.
        eng::storage::set_on_change({});
        eng::storage::set_fault({});
        fs::remove_all(dir);
    }
    std::string at(const char* name) const { return (dir / name).string(); }
};

TEST_F(StorageWatch, ToldOfEachWriteAndMoveOnceTheyAreInPlace) {
    const std::string file = at("data.ini");
    std::vector<bool> in_place;
    eng::storage::set_on_change([&](const std::string& p) {
        told.push_back(p);
        in_place.push_back(fs::exists(p));
        return true;
    });
    ASSERT_TRUE(eng::storage::write_file_atomic(file, "a=1\n", false, nullptr));
    ASSERT_TRUE(eng::storage::write_file_atomic(file, "a=2\n", true, nullptr));
    EXPECT_EQ(told, (std::vector<std::string>{file, file}));
    EXPECT_EQ(in_place, (std::vector<bool>{true, true}));

    told.clear();
    in_place.clear();
    // One move gives two calls, so a path that is told may be one that has just gone: exists() is
    // false for the second.
    ASSERT_TRUE(eng::storage::move_aside(file, at("data.ini.unreadable"), nullptr));
    EXPECT_EQ(told, (std::vector<std::string>{at("data.ini.unreadable"), file})) << "the new name kept first";
    EXPECT_EQ(in_place, (std::vector<bool>{true, false})) << "the old name is gone when told";
}

// A storage that cannot keep the new name (full) must not lose the old one: the file goes back
// where it was, and the watcher is not told the old name went.
TEST_F(StorageWatch, AMoveTheWatcherCannotKeepPutsTheFileBack) {
    const std::string file = at("data.ini");
    ASSERT_TRUE(eng::storage::write_file_atomic(file, "a=1\n", false, nullptr));
    told.clear();
    eng::storage::set_on_change([&](const std::string& p) {
        told.push_back(p);
        return p != at("data.ini.unreadable");
    });
    std::string why;
    EXPECT_FALSE(eng::storage::move_aside(file, at("data.ini.unreadable"), &why));
    EXPECT_NE(why.find("refused"), std::string::npos) << why;
    EXPECT_EQ(told, (std::vector<std::string>{at("data.ini.unreadable")}));
    std::ifstream in(file);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "a=1\n") << "back where it was";
    EXPECT_FALSE(fs::exists(at("data.ini.unreadable")));
}

TEST_F(StorageWatch, NotToldOfWhatFailed) {
    const std::string file = at("data.ini");
    ASSERT_TRUE(eng::storage::write_file_atomic(file, "a=1\n", false, nullptr));
    told.clear();
    for (Op op : {Op::Create, Op::Write, Op::Sync, Op::Close, Op::Rename}) {
        // The hook returns the errno a step fails with, or 0 to let it run. The write is durable,
        // as a Sync fault could not fail a write that never syncs.
        eng::storage::set_fault([op](Op o, const std::string&) { return o == op ? ENOSPC : 0; });
        EXPECT_FALSE(eng::storage::write_file_atomic(file, "a=2\n", true, nullptr)) << int(op);
    }
    eng::storage::set_fault([](Op o, const std::string&) { return o == Op::Rename ? EACCES : 0; });
    EXPECT_FALSE(eng::storage::move_aside(file, at("aside"), nullptr));
    eng::storage::set_fault({});
    EXPECT_TRUE(told.empty()) << told.front();
    EXPECT_FALSE(fs::exists(at("aside")));
}

TEST_F(StorageWatch, ACopyTheWatcherCannotKeepFailsTheWrite) {
    const std::string file = at("data.ini");
    for (bool durable : {false, true}) {
        // Captured by reference, so setting it to true further down changes the answer of the
        // callback already installed.
        bool keeps = false;
        told.clear();
        eng::storage::set_on_change([&](const std::string& p) {
            told.push_back(p);
            return keeps;
        });
        std::string why;
        EXPECT_FALSE(eng::storage::write_file_atomic(file, "a=1\n", durable, &why)) << durable;
        EXPECT_NE(why.find("refused"), std::string::npos) << why;
        EXPECT_EQ(told, std::vector<std::string>{file}) << "asked once, as the file was in place";
        keeps = true;
        why.clear();
        EXPECT_TRUE(eng::storage::write_file_atomic(file, "a=2\n", durable, &why)) << why;
    }
}

// A replaced file is let go of after the write returns, on a thread of its own: every one of
// them must be closed in the end, or a long game would run out of files and of disk.
TEST_F(StorageWatch, EveryReplacedFileIsLetGoOf) {
    const std::string file = at("data.ini");
    auto held_here = [&] {
        std::vector<std::string> held;
        // A replaced file has lost its name, but its link here still begins with the old path,
        // with " (deleted)" after it, so comparing the start finds it.
        for (const auto& e : fs::directory_iterator("/proc/self/fd")) {
            std::error_code ec;
            const std::string to = fs::read_symlink(e.path(), ec).string();
            if (!ec && to.starts_with(dir.string())) held.push_back(to);
        }
        return held;
    };
    std::string text(64 * 1024, 'x');
    for (int i = 0; i < 200; ++i) {
        // The last round, i = 199, puts 'a' + 17 = 'r' first, so the final comparison tells its
        // text from that of the round before.
        text[0] = char('a' + i % 26);
        ASSERT_TRUE(eng::storage::write_file_atomic(file, text, i % 50 == 0, nullptr)) << i;
    }
    // Without this wait, files the other thread has yet to close would count as held and the
    // result would hang on timing.
    eng::storage::wait_for_replaced_files();
    EXPECT_EQ(held_here(), std::vector<std::string>{});
    std::ifstream in(file, std::ios::binary);
    const std::string now((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(now, text);
}

TEST_F(StorageWatch, AnEmptyWatcherIsNoWatcher) {
    // This takes away the recorder from SetUp; the write must then succeed, so having no watcher
    // counts as consent, not as refusal.
    eng::storage::set_on_change({});
    EXPECT_TRUE(eng::storage::write_file_atomic(at("data.ini"), "a=1\n", false, nullptr));
    EXPECT_TRUE(told.empty());
}

}  // namespace
