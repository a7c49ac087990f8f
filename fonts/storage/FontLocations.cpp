/*
 * Keeps ten font storage locations by index, each with a printer data value holding its path, and
 * packs every location's 2-bit state into one "DisabledMSDs" number. Each function resolves the
 * index through FontLocationAt and fetches the operating-system factory, giving an empty, zero or
 * failed result when either is missing. Path functions store a file in the driver's directory by
 * bare name and expand it on reading; the raw Read/Write pairs skip that step so a cancelled
 * dialog can put back exactly what was stored, absent values included.
 */
#include "fonts/storage/FontLocations.h"
#include "fonts/storage/FontPaths.h"

#include "winnt40/services/GPrinterContext.h"
#include "winnt40/services/osfactry.h"

namespace {

// The order is the index: a location's state bits sit at twice its index, and kFirstDimmLocation
// expects the DIMM entries from 6 on, so reordering entries reassigns stored states.
const GFontLocation kLocations[kFontLocationCount] = {
    {u"ROMAddOnFonts1", 0x1A0, 1, u"tqrom&&1.tnd"}, {u"ROMAddOnFonts2", 0x1A1, 1, u"tqrom&&2.tnd"},
    {u"DiskFonts1", 0x1A4, 2, u"tqdsk&&1.tnd"},     {u"DiskFonts2", 0x1A5, 2, u"tqdsk&&2.tnd"},
    {u"FlashFonts1", 0x1A2, 3, u"tqfls&&1.tnd"},    {u"FlashFonts2", 0x1A3, 3, u"tqfls&&2.tnd"},
    {u"DIMMFonts1", 0x1A6, 4, u"tqdim&&1.tnd"},     {u"DIMMFonts2", 0x1A7, 4, u"tqdim&&2.tnd"},
    {u"DIMMFonts3", 0x1AC, 4, u"tqdim&&3.tnd"},     {u"DIMMFonts4", 0x1AD, 4, u"tqdim&&4.tnd"},
};

constexpr const char16_t* kDisabledMSDs = u"DisabledMSDs";
constexpr const char16_t* kMassStorageFonts = u"MassStorageFonts";

} // namespace

const GFontLocation* FontLocationAt(int index) {
    return index >= 0 && index < kFontLocationCount ? &kLocations[index] : nullptr;
}

KvWString GetFontLocationPath(GPrinterContext& printer, int index) {
    const GFontLocation* location = FontLocationAt(index);
    GOSFactory* factory = GOSFactory::Instance();
    KvWString path;
    if (!location || !factory)
        return path;
    factory->GetPrinterDataString(path, printer, location->valueName, KvWString());
    // FileNamePart gives the whole text when there is no separator, so equal lengths mean a bare
    // name: "a.tnd" comes back as the driver directory plus "\a.tnd", while "C:\f\a.tnd" is
    // returned unchanged.
    if (!path.isNull() && FileNamePart(path).length() == path.length())
        path = InDriverDirectory(path);
    return path;
}

BOOL SetFontLocationPath(GPrinterContext& printer, int index, const KvWString& path) {
    const GFontLocation* location = FontLocationAt(index);
    GOSFactory* factory = GOSFactory::Instance();
    if (!location || !factory)
        return 0;
    // Only a file directly in the driver's directory is stored by its name: the directory's
    // text elsewhere in a path (a subdirectory, another drive) says nothing of the file.
    KvWString stored = path;
    const KvWString name = FileNamePart(path);
    if (!name.isNull() && name.length() < path.length() &&
        SameFilePath(ParentDirectory(path), DriverDirectory()))
        stored = name;
    return factory->SetPrinterDataString(printer, location->valueName, stored);
}

std::optional<KvWString> ReadStoredFontLocationPath(GPrinterContext& printer, int index) {
    const GFontLocation* location = FontLocationAt(index);
    GOSFactory* factory = GOSFactory::Instance();
    if (!location || !factory)
        return std::nullopt;
    // A value that is there reads the same whatever the fallback; a missing one reads as the
    // fallback given.
    KvWString stored, again;
    factory->GetPrinterDataString(stored, printer, location->valueName, KvWString());
    factory->GetPrinterDataString(again, printer, location->valueName, KvWString(u"?"));
    // Differing results can only come from the fallback, so they mean the value is absent; the
    // text is returned without the directory expansion GetFontLocationPath applies.
    if (stored != again)
        return std::nullopt;
    return stored;
}

BOOL WriteStoredFontLocationPath(GPrinterContext& printer, int index,
                                 const std::optional<KvWString>& stored) {
    const GFontLocation* location = FontLocationAt(index);
    GOSFactory* factory = GOSFactory::Instance();
    if (!location || !factory)
        return 0;
    return stored ? factory->SetPrinterDataString(printer, location->valueName, *stored)
                  : factory->DeletePrinterData(printer, location->valueName);
}

DWORD GetDisabledMSDs(GPrinterContext& printer) {
    GOSFactory* factory = GOSFactory::Instance();
    if (!factory)
        return 0;
    const DWORD value = factory->GetPrinterDataDword(printer, kDisabledMSDs, 0);
    // Mapping 0xFFFFFFFF to 0 makes every location read state 0 rather than 3.
    return value == 0xFFFFFFFF ? 0 : value;
}

BOOL SetDisabledMSDs(GPrinterContext& printer, DWORD value) {
    GOSFactory* factory = GOSFactory::Instance();
    return factory ? factory->SetPrinterDataDword(printer, kDisabledMSDs, value) : 0;
}

DWORD GetMassStorageDeviceState(GPrinterContext& printer, int index) {
    if (!FontLocationAt(index))
        return 0;
    // Location i owns bits 2i and 2i+1: for a value of 0x24, index 1 reads (0x24 >> 2) & 3 = 1 and
    // index 2 reads (0x24 >> 4) & 3 = 2.
    return (GetDisabledMSDs(printer) >> (2 * index)) & 3;
}

BOOL SetMassStorageDeviceState(GPrinterContext& printer, int index, DWORD state) {
    if (!FontLocationAt(index))
        return 0;
    const int shift = 2 * index;
    // Index 3, state 2, old 0xFF gives 0x3F | 0x80 = 0xBF; the old value comes through
    // GetDisabledMSDs, so a stored 0xFFFFFFFF is rewritten with every other location at 0.
    const DWORD value = (GetDisabledMSDs(printer) & ~(DWORD(3) << shift)) | ((state & 3) << shift);
    return SetDisabledMSDs(printer, value);
}

bool IsMassStorageFontsOn(GPrinterContext& printer) {
    GOSFactory* factory = GOSFactory::Instance();
    return factory && factory->GetPrinterDataDword(printer, kMassStorageFonts, 0) == 1;
}

BOOL SetMassStorageFontsEnabled(int mode, GPrinterContext& printer) {
    GOSFactory* factory = GOSFactory::Instance();
    return factory ? factory->SetPrinterDataDword(printer, kMassStorageFonts, mode == 1 ? 1 : 0)
                   : 0;
}

namespace {

// Equal optionals, both missing included, need no store and count as success, so unchanged flags
// are not rewritten.
BOOL WriteFlag(GOSFactory& factory, GPrinterContext& printer, const char16_t* name,
               const std::optional<DWORD>& now, const std::optional<DWORD>& wanted) {
    if (now == wanted)
        return 1;
    return wanted ? factory.SetPrinterDataDword(printer, name, *wanted)
                  : factory.DeletePrinterData(printer, name);
}

} // namespace

GFontStorageFlags ReadFontStorageFlags(GPrinterContext& printer) {
    GOSFactory* factory = GOSFactory::Instance();
    if (!factory)
        return {};
    // Raw stored numbers, without GetDisabledMSDs's mapping of 0xFFFFFFFF, so writing them back
    // restores the exact value.
    return {factory->StoredPrinterDataDword(printer, kDisabledMSDs),
            factory->StoredPrinterDataDword(printer, kMassStorageFonts)};
}

BOOL WriteFontStorageFlags(GPrinterContext& printer, const GFontStorageFlags& flags) {
    GOSFactory* factory = GOSFactory::Instance();
    if (!factory)
        return 0;
    const GFontStorageFlags now = ReadFontStorageFlags(printer);
    // Both writes run before the results are combined, so a failure on the first flag still lets
    // the second be restored.
    const BOOL states =
        WriteFlag(*factory, printer, kDisabledMSDs, now.disabledMSDs, flags.disabledMSDs);
    const BOOL fonts = WriteFlag(*factory, printer, kMassStorageFonts, now.massStorageFonts,
                                 flags.massStorageFonts);
    return states && fonts;
}

BOOL UpdateMassStorageFontsFlag(GPrinterContext& printer) {
    GOSFactory* factory = GOSFactory::Instance();
    if (!factory)
        return 0;
    DWORD wanted = 0;
    // Stops at the first location that makes the flag 1: locations 0-5 count whenever they have a
    // path, DIMMs only while state bit 1 is clear; with only location 7 holding a path, in state 2
    // or 3, the flag stays 0.
    for (int i = 0; i < kFontLocationCount && !wanted; ++i) {
        if (GetFontLocationPath(printer, i).isNull())
            continue;
        if (i < kFirstDimmLocation || !(GetMassStorageDeviceState(printer, i) & 2))
            wanted = 1;
    }
    // A missing value reads as 0, so with no contributing location nothing is written; 0 is
    // returned both here and when the store fails.
    if (factory->GetPrinterDataDword(printer, kMassStorageFonts, 0) == wanted)
        return 0;
    return factory->SetPrinterDataDword(printer, kMassStorageFonts, wanted) ? 1 : 0;
}

int FindFontLocation(GPrinterContext& printer, int first, int last) {
    if (first < 0)
        first = 0;
    if (last >= kFontLocationCount)
        last = kFontLocationCount - 1;
    for (int i = first; i <= last; ++i)
        if (GetFontLocationPath(printer, i).isNull())
            return i;
    // Only when every location in range has a path does this second pass offer one whose state is
    // no-file or off for reuse.
    for (int i = first; i <= last; ++i) {
        const DWORD state = GetMassStorageDeviceState(printer, i);
        if (state == kMassStorageNoFile || state == kMassStorageOff)
            return i;
    }
    return kNoFontLocation;
}

LONG MapSymbolSetCode(WORD code) {
    switch (code) {
    case 5:
        return 3;
    case 6:
        return 53;
    case 7:
        return 55;
    case 8:
        return 54;
    case 51:
    case 52:
    case 53:
    case 54:
    case 58:
    case 214:
        return 9;
    case 55:
    case 153:
    case 211:
        return 7;
    case 56:
    case 215:
        return 12;
    case 57:
    case 213:
        return 8;
    case 101:
    case 102:
    case 106:
    case 107:
    case 210:
        return 4;
    case 103:
    case 208:
        return 5;
    case 105:
    case 152:
    case 212:
        return 6;
    case 108:
    case 151:
    case 209:
        return 14;
    case 201:
        return 15;
    case 202:
        return 17;
    case 203:
        return 18;
    case 204:
        return 19;
    case 205:
        return 21;
    case 206:
        return 23;
    case 207:
        return 16;
    case 216:
        return 22;
    case 217:
        return 20;
    default:
        return 0;
    }
}
