// The music and sound volumes and the vibration setting: settings.ini keeping them (and reading
// whatever it holds), the setters the pause menu calls, the main menu's switches bringing back
// the last volume, and the music coming back when play goes on.
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "one_game.h"
#include "core/save.h"
#include "core/settings.h"
#include "core/sound_settings.h"
#include "menu_fixture.h"

namespace {

using Group = eng::Audio::Group;

// A file that cannot be opened comes back as an empty string, so a missing settings.ini shows up
// as a text mismatch in the tests that compare it.
std::string slurp(const std::filesystem::path& p) {
    std::ifstream in(p);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// ---------------------------------------------------------------------------------------------
// The menu running headless.

class VolumeTest : public MenuTest {
protected:
    // The volume a sound plays at on the device, -1 when it plays nowhere.
    float heard(const char* sound) {
        // The game's world gives the channel and the device is then asked for that channel's
        // volume. The -1 keeps a sound that is not playing apart from one playing at volume 0.
        const int c = w().audio().channel_of(sound);
        return c < 0 ? -1 : game->audio().volume(c);
    }
    bool music_plays() {
        return w().audio().is_playing("snd_musica_menu") || w().audio().is_playing("snd_musica_nivel");
    }
    std::filesystem::path settings_file() { return dir / "settings.ini"; }
};

TEST_F(VolumeTest, TheSettingsFileKeepsTheVolumesAndTheVibrationFromOneStartToTheNext) {
    menu();
    EXPECT_EQ(test_game().settings.music_volume, 100);
    EXPECT_EQ(test_game().settings.sound_volume, 100);
    EXPECT_EQ(test_game().settings.vibration, 1);
    // 70 and 40 differ from each other and from the default of 100, so a mix-up between music and
    // sounds would show in the file.
    set_music_volume(w(), 70);
    set_sound_volume(w(), 40);
    set_vibration(test_game(), false);
    // The setters only leave the change pending; the step is what writes settings.ini.
    game->step();
    EXPECT_EQ(slurp(settings_file()), "[settings]\nreduce_flashing=0\nmusic_volume=70\nsound_volume=40\nvibration=0\n");
    // Tapped twice, the sounds switch ends as it began.
    tap(the("BOTON_SONIDOS"));  // something that saves the game
    tap(the("BOTON_SONIDOS"));
    const std::string data = read_save();
    size_t entries = 0;
    // Each search begins one character past the last match, so the loop ends when the text holds
    // no further entry.
    for (size_t at = data.find("global."); at != std::string::npos; at = data.find("global.", at + 1)) ++entries;
    EXPECT_EQ(entries, 54u) << "data.ini keeps its own entries";
    EXPECT_EQ(data.find("volume"), std::string::npos);

    start(room_MENU);
    EXPECT_EQ(test_game().settings.music_volume, 70);
    EXPECT_EQ(test_game().settings.sound_volume, 40);
    EXPECT_EQ(test_game().settings.vibration, 0);
    EXPECT_DOUBLE_EQ(w().audio().volume(Group::Music), 0.7) << "handed to the audio at start-up";
    EXPECT_DOUBLE_EQ(w().audio().volume(Group::Sounds), 0.4);
    run(3);
    EXPECT_FLOAT_EQ(heard("snd_musica_menu"), 0.7f) << "the menu's music starts at it";

    // Back to the defaults: their lines go.
    set_music_volume(w(), 100);
    set_sound_volume(w(), 100);
    set_vibration(test_game(), true);
    game->step();
    // A volume or vibration at its default has no line of its own, while reduce_flashing is
    // written even at 0.
    EXPECT_EQ(slurp(settings_file()), "[settings]\nreduce_flashing=0\n");
}

TEST_F(VolumeTest, TheFileIsReadForgivingly) {
    struct Row {
        const char* text;  // settings.ini; nullptr for none
        int music, sound;
        double vibration;
    } rows[] = {
        {nullptr, 100, 100, 1},
        {"", 100, 100, 1},
        {"[settings]\nmusic_volume=70\nsound_volume=40\nvibration=0\n", 70, 40, 0},
        {"[settings]\nmusic_volume=74\nsound_volume=45\n", 70, 50, 1},
        {"[settings]\nmusic_volume=55.5\nsound_volume=54.9\n", 60, 50, 1},
        {"[settings]\nmusic_volume=0\nsound_volume=4\n", 10, 10, 1},
        {"[settings]\nmusic_volume=-30\nsound_volume=250\n", 10, 100, 1},
        {"[settings]\nmusic_volume=1e300\nsound_volume=-1e300\n", 100, 10, 1},
        {"[settings]\nmusic_volume=nan\nsound_volume=abc\n", 100, 100, 1},
        {"[settings]\nmusic_volume=\nsound_volume=70abc\n", 100, 100, 1},
        {"[settings]\nmusic_volume=inf\nsound_volume=-inf\n", 100, 100, 1},
        {"[other]\nmusic_volume=50\nvibration=0\n", 100, 100, 1},
        {"[settings]\nvibration=1\n", 100, 100, 1},
        {"[settings]\nvibration=2\n", 100, 100, 1},
        {"[settings]\nvibration=off\n", 100, 100, 1},
        {"[settings]\nvibration=\n", 100, 100, 1},
        {"[settings]\nvibration=0.0\n", 100, 100, 0},
        {"[settings]\nvibration=-0\n", 100, 100, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.text ? r.text : "no file");
        // The running game goes before its file is swapped, so no step of it can write over the
        // row's text.
        game.reset();
        std::filesystem::remove(settings_file());
        // The temporary stream closes at the end of the statement, so the text is on disk before
        // the start reads it. An empty text still makes an empty file, unlike nullptr, which
        // leaves none.
        if (r.text) std::ofstream(settings_file()) << r.text;
        // No row expects 30, nor 0.5 for the vibration, so a start that left an old value standing
        // would fail here.
        test_game().settings.music_volume = test_game().settings.sound_volume = 30;  // whatever the last start left
        test_game().settings.vibration = 0.5;
        start(room_MENU);
        EXPECT_EQ(test_game().settings.music_volume, r.music);
        EXPECT_EQ(test_game().settings.sound_volume, r.sound);
        EXPECT_EQ(test_game().settings.vibration, r.vibration);
    }
    // A file that cannot be read at all: the defaults.
    game.reset();
    std::filesystem::remove(settings_file());
    // A directory under the file's name makes the read fail. The last row's file has to be removed
    // first, as the directory needs the name free.
    std::filesystem::create_directory(settings_file());
    test_game().settings.music_volume = 30;
    start(room_MENU);
    EXPECT_EQ(test_game().settings.music_volume, 100);
    EXPECT_EQ(test_game().settings.vibration, 1);
}

// Volume 0 is never stored as a volume: it sets global.musica to 0 and leaves
// settings.music_volume alone, and heard_music_volume then reports 0. The switch is saved in
// data.ini and the volume in settings.ini, so the two pending flags are checked apart.
TEST_F(VolumeTest, VolumeZeroTurnsTheMusicOffAndAnotherBringsItBackAtThatVolume) {
    menu();
    ASSERT_FLOAT_EQ(heard("snd_musica_menu"), 1.0f);
    // This step clears what the start may have left pending, so the flags below answer for the
    // setter alone.
    game->step();
    ASSERT_FALSE(save_pending(test_game()));
    ASSERT_FALSE(settings_pending(test_game()));

    set_music_volume(w(), 70);
    EXPECT_FLOAT_EQ(heard("snd_musica_menu"), 0.7f) << "the playing music at once";
    EXPECT_EQ(heard_music_volume(test_game()), 70);
    EXPECT_FALSE(save_pending(test_game())) << "the switch did not change";
    EXPECT_TRUE(settings_pending(test_game()));
    game->step();
    set_music_volume(w(), 70);
    EXPECT_FALSE(settings_pending(test_game())) << "nothing changed";

    // The level's track is started by hand beside the menu's, so that turning the music off has
    // two tracks to stop.
    w().audio().play("snd_musica_nivel", 25, true, Group::Music);
    set_music_volume(w(), 0);
    EXPECT_EQ(global.musica, 0);
    EXPECT_FALSE(music_plays()) << "both tracks stop";
    EXPECT_EQ(heard_music_volume(test_game()), 0);
    EXPECT_EQ(test_game().settings.music_volume, 70) << "the last volume chosen is kept";
    EXPECT_TRUE(save_pending(test_game()));
    EXPECT_FALSE(settings_pending(test_game()));
    game->step();
    EXPECT_NE(read_save().find("global.musica=0\n"), std::string::npos);
    // Ten more frames show that the menu does not start the music again by itself while the switch
    // is off.
    run(10);
    EXPECT_FALSE(music_plays());

    // Coming back from off at a new volume changes both the switch and the volume, so both files
    // become pending.
    set_music_volume(w(), 30);
    EXPECT_EQ(global.musica, 1);
    EXPECT_EQ(test_game().settings.music_volume, 30);
    EXPECT_EQ(heard_music_volume(test_game()), 30);
    EXPECT_TRUE(save_pending(test_game()));
    EXPECT_TRUE(settings_pending(test_game()));
    game->step();
    EXPECT_NE(read_save().find("global.musica=1\n"), std::string::npos);
    EXPECT_NE(slurp(settings_file()).find("music_volume=30\n"), std::string::npos);
    keep_music(w());
    EXPECT_FLOAT_EQ(heard("snd_musica_menu"), 0.3f) << "started at the new volume";

    // Whatever the pause menu hands over comes to a step of 10 from 0 to 100.
    struct Row {
        int given, kept;  // 0 kept: off, with the last volume left as it was
    } rows[] = {{44, 40}, {45, 50}, {96, 100}, {137, 100}, {4, 0}, {-20, 0}, {10, 10}};
    // Rounding comes before the test for off: 4 rounds to 0 and turns the music off, whereas the
    // same 4 read from settings.ini becomes 10.
    for (const Row& r : rows) {
        SCOPED_TRACE(r.given);
        // 60 turns the switch on again after a row that left it off, and is the last volume that
        // the rows for 4 and -20 must keep.
        set_music_volume(w(), 60);
        set_music_volume(w(), r.given);
        EXPECT_EQ(global.musica, r.kept > 0 ? 1 : 0);
        EXPECT_EQ(heard_music_volume(test_game()), r.kept);
        EXPECT_EQ(test_game().settings.music_volume, r.kept > 0 ? r.kept : 60);
    }
}

TEST_F(VolumeTest, VolumeZeroTurnsTheSoundsOffAndAnotherBringsThemBack) {
    menu();
    game->step();
    set_sound_volume(w(), 40);
    EXPECT_EQ(heard_sound_volume(test_game()), 40);
    EXPECT_FALSE(save_pending(test_game()));
    EXPECT_TRUE(settings_pending(test_game()));
    // This button clicks without moving the music or sound switch, so it serves as the test's
    // source of an effect.
    tap(the("BOTON_FLASH"));
    EXPECT_FLOAT_EQ(heard("snd_click"), 0.4f) << "an effect plays at the sounds' volume";
    EXPECT_FLOAT_EQ(heard("snd_musica_menu"), 1.0f) << "the music keeps its own";
    // No frame runs between the tap and this change, so the click is still on its channel to be
    // heard at 0.8.
    set_sound_volume(w(), 80);
    EXPECT_FLOAT_EQ(heard("snd_click"), 0.8f) << "a playing effect at once";
    EXPECT_FLOAT_EQ(heard("snd_musica_menu"), 1.0f);
    set_music_volume(w(), 50);
    EXPECT_FLOAT_EQ(heard("snd_click"), 0.8f) << "the music's change leaves the effects be";

    // The count is taken before the sounds go off; a click started by the later tap would raise
    // it.
    const int clicks = sounds_named("snd_click");
    set_sound_volume(w(), 0);
    EXPECT_EQ(global.sonidos, 0);
    EXPECT_EQ(heard_sound_volume(test_game()), 0);
    EXPECT_EQ(test_game().settings.sound_volume, 80);
    EXPECT_TRUE(save_pending(test_game()));
    game->step();
    tap(the("BOTON_FLASH"));
    EXPECT_EQ(sounds_named("snd_click"), clicks) << "no effect while the sounds are off";
    EXPECT_TRUE(music_plays()) << "the music is not the sounds";

    // The new volume wins over the 80 kept while the sounds were off.
    set_sound_volume(w(), 20);
    EXPECT_EQ(global.sonidos, 1);
    EXPECT_EQ(heard_sound_volume(test_game()), 20);
    tap(the("BOTON_FLASH"));
    EXPECT_FLOAT_EQ(heard("snd_click"), 0.2f);
}

TEST_F(VolumeTest, TheMenusSwitchesBringBackTheLastVolume) {
    menu();
    set_music_volume(w(), 70);
    set_sound_volume(w(), 40);
    Entity* music = the("BOTON_MUSICA");
    Entity* sounds = the("BOTON_SONIDOS");

    // The switch changes global.musica and leaves the stored 70, which is what the second tap
    // brings back.
    tap(music);
    EXPECT_EQ(global.musica, 0);
    EXPECT_FALSE(music_plays());
    EXPECT_EQ(heard_music_volume(test_game()), 0) << "off is 0 to the pause menu";
    EXPECT_EQ(test_game().settings.music_volume, 70);
    tap(music);
    EXPECT_EQ(global.musica, 1);
    EXPECT_EQ(heard_music_volume(test_game()), 70);
    EXPECT_FLOAT_EQ(heard("snd_musica_menu"), 0.7f) << "back at the last volume";

    tap(sounds);  // off: it clicks first, at the volume chosen
    EXPECT_FLOAT_EQ(heard("snd_click"), 0.4f);
    EXPECT_EQ(global.sonidos, 0);
    EXPECT_EQ(heard_sound_volume(test_game()), 0);
    EXPECT_EQ(test_game().settings.sound_volume, 40);
    run(60);  // the click ends
    tap(sounds);
    EXPECT_EQ(global.sonidos, 1);
    EXPECT_EQ(heard_sound_volume(test_game()), 40);
    tap(the("BOTON_FLASH"));
    EXPECT_FLOAT_EQ(heard("snd_click"), 0.4f) << "back at the last volume";

    // And so at the next start.
    game->step();
    start(room_MENU);
    run(3);
    EXPECT_EQ(heard_music_volume(test_game()), 70);
    EXPECT_EQ(heard_sound_volume(test_game()), 40);
    EXPECT_FLOAT_EQ(heard("snd_musica_menu"), 0.7f);
}

// With the music on, keep_music starts the room's own track if neither track plays, and leaves a
// playing one alone even if it belongs to the other room. With the music off it stops what plays.
TEST_F(VolumeTest, WhenPlayGoesOnTheMusicComesBackOnlyWhereItShould) {
    struct Row {
        const char* name;
        bool level;                        // in the level, else the menu
        double musica;
        const char* playing;               // a track playing before, or nullptr
        bool menu_after, level_after;      // which play afterwards
    } rows[] = {
        {"the level, music on, silent: the level's track", true, 1, nullptr, false, true},
        {"the menu, music on, silent: the menu's track", false, 1, nullptr, true, false},
        {"a track playing is left to play", true, 1, "snd_musica_menu", true, false},
        {"music off: the level's track stops", true, 0, "snd_musica_nivel", false, false},
        {"music off: the menu's track stops", false, 0, "snd_musica_menu", false, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        if (r.level) start_level(); else menu();
        // This has to come before global.musica is assigned: a volume above 0 turns the switch on
        // and would undo a row's 0.
        set_music_volume(w(), 60);
        w().audio().stop("snd_musica_menu");
        w().audio().stop("snd_musica_nivel");
        if (r.playing) w().audio().play(r.playing, 25, true, Group::Music);
        // The switch is written directly because set_music_volume(w(), 0) would stop the track
        // itself, leaving keep_music nothing to prove.
        global.musica = r.musica;
        keep_music(w());
        EXPECT_EQ(w().audio().is_playing("snd_musica_menu"), r.menu_after);
        EXPECT_EQ(w().audio().is_playing("snd_musica_nivel"), r.level_after);
        if (r.level_after) {
            EXPECT_FLOAT_EQ(heard("snd_musica_nivel"), 0.6f);
            // The change from 60 to 20 reaches the track only if keep_music started it in the
            // Music group.
            set_music_volume(w(), 20);
            EXPECT_FLOAT_EQ(heard("snd_musica_nivel"), 0.2f) << "played as music";
            const auto& last = w().audio().started().back();
            EXPECT_EQ(last.name, "snd_musica_nivel");
            EXPECT_EQ(last.priority, 25);
            EXPECT_TRUE(last.loop);
        }
    }
}

}  // namespace
