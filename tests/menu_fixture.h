// The main menu running headless, with taps on its controls where they stand.
#pragma once
#include <functional>
#include <vector>

#include "draw_log.h"
#include "engine/assets.h"
#include "game_fixture.h"

class MenuTest : public GameTest {
protected:
    // Start-up and its one frame: the menu's entities are made but have not run a frame yet.
    void enter_menu(bool pixels = false) {
        start(room_MENU, pixels);
        game->step();
        ASSERT_EQ(w().room(), room_MENU);
    }
    bool render = false;  // whether the helpers below draw their frames
    // The menu after its first frame.
    void menu(bool pixels = false) {
        enter_menu(pixels);
        game->step();
    }
    Entity* the(const char* kind) {
        Entity* e = w().first(kind);
        EXPECT_TRUE(e) << "no " << kind;
        return e;
    }
    // The camera of the menu screens stands at the origin: room points are screen points.
    void press(double x, double y) {
        game->touch_down(float(x), float(y));
        game->step(render);
    }
    void press(const Entity* e) { press(e->x, e->y); }
    void slide(double x, double y) {
        game->touch_move(float(x), float(y));
        game->step(render);
    }
    void lift() {
        game->touch_up();
        game->step(render);
    }
    void tap(double x, double y) {
        press(x, y);
        lift();
    }
    void tap(const Entity* e) { tap(e->x, e->y); }
    // Everything the frames that `f` runs draw (in a game started with pixels, which gives
    // sprites and fonts their ids).
    DrawLog record(const std::function<void()>& f) {
        render = true;
        DrawLog log = drawn(w(), f);
        render = false;
        return log;
    }
    // One frame, drawn.
    DrawLog next_frame_drawn() {
        return record([&] { game->step(true); });
    }
    // The sprites drawn from one texture, in drawing order.
    static std::vector<DrawLog::Quad> sprites_of(const DrawLog& log, int texture) {
        std::vector<DrawLog::Quad> out;
        for (const DrawLog::Quad& q : log.quads)
            if (q.texture == texture) out.push_back(q);
        return out;
    }
    int texture(const char* sprite) { return w().assets().sprite(sprite).texture; }
    int font(const char* name) { return w().assets().font(name).id; }
    // A screen that holds nothing, standing in for one that another part of the game makes.
    void add_empty_room(const char* name) {
        w().add_room({name, eng::kScreenW, eng::kScreenH, [](World&) {}});
    }
};
