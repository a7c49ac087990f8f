// Paths and texts as the font files use them: the driver's directory, where new font data
// files and the font library live; whether two Windows paths name one file; and the narrow
// texts of font files (names and selection commands), which are in the machine's ANSI code
// page.
#pragma once

#include "kv/KvCString.h"
#include "kv/KvWString.h"

#include <cstddef>
#include <string>

// The directory of the driver's module without a trailing separator; empty without an
// operating-system factory.
KvWString DriverDirectory();
// The file of that name in the driver's directory; empty, naming no file, when the directory
// is not known (the module's name could not be had).
KvWString InDriverDirectory(const KvWString& name);
// Whether the two Windows paths name the same file: their POSIX paths, each resolved
// without regard to case where the file or its directories exist, are equal. Two empty
// paths name no file.
bool SameFilePath(const KvWString& a, const KvWString& b);
// The POSIX path of a Windows path.
std::string PosixPath(const KvWString& path);
// The directory of a path (the text before its last separator), or empty.
KvWString ParentDirectory(const KvWString& path);
// The text after a path's last separator (all of it without one).
KvWString FileNamePart(const KvWString& path);

// ANSI text (up to n bytes, or to its first zero byte) as UTF-16, and back; a text the code
// page cannot convert comes back empty.
KvWString WidenAnsi(const char* text, size_t n);
KvWString WidenAnsi(const KvCString& text);
KvCString NarrowAnsi(const KvWString& text);
