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

// The driver's one verdict on a record (GDevMode::Judge), which the host's pipeline layer
// gives (the rest of the host program uses only the platform), so that every command that
// takes a record acts on it alike and says it in the same words. The record holds its dmSize
// + dmDriverExtra bytes (checkRecord).
//
// What the host says of the record of file, for a printer whose driver has that name, after
// "tarnhost COMMAND: "; empty when it says nothing. taken: whether the command goes on with
// it. A document's record (asDefault false) is refused when it is damaged in a way the driver
// would read past without a word ("'FILE' is damaged: ..."), and taken with words when the
// driver reads only its public fields, its private part being another driver's, its settings
// unreadable, or there being none. A printer's default (asDefault) is refused for those
// reasons too.
std::string recordVerdict(const std::vector<uint8_t>& record, const std::string& file,
                          const std::u16string& driver, bool asDefault, bool& taken);
// The verdict for a document's record handed to the printer of that name, said on standard
// error ("tarnhost COMMAND: ..."): false when the command is to stop, with exit code 1. No
// record, and a printer that cannot be opened, are not judged: the command says so where it
// opens the printer.
bool takeDocumentRecord(const std::string& command, const std::string& file,
                        const std::optional<std::vector<uint8_t>>& record,
                        const std::string& printer);
// The same verdict, left for the command to say once it knows what the driver did with the
// record: said is what takeDocumentRecord would say, and reason, where the driver reads only
// the record's public fields, why (the verdict's own words, which a conversion that refuses
// such a record says too).
bool judgeDocumentRecord(const std::string& file, const std::optional<std::vector<uint8_t>>& record,
                         const std::string& printer, std::string& said, std::string& reason);

// One setting the printer's driver stored otherwise than a record handed to it asked, by the
// rules that tie a record's settings to the printer as it is now (the devices installed,
// two-sided printing on the paper, the booklet), with the cause the rule gave. The host's
// pipeline layer gives it (host/pipeline/RecordChanges.h declares it alike), reading the
// record again with the driver made in the host's process.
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
// The dmFields bit of a public field (by the names setRecordField knows); 0 for a field
// without one or another name.
uint32_t recordFieldFlag(const std::string& name);
// The text a text field of the record holds ("form-name", "device-name"), in UTF-8; nullopt
// for another name or a record too short to hold it.
std::optional<std::string> recordFieldText(const std::vector<uint8_t>& record,
                                           const std::string& name);
