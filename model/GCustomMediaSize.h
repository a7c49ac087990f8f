// A user-defined paper size: an id, a name, and a width and height in one of four length
// units. Sizes convert between the units with fixed integer ratios and rounding, and into
// device dots for a resolution; MakeMedia turns one into the media that pages are laid out
// on, with the printer's unprintable margins.
//
// Conversions compute in 64 bits. A result that does not fit the 32-bit size fields is
// refused (the operation answers nothing and changes nothing) rather than wrapped.
//
// Stored form after the flagged object's part: version word 1, the id (16 bits), the name,
// the unit (32-bit signed), the width and the height (32-bit unsigned each).
#pragma once

#include "kv/KvCString.h"
#include "persist/MFlaggedObject.h"
#include "platform/kernel/WinTypes.h"

#include <cstdint>
#include <optional>

class GMedia;

// A width and a height in one unit (or x and y).
struct GULongPair {
    ULONG x = 0;
    ULONG y = 0;
    bool operator==(const GULongPair&) const = default;
};

class GCustomMediaSize : public MFlaggedObject {
    M_CLASS(GCustomMediaSize, MFlaggedObject, 775, Data);
    M_STORED_FORM(GCustomMediaSize);

public:
    static constexpr uint32_t kVersion = 1;

    // Unit codes. Any other code is kept as it is given, and conversions to or from it
    // leave the values unchanged.
    static constexpr LONG kHundredthsOfAnInch = 0;
    static constexpr LONG kMillimetres = 1;
    static constexpr LONG kTenThousandthsOfAnInch = 2;
    static constexpr LONG kThousandthsOfAMillimetre = 3;

    // Id 0, empty name, unit 0, size 0 by 0, key 0.
    GCustomMediaSize() = default;
    GCustomMediaSize(WORD id, const KvCString& name, LONG unit, ULONG width, ULONG height,
                     uint32_t key);
    // A size measured in dots at (xResolution, yResolution) dots per inch, kept in unit.
    // It is taken in hundredths of an inch first (truncated), then converted as SetUnit
    // does. A zero resolution, or a size that does not fit the unit, gives the size 0 by 0.
    GCustomMediaSize(WORD id, const KvCString& name, WORD xResolution, WORD yResolution, LONG unit,
                     ULONG widthInDots, ULONG heightInDots, uint32_t key);
    GCustomMediaSize(const GCustomMediaSize& other) = default;
    GCustomMediaSize& operator=(const GCustomMediaSize& other) = default;

    ~GCustomMediaSize() override;
    // The same class, equal keys, ids and names, and the same length: sizes in different
    // units are compared in thousandths of a millimetre.
    bool IsSameContents(const MPersistentObject* other) const override;
    // No pipeline element acts on a custom size: answers 0 and visits nothing.
    WORD Apply(GAttributeVisitor* visitor) override;

    WORD GetId() const { return id_; }
    void SetId(WORD id) { id_ = id; }
    const KvCString& GetName() const { return name_; }
    LONG GetUnit() const { return unit_; }

    // The size in the current unit.
    GULongPair GetSize() const { return size_; }
    // Sets the size in the current unit.
    void SetSize(ULONG width, ULONG height) { size_ = {width, height}; }
    void SetSize(GULongPair size) { size_ = size; }
    // Sets unit and size together, without converting anything.
    void SetUnitAndSize(LONG unit, ULONG width, ULONG height) {
        SetUnitAndSize(unit, {width, height});
    }
    void SetUnitAndSize(LONG unit, GULongPair size) {
        unit_ = unit;
        size_ = size;
    }

    // The size converted into unit, or nothing when it does not fit.
    std::optional<GULongPair> GetSizeIn(LONG unit) const;
    // Converts the size into unit and makes it current; answers the new width. Nothing when
    // the size does not fit that unit, and then nothing changes.
    std::optional<ULONG> SetUnit(LONG unit);
    // The size in dots: converted into ten-thousandths of an inch, then times the resolution
    // over 10,000 (truncated). Nothing when a step does not fit 32 bits.
    std::optional<GULongPair> GetSizeInDots(WORD xResolution, WORD yResolution) const;

    // One value converted between unit codes, rounded to the nearest (halves up); nothing
    // when it does not fit 32 bits.
    static std::optional<ULONG> Convert(ULONG value, LONG fromUnit, LONG toUnit);

    // The media of size for one resolution (dots per inch) and rotation (degrees): paper
    // size in dots (width and height exchanged at 90 and 270), printable origin and size
    // inside the margins of marginSource (a printer description searched by key): entry 0
    // of its margin pool, the margins of the pool's set for the rotation (none for other
    // rotations); or, without a margin pool, the four values of its margins composite; zero
    // margins when that is incomplete. The media has the size's name and id, key 190.
    // A new media the caller owns; null when a length in dots does not fit 16 bits.
    static GMedia* MakeMedia(const GCustomMediaSize& size, MPersistentObject* marginSource,
                             WORD xResolution, WORD yResolution, LONG rotation);
    // The resolution and the rotation read from settings; null when one of them is missing
    // or not a value attribute.
    static GMedia* MakeMedia(const GCustomMediaSize& size, MPersistentObject* settings,
                             MPersistentObject* marginSource);
    // The rotation read from settings (null when it is missing or not a value attribute).
    static GMedia* MakeMedia(const GCustomMediaSize& size, MPersistentObject* settings,
                             MPersistentObject* marginSource, WORD xResolution, WORD yResolution);

private:
    void Save(MFieldWriter out) const;
    void Restore(MFieldReader in);

    WORD id_ = 0;
    KvCString name_;
    LONG unit_ = kHundredthsOfAnInch;
    GULongPair size_;
};
