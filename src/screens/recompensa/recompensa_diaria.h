// The hourly reward screen: its controller pays at most one reward a visit, whole, in the save
// that marks it taken, counts its coins up on the HUD and leads on to the menu; sixteen slots
// show the rewards collected, the next one with its countdown and the ones still locked, and
// restart the screen when a new hour begins.
#pragma once
#include <span>
#include <string>
#include <string_view>

#include "core/game.h"

struct RECOMPENSA_DIARIA : Entity {
    static constexpr const char* Kind = "RECOMPENSA_DIARIA";
    enum Timer { kBlink = 0 };  // flips control_visible every 0.25 s
    double Monedas = 0;          // coins of the reward the HUD shows so far
    double Monedas_CNT = 0;      // coins paid on this visit
    double control = 0;          // 0 while counting, 1 when the player may go on
    double control_visible = 0;  // blink phase of the prompt
    double Index_Coins = 0;
    // The app sent away (the save flushed) ends the count: coming back, the HUD shows the
    // coins whole.
    ~RECOMPENSA_DIARIA() override;
    void end_the_count();
    void create() override;
    void timer(int i) override;
    void step() override;
    void draw() const override;
    void vars(eng::Vars& v) const override;
};

// The slots' table: slot k (1 to 16) is entry k - 1, with its kind, its title number and the
// coins it shows.
struct RewardSlot {
    const char* kind;
    const char* Dia;
    double Coins;
};
std::span<const RewardSlot> reward_slots();
// The number (1 to 16) of the slot of a kind; 0 for a kind that is no slot.
int reward_slot_number(std::string_view kind);
// The coins paid for reward number r (the new count of rewards collected).
double reward_paid(double r);
// A slot's look with r rewards collected: 1 the one just collected (or the last), 2 locked,
// 3 the next one with the countdown, 4 collected earlier.
int reward_slot_look(int slot, double r);

// The sixteen slots share one set of routines: each is a kind of its own (its name from the
// table), made as RecompensaSlot with its slot number.
struct RecompensaSlot : Entity {
    std::string Dia;        // the number in the title, empty for slot 16
    double Coins = 0;       // the amount shown
    double Draw_Monedas = 0;  // the look, 1 to 4, fixed at creation
    double Index_Coins = 0;
    double myminute = 0, mysecond = 0;
    int slot = 0;           // 1 to 16: what its kind is made with
    void create() override;
    void step() override;
    void draw() const override;
    void vars(eng::Vars& v) const override;
};

void script_RECOMPENSA_DIARIA_Create(RecompensaSlot& self);
void script_RECOMPENSA_DIARIA_Step(RecompensaSlot& self);
void script_RECOMPENSA_DIARIA_Draw(const RecompensaSlot& self);

