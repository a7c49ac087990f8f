// The driver's exported extension interface: the table of user-interface functions
// (TarnDrv_QueryInterface, id 50), registration, and the job side's settings and values.
#pragma once

#include "winnt40/GExtensionDescriptor.h"
#include "winnt40/LibraryEntry.h"

// Id 50 fills the three entries of the user-interface table and answers 0; any other id
// answers 5 and leaves the table alone.
TARN_MODULE_EXPORT WORD WINAPI TarnDrv_QueryInterface(WORD interfaceId, void** table);
// Registers (argument 0) or unregisters the library with the printer named; an empty library
// name answers whether the printer takes extensions. 1 when the printer's object cannot be
// had.
TARN_MODULE_EXPORT DWORD WINAPI TarnDrv_RegisterExtension(const char* printerName, void* unused,
                                                          const char* library, DWORD argument);
// The job side: the loader is the handle extensions were given.
TARN_MODULE_EXPORT WORD WINAPI TarnDrv_GetExtSettings(BYTE* buffer, WORD size, const char* name,
                                                      void* loader);
TARN_MODULE_EXPORT WORD WINAPI TarnDrv_SetExtSettings(const BYTE* data, WORD length,
                                                      const char* name, void* loader);
TARN_MODULE_EXPORT WORD WINAPI TarnDrv_GetValue(WORD valueId, void* out, void* loader);
