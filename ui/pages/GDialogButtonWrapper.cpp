/*
 * Connects a push button to a modal dialog. A click on the table's first control runs the dialog,
 * and the button's state comes from its element, or 0 when there is none.
 */
#include "ui/pages/GDialogButtonWrapper.h"

#include "platform/ui/Controls.h"

GDialogButtonWrapper::GDialogButtonWrapper(std::unique_ptr<GUIElement> element,
                                           const GControlEntry* table,
                                           std::unique_ptr<GModalDialog> dialog)
    : GControlGroup(element.get(), table), element_(std::move(element)),
      dialog_(std::move(dialog)) {}

GDialogButtonWrapper::~GDialogButtonWrapper() = default;

LRESULT GDialogButtonWrapper::OnMessage(UINT message, WPARAM wParam, LPARAM) {
    if (message != WM_COMMAND || HIWORD(wParam) != BN_CLICKED || LOWORD(wParam) != ControlIdAt(0) ||
        !dialog_)
        return 0;
    // Any other message, any other control or no dialog gives 0; the dialog is parented to the
    // page's window.
    return dialog_->RunDialog(DialogWindow(), 1) == IDOK ? 1 : 0;
}

void GDialogButtonWrapper::UpdateState() { SetState(element_ ? element_->State() : SHORT(0)); }
