/*
 * Handles the duplex check boxes, the vertical position of the document options box, the watermark
 * edit button and an owner-drawn picture. The duplex feature converts between the value the boxes
 * show and the stored one according to the page orientation. Its wrapper maps two check boxes onto
 * values 0-2. The layout group moves control 0's top edge to one of three heights chosen from
 * duplex, finishing, layout and lock values. The watermark button runs its dialog between steps
 * that remember the selected watermark and select it again afterwards.
 */
#include "ui/pages/GDocumentOptions.h"

#include "model/ModelKeys.h"
#include "platform/ui/Controls.h"
#include "ui/framework/GSettingsAccessor.h"
#include "ui/framework/GUISession.h"
#include "ui/framework/UIHelpers.h"
#include "ui/pages/GBookletWrapper.h"
#include "ui/pages/GModalDialog.h"

namespace {

SHORT InterlockValue(GUISession* session, uint32_t key) {
    SHORT value = 0;
    // With no session the result is 0.
    if (session)
        session->MakeInterlockAccessor().GetValue(key, value);
    return value;
}

} // namespace

GDuplexFeature::GDuplexFeature(GUISession* session)
    : GFeatureItem(session, keys::kDuplex), companion_(std::make_unique<GBookletFeature>(session)) {
}

GDuplexFeature::~GDuplexFeature() = default;

bool GDuplexFeature::Straight() {
    const SHORT angle = GetSettingValue(keys::kOrientation);
    // Only 0 and 180 count; 90, 270 or any other value do not.
    return angle == 0 || angle == 180;
}

SHORT GDuplexFeature::CurrentValue() {
    const SHORT stored = GFeatureItem::CurrentValue();
    // In straight orientation stored 1 and 2 swap, so stored 1 at angle 0 reads as 2. Otherwise,
    // and for 0 or other values, the stored value passes through.
    if (stored == 1)
        return Straight() ? 2 : 1;
    if (stored == 2)
        return Straight() ? 1 : 2;
    return stored;
}

int GDuplexFeature::SetValue(SHORT value) {
    if (value == 0) {
        // The booklet is cleared before duplex is written.
        companion_->SetValue(0);
        return GFeatureItem::SetValue(0);
    }
    if (value == 1)
        return GFeatureItem::SetValue(Straight() ? 2 : 1);
    if (value == 2)
        return GFeatureItem::SetValue(Straight() ? 1 : 2);
    return 0;
}

int GDuplexFeature::WasChanged() {
    if (!Session())
        return 0;
    GSettingsAccessor view = Session()->MakeAccessor();
    // An orientation change counts because it changes the value read back.
    return view.HasChangeRecord(keys::kDuplex) || view.HasChangeRecord(keys::kOrientation) ? 1 : 0;
}

SHORT GDuplexFeature::State() { return InterlockValue(Session(), keys::kDuplexLock); }

int GDuplexFeature::Exists() {
    if (!Session())
        return 0;
    GSettingsAccessor view = Session()->MakeAccessor();
    return view.Exists(keys::kDuplex) || view.HasChangeRecord(keys::kBooklet) ? 1 : 0;
}

void GDuplexWrapper::UpdateControls(int changed) {
    if (!changed && !feature_->WasChanged())
        return;
    const SHORT value = feature_->CurrentValue();
    // Box 0 is checked for any nonzero value, box 1 only for 2.
    CheckDlgButton(DialogWindow(), int(ControlIdAt(0)), value != 0 ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(DialogWindow(), int(ControlIdAt(1)), value == 2 ? BST_CHECKED : BST_UNCHECKED);
}

void GDuplexWrapper::OnCommand() {
    HWND dialog = DialogWindow();
    SHORT value = 0;
    // Box 1 is read only when box 0 is checked, so duplex off stores 0 whatever box 1 shows.
    if (IsDlgButtonChecked(dialog, int(ControlIdAt(0))))
        value = IsDlgButtonChecked(dialog, int(ControlIdAt(1))) ? 2 : 1;
    feature_->SetValue(value);
}

void GDuplexWrapper::UpdateState() {
    const SHORT state = feature_->State();
    SetState(state);
    // The turn of the pages means nothing while the sheet is printed on one side.
    if (state == 0)
        EnableControl(1, feature_->CurrentValue() != 0 ? 1 : 0);
}

LONG GDocumentOptionsLayout::TopInDialogUnits() {
    GUIElement* element = element_.get();
    GUISession* session = element->Session();
    if (!session)
        return kLow;
    GSettingsAccessor settings = session->MakeAccessor();
    const SHORT a = element->GetSettingValue(keys::kDuplexAvailable);
    const SHORT b = element->GetSettingValue(keys::kFinishingLayout);
    const SHORT c = settings.Exists(keys::kOptionsLayoutC)
                        ? element->GetSettingValue(keys::kOptionsLayoutC)
                        : 0;
    const SHORT d = settings.Exists(keys::kOptionsLayoutD)
                        ? element->GetSettingValue(keys::kOptionsLayoutD)
                        : 0;
    const SHORT e = InterlockValue(session, keys::kBookletLock);
    const SHORT f = InterlockValue(session, keys::kFeature32Lock);
    const bool g = session->MakeCapabilityAccessor().Exists(keys::kBackSide) != 0;
    // With all four layout values 0, the high position needs the back-side capability and neither
    // lock at 2. A duplex value of 1 always gives high. Any other case gives high with the back
    // side and middle without it.
    if (a == 0 && b == 0 && c == 0 && d == 0)
        return g && e != 2 && f != 2 ? kHigh : kLow;
    if (a == 1)
        return kHigh;
    return g ? kHigh : kMiddle;
}

void GDocumentOptionsLayout::UpdateControls(int) {
    HWND box = ControlWindow(0);
    if (!box)
        return;
    RECT units{0, TopInDialogUnits(), 0, 0};
    // Only the top is converted from dialog units to pixels.
    MapDialogRect(DialogWindow(), &units);
    WINDOWPLACEMENT placement{};
    placement.length = sizeof placement;
    if (!GetWindowPlacement(box, &placement))
        return;
    if (placement.rcNormalPosition.top != units.top) {
        // Only the top is replaced and the bottom stays, so the box's height changes by the
        // difference. The box is shown every time.
        placement.rcNormalPosition.top = units.top;
        SetWindowPlacement(box, &placement);
    }
    ShowWindow(box, SW_SHOW);
}

GWatermarkEditButton::GWatermarkEditButton(std::unique_ptr<GUIElement> element,
                                           const GControlEntry* table,
                                           std::unique_ptr<GModalDialog> dialog,
                                           std::unique_ptr<GWatermarkEditSteps> steps)
    : GControlGroup(element.get(), table), element_(std::move(element)), dialog_(std::move(dialog)),
      steps_(std::move(steps)) {}

GWatermarkEditButton::~GWatermarkEditButton() = default;

LRESULT GWatermarkEditButton::OnMessage(UINT message, WPARAM wParam, LPARAM) {
    if (message != WM_COMMAND || LOWORD(wParam) != ControlIdAt(0) || HIWORD(wParam) != BN_CLICKED)
        return 0;
    KvWString remembered;
    if (steps_) {
        steps_->LoadCurrentWatermark();
        // The name is taken after loading the current watermark and before the dialog can change
        // it.
        remembered = steps_->SelectedName();
    }
    // The dialog's edits reach the settings as they are made: Cancel must put back the
    // watermarks the user deleted, replaced or made there.
    const INT_PTR result = dialog_->RunDialog(DialogWindow(), 1);
    if (steps_) {
        const WORD mode = steps_->Mode();
        if (result == 1 && (mode == 1 || mode == 2 || mode == 4))
            steps_->AddCurrentToList();
        // The remembered watermark is selected again only if it still exists. The mode still
        // becomes 3 whenever a name was remembered, and the click returns 1 whatever the dialog
        // result.
        if (steps_->HasWatermark(remembered))
            steps_->SelectByName(remembered);
        steps_->SetMode(remembered.length() != 0 ? 3 : 0);
    }
    return 1;
}

void GWatermarkEditButton::UpdateState() {
    SetState(0);
    // element_ is dereferenced here, so this group needs a non-null element. A nonzero lock
    // disables the button after state 0 is set.
    if (InterlockValue(element_->Session(), keys::kWatermarkLock) != 0)
        EnableControl(0, 0);
}

LRESULT GBitmapWrapper::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
    // Draws only when control 0 needs a full redraw, and returns 1 only then.
    if (message != WM_DRAWITEM || !item || LOWORD(wParam) != ControlIdAt(0) ||
        !(item->itemAction & ODA_DRAWENTIRE))
        return 0;
    UIHelpers::DrawBitmapInWindow(item->hwndItem, kPicture, kMask, 0, 2, item->hDC);
    return 1;
}
