// The stored custom sizes of the custom paper size dialog: an editable combo of their names
// and one action button whose caption says what it does with the typed or chosen name
// (store the working size, rename the chosen size, delete it). Control 8 closes the dialog
// and makes the chosen size the paper size.
#pragma once

#include "kv/KvCString.h"
#include "ui/framework/GComboBoxItem.h"
#include "ui/framework/GControlGroup.h"
#include "ui/pages/GCustomPaperSizeFeature.h"

#include <memory>

class GCustomPaperListWrapper : public GControlGroup {
public:
    static constexpr WORD kStore = 11026;
    static constexpr WORD kRename = 11027;
    static constexpr WORD kDelete = 11028;
    static constexpr WORD kUntitled = 11029;
    static constexpr WORD kAskReplace = 11008;
    static constexpr WORD kNameTaken = 11009;
    static constexpr WORD kTooMany = 11010;
    static constexpr WORD kProblemCaption = 11011;
    static constexpr WORD kNameNotStorable = 11051;
    static constexpr WORD kAskDelete = 13600;
    static constexpr WORD kWarningCaption = 13601;

    // Table: 0 the combo, 1 the action button, 2 control 8.
    GCustomPaperListWrapper(std::unique_ptr<GCustomPaperSizeFeature> feature,
                            const GControlEntry* table);

    void OnAttach() override;
    void UpdateControls(int changed) override;
    void OnCommand() override {}
    void UpdateState() override { SetState(feature_->State()); }
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

    void SetMode(WORD mode);
    void SetModeAndCaption(WORD mode);
    void ShowUntitled();
    void FillList();
    // Each answers whether the collection changed.
    bool Store();
    bool Rename();
    bool Delete();

    WORD Mode() const { return mode_; }
    GCustomPaperSizeFeature& Feature() { return *feature_; }

private:
    // The combo's text as the working name; ShowUntitled when it is empty. False when the
    // machine's code page cannot hold the typed name as it is.
    bool TakeTypedName();
    int Ask(WORD text, WORD caption, UINT flags);

    WORD mode_ = kStore;
    std::unique_ptr<GCustomPaperSizeFeature> feature_;
    KvCString previousName_;
    GComboBoxItem combo_;
    bool filled_ = false;
};

class GModalDialog;
class GUISession;

// The custom paper size dialog with its groups, ready to run over the owner.
std::unique_ptr<GModalDialog> MakeCustomPaperSizeDialog(GUISession& session, HWND owner);
