/*
 * Presents a POSIX file descriptor to SDL as a read-only stream. open_game_file opens the path
 * first and inspects the descriptor it got, so the file that passes the check is the very one read
 * later, even if the path is replaced in between. The descriptor then rides in
 * hidden.unknown.data1 until rw_close gives up both it and the stream.
 */
#include "platform/sdl/game_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

namespace plat {

namespace {

int fd_of(SDL_RWops* rw) { return int(reinterpret_cast<intptr_t>(rw->hidden.unknown.data1)); }

Sint64 rw_size(SDL_RWops* rw) {
    struct stat st;
    // SDL_SetError returns -1, which is how a size or seek callback reports failure.
    if (::fstat(fd_of(rw), &st) != 0) return SDL_SetError("%s", std::strerror(errno));
    return Sint64(st.st_size);
}

Sint64 rw_seek(SDL_RWops* rw, Sint64 offset, int whence) {
    const int how = whence == RW_SEEK_SET ? SEEK_SET : whence == RW_SEEK_CUR ? SEEK_CUR : SEEK_END;
    const off_t at = ::lseek(fd_of(rw), off_t(offset), how);
    if (at < 0) return SDL_SetError("%s", std::strerror(errno));
    return Sint64(at);
}

size_t rw_read(SDL_RWops* rw, void* into, size_t size, size_t count) {
    if (size == 0 || count == 0) return 0;
    const size_t want = size * count;
    size_t got = 0;
    // One read may bring fewer bytes than asked, so it repeats until the request is filled, the
    // file ends or an error other than an interrupting signal comes.
    while (got < want) {
        const ssize_t n = ::read(fd_of(rw), static_cast<char*>(into) + got, want - got);
        if (n > 0) {
            got += size_t(n);
        } else if (n == 0) {
            break;
        } else if (errno != EINTR) {
            SDL_SetError("%s", std::strerror(errno));
            break;
        }
    }
    // Whole items, not bytes: with 10 bytes left, a request for 3 items of 4 gives 2, though the
    // position has moved past all 10.
    return got / size;
}

size_t rw_write(SDL_RWops*, const void*, size_t, size_t) {
    SDL_SetError("the game's files are only read");
    return 0;
}

int rw_close(SDL_RWops* rw) {
    const int status = ::close(fd_of(rw));
    SDL_FreeRW(rw);
    return status;
}

}  // namespace

SDL_RWops* open_game_file(const std::string& path, std::string* why) {
    auto refuse = [why](const char* reason) -> SDL_RWops* {
        if (why) *why = reason;
        return nullptr;
    };
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return refuse(std::strerror(errno));
    struct stat st;
    const char* reason = nullptr;
    if (::fstat(fd, &st) != 0)
        reason = std::strerror(errno);
    else if (S_ISDIR(st.st_mode))
        reason = std::strerror(EISDIR);
    else if (!S_ISREG(st.st_mode))
        reason = "not a regular file";
    // A null stream stands for a refused file and a failed allocation alike, so the one branch
    // below closes the descriptor for both.
    SDL_RWops* rw = reason ? nullptr : SDL_AllocRW();
    if (!rw) {
        ::close(fd);
        return refuse(reason ? reason : "out of memory");
    }
    // A regular file never makes a read wait; the flag only mattered for the open.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    rw->size = rw_size;
    rw->seek = rw_seek;
    rw->read = rw_read;
    rw->write = rw_write;
    rw->close = rw_close;
    rw->type = SDL_RWOPS_UNKNOWN;
    rw->hidden.unknown.data1 = reinterpret_cast<void*>(intptr_t(fd));
    return rw;
}

}  // namespace plat
