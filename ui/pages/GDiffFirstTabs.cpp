/*
 * Handles the first-page-paper check box, the back-cover mode radio buttons and the strip of
 * section tabs. The check box and cover-mode features read and write settings through the
 * session's accessor, and they copy the first page's source and type into the other-pages or
 * back-cover keys while those sections follow the first page. The tab feature keeps the edited
 * section in an interlock value, and the other two features read that value to work out their lock
 * state. The tab wrapper rebuilds its tabs from these values in UpdateControls and replaces the
 * strip's window procedure in OnAttach. A static map from window to wrapper lets that procedure
 * find its wrapper, and Unsubclass, run by OnAttach and the destructor, removes the map entry and
 * puts the old procedure back.
 */
#include "ui/pages/GDiffFirstTabs.h"

#include "model/GStringAttribute.h"
#include "model/ModelKeys.h"
#include "platform/gdi/Gdi.h"
#include "platform/ui/Controls.h"
#include "ui/framework/GSettingsAccessor.h"
#include "ui/framework/GUISession.h"
#include "ui/framework/UIHelpers.h"
#include "ui/pages/GPaperSourceFeature.h"

#include <unordered_map>
#include <vector>

namespace {

// Reads the edited section from the interlock accessor. With no session the result is 0.
SHORT Tab(GUISession* session) {
    SHORT tab = 0;
    if (session)
        session->MakeInterlockAccessor().GetValue(keys::kEditedSection, tab);
    return tab;
}

// The source and type of one section handed to another.
void CopySection(GUISession* session, uint32_t fromSource, uint32_t fromType, uint32_t toSource,
                 uint32_t toType) {
    // The source is copied as a SHORT and the type as a narrow string, both through one accessor.
    // Without a session nothing is copied.
    if (!session)
        return;
    GSettingsAccessor settings = session->MakeAccessor();
    SHORT source = 0;
    settings.GetValue(fromSource, source);
    settings.SetValue(toSource, source);
    KvCString type;
    settings.GetNarrowString(fromType, type);
    settings.SetNarrowString(toType, type);
}

// The subclassed strips: the procedure each had before, by window. The procedure is kept on
// the window too, so that a message for a strip that has left the map still reaches it.
struct Subclass {
    GDiffFirstTabsWrapper* wrapper;
    WNDPROC saved;
};

// OnAttach stores the saved procedure under this property. TabProc falls back on it when the map
// has no entry for the window.
constexpr const char16_t* kSavedProcProperty = u"GDiffFirstTabsWrapper.Proc";

// A function-local static, so the map is built on first use and shared by every wrapper. Each
// window has at most one entry, so a second wrapper attaching the same window replaces the first
// one's entry.
std::unordered_map<HWND, Subclass>& Subclassed() {
    static std::unordered_map<HWND, Subclass> map;
    return map;
}

} // namespace

// --- GDiffFirstFeature ------------------------------------------------------------------

GDiffFirstFeature::GDiffFirstFeature(GUISession* session)
    : GFeatureItem(session, keys::kFirstPageOwnPaper) {
    // Runs on every construction, not only when the value changes. Without a session nothing is
    // read or copied.
    if (session && CurrentValue() == 0)
        CopyFirstToOthers();
}

void GDiffFirstFeature::CopyFirstToOthers() {
    CopySection(Session(), keys::kPaperSource, keys::kMediaType, keys::kOtherPagesSource,
                keys::kOtherPagesMediaType);
}

// Tab 1 or 2 gives state 2 and tab 0 gives 0. Without a session Tab yields 0, so the state is 0.
SHORT GDiffFirstFeature::State() { return Tab(Session()) != 0 ? 2 : 0; }

int GDiffFirstFeature::SetValue(SHORT value) {
    // The value is written before the copy, and the base result is returned whether or not the
    // copy ran.
    const int written = GFeatureItem::SetValue(value);
    if (value == 0)
        CopyFirstToOthers();
    return written;
}

void GDiffFirstCheckWrapper::UpdateControls(int) {
    // The box is checked only for exactly 1. Any other stored value leaves it unchecked.
    CheckDlgButton(DialogWindow(), int(ControlIdAt(0)),
                   feature_->CurrentValue() == 1 ? BST_CHECKED : BST_UNCHECKED);
}

void GDiffFirstCheckWrapper::OnCommand() {
    // Unchecking stores 0, and SetValue then also copies the first page's paper to the other
    // pages.
    feature_->SetValue(IsDlgButtonChecked(DialogWindow(), int(ControlIdAt(0))) ? 1 : 0);
}

// --- GBackCoverModeFeature --------------------------------------------------------------

SHORT GBackCoverModeFeature::State() {
    // Every tab but the back cover (2) gives state 2, and so does a missing session. Otherwise the
    // interlock lock value is used, or 0 when it is not read.
    if (Tab(Session()) != 2 || !Session())
        return 2;
    SHORT lock = 0;
    Session()->MakeInterlockAccessor().GetValue(keys::kBackCoverModeLock, lock);
    return lock;
}

int GBackCoverModeFeature::SetValue(SHORT value) {
    const int written = GFeatureItem::SetValue(value);
    // With force 0, the copy runs only if CurrentValue already reads back the newly written 1.
    if (value == 1)
        CopyFirstToBack(0);
    return written;
}

int GBackCoverModeFeature::WasChanged() {
    // A change to the first-page-paper setting also counts, so flipping the check box makes this
    // group refresh.
    return GFeatureItem::WasChanged() || (Session() && Session()->MakeAccessor().HasChangeRecord(
                                                           keys::kFirstPageOwnPaper))
               ? 1
               : 0;
}

void GBackCoverModeFeature::CopyFirstToBack(int force) {
    // Without force, mode 0 or 2 leaves the cover's source and type untouched.
    if (CurrentValue() == 1 || force)
        CopySection(Session(), keys::kPaperSource, keys::kMediaType, keys::kBackCoverSource,
                    keys::kBackCoverMediaType);
}

bool GBackCoverModeFeature::AllowsOwnSource() {
    std::vector<SHORT> sources;
    // A temporary paper source feature lists the sources. Fewer than two, including none, means no
    // own source.
    GPaperSourceFeature(Session()).FillSources(sources, nullptr);
    return sources.size() >= 2;
}

void GBackCoverModeWrapper::UpdateControls(int) {
    // Runs on every call, whatever changed says. Radio i is checked only when the value equals i,
    // so a value outside 0-2 leaves all three unchecked.
    const SHORT value = feature_->CurrentValue();
    for (WORD i = 0; i < 3; ++i)
        CheckDlgButton(DialogWindow(), int(ControlIdAt(i)),
                       value == SHORT(i) ? BST_CHECKED : BST_UNCHECKED);
    // With forms linked to trays the cover takes the first page's paper, whatever it is.
    if (value != 2 && feature_->Session() &&
        !UIHelpers::FormTrayLinksAllDefault(*feature_->Session()))
        feature_->CopyFirstToBack(1);
}

void GBackCoverModeWrapper::UpdateState() {
    SetState(feature_->State());
    const SHORT value = feature_->CurrentValue();
    // Text 3 is shown only for mode 1 and text 4 only for mode 2. Both are set after SetState.
    ShowControl(3, value == 1);
    ShowControl(4, value == 2);
    // A printer with one source has nothing to feed the cover from but the first page's.
    if (!feature_->AllowsOwnSource())
        EnableControl(2, 0);
}

void GBackCoverModeWrapper::OnCommand() {
    // The last checked radio wins. With none checked, 0 is stored.
    SHORT value = 0;
    for (WORD i = 0; i < 3; ++i)
        if (IsDlgButtonChecked(DialogWindow(), int(ControlIdAt(i))))
            value = SHORT(i);
    feature_->SetValue(value);
}

LRESULT GBackCoverModeWrapper::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    // WM_COMMAND from other controls, or with other notifications, returns 0 and does not reach
    // the base class.
    if (message != WM_COMMAND)
        return GControlGroup::OnMessage(message, wParam, lParam);
    const WORD id = LOWORD(wParam);
    if (HIWORD(wParam) != BN_CLICKED ||
        (id != ControlIdAt(0) && id != ControlIdAt(1) && id != ControlIdAt(2)))
        return 0;
    OnCommand();
    return 1;
}

// --- GDiffFirstTabsFeature --------------------------------------------------------------

GDiffFirstTabsFeature::GDiffFirstTabsFeature(GUISession* session)
    : GFeatureItem(session, keys::kEditedSection) {
    if (session)
        session->MakeInterlockAccessor().CreateValue(keys::kEditedSection, 0);
}

// Read straight from the interlock accessor rather than from the base item.
SHORT GDiffFirstTabsFeature::CurrentValue() { return Tab(Session()); }

int GDiffFirstTabsFeature::SetValue(SHORT value) {
    // Writes the interlock value, not the feature's own setting. Without a session nothing is
    // written and 0 is returned.
    return Session() ? Session()->MakeInterlockAccessor().SetValue(keys::kEditedSection, value) : 0;
}

int GDiffFirstTabsFeature::WasChanged() {
    if (!Session())
        return 0;
    // A change either to the first-page-paper setting or to the tab value counts.
    return Session()->MakeAccessor().HasChangeRecord(keys::kFirstPageOwnPaper) ||
                   Session()->MakeInterlockAccessor().HasChangeRecord(keys::kEditedSection)
               ? 1
               : 0;
}

SHORT GDiffFirstTabsFeature::TabCount() {
    SHORT count = 0;
    if (!Session() || !Session()->MakeAccessor().GetValue(keys::kPaperTabs, count))
        return 2;
    return count;
}

void GDiffFirstTabsFeature::ResetToAllPages() {
    if (!Session())
        return;
    GSettingsAccessor settings = Session()->MakeAccessor();
    // Only the source is carried over. The cover's media type is left as it is.
    settings.SetValue(keys::kBackCoverMode, 0);
    SHORT first = 0;
    settings.GetValue(keys::kPaperSource, first);
    settings.SetValue(keys::kBackCoverSource, first);
}

// --- GDiffFirstTabsWrapper --------------------------------------------------------------

GDiffFirstTabsWrapper::GDiffFirstTabsWrapper(std::unique_ptr<GDiffFirstTabsFeature> feature,
                                             const GControlEntry* table)
    : GControlGroup(feature.get(), table), feature_(std::move(feature)) {
    // count_ is read once here and again on every rebuild.
    count_ = feature_->TabCount();
}

GDiffFirstTabsWrapper::~GDiffFirstTabsWrapper() { Unsubclass(); }

void GDiffFirstTabsWrapper::Unsubclass() {
    // The map entry is touched only when it belongs to this wrapper, so an entry another wrapper
    // took over stays in place.
    if (!tabWindow_)
        return;
    auto& map = Subclassed();
    const auto found = map.find(tabWindow_);
    if (found != map.end() && found->second.wrapper == this) {
        if (IsWindow(tabWindow_)) {
            // The old procedure is put back only while TabProc is still the window's current one.
            if (reinterpret_cast<WNDPROC>(GetWindowLongPtrW(tabWindow_, GWLP_WNDPROC)) ==
                &GDiffFirstTabsWrapper::TabProc)
                SetWindowLongPtrW(tabWindow_, GWLP_WNDPROC,
                                  reinterpret_cast<LONG_PTR>(found->second.saved));
            RemovePropW(tabWindow_, kSavedProcProperty);
        }
        // The entry is erased even when the window is already destroyed.
        map.erase(found);
    }
    // Cleared in every case, so a second call does nothing.
    tabWindow_ = nullptr;
}

GDiffFirstTabsWrapper* GDiffFirstTabsWrapper::FindByWindow(HWND window) {
    const auto found = Subclassed().find(window);
    return found == Subclassed().end() ? nullptr : found->second.wrapper;
}

void GDiffFirstTabsWrapper::OnAttach() {
    // Undoing an earlier subclass first keeps a second attach from saving TabProc as the previous
    // procedure.
    Unsubclass();
    strip_.Attach(DialogWindow(), int(ControlIdAt(0)));
    tabWindow_ = ControlWindow(0);
    // Without a window for control 0 nothing is subclassed, and every later message send to the
    // strip is skipped.
    if (!tabWindow_)
        return;
    auto saved = reinterpret_cast<WNDPROC>(GetWindowLongPtrW(tabWindow_, GWLP_WNDPROC));
    // The map entry and the property are in place before the procedure is swapped, so TabProc
    // finds the saved procedure from its first message on.
    Subclassed()[tabWindow_] = Subclass{this, saved};
    SetPropW(tabWindow_, kSavedProcProperty, reinterpret_cast<HANDLE>(saved));
    SetWindowLongPtrW(tabWindow_, GWLP_WNDPROC,
                      reinterpret_cast<LONG_PTR>(&GDiffFirstTabsWrapper::TabProc));
}

void GDiffFirstTabsWrapper::UpdateControls(int changed) {
    if (!changed && !feature_->WasChanged())
        return;
    count_ = feature_->TabCount();
    KvWString all, first, others, cover;
    // The back-cover name is loaded only when there are more than two tabs.
    UIHelpers::LoadResourceString(kAllPages, all);
    UIHelpers::LoadResourceString(kFirstPage, first);
    UIHelpers::LoadResourceString(kOtherPages, others);
    if (count_ > 2)
        UIHelpers::LoadResourceString(kBackCover, cover);
    // The strip is cut back to its first tab, or given one if it is empty, so tab 0 is kept and
    // only renamed below.
    while (strip_.Count() > 1)
        strip_.RemoveTab(1);
    if (strip_.Count() == 0)
        strip_.AddTab(all);

    int selected = 0;
    // Any value other than 1 takes this branch and rebuilds as a single tab.
    if (feature_->GetSettingValue(keys::kFirstPageOwnPaper) != 1) {
        strip_.SetTabName(0, all);
        // One tab left: the page must edit all pages, not a section that no longer shows.
        if (feature_->CurrentValue() != 0)
            feature_->SetValue(0);
        // Runs on every rebuild in this branch, not only when the tab value changed.
        feature_->ResetToAllPages();
    } else {
        strip_.SetTabName(0, first);
        strip_.AddTab(others);
        if (count_ > 2)
            strip_.AddTab(cover);
        selected = feature_->CurrentValue();
        // For example, a stored tab 2 with count_ 2 gives a strip of two tabs, so 0 is selected.
        // The stored value is not rewritten here.
        if (selected < 0 || selected >= strip_.Count())
            selected = 0;
    }
    strip_.SetCurrent(selected);

    if (!tabWindow_)
        return;
    // The native tab control is emptied and refilled in strip order. Each name is copied into a
    // local buffer because pszText takes a non-const pointer.
    SendMessageW(tabWindow_, TCM_DELETEALLITEMS, 0, 0);
    for (int i = 0; i < strip_.Count(); ++i) {
        KvWString name;
        strip_.TabName(i, name);
        std::u16string text(name.data(), name.length());
        TCITEMW item{};
        item.mask = TCIF_TEXT;
        item.pszText = text.data();
        SendMessageW(tabWindow_, TCM_INSERTITEMW, WPARAM(i), LPARAM(&item));
    }
    ShowSelection(selected);
}

int GDiffFirstTabsWrapper::OwnsWindow(HWND window) {
    // A null window goes to the base check. The frame (control 1) is never claimed.
    return window && window == ControlWindow(1) ? 0 : GControlGroup::OwnsWindow(window);
}

void GDiffFirstTabsWrapper::DrawTabName(const DRAWITEMSTRUCT& item) {
    KvWString name;
    strip_.TabName(int(item.itemID), name);
    std::u16string text(name.data(), name.length());
    HDC dc = item.hDC;
    RECT area = item.rcItem;
    HBRUSH face = CreateSolidBrush(GetSysColor(COLOR_BTNFACE));
    FillRect(dc, &area, face);
    // The brush is never selected into the DC, so it can be deleted right after the fill.
    DeleteObject(face);
    HGDIOBJ oldFont = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
    // Shortened until it fits, as the strip draws its names.
    const int room = (area.right - area.left) - 6;
    SIZE size{};
    while (!text.empty()) {
        GetTextExtentPoint32W(dc, text.c_str(), int(text.size()), &size);
        if (size.cx <= room)
            break;
        text.pop_back();
    }
    const int x = area.left + ((area.right - area.left) - size.cx) / 2;
    const int y = area.top + ((area.bottom - area.top) - size.cy) / 2;
    ExtTextOutW(dc, x, y, 0, nullptr, text.c_str(), UINT(text.size()), nullptr);
    // The stock font is only deselected, never deleted.
    SelectObject(dc, oldFont);
}

void GDiffFirstTabsWrapper::ShowSelection(int index) {
    strip_.SetCurrent(index);
    // Without a window only the strip's selection changes.
    if (tabWindow_)
        SendMessageW(tabWindow_, TCM_SETCURSEL, WPARAM(index), 0);
}

int GDiffFirstTabsWrapper::SelectedTab() {
    if (tabWindow_) {
        const LRESULT selected = SendMessageW(tabWindow_, TCM_GETCURSEL, 0, 0);
        // TCM_GETCURSEL gives -1 when no tab is selected. Then, as with any index out of range,
        // the strip keeps its current tab.
        if (selected >= 0 && selected < strip_.Count())
            strip_.SetCurrent(int(selected));
    }
    return strip_.Current();
}

void GDiffFirstTabsWrapper::OnCommand() {
    const int selected = SelectedTab();
    // An unchanged selection writes nothing.
    if (selected != feature_->CurrentValue())
        feature_->SetValue(SHORT(selected));
}

void GDiffFirstTabsWrapper::SelectPrevious() {
    strip_.Previous();
    ShowSelection(strip_.Current());
    // The sent WM_COMMAND carries the strip's id and code 0, which OnMessage takes as a selection
    // change and passes to OnCommand.
    NotifyPage();
}

void GDiffFirstTabsWrapper::SelectNext() {
    strip_.Next();
    ShowSelection(strip_.Current());
    NotifyPage();
}

void GDiffFirstTabsWrapper::NotifyPage() {
    if (DialogWindow() && tabWindow_)
        SendMessageW(DialogWindow(), WM_COMMAND, MAKEWPARAM(ControlIdAt(0), 0),
                     reinterpret_cast<LPARAM>(tabWindow_));
}

LRESULT GDiffFirstTabsWrapper::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_COMMAND:
        if (LOWORD(wParam) != ControlIdAt(0) || HIWORD(wParam) != 0)
            return 0;
        OnCommand();
        return 1;
    case WM_DRAWITEM: {
        const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
        if (item && item->CtlID == ControlIdAt(0)) {
            if (item->CtlType == ODT_TAB) {
                // A tab control frames its tabs itself and asks for each tab's inside.
                DrawTabName(*item);
            } else {
                // Any other owner-draw type is drawn by the strip over the control's whole client
                // area, with Draw called for 0 and then 1.
                DRAWITEMSTRUCT whole = *item;
                GetClientRect(item->hwndItem, &whole.rcItem);
                strip_.Draw(whole, 0);
                strip_.Draw(whole, 1);
            }
        }
        // Runs after every WM_DRAWITEM, even one for another control. A selection that differs
        // from the stored tab is stored and 1 is returned.
        if (SelectedTab() == feature_->CurrentValue())
            return 0;
        OnCommand();
        return 1;
    }
    case WM_SETFOCUS:
        // focus_ is kept both here and in TabProc.
        focus_ = true;
        return 0;
    case WM_KILLFOCUS:
        focus_ = false;
        return 0;
    default:
        return GControlGroup::OnMessage(message, wParam, lParam);
    }
}

LRESULT CALLBACK GDiffFirstTabsWrapper::TabProc(HWND window, UINT message, WPARAM wParam,
                                                LPARAM lParam) {
    const auto found = Subclassed().find(window);
    const bool known = found != Subclassed().end();
    WNDPROC saved = known ? found->second.saved
                          : reinterpret_cast<WNDPROC>(GetPropW(window, kSavedProcProperty));
    // Falls back to DefWindowProcW when no saved procedure is found, or when the saved one is
    // TabProc itself, which would otherwise call itself forever.
    LRESULT result = saved && saved != &GDiffFirstTabsWrapper::TabProc
                         ? CallWindowProcW(saved, window, message, wParam, lParam)
                         : DefWindowProcW(window, message, wParam, lParam);
    if (message == WM_GETDLGCODE)
        result |= DLGC_WANTARROWS;
    // The saved procedure may have ended the wrapper's life: look again.
    GDiffFirstTabsWrapper* wrapper = FindByWindow(window);
    if (!wrapper)
        return result;
    switch (message) {
    case WM_KEYDOWN:
        // The key has already reached the saved procedure. The wrapper then moves its own strip,
        // sets the window's selection and tells the page.
        if (wParam == VK_LEFT)
            wrapper->SelectPrevious();
        else if (wParam == VK_RIGHT)
            wrapper->SelectNext();
        break;
    case WM_LBUTTONDOWN:
        // The control has handled the click first, so OnCommand later reads the new selection with
        // TCM_GETCURSEL.
        wrapper->NotifyPage();
        break;
    case WM_SETFOCUS:
        wrapper->focus_ = true;
        break;
    case WM_KILLFOCUS:
        wrapper->focus_ = false;
        break;
    default:
        break;
    }
    // The saved procedure's result, with the arrows flag for WM_GETDLGCODE, is returned in every
    // case.
    return result;
}
