// The ship screen: twelve ships bought in order and chosen, the live preview, the layout.
#include <algorithm>
#include <cmath>
#include <set>

#include "one_game.h"
#include "level/player.h"
#include "level/player_fire.h"
#include "screens/select/select_player.h"
#include "select_fixture.h"

namespace {
// Tests buying and choosing ships, together with the preview that shows and fires the chosen one.
// A test prepares the save or the global state, opens the room, then taps or lets frames pass and
// compares tiles, preview, sounds, state and file. Timing is counted in frames from the opening of
// the room, so the number and order of step and run calls is part of what is checked. Ships go by
// their number from 1 to 12, which is turned into a kind name here and into the live tile by a
// fresh lookup.
const char* ship_kind(int N) {
    static const char* kinds[12] = {"SELECT_PLAYER_01", "SELECT_PLAYER_02", "SELECT_PLAYER_03", "SELECT_PLAYER_04",
                                    "SELECT_PLAYER_05", "SELECT_PLAYER_06", "SELECT_PLAYER_07", "SELECT_PLAYER_08",
                                    "SELECT_PLAYER_09", "SELECT_PLAYER_10", "SELECT_PLAYER_11", "SELECT_PLAYER_12"};
    return kinds[N - 1];
}
}  // namespace

class ShipScreenTest : public SelectTest {
protected:
    SelectPlayerTile* ship(int N) { return first<SelectPlayerTile>(ship_kind(N)); }
    SELECT_PLAYER_Select* preview() { return first<SELECT_PLAYER_Select>("SELECT_PLAYER_Select"); }
    // The bullets alive now, as offsets from the preview.
    std::set<std::pair<double, double>> bullets_from(const Entity& from) {
        // A set makes the order of the bullets irrelevant, but two at the same offset would merge,
        // so its size equals the number of bullets only while their places differ. The doubles are
        // compared exactly, without tolerance.
        std::set<std::pair<double, double>> out;
        w().each("PLAYER_DISPARO", [&](Entity& b) { out.insert({b.x - from.x, b.y - from.y}); });
        return out;
    }
};

TEST_F(ShipScreenTest, TheScreenHoldsTwelveShipsInOrderWithTheirPricesAndSprites) {
    open(room_SELECT_PLAYER);
    EXPECT_EQ(w().count("SELECT_PLAYER"), 1);
    EXPECT_EQ(w().count("SELECT_PLAYER_Select"), 1);
    const double prices[12] = {0, 100, 200, 300, 400, 500, 600, 700, 800, 900, 1000, 1100};
    for (int N = 1; N <= 12; ++N) {
        SelectPlayerTile* t = ship(N);
        ASSERT_NE(t, nullptr) << N;
        EXPECT_EQ(t->player, N);
        EXPECT_EQ(t->monedas_des, prices[N - 1]) << N;
        EXPECT_EQ(t->spr_img->name, std::string(player_sprite_name(N)));
        EXPECT_EQ(t->sprite_index->name, "spr_SELECT_Tile") << "the tap area";
    }
}

TEST_F(ShipScreenTest, TilesLookByTheirStateFromTheFirstStartOn) {
    struct Row {
        const char* save;
        int N;
        Look look;
    };
    // An owned ship that is not chosen keeps full colour under its yellow halo. With five owned,
    // ship 6 is the next one and costs 500, so without coins it is red, and ship 7 is locked.
    const Row rows[] = {
        // First start: ship 1 chosen, ship 2 out of reach, the rest locked.
        {"", 1, {"green", true, false, false, false}},
        {"", 2, {"red", false, true, false, false}},
        {"", 3, {"red", false, false, false, true}},
        {"", 12, {"red", false, false, false, true}},
        // Exactly the price: no halo, full colour, texts in the accent colour.
        {"[005]\nglobal.monedas=100\n", 2, {"none", true, true, true, false}},
        {"[005]\nglobal.monedas=99\n", 2, {"red", false, true, false, false}},
        // Five owned, ship 4 chosen.
        {"[001]\nglobal.player=4\n[101]\nglobal.player_desbloqueo=5\n", 1, {"yellow", true, false, false, false}},
        {"[001]\nglobal.player=4\n[101]\nglobal.player_desbloqueo=5\n", 4, {"green", true, false, false, false}},
        {"[001]\nglobal.player=4\n[101]\nglobal.player_desbloqueo=5\n", 6, {"red", false, true, false, false}},
        {"[001]\nglobal.player=4\n[101]\nglobal.player_desbloqueo=5\n", 7, {"red", false, false, false, true}},
        // All twelve owned: no price and no lock anywhere.
        {"[001]\nglobal.player=12\n[101]\nglobal.player_desbloqueo=12\n", 11, {"yellow", true, false, false, false}},
        {"[001]\nglobal.player=12\n[101]\nglobal.player_desbloqueo=12\n", 12, {"green", true, false, false, false}},
    };
    for (const Row& r : rows) {
        write_save(r.save);
        open(room_SELECT_PLAYER);
        game->step();
        expect_look(ship(r.N)->look(), r.look, std::string("ship ") + std::to_string(r.N) + " with " + r.save);
    }
}

TEST_F(ShipScreenTest, ShipsAreBoughtInOrderAndChosenInOneTapShopThenClick) {
    // 350 coins pay for ship 2 at 100 and ship 3 at 200, leaving 250 and then 50. The steps build
    // on each other: ship 3 is for sale only because ship 2 was bought just before.
    write_save("[005]\nglobal.monedas=350\n");
    open(room_SELECT_PLAYER);
    struct Step {
        int N;
        double coins, owned;
    };
    for (const Step& s : {Step{2, 250, 2}, Step{3, 50, 3}}) {
        const size_t before = sounds_so_far();
        tap(*ship(s.N));
        EXPECT_EQ(sounds_since(before), (std::vector<std::string>{"snd_shop", "snd_click"})) << s.N;
        EXPECT_EQ(global.monedas, s.coins);
        EXPECT_EQ(global.player_desbloqueo, s.owned);
        EXPECT_EQ(global.player, s.N);
        EXPECT_TRUE(saved("monedas", s.coins) && saved("player_desbloqueo", s.owned) && saved("player", s.N))
            << read_save();
        EXPECT_EQ(ship(s.N)->state(), TileState::Selected) << "the look changes in the frame of the purchase";
    }
    // 50 coins left: ship 4 is the next one and out of reach.
    const size_t before = sounds_so_far();
    tap(*ship(4));
    EXPECT_TRUE(sounds_since(before).empty());
    EXPECT_EQ(global.monedas, 50);
    EXPECT_EQ(global.player_desbloqueo, 3);
    EXPECT_EQ(global.player, 3);
}

TEST_F(ShipScreenTest, OneCoinShortChangesNothingSilently) {
    write_save("[005]\nglobal.monedas=99\n");
    open(room_SELECT_PLAYER);
    tap(*ship(2));
    EXPECT_EQ(sounds_named("snd_shop") + sounds_named("snd_click"), 0);
    EXPECT_EQ(global.monedas, 99);
    EXPECT_EQ(global.player_desbloqueo, 1);
    EXPECT_EQ(global.player, 1);
}

TEST_F(ShipScreenTest, ALockedShipDoesNothingAtAllWhateverTheBalance) {
    write_save(foreign_save(5000));
    open(room_SELECT_PLAYER);
    // The taps share one running game, so the sound counts cover all taps so far. Ship 3 is the
    // nearest locked one while ship 2 is unbought, and the 5000 coins would cover even ship 12 at
    // 1100.
    for (int N : {3, 4, 12}) {
        tap(*ship(N));
        EXPECT_EQ(sounds_named("snd_shop") + sounds_named("snd_click"), 0) << N;
        EXPECT_EQ(global.monedas, 5000);
        EXPECT_EQ(global.player_desbloqueo, 1);
        EXPECT_EQ(global.player, 1);
        EXPECT_EQ(read_save(), foreign_save(5000)) << "no save";
    }
}

TEST_F(ShipScreenTest, ChoosingAnotherOwnedShipMovesTheGreenHaloAndThePreviewFollowsNextFrame) {
    write_save("[101]\nglobal.player_desbloqueo=3\n");
    open(room_SELECT_PLAYER);
    game->step();
    EXPECT_EQ(preview()->sprite_index->name, "spr_PLAYER_01");
    // The tap is spelled out as press, frame, lift, frame, so that the state right after the frame
    // of the release can be examined.
    game->touch_down(float(ship(3)->x), float(ship(3)->y));
    game->step();
    game->touch_up();
    const size_t before = sounds_so_far();
    game->step();  // the release
    EXPECT_EQ(sounds_since(before), std::vector<std::string>{"snd_click"});
    EXPECT_EQ(global.player, 3);
    EXPECT_TRUE(saved("player", 3));
    EXPECT_EQ(halo_name(ship(3)->look()), "green");
    EXPECT_EQ(halo_name(ship(1)->look()), "yellow");
    EXPECT_EQ(preview()->sprite_index->name, "spr_PLAYER_01") << "not yet in the frame of the tap";
    game->step();
    EXPECT_EQ(preview()->sprite_index->name, "spr_PLAYER_03");
    // A tap on the chosen ship clicks, keeps it and saves.
    std::filesystem::remove(dir / "data.ini");
    tap(*ship(3));
    EXPECT_EQ(sounds_named("snd_click"), 2);
    EXPECT_EQ(global.player, 3);
    EXPECT_TRUE(saved("player", 3));
}

TEST_F(ShipScreenTest, WithSoundsOffEverythingHappensSilently) {
    write_save("[004]\nglobal.sonidos=0\n[005]\nglobal.monedas=100\n");
    open(room_SELECT_PLAYER);
    tap(*ship(2));
    EXPECT_EQ(global.player_desbloqueo, 2);
    EXPECT_EQ(global.player, 2);
    EXPECT_EQ(global.monedas, 0);
    EXPECT_TRUE(w().audio().started().empty());
}

TEST_F(ShipScreenTest, TilesAndPreviewSwingFiveToZeroToTenAndBack) {
    open(room_SELECT_PLAYER);
    struct Row {
        int frames;
        double index, cnt;
    };
    const Row rows[] = {{1, 4.5, 0}, {10, 0, 1}, {11, 0.5, 1}, {30, 10, 0}, {31, 9.5, 0}, {50, 0, 1}, {70, 10, 0}};
    int ran = 0;
    for (const Row& r : rows) {
        // Runs just the frames still missing since the previous row: 1, 9, 1, 19, 1, 19 and 20.
        // The index falls from 5 by 0.5 a frame and reaches 0 in frame 10, where spr_index_CNT
        // turns to 1 and the index climbs; at 10, in frame 30, it turns back to 0.
        run(r.frames - ran);
        ran = r.frames;
        // The chosen ship and a locked one must give the same numbers, so the swing may not depend
        // on a tile's state.
        for (Entity* e : {static_cast<Entity*>(ship(1)), static_cast<Entity*>(ship(7))}) {
            auto* t = static_cast<SelectPlayerTile*>(e);
            EXPECT_EQ(t->spr_index, r.index) << "frame " << r.frames;
            EXPECT_EQ(t->spr_index_CNT, r.cnt) << "frame " << r.frames;
        }
        EXPECT_EQ(preview()->spr_index, r.index) << "frame " << r.frames;
        EXPECT_EQ(preview()->image_index, r.index) << "the preview's frame";
    }
}

TEST_F(ShipScreenTest, ThePreviewFiresTheChosenShipsVolleyEverySecondOrSo) {
    struct Row {
        double player, shop_speed;
    };
    for (const Row& r : {Row{1, 0}, Row{3, 0}, Row{8, 5}, Row{9, 0}, Row{12, 15}}) {
        write_save("[001]\nglobal.player=" + whole(r.player) + "\n[024]\nglobal.shop_speed=" +
                   whole(r.shop_speed) + "\n");
        open(room_SELECT_PLAYER);
        // The first volley is due in frame 60, so 59 frames must pass without a bullet and the
        // single step after them must bring it.
        run(59);
        EXPECT_FALSE(w().exists("PLAYER_DISPARO")) << "ship " << r.player;
        game->step();
        // Ship N fires N bullets; the volley leaves from the preview in the ship's pattern.
        auto shots = bullets_from(*preview());
        EXPECT_EQ(shots.size(), size_t(r.player)) << "ship " << r.player;
        std::set<std::pair<double, double>> want;
        // The upgrade speeds bullets up: ship 12 at shop_speed 15 gives 40 + 7.5 = 47.5. Up the
        // screen means a smaller y, so the speed is subtracted from each starting offset.
        const double speed = 40 + r.shop_speed / 2;  // each has flown one frame up the screen
        for (auto [dx, dy] : player_volley(r.player)) want.insert({dx, dy - speed});
        EXPECT_EQ(shots, want) << "ship " << r.player;
        EXPECT_EQ(sounds_named("snd_player_disparo"), 1);
        // The next volley comes after the fire period of the shot speed.
        const int period = eng::frames(player_fire_period(r.shop_speed));
        // Stopping one frame short of the period and then stepping once pins the second volley to
        // its exact frame.
        run(period - 1);
        EXPECT_EQ(sounds_named("snd_player_disparo"), 1);
        game->step();
        EXPECT_EQ(sounds_named("snd_player_disparo"), 2) << "ship " << r.player;
    }
}

TEST_F(ShipScreenTest, ANewChoiceChangesTheNextVolley) {
    write_save("[101]\nglobal.player_desbloqueo=5\n");
    open(room_SELECT_PLAYER);
    tap(*ship(5));
    // The choice is made before the first volley is due, and these frames carry the clock to it.
    // Five bullets show that the volley follows the ship chosen when it fires, not the one chosen
    // when the screen opened.
    run(58);
    EXPECT_EQ(bullets_from(*preview()).size(), 5u);
}

TEST_F(ShipScreenTest, BoughtClonesFlankThePreviewAndStartFiringASecondAfterTheScreenOpens) {
    start(room_SELECT_PLAYER);
    // Has to be set before the frame that enters the screen, as both clones must exist right after
    // it.
    global.CONSUMIBLES_CLON = 1;
    game->step();  // the screen is entered at the end of this frame
    ASSERT_EQ(w().count("PLAYER_CLON"), 2);
    game->step();  // the screen's first frame
    const Entity& p = *preview();
    std::vector<double> sides;
    w().each("PLAYER_CLON", [&](Entity& c) {
        sides.push_back(c.x - p.x);
        EXPECT_EQ(c.y, p.y + 50);
        EXPECT_EQ(c.image_xscale, 0.5);
        EXPECT_EQ(c.sprite_index, p.sprite_index);
    });
    EXPECT_EQ(sides, (std::vector<double>{-100, 100}));
    EXPECT_EQ(preview()->control_Clon, 1);
    // Armed once for a second in the screen's first frame: the clones fire in its 61st.
    auto clone_shots = [&] {
        int n = 0;
        // Tells the clones' bullets by their column, exactly 100 px to either side. The preview
        // fires its own first volley one frame before the clones, and its bullet must not be
        // counted.
        w().each("PLAYER_DISPARO", [&](Entity& b) { n += std::fabs(b.x - p.x) == 100; });
        return n;
    };
    run(59);
    EXPECT_EQ(clone_shots(), 0);
    game->step();
    EXPECT_EQ(clone_shots(), 2);
    EXPECT_EQ(preview()->control_Clon, 1);
}

TEST_F(ShipScreenTest, WithoutTheConsumableThereAreNoClones) {
    open(room_SELECT_PLAYER);
    run(90);
    EXPECT_FALSE(w().exists("PLAYER_CLON"));
    EXPECT_EQ(preview()->control_Clon, 0);
}

TEST_F(ShipScreenTest, ShieldsTurnOnlyWhileShieldsAreHeld) {
    for (double shields : {0.0, 3.0}) {
        start(room_SELECT_PLAYER);
        global.CONSUMIBLES_ESCUDO = shields;
        game->step();
        run(10);
        // 2.5 degrees a frame for ten frames give 25; with no shields the angle stays at 0.
        EXPECT_EQ(preview()->Angle_Shield, shields > 0 ? 25 : 0) << shields;
    }
}

TEST_F(ShipScreenTest, LeavingTheScreenEndsThePreviewItsBulletsAndClones) {
    start(room_SELECT_PLAYER);
    global.CONSUMIBLES_CLON = 1;
    game->step();
    run(70);
    // Makes sure that there are bullets before leaving; otherwise their absence afterwards would
    // prove nothing.
    ASSERT_TRUE(w().exists("PLAYER_DISPARO"));
    game->tap_key(plat::Key::M);
    game->step();
    EXPECT_EQ(w().room(), room_MENU);
    for (const char* k : {"SELECT_PLAYER_Select", "PLAYER_CLON", "PLAYER_DISPARO", "SELECT_PLAYER_05"})
        EXPECT_FALSE(w().exists(k)) << k;
}

TEST_F(ShipScreenTest, EverythingFitsTheScreenApartWithTheBannerStripFree) {
    open(room_SELECT_PLAYER);
    const double title_lines[4] = {2, 2, 3, 3};  // magnet, health, shot power, shot speed
    // The label and the coin sit on whichever ship is next, so the layout is checked for each of
    // the eleven places they can take, without buying anything.
    for (int next = 2; next <= 12; ++next) {
        std::vector<Area> areas = hud_and_titles(420, 264);
        areas.push_back(back_button_area());
        const ScreenPlace pv = kPreviewPlace;
        // Clones 100 px to each side and 50 below at half size; the shields' 140-px sprite;
        // the exhaust below.
        areas.push_back({"preview", pv.x - 124, pv.y - 70, pv.x + 124, pv.y + 84});
        for (int i = 0; i < 4; ++i) {
            const ScreenPlace u = upgrade_tile_place(i);
            // The top edge is the higher of the tile and its title, whose 24-px lines stack up
            // from 35 above the centre: two lines reach 83 and three reach 107, both beyond the
            // tile's 80.
            areas.push_back({"upgrade " + std::to_string(i), u.x - 80,
                             std::min(u.y - 80, u.y - 35 - 24 * title_lines[i]), u.x + 80, u.y + 116});
        }
        for (int N = 1; N <= 12; ++N) {
            const Entity& t = *ship(N);
            // A ship and its own label and coin carry the same N, because the label, from 77 to 53
            // above the centre, cuts into the ship's box, which starts at 75.
            areas.push_back({"ship " + std::to_string(N), t.x - 75, t.y - 75, t.x + 75, t.y + 75, N});
            if (N == next) {
                areas.push_back({"label of " + std::to_string(N), t.x - 45, t.y - 77, t.x + 45, t.y - 53, N});
                areas.push_back({"coin of " + std::to_string(N), t.x - 16, t.y + 94, t.x + 16, t.y + 126, N});
            }
        }
        expect_apart_and_on_screen(areas, 0);
    }
    // Touch areas: at least 100 x 100 and well apart.
    std::vector<Area> taps;
    // Tap areas do not move with the next ship, so one pass is enough.
    for (int N = 1; N <= 12; ++N) {
        const eng::Box b = ship(N)->bbox();
        EXPECT_GE(b.right - b.left, 100);
        EXPECT_GE(b.bottom - b.top, 100);
        taps.push_back({"ship " + std::to_string(N), b.left, b.top, b.right, b.bottom});
    }
    for (int i = 0; i < 4; ++i) {
        const ScreenPlace u = upgrade_tile_place(i);
        taps.push_back({"upgrade " + std::to_string(i), u.x - 75, u.y - 75, u.x + 75, u.y + 75});
    }
    taps.push_back({"Back", kBackX - 55, kBackY - 55, kBackX + 55, kBackY + 55});
    expect_apart_and_on_screen(taps, 30);
}
