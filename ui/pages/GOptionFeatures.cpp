/*
 * Supplies feature items and a check box group for on/off options, a choice kept in two settings,
 * and three rules that lock an option and write it off when the paper, the bin or the device
 * forbids it. Each rule's Evaluate finds its first reason, passes it to Lock and writes the option
 * 0, or else writes 0 to its reason entry. The rules reach the page through factories put into the
 * services' rule table when this file's statics are initialised.
 */
#include "ui/pages/GOptionFeatures.h"

#include "model/ModelKeys.h"
#include "platform/ui/Controls.h"
#include "ui/framework/GUIFeatureServices.h"
#include "ui/framework/GUISession.h"
#include "ui/framework/UIHelpers.h"

#include <cstring>

using namespace feature_keys;

namespace {

constexpr WORD kCaption = 5100;
constexpr WORD kHeavyPaper = 5112;
constexpr WORD kNeedsMultiloom = 5113;
constexpr WORD kBinForType = 5141;
constexpr WORD kBlocked = 5154;
constexpr WORD kSecondBin = 5159;

// The option's reason text under the rules' caption, OK alone: the option is already off.
void ShowReason(GUISession* session, WORD text) {
    KvWString message, caption;
    UIHelpers::LoadResourceString(text, message);
    UIHelpers::LoadResourceString(kCaption, caption);
    GInterlockRule::ShowMessage(session ? session->ChangeWindow() : nullptr, message.data(),
                                caption.data(), MB_OK | MB_ICONINFORMATION);
}

bool CapabilityIsSet(GUISession* session, uint32_t key) {
    // False with no session, with the key missing from the capabilities, or with the value 0; read
    // once, in the rules' constructors.
    SHORT value = 0;
    return session && session->MakeCapabilityAccessor().GetValue(key, value) && value != 0;
}

} // namespace

// --- Features ------------------------------------------------------------------------------------

int GPairedOptionFeature::SetValue(SHORT value) {
    // 0 writes both settings 0, 1 the first alone, 2 both; any other value writes both 0. Both
    // writes run even if the first fails, and the result is 1 only when both succeeded.
    SHORT main = 0, companion = 0;
    if (value == 1) {
        main = 1;
    } else if (value == 2) {
        main = 1;
        companion = 1;
    }
    GSettingsAccessor settings = Session()->MakeAccessor();
    const int a = settings.SetValue(keys::kColourMatching, main);
    const int b = settings.SetValue(keys::kIcmMethod, companion);
    return a && b;
}

SHORT GPairedOptionFeature::Value() {
    // With the first setting 0 the option is off whatever the companion holds; e.g. 0 and 2 read
    // as 0.
    if (GetSettingValue(keys::kColourMatching) == 0)
        return 0;
    const SHORT companion = GetSettingValue(keys::kIcmMethod);
    // A companion value no choice writes still leaves the option on.
    return companion >= 1 && companion <= 3 ? 2 : 1;
}

int GPairedOptionFeature::Changed() {
    // Only the first setting's change record counts.
    return Session() ? Session()->MakeAccessor().HasChangeRecord(keys::kColourMatching) : 0;
}

int GNotifyingFeature::SetValue(SHORT value) {
    const int result = GFeatureItem::SetValue(value);
    // Marked changed even when the write failed.
    if (Session())
        Session()->SetChanged(1);
    return result;
}

SHORT GKey703Feature::State() { return GetSettingValue(keys::kJobControlCommands) == 0 ? 1 : 0; }

void GOptionCheckWrapper::UpdateControls(int changed) {
    if (!changed && !feature_->WasChanged())
        return;
    CheckDlgButton(DialogWindow(), int(ControlIdAt(0)),
                   feature_->CurrentValue() == 1 ? BST_CHECKED : BST_UNCHECKED);
}

void GOptionCheckWrapper::OnCommand() {
    // Any nonzero check state, an indeterminate one too, writes 1.
    feature_->SetValue(IsDlgButtonChecked(DialogWindow(), int(ControlIdAt(0))) ? 1 : 0);
}

// --- Rules ---------------------------------------------------------------------------------------

GFeatureLock32::GFeatureLock32(GUISession* session)
    : GFeatureLockRule(session, 32), blocking_(CapabilityIsSet(session, keys::kBackSideBlocked)) {}

void GFeatureLock32::Evaluate() {
    KvCString type;
    // A missing type name compares as the empty string and matches no heavy paper.
    Session()->MakeAccessor().GetNarrowString(keys::kMediaType, type);
    const char* name = type.data() ? type.data() : "";
    WORD reason = 0;
    for (const char* heavy : {"Card Stock", "Heavy", "28lb Type1", "28lb Type2"})
        if (std::strcmp(name, heavy) == 0)
            reason = kHeavyPaper;
    // Checked in order: heavy paper, then bin 2, then the blocked device; the first reason found
    // is the one locked with.
    if (!reason && Read(keys::kOutputBin) == 2)
        reason = kSecondBin;
    if (!reason && blocking_ && Read(keys::kJobControlCommands) != 0)
        reason = kBlocked;
    if (reason) {
        Lock(reason);
        Write(keys::kBackSide, 0);
    } else {
        // With no reason only the rule's reason entry is written 0; the option keeps its value.
        WriteInterlock(ReasonKey(Feature()), 0);
    }
}

void GFeatureLock32::ShowHeavyPaperMessage() {
    ShowReason(Session(), kHeavyPaper);
    Write(keys::kBackSide, 0);
}

void GFeatureLock32::ShowBlockedMessage() {
    ShowReason(Session(), kBlocked);
    Write(keys::kBackSide, 0);
}

void GFeatureLock32::ShowBinMessage() {
    ShowReason(Session(), kBinForType);
    Write(keys::kBackSide, 0);
}

GFeatureLock35::GFeatureLock35(GUISession* session)
    : GFeatureLockRule(session, 35), blocking_(CapabilityIsSet(session, keys::kBackSideBlocked)) {}

void GFeatureLock35::Evaluate() {
    if (blocking_ && Read(keys::kJobControlCommands) != 0) {
        Lock(kBlocked);
        Write(keys::kCleaning, 0);
    } else {
        WriteInterlock(ReasonKey(Feature()), 0);
    }
}

void GFeatureLock38::Evaluate() {
    const SHORT required = Read(keys::kMultiloomInstalled);
    // The message comes only when the option is on without the device; the lock comes whenever the
    // device is missing.
    if (required == 0 && Read(keys::kMultiloomOption) != 0)
        ShowMessage5113();
    if (required == 0) {
        Lock(kNeedsMultiloom);
        Write(keys::kMultiloomOption, 0);
    } else {
        WriteInterlock(ReasonKey(Feature()), 0);
    }
}

void GFeatureLock38::ShowMessage5113() {
    ShowReason(Session(), kNeedsMultiloom);
    Write(keys::kMultiloomOption, 0);
}

namespace {

template <class Rule>
std::unique_ptr<GInterlockRule> Make(GUISession& session) {
    return std::make_unique<Rule>(&session);
}

// The lambda runs during static initialisation of this file, putting one factory per rule under
// its services id.
const bool kInstalled = [] {
    auto& rules = GUIFeatureServices::Installed().rules;
    rules[GUIFeatureServices::kFeatureLock32] = &Make<GFeatureLock32>;
    rules[GUIFeatureServices::kFeatureLock38] = &Make<GFeatureLock38>;
    rules[GUIFeatureServices::kFeatureLock35] = &Make<GFeatureLock35>;
    return true;
}();

} // namespace
