// The XL driver's list of the job's font records, found again by the text font they were made
// for. A font is looked for among the records of the kind it would be sent as: a font the
// printer holds (its description marked so), else a TrueType font when the text font has
// outline data and a bitmap font when it has not, so that a bitmap font and a TrueType font
// of one name never share a record.
//
// What the key's fields hold for this list: faceName the font's name; matchValue, matchCode
// and charSetCode its three identity words; height its height word; afterName the further
// word; longValue the font-file identity; shortValue the angle in degrees; scaleY the size
// asked for, and in a node realValue the largest size its record serves; flags the
// description's flags (value 2: a font the printer holds).
#pragma once

#include "fonts/GDownloadedFontList.h"
#include "output/xl/GXLDownloadedFont.h"

#include <memory>

// A text font as the list matches it: its kind word (value 2: outline data, value 1: glyph
// bitmaps) and its key.
struct GXLFontQuery {
    DWORD kind = 0;
    GDownloadedFontKey key;
};

class GXLFontList : public GDownloadedFontList {
public:
    static constexpr LONG kDescriptionResidentFlag = 2;
    static constexpr DWORD kOutlineKind = 2;
    static constexpr DWORD kBitmapKind = 1;

    // The kind of record the font is looked for among.
    static LONG WantedKind(const GXLFontQuery& font);
    // A new reference to the first record that matches, or none.
    std::unique_ptr<GXLFontRef> FindMatching(const GXLFontQuery& font) const;
    // Only references of XL records join the list; any other is let go of.
    void Add(const GDownloadedFontKey& key, std::unique_ptr<GDownloadedFontRef> item) override;
};
