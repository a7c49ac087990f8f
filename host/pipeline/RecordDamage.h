// The driver's own judgement of a settings record a person hands the host, for the host program
// (host/RecordText.h declares the same functions, which this layer gives it: the rest of the
// host uses only the platform) and for the job commands (pipeline, render): a record is
// judged once, as the driver judges it, whichever way it comes in.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Why the driver would not take the record as a printer's default (GDevMode's
// DefaultRecordRefusal): foreign when it is not of this driver's layout at all. Empty when
// the driver would take it, and for bytes that do not hold what the record's sizes say.
std::string recordDefaultRefusal(const std::vector<uint8_t>& record, bool& foreign);

// Why the driver cannot read the settings the record carries although its private part has the
// driver's form (GDevModeBase's SettingsDamage); empty when it can, or when there are none.
std::string recordSettingsDamage(const std::vector<uint8_t>& record);

// Says so on standard error ("tarnhost COMMAND: 'FILE': ..."), when there is damage: the driver
// then takes only the record's public fields, and a job would go without the record's
// watermark or pages per sheet.
void noteDamagedSettings(const std::string& command, const std::string& file,
                         const std::vector<uint8_t>& record);
