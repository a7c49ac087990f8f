// The critical-error report: the one way the driver ends the process when it cannot go on
// safely (a lock that cannot be taken or given back, memory exhausted with nothing left to
// free, the release of an object that the driver server does not hold).
//
// Severity 2 marks the driver server failed (its parked objects are dropped) and ends the
// process, severity 1 ends it at once, any other severity returns. The process ends through
// one replaceable hook; the default writes the report to standard error and aborts. A test
// installs a hook that records the report and returns: the report then returns to its
// caller, which carries on along its failure path.
#pragma once

#include "platform/kernel/WinTypes.h"

inline constexpr int kSeverityNote = 0;
inline constexpr int kSeverityEnd = 1;
inline constexpr int kSeverityFatal = 2;

inline constexpr WORD kErrorOutOfMemory = 101;
inline constexpr WORD kErrorLockFailed = 301;
inline constexpr WORD kErrorUnlockFailed = 302;
inline constexpr WORD kErrorUnknownCookie = 501;

// The report buffer's size in characters, terminator included.
inline constexpr size_t kCriticalReportSize = 256;

// source and line name the place of the report; they and text do not enter the report.
void ReportCriticalError(int severity, WORD id, const char* source, DWORD line, const char* text);

// Called with the formatted report to end the process.
typedef void (*GProcessEndHook)(int severity, WORD id, const char* report);
// Installs a hook (null: the default) and answers the one installed before.
GProcessEndHook SetProcessEndHook(GProcessEndHook hook);
