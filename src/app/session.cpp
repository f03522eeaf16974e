#include "app/session.h"

#include <cstdlib>

#include "core/game.h"
#include "core/save.h"

std::string default_asset_dir() {
    const char* env = std::getenv("ZENTRIX_ASSETS");
    return env && *env ? env : ZENTRIX_ASSET_DIR;
}

Session::Session(const SessionConfig& c) : clock_(c.clock) {
    if (c.pixels) renderer_ = make_headless_renderer();
    assets_.load(c.asset_dir, renderer_.get(), &audio_);
    eng::Services services;
    services.renderer = renderer_.get();
    services.audio = &audio_;
    services.clock = &clock_;
    services.system = &system_;
    world_ = std::make_unique<World>(assets_, services, c.seed);
    world_->audio().record(c.record_sounds);
    reset_game_state();
    set_save_path(c.data_dir + "/data.ini");
    set_first_room(c.first_room.empty() ? room_RECOMPENSA_DIARIA : c.first_room);
    register_rooms(*world_);
    if (!c.first_room.empty() && !world_->has_room(c.first_room))
        throw eng::AssetError(unknown_room_message(*world_, c.first_room));
    world_->start(room_CARGANDO);
}

Session::~Session() = default;

void Session::step(bool render) {
    plat::InputFrame in;
    script_.poll(frame() + 1, in);
    if (autoplay_) autoplay_->poll(frame() + 1, in);
    world_->set_input(in);
    system_.set_frame(frame() + 1);
    world_->frame(render && renderer_);
}

void Session::run(long frames) {
    for (long i = 0; i < frames && !world_->ended(); ++i) step();
}

bool Session::save_screenshot(const std::string& path) {
    return renderer_ && renderer_->save_png(path);
}

namespace {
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
    j["room"] = w.room();
    json g = json::object();
    for (const auto& f : game_fields()) g[f.name] = global.*(f.field);
    j["global"] = g;
    j["camera"] = {{"x", w.camera.x}, {"y", w.camera.y}, {"w", w.camera.w}, {"h", w.camera.h}};
    json list = json::array();
    for (Entity* e : w.entities()) {
        json vars = json::object();
        JsonVars jv(vars);
        e->vars(jv);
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
    json opened = json::array();
    if (const auto* system = dynamic_cast<const plat::NullSystem*>(w.services().system))
        for (const auto& o : system->opened) opened.push_back({{"frame", o.frame}, {"url", o.url}});
    j["opened_urls"] = opened;
    return j;
}
