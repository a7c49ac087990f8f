/*
 * Offers the bins of the installed output units in a combo whose item data is the bin number the
 * settings keep, so writing and selecting both go by that number. The accessory combo gets a
 * single 'none' entry and stays disabled. Because the feature counts accessory changes as its own,
 * UpdateControls refills the bin list whenever the installed accessory or its model changes.
 */
#include "ui/pages/GOutputBinWrapper.h"

#include "ui/framework/GPageBuilders.h"
#include "ui/framework/GPropertyPage.h"

#include "model/GBin.h"
#include "model/ModelKeys.h"
#include "platform/ui/Controls.h"
#include "ui/framework/GUISession.h"
#include "ui/framework/UIHelpers.h"
#include "ui/pages/GPaperDevices.h"

void GOutputBinFeature::ListBins(std::vector<WORD>& indexes, std::vector<KvWString>& names) {
    // Both lists are cleared first and stay parallel: names[i] is the name of bin indexes[i].
    indexes.clear();
    names.clear();
    if (!Session())
        return;
    for (const auto& [index, bin] : GBin::Offered(GPaperDevices::Devices(*Session()))) {
        KvWString name = GPaperDevices::DisplayText(bin->GetDisplayString());
        // Only bin 1 falls back to a resource name; other bins without a name are listed with an
        // empty one.
        if (name.length() == 0 && index == 1)
            UIHelpers::LoadResourceString(kStandardBinName, name);
        indexes.push_back(index);
        names.push_back(name);
    }
}

int GOutputBinFeature::WasChanged() {
    if (GFeatureItem::WasChanged())
        return 1;
    if (!Session())
        return 0;
    GSettingsAccessor settings = Session()->MakeAccessor();
    return settings.HasChangeRecord(keys::kOutputAccessory) ||
                   settings.HasChangeRecord(keys::kOutputAccessoryModel)
               ? 1
               : 0;
}

void GOutputBinComboWrapper::OnAttach() {
    bins_.Attach(DialogWindow(), WORD(ControlIdAt(2)));
    accessory_.Attach(DialogWindow(), WORD(ControlIdAt(4)));
    Fill();
}

void GOutputBinComboWrapper::Fill() {
    bins_.Clear();
    std::vector<WORD> indexes;
    std::vector<KvWString> names;
    feature_->ListBins(indexes, names);
    for (size_t i = 0; i < indexes.size(); ++i)
        bins_.AddStringWithData(names[i], LPARAM(indexes[i]));
    accessory_.Clear();
    KvWString none;
    UIHelpers::LoadResourceString(kNoAccessory, none);
    accessory_.AddString(none);
    accessory_.Select(0);
}

void GOutputBinComboWrapper::UpdateControls(int changed) {
    if (!changed && !feature_->WasChanged())
        return;
    // Refilled on every update, then the stored bin is selected by its number, not by its
    // position.
    Fill();
    bins_.SelectByData(LPARAM(feature_->CurrentValue()));
}

void GOutputBinComboWrapper::UpdateState() {
    SetState(feature_->State());
    // The accessory's bins are all in the first combo: the second never takes a choice.
    EnableControl(4, 0);
}

void GOutputBinComboWrapper::OnCommand() {
    // Only the bin: setting 240 is the job-control writer's free text, which a bin's name
    // would join to the job header.
    feature_->SetValue(bins_.CurrentIndex() == CB_ERR ? SHORT(GOutputBinFeature::kStandardBin)
                                                      : SHORT(bins_.SelectedData()));
}

LRESULT GOutputBinComboWrapper::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_COMMAND && LOWORD(wParam) == ControlIdAt(2)) {
        // Other notices of the bin combo are answered 0 here and do not reach the base class.
        if (HIWORD(wParam) != CBN_SELCHANGE)
            return 0;
        // With bit 0 of AccessMode set the choice is answered but not written.
        if (!(feature_->AccessMode() & 1))
            OnCommand();
        return 1;
    }
    return GControlGroup::OnMessage(message, wParam, lParam);
}

void AddOutputBinGroups(GPageBuild& build) {
    static constexpr GControlEntry kTable[] = {{4009, 0}, {4021, 0}, {4022, 0},
                                               {4023, 0}, {4024, 0}, {0, 0}};
    build.page.AddGroup(std::make_unique<GOutputBinComboWrapper>(
        std::make_unique<GOutputBinFeature>(&build.session), kTable));
}
