#include <mutex>

#include "ads/ads_manager.h"
#include "core/frame_services.h"
#include "core/notices.h"
#include "core/save.h"
#include "core/settings.h"
#include "engine/message.h"
#include "game/cargando.h"
#include "game/game.h"
#include "level/nivel.h"
#include "screens/consumibles/consumibles.h"
#include "screens/menu/menu.h"
#include "screens/recompensa/recompensa_diaria.h"
#include "screens/select/select_boss.h"
#include "screens/select/select_enemigos.h"
#include "screens/select/select_player.h"

void set_first_room(Game& g, std::string room) { g.first_room = std::move(room); }
const std::string& first_room(const Game& g) { return g.first_room; }

std::string first_room_problem(const World& w, const std::string& name) {
    if (w.has_room(name) && name != room_CARGANDO) return "";
    // The refusal lists every screen but the start-up one. The comma goes in front of each name
    // except the first, so none is left at the end.
    std::string list;
    for (const std::string& r : w.room_names())
        if (r != room_CARGANDO) list += (list.empty() ? "" : ", ") + r;
    const std::string what = name == room_CARGANDO ? " only runs at start-up" : " is no screen";
    return "--room " + eng::quoted(name) + what + " (screens: " + list + ")";
}

void register_rooms(World& w) {
    // The kinds and the level's enemy makers are the same for every game: set once, before the
    // first game plays, and only read from then on, so games on threads beside each other never
    // write them while another reads.
    static std::once_flag kinds_registered;
    std::call_once(kinds_registered, register_kinds);
    // The advertising trigger: a finger held on a menu screen or on the end-of-run table.
    set_finger_held_rule(game(w), [](World& world) {
        if (ads_trigger_screen(world)) script_ads(world);
    });
    w.on_frame_end([&w] {
        note_first_flight(game(w), w);
        save_frame_end(game(w));
    });
    w.on_draw_over([&w] { script_DRAW_NOTICES(w); });
    w.add_room({room_CARGANDO, eng::kScreenW, eng::kScreenH,
                [](World& world) { world.create<cargando>(0, 0, 0); }});
    w.add_room({room_RECOMPENSA_DIARIA, eng::kScreenW, eng::kScreenH,
                [](World& world) { world.create<RECOMPENSA_DIARIA>(0, 0, 0); }});
    w.add_room({room_MENU, eng::kScreenW, eng::kScreenH, make_menu_room});
    // The level is wider than the camera so that the camera can follow the ship sideways.
    w.add_room({room_NIVEL, 900, eng::kScreenH, [](World& world) { world.create<NIVEL>(0, 0, 0); }});
    w.add_room({room_SELECT_PLAYER, eng::kScreenW, eng::kScreenH, enter_SELECT_PLAYER});
    w.add_room({room_SELECT_ENEMIGOS, eng::kScreenW, eng::kScreenH, enter_SELECT_ENEMIGOS});
    w.add_room({room_SELECT_BOSS, eng::kScreenW, eng::kScreenH, enter_SELECT_BOSS});
    w.add_room({room_SELECT_CONSUMIBLES, eng::kScreenW, eng::kScreenH, enter_SELECT_CONSUMIBLES});
}
