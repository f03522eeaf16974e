#include "engine/storage.h"

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <exception>
#include <cstring>
#include <string>
#include <filesystem>
#include <system_error>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/files.h"

namespace eng::storage {

namespace {

std::function<int(Op, const std::string&)>& fault_hook() {
    static std::function<int(Op, const std::string&)> hook;
    return hook;
}

// The injected error for this step, or 0. Sets errno as the failing call would.
int injected(Op op, const std::string& path) {
    const auto& hook = fault_hook();
    if (!hook) return 0;
    const int err = hook(op, path);
    if (err != 0) errno = err;
    return err;
}

std::string errno_text(const char* what, int err) {
    std::string out = what;
    out += ": ";
    out += std::strerror(err);
    return out;
}

bool fail(std::string* error, std::string why) {
    if (error) *error = std::move(why);
    return false;
}

// Writes all of `data`, retrying short writes; errno is set when it returns false.
bool write_all(int fd, const char* data, std::size_t size, const std::string& path) {
    while (size > 0) {
        if (injected(Op::Write, path)) return false;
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

std::string folder_of(const std::string& path) {
    std::string dir = std::filesystem::path(path).parent_path().string();
    return dir.empty() ? "." : dir;
}

// fsync of the folder itself, so that a rename into it is on the device too.
bool sync_folder(const std::string& dir, std::string* error) {
    if (injected(Op::Sync, dir)) return fail(error, errno_text("cannot flush the folder", errno));
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return fail(error, errno_text("cannot open the folder to flush it", errno));
    const bool ok = ::fsync(fd) == 0 || errno == EINVAL;  // some file systems cannot flush folders
    const int err = errno;
    ::close(fd);
    return ok || fail(error, errno_text("cannot flush the folder", err));
}

// The parents of folders made since the last flush, in the order they were made. Games that
// write at once (each in place, or one beside another's writer) share it, under its lock.
std::vector<std::string>& new_folder_parents() {
    static std::vector<std::string> parents;
    return parents;
}
std::mutex& new_folders_lock() {
    static std::mutex m;
    return m;
}

// Makes `dir` and every missing folder above it, noting each new one's parent.
void make_folders(const std::filesystem::path& dir) {
    std::vector<std::filesystem::path> missing;
    for (std::filesystem::path p = dir; !p.empty(); p = p.parent_path()) {
        std::error_code ec;
        if (std::filesystem::exists(std::filesystem::symlink_status(p, ec))) break;
        missing.push_back(p);
        if (p == p.parent_path()) break;
    }
    for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
        if (::mkdir(it->c_str(), 0777) != 0) {
            if (errno == EEXIST) continue;
            return;  // what cannot be made shows in the open that follows
        }
        std::lock_guard lock(new_folders_lock());
        new_folder_parents().push_back(folder_of(it->string()));
    }
}

// Flushes the parents of the folders made, deepest first; each stays noted until flushed.
bool sync_new_folders(std::string* error) {
    std::lock_guard lock(new_folders_lock());
    auto& parents = new_folder_parents();
    while (!parents.empty()) {
        std::error_code ec;
        if (!std::filesystem::is_directory(parents.back(), ec)) {  // removed since: nothing to keep
            parents.pop_back();
            continue;
        }
        if (!sync_folder(parents.back(), error)) return false;
        parents.pop_back();
    }
    return true;
}

}  // namespace

void wait_for_replaced_files() { plat::wait_for_released_files(); }

void set_fault(std::function<int(Op, const std::string& path)> fault) { fault_hook() = std::move(fault); }

namespace {
std::function<bool(const std::string&)>& change_watcher() {
    static std::function<bool(const std::string&)> watcher;
    return watcher;
}
// False when the watcher could not keep its copy of the change.
bool changed(const std::string& path) { return !change_watcher() || change_watcher()(path); }
}  // namespace

void set_on_change(std::function<bool(const std::string& path)> watcher) { change_watcher() = std::move(watcher); }

ReadStatus read_file(const std::string& path, const std::function<void(std::string_view)>& chunk,
                     std::string* error, std::size_t max_bytes) {
    auto unreadable = [error](std::string why) {
        if (error) *error = std::move(why);
        return ReadStatus::Unreadable;
    };
    if (injected(Op::Open, path)) return errno == ENOENT ? ReadStatus::Missing : unreadable(std::strerror(errno));
    // O_NONBLOCK: opening a pipe must not wait for a writer; it is refused below anyway.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return errno == ENOENT ? ReadStatus::Missing : unreadable(std::strerror(errno));
    struct stat st {};
    std::string why;
    if (::fstat(fd, &st) != 0) {
        why = std::strerror(errno);
    } else if (S_ISDIR(st.st_mode)) {
        why = std::strerror(EISDIR);
    } else if (!S_ISREG(st.st_mode)) {
        why = "not a regular file";
    } else if (max_bytes > 0 && std::uintmax_t(st.st_size) > max_bytes) {
        why = "larger than " + std::to_string(max_bytes) + " bytes";
    }
    if (!why.empty()) {
        ::close(fd);
        return unreadable(why);
    }
    static constexpr std::size_t kPiece = 64 * 1024;
    std::string buf(kPiece, '\0');
    ReadStatus status = ReadStatus::Read;
    std::size_t read = 0;
    for (;;) {
        if (injected(Op::Read, path)) {
            status = unreadable(std::strerror(errno));
            break;
        }
        const ssize_t n = ::read(fd, buf.data(), buf.size());
        if (n > 0 && max_bytes > 0 && (read += std::size_t(n)) > max_bytes) {
            status = unreadable("larger than " + std::to_string(max_bytes) + " bytes");  // it grew
            break;
        }
        if (n > 0) {
            chunk(std::string_view(buf.data(), static_cast<std::size_t>(n)));
        } else if (n == 0) {
            break;
        } else if (errno != EINTR) {
            status = unreadable(std::strerror(errno));
            break;
        }
    }
    ::close(fd);
    return status;
}

namespace {

// Replaces the file at `path` with what `fill` writes into the new file (given its descriptor
// and its name; false with errno set and `step` saying what failed), as write_file_atomic
// tells.
bool replace_file(const std::string& path, const std::function<bool(int fd, const std::string& tmp, const char*& step)>& fill,
                  bool durable, std::string* error) {
    if (path.empty()) return fail(error, "no file name");

    // A new name next to the target: same file system, so the rename is all-or-nothing, and
    // no other write, of this game or another, can be using it (O_EXCL makes sure).
    static std::atomic<unsigned long> writes{0};  // games on threads may write at once
    std::string tmp;
    constexpr int kFlags = O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC;
    auto create = [&]() {
        tmp = temporary_name(path, long(::getpid()), ++writes);
        return injected(Op::Create, tmp) ? -1 : ::open(tmp.c_str(), kFlags, 0666);
    };
    int fd = create();
    for (int tries = 0; fd < 0 && errno == EEXIST && tries < 100; ++tries) fd = create();
    if (fd < 0 && errno == ENOENT) {
        make_folders(std::filesystem::path(path).parent_path());  // if this fails the open below says why
        fd = create();
    }
    if (fd < 0) return fail(error, errno_text("cannot create temporary file", errno));

    const char* step = nullptr;
    int err = 0;
    if (!fill(fd, tmp, step)) {
        err = errno;
    } else if (injected(Op::Sync, tmp) || ::fsync(fd) != 0) {
        // Always, durable or not: a file system that writes a file's blocks late (XFS) can
        // otherwise take the rename to the device before the text, and a power cut then
        // leaves an empty file where the save was.
        step = "flush failed";
        err = errno;
    }
    // close() can be the first to report a full disk or a lost network file system.
    if (::close(fd) != 0 && step == nullptr) {
        step = "close failed";
        err = errno;
    } else if (step == nullptr && injected(Op::Close, tmp)) {
        step = "close failed";
        err = errno;
    }
    // The file being replaced, held open so that letting go of it happens elsewhere (the
    // machine's release_replaced_file, platform/files.h).
    // Not there, or not ours to read: the rename lets go of it itself.
    const int old_fd = step == nullptr ? ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC) : -1;
    if (step == nullptr && (injected(Op::Rename, path) || ::rename(tmp.c_str(), path.c_str()) != 0)) {
        step = "rename failed";
        err = errno;
    }
    if (old_fd >= 0) {
        if (step == nullptr) plat::release_replaced_file(old_fd);
        else ::close(old_fd);
    }
    if (step != nullptr) {
        ::unlink(tmp.c_str());
        return fail(error, errno_text(step, err));
    }
    if (!changed(path)) return fail(error, "the storage that keeps a copy refused it (full or turned off)");
    // The new file is in place whatever this says; only its staying power is in doubt.
    if (durable) return sync_folder(folder_of(path), error) && sync_new_folders(error);
    return true;
}

}  // namespace

bool write_file_atomic(const std::string& path, std::string_view text, bool durable, std::string* error) {
    return replace_file(
        path,
        [text](int fd, const std::string& tmp, const char*& step) {
            if (write_all(fd, text.data(), text.size(), tmp)) return true;
            step = "write failed";
            return false;
        },
        durable, error);
}

bool copy_file_atomic(const std::string& from, const std::string& to, std::string* error) {
    return replace_file(
        to,
        [&](int fd, const std::string& tmp, const char*& step) {
            bool written = true;
            int write_errno = 0;
            const ReadStatus st = read_file(
                from,
                [&](std::string_view piece) {
                    if (written && !write_all(fd, piece.data(), piece.size(), tmp)) {
                        written = false;
                        write_errno = errno;
                    }
                });
            if (!written) {
                step = "write failed";
                errno = write_errno;
                return false;
            }
            if (st != ReadStatus::Read) {
                step = "cannot read the file to copy";
                errno = st == ReadStatus::Missing ? ENOENT : EIO;
                return false;
            }
            return true;
        },
        true, error);
}

bool sync_file(const std::string& path, std::string* error) {
    if (injected(Op::Sync, path)) return fail(error, errno_text("cannot flush", errno));
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return fail(error, errno_text("cannot open to flush", errno));
    const bool ok = ::fsync(fd) == 0;
    const int err = errno;
    ::close(fd);
    if (!ok) return fail(error, errno_text("cannot flush", err));
    return sync_folder(folder_of(path), error) && sync_new_folders(error);
}

bool keep_second_name(const std::string& from, const std::string& to, std::string* error) {
    // A new name first, renamed over `to`: `to` holds either what it held or the whole file.
    const std::string tmp = temporary_name(to, long(::getpid()), 0);
    ::unlink(tmp.c_str());
    if (injected(Op::Link, tmp) || ::link(from.c_str(), tmp.c_str()) != 0)
        return fail(error, errno_text("cannot give it a second name", errno));
    const bool kept = move_aside(tmp, to, error);
    // Gone after a rename; still there when `to` already was a name of the same file (the
    // rename then does nothing).
    ::unlink(tmp.c_str());
    return kept;
}

std::string temporary_name(const std::string& path, long pid, unsigned long n) {
    return path + "." + std::to_string(pid) + "." + std::to_string(n) + ".tmp";
}

bool is_temporary_of(std::string_view name, std::string_view file_name) {
    if (!name.starts_with(file_name) || !name.ends_with(".tmp")) return false;
    name.remove_prefix(file_name.size());
    name.remove_suffix(4);
    // Left: ".<digits>.<digits>".
    for (int part = 0; part < 2; ++part) {
        if (name.empty() || name.front() != '.') return false;
        name.remove_prefix(1);
        std::size_t digits = 0;
        while (digits < name.size() && name[digits] >= '0' && name[digits] <= '9') ++digits;
        if (digits == 0) return false;
        name.remove_prefix(digits);
    }
    return name.empty();
}

int remove_leftover_temporaries(const std::string& dir, std::initializer_list<std::string_view> file_names) {
    int removed = 0;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        bool ours = false;
        for (std::string_view f : file_names) ours = ours || is_temporary_of(name, f);
        std::error_code type_ec;
        if (ours && it->is_regular_file(type_ec) && ::unlink(it->path().c_str()) == 0) ++removed;
    }
    return removed;
}

struct DirLock::Hold {
    int fd = -1;
    dev_t dev = 0;
    ino_t ino = 0;
    std::string dir, path;
    bool lost = false;  // another file took the lock file's place: someone else may hold the folder
    ~Hold() {
        if (fd >= 0) ::close(fd);  // closing the last descriptor drops the flock
    }
};

namespace {

// Opens and locks `path` (made when missing) without following a link or waiting on a pipe;
// on Locked, `fd` and `st` are the lock file's.
DirLock::Result take_lock_file(const std::string& path, int& fd, struct stat& st, std::string* error) {
    using Result = DirLock::Result;
    // Read-only is enough for flock, and keeps no file open for writing (a disk with one
    // cannot be switched to read-only).
    fd = injected(Op::Open, path) ? -1 : ::open(path.c_str(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd < 0) {
        const int err = errno;
        fail(error, errno_text("cannot open the lock file", err));
        // No lock file there and none can be made: the folder is read-only, or cannot be
        // made at all, so no save can be written there either.
        struct stat there {};
        const bool absent = ::lstat(path.c_str(), &there) != 0 && errno == ENOENT;
        if (err == EROFS || err == ENOENT || ((err == EACCES || err == EPERM) && absent)) return Result::Unlockable;
        return Result::Refused;
    }
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        fail(error, "the lock file is not a regular file");
        ::close(fd);
        fd = -1;
        return Result::Refused;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int err = errno;
        ::close(fd);
        fd = -1;
        if (err == EWOULDBLOCK) return Result::Busy;
        fail(error, errno_text("cannot lock", err));
        return Result::Refused;
    }
    return Result::Locked;
}

}  // namespace

DirLock& DirLock::operator=(DirLock&& other) noexcept {
    if (this != &other) {
        release();
        hold_ = std::move(other.hold_);
    }
    return *this;
}

void DirLock::release() { hold_.reset(); }

DirLock::Keeper DirLock::keeper() const {
    Keeper k;
    k.hold_ = hold_;
    return k;
}

DirLock::Result DirLock::lock(const std::string& dir, const std::string& lock_name, std::string* error) {
    release();
    make_folders(dir);  // a folder that cannot be made shows in the open below
    const std::string path = (std::filesystem::path(dir) / lock_name).string();
    int fd = -1;
    struct stat st {};
    const Result r = take_lock_file(path, fd, st, error);
    if (r != Result::Locked) return r;
    hold_ = std::make_shared<Hold>();
    hold_->fd = fd;
    hold_->dev = st.st_dev;
    hold_->ino = st.st_ino;
    hold_->dir = dir;
    hold_->path = path;
    return Result::Locked;
}

DirLock::Result DirLock::Keeper::keep(std::string* error) const {
    const std::shared_ptr<Hold> h = hold_.lock();
    if (!h) return Result::Locked;
    if (h->lost) return Result::Busy;
    struct stat now {};
    if (::lstat(h->path.c_str(), &now) == 0) {
        if (now.st_dev == h->dev && now.st_ino == h->ino) return Result::Locked;
        h->lost = true;
        fail(error, "the lock file was replaced");
        return Result::Busy;
    }
    if (errno != ENOENT) return fail(error, errno_text("cannot look at the lock file", errno)), Result::Refused;
    // Deleted: made again and locked, before another game can take it.
    make_folders(h->dir);
    int fd = -1;
    struct stat st {};
    const Result r = take_lock_file(h->path, fd, st, error);
    if (r == Result::Busy) h->lost = true;
    if (r != Result::Locked) return r;
    ::close(h->fd);
    h->fd = fd;
    h->dev = st.st_dev;
    h->ino = st.st_ino;
    return Result::Locked;
}

bool move_aside(const std::string& from, const std::string& to, std::string* error) {
    auto rename_once = [&]() { return injected(Op::Rename, from) == 0 && ::rename(from.c_str(), to.c_str()) == 0; };
    bool moved = rename_once();
    if (!moved && (errno == EISDIR || errno == ENOTDIR || errno == ENOTEMPTY || errno == EEXIST)) {
        std::error_code ec;
        std::filesystem::remove_all(to, ec);
        if (ec) return fail(error, "cannot remove " + to + ": " + ec.message());
        moved = rename_once();
    }
    if (!moved) return fail(error, errno_text("rename failed", errno));
    // A machine that keeps a copy of the folder (the browser's storage) keeps the new name
    // before it lets go of the old one. Refused, the file goes back where it was: the bytes are
    // never in neither place.
    if (!changed(to)) {
        ::rename(to.c_str(), from.c_str());
        return fail(error, "the storage that keeps a copy refused it (full or turned off)");
    }
    changed(from);
    return true;
}

}  // namespace eng::storage
