// A small INI store: [section] headers and key=value lines, values kept as the text read.
// Sections and keys keep the order in which they were first added. Not thread-safe.
#pragma once
#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/storage.h"

namespace eng {

class IniFile {
public:
    // The longest line read, in bytes without its line break. A longer line is dropped
    // whole, so a value on it is never read, however it starts.
    static constexpr std::size_t kMaxLine = 4096;

    // Which pairs to keep while reading: given the section and the key, true to keep. A
    // reader that wants a few known entries keeps memory small whatever the file holds.
    using Filter = std::function<bool(std::string_view section, std::string_view key)>;

    // Replaces the store with the pairs of the file, read in one pass, whatever bytes it
    // holds (storage::read_file says which files can be read at all). Missing or
    // Unreadable leave the store empty; `error` gets the reason for Unreadable. A file larger
    // than `max_bytes` (when given) is Unreadable, and none of it is read.
    storage::ReadStatus load(const std::string& path, const Filter& keep = {}, std::string* error = nullptr,
                             std::size_t max_bytes = 0);

    // The same rules on text in memory.
    void load_text(std::string_view text, const Filter& keep = {});

    // How the text is read, line by line (a line ends at "\n"; a "\r" before it is dropped):
    // - a line with a NUL byte in it, or longer than kMaxLine, is dropped whole; if it starts
    //   a section (its first byte that is neither blank nor NUL is '['), the keys after it belong to no section
    //   until the next good header, so they cannot land in the section before;
    // - surrounding blanks are trimmed; a blank line, or one starting with ';' or '#', is a
    //   comment; a UTF-8 byte-order mark at the start of the file is skipped;
    // - "[name]" starts (or reopens) a section; the name is trimmed, text after ']' ignored;
    //   a '[' line without ']' starts a section no key can be read from;
    // - "key=value" or "key:value" (the first '=' or ':' splits) is a pair, both sides
    //   trimmed; a ';' or '#' after a blank ends the value (an inline comment); a pair
    //   with an empty key, and any other line, is junk and dropped;
    // - there are no continuation lines: an indented line is a line like any other;
    // - the last value of a key wins, also when its section appears more than once.

    // The value as a finite number. Surrounding whitespace and one pair of matching double
    // or single quotes are accepted; anything else that is not wholly a number (trailing
    // text, empty, nan, inf, out of range) gives nullopt, as does a missing key.
    std::optional<double> get_number(std::string_view section, std::string_view key) const;

    // The raw text of a value, or nullptr. Valid until the store is next changed.
    const std::string* get_text(std::string_view section, std::string_view key) const;

    // Stores the number with the fewest digits that read back bit for bit: plain decimals
    // from 1e-7 up to 1e21 (0.1, 2000000), an exponent outside that (1e+300). A new section
    // or key goes after the existing ones; an existing key keeps its place.
    void set_number(std::string_view section, std::string_view key, double value);

    // Writes the store with storage::write_file_atomic: `path` always holds either the old
    // contents or the whole new text; `durable` flushes it to the device before returning.
    // On failure nothing at `path` changes and `error` (if given) gets a one-line reason.
    // Section and key names must be writable: no line breaks, no leading or trailing
    // blanks, a key without '=' or ':' and not starting with ';', '#' or '[', a section
    // without ']', and every line within kMaxLine; otherwise the save fails and says which.
    bool save_atomic(const std::string& path, std::string* error, bool durable = false) const;

    // The text save_atomic writes.
    std::string to_text() const;

    // The text save_atomic would write, checked as it checks it: nullopt, with the reason in
    // `error`, where a name cannot be written. For handing a save to another thread to write.
    std::optional<std::string> text_to_save(std::string* error) const;

    // How many lines of the last load could not be read: dropped for a NUL byte or their
    // length, a '[' line without ']', junk, a pair with an empty key. Comments, blank lines
    // and pairs the filter left out are read fine and do not count.
    std::size_t damaged_lines() const { return damaged_; }

    void clear();
    bool empty() const { return sections_.empty(); }
    std::size_t section_count() const { return sections_.size(); }

    // The rule get_number applies to a value's text.
    static std::optional<double> parse_number(std::string_view text);

private:
    // Whether a name reads back as itself is settled once, when it is first set: a save only
    // checks the lengths of the lines, which change with the values.
    struct Entry {
        std::string key;
        std::string value;
        bool name_ok = false;
    };
    struct Section {
        std::string name;
        std::vector<Entry> entries;
        std::map<std::string, std::size_t, std::less<>> index;
        bool name_ok = false;
    };

    const Entry* find(std::string_view section, std::string_view key) const;
    std::string& slot(std::string_view section, std::string_view key);
    bool names_writable(std::string* error) const;
    friend class IniReader;

    std::vector<Section> sections_;
    std::map<std::string, std::size_t, std::less<>> index_;
    std::size_t damaged_ = 0;
};

}  // namespace eng
