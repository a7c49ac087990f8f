/*
 * Wires the custom size dialog's unit button and its width and height entries to
 * GCustomPaperSizeFeature. The unit button only flips the unit setting, and its caption names the
 * unit a click switches to. Each dimension group has an edit control (0), an up-down control (1)
 * and two controls shown by unit: 2 for inches and 3 for millimetres. Typed text is committed on
 * focus loss and before every step, clamped to Minimum and Maximum, and then shown again in the
 * current unit.
 */
#include "ui/pages/GCustomSizeWrappers.h"

#include "kv/KvWString.h"
#include "platform/ui/Controls.h"
#include "ui/framework/UIHelpers.h"
#include "ui/pages/GCustomSizeText.h"
#include "winnt40/services/GProfileSectionAccessor.h"

#include <algorithm>

// The separator is read from the "intl" profile section, with "." when it has none.
std::u16string CustomSizeDecimalSeparator() {
    GProfileSectionAccessor intl("intl");
    KvWString text;
    intl.GetText(text, u"sDecimal", u".");
    return std::u16string(text.data(), text.length());
}

// --- The unit button ----------------------------------------------------------------------------

GCustomUnitsWrapper::GCustomUnitsWrapper(std::unique_ptr<GCustomPaperSizeFeature> feature,
                                         const GControlEntry* table)
    : GControlGroup(feature.get(), table), feature_(std::move(feature)) {}

// In inches the caption loads kToMillimetres; in any other unit it loads kToInches.
void GCustomUnitsWrapper::UpdateControls(int) {
    // The caption names the unit a click switches to.
    KvWString caption;
    UIHelpers::LoadResourceString(
        feature_->Units() == CustomSizeText::kInches ? kToMillimetres : kToInches, caption);
    UIHelpers::UpdateControlText(DialogWindow(), int(ControlIdAt(0)), caption);
}

// Any unit other than millimetres switches to millimetres. Nothing is converted here; the entries
// show the stored values in the new unit the next time they are drawn.
void GCustomUnitsWrapper::OnCommand() {
    feature_->SetUnits(feature_->Units() != CustomSizeText::kMillimetres
                           ? CustomSizeText::kMillimetres
                           : CustomSizeText::kInches);
}

// Only a click or double-click on the button counts, and it answers 1 when handled.
LRESULT GCustomUnitsWrapper::OnMessage(UINT message, WPARAM wParam, LPARAM) {
    if (message != WM_COMMAND || LOWORD(wParam) != ControlIdAt(0) ||
        (HIWORD(wParam) != BN_CLICKED && HIWORD(wParam) != BN_DOUBLECLICKED))
        return 0;
    OnCommand();
    return 1;
}

// --- Width and height ---------------------------------------------------------------------------

GCustomDimensionWrapper::GCustomDimensionWrapper(std::unique_ptr<GCustomPaperSizeFeature> feature,
                                                 const GControlEntry* table)
    : GControlGroup(feature.get(), table), feature_(std::move(feature)) {}

void GCustomDimensionWrapper::OnAttach() {
    // Only the direction of a step is used.
    SendDlgItemMessageW(DialogWindow(), int(ControlIdAt(1)), UDM_SETRANGE, 0, MAKELPARAM(1, 0));
}

// The text is always rebuilt from the stored value, so whatever the user typed is replaced by its
// formatted form.
void GCustomDimensionWrapper::Show() {
    const LONG unit = feature_->Units();
    UIHelpers::UpdateControlText(
        DialogWindow(), int(ControlIdAt(0)),
        KvWString(CustomSizeText::Format(Value(), unit, CustomSizeDecimalSeparator()).c_str()));
    ShowControl(2, unit != CustomSizeText::kMillimetres ? 1 : 0);
    ShowControl(3, unit == CustomSizeText::kMillimetres ? 1 : 0);
}

// Skips redrawing unless the caller or the feature reports a change.
void GCustomDimensionWrapper::UpdateControls(int changed) {
    if (!changed && !feature_->WasChanged())
        return;
    Show();
}

// Clamping in long long lets a step below 0 arrive negative: -1000 becomes Minimum() instead of
// wrapping to a huge ULONG.
void GCustomDimensionWrapper::StoreClamped(long long value) {
    value = std::max<long long>(value, Minimum());
    value = std::min<long long>(value, Maximum());
    Store(ULONG(value));
}

// Reads at most kMaxText characters. Text that does not parse leaves the value unchanged, and Show
// then puts back the text of the value.
void GCustomDimensionWrapper::OnCommand() {
    WCHAR text[CustomSizeText::kMaxText + 1] = {};
    GetDlgItemTextW(DialogWindow(), int(ControlIdAt(0)), text, int(CustomSizeText::kMaxText + 1));
    const std::optional<ULONG> read =
        CustomSizeText::Read(text, feature_->Units(), CustomSizeDecimalSeparator());
    if (read)
        StoreClamped(*read);
    Show();
}

void GCustomDimensionWrapper::Step(int up) {
    // The typed text is committed first, so the step starts from it.
    OnCommand();
    const bool inches = feature_->Units() != CustomSizeText::kMillimetres;
    // A step is a tenth of an inch or one millimetre. In inches the result is cut down to a
    // multiple of 10: 855 plus 10 gives 865, which becomes 860, and 855 minus 10 gives 840.
    const long long step = inches ? 10 : 1000;
    long long value = (long long)Value() + (up ? step : -step);
    if (inches)
        value -= value % 10;
    StoreClamped(value);
    Show();
}

LRESULT GCustomDimensionWrapper::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    HWND dialog = DialogWindow();
    switch (message) {
    case WM_COMMAND:
        if (LOWORD(wParam) != ControlIdAt(0))
            return 0;
        // Focus selects the whole text, so typing replaces it.
        if (HIWORD(wParam) == EN_SETFOCUS) {
            SendDlgItemMessageW(dialog, int(ControlIdAt(0)), EM_SETSEL, 0, -1);
            return 0;
        }
        if (HIWORD(wParam) == EN_KILLFOCUS) {
            OnCommand();
            return 1;
        }
        return 0;
    case WM_NOTIFY: {
        const auto* header = reinterpret_cast<const NMHDR*>(lParam);
        if (!header || header->idFrom != ControlIdAt(1) || header->code != UDN_DELTAPOS)
            return 0;
        const auto* change = reinterpret_cast<const NMUPDOWN*>(lParam);
        // Only the sign of the delta matters: 1 or more steps up, anything else steps down.
        Step(change->iDelta >= 1 ? 1 : 0);
        return 1;
    }
    case WM_VSCROLL:
        // A scroll from the up-down control takes the selection away from the edit text.
        if (reinterpret_cast<HWND>(lParam) == ControlWindow(1))
            SendDlgItemMessageW(dialog, int(ControlIdAt(0)), EM_SETSEL, WPARAM(-1), 0);
        return 0;
    default:
        return 0;
    }
}
