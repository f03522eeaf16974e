// The hourly reward's clock: when the next reward falls due, and how long it is until the next
// full hour. The reward screen and the reward button both go by these.
#pragma once
#include <string>

#include "core/game.h"
#include "platform/platform.h"

// The phone's local date and time, to the whole second.
plat::DateTime clock_now(const World& w);

// The moment the next reward falls due: the stored day at the stored hour + 1, 00:00 (a stored
// 23 gives 00:00 of the next day, a stored -1 gives 00:00 of the stored day).
plat::DateTime reward_due_moment(const GameState& g);
// A reward is due when its due moment is earlier than now.
bool reward_due(const GameState& g, const plat::DateTime& now);

// Stores the day of `today` and the given hour as the last reward's.
void store_reward_moment(GameState& g, const plat::DateTime& today, int hour);

// The countdown numbers: myminute = 59 - minute, mysecond = 59 - second.
void reward_countdown(const plat::DateTime& now, double& myminute, double& mysecond);
// The countdown as "MM:SS", two digits each: the time left until the next full hour less one
// second (00:00 at hh:59:59, 59:59 at hh:00:00).
std::string reward_countdown_text(double myminute, double mysecond);
