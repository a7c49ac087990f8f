/*
 * Marks bold and italic in font names with the suffixes " -Bd" and " -It", and takes them out
 * again.
 */
#include "fonts/FontStyleSuffixes.h"

void AppendStyleSuffixes(KvCString& name, DWORD weight, LONG italic) {
    // Bold suffix comes first, then italic; any nonzero italic value counts.
    if (weight >= kBoldWeight)
        name += " -Bd";
    if (italic)
        name += " -It";
}

void AppendStyleSuffixes(KvWString& name, DWORD weight, LONG italic) {
    if (weight >= kBoldWeight)
        name += u" -Bd";
    if (italic)
        name += u" -It";
}

void StripStyleSuffixes(KvWString& name) {
    for (const char16_t* suffix : {u" -It", u" -Bd"}) {
        const uint32_t at = name.findText(suffix);
        if (at != KV_NPOS)
            name.remove(at);
    }
}
