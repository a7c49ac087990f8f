/*
 * Keeps values_ pointing at the entries read, either owned_'s allocation or borrowed memory, and
 * copies borrowed entries into owned_ before the first write.
 */
#include "fonts/GShortTable.h"

#include <algorithm>

GShortTable::GShortTable(ULONG count)
    : owned_(count != 0 ? std::make_unique<SHORT[]>(count) : nullptr), values_(owned_.get()),
      count_(count) {}

GShortTable::GShortTable(const SHORT* values, ULONG count)
    : values_(values), count_(values ? count : 0) {}

// A copy always owns its entries, even when the source borrows.
GShortTable::GShortTable(const GShortTable& other) : GShortTable(other.count_) {
    if (count_ != 0)
        std::copy(other.values_, other.values_ + count_, owned_.get());
}

GShortTable& GShortTable::operator=(const GShortTable& other) {
    if (this != &other) {
        // The copy is built first, so the table stays as it was if that allocation throws.
        GShortTable copy(other);
        owned_ = std::move(copy.owned_);
        values_ = owned_.get();
        count_ = copy.count_;
    }
    return *this;
}

GShortTable::~GShortTable() = default;

SHORT* GShortTable::MutableValues() {
    if (count_ == 0)
        return nullptr;
    // The first write to a borrowed table copies the entries and points values_ at the copy.
    if (!owned_) {
        owned_ = std::make_unique<SHORT[]>(count_);
        std::copy(values_, values_ + count_, owned_.get());
        values_ = owned_.get();
    }
    return owned_.get();
}

void GShortTable::Set(ULONG index, SHORT value) {
    // An index at or past the count is ignored.
    if (index < count_)
        MutableValues()[index] = value;
}

bool GShortTable::operator==(const GShortTable& other) const {
    return count_ == other.count_ &&
           (count_ == 0 || std::equal(values_, values_ + count_, other.values_));
}
