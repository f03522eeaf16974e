/*
 * Tests output paths by trying them on the file system and returns the obstacle as short text,
 * with an empty string meaning there is none. Two functions probe whether a file or folder can be
 * written, and turn a failed call's errno into words through one shared helper. The other two
 * resolve a path to its final place and compare it with the game's own files. No state is kept
 * between calls.
 */
#include "app/output_check.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#include "engine/storage.h"

namespace {

// Callers pass errno straight after the failed call, since a later call such as close could
// overwrite it.
std::string reason(int error) {
    switch (error) {
        case ENOENT:
        case ENOTDIR: return "no such folder";
        case EACCES:
        case EPERM:
        case EROFS: return "not writable";
        case EISDIR: return "it is a folder";
        default: return std::strerror(error);
    }
}

// The files the game keeps in its data folder, by name.
constexpr std::string_view kGameFiles[] = {"data.ini",           "settings.ini",           "data.ini.damaged",
                                           "data.ini.unreadable", "settings.ini.unreadable", "zentrix.lock"};

bool is_game_file_name(std::string_view name) {
    for (std::string_view kept : kGameFiles)
        if (name == kept || eng::storage::is_temporary_of(name, kept)) return true;
    return false;
}

}  // namespace

std::string output_problem(const std::string& path) {
    if (path.empty()) return "no file named";
    struct stat st;
    if (::stat(path.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) return "it is a folder";
        // Opened for writing without truncating; non-blocking, so a pipe nobody reads is refused
        // instead of waiting for ever.
        const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) return reason(errno);
        ::close(fd);
        return "";
    }
    // O_EXCL makes this call fail if a file has appeared since the stat, so the unlink below
    // removes only a file made here.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) return reason(errno);
    ::close(fd);
    ::unlink(path.c_str());
    return "";
}

std::string folder_problem(const std::string& folder) {
    std::string pattern = (folder.empty() ? std::string(".") : folder) + "/.zentrix-check-XXXXXX";
    // mkstemp writes the chosen name over the X's, so it needs a writable, null-terminated buffer;
    // unlink then reads the real name from it.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    const int fd = ::mkstemp(name.data());
    if (fd < 0) return reason(errno);
    ::close(fd);
    ::unlink(name.data());
    return "";
}

std::filesystem::path landing_path(const std::string& path) {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::path p = fs::absolute(path, ec);
    if (ec) p = path;
    // A link to a file not made yet names the file it would make; links in the folders above
    // are followed by weakly_canonical.
    for (int hops = 0; hops < 40 && fs::is_symlink(fs::symlink_status(p, ec)); ++hops) {
        const fs::path target = fs::read_symlink(p, ec);
        if (ec) break;
        // A relative target counts from the link's own folder: /a/out pointing to ../b/x becomes
        // /a/../b/x.
        p = target.is_absolute() ? target : p.parent_path() / target;
    }
    const fs::path resolved = fs::weakly_canonical(p, ec);
    return ec ? p.lexically_normal() : resolved;
}

std::string game_file_at(const std::string& path, const std::string& data_dir) {
    namespace fs = std::filesystem;
    const fs::path at = landing_path(path);
    std::error_code ec;
    // Resolved like the path itself, so that two spellings of one folder compare equal.
    fs::path folder = fs::weakly_canonical(fs::absolute(data_dir.empty() ? "." : data_dir, ec), ec);
    if (ec) folder = fs::absolute(data_dir, ec).lexically_normal();
    const std::string name = at.filename().string();
    if (at.parent_path() == folder && is_game_file_name(name)) return name;
    // A second name of one of them, anywhere.
    struct stat st;
    // With no file there, no hard link can exist, and the name test above has settled it.
    if (::stat(path.c_str(), &st) != 0) return "";
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string kept = it->path().filename().string();
        struct stat k;
        // Inode numbers are unique only within one device, so both must match. A hard link out.txt
        // to data.ini gives "data.ini".
        if (is_game_file_name(kept) && ::stat(it->path().c_str(), &k) == 0 && k.st_dev == st.st_dev &&
            k.st_ino == st.st_ino)
            return kept;
    }
    return "";
}
