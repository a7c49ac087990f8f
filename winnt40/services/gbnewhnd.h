// The new-handler's call on the driver server when memory runs out.
#pragma once

#include "platform/kernel/WinTypes.h"

// Lets the driver server free what it can: 1 when it freed something. Otherwise the server
// is marked failed and critical error 101 is reported, which ends the process.
BOOL RelieveDriverServer();
