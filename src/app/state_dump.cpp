/*
 * Gathers one JSON object from the world, the state of its game and the services it runs on.
 * Entities hand over their own variables through a visitor that writes them straight into the
 * object being built. What depends on a particular backend is found by casting the service to its
 * concrete type, so one function serves every machine.
 */
#include "app/state_dump.h"

#include <string>

#include "core/game.h"
#include "core/notices.h"
#include "platform/ads_sim.h"
#include "platform/headless/headless.h"

using eng::Entity;
using eng::World;

namespace {
// Holds a reference, so the JSON object must outlive it; a name given twice keeps the last value.
struct JsonVars : eng::Vars {
    nlohmann::json& out;
    explicit JsonVars(nlohmann::json& o) : out(o) {}
    void num(const char* name, double v) override { out[name] = v; }
    void text(const char* name, const std::string& v) override { out[name] = v; }
};
}  // namespace

nlohmann::json dump_state(World& w) {
    using nlohmann::json;
    json j;
    j["frame"] = w.frame_number();
    // Runner::dump() replaces "frame" with its own count, which runs on through a pause; this key
    // keeps the world's number.
    j["game_frame"] = w.frame_number();
    j["room"] = w.room();
    json g = json::object();
    for (const auto& f : game_fields()) g[f.name] = f.field(game(w).state);
    j["global"] = g;
    j["camera"] = {{"x", w.camera.x}, {"y", w.camera.y}, {"w", w.camera.w}, {"h", w.camera.h}};
    // Made an array at once: a default json is null, and a world with no entities must give [].
    json list = json::array();
    for (Entity* e : w.entities()) {
        json vars = json::object();
        JsonVars jv(vars);
        e->vars(jv);
        // Here "frame" is the sprite's image index, not a time, and "sprite" is empty when the
        // entity has none.
        json entity = {{"kind", e->kind_name()},
                       {"x", e->x},
                       {"y", e->y},
                       {"depth", e->depth},
                       {"speed", e->speed()},
                       {"direction", e->direction()},
                       {"hspeed", e->hspeed()},
                       {"vspeed", e->vspeed()},
                       {"sprite", e->sprite_index ? e->sprite_index->name : std::string()},
                       {"frame", e->image_index},
                       {"vars", vars}};
        // An entity on no path lacks these three keys altogether.
        if (const eng::Path* p = e->path()) {
            entity["path"] = p->name;
            entity["path_position"] = e->path_position;
            entity["path_speed"] = e->path_speed;
        }
        list.push_back(std::move(entity));
    }
    j["entities"] = list;
    json sounds = json::array();
    for (const auto& s : w.audio().started())
        sounds.push_back({{"frame", s.frame}, {"name", s.name}, {"priority", s.priority}, {"loop", s.loop}});
    j["sounds"] = sounds;
    json opened = json::array(), vibrations = json::array();
    // With any other system the cast gives null and both lists stay empty, but their keys are
    // still written.
    if (const auto* system = dynamic_cast<const plat::NullSystem*>(w.services().system)) {
        for (const auto& o : system->opened) opened.push_back({{"frame", o.frame}, {"url", o.url}});
        for (const auto& v : system->vibrations) vibrations.push_back({{"frame", v.frame}, {"ms", v.ms}});
    }
    j["opened_urls"] = opened;
    j["vibrations"] = vibrations;
    // What the screen tells the player over the game (drawing only).
    j["notices"] = {{"first_hint", first_hint_showing(w)}, {"cannot_save", cannot_save_showing(game(w))}};
    if (const auto* ads = dynamic_cast<const plat::AdsSim*>(w.services().ads)) j["ads"] = ads->dump();
    return j;
}

