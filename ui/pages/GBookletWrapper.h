// Booklet printing on the layout page: one list entry names both the binding side (279) and
// the booklet's paper (280); a check box switches the booklet on with the first entry the
// printer offers for the paper, or off.
#pragma once

#include "model/ModelKeys.h"
#include "ui/framework/GComboBoxItem.h"
#include "ui/framework/GControlGroup.h"
#include "ui/framework/GUIElement.h"

#include <cstdint>
#include <memory>
#include <vector>

class GBookletFeature : public GFeatureItem {
public:
    explicit GBookletFeature(GUISession* session) : GFeatureItem(session, keys::kBooklet) {}

    // The entry of (279, 280); 0 when the booklet is off or the pair is in no entry.
    SHORT Value();
    // Writes the entry's pair; 0 or an unknown entry writes 279 := 0 only.
    int SetValue(SHORT entry) override;
    SHORT State() override;
    int WasChanged() override;
    // The entries the printer offers for the current paper size, 0 first.
    void Entries(std::vector<SHORT>& entries);

    // The (279, 280) pair of an entry; false for 0 and unknown entries.
    static bool PairOf(SHORT entry, SHORT& binding, SHORT& paper);
    // The entry of a pair; 0 when there is none.
    static SHORT EntryOf(SHORT binding, SHORT paper);
};

// Table: entry 1 is the combo of the entries.
class GBookletWrapper : public GControlGroup {
public:
    GBookletWrapper(std::unique_ptr<GBookletFeature> feature, const GControlEntry* table);
    void Fill();
    void OnAttach() override;
    void UpdateControls(int changed) override;
    void OnCommand() override;
    void UpdateState() override { SetState(feature_->State()); }
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    std::unique_ptr<GBookletFeature> feature_;
    GComboBoxItem combo_;
    std::vector<SHORT> filled_;
};

// Table: entry 1 the booklet check box, entry 2 a check box that has no say while a booklet
// is printed.
class GBookletCheckWrapper : public GControlGroup {
public:
    GBookletCheckWrapper(std::unique_ptr<GBookletFeature> feature, const GControlEntry* table);
    void UpdateControls(int changed) override;
    void OnCommand() override;
    void UpdateState() override { SetState(feature_->State()); }
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    std::unique_ptr<GBookletFeature> feature_;
};
