// How far the pen moves in x and in y after each character of a text run, in device units,
// so that an output driver places each glyph along a turned baseline without trigonometry of
// its own. Either table may be absent: a run along the x axis has no y advances.
//
// Stored form after the object base's part: version word 1, count (16-bit unsigned), then for
// the x and then the y table a present flag (32-bit, 1 = present) followed, when present, by
// count 16-bit entries.
#pragma once

#include "fonts/GShortTable.h"
#include "graphics/GAngle.h"
#include "persist/MPersistentObject.h"
#include "platform/kernel/WinTypes.h"

#include <cstdint>
#include <memory>

class GTextEscapements : public MPersistentObject {
    M_CLASS(GTextEscapements, MPersistentObject, 803, Trusted);
    M_STORED_FORM(GTextEscapements);

public:
    static constexpr uint32_t kVersion = 1;

    // No tables, count 0.
    GTextEscapements();
    // Takes both tables (either may be null); each should hold count entries.
    GTextEscapements(GShortTable* x, GShortTable* y, WORD count);
    // The advances of characters of the given advance widths along a baseline at the angle;
    // takes the widths table, which becomes one of the tables (at 0 and 270 degrees as it is,
    // at 90 and 180 negated, at any other angle rewritten as the x advances). The count is
    // the widths' entry count (at most 65,535 are used).
    GTextEscapements(GAngle angle, GShortTable* widths);
    // Deep copies of the tables.
    GTextEscapements(const GTextEscapements& other);
    GTextEscapements& operator=(const GTextEscapements&) = delete;
    ~GTextEscapements() override;

    // The same class, object base part and count, and for each table: both absent, or equal
    // entries.
    bool IsSameContents(const MPersistentObject* other) const override;

    WORD Count() const { return count_; }
    // The entry at index, or 0 when that table is absent, empty or shorter.
    SHORT XAdvance(WORD index) const { return x_ ? x_->At(index) : SHORT(0); }
    SHORT YAdvance(WORD index) const { return y_ ? y_->At(index) : SHORT(0); }
    // The table's entries, or null when it is absent or empty.
    const SHORT* XAdvances() const { return x_ ? x_->Values() : nullptr; }
    const SHORT* YAdvances() const { return y_ ? y_->Values() : nullptr; }
    const GShortTable* XTable() const { return x_.get(); }
    const GShortTable* YTable() const { return y_.get(); }

private:
    void Save(MFieldWriter out) const;
    // A restore of version 1 replaces both tables by new ones of count entries each when it
    // reads whole, and leaves them as they were otherwise.
    void Restore(MFieldReader in);

    std::unique_ptr<GShortTable> x_;
    std::unique_ptr<GShortTable> y_;
    WORD count_ = 0;
};
