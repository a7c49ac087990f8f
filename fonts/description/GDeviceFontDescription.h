// One printer-resident font: the name applications see, the printer command text that
// selects it (it may hold "#HEIGHT", which the output driver fills in), the symbol sets it
// supports and the attributes by which a requested font is matched against it. The font
// data file reader builds descriptions; the device font lists of the printer's model keep
// them, and the output drivers read them when they choose a device font.
//
// Stored form after the object base's part: version word 2; the name and the selection text
// (each its 32-bit length and its bytes); the tag (32-bit); the code count (32-bit) and the
// codes as that many 4-byte values in host order; the weight (16-bit); italic, style, record
// flag and scaling class (32-bit each); the height (16-bit); then, from version 2 on, the
// extra code (16-bit) and the location group (32-bit). Version 1 is read with extra code 0
// and location group 0; a version word 0 ends the read.
#pragma once

#include "fonts/description/GFontCodeList.h"
#include "kv/KvCString.h"
#include "persist/MPersistentObject.h"
#include "platform/kernel/WinTypes.h"

#include <cstdint>

class GDeviceFontDescription : public MPersistentObject {
    M_CLASS(GDeviceFontDescription, MPersistentObject, 855, Data);
    M_STORED_FORM(GDeviceFontDescription);

public:
    static constexpr uint32_t kVersion = 2;

    // Key 0, empty texts, no codes, every number 0.
    GDeviceFontDescription();
    // Key 0 and every field given. A caller's code list is copied (room for 64 codes, then
    // the codes one by one); a list handed over is taken as it is, and so are texts.
    GDeviceFontDescription(KvCString name, KvCString selectString, LONG tag, GFontCodeList codes,
                           WORD weight, LONG italic, LONG style, LONG recordFlag, LONG scalingClass,
                           SHORT height, WORD extraCode, LONG fontKind);
    // Key, serial number and every field.
    GDeviceFontDescription(const GDeviceFontDescription& other) = default;
    // Key, serial number and every field; the texts and the code list (with its room) are
    // taken from the other, which is left with empty ones.
    GDeviceFontDescription(GDeviceFontDescription&& other) noexcept = default;
    GDeviceFontDescription& operator=(const GDeviceFontDescription& other) = default;

    ~GDeviceFontDescription() override;
    // The same class, equal keys, texts, numbers and codes (in the same order).
    bool IsSameContents(const MPersistentObject* other) const override;

    const KvCString& Name() const { return name_; }
    const KvCString& SelectString() const { return selectString_; }
    // The font's default symbol-set number.
    LONG Tag() const { return tag_; }
    const GFontCodeList& CodeList() const { return codes_; }
    // The stroke weight: 700 and above is bold.
    WORD MatchCode() const { return weight_; }
    // Non-zero for an italic font.
    LONG MatchValue() const { return italic_; }
    // 0x10, 0x20, 0x30, 0x40 or 0x50, else 0.
    LONG Style() const { return style_; }
    LONG RecordFlag() const { return recordFlag_; }
    // 0 for a fixed-size font (matched by height as well as by name); 1, 2 or 5 for the
    // three scalable kinds.
    LONG IsScalable() const { return scalingClass_; }
    SHORT Height() const { return height_; }
    // The short key under which the font's list holds a text for it; 0 for none.
    WORD ExtraCode() const { return extraCode_; }
    // Where the font lives: 1 ROM add-on, 2 disk, 3 flash, 4 DIMM.
    LONG FontKind() const { return fontKind_; }

private:
    void Save(MFieldWriter out) const;
    void Restore(MFieldReader in);

    KvCString name_;
    KvCString selectString_;
    LONG tag_ = 0;
    GFontCodeList codes_;
    WORD weight_ = 0;
    LONG italic_ = 0;
    LONG style_ = 0;
    LONG recordFlag_ = 0;
    LONG scalingClass_ = 0;
    SHORT height_ = 0;
    WORD extraCode_ = 0;
    LONG fontKind_ = 0;
};
