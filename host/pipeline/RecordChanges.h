// What the driver's record road stores otherwise than a record handed to it asked, by the rules
// that tie a record's settings to the printer as it is now (the devices installed, two-sided
// printing on the paper, the booklet), each with its cause as the rule gave it: the commands that
// hand the driver a record (record, record convert) say each such setting, and why, rather than
// guess at it. host/RecordText.h declares the same for the rest of the host program, which uses
// only the platform.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// One setting the rules changed (the struct is declared alike in host/RecordText.h).
struct RecordFit {
    // The setting as caps and --set name it: its name, else its key.
    std::string name;
    // The dmFields bit of the public field that carries the setting; 0 for none.
    uint32_t field = 0;
    // The setting's values in the settings, as the record asked and as the driver stores it.
    long long asked = 0;
    long long now = 0;
    // Why, in words that follow a colon: "the paper feeder (NAME) is not installed".
    std::string cause;
    // The public fields of the record whose values the cause rests on ("paper-size" for a
    // paper not turned over): a --set of one of them moved the setting.
    std::vector<std::string> reads;
};

// The settings the printer's driver changes of the record as it reads it, in the order the rules
// changed them, one entry a setting; empty where none changed or the printer cannot be had.
std::vector<RecordFit> recordFits(const std::string& printer, const std::vector<uint8_t>& record);
