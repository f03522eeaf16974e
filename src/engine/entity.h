// An entity: position, motion, sprite state, depth, twelve timers, path following and a kind.
// Kinds derive from it and override the handlers they need.
#pragma once
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "engine/draw.h"
#include "engine/trig.h"  // dsin, dcos, point_direction, point_distance

namespace eng {

class World;
struct Sprite;
struct Path;

using KindId = int;
class Entity;
// Makes an entity of a registered kind, in the world, at a position and depth.
using KindFactory = Entity* (*)(World& w, KindId kind, double x, double y, int depth);
// The C++ type a kind's entities are made as: one tag per type, so that a lookup asking for
// entities of type T visits only kinds made as T.
using KindType = const void*;
template <class T>
inline constexpr char kind_type_tag = 0;
template <class T>
KindType kind_type_of() {
    return &kind_type_tag<T>;
}

// One registered kind: its name as the state dumps show it, the type its entities are made as,
// what it is made with (the variant number of a kind that shares its type with others, else 0),
// the traits it states for the game's shared rules (a bit set the game gives meaning to) and
// its factory.
struct KindInfo {
    std::string name;
    KindType type = nullptr;
    int param = 0;
    unsigned traits = 0;
    KindFactory make = nullptr;
};

// Every kind is registered once, before any world is made (the game registers all of its kinds
// together at start-up, once however many games it runs), so that the table is only read while
// games run, from any thread. Registering a name again with the same type and parameter is
// harmless and gives the same id; registering while a world exists, or a name already taken by
// another type or parameter, is a programming error: it goes to the unknown-kind handler and
// the answer is -1.
KindId register_kind(std::string_view name, KindType type, int param, unsigned traits, KindFactory make);
// A name alone (no type: such a kind can be asked for, never made).
KindId register_kind(std::string_view name);
// The id of a registered kind. A name that no kind has is a programming error (a misspelling
// would otherwise quietly match nothing): it goes to the unknown-kind handler, and the answer
// is -1, which matches no entity.
KindId kind_id(std::string_view name);
bool kind_known(std::string_view name);
const std::string& kind_name(KindId id);
KindFactory kind_factory(KindId id);
const KindInfo* kind_info(KindId id);
// How many kinds are registered; ids run from 0 to this, in the order they were registered.
int kind_count();
// The kinds made as a type, in id order.
const std::vector<KindId>& kinds_of_type(KindType type);
// The kind made as a type with a parameter; -1 (after the unknown-kind report) when there is none.
KindId kind_of_type(KindType type, int param);
// The kind of a type that has exactly one; -1 (after the report) when it has none or several.
KindId only_kind_of_type(KindType type, const char* what);
// Called with the name whenever an unknown kind is asked for. The default prints one line and,
// in builds with assertions, aborts; tests install one that throws.
using UnknownKindHandler = void (*)(std::string_view name);
void set_unknown_kind_handler(UnknownKindHandler h);
// How many worlds exist (kinds may only be registered while there are none).
int worlds_alive();
namespace detail {
void count_world(int delta);  // the world's constructor and destructor
}

// Where an entity lists its named variables (for state dumps).
class Vars {
public:
    virtual ~Vars() = default;
    virtual void num(const char* name, double value) = 0;
    virtual void text(const char* name, const std::string& value) = 0;
    void operator()(const char* name, double value) { num(name, value); }
    void operator()(const char* name, const std::string& value) { text(name, value); }
};

enum class PathEnd { Stop, Restart, Continue, Reverse };

struct Box {
    double left, top, right, bottom;
};

class Entity {
public:
    static constexpr int kTimers = 12;

    virtual ~Entity() = default;

    // Handlers. Every handler but draw() runs on every frame it is due, pixels or not.
    // animate() is what changes with what the entity shows (hit flashes, animation counters):
    // the world calls it in the draw pass, in drawing order, right before the entity's draw,
    // in every frame, drawn or not. draw() only draws, so a frame without pixels skips it and
    // the game plays the same with or without a screen.
    virtual void create() {}
    virtual void timer(int index) { (void)index; }
    virtual void step() {}
    virtual void collision(Entity& other) { (void)other; }
    virtual void animate() {}
    virtual void draw() const { draw_self(); }
    virtual void vars(Vars& v) const { (void)v; }

    // Identity.
    KindId kind() const { return kind_; }
    const std::string& kind_name() const { return eng::kind_name(kind_); }
    // What the kind was registered with: its variant number and its traits.
    int kind_param() const;
    unsigned kind_traits() const;
    bool is(std::string_view name) const { return kind_ == kind_id(name); }
    // Whether the entity is of a kind made as T; as<T>() is it as a T, or null.
    template <class T>
    bool is() const {
        const KindInfo* k = kind_info(kind_);
        return k && k->type == kind_type_of<T>();
    }
    template <class T>
    T* as() {
        return is<T>() ? static_cast<T*>(this) : nullptr;
    }
    template <class T>
    const T* as() const {
        return is<T>() ? static_cast<const T*>(this) : nullptr;
    }
    long id() const { return id_; }
    bool alive() const { return alive_; }
    World& world() { return *world_; }
    // What a const handler (draw, vars) sees: the world to read and its Draw to draw with.
    const World& world() const { return *world_; }
    // Deferred: the entity stops taking part at once and is removed at a safe point.
    void destroy();

    // Position.
    double x = 0, y = 0, xprevious = 0, yprevious = 0, xstart = 0, ystart = 0;

    // Motion: speed and direction and horizontal and vertical speed are one vector.
    double speed() const { return speed_; }
    double direction() const { return direction_; }
    double hspeed() const { return hspeed_; }
    double vspeed() const { return vspeed_; }
    void set_speed(double s);
    void set_direction(double d);
    void set_hspeed(double h);
    void set_vspeed(double v);
    void motion_set(double dir, double spd);

    // Sprite state.
    const Sprite* sprite_index = nullptr;
    const Sprite* mask_index = nullptr;  // the sprite's own mask when null
    double image_index = 0, image_speed = 1;
    double image_xscale = 1, image_yscale = 1, image_angle = 0, image_alpha = 1;
    Rgb image_blend = c_white;
    bool visible = true;
    int depth = 0;
    bool persistent = false;
    int image_number() const;

    // Timers, in frames; -1 is off. A timer that reaches zero runs timer(i) once.
    std::array<int, kTimers> alarm;
    void set_timer(int i, double seconds);
    void set_timer_frames(int i, int frames) { alarm[size_t(i)] = frames; }

    // Path following.
    void path_start(const Path& p, double speed, PathEnd end, bool relative);
    void path_end() { path_ = nullptr; }
    bool on_path() const { return path_ != nullptr; }
    const Path* path() const { return path_; }
    double path_position = 0, path_speed = 0;

    // Collisions: the kinds whose overlaps this entity is told of, by type (every kind made as
    // each of Ts, in that order) or by name.
    template <class... Ts>
    void collide_with() {
        (collide_with_type(kind_type_of<Ts>()), ...);
    }
    void collide_with(std::initializer_list<const char*> kinds);
    const std::vector<KindId>& collides() const { return collides_; }
    Box bbox() const;
    bool overlaps(const Entity& other) const;
    bool contains_point(double px, double py) const;
    // Gap between the two collision boxes, 0 when they touch or overlap.
    double box_gap(const Entity& other) const;

    // Drawing.
    Draw& draw_api() const;
    void draw_self() const;
    const Sprite& spr(const std::string& name) const;

private:
    friend class World;
    void collide_with_type(KindType type);
    void apply_motion();
    void advance_path();
    // The shape test on boxes already worked out (the collision pass caches them).
    bool overlaps_with(const Entity& other, const Box& mine, const Box& theirs) const;
    Box box_{};
    bool has_mask_ = false;

    KindId kind_ = -1;
    long id_ = 0;
    bool alive_ = true;
    World* world_ = nullptr;
    double speed_ = 0, direction_ = 0, hspeed_ = 0, vspeed_ = 0;
    std::vector<KindId> collides_;
    const Path* path_ = nullptr;
    PathEnd path_end_ = PathEnd::Stop;
    double path_x0_ = 0, path_y0_ = 0;  // offset of a relative path
    int path_dir_ = 1;

public:
    Entity() { alarm.fill(-1); }
};

}  // namespace eng
