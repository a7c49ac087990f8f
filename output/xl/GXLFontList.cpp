#include "output/xl/GXLFontList.h"

#include "fonts/GDeviceFontDescription.h"

namespace {

bool SameIdentity(const GDownloadedFontKey& a, const GDownloadedFontKey& b) {
    return a.faceName == b.faceName && a.matchValue == b.matchValue && a.matchCode == b.matchCode &&
           a.charSetCode == b.charSetCode;
}

// The height, further word and angle equal, and the size within what the node serves.
bool SameSize(const GDownloadedFontKey& font, const GDownloadedFontKey& node) {
    return font.height == node.height && font.afterName == node.afterName &&
           font.shortValue == node.shortValue && font.scaleY <= node.realValue;
}

} // namespace

LONG GXLFontList::WantedKind(const GXLFontQuery& font) {
    const bool outline = (font.kind & kOutlineKind) != 0;
    const bool resident = (font.key.flags & kDescriptionResidentFlag) != 0;
    if (resident)
        return GXLDownloadedFont::kResident;
    return outline ? GXLDownloadedFont::kTrueType : GXLDownloadedFont::kBitmap;
}

std::unique_ptr<GXLFontRef> GXLFontList::FindMatching(const GXLFontQuery& font) const {
    const GDownloadedFontKey& key = font.key;
    const LONG wanted = WantedKind(font);
    for (const Node& node : Nodes()) {
        if (!SameIdentity(key, node.key))
            continue;
        auto* record = static_cast<GXLDownloadedFont*>(node.item->Record());
        if (record->State() != wanted)
            continue;
        bool match = false;
        switch (wanted) {
        case GXLDownloadedFont::kResident: {
            const GDeviceFontDescription* description = record->Description();
            match = (description && description->IsScalable()) || SameSize(key, node.key);
            break;
        }
        case GXLDownloadedFont::kTrueType:
            match = key.longValue == node.key.longValue;
            break;
        default:
            match = (font.kind & kBitmapKind) != 0 && SameSize(key, node.key) &&
                    key.longValue == node.key.longValue;
            break;
        }
        if (match)
            return std::make_unique<GXLFontRef>(record);
    }
    return nullptr;
}

void GXLFontList::Add(const GDownloadedFontKey& key, std::unique_ptr<GDownloadedFontRef> item) {
    if (dynamic_cast<GXLFontRef*>(item.get()))
        GDownloadedFontList::Add(key, std::move(item));
}
