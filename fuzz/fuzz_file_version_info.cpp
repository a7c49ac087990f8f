// A version block from a file of outside origin: the about box's reader selects each
// translation, reads the fixed information and every named string, and never reads outside
// the block whatever its lengths claim.
#include "ui/framework/GFileVersionInfo.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 65536)
        return 0;
    GFileVersionInfo info;
    info.SetBlock(data, static_cast<DWORD>(size));
    const DWORD translations = info.TranslationCount() < 8 ? info.TranslationCount() : 8;
    for (DWORD i = 0; i <= translations; ++i) {
        info.SelectTranslation(i);
        DWORD words[GFileVersionInfo::kFixedWords];
        info.FixedInfo(words);
        GFileVersionInfo::Strings strings;
        info.AllStrings(strings);
        volatile size_t sink = 0;
        for (const KvWString& text : strings.values)
            for (uint32_t c = 0; c < text.length(); ++c)
                sink = sink + text.data()[c];
        KvWString name;
        info.CodePageName(name);
    }
    return 0;
}
