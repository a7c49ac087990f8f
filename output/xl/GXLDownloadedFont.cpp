#include "output/xl/GXLDownloadedFont.h"

GXLFontRef::GXLFontRef(GDownloadedFontDriver* driver)
    : GDownloadedFontRef(new GXLDownloadedFont(driver)) {}

GXLFontRef::GXLFontRef(GXLDownloadedFont* record) : GDownloadedFontRef(record) {}

std::unique_ptr<GXLFontRef> GXLFontRef::NewRef() const {
    return std::make_unique<GXLFontRef>(XLRecord());
}
