// The output bin of the destination page: the bins of the installed output units, listed by
// the number the settings keep for them, and beside them the accessory's own combo, which
// only says that there is nothing to choose there.
#pragma once

#include "kv/KvCString.h"
#include "kv/KvWString.h"
#include "model/ModelKeys.h"
#include "ui/framework/GComboBoxItem.h"
#include "ui/framework/GControlGroup.h"
#include "ui/framework/GUIElement.h"

#include <cstdint>
#include <memory>
#include <vector>

class GOutputBinFeature : public GFeatureItem {
public:
    // The standard bin.
    static constexpr WORD kStandardBin = 1;
    // The name of the standard bin when the printer gives none.
    static constexpr WORD kStandardBinName = 11200;

    explicit GOutputBinFeature(GUISession* session) : GFeatureItem(session, keys::kOutputBin) {}

    // The bins of the installed output units, in the order they are walked.
    void ListBins(std::vector<WORD>& indexes, std::vector<KvWString>& names);
    // Its own change, or the accessory's or its model's: either changes the bins offered.
    int WasChanged() override;
};

// Table: 0 the frame, 1 the bin label, 2 the bin combo, 3 the accessory label, 4 the
// accessory's combo.
class GOutputBinComboWrapper : public GControlGroup {
public:
    static constexpr WORD kNoAccessory = 11150;

    GOutputBinComboWrapper(std::unique_ptr<GOutputBinFeature> feature, const GControlEntry* table)
        : GControlGroup(feature.get(), table), feature_(std::move(feature)) {}

    void OnAttach() override;
    void UpdateControls(int changed) override;
    void OnCommand() override;
    void UpdateState() override;
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

    GComboBoxItem& Bins() { return bins_; }
    GComboBoxItem& Accessory() { return accessory_; }

private:
    void Fill();

    std::unique_ptr<GOutputBinFeature> feature_;
    GComboBoxItem bins_;
    GComboBoxItem accessory_;
};

struct GPageBuild;
// The output bin group of the destination page (page 4000).
void AddOutputBinGroups(GPageBuild& build);
