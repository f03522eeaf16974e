// The boss screen: nine boss variants bought in order and marked as selected.
#include <string>

#include "one_game.h"
#include "screens/select/select_boss.h"
#include "select_fixture.h"

// Each test sets up a save if it needs one, opens the room, then taps or steps and checks the
// tiles against the global state. The helpers number bosses from 1 to 9, as the save keys do.
class BossScreenTest : public SelectTest {
protected:
    // The kind name is a fixed "0" plus the number, so n must be a single digit: 9 gives
    // "SELECT_BOSS_A_09", while 10 would give "SELECT_BOSS_A_010".
    SelectBossTile* tile(int n) {
        const std::string kind = "SELECT_BOSS_A_0" + std::to_string(n);
        return first<SelectBossTile>(kind.c_str());
    }
    // Shifts the 1-based boss number to the 0-based array, so flag(9) is element 8. An n of 0
    // would wrap to a huge index.
    double& flag(int n) { return global.SELECTION_BOSS_A[size_t(n - 1)]; }
    std::vector<double> flags() {
        std::vector<double> v;
        for (int n = 1; n <= 9; ++n) v.push_back(flag(n));
        return v;
    }
};

TEST_F(BossScreenTest, NineTilesWithTheirPricesBodiesAndTints) {
    open(room_SELECT_BOSS);
    EXPECT_EQ(w().count("SELECT_BOSS"), 1);
    // The five tints start over at boss 6, so bosses 1 and 6 share 0x68FF00 and bosses 4 and 9
    // share 0xFFFF00.
    const double tints[9] = {0x68FF00, 0x13F4EF, 0xFF00FF, 0xFFFF00, 0xFFBF00, 0x68FF00, 0x13F4EF, 0xFF00FF, 0xFFFF00};
    for (int n = 1; n <= 9; ++n) {
        SelectBossTile* t = tile(n);
        // Stops the test here on a missing tile, because the checks below dereference it.
        ASSERT_NE(t, nullptr) << n;
        EXPECT_EQ(t->boss, n);
        // The first boss is free and each later one costs 200 more: boss 4 costs 600, boss 9 costs
        // 1600.
        EXPECT_EQ(t->monedas_des, 200 * (n - 1));
        EXPECT_EQ(t->spr_img->name, "spr_BOSS_CUERPO_00" + std::to_string(n));
        EXPECT_EQ(t->Color_Cabeza, tints[n - 1]) << n;
    }
    run(10);
    // Over the same run the coin and head indices reach 5 and the wings 10, so the wings animate
    // twice as fast.
    EXPECT_EQ(tile(4)->Index_Coins, 5);
    EXPECT_EQ(tile(4)->BOSS_A_Index_Cabeza, 5);
    EXPECT_EQ(tile(4)->BOSS_A_Index_Alas, 10);
}

TEST_F(BossScreenTest, TilesLookByTheirStateFromTheFirstStartOn) {
    struct Row {
        const char* save;
        int n;
        Look look;
    };
    // Three bosses are owned, and the 600 coins are exactly the price of boss 4, 200 * 3. That
    // makes boss 4 the next one and affordable, while boss 5 stays locked.
    const char* three = "[005]\nglobal.monedas=600\n[102]\nglobal.BOSS_A_DESBLOQUEO=3\n[503]\nglobal.SELECTION_BOSS_A_03=1\n";
    const char* all = "[102]\nglobal.BOSS_A_DESBLOQUEO=9\n";
    const Row rows[] = {
        {"", 1, {"green", true, false, false, false}},
        // The next boss carries no halo, affordable or not.
        {"", 2, {"none", false, true, false, false}},
        {"", 3, {"red", false, false, false, true}},
        {"", 9, {"red", false, false, false, true}},
        {three, 2, {"yellow", false, false, false, false}},
        {three, 3, {"green", true, false, false, false}},
        {three, 4, {"none", false, true, true, false}},
        {three, 5, {"red", false, false, false, true}},
        {all, 9, {"yellow", false, false, false, false}},
        {all, 1, {"green", true, false, false, false}},
    };
    for (const Row& r : rows) {
        write_save(r.save);
        open(room_SELECT_BOSS);
        game->step();
        expect_look(tile(r.n)->look(), r.look, "boss " + std::to_string(r.n) + " with " + r.save);
    }
}

TEST_F(BossScreenTest, ATapBuysTheNextBossAndSelectsItShopThenClick) {
    write_save("[005]\nglobal.monedas=600\n");
    open(room_SELECT_BOSS);
    // Boss 2 costs 200, leaving 400 of the 600 coins. That is exactly the price of boss 3, so the
    // second tap also shows that a balance equal to the price is enough.
    tap(*tile(2));
    EXPECT_EQ(sounds_since(0), (std::vector<std::string>{"snd_shop", "snd_click"}));
    EXPECT_EQ(global.monedas, 400);
    EXPECT_EQ(global.BOSS_A_DESBLOQUEO, 2);
    // Buying selects the new boss without clearing the others; several can be selected at once.
    EXPECT_EQ(flags(), (std::vector<double>{1, 1, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_TRUE(saved("monedas", 400) && saved("BOSS_A_DESBLOQUEO", 2) && saved("SELECTION_BOSS_A_02", 1));
    // The next tile changes state in the open room, without a reload.
    EXPECT_EQ(tile(3)->state(), TileState::Next);
    EXPECT_EQ(tile(3)->monedas_des, 400);
    tap(*tile(3));
    EXPECT_EQ(global.monedas, 0);
    EXPECT_EQ(global.BOSS_A_DESBLOQUEO, 3);
    EXPECT_EQ(flags(), (std::vector<double>{1, 1, 1, 0, 0, 0, 0, 0, 0}));
}

TEST_F(BossScreenTest, WithoutEnoughCoinsOrOnALockedBossNothingHappensAtAll) {
    struct Row {
        int n;
        double coins;
    };
    // The first two rows fall short of the price of 200, one of them by a single coin. The last
    // two have plenty of coins but skip boss 2, which must be bought first.
    for (const Row& r : {Row{2, 199}, Row{2, 0}, Row{3, 5000}, Row{9, 5000}}) {
        write_save(foreign_save(r.coins));
        open(room_SELECT_BOSS);
        tap(*tile(r.n));
        EXPECT_TRUE(w().audio().started().empty()) << r.n;
        EXPECT_EQ(global.monedas, r.coins);
        EXPECT_EQ(global.BOSS_A_DESBLOQUEO, 1);
        EXPECT_EQ(flags(), (std::vector<double>{1, 0, 0, 0, 0, 0, 0, 0, 0}));
        // Compares the whole save text, so a tap that wrote even unchanged values in a different
        // layout would fail.
        EXPECT_EQ(read_save(), foreign_save(r.coins)) << "boss " << r.n << ": no save";
    }
}

TEST_F(BossScreenTest, TheToggleOverTheNineKeepsOneSelected) {
    struct Row {
        std::string save;
        int n;
        std::vector<double> after;
    };
    const std::string owned = "[102]\nglobal.BOSS_A_DESBLOQUEO=9\n";
    // Boss 1 counts as selected unless the save sets it to 0. So row two starts with bosses 1 and
    // 2 on and can drop 1, while row three starts with 7 alone and must keep it.
    const Row rows[] = {
        {"", 1, {1, 0, 0, 0, 0, 0, 0, 0, 0}},
        {owned + "[502]\nglobal.SELECTION_BOSS_A_02=1\n", 1, {0, 1, 0, 0, 0, 0, 0, 0, 0}},
        {owned + "[501]\nglobal.SELECTION_BOSS_A_01=0\n[507]\nglobal.SELECTION_BOSS_A_07=1\n", 7,
         {0, 0, 0, 0, 0, 0, 1, 0, 0}},
        {owned + "[509]\nglobal.SELECTION_BOSS_A_09=1\n", 9, {1, 0, 0, 0, 0, 0, 0, 0, 0}},
        {owned, 5, {1, 0, 0, 0, 1, 0, 0, 0, 0}},
    };
    for (const Row& r : rows) {
        write_save(r.save);
        open(room_SELECT_BOSS);
        tap(*tile(r.n));
        // The click sounds and the flag is saved even when the last selected boss refuses to turn
        // off.
        EXPECT_EQ(sounds_since(0), std::vector<std::string>{"snd_click"}) << r.save;
        EXPECT_EQ(flags(), r.after) << "boss " << r.n << " with " << r.save;
        EXPECT_TRUE(saved("SELECTION_BOSS_A_0" + std::to_string(r.n), r.after[size_t(r.n - 1)]));
    }
    // A deselected boss turns yellow and dark.
    write_save(owned + "[502]\nglobal.SELECTION_BOSS_A_02=1\n");
    open(room_SELECT_BOSS);
    // Boss 2 is selected as well, so boss 1 is free to turn off.
    tap(*tile(1));
    expect_look(tile(1)->look(), {"yellow", false, false, false, false}, "boss 1 deselected");
}

TEST_F(BossScreenTest, EverythingFitsTheScreenApartWithTheBannerStripFree) {
    open(room_SELECT_BOSS);
    std::vector<Area> areas = hud_and_titles(356, 205);
    areas.push_back(back_button_area());
    // Tap boxes are kept apart from the drawn areas because the two differ in size: a boss is
    // drawn 300 by 180, while its tap box comes from bbox().
    std::vector<Area> taps = {{"Back", kBackX - 55, kBackY - 55, kBackX + 55, kBackY + 55}};
    for (int n = 1; n <= 9; ++n) {
        const SelectBossTile& t = *tile(n);
        // The wings reach 150 px to each side; the body and its halo 90 px up and down.
        areas.push_back({"boss " + std::to_string(n), t.x - 150, t.y - 90, t.x + 150, t.y + 90});
        const eng::Box b = t.bbox();
        EXPECT_GE(b.right - b.left, 100);
        EXPECT_GE(b.bottom - b.top, 100);
        taps.push_back({"boss " + std::to_string(n), b.left, b.top, b.right, b.bottom});
    }
    expect_apart_and_on_screen(areas, 1);
    expect_apart_and_on_screen(taps, 30);
}
