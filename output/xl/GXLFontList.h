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

class GTextFont;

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

    // What the list matches a text font by. The text model leaves the roles of most of the
    // font's fields to the output drivers; this driver reads them so: the identity words are
    // the metrics' 32-bit match field (long3), 16-bit match field (short6) and character-set
    // code (long4); the scales are float1 and float2; the height word is the 16-bit field
    // after them (short7) and the further word the 32-bit one after that (long5); the size is
    // the metrics' height; the font-file identity is the body's name value; the angle is the
    // escapement in whole degrees. The kind word (download capability) is the angle block's
    // value2 and the description's flags its value3 (value 2: a font the printer holds).
    static GXLFontQuery QueryOf(const GTextFont& font);
    // The kind of record the font is looked for among.
    static LONG WantedKind(const GXLFontQuery& font);
    // The first active record that matches the query, or none; the list keeps it.
    GXLDownloadedFont* Match(const GXLFontQuery& font) const;
    // A new reference to the first record that matches the font, attached to the font as its
    // cache object (the font holds it from then on; the driver takes it back off when its
    // record turns out inactive); null when none matches, and the font's cache is unchanged.
    GXLFontRef* FindMatching(GTextFont& font) const;
    // Appends a node for the font: its key, and as the largest size served the font's own.
    void Add(GTextFont& font, std::unique_ptr<GXLFontRef> item);
    // Only references of XL records join the list; any other is let go of.
    void Add(const GDownloadedFontKey& key, std::unique_ptr<GDownloadedFontRef> item) override;
};
