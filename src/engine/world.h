// The current screen and its entities, the frame loop, and the services entities use.
#pragma once
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "engine/assets.h"
#include "engine/audio.h"
#include "engine/broad_phase.h"
#include "engine/draw.h"
#include "engine/entity.h"
#include "engine/input.h"
#include "engine/particles.h"
#include "engine/random.h"

namespace plat { class Ads; }

namespace eng {

constexpr int kTickRate = 60;
constexpr int kScreenW = 720;
constexpr int kScreenH = 1280;

// Seconds to frames at the tick rate.
inline int frames(double seconds) { return int(seconds * kTickRate + 0.5); }

struct Room {
    std::string name;
    int width = kScreenW, height = kScreenH;
    std::function<void(class World&)> enter;  // creates the screen's own entities
};

struct Background {
    const Sprite* image = nullptr;
    bool visible = false;
    double x = 0, y = 0;  // offsets
    double hspeed = 0, vspeed = 0;
};

struct Camera {
    double x = 0, y = 0, w = kScreenW, h = kScreenH;
};

struct Services {
    plat::Renderer* renderer = nullptr;
    plat::AudioDevice* audio = nullptr;
    plat::Clock* clock = nullptr;
    plat::System* system = nullptr;
    plat::Ads* ads = nullptr;
};

// What the game built on this runtime keeps of one game. The world only carries it, so that
// the game's code reaches its own game through the world it runs in; the runtime never looks in.
class GameBase {
public:
    virtual ~GameBase() = default;
};

class World {
public:
    friend class Entity;
    World(const Assets& assets, Services services, uint64_t seed = 1);
    ~World();

    const Assets& assets() const { return assets_; }
    // Drawing changes nothing of the game, so the world a draw handler sees (a const one)
    // draws too.
    Draw& draw() const { return draw_; }
    Audio& audio() { return audio_; }
    Input& input() { return input_; }
    const Input& input() const { return input_; }
    Random& rng() { return rng_; }
    const Services& services() const { return services_; }
    long frame_number() const { return frame_; }

    // The game this world plays (not owned; it must outlive the world's frames).
    void set_game(GameBase* g) { game_ = g; }
    GameBase* game() const { return game_; }

    // Screens.
    void add_room(Room r);
    bool has_room(const std::string& name) const { return rooms_.count(name) != 0; }
    // Every screen's name, sorted.
    std::vector<std::string> room_names() const;
    void start(const std::string& room);          // enters at once (before the first frame)
    void goto_room(const std::string& room);      // at the end of this frame
    void restart_room();                          // at the end of this frame
    void end_game() { ended_ = true; }
    bool ended() const { return ended_; }
    const std::string& room() const { return room_; }
    int room_width() const { return room_w_; }
    int room_height() const { return room_h_; }

    Camera camera;
    std::array<Background, 2> background;

    // Entities.
    // Makes an entity of T's kind (T registered as exactly one kind).
    template <class T, class... Args>
    T* create(double x, double y, int depth, Args&&... args) {
        return make<T>(kind_of<T>(), x, y, depth, std::forward<Args>(args)...);
    }
    // Makes an entity of the kind registered as T with this parameter (one of several kinds
    // that share T): a tile of the ship screen made with ship 7.
    template <class T>
    T* create_variant(int param, double x, double y, int depth) {
        return make<T>(kind_of_type(kind_type_of<T>(), param), x, y, depth);
    }
    // Makes an entity of one of the kinds T is registered as; what the factories call.
    template <class T, class... Args>
    T* make(KindId kind, double x, double y, int depth, Args&&... args) {
        const KindInfo* k = kind_info(kind);
        if (!k || k->type != kind_type_of<T>()) return nullptr;  // reported where the id was asked for
        auto e = std::make_unique<T>(std::forward<Args>(args)...);
        T* raw = e.get();
        adopt(std::move(e), kind, x, y, depth);
        raw->create();
        return raw;
    }
    // Makes an entity of a registered kind by its id or its name (the name: only where a name
    // comes from outside, or from a subsystem that cannot name the type); nullptr (after the
    // unknown-kind report) for a name that no kind has or a kind registered without a factory.
    Entity* create_kind(KindId kind, double x, double y, int depth);
    Entity* create_kind(std::string_view kind, double x, double y, int depth);

    // Lookups by type: the entities of the kinds registered as T, as T, so the answer is a T by
    // construction. For a type registered as several kinds, the forms with a parameter name one
    // of them and the others visit them all.
    template <class T>
    T* first() const {
        return static_cast<T*>(first_of(kinds_of_type(kind_type_of<T>())));
    }
    template <class T>
    T* first(int param) const {
        return static_cast<T*>(first_of(one_kind(kind_of_type(kind_type_of<T>(), param))));
    }
    template <class T>
    bool exists() const {
        return first<T>() != nullptr;
    }
    template <class T>
    int count() const {
        return count_of(kinds_of_type(kind_type_of<T>()));
    }
    template <class T>
    T* nearest(double x, double y) const {
        return static_cast<T*>(nearest_of(kinds_of_type(kind_type_of<T>()), x, y));
    }
    // Calls f(T&) for each live entity of T's kinds, in creation order.
    template <class T, class F>
    void each(F&& f) const {
        each_of(kinds_of_type(kind_type_of<T>()), [&](Entity& e) { f(static_cast<T&>(e)); });
    }
    template <class T>
    void destroy_all() {
        each<T>([](T& e) { e.destroy(); });
    }
    // Calls f for each live entity of the kinds that state all of the traits, kind by kind in
    // the order they were registered, each kind's in creation order.
    void each_with_traits(unsigned traits, const std::function<void(Entity&)>& f) const;

    // Lookups by name: for tests and tools, and where a subsystem cannot name the type.
    bool exists(std::string_view kind) const { return first(kind) != nullptr; }
    int count(std::string_view kind) const;
    Entity* first(std::string_view kind) const;
    Entity* find(long id) const;
    Entity* nearest(std::string_view kind, double x, double y) const;
    // Calls f for each live entity of the kind, in creation order.
    void each(std::string_view kind, const std::function<void(Entity&)>& f) const;
    void destroy_all(std::string_view kind);
    // Every live entity in creation order (for dumps).
    std::vector<Entity*> entities() const;
    size_t entity_count() const;

    // Particles: one system per depth, drawn among the entities by depth.
    PartSystem& particles(int depth);
    size_t particle_count() const;
    // Particles are only ever seen, never read by the game, and draw on their own generator: a
    // world that will make no pixels at all (a record played to be proven) may leave them out,
    // and plays the same game. On by default.
    void set_particles_made(bool on);

    // One frame: timers, updates, motion and paths, collisions, particles, the draw pass; then
    // removals and any screen change. The draw pass walks the visible entities in drawing
    // order (higher depth first) and calls each one's animate(), and in a frame that makes
    // pixels (render true, or a screenshot asked for) its draw() right after; without pixels
    // no draw handler runs.
    void set_input(const plat::InputFrame& f) { input_.begin_frame(f); }
    void frame(bool render);
    // Runs at the very end of every frame, after any screen change (the game writes its save
    // there, once for everything the frame changed).
    void on_frame_end(std::function<void()> f) { frame_end_ = std::move(f); }
    // Draws over every entity in frames that make pixels, just before the frame is finished:
    // notices to the player that belong to no screen. It must only draw.
    void on_draw_over(std::function<void()> f) { draw_over_ = std::move(f); }

    // Room coordinates of the finger.
    double finger_x() const { return input_.screen_x() + camera.x; }
    double finger_y() const { return input_.screen_y() + camera.y; }

    // A screenshot of this frame, saved after it is drawn.
    void request_screenshot(const std::string& path) { screenshot_requests_.push_back(path); }
    bool screenshot_pending() const { return !screenshot_requests_.empty(); }

private:
    void adopt(std::unique_ptr<Entity> e, KindId kind, double x, double y, int depth);
    template <class T>
    static KindId kind_of() {
        return only_kind_of_type(kind_type_of<T>(), "a kind made by its type");
    }
    // The one kind k as a list of kinds (none when k is -1).
    const std::vector<KindId>& one_kind(KindId k) const;
    Entity* first_of(const std::vector<KindId>& kinds) const;
    int count_of(const std::vector<KindId>& kinds) const;
    Entity* nearest_of(const std::vector<KindId>& kinds, double x, double y) const;
    void each_of(const std::vector<KindId>& kinds, const std::function<void(Entity&)>& f) const;
    void each_in(KindId k, const std::function<void(Entity&)>& f) const;
    void enter_room(const std::string& name);
    void purge();
    void draw_all();
    void collisions();
    // The grid of kind k's boxes for this collision pass, built the first time it is asked for.
    BoxGrid& kind_grid(KindId k, const std::vector<Entity*>& list);
    std::vector<Entity*>& kind_list(KindId k);
    const std::vector<Entity*>* kind_list_if(KindId k) const;

    const Assets& assets_;
    Services services_;
    mutable Draw draw_;  // the pen: what a frame draws with, its colour, font and alignment
    Audio audio_;
    Input input_;
    Random rng_;
    long frame_ = 0;
    long next_id_ = 100000;

    std::unordered_map<std::string, Room> rooms_;
    std::string room_;
    int room_w_ = kScreenW, room_h_ = kScreenH;
    std::string pending_room_;
    bool pending_restart_ = false;
    bool ended_ = false;

    std::vector<std::unique_ptr<Entity>> entities_;
    // A deque, so that a kind list stays where it is when a handler makes the first entity
    // of a new kind while another list is being walked.
    std::deque<std::vector<Entity*>> by_kind_;
    mutable std::vector<std::vector<KindId>> single_kinds_;  // kind k as a list of one, for one_kind
    bool dirty_ = false;
    std::map<int, PartSystem> particles_;
    bool particles_made_ = true;
    std::vector<std::string> screenshot_requests_;
    std::vector<Entity*> draw_order_;
    // A kind with fewer entities than this is walked whole by each collider.
    static constexpr size_t kGridFrom = 24;
    struct KindGrid {
        BoxGrid grid;
        long pass = -1;  // the collision pass it was built for
    };
    std::vector<KindGrid> grids_;
    long collision_pass_ = 0;
    std::vector<Box> grid_boxes_;
    std::vector<uint8_t> grid_filed_;
    std::vector<uint32_t> candidates_;
    std::function<void()> frame_end_;
    std::function<void()> draw_over_;
    GameBase* game_ = nullptr;
};

// The factory of T's kinds, where T can be made without arguments.
template <class T>
KindFactory kind_factory_for() {
    if constexpr (std::is_default_constructible_v<T>)
        return [](World& w, KindId kind, double x, double y, int depth) -> Entity* {
            return w.make<T>(kind, x, y, depth);
        };
    else
        return nullptr;
}
// The traits a kind states (T::Traits), 0 for one that states none.
template <class T>
constexpr unsigned kind_traits_of() {
    if constexpr (requires { T::Traits; })
        return unsigned(T::Traits);
    else
        return 0;
}

// Registers kind T by its name (T::Kind), with a factory that makes one.
template <class T>
KindId register_kind() {
    return register_kind(T::Kind, kind_type_of<T>(), 0, kind_traits_of<T>(), kind_factory_for<T>());
}
// Registers one of several kinds that share the type T, by its own name and its parameter.
template <class T>
KindId register_kind(std::string_view name, int param) {
    return register_kind(name, kind_type_of<T>(), param, kind_traits_of<T>(), kind_factory_for<T>());
}

}  // namespace eng
