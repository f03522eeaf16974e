/*
 * Keeps the process-wide table of entity kinds and gives an entity its own movement, animation and
 * collision shape. A kind is registered once, before any world exists, and is then found by name,
 * type or id; a failed lookup by name or type goes to one replaceable handler and, if that
 * returns, answers -1. Velocity is held both as speed and direction and as two components, and the
 * setters refresh one form from the other. Each motion step follows either a path or those
 * components, then advances the sprite frame. Collision tests begin with boxes derived from the
 * mask and refine them when a circle is involved.
 */
#include "engine/entity.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <unordered_map>

#include "engine/assets.h"
#include "engine/message.h"
#include "engine/world.h"

namespace eng {

namespace {
// Looked up by string_view without building a string each time.
struct NameHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};
// A KindId is a position in `kinds`, and the two maps hold such positions. Entries are only ever
// appended, so an id stays good for the life of the process.
struct KindTable {
    std::unordered_map<std::string, KindId, NameHash, std::equal_to<>> ids;
    std::vector<KindInfo> kinds;
    std::unordered_map<KindType, std::vector<KindId>> by_type;
};
KindTable& kinds() {
    // Built on first use, so a registration running during static initialisation finds the table
    // ready whatever the order of the source files.
    static KindTable t;
    return t;
}
std::atomic<int> g_worlds{0};

void default_unknown_kind(std::string_view name) {
    report("no entity kind is named " + std::string(name));
#ifndef NDEBUG
    std::abort();
#endif
}
UnknownKindHandler g_unknown_kind = default_unknown_kind;

// The reason is reported first because the handler may abort or throw and never come back.
void refuse(std::string_view name, const char* why) {
    report("kind " + std::string(name) + " " + why);
    g_unknown_kind(name);
}
}  // namespace

KindId register_kind(std::string_view name, KindType type, int param, unsigned traits, KindFactory make) {
    auto& t = kinds();
    if (auto it = t.ids.find(name); it != t.ids.end()) {
        const KindInfo& k = t.kinds[size_t(it->second)];
        // A null type skips this test, so registering by name alone returns the existing id
        // whatever its type. Traits and factory are not compared: those of the first registration
        // stay.
        if (type && (k.type != type || k.param != param)) {
            refuse(name, "is already registered as another type or variant");
            return -1;
        }
        return it->second;
    }
    // Tested after the name lookup, so repeating a known registration still works while a world
    // exists. Only growth of the table is refused, since it could move entries that running games
    // are reading.
    if (g_worlds.load() > 0) {
        refuse(name, "is registered while a game runs: kinds are registered before any world is made");
        return -1;
    }
    const KindId id = KindId(t.kinds.size());
    t.kinds.push_back({std::string(name), type, param, traits, make});
    t.ids.emplace(std::string(name), id);
    // Kinds registered by name alone are left out, so no lookup by type finds them. Ids only grow,
    // which keeps each list in id order.
    if (type) t.by_type[type].push_back(id);
    return id;
}

KindId register_kind(std::string_view name) { return register_kind(name, nullptr, 0, 0, nullptr); }

KindId kind_id(std::string_view name) {
    auto& t = kinds();
    auto it = t.ids.find(name);
    if (it != t.ids.end()) return it->second;
    g_unknown_kind(name);
    return -1;
}

bool kind_known(std::string_view name) { return kinds().ids.count(name) != 0; }

const KindInfo* kind_info(KindId id) {
    auto& t = kinds();
    // The pointer leads into the vector, so a later registration may invalidate it. An id of -1
    // gives null.
    return id >= 0 && size_t(id) < t.kinds.size() ? &t.kinds[size_t(id)] : nullptr;
}

const std::string& kind_name(KindId id) {
    static const std::string none;
    const KindInfo* k = kind_info(id);
    return k ? k->name : none;
}

KindFactory kind_factory(KindId id) {
    const KindInfo* k = kind_info(id);
    return k ? k->make : nullptr;
}

int kind_count() { return int(kinds().kinds.size()); }

const std::vector<KindId>& kinds_of_type(KindType type) {
    static const std::vector<KindId> none;
    auto& t = kinds();
    auto it = t.by_type.find(type);
    return it != t.by_type.end() ? it->second : none;
}

KindId kind_of_type(KindType type, int param) {
    // Nothing stops two names from sharing a type and parameter; the lowest id then wins.
    for (KindId k : kinds_of_type(type))
        if (kinds().kinds[size_t(k)].param == param) return k;
    g_unknown_kind("(a variant " + std::to_string(param) + " of a kind that has none such)");
    return -1;
}

KindId only_kind_of_type(KindType type, const char* what) {
    const std::vector<KindId>& ks = kinds_of_type(type);
    if (ks.size() == 1) return ks[0];
    g_unknown_kind(std::string(what) + (ks.empty() ? " (a type registered as no kind)"
                                                     : " (a type registered as several kinds: name the variant)"));
    return -1;
}

// Passing null restores the default handler.
void set_unknown_kind_handler(UnknownKindHandler h) { g_unknown_kind = h ? h : default_unknown_kind; }

int worlds_alive() { return g_worlds.load(); }
void detail::count_world(int delta) { g_worlds += delta; }

int Entity::kind_param() const {
    const KindInfo* k = kind_info(kind_);
    return k ? k->param : 0;
}

unsigned Entity::kind_traits() const {
    const KindInfo* k = kind_info(kind_);
    return k ? k->traits : 0;
}

void Entity::destroy() {
    if (!alive_) return;
    alive_ = false;
    // Only the first call on a living entity gets here; it marks the world dirty and leaves the
    // entity's memory alone.
    if (world_) world_->dirty_ = true;
}

// Room y grows downwards, hence the minus sign: speed 4 in direction 90 gives hspeed 0 and vspeed
// -4. Speed 0 leaves the direction as it was, so a later speed resumes the same heading.
void Entity::set_speed(double s) {
    speed_ = s;
    hspeed_ = s * dcos(direction_);
    vspeed_ = -s * dsin(direction_);
}

void Entity::set_direction(double d) {
    // fmod keeps the sign of its input, so negatives need the extra turn: 450 becomes 90, and -90
    // becomes 270.
    d = std::fmod(d, 360.0);
    if (d < 0) d += 360;
    direction_ = d;
    hspeed_ = speed_ * dcos(d);
    vspeed_ = -speed_ * dsin(d);
}

void Entity::motion_set(double dir, double spd) {
    // Stored first because set_direction works out both components from speed_.
    speed_ = spd;
    set_direction(dir);
}

static void from_components(double h, double v, double& speed, double& dir) {
    speed = trig::hypot(h, v);
    // A zero vector has no direction, so the last one is kept.
    if (h != 0 || v != 0) dir = point_direction(0, 0, h, v);
}

void Entity::set_hspeed(double h) {
    hspeed_ = h;
    from_components(hspeed_, vspeed_, speed_, direction_);
}

void Entity::set_vspeed(double v) {
    vspeed_ = v;
    from_components(hspeed_, vspeed_, speed_, direction_);
}

int Entity::image_number() const { return sprite_index ? sprite_index->frames : 0; }

// At least one frame, so a very short or zero time still fires instead of storing 0 or a negative
// count. The index must be below kTimers; it is not checked here.
void Entity::set_timer(int i, double seconds) { alarm[size_t(i)] = std::max(1, frames(seconds)); }

// Only the path's address is kept, so the path must outlive the following. A relative start shifts
// the path to the entity: at x 100 with a first point at 20, the offset is 80. Otherwise the
// entity jumps to the first point.
void Entity::path_start(const Path& p, double spd, PathEnd end, bool relative) {
    path_ = &p;
    path_speed = spd;
    path_end_ = end;
    path_position = 0;
    path_dir_ = 1;
    path_x0_ = path_y0_ = 0;
    if (relative && !p.points.empty()) {
        path_x0_ = x - p.points[0].x;
        path_y0_ = y - p.points[0].y;
    } else if (!p.points.empty()) {
        x = p.points[0].x;
        y = p.points[0].y;
    }
}

void Entity::advance_path() {
    const Path& p = *path_;
    if (p.length <= 0) return;
    // Position is a fraction of the path's length: speed 5 on a length of 200 adds 0.025 a step.
    // The length check above prevents a division by zero.
    double pos = path_position + path_speed * path_dir_ / p.length;
    bool ended = false;
    if (pos >= 1 || pos < 0) {
        switch (path_end_) {
            case PathEnd::Stop:
                pos = std::clamp(pos, 0.0, 1.0);
                ended = true;
                break;
            case PathEnd::Restart:
                pos = pos - std::floor(pos);
                break;
            case PathEnd::Continue: {
                // Start over from where the path ended, shifted so there is no jump.
                double ex, ey, sx, sy;
                p.at(1, ex, ey);
                p.at(0, sx, sy);
                path_x0_ += ex - sx;
                path_y0_ += ey - sy;
                pos = pos - std::floor(pos);
                break;
            }
            case PathEnd::Reverse:
                path_dir_ = -path_dir_;
                // Reflects the overshoot back into the path: 1.03 becomes 0.97, and -0.03 becomes
                // 0.03.
                pos = pos >= 1 ? 2 - pos : -pos;
                break;
        }
    }
    path_position = pos;
    double px, py;
    p.at(pos, px, py);
    const double nx = px + path_x0_, ny = py + path_y0_;
    // Without movement there is no heading to compute, so the old direction stays.
    if (nx != x || ny != y) direction_ = point_direction(x, y, nx, ny);
    x = nx;
    y = ny;
    // Cleared only after the final position is taken; the next step moves by hspeed_ and vspeed_
    // again.
    if (ended) path_ = nullptr;
}

void Entity::apply_motion() {
    xprevious = x;
    yprevious = y;
    if (path_) {
        advance_path();
    } else {
        x += hspeed_;
        y += vspeed_;
    }
    if (sprite_index && image_speed != 0) {
        image_index += image_speed;
        const double n = sprite_index->frames;
        // Removes whole loops at once, so a large image_speed also wraps: with 8 frames, 9.5
        // becomes 1.5. The next line does the same for backward play, turning -1 into 7.
        if (image_index >= n) image_index -= n * std::floor(image_index / n);
        if (image_index < 0) image_index += n * std::ceil(-image_index / n);
    }
}

void Entity::collide_with(std::initializer_list<const char*> kinds_list) {
    // A name whose lookup fails is left out, so -1 never enters the list.
    for (const char* k : kinds_list)
        if (const KindId id = kind_id(k); id >= 0) collides_.push_back(id);
}

void Entity::collide_with_type(KindType type) {
    const std::vector<KindId>& ks = kinds_of_type(type);
    if (ks.empty()) g_unknown_kind("(a type told of collisions that no kind is made as)");
    collides_.insert(collides_.end(), ks.begin(), ks.end());
}

// Mask coordinates count from the sprite's corner, so the origin is subtracted before scaling. An
// entity with neither mask nor sprite gets a box of zero size at its position. image_angle plays
// no part.
Box Entity::bbox() const {
    const Sprite* m = mask_index ? mask_index : sprite_index;
    if (!m) return {x, y, x, y};
    const double sx = image_xscale, sy = image_yscale;
    auto span = [](double origin_pos, double a, double b, double scale, double& lo, double& hi) {
        const double p = origin_pos + (a)*scale, q = origin_pos + (b)*scale;
        // A negative scale mirrors the span and swaps its ends: offsets -10 to 20 at x 100 and
        // scale -1 give 110 and 80, stored as 80 to 110.
        lo = std::min(p, q);
        hi = std::max(p, q);
    };
    Box b;
    if (m->mask.shape == Mask::Circle) {
        const double cx = x + (m->mask.cx - m->xorigin) * sx;
        const double cy = y + (m->mask.cy - m->yorigin) * sy;
        const double rx = m->mask.r * std::fabs(sx), ry = m->mask.r * std::fabs(sy);
        return {cx - rx, cy - ry, cx + rx, cy + ry};
    }
    span(x, m->mask.x - m->xorigin, m->mask.x + m->mask.w - m->xorigin, sx, b.left, b.right);
    span(y, m->mask.y - m->yorigin, m->mask.y + m->mask.h - m->yorigin, sy, b.top, b.bottom);
    return b;
}

namespace {
bool is_circle(const Entity& e) {
    const Sprite* m = e.mask_index ? e.mask_index : e.sprite_index;
    return m && m->mask.shape == Mask::Circle;
}
}  // namespace

bool Entity::overlaps(const Entity& o) const {
    const Sprite* ma = mask_index ? mask_index : sprite_index;
    const Sprite* mb = o.mask_index ? o.mask_index : o.sprite_index;
    // bbox() would give a point here, but an entity without a shape overlaps nothing.
    if (!ma || !mb) return false;
    return overlaps_with(o, bbox(), o.bbox());
}

// The boxes must belong to these two entities, because the shapes are read from the entities
// themselves. Comparisons are strict, so boxes that merely touch go on to count as meeting.
bool Entity::overlaps_with(const Entity& o, const Box& a, const Box& b) const {
    if (a.right < b.left || b.right < a.left || a.bottom < b.top || b.bottom < a.top) return false;
    const bool ca = is_circle(*this), cb = is_circle(o);
    if (!ca && !cb) return true;
    if (ca && cb) {
        const double ax = (a.left + a.right) / 2, ay = (a.top + a.bottom) / 2;
        const double bx = (b.left + b.right) / 2, by = (b.top + b.bottom) / 2;
        const double ra = (a.right - a.left) / 2, rb = (b.right - b.left) / 2;
        return trig::hypot(ax - bx, ay - by) <= ra + rb;
    }
    const Box& c = ca ? a : b;
    const Box& r = ca ? b : a;
    const double cx = (c.left + c.right) / 2, cy = (c.top + c.bottom) / 2, rad = (c.right - c.left) / 2;
    // The rectangle's nearest point to the centre decides: for a circle of radius 5 at (0, 0) and
    // a rectangle whose top left is (3, 4), the distance is exactly 5, which counts. A centre
    // inside gives distance 0.
    const double nx = std::clamp(cx, r.left, r.right), ny = std::clamp(cy, r.top, r.bottom);
    return trig::hypot(cx - nx, cy - ny) <= rad;
}

bool Entity::contains_point(double px, double py) const {
    const Sprite* m = mask_index ? mask_index : sprite_index;
    if (!m) return false;
    const Box b = bbox();
    if (is_circle(*this)) {
        const double cx = (b.left + b.right) / 2, cy = (b.top + b.bottom) / 2;
        const double rx = (b.right - b.left) / 2, ry = (b.bottom - b.top) / 2;
        if (rx <= 0 || ry <= 0) return false;
        // Dividing by each radius turns the ellipse of an unevenly scaled circle into a unit
        // circle; the check above keeps out zero radii.
        const double dx = (px - cx) / rx, dy = (py - cy) / ry;
        return dx * dx + dy * dy <= 1;
    }
    return px >= b.left && px <= b.right && py >= b.top && py <= b.bottom;
}

double Entity::box_gap(const Entity& o) const {
    const Box a = bbox(), b = o.bbox();
    // At most one difference per axis is positive: a right edge at 10 and a left edge at 14 give
    // 4. Overlap on an axis gives 0, so hypot measures corner to corner only when both axes are
    // apart.
    const double dx = std::max({0.0, b.left - a.right, a.left - b.right});
    const double dy = std::max({0.0, b.top - a.bottom, a.top - b.bottom});
    return trig::hypot(dx, dy);
}

// Needs an entity already placed in a world, as world_ is used without a null check.
Draw& Entity::draw_api() const { return world_->draw(); }

const Sprite& Entity::spr(const std::string& name) const { return world_->assets().sprite(name); }

void Entity::draw_self() const {
    if (!sprite_index) return;
    world_->draw().sprite(*sprite_index, image_index, x, y, image_xscale, image_yscale, image_angle,
                          image_blend, image_alpha);
}

}  // namespace eng
