// Conversions between the narrow and the wide strings of the class library, in the code
// page of the C runtime's current locale. Each writes its result into the caller's string
// and answers 1, so that callers may chain them into conditions as they do with the
// platform's calls.
#pragma once

#include "kv/KvCString.h"
#include "kv/KvWString.h"
#include "platform/kernel/WinTypes.h"

// The narrow text read as multibyte text; empty when the conversion fails.
BOOL WidenString(const KvCString& source, KvWString& destination);
// Plain 7-bit text keeps the low byte of each character, unchanged in every code page;
// any other text is converted to multibyte text, where a character the code page lacks
// becomes '?' (KvWString::toMultiByteText).
BOOL NarrowString(const KvWString& source, KvCString& destination);
// The destination shares the source's text.
BOOL CopyWideString(const KvWString& source, KvWString& destination);
