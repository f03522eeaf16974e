#include "app/autoplay.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "app/autoplay_pilot.h"
#include "core/game.h"
#include "core/pause_button.h"
#include "level/nivel_completado.h"
#include "level/player.h"
#include "screens/menu/menu_buttons.h"
#include "platform/ads_sim.h"
#include "screens/consumibles/consumibles.h"
#include "screens/menu/menu.h"
#include "screens/recompensa/boton_recompensa.h"
#include "screens/recompensa/recompensa_diaria.h"
#include "screens/recompensa/reward_clock.h"
#include "screens/select/select_player.h"
#include "screens/shop/shop.h"

namespace autoplay {

namespace {
constexpr long kSettle = 20;    // frames a screen is looked at before the first tap
constexpr long kAfterTap = 12;  // frames between taps
constexpr long kNextWait = 30;  // frames the Next button is up before it is tapped
constexpr int kMaxTaps = 40;    // taps in one screen before the bot gives up on it and goes back
constexpr int kMaxMenuVisits = 6;  // menu visits between runs before it just plays
// The upgrades in the order they are bought at equal levels, as rows of the upgrade table
// (shop_kind): health, shot power, shot speed, the magnet.
constexpr int kUpgrades[] = {2, 3, 4, 1};
// The consumables bought before a run, in order, as rows of their table (consumables()), and
// how many of each: two shields, one clone.
struct Want {
    int row;
    double count;
};
constexpr Want kConsumables[] = {{2, 2}, {1, 1}};

// Whether the game has a ship n (a tile of its own on the ship screen).
bool ship_exists(double n) { return select_player_kind(int(n)) != nullptr; }

// The row of the upgrade to buy now: affordable, the lowest level, ties in kUpgrades' order;
// or 0.
int upgrade_to_buy(const GameState& g) {
    int best = 0;
    double best_level = 0;
    for (int row : kUpgrades) {
        const ShopOffer o = shop_offer(g, shop_kind(row));
        if (o.look == ShopLook::Affordable && (!best || o.level < best_level)) best = row, best_level = o.level;
    }
    return best;
}

bool next_ship_affordable(const GameState& g) {
    return ship_exists(g.player_desbloqueo + 1) &&
           selection_affordable(g.monedas, selection_price(kShipCoin, g.player_desbloqueo + 1));
}

// The row of the consumable to buy now, or 0.
int consumable_to_buy(const GameState& g) {
    for (const Want& want : kConsumables) {
        const Consumable& c = consumables()[size_t(want.row - 1)];
        if (g.*c.count < want.count && consumable_look(g, c) == ShopLook::Affordable) return want.row;
    }
    return 0;
}
}  // namespace

void Bot::poll(long, plat::InputFrame& out) {
    back_key_ = false;
    if (w_.room() != room_) enter_room();
    ++room_frames_;
    if (!runs_.empty()) {
        Run& run = runs_.back();
        run = as_it_stands(run);
        if (room_ == room_NIVEL && !run.ended && w_.exists<PLAYER>() && game(w_).state.health < health_seen_) {
            run.hits += int(health_seen_ - game(w_).state.health);
            if (!run.first_hit_frame) run.first_hit_frame = w_.frame_number();
        }
        health_seen_ = game(w_).state.health;
    }
    const bool form = consent_form_up();
    if (!form) form_frames_ = 0;
    if (form) {
        consent_form();
    } else if (lift_due_) {
        down_ = lift_due_ = false;
        wait_ = kAfterTap;
    } else if (room_ == room_NIVEL && w_.exists<PLAYER>()) {
        in_level();
    } else if (down_) {
        lift();
    } else if (wait_ > 0) {
        --wait_;
    } else if (room_frames_ > kSettle) {
        on_screen();
    }
    out.finger_down = down_;
    out.finger_x = float(fx_);
    out.finger_y = float(fy_);
    if (back_key_) {
        out.pressed.push_back(plat::Key::Backspace);
        out.released.push_back(plat::Key::Backspace);
    }
}

bool Bot::consent_form_up() const {
    // Only where a person answers (the window): headless the stand-in answers by itself, as
    // its `consent` setting says.
    const auto* sim = dynamic_cast<const plat::AdsSim*>(w_.services().ads);
    return sim && sim->config().player && sim->form_showing();
}

void Bot::consent_form() {
    ++form_frames_;
    if (down_) {
        // Whatever the finger was on, it comes off first; the form's own tap comes after.
        down_ = lift_due_ = false;
        return;
    }
    if (form_frames_ <= kSettle) return;
    const plat::AdsRect accept = plat::ads_layout::kFormAccept;
    hold((accept.x0 + accept.x1) / 2, (accept.y0 + accept.y1) / 2);
    lift_due_ = true;
}

Run Bot::as_it_stands(Run r) const {
    if (r.ended || room_ != room_NIVEL || w_.room() != room_NIVEL) return r;
    r.end_frame = w_.frame_number();
    r.score = game(w_).state.score;
    r.ronda = game(w_).state.ronda;
    r.coins = game(w_).state.monedas - coins_at_start_;
    if (auto* ship = w_.first<PLAYER>()) {
        r.last_hit_by = ship->last_hit_by;
    } else if (auto* end = w_.first<NIVEL_Completado>()) {
        r.last_hit_by = end->last_hit_by;
        r.ended = true;
    }
    return r;
}

void Bot::enter_room() {
    room_ = w_.room();
    room_frames_ = 0;
    wait_ = 0;
    taps_ = 0;
    next_seen_ = 0;
    // A tap whose press changed the screen is not lifted on the new one where it stands.
    lift_due_ = false;
    if (room_ == room_MENU) ++menu_visits_;
    if (room_ == room_NIVEL) {
        menu_visits_ = 0;
        runs_.push_back(Run{});
        runs_.back().start_frame = w_.frame_number() + 1;
        coins_at_start_ = game(w_).state.monedas;
        health_seen_ = game(w_).state.health;
        if (const eng::Entity* ship = w_.first<PLAYER>()) last_tx_ = ship->x, last_ty_ = ship->y;
    }
}

void Bot::in_level() {
    // A touch the game never got (the banner still stood where it was pressed, or a pause
    // forgot it) is lifted, and pressed again on the next frame.
    if (down_ && !w_.input().finger_held()) {
        down_ = false;
        return;
    }
    LevelView v;
    if (!look(w_, v)) return;
    const Plan p = choose(v, last_tx_, last_ty_);
    last_tx_ = p.x;
    last_ty_ = p.y;
    const double fx = std::clamp(p.x - w_.camera.x, 0.0, w_.camera.w - 1);
    double fy = std::clamp(p.y + 100 - w_.camera.y, 0.0, w_.camera.h - 1);
    // A finger put down on the pause button would pause the run: the bot steers from under it.
    if (kPauseButton.contains(float(fx), float(fy))) fy = kPauseButton.y1;
    hold(fx, fy);
}

void Bot::on_screen() {
    if (room_ == room_CARGANDO) return;
    if (taps_ >= kMaxTaps && room_ != room_MENU) return back();
    if (room_ == room_RECOMPENSA_DIARIA) return reward_screen();
    if (room_ == room_MENU) return menu();
    if (room_ == room_SELECT_PLAYER) return ship_screen();
    if (room_ == room_SELECT_CONSUMIBLES) return consumables_screen();
    if (room_ == room_NIVEL) return end_table();
    back();  // a screen the bot has no business on
}

void Bot::reward_screen() {
    auto* r = w_.first<RECOMPENSA_DIARIA>();
    if (!r || r->control != 1) return;  // the coins are still counting up
    tap_at(w_.camera.w / 2, w_.camera.h / 2);  // any lift goes on; nothing stands there to press
}

void Bot::menu() {
    auto tap_on = [&](const eng::Entity* e) {
        if (e) tap(*e);
        return e != nullptr;
    };
    if (menu_visits_ <= kMaxMenuVisits) {
        if (reward_due(game(w_).state, clock_now(w_)) && tap_on(w_.first<BOTON_RECOMPENSA>())) return;
        if ((upgrade_to_buy(game(w_).state) || next_ship_affordable(game(w_).state)) &&
            tap_on(w_.first<MENU_Select_Player>()))
            return;
        if (consumable_to_buy(game(w_).state) && tap_on(w_.first<MENU_Consumibles>())) return;
    }
    tap_on(w_.first<MENU_Boton_Play>());
}

void Bot::ship_screen() {
    if (const int row = upgrade_to_buy(game(w_).state))
        if (const eng::Entity* tile = w_.first<SHOP>(row)) return tap(*tile);
    if (next_ship_affordable(game(w_).state))
        if (const eng::Entity* tile = w_.first<SelectPlayerTile>(int(game(w_).state.player_desbloqueo + 1)))
            return tap(*tile);
    back();
}

void Bot::consumables_screen() {
    if (const int row = consumable_to_buy(game(w_).state))
        if (const eng::Entity* tile = w_.first<ConsumibleTile>(row)) return tap(*tile);
    back();
}

void Bot::end_table() {
    const eng::Entity* next = w_.first<BOTON_Next>();
    if (!next) return;
    if (++next_seen_ > kNextWait) tap(*next);
}

void Bot::back() {
    if (const eng::Entity* b = w_.first<BOTON_ATRAS>()) return tap(*b);
    back_key_ = true;
    wait_ = kAfterTap;
}

void Bot::tap(const eng::Entity& e) {
    const eng::Box b = e.bbox();
    double x = (b.left + b.right) / 2, y = (b.top + b.bottom) / 2;
    if (!e.contains_point(x, y)) x = e.x, y = e.y;
    tap_at(x - w_.camera.x, y - w_.camera.y);
}

void Bot::tap_at(double sx, double sy) {
    hold(sx, sy);
    lift_due_ = true;
    ++taps_;
}

void Bot::hold(double sx, double sy) {
    down_ = true;
    fx_ = sx;
    fy_ = sy;
}

namespace {
// Whether any entity's collision shape holds the screen point.
bool taken(const eng::World& w, double sx, double sy) {
    for (const eng::Entity* e : w.entities())
        if (e->contains_point(sx + w.camera.x, sy + w.camera.y)) return true;
    return false;
}
}  // namespace

void Bot::lift() {
    if (taken(w_, fx_, fy_)) {
        // Slide to the nearest free point of a coarse grid, and lift there next frame.
        double best = -1, bx = fx_, by = fy_;
        for (int i = 0; i < 9; ++i)
            for (int j = 0; j < 16; ++j) {
                const double x = w_.camera.w * (i + 0.5) / 9, y = w_.camera.h * (j + 0.5) / 16;
                const double d = eng::trig::hypot(x - fx_, y - fy_);
                if ((best < 0 || d < best) && !taken(w_, x, y)) best = d, bx = x, by = y;
            }
        fx_ = bx;
        fy_ = by;
        lift_due_ = true;
        return;
    }
    down_ = false;
}

nlohmann::json Bot::report() const {
    nlohmann::json list = nlohmann::json::array();
    for (size_t i = 0; i < runs_.size(); ++i) {
        const Run r = i + 1 == runs_.size() ? as_it_stands(runs_[i]) : runs_[i];
        list.push_back({{"start_frame", r.start_frame},
                        {"end_frame", r.end_frame},
                        {"frames", r.frames()},
                        {"ended", r.ended},
                        {"score", r.score},
                        {"ronda", r.ronda},
                        {"coins", r.coins},
                        {"hits", r.hits},
                        {"first_hit_frame", r.first_hit_frame},
                        {"last_hit_by", r.last_hit_by}});
    }
    return {{"runs", list}};
}

}  // namespace autoplay
