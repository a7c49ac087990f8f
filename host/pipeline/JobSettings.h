// What the host's job commands (pipeline, render) know of a job's settings: the names of the
// settings a person commonly changes, the changes given on the command line (NAME=VALUE or
// KEY=VALUE) and how they reach the job, and the settings record a person hands in from a
// file. The job gets what a settings record of the driver would hold: a change that a public
// field of the record carries (paper, paper source, copies, collation, resolution) goes into
// the driver's record, which the driver checks and reads as it reads an application's; the
// others go into the settings the driver then gives, within the values the printer takes,
// and the settings the property sheet sets together go together. A change goes only where
// the printer's settings hold its key: a key they do not hold would change nothing the job
// reads, so it is refused rather than added.
#pragma once

#include "platform/kernel/WinTypes.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

class GState;
class GUIDriver;

namespace hostjob {

struct SettingName {
    enum class Kind {
        Number, // a 16-bit number
        Text,   // a string (narrow, in the machine's code page)
        Paper,  // a paper of the printer, by the number or name 'tarnhost caps' lists
        Source, // a paper source, by the number or name 'tarnhost caps' lists under bins
    };
    const char* name;
    uint32_t key;
    const char* meaning;
    Kind kind;
    // The only numbers the setting takes, where it has a closed set (empty: any 16-bit
    // number). A job made with another number prints something other than what was asked
    // and says nothing (an orientation of 2 gave a portrait Letter page).
    std::span<const SHORT> choices = {};
    // The range attribute of the printer's configuration that bounds the number (0: none).
    uint32_t range = 0;
    // The public field of the settings record that carries the setting (its DM_ bit; 0:
    // none).
    DWORD field = 0;
};

// What a key that --set takes by number alone (no name above) takes: the values the job's
// readers read, by one of these rules. A number the settings hold under a key without a row is
// refused: whatever the job made of it would be a guess.
struct NumberedSetting {
    enum class Takes {
        Choices,    // one of the choices
        Bounds,     // low to high
        Range,      // within the printer's range attribute (range), else low to high
        Tray,       // a tray of the printer's paper-handling devices, or the source by type
        TrayOrType, // that, or a media type picked in the source combo (its string id)
        MapKey,     // a number the printer's association list (map) gives a value for
        Resolution, // the dots per inch of a resolution the printer has
        CustomSize, // the custom paper's width or length, as the settings record bounds it
    };
    uint32_t key;
    Takes takes;
    std::span<const SHORT> choices = {};
    SHORT low = -32768;
    SHORT high = 32767;
    uint32_t range = 0; // Range: the range attribute; MapKey: the association list
};
// The keys --set takes by number alone, with what each takes; the row of a key, or null.
std::span<const NumberedSetting> NumberedSettings();
const NumberedSetting* FindNumbered(uint32_t key);

// The setting of that name, or of that key; null for one the table does not name.
const SettingName* FindSetting(const std::string& name);
const SettingName* FindSetting(uint32_t key);
// The names with their keys and meanings, one a line, each line starting with the indent.
std::string SettingNamesHelp(const std::string& indent);

// One change: a key with a number, a text for a string setting, or a paper's name.
struct Assignment {
    std::string given; // as written
    std::string name;  // the setting's name or key, as written
    uint32_t key = 0;
    SettingName::Kind kind = SettingName::Kind::Number;
    SHORT number = 0;
    // Whether the value is a 16-bit number. What else a number setting takes is said once the
    // printer is known: its range, or for a key the table does not name whether the printer's
    // settings hold a text under it.
    bool isNumber = false;
    std::string written; // the value as written
    std::string value;   // the text (UTF-8) of a string setting, or the name of a paper or source
};

// NAME=VALUE or KEY=VALUE; nullopt with the reason in problem. A value that is no number is
// refused here only where the setting has a closed set of numbers.
std::optional<Assignment> ParseAssignment(const std::string& text, std::string& problem);

// The job's settings: those of the record the driver loaded (GUIDriver::LoadSettings), with
// the changes made as the driver would hold them in a record. false with the reason in
// problem when the printer does not take a change (a value outside its range, a paper or
// source it does not list, a key its settings do not hold or its installed options hold, a
// device it has not installed, a combination the sheet would not make); settings is null
// when the driver gives none.
bool ChangeSettings(GUIDriver& driver, const std::vector<Assignment>& changes,
                    std::unique_ptr<GState>& settings, std::string& problem);

// The settings record of a file, as an application hands one in: at most 64 KiB, its public
// part's size fields readable, and the file holding all the bytes the record says it has
// (the bytes after them are cut off). nullopt with the reason in problem.
std::optional<std::vector<uint8_t>> ReadRecordFile(const std::string& file, std::string& problem);

} // namespace hostjob

// The name of a settings key for the host program's listings (record, printer show), or an
// empty text for a key the table does not name.
std::string settingName(uint32_t key);
