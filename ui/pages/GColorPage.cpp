/*
 * Builds the colour page and the manual Tintara dialog it opens, and implements their groups. The
 * colour treatment item reads the media types of the first and other pages to pick an automatic
 * treatment, copies the matching capability preset into the settings' Tintara bytes, and reads as
 * manual once those bytes no longer match. The mode radios, the mode note and the dialog button
 * each own a separate treatment item, and they agree only through the session's settings. In the
 * dialog, a tab value kept with the interlock values decides which kind's colour-map and halftone
 * combos show. The tab strip is subclassed through a shared handle map so that the arrow keys move
 * between tabs.
 */
#include "ui/pages/GColorPage.h"

#include "model/GTintaraAttribute.h"
#include "model/GValueAttribute.h"
#include "model/ModelKeys.h"
#include "platform/ui/Controls.h"
#include "ui/framework/GPageBuilders.h"
#include "ui/framework/GPropertyPage.h"
#include "ui/framework/GUISession.h"
#include "ui/framework/UIHelpers.h"
#include "ui/pages/GCheckValueWrapper.h"
#include "ui/pages/GDialogButtonWrapper.h"
#include "ui/pages/GHiddenGroup.h"
#include "ui/pages/GModalDialog.h"
#include "ui/pages/GSettingValueItem.h"
#include "ui/pages/GValueComboWrapper.h"
#include "ui/pages/MediaTypes.h"

#include <unordered_map>

// --- Colour treatment ---------------------------------------------------------------------------

namespace {

// Returns false when there is no session or the setting has no narrow string; otherwise the name
// is mapped to a media type id and compared with transparency.
bool IsTransparency(GUISession* session, uint32_t key) {
    KvCString name;
    if (!session || !session->MakeAccessor().GetNarrowString(key, name))
        return false;
    return MediaTypeNameToId(name) == media_type::kTransparency;
}

} // namespace

// Ranks the four cases by the two page media types: transparency on the first page only gives
// kFirstTransparency (9), and transparency on neither gives kNoTransparency (7).
SHORT GColorTreatmentItem::AutomaticTreatment() {
    const bool first = IsTransparency(Session(), keys::kMediaType);
    const bool second = IsTransparency(Session(), keys::kOtherPagesMediaType);
    if (first && second)
        return kBothTransparency;
    if (first)
        return kFirstTransparency;
    if (second)
        return kSecondTransparency;
    return kNoTransparency;
}

// Finds the Tintara attribute stored in the settings by key and class; the result is null without
// a session or when the cast fails.
GTintaraAttribute* GColorTreatmentItem::SettingsTintara() {
    return Session() ? MClassCast<GTintaraAttribute>(Session()->MakeAccessor().FindTyped(
                           keys::kTintara, GTintaraValueItem::kTintaraClass))
                     : nullptr;
}

// Reads a Tintara preset from the capabilities rather than the settings, so that the two can be
// compared and copied between.
GTintaraAttribute* GColorTreatmentItem::Preset(uint32_t key) {
    return Session() ? MClassCast<GTintaraAttribute>(Session()->MakeCapabilityAccessor().FindTyped(
                           key, GTintaraValueItem::kTintaraClass))
                     : nullptr;
}

void GColorTreatmentItem::SetTreatment(SHORT value) {
    GUISession* session = Session();
    if (!session)
        return;
    GTintaraAttribute* target = SettingsTintara();
    const GTintaraAttribute* source = target;
    // A manual request keeps source equal to target, so the copy below is skipped and the bytes
    // stay as the user left them.
    SHORT treatment = kManual;
    // Whichever automatic value is asked, the stored treatment is recomputed from the media types,
    // so asking 8 with no transparency still stores 7. The source is then the transparency preset
    // for 8 to 10 and the plain preset for 7.
    if (IsAutomatic(value)) {
        treatment = AutomaticTreatment();
        source = Preset(treatment == kNoTransparency ? keys::kTintaraPreset
                                                     : keys::kTintaraTransparencyPreset);
    }
    GSettingsAccessor view = session->MakeAccessor();
    // A treatment not yet present is created, unless the accessor is read-only.
    if (!view.SetValue(keys::kColourTreatment, treatment) && !view.IsReadOnly())
        view.CreateValue(keys::kColourTreatment, treatment);
    // The bytes are recorded before they change, so that Cancel and the snapshots put the
    // user's own adjustment back; bytes that already agree record nothing.
    if (!target || !source || source == target || target->HasSameSettings(source) ||
        (session->AccessMode() & 1))
        return;
    // Reached only with two distinct attributes whose settings differ, and only while bit 0 of the
    // session's access mode is clear.
    session->RecordChange(*target, nullptr);
    target->CopySettings(source);
}

// Reading has a side effect: it may rewrite the stored treatment so that it agrees with the bytes.
SHORT GColorTreatmentItem::GetTreatment() {
    GTintaraAttribute* tintara = SettingsTintara();
    const SHORT automatic = AutomaticTreatment();
    const GTintaraAttribute* preset = Preset(
        automatic == kNoTransparency ? keys::kTintaraPreset : keys::kTintaraTransparencyPreset);
    // A missing attribute on either side counts as a mismatch and reads as manual.
    if (!tintara || !preset || !tintara->HasSameSettings(preset)) {
        // Bytes adjusted by hand must not stay marked automatic, or the next change of paper
        // type would put the preset over them.
        if (IsAutomatic(GetSettingValue(keys::kColourTreatment)))
            SetTreatment(kManual);
        return kManual;
    }
    // The bytes match the preset, so the treatment is stored again as automatic. SetTreatment
    // recomputes which of 7 to 10 applies, finds nothing to copy, and the re-read returns that
    // value.
    SetTreatment(kNoTransparency);
    return GetSettingValue(keys::kColourTreatment);
}

// Change is judged by the Tintara bytes' change record, because the treatment shown is derived
// from those bytes.
int GColorTreatmentItem::HasChanged() {
    return Session() ? Session()->MatchChangeRecord(keys::kTintara, nullptr) : 0;
}

// --- Mode radios and note -----------------------------------------------------------------------

void GTintaraModeWrapper::UpdateControls(int changed) {
    // Does nothing unless a full refresh is asked for or the Tintara bytes changed.
    if (!changed && !feature_->HasChanged())
        return;
    const int first = int(ControlIdAt(0)), second = int(ControlIdAt(1));
    // Any of 7 to 10 checks the first (automatic) radio; any other value checks the second.
    const bool automatic = GColorTreatmentItem::IsAutomatic(feature_->GetTreatment());
    CheckRadioButton(DialogWindow(), first, second, automatic ? first : second);
}

void GTintaraModeWrapper::OnCommand() {
    // The automatic radio asks for 7, which SetTreatment turns into whichever automatic case the
    // media types call for.
    if (IsDlgButtonChecked(DialogWindow(), int(ControlIdAt(0))))
        feature_->SetTreatment(GColorTreatmentItem::kNoTransparency);
    else if (IsDlgButtonChecked(DialogWindow(), int(ControlIdAt(1))))
        feature_->SetTreatment(GColorTreatmentItem::kManual);
    else
        feature_->SetTreatment(1);
}

LRESULT GTintaraModeWrapper::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_DRAWITEM) {
        const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
        // Only a full redraw paints the picture, from kPicture with kPictureMask. Every
        // WM_DRAWITEM returns 0, whether or not it was the picture.
        if (item && item->CtlID == ControlIdAt(2) && item->itemAction == ODA_DRAWENTIRE)
            UIHelpers::DrawBitmapInWindow(item->hwndItem, kPicture, kPictureMask, 0, 2, item->hDC);
        return 0;
    }
    // The picture tells nothing; only the radios choose.
    if (message == WM_COMMAND && LOWORD(wParam) == ControlIdAt(2))
        return 0;
    return GControlGroup::OnMessage(message, wParam, lParam);
}

void GTintaraModeTextWrapper::UpdateControls(int changed) {
    if (!changed && !feature_->HasChanged())
        return;
    KvWString text;
    // The note follows GetTreatment, which may also bring the stored treatment into agreement with
    // the bytes.
    UIHelpers::LoadResourceString(
        GColorTreatmentItem::IsAutomatic(feature_->GetTreatment()) ? kAutomaticText : kManualText,
        text);
    UIHelpers::UpdateControlText(DialogWindow(), int(ControlIdAt(0)), text);
}

// --- Object tabs --------------------------------------------------------------------------------

GTintaraTabItem::GTintaraTabItem(GUISession* session) : GUIElement(session) {
    // Creates the interlock value with 0, the first tab, as its starting value.
    if (session)
        session->MakeInterlockAccessor().CreateValue(keys::kTintaraTab, 0);
}

SHORT GTintaraTabItem::CurrentValue() {
    // Falls back to 0, the first tab, when there is no session or the read fails.
    SHORT value = 0;
    if (Session())
        Session()->MakeInterlockAccessor().GetValue(keys::kTintaraTab, value);
    return value;
}

int GTintaraTabItem::SetValue(SHORT value) {
    // Returns 0 without a session; otherwise it returns the accessor's result.
    return Session() ? Session()->MakeInterlockAccessor().SetValue(keys::kTintaraTab, value) : 0;
}

int GTintaraTabItem::WasChanged() {
    return Session() ? Session()->MatchChangeRecord(keys::kTintaraTab, nullptr) : 0;
}

namespace {

// Every subclassed tab control with its group, and the one procedure they all had before.
// The map is only touched on the sheet's thread.
// Made with the first subclassed strip and freed with the last: a map kept for the process
// would be lost when the module is unloaded, and one destroyed with the module's statics could
// go before a wrapper that still erases itself from it.
std::unordered_map<HWND, GTintaraTabsWrapper*>* gTabWindows = nullptr;

// Creates the map on first use with 64 initial buckets. Lookups go through FindTabWindow, which
// never creates the map.
std::unordered_map<HWND, GTintaraTabsWrapper*>& TabWindows() {
    if (!gTabWindows)
        gTabWindows = new std::unordered_map<HWND, GTintaraTabsWrapper*>(64);
    return *gTabWindows;
}

GTintaraTabsWrapper* FindTabWindow(HWND window) {
    if (!gTabWindows)
        return nullptr;
    const auto found = gTabWindows->find(window);
    return found == gTabWindows->end() ? nullptr : found->second;
}

// Frees the map when its last handle leaves, so SubclassedCount drops to 0 and the next subclass
// makes a new map.
void ForgetTabWindow(HWND window) {
    if (!gTabWindows)
        return;
    gTabWindows->erase(window);
    if (gTabWindows->empty()) {
        delete gTabWindows;
        gTabWindows = nullptr;
    }
}
// One saved procedure serves every subclassed strip. It is set by a subclass that gets back a
// procedure other than ClrTabProc, and it is never cleared here.
WNDPROC gSavedTabProc = nullptr;

} // namespace

size_t GTintaraTabsWrapper::SubclassedCount() { return gTabWindows ? gTabWindows->size() : 0; }

GTintaraTabsWrapper::~GTintaraTabsWrapper() { Unsubclass(); }

void GTintaraTabsWrapper::Unsubclass() {
    // Without a control nothing is subclassed. A window that no longer exists only leaves the map,
    // since its procedure cannot be restored.
    if (!control_)
        return;
    if (IsWindow(control_) && gSavedTabProc)
        SetWindowLongPtrW(control_, GWLP_WNDPROC, LONG_PTR(gSavedTabProc));
    ForgetTabWindow(control_);
    control_ = nullptr;
}

void GTintaraTabsWrapper::OnAttach() {
    // A reattach first releases the previous control, so its handle does not stay mapped to this
    // wrapper.
    Unsubclass();
    tabs_ = GTabStrip();
    tabs_.Attach(DialogWindow(), int(ControlIdAt(0)));
    for (UINT id : kTabTexts) {
        KvWString text;
        UIHelpers::LoadResourceString(id, text);
        // Tab texts are cut to 20 characters: a 25-character string keeps its first 20.
        if (text.length() > size_t(kTabTextLength))
            text = KvWString(text.data(), size_t(kTabTextLength));
        tabs_.AddTab(text);
    }
    // The dialog always opens on the first kind: the fresh strip's tab becomes the value.
    OnCommand();
    control_ = ControlWindow(0);
    if (!control_)
        return;
    // The handle is mapped before the procedure is swapped, so the first message through
    // ClrTabProc already finds its group.
    TabWindows()[control_] = this;
    const auto previous =
        reinterpret_cast<WNDPROC>(SetWindowLongPtrW(control_, GWLP_WNDPROC, LONG_PTR(&ClrTabProc)));
    // When the control already runs ClrTabProc, the returned procedure is not saved, which keeps
    // ClrTabProc from calling itself.
    if (previous && previous != &ClrTabProc)
        gSavedTabProc = previous;
}

// Repaints the owner-drawn strip after the tab value changes.
void GTintaraTabsWrapper::Update(int changed) {
    GControlGroup::Update(changed);
    if (feature_->WasChanged() && ControlWindow(0))
        InvalidateRect(ControlWindow(0), nullptr, FALSE);
}

void GTintaraTabsWrapper::UpdateControls(int changed) {
    if (!changed && !feature_->WasChanged())
        return;
    const SHORT value = feature_->CurrentValue();
    // Values outside the strip are ignored: with three tabs, a stored 3 or -1 leaves the current
    // tab as it is.
    if (value >= 0 && value < tabs_.Count())
        tabs_.SetCurrent(value);
}

void GTintaraTabsWrapper::OnCommand() {
    // Writes only when the strip's tab differs from the stored value.
    if (feature_->CurrentValue() != tabs_.Current())
        feature_->SetValue(SHORT(tabs_.Current()));
}

LRESULT GTintaraTabsWrapper::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
        // Tracks focus for the drawing below; these messages arrive through ClrTabProc rather than
        // the dialog.
        focused_ = message == WM_SETFOCUS ? 1 : 0;
        if (ControlWindow(0))
            InvalidateRect(ControlWindow(0), nullptr, FALSE);
        return 0;
    case WM_DRAWITEM: {
        const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
        if (!item || item->CtlID != ControlIdAt(0))
            return 0;
        // Adds the focus flag to a copy, leaving the system's structure untouched.
        DRAWITEMSTRUCT copy = *item;
        if (focused_)
            copy.itemState |= ODS_FOCUS;
        tabs_.Draw(copy, 1);
        // After each paint, a strip tab that differs from the stored value is written back.
        if (feature_->CurrentValue() != tabs_.Current())
            OnCommand();
        return 1;
    }
    case WM_COMMAND:
        // Handles only the control's own command with notification code 0, which is the code
        // ClrTabProc sends; other commands return 0.
        if (LOWORD(wParam) == ControlIdAt(0) && HIWORD(wParam) == 0) {
            // A move by the arrow keys has chosen its tab already; only a click asks where
            // the mouse is.
            if (!keyMove_)
                tabs_.HitTest();
            if (feature_->CurrentValue() != tabs_.Current())
                OnCommand();
            return 1;
        }
        return 0;
    default:
        return 0;
    }
}

LRESULT CALLBACK GTintaraTabsWrapper::ClrTabProc(HWND window, UINT message, WPARAM wParam,
                                                 LPARAM lParam) {
    // The saved procedure runs first, so the control does its own work before the group reacts,
    // and its result is what the caller receives.
    LRESULT result = gSavedTabProc ? CallWindowProcW(gSavedTabProc, window, message, wParam, lParam)
                                   : DefWindowProcW(window, message, wParam, lParam);
    // A window the map does not know (its wrapper is gone) gets the saved procedure's answer
    // and nothing more.
    GTintaraTabsWrapper* group = FindTabWindow(window);
    if (!group)
        return result;
    // The dialog goes while its wrapper stays with the page: the handle leaves the map with
    // its window, so that a later window of the same handle is never taken for it.
    if (message == WM_DESTROY) {
        if (gSavedTabProc)
            SetWindowLongPtrW(window, GWLP_WNDPROC, LONG_PTR(gSavedTabProc));
        ForgetTabWindow(window);
        group->control_ = nullptr;
        return result;
    }
    // The focus reaches the control, not the dialog: the group hears of it here, so that the
    // strip draws its focus mark.
    if (message == WM_SETFOCUS || message == WM_KILLFOCUS)
        group->OnMessage(message, wParam, lParam);
    if (message == WM_GETDLGCODE) {
        // Asks the dialog manager to pass arrow keys to the control instead of using them to move
        // the focus.
        result |= DLGC_WANTARROWS;
    } else if (message == WM_KEYDOWN && (wParam == VK_LEFT || wParam == VK_RIGHT)) {
        // Left and right move one tab. If Previous or Next leaves the tab where it was, nothing is
        // sent.
        const int before = group->tabs_.Current();
        if (wParam == VK_LEFT)
            group->tabs_.Previous();
        else
            group->tabs_.Next();
        // The dialog brackets and settles the change as it does a click.
        if (group->tabs_.Current() != before) {
            // keyMove_ is set only for the length of the SendMessage, so OnMessage skips HitTest
            // and keeps the tab the key chose rather than the one under the mouse.
            group->keyMove_ = true;
            SendMessageW(GetParent(window), WM_COMMAND, MAKEWPARAM(group->ControlIdAt(0), 0),
                         LPARAM(window));
            group->keyMove_ = false;
        }
    }
    return result;
}

// --- Grayscale and colour management ------------------------------------------------------------

void GGrayscaleCheckWrapper::UpdateControls(int changed) {
    if (!changed && !feature_->WasChanged())
        return;
    // Shows checked exactly when the value is 1; any other value shows unchecked.
    CheckDlgButton(DialogWindow(), int(ControlIdAt(0)),
                   feature_->CurrentValue() == 1 ? BST_CHECKED : BST_UNCHECKED);
}

void GGrayscaleCheckWrapper::OnCommand() {
    // Writes 1 when checked and 0 otherwise.
    feature_->SetValue(IsDlgButtonChecked(DialogWindow(), int(ControlIdAt(0))) ? 1 : 0);
}

void GIcmModeComboWrapper::OnAttach() {
    combo_.Attach(DialogWindow(), WORD(ControlIdAt(0)));
    combo_.Clear();
    // Item data counts 0, 1, 2 along with the entries, so an entry's index, data and value all
    // agree.
    LPARAM data = 0;
    for (UINT id : kTexts) {
        KvWString text;
        UIHelpers::LoadResourceString(id, text);
        combo_.AddStringWithData(text, data++);
    }
}

void GIcmModeComboWrapper::UpdateControls(int changed) {
    if (!changed && !feature_->Changed())
        return;
    // Selects the entry whose index is the stored value.
    combo_.Select(int(feature_->Value()));
}

void GIcmModeComboWrapper::OnCommand() {
    const LRESULT index = combo_.CurrentIndex();
    // CB_ERR means no entry is selected, and then nothing is written.
    if (index != CB_ERR)
        feature_->SetValue(SHORT(index));
}

LRESULT GIcmModeComboWrapper::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_COMMAND && LOWORD(wParam) == ControlIdAt(0)) {
        // Other notifications from the combo are swallowed with 0; only a selection change writes
        // the value.
        if (HIWORD(wParam) != CBN_SELCHANGE)
            return 0;
        OnCommand();
        return 1;
    }
    return GControlGroup::OnMessage(message, wParam, lParam);
}

// --- The page -----------------------------------------------------------------------------------

bool colorpage::HasColourSetup(GUISession& session) {
    SHORT value = 0;
    // Returns false when the capability is absent or holds 0.
    return session.MakeCapabilityAccessor().GetValue(keys::kColourSetupFeature, value) &&
           value != 0;
}

namespace {

// A Tintara byte of one object kind: its combo shows only while that kind's tab is current.
class GTabbedTintaraItem : public GTintaraValueItem {
public:
    GTabbedTintaraItem(GUISession* session, uint32_t listKey, int32_t kind, int32_t row)
        : GTintaraValueItem(session, listKey, keys::kJobSection, keys::kTintara, kind, row),
          kind_(kind) {}
    SHORT State() override {
        SHORT tab = 0;
        Session()->MakeInterlockAccessor().GetValue(keys::kTintaraTab, tab);
        // Returns state 0 while this kind's tab is current and 2 for the other kinds, so only one
        // kind's combos show at a time.
        return tab == kind_ ? 0 : 2;
    }

private:
    int32_t kind_;
};

// Entries 0 and 1 are the radios and entry 2 is the picture, the order in which the mode wrapper's
// ControlIdAt calls use them.
constexpr GControlEntry kModeTable[] = {{14002, 1205}, {14003, 1206}, {14001, 0}, {0, 0}};
constexpr GControlEntry kTabsTable[] = {{13550, 0}, {0, 0}};
// Per object kind (text, graphics, photos): the colour-map combo and its capability list,
// then the halftone combo and its list.
struct TintaraCombos {
    GControlEntry colourMap[2];
    uint32_t colourMapList;
    GControlEntry halftone[2];
    uint32_t halftoneList;
};
// Rows follow the tab order, so each row's index is the kind passed to its items.
constexpr TintaraCombos kTintaraCombos[] = {
    {{{13506, 1209}, {0, 0}}, 534, {{13508, 1208}, {0, 0}}, 530},
    {{{13511, 1209}, {0, 0}}, 535, {{13513, 1208}, {0, 0}}, 531},
    {{{13516, 1209}, {0, 0}}, 536, {{13518, 1208}, {0, 0}}, 532},
};
constexpr GControlEntry kModeTextTable[] = {{13523, 0}, {0, 0}};
constexpr GControlEntry kManualButtonTable[] = {{14004, 1207}, {0, 0}};
constexpr GControlEntry kGrayscaleTable[] = {{14116, 1211}, {0, 0}};
constexpr GControlEntry kIcmModeTable[] = {{13529, 0}, {0, 0}};
constexpr GControlEntry kCalibrationTable[] = {{13526, 1213}, {0, 0}};
constexpr GControlEntry kEmulationTable[] = {{13525, 1214}, {0, 0}};
// Lists the controls that are hidden when the configuration offers no colour setup.
constexpr GControlEntry kColourSetupTable[] = {{13526, DWORD(-1)}, {13528, DWORD(-1)},
                                               {13530, DWORD(-1)}, {13525, DWORD(-1)},
                                               {13527, DWORD(-1)}, {0, 0}};

} // namespace

void BuildColorPage(GPageBuild& build) {
    GUISession* session = &build.session;
    GPropertyPage& page = build.page;
    page.AddGroup(std::make_unique<GTintaraModeWrapper>(
        std::make_unique<GColorTreatmentItem>(session), kModeTable));

    // The dialog is filled first and then handed to the button wrapper, which takes ownership of
    // it.
    auto dialog = std::make_unique<GModalDialog>(colorpage::kManualDialog, session, nullptr,
                                                 colorpage::kManualDialogHelp);
    dialog->AddGroup(std::make_unique<GTintaraTabsWrapper>(
        std::make_unique<GTintaraTabItem>(session), kTabsTable));
    // kind runs 0, 1, 2 with the rows, matching the tab values. The colour-map item gets row 0 and
    // the halftone item gets row 1.
    int32_t kind = 0;
    for (const TintaraCombos& combos : kTintaraCombos) {
        dialog->AddGroup(std::make_unique<GValueComboWrapper>(
            std::make_unique<GTabbedTintaraItem>(session, combos.colourMapList, kind, 0),
            combos.colourMap));
        dialog->AddGroup(std::make_unique<GValueComboWrapper>(
            std::make_unique<GTabbedTintaraItem>(session, combos.halftoneList, kind, 1),
            combos.halftone));
        ++kind;
    }
    // The mode radios, the note and the dialog button each get their own GColorTreatmentItem; they
    // agree through the session's settings.
    page.AddGroup(std::make_unique<GTintaraModeTextWrapper>(
        std::make_unique<GColorTreatmentItem>(session), kModeTextTable));
    page.AddGroup(std::make_unique<GDialogButtonWrapper>(
        std::make_unique<GColorTreatmentItem>(session), kManualButtonTable, std::move(dialog)));
    page.AddGroup(std::make_unique<GGrayscaleCheckWrapper>(
        std::make_unique<GKey296Feature>(session), kGrayscaleTable));
    page.AddGroup(std::make_unique<GIcmModeComboWrapper>(
        std::make_unique<GPairedOptionFeature>(session), kIcmModeTable));
    // Without the capability, the calibration and emulation groups are not built and their
    // controls are hidden instead.
    if (colorpage::HasColourSetup(*session)) {
        page.AddGroup(std::make_unique<GCheckValueWrapper>(
            std::make_unique<GFeatureItem>(session, keys::kAutomaticCalibration), kCalibrationTable,
            1, 0));
        page.AddGroup(std::make_unique<GValueComboWrapper>(
            std::make_unique<GSettingValueItem>(session, keys::kColourEmulation, keys::kJobSection,
                                                keys::kColourEmulation),
            kEmulationTable));
    } else {
        page.AddGroup(std::make_unique<GHiddenGroup>(std::make_unique<GUIElement>(session),
                                                     kColourSetupTable));
    }
}
