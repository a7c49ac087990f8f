/*
 * Implements the paper-size entry. All values live in one Fields struct, so copying, comparison
 * (through its defaulted ==) and the all-or-nothing restore each handle them as a whole. Save and
 * Restore walk the fields in the same fixed order. RestoredDamage describes the first impossible
 * value it finds in a restored entry. The geometry helpers use 16-bit wrapping sums.
 */
#include "model/GMedia.h"

#include "kv/KvFactory.h"
#include "model/GAttributeVisitor.h"
#include "model/ModelKeys.h"
#include "persist/MFieldIO.h"
#include "persist/SameClass.h"

KV_REGISTER_CLASS(GMedia);

namespace {

// The 16-bit sum of two fields (wrapping, as the fields' own arithmetic does).
SHORT Sum16(int a, int b) { return static_cast<SHORT>(a + b); }

} // namespace

// For example, -450 % 360 is -90 in C++, which the addition lifts to 270; 720 gives 0.
LONG NormalizeAngle(LONG angle) {
    // The remainder first, so that no angle overflows on the way up.
    const LONG remainder = angle % 360;
    return remainder < 0 ? remainder + 360 : remainder;
}

GMedia::GMedia() : MFlaggedObject(keys::kMediaEntry) {}

// The braces fill Fields in its declaration order, not in parameter order, so mediaId, the sixth
// parameter, goes into the last field.
GMedia::GMedia(const KvCString& name, GShortPair paperSize, GShortPair printableSize,
               GShortPair printableOrigin, LONG rotation, WORD mediaId, WORD xResolution,
               WORD yResolution, uint32_t key, WORD auxValue, const KvCString& altName,
               const KvCString& mediaTypeName)
    : MFlaggedObject(key), fields_{name,     paperSize,     printableSize, printableOrigin,
                                   rotation, xResolution,   yResolution,   auxValue,
                                   altName,  mediaTypeName, mediaId} {}

GMedia::~GMedia() = default;

std::string GMedia::RestoredDamage() const {
    const Fields& f = fields_;
    const auto pair = [](GShortPair p) {
        return std::to_string(p.x) + " by " + std::to_string(p.y);
    };
    // The checks run in order and only the first failure is described; an empty string means none
    // was found.
    if (f.paperSize.x <= 0 || f.paperSize.y <= 0)
        return "its paper is " + pair(f.paperSize);
    // The SHORT operands are promoted to int, so these sums do not wrap. An origin of 100 plus a
    // size of 5000 reaches 5100, which passes against paper 5100 wide.
    if (f.printableSize.x < 0 || f.printableSize.y < 0 || f.printableOrigin.x < 0 ||
        f.printableOrigin.y < 0 || f.printableOrigin.x + f.printableSize.x > f.paperSize.x ||
        f.printableOrigin.y + f.printableSize.y > f.paperSize.y)
        return "its printable area of " + pair(f.printableSize) + " at " + pair(f.printableOrigin) +
               " is not on its paper of " + pair(f.paperSize);
    // Only 0, 90, 180 and 270 pass; 450 fails here even though NormalizeAngle would reduce it to
    // 90.
    if (f.rotation < 0 || f.rotation >= 360 || f.rotation % 90 != 0)
        return "its rotation is " + std::to_string(f.rotation) + " degrees";
    if (f.xResolution == 0 || f.yResolution == 0)
        return "its resolution is " + std::to_string(f.xResolution) + " by " +
               std::to_string(f.yResolution);
    return {};
}

// The media id goes out as a signed 16-bit value and Restore casts it back, so large ids
// round-trip: 40000 is written as -25536 and read back as 40000.
void GMedia::Save(MFieldWriter out) const {
    const Fields& f = fields_;
    out.WriteBase<MFlaggedObject>(*this)
        .Version(kVersion)
        .PutString(f.name)
        .PutShort(f.paperSize.x)
        .PutShort(f.paperSize.y)
        .PutShort(f.printableSize.x)
        .PutShort(f.printableSize.y)
        .PutShort(f.printableOrigin.x)
        .PutShort(f.printableOrigin.y)
        .PutLong(f.rotation)
        .PutUShort(f.xResolution)
        .PutUShort(f.yResolution)
        .PutUShort(f.auxValue)
        .PutString(f.altName)
        .PutString(f.mediaTypeName)
        .PutShort(static_cast<SHORT>(f.mediaId));
}

void GMedia::Restore(MFieldReader in) {
    if (!in.ReadBase<MFlaggedObject>(*this).Version(kVersion))
        return;
    // Whole or not at all: a media cut short keeps the fields it had.
    Fields f;
    SHORT mediaId = 0;
    if (in.GetString(f.name) && in.GetShort(f.paperSize.x) && in.GetShort(f.paperSize.y) &&
        in.GetShort(f.printableSize.x) && in.GetShort(f.printableSize.y) &&
        in.GetShort(f.printableOrigin.x) && in.GetShort(f.printableOrigin.y) &&
        in.GetLong(f.rotation) && in.GetUShort(f.xResolution) && in.GetUShort(f.yResolution) &&
        in.GetUShort(f.auxValue) && in.GetString(f.altName) && in.GetString(f.mediaTypeName) &&
        in.GetShort(mediaId)) {
        f.mediaId = static_cast<WORD>(mediaId);
        // This line is reached only when every read succeeded; a failed read ends the && chain,
        // and the partly filled local is dropped.
        fields_ = f;
    }
}

bool GMedia::IsSameContents(const MPersistentObject* other) const {
    if (other == this)
        return true;
    const GMedia* same = SameClass(*this, other);
    return same && MFlaggedObject::IsSameContents(other) && same->fields_ == fields_;
}

WORD GMedia::Apply(GAttributeVisitor* visitor) { return visitor ? visitor->VisitMedia(this) : 0; }

GShortRect GMedia::GetPrintableRect() const {
    const GShortPair end = GetPrintableEnd();
    return {fields_.printableOrigin.x, fields_.printableOrigin.y, end.x, end.y};
}

GShortPair GMedia::GetPrintableEnd() const {
    const Fields& f = fields_;
    // For example, an origin of 100 and a size of 32700 sum to 32800, which wraps to -32736 as a
    // SHORT.
    return {Sum16(f.printableOrigin.x, f.printableSize.x),
            Sum16(f.printableOrigin.y, f.printableSize.y)};
}

GShortPair GMedia::GetTrailingMargins() const {
    const Fields& f = fields_;
    // For example, paper 5100 wide with 4900 printable at origin 100 leaves a trailing margin of
    // 100.
    return {Sum16(f.paperSize.x, -f.printableSize.x - f.printableOrigin.x),
            Sum16(f.paperSize.y, -f.printableSize.y - f.printableOrigin.y)};
}
