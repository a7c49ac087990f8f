/*
 * Binds a combo box to the group's first control and fills it from the item's value list. It
 * selects the entry whose data is the current value and writes the chosen entry's data back when
 * the selection changes.
 */
#include "ui/pages/GValueComboWrapper.h"

#include "platform/ui/Controls.h"
#include "ui/framework/UIHelpers.h"

void GValueComboWrapper::OnAttach() {
    combo_.Attach(DialogWindow(), WORD(ControlIdAt(0)));
    Fill();
}

void GValueComboWrapper::Fill() {
    combo_.Clear();
    if (!feature_->RestartValues())
        return;
    SHORT value = 0;
    WORD stringId = 0;
    while (feature_->NextValue(value, stringId)) {
        KvWString text;
        // A string id whose text fails to load (a zero return) stops the fill, so later values are
        // not offered.
        if (UIHelpers::LoadResourceString(stringId, text) == 0)
            break;
        combo_.AddStringWithData(text, LPARAM(value));
    }
}

void GValueComboWrapper::UpdateControls(int changed) {
    // The list is rebuilt only on a forced update or a recorded change of the item.
    if (!changed && !feature_->WasChanged())
        return;
    Fill();
    combo_.SelectByData(LPARAM(feature_->CurrentValue()));
}

void GValueComboWrapper::OnCommand() {
    // Nothing chosen is nothing to write.
    if (combo_.CurrentIndex() == CB_ERR)
        return;
    feature_->SetValue(SHORT(combo_.SelectedData()));
}

LRESULT GValueComboWrapper::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_COMMAND && LOWORD(wParam) == ControlIdAt(0)) {
        // Other notifications from this combo box are consumed here and never reach the base
        // group.
        if (HIWORD(wParam) != CBN_SELCHANGE)
            return 0;
        OnCommand();
        return 1;
    }
    return GControlGroup::OnMessage(message, wParam, lParam);
}
