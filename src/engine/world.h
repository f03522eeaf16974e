// The current screen and its entities, the frame loop, and the services entities use.
#pragma once
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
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
    template <class T, class... Args>
    T* create(double x, double y, int depth, Args&&... args) {
        static const KindId kind = register_kind(T::Kind);
        auto e = std::make_unique<T>(std::forward<Args>(args)...);
        T* raw = e.get();
        adopt(std::move(e), kind, x, y, depth);
        raw->create();
        return raw;
    }
    // Makes an entity of a registered kind by its name; nullptr (after the unknown-kind
    // report) for a name that no kind has or a kind registered without a factory.
    Entity* create_kind(std::string_view kind, double x, double y, int depth);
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
    bool dirty_ = false;
    std::map<int, PartSystem> particles_;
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

// Registers kind T by its name, with a factory that makes one.
template <class T>
KindId register_kind() {
    return register_kind(T::Kind, [](World& w, double x, double y, int depth) -> Entity* {
        return w.create<T>(x, y, depth);
    });
}

}  // namespace eng
