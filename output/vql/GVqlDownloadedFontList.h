// The VQL 5 driver's list of the fonts it realised in a job, found again by the text font
// they were made for. A font is looked for among the records of the kind it would be
// realised as: a font the printer holds when its render flags have bit value 2, else a
// TrueType soft font for an outline font and a bitmap soft font for any other; a bitmap
// record is matched only for a font whose technology has bit value 1 (it has glyph bitmaps).
//
// Destroying the list marks its records invalid (the next text in such a font drops its
// record) and lets go of the list's handles.
#pragma once

#include "fonts/GDownloadedFontList.h"
#include "kv/KvCString.h"
#include "output/vql/GVqlDownloadedFont.h"

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

// A text font as the list matches it.
struct GVqlFontQuery {
    static constexpr LONG kOutlineTechnology = 2;
    static constexpr LONG kBitmapTechnology = 1;
    static constexpr LONG kPrinterFontFlag = 2;

    LONG technology = 0;
    LONG renderFlags = 0;
    KvCString name;
    LONG italic = 0;
    LONG weight = 0;
    LONG charKind = 0;
    LONG height = 0;
    LONG wantedItalic = 0;
    LONG requestedWeight = 0;
    LONG vertical = 0;
    float angle = 0;
    float scaleX = 1.0f;
    float scaleY = 1.0f;
};

class GVqlDownloadedFontList : public GDownloadedFontList {
public:
    GVqlDownloadedFontList() = default;
    ~GVqlDownloadedFontList() override;

    // The kind of record a font is looked for among.
    static LONG ExpectedKind(const GVqlFontQuery& font);
    // A new handle on the first record that matches, or none.
    std::unique_ptr<GVqlDownloadedFontRef> FindMatching(const GVqlFontQuery& font) const;
    // Appends a record with the font it was made for.
    void Add(const GVqlFontQuery& font, std::unique_ptr<GVqlDownloadedFontRef> item);
    // Only VQL records join the list, with a font of the key's name; any other is let go of.
    void Add(const GDownloadedFontKey& key, std::unique_ptr<GDownloadedFontRef> item) override;

private:
    // The font each node was added with, in the order of the nodes, and the nodes of each
    // face name in that order, so that a look-up walks only the nodes of its name.
    std::vector<GVqlFontQuery> fonts_;
    std::unordered_map<std::string, std::vector<size_t>> byName_;
};
