// The driver's one verdict on a settings record a person hands the host (GDevMode::Judge), for
// the host program (host/RecordText.h declares the same functions, which this layer gives it:
// the rest of the host uses only the platform) and for the job commands (pipeline, render):
// every command that takes a record acts on the same verdict and says it in the same words.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// What the host says of the record of file, for a printer whose driver has that name, after
// "tarnhost COMMAND: "; empty when it says nothing. taken: whether the command goes on with
// it. A record for a document (asDefault false) is refused when it is damaged in a way the
// driver would read past without a word ("'FILE' is damaged: ..."), and taken with words when
// the driver reads only its public fields, its private part being another driver's, its
// settings unreadable, or there being none ("'FILE': the record's private part is ...; the
// driver reads only its public fields, and the other settings are the printer's"). A
// printer's default (asDefault) is refused for those reasons too. The
// record holds its dmSize + dmDriverExtra bytes (bytes that do not are judged by the readers
// of record files, and taken here).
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
