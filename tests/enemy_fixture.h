// A running level for enemy tests: the ship at its post, bullets placed where they will meet
// an enemy, entities looked up by id, and draw calls recorded.
#pragma once
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

#include "draw_log.h"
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
    // What `f` draws, with the camera at the origin.
    DrawLog drawn(const std::function<void()>& f) {
        DrawLog log;
        eng::Draw& d = w().draw();
        d.set_renderer(&log);
        d.set_camera(0, 0);
        d.set_enabled(true);
        f();
        d.set_enabled(false);
        d.set_renderer(w().services().renderer);
        return log;
    }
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
