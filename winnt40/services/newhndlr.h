// The module's new-handler: a reserve block is kept for the moment an allocation fails. The
// handler then gives the reserve back, so that the driver server has room to free its parked
// objects, and lets the allocation be tried again; when no reserve is left, or the server
// frees nothing, the process ends with critical error 101.
#pragma once

#include "platform/kernel/WinTypes.h"

#include <cstddef>

inline constexpr DWORD kDefaultReserveSize = 1024;

// Installs the handler (once; the runtime's handler before it is kept) and allocates a new
// reserve, of size bytes when size is non-zero, else of the size set before. Does nothing
// without an operating-system factory, which makes the handler's lock.
void InstallNewHandler(DWORD size);
// Puts the runtime's handler back, frees the reserve and deletes the handler's lock.
void RemoveNewHandler();

// What the runtime calls when an allocation fails: 1 when the allocation may be tried
// again, 0 when it must fail (only after a critical-error report that returned).
int ModuleNewHandler(size_t size);
// Whether a reserve block is held.
bool NewHandlerHoldsReserve();
