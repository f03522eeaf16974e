// The enemy screen: three families of five variants, bought in order and marked as selected.
#include <string>

#include "one_game.h"
#include "screens/select/select_enemigos.h"
#include "draw_log.h"
#include "select_fixture.h"

// Drives the enemy shop screen and compares what its fifteen tiles show, play, store and save with
// tables of expected results. A test writes a save text, opens the room, taps a tile and then
// reads the tile, the global state and the saved file. The helpers find tiles by family letter and
// number and give direct access to the owned count and the selection flags behind them. Where a
// test needs its own save, write_save comes before open, because the room starts from what the
// file holds.
class EnemyScreenTest : public SelectTest {
protected:
    SelectEnemigoTile* tile(char family, int n) {
        const std::string kind = std::string("SELECT_ENEMIGO_") + family + "_0" + std::to_string(n);
        return first<SelectEnemigoTile>(kind.c_str());
    }
    // Returns a reference into the game state, so the value is live and has to be copied to be
    // compared later. Variants count from 1 and the array from 0; an n of 0 would wrap to a huge
    // index.
    double& flag(char family, int n) { return enemy_family(global, family).flags[size_t(n - 1)]; }
    double& owned(char family) { return *enemy_family(global, family).owned; }
    // Each family's owned count and its five flags, A then B then C.
    std::vector<double> family_state() {
        // The result is 18 numbers, six per family: the owned counts of A, B and C sit at 0, 6 and
        // 12, and the flag of variant n lies n places after its family's count. The toggle test
        // depends on this layout.
        std::vector<double> v;
        for (char f : {'A', 'B', 'C'}) {
            v.push_back(owned(f));
            for (int n = 1; n <= 5; ++n) v.push_back(flag(f, n));
        }
        return v;
    }
};

TEST_F(EnemyScreenTest, FifteenTilesInThreeFamiliesWithTheirPricesAndSprites) {
    open(room_SELECT_ENEMIGOS);
    EXPECT_EQ(w().count("SELECT_ENEMIGOS"), 1);
    for (char f : {'A', 'B', 'C'})
        for (int n = 1; n <= 5; ++n) {
            SelectEnemigoTile* t = tile(f, n);
            ASSERT_NE(t, nullptr) << f << n;
            EXPECT_EQ(t->Enemigo_A, f == 'A' ? n : 0);
            EXPECT_EQ(t->Enemigo_B, f == 'B' ? n : 0);
            EXPECT_EQ(t->Enemigo_C, f == 'C' ? n : 0);
            EXPECT_EQ(t->monedas_des, 150 * (n - 1));
            EXPECT_EQ(t->spr_img->name, std::string("spr_ENEMIGO_") + f + "_0" + std::to_string(n));
        }
}

TEST_F(EnemyScreenTest, TilesLookByTheirStateFromTheFirstStartOn) {
    struct Row {
        const char* save;
        char family;
        int n;
        // In order: halo colour, full colour, then three flags that the rows below set for the
        // next variant, for a next variant whose price is covered, and for the variants beyond the
        // next.
        Look look;
        const char* halo_sprite;
    };
    // With 300 coins and two of A owned, A3 costs exactly 150 * 2 = 300 and B2 costs 150, so both
    // are affordable, yet both keep the red halo and stay dark.
    const char* two_a = "[005]\nglobal.monedas=300\n[103]\nglobal.ENEMIGO_A_DESBLOQUEO=2\n[202]\nglobal.SELECTION_ENEMIGO_A_02=1\n";
    const char* all_c = "[105]\nglobal.ENEMIGO_C_DESBLOQUEO=5\n[215]\nglobal.SELECTION_ENEMIGO_C_05=1\n";
    const Row rows[] = {
        {"", 'A', 1, {"green", true, false, false, false}, "spr_ENEMIGO_A_Glow"},
        {"", 'B', 1, {"green", true, false, false, false}, "spr_ENEMIGO_B_Glow"},
        {"", 'C', 1, {"green", true, false, false, false}, "spr_ENEMIGO_C_Glow"},
        // The next variant carries the red halo, affordable or not, and is drawn dark.
        {"", 'A', 2, {"red", false, true, false, false}, "spr_ENEMIGO_A_Glow"},
        {"", 'B', 2, {"red", false, true, false, false}, "spr_ENEMIGO_A_Glow"},
        {"", 'C', 2, {"red", false, true, false, false}, "spr_ENEMIGO_A_Glow"},
        {"", 'C', 3, {"red", false, false, false, true}, "spr_ENEMIGO_A_Glow"},
        {"", 'B', 5, {"red", false, false, false, true}, "spr_ENEMIGO_A_Glow"},
        {two_a, 'A', 3, {"red", false, true, true, false}, "spr_ENEMIGO_A_Glow"},
        {two_a, 'B', 2, {"red", false, true, true, false}, "spr_ENEMIGO_A_Glow"},
        {two_a, 'A', 2, {"green", true, false, false, false}, "spr_ENEMIGO_A_Glow"},
        // Owned but not selected: yellow, dark.
        {all_c, 'C', 1, {"green", true, false, false, false}, "spr_ENEMIGO_C_Glow"},
        {all_c, 'C', 3, {"yellow", false, false, false, false}, "spr_ENEMIGO_A_Glow"},
        {all_c, 'C', 5, {"green", true, false, false, false}, "spr_ENEMIGO_C_Glow"},
    };
    for (const Row& r : rows) {
        write_save(r.save);
        open(room_SELECT_ENEMIGOS);
        game->step();
        const SelectEnemigoTile& t = *tile(r.family, r.n);
        const std::string what = std::string(1, r.family) + std::to_string(r.n) + " with " + r.save;
        expect_look(t.look(), r.look, what);
        // A green tile glows with its own family's sprite, while red and yellow ones use that of
        // family A, so a red B2 expects the A glow.
        EXPECT_EQ(std::string(t.halo_sprite()), r.halo_sprite) << what;
    }
}

TEST_F(EnemyScreenTest, BuyingPlaysOnlyTheShopSoundSelectsTheVariantAndSaves) {
    write_save("[005]\nglobal.monedas=150\n");
    open(room_SELECT_ENEMIGOS);
    tap(*tile('A', 2));
    EXPECT_EQ(sounds_since(0), std::vector<std::string>{"snd_shop"});
    EXPECT_EQ(global.monedas, 0);
    EXPECT_EQ(owned('A'), 2);
    EXPECT_EQ(flag('A', 2), 1);
    EXPECT_EQ(flag('A', 1), 1) << "beside variant 1";
    EXPECT_TRUE(saved("monedas", 0) && saved("ENEMIGO_A_DESBLOQUEO", 2) && saved("SELECTION_ENEMIGO_A_02", 1));
    EXPECT_EQ(tile('A', 2)->state(), TileState::Selected) << "in the frame of the purchase";
    EXPECT_EQ(tile('A', 3)->state(), TileState::Next);
    EXPECT_EQ(tile('A', 3)->monedas_des, 300);
    EXPECT_EQ(owned('B'), 1);
    EXPECT_EQ(owned('C'), 1);
}

TEST_F(EnemyScreenTest, WithoutEnoughCoinsOrOnALockedVariantNothingHappensAtAll) {
    struct Row {
        char family;
        int n;
        double coins;
    };
    // Two rows fail on the price, one coin short and with none at all; the other two have 5000
    // coins against prices of 300 and 600 and fail because the variant before them is not owned.
    for (const Row& r : {Row{'A', 2, 149}, Row{'C', 2, 0}, Row{'B', 3, 5000}, Row{'C', 5, 5000}}) {
        // The exact text written here is compared with the file after the tap, so a save that
        // alters it shows even if the values in memory stay put.
        write_save(foreign_save(r.coins));
        open(room_SELECT_ENEMIGOS);
        tap(*tile(r.family, r.n));
        const std::string what = std::string(1, r.family) + std::to_string(r.n);
        EXPECT_TRUE(w().audio().started().empty()) << what;
        EXPECT_EQ(global.monedas, r.coins) << what;
        EXPECT_EQ(owned(r.family), 1) << what;
        EXPECT_EQ(flag(r.family, r.n), 0) << what;
        EXPECT_EQ(read_save(), foreign_save(r.coins)) << what << ": no save";
    }
}

TEST_F(EnemyScreenTest, TheToggleKeepsOneSelectedInEachFamilyOnItsOwn) {
    struct Row {
        const char* save;
        char family;
        int n;
        double after;
    };
    // The rows keep plain pointers into these strings, so the strings need names and must outlive
    // the table. Variant 1 is not mentioned but starts out selected, which gives B three selected
    // variants here.
    const std::string b_three = "[104]\nglobal.ENEMIGO_B_DESBLOQUEO=3\n[207]\nglobal.SELECTION_ENEMIGO_B_02=1\n"
                                "[208]\nglobal.SELECTION_ENEMIGO_B_03=1\n";
    const std::string a_two = "[103]\nglobal.ENEMIGO_A_DESBLOQUEO=2\n[202]\nglobal.SELECTION_ENEMIGO_A_02=1\n";
    const Row rows[] = {
        // The only selected variant of A stays selected, however many B has.
        {b_three.c_str(), 'A', 1, 1},
        {b_three.c_str(), 'B', 1, 0},
        {b_three.c_str(), 'B', 3, 0},
        {a_two.c_str(), 'A', 1, 0},
        {a_two.c_str(), 'A', 2, 0},
        // An owned variant not selected becomes selected.
        {"[105]\nglobal.ENEMIGO_C_DESBLOQUEO=4\n", 'C', 4, 1},
        // Every other flag of the family counts, owned or not (an edited save).
        {"[203]\nglobal.SELECTION_ENEMIGO_A_03=1\n", 'A', 1, 0},
    };
    for (const Row& r : rows) {
        write_save(r.save);
        open(room_SELECT_ENEMIGOS);
        const std::vector<double> before = family_state();
        tap(*tile(r.family, r.n));
        const std::string what = std::string(1, r.family) + std::to_string(r.n) + " with " + r.save;
        // The click and the save come even where the flag stays as it was, as when A1 is the only
        // one selected in its family.
        EXPECT_EQ(sounds_since(0), std::vector<std::string>{"snd_click"}) << what;
        EXPECT_EQ(flag(r.family, r.n), r.after) << what;
        EXPECT_TRUE(saved(std::string("SELECTION_ENEMIGO_") + r.family + "_0" + std::to_string(r.n), r.after));
        // Nothing else moved.
        std::vector<double> expected = before;
        // With the owned count first in each group of six, C4 lands at 2 * 6 + 4 = 16 and B3 at 6
        // + 3 = 9. Changing this entry alone lets the comparison catch a toggle that clears a
        // neighbour or touches another family.
        expected[size_t((r.family - 'A') * 6 + r.n)] = r.after;
        EXPECT_EQ(family_state(), expected) << what;
    }
}

TEST_F(EnemyScreenTest, OneTapTogglesOnceAndASecondTapTogglesBack) {
    // A2 is selected as well, since otherwise A1 would be the last one of its family and could not
    // be switched off.
    write_save("[103]\nglobal.ENEMIGO_A_DESBLOQUEO=2\n[202]\nglobal.SELECTION_ENEMIGO_A_02=1\n");
    open(room_SELECT_ENEMIGOS);
    tap(*tile('A', 1));
    EXPECT_EQ(flag('A', 1), 0);
    EXPECT_EQ(halo_name(tile('A', 1)->look()), "yellow");
    EXPECT_FALSE(tile('A', 1)->look().full_colour);
    tap(*tile('A', 1));
    EXPECT_EQ(flag('A', 1), 1);
    EXPECT_EQ(halo_name(tile('A', 1)->look()), "green");
    EXPECT_EQ(sounds_named("snd_click"), 2);
}

TEST_F(EnemyScreenTest, EveryTileCountsEveryFrameAndFamilyCsOuterVariantsTurn) {
    open(room_SELECT_ENEMIGOS);
    // Each counter ends at its step times 20: 0.5 gives 10, 1 gives 20 and 5 degrees give 100. The
    // A and B counters are checked on tiles of the other families too, as they run there as well.
    run(20);
    for (char f : {'A', 'B', 'C'})
        for (int n = 1; n <= 5; ++n) {
            const SelectEnemigoTile& t = *tile(f, n);
            const std::string what = std::string(1, f) + std::to_string(n);
            EXPECT_EQ(t.Index_Coins, 10) << what;
            EXPECT_EQ(t.ENEMIGO_A_Index_Cuerpo, 10) << what;
            EXPECT_EQ(t.ENEMIGO_A_Index_Cabeza, 20) << what;
            EXPECT_EQ(t.ENEMIGO_B_Angle_1, 100) << what;
            EXPECT_EQ(t.ENEMIGO_B_Angle_2, -100) << what;
            EXPECT_EQ(t.ENEMIGO_B_Index_Cabeza, 20) << what;
            // Variants 1 and 5 of C turn 4.5 degrees a frame, selected or not; the others step
            // through their frames at half a frame a frame.
            const bool turns = f == 'C' && (n == 1 || n == 5);
            // 4.5 * 20 = 90 for C1 and C5 and 0.5 * 20 = 10 for the rest: the field serves as an
            // angle or as a frame counter.
            EXPECT_EQ(t.ENEMIGO_C_Angle, turns ? 90 : 10) << what;
        }
}

// Every tile, owned or dark, draws its enemy's body and head at their own size.
TEST_F(EnemyScreenTest, EveryTileDrawsItsEnemyAtItsOwnSizeOwnedOrDark) {
    start(room_SELECT_ENEMIGOS, true);
    game->step();
    // Separate body sprites are looked for in A and B; a tile of C is recognised by its spr_img
    // alone.
    const int bodies[] = {w().assets().sprite("spr_ENEMIGO_A_Cuerpo").texture,
                          w().assets().sprite("spr_ENEMIGO_B_Cuerpo").texture};
    for (char f : {'A', 'B', 'C'})
        for (int n = 1; n <= 5; ++n) {
            SelectEnemigoTile& t = *tile(f, n);
            const std::string what = std::string(1, f) + std::to_string(n);
            ASSERT_TRUE(t.spr_img) << what;
            const DrawLog log = drawn(w(), [&] { t.draw(); });
            int heads = 0, enemy = 0;
            for (const auto& q : log.quads) {
                const bool head = q.texture == t.spr_img->texture;
                // Skips quads that are neither head nor body, so the size check applies to the
                // enemy alone. On A and B tiles a body of the wrong family still passes and would
                // upset the count below.
                if (!head && (f == 'C' || (q.texture != bodies[0] && q.texture != bodies[1]))) continue;
                heads += head;
                ++enemy;
                EXPECT_FLOAT_EQ(q.xscale, 1) << what;
                EXPECT_FLOAT_EQ(q.yscale, 1) << what;
            }
            EXPECT_EQ(heads, 1) << what;
            // One head and one body for A, one head and two body quads for B, the head alone for
            // C.
            EXPECT_EQ(enemy, f == 'A' ? 2 : f == 'B' ? 3 : 1) << what;
        }
}

TEST_F(EnemyScreenTest, EverythingFitsTheScreenApartWithTheBannerStripFree) {
    open(room_SELECT_ENEMIGOS);
    // Drawn areas and tap areas are kept in two lists because they differ in size and in the
    // spacing asked of them, 10 for the first and 30 for the second.
    std::vector<Area> areas = hud_and_titles(375, 217);
    areas.push_back(back_button_area());
    std::vector<Area> taps = {{"Back", kBackX - 55, kBackY - 55, kBackX + 55, kBackY + 55}};
    for (char f : {'A', 'B', 'C'})
        for (int n = 1; n <= 5; ++n) {
            const SelectEnemigoTile& t = *tile(f, n);
            const std::string what = std::string(1, f) + std::to_string(n);
            // The 140-px halo holds the figure and the label (40 above to the coin 40 below).
            areas.push_back({what, t.x - 70, t.y - 70, t.x + 70, t.y + 70});
            const eng::Box b = t.bbox();
            EXPECT_GE(b.right - b.left, 100);
            EXPECT_GE(b.bottom - b.top, 100);
            taps.push_back({what, b.left, b.top, b.right, b.bottom});
        }
    expect_apart_and_on_screen(areas, 10);
    expect_apart_and_on_screen(taps, 30);
}
