/*
 * Binds a bounded number to an edit and its up-down. The range is read once at construction and
 * the spin is set up on attach. The edit's text is written back, clamped, when the edit loses the
 * focus, when the page is left with the focus in the edit, or before a spin step. The free
 * functions serve any group whose entries 0 and 1 are an edit and an up-down.
 */
#include "ui/pages/GNumberEditWrapper.h"

#include "platform/ui/Controls.h"
#include "platform/ui/PropertySheet.h"

GNumberEditWrapper::GNumberEditWrapper(std::unique_ptr<GRangeFeatureItem> feature,
                                       const GControlEntry* table)
    : GControlGroup(feature.get(), table), feature_(std::move(feature)),
      maximum_(SHORT(feature_->RangeMaximum())), minimum_(SHORT(feature_->RangeMinimum())),
      step_(SHORT(feature_->RangeStep())) {}

// With a range of 1 to 999, 0 becomes 1 and 5000 becomes 999; values inside pass unchanged.
SHORT GNumberEditWrapper::Clamp(long value) const {
    if (value < minimum_)
        value = minimum_;
    if (value > maximum_)
        value = maximum_;
    return SHORT(value);
}

void GNumberEditWrapper::OnAttach() {
    HWND dialog = DialogWindow();
    const int spin = int(ControlIdAt(1));
    // UDM_SETRANGE takes the upper bound in the low word and the lower bound in the high word,
    // hence maximum first.
    SendDlgItemMessageW(dialog, spin, UDM_SETRANGE, 0, MAKELPARAM(WORD(maximum_), WORD(minimum_)));
    // The spin starts at the range default, not at the current value.
    SendDlgItemMessageW(dialog, spin, UDM_SETPOS, 0, MAKELPARAM(feature_->RangeDefault(), 0));
}

void GNumberEditWrapper::OnCommand() {
    BOOL translated = FALSE;
    // Read as unsigned: a minus sign or any non-digit text fails the translation, and nothing is
    // written.
    const UINT typed = GetDlgItemInt(DialogWindow(), int(ControlIdAt(0)), &translated, FALSE);
    if (!translated)
        return;
    // Clamped at full width: a number past 16 bits must not wrap into the range.
    feature_->SetValue(Clamp(typed > 0x7FFFFFFFu ? 0x7FFFFFFFL : long(typed)));
}

void GNumberEditWrapper::StepBy(SHORT delta) {
    // The typed text is committed first, so the step starts from what the edit shows: with 5
    // typed, a step of 1 and a maximum of 5, an up step writes 5, then 6 clamped to 5.
    OnCommand();
    feature_->SetValue(Clamp(long(feature_->CurrentValue()) + delta));
}

bool SpinDeltaFrom(const GControlGroup& group, LPARAM lParam, int& delta) {
    const auto* header = reinterpret_cast<const NMHDR*>(lParam);
    // Only entry 1's UDN_DELTAPOS is read as an NMUPDOWN; other notices have no such layout.
    if (!header || header->idFrom != group.ControlIdAt(1) || header->code != UINT(UDN_DELTAPOS))
        return false;
    delta = reinterpret_cast<const NMUPDOWN*>(lParam)->iDelta;
    return true;
}

bool StoreEditOnLeaving(GControlGroup& group, LPARAM lParam) {
    const auto* header = reinterpret_cast<const NMHDR*>(lParam);
    if (!header || header->code != UINT(PSN_KILLACTIVE) || !GetFocus() ||
        GetFocus() != group.ControlWindow(0))
        return false;
    group.OnCommand();
    group.UpdateControls(1);
    return true;
}

bool EntryEditMessage(GControlGroup& group, UINT message, WPARAM wParam, LPARAM lParam,
                      LRESULT& result) {
    result = 0;
    if (message == WM_NOTIFY && StoreEditOnLeaving(group, lParam)) {
        result = 1;
        return true;
    }
    if (message == WM_VSCROLL) {
        SendDlgItemMessageW(group.DialogWindow(), int(group.ControlIdAt(0)), EM_SETSEL, 0, 0);
        return true;
    }
    if (message == WM_COMMAND && LOWORD(wParam) == group.ControlIdAt(0) &&
        HIWORD(wParam) == EN_KILLFOCUS) {
        group.OnCommand();
        group.UpdateControls(1);
        result = 1;
        return true;
    }
    return false;
}

LRESULT GNumberEditWrapper::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    int delta = 0;
    if (message == WM_NOTIFY && SpinDeltaFrom(*this, lParam, delta)) {
        // Only the sign of the delta counts: each notice moves by one step_ of the range, however
        // far the spin would go.
        StepBy(delta > 0 ? step_ : SHORT(-step_));
        return 1;
    }
    LRESULT result = 0;
    EntryEditMessage(*this, message, wParam, lParam, result);
    return result;
}

void GNumberEditWrapper::UpdateState() {
    SetState(feature_->State());
    ShowLabelFor(feature_->CurrentValue());
}

void GNumberEditWrapper::ShowLabelFor(SHORT value) {
    // A group without its two labels has nothing to choose between.
    if (ControlCount() >= 4)
        ShowLabel(value == 1 ? 1 : 0);
}

void GNumberEditWrapper::UpdateControls(int changed) {
    if (!changed && !feature_->WasChanged())
        return;
    const SHORT value = feature_->CurrentValue();
    ShowLabelFor(value);
    BOOL translated = FALSE;
    const UINT shown = GetDlgItemInt(DialogWindow(), int(ControlIdAt(0)), &translated, TRUE);
    // Read as signed and left alone when it already shows the value, so the text is not reset to
    // the same number.
    if (translated && int(shown) == value)
        return;
    SetDlgItemInt(DialogWindow(), int(ControlIdAt(0)), UINT(int(value)), TRUE);
}

void GNumberEditWrapper::ShowLabel(int first) {
    ShowControl(2, first == 1 ? 1 : 0);
    ShowControl(3, first == 1 ? 0 : 1);
}
