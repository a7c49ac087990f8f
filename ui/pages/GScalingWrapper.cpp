/*
 * Reads and writes the effects page's paper and scale settings through the session's accessors,
 * and keeps two dialog control groups in step with them. GFitToLetterWrapper drives the
 * print-on-other-paper check box, the target paper combo and the fit check box. GScalingWrapper
 * drives the percent edit and the scroll bar. A feature reports lock states: 2 hides the
 * other-paper group and 0 enables it. While the document is printed on another paper, the scale
 * controls show the scale worked out from the two papers' media sizes, not the stored scale.
 */
#include "ui/pages/GScalingWrapper.h"

#include "model/GMedia.h"
#include "model/ModelKeys.h"
#include "platform/ui/Controls.h"
#include "ui/framework/GPaperSizeCheck.h"
#include "ui/framework/GSettingsAccessor.h"
#include "ui/framework/GUISession.h"
#include "ui/framework/UIHelpers.h"

#include <algorithm>

namespace {

// The display strings of the papers' names.
struct PaperName {
    WORD paper;
    WORD stringId;
};
// Searched from the front by PaperNameId, so the first entry for a paper wins; a paper missing
// here has no name string.
constexpr PaperName kPaperNames[] = {
    {1, 11600},  {6, 11601},  {17, 11602}, {27, 11603}, {23, 11604},
    {22, 11605}, {21, 11606}, {40, 11608}, {39, 11609}, {14, 11610},
    {13, 11611}, {15, 11612}, {8, 11613},  {16, 11614}, {41, 11615},
};

// A value typed beyond the thumb's last stop jumps to the maximum.
constexpr long kJumpAbove = 390;
constexpr UINT kScrollMask = 23;

// False without a session; otherwise true only when the settings hold a change record for the key.
bool Recorded(GUISession* session, uint32_t key) {
    return session && session->MakeAccessor().HasChangeRecord(key);
}

} // namespace

// --- Printing on another paper ------------------------------------------------------------------

SHORT GScalingFeature::Read(uint32_t key, SHORT byDefault) {
    // The default comes back both without a session and when the key has no value, so callers
    // cannot tell a stored default from a missing one.
    SHORT value = byDefault;
    if (!Session() || !Session()->MakeAccessor().GetValue(key, value))
        return byDefault;
    return value;
}

void GScalingFeature::Write(uint32_t key, SHORT value) {
    if (Session())
        Session()->MakeAccessor().SetValue(key, value);
}

// Reports 1 while the setting exists or the target or document paper has a change record, so
// UpdateControls still refreshes after either paper changes.
int GScalingFeature::Exists() {
    return Session() && (Session()->MakeAccessor().Exists(keys::kPrintOnOtherPaper) ||
                         Recorded(Session(), keys::kTargetPaper) ||
                         Recorded(Session(), keys::kPaperSize))
               ? 1
               : 0;
}

WORD GScalingFeature::PaperNameId() {
    const WORD paper = WORD(DocumentPaper());
    for (const PaperName& name : kPaperNames)
        if (name.paper == paper)
            return name.stringId;
    return 0;
}

// Stays 0 (unlocked) without a session or when the interlock holds no value for the key.
SHORT GScalingFeature::LockState() {
    SHORT state = 0;
    if (Session())
        Session()->MakeInterlockAccessor().GetValue(keys::kScalingLock, state);
    return state;
}

// --- The scale ----------------------------------------------------------------------------------

int GScalePercentFeature::Exists() {
    GUISession* session = Session();
    return session &&
                   (session->MakeAccessor().Exists(keys::kScale) ||
                    Recorded(session, keys::kTargetPaper) || Recorded(session, keys::kScaleToFit) ||
                    Recorded(session, keys::kPrintOnOtherPaper))
               ? 1
               : 0;
}

bool GScalePercentFeature::PrintOnOtherPaper() {
    return GetSettingValue(keys::kPrintOnOtherPaper) == 1;
}

// Example: a document paper of 2000 by 3000 and a target of 1000 by 1400 give 50 and 46 percent,
// and the smaller, 46, is returned so both sides fit. A missing or non-positive square resolution
// falls back to 600 for the look-ups.
SHORT GScalePercentFeature::EffectiveScale() {
    GUISession* session = Session();
    if (!session || GetSettingValue(keys::kScaleToFit) != 1)
        return 100;
    GSettingsAccessor settings = session->MakeAccessor();
    SHORT rotation = 0, document = 1, target = 1;
    settings.GetValue(keys::kOrientation, rotation);
    settings.GetValue(keys::kPaperSize, document);
    settings.GetValue(keys::kTargetPaper, target);
    SHORT resolution = session->SquareResolution();
    if (resolution <= 0 || resolution == GUISession::kNoSquareResolution)
        resolution = 600;
    GSettingsAccessor capabilities = session->MakeCapabilityAccessor();
    // Each paper's size is read before the next look-up, which may reuse the same entry.
    GMedia* from = capabilities.FindMedia(WORD(document), rotation, WORD(resolution));
    if (!from)
        return 100;
    const GShortPair documentSize = from->GetPaperSize();
    GMedia* to = capabilities.FindMedia(WORD(target), rotation, WORD(resolution));
    if (!to)
        return 100;
    const GShortPair targetSize = to->GetPaperSize();
    // A side of 0 would divide by 0: such a paper is taken as it is.
    if (documentSize.x <= 0 || documentSize.y <= 0)
        return 100;
    const long sx = long(targetSize.x) * 100 / documentSize.x;
    const long sy = long(targetSize.y) * 100 / documentSize.y;
    // Integer division truncates, and the clamp keeps the result inside the SHORT range.
    return SHORT(std::clamp(std::min(sx, sy), 0L, 32767L));
}

SHORT GScalePercentFeature::State() {
    SHORT state = 0;
    if (Session())
        Session()->MakeInterlockAccessor().GetValue(keys::kScalePercentLock, state);
    return state;
}

// --- The other-paper group ----------------------------------------------------------------------

GFitToLetterWrapper::GFitToLetterWrapper(std::unique_ptr<GScalingFeature> feature,
                                         const GControlEntry* table)
    : GControlGroup(feature.get(), table), feature_(std::move(feature)),
      custom_(feature_->Session()) {}

// The combo must be attached to control 1 before Fill, since Fill works on it.
void GFitToLetterWrapper::OnAttach() {
    combo_.Attach(DialogWindow(), WORD(ControlIdAt(1)));
    Fill();
}

// Each media name comes back through MediaNameCallback to AddIfOffered, which decides whether it
// joins the list.
void GFitToLetterWrapper::Fill() {
    combo_.Clear();
    if (feature_->Session())
        feature_->Session()->EnumMediaNames(&GFitToLetterWrapper::MediaNameCallback, this, 1);
}

// The tray test uses the resolved form id, but the combo stores the id as enumerated. TRUE is
// returned for every name, added or not.
BOOL GFitToLetterWrapper::AddIfOffered(WORD id, const KvWString& name) {
    GUISession* session = feature_->Session();
    WORD resolved = id;
    if (session)
        UIHelpers::ResolveNamedFormId(resolved, *session);
    // While trays hold assigned papers, a size no tray holds would be taken back at once
    // (the forms rule puts an assigned one in its place), as the capabilities leave it out.
    if (!session || (GPaperSizeCheck(session).IsSizeInTray(resolved) &&
                     UIHelpers::IsSizeAssigned(*session, id)))
        combo_.AddStringWithData(name, LPARAM(id));
    return TRUE;
}

// A null context adds nothing and returns FALSE.
BOOL GFitToLetterWrapper::MediaNameCallback(WORD id, const KvWString& name, void* context) {
    return context ? static_cast<GFitToLetterWrapper*>(context)->AddIfOffered(id, name) : FALSE;
}

// Returns early when nothing changed, the feature does not exist and the custom paper size is
// unchanged. The list is rebuilt only after a change.
void GFitToLetterWrapper::UpdateControls(int changed) {
    const bool customChanged = custom_.WasChanged() != 0;
    if (!changed && !feature_->Exists() && !customChanged)
        return;
    HWND dialog = DialogWindow();
    KvWString caption;
    if (UIHelpers::LoadResourceString(kCaption, caption) > 0)
        UIHelpers::UpdateControlText(dialog, int(ControlIdAt(0)), caption);
    const SHORT on = feature_->CurrentValue();
    CheckDlgButton(dialog, int(ControlIdAt(0)), on == 1 ? BST_CHECKED : BST_UNCHECKED);
    if (changed || customChanged)
        Fill();
    CheckDlgButton(dialog, int(ControlIdAt(2)), feature_->Fit() ? BST_CHECKED : BST_UNCHECKED);
    const SHORT document = feature_->DocumentPaper();
    const SHORT target = feature_->Target();
    // With the option off and the papers differing, the combo shows the document paper. Example:
    // off, document 1, target 6 shows 1.
    const SHORT shown = on == 0 && document != target ? document : target;
    combo_.SelectByData(WORD(shown));
    // When the paper is not in the list, the selection fails and the target is set back to the
    // document paper.
    if (combo_.SelectedData() != LRESULT(WORD(shown)))
        feature_->SetTarget(document);
}

// A negative item data (no selection) targets the document paper. Fit is written only while its
// box is enabled, so a disabled box leaves the stored fit alone.
void GFitToLetterWrapper::OnCommand() {
    HWND dialog = DialogWindow();
    const LRESULT chosen = combo_.SelectedData();
    feature_->SetTarget(chosen < 0 ? feature_->DocumentPaper() : SHORT(chosen));
    feature_->SetValue(IsDlgButtonChecked(dialog, int(ControlIdAt(0))) == BST_CHECKED ? 1 : 0);
    if (IsWindowEnabled(ControlWindow(2)))
        feature_->SetFit(IsDlgButtonChecked(dialog, int(ControlIdAt(2))) == BST_CHECKED);
}

// The check box is enabled only when unlocked and not blocked by an override on one of the listed
// papers. The combo and fit box follow the check box's stored value, whatever the lock.
void GFitToLetterWrapper::UpdateState() {
    const SHORT state = feature_->LockState();
    if (state == 2) {
        ShowAll(0);
        return;
    }
    ShowAll(1);
    const SHORT paper = feature_->DocumentPaper();
    const bool blocked =
        feature_->Override() != 0 && (paper == 21 || paper == 22 || paper == 39 || paper == 44);
    EnableControl(0, state == 0 && !blocked ? 1 : 0);
    const bool on = feature_->CurrentValue() == 1;
    EnableControl(1, on ? 1 : 0);
    EnableControl(2, on ? 1 : 0);
}

LRESULT GFitToLetterWrapper::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    // Other notifications from the combo return 0 without writing. A selection change is applied
    // at once.
    if (message == WM_COMMAND && LOWORD(wParam) == ControlIdAt(1)) {
        if (HIWORD(wParam) != CBN_SELCHANGE)
            return 0;
        OnCommand();
        return 1;
    }
    return GControlGroup::OnMessage(message, wParam, lParam);
}

// --- The scale ----------------------------------------------------------------------------------

GScalingWrapper::GScalingWrapper(std::unique_ptr<GScalePercentFeature> feature,
                                 const GControlEntry* table)
    : GControlGroup(feature.get(), table), feature_(std::move(feature)),
      max_(feature_->RangeMaximum()), min_(feature_->RangeMinimum()), step_(feature_->RangeStep()),
      pageStep_(WORD(10 * feature_->RangeStep())) {}

// Sets the bar's range to the feature's range, a page of ten steps, and the range default as the
// starting position.
void GScalingWrapper::OnAttach() {
    SCROLLINFO info{};
    info.cbSize = sizeof info;
    info.fMask = kScrollMask;
    info.nMin = min_;
    info.nMax = max_;
    info.nPage = pageStep_;
    info.nPos = feature_->RangeDefault();
    SetScrollInfo(ControlWindow(2), SB_CTL, &info, TRUE);
}

// The edit is rewritten only when its text does not parse or differs from the value, so an edit
// already showing it is left as typed. The bar redraws only while unlocked.
void GScalingWrapper::UpdateControls(int changed) {
    if (!changed && !feature_->Exists())
        return;
    HWND dialog = DialogWindow();
    SHORT value = feature_->CurrentValue();
    if (feature_->PrintOnOtherPaper())
        value = feature_->EffectiveScale();
    BOOL translated = FALSE;
    const UINT shown = GetDlgItemInt(dialog, int(ControlIdAt(0)), &translated, FALSE);
    if (!translated || shown != UINT(WORD(value)))
        SetDlgItemInt(dialog, int(ControlIdAt(0)), UINT(WORD(value)), FALSE);
    SCROLLINFO info{};
    info.cbSize = sizeof info;
    info.fMask = SIF_POS;
    info.nPos = value;
    SetScrollInfo(ControlWindow(2), SB_CTL, &info, feature_->State() == 0 ? TRUE : FALSE);
}

// Every write passes through here. With a range of 25 to 400, a typed 1000 is stored as 400.
void GScalingWrapper::Write(long value) {
    value = std::clamp(value, long(min_), long(max_));
    feature_->SetValue(SHORT(value));
}

// Does nothing while the edit is disabled or its text is not a number.
void GScalingWrapper::OnCommand() {
    HWND edit = ControlWindow(0);
    if (!IsWindowEnabled(edit))
        return;
    BOOL translated = FALSE;
    const UINT typed = GetDlgItemInt(DialogWindow(), int(ControlIdAt(0)), &translated, FALSE);
    if (!translated)
        return;
    // Clamped at full width: a number past 16 bits must not wrap into the range.
    Write(typed > 0x7FFFFFFFu ? 0x7FFFFFFFL : long(typed));
}

LRESULT GScalingWrapper::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    // Any notification is taken as a commit of the typed value.
    case WM_NOTIFY:
        OnCommand();
        return 1;
    case WM_HSCROLL: {
        // Scroll messages from any other bar return 0.
        if (reinterpret_cast<HWND>(lParam) != ControlWindow(2))
            return 0;
        // Selecting the whole edit lets the next keystroke replace the number instead of adding to
        // it.
        SendDlgItemMessageW(DialogWindow(), int(ControlIdAt(0)), EM_SETSEL, 0, -1);
        // Line and page moves start from the stored value, not from the edit's text.
        const long current = feature_->CurrentValue();
        long next = 0;
        switch (LOWORD(wParam)) {
        case SB_LINELEFT:
            next = current - step_;
            break;
        case SB_LINERIGHT:
            next = current + step_;
            break;
        case SB_PAGELEFT:
            next = current - pageStep_;
            break;
        case SB_PAGERIGHT:
            next = current + pageStep_;
            if (next > kJumpAbove)
                next = max_;
            break;
        case SB_THUMBPOSITION:
        case SB_THUMBTRACK:
            // The thumb position comes from the high word of wParam, read as a signed 16-bit
            // value.
            next = SHORT(HIWORD(wParam));
            if (next > kJumpAbove)
                next = max_;
            break;
        // Other codes, such as the end of a scroll, write nothing.
        default:
            return 0;
        }
        // Write clamps to the range, then UpdateControls(1) brings the edit and the bar to the
        // stored value.
        Write(next);
        UpdateControls(1);
        return 1;
    }
    default:
        // A typed scale is taken as the page is left: taken at every keystroke, the range
        // would rewrite the first digit before the second is typed.
        return 0;
    }
}
