// One paper size as the printer sees it: the paper, the printable area on it, the rotation
// and resolution the entry is made for, a media id by which media pools find it, and two
// texts (an alternative name and the media-type name). Sizes and origin are in the unit of
// whoever builds the media, normally dots of its resolution.
//
// Stored form after the flagged object's part: version word 1, the name, paper width and
// height, printable width and height, origin x and y (16-bit signed each), the rotation
// (32-bit signed), x and y resolution and the auxiliary value (16-bit unsigned each), the
// alternative name, the media-type name, and the media id (16 bits).
#pragma once

#include "kv/KvCString.h"
#include "model/GShortGeometry.h"
#include "persist/MFlaggedObject.h"
#include "platform/kernel/WinTypes.h"

#include <cstdint>
#include <string>

// The angle in degrees reduced into 0 to 359.
LONG NormalizeAngle(LONG angle);

class GMedia : public MFlaggedObject {
    M_CLASS(GMedia, MFlaggedObject, 1002, Data);
    M_STORED_FORM(GMedia);

public:
    static constexpr uint32_t kVersion = 1;
    static constexpr WORD kDefaultResolution = 600;
    // Media ids from here on denote user-defined sizes.
    static constexpr WORD kFirstCustomMediaId = 16384;

    // Empty texts, sizes, origin, rotation, auxiliary value and media id 0, 600 by 600 dots
    // per inch, key 190.
    GMedia();
    // The texts may be given as null texts, which leave them empty.
    GMedia(const KvCString& name, GShortPair paperSize, GShortPair printableSize,
           GShortPair printableOrigin, LONG rotation, WORD mediaId, WORD xResolution,
           WORD yResolution, uint32_t key, WORD auxValue, const KvCString& altName,
           const KvCString& mediaTypeName);
    GMedia(const GMedia& other) = default;
    GMedia& operator=(const GMedia& other) = default;

    ~GMedia() override;
    // The same class, equal keys, texts equal byte for byte and every other field equal.
    bool IsSameContents(const MPersistentObject* other) const override;
    // The visitor's VisitMedia; 0 without a visitor.
    WORD Apply(GAttributeVisitor* visitor) override;
    // A paper of no size or of a negative one, a printable area that is negative or reaches
    // past the paper, a rotation that is no quarter turn from 0 to 270, or a resolution of 0:
    // no paper a printer can take.
    std::string RestoredDamage() const override;

    const KvCString& GetName() const { return fields_.name; }
    GShortPair GetPaperSize() const { return fields_.paperSize; }
    GShortPair GetPrintableSize() const { return fields_.printableSize; }
    GShortPair GetPrintableOrigin() const { return fields_.printableOrigin; }
    LONG GetRotation() const { return fields_.rotation; }
    WORD GetXResolution() const { return fields_.xResolution; }
    WORD GetYResolution() const { return fields_.yResolution; }
    WORD GetAuxValue() const { return fields_.auxValue; }
    const KvCString& GetAltName() const { return fields_.altName; }
    const KvCString& GetMediaTypeName() const { return fields_.mediaTypeName; }
    WORD GetMediaId() const { return fields_.mediaId; }

    // The sums below are 16-bit, as the fields are.
    // From the origin to the origin plus the printable size.
    GShortRect GetPrintableRect() const;
    // The origin plus the printable size.
    GShortPair GetPrintableEnd() const;
    // The right and bottom margins: the paper less the printable size less the origin.
    GShortPair GetTrailingMargins() const;

    // Answers the value set.
    WORD SetAuxValue(WORD value) { return fields_.auxValue = value; }
    // A null text empties the name.
    void SetAltName(const KvCString& text) { fields_.altName = text; }
    void SetMediaTypeName(const KvCString& text) { fields_.mediaTypeName = text; }
    void SetMediaId(WORD id) { fields_.mediaId = id; }

private:
    // Everything a restore reads, so that it can take all or nothing.
    struct Fields {
        KvCString name;
        GShortPair paperSize;
        GShortPair printableSize;
        GShortPair printableOrigin;
        LONG rotation = 0;
        WORD xResolution = kDefaultResolution;
        WORD yResolution = kDefaultResolution;
        WORD auxValue = 0;
        KvCString altName;
        KvCString mediaTypeName;
        WORD mediaId = 0;
        bool operator==(const Fields&) const = default;
    };

    void Save(MFieldWriter out) const;
    void Restore(MFieldReader in);

    Fields fields_;
};
