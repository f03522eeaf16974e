// The autoplay bot: it dodges what would hit a ship left where it is, lives far longer than a
// still or a wandering finger, plays the same game for the same seed, and taps its way from
// start-up through the shops into a second run without ever holding a button down.
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "one_game.h"
#include "app/autoplay_pilot.h"
#include "enemies/boss_a/boss_a.h"
#include "enemies/enemigo_a/enemigo_a.h"
#include "enemies/enemigo_c/enemigo_c.h"
#include "enemy_fixture.h"
#include "level/nivel.h"
#include "level/nivel_completado.h"
#include "level/monedas.h"
#include "level/nivel_disparo.h"

namespace {

// Keeps the level director from sending anything of its own.
void quiet_director(World& w) {
    auto* nivel = static_cast<NIVEL*>(w.first("NIVEL"));
    for (int t : {NIVEL::kVolley, NIVEL::kSingleC, NIVEL::kSingleA, NIVEL::kRoundTick}) nivel->alarm[size_t(t)] = -1;
}

// What comes at the ship in the hand-made worlds, placed relative to the ship.
struct Incoming {
    const char* what;
    const char* kind;
    std::function<Entity*(World&, const PLAYER&)> make;
};

const Incoming kIncoming[] = {
    {"a hazard straight above", "NIVEL_Disparo",
     [](World& w, const PLAYER& s) -> Entity* { return w.create<NIVEL_Disparo>(s.x, s.y - 220, -5000); }},
    {"an enemy A diving straight down on it", "ENEMIGO_A",
     [](World& w, const PLAYER& s) -> Entity* {
         auto* a = w.create<ENEMIGO_A>(s.x, s.y - 170, -5000);
         a->motion_set(270, 8);
         a->vida = 100;  // the ship's fire does not stop it in time
         return a;
     }},
    {"a boss shot flying in from the side", "BOSS_A_Disparo",
     [](World& w, const PLAYER& s) -> Entity* {
         auto* shot = w.create<BOSS_A_Disparo>(s.x - 170, s.y, -5000);
         shot->set_direction(0);
         return shot;
     }},
};

}  // namespace

class AutoplayTest : public EnemyTest {
protected:
    // The ship at its post with nothing about, and one thing coming at it.
    void hand_made(const Incoming& in) {
        ready();
        hold_rotation();
        quiet_director(w());
        w().destroy_all("ENEMIGO_A");
        w().destroy_all("NIVEL_Disparo");
        game->step();
        in.make(w(), *ship);
    }
};

TEST_F(AutoplayTest, TheDangerOfStayingPutSendsTheShipAside) {
    for (const Incoming& in : kIncoming) {
        SCOPED_TRACE(in.what);
        hand_made(in);
        autoplay::LevelView v;
        ASSERT_TRUE(autoplay::look(w(), v));
        EXPECT_GE(autoplay::danger(v, ship->x, ship->y), 300) << "staying put is a predicted hit";
        const autoplay::Plan plan = autoplay::choose(v, ship->x, ship->y);
        EXPECT_LT(autoplay::danger(v, plan.x, plan.y), 50);
        EXPECT_GT(std::hypot(plan.x - ship->x, plan.y - ship->y), 30) << "the target lies aside";
    }
}

TEST_F(AutoplayTest, TheBotDodgesWhatHitsAShipHeldStill) {
    for (const Incoming& in : kIncoming) {
        SCOPED_TRACE(in.what);
        for (bool bot : {false, true}) {
            hand_made(in);
            const double health = global.health;
            if (bot)
                game->enable_autoplay();
            else
                game->touch_down(float(ship->x - w().camera.x), float(ship->y + 100 - w().camera.y));
            run(150);
            if (bot) {
                EXPECT_EQ(global.health, health) << "the bot takes no hit";
                EXPECT_EQ(ship->last_hit_by, "");
            } else {
                EXPECT_EQ(global.health, health - 1) << "the ship held still is hit";
                EXPECT_EQ(ship->last_hit_by, in.kind);
            }
        }
    }
}

// --- Living longer than a finger that stays or wanders ------------------------------------------

class AutoplaySurvival : public GameTest, public ::testing::WithParamInterface<uint64_t> {
protected:
    static constexpr long kCap = 12000;  // frames: the bot is expected to live through all of them
    enum class Finger { Still, Wandering, Bot };
    // Frames the ship lives from the level's first frame, up to kCap.
    long survival(Finger finger) {
        start(room_NIVEL, false, GetParam());
        if (finger == Finger::Bot) game->enable_autoplay();
        if (finger != Finger::Bot) game->script().add(3, {plat::ScriptEvent::Down, 360, 1100});
        if (finger == Finger::Wandering) {
            std::mt19937 rng{uint32_t(GetParam())};
            std::uniform_real_distribution<float> x(40, 680), y(700, 1200);
            for (long f = 30; f < kCap; f += 30) game->script().add(f, {plat::ScriptEvent::Move, x(rng), y(rng)});
        }
        game->step();  // start-up; the level's first frame is next
        long frames = 0;
        while (frames < kCap && !w().exists("NIVEL_Completado")) {
            game->step();
            ++frames;
        }
        return frames;
    }
};

TEST_P(AutoplaySurvival, TheBotOutlivesAStillAndAWanderingFinger) {
    const long still = survival(Finger::Still), wandering = survival(Finger::Wandering), bot = survival(Finger::Bot);
    EXPECT_LT(still, kCap / 3);
    EXPECT_LT(wandering, kCap / 3);
    EXPECT_GE(bot, 3 * std::max(still, wandering));
    EXPECT_EQ(bot, kCap) << "three minutes and more on a new ship";
}

INSTANTIATE_TEST_SUITE_P(Seeds, AutoplaySurvival, ::testing::Values(1, 2, 3));

// --- What the bot sees -----------------------------------------------------------------------------

// Whatever the level throws that the ship is hurt by touching (an entity told of its overlaps with
// the ship, other than a coin) is a threat in the bot's view on every frame it is out, and every
// coin not yet pulled in is a coin to it: in a level played through its waves and bosses, the
// rounds pushed on so that every sentry variant comes, the ship kept in play.
TEST_F(GameTest, TheBotSeesEveryHazardTheLevelThrowsForWhatItIs) {
    start(room_NIVEL);
    game->step();
    const eng::KindId ship_kind = eng::kind_id("PLAYER");
    std::set<std::string> hazards, missed;
    long coins = 0;
    for (long f = 0; f < 40000 && hazards.size() < 16; ++f) {
        global.health = 5;
        if (f % 2000 == 1999) global.ronda += 10;
        game->step();
        autoplay::LevelView v;
        if (!autoplay::see(w(), v)) continue;
        for (Entity* e : w().entities()) {
            const std::vector<eng::KindId>& told = e->collides();
            if (std::find(told.begin(), told.end(), ship_kind) == told.end()) continue;
            if (const auto* coin = dynamic_cast<const MONEDAS*>(e)) {
                if (coin->control == 2) continue;
                coins += 1;
                const bool seen = std::any_of(v.coins.begin(), v.coins.end(),
                                              [&](const autoplay::Mark& m) { return m.x == e->x && m.y == e->y; });
                if (!seen) missed.insert(e->kind_name() + " (as a coin)");
                continue;
            }
            if (const auto* body = dynamic_cast<const Fighter*>(e); body && body->vida < 1) continue;  // going down
            if (const auto* c = dynamic_cast<const EnemigoC*>(e); c && c->control >= 4) continue;      // gone off
            const eng::Box b = e->bbox();
            const double cx = (b.left + b.right) / 2, cy = (b.top + b.bottom) / 2;
            const bool seen = std::any_of(v.threats.begin(), v.threats.end(),
                                          [&](const autoplay::Threat& t) { return t.x == cx && t.y == cy; });
            hazards.insert(e->kind_name());
            if (!seen) missed.insert(e->kind_name());
        }
    }
    std::string all;
    for (const std::string& k : hazards) all += k + " ";
    EXPECT_TRUE(missed.empty()) << "unseen: " << *missed.begin() << " (of " << all << ")";
    EXPECT_GE(hazards.size(), 15u) << "the level threw only " << all;
    EXPECT_GT(coins, 0);
}

// --- The same game for the same seed ---------------------------------------------------------------

TEST_F(GameTest, TheBotPlaysTheSameGameForTheSameSeed) {
    auto play = [&](const std::string& sub, uint64_t seed) {
        SessionConfig c;
        c.game = &test_game();
        c.data_dir = (dir / sub).string();
        std::filesystem::create_directories(c.data_dir);
        c.seed = seed;
        c.record_sounds = true;
        Session s(c);
        s.enable_autoplay();
        s.run(4000);  // the reward, the menu, the ship screen and a good while in the level
        nlohmann::json j = dump_state(s.world());
        j["autoplay"] = s.autoplay()->report();
        EXPECT_EQ(s.world().room(), room_NIVEL);
        return j.dump();
    };
    const std::string a = play("a", 5), b = play("b", 5), other = play("c", 6);
    EXPECT_EQ(a, b);
    EXPECT_NE(a, other) << "another seed, another game";
}

// --- The same game drawn or not -----------------------------------------------------------------------

// Drawing changes nothing: the bot plays the same game, frame for frame, in a session that draws
// every frame (as the window does) and in one that draws none (as the headless runner does).
// With coins, it buys upgrades on the ship screen; with every upgrade and ship owned, shields
// and clones, and meets enemies A, B and C and a boss, its shields turning.
TEST_F(GameTest, TheBotPlaysTheSameGameWhetherItsFramesAreDrawnOrNot) {
    struct Row {
        uint64_t seed;
        const char* save;
        long frames;
        std::vector<std::string> meets;  // kinds the run must have seen
    };
    const Row rows[] = {
        {3, "[005]\nglobal.monedas=5000\n", 600, {"SELECT_PLAYER_Select", "MENU_Boton_Play", "PLAYER", "ENEMIGO_A"}},
        {8,
         "[001]\nglobal.player=12\n[005]\nglobal.monedas=20000\n[021]\nglobal.shop_vida=15\n[022]\nglobal.shop_iman=15\n"
         "[023]\nglobal.shop_power=16\n[024]\nglobal.shop_speed=15\n[101]\nglobal.player_desbloqueo=12\n",
         1050, {"PLAYER_CLON", "ENEMIGO_A", "ENEMIGO_B", "ENEMIGO_C_01", "BOSS_A"}},
    };
    constexpr long kEvery = 10;
    // The first line where two states, one field a line, differ.
    auto first_difference = [](const nlohmann::json& a, const nlohmann::json& b) {
        std::istringstream la(a.dump(1)), lb(b.dump(1));
        std::string x, y;
        while (std::getline(la, x) && std::getline(lb, y))
            if (x != y) return "drawn: " + x + "\nnot drawn: " + y;
        return std::string("one state is longer");
    };
    for (const Row& r : rows) {
        std::set<std::string> met;
        auto play = [&](bool drawn) {
            const std::filesystem::path data = dir / (std::to_string(r.seed) + (drawn ? "-drawn" : "-plain"));
            std::filesystem::create_directories(data);
            std::ofstream(data / "data.ini") << r.save;
            SessionConfig c;
            c.game = &test_game();
            c.data_dir = data.string();
            c.seed = r.seed;
            c.pixels = drawn;
            c.record_sounds = true;
            Session s(c);
            s.enable_autoplay();
            std::vector<nlohmann::json> states;
            for (long f = 1; f <= r.frames; ++f) {
                s.step(drawn);
                if (f % kEvery) continue;
                states.push_back(dump_state(s));
                for (const Entity* e : s.world().entities()) met.insert(e->kind_name());
            }
            return states;
        };
        const std::vector<nlohmann::json> drawn = play(true), plain = play(false);
        for (const std::string& kind : r.meets) EXPECT_TRUE(met.count(kind)) << "seed " << r.seed << ": no " << kind;
        ASSERT_EQ(drawn.size(), plain.size());
        for (size_t i = 0; i < drawn.size(); ++i)
            ASSERT_TRUE(plain[i] == drawn[i]) << "seed " << r.seed << ", frame " << (i + 1) * kEvery << "\n"
                                              << first_difference(drawn[i], plain[i]);
    }
}

// --- What the bot buys ---------------------------------------------------------------------------------

// At equal levels the bot buys the health upgrade first, then shot power, shot speed and the
// magnet; before a run it buys two shields, then a clone. Played from start-up with coins in the
// save, the purchases read off the game state as they happen.
TEST_F(GameTest, TheBotBuysUpgradesAndConsumablesInItsOrder) {
    struct Row {
        const char* save;
        std::vector<std::pair<const char*, double GameState::*>> watched;
        std::vector<std::string> first_bought;
    };
    const std::string owned =
        "[001]\nglobal.player=12\n[021]\nglobal.shop_vida=15\n[022]\nglobal.shop_iman=15\n[023]\nglobal.shop_power=16\n"
        "[024]\nglobal.shop_speed=15\n[101]\nglobal.player_desbloqueo=12\n";
    const std::string consumables_save = "[005]\nglobal.monedas=2000\n" + owned;
    const Row rows[] = {
        {"[005]\nglobal.monedas=1000\n",
         {{"health", &GameState::shop_vida}, {"power", &GameState::shop_power}, {"speed", &GameState::shop_speed},
          {"magnet", &GameState::shop_iman}},
         {"health", "power", "speed", "magnet"}},
        {consumables_save.c_str(),
         {{"shield", &GameState::CONSUMIBLES_ESCUDO}, {"clone", &GameState::CONSUMIBLES_CLON}},
         {"shield", "shield", "clone"}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.first_bought.front());
        write_save(r.save);
        start("", false, 4);
        game->enable_autoplay();
        std::vector<double> before;
        for (const auto& [name, field] : r.watched) before.push_back(global.*field);
        std::vector<std::string> bought;
        for (long f = 0; f < 6000 && bought.size() < r.first_bought.size() && w().room() != room_NIVEL; ++f) {
            game->step();
            for (size_t i = 0; i < r.watched.size(); ++i) {
                const double now = global.*r.watched[i].second;
                if (now > before[i]) bought.push_back(r.watched[i].first);
                before[i] = now;
            }
        }
        EXPECT_EQ(bought, r.first_bought);
    }
}

// --- From start-up to a second run, taps only ---------------------------------------------------------

TEST_F(GameTest, TheBotShopsAndStartsASecondRunFromStartUpWithNoScript) {
    start("", false, 4);
    game->enable_autoplay();
    long held = 0;       // frames in a row the finger has been down
    int levels = 0, presses_in_level = 0;
    bool bought_before_first_run = false;
    std::string room;
    int clicks_at_level_start = 0;
    for (long f = 0; f < 20000 && levels < 2; ++f) {
        const bool ship_before = w().exists("PLAYER");
        game->step();
        const auto& in = w().input();
        if (w().room() != room) {
            room = w().room();
            if (room == room_NIVEL) {
                ++levels;
                if (levels == 1) bought_before_first_run = global.shop_vida + global.shop_power > 1;
                clicks_at_level_start = sounds_named("snd_click");
            }
        }
        held = in.finger_held() ? held + 1 : 0;
        if (room == room_NIVEL && ship_before && w().exists("PLAYER")) {
            ASSERT_FALSE(in.finger_released()) << "frame " << w().frame_number() << ": never lifted during play";
            for (auto k : {plat::Key::M, plat::Key::H, plat::Key::Backspace, plat::Key::Space, plat::Key::F1})
                ASSERT_FALSE(in.key_pressed(k)) << "no keys during play";
            presses_in_level += in.finger_pressed();
            ASSERT_EQ(sounds_named("snd_click"), clicks_at_level_start) << "nothing in the level is pressed";
        } else if (room != room_NIVEL) {
            ASSERT_LE(held, 1) << "frame " << w().frame_number() << " in " << room << ": a tap lifts the next frame";
        }
        // The first run is cut short once it is well under way.
        const auto& runs = game->autoplay()->runs();
        if (levels == 1 && !runs.empty() && w().exists("PLAYER") && w().frame_number() - runs[0].start_frame > 600)
            global.health = 0;
    }
    ASSERT_EQ(levels, 2) << "the bot went on to a second run";
    EXPECT_TRUE(bought_before_first_run) << "the first reward bought an upgrade";
    EXPECT_EQ(presses_in_level, 1) << "one press holds the finger through the whole first run";
    game->step();  // the bot's first look at the second run
    const auto& runs = game->autoplay()->runs();
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_TRUE(runs[0].ended);
    EXPECT_GT(runs[0].frames(), 600);
    EXPECT_FALSE(runs[1].ended);
}

// --- What took the last health ------------------------------------------------------------------------

TEST_F(EnemyTest, TheShipRemembersWhatTookItsLastHealthAndTheTableShowsIt) {
    ready();
    hold_rotation();
    quiet_director(w());
    w().destroy_all("ENEMIGO_A");
    game->step();
    struct Hit {
        const char* kind;
        double shields;
        const char* remembered;
    };
    const Hit hits[] = {
        {"NIVEL_Disparo", 0, "NIVEL_Disparo"},
        {"ENEMIGO_A", 1, "NIVEL_Disparo"},  // a shield takes it: no health lost, nothing new remembered
        {"BOSS_A_Disparo", 0, "BOSS_A_Disparo"},
    };
    for (const Hit& h : hits) {
        global.CONSUMIBLES_ESCUDO = h.shields;
        w().create_kind(h.kind, ship->x, ship->y, -5000);
        game->step();
        EXPECT_EQ(ship->last_hit_by, h.remembered) << h.kind;
    }
    global.health = 1;
    w().create_kind("ENEMIGO_A", ship->x, ship->y, -5000);
    run(2);
    auto* end = first<NIVEL_Completado>("NIVEL_Completado");
    ASSERT_TRUE(end);
    EXPECT_EQ(end->last_hit_by, "ENEMIGO_A");
    bool dumped = false;
    const nlohmann::json state = dump_state(w());
    for (auto& e : state["entities"])
        if (e["kind"] == "NIVEL_Completado") dumped = e["vars"]["last_hit_by"] == "ENEMIGO_A";
    EXPECT_TRUE(dumped);
}
