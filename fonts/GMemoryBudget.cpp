/*
 * Implements the budget's saturating charge and refund arithmetic.
 */
#include "fonts/GMemoryBudget.h"

LONG GMemoryBudget::Reserve(DWORD n) {
    // Comparing capacity - used with n avoids overflowing used + n; capacity 100, used 90, n 20
    // fills it and answers 0.
    if (capacity_ - used_ < n || used_ > capacity_) {
        used_ = capacity_;
        return 0;
    }
    used_ += n;
    return LONG(capacity_ - used_);
}

LONG GMemoryBudget::Release(DWORD n) {
    used_ = n > used_ ? 0 : used_ - n;
    return LONG(capacity_ - used_);
}

void GMemoryBudget::Reset(DWORD capacity) {
    used_ = 0;
    capacity_ = capacity;
}

DWORD GMemoryBudget::Clear() {
    used_ = 0;
    return capacity_;
}

DWORD GMemoryBudget::Remaining() const { return used_ > capacity_ ? 0 : capacity_ - used_; }
