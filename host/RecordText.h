// The settings record as a person reads it: the public fields by name, the private header,
// and the settings tree the private part carries (inflated and walked record by record).
// Records come from files and from any application, so nothing in one is trusted: every
// read stays inside the bytes given and inside the sizes the record states.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Where this driver's private part lies in a record.
constexpr size_t kRecordPublicSize = 220;
constexpr size_t kRecordWholeSize = 1172;

// The bytes of a record file (a regular file no larger than the largest record,
// host/OutsideFile.h): at least the public part's size fields, and no fewer bytes than the
// record's dmSize + dmDriverExtra say it has (extra bytes after them are cut off). nullopt
// with the reason in problem.
std::optional<std::vector<uint8_t>> readRecordFile(const std::string& file, std::string& problem);
// Whether the bytes hold a record: the same checks as readRecordFile.
bool checkRecord(const std::vector<uint8_t>& bytes, std::string& problem);
// Why the driver would not take the record as a printer's default: what checkRecord finds,
// else recordDefaultRefusal. foreign: the record is no damaged one but not of this driver's
// layout at all.
std::string recordDamage(const std::vector<uint8_t>& record, bool& foreign);

// The driver's own judgement of a record, which the host's pipeline layer gives (the rest of
// the host program uses only the platform), so that what a person hands the host is judged as
// the driver judges it. The record holds its dmSize + dmDriverExtra bytes (checkRecord).
//
// Why the driver would not take the record as a printer's default: another layout (foreign
// set), a private header whose sizes are not the layout's, settings longer than their room
// or that do not read, a form name without its end, a public value it marks out of range.
// Empty when the driver would take it.
std::string recordDefaultRefusal(const std::vector<uint8_t>& record, bool& foreign);
// Why the driver takes none of the settings a record carries although its private part has
// this driver's form (its settings run past the record's end, or do not inflate): the
// driver then reads only the public fields, and a watermark or pages per sheet of the record
// are gone without a word. Empty when the settings can be read, or when there are none.
std::string recordSettingsDamage(const std::vector<uint8_t>& record);
// Says so on standard error ("tarnhost COMMAND: 'FILE': ..."), when there is damage.
void noteDamagedSettings(const std::string& command, const std::string& file,
                         const std::vector<uint8_t>& record);

// What names a settings key in the listings ("value 265 (orientation) = 0"): the name, or an
// empty text for a key without one.
using SettingNamer = std::string (*)(uint32_t key);

// The record as text: public fields, private header, settings tree (its keys named by
// names when given).
std::string describeRecord(const std::vector<uint8_t>& record, SettingNamer names = nullptr);

// The settings tree in the tagged form (mode 0: 16-bit header words) as indented text, one
// record a line. Damage ends the composite it is found in, with a line that says so, and sets
// damaged when given. Narrow strings are read in the machine's code page.
std::string describeSettingsTree(const uint8_t* data, size_t size, SettingNamer names = nullptr,
                                 bool* damaged = nullptr);

// Sets a public field by its name ("orientation", "copies", "paper-size", ...) to a number,
// or "form-name" and "device-name" to a text, and marks it in dmFields. false with the
// reason in problem for an unknown field or a malformed value.
bool setRecordField(std::vector<uint8_t>& record, const std::string& assignment,
                    std::string& problem);
// The names setRecordField knows, for the help text.
std::string recordFieldNames();
// The number a public field of the record holds (by the names setRecordField knows);
// nullopt for a text field, another name, or a record too short to hold it.
std::optional<long long> recordFieldValue(const std::vector<uint8_t>& record,
                                          const std::string& name);
