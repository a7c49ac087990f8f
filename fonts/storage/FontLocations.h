// The printer's ten font storage locations (two ROM add-on slots, two disks, two flash
// devices, four font DIMMs) and what the printer's data keeps of them: per location the path
// of its font data file (".tnd") and a 2-bit state in "DisabledMSDs", and in
// "MassStorageFonts" whether any location contributes fonts. Every operation takes the
// printer whose data the operating-system factory reads and writes.
//
// A path is stored as a bare file name when the file lies in the driver's directory, and
// read back with that directory in front; any other path is stored whole.
#pragma once

#include "kv/KvWString.h"
#include "platform/kernel/WinTypes.h"

#include <optional>

class GPrinterContext;

// The storage locations by index; kNoFontLocation means none.
constexpr int kFontLocationCount = 10;
constexpr int kNoFontLocation = 10;
// The DIMM locations, which the DIMM pages edit.
constexpr int kFirstDimmLocation = 6;
constexpr int kLastDimmLocation = 9;

// Location states, two bits each in "DisabledMSDs".
enum GMassStorageState : DWORD {
    kMassStorageNoFile = 0, // the location has no file
    kMassStorageInUse = 1,  // its fonts are in use
    kMassStorageOff = 2,    // switched off or removed
};

struct GFontLocation {
    const char16_t* valueName;    // the printer data value that holds its path
    DWORD key;                    // the key of the font list read from it
    LONG group;                   // 1 ROM add-on, 2 disk, 3 flash, 4 DIMM
    const char16_t* nameTemplate; // new data files: each '&' becomes a digit or letter
};

// The location of that index, or null outside 0-9.
const GFontLocation* FontLocationAt(int index);

// The location's path (empty when missing or for no location); a bare file name comes back
// with the driver's directory and a backslash in front.
KvWString GetFontLocationPath(GPrinterContext& printer, int index);
// Stores the path for the location: only the file name when the file's directory is the
// driver's, else the whole path. The store's success.
BOOL SetFontLocationPath(GPrinterContext& printer, int index, const KvWString& path);

// The location's path value as the printer's data holds it (a bare file name stays bare), or
// nothing when there is none (missing, or no text): what a dialog that is cancelled puts
// back.
std::optional<KvWString> ReadStoredFontLocationPath(GPrinterContext& printer, int index);
// Stores that value as it stands, removing it for nothing: 1 when stored (or gone).
BOOL WriteStoredFontLocationPath(GPrinterContext& printer, int index,
                                 const std::optional<KvWString>& stored);

// "DisabledMSDs"; a missing value and 0xFFFFFFFF read as 0.
DWORD GetDisabledMSDs(GPrinterContext& printer);
BOOL SetDisabledMSDs(GPrinterContext& printer, DWORD value);
// The 2-bit state of a location (0 outside 0-9).
DWORD GetMassStorageDeviceState(GPrinterContext& printer, int index);
// Replaces the two bits of the location and stores the value: the store's success (0 for
// an index outside 0-9).
BOOL SetMassStorageDeviceState(GPrinterContext& printer, int index, DWORD state);

// Whether "MassStorageFonts" reads 1.
bool IsMassStorageFontsOn(GPrinterContext& printer);
// Stores "MassStorageFonts" as 1 when mode is 1, else 0.
BOOL SetMassStorageFontsEnabled(int mode, GPrinterContext& printer);
// "DisabledMSDs" and "MassStorageFonts" as the printer's data holds them, each a number or
// missing (an absent value, or one that is not a 4-byte number): what a dialog that is
// cancelled puts back.
struct GFontStorageFlags {
    std::optional<DWORD> disabledMSDs;
    std::optional<DWORD> massStorageFonts;
};
GFontStorageFlags ReadFontStorageFlags(GPrinterContext& printer);
// Stores each flag that differs from what the printer's data holds, removing one that is
// missing: 1 when every one was stored.
BOOL WriteFontStorageFlags(GPrinterContext& printer, const GFontStorageFlags& flags);

// "MassStorageFonts" should be 1 when any of locations 0-5 has a path, or any DIMM location
// has a path and a state without bit 1. When the stored value differs, stores that: 1 when
// it stored a change, else 0.
BOOL UpdateMassStorageFontsFlag(GPrinterContext& printer);
// Over locations first to last: the first without a path, else the first in state 0 or 2,
// else kNoFontLocation.
int FindFontLocation(GPrinterContext& printer, int first, int last);

// The symbol-set number of a font record's 16-bit code (0 for a code the table lacks).
LONG MapSymbolSetCode(WORD code);
