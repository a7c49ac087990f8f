/*
 * Chooses the default watermark's face and character set for a code page, and builds one complete
 * watermark entry from them. FontFor looks the code page up in kRows. A matching row gives the
 * character set and, depending on the family, a face converted into that code page, Arial with a
 * suffix, or plain Arial. A code page with no row keeps Arial with character set 255. MakeEntry
 * stores the chosen face and character set as children of a composite under the watermark key,
 * together with the caller's name, text, style, size and level.
 */
#include "winnt40/GWatermarkDefaults.h"

#include "model/GAttributeComposite.h"
#include "model/GStringAttribute.h"
#include "model/GValueAttribute.h"
#include "model/ModelKeys.h"
#include "platform/kernel/CodePage.h"

namespace {

struct FontRow {
    WORD codePage;
    BYTE charSet;
    const char16_t* familyFace; // on the family with faces of its own; null: "Arial"
    const char16_t* otherFace;  // elsewhere; null: "Arial"
    const char* arialSuffix;    // appended to "Arial" on that family
};
// Matched by exact code page, and the first matching row is used. Each code page appears once
// here.
constexpr FontRow kRows[] = {
    {932, 128, u"\uFF2D\uFF33 \u660E\u671D", u"\uFF2D\uFF33 \uFF30\u660E\u671D", nullptr},
    {936, 134, u"\u5B8B\u4F53", u"\u5B8B\u4F53", nullptr},
    {949, 129, u"\uBC14\uD0D5\uCCB4", u"\uBC14\uD0D5", nullptr},
    {950, 136, u"\u7D30\u660E\u9AD4", u"\u65B0\u7D30\u660E\u9AD4", nullptr},
    {874, 222, nullptr, nullptr, nullptr},
    {1200, 0, nullptr, nullptr, nullptr},
    {1252, 0, nullptr, nullptr, nullptr},
    {1250, 238, nullptr, nullptr, " CE"},
    {1251, 204, nullptr, nullptr, " Cyr"},
    {1253, 161, nullptr, nullptr, nullptr},
    {1254, 162, nullptr, nullptr, nullptr},
    {1255, 177, nullptr, nullptr, nullptr},
    {1256, 178, nullptr, nullptr, nullptr},
    {1257, 186, nullptr, nullptr, nullptr},
    {1361, 130, nullptr, nullptr, nullptr},
};
constexpr BYTE kOtherCharSet = 255;

// A face name in the code page it is stored in; "Arial" when it cannot be written there.
KvCString FaceInCodePage(const char16_t* face, WORD codePage) {
    // The buffer is zeroed and its last byte is held back, so the converted name always ends in a
    // terminator. A name too long for the 63 bytes makes the conversion fail rather than be cut.
    char bytes[64] = {};
    const int n =
        WideCharToMultiByte(codePage, 0, face, -1, bytes, sizeof bytes - 1, nullptr, nullptr);
    // Since the length passed was -1, n counts the terminator. So n of 1 is an empty name and 0 is
    // a failed conversion, and both give Arial.
    return n > 1 ? KvCString(bytes) : KvCString("Arial");
}

} // namespace

GDefaultWatermarkFont WatermarkDefaults::FontFor(WORD codePage, DWORD family) {
    GDefaultWatermarkFont font;
    font.face = KvCString("Arial");
    for (const FontRow& row : kRows) {
        if (row.codePage != codePage)
            continue;
        font.charSet = row.charSet;
        // Example: code page 1250 has no faces, so family 2 takes its suffix and gets "Arial CE",
        // while family 0 keeps "Arial".
        const bool own = family == kFamilyWithOwnFaces;
        if (const char16_t* face = own ? row.familyFace : row.otherFace)
            font.face = FaceInCodePage(face, codePage);
        else if (own && row.arialSuffix)
            font.face = KvCString((std::string("Arial") + row.arialSuffix).c_str());
        return font;
    }
    font.charSet = kOtherCharSet;
    return font;
}

std::unique_ptr<MPersistentObject> WatermarkDefaults::MakeEntry(const KvCString& name,
                                                                const KvCString& text,
                                                                const GDefaultWatermarkFont& font,
                                                                SHORT style, SHORT points,
                                                                SHORT level) {
    // Every field is added in a fixed order from name to blue, with zero for those the defaults do
    // not set.
    auto entry = std::make_unique<GAttributeComposite>(keys::kWatermark);
    entry->AddChild(std::make_unique<GStringAttribute>(name, keys::kWatermarkEntryName));
    entry->AddChild(std::make_unique<GStringAttribute>(text, keys::kWatermarkText));
    entry->AddChild(std::make_unique<GStringAttribute>(font.face, keys::kWatermarkFace));
    // The character set is widened to a SHORT, so 255 is stored as 255 and not as a negative
    // value.
    entry->AddChild(
        std::make_unique<GValueAttribute>(SHORT(font.charSet), keys::kWatermarkCharSet));
    entry->AddChild(std::make_unique<GValueAttribute>(style, keys::kWatermarkStyle));
    entry->AddChild(std::make_unique<GValueAttribute>(0, keys::kWatermarkStyleExtra));
    entry->AddChild(std::make_unique<GValueAttribute>(points, keys::kWatermarkPointSize));
    entry->AddChild(std::make_unique<GValueAttribute>(0, keys::kWatermarkFontWidth));
    // Along the rising diagonal, at no angle of its own.
    entry->AddChild(std::make_unique<GValueAttribute>(1, keys::kWatermarkAngleMode));
    entry->AddChild(std::make_unique<GValueAttribute>(0, keys::kWatermarkAngle));
    entry->AddChild(std::make_unique<GValueAttribute>(0, keys::kWatermarkReservedA));
    entry->AddChild(std::make_unique<GValueAttribute>(0, keys::kWatermarkReservedB));
    entry->AddChild(std::make_unique<GValueAttribute>(level, keys::kWatermarkLevel));
    // The level is also written into each colour component. For example, level 200 gives red,
    // green and blue all 200, a grey.
    for (uint32_t colour : {keys::kWatermarkRed, keys::kWatermarkGreen, keys::kWatermarkBlue})
        entry->AddChild(std::make_unique<GValueAttribute>(level, colour));
    return entry;
}
