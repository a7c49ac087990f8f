// A number edit with its spin button, bounded by a range attribute of the capabilities: the
// edit (entry 0), the spin (1) and two labels (2 and 3), of which one shows at a time (the
// first for the value 1, as in "1 копия", the second for other values). Typed
// numbers are brought into the range before they are written; text that is no number writes
// nothing.
#pragma once

#include "ui/framework/GControlGroup.h"
#include "ui/framework/GUIElement.h"

#include <memory>

// What every edit with an up-down (entries 0 and 1 of its group) answers alike.
// The up-down's step: true, with its delta, when lParam is its UDN_DELTAPOS notice.
bool SpinDeltaFrom(const GControlGroup& group, LPARAM lParam, int& delta);
// A scroll puts the caret at the start of the edit; the edit losing the focus stores its text
// and shows the value again, and so does the page being left while the edit has the focus
// (Enter closes the sheet without moving the focus). True when message was one of these,
// with its answer in result.
bool EntryEditMessage(GControlGroup& group, UINT message, WPARAM wParam, LPARAM lParam,
                      LRESULT& result);
// When lParam is the notice that the page is being left while the group's edit (entry 0)
// has the focus, what it holds has not been stored yet: stores it and shows the value again,
// and answers true.
bool StoreEditOnLeaving(GControlGroup& group, LPARAM lParam);

class GNumberEditWrapper : public GControlGroup {
public:
    GNumberEditWrapper(std::unique_ptr<GRangeFeatureItem> feature, const GControlEntry* table);

    void OnAttach() override;
    void UpdateControls(int changed) override;
    void OnCommand() override;
    // The state of the feature, then the label that goes with the value (ShowLabel: the
    // first for one, the second for any other number).
    void UpdateState() override;
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    // Writes what the edit holds, then the current value moved by delta within the range.
    virtual void StepBy(SHORT delta);
    // 1 shows the first label (entry 2) and hides the second; else the reverse.
    void ShowLabel(int first);

    SHORT Maximum() const { return maximum_; }
    SHORT Minimum() const { return minimum_; }
    SHORT Step() const { return step_; }

private:
    SHORT Clamp(long value) const;
    void ShowLabelFor(SHORT value);

    std::unique_ptr<GRangeFeatureItem> feature_;
    SHORT maximum_;
    SHORT minimum_;
    SHORT step_;
};
