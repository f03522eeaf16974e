// Several games in one process at once: each on a thread of its own, with its own seed, its own
// data folder and the bot playing, ends exactly where it ends when played alone. Two games are
// two objects and share nothing that changes, so no game can see another's state, save or
// settings.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "app/session.h"
#include "core/game_object.h"
#include "temp_dir.h"

namespace {

struct Played {
    std::string dump;      // the whole state dump at the end
    std::string data_ini;  // the save as the game left it
    std::string settings_ini;
};

std::string slurp(const std::filesystem::path& p) {
    std::ifstream in(p);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// One game from start-up, the bot playing `frames` frames, in a fresh folder.
Played play(uint64_t seed, long frames) {
    TempDir dir("zentrix_threads_");
    Game game;
    Played out;
    {
        SessionConfig c;
        c.data_dir = dir.path.string();
        c.seed = seed;
        c.game = &game;
        Session s(c);
        s.enable_autoplay();
        s.run(frames);
        out.dump = dump_state(s).dump();
    }  // the session ends: its save is flushed and waited for
    out.data_ini = slurp(dir.path / "data.ini");
    out.settings_ini = slurp(dir.path / "settings.ini");
    return out;
}

}  // namespace

TEST(GamesOnThreads, EachGameEndsAsItDoesPlayedAlone) {
    const uint64_t seeds[] = {3, 11, 17, 29};
    constexpr long kFrames = 2400;  // past the hourly reward and the menu, into a run or two
    constexpr size_t kGames = std::size(seeds);

    std::vector<Played> alone;
    for (uint64_t seed : seeds) alone.push_back(play(seed, kFrames));
    // Different seeds play different games, so a game that saw another's state would show.
    for (size_t i = 1; i < kGames; ++i) ASSERT_NE(alone[i].dump, alone[0].dump) << "seed " << seeds[i];
    ASSERT_NE(alone[0].data_ini.find("global.monedas="), std::string::npos) << "the bot's game saved";

    std::vector<Played> together(kGames);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < kGames; ++i) threads.emplace_back([&, i] { together[i] = play(seeds[i], kFrames); });
    for (std::thread& t : threads) t.join();

    for (size_t i = 0; i < kGames; ++i) {
        SCOPED_TRACE("seed " + std::to_string(seeds[i]));
        EXPECT_EQ(together[i].dump, alone[i].dump);
        EXPECT_EQ(together[i].data_ini, alone[i].data_ini);
        EXPECT_EQ(together[i].settings_ini, alone[i].settings_ini);
    }
}
