// An owner-drawn strip of up to five tabs in a static control of a page: tabs stand left to
// right, each as wide as its text and four blanks (at least kMinimumWidth); the current one
// stays open toward the page.
#pragma once

#include "kv/KvWString.h"
#include "platform/kernel/WinTypes.h"

#include <array>

struct tagDRAWITEMSTRUCT;

class GTabStrip {
public:
    static constexpr int kMaxTabs = 5;
    static constexpr WORD kMinimumWidth = 42;

    // Current tab 0; takes the control's client rectangle.
    void Attach(HWND dialog, int controlId);
    // Answers the index of the last tab; a sixth tab is not added.
    int AddTab(const KvWString& name);
    // The later tabs move down; removing the current tab makes tab 0 current.
    void RemoveTab(int index);
    void SetTabName(int index, const KvWString& name);
    // Empty for an index out of range.
    void TabName(int index, KvWString& name) const;
    int Count() const { return count_; }
    // The tab under the cursor becomes current; answers the current tab.
    int HitTest();
    void SetCurrent(int index);
    void Next();
    void Previous();
    int Current() const { return current_; }
    // Empty for an index out of range.
    void TabRect(int index, RECT& rect) const;
    WORD TabWidth(int index) const { return Valid(index) ? widths_[size_t(index)] : 0; }
    int RowHeight() const { return rowHeight_; }
    // Draws the control's frame (which 0) or the tabs (any other value).
    void Draw(const tagDRAWITEMSTRUCT& item, int which);

private:
    bool Valid(int index) const { return index >= 0 && index < count_; }
    void Measure(int index);
    void Invalidate();

    HWND dialog_ = nullptr;
    int controlId_ = 0;
    SHORT count_ = 0;
    WORD current_ = 0;
    std::array<KvWString, kMaxTabs> names_;
    std::array<WORD, kMaxTabs> widths_{};
    RECT client_{};
    int rowHeight_ = 0;
};
