// The main menu: its buttons' shared behaviour (release-only taps, pulse, press dimming), the
// tiles and where they lead, the switches and the music keeper, the outside pages, the
// reduced-flashing switch and the layout.
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "one_game.h"
#include "app/session.h"
#include "core/frame_services.h"
#include "core/settings.h"
#include "menu_fixture.h"
#include "screens/menu/menu.h"

namespace {
constexpr plat::Rgb kBlue{0, 0x80, 0xFF};

// A point of the menu that no control covers.
constexpr double kEmptyX = 20, kEmptyY = 780;

// Returns the whole file, newlines included, so that tests can compare it exactly. A file that
// cannot be opened gives an empty string.
std::string slurp(const std::filesystem::path& p) {
    std::ifstream in(p);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The search resumes one character after each match, so overlapping matches count separately: "aa"
// is found twice in "aaa".
int count_of(const std::string& text, const std::string& what) {
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}
}  // namespace

// --- Taps -----------------------------------------------------------------------------------

TEST_F(MenuTest, OnlyTheReleaseCountsAndOnlyWhereTheFingerIsLifted) {
    menu();
    Entity* play = the("MENU_Boton_Play");
    Entity* music = the("BOTON_MUSICA");
    Entity* sounds = the("BOTON_SONIDOS");

    // Held on Play for a while: nothing happens but the dimming.
    press(play);
    // Twenty frames of holding give a button that acts on the press, or after a delay, time to
    // show itself.
    run(20);
    EXPECT_EQ(play->image_alpha, 0.5);
    EXPECT_EQ(sounds_named("snd_click"), 0) << "pressing alone does nothing";
    // Slid off and lifted where no control stands: still nothing.
    slide(kEmptyX, kEmptyY);
    EXPECT_EQ(play->image_alpha, 1);
    lift();
    game->step();
    EXPECT_EQ(w().room(), room_MENU);
    EXPECT_EQ(sounds_named("snd_click"), 0);

    // Pressed on Music and lifted over Sounds: only Sounds acts.
    press(music);
    // The release is judged by where the finger is now, not by where it went down, so Music keeps
    // its value 1 while Sounds goes from 1 to 0.
    slide(sounds->x, sounds->y);
    lift();
    EXPECT_EQ(global.musica, 1);
    EXPECT_EQ(global.sonidos, 0);
    EXPECT_EQ(sounds_named("snd_click"), 1);

    // Pressed where nothing stands and lifted over Music: Music acts.
    press(kEmptyX, kEmptyY);
    slide(music->x, music->y);
    lift();
    EXPECT_EQ(global.musica, 0);
    EXPECT_EQ(global.sonidos, 0);
    EXPECT_TRUE(game->system().opened.empty());
}

TEST_F(MenuTest, OverlappingButtonsAllActOnOneRelease) {
    menu();
    Entity* more = the("BOTON_MOREGAMES");
    // A second rating button is placed exactly on the other one, so a single release falls inside
    // both.
    w().create<BOTON_VALORAR>(more->x, more->y, 0);
    tap(more);
    const auto& opened = game->system().opened;
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened[0].url, ZENTRIX_URL_MORE_GAMES);
    EXPECT_EQ(opened[1].url, ZENTRIX_URL_RATE);
    // Equal frames show that both buttons acted on the same release, not one after the other.
    EXPECT_EQ(opened[0].frame, opened[1].frame);
    EXPECT_EQ(sounds_named("snd_click"), 2) << "each clicks for itself";
}

// --- Pulse and press ------------------------------------------------------------------------

TEST_F(MenuTest, PulsingButtonsSwingBetween095And1005Every22Frames) {
    menu();
    // The menu has no back button of its own, so one is added for the table below to find.
    w().create<BOTON_ATRAS>(kEmptyX, kEmptyY, 0);
    struct Row {
        const char* kind;
        bool pulses;
    };
    const Row rows[] = {
        {"BOTON_ATRAS", true},           {"BOTON_MOREGAMES", true},       {"BOTON_MUSICA", true},
        {"BOTON_SONIDOS", true},         {"BOTON_FLASH", true},           {"BOTON_VALORAR", true},
        {"MENU_Consumibles", false},     {"MENU_Select_Boss", false},     {"MENU_Select_Enemigos", false},
        {"MENU_Select_Player", false},   {"Button_PoliticaPrivacidad", false},
    };
    std::vector<std::vector<double>> scales(std::size(rows));
    std::vector<double> arrow;
    auto* play = static_cast<MENU_Boton_Play*>(the("MENU_Boton_Play"));
    // 66 frames are three full cycles of 22, enough to compare each cycle with the next.
    for (int f = 0; f < 66; ++f) {
        game->step();
        for (size_t i = 0; i < std::size(rows); ++i) {
            Entity* e = the(rows[i].kind);
            EXPECT_EQ(e->image_xscale, e->image_yscale) << rows[i].kind;
            scales[i].push_back(e->image_xscale);
        }
        arrow.push_back(play->img_xscale);
        EXPECT_EQ(play->img_yscale, play->img_xscale);
        // Play is the exception among the pulsing buttons: its arrow swings through img_xscale
        // while image_xscale holds the stretch, so the pulse must not write to image_xscale.
        EXPECT_EQ(play->image_xscale, 2.7) << "Play's own scale stays stretched";
        EXPECT_EQ(play->image_yscale, 1);
    }
    auto check_swing = [](const std::vector<double>& s, const std::string& what) {
        // The limits start outside the expected range, 2 above it and 0 below it, so the first
        // sample replaces both.
        double lo = 2, hi = 0;
        for (double v : s) lo = std::min(lo, v), hi = std::max(hi, v);
        EXPECT_NEAR(hi, 1.005, 1e-9) << what;
        EXPECT_NEAR(lo, 0.95, 1e-9) << what;
        bool shorter = false;
        // With 66 samples this compares 44 pairs, from s[22] with s[0] up to s[65] with s[43]. The
        // small tolerance leaves room for floating-point rounding.
        for (size_t i = 0; i + 22 < s.size(); ++i) EXPECT_NEAR(s[i + 22], s[i], 1e-9) << what << " at " << i;
        // Looks half a cycle ahead. If the swing already repeated after 11 frames, every pair
        // would match and the flag would stay false, so true means that the half cycle does not
        // repeat.
        for (size_t i = 0; i + 11 < s.size(); ++i) shorter |= std::fabs(s[i + 11] - s[i]) > 1e-6;
        EXPECT_TRUE(shorter) << what << ": the cycle is 22 frames, not less";
    };
    for (size_t i = 0; i < std::size(rows); ++i) {
        if (rows[i].pulses) {
            check_swing(scales[i], rows[i].kind);
        } else {
            for (double v : scales[i]) EXPECT_EQ(v, 1) << rows[i].kind;
        }
    }
    check_swing(arrow, "Play's arrow");
}

TEST_F(MenuTest, PressDimsEveryButtonButTheBossAndEnemyTiles) {
    menu();
    // The back button now occupies the point that is otherwise empty, so this test has to lift its
    // finger somewhere else.
    w().create<BOTON_ATRAS>(kEmptyX, kEmptyY, 0);
    struct Row {
        const char* kind;
        bool dims;
    };
    const Row rows[] = {
        {"MENU_Boton_Play", true},    {"MENU_Consumibles", true},      {"MENU_Select_Player", true},
        {"MENU_Select_Boss", false},  {"MENU_Select_Enemigos", false}, {"BOTON_ATRAS", true},
        {"BOTON_MOREGAMES", true},    {"BOTON_MUSICA", true},          {"BOTON_SONIDOS", true},
        {"BOTON_FLASH", true},        {"BOTON_VALORAR", true},
    };
    for (const Row& r : rows) {
        Entity* e = the(r.kind);
        press(e);
        EXPECT_EQ(e->image_alpha, r.dims ? 0.5 : 1) << r.kind;
        // Only the button under the finger dims.
        for (const Row& other : rows) {
            // Compares pointers, not text. That works because both rows come from the same array,
            // so a row's kind is the same pointer in both loops.
            if (other.kind == r.kind) continue;
            EXPECT_EQ(the(other.kind)->image_alpha, 1) << other.kind << " under " << r.kind;
        }
        // Slides to (5, 700), clear of the back button put at (20, 780). Lifting on that button
        // would tap it and leave the menu in the middle of the loop.
        slide(kEmptyX - 15, kEmptyY - 80);
        EXPECT_EQ(e->image_alpha, 1) << r.kind;
        lift();
    }
    // Each press was slid off before the lift, so after eleven presses nothing has clicked.
    EXPECT_EQ(sounds_named("snd_click"), 0);
}

TEST_F(MenuTest, TilesThatNeverDimStillActOnRelease) {
    menu();
    // An empty room is enough here, since the test asks only where the tile leads.
    add_empty_room(room_SELECT_BOSS);
    Entity* boss = the("MENU_Select_Boss");
    press(boss);
    EXPECT_EQ(boss->image_alpha, 1);
    lift();
    EXPECT_EQ(w().room(), room_SELECT_BOSS);
    EXPECT_EQ(sounds_named("snd_click"), 1);
}

// --- Where the tiles lead -------------------------------------------------------------------

TEST_F(MenuTest, PlayAndTheFourTilesLeadToTheirScreens) {
    struct Row {
        const char* kind;
        const char* room;
    };
    const Row rows[] = {
        {"MENU_Boton_Play", room_NIVEL},
        {"MENU_Select_Player", room_SELECT_PLAYER},
        {"MENU_Consumibles", room_SELECT_CONSUMIBLES},
        {"MENU_Select_Enemigos", room_SELECT_ENEMIGOS},
        {"MENU_Select_Boss", room_SELECT_BOSS},
    };
    for (const Row& r : rows) {
        // The menu is entered afresh for each row: the previous tap has left it, and the expected
        // click count of 1 starts over.
        menu();
        // An empty room is added only where the world lacks the target, so a room it already has
        // is kept.
        if (!w().has_room(r.room)) add_empty_room(r.room);
        tap(the(r.kind));
        EXPECT_EQ(w().room(), r.room) << r.kind;
        EXPECT_EQ(sounds_named("snd_click"), 1) << r.kind;
    }
}

TEST_F(MenuTest, EachPictureTileLeadsToItsScreen) {
    struct Row {
        const char* tile;
        const char* room;
    };
    const Row rows[] = {{"MENU_Select_Player", room_SELECT_PLAYER},
                        {"MENU_Consumibles", room_SELECT_CONSUMIBLES},
                        {"MENU_Select_Enemigos", room_SELECT_ENEMIGOS},
                        {"MENU_Select_Boss", room_SELECT_BOSS}};
    for (const Row& r : rows) {
        menu();
        tap(the(r.tile));
        // One more frame runs in the new room, so the arrival has to survive the screen's first
        // step as well as the tap.
        game->step();
        EXPECT_EQ(w().room(), r.room) << r.tile;
        EXPECT_EQ(sounds_named("snd_click"), 1) << r.tile;
    }
}

TEST_F(MenuTest, BackButtonLeadsToTheMenuFromAnyScreen) {
    start_level();
    // The button is placed in world coordinates but touched in screen coordinates. Adding camera.x
    // puts it under screen x 600 wherever the level's camera stands.
    Entity* back = w().create<BOTON_ATRAS>(w().camera.x + 600, 1100, -5000);
    EXPECT_EQ(back->sprite_index->name, "spr_BOTON_ATRAS");
    game->touch_down(600, 1100);
    game->step();
    // The press has had a whole frame to act and the level is still there, so the change of room
    // below comes from the release.
    EXPECT_EQ(w().room(), room_NIVEL);
    game->touch_up();
    game->step();
    EXPECT_EQ(w().room(), room_MENU);
    EXPECT_EQ(sounds_named("snd_click"), 1);
}

// --- Play's own look ------------------------------------------------------------------------

TEST_F(MenuTest, PlayIsStretchedInItsFirstFrameAndGreenFromItsSecond) {
    start_level();
    // Cleared by hand after the level has started, so that finding it set again can only come from
    // entering the menu.
    game->system().keyboard_hidden = false;
    // Goes through the room change directly and steps by hand, because the scale differs between
    // the menu's first two frames: 1, then 2.7.
    w().goto_room(room_MENU);
    game->step();
    EXPECT_TRUE(game->system().keyboard_hidden) << "Play hides the on-screen keyboard";
    auto* play = static_cast<MENU_Boton_Play*>(the("MENU_Boton_Play"));
    EXPECT_EQ(play->image_xscale, 1) << "not shown yet";
    game->step();
    EXPECT_EQ(play->image_xscale, 2.7);
    // The tap area reaches 2.7 x 90 px each side of the centre, beyond the drawn 2.025 x 100.
    tap(play->x + 240, play->y + 40);
    EXPECT_EQ(w().room(), room_NIVEL);
    menu();
    // The tap area ends 2.7 x 90 = 243 px from the centre. The tap at 240 was inside it, though
    // beyond the drawn edge at 202.5; this one at 250 is outside and must do nothing.
    tap(the("MENU_Boton_Play")->x + 250, the("MENU_Boton_Play")->y);
    EXPECT_EQ(w().room(), room_MENU);
}

TEST_F(MenuTest, PlayDrawsItsButtonArrowShadowAndTitle) {
    enter_menu(true);
    auto* play = static_cast<MENU_Boton_Play*>(the("MENU_Boton_Play"));
    const int own = texture("spr_MENU_Boton_Play"), arrow = texture("spr_BOTON_NEXT");
    DrawLog first = next_frame_drawn();
    ASSERT_EQ(sprites_of(first, own).size(), 1u);
    EXPECT_EQ(sprites_of(first, own)[0].tint, kWhite) << "untinted in its first frame";
    // The drawn width is 200 x 2.025 = 405 px from the first frame on, although image_xscale is
    // still 1 then.
    EXPECT_FLOAT_EQ(sprites_of(first, own)[0].w, 200 * 2.025f);
    DrawLog second = next_frame_drawn();
    ASSERT_EQ(sprites_of(second, own).size(), 1u);
    EXPECT_EQ(sprites_of(second, own)[0].tint, kGreen);
    EXPECT_FLOAT_EQ(sprites_of(second, own)[0].w, 200 * 2.025f) << "drawn narrower than its tap area";
    const auto arrows = sprites_of(second, arrow);
    ASSERT_EQ(arrows.size(), 2u);
    // The order of drawing matters: the shadow comes first so that the arrow covers it. Index 0 is
    // therefore the shadow and index 1 the arrow, here and in the pressed check below.
    EXPECT_EQ(arrows[0].tint, kBlack);
    EXPECT_FLOAT_EQ(arrows[0].alpha, 0.25f);
    EXPECT_FLOAT_EQ(arrows[0].x, float(play->x + 5));
    EXPECT_FLOAT_EQ(arrows[0].y, float(play->y + 5));
    EXPECT_EQ(arrows[1].tint, kWhite);
    // The arrow pulses, so its expected width is taken from the live scale instead of a fixed
    // number.
    EXPECT_FLOAT_EQ(arrows[1].w, float(300 * play->img_xscale));
    const DrawLog::Text* title = second.text("PLAY");
    ASSERT_TRUE(title);
    EXPECT_EQ(title->font, font("fnt_40_unicode"));
    // The title follows the cycling accent colour, so it is compared with the colour held now, not
    // with a constant.
    EXPECT_EQ(title->color, eng::rgb(global.draw_set_color));
    EXPECT_FLOAT_EQ(title->y, float(play->y - 80));
    // Pressed: the button and the arrow dim, the shadow keeps its own alpha.
    game->touch_down(float(play->x), float(play->y));
    DrawLog pressed = next_frame_drawn();
    EXPECT_FLOAT_EQ(sprites_of(pressed, own)[0].alpha, 0.5f);
    EXPECT_FLOAT_EQ(sprites_of(pressed, arrow)[0].alpha, 0.25f);
    EXPECT_FLOAT_EQ(sprites_of(pressed, arrow)[1].alpha, 0.5f);
}

// --- The picture tiles ----------------------------------------------------------------------

TEST_F(MenuTest, PictureFrameCountersAndThePlayerTilesSwing) {
    enter_menu();
    // The lookup gives a plain Entity, and the cast reaches the counter that the tile kinds share
    // through MENU_Tile. It is unchecked, so pass only kinds that derive from it.
    auto counter = [&](const char* kind) { return static_cast<MENU_Tile*>(the(kind))->spr_index; };
    auto* player = static_cast<MENU_Select_Player*>(the("MENU_Select_Player"));
    // The ship's counter starts at 5 and moves by 0.5 a frame: down to 0 at frame 10, up to 10 at
    // frame 30 and down to 0 again at frame 50.
    EXPECT_EQ(player->spr_index, 5);
    EXPECT_EQ(player->spr_index_CNT, 0);
    // Frames run: the value the ship tile shows after them.
    const std::pair<int, double> swing[] = {{1, 4.5}, {10, 0}, {11, 0.5}, {30, 10}, {31, 9.5}, {50, 0}, {51, 0.5}};
    int ran = 0;
    for (auto [frames, value] : swing) {
        // The table holds running totals, so only the difference is run: 1 frame, then 9, then 1,
        // then 19 and so on.
        run(frames - ran);
        ran = frames;
        EXPECT_EQ(player->spr_index, value) << "after " << frames << " frames";
        for (const char* kind : {"MENU_Consumibles", "MENU_Select_Boss", "MENU_Select_Enemigos"})
            EXPECT_EQ(counter(kind), 0.5 * frames) << kind << " counts on without bound";
    }
    // After 51 frames the counter is climbing again. The direction flag is 1 on the way up, where
    // it was 0 on the first way down.
    EXPECT_EQ(player->spr_index_CNT, 1);
}

TEST_F(MenuTest, TilesDrawTheirPicturesAtTheirCounters) {
    enter_menu(true);
    // These 13 frames and the drawn one make 14. The plain counters reach 14 x 0.5 = 7, and the
    // ship's, which touched 0 at frame 10, is back up at 4 x 0.5 = 2.
    run(13);
    DrawLog log = next_frame_drawn();  // counters at 7; the ship tile's at 2, on its way up
    const Entity* cons = the("MENU_Consumibles");
    struct Row {
        const char* sprite;
        int frame;
        plat::Rgb tint;
        float dy, scale;
    };
    // A counter past the end of a picture wraps round its frames: 7 % 8 shows frame 7, and 7 % 6
    // shows frame 1. The enemy's body stays at frame 0.
    const Row rows[] = {
        {"spr_SHOP_POWER", 7 % 8, kWhite, 10, 1.5f},
        {"spr_PLAYER_08", 2, kWhite, 10, 1.5f},
        {"spr_ENEMIGO_A_Cuerpo", 0, kGreen, 20, 1},
        {"spr_ENEMIGO_A_01", 7 % 6, kWhite, 20, 1},
        {"spr_BOSS_CUERPO_007", 7 % 6, kGreen, 25, 0.8f},
    };
    for (const Row& r : rows) {
        const auto q = sprites_of(log, texture(r.sprite));
        ASSERT_EQ(q.size(), 1u) << r.sprite;
        EXPECT_EQ(q[0].frame, r.frame) << r.sprite;
        EXPECT_EQ(q[0].tint, r.tint) << r.sprite;
        // The expected width comes from the loaded sprite times the tile's scale, so the test does
        // not repeat the picture sizes.
        const eng::Sprite& s = w().assets().sprite(r.sprite);
        EXPECT_FLOAT_EQ(q[0].w, s.width * r.scale) << r.sprite;
    }
    const auto wings = sprites_of(log, texture("spr_BOSS_ALAS_001"));
    ASSERT_EQ(wings.size(), 2u) << "a wing and its mirror";
    EXPECT_EQ(wings[0].frame, 7);
    const auto tiles = sprites_of(log, texture("spr_MENU_Tile"));
    ASSERT_EQ(tiles.size(), 4u);
    for (const auto& t : tiles) EXPECT_EQ(t.tint, kBlue);
    for (const char* title : {"CONSUMABLES", "ONLY ONE USE", "BOSSES", "ENEMIES", "PLAYER"})
        EXPECT_TRUE(log.text(title)) << title;
    EXPECT_FLOAT_EQ(log.text("CONSUMABLES")->y, float(cons->y - 85));
    EXPECT_FLOAT_EQ(log.text("ONLY ONE USE")->y, float(cons->y + 85));
}

// --- The controller -------------------------------------------------------------------------

TEST_F(MenuTest, TheMenuStandsHealthBackUpTo5PlusTheUpgrade) {
    // The saved upgrade of 4 gives 5 + 4 = 9, which neither the bare 5 nor the 0 set below could
    // be mistaken for.
    write_save("[021]\nglobal.shop_vida=4\n");
    start_level(true);
    global.health = 0;  // as after a lost run
    w().goto_room(room_MENU);
    // A single frame in the menu has to be enough to restore the health.
    game->step();
    EXPECT_EQ(global.health, 9);
    DrawLog log = next_frame_drawn();
    EXPECT_TRUE(log.text("x9")) << "the HUD shows it";
    EXPECT_TRUE(log.text("- ZENTRIX -"));
    EXPECT_TRUE(log.text("KESTROVAN I"));
    EXPECT_EQ(log.text("- ZENTRIX -")->font, font("fnt_40_unicode"));
    EXPECT_EQ(log.text("KESTROVAN I")->font, font("fnt_30_unicode"));
}

// --- Switches and music ---------------------------------------------------------------------

TEST_F(MenuTest, SoundsClickBeforeTheyChangeSoOffClicksAndOnIsSilent) {
    menu();
    Entity* sounds = the("BOTON_SONIDOS");
    // The click is played while the switch still holds its old value: 1 here, so it sounds. At the
    // second tap the old value is 0, so the count stays at 1.
    tap(sounds);
    EXPECT_EQ(global.sonidos, 0);
    EXPECT_EQ(sounds_named("snd_click"), 1) << "switching off clicks";
    EXPECT_NE(read_save().find("global.sonidos=0\n"), std::string::npos);
    tap(sounds);
    EXPECT_EQ(global.sonidos, 1);
    EXPECT_EQ(sounds_named("snd_click"), 1) << "switching on is silent";
    EXPECT_NE(read_save().find("global.sonidos=1\n"), std::string::npos);
}

// A switch is on only when it holds 1: read as 0.4 or 7, it is off, and shown and saved so.
TEST_F(MenuTest, ASwitchHoldingAnOddValueIsOff) {
    write_save("[003]\nglobal.musica=0.4\n[004]\nglobal.sonidos=7\n");
    enter_menu(true);
    // The odd value is already 0 in memory before any tap, so the code that reads the switch sees
    // a plain 0 or 1.
    EXPECT_EQ(global.musica, 0);
    EXPECT_EQ(global.sonidos, 0);
    const int music_sprite = texture("spr_BOTON_MUSICA"), sounds_sprite = texture("spr_BOTON_SONIDOS");
    DrawLog log = next_frame_drawn();
    EXPECT_EQ(sprites_of(log, music_sprite)[0].frame, 0) << "shown off";
    EXPECT_EQ(sprites_of(log, sounds_sprite)[0].frame, 0) << "shown off";
    EXPECT_FALSE(w().audio().is_playing("snd_musica_menu"));
    tap(the("BOTON_MUSICA"));
    // The tap gives exactly 1, since it starts from the cleaned 0 and not from the 0.4 in the
    // file.
    EXPECT_EQ(global.musica, 1);
    EXPECT_TRUE(w().audio().is_playing("snd_musica_menu")) << "on in the frame of the tap";
    EXPECT_NE(read_save().find("global.musica=1\n"), std::string::npos);
    EXPECT_NE(read_save().find("global.sonidos=0\n"), std::string::npos) << "the next save writes the clean value";
    log = next_frame_drawn();
    EXPECT_EQ(sprites_of(log, music_sprite)[0].frame, 1);
}

TEST_F(MenuTest, TheMusicKeeperLetsOnlyTheMenuMusicPlayWhereverItStands) {
    start_level();
    ASSERT_TRUE(w().audio().is_playing("snd_musica_nivel"));
    ASSERT_FALSE(w().audio().is_playing("snd_musica_menu"));
    // The music button is also what keeps the music in order, so creating one in the level is
    // enough to swap the tracks there.
    w().create<BOTON_MUSICA>(w().camera.x + 600, 1100, -5000);
    game->step();
    EXPECT_FALSE(w().audio().is_playing("snd_musica_nivel")) << "stopped in the same frame";
    EXPECT_TRUE(w().audio().is_playing("snd_musica_menu"));
    // Whatever starts the level music again, the keeper stops it the next frame.
    w().audio().play("snd_musica_nivel", 25, true);
    game->step();
    EXPECT_FALSE(w().audio().is_playing("snd_musica_nivel"));
    // The keeper has now run for two frames with the menu music on. A count of 1 shows that it
    // does not restart a track that is already playing.
    EXPECT_EQ(sounds_named("snd_musica_menu"), 1) << "started once, kept going";
}

TEST_F(MenuTest, MusicOffStopsBothTracksInTheFrameOfTheTap) {
    menu();
    game->step();
    ASSERT_TRUE(w().audio().is_playing("snd_musica_menu"));
    // The level track is started by hand so that both are sounding at the tap. Switching off has
    // to stop the two of them, not just the menu's.
    w().audio().play("snd_musica_nivel", 25, true);
    tap(the("BOTON_MUSICA"));
    EXPECT_EQ(global.musica, 0);
    EXPECT_FALSE(w().audio().is_playing("snd_musica_menu"));
    EXPECT_FALSE(w().audio().is_playing("snd_musica_nivel"));
    EXPECT_NE(read_save().find("global.musica=0\n"), std::string::npos);
    // Gives the keeper half a minute's worth of chances, one per frame, to start the music again
    // by mistake.
    run(30);
    EXPECT_FALSE(w().audio().is_playing("snd_musica_menu"));
    // Starts again from the save the tap has written, so the 0 checked below has been through the
    // file.
    start(room_MENU);
    run(2);
    EXPECT_EQ(global.musica, 0) << "the switch is kept across starts";
    EXPECT_FALSE(w().audio().is_playing("snd_musica_menu"));
}

// --- Outside pages --------------------------------------------------------------------------

TEST_F(MenuTest, OutsidePagesOpenTheirAddressesAndAreRecordedWithTheirFrames) {
    menu();
    struct Row {
        const char* kind;
        const char* url;
    };
    const Row rows[] = {
        {"BOTON_MOREGAMES", ZENTRIX_URL_MORE_GAMES},
        {"BOTON_VALORAR", ZENTRIX_URL_RATE},
        {"Button_PoliticaPrivacidad", ZENTRIX_URL_PRIVACY},
    };
    std::vector<long> frames;
    for (const Row& r : rows) {
        tap(the(r.kind));
        // Read straight after the tap, before more frames run, so it is the frame in which the
        // finger was lifted.
        frames.push_back(game->frame());
        // The gap keeps the three releases on different frames, so a page recorded with another
        // page's frame would show.
        run(5);
        EXPECT_EQ(w().room(), room_MENU) << "the menu stays";
    }
    // The three addresses must differ, or a button that opened its neighbour's page would pass the
    // checks below.
    EXPECT_EQ(std::set<std::string>({ZENTRIX_URL_MORE_GAMES, ZENTRIX_URL_RATE, ZENTRIX_URL_PRIVACY}).size(), 3u);
    const nlohmann::json dump = dump_state(w());
    // Asserted, not just expected, because the loop below indexes the recorded pages by row.
    ASSERT_EQ(dump["opened_urls"].size(), std::size(rows));
    for (size_t i = 0; i < std::size(rows); ++i) {
        EXPECT_EQ(game->system().opened[i].url, rows[i].url);
        EXPECT_EQ(game->system().opened[i].frame, frames[i]) << "the frame of the release";
        EXPECT_EQ(dump["opened_urls"][i]["url"], rows[i].url);
        EXPECT_EQ(dump["opened_urls"][i]["frame"], frames[i]);
    }
    EXPECT_EQ(sounds_named("snd_click"), 3);
}

TEST_F(MenuTest, ThePrivacyPolicyIsOnlyItsTextBeside) {
    enter_menu(true);
    Entity* privacy = the("Button_PoliticaPrivacidad");
    DrawLog log = next_frame_drawn();
    EXPECT_TRUE(sprites_of(log, texture("spr_Button_PoliticaPrivacidad")).empty()) << "its sprite is never drawn";
    const DrawLog::Text* t = log.text("PRIVACY POLICY");
    ASSERT_TRUE(t);
    EXPECT_FLOAT_EQ(t->x, float(privacy->x - 10));
    EXPECT_EQ(t->color, kWhite);
    // The whole 260 x 60 box is its tap area.
    tap(privacy->x + 125, privacy->y - 28);
    EXPECT_EQ(game->system().opened.size(), 1u);
}

// --- Reduced flashing -----------------------------------------------------------------------

class FlashTest : public MenuTest {
protected:
    // The frames, among the next n, in which the accent colour and the ship colour change.
    std::pair<std::vector<int>, std::vector<int>> changes(int n) {
        std::vector<int> accent, ship;
        for (int i = 1; i <= n; ++i) {
            const double a = global.draw_set_color, s = global.draw_set_color_PLAYER;
            game->step();
            if (global.draw_set_color != a) accent.push_back(i);
            if (global.draw_set_color_PLAYER != s) ship.push_back(i);
        }
        return {accent, ship};
    }
    // Counts the entries of a save by their common prefix, so it holds as long as each entry
    // contains "global." once.
    int entries(const std::string& ini) { return count_of(ini, "global."); }
};

TEST_F(FlashTest, OffByDefaultTheCyclesStepEveryFrame) {
    menu();
    EXPECT_EQ(test_game().settings.reduce_flashing, 0);
    EXPECT_EQ(changes(8).first, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_FALSE(std::filesystem::exists(dir / "settings.ini")) << "nothing written until the switch is tapped";
}

TEST_F(FlashTest, OnTheCyclesStepOnceEvery15FramesAndNothingElseChanges) {
    menu();
    auto* t = first<tiempo>("tiempo");
    tap(the("BOTON_FLASH"));
    EXPECT_EQ(test_game().settings.reduce_flashing, 1);
    // Taken after the tap and before the first slow step, so that the position in the cycle can be
    // compared once the 120 frames are over.
    const double step_before = t->CNT_Color;
    std::vector<double> seen;
    std::vector<int> accent, ship, sway;
    for (int i = 1; i <= 120; ++i) {
        const double a = global.draw_set_color, s = global.draw_set_color_PLAYER, h = global.CNT_HSPEED;
        game->step();
        // The comma keeps both pushes under the one if, so seen holds one colour for each frame
        // number in accent.
        if (global.draw_set_color != a) accent.push_back(i), seen.push_back(global.draw_set_color);
        if (global.draw_set_color_PLAYER != s) ship.push_back(i);
        if (global.CNT_HSPEED != h) sway.push_back(i);
    }
    EXPECT_EQ(accent, (std::vector<int>{1, 16, 31, 46, 61, 76, 91, 106})) << "the first step at once, then every 15";
    // 120 frames hold 120 / 15 = 8 steps, and the cycle has four, so the position comes back to
    // where it began.
    EXPECT_EQ(t->CNT_Color, step_before) << "eight steps: twice round the cycle";
    EXPECT_EQ(t->CNT_Color_Player, t->CNT_Color) << "the two cycles keep in step";
    ASSERT_FALSE(ship.empty());
    // The ship's colour may change less often than the accent, but when it does change it must be
    // on one of the accent's frames.
    for (int f : ship) EXPECT_NE(std::find(accent.begin(), accent.end(), f), accent.end()) << "ship colour at " << f;
    // Yellow, orange, red, orange, in that order, as at full pace.
    const std::vector<double> cycle = {0xFFFF00, 0xFFA040, 0xFF0000, 0xFFA040};
    const size_t from = size_t(std::find(cycle.begin(), cycle.end(), seen[0]) - cycle.begin());
    // The expected colour wraps round the four steps. Starting at index 2, for instance, it runs
    // red, orange, yellow, orange and then red again.
    for (size_t i = 0; i < seen.size(); ++i) EXPECT_EQ(seen[i], cycle[(from + i) % 4]) << i;
    // Nothing else changes: the sideways sway keeps its one-second beat.
    ASSERT_EQ(sway.size(), 2u);
    EXPECT_EQ(sway[1] - sway[0], 60);
    // Off again: every frame.
    tap(the("BOTON_FLASH"));
    EXPECT_EQ(test_game().settings.reduce_flashing, 0);
    EXPECT_EQ(changes(4).first, (std::vector<int>{1, 2, 3, 4}));
}

TEST_F(FlashTest, TheSwitchIsSavedInItsOwnFileAndReadAtStartUp) {
    menu();
    tap(the("BOTON_FLASH"));
    // The comparison is exact, so an extra key, a comment or a different line ending would fail
    // it.
    EXPECT_EQ(slurp(dir / "settings.ini"), "[settings]\nreduce_flashing=1\n");
    // Something that saves the game: data.ini keeps exactly its own 54 entries.
    tap(the("BOTON_MUSICA"));
    const std::string data = read_save();
    EXPECT_EQ(entries(data), 54);
    EXPECT_EQ(data.find("flash"), std::string::npos);
    // No temporary file may be left beside the settings once they are written.
    EXPECT_FALSE(std::filesystem::exists(dir / "settings.ini.tmp"));

    start(room_MENU);
    EXPECT_EQ(test_game().settings.reduce_flashing, 1) << "read at start-up";
    // This frame takes the first slow step. The next one is due 15 frames later, which is why the
    // changes counted from here fall on 15, 30 and 45.
    game->step();
    EXPECT_EQ(changes(45).first, (std::vector<int>{15, 30, 45})) << "slow from the first frame on";

    tap(the("BOTON_FLASH"));
    EXPECT_EQ(slurp(dir / "settings.ini"), "[settings]\nreduce_flashing=0\n");
    start(room_MENU);
    EXPECT_EQ(test_game().settings.reduce_flashing, 0);
}

TEST_F(FlashTest, AMissingOrBrokenSettingsFileMeansOff) {
    // In turn: an empty file, no key at all, a value that is no number, a number other than 0 or
    // 1, the right key in the wrong section, and a plain 0.
    const char* broken[] = {"", "garbage\n", "[settings]\nreduce_flashing=abc\n", "[settings]\nreduce_flashing=2\n",
                            "[other]\nreduce_flashing=1\n", "[settings]\nreduce_flashing=0\n"};
    for (const char* text : broken) {
        // The temporary stream closes at the end of the statement, so the text is on disk before
        // the game starts and reads it.
        std::ofstream(dir / "settings.ini") << text;
        // Set on beforehand, so the 0 checked below has to come from starting up and not from a
        // value left by the previous round.
        test_game().settings.reduce_flashing = 1;
        start(room_MENU);
        EXPECT_EQ(test_game().settings.reduce_flashing, 0) << "'" << text << "'";
    }
    // The file must go first, because a directory cannot be created under a name that a file still
    // holds.
    std::filesystem::remove(dir / "settings.ini");
    std::filesystem::create_directory(dir / "settings.ini");  // unreadable as a file
    start(room_MENU);
    EXPECT_EQ(test_game().settings.reduce_flashing, 0);
}

TEST_F(FlashTest, TheSwitchShowsItsStateUnderItsLabel) {
    enter_menu(true);
    const Entity* flash = the("BOTON_FLASH");
    const int sprite = texture("spr_BOTON_FLASH");
    DrawLog log = next_frame_drawn();
    ASSERT_EQ(sprites_of(log, sprite).size(), 1u);
    EXPECT_EQ(sprites_of(log, sprite)[0].frame, 0);
    const DrawLog::Text* label = log.text("REDUCE FLASHING");
    ASSERT_TRUE(label);
    EXPECT_FLOAT_EQ(label->y, float(flash->y - 55));
    // The tap turns the switch on, and the next drawn frame must show picture 1 where it showed
    // picture 0 before.
    tap(flash);
    log = next_frame_drawn();
    EXPECT_EQ(sprites_of(log, sprite)[0].frame, 1);
}

// --- Layout ---------------------------------------------------------------------------------

TEST_F(MenuTest, EveryControlIsOnScreenClearOfTheBannerAndOfItsNeighbours) {
    menu();
    struct Area {
        std::string kind;
        eng::Box box;
    };
    std::vector<Area> areas;
    // Walks the menu's own table of places, so a control added there is checked without touching
    // this test.
    for (const MenuPlace& p : menu_layout()) {
        Entity* e = the(p.kind);
        EXPECT_EQ(e->x, p.x);
        // The cast is unchecked, so every kind in the layout has to derive from Boton. The scale
        // is raised before bbox() is read, so that the box is the largest the button reaches.
        EXPECT_EQ(e->y, p.y);
        // A pulsing button at the peak of its pulse.
        if (static_cast<Boton*>(e)->pulses) e->image_xscale = e->image_yscale = 1.005;
        areas.push_back({p.kind, e->bbox()});
    }
    const MenuPlace reward = menu_reward_place();
    // The reward button is not in the layout table, so its place is reserved here as a square of
    // 120 x 120 px round its centre.
    areas.push_back({"reward", {reward.x - 60, reward.y - 60, reward.x + 60, reward.y + 60}});
    for (const Area& a : areas) {
        EXPECT_GE(a.box.left, 0) << a.kind;
        EXPECT_LE(a.box.right, 720) << a.kind;
        EXPECT_GE(a.box.top, 0) << a.kind;
        EXPECT_LE(a.box.bottom, 1160) << a.kind << " reaches into the banner";
        const double w = a.box.right - a.box.left, h = a.box.bottom - a.box.top;
        EXPECT_GE(std::min(w, h), 60) << a.kind;
        // Both limits count: a control 60 px high passes the one above but needs at least 167 px
        // of width here. The privacy text, 260 x 60 = 15600, clears 10000.
        EXPECT_GE(w * h, 100 * 100) << a.kind << " is too small to hit";
    }
    for (size_t i = 0; i < areas.size(); ++i)
        for (size_t j = i + 1; j < areas.size(); ++j) {
            const eng::Box &a = areas[i].box, &b = areas[j].box;
            // Each term is the distance on one side and is negative where the boxes overlap on
            // that axis. Boxes spanning 0 to 100 and 130 to 200 across, both 0 to 50 down, give
            // 30, -200, -50 and -50, so the gap is 30. One axis with 20 px clear is enough.
            const double gap = std::max(std::max(b.left - a.right, a.left - b.right), std::max(b.top - a.bottom, a.top - b.bottom));
            EXPECT_GE(gap, 20) << areas[i].kind << " and " << areas[j].kind;
        }
    // The HUD's corner stays free.
    for (const Area& a : areas) EXPECT_FALSE(a.box.left < 150 && a.box.top < 145) << a.kind;
}

// Stands in for the hourly reward's button where the game has none yet.
struct RewardButtonStandIn : Entity {
    // Carries the kind name the menu looks for, so the menu can create this bare entity in the
    // button's place.
    static constexpr const char* Kind = "BOTON_RECOMPENSA";
};

TEST_F(MenuTest, TheRewardButtonStandsInItsPlaceOnceTheGameHasOne) {
    menu();
    EXPECT_EQ(w().count("MENU"), 1);
    // Each control must exist exactly once: a duplicate would stand on the first one and act with
    // it on the same release.
    for (const MenuPlace& p : menu_layout()) EXPECT_EQ(w().count(p.kind), 1) << p.kind;
    const MenuPlace reward = menu_reward_place();
    if (!eng::kind_known(reward.kind)) eng::register_kind<RewardButtonStandIn>();
    menu();
    // Asserted because the entity is dereferenced below, which needs one to be there.
    ASSERT_EQ(w().count(reward.kind), 1);
    const Entity* e = w().first(reward.kind);
    EXPECT_EQ(e->x, reward.x);
    EXPECT_EQ(e->y, reward.y);
}
