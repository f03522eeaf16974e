// What start-up leaves for later: a sprite's pixels are decoded the first time it is drawn (a
// damaged picture is still refused at load), and the music streams from its file as it plays.
#include <SDL.h>
#include <SDL_image.h>
#include <SDL_mixer.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "dummy_audio.h"
#include "engine/assets.h"
#include "platform/sdl/sdl_renderer.h"
#include "platform/sdl/sdl_window.h"
#include "hidden_display.h"
#include "png_image.h"
#include "temp_dir.h"

namespace fs = std::filesystem;
using plat::Rgb;

namespace {

const Rgb kBack{10, 20, 30};
const Rgb kWhite{255, 255, 255};
const Rgb kBlue{0, 0, 255};
const Rgb kYellow{255, 255, 0};

std::string read_all(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void write_all(const fs::path& p, const std::string& bytes) {
    std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes;
}

// A 16 x 16 picture of 2 x 2 cells: a transparent border around yellow, the cell (1, 1) blue.
// Drawn 80 x 80 at (100, 100) the blue cell covers (110..119, 110..119).
std::string write_marked_png(const fs::path& path) {
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 16, 16, 32, SDL_PIXELFORMAT_ARGB8888);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            const int cx = x / 2, cy = y / 2;
            uint32_t p = 0;
            if (cx > 0 && cy > 0 && cx < 7 && cy < 7) p = 0xFFFFFF00u;
            if (cx == 1 && cy == 1) p = 0xFF0000FFu;
            reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(s->pixels) + y * s->pitch)[x] = p;
        }
    IMG_SavePNG(s, path.string().c_str());
    SDL_FreeSurface(s);
    return path.string();
}

class Loading : public ::testing::Test {
protected:
    HiddenDisplay hidden_display;  // nothing here may need one
    void SetUp() override {
        r = plat::make_software_renderer();
        ASSERT_NE(r, nullptr) << SDL_GetError();
    }
    void TearDown() override {
        r.reset();
    }
    // One frame drawn by `draw`, read back.
    std::unique_ptr<Image> frame(const std::function<void()>& draw) {
        r->begin_frame(kBack);
        draw();
        r->end_frame();
        const std::string png = (dir.path / "frame.png").string();
        EXPECT_TRUE(r->save_png(png));
        return std::make_unique<Image>(png);
    }
    void draw(int tex, double angle = 0, bool white = false) {
        r->draw_texture(tex, 0, 0, 16, 16, 100, 100, 80, 80, 40, 40, angle, false, false, kWhite, 1, white);
    }
    TempDir dir{"zentrix_loading_"};
    std::unique_ptr<plat::SdlRenderer> r;
};

// The bytes with one bit of byte `at` turned.
std::string flipped(std::string b, size_t at) {
    if (at < b.size()) b[at] = char(b[at] ^ 0x40);
    return b;
}

struct Damage {
    const char* name;
    std::function<std::string(std::string)> apply;
};

// Every damage a copy or a disk can do to an installed picture is found at load, by the
// renderer and so by the asset loader, which stops the start with one message.
TEST_F(Loading, ADamagedPictureIsRefusedAtLoad) {
    const std::string good = read_all(write_marked_png(dir.path / "good.png"));
    ASSERT_GT(good.size(), 60u);
    const Damage damages[] = {
        {"cut in half", [](std::string b) { return b.substr(0, b.size() / 2); }},
        {"its end chunk gone", [](std::string b) { return b.substr(0, b.size() - 12); }},
        {"one byte of the pixels changed", [](std::string b) { return flipped(b, b.size() - 20); }},
        {"one byte of the size changed", [](std::string b) { return flipped(b, 19); }},
        {"no signature", [](std::string b) { return b.substr(8); }},
        {"a text file", [](std::string) { return std::string("not a picture\n"); }},
        {"empty", [](std::string) { return std::string(); }},
        {"the signature only", [](std::string b) { return b.substr(0, 8); }},
        {"no pixel data", [](std::string b) {
             // The signature, IHDR (8 + 25 bytes) and IEND: every chunk sound, no IDAT.
             return b.substr(0, 33) + b.substr(b.size() - 12);
         }},
    };
    fs::create_directories(dir.path / "assets");
    write_all(dir.path / "assets" / "manifest.json",
              R"({"sprites": {"spr_marked": {"file": "marked.png", "width": 16, "height": 16}}})");
    const fs::path png = dir.path / "assets" / "marked.png";

    // The intact picture loads, at its own size, in both.
    write_all(png, good);
    EXPECT_GE(r->load_texture(png.string()), 0);
    eng::Assets intact;
    EXPECT_NO_THROW(intact.load((dir.path / "assets").string(), r.get(), nullptr));
    for (const Damage& d : damages) {
        SCOPED_TRACE(d.name);
        write_all(png, d.apply(good));
        EXPECT_EQ(r->load_texture(png.string()), -1);
        eng::Assets assets;
        try {
            assets.load((dir.path / "assets").string(), r.get(), nullptr);
            ADD_FAILURE() << "loaded";
        } catch (const eng::AssetError& e) {
            EXPECT_NE(std::string(e.what()).find("unreadable image: "), std::string::npos) << e.what();
        }
    }
    EXPECT_EQ(r->textures_decoded(), 0u) << "checking decodes no pixels";
}

struct FirstDraw {
    const char* name;
    double angle;
    bool silhouette;
    bool batched;
    std::vector<std::pair<int, int>> blue, yellow, white, back;
};

// Loading decodes nothing; the very frame that first draws a sprite shows it whole, whichever
// way it is drawn, and it is decoded once.
TEST_F(Loading, TheFrameThatFirstDrawsASpriteShowsIt) {
    const FirstDraw cases[] = {
        {"plain, batched", 0, false, true, {{115, 115}}, {{135, 135}, {165, 115}}, {}, {{105, 105}, {190, 140}}},
        {"plain, one copy each", 0, false, false, {{115, 115}}, {{135, 135}}, {}, {{105, 105}}},
        {"turned 90 ccw", 90, false, true, {{115, 165}}, {{115, 115}, {165, 165}}, {}, {{105, 105}}},
        {"flashing white first", 0, true, true, {}, {}, {{115, 115}, {135, 135}}, {{105, 105}}},
    };
    size_t decoded = 0;
    for (const FirstDraw& c : cases) {
        SCOPED_TRACE(c.name);
        const int tex = r->load_texture(write_marked_png(dir.path / (std::string(c.name) + ".png")));
        ASSERT_GE(tex, 0);
        EXPECT_EQ(r->textures_decoded(), decoded) << "loading decodes nothing";
        r->set_batching(c.batched);
        for (int time = 0; time < 2; ++time) {
            auto img = frame([&] { draw(tex, c.angle, c.silhouette); });
            ASSERT_NE(img->s, nullptr);
            auto check = [&](const std::vector<std::pair<int, int>>& at, Rgb want) {
                for (auto [x, y] : at)
                    EXPECT_TRUE(near(img->at(x, y), want, 3)) << "draw " << time << " at (" << x << "," << y
                                                              << ") got " << str(img->at(x, y));
            };
            check(c.blue, kBlue);
            check(c.yellow, kYellow);
            check(c.white, kWhite);
            check(c.back, kBack);
            EXPECT_EQ(r->textures_decoded(), decoded + 1) << "decoded once, on the first draw";
        }
        ++decoded;
    }
}

// A picture that was sound at load and broken since (the disk changed under the game) draws
// nothing, and the player is told once, in one line.
TEST_F(Loading, APictureBrokenSinceLoadDrawsNothingAndIsToldOnce) {
    const fs::path png = dir.path / "broken.png";
    const int tex = r->load_texture(write_marked_png(png));
    ASSERT_GE(tex, 0);
    const std::string bytes = read_all(png);
    write_all(png, bytes.substr(0, bytes.size() / 2));
    testing::internal::CaptureStderr();
    for (int time = 0; time < 3; ++time) {
        auto img = frame([&] { draw(tex); });
        ASSERT_NE(img->s, nullptr);
        EXPECT_EQ(img->at(115, 115), kBack);
        EXPECT_EQ(img->at(135, 135), kBack);
    }
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err.rfind("zentrix: cannot read image '", 0), 0u) << err;
    EXPECT_NE(err.find("broken.png"), std::string::npos) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_EQ(r->textures_decoded(), 0u);
}

// Runs `open`, which may open `pipe`, and says whether it came back by itself: a guard gives the
// pipe a writer after 30 s (a hang guard only), so an open that waits on it returns, and false.
bool came_back_without_waiting(const fs::path& pipe, const std::function<void()>& open) {
    std::atomic<bool> done{false}, rescued{false};
    std::thread guard([&] {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!done && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        while (!done) {
            rescued = true;
            const int fd = ::open(pipe.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0) ::close(fd);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });
    open();
    done = true;
    guard.join();
    return !rescued;
}

void make_pipe(const fs::path& p) {
    fs::remove(p);
    ASSERT_EQ(::mkfifo(p.c_str(), 0644), 0) << p;
}

// No file the game reads waits on a pipe put in its place: a picture swapped for one while the
// game runs (it is decoded when first drawn, its flash later) draws nothing and is told once; a
// picture, a font or the asset manifest that is one at load is refused there.
TEST_F(Loading, NoPictureFontOrManifestWaitsOnAPipe) {
    const fs::path png = dir.path / "swapped.png";
    const int tex = r->load_texture(write_marked_png(png));
    const int flashed = r->load_texture(write_marked_png(dir.path / "flashed.png"));
    ASSERT_GE(tex, 0);
    ASSERT_GE(flashed, 0);
    frame([&] { draw(flashed); });  // decoded, its flash not yet
    make_pipe(png);
    make_pipe(dir.path / "flashed.png");
    testing::internal::CaptureStderr();
    std::unique_ptr<Image> img;
    EXPECT_TRUE(came_back_without_waiting(png, [&] {
        for (int time = 0; time < 3; ++time) img = frame([&] { draw(tex); });
    })) << "drawing waited on the pipe";
    const std::string err = testing::internal::GetCapturedStderr();
    ASSERT_NE(img->s, nullptr);
    EXPECT_EQ(img->at(115, 115), kBack);
    EXPECT_EQ(err, "zentrix: cannot read image '" + png.string() + "': not a regular file\n");
    EXPECT_TRUE(came_back_without_waiting(dir.path / "flashed.png", [&] { img = frame([&] { draw(flashed, 0, true); }); }))
        << "the flash waited on the pipe";
    EXPECT_EQ(img->at(115, 115), kBlue) << "the flash draws the picture plain";

    const fs::path at_load = dir.path / "pipe.png", font = dir.path / "pipe.ttf";
    make_pipe(at_load);
    make_pipe(font);
    int got = 0;
    EXPECT_TRUE(came_back_without_waiting(at_load, [&] { got = r->load_texture(at_load.string()); }))
        << "loading a picture waited on the pipe";
    EXPECT_LT(got, 0);
    EXPECT_TRUE(came_back_without_waiting(font, [&] { got = r->load_font(font.string(), 20); }))
        << "loading a font waited on the pipe";
    EXPECT_LT(got, 0);
    const fs::path assets = dir.path / "assets";
    fs::create_directories(assets);
    make_pipe(assets / "manifest.json");
    std::string refused;
    EXPECT_TRUE(came_back_without_waiting(assets / "manifest.json", [&] {
        try {
            eng::Assets().load(assets.string(), r.get(), nullptr);
        } catch (const eng::AssetError& e) {
            refused = e.what();
        }
    })) << "reading the manifest waited on the pipe";
    EXPECT_EQ(refused.rfind("unreadable asset manifest: ", 0), 0u) << refused;
}

// A sound file, short or streamed, that is a pipe is refused at load without waiting on it.
TEST(SdlMixerMusic, ASoundThatIsAPipeIsRefusedWithoutWaiting) {
    if (!start_dummy_audio()) GTEST_SKIP() << "no dummy audio: " << SDL_GetError();
    {
        std::string why;
        auto dev = plat::SdlMixerDevice::open(&why);
        ASSERT_NE(dev, nullptr) << why;
        TempDir dir("zentrix_sound_");
        const fs::path pipe = dir.path / "sound.ogg";
        make_pipe(pipe);
        for (const double seconds : {0.5, 32.0}) {
            SCOPED_TRACE(seconds);
            int got = 0;
            EXPECT_TRUE(came_back_without_waiting(pipe, [&] { got = dev->load(pipe.string(), seconds); }))
                << "loading the sound waited on the pipe";
            EXPECT_EQ(got, -1);
        }
        EXPECT_GE(dev->load(std::string(ZENTRIX_ASSET_DIR) + "/sounds/snd_musica_menu.ogg", 32), 0);
    }
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

// The music (a sound of ten seconds or more) plays on the mixer's music stream, from its file,
// on the channel the engine gave it: that channel is busy while it plays, holds and goes on with
// every other sound, and a sound started on the channel, or another streamed sound, ends it.
TEST(SdlMixerMusic, TheMusicStreamsOnItsChannel) {
    if (!start_dummy_audio()) GTEST_SKIP() << "no dummy audio: " << SDL_GetError();
    {
        std::string why;
        auto dev = plat::SdlMixerDevice::open(&why);
        ASSERT_NE(dev, nullptr) << why;
        const std::string sounds = std::string(ZENTRIX_ASSET_DIR) + "/sounds/";
        const int menu = dev->load(sounds + "snd_musica_menu.ogg", 32);
        const int level = dev->load(sounds + "snd_musica_nivel.ogg", 32);
        const int click = dev->load(sounds + "snd_click.wav", 0.08);
        const int shot = dev->load(sounds + "snd_explosion.wav", 0.7);
        ASSERT_GE(menu, 0);
        ASSERT_GE(level, 0);
        ASSERT_GE(click, 0);
        ASSERT_GE(shot, 0);
        EXPECT_EQ(dev->load(sounds + "missing.ogg", 32), -1);
        EXPECT_EQ(Mix_PlayingMusic(), 0);

        dev->play(3, menu, true);
        EXPECT_EQ(Mix_PlayingMusic(), 1) << "streamed, not a decoded chunk";
        EXPECT_EQ(Mix_Playing(3), 0);
        EXPECT_TRUE(dev->busy(3));
        EXPECT_FALSE(dev->busy(4));
        dev->play(7, shot, true);  // an effect beside it leaves it playing
        EXPECT_TRUE(dev->busy(3));
        EXPECT_TRUE(dev->busy(7));

        // The mixer marks a paused channel with the time of the pause, and a pause in the very
        // first millisecond after SDL started would read as none: not a moment a game pauses.
        while (SDL_GetTicks() == 0) SDL_Delay(1);
        dev->pause_all();
        EXPECT_EQ(Mix_PausedMusic(), 1);
        EXPECT_EQ(Mix_Paused(7), 1);
        EXPECT_TRUE(dev->busy(3)) << "a held sound still holds its channel";
        dev->resume_all();
        EXPECT_EQ(Mix_PausedMusic(), 0);
        EXPECT_TRUE(dev->busy(3));

        dev->halt(4);  // another channel's halt leaves it
        EXPECT_TRUE(dev->busy(3));
        dev->halt(3);
        EXPECT_FALSE(dev->busy(3));
        EXPECT_EQ(Mix_PlayingMusic(), 0);
        EXPECT_TRUE(dev->busy(7));

        // An effect started on the music's channel takes it.
        dev->play(3, menu, true);
        dev->play(3, click, true);
        EXPECT_EQ(Mix_PlayingMusic(), 0);
        EXPECT_TRUE(dev->busy(3));
        // The music started on an effect's channel takes it.
        dev->play(3, level, true);
        EXPECT_EQ(Mix_Playing(3), 0);
        EXPECT_TRUE(dev->busy(3));
        // A second streamed sound ends the first, whose channel is free again.
        dev->play(5, menu, true);
        EXPECT_FALSE(dev->busy(3));
        EXPECT_TRUE(dev->busy(5));
        EXPECT_EQ(Mix_PlayingMusic(), 1);
        dev->halt(7);
        dev->halt(5);
        for (int ch = 0; ch < dev->channels(); ++ch) EXPECT_FALSE(dev->busy(ch)) << ch;
    }
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

}  // namespace
