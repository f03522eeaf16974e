// Writes screenshots as PNG files on a thread of its own: the frame that takes a picture hands
// its pixels over and goes on at once, instead of waiting the tenths of a second that encoding a
// 720 x 1280 PNG takes. Pictures are written in the order given; none is lost: finish() and the
// destructor wait for every one still waiting.
#pragma once
#include <SDL.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace plat {

class PngWriter {
public:
    // At most this many pictures wait to be written; one more waits for room (a picture of the
    // game screen holds 3.5 MiB).
    static constexpr size_t kMaxWaiting = 4;

    PngWriter() = default;
    ~PngWriter();
    PngWriter(const PngWriter&) = delete;
    PngWriter& operator=(const PngWriter&) = delete;

    // Writes a picture at once, on the calling thread; false when it cannot.
    static bool write_now(SDL_Surface* picture, const std::string& path);
    // Takes the picture over and writes it on the writer's thread (started on first use).
    void write_later(SDL_Surface* picture, std::string path);
    // Waits until every picture given is written; the paths that could not be, since last asked.
    std::vector<std::string> finish();

private:
    struct Job {
        SDL_Surface* picture;
        std::string path;
    };
    void run();

    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Job> waiting_;
    bool writing_ = false;  // the thread holds a job taken from waiting_
    bool stopping_ = false;
    std::vector<std::string> failed_;
    std::thread thread_;
};

}  // namespace plat
