// Where the paper comes from, on the paper page: one combo offers the printer's trays and,
// when the printer asks for it, the media types, since picking a type means "whichever tray
// holds it" (source 19). The first-page tabs choose which pages the combo edits: all or the
// first pages, the other pages, or the back cover. Beside it, the button that opens the
// custom paper size dialog on the current paper.
#pragma once

#include "kv/KvWString.h"
#include "model/ModelKeys.h"
#include "ui/framework/GComboBoxItem.h"
#include "ui/framework/GControlGroup.h"
#include "ui/framework/GUIElement.h"

#include <cstdint>
#include <memory>
#include <vector>

class GCustomPaperSizeFeature;

class GPaperSourceFeature : public GFeatureItem {
public:
    // Interlock values: the tab the page shows, and the lock states of the three sources.
    // The source that stands for "the tray that holds the chosen type".
    static constexpr SHORT kByType = 19;
    static constexpr SHORT kLastSource = 47;
    // The tray fed by hand, which has its notice.
    static constexpr SHORT kManualSource = 18;
    static constexpr WORD kManualNotice = 11535;
    static constexpr WORD kManualNoticeSeconds = 10;

    explicit GPaperSourceFeature(GUISession* session) : GFeatureItem(session, keys::kPaperSource) {}

    SHORT State() override;
    // Writes the pick into the settings of the pages the tab shows; 923 always, last.
    int SetValue(SHORT value) override;
    int WasChanged() override;
    // The source of the pages the tab shows.
    SHORT CurrentValue() override;
    // The trays of the installed input devices, with their names when names is given.
    void FillSources(std::vector<SHORT>& values, std::vector<KvWString>* names);
    // The sources that are a choice rather than a tray (the automatic one, which the
    // settings start with): those of the printer's tray map that no tray of an input device
    // holds, in the map's order, with the names the map gives them.
    void ChoiceSources(std::vector<SHORT>& values, std::vector<KvWString>& names);

    // 0 all or first pages, 1 other pages, 2 back cover.
    SHORT Tab();

private:
    SHORT Setting(uint32_t key);
};

// Table: 0 the combo.
class GPaperSourceWrapper : public GControlGroup {
public:
    static constexpr WORD kFirstTypeName = 11102;
    static constexpr WORD kLastTypeName = 11112;

    GPaperSourceWrapper(std::unique_ptr<GPaperSourceFeature> feature, const GControlEntry* table);

    void OnAttach() override;
    void UpdateControls(int changed) override;
    void OnCommand() override;
    void UpdateState() override { SetState(feature_->State()); }
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    void Fill();

    GPaperSourceFeature& Feature() { return *feature_; }

private:
    void ShowManualNotice();

    std::unique_ptr<GPaperSourceFeature> feature_;
    GComboBoxItem combo_;
};

// Table: 0 the push button.
class GCustomSizeButtonWrapper : public GControlGroup {
public:
    GCustomSizeButtonWrapper(std::unique_ptr<GCustomPaperSizeFeature> feature,
                             const GControlEntry* table);
    ~GCustomSizeButtonWrapper() override;

    void UpdateControls(int) override {}
    // Runs the custom paper size dialog on the current paper; what it stores stays.
    void OnCommand() override;
    void UpdateState() override;

private:
    std::unique_ptr<GCustomPaperSizeFeature> feature_;
};
