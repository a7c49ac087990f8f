/*
 * Builds per-character pen advances for a text run. The angle constructor turns advance widths
 * into x and y tables. At the four right angles it only negates or moves the widths; at any other
 * angle it projects the running width sum and stores the differences of rounded positions. Save
 * writes both tables at count_ entries each. Restore reads them into locals and commits only when
 * the whole record was read.
 */
#include "fonts/GTextEscapements.h"

#include "kv/KvFactory.h"
#include "persist/MFieldIO.h"
#include "persist/SameClass.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

KV_REGISTER_CLASS(GTextEscapements);

namespace {

void Negate(GShortTable& table) {
    SHORT* values = table.MutableValues();
    for (ULONG i = 0; i < table.Count(); ++i)
        values[i] = SHORT(-int32_t(values[i]));
}

bool SameTable(const GShortTable* a, const GShortTable* b) {
    // The same pointer, both null included, is equal; one table absent and the other present is
    // not.
    if (a == b)
        return true;
    return a && b && *a == *b;
}

void WriteTable(MFieldWriter& out, const GShortTable* table, WORD count) {
    out.PutLong(table ? 1 : 0);
    if (table)
        for (WORD i = 0; i < count; ++i)
            out.PutShort(table->At(i));
}

// A present table of count entries, read entry by entry so that a stored count never sizes
// memory ahead of the input; false when the input ran out.
bool ReadTable(MFieldReader& in, WORD count, std::unique_ptr<GShortTable>& table) {
    LONG present = 0;
    if (!in.GetLong(present))
        return false;
    table.reset();
    // Any flag other than 1 means an absent table, and that is still a successful read.
    if (present != 1)
        return true;
    std::unique_ptr<SHORT[]> values;
    ULONG capacity = 0;
    for (WORD i = 0; i < count; ++i) {
        SHORT value = 0;
        if (!in.GetShort(value))
            return false;
        if (i == capacity) {
            // Capacity grows 64, 128, 256 and so on, capped at count; for count 100 it goes 64,
            // then 100. A stream that ends early therefore allocates at most about twice the
            // entries it held.
            const ULONG grown = std::min<ULONG>(count, std::max<ULONG>(64, capacity * 2));
            auto bigger = std::make_unique<SHORT[]>(grown);
            std::copy(values.get(), values.get() + capacity, bigger.get());
            values = std::move(bigger);
            capacity = grown;
        }
        values[i] = value;
    }
    // A present table with count 0 becomes an empty table, not an absent one.
    table = std::make_unique<GShortTable>(ULONG(count));
    std::copy(values.get(), values.get() + count, table->MutableValues());
    return true;
}

} // namespace

GTextEscapements::GTextEscapements() = default;

GTextEscapements::GTextEscapements(GShortTable* x, GShortTable* y, WORD count)
    : x_(x), y_(y), count_(count) {}

GTextEscapements::GTextEscapements(GAngle angle, GShortTable* widths) {
    std::unique_ptr<GShortTable> table(widths);
    // Null widths leave both tables absent and count 0.
    if (!table)
        return;
    count_ = WORD(std::min<ULONG>(table->Count(), 0xFFFF));
    const float degrees = angle.Degrees();
    // These are exact comparisons, so only these four degree values take the shortcuts; any other
    // value, however close, goes through the projection.
    if (degrees == 0.0f) {
        x_ = std::move(table);
    } else if (degrees == 90.0f) {
        Negate(*table);
        y_ = std::move(table);
    } else if (degrees == 180.0f) {
        Negate(*table);
        x_ = std::move(table);
    } else if (degrees == 270.0f) {
        y_ = std::move(table);
    } else {
        const float s = float(angle.Sin());
        const float c = float(angle.Cos());
        auto y = std::make_unique<GShortTable>(ULONG(count_));
        SHORT* xs = table->MutableValues();
        SHORT* ys = y->MutableValues();
        // The running sum of 16-bit widths over at most 65,535 characters fits 64 bits, and
        // its positions stay within what truncation to 64 bits takes.
        int64_t sum = 0;
        int64_t previousX = 0;
        int64_t previousY = 0;
        // Each entry becomes the step between consecutive rounded positions, so rounding errors do
        // not add up along the run. At 45 degrees (sine and cosine about 0.7071), widths 5 and 5
        // give positions 3.54 and 7.07, rounded to 4 and 7; the x advances are 4 and 3, and the y
        // advances -4 and -3.
        for (WORD i = 0; i < count_; ++i) {
            // The width is read before its slot is overwritten with the x advance, so the widths
            // table is rewritten in place.
            sum += xs[i];
            const auto position = float(sum);
            const auto x = int64_t(std::trunc(c * position + 0.5f));
            // The sign is applied after adding 0.5, so a positive sine yields negative y steps.
            const auto yPosition = int64_t(std::trunc(-(s * position + 0.5f)));
            xs[i] = SHORT(x - previousX);
            ys[i] = SHORT(yPosition - previousY);
            previousX = x;
            previousY = yPosition;
        }
        x_ = std::move(table);
        y_ = std::move(y);
    }
}

GTextEscapements::GTextEscapements(const GTextEscapements& other)
    : MPersistentObject(other), x_(other.x_ ? std::make_unique<GShortTable>(*other.x_) : nullptr),
      y_(other.y_ ? std::make_unique<GShortTable>(*other.y_) : nullptr), count_(other.count_) {}

GTextEscapements::~GTextEscapements() = default;

bool GTextEscapements::IsSameContents(const MPersistentObject* other) const {
    if (other == this)
        return true;
    const GTextEscapements* same = SameClass(*this, other);
    return same && MPersistentObject::IsSameContents(other) && count_ == same->count_ &&
           SameTable(x_.get(), same->x_.get()) && SameTable(y_.get(), same->y_.get());
}

void GTextEscapements::Save(MFieldWriter out) const {
    out.WriteBase<MPersistentObject>(*this).Version(kVersion).PutUShort(count_);
    WriteTable(out, x_.get(), count_);
    WriteTable(out, y_.get(), count_);
}

void GTextEscapements::Restore(MFieldReader in) {
    if (!in.ReadBase<MPersistentObject>(*this).Version(kVersion))
        return;
    WORD count = 0;
    std::unique_ptr<GShortTable> x;
    std::unique_ptr<GShortTable> y;
    if (!in.GetUShort(count) || !ReadTable(in, count, x) || !ReadTable(in, count, y))
        return;
    x_ = std::move(x);
    y_ = std::move(y);
    count_ = count;
}
