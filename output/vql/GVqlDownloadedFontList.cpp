/*
 * Keeps two things beside the base list's nodes: the query each node was added with (fonts_, at
 * the same position) and an index from face name to node positions. FindMatching therefore checks
 * only the nodes of the same name, in the order they were added. A candidate must be active, of
 * the expected kind and of the same face (name, italic, weight, char kind). Then a resident font
 * matches at any size when its description is scalable, and a TrueType font when its vertical
 * setting matches. A bitmap font matches only a bitmap-technology query of the same size and
 * transform. Both Add overloads end in the typed one, which records the query before handing the
 * key to the base list.
 */
#include "output/vql/GVqlDownloadedFontList.h"

#include "fonts/description/GDeviceFontDescription.h"

namespace {

bool SameFace(const GVqlFontQuery& a, const GVqlFontQuery& b) {
    return a.name == b.name && a.italic == b.italic && a.weight == b.weight &&
           a.charKind == b.charKind;
}

bool SameSize(const GVqlFontQuery& a, const GVqlFontQuery& b) {
    return a.height == b.height && a.wantedItalic == b.wantedItalic &&
           a.requestedWeight == b.requestedWeight && a.vertical == b.vertical &&
           a.angle == b.angle && a.scaleX == b.scaleX && a.scaleY == b.scaleY;
}

} // namespace

GVqlDownloadedFontList::~GVqlDownloadedFontList() = default;

LONG GVqlDownloadedFontList::ExpectedKind(const GVqlFontQuery& font) {
    // Example: render flags 3 include bit value 2, so a resident record is expected whatever the
    // technology.
    if (font.renderFlags & GVqlFontQuery::kPrinterFontFlag)
        return GVqlDownloadedFont::kResident;
    return (font.technology & GVqlFontQuery::kOutlineTechnology) ? GVqlDownloadedFont::kTrueType
                                                                 : GVqlDownloadedFont::kBitmap;
}

std::unique_ptr<GVqlDownloadedFontRef>
GVqlDownloadedFontList::FindMatching(const GVqlFontQuery& font) const {
    const LONG expected = ExpectedKind(font);
    const auto& nodes = Nodes();
    const auto named = byName_.find(std::string(font.name.data(), font.name.length()));
    if (named == byName_.end())
        return nullptr;
    // Positions were recorded as fonts_.size() when added; one beyond either vector ends the walk.
    for (const size_t i : named->second) {
        if (i >= nodes.size() || i >= fonts_.size())
            break;
        auto* record = static_cast<GVqlDownloadedFont*>(nodes[i].item->Record());
        const GVqlFontQuery& added = fonts_[i];
        // A record no longer valid is never handed out again.
        if (record->Active() == 0 || record->State() != expected || !SameFace(font, added))
            continue;
        bool match = false;
        switch (expected) {
        case GVqlDownloadedFont::kResident: {
            const GDeviceFontDescription* description = record->Description();
            match = (description && description->IsScalable()) || SameSize(font, added);
            break;
        }
        case GVqlDownloadedFont::kTrueType:
            match = font.vertical == added.vertical;
            break;
        default:
            match =
                (font.technology & GVqlFontQuery::kBitmapTechnology) != 0 && SameSize(font, added);
            break;
        }
        if (match)
            return std::make_unique<GVqlDownloadedFontRef>(record);
    }
    return nullptr;
}

void GVqlDownloadedFontList::Add(const GVqlFontQuery& font,
                                 std::unique_ptr<GVqlDownloadedFontRef> item) {
    if (!item)
        return;
    GDownloadedFontKey key;
    key.faceName = font.name;
    key.height = SHORT(font.height);
    key.scaleX = font.scaleX;
    key.scaleY = font.scaleY;
    key.technology = font.technology;
    key.flags = font.renderFlags;
    byName_[std::string(font.name.data(), font.name.length())].push_back(fonts_.size());
    fonts_.push_back(font);
    GDownloadedFontList::Add(key, std::move(item));
}

void GVqlDownloadedFontList::Add(const GDownloadedFontKey& key,
                                 std::unique_ptr<GDownloadedFontRef> item) {
    // A handle of another kind is not adopted; item still owns it and deletes it on return.
    // Otherwise ownership moves from item to the new unique_ptr below.
    auto* ref = dynamic_cast<GVqlDownloadedFontRef*>(item.get());
    if (ref == nullptr)
        return;
    (void)item.release();
    // Only the key's fields carry over; italic, weight, char kind, vertical and angle stay at
    // their defaults, and look-ups compare them.
    GVqlFontQuery font;
    font.name = key.faceName;
    font.height = key.height;
    font.scaleX = key.scaleX;
    font.scaleY = key.scaleY;
    font.technology = key.technology;
    font.renderFlags = key.flags;
    Add(font, std::unique_ptr<GVqlDownloadedFontRef>(ref));
}
