/*
 * Runs a five-ship squadron from its release until none is left. The generator draws one entry
 * path number, and each ship copies it during its own creation, so the number has to be in place
 * before the ships are made. After that step() moves a ship through the stages held in control,
 * while its timers run the volleys and the drain. The variant drawn at creation stays in CNT_Ronda
 * and settles the head sprite, starting health and volley.
 */
#include "enemies/enemigo_b/enemigo_b.h"

#include "enemies/enemy_common.h"
#include "engine/assets.h"
#include "level/nivel.h"
#include "level/player.h"
#include "level/player_fire.h"
#include "level/score.h"

namespace {
const EnemigoBVariant kVariants[5] = {
    {1, "spr_ENEMIGO_B_01", 1},  {2, "spr_ENEMIGO_B_02", 5},  {3, "spr_ENEMIGO_B_03", 15},
    {4, "spr_ENEMIGO_B_04", 30}, {5, "spr_ENEMIGO_B_05", 60},
};
}  // namespace

const EnemigoBVariant& enemigo_b_variant(double CNT_Ronda) {
    const int n = int(CNT_Ronda);
    // The fraction is cut off first, so 3.9 reads variant 3; 0 or 6 falls back to variant 1
    // instead of reading outside the table.
    return kVariants[n >= 1 && n <= 5 ? n - 1 : 0];
}

// Variant 3 in round 9 gets 15 * 10 / 5 = 30. The factor is r + 1, so round 0 still gives a
// positive value, 0.2 for variant 1.
double enemigo_b_vida(double CNT_Ronda, double r) { return enemigo_b_variant(CNT_Ronda).base * (r + 1) / 5; }

const std::vector<std::pair<int, int>>& enemigo_b_volley(double CNT_Ronda) {
    return nivel_volley_pattern(enemigo_b_variant(CNT_Ronda).CNT_Ronda);
}

std::string enemigo_b_entry_path(double Path_Create) {
    const int k = int(Path_Create);
    return "path_ENEMIGO_B_0" + std::to_string(k >= 1 && k <= 5 ? k : 1);
}

// Round 5 gives 6 and round 6 wraps to 1, so with r from 0 up the result stays in 1 to 6.
int enemigo_b_round_path_number(double r) { return int(long(r) % 6) + 1; }

std::string enemigo_b_round_path(double r) {
    return "path_ENEMIGO_B_RONDA_0" + std::to_string(enemigo_b_round_path_number(r));
}

// --- Enemy B --------------------------------------------------------------------------------

void ENEMIGO_B::create() {
    World& w = world();
    colision = 0;
    control = kStartEntry;
    spr_index = 0;
    ENEMIGO_B_Angle_1 = 0;
    ENEMIGO_B_Angle_2 = 0;
    sprite_index = &spr("spr_ENEMIGO_B_Cuerpo");
    image_index = 0;
    image_speed = 0;
    const Entity* wave = w.first<ENEMIGO_B_GENERADOR>();
    // A ship made while no generator exists flies entry path 1.
    Path_Create = wave ? static_cast<const ENEMIGO_B_GENERADOR*>(wave)->Path_Create : 1;
    CNT_Ronda = enemy_variant_by_round(w, game(w).state.ronda);
    spr_sprite = &spr(enemigo_b_variant(CNT_Ronda).head);
    vida = enemigo_b_vida(CNT_Ronda, game(w).state.ronda);
    vida_MAX = vida;
    glow = &spr("spr_ENEMIGO_B_Glow");
    collide_with<PLAYER_DISPARO, PLAYER>();
}

void ENEMIGO_B::step() {
    // No leaving rule: enemy B stays in the level until it dies or the run ends.
    if (script_GAME_OVER(*this)) return;
    if (enemy_standard_death(*this)) return;
    World& w = world();
    if (control == kStartEntry) {
        path_start(w.assets().path(enemigo_b_entry_path(Path_Create)), kEnemigoBEntrySpeed, eng::PathEnd::Stop,
                   true);
        control = kEntry;
    }
    // The stages that follow the end of the entry all run in the update that sees it.
    if (control == kEntry && (path_position >= 1 || !on_path())) {
        // Losing the path counts as finishing it, so a ship cannot hang in the entry stage.
        path_end();
        control = kEntryDone;
    }
    if (control == kEntryDone) {
        set_timer(kDrain, 10);
        control = kChooseRound;
    }
    if (control == kChooseRound) {
        path_start(w.assets().path(enemigo_b_round_path(game(w).state.ronda)), kEnemigoBRoundSpeed,
                   eng::PathEnd::Continue, true);
        // Armed here, so no volley falls during the entry. Each ship draws its own delay, so the
        // five do not fire in step.
        set_timer(kFire, w.rng().random_range(2, 5));
        control = kRound;
    }
}

void ENEMIGO_B::timer(int i) {
    World& w = world();
    if (i == kFire) {
        play_sfx(w, "snd_enemigo_b_disparo");
        set_timer(kFire, w.rng().random_range(3, 5));
        for (auto [dx, dy] : enemigo_b_volley(CNT_Ronda)) w.create<NIVEL_Disparo>(x + dx, y + dy, -5000);
    } else if (i == kDrain) {
        set_timer(kDrain, 1);
        enemy_ship_drain(*this);
    }
}

void ENEMIGO_B::collision(Entity& other) { enemy_standard_collision(*this, other); }

void ENEMIGO_B::animate() {
    ENEMIGO_B_Angle_1 += 5;
    ENEMIGO_B_Angle_2 -= 5;
    spr_index += 1;
    enemy_hit_flash_count(*this);
}

void ENEMIGO_B::draw() const {
    script_ENEMIGO_Glow(*this);
    const EnemyLayer layers[] = {
        {sprite_index, 0, x, y, 1, 1, ENEMIGO_B_Angle_1, eng::c_white, 1},
        {sprite_index, 0, x, y, 1, 1, ENEMIGO_B_Angle_2, eng::c_white, 1},
        {spr_sprite, spr_index, x, y, 1, 1, 0, eng::c_white, 1},
    };
    enemy_draw_layers(*this, layers);
    enemy_hit_flash(*this, layers);
    enemy_health_bar(*this, 20, 70);
}

void ENEMIGO_B::vars(eng::Vars& v) const {
    Fighter::vars(v);
    v("control", control);
    v("Path_Create", Path_Create);
    v("CNT_Ronda", CNT_Ronda);
    v("spr_index", spr_index);
    v("spr_sprite", spr_sprite ? spr_sprite->name : std::string());
    v("ENEMIGO_B_Angle_1", ENEMIGO_B_Angle_1);
    v("ENEMIGO_B_Angle_2", ENEMIGO_B_Angle_2);
}

// --- The wave -------------------------------------------------------------------------------

void ENEMIGO_B_GENERADOR::create() {
    Path_Create = 1;
    set_timer(kRelease, 1);
    // Must stay later than the release: a poll before it could find no ship and remove the
    // generator with nothing released.
    set_timer(kPoll, 2);
}

void ENEMIGO_B_GENERADOR::timer(int i) {
    World& w = world();
    if (i == kRelease) {
        Path_Create = double(w.rng().irandom_range(1, 5));
        const double cx = w.room_width() / 2.0;
        // k runs from -2 to 2, so in a room 1000 wide the ships start at x 200, 350, 500, 650 and
        // 800.
        for (int k = -2; k <= 2; ++k) w.create<ENEMIGO_B>(cx + 150 * k, -250, -500);
        set_timer(kPoll, 1);
    } else if (i == kPoll) {
        set_timer(kPoll, 0.25);
        if (!w.exists<ENEMIGO_B>()) destroy();
    }
}

void ENEMIGO_B_GENERADOR::vars(eng::Vars& v) const { v("Path_Create", Path_Create); }
