/*
 * Matches the job's PostScript font records against a text font through a per-face index that is
 * built lazily over the base list's nodes. It admits only PostScript references into the list and
 * walks the nodes with a cursor. FindMatching reads only the candidates under the font's face hash
 * and checks the full key, the record's kind and a rule for that kind before it hands out a new
 * reference to the record.
 */
#include "output/postscript/GPSDownloadedFontList.h"

#include "fonts/description/GDeviceFontDescription.h"

#include <functional>
#include <string_view>

namespace {

size_t FaceHash(const KvCString& face) {
    return std::hash<std::string_view>{}(std::string_view(face.data(), face.length()));
}

bool SameSeven(const GDownloadedFontKey& a, const GDownloadedFontKey& b) {
    return a.height == b.height && a.scaleX == b.scaleX && a.scaleY == b.scaleY &&
           a.afterName == b.afterName && a.realValue == b.realValue &&
           a.shortValue == b.shortValue && a.longValue == b.longValue;
}

} // namespace

const std::vector<uint32_t>* GPSDownloadedFontList::NodesOfFace(const KvCString& face) const {
    const std::vector<Node>& nodes = Nodes();
    // Only the nodes added since the last look-up are indexed, and each face's list stays in node
    // order.
    for (; indexed_ < nodes.size(); ++indexed_)
        byFace_[FaceHash(nodes[indexed_].key.faceName)].push_back(uint32_t(indexed_));
    // Faces whose hashes are equal share one list, so a caller must compare the face name again.
    const auto found = byFace_.find(FaceHash(face));
    return found == byFace_.end() ? nullptr : &found->second;
}

std::unique_ptr<GPSDownloadedFontRef>
GPSDownloadedFontList::FindMatching(const GPSFontQuery& font) const {
    const GDownloadedFontKey& key = font.key;
    const bool outline = (font.technology & 2) != 0;
    const bool bitmaps = (font.technology & 1) != 0;
    const bool printerFont = (key.flags & 2) != 0;
    const LONG expected = printerFont ? GPSDownloadedFont::kResident
                          : outline   ? GPSDownloadedFont::kType1
                                      : GPSDownloadedFont::kType3;
    const std::vector<uint32_t>* candidates = NodesOfFace(key.faceName);
    if (!candidates)
        return nullptr;
    for (const uint32_t at : *candidates) {
        const Node& node = Nodes()[at];
        const GDownloadedFontKey& copy = node.key;
        // Every kind must agree on face name, match value, match code and character set before its
        // own rule is tried; the face check also drops faces that only share the hash.
        if (!(copy.faceName == key.faceName) || copy.matchValue != key.matchValue ||
            copy.matchCode != key.matchCode || copy.charSetCode != key.charSetCode)
            continue;
        auto* record = static_cast<GPSDownloadedFont*>(node.item->Record());
        if (record->State() != expected)
            continue;
        bool match = false;
        switch (expected) {
        case GPSDownloadedFont::kResident: {
            const GDeviceFontDescription* description = record->Description();
            // A scalable resident font matches at any size or scale; any other resident font needs
            // all seven size and variation fields equal.
            match = (description && description->IsScalable()) || SameSeven(key, copy);
            break;
        }
        case GPSDownloadedFont::kType1:
            if (outline && key.afterName == copy.afterName) {
                // Outline technology 2 also needs equal real, short and long values, and
                // technology 4 needs equal short and long values; any other technology needs
                // nothing more than the equal name part.
                if (copy.technology == 2)
                    match = key.realValue == copy.realValue && key.shortValue == copy.shortValue &&
                            key.longValue == copy.longValue;
                else if (copy.technology == 4)
                    match = key.shortValue == copy.shortValue && key.longValue == copy.longValue;
                else
                    match = true;
            }
            break;
        default:
            // A Type 3 record needs a font that can send glyph bitmaps and has the same seven
            // fields.
            match = bitmaps && SameSeven(key, copy);
            break;
        }
        // The first match in node order wins.
        if (match)
            return std::make_unique<GPSDownloadedFontRef>(record);
    }
    return nullptr;
}

void GPSDownloadedFontList::Add(const GDownloadedFontKey& key,
                                std::unique_ptr<GDownloadedFontRef> item) {
    // A reference of any other type is destroyed along with item when the function returns.
    if (dynamic_cast<GPSDownloadedFontRef*>(item.get()))
        GDownloadedFontList::Add(key, std::move(item));
}

void GPSDownloadedFontList::ReleaseAll() {
    GDownloadedFontList::ReleaseAll();
    encodings_.Clear();
}

GPSDownloadedFontRef* GPSDownloadedFontList::NextRecord() {
    // Once the cursor has passed the last node, every further call returns null.
    if (cursor_ >= Nodes().size())
        return nullptr;
    return static_cast<GPSDownloadedFontRef*>(Nodes()[cursor_++].item.get());
}
