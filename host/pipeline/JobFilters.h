// What the host's job commands (pipeline, render) share: the page filters a person may put
// before the printer, by name, and the changes of the job's settings they ask for.
#pragma once

#include "platform/kernel/WinTypes.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class GFilter;
class GState;

namespace hostjob {

struct FilterKind {
    const char* name;
    GFilter* (*make)();
};

// The filter of that name, or null.
const FilterKind* FindFilter(const std::string& name);
// Every filter's name, separated by ", ".
std::string FilterNames();

// The number in the text (decimal, or hexadecimal after 0x) when it lies in [low, high].
bool ParseNumber(const std::string& text, long low, long high, long& value);
// KEY=VALUE, a key from 1 and a 16-bit value.
bool ParseSetting(const std::string& text, std::pair<uint32_t, SHORT>& setting);

// Sets the value wherever the settings hold the key (the document section and the n-up
// layout hold some keys twice), or adds it to the section of key sectionKey (or the root
// where there is none) where they do not.
void SetValue(GState& settings, uint32_t key, SHORT value, uint32_t sectionKey);

} // namespace hostjob
