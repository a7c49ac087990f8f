/*
 * Presents booklet printing, where one entry number stands for a pair made of the booklet binding
 * value and the booklet paper value, and converts between entry and pair through setting_rules.
 * GBookletFeature does all session access: Value reads the pair, SetValue writes it, Entries lists
 * what the printer's capabilities offer for the current paper size, and State reads the booklet
 * interlock. GBookletWrapper shows the entries in a combo and refills it only when the offered
 * list differs from the last one filled. GBookletCheckWrapper turns the same feature on with the
 * first offered entry, or off.
 */
#include "ui/pages/GBookletWrapper.h"

#include "kv/KvWString.h"
#include "model/ModelKeys.h"
#include "model/SettingRules.h"
#include "platform/ui/Controls.h"
#include "ui/framework/GSettingsAccessor.h"
#include "ui/framework/GUISession.h"
#include "ui/framework/GValueStringMaps.h"
#include "ui/framework/UIHelpers.h"

// --- The feature --------------------------------------------------------------------------------

bool GBookletFeature::PairOf(SHORT entry, SHORT& binding, SHORT& paper) {
    setting_rules::BookletPair pair{};
    // For 0 or an unknown entry, this returns false and leaves binding and paper untouched.
    if (!setting_rules::BookletPairOf(entry, pair))
        return false;
    binding = pair.binding;
    paper = pair.paper;
    return true;
}

SHORT GBookletFeature::EntryOf(SHORT binding, SHORT paper) {
    return setting_rules::BookletEntryOf(binding, paper);
}

SHORT GBookletFeature::Value() {
    if (!Session())
        return 0;
    GSettingsAccessor settings = Session()->MakeAccessor();
    SHORT binding = 0, paper = 0;
    // Both keys are read; the variables start at 0 and keep that value when there is no session.
    settings.GetValue(keys::kBooklet, binding);
    settings.GetValue(keys::kBookletPaper, paper);
    return EntryOf(binding, paper);
}

int GBookletFeature::SetValue(SHORT entry) {
    if (!Session())
        return 0;
    GSettingsAccessor settings = Session()->MakeAccessor();
    SHORT binding = 0, paper = 0;
    // An entry with no pair writes only binding 0, and the paper setting keeps its last value.
    if (!PairOf(entry, binding, paper))
        return settings.SetValue(keys::kBooklet, 0);
    // The paper is written only if the binding write succeeded, and the result is 1 only when both
    // writes succeed.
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
    // A change to the paper key also counts, because the shown entry depends on both keys.
    return GFeatureItem::WasChanged() ||
                   (Session() && Session()->MakeAccessor().HasChangeRecord(keys::kBookletPaper))
               ? 1
               : 0;
}

void GBookletFeature::Entries(std::vector<SHORT>& entries) {
    // The paper size starts at 1, and without a session it is used as is, with null capabilities.
    SHORT paper = 1;
    if (Session())
        Session()->MakeAccessor().GetValue(keys::kPaperSize, paper);
    // Entry 0 (off) always comes first, so an offered list always has at least one element.
    entries = {0};
    for (SHORT entry : setting_rules::OfferedBookletEntries(
             Session() ? Session()->Capabilities() : nullptr, paper))
        entries.push_back(entry);
}

// --- The list -----------------------------------------------------------------------------------

GBookletWrapper::GBookletWrapper(std::unique_ptr<GBookletFeature> feature,
                                 const GControlEntry* table)
    : GControlGroup(feature.get(), table), feature_(std::move(feature)) {}

void GBookletWrapper::OnAttach() {
    combo_.Attach(DialogWindow(), WORD(ControlIdAt(1)));
    // Emptying filled_ makes the first UpdateControls see a difference, since Entries always
    // returns at least {0}, and so it fills the combo.
    filled_.clear();
}

void GBookletWrapper::Fill() {
    feature_->Entries(filled_);
    combo_.Clear();
    // Entries with no string id or no loadable text are left out of the combo, but they stay in
    // filled_, which records exactly what Entries returned.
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
    // This comparison runs before the change test, so a new paper size refills the combo even when
    // no change was flagged.
    if (offered != filled_)
        Fill();
    if (!changed && !feature_->WasChanged())
        return;
    combo_.SelectByData(feature_->Value());
}

void GBookletWrapper::OnCommand() {
    const LRESULT entry = combo_.SelectedData();
    // No selection writes 0, which turns the booklet off.
    feature_->SetValue(entry < 0 ? 0 : SHORT(entry));
}

LRESULT GBookletWrapper::OnMessage(UINT message, WPARAM wParam, LPARAM) {
    if (message == WM_COMMAND && LOWORD(wParam) == ControlIdAt(1) &&
        HIWORD(wParam) == CBN_SELCHANGE) {
        OnCommand();
        return 1;
    }
    // Any other message returns 0 here; the base group handler is not called.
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
    // The control at position 2 is optional. While a booklet is on, that box is unchecked and
    // disabled; otherwise it is enabled only with feature state 0.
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
    // offered[0] is always 0, so offered[1] is the first real layout. When the printer offers
    // none, checking the box writes 0.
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
