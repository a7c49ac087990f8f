/*
 * Mirrors one feature in a check box: a refresh ticks it only when the value equals the checked
 * value, and a click writes the checked or unchecked value.
 */
#include "ui/pages/GCheckValueWrapper.h"

#include "platform/ui/Controls.h"

void GCheckValueWrapper::UpdateControls(int changed) {
    if (!changed && !feature_->WasChanged())
        return;
    const bool checked = feature_->CurrentValue() == SHORT(checked_);
    CheckDlgButton(DialogWindow(), int(ControlIdAt(0)), checked ? BST_CHECKED : BST_UNCHECKED);
}

void GCheckValueWrapper::OnCommand() {
    const bool checked = IsDlgButtonChecked(DialogWindow(), int(ControlIdAt(0))) != 0;
    feature_->SetValue(SHORT(checked ? checked_ : unchecked_));
}
