/*
 * Out-of-line parts of the XL font record and its reference. The record keeps its own deep copy of
 * a description, and null clears it; a reference either makes a new record for a driver or shares
 * an existing one.
 */
#include "output/xl/GXLDownloadedFont.h"

#include "fonts/description/GDeviceFontDescription.h"

GXLDownloadedFont::~GXLDownloadedFont() = default;

void GXLDownloadedFont::SetDescription(const GDeviceFontDescription* description) {
    description_ = description ? std::make_unique<GDeviceFontDescription>(*description) : nullptr;
}

GXLFontRef::GXLFontRef(GDownloadedFontDriver* driver)
    : GDownloadedFontRef(new GXLDownloadedFont(driver)) {}

GXLFontRef::GXLFontRef(GXLDownloadedFont* record) : GDownloadedFontRef(record) {}

std::unique_ptr<GXLFontRef> GXLFontRef::NewRef() const {
    return std::make_unique<GXLFontRef>(XLRecord());
}
