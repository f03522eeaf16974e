#include "app/autoplay_pilot.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "core/game.h"
#include "enemies/enemigo_c/enemigo_c.h"
#include "level/fighter.h"
#include "level/monedas.h"
#include "level/player.h"
#include "level/player_fire.h"

namespace autoplay {

namespace {

// How far a path may stray a frame: shots fly straight, bodies steer and surge.
constexpr double kShotSpread = 0.25, kCurveSpread = 1.0, kBodySpread = 1.2;
// A shot still swelling from nothing is as big as a grown one.
constexpr double kShotMinHalf = 11;

// The danger of a predicted hit, of passing close, of setting off a sentry.
constexpr double kHit = 1000, kNear = 4, kNearGap = 24;
constexpr double kRingCost = 40, kShockwaveRingCost = 100, kShockwaveZone = 300;
// What lining up, coins and a good post are worth.
constexpr double kAim = 30, kAimCap = 60, kCoin = 14, kCoinCap = 50, kHome = 25, kCentre = 10;
constexpr double kSteady = 0.02;

// A hit soon counts fully; one further off less, as there is time to change course. By frames
// from now, 1 to kHorizon.
const double* urgency_table() {
    static const auto table = [] {
        std::array<double, kHorizon + 1> t{};
        // 0.93 to the power of the frames past the tenth, as a product: the C libraries' pow
        // differ in the last bit, and the bot must choose alike in every build.
        for (int f = 0; f <= kHorizon; ++f) t[size_t(f)] = f <= 10 ? 1 : t[size_t(f - 1)] * 0.93;
        return t;
    }();
    return table.data();
}
double urgency(int f) { return urgency_table()[f]; }

// The entity's velocity: on a path, what the last frame moved it; else its motion.
void velocity(const eng::Entity& e, double& vx, double& vy) {
    if (e.on_path()) {
        vx = e.x - e.xprevious;
        vy = e.y - e.yprevious;
    } else {
        vx = e.hspeed();
        vy = e.vspeed();
    }
}

Threat threat_of(const eng::Entity& e, double spread, double min_half) {
    const eng::Box b = e.bbox();
    Threat t{(b.left + b.right) / 2, (b.top + b.bottom) / 2, (b.right - b.left) / 2, (b.bottom - b.top) / 2,
             0, 0, spread};
    t.hw = std::max(t.hw, min_half);
    t.hh = std::max(t.hh, min_half);
    velocity(e, t.vx, t.vy);
    return t;
}

Mark mark_of(const eng::Entity& e) {
    Mark m{e.x, e.y, 0, 0};
    velocity(e, m.vx, m.vy);
    return m;
}

// A sentry: it rams until its attack is spent, sets off inside its ring, and the shockwave's
// sentry sends its wave.
void look_at_sentry(const eng::World& w, const EnemigoC& c, LevelView& v) {
    if (c.control < 4) v.threats.push_back(threat_of(c, kBodySpread, 0));
    if (c.control == 1 && c.y > w.camera.y)
        v.rings.push_back({c.x, c.y, c.vspeed(), c.diametro + 10,
                           c.variant.shot ? kRingCost : kShockwaveRingCost});
    if (c.variant.shot == nullptr && (c.control == 2 || c.control == 3)) {
        // The ring closes 5 px a frame; below 50 the wave starts, 15 px a frame, and it ends
        // once it is past the ring's first size by 10.
        const double radius =
            c.control == 3 ? c.diametro_COLISION : -15 * std::max(0.0, std::floor((c.diametro - 50) / 5));
        v.waves.push_back({c.x, c.y, radius, c.diametro_MAX + 25});
    }
}

// Plain lengths: precise to the last bit is not needed here, and much slower.
double length(double dx, double dy) { return std::sqrt(dx * dx + dy * dy); }

// The frames f from first to last (within 1 to kHorizon) at which a coordinate c + vel f,
// widened by pad either side, can reach [lo, hi]; first > last when it never does.
void frames_within(double c, double vel, double pad, double lo, double hi, int& first, int& last) {
    if (std::fabs(vel) < 1e-9) {
        if (c + pad < lo || c - pad > hi) first = 1, last = 0;
        return;
    }
    double f0 = (lo - pad - c) / vel, f1 = (hi + pad - c) / vel;
    if (f0 > f1) std::swap(f0, f1);
    first = std::max(first, int(std::floor(f0)));
    last = std::min(last, int(std::ceil(f1)));
}


}  // namespace

bool see(const eng::World& w, LevelView& v) {
    const eng::Entity* ship = w.first<PLAYER>();
    if (!ship) return false;
    v = LevelView{};
    v.ship_x = ship->x;
    v.ship_y = ship->y;
    const eng::Box b = ship->bbox();
    v.box_dx = (b.left + b.right) / 2 - ship->x;
    v.box_dy = (b.top + b.bottom) / 2 - ship->y;
    v.box_hw = (b.right - b.left) / 2;
    v.box_hh = (b.bottom - b.top) / 2;
    v.room_w = w.room_width();
    v.left = std::max(30.0, w.camera.x + 20);
    v.right = std::min(v.room_w - 30, w.camera.x + w.camera.w - 20);
    v.top = w.camera.y + 250;
    v.bottom = w.camera.y + w.camera.h - 120;
    v.bullet_speed = 40 + game(w).state.shop_speed / 2;
    for (auto [dx, dy] : player_volley(game(w).state.player)) v.volley_half_width = std::max(v.volley_half_width, std::fabs(double(dx)));
    v.magnet = 40 + 20 * game(w).state.shop_iman;

    // What the kinds say they are, kind by kind in the order they were registered.
    auto alive = [](const eng::Entity& e) {
        const auto* f = dynamic_cast<const Fighter*>(&e);
        return !f || f->vida >= 1;
    };
    w.each_with_traits(traits::kStraightShot, [&](eng::Entity& e) {
        if (!(e.kind_traits() & traits::kCurving)) v.threats.push_back(threat_of(e, kShotSpread, kShotMinHalf));
    });
    w.each_with_traits(traits::kCurvingShot,
                       [&](eng::Entity& e) { v.threats.push_back(threat_of(e, kCurveSpread, kShotMinHalf)); });
    auto worth_shooting = [&](const eng::Entity& e) {
        if (e.y > 50 && e.y < v.ship_y - 60 && e.x > w.camera.x && e.x < w.camera.x + w.camera.w)
            v.enemies.push_back(mark_of(e));
    };
    w.each_with_traits(traits::kBody, [&](eng::Entity& e) {
        if (!alive(e)) return;
        v.threats.push_back(threat_of(e, kBodySpread, 0));
        worth_shooting(e);
    });
    w.each_with_traits(traits::kSentryBody, [&](eng::Entity& e) {
        if (const auto* c = dynamic_cast<const EnemigoC*>(&e)) look_at_sentry(w, *c, v);
        if (alive(e)) worth_shooting(e);
    });
    w.each_with_traits(traits::kPickup, [&](eng::Entity& e) {
        const auto* coin = dynamic_cast<const MONEDAS*>(&e);
        if (!coin || coin->control != 2) v.coins.push_back(mark_of(e));
    });
    return true;
}

bool look(const eng::World& w, LevelView& v) {
    if (!see(w, v)) return false;
    // Only what can come near where the ship can be within the horizon is worth the pilot's while.
    const double x0 = std::min(v.left, v.ship_x) + v.box_dx, x1 = std::max(v.right, v.ship_x) + v.box_dx;
    const double y0 = std::min(v.top, v.ship_y) + v.box_dy, y1 = std::max(v.bottom, v.ship_y) + v.box_dy;
    std::erase_if(v.threats, [&](const Threat& t) {
        const double pad = 2 + t.spread * kHorizon + kNearGap;
        int first = 1, last = kHorizon;
        frames_within(t.x, t.vx, v.box_hw + t.hw + pad, x0, x1, first, last);
        frames_within(t.y, t.vy, v.box_hh + t.hh + pad, y0, y1, first, last);
        return first > last;
    });
    return true;
}

void ship_path(const LevelView& v, double tx, double ty, double (&px)[kHorizon], double (&py)[kHorizon]) {
    // The ship keeps to a straight line: each frame it covers a third of what is left, at
    // most 120 px.
    const double x0 = std::clamp(v.ship_x, 30.0, v.room_w - 30), y0 = v.ship_y;
    const double dx = tx - x0, dy = ty - y0, d0 = length(dx, dy);
    const double per_px = d0 > 0 ? 1 / d0 : 0;
    double left = d0;
    for (int k = 0; k < kHorizon; ++k) {
        left -= std::min(left * (1.0 / 3), 120.0);
        const double done = 1 - left * per_px;
        px[k] = x0 + dx * done;
        py[k] = y0 + dy * done;
    }
}

double danger(const LevelView& v, double tx, double ty) {
    double px[kHorizon], py[kHorizon];
    ship_path(v, tx, ty, px, py);
    // The range the centre of the ship's box sweeps (its path is a straight line).
    const double cx0 = std::min(px[0], px[kHorizon - 1]) + v.box_dx, cx1 = std::max(px[0], px[kHorizon - 1]) + v.box_dx;
    const double cy0 = std::min(py[0], py[kHorizon - 1]) + v.box_dy, cy1 = std::max(py[0], py[kHorizon - 1]) + v.box_dy;

    double cost = 0;
    for (const Threat& t : v.threats) {
        // Only the frames at which the threat can come near the ship's sweep are looked at.
        const double pad = 2 + t.spread * kHorizon + kNearGap;
        int first = 1, last = kHorizon;
        frames_within(t.x, t.vx, v.box_hw + t.hw + pad, cx0, cx1, first, last);
        frames_within(t.y, t.vy, v.box_hh + t.hh + pad, cy0, cy1, first, last);
        for (int f = first; f <= last; ++f) {
            const int k = f - 1;
            const double margin = 2 + t.spread * f;
            const double gx = std::fabs(px[k] + v.box_dx - (t.x + t.vx * f)) - v.box_hw - t.hw - margin;
            if (gx >= kNearGap) continue;
            const double gy = std::fabs(py[k] + v.box_dy - (t.y + t.vy * f)) - v.box_hh - t.hh - margin;
            if (gy >= kNearGap) continue;
            if (gx < 0 && gy < 0) {
                cost += kHit * urgency(f);
                break;  // a shot is spent on its hit, a body does it once
            }
            const double gap = length(std::max(gx, 0.0), std::max(gy, 0.0));
            cost += kNear * (1 - gap / kNearGap) * urgency(f);
        }
    }
    for (const Ring& r : v.rings)
        for (int k = 0; k < kHorizon; k += 3) {
            const double f = k + 1;
            if (length(px[k] - r.x, py[k] - (r.y + r.vy * f)) < r.r + 10) {
                cost += r.cost * urgency(int(f));
                break;
            }
        }
    for (const Shockwave& s : v.waves) {
        for (int k = 0; k < kHorizon; ++k) {
            const double radius = s.radius + 15 * (k + 1);
            if (radius <= 0 || radius > s.reach) continue;
            if (length(px[k] - s.x, py[k] - 100 - s.y) < radius - 50 + 10) {
                cost += kHit * urgency(k + 1);
                break;
            }
        }
        // Waiting inside the reach, the wave comes later all the same.
        const double d = length(tx - s.x, ty - 100 - s.y), limit = s.reach - 50 + 40;
        if (d < limit) cost += kShockwaveZone * std::min(1.0, (limit - d) / 80);
    }
    return cost;
}

double appeal(const LevelView& v, double tx, double ty) {
    double aim = 0;
    const double width = 18 + v.volley_half_width;
    for (const Mark& m : v.enemies) {
        const double t = (v.ship_y - m.y) / v.bullet_speed;
        const double dx = (tx - (m.x + m.vx * t)) / width;
        aim += kAim / (1 + dx * dx);
    }
    double coins = 0;
    for (const Mark& c : v.coins) {
        const double d = length(tx - (c.x + c.vx * 10), ty - (c.y + c.vy * 10)) - v.magnet;
        coins += kCoin / (1 + std::max(d, 0.0) / 120);
    }
    const double home = v.bottom - 140, centre = (v.left + v.right) / 2, half = (v.right - v.left) / 2;
    const double dy = (ty - home) / 450, dx = (tx - centre) / half;
    return std::min(aim, kAimCap) + std::min(coins, kCoinCap) - kHome * dy * dy - kCentre * dx * dx;
}

Plan choose(const LevelView& v, double last_x, double last_y) {
    Plan best{v.ship_x, v.ship_y, -1e18};
    auto consider = [&](double x, double y) {
        x = std::clamp(x, v.left, v.right);
        y = std::clamp(y, v.top, v.bottom);
        const double score = appeal(v, x, y) - danger(v, x, y) - kSteady * length(x - last_x, y - last_y);
        if (score > best.score) best = {x, y, score};
    };
    consider(last_x, last_y);
    // A coarse grid over the screen and a few points around the ship, then a finer look
    // around the best of them.
    constexpr int kColumns = 7, kRows = 5;
    const double cw = (v.right - v.left) / (kColumns - 1), rh = (v.bottom - v.top) / (kRows - 1);
    for (int i = 0; i < kColumns; ++i)
        for (int j = 0; j < kRows; ++j) consider(v.left + cw * i, v.top + rh * j);
    for (double dx : {-50.0, 0.0, 50.0})
        for (double dy : {-50.0, 0.0, 50.0}) consider(v.ship_x + dx, v.ship_y + dy);
    const Plan coarse = best;
    for (double dx : {-1.0, 1.0}) consider(coarse.x + dx * cw / 3, coarse.y);
    for (double dy : {-1.0, 1.0}) consider(coarse.x, coarse.y + dy * rh / 3);
    return best;
}

}  // namespace autoplay
