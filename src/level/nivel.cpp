/*
 * Directs a run of the level: it resets the run's state, creates the ship and sends hazards and
 * enemies as the rounds advance. Two paths work side by side. Timers send volleys, lone enemies
 * and round ticks, while step() sends the next wave or boss once the kinds it checks are gone.
 * Both paths raise ronda, which shortens the timer periods and widens the volleys.
 */
#include "level/nivel.h"

#include <algorithm>
#include <cmath>

#include "core/frame_services.h"
#include "core/pause_button.h"
#include "core/save.h"
#include "core/settings.h"
#include "level/level_enemies.h"
#include "level/nivel_disparo.h"
#include "level/player.h"

// Upper bounds are inclusive: round 5 waits 9 and round 6 waits 8. The result sets the next
// kVolley timer.
double nivel_volley_period(double r) {
    if (r <= 5) return 9;
    if (r <= 10) return 8;
    if (r <= 15) return 7;
    if (r <= 20) return 6;
    if (r <= 25) return 5;
    if (r <= 30) return 4;
    if (r <= 35) return 3.5;
    if (r <= 40) return 3;
    if (r <= 45) return 2.5;
    if (r <= 50) return 2;
    return 1.5;
}

// Bands span five rounds: round 12 is above 10 but not above 15, so it gives band 3. Past round 50
// the result is the special value 50, not 11, and nivel_volley_pattern() must recognise it. For
// any ordinary number the loop returns before the last line.
int nivel_volley_band(double r) {
    if (r > 50) return 50;
    for (int band = 1; band <= 10; ++band)
        if (r <= band * 5) return band;
    return 10;
}

// Offsets are relative to the volley's centre. Band n has n shots, and the entry for band 50 has
// eleven.
const std::vector<std::pair<int, int>>& nivel_volley_pattern(int band) {
    static const std::vector<std::pair<int, int>> patterns[11] = {
        {{0, 0}},
        {{0, 0}, {25, 0}},
        {{-25, -25}, {0, 0}, {25, -25}},
        {{-50, -25}, {-25, 0}, {0, 0}, {25, -25}},
        {{-50, -50}, {-25, -25}, {0, 0}, {25, -25}, {50, -50}},
        {{-50, -50}, {-25, -25}, {0, 0}, {25, 0}, {50, -25}, {75, -50}},
        {{-75, -75}, {-50, -50}, {-25, -25}, {0, 0}, {25, -25}, {50, -50}, {75, -75}},
        {{-75, -75}, {-50, -50}, {-25, -25}, {0, 0}, {25, 0}, {50, -25}, {75, -50}, {100, -75}},
        {{-100, -100}, {-75, -75}, {-50, -50}, {-25, -25}, {0, 0}, {25, -25}, {50, -50}, {75, -75},
         {100, -100}},
        {{-100, -100}, {-75, -75}, {-50, -50}, {-25, -25}, {0, 0}, {25, 0}, {50, -25}, {75, -50},
         {100, -75}, {125, -100}},
        {{-125, -125}, {-100, -100}, {-75, -75}, {-50, -50}, {-25, -25}, {0, 0}, {25, -25},
         {50, -50}, {75, -75}, {100, -100}, {125, -125}},
    };
    // Band 3 reads index 2 and band 50 reads index 10. Other values are clamped, so 0 gives the
    // single shot and 11 gives the ten-shot pattern.
    return patterns[band == 50 ? 10 : std::clamp(band, 1, 10) - 1];
}

namespace {
// 10 s at first, a second less every `step` rounds, down to 5 s.
double stepped_period(double r, int step) {
    // With step 5, round 12 fails at 5 and 10, passes at 15 and gives 8; rounds above 25 give 5.
    // With step 4 that floor starts above round 20.
    for (int i = 0; i < 5; ++i)
        if (r <= step * (i + 1)) return 10 - i;
    return 5;
}
}  // namespace

double nivel_single_c_period(double r) { return stepped_period(r, 5); }
double nivel_single_a_period(double r) { return stepped_period(r, 4); }

double nivel_round_tick_period(double player) {
    static const double periods[8] = {12, 11.5, 11, 10.5, 10, 9.5, 9, 8.5};
    const int p = int(player);
    // The p == player test rejects fractions: 3 gives 11, while 2.5 and 9 both fall back to 10.
    return p >= 1 && p <= 8 && p == player ? periods[p - 1] : 10;
}

void NIVEL::create() {
    World& w = world();
    // Cycles 1, 2, 3 and back to 1, one step per level start, and must be settled before
    // script_background() is called below.
    game(w).state.bg_control += 1;
    if (game(w).state.bg_control > 3) game(w).state.bg_control = 1;
    script_DATOS_GUARDAR(game(w));
    switch_music(w, "snd_musica_menu", "snd_musica_nivel");
    game(w).state.score = 0;
    game(w).state.ronda = 1;
    game(w).state.monedas_partida = 0;
    game(w).state.NIVEL_BOSS = 0;
    Index_Coins = 0;
    Aleatorio = 0;
    // Counts up with each wave and brings the boss once above 2, so starting at 1 puts two waves
    // before each boss.
    Boss = 1;
    script_background(w);
    // The ship starts 200 below the room's bottom edge, out of sight.
    w.create<PLAYER>(w.room_width() / 2.0, w.room_height() + 200.0, -5000);
    for (int t : {kVolley, kSingleC, kSingleA, kRoundTick}) set_timer(t, 5);
}

void NIVEL::timer(int i) {
    World& w = world();
    const double W = w.room_width();
    switch (i) {
        case kVolley: {
            // Each case sets its own timer again, using the round at that moment, so a later rise
            // in ronda shows only from the following wait.
            set_timer(kVolley, nivel_volley_period(game(w).state.ronda));
            // In the 900-wide level the centre falls between 50 and 850. Offsets are added
            // afterwards, so the outer shots of a wide pattern can start beyond the sides.
            xxxx = double(w.rng().irandom_range(50, long(W) - 50));
            yyyy = -50;
            play_sfx(w, "snd_cannon_disparo");
            CNT_Ronda5 = nivel_volley_band(game(w).state.ronda);
            for (auto [dx, dy] : nivel_volley_pattern(int(CNT_Ronda5)))
                w.create<NIVEL_Disparo>(xxxx + dx, yyyy + dy, -5000);
            break;
        }
        case kSingleC: {
            set_timer(kSingleC, nivel_single_c_period(game(w).state.ronda));
            // The timer is already set again, so a lone C blocked by its wave's generator is
            // skipped, not postponed.
            if (!w.exists("ENEMIGO_C_GENERADOR")) {
                CNT_Ronda = level_single_c_variant(game(w).state.ronda);
                const double x0 = double(w.rng().irandom_range(100, long(W) - 100));
                make_level_enemy(w, LevelEnemy::SingleC, x0, -50, -5000, int(CNT_Ronda));
            }
            break;
        }
        case kSingleA:
            set_timer(kSingleA, nivel_single_a_period(game(w).state.ronda));
            if (!w.exists("ENEMIGO_A_GENERADOR"))
                make_level_enemy(w, LevelEnemy::SingleA, double(w.rng().irandom_range(100, long(W) - 100)), -50, -5000);
            break;
        case kRoundTick:
            // Rounds also advance with time alone, at a pace set by the chosen player.
            set_timer(kRoundTick, nivel_round_tick_period(game(w).state.player));
            game(w).state.ronda += 1;
            break;
        default: break;
    }
}

void NIVEL::step() {
    World& w = world();
    script_control(*this);
    Index_Coins += 0.5;
    // Counted before the early return below, because the warning has to run down while the boss is
    // present.
    if (CNT_Warning > 0) CNT_Warning -= 1;
    // Lone A and C enemies are not in this list, so they do not hold back the next wave.
    if (w.exists("ENEMIGO_A_GENERADOR") || w.exists("ENEMIGO_B_GENERADOR") ||
        w.exists("ENEMIGO_C_GENERADOR") || w.exists("ENEMIGO_D") || w.exists("BOSS_A"))
        return;
    const double cx = w.room_width() / 2.0;
    // The resulting order is wave A, wave B, boss, wave C, wave D, boss, then A again, because
    // Aleatorio keeps its place across a boss.
    if (Boss > 2) {
        Boss = 1;
        game(w).state.ronda += 1;
        make_level_enemy(w, LevelEnemy::Boss, cx, -200, -5000);
        CNT_Warning = kNivelBossWarning * 60;
        return;
    }
    Aleatorio += 1;
    if (Aleatorio > 4) Aleatorio = 1;
    switch (int(Aleatorio)) {
        case 1: make_level_enemy(w, LevelEnemy::WaveA, cx, -200, -5000); break;
        case 2: make_level_enemy(w, LevelEnemy::WaveB, cx, -200, -5000); break;
        case 3: make_level_enemy(w, LevelEnemy::WaveC, cx, -200, -5000); break;
        default: make_level_enemy(w, LevelEnemy::WaveD, cx, -200, -5000); break;
    }
    game(w).state.ronda += 1;
    Boss += 1;
}

void NIVEL::draw() const {
    script_DRAW_INTERFACE(*this, Index_Coins);
    draw_pause_button(world());
    if (CNT_Warning <= 0) return;
    // A band across the middle of the screen, below where the boss settles and above the ship.
    eng::Draw& d = world().draw();
    // Colour and alpha are kept here and put back at the end, so the warning does not tint what is
    // drawn next.
    const eng::Rgb keep_color = d.color();
    const double keep_alpha = d.alpha();
    // The room is wider than the camera, so the band needs screen coordinates to stay put as the
    // camera moves sideways.
    d.set_screen_space(true);
    d.set_color(eng::rgb(0x500000));
    d.set_alpha(0.6);
    d.rectangle(0, kNivelWarningTop, 720, kNivelWarningBottom, false);
    d.set_color(eng::rgb(0xFF4040));
    d.set_alpha(0.9);
    d.rectangle(0, kNivelWarningTop, 720, kNivelWarningTop + 3, false);
    d.rectangle(0, kNivelWarningBottom - 3, 720, kNivelWarningBottom, false);
    // The word breathes once a second; with reduced flashing it holds still.
    const double shown = kNivelBossWarning * 60 - CNT_Warning;
    const double glow = game(world()).settings.reduce_flashing == 1 ? 1 : 0.85 + 0.15 * std::cos(shown * 2 * M_PI / 60);
    d.set_halign(eng::HAlign::Center);
    d.set_valign(eng::VAlign::Middle);
    d.set_font("fnt_40_unicode");
    d.text_color(360, kNivelWarningTop + 40, "WARNING", eng::rgb(0xFF5050), glow);
    d.set_font("fnt_20_unicode");
    d.text_color(360, kNivelWarningBottom - 27, "BOSS INCOMING", eng::c_white, 1);
    d.set_screen_space(false);
    d.set_color(keep_color);
    d.set_alpha(keep_alpha);
}

void NIVEL::vars(eng::Vars& v) const {
    v("Aleatorio", Aleatorio);
    v("Boss", Boss);
    v("xxxx", xxxx);
    v("yyyy", yyyy);
    v("CNT_Ronda5", CNT_Ronda5);
    v("CNT_Ronda", CNT_Ronda);
    v("Index_Coins", Index_Coins);
    v("CNT_Warning", CNT_Warning);
}
