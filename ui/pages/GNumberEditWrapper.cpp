#include "ui/pages/GNumberEditWrapper.h"

#include "platform/ui/Controls.h"

GNumberEditWrapper::GNumberEditWrapper(std::unique_ptr<GRangeFeatureItem> feature,
                                       const GControlEntry* table)
    : GControlGroup(feature.get(), table), feature_(std::move(feature)),
      maximum_(SHORT(feature_->RangeMaximum())), minimum_(SHORT(feature_->RangeMinimum())),
      step_(SHORT(feature_->RangeStep())) {}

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
    SendDlgItemMessageW(dialog, spin, UDM_SETRANGE, 0, MAKELPARAM(WORD(maximum_), WORD(minimum_)));
    SendDlgItemMessageW(dialog, spin, UDM_SETPOS, 0, MAKELPARAM(feature_->RangeDefault(), 0));
}

void GNumberEditWrapper::OnCommand() {
    BOOL translated = FALSE;
    const UINT typed = GetDlgItemInt(DialogWindow(), int(ControlIdAt(0)), &translated, FALSE);
    if (!translated)
        return;
    // Clamped at full width: a number past 16 bits must not wrap into the range.
    feature_->SetValue(Clamp(typed > 0x7FFFFFFFu ? 0x7FFFFFFFL : long(typed)));
}

void GNumberEditWrapper::StepBy(SHORT delta) {
    OnCommand();
    feature_->SetValue(Clamp(long(feature_->CurrentValue()) + delta));
}

LRESULT GNumberEditWrapper::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_NOTIFY: {
        const auto* header = reinterpret_cast<const NMHDR*>(lParam);
        if (!header || header->idFrom != ControlIdAt(1) || header->code != UDN_DELTAPOS)
            return 0;
        const auto* change = reinterpret_cast<const NMUPDOWN*>(lParam);
        StepBy(change->iDelta > 0 ? step_ : SHORT(-step_));
        return 1;
    }
    case WM_VSCROLL:
        SendDlgItemMessageW(DialogWindow(), int(ControlIdAt(0)), EM_SETSEL, 0, 0);
        return 0;
    case WM_COMMAND:
        if (LOWORD(wParam) == ControlIdAt(0) && HIWORD(wParam) == EN_KILLFOCUS) {
            OnCommand();
            UpdateControls(1);
            return 1;
        }
        return 0;
    default:
        return 0;
    }
}

void GNumberEditWrapper::UpdateControls(int changed) {
    if (!changed && !feature_->WasChanged())
        return;
    const SHORT value = feature_->CurrentValue();
    BOOL translated = FALSE;
    const UINT shown = GetDlgItemInt(DialogWindow(), int(ControlIdAt(0)), &translated, TRUE);
    if (translated && int(shown) == value)
        return;
    SetDlgItemInt(DialogWindow(), int(ControlIdAt(0)), UINT(int(value)), TRUE);
}

void GNumberEditWrapper::ShowLabel(int first) {
    ShowControl(2, first == 1 ? 1 : 0);
    ShowControl(3, first == 1 ? 0 : 1);
}
