// A small INI store: [section] headers and key=value lines, values kept as the text read.
// Sections and keys keep the order in which they were first added. Not thread-safe.
#pragma once
#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace eng {

class IniFile {
public:
    // Replaces the store with the contents of the file. A missing or unreadable file leaves
    // the store empty and returns false. Lines that do not parse are skipped; when a key
    // appears twice in a section the later value wins.
    bool load(const std::string& path);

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

    // Writes the store to a temporary file next to `path` and renames it over `path`, so
    // `path` always holds either the old contents or the whole new text. Creates missing
    // parent directories. No flush to the device unless `durable` (slow on phones; use it
    // for the last save before the app is put away). On failure nothing at `path` changes,
    // no temporary file is left and `error` (if given) gets a one-line reason.
    // Section and key names must be writable: no line breaks, no leading or trailing
    // blanks, a key without '=' or ':' and not starting with ';', '#' or '[', a section
    // without ']'; otherwise the save fails and says which name.
    bool save_atomic(const std::string& path, std::string* error, bool durable = false) const;

    // The text save_atomic writes.
    std::string to_text() const;

    void clear();
    bool empty() const { return sections_.empty(); }
    std::size_t section_count() const { return sections_.size(); }

    // The rule get_number applies to a value's text.
    static std::optional<double> parse_number(std::string_view text);

private:
    struct Entry {
        std::string key;
        std::string value;
    };
    struct Section {
        std::string name;
        std::vector<Entry> entries;
        std::map<std::string, std::size_t, std::less<>> index;
    };

    const Entry* find(std::string_view section, std::string_view key) const;
    std::string& slot(std::string_view section, std::string_view key);
    bool names_writable(std::string* error) const;
    static int on_pair(void* user, const char* section, const char* key, const char* value);

    std::vector<Section> sections_;
    std::map<std::string, std::size_t, std::less<>> index_;
};

}  // namespace eng
