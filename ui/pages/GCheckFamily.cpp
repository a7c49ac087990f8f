/*
 * Holds small control groups bound to interlock and setting keys. It covers check-box features
 * whose state comes from those keys, owner-drawn hint buttons that show an interlock reason as
 * text, a note and a radio pair driven by a quality preset item, and an installed-configuration
 * combo. Features read the session through accessors and fall back to 0 without one, and each
 * UpdateControls returns early unless its changed flag or its item reports a change. The
 * configuration feature copies the chosen configuration entry's values into the settings and then
 * passes them to the driver.
 */
#include "ui/pages/GCheckFamily.h"

#include "model/ModelKeys.h"
#include "persist/MChildIterator.h"
#include "platform/gdi/Gdi.h"
#include "platform/ui/Controls.h"
#include "ui/framework/GSettingsAccessor.h"
#include "ui/framework/GUISession.h"
#include "ui/framework/UIHelpers.h"

#include <memory>

namespace {

// Stays 0 without a session.
SHORT InterlockValue(GUISession* session, uint32_t key) {
    SHORT value = 0;
    if (session)
        session->MakeInterlockAccessor().GetValue(key, value);
    return value;
}

} // namespace

// --- Bound check boxes ------------------------------------------------------------------

SHORT GKey293Feature::State() { return InterlockValue(Session(), keys::kTrueTypeAsBitmapsLock); }

int GKey310Feature::SetValue(SHORT value) {
    // Collate is written as 0 or 1 before the base class writes the feature's own key with the raw
    // value; only the base result is returned.
    if (Session())
        Session()->MakeAccessor().SetValue(keys::kCollate, value ? 1 : 0);
    return GFeatureItem::SetValue(value);
}

SHORT GKey310Feature::State() {
    // Either a zero kMultiloomInstalled value or memory below kMemoryNeeded gives state 1;
    // otherwise the state is 0.
    return GetSettingValue(keys::kMultiloomInstalled) == 0 ||
                   GetSettingValue(keys::kMemory) < kMemoryNeeded
               ? 1
               : 0;
}

void GKey310CheckWrapper::UpdateState() {
    GFeatureItem& feature = Feature();
    const SHORT state = feature.State();
    SetState(state);
    if (state == 1) {
        CheckDlgButton(DialogWindow(), int(ControlIdAt(0)), BST_UNCHECKED);
        // The qualified call writes 0 through GFeatureItem directly, bypassing
        // GKey310Feature::SetValue, so collate is left as it was.
        feature.GFeatureItem::SetValue(0);
    }
}

// --- Hints ------------------------------------------------------------------------------

std::unique_ptr<GFixedPairItem> GFixedPairItem::ForFeature(GUISession* session, uint32_t feature) {
    // Both keys come from the feature number, with the reason key one below the state key. For
    // example, feature 5 gives 0x40000004 and 0x40000005.
    return std::make_unique<GFixedPairItem>(session, 0x40000000u + feature - 1,
                                            0x40000000u + feature);
}

SHORT GFixedPairItem::Reason() { return InterlockValue(Session(), reasonKey_); }

SHORT GFixedPairItem::State() {
    // Read-only access always gives 2, before any interlock is read.
    if (AccessMode() & 1)
        return 2;
    const SHORT reason = Reason();
    // With the state key at 1, only kSilentReason gives 2. Otherwise only a reason from
    // kFirstInformation to kLastInformation gives 0, and anything else gives 2.
    if (InterlockValue(Session(), stateKey_) == 1)
        return reason == kSilentReason ? 2 : 0;
    return reason >= kFirstInformation && reason <= kLastInformation ? 0 : 2;
}

GHintWrapper::GHintWrapper(std::unique_ptr<GFixedPairItem> item, const GControlEntry* table,
                           WORD style)
    : GControlGroup(item.get(), table), item_(std::move(item)), style_(style) {}

void GHintWrapper::OnAttach() {
    // The hand cursor comes from the UI resource module; the arrow is set at once.
    hand_ = LoadCursorW(UIHelpers::GetUIResourceHandle(), MAKEINTRESOURCEW(kHandCursor));
    SetCursor(LoadCursorW(nullptr, IDC_ARROW));
}

LRESULT GHintWrapper::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    HWND button = ControlWindow(0);
    switch (message) {
    case WM_DRAWITEM: {
        const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
        if (!item || LOWORD(wParam) != ControlIdAt(0))
            return 0;
        const bool selected = (item->itemState & ODS_SELECTED) != 0;
        // Style 1 selects the small pictures, and each size has a separate picture while the
        // button is pressed.
        const UINT picture = style_ == 1 ? (selected ? kSmallPictureSelected : kSmallPicture)
                                         : (selected ? kPictureSelected : kPicture);
        UIHelpers::DrawBitmapInWindow(item->hwndItem, picture, 0, 0, 2, item->hDC);
        if (item->itemState & ODS_FOCUS)
            DrawFocusRect(item->hDC, &item->rcItem);
        return 1;
    }
    case WM_COMMAND: {
        if (LOWORD(wParam) != ControlIdAt(0) || HIWORD(wParam) != BN_CLICKED)
            return 0;
        KvWString text, caption;
        // The reason value, cut to a WORD, is used as the resource string id of the message text.
        UIHelpers::LoadResourceString(UINT(WORD(item_->Reason())), text);
        UIHelpers::LoadResourceString(kCaption, caption);
        ShowMessage(DialogWindow(), text.data(), caption.data(), kMessageFlags);
        // After the message box, the click continues into the shared cursor tail below.
        break;
    }
    case WM_SETCURSOR:
        // Only a cursor request for the button itself is handled.
        if (reinterpret_cast<HWND>(wParam) != button)
            return 0;
        break;
    default:
        return 0;
    }
    if (hand_)
        SetCursor(hand_);
    // Setting the dialog's message result to 1 reports the message as handled, so the hand cursor
    // just set is kept.
    if (button)
        SetWindowLongW(GetParent(button), DWLP_MSGRESULT, 1);
    return 1;
}

// --- Quality note and radios ------------------------------------------------------------

void GDefaultSettingNoteWrapper::UpdateControls(int changed) {
    if (!changed && !item_->HasChanged())
        return;
    KvWString text;
    UIHelpers::LoadResourceString(item_->InCustomMode() ? kCustomNote : kDefaultNote, text);
    // The note is cut to its first 128 characters.
    if (text.length() > 128)
        text = KvWString(text.data(), 128);
    SetWindowTextW(ControlWindow(0), text.data());
}

void GFinishingRadioWrapper::UpdateControls(int changed) {
    if (!changed && !item_->HasChanged())
        return;
    const int first = int(ControlIdAt(0)), second = int(ControlIdAt(1));
    // CheckRadioButton takes the lower and higher ids of the range, so the two ids are put in
    // order. Custom mode checks the control at position 1, and any other mode checks position 0.
    CheckRadioButton(DialogWindow(), first < second ? first : second,
                     first < second ? second : first, item_->InCustomMode() ? second : first);
}

void GFinishingRadioWrapper::OnCommand() {
    // Position 0 checked means default mode; anything else means custom.
    item_->SetValue(IsDlgButtonChecked(DialogWindow(), int(ControlIdAt(0)))
                        ? GQualityPresetItem::kDefaultMode
                        : GQualityPresetItem::kCustomMode);
}

// --- Installed configuration ------------------------------------------------------------

int GKey927Feature::SetValue(SHORT id) {
    GUISession* session = Session();
    if (!session)
        return 0;
    GSettingsAccessor settings = session->MakeAccessor();
    // The id is written first, whether or not an entry matches, and this write's result is the
    // return value.
    const int written = settings.SetValue(keys::kInstalledConfiguration, id);
    // The list names its entries by the string ids of their texts, while the combo hands
    // over its position codes: an entry is the one whose id is the code or, when none is,
    // the one at the code's position, so that a choice is never lost.
    MPersistentObject* chosen = nullptr;
    MPersistentObject* atPosition = nullptr;
    SHORT position = 0;
    MPersistentObject* list =
        session->MakeCapabilityAccessor().FindComposite(keys::kInstalledConfigurations);
    std::unique_ptr<MChildIterator> entries(list ? list->NewChildIterator() : nullptr);
    // An exact id match stops the scan and beats any positional match. Entries without the key are
    // skipped and do not advance the position. For example, with id kFirstCode + 2 and no exact
    // match, the third keyed entry is chosen.
    while (!chosen && entries && entries->Advance()) {
        SHORT entryId = 0;
        if (!GSettingsAccessor(entries->Current(), session, 1)
                 .GetValue(keys::kInstalledConfiguration, entryId))
            continue;
        if (entryId == id)
            chosen = entries->Current();
        else if (id >= kFirstCode && id <= kLastCode && position == id - kFirstCode)
            atPosition = entries->Current();
        ++position;
    }
    if (!chosen)
        chosen = atPosition;
    if (chosen) {
        GSettingsAccessor entry(chosen, session, 1);
        // Only the keys that the chosen entry actually holds are copied; the others keep their
        // current values.
        for (uint32_t key : kCopiedKeys) {
            SHORT value = 0;
            if (entry.GetValue(key, value))
                settings.SetValue(key, value);
        }
        KvCString name;
        if (entry.GetNarrowString(keys::kInputAccessory, name))
            settings.SetNarrowString(keys::kInputAccessory, name);
    }
    // The driver gets the settings even when no entry matched and only the id was written.
    session->PassSettingsToDriver();
    return written;
}

int GKey927Feature::WasChanged() { return GFeatureItem::WasChanged(); }

void GKey927ComboWrapper::OnAttach() {
    combo_.Attach(DialogWindow(), WORD(ControlIdAt(0)));
    combo_.Clear();
    GUISession* session = feature_->Session();
    MPersistentObject* list =
        session ? session->MakeCapabilityAccessor().FindComposite(keys::kInstalledConfigurations)
                : nullptr;
    std::unique_ptr<MChildIterator> entries(list ? list->NewChildIterator() : nullptr);
    // Codes start at kFirstCode and stop growing at kLastCode, so every entry past the range
    // shares kLastCode. Unkeyed entries are skipped here just as in SetValue, so positions agree.
    LPARAM data = GKey927Feature::kFirstCode;
    while (entries && entries->Advance()) {
        SHORT id = 0;
        if (!GSettingsAccessor(entries->Current(), session, 1)
                 .GetValue(keys::kInstalledConfiguration, id))
            continue;
        KvWString text;
        UIHelpers::LoadResourceString(UINT(WORD(id)), text);
        combo_.AddStringWithData(text, data);
        if (data < GKey927Feature::kLastCode)
            ++data;
    }
}

LRESULT GKey927ComboWrapper::OnMessage(UINT message, WPARAM wParam, LPARAM) {
    // Only a selection change of the combo is handled; everything else returns 0.
    if (message != WM_COMMAND || LOWORD(wParam) != ControlIdAt(0) ||
        HIWORD(wParam) != CBN_SELCHANGE)
        return 0;
    OnCommand();
    return 1;
}

void GKey927ComboWrapper::UpdateControls(int changed) {
    if (!changed && !feature_->WasChanged())
        return;
    combo_.SelectByData(feature_->CurrentValue());
}

void GKey927ComboWrapper::OnCommand() {
    const LRESULT data = combo_.SelectedData();
    // No selection sends kNoSelection.
    feature_->SetValue(data < 0 ? kNoSelection : SHORT(data));
}
