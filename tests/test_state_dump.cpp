// What a state dump holds of the sounds: the newest eng::Audio::kKeptSounds, oldest first, so a
// dump after any length of play has the same size.
#include <gtest/gtest.h>

#include "game_fixture.h"

TEST_F(GameTest, ADumpHoldsTheNewestSoundsAndNoMoreHoweverLongThePlay) {
    start(room_MENU);
    run(30);
    const char* names[] = {"snd_click", "snd_musica_nivel"};
    const size_t rounds[] = {10, eng::Audio::kKeptSounds + 1, 3 * eng::Audio::kKeptSounds};
    size_t played = w().audio().started().size();
    for (size_t more : rounds) {
        for (size_t i = 0; i < more; ++i) {
            ASSERT_TRUE(w().audio().play(names[(played + i) % 2], 50, false));
            if (i % 100 == 0) game->step();
        }
        played += more;
        const nlohmann::json sounds = dump_state(*game)["sounds"];
        SCOPED_TRACE(std::to_string(played) + " sounds started");
        ASSERT_EQ(sounds.size(), std::min(played, eng::Audio::kKeptSounds));
        EXPECT_EQ(sounds.back()["name"], names[(played - 1) % 2]) << "the newest is kept";
        EXPECT_EQ(sounds.back()["frame"], game->frame());
        for (size_t i = 1; i < sounds.size(); ++i)
            ASSERT_LE(sounds[i - 1]["frame"].get<long>(), sounds[i]["frame"].get<long>()) << "oldest first";
    }
}
