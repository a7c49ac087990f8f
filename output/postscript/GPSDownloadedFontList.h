// The PostScript driver's list of the job's font records: found again by the font they were
// made for, released all at the document end, walked with a cursor, and with the set of
// character kinds whose encoding vectors the job has sent.
#pragma once

#include "fonts/GDownloadedFontList.h"
#include "fonts/GUsedCharSet.h"
#include "output/postscript/GPSDownloadedFont.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

// A text font as the list matches it: its download capability bits (1 glyph bitmaps, 2
// outline data) and its key.
struct GPSFontQuery {
    DWORD technology = 0;
    GDownloadedFontKey key;
};

class GPSDownloadedFontList : public GDownloadedFontList {
public:
    // A new reference to the first record that matches the font, or none. The expected kind
    // is 1 for a printer font, else 3 with outline data and 2 without, so a Type 42 record
    // is never found here: it is found through the record attached to the font.
    std::unique_ptr<GPSDownloadedFontRef> FindMatching(const GPSFontQuery& font) const;
    // Only references of PostScript records join the list; any other is let go of.
    void Add(const GDownloadedFontKey& key, std::unique_ptr<GDownloadedFontRef> item) override;
    // Releases every record and forgets the sent encodings.
    void ReleaseAll() override;
    bool HasEncoding(LONG kind) const { return encodings_.Contains(static_cast<uint32_t>(kind)); }
    void AddEncoding(LONG kind) { encodings_.Add(static_cast<uint32_t>(kind)); }
    // The reference of the node after the cursor (the first node when the walk has not
    // begun), the cursor moved there; null on the last node, where the cursor stays.
    GPSDownloadedFontRef* NextRecord();

private:
    // The nodes of each face name (by its hash), in list order, so a look-up reads only the
    // records made for that face. Nodes only ever join at the end; the index catches up with
    // them at the next look-up, whichever way they were added.
    const std::vector<uint32_t>* NodesOfFace(const KvCString& face) const;

    mutable std::unordered_map<size_t, std::vector<uint32_t>> byFace_;
    mutable size_t indexed_ = 0;
    GUsedCharSet encodings_;
    size_t cursor_ = 0; // one past the node of the cursor; 0 before the walk
};
