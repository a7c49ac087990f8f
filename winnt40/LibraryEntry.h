// The library entry: DllMain builds the process-wide services at process attach, in a fixed
// order in which some steps can refuse the load, and tears part of them down at process
// detach. The factory, the driver server object and the application flags outlive a detach;
// the keep-alive thread has ended before one, since it holds a reference to the module.
#pragma once

#include "platform/kernel/WinTypes.h"

#define TARN_MODULE_EXPORT extern "C" __attribute__((visibility("default")))

class GOSLock;
class GWordHashTable;

// The name the registry-agent provider is registered under.
inline constexpr char kRegistryAgentProvider[] = "TarnNRA 1.0";
// The sibling library that tells the application flags, and its entry point.
inline constexpr char kAppFlagsLibrary[] = "QUOLAF32.DLL";
inline constexpr char kAppFlagsEntry[] = "GetAppFlags";
inline constexpr uint32_t kDocumentEventBuckets = 16;

// Attach (reason 1) answers FALSE when the factory, the driver server or the document-event
// table cannot be had, or the runtime cannot take the machine's ANSI code page; detach (0) undoes
// what attach made, whatever it got to; thread attach and detach do nothing. Every reason but a
// refused attach answers TRUE.
TARN_MODULE_EXPORT BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved);

// The module's instance handle while attached, else null.
HINSTANCE ModuleInstance();
// The document events' table of entries by printer handle, and its lock; null while detached.
GWordHashTable* DocumentEventTable();
GOSLock* DocumentEventLock();
// The 32-bit word the sibling's "GetAppFlags" answered at the last attach; 0 when the
// sibling or its entry point is missing.
DWORD ApplicationFlags();
// A process loses the flags with the module's image after its last unload. A program that
// links the module's code in and attaches it more than once (the tests) forgets them here, so
// what one attach read does not reach objects made after its detach.
void ForgetApplicationFlags();
