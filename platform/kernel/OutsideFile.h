// The one reader of the files a person names to the host program (a job file, a font data file, a
// TrueType font, a settings record): it reads a regular file only, and no more of it than a
// file of its kind can hold, so that a folder, a device that never ends (/dev/zero), a pipe
// or a file far too large is refused at once with a sentence that says why, instead of
// aborting the program or growing its memory until none is left.
#pragma once

#include "platform/kernel/WinTypes.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

enum class OutsideKind {
    kJobFile,        // what a render command or a port wrote
    kFontDataFile,   // a font storage location's ".tnd"
    kTrueTypeFont,   // a ".ttf"
    kSettingsRecord, // a settings record: its public part and its driver's extra bytes
};

// The largest file of a kind that is read, in bytes.
TARN_PLATFORM_API uint64_t outsideFileBound(OutsideKind kind);
// What a kind is called in a sentence ("a job file").
TARN_PLATFORM_API const char* outsideKindName(OutsideKind kind);

// The whole file at path (a POSIX path), or nullopt with the reason in problem, a sentence
// that names the file as given: "cannot read 'x': it is a folder".
TARN_PLATFORM_API std::optional<std::vector<uint8_t>>
readOutsideFile(const std::string& path, OutsideKind kind, std::string& problem);
