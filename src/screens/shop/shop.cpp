#include "screens/shop/shop.h"

#include <cstdio>
#include <iterator>

#include "core/save.h"
#include "engine/assets.h"
#include "screens/buttons.h"

namespace {

constexpr ShopUpgrade kUpgrades[] = {
    {"IMAN\n", "spr_SHOP_IMAN", &GameState::shop_iman, 0, 50, false},
    {"HEALTH\n", "spr_SHOP_VIDA", &GameState::shop_vida, 0, 50, true},
    {"SHOT\nPOWER\n", "spr_SHOP_POWER", &GameState::shop_power, 1, 75, false},
    {"SHOT\nSPEED\n", "spr_SHOP_SPEED", &GameState::shop_speed, 0, 75, false},
};
constexpr const char* kKinds[] = {SHOP_IMAN::Kind, SHOP_VIDA::Kind, SHOP_POWER::Kind, SHOP_SPEED::Kind};

constexpr double kTop = 15;  // the last level
constexpr eng::Rgb kRed{0xFF, 0x00, 0x00};
constexpr eng::Rgb kGreen{0x00, 0xFF, 0x00};
constexpr eng::Rgb kGrey{0x40, 0x40, 0x40};

// Where a tile stands: its upgrade, the level it shows and the price of the next level.
struct Standing {
    const ShopUpgrade& upgrade;
    double level;
    double price;
    bool complete() const { return level >= kTop; }
    bool affordable() const { return !complete() && global.monedas > price - 1; }
};

Standing standing(const SHOP& self) {
    const ShopUpgrade& u = shop_upgrade(self.kind_name());
    const double level = global.*u.level - u.level_offset;
    return {u, level, self.Coins * (level + 1)};
}

}  // namespace

const ShopUpgrade& shop_upgrade(std::string_view kind) {
    for (size_t i = 0; i < std::size(kKinds); ++i)
        if (kind == kKinds[i]) return kUpgrades[i];
    std::fprintf(stderr, "zentrix: %.*s is not an upgrade tile\n", int(kind.size()), kind.data());
    return kUpgrades[0];
}

void SHOP::create() { script_SHOP_Create(*this); }
void SHOP::step() { script_SHOP_Step(*this); }
void SHOP::draw() { script_SHOP_Draw(*this); }

void SHOP::vars(eng::Vars& v) const {
    v("Coins", Coins);
    v("Index", Index);
    v("Index_Coins", Index_Coins);
}

void script_SHOP_Create(SHOP& self) {
    self.sprite_index = &self.spr("spr_SHOP_Tile");
    self.image_speed = 0;
    self.Coins = shop_upgrade(self.kind_name()).Coins;
    self.Index = 0;
    self.Index_Coins = 0;
}

void script_SHOP_Step(SHOP& self) {
    self.Index_Coins += 0.5;
    self.Index += 0.5;
    if (!tap_released_on(self)) return;
    const Standing s = standing(self);
    if (!s.affordable()) return;
    play_sfx(self.world(), "snd_shop");
    global.monedas -= s.price;
    global.*s.upgrade.level += 1;
    if (s.upgrade.raises_health) global.health = 5 + global.shop_vida;
    script_DATOS_GUARDAR();
}

void script_SHOP_Draw(SHOP& self) {
    eng::Draw& d = self.world().draw();
    const Standing s = standing(self);
    const eng::Sprite& picture = self.spr(s.upgrade.picture);
    const std::string title = s.upgrade.title + whole(s.level) + "/15";
    const eng::Rgb accent = eng::rgb(global.draw_set_color);
    const double x = self.x, y = self.y;
    d.set_font("fnt_20_unicode");
    d.set_halign(eng::HAlign::Center);
    auto title_at = [&](eng::Rgb color) {
        d.set_valign(eng::VAlign::Bottom);
        d.text_color(x, y - 35, title, color, 1);
        d.set_valign(eng::VAlign::Middle);
    };
    auto price_and_coin = [&](eng::Rgb color) {
        d.text_color(x, y + 55, whole(s.price), color, 1);
        d.sprite(self.spr("spr_Monedas"), self.Index_Coins, x, y + 100);
    };
    if (s.affordable()) {
        title_at(accent);
        d.sprite(picture, self.Index, x, y);
        price_and_coin(accent);
    } else if (!s.complete()) {
        d.sprite(self.spr("spr_SHOP_Glow"), 0, x, y, 1, 1, 0, kRed);
        title_at(eng::c_white);
        d.sprite(picture, 0, x, y, 1, 1, 0, kGrey);
        price_and_coin(eng::c_white);
    } else {
        d.sprite(self.spr("spr_SHOP_Glow"), 0, x, y, 1, 1, 0, kGreen);
        title_at(eng::c_white);
        d.sprite(picture, self.Index, x, y);
    }
}
