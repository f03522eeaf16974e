// The game state record, the INI store and the data.ini save built on it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <bit>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include "one_game.h"
#include "core/game_state.h"
#include "core/save.h"
#include "engine/ini_file.h"
#include "save_helpers.h"

namespace fs = std::filesystem;
using save_test::StderrCapture;

namespace {

// A fresh folder under the system temp folder, removed with everything in it.
class TempDir {
public:
    // mkdtemp replaces the trailing XXXXXX in place, so the template has to be a writable string,
    // and path_ is taken from it only afterwards. A constructor cannot use the ASSERT macros, so a
    // failure here ends the whole test program.
    TempDir() {
        std::string tmpl = (fs::temp_directory_path() / "zentrix-save-XXXXXX").string();
        if (::mkdtemp(tmpl.data()) == nullptr) std::abort();
        path_ = tmpl;
    }
    // The error_code form reports a failed removal in ec instead of throwing, since an exception
    // leaving a destructor would end the program. The result is dropped: a leftover folder does
    // not fail a test.
    ~TempDir() {
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    const fs::path& path() const { return path_; }
    std::string file(const std::string& name) const { return (path_ / name).string(); }

private:
    // The destructor deletes whatever this names, so pass a TempDir by reference. A copy going out
    // of scope would remove the folder under the original.
    fs::path path_;
};

// Binary mode keeps every byte, so comparisons also see changed line ends. A file that cannot be
// opened gives an empty string, the same as an empty file, so a test that cares must check for
// that itself.
std::string read_text(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// ASSERT_TRUE needs a function returning void. When it fails it leaves only this helper: the test
// is marked failed but its next line still runs.
void write_text(const fs::path& p, const std::string& text) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << text;
    ASSERT_TRUE(out.good()) << p;
}

// Names of everything in a folder, sorted, with "/" after folders.
std::vector<std::string> listing(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) {
        names.push_back(e.path().filename().string() + (e.is_directory() ? "/" : ""));
    }
    // directory_iterator gives entries in no fixed order, so without the sort two listings of an
    // unchanged folder could differ.
    std::sort(names.begin(), names.end());
    return names;
}

// getline drops the line feed and adds no empty line after a final one: "a\nb\n" gives two lines
// and an empty text gives none. Tests rely on this to count messages.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Compares doubles by their bit pattern, because == calls -0.0 and 0.0 equal and would hide a lost
// sign.
std::uint64_t bits(double v) { return std::bit_cast<std::uint64_t>(v); }

// Makes writes past `bytes` fail, the way a full disk does, until destroyed.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &old_);
        // Writing past the limit also raises SIGXFSZ, whose default action kills the process. With
        // the signal ignored the write call returns an error instead, which is what the code under
        // test has to handle.
        old_handler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit lim = old_;
        // Only the soft limit is lowered. A process without privileges cannot raise its hard limit
        // again, so lowering that one would make the destructor's restore fail.
        lim.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &lim);
    }
    // The limit goes back before the signal handler, so no write can meet the low limit while
    // SIGXFSZ would kill the process.
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, old_handler_);
    }

private:
    rlimit old_{};
    void (*old_handler_)(int) = nullptr;
};

// Linear search by exact name. It returns null when the table has no such field, so a misspelt
// name in kDefaults or kSaved shows as a failed ASSERT_NE in the tests that check those lists.
const GameField* field_named(const std::string& name) {
    for (const GameField& f : game_fields()) {
        if (name == f.name) return &f;
    }
    return nullptr;
}

// ---------------------------------------------------------------------------------------
// The INI store

struct NumberCase {
    // Written to the file exactly as it stands, right after the equals sign, so blanks and quotes
    // are part of the case.
    const char* text;
    // Empty means the text must be refused, which is different from reading as 0.
    std::optional<double> want;
};

TEST(IniFile, ValuesReadAsNumbersOnlyWhenWhollyFiniteNumbers) {
    // The accepted cases allow blanks around the value, one matching pair of quotes with blanks
    // inside it, and a single leading plus. Refused are a quote left open or closed by the other
    // kind, hex, a decimal comma, trailing text, and anything not finite, such as 1e400, which is
    // too large for a double.
    const NumberCase cases[] = {
        {"1", 1.0},
        {"  2.5\t ", 2.5},
        {"\"3.000000\"", 3.0},
        {"'4'", 4.0},
        {"\" -7.25 \"", -7.25},
        {"1e-7", 1e-7},
        {"+8", 8.0},
        {".5", 0.5},
        {"123456789.123", 123456789.123},
        {"abc", std::nullopt},
        {"1.5x", std::nullopt},
        {"", std::nullopt},
        {"\"\"", std::nullopt},
        {"nan", std::nullopt},
        {"inf", std::nullopt},
        {"-inf", std::nullopt},
        {"\"nan\"", std::nullopt},
        {"1e400", std::nullopt},
        {"\"3", std::nullopt},
        {"\"3'", std::nullopt},
        {"1 2", std::nullopt},
        {"1,5", std::nullopt},
        {"0x10", std::nullopt},
        {"+-1", std::nullopt},
    };
    TempDir dir;
    // All cases go into one section under the keys k0, k1 and so on, so a value that upset the
    // reading of its neighbours would show too.
    std::string text = "[s]\n";
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        text += "k" + std::to_string(i) + "=" + cases[i].text + "\n";
    }
    write_text(dir.file("n.ini"), text);

    eng::IniFile ini;
    ASSERT_EQ(ini.load(dir.file("n.ini")), eng::storage::ReadStatus::Read);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(std::string("value <") + cases[i].text + ">");
        const auto got = ini.get_number("s", "k" + std::to_string(i));
        // Has to be an ASSERT: when both sides agree, a value in got means there is also one in
        // want, so both can be dereferenced below.
        ASSERT_EQ(got.has_value(), cases[i].want.has_value());
        if (got) {
            EXPECT_EQ(bits(*got), bits(*cases[i].want));
        }
        // The rule is the same when asked directly.
        EXPECT_EQ(eng::IniFile::parse_number(cases[i].text).has_value(), cases[i].want.has_value());
    }
    // A missing key in a known section and a known key in a missing section both give an empty
    // result, not 0.
    EXPECT_FALSE(ini.get_number("s", "missing"));
    EXPECT_FALSE(ini.get_number("other", "k0"));
}

TEST(IniFile, MissingOrUnreadableFileLeavesStoreEmpty) {
    TempDir dir;
    write_text(dir.file("good.ini"), "[a]\nx=1\n");
    // A folder at the path cannot be read as a file whatever rights the user has. Taking away read
    // permission would not stop a test run as root.
    fs::create_directory(dir.path() / "folder.ini");

    using eng::storage::ReadStatus;
    for (const auto& [name, status] : {std::pair{"absent.ini", ReadStatus::Missing}, std::pair{"folder.ini", ReadStatus::Unreadable}}) {
        SCOPED_TRACE(name);
        eng::IniFile ini;
        // The store is filled first, so finding it empty later proves that a failed load throws
        // away the old contents rather than leaving them in place.
        ASSERT_EQ(ini.load(dir.file("good.ini")), ReadStatus::Read);
        ASSERT_FALSE(ini.empty());
        EXPECT_EQ(ini.load(dir.file(name)), status);
        EXPECT_TRUE(ini.empty());
        EXPECT_FALSE(ini.get_number("a", "x"));
    }
}

TEST(IniFile, KeepsFirstInsertionOrderAndWritesShortestNumbers) {
    eng::IniFile ini;
    ini.set_number("b", "x", 7);
    ini.set_number("a", "y", 2000000);
    ini.set_number("b", "z", 1.5);
    ini.set_number("b", "x", 0.1);  // an update keeps its place
    ini.set_number("", "top", -3);  // outside any section: must come before the headers
    // Section b comes first because it was named first, and z joins it although a was started in
    // between. The second x replaces 7 with 0.1 without moving behind z.
    EXPECT_EQ(ini.to_text(), "top=-3\n[b]\nx=0.1\nz=1.5\n[a]\ny=2000000\n");

    TempDir dir;
    std::string error;
    ASSERT_TRUE(ini.save_atomic(dir.file("o.ini"), &error)) << error;
    EXPECT_EQ(read_text(dir.file("o.ini")), ini.to_text());

    eng::IniFile back;
    ASSERT_EQ(back.load(dir.file("o.ini")), eng::storage::ReadStatus::Read);
    // Loading keeps the order of the file, so saving a loaded store again gives the same text.
    EXPECT_EQ(back.to_text(), ini.to_text());
    EXPECT_EQ(back.get_number("", "top"), -3.0);
    EXPECT_EQ(back.get_number("b", "x"), 0.1);
}

TEST(IniFile, NumbersAreWrittenWithTheFewestDigits) {
    // The cases fix where the notation changes: 1e-7 and 1e20 are written out in full, while
    // 1.25e-8 and 1e21 use an exponent of at least two digits. Negative zero keeps its sign.
    const std::pair<double, const char*> cases[] = {
        {0.1, "0.1"},
        {1.5, "1.5"},
        {2000000, "2000000"},
        {-0.0, "-0"},
        {123456789.123, "123456789.123"},
        {1.0 / 3.0, "0.3333333333333333"},
        {1e-7, "0.0000001"},
        {1e20, "100000000000000000000"},
        {1e21, "1e+21"},
        {1.25e-8, "1.25e-08"},
        {5e-324, "5e-324"},
    };
    eng::IniFile ini;
    for (const auto& [value, text] : cases) {
        SCOPED_TRACE(text);
        // The same key is set each time, so every pass replaces the text of the one before.
        ini.set_number("s", "k", value);
        // get_text gives a pointer that is null when there is no entry, so this must stop the test
        // before the dereference below.
        ASSERT_NE(ini.get_text("s", "k"), nullptr);
        EXPECT_EQ(*ini.get_text("s", "k"), text);
    }
}

TEST(IniFile, NumbersReadBackBitForBit) {
    // Values that break when a digit is lost. The maximum would overflow if rounded up, the
    // smallest denormal could turn into zero, and nextafter(1.0, 2.0) differs from 1 only in its
    // last bit. The literal 9007199254740993 is 2^53 + 1, which no double can hold, so the value
    // really tested is 9007199254740992.
    const double values[] = {
        0.1, 1e-7, 123456789.123, 1.0 / 3.0, -0.0, 0.30000000000000004, 9007199254740993.0,
        std::numeric_limits<double>::max(), std::numeric_limits<double>::lowest(),
        std::numeric_limits<double>::denorm_min(), std::numeric_limits<double>::min(),
        std::nextafter(1.0, 2.0), 1e22, -2.5e-300,
    };
    eng::IniFile ini;
    for (std::size_t i = 0; i < std::size(values); ++i) {
        ini.set_number("v", "k" + std::to_string(i), values[i]);
    }
    TempDir dir;
    std::string error;
    ASSERT_TRUE(ini.save_atomic(dir.file("v.ini"), &error)) << error;
    eng::IniFile back;
    ASSERT_EQ(back.load(dir.file("v.ini")), eng::storage::ReadStatus::Read);
    for (std::size_t i = 0; i < std::size(values); ++i) {
        SCOPED_TRACE(*ini.get_text("v", "k" + std::to_string(i)));
        const auto got = back.get_number("v", "k" + std::to_string(i));
        ASSERT_TRUE(got);
        EXPECT_EQ(bits(*got), bits(values[i]));
    }
}

TEST(IniFile, SaveCreatesMissingFolders) {
    TempDir dir;
    // Neither a nor b exists yet, so the save has to create two levels of folders, not just the
    // last one.
    const std::string path = (dir.path() / "a" / "b" / "s.ini").string();
    eng::IniFile ini;
    ini.set_number("s", "k", 4);
    std::string error;
    ASSERT_TRUE(ini.save_atomic(path, &error)) << error;
    eng::IniFile back;
    ASSERT_EQ(back.load(path), eng::storage::ReadStatus::Read);
    EXPECT_EQ(back.get_number("s", "k"), 4.0);
}

// Each way a save can fail: returns the path to save to, after arranging the failure.
struct FailureCase {
    const char* name;
    // Runs before the folder is listed, so whatever it creates counts as having been there before
    // the save.
    std::function<std::string(const TempDir&)> arrange;
    // Must be false where the path cannot hold a regular file, because the test writes the old
    // file to that same path.
    bool old_file;          // whether a previous file sits at the path
    rlim_t size_limit = 0;  // when not 0, writes past this many bytes fail
    // Returns the errno value the step should fail with, or 0 to let it go ahead. An empty
    // function means no fault is installed.
    std::function<int(eng::storage::Op, const std::string&)> fault = {};  // a step made to fail
};

const FailureCase kFailures[] = {
    {"parent is a regular file",
     [](const TempDir& d) {
         // The stream is a temporary, so it is closed and the file is on disk before the path is
         // returned.
         std::ofstream(d.file("blocker")) << "not a folder";
         return (d.path() / "blocker" / "s.ini").string();
     },
     false},
    {"a folder where the file should be",
     [](const TempDir& d) {
         // A file cannot be renamed over a folder. The inner folder keeps s.ini from being empty,
         // so a plain rmdir could not clear the way either.
         fs::create_directories(d.path() / "s.ini" / "inside");
         return d.file("s.ini");
     },
     false},
    {"the rename into place fails", [](const TempDir& d) { return d.file("s.ini"); }, true, 0,
     [](eng::storage::Op op, const std::string&) { return op == eng::storage::Op::Rename ? EIO : 0; }},
    {"every temporary name taken", [](const TempDir& d) { return d.file("s.ini"); }, true, 0,
     [](eng::storage::Op op, const std::string&) { return op == eng::storage::Op::Create ? EEXIST : 0; }},
    {"disk full part way through the write", [](const TempDir& d) { return d.file("s.ini"); }, true,
     64},
};

TEST(IniFile, FailedSaveChangesNothingAndSaysWhy) {
    for (const FailureCase& fc : kFailures) {
        SCOPED_TRACE(fc.name);
        TempDir dir;
        eng::IniFile ini;
        // Forty sections of at least 15 bytes each make about 600 bytes or more, far above the 64
        // byte limit, so the disk full case really stops part way through.
        for (int i = 0; i < 40; ++i) ini.set_number("sec" + std::to_string(i), "key", i + 0.1);

        const std::string path = fc.arrange(dir);
        std::string old_text;
        if (fc.old_file) {
            old_text = "[old]\nkept=1\n";
            write_text(path, old_text);
        }
        // Taken after the arrangement and the old file, and before the save, so any difference
        // later was made by the save itself.
        const auto before = listing(dir.path());

        std::string error;
        bool ok;
        {
            // The inner scope lifts the limit and the fault before the checks. The size limit
            // covers the whole process, so it would otherwise also hit test output that is sent to
            // a file.
            std::optional<FileSizeLimit> limit;
            if (fc.size_limit != 0) limit.emplace(fc.size_limit);
            std::optional<save_test::Faults> faults;
            if (fc.fault) faults.emplace(fc.fault);
            ok = ini.save_atomic(path, &error);
        }
        EXPECT_FALSE(ok);
        EXPECT_FALSE(error.empty());
        // The reason must fit on one line, because the save tests further down count one line on
        // stderr for each reported failure.
        EXPECT_EQ(error.find('\n'), std::string::npos) << error;
        EXPECT_EQ(listing(dir.path()), before);  // no temporary file left
        if (fc.old_file) {
            EXPECT_EQ(read_text(path), old_text);
        }
    }
}

TEST(IniFile, RefusesNamesThatWouldNotReadBack) {
    // Each name would change meaning in the file. A "]" ends the header early, a line feed splits
    // the entry, and a leading blank is lost to trimming. The key a=b with value 2 gives a=b=2,
    // which reads as key a, while "#", ";" and "[" turn the line into a comment or a header.
    const std::pair<const char*, const char*> bad[] = {
        {"a]b", "k"}, {"a\nb", "k"}, {" s", "k"}, {"s", "a=b"}, {"s", "a:b"},
        {"s", "#k"},  {"s", ";k"},   {"s", "[k"}, {"s", " k"}, {"s", "k\nx"}, {"s", ""},
    };
    for (const auto& [section, key] : bad) {
        SCOPED_TRACE(std::string("[") + section + "] <" + key + ">");
        TempDir dir;
        eng::IniFile ini;
        // A good save comes first, so there is an existing file that the refused save could
        // damage.
        ini.set_number("fine", "k", 1);
        std::string error;
        ASSERT_TRUE(ini.save_atomic(dir.file("x.ini"), &error)) << error;

        // Setting a bad name is not where it is refused: the check is expected from save_atomic,
        // which must turn down the whole store and not just skip this entry.
        ini.set_number(section, key, 2);
        EXPECT_FALSE(ini.save_atomic(dir.file("x.ini"), &error));
        EXPECT_FALSE(error.empty());
        EXPECT_EQ(read_text(dir.file("x.ini")), "[fine]\nk=1\n");
        EXPECT_EQ(listing(dir.path()), std::vector<std::string>{"x.ini"});
    }
}

// ---------------------------------------------------------------------------------------
// The game state record

struct FieldDefault {
    // Looked up through field_named, so the order of kDefaults is free but the spelling must match
    // the table exactly.
    const char* name;
    double value;
};

// Every field of the record with its starting value.
const FieldDefault kDefaults[] = {
    {"player", 1}, {"player_desbloqueo", 1}, {"bg_control", 0}, {"musica", 1}, {"sonidos", 1},
    {"monedas", 0}, {"recompensa_diaria", 0}, {"recompensa_diaria_dia", 1},
    {"recompensa_diaria_mes", 1}, {"recompensa_diaria_ano", 1971}, {"recompensa_diaria_hour", 0},
    {"shop_vida", 0}, {"shop_iman", 0}, {"shop_power", 1}, {"shop_speed", 0}, {"score", 0},
    {"score_TOP_01", 2000000}, {"score_TOP_02", 1500000}, {"score_TOP_03", 1000000},
    {"score_TOP_04", 500000}, {"score_TOP_05", 250000}, {"score_TOP_06", 100000},
    {"score_TOP_07", 50000}, {"score_TOP_08", 25000}, {"score_TOP_09", 10000},
    {"score_TOP_10", 0}, {"ENEMIGO_A_DESBLOQUEO", 1}, {"ENEMIGO_B_DESBLOQUEO", 1},
    {"ENEMIGO_C_DESBLOQUEO", 1}, {"SELECTION_ENEMIGO_A_01", 1}, {"SELECTION_ENEMIGO_A_02", 0},
    {"SELECTION_ENEMIGO_A_03", 0}, {"SELECTION_ENEMIGO_A_04", 0}, {"SELECTION_ENEMIGO_A_05", 0},
    {"SELECTION_ENEMIGO_B_01", 1}, {"SELECTION_ENEMIGO_B_02", 0}, {"SELECTION_ENEMIGO_B_03", 0},
    {"SELECTION_ENEMIGO_B_04", 0}, {"SELECTION_ENEMIGO_B_05", 0}, {"SELECTION_ENEMIGO_C_01", 1},
    {"SELECTION_ENEMIGO_C_02", 0}, {"SELECTION_ENEMIGO_C_03", 0}, {"SELECTION_ENEMIGO_C_04", 0},
    {"SELECTION_ENEMIGO_C_05", 0}, {"BOSS_A_DESBLOQUEO", 1}, {"SELECTION_BOSS_A_01", 1},
    {"SELECTION_BOSS_A_02", 0}, {"SELECTION_BOSS_A_03", 0}, {"SELECTION_BOSS_A_04", 0},
    {"SELECTION_BOSS_A_05", 0}, {"SELECTION_BOSS_A_06", 0}, {"SELECTION_BOSS_A_07", 0},
    {"SELECTION_BOSS_A_08", 0}, {"SELECTION_BOSS_A_09", 0}, {"CONSUMIBLES_CLON", 0},
    {"CONSUMIBLES_ESCUDO", 0}, {"CONSUMIBLES_MONEDAS_X2", 0}, {"CONSUMIBLES_SCORE_X2", 0},
    {"CONSUMIBLES_POWER_EXTRA", 0}, {"ronda", 0}, {"monedas_partida", 0}, {"NIVEL_BOSS", 0}, {"health", 5},
    {"draw_set_color", 0xFFFF00}, {"draw_set_color_PLAYER", 0xFFFFFF}, {"CNT_HSPEED", 2},
    {"tiempo", 0}, {"photo", 1},
};

TEST(GameState, FieldTableNamesEveryFieldOnceWithItsDefault) {
    const auto fields = game_fields();
    ASSERT_EQ(fields.size(), std::size(kDefaults));
    // Holds only while the record consists of doubles alone, one for each table entry. A new
    // member without an entry, or one of another type that changes the size, fails here.
    ASSERT_EQ(fields.size() * sizeof(double), sizeof(GameState));

    // Every slot of the record is reached by exactly one entry.
    GameState probe{};
    std::set<std::ptrdiff_t> slots;
    std::set<std::string> names;
    for (const GameField& f : fields) {
        // The distance from the start of the record, counted in doubles, gives the position of the
        // member that the entry reaches.
        slots.insert(&(f.field(probe)) - reinterpret_cast<double*>(&probe));
        names.insert(f.name);
    }
    EXPECT_EQ(slots.size(), fields.size());
    EXPECT_EQ(*slots.begin(), 0);
    // As many different positions as entries, the lowest 0 and the highest one less than the
    // count, leave no room for a gap: each position is reached once.
    EXPECT_EQ(*slots.rbegin(), static_cast<std::ptrdiff_t>(fields.size()) - 1);
    EXPECT_EQ(names.size(), fields.size());

    const GameState defaults{};
    for (const FieldDefault& d : kDefaults) {
        SCOPED_TRACE(d.name);
        // The count matches and the names are unique, so finding every name in kDefaults also
        // shows that the table has no field this list lacks.
        const auto field = field_named(d.name);
        ASSERT_NE(field, nullptr);
        EXPECT_EQ(field->field(defaults), d.value);
    }
}

TEST(GameState, ResetPutsEveryFieldBack) {
    const auto fields = game_fields();
    // The starting values are all whole numbers, so a value ending in .5 can never pass for one
    // that was reset.
    for (std::size_t i = 0; i < fields.size(); ++i) fields[i].field(global) = 1000.5 + i;
    reset_game_state();
    const GameState defaults{};
    for (const GameField& f : fields) {
        SCOPED_TRACE(f.name);
        EXPECT_EQ(bits(f.field(global)), bits(f.field(defaults)));
    }
}

// The start-up screen begins every game from the table's values, but for what a run keeps
// going on its own (the colour cargando draws, the ship's health, the sway, the boss).
TEST(GameState, StartUpPutsBackEveryFieldButThoseOfTheRunningGame) {
    // Names as they appear in the field table. A field that should survive the start of a new game
    // has to be added here as well.
    const std::set<std::string> kept = {"monedas_partida", "NIVEL_BOSS", "health", "draw_set_color",
                                         "draw_set_color_PLAYER", "CNT_HSPEED"};
    GameState g;
    const auto fields = game_fields();
    for (std::size_t i = 0; i < fields.size(); ++i) fields[i].field(g) = 7000.25 + i;
    // start_up_fields changes g in place, so the copy is what the kept fields are compared with.
    const GameState before = g;
    start_up_fields(g);
    for (const GameField& f : fields) {
        SCOPED_TRACE(f.name);
        // Fields that are put back are checked against the start value in the table, not against a
        // fresh record.
        EXPECT_EQ(bits(f.field(g)), bits(kept.count(f.name) ? f.field(before) : f.start));
    }
}

// ---------------------------------------------------------------------------------------
// data.ini

// The saved entries in file order: section, field.
const std::pair<const char*, const char*> kSaved[] = {
    {"001", "player"}, {"002", "bg_control"}, {"003", "musica"}, {"004", "sonidos"},
    {"005", "monedas"}, {"011", "recompensa_diaria"}, {"012", "recompensa_diaria_dia"},
    {"013", "recompensa_diaria_mes"}, {"014", "recompensa_diaria_ano"},
    {"015", "recompensa_diaria_hour"}, {"021", "shop_vida"}, {"022", "shop_iman"},
    {"023", "shop_power"}, {"024", "shop_speed"}, {"030", "score"}, {"031", "score_TOP_01"},
    {"032", "score_TOP_02"}, {"033", "score_TOP_03"}, {"034", "score_TOP_04"},
    {"035", "score_TOP_05"}, {"036", "score_TOP_06"}, {"037", "score_TOP_07"},
    {"038", "score_TOP_08"}, {"039", "score_TOP_09"}, {"040", "score_TOP_10"},
    {"101", "player_desbloqueo"}, {"102", "BOSS_A_DESBLOQUEO"}, {"103", "ENEMIGO_A_DESBLOQUEO"},
    {"104", "ENEMIGO_B_DESBLOQUEO"}, {"105", "ENEMIGO_C_DESBLOQUEO"},
    {"201", "SELECTION_ENEMIGO_A_01"}, {"202", "SELECTION_ENEMIGO_A_02"},
    {"203", "SELECTION_ENEMIGO_A_03"}, {"204", "SELECTION_ENEMIGO_A_04"},
    {"205", "SELECTION_ENEMIGO_A_05"}, {"206", "SELECTION_ENEMIGO_B_01"},
    {"207", "SELECTION_ENEMIGO_B_02"}, {"208", "SELECTION_ENEMIGO_B_03"},
    {"209", "SELECTION_ENEMIGO_B_04"}, {"210", "SELECTION_ENEMIGO_B_05"},
    {"211", "SELECTION_ENEMIGO_C_01"}, {"212", "SELECTION_ENEMIGO_C_02"},
    {"213", "SELECTION_ENEMIGO_C_03"}, {"214", "SELECTION_ENEMIGO_C_04"},
    {"215", "SELECTION_ENEMIGO_C_05"}, {"501", "SELECTION_BOSS_A_01"},
    {"502", "SELECTION_BOSS_A_02"}, {"503", "SELECTION_BOSS_A_03"},
    {"504", "SELECTION_BOSS_A_04"}, {"505", "SELECTION_BOSS_A_05"},
    {"506", "SELECTION_BOSS_A_06"}, {"507", "SELECTION_BOSS_A_07"},
    {"508", "SELECTION_BOSS_A_08"}, {"509", "SELECTION_BOSS_A_09"},
};

// Compares the field reference itself, not a name, so the answer does not depend on how a key is
// spelt.
bool is_saved(FieldRef field) {
    for (const SaveEntry& e : save_entries()) {
        if (e.field == field) return true;
    }
    return false;
}

// Gives every field of `global` its own value, far from any default.
void fill_distinct(double base) {
    const auto fields = game_fields();
    // The step of 3.25 keeps all values apart: a base of 500 gives 500, 503.25, 506.5 and so on,
    // so two fields that were swapped would show.
    for (std::size_t i = 0; i < fields.size(); ++i) fields[i].field(global) = base + 3.25 * i;
}

// Gives every saved field a valid value other than its default (its top, or its bottom where
// the top is the default) and every other field its own value far from any default.
void fill_valid(double base) {
    // Must come first, as it writes every field; the loop below then replaces the saved ones with
    // an end of their own range.
    fill_distinct(base);
    const GameState defaults{};
    // Loading is only expected to give back values from lo to hi, so tests that compare a state
    // after loading use this and not fill_distinct alone.
    for (const SaveEntry& e : save_entries()) e.field(global) = e.field(defaults) == e.hi ? e.lo : e.hi;
}

// One save as a frame makes it: the change marked, then written at the frame's end.
void save_now() {
    script_DATOS_GUARDAR(test_game());
    save_frame_end(test_game());
}

class SaveFile : public ::testing::Test {
protected:
    // The state in global and the save path are shared by the whole test program, so each test
    // starts from a reset state and saves into its own folder. dir_ is built with the fixture,
    // before SetUp runs, so path() is already valid here.
    void SetUp() override {
        reset_game_state();
        old_path_ = save_path(test_game());
        set_save_path(test_game(), path());
    }
    // Runs even when an ASSERT stopped the test, and before dir_ is destroyed, so the game is
    // never left with a save path inside a deleted folder.
    void TearDown() override {
        set_save_path(test_game(), old_path_);
        reset_game_state();
    }
    std::string path() const { return dir_.file("data.ini"); }

    TempDir dir_;

private:
    std::string old_path_;
};

TEST_F(SaveFile, EntriesAreTheSavedFieldsInFileOrder) {
    const auto entries = save_entries();
    // The literal count catches an entry dropped from both the table and kSaved, which comparing
    // the two with each other would miss.
    ASSERT_EQ(entries.size(), 54u);
    ASSERT_EQ(entries.size(), std::size(kSaved));
    for (std::size_t i = 0; i < entries.size(); ++i) {
        SCOPED_TRACE(kSaved[i].second);
        EXPECT_STREQ(entries[i].section, kSaved[i].first);
        EXPECT_EQ(entries[i].key, std::string("global.") + kSaved[i].second);
        const GameField* named = field_named(kSaved[i].second);
        ASSERT_NE(named, nullptr);
        // Checks the member behind the entry too. A right section and key tied to the wrong field
        // would save and load without any error.
        EXPECT_TRUE(entries[i].field == named->field);
    }
}

TEST_F(SaveFile, FirstLaunchWithoutFileKeepsEveryField) {
    const auto fields = game_fields();
    const GameState defaults{};
    script_DATOS_CARGAR(test_game());
    for (const GameField& f : fields) {
        SCOPED_TRACE(f.name);
        EXPECT_EQ(bits(f.field(global)), bits(f.field(defaults)));
    }

    // The first pass cannot tell keeping a value from resetting it, as both give the defaults.
    // Repeating it with other values can.
    fill_distinct(500);
    const GameState before = global;
    script_DATOS_CARGAR(test_game());
    for (const GameField& f : fields) {
        SCOPED_TRACE(f.name);
        EXPECT_EQ(bits(f.field(global)), bits(f.field(before)));
    }
    EXPECT_TRUE(listing(dir_.path()).empty());  // loading never creates the file
}

TEST_F(SaveFile, FileWithSomeSectionsSetsOnlyThose) {
    write_text(path(),
               "[005]\nglobal.monedas=250\n"
               "[030]\nglobal.score=777\n"
               "[103]\nglobal.ENEMIGO_A_DESBLOQUEO=3\n"
               "[001]\nglobal.playr=3\n"          // wrong key
               "[002]\nglobal.player=9\n"         // right key, wrong section
               "[999]\nglobal.bg_control=2\n");  // not ours
    // Every saved field now differs from its default, so a load that reset the fields absent from
    // the file would be noticed.
    fill_valid(100);
    const GameState before = global;
    script_DATOS_CARGAR(test_game());

    const std::map<std::string, double> changed = {
        {"monedas", 250}, {"score", 777}, {"ENEMIGO_A_DESBLOQUEO", 3}};
    for (const GameField& f : game_fields()) {
        SCOPED_TRACE(f.name);
        const auto it = changed.find(f.name);
        // The loop covers the whole record, so the misplaced player and bg_control lines must
        // leave those fields alone, and so must fields that are never saved.
        const double want = it != changed.end() ? it->second : f.field(before);
        EXPECT_EQ(bits(f.field(global)), bits(want));
    }
}

TEST_F(SaveFile, EverySavedFieldRoundTripsBitForBit) {
    const double awkward[] = {0.1, 1e-7, 123456789.123, 1e300, -0.0, 1.0 / 3.0,
                              5e-324, 9007199254740993.0, -2.75, 4.35};
    const auto entries = save_entries();
    std::vector<double> want(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        // Past the first ten, the values spread over exponents from -100 to 99: i = 10 gives 370 %
        // 200 - 100 = 70, so (1 + 10/97) * 2^70. Dividing by 97 fills the whole mantissa, so a
        // single dropped digit changes the bits.
        want[i] = i < std::size(awkward) ? awkward[i] : std::ldexp(1.0 + i / 97.0, int(i * 37 % 200) - 100);
    }
    // All different, so a field read into the wrong place shows.
    std::set<std::uint64_t> distinct;
    for (double v : want) distinct.insert(bits(v));
    ASSERT_EQ(distinct.size(), want.size());

    fill_distinct(-40);  // the fields that are not saved too
    for (std::size_t i = 0; i < entries.size(); ++i) entries[i].field(global) = want[i];
    save_now();
    EXPECT_EQ(listing(dir_.path()), std::vector<std::string>{"data.ini"});

    // The file holds exactly what the game held, whatever it was ...
    eng::IniFile file;
    // Read with the plain store rather than the game's own load, because many of these values lie
    // outside what a load is expected to accept.
    ASSERT_EQ(file.load(path()), eng::storage::ReadStatus::Read);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        SCOPED_TRACE(entries[i].key);
        const auto got = file.get_number(entries[i].section, entries[i].key);
        ASSERT_TRUE(got);
        EXPECT_EQ(bits(*got), bits(want[i]));
    }

    // ... and a state of valid values reads back as it was.
    fill_valid(-40);
    const GameState valid = global;
    save_now();
    // Without this reset, a load that did nothing at all would pass.
    reset_game_state();
    script_DATOS_CARGAR(test_game());
    const GameState defaults{};
    for (std::size_t i = 0; i < entries.size(); ++i) {
        SCOPED_TRACE(entries[i].key);
        EXPECT_EQ(bits(entries[i].field(global)), bits(entries[i].field(valid)));
    }
    for (const GameField& f : game_fields()) {
        if (is_saved(f.field)) continue;
        SCOPED_TRACE(f.name);
        EXPECT_EQ(bits(f.field(global)), bits(f.field(defaults)));  // came from the reset, not the file
    }
}

TEST_F(SaveFile, QuotedValuesFromOtherToolsAreRead) {
    // Covers CRLF line ends, blanks around the equals sign, both kinds of quotes, and blanks
    // inside the quotes, which must not stop 45 from being read.
    write_text(path(),
               "[001]\r\nglobal.player = \"3.000000\"\r\n"
               "[005]\r\nglobal.monedas='12'\r\n"
               "[030]\r\nglobal.score=\" 45 \"\r\n");
    script_DATOS_CARGAR(test_game());
    EXPECT_EQ(global.player, 3.0);
    EXPECT_EQ(global.monedas, 12.0);
    EXPECT_EQ(global.score, 45.0);
}

TEST_F(SaveFile, ValuesThatAreNotNumbersKeepTheCurrentValue) {
    for (const char* bad : {"abc", "1.5x", "", "nan", "inf", "-inf", "\"\"", "'7", "1e999"}) {
        SCOPED_TRACE(std::string("value <") + bad + ">");
        std::string text;
        for (const SaveEntry& e : save_entries()) {
            // Every saved entry gets the bad text under its right section and key, for example
            // [001] with global.player=abc, so only the value can be the reason it is ignored.
            text += std::string("[") + e.section + "]\n" + e.key + "=" + bad + "\n";
        }
        write_text(path(), text);
        // The current values differ from the defaults, so falling back to a default would count as
        // a failure.
        fill_valid(7);
        const GameState before = global;
        script_DATOS_CARGAR(test_game());
        for (const SaveEntry& e : save_entries()) {
            SCOPED_TRACE(e.key);
            EXPECT_EQ(bits(e.field(global)), bits(e.field(before)));
        }
    }
}

TEST_F(SaveFile, FileHoldsExactlyTheSavedEntriesInOrder) {
    // A file with extra sections and keys, as a hand edit or an older build might leave.
    write_text(path(), "[001]\nglobal.player=2\nglobal.extra=5\n[777]\nglobal.health=9\n");
    script_DATOS_CARGAR(test_game());
    // These values need not be valid ones: a save writes what the game holds, and the lines are
    // compared with global below without loading again.
    fill_distinct(11);
    global.player = 0.1;
    global.monedas = 2000000;
    global.musica = 1.5;
    save_now();

    const auto lines = lines_of(read_text(path()));
    ASSERT_EQ(lines.size(), 2 * std::size(kSaved));
    for (std::size_t i = 0; i < std::size(kSaved); ++i) {
        SCOPED_TRACE(kSaved[i].second);
        EXPECT_EQ(lines[2 * i], std::string("[") + kSaved[i].first + "]");
        const std::string prefix = std::string("global.") + kSaved[i].second + "=";
        // rfind with position 0 can only match at the very start, so this asks whether the line
        // begins with the prefix.
        ASSERT_EQ(lines[2 * i + 1].rfind(prefix, 0), 0u) << lines[2 * i + 1];
        const std::string value = lines[2 * i + 1].substr(prefix.size());
        EXPECT_EQ(value.find_first_of("\"' "), std::string::npos) << value;
        const auto parsed = eng::IniFile::parse_number(value);
        ASSERT_TRUE(parsed);
        EXPECT_EQ(bits(*parsed), bits(field_named(kSaved[i].second)->field(global)));
    }
    // Shortest forms.
    EXPECT_EQ(lines[1], "global.player=0.1");
    EXPECT_EQ(lines[9], "global.monedas=2000000");
    EXPECT_EQ(lines[5], "global.musica=1.5");
}

TEST_F(SaveFile, FailedSaveKeepsPlayGoingAndSaysSoOnce) {
    save_now();  // a save that works, so the next failure is reported
    ASSERT_TRUE(fs::exists(path()));

    write_text(dir_.file("blocker"), "a file, not a folder");
    // The parent of this path is a regular file, so no folder can be made there and every save to
    // it fails.
    const std::string bad = (dir_.path() / "blocker" / "data.ini").string();
    fill_distinct(3);
    const GameState before = global;

    StderrCapture err(dir_.file("stderr.txt"));
    set_save_path(test_game(), bad);
    // Three failed saves in a row must not throw and must give a single message between them.
    for (int i = 0; i < 3; ++i) EXPECT_NO_THROW(save_now());
    const auto first = lines_of(err.text());
    ASSERT_EQ(first.size(), 1u) << err.text();
    const std::string prefix = "zentrix: could not save " + bad + ": ";
    EXPECT_EQ(first[0].rfind(prefix, 0), 0u) << first[0];
    // There has to be something after the prefix, namely the reason for the failure.
    EXPECT_GT(first[0].size(), prefix.size());

    for (const GameField& f : game_fields()) EXPECT_EQ(bits(f.field(global)), bits(f.field(before))) << f.name;
    EXPECT_EQ(read_text(dir_.file("blocker")), "a file, not a folder");

    set_save_path(test_game(), path());
    save_now();  // works again ...
    set_save_path(test_game(), bad);
    save_now();  // ... so the next failure is reported again
    save_now();
    err.restore();
    // One line from the first run of failures and one after the save that worked. The last save
    // fails as well but adds nothing.
    EXPECT_EQ(lines_of(err.text()).size(), 2u) << err.text();
}

TEST_F(SaveFile, FailedSaveLeavesTheOldFileWhole) {
    for (const bool disk_full : {false, true}) {
        SCOPED_TRACE(disk_full ? "disk full part way through" : "the rename into place fails");
        // The round before ends with monedas at 99, so each round starts again from the same
        // state.
        reset_game_state();
        global.monedas = 10;
        save_now();
        const std::string old_text = read_text(path());
        // read_text gives an empty string for a missing file, so without this check the comparison
        // below could match two missing files.
        ASSERT_FALSE(old_text.empty());

        // Listed before stderr.txt is created in the same folder. That file is removed again
        // before the second listing, or the two would never match.
        const auto before = listing(dir_.path());
        global.monedas = 99;
        {
            StderrCapture err(dir_.file("stderr.txt"));
            std::optional<FileSizeLimit> limit;
            std::optional<save_test::Faults> faults;
            if (disk_full) {
                // The 54 entries take more than 1100 bytes, as even the shortest needs 21, so the
                // write is cut off at 200 bytes with most of the state still unwritten.
                limit.emplace(200);
            } else {
                faults.emplace([](eng::storage::Op op, const std::string&) { return op == eng::storage::Op::Rename ? EIO : 0; });
            }
            EXPECT_NO_THROW(save_now());
            // Both are lifted while the capture is still open, so that neither affects reading the
            // messages or the checks that follow.
            limit.reset();
            faults.reset();
            EXPECT_EQ(lines_of(err.text()).size(), 1u) << err.text();
        }
        fs::remove(dir_.file("stderr.txt"));
        EXPECT_EQ(read_text(path()), old_text);
        EXPECT_EQ(listing(dir_.path()), before);

        save_now();  // the next save that can be written holds the new state
        // monedas goes back to 0 here, so the 99 found after loading can only have come from the
        // file.
        reset_game_state();
        script_DATOS_CARGAR(test_game());
        EXPECT_EQ(global.monedas, 99.0);
        EXPECT_EQ(listing(dir_.path()), std::vector<std::string>{"data.ini"});
    }
}

}  // namespace
