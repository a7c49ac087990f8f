/*
 * Builds, saves, restores and compares the fields that trays and bins share, and sets the level.
 * Save and Restore walk the fields in one fixed order and call the subclass's SaveMiddle or
 * RestoreMiddle between the level and the display name, so each class's stored form keeps the
 * shared fields around its own.
 */
#include "model/GSheetHolder.h"

#include "persist/MFieldIO.h"

GSheetHolder::GSheetHolder(const char* name, WORD id, uint32_t key)
    : MFlaggedObject(key), name_(name), id_(id) {}

GSheetHolder::GSheetHolder(const char* name, WORD id, LONG firstValue, LONG secondValue,
                           LONG capacity, LONG level, uint32_t key)
    : MFlaggedObject(key), name_(name), id_(id), firstValue_(firstValue), secondValue_(secondValue),
      capacity_(capacity), level_(level) {}

GSheetHolder::GSheetHolder(WORD displayId, const char* name, WORD id, LONG firstValue,
                           LONG secondValue, LONG capacity, LONG level, const char* displayText,
                           const char* displayModule, uint32_t key)
    : GSheetHolder(name, id, firstValue, secondValue, capacity, level, key) {
    // The other fields come from the delegated constructor; only the display name is built here.
    displayName_ = GDisplayString(displayId, displayText, displayModule);
}

GSheetHolder::~GSheetHolder() = default;

void GSheetHolder::Save(MFieldWriter out) const {
    out.WriteBase<MFlaggedObject>(*this).Version(kVersion);
    // The id goes out as a signed SHORT and comes back through WORD(id), so all 16 bits
    // round-trip: 0xFFFF is written as -1 and restored as 0xFFFF.
    out.PutString(name_).PutShort(SHORT(id_)).PutLong(firstValue_).PutLong(secondValue_);
    out.PutLong(capacity_).PutLong(level_);
    SaveMiddle(out);
    out.PutObject(&displayName_);
}

void GSheetHolder::Restore(MFieldReader in) {
    ULONG version = 0;
    // When the base part fails or the version is newer than kVersion, nothing more is read and
    // every field keeps its value.
    if (!in.ReadBase<MFlaggedObject>(*this).GetULong(version) || version > kVersion)
        return;
    SHORT id = 0;
    in.GetString(name_);
    // The id changes only when the short was read.
    if (in.GetShort(id))
        id_ = WORD(id);
    in.GetLong(firstValue_);
    in.GetLong(secondValue_);
    in.GetLong(capacity_);
    in.GetLong(level_);
    RestoreMiddle(in);
    // A version 1 form ends before the display name, which then keeps its current value.
    if (version == kVersion)
        in.GetInto(displayName_);
}

bool GSheetHolder::SameHolderContents(const GSheetHolder& other) const {
    return MFlaggedObject::IsSameContents(&other) && name_ == other.name_ && id_ == other.id_ &&
           firstValue_ == other.firstValue_ && secondValue_ == other.secondValue_ &&
           capacity_ == other.capacity_ && level_ == other.level_ &&
           displayName_.IsSameContents(&other.displayName_);
}

bool GSheetHolder::SetLevel(LONG amount, bool percent) {
    if (!percent) {
        // Any amount below the capacity is taken as it is, including a negative one.
        if (amount >= capacity_)
            return false;
        level_ = amount;
        return true;
    }
    // A percentage outside 0 to 100 names no number of sheets.
    if (capacity_ <= 0 || amount < 0 || amount > 100)
        return false;
    // The product is formed in 64 bits so that a large capacity times 100 cannot overflow;
    // capacity 250 at 33 percent gives 8250 / 100 = 82.
    level_ = LONG(int64_t(capacity_) * amount / 100);
    return true;
}
