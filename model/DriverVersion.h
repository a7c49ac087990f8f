// The module's version words and build stamps, as the job headers and the about box show
// them.
#pragma once

#include "platform/kernel/WinTypes.h"

// The two 32-bit version words, 0x40002 and 0x10008: their 16-bit halves, high first, read
// 4.2.1.8.
void GetDriverVersion(DWORD& first, DWORD& second);
// Fixed at the release, not at each compilation, so that every build of one release
// identifies itself alike.
const char* GetBuildDate();
const char* GetBuildTime();
