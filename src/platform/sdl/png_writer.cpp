#include "platform/sdl/png_writer.h"

#include <SDL.h>
#include <SDL_image.h>

namespace plat {

PngWriter::~PngWriter() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable()) thread_.join();
}

bool PngWriter::write_now(SDL_Surface* picture, const std::string& path) {
    return picture && IMG_SavePNG(picture, path.c_str()) == 0;
}

void PngWriter::write_later(SDL_Surface* picture, std::string path) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (!thread_.joinable()) thread_ = std::thread([this] { run(); });
    changed_.wait(lock, [&] { return waiting_.size() < kMaxWaiting; });
    waiting_.push_back({picture, std::move(path)});
    changed_.notify_all();
}

std::vector<std::string> PngWriter::finish() {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] { return waiting_.empty() && !writing_; });
    std::vector<std::string> failed;
    failed.swap(failed_);
    return failed;
}

void PngWriter::run() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        // On the way out every waiting picture is still written.
        changed_.wait(lock, [&] { return !waiting_.empty() || stopping_; });
        if (waiting_.empty()) {
            // SDL keeps per-thread state (its error text) for a thread it did not make: give
            // it back before the thread ends.
            SDL_TLSCleanup();
            return;
        }
        Job job = std::move(waiting_.front());
        waiting_.pop_front();
        writing_ = true;
        changed_.notify_all();  // room for one more
        lock.unlock();
        const bool ok = write_now(job.picture, job.path);
        SDL_FreeSurface(job.picture);
        lock.lock();
        writing_ = false;
        if (!ok) failed_.push_back(std::move(job.path));
        changed_.notify_all();
    }
}

}  // namespace plat
