// What the job commands (pipeline, render) say of a settings record handed in whose settings
// the driver cannot read, although its private part has the driver's form: the driver then
// takes only the record's public fields, and the job would go without the record's
// watermark or pages per sheet and without a word.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace hostjob {

// Why the record's settings cannot be read (they run past the record's end, or do not
// inflate); empty when they can, or when the record carries none.
std::string SettingsDamage(const std::vector<uint8_t>& record);

// Says so on standard error ("tarnhost COMMAND: 'FILE': ..."), when there is damage.
void NoteDamagedSettings(const char* command, const std::string& file,
                         const std::vector<uint8_t>& record);

} // namespace hostjob
