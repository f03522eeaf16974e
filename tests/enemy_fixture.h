// A running level for enemy tests: the ship at its post, bullets placed by hand, entities
// looked up by id and by when they were made, draws recorded.
#pragma once
#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

#include "one_game.h"
#include "draw_log.h"
#include "enemies/enemigo_a/enemigo_a.h"
#include "engine/assets.h"
#include "game_fixture.h"
#include "level/player.h"
#include "level/player_fire.h"

class EnemyTest : public GameTest {
protected:
    // The level running, with the ship at rest at its post (x 450, about 450 px above the
    // bottom) and firing straight up; the opening A wave's first enemy is not out yet.
    PLAYER* ready(bool pixels = false, uint64_t seed = 1) {
        start_level(pixels, seed);
        ship = first<PLAYER>("PLAYER");
        for (int i = 0; i < 200 && ship->control == 0; ++i) game->step();
        EXPECT_EQ(ship->control, 1);
        return ship;
    }
    // Keeps the opening A wave's generator from finishing (or releasing more), so that the
    // level starts no wave of its own while a test runs a while.
    void hold_rotation() {
        auto* a = first<ENEMIGO_A_GENERADOR>("ENEMIGO_A_GENERADOR");
        ASSERT_TRUE(a) << "the opening A wave is over";
        a->set_timer(ENEMIGO_A_GENERADOR::kRelease, 3600);
    }
    // A bullet that will be at (x, y) after this frame's motion; returns its id.
    long bullet_at(double x, double y) { return w().create<PLAYER_DISPARO>(x, y + 40, -1000)->id(); }
    // Entities are freed at the end of the frame that removes them: look them up by id.
    bool alive(long id) { return w().find(id) != nullptr; }
    void remove(long id) {
        if (Entity* e = w().find(id)) e->destroy();
    }
    long newest_id() {
        long id = 0;
        for (Entity* e : w().entities()) id = std::max(id, e->id());
        return id;
    }
    // Entities of a kind made after `since`, optionally within `r` px of (x, y) on each axis.
    std::vector<Entity*> made_since(long since, const char* kind, double x = 0, double y = 0, double r = -1) {
        std::vector<Entity*> out;
        w().each(kind, [&](Entity& e) {
            if (e.id() > since && (r < 0 || (std::fabs(e.x - x) <= r && std::fabs(e.y - y) <= r)))
                out.push_back(&e);
        });
        return out;
    }
    // The ram, for any enemy that `make` puts on the ship: the touch costs a shield, or a
    // health when there is none; the enemy's vida drops to 0 and it dies in its own next
    // update with its popup (`popup`, at where it was), which pays `points`.
    void expect_ram_pays(const std::function<Fighter*()>& make, const char* popup, double points) {
        struct Row {
            double shields;
            double shields_after, health_lost;
        };
        const Row rows[] = {{2, 1, 0}, {0, 0, 1}};
        for (const Row& r : rows) {
            global.CONSUMIBLES_ESCUDO = r.shields;
            const double health0 = global.health, score0 = global.score;
            Fighter* e = make();
            const long id = e->id();
            long mark = newest_id();
            game->step();
            EXPECT_EQ(global.CONSUMIBLES_ESCUDO, r.shields_after);
            EXPECT_EQ(global.health, health0 - r.health_lost);
            EXPECT_LE(e->vida, 0);
            EXPECT_TRUE(alive(id)) << "it dies in its own next update";
            EXPECT_EQ(made_since(mark, "EXPLOSION_Efecto_Shake").size(), 1u);
            EXPECT_EQ(made_since(mark, popup).size(), 0u);
            mark = newest_id();
            const double ex = e->x, ey = e->y;
            game->step();
            EXPECT_FALSE(alive(id));
            auto popups = made_since(mark, popup);
            ASSERT_EQ(popups.size(), 1u) << "a ram pays like any kill";
            EXPECT_EQ(popups[0]->x, ex);
            EXPECT_EQ(popups[0]->y, ey);
            EXPECT_EQ(global.score, score0 + points);
            EXPECT_EQ(global.CONSUMIBLES_ESCUDO, r.shields_after) << "one ram, one loss";
            EXPECT_EQ(global.health, health0 - r.health_lost);
        }
    }
    // What `f` draws, with the camera at the origin.
    DrawLog drawn(const std::function<void()>& f) { return ::drawn(w(), f); }
    DrawLog drawn_turn(Entity* e) { return ::drawn_turn(w(), *e); }
    int texture(const char* sprite) { return w().assets().sprite(sprite).texture; }
    // The hit flash: the `n` quads after the first `first + n` are flat white copies of the
    // layers drawn from `first` on, same sprites, frames, angles and places.
    static void expect_white_copies(const DrawLog& log, size_t first, size_t n) {
        ASSERT_EQ(log.quads.size(), first + 2 * n);
        for (size_t i = first + n; i < first + 2 * n; ++i) {
            const auto& q = log.quads[i];
            const auto& layer = log.quads[i - n];
            EXPECT_TRUE(q.white) << "quad " << i;
            EXPECT_FALSE(layer.white) << "quad " << i - n;
            EXPECT_EQ(q.texture, layer.texture) << "quad " << i;
            EXPECT_EQ(q.frame, layer.frame) << "quad " << i;
            EXPECT_EQ(q.angle, layer.angle) << "quad " << i;
            EXPECT_EQ(q.x, layer.x) << "quad " << i;
            EXPECT_EQ(q.y, layer.y) << "quad " << i;
        }
    }

    PLAYER* ship = nullptr;
};
