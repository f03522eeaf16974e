/*
 * Finds out whether a file can be written by opening it for real and undoing what that left
 * behind, then puts the errno of a failure into a short phrase. The functions answer with an empty
 * string when nothing stands in the way.
 */
#include "app/output_check.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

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
    // O_EXCL makes the call fail if something has appeared at the path since stat, so the unlink
    // below follows only a file made here.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) return reason(errno);
    ::close(fd);
    ::unlink(path.c_str());
    return "";
}

std::string folder_problem(const std::string& folder) {
    std::string pattern = (folder.empty() ? std::string(".") : folder) + "/.zentrix-check-XXXXXX";
    // mkstemp writes the chosen name over the XXXXXX, so it needs a writable buffer with its own
    // terminator.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    const int fd = ::mkstemp(name.data());
    if (fd < 0) return reason(errno);
    ::close(fd);
    ::unlink(name.data());
    return "";
}
