/*
 * Keeps the player's settings in memory and in step with settings.ini. Loading puts every setting
 * back to its default and then overlays what the file holds, so an early return leaves usable
 * values. Changes travel the other way in two stages: the setter alters the Game and marks its
 * settings file, and settings_contents later turns the current values into a complete new set of
 * lines. The consent store and the first-flight mark both go through that same path.
 */
#include "core/settings.h"

#include <cstdio>
#include <exception>
#include <filesystem>

#include "core/game.h"
#include "core/game_object.h"
#include "core/save.h"
#include "core/sound_settings.h"
#include "engine/ini_file.h"

namespace {
constexpr const char* kSection = "settings";
constexpr const char* kReduceFlashing = "reduce_flashing";
constexpr const char* kConsent = "consent";
constexpr const char* kFlown = "flown";
constexpr const char* kMusicVolume = "music_volume";
constexpr const char* kSoundVolume = "sound_volume";
constexpr const char* kVibration = "vibration";

// A volume as read: the nearest step of a number, inside 10..100; full for anything else.
int read_volume(const eng::IniFile& file, const char* key) {
    const auto v = file.get_number(kSection, key);
    // The lower bound is 10, not 0, because silence belongs to the switches in data.ini: 73 reads
    // as 70, 250 as 100, and 4 rounds to 0 and comes back as 10.
    return v ? volume_step(*v, kVolumeStep) : kFullVolume;
}

}  // namespace

SettingsConsentStore::Answer SettingsConsentStore::stored() const {
    if (game_.settings.consent == 1) return Answer::Accepted;
    if (game_.settings.consent == 0) return Answer::Declined;
    return Answer::None;
}

void SettingsConsentStore::keep(Answer a) {
    // Any answer but these two becomes -1, which settings_contents leaves out, so keeping None
    // removes an earlier answer from the file.
    game_.settings.consent = a == Answer::Accepted ? 1 : a == Answer::Declined ? 0 : -1;
    save_settings(game_);
}

const eng::IniFile& settings_contents(Game& g) {
    const Settings& settings = g.settings;
    eng::IniFile& store = g.settings_store;
    // Start from nothing each time: a volume put back to 100 writes no line, and its old line
    // would otherwise survive. The returned reference is to this shared store, so the next call
    // replaces its contents.
    store = eng::IniFile{};
    store.set_number(kSection, kReduceFlashing, settings.reduce_flashing);
    // No answer, no line: the form is shown at the next start.
    if (settings.consent == 0 || settings.consent == 1) store.set_number(kSection, kConsent, settings.consent);
    if (settings.flown == 1) store.set_number(kSection, kFlown, 1);
    // The defaults have no line, so a player who never chose keeps the file as it was.
    if (settings.music_volume != kFullVolume) store.set_number(kSection, kMusicVolume, settings.music_volume);
    if (settings.sound_volume != kFullVolume) store.set_number(kSection, kSoundVolume, settings.sound_volume);
    if (settings.vibration != 1) store.set_number(kSection, kVibration, 0);
    return store;
}

std::string settings_path(const Game& g) { return g.settings_file.path(); }

void load_settings(Game& g) {
    Settings& settings = g.settings;
    settings = Settings{};
    g.settings_file.keep_aside_first({}, false);
    const std::string path = settings_path(g);
    if (path.empty()) return;
    try {
        eng::IniFile file;
        // Matches the six keys that settings_contents can write, and only in their own section. A
        // key added there needs adding here too.
        const auto ours = [](std::string_view section, std::string_view key) {
            return section == kSection && (key == kReduceFlashing || key == kConsent || key == kFlown ||
                                           key == kMusicVolume || key == kSoundVolume || key == kVibration);
        };
        std::string why;
        const eng::storage::ReadStatus status = load_kept_file(g, path, file, ours, &why, kMaxSettingsBytes);
        if (status == eng::storage::ReadStatus::Unreadable) {
            // Kept for the player, as data.ini is, and never written over while it is there.
            g.settings_file.keep_unreadable(why, "the settings start afresh");
            return;
        }
        if (status != eng::storage::ReadStatus::Read) return;
        // A missing key gives an empty optional, which equals no number, so it ends as 0 here.
        settings.reduce_flashing = file.get_number(kSection, kReduceFlashing) == 1.0 ? 1 : 0;
        const auto consent = file.get_number(kSection, kConsent);
        // Dereferencing is sound because an empty optional passes neither comparison; a 2 leaves
        // the default of -1.
        if (consent == 1.0 || consent == 0.0) settings.consent = *consent;
        settings.flown = file.get_number(kSection, kFlown) == 1.0 ? 1 : 0;
        settings.music_volume = read_volume(file, kMusicVolume);
        settings.sound_volume = read_volume(file, kSoundVolume);
        // The test is turned round: a missing line must mean on, since settings_contents writes
        // one only for off.
        settings.vibration = file.get_number(kSection, kVibration) == 0.0 ? 0 : 1;
    } catch (const std::exception&) {
        // Out of memory while reading: the settings stay off.
    }
}

void save_settings(Game& g) { g.settings_file.mark(); }

bool settings_pending(const Game& g) { return g.settings_file.pending(); }

plat::ConsentStore& settings_consent_store(Game& g) { return g.consent_store; }

void note_first_flight(Game& g, const eng::World& w) {
    // This runs every frame, so the flown test also keeps the file from being marked again.
    if (g.settings.flown == 1 || w.room() != room_NIVEL || !w.input().finger_held()) return;
    g.settings.flown = 1;
    save_settings(g);
}
