// The INI reader: what it makes of every kind of text a save file can end up holding.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "engine/ini_file.h"
#include "save_helpers.h"

namespace fs = std::filesystem;
using eng::IniFile;
using eng::storage::ReadStatus;
using namespace std::string_literals;

namespace {

// One lookup to make after a load. An empty number means that get_number must give nothing,
// whether the pair is absent or its text is not a number.
struct Probe {
    const char* section;
    const char* key;
    std::optional<double> number;
};

struct ReaderCase {
    const char* name;
    std::string text;
    std::string pairs;  // every pair read, as to_text writes them
    // Empty by default, so a row that needs no lookup can leave it out.
    std::vector<Probe> probes = {};
};

// These strings stand above kCases because objects at this level are initialised from top to
// bottom, and the table copies their text.
const std::string kLong(1 << 20, '7');                       // a 1 MB run of digits
const std::string kAtLimit(IniFile::kMaxLine - 2, '1');      // "x=" + this: exactly the limit
const std::string kOverLimit(IniFile::kMaxLine - 1, '1');    // one byte too many

// A bad line costs that line alone, but a bad header also costs the keys under it, up to the next
// good header. Texts holding a NUL need the s suffix, since a plain literal would end at the first
// NUL. A hex escape takes in all hex digits that follow it, so the next character in a new row
// must not be one.
const ReaderCase kCases[] = {
    {"plain pairs, blanks trimmed", "[a]\nx=1\n  y =  2 \t\n", "[a]\nx=1\ny=2\n"},
    {"CRLF line ends", "[a]\r\nx=1\r\n[b]\r\ny=2\r\n", "[a]\nx=1\n[b]\ny=2\n", {{"b", "y", 2.0}}},
    {"NUL mid-file spoils only its line", "[a]\nx=1\ny=2\0 junk\nz=3\n"s, "[a]\nx=1\nz=3\n",
     {{"a", "y", std::nullopt}, {"a", "z", 3.0}}},
    {"NUL in a header: its keys belong to no section", "[a]\nx=1\n[b\0]\ny=2\n[c]\nz=3\n"s, "[a]\nx=1\n[c]\nz=3\n"},
    {"junk bytes between good lines", "[a]\n\xff\xfe\x01\x7fgarbage\nx=1\n\x80\x81\x82\n\x1b[2J\ny=2\n",
     "[a]\nx=1\ny=2\n"},
    {"junk in a value is not a number", "[a]\nx=5\xff\n", "[a]\nx=5\xff\n", {{"a", "x", std::nullopt}}},
    {"comments, whole-line and inline", "; top\n# top\n[a]\n;x=9\nx=1 ; note\ny=2#kept\nz=3\t# note\n",
     "[a]\nx=1\ny=2#kept\nz=3\n", {{"a", "x", 1.0}, {"a", "y", std::nullopt}}},
    {"quoted values", "[a]\nx=\"3.000000\"\ny='4'\nz=\" 5 \"\nw=\"6'\n", "[a]\nx=\"3.000000\"\ny='4'\nz=\" 5 \"\nw=\"6'\n",
     {{"a", "x", 3.0}, {"a", "y", 4.0}, {"a", "z", 5.0}, {"a", "w", std::nullopt}}},
    {"no continuation lines: an indented line is a line", "[a]\nx=1\n  2\n\ty=3\n    [b]\n  z=4\n",
     "[a]\nx=1\ny=3\n[b]\nz=4\n", {{"a", "x", 1.0}}},
    {"a duplicate key: the last value wins", "[a]\nx=1\nx=2\n", "[a]\nx=2\n", {{"a", "x", 2.0}}},
    {"a duplicate section: merged, the last value wins", "[a]\nx=1\n[b]\ny=1\n[a]\nx=3\nz=4\n",
     "[a]\nx=3\nz=4\n[b]\ny=1\n"},
    {"keys before any header", "x=1\n[a]\ny=2\n", "x=1\n[a]\ny=2\n", {{"", "x", 1.0}}},
    {"a missing section is just missing", "[a]\nx=1\n", "[a]\nx=1\n", {{"b", "x", std::nullopt}}},
    {"a header without ']' opens no readable section", "[a]\nx=1\n[b\ny=2\n[c]\nz=3\n", "[a]\nx=1\n[c]\nz=3\n"},
    {"a header is trimmed, text after ']' ignored", "[ a ] tail\nx=1\n", "[a]\nx=1\n"},
    {"':' splits too", "[a]\nx: 5\ny=a:b\n", "[a]\nx=5\ny=a:b\n"},
    {"an empty key or no separator is junk", "[a]\n=5\njust words\nx=\n", "[a]\nx=\n", {{"a", "x", std::nullopt}}},
    {"a byte-order mark at the start", "\xEF\xBB\xBF[a]\nx=1\n", "[a]\nx=1\n"},
    {"no line break at the end", "[a]\nx=1", "[a]\nx=1\n"},
    {"empty text", "", ""},
    {"only line breaks", "\n\r\n\n", ""},
    {"a 1 MB value is not read", "[a]\nx=1\ny=" + kLong + "\nz=3\n", "[a]\nx=1\nz=3\n", {{"a", "y", std::nullopt}}},
    {"a 1 MB header: its keys belong to no section", "[a]\nx=1\n[" + kLong + "]\ny=2\n[c]\nz=3\n",
     "[a]\nx=1\n[c]\nz=3\n"},
    {"a 1 MB line of blanks before a header", std::string(1 << 20, ' ') + "[b]\ny=2\n[c]\nz=3\n", "[c]\nz=3\n"},
    {"a line of exactly the limit is read", "[a]\nx=" + kAtLimit + "\n", "[a]\nx=" + kAtLimit + "\n"},
    {"one byte over the limit is not", "[a]\nx=" + kOverLimit + "\ny=2\n", "[a]\ny=2\n"},
    {"the limit does not count a \\r before the \\n", "[a]\r\nx=" + kAtLimit + "\r\n", "[a]\nx=" + kAtLimit + "\n"},
};

// A scratch folder to write files into.
struct Scratch {
    // Must stay above dir, which refers to this member's path: members are initialised in the
    // order they are declared.
    save_test::ScratchDir scratch{"zentrix-ini"};
    const fs::path& dir = scratch.path();
    // Binary mode keeps \r\n and stray bytes as given. The stream is a temporary that closes at
    // the end of its statement, so the file is complete when the path is returned. Writing to the
    // same name again replaces the old text.
    std::string write(const std::string& name, const std::string& text) const {
        std::ofstream(dir / name, std::ios::binary) << text;
        return (dir / name).string();
    }
};

// Keeps a failure from printing a megabyte. Texts of up to 60 bytes come back unchanged; longer
// ones that share their first 60 bytes come out equal.
std::string short_name(const std::string& s) { return s.size() > 60 ? s.substr(0, 60) + "..." : s; }

TEST(IniReader, EveryKindOfTextReadsAsItsRulesSay) {
    Scratch scratch;
    for (const ReaderCase& c : kCases) {
        SCOPED_TRACE(c.name);
        IniFile ini;
        ini.load_text(c.text);
        EXPECT_EQ(short_name(ini.to_text()), short_name(c.pairs));
        for (const Probe& p : c.probes) {
            SCOPED_TRACE(std::string(p.section) + "/" + p.key);
            // Both sides are optionals, so an expected nullopt matches only a lookup that finds no
            // number, not a 0.
            EXPECT_EQ(ini.get_number(p.section, p.key), p.number);
        }
        // From a file, read in pieces, the same.
        IniFile from_file;
        ASSERT_EQ(from_file.load(scratch.write("case.ini", c.text)), ReadStatus::Read);
        // The full texts are compared here, so a difference far into a long value shows up too.
        EXPECT_EQ(from_file.to_text(), ini.to_text());
    }
}

// The file is read in pieces; a line cut by a piece boundary reads like any other, and a long
// line spanning several pieces is dropped whole.
TEST(IniReader, LinesAcrossPieceBoundariesReadTheSame) {
    std::string text = "[a]\n";
    std::string want = "[a]\n";
    // Lines grow as i gains digits, from k0=0 to k39999=279993, so piece boundaries do not keep
    // falling at the same point of a line.
    for (int i = 0; i < 40000; ++i) {
        const std::string line = "k" + std::to_string(i) + "=" + std::to_string(i * 7) + "\r\n";
        text += line;
        // The expected text ends its lines in \n alone, since that is how to_text writes them,
        // while the input has \r\n.
        want += "k" + std::to_string(i) + "=" + std::to_string(i * 7) + "\n";
        // Neither this line nor the one with a NUL is added to want: both must vanish without
        // harming their neighbours. This one comes at i = 17, 5017 and so on, eight times in all.
        if (i % 5000 == 17) text += "junk " + std::string(70000, 'j') + "=1\n";
        if (i % 3000 == 5) text += "bad=\0\n"s;
    }
    Scratch scratch;
    IniFile ini;
    ASSERT_EQ(ini.load(scratch.write("big.ini", text)), ReadStatus::Read);
    const std::string got = ini.to_text();
    // The form with both ends stops at the shorter text, so a result that was cut short is handled
    // as well.
    const auto differ = std::mismatch(got.begin(), got.end(), want.begin(), want.end());
    // A plain true or false check, because comparing with EXPECT_EQ would print both texts in full
    // on a failure.
    EXPECT_TRUE(got == want) << "first difference at byte " << (differ.first - got.begin()) << ": "
                             << short_name(std::string(differ.first, got.end()));
}

TEST(IniReader, AFilterKeepsOnlyTheWantedPairs) {
    IniFile ini;
    // The filter sees the section and the key. This one ignores the section, so x is kept from
    // both and y is dropped.
    ini.load_text("[a]\nx=1\ny=2\n[b]\nx=3\n", [](std::string_view, std::string_view k) { return k == "x"; });
    EXPECT_EQ(ini.to_text(), "[a]\nx=1\n[b]\nx=3\n");
}

// 50 MB of lines the game does not want, with the one it wants at the end: memory for the
// wanted pair only. How the time grows with the size is the benchmark's (BM_IniLoadUnwanted);
// a reader that rescans or copies per line takes hours and meets the test runner's time-out.
TEST(IniReader, AFiftyMegabyteFileIsReadInOnePass) {
    Scratch scratch;
    const std::string path = (scratch.dir / "huge.ini").string();
    {
        std::ofstream out(path, std::ios::binary);
        // One block of 1000 small sections is built once and written over and over, which is much
        // quicker than making 50 MB line by line.
        const std::string block = [] {
            std::string b;
            for (int i = 0; i < 1000; ++i) b += "[s" + std::to_string(i) + "]\nglobal.k" + std::to_string(i) + "=12345\n";
            return b;
        }();
        // 50u << 20 is 52,428,800 bytes. Whole blocks are written until that is reached, so the
        // file ends up at least that large.
        for (std::size_t written = 0; written < 50u << 20; written += block.size()) out << block;
        // The wanted pair comes last, so a reader that stops early cannot find it.
        out << "[005]\nglobal.monedas=42\n";
    }
    ASSERT_GE(fs::file_size(path), 50u << 20);
    IniFile ini;
    ASSERT_EQ(ini.load(path, [](std::string_view s, std::string_view k) { return s == "005" && k == "global.monedas"; }),
              ReadStatus::Read);
    EXPECT_EQ(ini.get_number("005", "global.monedas"), 42.0);
    // A thousand other section names went by, but a section with no kept pair must not be stored.
    EXPECT_EQ(ini.section_count(), 1u);
}

TEST(IniReader, OnlyRegularFilesAreRead) {
    Scratch scratch;
    fs::create_directory(scratch.dir / "folder.ini");
    const std::string fifo = (scratch.dir / "pipe.ini").string();
    // Opening a pipe for reading normally blocks until someone writes to it, so a reader that did
    // not check the file type would hang here.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string target = scratch.write("target.ini", "[a]\nx=1\n");
    // The link leads to a regular file and is followed; what counts is the type of the target.
    fs::create_symlink(target, scratch.dir / "link.ini");
    const std::pair<const char*, ReadStatus> cases[] = {
        {"folder.ini", ReadStatus::Unreadable}, {"pipe.ini", ReadStatus::Unreadable},  // never waits for a writer
        {"link.ini", ReadStatus::Read},         {"absent.ini", ReadStatus::Missing},
        {"/dev/zero", ReadStatus::Unreadable},  // endless: not a regular file
    };
    for (const auto& [name, want] : cases) {
        SCOPED_TRACE(name);
        IniFile ini;
        std::string error;
        // An absolute name such as /dev/zero is used as it is; the rest are looked up in the
        // scratch folder.
        const std::string path = name[0] == '/' ? name : (scratch.dir / name).string();
        EXPECT_EQ(ini.load(path, {}, &error), want);
        // An error text is expected for Unreadable and for nothing else: a missing file leaves it
        // empty, just as a good read does.
        EXPECT_EQ(error.empty(), want != ReadStatus::Unreadable) << error;
    }
}

}  // namespace

// How many lines a load could not read: what tells a damaged save from a whole one.
TEST(IniReader, CountsTheLinesItCannotRead) {
    using namespace std::string_literals;
    struct Case {
        const char* name;
        std::string text;
        // Counts bad lines, not lost pairs: a spoiled header counts once, though the keys under it
        // are dropped too. Comments and blank lines count as 0.
        std::size_t damaged;
        const char* stored;  // what is read
    } cases[] = {
        {"whole", "; note\n\n[a]\nx=1 ; inline\r\n", 0, "[a]\nx=1\n"},
        {"a NUL in a value", "[a]\nx=1\0\ny=2\n"s, 1, "[a]\ny=2\n"},
        {"a NUL before a header: its keys belong to no section", "[a]\nx=1\n\0[b]\ny=2\n"s, 1, "[a]\nx=1\n"},
        {"a line of zeros", "[a]\nx=1\n"s + std::string(40, '\0') + "\ny=2\n", 1, "[a]\nx=1\ny=2\n"},
        {"a line too long", "[a]\nx=" + std::string(IniFile::kMaxLine, '1') + "\ny=2\n", 1, "[a]\ny=2\n"},
        {"a header without ']'", "[a\nx=1\n", 1, ""},
        {"junk and an empty key", "[a]\njunk\n=5\nx=1\n", 2, "[a]\nx=1\n"},
    };
    // The count and the stored text are checked together, so a line cannot be dropped without
    // being counted, nor counted and still kept.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        IniFile f;
        f.load_text(c.text);
        EXPECT_EQ(f.damaged_lines(), c.damaged);
        EXPECT_EQ(f.to_text(), c.stored);
    }
    IniFile f;
    // The first load leaves a count of 1. Without a reset the whole text loaded next would be
    // reported as damaged.
    f.load_text("junk\n");
    f.load_text("[a]\nx=1\n");
    EXPECT_EQ(f.damaged_lines(), 0u) << "counted again on each load";
}
