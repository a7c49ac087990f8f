// The build's reference drivers, whose data files the build puts beside the benchmark
// program, and the printer a benchmark adds for one of them.
#pragma once

#include "platform/kernel/WinTypes.h"

#include <string>

namespace bench {

struct ReferenceDriver {
    const char* driverName;
    const char* dataFile;
};
constexpr ReferenceDriver kReferenceDrivers[] = {TARN_REFERENCE_DRIVERS};

std::u16string Widened(const char* text);
// A file beside the benchmark program.
std::u16string BesideProgram(const char* name);

// Installs the driver and adds a printer of that name on port "LPT1:" for it; null when
// either fails (its data file was not built).
HANDLE AddReferencePrinter(const ReferenceDriver& reference, const std::u16string& printerName);

} // namespace bench
