/*
 * Keeps the entities of a running game, answers queries about them and advances them one frame at
 * a time. entities_ owns the entities in creation order, while by_kind_ holds raw pointers to the
 * same objects, grouped by kind and in the same order. Dead entities stay in both until purge(),
 * so queries and walks test alive_ and can go on while handlers destroy. frame() runs timers,
 * steps, motion, collisions and drawing, then purges and carries out a screen change asked for
 * meanwhile. Handlers may create entities during a walk, so the walks that call them fix their
 * length first and go by index.
 */
#include "engine/world.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "engine/message.h"
#include "platform/platform.h"

namespace eng {

World::World(const Assets& assets, Services services, uint64_t seed)
    : assets_(assets),
      services_(services),
      draw_(services.renderer, assets),
      audio_(services.audio, assets),
      rng_(seed) {
    detail::count_world(+1);
}

World::~World() { detail::count_world(-1); }

// A room added under a name already in use replaces the earlier one. The name is copied out first
// because r is moved from in the same statement that needs the key.
void World::add_room(Room r) {
    auto name = r.name;
    rooms_[name] = std::move(r);
}

std::vector<std::string> World::room_names() const {
    std::vector<std::string> names;
    for (const auto& [name, room] : rooms_) names.push_back(name);
    std::sort(names.begin(), names.end());
    return names;
}

void World::start(const std::string& room) { enter_room(room); }

// Checks the name at once, so a wrong one throws at the caller and not at the end of the frame. Of
// several calls in one frame the last wins.
void World::goto_room(const std::string& room) {
    if (!rooms_.count(room)) throw AssetError("unknown screen: " + room);
    pending_room_ = room;
}

void World::restart_room() { pending_restart_ = true; }

// Purging before the room's enter function runs means the new screen's entities are appended
// behind the persistent survivors. Since the purge frees entities, this must not run while a list
// of them is being walked; handlers go through goto_room() or restart_room() instead.
void World::enter_room(const std::string& name) {
    auto it = rooms_.find(name);
    if (it == rooms_.end()) throw AssetError("unknown screen: " + name);
    for (auto& e : entities_)
        if (!e->persistent) e->destroy();
    purge();
    for (auto& [depth, ps] : particles_) ps.clear();
    camera = Camera{};
    background = {};
    room_ = name;
    room_w_ = it->second.width;
    room_h_ = it->second.height;
    if (it->second.enter) it->second.enter(*this);
}

// Fills in identity and position before make() calls create(), so that handler can already use
// them. Both lists are only ever appended to, with rising ids, which keeps them sorted by id. The
// raw pointer is taken before the move empties e.
void World::adopt(std::unique_ptr<Entity> e, KindId kind, double x, double y, int depth) {
    e->kind_ = kind;
    e->id_ = next_id_++;
    e->world_ = this;
    e->x = e->xprevious = e->xstart = x;
    e->y = e->yprevious = e->ystart = y;
    e->depth = depth;
    kind_list(kind).push_back(e.get());
    entities_.push_back(std::move(e));
}

std::vector<Entity*>& World::kind_list(KindId k) {
    if (size_t(k) >= by_kind_.size()) by_kind_.resize(size_t(k) + 1);
    return by_kind_[size_t(k)];
}

// Gives nullptr for a negative id and for a kind beyond the table's end, so lookups treat both as
// having no entities. Unlike kind_list(), which needs k >= 0, it never grows the table.
const std::vector<Entity*>* World::kind_list_if(KindId k) const {
    return k >= 0 && size_t(k) < by_kind_.size() ? &by_kind_[size_t(k)] : nullptr;
}

Entity* World::create_kind(KindId id, double x, double y, int depth) {
    const KindFactory make = kind_factory(id);
    if (!make) {
        if (id >= 0) report("kind " + kind_name(id) + " cannot be made by name");
        return nullptr;
    }
    return make(*this, id, x, y, depth);
}

Entity* World::create_kind(std::string_view kind, double x, double y, int depth) {
    return create_kind(kind_id(kind), x, y, depth);
}

// Fills lists on demand: the first call with k = 5 grows the table to at least 6 lists and puts 5
// into the last one needed. A later call that grows the table may move the lists, so use the
// returned reference at once.
const std::vector<KindId>& World::one_kind(KindId k) const {
    static const std::vector<KindId> none;
    if (k < 0) return none;
    if (size_t(k) >= single_kinds_.size()) single_kinds_.resize(size_t(k) + 1);
    std::vector<KindId>& one = single_kinds_[size_t(k)];
    if (one.empty()) one.push_back(k);
    return one;
}

Entity* World::first_of(const std::vector<KindId>& kinds) const {
    // The earliest made of the kinds' first live entities: ids grow with creation.
    Entity* best = nullptr;
    for (KindId k : kinds)
        if (auto* l = kind_list_if(k))
            for (Entity* e : *l)
                if (e->alive_) {
                    // Ids rise along a kind's list, so the entities skipped by the break are all
                    // younger. With first live ids 100007 and 100003 in two kinds, the second wins
                    // whatever the order of the kinds.
                    if (!best || e->id_ < best->id_) best = e;
                    break;
                }
    return best;
}

int World::count_of(const std::vector<KindId>& kinds) const {
    int n = 0;
    for (KindId k : kinds)
        if (auto* l = kind_list_if(k))
            for (Entity* e : *l) n += e->alive_;
    return n;
}

Entity* World::nearest_of(const std::vector<KindId>& kinds, double x, double y) const {
    Entity* best = nullptr;
    double best_d = std::numeric_limits<double>::infinity();
    for (KindId k : kinds)
        if (auto* l = kind_list_if(k))
            for (Entity* e : *l) {
                if (!e->alive_) continue;
                const double d = point_distance(x, y, e->x, e->y);
                // Equal distances go to the lower id, so the answer does not depend on the order
                // of the kinds: of 100005 and 100002, both 40 away, 100002 is chosen.
                if (d < best_d || (d == best_d && best && e->id_ < best->id_)) {
                    best_d = d;
                    best = e;
                }
            }
    return best;
}

void World::each_of(const std::vector<KindId>& kinds, const std::function<void(Entity&)>& f) const {
    if (kinds.size() == 1) {
        each_in(kinds[0], f);
        return;
    }
    // Several kinds: their entities merged into creation order. Entities created inside f are
    // not visited.
    std::vector<Entity*> all;
    for (KindId k : kinds)
        if (auto* l = kind_list_if(k))
            for (Entity* e : *l)
                if (e->alive_) all.push_back(e);
    // The kinds were gathered one after another, so sorting by id restores creation order across
    // them. The call loop tests alive_ again because f may destroy an entity that is still to
    // come.
    std::sort(all.begin(), all.end(), [](const Entity* a, const Entity* b) { return a->id_ < b->id_; });
    for (Entity* e : all)
        if (e->alive_) f(*e);
}

// A kind must have all the bits asked for: a request of 5 matches a kind with 7 but not one with
// 4. Zero would match every kind by the mask test alone, so it is made to match none.
void World::each_with_traits(unsigned traits, const std::function<void(Entity&)>& f) const {
    const int n = kind_count();
    for (KindId k = 0; k < n; ++k)
        if ((kind_info(k)->traits & traits) == traits && traits != 0) each_in(k, f);
}

void World::each_in(KindId k, const std::function<void(Entity&)>& f) const {
    auto* l = kind_list_if(k);
    if (!l) return;
    // Entities created inside f are not visited; the list may grow while we walk it.
    const size_t n = l->size();
    // Going by index survives a reallocation when f makes another entity of this kind; iterators
    // would not. New entries land at n or later, so the indices below n keep their meaning.
    for (size_t i = 0; i < n; ++i) {
        Entity* e = (*l)[i];
        if (e->alive_) f(*e);
    }
}

Entity* World::first(std::string_view kind) const {
    if (auto* l = kind_list_if(kind_id(kind)))
        for (Entity* e : *l)
            if (e->alive_) return e;
    return nullptr;
}

int World::count(std::string_view kind) const {
    int n = 0;
    if (auto* l = kind_list_if(kind_id(kind)))
        for (Entity* e : *l) n += e->alive_;
    return n;
}

// Walks all entities. Ids are unique, so the search ends at the first match, and one that is dead
// but not yet purged counts as not found.
Entity* World::find(long id) const {
    for (auto& e : entities_)
        if (e->id_ == id) return e->alive_ ? e.get() : nullptr;
    return nullptr;
}

Entity* World::nearest(std::string_view kind, double x, double y) const {
    Entity* best = nullptr;
    double best_d = std::numeric_limits<double>::infinity();
    if (auto* l = kind_list_if(kind_id(kind)))
        for (Entity* e : *l) {
            if (!e->alive_) continue;
            const double d = point_distance(x, y, e->x, e->y);
            // The strict comparison keeps the earlier entity on a tie, the same lowest-id rule as
            // in nearest_of().
            if (d < best_d) { best_d = d; best = e; }
        }
    return best;
}

void World::each(std::string_view kind, const std::function<void(Entity&)>& f) const { each_in(kind_id(kind), f); }

void World::destroy_all(std::string_view kind) {
    each(kind, [](Entity& e) { e.destroy(); });
}

std::vector<Entity*> World::entities() const {
    std::vector<Entity*> out;
    for (auto& e : entities_)
        if (e->alive_) out.push_back(e.get());
    return out;
}

size_t World::entity_count() const {
    size_t n = 0;
    for (auto& e : entities_) n += e->alive_;
    return n;
}

// Makes the system on first use. Its second argument depends on the depth alone (depth -5 gives
// 0x5EED0000 + 99995), so nothing is drawn from rng_ and the game's random sequence stays the
// same. Systems are cleared on a screen change but not erased, so the reference stays valid.
PartSystem& World::particles(int depth) {
    auto it = particles_.find(depth);
    if (it == particles_.end()) {
        it = particles_.emplace(depth, PartSystem(depth, 0x5EED0000u + uint64_t(depth + 100000))).first;
        it->second.set_made(particles_made_);
    }
    return it->second;
}

void World::set_particles_made(bool on) {
    particles_made_ = on;
    for (auto& [depth, ps] : particles_) ps.set_made(on);
}

size_t World::particle_count() const {
    size_t n = 0;
    for (auto& [d, ps] : particles_) n += ps.count();
    return n;
}

// The kind lists must be cleaned first: their test reads alive_ through raw pointers, which would
// dangle once entities_ had freed the objects. remove_if keeps the order of the rest, so both stay
// in creation order.
void World::purge() {
    if (!dirty_) return;
    dirty_ = false;
    for (auto& list : by_kind_)
        list.erase(std::remove_if(list.begin(), list.end(), [](Entity* e) { return !e->alive_; }),
                   list.end());
    entities_.erase(std::remove_if(entities_.begin(), entities_.end(),
                                   [](const std::unique_ptr<Entity>& e) { return !e->alive_; }),
                    entities_.end());
}

void World::collisions() {
    const size_t n = entities_.size();
    // Every box once per pass; positions do not change while collisions are reported.
    for (auto& e : entities_) {
        e->has_mask_ = e->alive_ && (e->mask_index || e->sprite_index);
        if (e->has_mask_) e->box_ = e->bbox();
    }
    // Each collider meets the entities of each kind it names in that kind's creation order,
    // the colliders in creation order, exactly as when every pair is tried; a kind with many
    // entities is looked up in a grid of its boxes instead of being walked whole.
    ++collision_pass_;
    // n was taken before any handler ran, so an entity made by a collision handler does not act as
    // a collider in this pass.
    for (size_t i = 0; i < n; ++i) {
        Entity* a = entities_[i].get();
        if (!a->alive_ || a->collides_.empty() || !a->has_mask_) continue;
        for (KindId k : a->collides_) {
            auto* l = kind_list_if(k);
            if (!l) continue;
            const size_t m = l->size();
            auto meet = [&](size_t j) {
                Entity* b = (*l)[j];
                // Only a's handler is called here. If b names a's kind too, b gets its own call
                // when its turn as collider comes, provided both are still alive.
                if (b == a || !b->alive_ || !b->has_mask_) return;
                const Box& ba = a->box_;
                const Box& bb = b->box_;
                // Boxes that share an edge pass this test: right 10 against left 10 goes on to
                // overlaps_with(), right 10 against left 11 does not. The boxes are those stored
                // at the start of the pass.
                if (ba.right < bb.left || bb.right < ba.left || ba.bottom < bb.top || bb.bottom < ba.top)
                    return;
                if (a->overlaps_with(*b, ba, bb)) a->collision(*b);
            };
            if (m < kGridFrom) {
                // A handler may destroy a itself, which ends this loop and, through the break
                // below, the remaining kinds.
                for (size_t j = 0; j < m && a->alive_; ++j) meet(j);
            } else {
                BoxGrid& g = kind_grid(k, *l);
                // Creation order among the hits depends on the candidates coming back in ascending
                // index.
                g.query(a->box_, candidates_);
                // Entities made since the grid was built have no box in this pass.
                for (size_t c = 0; c < candidates_.size() && a->alive_; ++c) meet(candidates_[c]);
            }
            if (!a->alive_) break;
        }
    }
}

BoxGrid& World::kind_grid(KindId k, const std::vector<Entity*>& list) {
    if (size_t(k) >= grids_.size()) grids_.resize(size_t(k) + 1);
    KindGrid& g = grids_[size_t(k)];
    // The pass counter is at least 1 by now and a new KindGrid holds -1, so the first request
    // builds the grid and later colliders in the same pass share it. Entities that die after the
    // build remain filed, which is why meet() tests alive_.
    if (g.pass != collision_pass_) {
        g.pass = collision_pass_;
        grid_boxes_.resize(list.size());
        grid_filed_.resize(list.size());
        for (size_t j = 0; j < list.size(); ++j) {
            const Entity* e = list[j];
            // The buffers are reused between kinds, so the box of an entry filed as 0 may be left
            // over from another list and must not be used.
            grid_filed_[j] = e->alive_ && e->has_mask_;
            if (grid_filed_[j]) grid_boxes_[j] = e->box_;
        }
        g.grid.build(grid_boxes_, grid_filed_);
    }
    return g.grid;
}

void World::draw_all() {
    const bool pixels = draw_.enabled();
    draw_.set_camera(camera.x, camera.y);
    if (pixels) {
        services_.renderer->begin_frame(c_black);
        // The two background layers, tiled across the view.
        for (const Background& b : background) {
            // A zero width or height would divide by zero below and keep the tiling loops from
            // advancing.
            if (!b.visible || !b.image || b.image->width <= 0 || b.image->height <= 0) continue;
            const double w = b.image->width, h = b.image->height;
            // Moves the offset by whole tiles to the last position at or left of the view's edge.
            // With b.x = 100, w = 64 and the camera at 0, ceil(100 / 64) is 2 and x0 is -28, so
            // the first tile covers the edge.
            double x0 = b.x - w * std::ceil((b.x - camera.x) / w);
            double y0 = b.y - h * std::ceil((b.y - camera.y) / h);
            for (double ty = y0; ty < camera.y + camera.h; ty += h)
                for (double tx = x0; tx < camera.x + camera.w; tx += w) draw_.tile(*b.image, tx, ty);
        }
    }
    draw_order_.clear();
    for (auto& e : entities_)
        if (e->alive_ && e->visible) draw_order_.push_back(e.get());
    // Higher depth first, so that lower values end up in front; equal depths keep creation order.
    std::stable_sort(draw_order_.begin(), draw_order_.end(),
                     [](const Entity* a, const Entity* b) { return a->depth > b->depth; });
    // Each entity's animate() runs in this order in every frame; its draw() right after it, and
    // the particles among the entities by depth, only in a frame that makes pixels.
    auto ps = particles_.rbegin();
    // ps walks the particle systems from the highest depth down, in step with the entities. At
    // equal depth the particles come first and so lie behind: systems at 10 and 5 with entities at
    // 10 and 3 give particles 10, entity 10, particles 5, entity 3.
    for (Entity* e : draw_order_) {
        if (pixels)
            for (; ps != particles_.rend() && ps->first >= e->depth; ++ps) ps->second.draw(draw_);
        // An animate() or draw() earlier in this pass may have destroyed it after the list was
        // made.
        if (!e->alive_) continue;
        e->animate();
        if (pixels) e->draw();
    }
    if (pixels) {
        for (; ps != particles_.rend(); ++ps) ps->second.draw(draw_);
        if (draw_over_) draw_over_();
        services_.renderer->end_frame();
        for (auto& path : screenshot_requests_) services_.renderer->save_png(path);
    }
    screenshot_requests_.clear();
}

void World::frame(bool render) {
    ++frame_;
    audio_.frame(frame_);

    // Timers. Every timer of an entity counts down first, then the ones that reached zero
    // run in index order, so a timer armed by another's handler starts counting next frame.
    size_t n = entities_.size();
    for (size_t i = 0; i < n; ++i) {
        Entity* e = entities_[i].get();
        if (!e->alive_) continue;
        uint16_t due = 0;
        for (int t = 0; t < Entity::kTimers; ++t) {
            // An alarm of 3 fires in the third frame that counts it down; 0 and negative values
            // are idle. It is set to -1 before any handler runs, so a handler can arm it again
            // without being overwritten.
            int& a = e->alarm[size_t(t)];
            if (a > 0 && --a == 0) {
                a = -1;
                due |= uint16_t(1u << t);
            }
        }
        // due was fixed before the handlers ran: if timers 2 and 5 are both due, 5 still runs even
        // when the handler of 2 changes alarm 5. Only the entity's death stops the rest. The
        // 16-bit mask needs kTimers to be at most 16.
        for (int t = 0; t < Entity::kTimers && due && e->alive_; ++t)
            if (due & (1u << t)) e->timer(t);
    }
    // Per-frame updates.
    n = entities_.size();
    // n is read afresh, so entities made by timers step in this same frame. Those made during a
    // step wait until the next frame for their own, but already take part in this frame's motion
    // and collisions.
    for (size_t i = 0; i < n; ++i) {
        Entity* e = entities_[i].get();
        if (e->alive_) e->step();
    }
    // Motion, paths, animation and the background layers.
    for (auto& e : entities_)
        if (e->alive_) e->apply_motion();
    for (Background& b : background) {
        b.x += b.hspeed;
        b.y += b.vspeed;
        // The picture repeats every image height, so dropping whole heights leaves it unchanged
        // while keeping the number small: 1000001 with height 1000 becomes 1.
        if (b.image && b.image->height > 0 && (b.y > 1e6 || b.y < -1e6)) b.y = std::fmod(b.y, b.image->height);
    }
    collisions();
    for (auto& [d, ps] : particles_) ps.step();

    // A pending screenshot forces pixels even when render is false.
    draw_.set_enabled(render || !screenshot_requests_.empty());
    draw_all();
    draw_.set_enabled(false);

    purge();
    if (pending_restart_ || !pending_room_.empty()) {
        // next is a copy because pending_room_ is cleared and room_ reassigned while it is in use.
        // A goto_room() takes precedence over a restart asked for in the same frame. Clearing the
        // requests before enter_room() lets one made by the new room's enter function survive
        // until the next frame.
        const std::string next = pending_room_.empty() ? room_ : pending_room_;
        pending_room_.clear();
        pending_restart_ = false;
        enter_room(next);
    }
    if (services_.clock) services_.clock->frame();
    if (frame_end_) frame_end_();
}

}  // namespace eng
