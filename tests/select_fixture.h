// The selection screens in a headless game: open a screen, tap a tile, read the sounds of a
// frame, and a save file in a form of its own, so that any rewrite of it shows.
#pragma once
#include <string>
#include <vector>

#include "game_fixture.h"
#include "screens/select/selection.h"

class SelectTest : public GameTest {
protected:
    // A save that the game never writes itself (one section, no other entries): a tap that
    // must save nothing leaves it byte for byte.
    static std::string foreign_save(double coins) {
        return "[005]\nglobal.monedas=" + whole(coins) + "\n";
    }
    // Starts up and enters the screen; its entities exist, none has run a frame yet.
    void open(const std::string& room) {
        start(room);
        game->step();
        ASSERT_EQ(w().room(), room);
    }
    // A finger put down on the entity and lifted there a frame later; runs both frames.
    void tap(const Entity& e) { tap_at(e.x, e.y); }
    void tap_at(double x, double y) {
        game->touch_down(float(x), float(y));
        game->step();
        game->touch_up();
        game->step();
    }
    // The names of the sounds started since the index `from` of the sound record.
    std::vector<std::string> sounds_since(size_t from) {
        std::vector<std::string> names;
        const auto& all = w().audio().started();
        for (size_t i = from; i < all.size(); ++i) names.push_back(all[i].name);
        return names;
    }
    size_t sounds_so_far() { return w().audio().started().size(); }
    bool saved(const std::string& key, double value) {
        return read_save().find("global." + key + "=" + whole(value) + "\n") != std::string::npos;
    }
};

// What a test expects a tile to look like.
struct Look {
    const char* halo;  // "green", "yellow", "red" or "none"
    bool full_colour;
    bool label;
    bool accent;
    bool lock;
};
inline std::string halo_name(const TileLook& l) {
    if (!l.halo) return "none";
    if (l.halo_color == kSelectedGreen) return "green";
    if (l.halo_color == kOwnedYellow) return "yellow";
    if (l.halo_color == kNotOwnedRed) return "red";
    return "other";
}
inline void expect_look(const TileLook& got, const Look& want, const std::string& what) {
    EXPECT_EQ(halo_name(got), want.halo) << what;
    EXPECT_EQ(got.full_colour, want.full_colour) << what;
    EXPECT_EQ(got.label, want.label) << what;
    if (want.label) {
        EXPECT_EQ(got.label_accent, want.accent) << what;
    }
    EXPECT_EQ(got.lock, want.lock) << what;
}

// A rectangle a screen element covers, for the layout checks.
struct Area {
    std::string what;
    double left, top, right, bottom;
    int owner = -1;  // parts of one tile (its halo and its label) may overlap each other
};
// Every pair of areas apart by at least gap, every area inside the screen above the banner
// strip (y 1160).
inline void expect_apart_and_on_screen(const std::vector<Area>& areas, double gap) {
    for (const Area& a : areas) {
        EXPECT_GE(a.left, 0) << a.what;
        EXPECT_GE(a.top, 0) << a.what;
        EXPECT_LE(a.right, 720) << a.what;
        EXPECT_LE(a.bottom, 1160) << a.what;
    }
    for (size_t i = 0; i < areas.size(); ++i)
        for (size_t j = i + 1; j < areas.size(); ++j) {
            const Area &a = areas[i], &b = areas[j];
            if (a.owner >= 0 && a.owner == b.owner) continue;
            const bool apart = a.right + gap <= b.left || b.right + gap <= a.left ||
                               a.bottom + gap <= b.top || b.bottom + gap <= a.top;
            EXPECT_TRUE(apart) << a.what << " and " << b.what;
        }
}
// The HUD (top-left: icons and counts of up to six digits, down to the shield icon's lower
// edge) and the two title lines.
inline std::vector<Area> hud_and_titles(double title_w, double subtitle_w) {
    return {{"HUD", 0, 0, 130, 141},
            {"title", 360 - title_w / 2, 132, 360 + title_w / 2, 168, 1000},
            {"subtitle", 360 - subtitle_w / 2, 169, 360 + subtitle_w / 2, 192, 1000}};
}
// The Back button's circle and its "BACK" label 45 px above.
inline Area back_button_area() { return {"Back", kBackX - 60, kBackY - 57, kBackX + 60, kBackY + 60}; }
