// The XL driver's downloaded-font records: the common record with one flag of its own, set
// for a TrueType font sent with vertical metrics, and the counted reference through which the
// driver's text code holds a record.
//
// Kinds (the record's state): 1 a font the printer holds, 2 a downloaded bitmap font, 3 a
// downloaded TrueType font.
#pragma once

#include "fonts/GDownloadedFont.h"
#include "fonts/GDownloadedFontDriver.h"
#include "fonts/GTextFontBody.h"
#include "fonts/description/GDeviceFontDescription.h"
#include "platform/kernel/WinTypes.h"

#include <memory>

class GXLDownloadedFont : public GDownloadedFont {
public:
    static constexpr LONG kResident = 1;
    static constexpr LONG kBitmap = 2;
    static constexpr LONG kTrueType = 3;

    explicit GXLDownloadedFont(GDownloadedFontDriver* driver) : GDownloadedFont(driver) {}

    DWORD Vertical() const { return vertical_; }
    void SetVertical(DWORD flag) { vertical_ = flag; }
    ~GXLDownloadedFont() override;
    // The description of a resident font, whose scalability decides how it is matched. The
    // record keeps a copy of its own: the configuration's font lists may change while a text
    // font still holds the record.
    const GDeviceFontDescription* Description() const { return description_.get(); }
    void SetDescription(const GDeviceFontDescription* description);

private:
    DWORD vertical_ = 0;
    std::unique_ptr<GDeviceFontDescription> description_;
};

// A reference is also what the driver attaches to a text font as its cache object, so that the
// font's next text finds its record without a search of the list.
class GXLFontRef : public GDownloadedFontRef, public GTextFontCache {
public:
    // A reference holding a new record for the driver.
    explicit GXLFontRef(GDownloadedFontDriver* driver);
    // Another reference to an existing record.
    explicit GXLFontRef(GXLDownloadedFont* record);

    // A new reference to the same record.
    std::unique_ptr<GXLFontRef> NewRef() const;
    GXLDownloadedFont* XLRecord() const { return static_cast<GXLDownloadedFont*>(Record()); }

    LONG Kind() const { return State(); }
    void SetKind(LONG kind) { SetState(kind); }
    void SetVertical(DWORD flag) { XLRecord()->SetVertical(flag); }
    DWORD Vertical() const { return XLRecord()->Vertical(); }
};
