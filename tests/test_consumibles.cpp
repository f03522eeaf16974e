// The consumables screen: what each boost costs and how many can be held, what a tap buys, the
// tiles' looks, how long a purchase lasts, and what each boost does in the next run.
#include <cmath>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "one_game.h"
#include "draw_log.h"
#include "enemies/enemigo_a/enemigo_a.h"
#include "engine/assets.h"
#include "game_fixture.h"
#include "level/nivel_disparo.h"
#include "level/player.h"
#include "level/score.h"
#include "screens/consumibles/consumibles.h"

using plat::Key;

namespace {
constexpr plat::Rgb kGrey{0x40, 0x40, 0x40};
// Tests compare tile kinds by address, as in r.kind == kClon, so the rows and loops have to use
// these constants. A repeated string literal could have another address and take the wrong branch.
constexpr const char* kClon = "CONSUMIBLES_CLON";
constexpr const char* kEscudo = "CONSUMIBLES_ESCUDO";
constexpr const char* kMonedas = "CONSUMIBLES_MONEDAS_X2";
constexpr const char* kScore = "CONSUMIBLES_SCORE_X2";
constexpr const char* kTiles[] = {kClon, kEscudo, kMonedas, kScore};
}  // namespace

// Fixture for the consumables screen. Each test gets in through open() or launch(), acts by touch,
// key or direct writes to the global state, then checks that state, the recorded sounds, the save
// text or a log of one entity's draw call. tile() and ctrl() look entities up in the current room,
// so they are of use only while the screen is open.
class ConsumablesTest : public GameTest {
protected:
    // A save with these coins and this ship, then the screen opened and its first frame run.
    void open(double coins, bool pixels = false, double ship = 1) {
        write_save("[001]\nglobal.player=" + whole(ship) + "\n[005]\nglobal.monedas=" + whole(coins) + "\n");
        launch(pixels);
    }
    // The game started anew on the data folder as it stands, straight into the screen.
    void launch(bool pixels = false) {
        start(room_SELECT_CONSUMIBLES, pixels);
        game->step();  // start-up; the screen is entered at the end of this frame
        // A failed ASSERT here leaves launch() but not the test that called it, so later lines of
        // that test still run.
        ASSERT_EQ(w().room(), room_SELECT_CONSUMIBLES);
        // This second step is the screen's own first frame. Tests that read animation counters
        // count on exactly one having passed.
        game->step();
    }
    // Back to the screen from wherever the game is, as the menu's tile leads there.
    void reopen() {
        // Changes room inside the running game, without writing a save or starting again, so
        // purchases and coins stay as the game left them.
        w().goto_room(room_SELECT_CONSUMIBLES);
        game->step();
        ASSERT_EQ(w().room(), room_SELECT_CONSUMIBLES);
    }
    // Into the level, until the ship has flown in and fires.
    PLAYER* fly_in() {
        w().goto_room(room_NIVEL);
        game->step();
        PLAYER* ship = first<PLAYER>("PLAYER");
        // The wait ends when control leaves 0, when there is no ship, or after 200 frames, so a
        // ship that never arrives fails the check below instead of hanging the test.
        for (int i = 0; i < 200 && ship && ship->control == 0; ++i) game->step();
        // ASSERT macros need a function returning void, so this only records the failure. The
        // pointer may still be null, which is why callers that use the ship check it first.
        EXPECT_TRUE(ship && ship->control == 1);
        return ship;
    }
    ConsumibleTile* tile(const char* kind) { return first<ConsumibleTile>(kind); }
    CONSUMIBLES* ctrl() { return first<CONSUMIBLES>("CONSUMIBLES"); }
    // Press and release each get a frame of their own because a tile sells on the release. The
    // purchase has been made when this returns, and whatever it created has not yet had a further
    // frame.
    void tap(double x, double y) {
        game->touch_down(float(x), float(y));
        game->step();
        game->touch_up();
        game->step();
    }
    void tap(const char* kind) { tap(tile(kind)->x, tile(kind)->y); }
    // Taps every tile once with plenty of coins: a clone, a shield and both doublers.
    void buy_all(double shields) {
        // The order matters when coins are short: the score doubler is paid for last and is the
        // one to go without. With three shields the whole set costs 500 + 200 + 400 + 600 + 500 +
        // 500 = 2700.
        tap(kClon);
        for (int i = 0; i < shields; ++i) tap(kEscudo);
        tap(kMonedas);
        tap(kScore);
        run(2);  // the clones burst at the screen's edges
    }
    // The order is clone, shield, coin doubler, score doubler, and the expected lists in the tests
    // follow it.
    std::vector<double> held() const {
        return {global.CONSUMIBLES_CLON, global.CONSUMIBLES_ESCUDO, global.CONSUMIBLES_MONEDAS_X2,
                global.CONSUMIBLES_SCORE_X2};
    }
    // Only this tile's draw call is logged, so the first quad is its glow and no other entity's
    // quads or texts get mixed in.
    DrawLog drawn_tile(const char* kind) { return drawn(w(), [&] { tile(kind)->draw(); }); }
    int texture(const char* sprite) { return w().assets().sprite(sprite).texture; }
    int font(const char* name) { return w().assets().font(name).id; }
    // Gives a mark for made_since(): ids grow as entities are created, so whatever is made later
    // has a larger one. An empty world gives 0.
    long newest_id() {
        long id = 0;
        for (Entity* e : w().entities()) id = std::max(id, e->id());
        return id;
    }
    // Finds entities of one kind with an id above the mark. One that was created and removed again
    // before this call is not seen.
    std::vector<Entity*> made_since(long since, const char* kind) {
        std::vector<Entity*> out;
        w().each(kind, [&](Entity& e) {
            if (e.id() > since) out.push_back(&e);
        });
        return out;
    }
};

// --- Prices, caps and taps ----------------------------------------------------------------------

TEST_F(ConsumablesTest, EachTileSellsUpToItsCapAtItsPriceAndATooDearOrFullTileDoesNothing) {
    struct Row {
        const char* kind;
        const char* title;
        // A pointer to member lets the same loop read a different counter of the global state for
        // each row.
        double GameState::*count;
        // The number of prices is also the cap the test expects, so the shield's ten prices mean
        // ten shields at most.
        std::vector<double> prices;  // of the first, second, ... one
    };
    const Row rows[] = {
        {kClon, "CLON", &GameState::CONSUMIBLES_CLON, {500}},
        {kEscudo, "SHIELD", &GameState::CONSUMIBLES_ESCUDO, {200, 400, 600, 800, 1000, 1200, 1400, 1600, 1800, 2000}},
        {kMonedas, "COINS X2", &GameState::CONSUMIBLES_MONEDAS_X2, {500}},
        {kScore, "SCORE X2", &GameState::CONSUMIBLES_SCORE_X2, {500}},
    };
    for (const Row& r : rows) {
        // Starting again for each row clears what the row before bought and its recorded sounds,
        // so the counts below start from zero.
        open(0, true);
        const std::string cap = whole(double(r.prices.size()));
        for (size_t i = 0; i < r.prices.size(); ++i) {
            const double price = r.prices[i];
            const std::string bought = whole(double(i));
            SCOPED_TRACE(std::string(r.kind) + " number " + whole(double(i + 1)));
            // One coin short: the tile is too dear, and a tap plays nothing and changes nothing.
            global.monedas = price - 1;
            // The coins were changed in memory only, so this is the save as it stood before the
            // tap. The same text afterwards shows that the refused tap wrote nothing different.
            const std::string save = read_save();
            const int sounds = int(w().audio().started().size());
            tap(r.kind);
            EXPECT_EQ(global.*r.count, double(i));
            EXPECT_EQ(global.monedas, price - 1);
            EXPECT_EQ(int(w().audio().started().size()), sounds) << "no sound at all";
            EXPECT_EQ(read_save(), save);
            DrawLog dear = drawn_tile(r.kind);
            ASSERT_FALSE(dear.quads.empty());
            EXPECT_EQ(dear.quads[0].tint, kRed);
            EXPECT_TRUE(dear.text(whole(price))) << "the price shown";
            EXPECT_TRUE(dear.text(std::string(r.title) + "\n" + bought + "/" + cap));
            // Exactly the price: bought, with the sound, the coins taken and saved at once.
            global.monedas = price;
            // With the old save gone, the coins line looked for below can only come from a write
            // made by this purchase.
            std::filesystem::remove(dir / "data.ini");
            tap(r.kind);
            EXPECT_EQ(global.*r.count, double(i + 1));
            EXPECT_EQ(global.monedas, 0);
            EXPECT_EQ(sounds_named("snd_shop"), int(i + 1));
            EXPECT_NE(read_save().find("global.monedas=0\n"), std::string::npos);
            // Counted straight after the purchase, before the clones get the frame in which they
            // burst.
            EXPECT_EQ(w().count("PLAYER_CLON"), r.kind == kClon ? 2 : 0) << "only the clone makes clones";
            run(2);
        }
        // Full: the complete look, and no tap buys more however many coins there are.
        global.monedas = 100000;
        tap(r.kind);
        EXPECT_EQ(global.*r.count, double(r.prices.size())) << r.kind;
        EXPECT_EQ(global.monedas, 100000);
        EXPECT_EQ(sounds_named("snd_shop"), int(r.prices.size()));
        DrawLog full = drawn_tile(r.kind);
        ASSERT_FALSE(full.quads.empty());
        EXPECT_EQ(full.quads[0].tint, kGreen);
        // The size is asserted before texts[0] is read, and it also rules out a leftover price.
        ASSERT_EQ(full.texts.size(), 1u) << r.kind << ": the title alone, no price";
        EXPECT_EQ(full.texts[0].text, std::string(r.title) + "\n" + cap + "/" + cap);
        for (const char* other : kTiles)
            if (other != r.kind) {
                EXPECT_EQ(tile(other)->held(), 0) << other;
            }
    }
}

TEST_F(ConsumablesTest, PressingAloneBuysNothingAndOnlyTheTileUnderTheReleaseBuys) {
    open(1000);
    game->touch_down(float(tile(kClon)->x), float(tile(kClon)->y));
    run(3);
    EXPECT_EQ(held(), (std::vector<double>{0, 0, 0, 0}));
    // The finger goes down on the clone tile and slides to the shield tile before lifting. Only
    // the shield is bought, so the place of the release decides and not that of the press.
    game->touch_move(float(tile(kEscudo)->x), float(tile(kEscudo)->y));
    game->step();
    game->touch_up();
    game->step();
    EXPECT_EQ(held(), (std::vector<double>{0, 1, 0, 0})) << "lifted over the shield tile";
    EXPECT_EQ(global.monedas, 800);
    tap(360, 650);  // between the four tiles
    // The square reaches 75 px from its centre, so 80 misses and the 74 used further down hits.
    // The 800 coins left would pay for a clone, so the miss cannot be put down to a lack of money.
    tap(tile(kClon)->x + 80, tile(kClon)->y);  // just outside the clone tile's 150 px square
    EXPECT_EQ(held(), (std::vector<double>{0, 1, 0, 0}));
    EXPECT_EQ(sounds_named("snd_click"), 0) << "the tiles never click";
    tap(tile(kClon)->x - 74, tile(kClon)->y + 74);  // just inside its corner
    EXPECT_EQ(held(), (std::vector<double>{1, 1, 0, 0}));
}

TEST_F(ConsumablesTest, WithSoundsOffAPurchaseIsSilentButStillMade) {
    // open() writes no sound setting, so this test writes its own save and calls launch()
    // directly.
    write_save("[004]\nglobal.sonidos=0\n[005]\nglobal.monedas=500\n");
    launch();
    tap(kMonedas);
    EXPECT_EQ(global.CONSUMIBLES_MONEDAS_X2, 1);
    EXPECT_EQ(global.monedas, 0);
    EXPECT_EQ(sounds_named("snd_shop"), 0);
}

TEST_F(ConsumablesTest, BuyingAShieldRaisesTheHudsCountInTheSameFrame) {
    open(600, true);
    // Finds the shield count by its place in the HUD, at (55, 120). If nothing is drawn there it
    // returns \"none\", which matches no expected count.
    auto hud_shields = [&] {
        DrawLog log = drawn(w(), [&] { ctrl()->draw(); });
        for (const auto& t : log.texts)
            if (t.y == 120 && t.x == 55) return t.text;
        return std::string("none");
    };
    EXPECT_EQ(hud_shields(), "x0");
    game->touch_down(float(tile(kEscudo)->x), float(tile(kEscudo)->y));
    game->step();
    game->touch_up();
    game->step();  // the frame of the purchase, drawn after it
    EXPECT_EQ(hud_shields(), "x1");
    // The second shield costs 400, so the two together use up exactly the 600 coins.
    tap(kEscudo);
    EXPECT_EQ(hud_shields(), "x2");
    EXPECT_EQ(global.monedas, 0);
}

TEST_F(ConsumablesTest, TheClonePurchaseSendsTwoClonesOutAtTheEdgesWhereTheyBurst) {
    open(500);
    const ConsumibleTile* t = tile(kClon);
    tap(kClon);
    std::vector<std::pair<double, double>> at;
    w().each("PLAYER_CLON", [&](Entity& c) {
        at.push_back({c.x, c.y});
        EXPECT_EQ(c.depth, -5000);
    });
    // Read before any further step, while both clones are still where they were made: the left and
    // right edges of the 720 px wide screen, 50 px below the tile's centre.
    EXPECT_EQ(at, (std::vector<std::pair<double, double>>{{0, t->y + 50}, {720, t->y + 50}}));
    // Taken before the clones burst, so that only explosions made in the next frame are counted.
    const long mark = newest_id();
    game->step();
    EXPECT_EQ(w().count("PLAYER_CLON"), 0) << "no ship to follow on this screen";
    int left = 0, right = 0;
    for (Entity* e : made_since(mark, "EXPLOSION")) {
        EXPECT_LE(std::fabs(e->y - (t->y + 50)), 50);
        // Each comparison adds 1 when the explosion lies within 50 px of that edge. The edges are
        // 720 px apart, so no explosion counts for both.
        left += std::fabs(e->x - 0) <= 50;
        right += std::fabs(e->x - 720) <= 50;
    }
    EXPECT_EQ(left, 4);
    EXPECT_EQ(right, 4);
    EXPECT_EQ(global.CONSUMIBLES_CLON, 1);
}

// --- Looks --------------------------------------------------------------------------------------

TEST_F(ConsumablesTest, TilesShowYellowWhenAffordableRedAndGreyWhenTooDearGreenWithoutPriceWhenFull) {
    enum Look { Affordable, TooDear, Complete };
    struct Row {
        const char* kind;
        double coins, held, ship;
        Look look;
        const char* title;
        const char* price;
    };
    // The coins sit at or just under the price where it matters. With three shields held the
    // fourth costs 800, so 799 is too dear. Ships 3, 11 and 12 cover sprite names with and without
    // a leading zero.
    const Row rows[] = {
        {kClon, 500, 0, 3, Affordable, "CLON\n0/1", "500"},
        {kClon, 499, 0, 11, TooDear, "CLON\n0/1", "500"},
        {kClon, 0, 1, 12, Complete, "CLON\n1/1", nullptr},
        {kEscudo, 200, 0, 1, Affordable, "SHIELD\n0/10", "200"},
        {kEscudo, 799, 3, 1, TooDear, "SHIELD\n3/10", "800"},
        {kEscudo, 5000, 10, 1, Complete, "SHIELD\n10/10", nullptr},
        {kMonedas, 9000, 0, 1, Affordable, "COINS X2\n0/1", "500"},
        {kMonedas, 0, 0, 1, TooDear, "COINS X2\n0/1", "500"},
        {kScore, 500, 0, 1, Affordable, "SCORE X2\n0/1", "500"},
        {kScore, 10, 0, 1, TooDear, "SCORE X2\n0/1", "500"},
        {kScore, 10, 1, 1, Complete, "SCORE X2\n1/1", nullptr},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(r.kind) + " with " + whole(r.coins) + " coins, " + whole(r.held) + " held");
        open(r.coins, true, r.ship);
        ConsumibleTile* t = tile(r.kind);
        // Sets the count through the tile's own item, so any number can be held without buying.
        // The member access binds first: t->item->count names the member, which is then looked up
        // in global.
        global.*t->item->count = r.held;
        // The fraction shows that the frame is cut down to a whole number: 3.5 must draw frame 3.
        // The coin counter gets a different value, 6, so that a mix-up of the two would show.
        t->Index = 3.5;
        t->Index_Coins = 6;
        global.draw_set_color = 0xFF8000;  // an accent unlike any fixed colour of the tiles
        const plat::Rgb accent = eng::rgb(global.draw_set_color);
        // The accent colour is used for the texts only when the tile can be bought; the too dear
        // and complete looks both write in white.
        const plat::Rgb text = r.look == Affordable ? accent : kWhite;
        const plat::Rgb picture = r.look == TooDear ? kGrey : kWhite;
        DrawLog log = drawn_tile(r.kind);

        ASSERT_GE(log.quads.size(), 2u);
        const DrawLog::Quad& glow = log.quads[0];
        EXPECT_EQ(glow.texture, texture("spr_SHOP_Glow"));
        EXPECT_EQ(glow.tint, r.look == Affordable ? kYellow : r.look == TooDear ? kRed : kGreen);
        EXPECT_EQ(glow.x, t->x);
        EXPECT_EQ(glow.y, t->y);

        const DrawLog::Text* title = log.text(r.title);
        ASSERT_TRUE(title);
        EXPECT_EQ(title->x, t->x);
        EXPECT_EQ(title->y, t->y - 35);
        EXPECT_EQ(title->h, plat::HAlign::Center);
        EXPECT_EQ(title->v, plat::VAlign::Bottom) << "its lines stack upward";
        EXPECT_EQ(title->font, font("fnt_20_unicode"));
        EXPECT_EQ(title->color, text);

        // The picture: the chosen ship three times at frame 5 on the clone tile, else one sprite.
        std::vector<DrawLog::Quad> pictures(log.quads.begin() + 1, log.quads.end());
        const bool priced = r.look != Complete;
        // The coin has to go before the pictures are counted, or the clone tile would seem to have
        // four and the others two.
        if (priced) pictures.pop_back();  // the coin icon comes last
        if (r.kind == kClon) {
            ASSERT_EQ(pictures.size(), 3u);
            // Ship numbers below 10 are padded to two digits: 3 gives spr_PLAYER_03 and 11 gives
            // spr_PLAYER_11.
            const std::string ship = "spr_PLAYER_" + std::string(r.ship < 10 ? "0" : "") + whole(r.ship);
            // Each row holds the offset from the tile's centre in x and y, then the width: a 96 px
            // ship in the middle and two of half that size 80 px to the sides and 30 px lower.
            const float places[3][3] = {{0, 0, 96}, {-80, 30, 48}, {80, 30, 48}};
            for (int i = 0; i < 3; ++i) {
                const DrawLog::Quad& q = pictures[size_t(i)];
                EXPECT_EQ(q.texture, texture(ship.c_str())) << i;
                EXPECT_EQ(q.frame, 5) << i;
                EXPECT_EQ(q.tint, picture) << i;
                EXPECT_EQ(q.x, t->x + places[i][0]) << i;
                EXPECT_EQ(q.y, t->y + places[i][1]) << i;
                EXPECT_EQ(q.w, places[i][2]) << i;
            }
        } else {
            ASSERT_EQ(pictures.size(), 1u);
            const DrawLog::Quad& q = pictures[0];
            const char* sprite = r.kind == kEscudo ? "spr_SHOP_SHIELD" : r.kind == kMonedas ? "spr_Monedas" : "spr_SHOP_POWER";
            // Sprite width times scale: 32 * 1.5 is 48 and 64 * 1.15 is about 73.6. The second has
            // no exact float value, hence the tolerant comparison below.
            const float size = r.kind == kEscudo ? 64 : r.kind == kMonedas ? 32 * 1.5f : 64 * 1.15f;
            EXPECT_EQ(q.texture, texture(sprite));
            // A tile that is too dear stands still on frame 0, while the other looks follow Index.
            EXPECT_EQ(q.frame, r.look == TooDear ? 0 : 3);
            EXPECT_EQ(q.tint, picture);
            EXPECT_EQ(q.x, t->x);
            EXPECT_EQ(q.y, t->y);
            EXPECT_FLOAT_EQ(q.w, size);
        }

        if (priced) {
            const DrawLog::Text* price = log.text(r.price);
            ASSERT_TRUE(price);
            EXPECT_EQ(price->x, t->x);
            EXPECT_EQ(price->y, t->y + 55);
            EXPECT_EQ(price->color, text);
            EXPECT_EQ(price->font, font("fnt_20_unicode"));
            const DrawLog::Quad& coin = log.quads.back();
            EXPECT_EQ(coin.texture, texture("spr_Monedas"));
            EXPECT_EQ(coin.frame, 6);
            EXPECT_EQ(coin.x, t->x);
            EXPECT_EQ(coin.y, t->y + 100);
            EXPECT_EQ(coin.tint, r.look == TooDear && r.kind == kClon ? kGrey : kWhite)
                << "only the clone tile greys its coin";
        }
        EXPECT_EQ(log.texts.size(), priced ? 2u : 1u);
    }
}

TEST_F(ConsumablesTest, TheControllerDrawsTheHudThenTheHeadingAndBackLeadsToTheMenu) {
    open(1234, true);
    DrawLog log = drawn(w(), [&] { ctrl()->draw(); });
    ASSERT_FALSE(log.texts.empty());
    EXPECT_EQ(log.texts[0].text, "1234") << "the HUD first";
    struct Line {
        const char* text;
        float y;
        const char* font;
    };
    for (const Line& l : {Line{"- BUY CONSUMABLES -", 150, "fnt_30_unicode"}, Line{"ONLY ONE USE", 180, "fnt_20_unicode"}}) {
        const DrawLog::Text* t = log.text(l.text);
        ASSERT_TRUE(t) << l.text;
        EXPECT_EQ(t->x, 360);
        EXPECT_EQ(t->y, l.y);
        EXPECT_EQ(t->font, font(l.font));
        EXPECT_EQ(t->color, kWhite);
    }
    EXPECT_EQ(w().background[0].x, -100);

    const nlohmann::json dump = dump_state(w());
    int tiles = 0;
    for (const auto& e : dump["entities"]) {
        if (e["kind"] == "CONSUMIBLES") {
            EXPECT_EQ(e["vars"]["Index_Coins"], 0.5);
        }
        // consumable() gives null for kinds that are not sold, so the controller and other
        // entities are skipped and only tiles are counted.
        const Consumable* c = consumable(std::string(e["kind"]));
        if (!c) continue;
        ++tiles;
        // Turning one side into a string compares the letters here, since c->kind comes from the
        // game's own table and not from the constants above.
        EXPECT_EQ(e["vars"]["Coins"], c->kind == std::string(kEscudo) ? 200 : 500) << c->kind;
        EXPECT_EQ(e["vars"]["Index"], 0.5);
        EXPECT_EQ(e["vars"]["Index_Coins"], 0.5);
    }
    EXPECT_EQ(tiles, 4);

    game->tap_key(Key::M);
    game->step();
    EXPECT_EQ(w().room(), room_MENU);
    EXPECT_EQ(sounds_named("snd_click"), 1);
}

TEST_F(ConsumablesTest, TheGridFitsAPhoneInOneHand) {
    open(100000, true, 9);
    struct Area {
        double left, top, right, bottom;
    };
    // The comparisons are strict, so areas that only share an edge do not overlap.
    auto overlap = [](const Area& a, const Area& b) {
        return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
    };
    // The Back button in the corner that every menu screen keeps for it.
    Entity* b = w().first("BOTON_ATRAS");
    ASSERT_TRUE(b);
    EXPECT_EQ(b->x, kBackX);
    EXPECT_EQ(b->y, kBackY);
    const eng::Box bb = b->bbox();
    const Area back{bb.left, bb.top - 45 - 12, bb.right, bb.bottom};  // with its label above
    EXPECT_LT(back.bottom, 1160);
    std::vector<Area> taps, drawings;
    for (const char* kind : kTiles) {
        const ConsumibleTile* t = tile(kind);
        const eng::Box b = t->bbox();
        EXPECT_GE(b.right - b.left, 100) << kind;
        EXPECT_GE(b.bottom - b.top, 100) << kind;
        // With 20 px added on every side of both squares, two tiles pass only if at least 40 px
        // lie between them, across or down.
        taps.push_back({b.left - 20, b.top - 20, b.right + 20, b.bottom + 20});  // with a gap
        // What the tile draws: its quads, its title of two lines of the 20 px font above, its price below.
        Area a{t->x, t->y - 35 - 2 * 28, t->x, t->y + 55 + 12};
        // Quads are placed by their centre, so half the size on each side gives the edges. The
        // area starts as the span of the texts and grows to take in every quad.
        for (const auto& q : drawn_tile(kind).quads) {
            a.left = std::min<double>(a.left, q.x - q.w / 2);
            a.right = std::max<double>(a.right, q.x + q.w / 2);
            a.top = std::min<double>(a.top, q.y - q.h / 2);
            a.bottom = std::max<double>(a.bottom, q.y + q.h / 2);
        }
        EXPECT_GE(a.left, 0) << kind;
        EXPECT_LE(a.right, 720) << kind;
        EXPECT_GT(a.top, 195) << kind << " below the heading";
        EXPECT_LT(a.bottom, 1160) << kind << " above the banner's band";
        EXPECT_FALSE(overlap(a, back)) << kind;
        drawings.push_back(a);
    }
    for (size_t i = 0; i < 4; ++i)
        for (size_t j = i + 1; j < 4; ++j) {
            EXPECT_FALSE(overlap(taps[i], taps[j])) << kTiles[i] << " and " << kTiles[j];
            EXPECT_FALSE(overlap(drawings[i], drawings[j])) << kTiles[i] << " and " << kTiles[j];
        }
}

// --- How long a purchase lasts ------------------------------------------------------------------

TEST_F(ConsumablesTest, ARunEndedByTheShipsDestructionPutsEveryTileOnSaleAgain) {
    open(100000, true);
    buy_all(3);
    ASSERT_EQ(held(), (std::vector<double>{1, 3, 1, 1}));
    fly_in();
    // Makes sure the shields are still there before the ship is destroyed, so the zeros below come
    // from the end of the run and not from hits.
    ASSERT_EQ(global.CONSUMIBLES_ESCUDO, 3) << "no shield lost in the run";
    global.health = 0;
    game->step();
    ASSERT_TRUE(w().exists("NIVEL_Completado"));
    reopen();
    EXPECT_EQ(held(), (std::vector<double>{0, 0, 0, 0}));
    for (const char* kind : kTiles) {
        DrawLog log = drawn_tile(kind);
        ASSERT_FALSE(log.quads.empty());
        EXPECT_EQ(log.quads[0].tint, kYellow) << kind << " on sale";
        EXPECT_EQ(log.texts.size(), 2u) << kind << " with its price";
    }
    EXPECT_TRUE(drawn_tile(kEscudo).text("200"));
}

TEST_F(ConsumablesTest, ARunLeftByBackKeepsEveryPurchaseForTheNextRun) {
    open(100000, true);
    buy_all(3);
    w().goto_room(room_NIVEL);
    run(30);
    game->tap_key(Key::M);
    game->step();
    ASSERT_EQ(w().room(), room_MENU);
    EXPECT_EQ(held(), (std::vector<double>{1, 3, 1, 1}));
    reopen();
    for (const char* kind : kTiles) {
        DrawLog log = drawn_tile(kind);
        ASSERT_FALSE(log.quads.empty());
        // Three of ten shields are held and there are coins enough for a fourth, so that tile
        // stays on sale. The others have reached their cap of one.
        EXPECT_EQ(log.quads[0].tint, kind == kEscudo ? kYellow : kGreen) << kind;
    }
    EXPECT_TRUE(drawn_tile(kEscudo).text("SHIELD\n3/10"));
    EXPECT_TRUE(drawn_tile(kEscudo).text("800"));
    const PLAYER* ship = fly_in();
    ASSERT_TRUE(ship);
    EXPECT_EQ(w().count("PLAYER_CLON"), 2) << "the kept clone flies in the next run";
}

TEST_F(ConsumablesTest, AfterTheGameIsStartedAgainNothingIsHeldAndTheCoinsSpentStaySpent) {
    open(1700);
    buy_all(2);  // 500 + 200 + 400 + 500 leaves 100: the score doubler is too dear
    EXPECT_EQ(held(), (std::vector<double>{1, 2, 1, 0}));
    EXPECT_EQ(global.monedas, 100);
    // The old game is destroyed first, then launch() starts a new one on the same folder. open()
    // would not do here, as it would overwrite the save being tested.
    game.reset();
    launch();
    EXPECT_EQ(held(), (std::vector<double>{0, 0, 0, 0}));
    EXPECT_EQ(global.monedas, 100);
    EXPECT_EQ(read_save().find("CONSUMIBLES"), std::string::npos) << "never saved";
}

// --- In the next run ----------------------------------------------------------------------------

TEST_F(ConsumablesTest, BoughtClonesFlyBesideTheShipAndFire) {
    open(500);
    tap(kClon);
    // Lets the two clones from the purchase burst on this screen, so those found beside the ship
    // were made for the run.
    run(2);
    const PLAYER* ship = fly_in();
    ASSERT_TRUE(ship);
    std::vector<double> beside;
    w().each("PLAYER_CLON", [&](Entity& c) {
        beside.push_back(c.x - ship->x);
        EXPECT_EQ(c.y, ship->y + 50);
    });
    EXPECT_EQ(beside, (std::vector<double>{-100, 100}));
    // The ship rests; each clone's bullets start where the clone is.
    std::set<double> fired_from;
    long mark = newest_id();
    for (int i = 0; i < 90; ++i) {
        game->step();
        // Bullets are looked at in the frame they appear, when they are still at their starting x.
        // Those within 50 px of the ship are taken as its own and left out.
        for (Entity* b : made_since(mark, "PLAYER_DISPARO"))
            if (std::fabs(b->x - ship->x) > 50) fired_from.insert(b->x - ship->x);
        mark = newest_id();
    }
    EXPECT_EQ(fired_from, (std::set<double>{-100, 100}));
}

TEST_F(ConsumablesTest, ABoughtShieldShowsOnTheShipAndTakesTheFirstHit) {
    open(200, true);
    tap(kEscudo);
    PLAYER* ship = fly_in();
    ASSERT_TRUE(ship);
    const double health = global.health;
    auto shield_drawn = [&] {
        DrawLog log = drawn(w(), [&] { ship->draw(); });
        for (const auto& q : log.quads)
            if (q.texture == texture("spr_PLAYER_SHIELD")) return true;
        return false;
    };
    EXPECT_TRUE(shield_drawn());
    w().create<NIVEL_Disparo>(ship->x, ship->y - 5, -5000);
    game->step();
    EXPECT_EQ(global.CONSUMIBLES_ESCUDO, 0);
    EXPECT_EQ(global.health, health) << "the shield took it";
    EXPECT_FALSE(shield_drawn());
    // The same shot again, now with no shield left, must cost one point of health.
    w().create<NIVEL_Disparo>(ship->x, ship->y - 5, -5000);
    game->step();
    EXPECT_EQ(global.health, health - 1);
}

TEST_F(ConsumablesTest, BoughtDoublersDoubleTheCoinsAndTheScoreOfAKill) {
    struct Row {
        std::vector<const char*> bought;
        double score_times, coins_times;
    };
    const Row rows[] = {{{}, 1, 1}, {{kMonedas}, 1, 2}, {{kScore}, 2, 1}, {{kMonedas, kScore}, 2, 2}};
    for (const Row& r : rows) {
        // The 1000 coins pay for both doublers at 500 each, and starting again clears those bought
        // for the row before.
        open(1000);
        for (const char* kind : r.bought) tap(kind);
        PLAYER* ship = fly_in();
        ASSERT_TRUE(ship);
        global.ronda = 10;
        auto* enemy = w().create<ENEMIGO_A>(200, 300, -500);
        enemy->vida = 0;  // dies by health in its next update
        // The id is kept because the enemy is gone after the next step and its pointer must not be
        // used again.
        const long id = enemy->id();
        const double score = global.score;
        const long mark = newest_id();
        game->step();
        ASSERT_FALSE(w().find(id));
        const auto popups = made_since(mark, "SCORE");
        ASSERT_EQ(popups.size(), 1u);
        const double ronda = global.ronda;
        // In round 10 a kill is worth 10 * 10 * 5 = 500 points, or 1000 with the score doubler.
        EXPECT_EQ(global.score - score, r.score_times * ronda * ronda * 5) << r.bought.size() << " bought";
        EXPECT_EQ(double(made_since(mark, "MONEDAS").size()), r.coins_times * score_coins_for_round(ronda));
    }
}
