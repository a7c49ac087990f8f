#include "model/GCustomMediaSize.h"

#include "kv/KvFactory.h"
#include "model/SameClass.h"
#include "persist/MFieldIO.h"

#include <limits>

KV_REGISTER_CLASS(GCustomMediaSize);

namespace {

// The length of one step of each unit in fiftieths of a micrometre, the largest length
// that divides all four: a conversion from unit a to unit b is v * kStep[a] / kStep[b],
// which gives exactly the product and the divisor of every pair of units.
constexpr uint64_t kStep[] = {12700, 50000, 127, 50};
constexpr LONG kUnitCount = LONG(std::size(kStep));

bool IsKnownUnit(LONG unit) { return unit >= 0 && unit < kUnitCount; }

// v from unit `from` in unit `to`, rounded to the nearest, a remainder of half the divisor
// rounding up; unchanged when either unit is unknown. At most 2^32 * 50000 * 2: no
// overflow.
uint64_t ConvertWide(ULONG value, LONG from, LONG to) {
    if (from == to || !IsKnownUnit(from) || !IsKnownUnit(to))
        return value;
    const uint64_t divisor = kStep[to];
    return (2 * uint64_t(value) * kStep[from] + divisor) / (2 * divisor);
}

std::optional<ULONG> Fitting(uint64_t value) {
    if (value > std::numeric_limits<ULONG>::max())
        return std::nullopt;
    return ULONG(value);
}

std::optional<GULongPair> Fitting(uint64_t x, uint64_t y) {
    const std::optional<ULONG> fitX = Fitting(x);
    const std::optional<ULONG> fitY = Fitting(y);
    if (!fitX || !fitY)
        return std::nullopt;
    return GULongPair{*fitX, *fitY};
}

} // namespace

GCustomMediaSize::GCustomMediaSize(WORD id, const KvCString& name, LONG unit, ULONG width,
                                   ULONG height, uint32_t key)
    : MFlaggedObject(key), id_(id), name_(name), unit_(unit), size_{width, height} {}

GCustomMediaSize::GCustomMediaSize(WORD id, const KvCString& name, WORD xResolution,
                                   WORD yResolution, LONG unit, ULONG widthInDots,
                                   ULONG heightInDots, uint32_t key)
    : MFlaggedObject(key), id_(id), name_(name), unit_(unit) {
    if (xResolution == 0 || yResolution == 0)
        return;
    const std::optional<GULongPair> inHundredths = Fitting(
        uint64_t(widthInDots) * 100 / xResolution, uint64_t(heightInDots) * 100 / yResolution);
    if (!inHundredths)
        return;
    GCustomMediaSize measured(id, name, kHundredthsOfAnInch, inHundredths->x, inHundredths->y, key);
    if (const std::optional<GULongPair> inUnit = measured.GetSizeIn(unit))
        size_ = *inUnit;
}

GCustomMediaSize* GCustomMediaSize::createSameKind() const { return new GCustomMediaSize; }

GCustomMediaSize* GCustomMediaSize::duplicate() const { return new GCustomMediaSize(*this); }

KvClassId GCustomMediaSize::classId() const { return kClassId; }

GCustomMediaSize::~GCustomMediaSize() = default;

uint32_t GCustomMediaSize::storedByteCount() const {
    return MFieldWriter::CountOf(*this, &GCustomMediaSize::Save);
}

void GCustomMediaSize::readFieldsFromStream(KvVirtualInputStream& stream) { Restore(stream); }

void GCustomMediaSize::readFieldsFromFile(KvBinaryFile& file) { Restore(file); }

void GCustomMediaSize::writeFieldsToStream(KvVirtualOutputStream& stream) const { Save(stream); }

void GCustomMediaSize::writeFieldsToFile(KvBinaryFile& file) const { Save(file); }

void GCustomMediaSize::Save(MFieldWriter out) const {
    out.WriteBase<MFlaggedObject>(*this)
        .Version(kVersion)
        .PutUShort(id_)
        .PutString(name_)
        .PutLong(unit_)
        .PutULong(size_.x)
        .PutULong(size_.y);
}

void GCustomMediaSize::Restore(MFieldReader in) {
    if (!in.ReadBase<MFlaggedObject>(*this).Version(kVersion))
        return;
    // Whole or not at all: a size cut short keeps the one held.
    WORD id = 0;
    KvCString name;
    LONG unit = 0;
    GULongPair size;
    if (in.GetUShort(id) && in.GetString(name) && in.GetLong(unit) && in.GetULong(size.x) &&
        in.GetULong(size.y)) {
        id_ = id;
        name_ = name;
        unit_ = unit;
        size_ = size;
    }
}

bool GCustomMediaSize::IsClassId(KvClassId id) const {
    return id == kClassId || MFlaggedObject::IsClassId(id);
}

bool GCustomMediaSize::IsSameContents(const MPersistentObject* other) const {
    if (other == this)
        return true;
    const GCustomMediaSize* same = SameClass(*this, other);
    if (!same || !MFlaggedObject::IsSameContents(other) || same->id_ != id_ ||
        !(same->name_ == name_))
        return false;
    if (same->unit_ == unit_)
        return same->size_ == size_;
    // Compared in 64 bits, so that two sizes too long for 32-bit micrometres still compare.
    const auto inMicrometres = [](const GCustomMediaSize& size, ULONG value) {
        return ConvertWide(value, size.unit_, kThousandthsOfAMillimetre);
    };
    return inMicrometres(*this, size_.x) == inMicrometres(*same, same->size_.x) &&
           inMicrometres(*this, size_.y) == inMicrometres(*same, same->size_.y);
}

WORD GCustomMediaSize::Apply(GFilter*) { return 0; }

std::optional<ULONG> GCustomMediaSize::Convert(ULONG value, LONG fromUnit, LONG toUnit) {
    return Fitting(ConvertWide(value, fromUnit, toUnit));
}

std::optional<GULongPair> GCustomMediaSize::GetSizeIn(LONG unit) const {
    return Fitting(ConvertWide(size_.x, unit_, unit), ConvertWide(size_.y, unit_, unit));
}

std::optional<ULONG> GCustomMediaSize::SetUnit(LONG unit) {
    const std::optional<GULongPair> converted = GetSizeIn(unit);
    if (!converted)
        return std::nullopt;
    unit_ = unit;
    size_ = *converted;
    return size_.x;
}

std::optional<GULongPair> GCustomMediaSize::GetSizeInDots(WORD xResolution,
                                                          WORD yResolution) const {
    const std::optional<GULongPair> inTenThousandths = GetSizeIn(kTenThousandthsOfAnInch);
    if (!inTenThousandths)
        return std::nullopt;
    return Fitting(uint64_t(inTenThousandths->x) * xResolution / 10000,
                   uint64_t(inTenThousandths->y) * yResolution / 10000);
}
