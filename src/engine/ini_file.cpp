#include "engine/ini_file.h"

#include <ini.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <system_error>

#include <fcntl.h>
#include <unistd.h>

namespace eng {

namespace {

constexpr std::string_view kBlanks = " \t\r\n\f\v";

std::string_view trim(std::string_view s) {
    const auto first = s.find_first_not_of(kBlanks);
    if (first == std::string_view::npos) return {};
    const auto last = s.find_last_not_of(kBlanks);
    return s.substr(first, last - first + 1);
}

std::string errno_text(const char* what, int err) {
    std::string out = what;
    out += ": ";
    out += std::strerror(err);
    return out;
}

// Whole file into `out`; false when it cannot be opened or read (a directory, say).
bool read_whole_file(const std::string& path, std::string& out) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    char buf[4096];
    bool ok = true;
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n > 0) {
            out.append(buf, static_cast<std::size_t>(n));
        } else if (n == 0) {
            break;
        } else if (errno != EINTR) {
            ok = false;
            break;
        }
    }
    ::close(fd);
    return ok;
}

// Writes all of `data`, retrying short writes; errno is set when it returns false.
bool write_all(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n > 0) {
            data += n;
            size -= static_cast<std::size_t>(n);
        } else if (n == 0) {
            errno = ENOSPC;
            return false;
        } else if (errno != EINTR) {
            return false;
        }
    }
    return true;
}

void sync_directory_of(const std::filesystem::path& file) {
    std::filesystem::path dir = file.parent_path();
    if (dir.empty()) dir = ".";
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

struct LoadContext {
    IniFile* file;
    bool out_of_memory;
};

}  // namespace

int IniFile::on_pair(void* user, const char* section, const char* key, const char* value) {
    auto* ctx = static_cast<LoadContext*>(user);
    if (key == nullptr || value == nullptr) return 1;  // a bare name or a section start
    try {
        ctx->file->slot(section ? section : "", key) = value;
    } catch (...) {  // nothing may unwind through the C parser
        ctx->out_of_memory = true;
        return 0;
    }
    return 1;
}

bool IniFile::load(const std::string& path) {
    clear();
    std::string text;
    if (!read_whole_file(path, text)) return false;
    LoadContext ctx{this, false};
    const int rc = ini_parse_string(text.c_str(), &IniFile::on_pair, &ctx);
    if (rc < 0 || ctx.out_of_memory) {
        clear();
        return false;
    }
    return true;  // rc > 0: some lines were malformed and skipped
}

void IniFile::clear() {
    sections_.clear();
    index_.clear();
}

const IniFile::Entry* IniFile::find(std::string_view section, std::string_view key) const {
    const auto s = index_.find(section);
    if (s == index_.end()) return nullptr;
    const Section& sec = sections_[s->second];
    const auto k = sec.index.find(key);
    if (k == sec.index.end()) return nullptr;
    return &sec.entries[k->second];
}

std::string& IniFile::slot(std::string_view section, std::string_view key) {
    auto s = index_.find(section);
    if (s == index_.end()) {
        sections_.push_back(Section{std::string(section), {}, {}});
        s = index_.emplace(std::string(section), sections_.size() - 1).first;
    }
    Section& sec = sections_[s->second];
    auto k = sec.index.find(key);
    if (k == sec.index.end()) {
        sec.entries.push_back(Entry{std::string(key), {}});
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
    if (s.size() >= 2 && (s.front() == '"' || s.front() == '\'') && s.back() == s.front()) {
        s = trim(s.substr(1, s.size() - 2));
    }
    if (!s.empty() && s.front() == '+') {
        s.remove_prefix(1);
        if (!s.empty() && (s.front() == '+' || s.front() == '-')) return std::nullopt;
    }
    if (s.empty()) return std::nullopt;
    double v = 0;
    const char* end = s.data() + s.size();
    const auto [p, ec] = std::from_chars(s.data(), end, v);
    if (ec != std::errc{} || p != end || !std::isfinite(v)) return std::nullopt;
    return v;
}

std::optional<double> IniFile::get_number(std::string_view section, std::string_view key) const {
    const Entry* e = find(section, key);
    if (e == nullptr) return std::nullopt;
    return parse_number(e->value);
}

void IniFile::set_number(std::string_view section, std::string_view key, double value) {
    // The fewest digits that read back to the same double. Plain decimals for everyday
    // magnitudes (2000000, 0.1, 0.0000001), an exponent for the very large and very small,
    // where plain digits would run to hundreds of characters.
    char buf[64];
    const auto sci = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
    std::string_view digits(buf, static_cast<std::size_t>(sci.ptr - buf));
    int exponent = 0;
    bool plain = false;
    if (const auto e = digits.find('e'); e != std::string_view::npos) {
        std::size_t at = e + 1;
        if (digits[at] == '+') ++at;
        std::from_chars(digits.data() + at, digits.data() + digits.size(), exponent);
        plain = exponent >= -7 && exponent < 21;
    }
    const auto r = plain ? std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed)
                         : std::to_chars(buf, buf + sizeof buf, value);
    slot(section, key).assign(buf, r.ptr);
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
    auto has_any = [](const std::string& s, const char* chars) {
        return s.find_first_of(chars) != std::string::npos;
    };
    for (const Section& sec : sections_) {
        // The reader keeps at most INI_MAX_LINE - 3 characters of a line and 49 of a section.
        if (!sec.name.empty() && (has_any(sec.name, "]\r\n;") || trim(sec.name) != sec.name ||
                                  sec.name.size() > 49)) {
            return bad("section", sec.name);
        }
        for (const Entry& e : sec.entries) {
            if (e.key.empty() || has_any(e.key, "=:\r\n;") || e.key.front() == '#' ||
                e.key.front() == '[' || trim(e.key) != e.key ||
                e.key.size() + 1 + e.value.size() > INI_MAX_LINE - 3) {
                return bad("key", e.key);
            }
        }
    }
    return true;
}

bool IniFile::save_atomic(const std::string& path, std::string* error, bool durable) const {
    auto fail = [error](std::string why) {
        if (error) *error = std::move(why);
        return false;
    };
    if (path.empty()) return fail("no file name");
    if (!names_writable(error)) return false;
    const std::string text = to_text();

    // A fixed name next to the target: same file system, so the rename is all-or-nothing,
    // and a leftover from a crash is simply overwritten by the next save.
    const std::string tmp = path + ".tmp";
    constexpr int kFlags = O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC;
    int fd = ::open(tmp.c_str(), kFlags, 0666);
    if (fd < 0 && errno == ENOENT) {
        std::error_code ignored;  // if this fails the open below says why
        std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ignored);
        fd = ::open(tmp.c_str(), kFlags, 0666);
    }
    if (fd < 0) return fail(errno_text("cannot create temporary file", errno));

    const char* step = nullptr;
    int err = 0;
    if (!write_all(fd, text.data(), text.size())) {
        step = "write failed";
        err = errno;
    } else if (durable && ::fsync(fd) != 0) {
        step = "flush failed";
        err = errno;
    }
    // close() can be the first to report a full disk or a lost network file system.
    if (::close(fd) != 0 && step == nullptr) {
        step = "close failed";
        err = errno;
    }
    if (step == nullptr && ::rename(tmp.c_str(), path.c_str()) != 0) {
        step = "rename failed";
        err = errno;
    }
    if (step != nullptr) {
        ::unlink(tmp.c_str());
        return fail(errno_text(step, err));
    }
    // Best effort: the new file is already in place whatever this says.
    if (durable) sync_directory_of(path);
    return true;
}

}  // namespace eng
