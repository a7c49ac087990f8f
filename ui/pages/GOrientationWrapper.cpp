/*
 * Maps a portrait/landscape radio pair and a half-turn check box onto one angle. OnCommand writes
 * 0, 90, 180 or 270 and then lets the binding rule follow the old and new angle. UpdateControls
 * shows the angle again and enables the check box only when the media pool has the current paper
 * at 180 degrees.
 */
#include "ui/pages/GOrientationWrapper.h"

#include "model/ModelKeys.h"
#include "model/SettingRules.h"
#include "platform/ui/Controls.h"
#include "ui/framework/GSettingsAccessor.h"
#include "ui/framework/GUISession.h"

bool GOrientationWrapper::HalfTurnAllowed() {
    GUISession* session = feature_->Session();
    if (!session)
        return false;
    const WORD paper = WORD(feature_->GetSettingValue(keys::kPaperSize));
    return session->MakeCapabilityAccessor().FindMedia(
               paper, 180, WORD(session->SquareResolution())) != nullptr;
}

void GOrientationWrapper::OnCommand() {
    HWND dialog = DialogWindow();
    const bool turned = IsDlgButtonChecked(dialog, int(ControlIdAt(2))) != 0;
    SHORT value = 0;
    // Landscape is 270 with the box checked and 90 without; portrait is 180 only when the box is
    // checked and the half turn is allowed, else 0; with neither radio checked nothing is written.
    if (IsDlgButtonChecked(dialog, int(ControlIdAt(1))))
        value = turned ? 270 : 90;
    else if (IsDlgButtonChecked(dialog, int(ControlIdAt(0))))
        value = turned && HalfTurnAllowed() ? 180 : 0;
    else
        return;
    const SHORT old = feature_->CurrentValue();
    feature_->SetValue(value);
    if (GUISession* session = feature_->Session()) {
        GRulesView settings(session->MakeAccessor());
        setting_rules::TurnBinding(settings, old, value);
    }
}

void GOrientationWrapper::UpdateControls(int changed) {
    if (!changed && !feature_->WasChanged())
        return;
    const SHORT value = feature_->CurrentValue();
    // Any angle but 90 and 270 selects portrait; the box is checked for 180 and 270.
    const bool landscape = value == 90 || value == 270;
    HWND dialog = DialogWindow();
    CheckRadioButton(dialog, int(ControlIdAt(0)), int(ControlIdAt(1)),
                     int(ControlIdAt(landscape ? 1 : 0)));
    CheckDlgButton(dialog, int(ControlIdAt(2)),
                   value == 180 || value == 270 ? BST_CHECKED : BST_UNCHECKED);
    EnableControl(2, HalfTurnAllowed() ? 1 : 0);
}
