/*
 * Edits the pages-per-sheet count, the border flag and the page order, all kept inside the
 * settings' page layout composite. The feature reads and writes by descending into that composite
 * and records each real change with the layout path. The wrapper rounds every typed or stepped
 * count to one of 1, 2, 4, 6, 9 and 16 and steps round that cycle with the spin. It refills the
 * order combo only when the number of orders changes: two orders for up to two pages and four
 * above that.
 */
#include "ui/pages/GPagesPerSheetWrapper.h"

#include "kv/KvWString.h"
#include "model/ModelKeys.h"
#include "platform/ui/Controls.h"
#include "ui/framework/GSettingsAccessor.h"
#include "ui/framework/GUISession.h"
#include "ui/framework/GValueStringMaps.h"
#include "ui/framework/UIHelpers.h"
#include "ui/pages/GNumberEditWrapper.h"

#include <algorithm>
#include <iterator>

namespace {

constexpr SHORT kCycle[] = {1, 2, 4, 6, 9, 16};
const GKeyPath kLayoutPath{keys::kPageLayout};

} // namespace

// --- The feature --------------------------------------------------------------------------------

SHORT GPagesPerSheetFeature::Read(uint32_t key, SHORT byDefault) {
    if (!Session())
        return byDefault;
    GSettingsAccessor view = Session()->MakeAccessor();
    SHORT value = byDefault;
    if (!view.Descend(keys::kPageLayout) || !view.GetValue(key, value))
        return byDefault;
    return value;
}

int GPagesPerSheetFeature::Write(uint32_t key, SHORT value) {
    if (!Session())
        return 0;
    GSettingsAccessor view = Session()->MakeAccessor();
    // Fails with 0 on a read-only view, with no layout composite, or with a key the composite
    // lacks; writing the value already held returns 1 and records nothing.
    if (view.IsReadOnly() || !view.Descend(keys::kPageLayout))
        return 0;
    MPersistentObject* found = view.FindValue(key);
    if (!found)
        return 0;
    SHORT old = 0;
    view.GetValue(key, old);
    if (old == value)
        return 1;
    // Recorded with its place, so that undoing it writes inside the layout composite.
    Session()->RecordChange(*found, &kLayoutPath);
    // The value is then set through an accessor over the layout composite itself, after the record
    // was made here by hand.
    GSettingsAccessor quiet(view.Composite(), nullptr, 0);
    return quiet.SetValue(key, value);
}

SHORT GPagesPerSheetFeature::Value() { return Read(keys::kPagesPerSheet, 1); }

int GPagesPerSheetFeature::SetValue(SHORT value) { return Write(keys::kPagesPerSheet, value); }

SHORT GPagesPerSheetFeature::State() {
    SHORT state = 0;
    if (Session())
        Session()->MakeInterlockAccessor().GetValue(keys::kPagesPerSheetLock, state);
    return state;
}

int GPagesPerSheetFeature::WasChanged() {
    if (!Session())
        return 0;
    // The layout composite holds the settings' only 266 to 268: a change recorded by the key
    // alone (as a quick set records what a search by key finds) is theirs as much as one
    // recorded with the composite's place.
    for (const auto& record : Session()->ChangeRecords()) {
        const uint32_t key = record->Key();
        const GKeyPath* path = record->Path();
        // Only the three layout keys count, and only when the record has no path or its path
        // starts at the layout composite.
        if ((key == keys::kPagesPerSheet || key == keys::kPageBorders || key == keys::kPageOrder) &&
            (!path || path->empty() || path->front() == keys::kPageLayout))
            return 1;
    }
    return 0;
}

void GPagesPerSheetFeature::Orders(std::vector<SHORT>& orders) {
    orders = {0, 1};
    // Orders 2 and 3 come only above two pages: 2 pages give two orders, 4 give four.
    if (Value() > 2) {
        orders.push_back(2);
        orders.push_back(3);
    }
}

// --- The wrapper --------------------------------------------------------------------------------

GPagesPerSheetWrapper::GPagesPerSheetWrapper(std::unique_ptr<GPagesPerSheetFeature> feature,
                                             const GControlEntry* table)
    : GControlGroup(feature.get(), table), feature_(std::move(feature)) {}

SHORT GPagesPerSheetWrapper::RoundToAllowed(long n) {
    // Rounds into the allowed counts: 0 and below become 1, 3 becomes 4, 5 to 7 become 6, 8 to 12
    // become 9, and 13 and above become 16.
    if (n <= 1)
        return 1;
    if (n <= 2)
        return 2;
    if (n <= 4)
        return 4;
    if (n <= 7)
        return 6;
    if (n <= 12)
        return 9;
    return 16;
}

SHORT GPagesPerSheetWrapper::Next(SHORT count, bool up) {
    // The rounded count is always in kCycle, so the search finds it; e.g. 5 rounds to 6 at index
    // 3, up gives 9 and down gives 4.
    const auto* at = std::find(std::begin(kCycle), std::end(kCycle), RoundToAllowed(count));
    const auto index = at - std::begin(kCycle);
    const auto size = std::size(kCycle);
    // The ends wrap: up from 16 gives 1 and down from 1 gives 16; adding size before subtracting
    // keeps the index from going below 0.
    return kCycle[up ? (index + 1) % size : (index + size - 1) % size];
}

std::optional<SHORT> GPagesPerSheetWrapper::TypedCount() {
    BOOL translated = FALSE;
    const UINT typed = GetDlgItemInt(DialogWindow(), int(ControlIdAt(0)), &translated, FALSE);
    if (!translated)
        return std::nullopt;
    // Rounded at full width: a number past 16 bits must not wrap into a small count.
    return RoundToAllowed(typed > 0x7FFFFFFFu ? 0x7FFFFFFFL : long(typed));
}

void GPagesPerSheetWrapper::Step(bool up) {
    // A click on the arrows leaves the focus in the edit, so a number typed there is not yet
    // committed: the step starts from it, as the person sees it, not from the value before.
    feature_->SetValue(Next(TypedCount().value_or(feature_->Value()), up));
}

void GPagesPerSheetWrapper::FillOrders() {
    std::vector<SHORT> orders;
    feature_->Orders(orders);
    orders_.Clear();
    for (SHORT order : orders) {
        KvWString name;
        const int id = GValueStringMaps::PageOrder(order);
        // Orders without a string id, or whose string fails to load, are left out of the combo.
        if (id > 0 && UIHelpers::LoadResourceString(UINT(id), name) > 0)
            orders_.AddStringWithData(name, order);
    }
    // The count asked for, not the count added, so a left-out order does not force a refill at
    // every update.
    filledFor_ = SHORT(orders.size());
}

void GPagesPerSheetWrapper::OnAttach() {
    HWND dialog = DialogWindow();
    SendDlgItemMessageW(dialog, int(ControlIdAt(1)), UDM_SETRANGE, 0, MAKELPARAM(16, 1));
    SendDlgItemMessageW(dialog, int(ControlIdAt(1)), UDM_SETPOS, 0, MAKELPARAM(1, 0));
    orders_.Attach(dialog, WORD(ControlIdAt(2)));
    // 0 matches no list of orders, which always has at least two, so the next UpdateControls that
    // gets past its check fills the combo.
    filledFor_ = 0;
}

void GPagesPerSheetWrapper::UpdateControls(int changed) {
    if (!changed && !feature_->WasChanged())
        return;
    HWND dialog = DialogWindow();
    const SHORT value = feature_->Value();
    BOOL translated = FALSE;
    const UINT shown = GetDlgItemInt(dialog, int(ControlIdAt(0)), &translated, FALSE);
    if (!translated || shown != UINT(value))
        SetDlgItemInt(dialog, int(ControlIdAt(0)), UINT(value), FALSE);
    std::vector<SHORT> orders;
    feature_->Orders(orders);
    if (filledFor_ != SHORT(orders.size()))
        FillOrders();
    // With one page the border box shows unchecked, but the stored border flag is left as it is.
    const bool several = value != 1;
    if (several) {
        CheckDlgButton(dialog, int(ControlIdAt(3)),
                       feature_->Borders() ? BST_CHECKED : BST_UNCHECKED);
    } else {
        CheckDlgButton(dialog, int(ControlIdAt(3)), BST_UNCHECKED);
    }
    // Order and borders are usable only with several pages and a State of 0.
    const bool free = feature_->State() == 0;
    EnableControl(2, several && free);
    EnableControl(3, several && free);
    orders_.SelectByData(feature_->Order());
}

void GPagesPerSheetWrapper::OnCommand() {
    HWND dialog = DialogWindow();
    // Borders and order are written on every commit; a typed count is written only when the text
    // is a number.
    if (const std::optional<SHORT> typed = TypedCount())
        feature_->SetValue(*typed);
    feature_->SetBorders(IsDlgButtonChecked(dialog, int(ControlIdAt(3))) == BST_CHECKED);
    const LRESULT order = orders_.SelectedData();
    // A negative result is written as order 0.
    feature_->SetOrder(order < 0 ? 0 : SHORT(order));
}

void GPagesPerSheetWrapper::UpdateState() {
    const SHORT state = feature_->State();
    SetState(state);
    // Those of entries 3 to 5 that the table has are disabled only when the State is 1.
    for (WORD i = 3; i <= 5 && i < ControlCount(); ++i)
        EnableControl(i, state == 1 ? 0 : 1);
}

LRESULT GPagesPerSheetWrapper::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_NOTIFY: {
        if (StoreEditOnLeaving(*this, lParam))
            return 1;
        const auto* header = reinterpret_cast<const NMHDR*>(lParam);
        if (!header || header->idFrom != ControlIdAt(1) || header->code != UDN_DELTAPOS)
            return 0;
        const auto* change = reinterpret_cast<const NMUPDOWN*>(lParam);
        // Any delta of 1 or more steps up; any other steps down.
        Step(change->iDelta >= 1);
        return 1;
    }
    case WM_VSCROLL:
        // A start of -1 removes any selection in the edit.
        SendDlgItemMessageW(DialogWindow(), int(ControlIdAt(0)), EM_SETSEL, WPARAM(-1), 0);
        return 0;
    case WM_COMMAND: {
        const WORD id = LOWORD(wParam), code = HIWORD(wParam);
        if (id == ControlIdAt(0) && code == EN_KILLFOCUS) {
            OnCommand();
            UpdateControls(1);
            return 1;
        }
        // The border box, or entry 5 when the table has it; OnCommand rewrites all three values,
        // so a click also commits the edit's text.
        if ((id == ControlIdAt(3) || (ControlCount() > 5 && id == ControlIdAt(5))) &&
            (code == BN_CLICKED || code == BN_DOUBLECLICKED)) {
            OnCommand();
            return 1;
        }
        if (id == ControlIdAt(2) && code == CBN_SELCHANGE) {
            OnCommand();
            return 1;
        }
        return 0;
    }
    default:
        return 0;
    }
}
