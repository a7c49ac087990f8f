/*
 * Drives the paper-size combo and the dimension text beside it. GPaperSizeDisplayFeature reads and
 * writes the paper size, tests a size against the custom-size limits, and, when an out-of-range
 * size is chosen, sets a substitute paper after the user accepts resetting pages per sheet, scale,
 * booklet and the TrueType option. GPaperSizeWrapper fills the combo through the enumeration
 * callback and keeps its selection in step with the stored value. While the feature's state is 0,
 * it also turns mouse moves and clicks into a hand cursor and a unit toggle.
 */
#include "ui/pages/GPaperSizeWrapper.h"

#include "model/GMedia.h"
#include "model/ModelKeys.h"
#include "platform/ui/Controls.h"
#include "ui/framework/GPaperSizeCheck.h"
#include "ui/framework/GSettingsAccessor.h"
#include "ui/framework/GUISession.h"
#include "ui/framework/UIHelpers.h"
#include "ui/pages/GCustomPaperSizeFeature.h"
#include "ui/pages/GCustomSizeWrappers.h"
#include "winnt40/services/GProfileSectionAccessor.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace {

constexpr WORD kDefaultResolution = 600;

// "%1.2lf" without its trailing zeros, then without a trailing point.
std::string Inches(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%1.2f", value);
    std::string out(text);
    // Example: "8.50" becomes "8.5", "11.00" becomes "11", and "0.00" becomes "0". The size check
    // keeps at least one character.
    while (out.size() > 1 && out.back() == '0')
        out.pop_back();
    if (out.size() > 1 && out.back() == '.')
        out.pop_back();
    return out;
}

std::string Millimetres(double inches) {
    char text[64];
    // Rounded to whole millimetres by printf: 8.5 inches is 215.9 mm, shown as 216.
    std::snprintf(text, sizeof text, "%1.0f", inches * 25.4);
    return text;
}

} // namespace

// --- The feature --------------------------------------------------------------------------------

SHORT GPaperSizeDisplayFeature::Read(uint32_t key, SHORT byDefault) {
    SHORT value = byDefault;
    if (!Session() || !Session()->MakeAccessor().GetValue(key, value))
        return byDefault;
    return value;
}

SHORT GPaperSizeDisplayFeature::State() {
    SHORT tab = 0;
    // The state is 2 only when the interlock's edited section reads 1 or 2. Any other section, a
    // missing value or no session gives 0, and 0 is the state in which the dimension text reacts
    // to the mouse.
    if (Session() && Session()->MakeInterlockAccessor().GetValue(keys::kEditedSection, tab) &&
        (tab == 1 || tab == 2))
        return 2;
    return 0;
}

int GPaperSizeDisplayFeature::WasChanged() {
    if (GFeatureItem::WasChanged())
        return 1;
    if (!Session())
        return 0;
    GSettingsAccessor settings = Session()->MakeAccessor();
    // A change to the orientation, the measurement unit or the first-page paper also reports 1, so
    // UpdateControls redraws the selection and the dimension text.
    return settings.HasChangeRecord(keys::kOrientation) ||
                   settings.HasChangeRecord(keys::kMeasurementUnit) ||
                   settings.HasChangeRecord(keys::kFirstPageOwnPaper)
               ? 1
               : 0;
}

bool GPaperSizeDisplayFeature::InInches() {
    const SHORT unit = Read(keys::kMeasurementUnit, 0);
    // Unit 0 follows the system's intl iMeasure value, where 1 means inches. Otherwise a unit of 1
    // means inches and any other value means millimetres.
    if (unit == 0)
        return GProfileSectionAccessor("intl").GetNumber("iMeasure", 0) == 1;
    return unit == 1;
}

void GPaperSizeDisplayFeature::ToggleUnits() {
    // Writes an explicit unit, the opposite of the one in use. A setting of 0 therefore becomes 1
    // or 2 on the first click and no longer follows the system.
    if (Session())
        Session()->MakeAccessor().SetValue(keys::kMeasurementUnit, InInches() ? 2 : 1);
}

bool GPaperSizeDisplayFeature::IsOutOfRange(WORD paper) {
    if (!Session())
        return false;
    GCustomPaperSizeFeature limits(Session());
    // The size is read in hundredths of an inch. A paper whose size cannot be loaded counts as in
    // range.
    GCustomMediaSize size(0, KvCString(), GCustomMediaSize::kHundredthsOfAnInch, 0, 0, 0);
    if (!limits.LoadSizeOf(size, paper))
        return false;
    const GULongPair held = size.GetSize();
    GCustomMediaSize low(0, KvCString(), GCustomMediaSize::kHundredthsOfAnInch, 0, 0, 0);
    GCustomMediaSize high(low);
    limits.LoadSizeOf(low, limits.LimitIdMin());
    limits.LoadSizeOf(high, limits.LimitIdMax());
    // Each axis is tested on its own, not by area: a paper is out of range when either axis is
    // below the minimum limit's or above the maximum's.
    return held.x < low.GetSize().x || held.y < low.GetSize().y || held.x > high.GetSize().x ||
           held.y > high.GetSize().y;
}

WORD GPaperSizeDisplayFeature::SubstituteFor(WORD paper) {
    if (!Session())
        return 1;
    WORD resolved = paper;
    UIHelpers::ResolveNamedFormId(resolved, *Session());
    switch (resolved) {
    case 21:
        return 1;
    case 22:
    case 39:
        return 23;
    // Paper 44 takes the user id mapped from built-in form 43, or 43 itself when the mapping gives
    // 0. Matching is done on the id after named forms are resolved.
    case 44: {
        WORD user = 43;
        UIHelpers::MapBuiltInFormToUserId(user, *Session());
        return user ? user : 43;
    }
    default:
        return Session()->QueryDriverWord();
    }
}

int GPaperSizeDisplayFeature::SetValue(SHORT value) {
    GUISession* session = Session();
    if (!session)
        return 0;
    const WORD paper = WORD(value);
    const WORD current = WORD(CurrentValue());
    if (paper == current)
        return 1;
    GSettingsAccessor settings = session->MakeAccessor();
    const bool currentPrintable = !IsOutOfRange(current);
    // The first call made from a printable paper puts the new paper into savedSubstitute_, so the
    // field is nonzero from then on.
    if (savedSubstitute_ == 0 && currentPrintable)
        savedSubstitute_ = paper;
    if (!IsOutOfRange(paper)) {
        // Going from an unprintable paper back to a printable one restores the target paper and
        // the print-on-other-paper flag saved when the unprintable paper was chosen.
        if (!currentPrintable) {
            settings.SetValue(keys::kTargetPaper, SHORT(savedSubstitute_));
            settings.SetValue(keys::kPrintOnOtherPaper, savedOn_);
        }
    } else {
        const SHORT pages = Read(keys::kPagesPerSheet, 1);
        const SHORT scale = Read(keys::kScale, 100);
        const SHORT booklet = Read(keys::kBooklet, 0);
        const SHORT option = Read(keys::kTrueTypeAsBitmaps, 0);
        // These are saved only when leaving a printable paper. Moving between two unprintable
        // sizes therefore keeps the values from before the first of them.
        if (currentPrintable) {
            savedSubstitute_ = WORD(Read(keys::kTargetPaper, 0));
            savedOn_ = Read(keys::kPrintOnOtherPaper, 0);
        }
        // The user is asked only when one of the four settings differs from its plain value. When
        // all four are plain, the substitute is set without a prompt.
        if (pages != 1 || scale != 100 || booklet != 0 || option != 0) {
            KvWString text, caption;
            UIHelpers::LoadResourceString(kAskSubstitute, text);
            UIHelpers::LoadResourceString(kInformationCaption, caption);
            // Cancel returns 0 before any setting is written, so the paper and the other settings
            // stay as they were. OnCommand then puts the combo back.
            if (GControlGroup::ShowMessage(session->ChangeWindow(), text.data(), caption.data(),
                                           MB_OKCANCEL | MB_ICONEXCLAMATION) != IDOK)
                return 0;
            if (pages != 1)
                settings.SetValue(keys::kPagesPerSheet, 1);
            if (scale != 100)
                settings.SetValue(keys::kScale, 100);
            if (option != 0)
                settings.SetValue(keys::kTrueTypeAsBitmaps, 0);
            if (booklet != 0)
                settings.SetValue(keys::kBooklet, 0);
        }
        // Example: choosing paper 22 when it is out of range sets print-on-other-paper to 1 and
        // the target paper to 23.
        settings.SetValue(keys::kPrintOnOtherPaper, 1);
        settings.SetValue(keys::kTargetPaper, SHORT(SubstituteFor(paper)));
    }
    const int written = GFeatureItem::SetValue(value);
    // Booklet is cleared after every change that gets this far, whether or not a substitute was
    // needed.
    settings.SetValue(keys::kBooklet, 0);
    return written;
}

DWORD GPaperSizeDisplayFeature::EnumerateSizes(Callback callback, void* context) {
    // The last argument is 1 when the paper override setting is 0, and 0 otherwise. With no
    // session nothing is enumerated and 0 is returned.
    return Session() ? Session()->EnumMediaNames(callback, context,
                                                 Read(keys::kPaperOverride, 0) == 0 ? 1 : 0)
                     : 0;
}

void GPaperSizeDisplayFeature::FormatDimensions(KvWString& text) {
    text = KvWString();
    GUISession* session = Session();
    if (!session)
        return;
    WORD x = kDefaultResolution, y = kDefaultResolution;
    GSettingsAccessor resolution = session->MakeAccessor();
    // The resolution comes from the settings' resolution sub-composite. An axis that is missing or
    // not above 0 stays at 600.
    if (resolution.Descend(keys::kResolution)) {
        SHORT value = 0;
        if (resolution.GetValue(keys::kResolutionX, value) && value > 0)
            x = WORD(value);
        if (resolution.GetValue(keys::kResolutionY, value) && value > 0)
            y = WORD(value);
    }
    WORD paper = WORD(Read(keys::kPaperSize, 1));
    // When printing on other paper, the text shows the target paper's size. If no target is
    // stored, it uses the chosen paper.
    if (Read(keys::kPrintOnOtherPaper, 0) == 1)
        paper = WORD(Read(keys::kTargetPaper, SHORT(paper)));
    const SHORT rotation = Read(keys::kOrientation, 0);
    const bool turned = rotation == 90 || rotation == 270;
    // The media is looked up at orientation 0. The rotation only decides which side is written
    // first.
    GMedia* media = session->MakeCapabilityAccessor().FindMediaXY(paper, 0, x, y);
    if (!media)
        return;
    // A media without a resolution is read at the usual one, never divided by 0.
    const double xDpi = media->GetXResolution() ? media->GetXResolution() : kDefaultResolution;
    const double yDpi = media->GetYResolution() ? media->GetYResolution() : kDefaultResolution;
    const double width = media->GetPaperSize().x / xDpi, height = media->GetPaperSize().y / yDpi;
    const double shortSide = std::min(width, height), longSide = std::max(width, height);
    // Example: 5100 by 6600 dots at 600 dpi is 8.5 by 11 inches. Upright it reads 8.5 then 11;
    // turned by 90 or 270 it reads 11 then 8.5.
    const double first = turned ? longSide : shortSide, second = turned ? shortSide : longSide;
    const bool inches = InInches();
    const std::string a = inches ? Inches(first) : Millimetres(first);
    const std::string b = inches ? Inches(second) : Millimetres(second);
    KvWString times, unit;
    UIHelpers::LoadResourceString(kTimes, times);
    UIHelpers::LoadResourceString(inches ? kInchUnit : kMillimetreUnit, unit);
    std::u16string separator = CustomSizeDecimalSeparator();
    // Only the first character of the custom-size decimal separator is kept, and an empty
    // separator drops the point.
    separator.resize(std::min<size_t>(separator.size(), 1));
    std::u16string out;
    const auto append = [&](const std::string& number) {
        for (char c : number) {
            if (c == '.')
                out += separator;
            else
                out += char16_t(c);
        }
    };
    append(a);
    out.append(times.data(), times.length());
    append(b);
    out.append(unit.data(), unit.length());
    text = KvWString(out.c_str());
}

// --- The wrapper --------------------------------------------------------------------------------

GPaperSizeWrapper::GPaperSizeWrapper(std::unique_ptr<GPaperSizeDisplayFeature> feature,
                                     const GControlEntry* table)
    : GControlGroup(feature.get(), table), feature_(std::move(feature)) {}

void GPaperSizeWrapper::OnAttach() {
    combo_.Attach(DialogWindow(), WORD(ControlIdAt(0)));
    // The index selected before the combo is cleared and refilled is selected again, when there
    // was one.
    const LRESULT selected = combo_.CurrentIndex();
    Fill();
    if (selected != CB_ERR)
        combo_.Select(int(selected));
    hand_ = LoadCursorW(UIHelpers::GetUIResourceHandle(), MAKEINTRESOURCEW(kHandCursor));
    // If the UI resources have no hand cursor, the system hand is used. The pointer starts as an
    // arrow.
    if (!hand_)
        hand_ = LoadCursorW(nullptr, IDC_HAND);
    SetCursor(LoadCursorW(nullptr, IDC_ARROW));
}

void GPaperSizeWrapper::Fill() {
    combo_.Clear();
    // Each offered name comes back through MediaNameCallback, with this wrapper as context, and is
    // added by AddIfOffered.
    feature_->EnumerateSizes(&GPaperSizeWrapper::MediaNameCallback, this);
}

BOOL GPaperSizeWrapper::AddIfOffered(WORD id, const KvWString& name) {
    WORD resolved = id;
    GUISession* session = feature_->Session();
    if (session)
        UIHelpers::ResolveNamedFormId(resolved, *session);
    // While trays hold assigned papers, a size no tray holds would be taken back at once
    // (the forms rule puts an assigned one in its place), as the capabilities leave it out.
    if (!session || (GPaperSizeCheck(session).IsSizeInTray(resolved) &&
                     UIHelpers::IsSizeAssigned(*session, id)))
        combo_.AddStringWithData(name, LPARAM(id));
    return TRUE;
}

BOOL GPaperSizeWrapper::MediaNameCallback(WORD id, const KvWString& name, void* context) {
    return context ? static_cast<GPaperSizeWrapper*>(context)->AddIfOffered(id, name) : FALSE;
}

void GPaperSizeWrapper::UpdateControls(int changed) {
    if (!changed && !feature_->WasChanged())
        return;
    UpdateState();
    const SHORT value = feature_->CurrentValue();
    combo_.SelectByData(WORD(value));
    if (combo_.SelectedData() != LRESULT(WORD(value))) {
        // A size stored since the list was filled (a custom size saved and chosen in its
        // dialog) is not in it yet: the list is filled again before the paper gives way to
        // the first size.
        Fill();
        combo_.SelectByData(WORD(value));
    }
    // If the paper is still missing after the refill, paper 1 is written through the base class,
    // which skips the substitute logic and its prompt.
    if (combo_.SelectedData() != LRESULT(WORD(value)))
        feature_->GFeatureItem::SetValue(1);
    KvWString text;
    feature_->FormatDimensions(text);
    UIHelpers::UpdateControlText(DialogWindow(), int(ControlIdAt(1)), text);
}

void GPaperSizeWrapper::OnCommand() {
    // A negative value, such as CB_ERR when nothing is selected, is taken as paper 1.
    const LRESULT chosen = combo_.SelectedData();
    // A choice the user then cancels leaves the combo on the paper size that stays.
    if (!feature_->SetValue(chosen < 0 ? 1 : SHORT(chosen)))
        combo_.SelectByData(WORD(feature_->CurrentValue()));
}

void GPaperSizeWrapper::ShowHand() {
    if (hand_)
        SetCursor(hand_);
}

LRESULT GPaperSizeWrapper::OnMessage(UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
    case WM_COMMAND:
        if (LOWORD(wParam) == ControlIdAt(0) && HIWORD(wParam) == CBN_SELCHANGE) {
            OnCommand();
            return 1;
        }
        return 0;
    case WM_MOUSEMOVE:
        // The hand appears, and a click toggles the units, only while the state is 0. In any other
        // state these messages return 0.
        if (feature_->State() == 0) {
            ShowHand();
            return 1;
        }
        return 0;
    case WM_LBUTTONDOWN:
        if (feature_->State() == 0) {
            feature_->ToggleUnits();
            ShowHand();
            return 1;
        }
        return 0;
    default:
        return 0;
    }
}
