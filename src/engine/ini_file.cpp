/*
 * Turns INI text into an ordered store of sections and pairs, looks values up in it, and writes it
 * back as text. Text arrives in pieces at feed, which gathers a line, judges its length and bytes
 * at its end, then parses it and puts a kept pair into the store through slot. Sections and
 * entries live in vectors, which keep the order, while the maps hold positions in those vectors,
 * so the two must grow together. A save checks names and line lengths before it builds the text.
 */
#include "engine/ini_file.h"

#include <cmath>

#include "engine/number_text.h"

namespace eng {

namespace {

constexpr std::string_view kBlanks = " \t\r\n\f\v";

std::string_view trim(std::string_view s) {
    const auto first = s.find_first_not_of(kBlanks);
    if (first == std::string_view::npos) return {};
    const auto last = s.find_last_not_of(kBlanks);
    return s.substr(first, last - first + 1);
}

}  // namespace

// Reads INI text handed over in pieces of any size, one pass, at most kMaxLine bytes of a
// line held at a time. See IniFile for the rules.
class IniReader {
public:
    // Both arguments are kept by reference, so the store and the filter must outlive the reader.
    IniReader(IniFile& file, const IniFile::Filter& keep) : file_(file), keep_(keep) { line_.reserve(256); }

    void feed(std::string_view piece) {
        if (first_piece_) {
            first_piece_ = false;
            if (piece.substr(0, 3) == "\xEF\xBB\xBF") piece.remove_prefix(3);
        }
        while (!piece.empty()) {
            const auto end = piece.find('\n');
            const std::string_view part = piece.substr(0, end);
            add(part);
            // No line break yet: the part stays in line_ and the next piece goes on from it.
            // "a=1\nb" and then "=2\n" give a=1 and b=2.
            if (end == std::string_view::npos) return;
            end_line();
            piece.remove_prefix(end + 1);
        }
    }

    void finish() {
        // The last line may lack its "\n". An overlong one has left line_ empty, so too_long_ must
        // be asked as well, or that line would go uncounted.
        if (!line_.empty() || too_long_) end_line();
    }

private:
    void add(std::string_view part) {
        if (first_byte_ == 0) {
            // A NUL is no text: "\0[005]" is a damaged header, not a line of the section before.
            constexpr std::string_view kNotText(" \t\r\n\f\v\0", 7);
            // Looked for before the length test below, so that even a line too long to keep is
            // known as a header. A part of blanks alone leaves first_byte_ at 0, and the next part
            // goes on looking.
            const auto at = part.find_first_not_of(kNotText);
            if (at != std::string_view::npos) first_byte_ = part[at];
        }
        if (too_long_) return;
        if (line_.size() + part.size() > IniFile::kMaxLine + 1) {  // + 1: a "\r" before the "\n"
            too_long_ = true;
            line_.clear();
            return;
        }
        line_.append(part);
    }

    void end_line() {
        std::string_view line(line_);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        // The length is tested again because add lets 4097 bytes through: they fit only when the
        // last was the "\r" just removed.
        if (too_long_ || line.size() > IniFile::kMaxLine || line.find('\0') != std::string_view::npos) {
            ++file_.damaged_;
            if (first_byte_ == '[') in_section_ = false;
        } else {
            parse(trim(line));
        }
        line_.clear();
        too_long_ = false;
        first_byte_ = 0;
    }

    void parse(std::string_view line) {
        if (line.empty() || line.front() == ';' || line.front() == '#') return;
        if (line.front() == '[') {
            const auto close = line.find(']');
            in_section_ = close != std::string_view::npos;
            // "[ a ] x" has its ']' at 4, so the three bytes " a " are taken and trimmed to "a".
            // "[]" gives the empty name, and its pairs join those before the first header.
            if (in_section_) section_.assign(trim(line.substr(1, close - 1)));
            else ++file_.damaged_;
            return;
        }
        const auto split = line.find_first_of("=:");
        if (split == std::string_view::npos) {  // junk
            ++file_.damaged_;
            return;
        }
        const std::string_view key = trim(line.substr(0, split));
        std::string_view value = line.substr(split + 1);
        // Starts at 1 since the mark needs a blank before it: "5 ; note" ends up as "5", while
        // "a;b" and ";x" stay whole.
        for (std::size_t at = 1; at < value.size(); ++at) {
            if ((value[at] == ';' || value[at] == '#') && (value[at - 1] == ' ' || value[at - 1] == '\t')) {
                value = value.substr(0, at);
                break;
            }
        }
        value = trim(value);
        if (key.empty()) ++file_.damaged_;
        if (key.empty() || !in_section_) return;
        // Asked before slot, which would otherwise add the section and key of a pair the filter
        // refuses.
        if (keep_ && !keep_(section_, key)) return;
        file_.slot(section_, key).assign(value);
    }

    IniFile& file_;
    const IniFile::Filter& keep_;
    std::string line_;
    bool too_long_ = false;
    char first_byte_ = 0;  // the line's first non-blank byte, 0 while there is none
    bool first_piece_ = true;
    std::string section_;     // "" before the first header
    bool in_section_ = true;  // false after a header that could not be read
};

storage::ReadStatus IniFile::load(const std::string& path, const Filter& keep, std::string* error,
                                  std::size_t max_bytes) {
    clear();
    IniReader reader(*this, keep);
    const storage::ReadStatus status =
        storage::read_file(path, [&reader](std::string_view piece) { reader.feed(piece); }, error, max_bytes);
    if (status != storage::ReadStatus::Read) {
        // Pairs from pieces read before a failure may already be in the store, so it is emptied
        // again.
        clear();
        return status;
    }
    reader.finish();
    return status;
}

void IniFile::load_text(std::string_view text, const Filter& keep) {
    clear();
    IniReader reader(*this, keep);
    reader.feed(text);
    reader.finish();
}

void IniFile::clear() {
    sections_.clear();
    index_.clear();
    damaged_ = 0;
}

const IniFile::Entry* IniFile::find(std::string_view section, std::string_view key) const {
    const auto s = index_.find(section);
    if (s == index_.end()) return nullptr;
    const Section& sec = sections_[s->second];
    const auto k = sec.index.find(key);
    if (k == sec.index.end()) return nullptr;
    return &sec.entries[k->second];
}

namespace {
bool has_any(const std::string& s, const char* chars) { return s.find_first_of(chars) != std::string::npos; }

// A section's name that reads back as itself (the one without a name is the keys before any).
bool section_name_ok(const std::string& name) {
    // The 2 is for the brackets, so a name may have up to 4094 bytes. An empty name passes because
    // to_text writes no header for it.
    return name.empty() || !(has_any(name, "]\r\n") || name.find('\0') != std::string::npos ||
                             trim(name) != name || name.size() + 2 > IniFile::kMaxLine);
}

bool key_name_ok(const std::string& key) {
    return !(key.empty() || has_any(key, "=:\r\n") || key.find('\0') != std::string::npos || key.front() == ';' ||
             key.front() == '#' || key.front() == '[' || trim(key) != key);
}
}  // namespace

// Finds the value of a pair, adding the section and the key at the end where they are new. The
// reference points into a vector, so use it before another section or key is added.
std::string& IniFile::slot(std::string_view section, std::string_view key) {
    auto s = index_.find(section);
    if (s == index_.end()) {
        sections_.push_back(Section{std::string(section), {}, {}});
        sections_.back().name_ok = section_name_ok(sections_.back().name);
        s = index_.emplace(std::string(section), sections_.size() - 1).first;
    }
    Section& sec = sections_[s->second];
    auto k = sec.index.find(key);
    if (k == sec.index.end()) {
        sec.entries.push_back(Entry{std::string(key), {}});
        sec.entries.back().name_ok = key_name_ok(sec.entries.back().key);
        k = sec.index.emplace(std::string(key), sec.entries.size() - 1).first;
    }
    return sec.entries[k->second].value;
}

const std::string* IniFile::get_text(std::string_view section, std::string_view key) const {
    const Entry* e = find(section, key);
    return e ? &e->value : nullptr;
}

std::optional<double> IniFile::parse_number(std::string_view text) {
    std::string_view s = trim(text);
    // At least two bytes, so that a lone quote is not taken for both the opening and the closing
    // one.
    if (s.size() >= 2 && (s.front() == '"' || s.front() == '\'') && s.back() == s.front()) {
        s = trim(s.substr(1, s.size() - 2));
    }
    // read_double takes no leading '+', so it is dropped here; a second sign is refused, or "+-5"
    // would read as -5.
    if (!s.empty() && s.front() == '+') {
        s.remove_prefix(1);
        if (!s.empty() && (s.front() == '+' || s.front() == '-')) return std::nullopt;
    }
    if (s.empty()) return std::nullopt;
    double v = 0;
    // read_double accepts "inf" and "nan" as numbers, hence the test for a finite value.
    if (!read_double(s, v) || !std::isfinite(v)) return std::nullopt;
    return v;
}

std::optional<double> IniFile::get_number(std::string_view section, std::string_view key) const {
    const Entry* e = find(section, key);
    if (e == nullptr) return std::nullopt;
    return parse_number(e->value);
}

void IniFile::set_number(std::string_view section, std::string_view key, double value) {
    slot(section, key) = write_double(value);
}

std::string IniFile::to_text() const {
    std::size_t size = 0;
    for (const Section& sec : sections_) {
        size += sec.name.size() + 3;
        for (const Entry& e : sec.entries) size += e.key.size() + e.value.size() + 2;
    }
    std::string out;
    out.reserve(size);
    // Keys outside any section must come before the first header to read back as such.
    auto emit = [&out](const Section& sec, bool header) {
        if (header) {
            out += '[';
            out += sec.name;
            out += "]\n";
        }
        for (const Entry& e : sec.entries) {
            out += e.key;
            out += '=';
            out += e.value;
            out += '\n';
        }
    };
    for (const Section& sec : sections_) {
        if (sec.name.empty()) emit(sec, false);
    }
    for (const Section& sec : sections_) {
        if (!sec.name.empty()) emit(sec, true);
    }
    return out;
}

bool IniFile::names_writable(std::string* error) const {
    auto bad = [error](const char* what, const std::string& name) {
        if (error) *error = std::string(what) + " '" + name + "' cannot be written";
        return false;
    };
    // Stops at the first name or line that fails. A pair's line is key, '=' and value, so a 4-byte
    // key leaves room for a value of 4091 bytes.
    for (const Section& sec : sections_) {
        if (!sec.name_ok) return bad("section", sec.name);
        for (const Entry& e : sec.entries)
            if (!e.name_ok || e.key.size() + 1 + e.value.size() > kMaxLine) return bad("key", e.key);
    }
    return true;
}

std::optional<std::string> IniFile::text_to_save(std::string* error) const {
    if (!names_writable(error)) return std::nullopt;
    return to_text();
}

bool IniFile::save_atomic(const std::string& path, std::string* error, bool durable) const {
    const std::optional<std::string> text = text_to_save(error);
    // Without text the write is never called, so the file stays as it was and the error is the one
    // from the name check.
    return text && storage::write_file_atomic(path, *text, durable, error);
}

}  // namespace eng
