// The quick-set controls at the foot of every document page: an editable combo of the
// stored quick sets (0) and one push button (1) that saves, renames or deletes, by what the
// user is doing. The controls of all pages share one state, so each page shows the same.
#pragma once

#include "ui/framework/GComboBoxItem.h"
#include "ui/framework/GControlGroup.h"
#include "ui/pages/GQuickSetFeature.h"

#include <memory>

struct GPageBuild;

class GQuickSetWrapper : public GControlGroup {
public:
    static constexpr UINT kSaveText = 11026;
    static constexpr UINT kRenameText = 11027;
    static constexpr UINT kDeleteText = 11028;
    static constexpr UINT kUntitled = 11029;
    static constexpr UINT kNameNotStorable = 11051;
    static constexpr UINT kDefaultName = 11052;
    static constexpr UINT kAskReplace = 11053;
    static constexpr UINT kDefaultRefused = 11054;
    static constexpr UINT kCaption = 11056;
    static constexpr UINT kAskName = 11057;
    static constexpr UINT kAskDelete = 13600;
    static constexpr UINT kWarningCaption = 13601;
    static constexpr UINT kFinisherSets[] = {14001, 14002, 14003, 14004};
    enum Mode : WORD { kDefault = 0, kStored = 1, kUnsaved = 2, kRenaming = 3, kNaming = 4 };

    GQuickSetWrapper(std::unique_ptr<GQuickSetFeature> feature, const GControlEntry* table);
    ~GQuickSetWrapper() override;

    void OnAttach() override;
    void UpdateControls(int full) override;
    void UpdateState() override;
    void OnCommand() override {}
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

    void Save();
    void Delete();
    void Rename();
    void FillList();
    void SetButtonText(UINT id);
    void EnterMode0();
    void EnterMode1();
    void EnterMode3();
    void EnterMode4();
    void EnterMode2();

    WORD Mode() const { return state_ ? state_->mode : WORD(kDefault); }
    GQuickSetFeature& Feature() { return *feature_; }

private:
    // The button back to a plain one and OK the dialog's default again.
    void ResetDefaultButton();
    // Asks for a name: false when the user cancels.
    bool AskName(KvWString& name);
    // The name in the pool's narrow form; false, after telling the user, when the
    // machine's code page cannot hold it as typed.
    bool Storable(const KvWString& name, KvCString& narrow);
    void ShowText();
    int Ask(UINT text, UINT caption, UINT flags);

    std::unique_ptr<GQuickSetFeature> feature_;
    GQuickSetWrapperState* state_ = nullptr;
    GComboBoxItem combo_;
};

// The quick-set group of a document page.
void AddQuickSetGroup(GPageBuild& build);
