#include "fonts/storage/FontStyleSuffixes.h"

void AppendStyleSuffixes(KvCString& name, DWORD weight, LONG italic) {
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

// One pass for both suffixes (a font file's names are cut for every font it writes): the
// first " -It" cuts the name, and the first " -Bd" then cuts it when it lies wholly before.
uint32_t StyleFreeLength(const char16_t* name, uint32_t length) {
    uint32_t italic = length, bold = length;
    for (uint32_t i = 0; i + 4 <= length; ++i) {
        if (name[i] != u' ' || name[i + 1] != u'-')
            continue;
        if (italic == length && name[i + 2] == u'I' && name[i + 3] == u't')
            italic = i;
        if (bold == length && name[i + 2] == u'B' && name[i + 3] == u'd')
            bold = i;
    }
    return bold + 4 <= italic ? bold : italic;
}

void StripStyleSuffixes(KvWString& name) {
    const uint32_t length = StyleFreeLength(name.data(), name.length());
    if (length < name.length())
        name.remove(length);
}
