/*
 * Applies the shared rules for enemy shots in flight and for hits. The collision routines change
 * vida, health or the shield and create the effects; a fighter that is not a shot is left to die
 * in its own update.
 */
#include "level/hits.h"

#include "level/explosion.h"
#include "level/player.h"

void script_ENEMIGOS_DISPAROS_Create(EnemyShot& self) {
    World& w = self.world();
    self.image_speed = 0;
    self.set_speed(8 + game(w).state.ronda / 5);
    self.Angle_CNT = double(w.rng().choose({0, 1}));
    eng::PartType& t = self.trail;
    t.shape = &self.spr("spr_pt_square");
    t.size_min = 0.2;
    t.size_max = 0.5;
    t.size_incr = -0.02;
    t.speed_min = -3;
    t.speed_max = 3;
    // Centred on the opposite of the shot's heading, which must therefore be set already: 270
    // gives 70 to 110.
    t.dir_min = self.direction() - 200;
    t.dir_max = self.direction() - 160;
    t.life_min = 10;
    t.life_max = 20;
    t.color3(eng::rgb(0xFF0000), eng::rgb(0xFFA040), eng::rgb(0xFFFF00));
}

void script_ENEMIGOS_DISPAROS_Step(EnemyShot& self) {
    // A shot that has just been destroyed must not leave another trail particle.
    if (script_LIMITES_DESTROY(self)) return;
    self.world().particles(kShotTrailDepth).create(self.trail, self.x, self.y + 10, 1);
    self.image_blend = eng::rgb(game(self.world()).state.draw_set_color);
}

bool script_LIMITES_DESTROY(Entity& self) {
    const World& w = self.world();
    if (self.x < -500 || self.x > w.room_width() + 500 || self.y < -1000 || self.y > w.room_height() + 500) {
        self.destroy();
        return true;
    }
    return false;
}

void script_COLISION_CONTRA_DISPARO(Fighter& self, Entity& bullet) {
    self.colision = 3;
    bullet.destroy();
    self.world().create<EXPLOSION>(bullet.x, bullet.y, -1000);
    // At y 50 or higher up the bullet is still spent and the flash still starts, but no vida is
    // lost, so an enemy cannot be worn down while it is entering.
    if (self.y > 50) self.vida -= game(self.world()).state.shop_power;
}

void script_COLISION_CONTRA_PLAYER(Fighter& self, Entity& ship) {
    World& w = self.world();
    auto* player = ship.as<PLAYER>();
    if (player) player->colision = 5;
    // One shield unit is spent in place of one health, and last_hit_by changes only when health is
    // lost.
    if (game(w).state.CONSUMIBLES_ESCUDO > 0) {
        game(w).state.CONSUMIBLES_ESCUDO -= 1;
    } else {
        game(w).state.health -= 1;
        if (player) player->last_hit_by = self.kind_name();
    }
    vibrate(w, kVibrateHit);
    w.create<EXPLOSION_Efecto_Shake>(self.x, self.y, -1000);
    w.create<EXPLOSION>(self.x, self.y, -1000);
    self.vida = 0;
    if (self.enemy_shot) self.destroy();
}
