/*
 * Finds and adds the XL driver's font records by a key read from a text font. QueryOf turns a text
 * font into a query. Match walks the nodes in list order and keeps those whose identity words
 * agree and whose record is active and of the wanted kind, then applies a test for that kind.
 * FindMatching wraps the first hit in a new reference that the font then holds as its cache
 * object. Add builds its key through QueryOf, so lookup and insertion read a font the same way.
 */
#include "output/xl/GXLFontList.h"

#include "fonts/GTextFont.h"
#include "fonts/description/GDeviceFontDescription.h"

#include <cmath>

namespace {

// Name plus the three identity words; size, angle and font-file identity are left to the per-kind
// tests in Match.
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
    // The resident flag outranks the outline bit: a query with flags 2 and kind 2 is looked for
    // among kind-1 records, not TrueType ones.
    if (resident)
        return GXLDownloadedFont::kResident;
    return outline ? GXLDownloadedFont::kTrueType : GXLDownloadedFont::kBitmap;
}

GXLDownloadedFont* GXLFontList::Match(const GXLFontQuery& font) const {
    const GDownloadedFontKey& key = font.key;
    const LONG wanted = WantedKind(font);
    for (const Node& node : Nodes()) {
        if (!SameIdentity(key, node.key))
            continue;
        auto* record = static_cast<GXLDownloadedFont*>(node.item->Record());
        // A record that is inactive or of another kind is skipped even when its identity agrees,
        // so the first node in list order that passes every test wins.
        if (!record->Active() || record->State() != wanted)
            continue;
        bool match = false;
        switch (wanted) {
        case GXLDownloadedFont::kResident: {
            const GDeviceFontDescription* description = record->Description();
            // A scalable resident description serves any size. Otherwise the sizes must fit: a
            // node whose realValue is 12 serves a query with scaleY 10, but not one with 14.
            match = (description && description->IsScalable()) || SameSize(key, node.key);
            break;
        }
        case GXLDownloadedFont::kTrueType:
            // For TrueType, size and angle are not compared; the font-file identity alone decides.
            match = key.longValue == node.key.longValue;
            break;
        default:
            // A bitmap record also needs bit 1 in the query's kind word, besides equal size words
            // and font-file identity.
            match = (font.kind & kBitmapKind) != 0 && SameSize(key, node.key) &&
                    key.longValue == node.key.longValue;
            break;
        }
        if (match)
            return record;
    }
    return nullptr;
}

GXLFontQuery GXLFontList::QueryOf(const GTextFont& font) {
    GXLFontQuery query;
    GDownloadedFontKey& key = query.key;
    key.faceName = font.Name();
    // Without metrics, the identity words, scales, height and further word stay at the key's
    // defaults.
    if (const GTextMetrics* metrics = font.Metrics()) {
        key.matchValue = metrics->long3;
        key.matchCode = metrics->short6;
        key.charSetCode = metrics->long4;
        key.scaleX = metrics->float1;
        key.scaleY = float(metrics->height);
        key.height = metrics->short7;
        key.afterName = metrics->long5;
    }
    key.longValue = font.NameValue();
    const float degrees = font.Escapement().Degrees();
    // A non-finite escapement is stored as angle 0, because converting it to SHORT would be
    // undefined.
    key.shortValue = std::isfinite(degrees) ? SHORT(degrees) : SHORT(0);
    if (const GTextAngleBlock* angles = font.Angles()) {
        query.kind = DWORD(angles->value2);
        key.technology = angles->value2;
        key.flags = angles->value3;
    }
    // Add stores this key as it is, so a new node serves sizes up to its own font's size; e.g. a
    // font of size 12 gets realValue 12.
    key.realValue = key.scaleY;
    return query;
}

GXLFontRef* GXLFontList::FindMatching(GTextFont& font) const {
    GXLDownloadedFont* record = Match(QueryOf(font));
    if (record == nullptr)
        return nullptr;
    // A font with no body gets no reference even when a record matches, and its cache object is
    // left as it was.
    if (font.Body() == nullptr)
        return nullptr;
    // What the font held before is the driver's own, of a record it no longer uses.
    delete font.TakeCacheObject();
    auto* ref = new GXLFontRef(record);
    font.SetCacheObject(ref);
    return ref;
}

void GXLFontList::Add(GTextFont& font, std::unique_ptr<GXLFontRef> item) {
    GDownloadedFontList::Add(QueryOf(font).key, std::move(item));
}

void GXLFontList::Add(const GDownloadedFontKey& key, std::unique_ptr<GDownloadedFontRef> item) {
    // When the cast fails, item goes out of scope here and the reference it owns is freed.
    if (dynamic_cast<GXLFontRef*>(item.get()))
        GDownloadedFontList::Add(key, std::move(item));
}
