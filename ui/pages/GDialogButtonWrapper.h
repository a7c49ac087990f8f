// A push button that opens a modal dialog of further settings. The dialog runs with a
// snapshot, so Cancel leaves the settings as they were before the button was pressed. The
// button's lock state is its element's; a plain element keeps it always usable.
#pragma once

#include "ui/framework/GControlGroup.h"
#include "ui/framework/GUIElement.h"
#include "ui/pages/GModalDialog.h"

#include <memory>

class GDialogButtonWrapper : public GControlGroup {
public:
    // The button is the first control of the table. A null element counts as always free.
    GDialogButtonWrapper(std::unique_ptr<GUIElement> element, const GControlEntry* table,
                         std::unique_ptr<GModalDialog> dialog);
    ~GDialogButtonWrapper() override;

    // A click on the button runs the dialog owned by the page; 1 when it ended with OK.
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    void UpdateControls(int) override {}
    void OnCommand() override {}
    void UpdateState() override;

    GModalDialog& Dialog() { return *dialog_; }

private:
    std::unique_ptr<GUIElement> element_;
    std::unique_ptr<GModalDialog> dialog_;
};
