#include "ui/pages/GBookletWrapper.h"

#include "kv/KvWString.h"
#include "model/GValueAttribute.h"
#include "model/ModelKeys.h"
#include "persist/MChildIterator.h"
#include "platform/ui/Controls.h"
#include "ui/framework/GSettingsAccessor.h"
#include "ui/framework/GUISession.h"
#include "ui/framework/GValueStringMaps.h"
#include "ui/framework/UIHelpers.h"

#include <algorithm>

namespace {

struct Pair {
    SHORT binding;
    SHORT paper;
};
// Entry n is kPairs[n - 1].
constexpr Pair kPairs[] = {{1, 1},  {1, 21}, {1, 23}, {1, 22}, {2, 1},  {2, 21}, {2, 23},
                           {2, 22}, {1, 6},  {2, 6},  {1, 39}, {2, 39}, {1, 40}, {2, 40}};

} // namespace

// --- The feature --------------------------------------------------------------------------------

bool GBookletFeature::PairOf(SHORT entry, SHORT& binding, SHORT& paper) {
    if (entry < 1 || entry >= kEntries)
        return false;
    binding = kPairs[entry - 1].binding;
    paper = kPairs[entry - 1].paper;
    return true;
}

SHORT GBookletFeature::EntryOf(SHORT binding, SHORT paper) {
    if (binding == 0 || paper < 1 || paper > 40)
        return 0;
    const SHORT side = binding == 2 ? 2 : 1;
    for (SHORT entry = 1; entry < kEntries; ++entry)
        if (kPairs[entry - 1].binding == side && kPairs[entry - 1].paper == paper)
            return entry;
    return 0;
}

SHORT GBookletFeature::Value() {
    if (!Session())
        return 0;
    GSettingsAccessor settings = Session()->MakeAccessor();
    SHORT binding = 0, paper = 0;
    settings.GetValue(keys::kBooklet, binding);
    settings.GetValue(keys::kBookletPaper, paper);
    return EntryOf(binding, paper);
}

int GBookletFeature::SetValue(SHORT entry) {
    if (!Session())
        return 0;
    GSettingsAccessor settings = Session()->MakeAccessor();
    SHORT binding = 0, paper = 0;
    if (!PairOf(entry, binding, paper))
        return settings.SetValue(keys::kBooklet, 0);
    return settings.SetValue(keys::kBooklet, binding) &&
                   settings.SetValue(keys::kBookletPaper, paper)
               ? 1
               : 0;
}

SHORT GBookletFeature::State() {
    SHORT state = 0;
    if (Session())
        Session()->MakeInterlockAccessor().GetValue(keys::kBookletLock, state);
    return state;
}

int GBookletFeature::WasChanged() {
    return GFeatureItem::WasChanged() ||
                   (Session() && Session()->MakeAccessor().HasChangeRecord(keys::kBookletPaper))
               ? 1
               : 0;
}

SHORT GBookletFeature::Capability(uint32_t key, SHORT byDefault) {
    SHORT value = byDefault;
    if (!Session() || !Session()->MakeCapabilityAccessor().GetValue(key, value))
        return byDefault;
    return value;
}

bool GBookletFeature::DeviceLayouts(SHORT paper, bool flag, std::vector<SHORT>& entries) {
    if (!Session())
        return false;
    GSettingsAccessor capabilities = Session()->MakeCapabilityAccessor();
    if (!capabilities.Descend(keys::kBookletLayouts))
        return false;
    // One composite per paper size, keyed by its id, of the entries in the printer's order;
    // entries the table does not know are passed over.
    std::unique_ptr<MChildIterator> papers(capabilities.Composite()->NewChildIterator());
    while (papers && papers->Advance()) {
        MPersistentObject* listed = papers->Current();
        if (!listed || listed->Key() != uint32_t(WORD(paper)))
            continue;
        std::unique_ptr<MChildIterator> values(listed->NewChildIterator());
        while (values && values->Advance()) {
            auto* value = MClassCast<GValueAttribute>(values->Current());
            if (!value)
                continue;
            const SHORT entry = value->GetValue();
            SHORT binding = 0;
            SHORT bookletPaper = 0;
            if (!PairOf(entry, binding, bookletPaper))
                continue;
            if (!flag && (entry == 2 || entry == 4 || entry == 6 || entry == 8))
                continue;
            entries.push_back(entry);
        }
        break;
    }
    return true;
}

void GBookletFeature::Entries(std::vector<SHORT>& entries) {
    entries = {0};
    const SHORT level = Capability(keys::kBookletLevel, 1);
    const bool flag = Capability(keys::kBookletFlag, 0) != 0;
    SHORT paper = 1;
    if (Session())
        Session()->MakeAccessor().GetValue(keys::kPaperSize, paper);
    if (DeviceLayouts(paper, flag, entries))
        return;
    if (paper == 1) {
        entries.push_back(1);
        if (level > 2) {
            entries.push_back(5);
            entries.push_back(9);
            if (flag)
                entries.push_back(10);
        }
        if (flag) {
            entries.push_back(2);
            entries.push_back(6);
        }
    } else if (paper == 6) {
        entries.push_back(9);
        if (flag)
            entries.push_back(10);
    } else {
        entries.push_back(3);
        if (level > 2)
            entries.push_back(7);
        if (flag) {
            entries.push_back(4);
            entries.push_back(8);
        }
    }
}

// --- The list -----------------------------------------------------------------------------------

GBookletWrapper::GBookletWrapper(std::unique_ptr<GBookletFeature> feature,
                                 const GControlEntry* table)
    : GControlGroup(feature.get(), table), feature_(std::move(feature)) {}

void GBookletWrapper::OnAttach() {
    combo_.Attach(DialogWindow(), WORD(ControlIdAt(1)));
    filled_.clear();
}

void GBookletWrapper::Fill() {
    feature_->Entries(filled_);
    combo_.Clear();
    for (SHORT entry : filled_) {
        const int id = GValueStringMaps::Binding(entry);
        KvWString name;
        if (id > 0 && UIHelpers::LoadResourceString(UINT(id), name) > 0)
            combo_.AddStringWithData(name, entry);
    }
}

void GBookletWrapper::UpdateControls(int changed) {
    std::vector<SHORT> offered;
    feature_->Entries(offered);
    if (offered != filled_)
        Fill();
    if (!changed && !feature_->WasChanged())
        return;
    combo_.SelectByData(feature_->Value());
}

void GBookletWrapper::OnCommand() {
    const LRESULT entry = combo_.SelectedData();
    feature_->SetValue(entry < 0 ? 0 : SHORT(entry));
}

LRESULT GBookletWrapper::OnMessage(UINT message, WPARAM wParam, LPARAM) {
    if (message == WM_COMMAND && LOWORD(wParam) == ControlIdAt(1) &&
        HIWORD(wParam) == CBN_SELCHANGE) {
        OnCommand();
        return 1;
    }
    return 0;
}

// --- The check box ------------------------------------------------------------------------------

GBookletCheckWrapper::GBookletCheckWrapper(std::unique_ptr<GBookletFeature> feature,
                                           const GControlEntry* table)
    : GControlGroup(feature.get(), table), feature_(std::move(feature)) {}

void GBookletCheckWrapper::UpdateControls(int changed) {
    if (!changed && !feature_->WasChanged())
        return;
    HWND dialog = DialogWindow();
    const bool on = feature_->Value() != 0;
    CheckDlgButton(dialog, int(ControlIdAt(1)), on ? BST_CHECKED : BST_UNCHECKED);
    if (ControlCount() > 2) {
        if (on)
            CheckDlgButton(dialog, int(ControlIdAt(2)), BST_UNCHECKED);
        EnableControl(2, on ? 0 : (feature_->State() == 0 ? 1 : 0));
    }
}

void GBookletCheckWrapper::OnCommand() {
    if (IsDlgButtonChecked(DialogWindow(), int(ControlIdAt(1))) != BST_CHECKED) {
        feature_->SetValue(0);
        return;
    }
    // Checked: the first layout the printer offers for the paper.
    std::vector<SHORT> offered;
    feature_->Entries(offered);
    feature_->SetValue(offered.size() > 1 ? offered[1] : 0);
}

LRESULT GBookletCheckWrapper::OnMessage(UINT message, WPARAM wParam, LPARAM) {
    if (message == WM_COMMAND && LOWORD(wParam) == ControlIdAt(1) &&
        (HIWORD(wParam) == BN_CLICKED || HIWORD(wParam) == BN_DOUBLECLICKED)) {
        OnCommand();
        return 1;
    }
    return 0;
}
