// The list of an output driver's downloaded-font records, each with a copy of what the font
// it was made for is matched by. The list owns its references: destroying it deactivates
// every record (a text font that still holds one finds it inactive at its next use) and
// lets go of them. Each output driver derives a list with its own match.
#pragma once

#include "fonts/GDownloadedFont.h"
#include "fonts/GTextFontBody.h"
#include "kv/KvCString.h"

#include <cstdint>
#include <memory>
#include <vector>

// What a record is found again by: the text font's metrics fields and description fields
// that the output drivers compare.
struct GDownloadedFontKey {
    KvCString faceName;
    LONG matchValue = 0;  // the metrics' 32-bit match field
    SHORT matchCode = 0;  // the metrics' 16-bit match field
    LONG charSetCode = 0; // the metrics' character-set code
    SHORT height = 0;     // the metrics' height
    float scaleX = 1.0f;  // the metrics' x and y scale values
    float scaleY = 1.0f;
    LONG afterName = 0;  // the metrics' 32-bit field that follows the face name
    float realValue = 0; // the description's first three fields after its first word
    SHORT shortValue = 0;
    LONG longValue = 0;
    LONG flags = 0;      // the description's flags; bit value 2 marks a printer font
    LONG technology = 0; // the description's technology code
};

class GDownloadedFontList {
public:
    GDownloadedFontList() = default;
    GDownloadedFontList(const GDownloadedFontList&) = delete;
    GDownloadedFontList& operator=(const GDownloadedFontList&) = delete;
    virtual ~GDownloadedFontList();

    // The bytes charged to all records.
    virtual DWORD TotalBytes() const;
    // Appends a node that owns the reference.
    virtual void Add(const GDownloadedFontKey& key, std::unique_ptr<GDownloadedFontRef> item);
    // Appends a node that owns the reference and keeps a copy of the text font's metrics,
    // name and angle block (the key's face name is the name).
    void Add(const GTextMetrics& metrics, const KvCString& name, const GTextAngleBlock& angles,
             std::unique_ptr<GDownloadedFontRef> item);
    // Among the records of state 2 or 3 with bytes charged, releases the one used least
    // recently (the first of equal stamps; a stamp of 0xFFFFFFFF is never chosen) and
    // answers the bytes it held; 0 when none qualifies.
    virtual DWORD EvictOne();
    // Releases every record; the nodes stay.
    virtual void ReleaseAll();

    size_t Count() const { return nodes_.size(); }

protected:
    struct Node {
        GDownloadedFontKey key;
        std::unique_ptr<GDownloadedFontRef> item;
        GTextMetrics metrics;
        KvCString name;
        GTextAngleBlock angles;
    };
    const std::vector<Node>& Nodes() const { return nodes_; }

private:
    std::vector<Node> nodes_;
};
