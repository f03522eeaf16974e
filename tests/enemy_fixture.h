// A running level for enemy tests: the ship at its post, bullets placed by hand, entities
// looked up by id, and what a draw handler puts on screen.
#pragma once
#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

#include "draw_log.h"
#include "engine/assets.h"
#include "game_fixture.h"
#include "level/player.h"
#include "level/player_fire.h"

class EnemyTest : public GameTest {
protected:
    // The level running, with the ship at rest at its post (x 450, about 450 px above the
    // bottom) and firing straight up; the opening A wave's first enemy is not out yet.
    PLAYER* ready(bool pixels = false) {
        start_level(pixels);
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
    DrawLog drawn(const std::function<void()>& f) { return draw_log_of(w(), f); }
    int texture(const char* sprite) { return w().assets().sprite(sprite).texture; }

    PLAYER* ship = nullptr;
};
