// A printer's font data file (".tnd") of any bytes, read as a storage location's file in list
// mode and in enumeration mode, and loaded into the font DIMM editor: every offset, length
// and count is checked against the file, so nothing is read outside it and no allocation is
// larger than the file.
//
// Input: the file's bytes.
#include "fonts/storage/FontLocations.h"
#include "fonts/storage/GDeviceFontFile.h"
#include "fonts/storage/GFontDimmFile.h"
#include "model/GDeviceFontList.h"

#include "fuzz/FontFuzzMachine.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace {

LONG Count(const KvCString& name, const KvCString& selection, const BYTE* record, void*) {
    // The record's codes lie inside what was read.
    const size_t codes = size_t(record[24] | record[25] << 8);
    return LONG(name.length() + selection.length() + (codes ? record[25 + 2 * codes] : 0) > 0);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FontFuzzMachine& machine = FontFuzzMachine::Get();
    machine.Write("fuzz.tnd", data, size);
    SetFontLocationPath(machine.Printer(), 6, Kv(machine.Windows("fuzz.tnd")));
    SetMassStorageDeviceState(machine.Printer(), 6, kMassStorageInUse);

    {
        GDeviceFontFile file(machine.Printer(), 6);
        DWORD key = 0;
        if (file.Open(key)) {
            std::unique_ptr<GDeviceFontList> list(file.ReadFontList());
            file.EnumerateFonts(&Count, nullptr);
        }
    }
    {
        GFontDimmFile dimm(6, machine.Printer());
        DWORD key = 0;
        dimm.ReadData(key);
        dimm.Contains(u"Font");
    }
    return 0;
}
