// The four upgrade tiles: prices, the fifteen-level cap, the three looks and what a purchase
// changes, on a screen of their own with the menu's controller drawing the HUD.
#include <filesystem>
#include <string>
#include <vector>

#include "one_game.h"
#include "core/save.h"
#include "menu_fixture.h"
#include "screens/menu/menu.h"
#include "screens/shop/shop.h"

namespace {
// Taps the four upgrade tiles and checks the outcome in the game state, in the saved file and in a
// log of what a frame drew. One table describes the tiles, so the same checks can loop over them.
// The shop helper has to come first in a test, since it starts the game whose coins and levels the
// test then sets directly. Prices follow one rule throughout: the tile's base price times the
// level being bought.
constexpr plat::Rgb kGrey{0x40, 0x40, 0x40};
constexpr const char* kRoom = "room_SHOP_TEST";
constexpr double kY = 500;

struct Tile {
    const char* kind;
    double x;
    // A pointer to member lets each table row reach its own field of the game state. set_level
    // adds the offset and level takes it off, so tests speak of levels while shot power at level 7
    // is stored as 8.
    double GameState::*level;
    double offset;  // shot power holds the level + 1
    const char* title;
    const char* picture;
    const char* key;  // in data.ini
};
// The order matters, as tests pick tiles by index. The x values have to differ, because drawn
// pictures and texts are matched to a tile by comparing x.
const Tile kTiles[] = {
    {"SHOP_IMAN", 120, &GameState::shop_iman, 0, "IMAN\n", "spr_SHOP_IMAN", "global.shop_iman"},
    {"SHOP_VIDA", 280, &GameState::shop_vida, 0, "HEALTH\n", "spr_SHOP_VIDA", "global.shop_vida"},
    {"SHOP_POWER", 440, &GameState::shop_power, 1, "SHOT\nPOWER\n", "spr_SHOP_POWER", "global.shop_power"},
    {"SHOP_SPEED", 600, &GameState::shop_speed, 0, "SHOT\nSPEED\n", "spr_SHOP_SPEED", "global.shop_speed"},
};
}  // namespace

class ShopTest : public MenuTest {
protected:
    // The four tiles side by side, their first frame run (the HUD comes from the menu's controller).
    void shop(bool pixels = false) {
        start("", pixels);
        w().add_room({kRoom, eng::kScreenW, eng::kScreenH, [](World& w) {
                          w.create<MENU>(0, 0, 0);
                          for (const Tile& t : kTiles) w.create_kind(t.kind, t.x, kY, 0);
                      }});
        // The change of room takes effect during the next step, and the step after the check is
        // the tiles' first frame. A failed ASSERT here leaves only this helper, not the test that
        // called it.
        w().goto_room(kRoom);
        game->step();
        ASSERT_EQ(w().room(), kRoom);
        game->step();
    }
    SHOP* tile(const Tile& t) { return static_cast<SHOP*>(the(t.kind)); }
    void set_level(const Tile& t, double level) { global.*t.level = level + t.offset; }
    double level(const Tile& t) { return global.*t.level - t.offset; }
    // A tap on the tile; returns what the frame of the release drew.
    DrawLog tap_drawn(const Tile& t) {
        press(t.x, kY);
        // The purchase happens on release, so the press stays outside the recording and the log
        // holds the frame that shows the result.
        return record([&] { lift(); });
    }
    // The look the tile shows in a frame's drawing.
    enum class Look { Affordable, TooDear, Complete };
    Look look(const DrawLog& log, const Tile& t) {
        const auto glows = on_tile(log, texture("spr_SHOP_Glow"), t);
        // No glow means affordable, a green one complete, and a glow of another colour is taken as
        // too dear.
        if (glows.empty()) return Look::Affordable;
        return glows[0].tint == kGreen ? Look::Complete : Look::TooDear;
    }
    std::vector<DrawLog::Quad> on_tile(const DrawLog& log, int tex, const Tile& t) {
        std::vector<DrawLog::Quad> out;
        for (const auto& q : sprites_of(log, tex))
            if (q.x == float(t.x)) out.push_back(q);
        return out;
    }
    const DrawLog::Text* text_on(const DrawLog& log, const Tile& t, float dy) {
        // The pointer refers into the log, so the log has to outlive it. Null means that no text
        // stands at that spot, which is how a missing price is shown.
        for (const auto& s : log.texts)
            if (s.x == float(t.x) && s.y == float(kY + dy)) return &s;
        return nullptr;
    }
};

TEST_F(ShopTest, ANewGameShowsEveryTileAtLevelZeroWithItsBasePrice) {
    shop(true);
    DrawLog log = next_frame_drawn();
    const double prices[] = {50, 50, 75, 75};
    for (size_t i = 0; i < std::size(kTiles); ++i) {
        const Tile& t = kTiles[i];
        // Coins holds the base price and does not grow with the level; the price to pay is this
        // times the next level.
        EXPECT_EQ(tile(t)->Coins, prices[i]) << t.kind;
        const DrawLog::Text* title = text_on(log, t, -35);
        ASSERT_TRUE(title) << t.kind;
        EXPECT_EQ(title->text, std::string(t.title) + "0/15") << "shot power shows 0 although it holds 1";
        EXPECT_EQ(title->v, plat::VAlign::Bottom) << "its lines stack upward";
        ASSERT_TRUE(text_on(log, t, 55)) << t.kind;
        EXPECT_EQ(text_on(log, t, 55)->text, whole(prices[i]));
        EXPECT_EQ(look(log, t), Look::TooDear) << "no coins yet";
    }
    EXPECT_TRUE(sprites_of(log, texture("spr_SHOP_Tile")).empty()) << "the tap area is never drawn";
}

TEST_F(ShopTest, ExactlyThePriceBuysTheNextLevelAndLeavesNothing) {
    struct Row {
        size_t tile;
        double level, price;
    };
    // The price is the base times the next level: 50 * (3 + 1) = 200, 75 * (7 + 1) = 600 and 75 *
    // 15 = 1125 for the last one.
    const Row rows[] = {
        {0, 0, 50}, {0, 3, 200}, {1, 0, 50}, {1, 14, 750}, {2, 0, 75}, {2, 7, 600}, {3, 0, 75}, {3, 14, 1125},
    };
    for (const Row& r : rows) {
        const Tile& t = kTiles[r.tile];
        // Otherwise the purchase saved by the row before would be loaded again and the other tiles
        // would not be at level 0.
        std::filesystem::remove(dir / "data.ini");  // each row on a new game
        shop();
        set_level(t, r.level);
        global.monedas = r.price;
        tap(t.x, kY);
        EXPECT_EQ(global.monedas, 0) << t.kind << " at " << r.level;
        EXPECT_EQ(level(t), r.level + 1) << t.kind;
        EXPECT_EQ(sounds_named("snd_shop"), 1) << t.kind;
        EXPECT_EQ(sounds_named("snd_click"), 0) << "the tiles play no click";
        const std::string save = read_save();
        EXPECT_NE(save.find("global.monedas=0\n"), std::string::npos) << "saved at once";
        // The file holds the stored value, not the level: buying shot power at level 7 must write
        // 9.
        EXPECT_NE(save.find(std::string(t.key) + "=" + whole(global.*t.level) + "\n"), std::string::npos) << save;
        for (const Tile& other : kTiles) {
            if (other.kind == t.kind) continue;
            EXPECT_EQ(level(other), 0) << other.kind << " stays";
        }
    }
}

TEST_F(ShopTest, OneCoinShortShowsTheRedGlowAndATapDoesNothing) {
    shop(true);
    for (const Tile& t : kTiles) {
        set_level(t, 2);
        // Level 3 costs three times the base, so the balance is 149 or 224 coins, one short.
        global.monedas = tile(t)->Coins * 3 - 1;
        const DrawLog log = tap_drawn(t);
        EXPECT_EQ(level(t), 2) << t.kind;
        EXPECT_EQ(global.monedas, tile(t)->Coins * 3 - 1);
        EXPECT_EQ(look(log, t), Look::TooDear);
        const auto picture = on_tile(log, texture(t.picture), t);
        ASSERT_EQ(picture.size(), 1u);
        EXPECT_EQ(picture[0].tint, kGrey);
        EXPECT_EQ(picture[0].frame, 0);
        EXPECT_EQ(text_on(log, t, -35)->color, kWhite);
        EXPECT_EQ(text_on(log, t, 55)->color, kWhite);
        EXPECT_EQ(on_tile(log, texture("spr_Monedas"), t).size(), 1u) << "the coin still shows";
        set_level(t, 0);
    }
    EXPECT_EQ(sounds_named("snd_shop"), 0);
    EXPECT_EQ(sounds_named("snd_click"), 0);
    EXPECT_FALSE(std::filesystem::exists(dir / "data.ini")) << "nothing saved";
}

TEST_F(ShopTest, ACompleteTileIsGreenPricelessAndCannotBeBought) {
    shop(true);
    // Coins are plentiful, so only the level cap can be what stops the purchase.
    global.monedas = 100000;
    for (const Tile& t : kTiles) set_level(t, 15);
    for (const Tile& t : kTiles) {
        const DrawLog log = tap_drawn(t);
        EXPECT_EQ(level(t), 15) << t.kind;
        EXPECT_EQ(look(log, t), Look::Complete) << t.kind;
        EXPECT_EQ(text_on(log, t, -35)->text, std::string(t.title) + "15/15");
        EXPECT_EQ(text_on(log, t, -35)->color, kWhite);
        EXPECT_FALSE(text_on(log, t, 55)) << "no price";
        EXPECT_TRUE(on_tile(log, texture("spr_Monedas"), t).empty()) << "no coin";
        const auto picture = on_tile(log, texture(t.picture), t);
        ASSERT_EQ(picture.size(), 1u);
        EXPECT_EQ(picture[0].tint, kWhite);
    }
    EXPECT_EQ(global.monedas, 100000);
    EXPECT_EQ(sounds_named("snd_shop"), 0);
}

TEST_F(ShopTest, ThePurchaseChangesTheLookInTheSameFrame) {
    shop(true);
    const Tile& t = kTiles[0];
    global.monedas = 150;  // level 1 for 50, then 100 for level 2 is too dear
    DrawLog before = next_frame_drawn();
    EXPECT_EQ(look(before, t), Look::Affordable);
    EXPECT_EQ(text_on(before, t, -35)->color, eng::rgb(global.draw_set_color));
    EXPECT_EQ(text_on(before, t, 55)->text, "50");
    EXPECT_EQ(text_on(before, t, 55)->color, eng::rgb(global.draw_set_color));
    DrawLog bought = tap_drawn(t);
    EXPECT_EQ(global.monedas, 100);
    EXPECT_EQ(look(bought, t), Look::Affordable) << "100 coins buy level 2 still";
    EXPECT_EQ(text_on(bought, t, -35)->text, "IMAN\n1/15");
    EXPECT_EQ(text_on(bought, t, 55)->text, "100");
    // This pays 50 * 2 = 100 and empties the balance, while level 3 would cost 150.
    bought = tap_drawn(t);
    EXPECT_EQ(global.monedas, 0);
    EXPECT_EQ(look(bought, t), Look::TooDear) << "in the frame of the purchase";
    EXPECT_EQ(text_on(bought, t, 55)->text, "150");
}

TEST_F(ShopTest, BuyingHealthRaisesTheHudsHitsAtOnce) {
    shop(true);
    global.health = 2;  // whatever it was, a purchase sets it to 5 + the new level
    // Level 7 costs 50 * 7 = 350, the whole balance, and gives 5 + 7 = 12 hits.
    global.shop_vida = 6;
    global.monedas = 350;
    const DrawLog log = tap_drawn(kTiles[1]);
    EXPECT_EQ(global.shop_vida, 7);
    EXPECT_EQ(global.health, 12);
    EXPECT_TRUE(log.text("x12")) << "the HUD of that frame shows it";
    // The other upgrades leave the hits alone.
    global.health = 2;
    global.monedas = 1000;
    for (size_t i : {0u, 2u, 3u}) tap(kTiles[i].x, kY);
    EXPECT_EQ(global.health, 2);
}

TEST_F(ShopTest, PicturesAndCoinsAnimateAtHalfAFramePerFrame) {
    shop(true);
    // Coins are needed here because the picture of a tile that is too dear stays on frame 0.
    global.monedas = 1000;
    // One frame ran in shop, eight run here and one is drawn next: 10 * 0.5 = 5.
    run(8);
    const DrawLog log = next_frame_drawn();  // the tiles' tenth frame: counters at 5
    for (const Tile& t : kTiles) {
        EXPECT_EQ(tile(t)->Index, 5) << t.kind;
        EXPECT_EQ(tile(t)->Index_Coins, 5) << t.kind;
        ASSERT_EQ(on_tile(log, texture(t.picture), t).size(), 1u) << t.kind;
        EXPECT_EQ(on_tile(log, texture(t.picture), t)[0].frame, 5) << t.kind;
        const auto coin = on_tile(log, texture("spr_Monedas"), t);
        ASSERT_EQ(coin.size(), 1u);
        EXPECT_EQ(coin[0].frame, 5);
        EXPECT_FLOAT_EQ(coin[0].y, float(kY + 100));
    }
}

TEST_F(ShopTest, WithSoundsOffAPurchaseIsSilentButStillMade) {
    shop();
    global.sonidos = 0;
    global.monedas = 75;
    tap(kTiles[3].x, kY);
    EXPECT_EQ(global.shop_speed, 1);
    EXPECT_EQ(sounds_named("snd_shop"), 0);
}

TEST_F(ShopTest, ATapBesideTheTileBuysNothing) {
    shop();
    global.monedas = 50;
    // x = 200 falls in the gap between two tiles: this one ends at 195 and the next begins at 205.
    tap(kTiles[0].x + 80, kY);  // the tap area is 150 px wide
    EXPECT_EQ(global.shop_iman, 0);
    // Near the corner but inside, 70 of the 75 px out both ways; the 50 coins are still there
    // because the first tap took none.
    tap(kTiles[0].x + 70, kY - 70);
    EXPECT_EQ(global.shop_iman, 1);
}
