#include "model/GCustomMediaSize.h"

#include "kv/KvFactory.h"
#include "model/GMarginPool.h"
#include "model/GMedia.h"
#include "model/GValueAttribute.h"
#include "model/ModelKeys.h"
#include "model/SettingValues.h"
#include "persist/MFieldIO.h"
#include "persist/SameClass.h"

#include <iterator>
#include <limits>
#include <new>
#include <utility>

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

// The unprintable margins of a page: left and top (the printable origin) and right and
// bottom, each pair held as a size so that it converts into dots as a paper size does.
struct Margins {
    GCustomMediaSize leading;
    GCustomMediaSize trailing;

    void Set(LONG unit, ULONG left, ULONG top, ULONG right, ULONG bottom) {
        leading.SetUnitAndSize(unit, left, top);
        trailing.SetUnitAndSize(unit, right, bottom);
    }
};

// The margin set of each rotation in a pool's entry; -1 for any other rotation.
LONG SetOfRotation(LONG rotation) {
    switch (rotation) {
    case 0:
        return 0;
    case 90:
        return 1;
    case 180:
        return 2;
    case 270:
        return 3;
    default:
        return -1;
    }
}

// Entry 0 of the margin pool under its key, for the set of the rotation; without a pool
// the margins composite; zero margins when neither gives all four.
Margins MarginsOf(MPersistentObject* source, LONG rotation) {
    Margins margins;
    if (!source)
        return margins;
    if (auto* pool = dynamic_cast<GMarginPool*>(source->FindByKey(keys::kMarginPool))) {
        const GMarginEntry* entry = pool->GetEntry(0);
        const LONG set = SetOfRotation(rotation);
        if (entry && set >= 0) {
            const ULONG* values = &entry->values[size_t(set) * GMarginEntry::kValuesPerRotation];
            margins.Set(GCustomMediaSize::kThousandthsOfAMillimetre, values[0], values[1],
                        values[2], values[3]);
        }
        return margins;
    }
    MPersistentObject* group = source->FindByKey(keys::kMargins);
    const GValueAttribute* left = FindValue(group, keys::kLeftMargin);
    const GValueAttribute* top = FindValue(group, keys::kTopMargin);
    const GValueAttribute* right = FindValue(group, keys::kRightMargin);
    const GValueAttribute* bottom = FindValue(group, keys::kBottomMargin);
    if (left && top && right && bottom) {
        // Sign-extended: a negative margin becomes a length no page has, and is refused.
        const auto extended = [](const GValueAttribute* value) {
            return ULONG(LONG(value->GetValue()));
        };
        margins.Set(GCustomMediaSize::kTenThousandthsOfAnInch, extended(left), extended(top),
                    extended(right), extended(bottom));
    }
    return margins;
}

// The pair in dots as 16-bit values; nothing when either does not fit.
std::optional<GShortPair> InDots(const GCustomMediaSize& size, WORD xResolution, WORD yResolution) {
    const std::optional<GULongPair> dots = size.GetSizeInDots(xResolution, yResolution);
    constexpr ULONG kMost = ULONG(std::numeric_limits<SHORT>::max());
    if (!dots || dots->x > kMost || dots->y > kMost)
        return std::nullopt;
    return GShortPair{SHORT(dots->x), SHORT(dots->y)};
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

GCustomMediaSize::~GCustomMediaSize() = default;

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

WORD GCustomMediaSize::Apply(GAttributeVisitor*) { return 0; }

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

GMedia* GCustomMediaSize::MakeMedia(const GCustomMediaSize& size, MPersistentObject* marginSource,
                                    WORD xResolution, WORD yResolution, LONG rotation) {
    const Margins margins = MarginsOf(marginSource, rotation);
    std::optional<GShortPair> paper = InDots(size, xResolution, yResolution);
    // Margins are not exchanged: each rotation's set is given for the page as it lies.
    const std::optional<GShortPair> leading = InDots(margins.leading, xResolution, yResolution);
    const std::optional<GShortPair> trailing = InDots(margins.trailing, xResolution, yResolution);
    if (!paper || !leading || !trailing)
        return nullptr;
    if (rotation == 90 || rotation == 270)
        std::swap(paper->x, paper->y);
    const GShortPair printable{SHORT(paper->x - trailing->x - leading->x),
                               SHORT(paper->y - trailing->y - leading->y)};
    return new (std::nothrow)
        GMedia(size.GetName(), *paper, printable, *leading, rotation, size.GetId(), xResolution,
               yResolution, keys::kMediaEntry, 0, nullptr, nullptr);
}

GMedia* GCustomMediaSize::MakeMedia(const GCustomMediaSize& size, MPersistentObject* settings,
                                    MPersistentObject* marginSource) {
    MPersistentObject* resolution = settings ? settings->FindByKey(keys::kResolution) : nullptr;
    const GValueAttribute* x = FindValue(resolution, keys::kResolutionX);
    const GValueAttribute* y = FindValue(resolution, keys::kResolutionY);
    if (!x || !y)
        return nullptr;
    return MakeMedia(size, settings, marginSource, WORD(x->GetValue()), WORD(y->GetValue()));
}

GMedia* GCustomMediaSize::MakeMedia(const GCustomMediaSize& size, MPersistentObject* settings,
                                    MPersistentObject* marginSource, WORD xResolution,
                                    WORD yResolution) {
    const GValueAttribute* rotation = FindValue(settings, keys::kOrientation);
    if (!rotation)
        return nullptr;
    return MakeMedia(size, marginSource, xResolution, yResolution, LONG(rotation->GetValue()));
}
