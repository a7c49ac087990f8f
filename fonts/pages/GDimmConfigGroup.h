// The group of the DIMM configuration dialog: the installed DIMMs, the fonts of the DIMMs
// selected (each with its "on" or "off" suffix), the button that switches the selected fonts
// on or off, and the buttons that remove DIMMs and add one. OK commits the model, Cancel
// undoes what the dialog changed.
#pragma once

#include "fonts/pages/GDimmFontListModel.h"
#include "ui/framework/GControlGroup.h"
#include "ui/framework/GListBoxItem.h"

#include <functional>
#include <memory>
#include <vector>

class GDimmConfigGroup : public GControlGroup {
public:
    static constexpr WORD kTemplateId = 7100;
    static constexpr WORD kHelpId = 616;
    // Table order.
    enum { kDimmList, kEnableButton, kFontList, kRemoveButton, kAddButton, kOk, kCancel };
    // The button and suffix texts and their defaults when the library lacks them.
    static constexpr UINT kEnableTextId = 13100;
    static constexpr UINT kDisableTextId = 13101;
    static constexpr UINT kOnSuffixId = 13102;
    static constexpr UINT kOffSuffixId = 13103;
    // After the name of a DIMM whose font data file cannot be read.
    static constexpr UINT kDamagedSuffixId = 13108;

    // Runs the add dialog over the owner: 1 for OK.
    using AddDialogRunner = std::function<INT_PTR(HWND owner)>;

    GDimmConfigGroup(std::unique_ptr<GDimmFontListModel> model, AddDialogRunner runAdd,
                     const GControlEntry* table);

    void OnAttach() override;
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    void UpdateControls(int) override {}
    void OnCommand() override {}
    void UpdateState() override {}

    GDimmFontListModel& Model() { return *model_; }
    int EnableMode() const { return enableMode_; }

private:
    void FillDimmList();
    void UpdateDimmButtons();
    void FillFontList();
    void UpdateEnableButton();
    void PressEnable();
    void RemoveSelected();
    void Add();
    // The font of a row of the fonts list: its DIMM and option.
    struct FontRow {
        GFontEntryRecord* entry;
        KvWString name;
        DWORD value;
    };
    void EnableId(WORD index, bool on);

    std::unique_ptr<GDimmFontListModel> model_;
    AddDialogRunner runAdd_;
    GListBoxSelection dimms_;
    GListBoxSelection fonts_;
    // The DIMM list's rows by location, the fonts list's rows by font.
    std::vector<DWORD> dimmRows_;
    std::vector<FontRow> fontRows_;
    int enableMode_ = 1;
    KvWString enableText_, disableText_, onSuffix_, offSuffix_, damagedSuffix_;
};
