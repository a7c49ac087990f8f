// The exported extension interface, as extension libraries call it.
#include "winnt40/GExtensionExports.h"

#include "winnt40/GExtensionLoader.h"
#include "winnt40/GExtensionUIHost.h"

// Fills the caller's table with three pointers in the order the user-interface proc types are
// declared: the value, then reading settings, then writing settings. The caller must provide room
// for all three.
TARN_MODULE_EXPORT WORD WINAPI TarnDrv_QueryInterface(WORD interfaceId, void** table) {
    if (interfaceId != kDriverUIInterface || !table)
        return kExtUnsupported;
    table[0] = reinterpret_cast<void*>(&TarnDrv_UIGetValue);
    table[1] = reinterpret_cast<void*>(&TarnDrv_UIGetExtSettings);
    table[2] = reinterpret_cast<void*>(&TarnDrv_UISetExtSettings);
    return kExtOk;
}

// The loader is the handle extensions were given. A null loader answers 1; otherwise the loader's
// GetExtSettings answers 0, 2, 10 or 11.
TARN_MODULE_EXPORT WORD WINAPI TarnDrv_GetExtSettings(BYTE* buffer, WORD size, const char* name,
                                                      void* loader) {
    return loader ? static_cast<GExtensionLoader*>(loader)->GetExtSettings(buffer, size, name)
                  : kExtNotFound;
}

// Settings change only through the user interface.
TARN_MODULE_EXPORT WORD WINAPI TarnDrv_SetExtSettings(const BYTE*, WORD, const char*, void*) {
    return kExtUnsupported;
}

// Null settings go to the loader, so it reads the owner's current settings for the job.
TARN_MODULE_EXPORT WORD WINAPI TarnDrv_GetValue(WORD valueId, void* out, void* loader) {
    if (!loader || !out)
        return kExtNotFound;
    return static_cast<GExtensionLoader*>(loader)->GetValue(valueId, out, nullptr);
}
