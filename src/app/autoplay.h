// The autoplay bot: it plays the game as a player would, from the game's own state alone, so
// that a run with the same seed plays the same. It is a layer in front of another input: the
// keys and the quit request of that input pass through, the finger is the bot's own.
//   - In the level it holds the finger down and steers (autoplay_pilot.h).
//   - On the hourly reward it waits for the prompt and taps; on the menu it goes to the ship
//     screen while an upgrade or the next ship is affordable, to the consumables while a
//     shield or the clones are, and otherwise presses Play; it buys upgrades first (health,
//     shot power, shot speed, magnet, the lowest level first), then the next ship, then
//     shields and clones for the next run, and goes Back; on the end-of-run table it taps Next.
//   - When the advertising consent form waits for a person (the window), over whatever screen,
//     it lifts the finger and, once it has looked at the form a moment, taps ACCEPT as a player
//     would.
// A tap is a press and a lift on the next frame; the finger is only lifted where nothing is.
#pragma once
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/world.h"
#include "platform/platform.h"

namespace autoplay {

// One run in the level, as the bot saw it.
struct Run {
    long start_frame = 0;  // the level's first frame
    long end_frame = 0;    // the frame the ship was lost in, or the last frame seen
    bool ended = false;    // the ship was lost
    double score = 0, ronda = 0;
    double coins = 0;  // coins collected in the run
    int hits = 0;                // healths lost
    long first_hit_frame = 0;    // the frame the first health was lost in (0: none yet)
    std::string last_hit_by;  // the kind that took the ship's last health
    long frames() const { return end_frame - start_frame + 1; }
};

class Bot : public plat::InputSource {
public:
    explicit Bot(const eng::World& w) : w_(w) {}
    // Sets the finger for the frame about to run and may add a key; the keys and the quit
    // request already in `out` stay.
    void poll(long frame, plat::InputFrame& out) override;
    const std::vector<Run>& runs() const { return runs_; }
    // The runs for a state dump: every run with its frames, score, round, coins and last hit.
    nlohmann::json report() const;

private:
    // The last run brought up to date with the world, while the level is on.
    Run as_it_stands(Run r) const;
    void enter_room();
    void in_level();
    void on_screen();
    void reward_screen();
    void menu();
    void ship_screen();
    void consumables_screen();
    void end_table();
    // Whether the advertising consent form is up and waits for a person's tap.
    bool consent_form_up() const;
    void consent_form();
    void back();
    // A tap on an entity (the middle of its box), or at a point of the screen.
    void tap(const eng::Entity& e);
    void tap_at(double sx, double sy);
    // Puts the finger down (moving it while down) at a point of the screen.
    void hold(double sx, double sy);
    // Lifts the finger, first sliding it off anything it is on.
    void lift();

    const eng::World& w_;
    std::string room_;
    long room_frames_ = 0;  // frames seen in this screen
    long wait_ = 0;         // frames to wait before the next tap
    int taps_ = 0;          // taps made in this screen
    int menu_visits_ = 0;   // since the last run
    // The finger: down or not, where (screen pixels); a tap's lift is due next frame.
    bool down_ = false, lift_due_ = false;
    double fx_ = 360, fy_ = 640;
    bool back_key_ = false;  // the phone's Back key this frame
    long form_frames_ = 0;   // frames the consent form has been up
    double last_tx_ = 0, last_ty_ = 0;  // the pilot's last target
    long next_seen_ = 0;                // frames the Next button has been up
    double coins_at_start_ = 0;
    double health_seen_ = 0;  // the ship's health at the last look, to count its losses
    std::vector<Run> runs_;
};

}  // namespace autoplay
