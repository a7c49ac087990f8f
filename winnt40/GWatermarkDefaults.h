// The four watermarks a list starts with, shared by printer set-up and the watermark dialog:
// the face and character set that suit the language of the resource library, and the entry
// both of them build from it.
#pragma once

#include "kv/KvCString.h"
#include "persist/MPersistentObject.h"
#include "platform/kernel/WinTypes.h"

#include <memory>

struct GDefaultWatermarkFont {
    BYTE charSet = 255;
    // In the code page it was chosen for.
    KvCString face;
};

namespace WatermarkDefaults {

// OS family 2 has faces of its own for some languages; printer set-up asks with family 0.
inline constexpr DWORD kFamilyWithOwnFaces = 2;

GDefaultWatermarkFont FontFor(WORD codePage, DWORD family);

// One watermark (key 380) with every field, drawn along the diagonal in a grey of the level.
std::unique_ptr<MPersistentObject> MakeEntry(const KvCString& name, const KvCString& text,
                                             const GDefaultWatermarkFont& font, SHORT style,
                                             SHORT points, SHORT level);

} // namespace WatermarkDefaults
