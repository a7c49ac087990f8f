// Failures that a test asks for (through the machine's failNext): each platform function
// that can fail asks here first, under its Windows name, and fails when told to.
#pragma once

#include "platform/kernel/WinTypes.h"

namespace platform {

// Consumes one injected failure of function: sets the last error it was given and answers
// true when the call must fail.
bool consumeInjectedFailure(const char* function);
// function fails (with lastError) on each of its next `times` calls.
void injectFailure(const char* function, DWORD lastError, int times);
void clearInjectedFailures();

} // namespace platform
