/*
 * Runs the about box. Before the dialog opens, BuildComponentLines turns each extension descriptor
 * in the session's settings into five text lines. The dialog procedure receives the feature as its
 * init parameter, sets the version line from five resource strings and fills the list box with
 * those lines. Both button wrappers open the box on a click of their entry-0 control, and the
 * owner-drawn one also paints its bitmap transparently.
 */
#include "ui/pages/GAboutFeature.h"

#include "kv/KvCString.h"
#include "model/ModelKeys.h"
#include "persist/MChildIterator.h"
#include "platform/ui/Controls.h"
#include "ui/framework/GSettingsAccessor.h"
#include "ui/framework/GUISession.h"
#include "ui/framework/UIHelpers.h"

#include <cstdio>
#include <string>

namespace {

// Length of the dash line written before each component.
constexpr size_t kSeparatorLength = 70;

// Converts through KvWString's multiByte mode, with the length taken from the string rather than a
// terminating zero.
KvWString Widened(const std::string& text) {
    return KvWString(text.c_str(), uint32_t(text.size()), KvWString::multiByte);
}

// The list box of the component lines, one item a line.
void ShowLines(HWND window, const std::vector<KvWString>& lines) {
    SendDlgItemMessageW(window, GAboutFeature::kComponentLines, LB_RESETCONTENT, 0, 0);
    for (const KvWString& line : lines) {
        // The copy takes exactly length() characters and supplies the terminating zero that
        // LB_ADDSTRING needs.
        std::u16string text(line.data(), line.length());
        SendDlgItemMessageW(window, GAboutFeature::kComponentLines, LB_ADDSTRING, 0,
                            LPARAM(text.c_str()));
    }
}

// Centres the dialog over its parent.
void PlaceOverParent(HWND window) {
    HWND parent = GetParent(window);
    RECT outer{}, own{};
    // With no parent, or when either rectangle cannot be read, the dialog stays where it was
    // created.
    if (!parent || !GetWindowRect(parent, &outer) || !GetWindowRect(window, &own))
        return;
    const int width = own.right - own.left, height = own.bottom - own.top;
    // For example, a parent spanning 100 to 500 and a dialog 200 wide give a left edge of 100 +
    // (400 - 200) / 2 = 200. A dialog wider than its parent starts left of it.
    const int left = outer.left + ((outer.right - outer.left) - width) / 2;
    const int top = outer.top + ((outer.bottom - outer.top) - height) / 2;
    MoveWindow(window, left, top, width, height, FALSE);
}

} // namespace

void GAboutFeature::BuildComponentLines() {
    // Cleared first so that a second Run does not append a second copy. With no settings or no
    // descriptor node, the list stays empty.
    lines_.clear();
    MPersistentObject* settings = Session() ? Session()->Settings() : nullptr;
    MPersistentObject* components =
        settings ? settings->FindByKey(keys::kExtensionDescriptors) : nullptr;
    if (!components)
        return;
    std::unique_ptr<MChildIterator> children(components->NewChildIterator());
    while (children && children->Advance()) {
        GSettingsAccessor view(children->Current(), Session(), 1);
        // Each field as its fixed-width record field holds it: cut to the field, less the
        // terminating zero.
        std::string fields[5];
        for (size_t i = 0; i < 5; ++i) {
            KvCString text;
            view.GetNarrowString(kComponentFields[i], text);
            fields[i].assign(text.data(), text.length());
            // A field is cut to its byte count less one. For example, a 50-character name keeps
            // its first 39 characters.
            if (fields[i].size() > kFieldBytes[i] - 1)
                fields[i].resize(kFieldBytes[i] - 1);
        }
        // A component whose first field is empty adds no lines at all, not even its separator.
        if (fields[0].empty())
            continue;
        lines_.push_back(Widened(std::string(kSeparatorLength, '-')));
        lines_.push_back(Widened(fields[0] + "   " + fields[1]));
        lines_.push_back(Widened("   " + fields[2]));
        lines_.push_back(Widened("   Extension support: " + fields[3]));
        lines_.push_back(Widened("   " + fields[4]));
    }
}

KvWString GAboutFeature::VersionLine() {
    KvWString part[5];
    for (size_t i = 0; i < 5; ++i)
        UIHelpers::LoadResourceString(kVersionStrings[i], part[i]);
    // "<label><version><blank><product><blank>- Bld. <build>"
    KvWString line = part[0];
    line.append(part[1]).append(part[4]).append(part[2]).append(part[4]);
    line.append(KvWString("- Bld. ")).append(part[3]);
    SHORT framework = 0;
    // The suffix is added only when there is a session, the capability read succeeds, and the
    // value is exactly 1.
    if (Session() &&
        Session()->MakeCapabilityAccessor().GetValue(keys::kExtensionSupport, framework) &&
        framework == 1)
        line.append(KvWString(" (RNX 2.0)"));
    return line;
}

INT_PTR GAboutFeature::Run(HWND owner, WORD templateId) {
    // The lines are built before the dialog exists so that WM_INITDIALOG can show them. This
    // object reaches the procedure through the init parameter.
    BuildComponentLines();
    return DialogBoxParamW(UIHelpers::GetUIResourceHandle(), MAKEINTRESOURCEW(templateId), owner,
                           &GAboutFeature::AboutBoxProc, LPARAM(this));
}

INT_PTR CALLBACK GAboutFeature::AboutBoxProc(HWND window, UINT message, WPARAM wParam,
                                             LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG: {
        auto* feature = reinterpret_cast<GAboutFeature*>(lParam);
        SetWindowLongPtrW(window, DWLP_USER, LONG_PTR(feature));
        PlaceOverParent(window);
        if (feature) {
            const KvWString line = feature->VersionLine();
            std::u16string text(line.data(), line.length());
            SetWindowTextW(GetDlgItem(window, kVersionLine), text.c_str());
            ShowLines(window, feature->Lines());
        }
        return 1;
    }
    case WM_DRAWITEM: {
        const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
        // Only a full redraw is painted, centred and transparent through the mask. Focus and
        // selection redraws return 0.
        if (item && item->CtlID == UINT(kPicture) && (item->itemAction & ODA_DRAWENTIRE)) {
            UIHelpers::DrawBitmapInWindow(item->hwndItem, kPictureBitmap, kPictureMask, 0, 2,
                                          item->hDC);
            return 1;
        }
        return 0;
    }
    case WM_COMMAND: {
        const WORD id = LOWORD(wParam);
        // Both buttons end the dialog, and the button's id becomes Run's result.
        if (id == IDOK || id == IDCANCEL) {
            EndDialog(window, id);
            return 1;
        }
        return 0;
    }
    case WM_DESTROY:
        SetWindowLongPtrW(window, DWLP_USER, 0);
        return 0;
    default:
        return 0;
    }
}

LRESULT GAboutWrapper::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    // A notification code of 0 is BN_CLICKED, so only clicks open the box.
    if (message == WM_COMMAND && LOWORD(wParam) == ControlIdAt(0) && HIWORD(wParam) == 0) {
        feature_->Run(DialogWindow(), GAboutFeature::kTemplate);
        return 0;
    }
    if (message == WM_DRAWITEM) {
        const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
        // The answer is 0 even after painting.
        if (item && item->CtlID == ControlIdAt(0) && (item->itemAction & ODA_DRAWENTIRE))
            UIHelpers::DrawBitmapInWindow(item->hwndItem, kBitmap, kMask, 0, 2, item->hDC);
        return 0;
    }
    return 0;
}

// The plain button is not owner-drawn, so only its click is handled.
LRESULT GAboutButtonWrapper::OnMessage(UINT message, WPARAM wParam, LPARAM) {
    if (message == WM_COMMAND && LOWORD(wParam) == ControlIdAt(0) && HIWORD(wParam) == 0)
        feature_->Run(DialogWindow(), GAboutFeature::kTemplate);
    return 0;
}
