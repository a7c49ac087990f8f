// Device font names carry their style while they are shown or matched: " -Bd" for a weight
// of 700 or more, then " -It" for an italic font. Font data files hold the names without.
#pragma once

#include "kv/KvCString.h"
#include "kv/KvWString.h"
#include "platform/kernel/WinTypes.h"

constexpr WORD kBoldWeight = 700;

void AppendStyleSuffixes(KvCString& name, DWORD weight, LONG italic);
void AppendStyleSuffixes(KvWString& name, DWORD weight, LONG italic);
// Cuts the name at " -It", then at " -Bd", wherever they stand.
void StripStyleSuffixes(KvWString& name);
// The length StripStyleSuffixes leaves of the name's length characters.
uint32_t StyleFreeLength(const char16_t* name, uint32_t length);
