// What a downloaded-font record asks of the output driver whose printer memory it uses: to
// take and give back printer memory and to delete a font from the printer by its name. The
// output drivers implement it (their base's operations of the same names).
#pragma once

#include "kv/KvCString.h"
#include "platform/kernel/WinTypes.h"

class GDownloadedFontDriver {
public:
    // Both answer what is left of the printer memory.
    virtual DWORD ReserveDeviceMemory(DWORD bytes) = 0;
    virtual DWORD ReleaseDeviceMemory(DWORD bytes) = 0;
    virtual void DeleteFontByName(const KvCString& name) = 0;

protected:
    ~GDownloadedFontDriver() = default;
};
