/*
 * Helpers shared by the sheet's pages. They load the resource library with a use count, load
 * strings and bitmaps from it, and draw a bitmap in a window plainly, on the button face or
 * through a mask. They also convert paper ids between the named forms and the user-defined size
 * entries, and check the form-to-tray links. The resource functions share one module-wide handle
 * and count, so each successful LoadResourceLibrary needs one FreeResourceLibrary. Until the
 * library is loaded, the string and bitmap loads answer empty results.
 */
#include "ui/framework/UIHelpers.h"

#include "model/GFormToTrayDatabase.h"
#include "model/ModelKeys.h"
#include "model/SettingRules.h"
#include "persist/MChildIterator.h"
#include "platform/gdi/Gdi.h"
#include "platform/kernel/Kernel.h"
#include "platform/ui/User.h"
#include "ui/framework/GUIFeatureServices.h"
#include "ui/framework/GUISession.h"

#include <memory>
#include <string>
#include <string_view>

namespace {

// The process-wide UI state: used on the sheet's thread only.
HINSTANCE g_module = nullptr;
// Set by the first successful LoadResourceLibrary and cleared when g_loads drops back to 0.
HMODULE g_resources = nullptr;
WORD g_loads = 0;

// Flooded over a picture's background when no mask bitmap is given. Pixels of this colour become
// the mask's set bits.
constexpr COLORREF kMaskColour = RGB(128, 128, 0);
constexpr DWORD kSourceCopy = 0x00CC0020;
constexpr DWORD kSourceInvert = 0x00660046;
constexpr DWORD kSourceAnd = 0x008800C6;

} // namespace

namespace UIHelpers {

HINSTANCE GetUIModuleHandle() { return g_module; }
void SetUIModuleHandle(HINSTANCE module) { g_module = module; }
HMODULE GetUIResourceHandle() { return g_resources; }
WORD ResourceLoadCount() { return g_loads; }

// Only the call made at count 0 loads the library; later calls just count. A null name or a failed
// load answers 0 and leaves the count at 0, so the next call tries again.
BOOL LoadResourceLibrary(const WCHAR* fileName) {
    if (g_loads == 0) {
        g_resources = fileName ? LoadLibraryW(fileName) : nullptr;
        if (!g_resources)
            return 0;
    }
    ++g_loads;
    return 1;
}

// A free with nothing loaded is ignored. The library is released only when the last load is
// matched.
void FreeResourceLibrary() {
    if (g_loads == 0)
        return;
    if (--g_loads == 0) {
        FreeLibrary(g_resources);
        g_resources = nullptr;
    }
}

int ShowMessage(HWND window, const WCHAR* text, const WCHAR* caption, UINT flags) {
    return MessageBoxW(window, text, caption, flags);
}

// Without a loaded library, or for an id with no string, the text becomes empty and 0 is answered.
// LoadStringW cuts a longer string to fit kStringLength with its terminator.
int LoadResourceString(UINT id, KvWString& text) {
    WCHAR buffer[kStringLength] = {};
    const int length = g_resources ? LoadStringW(g_resources, id, buffer, kStringLength) : 0;
    text = KvWString(buffer, uint32_t(length > 0 ? length : 0));
    return length > 0 ? length : 0;
}

// Writes the new text only when it differs from the control's current text, so repeating the same
// text leaves the control as it is. A missing control is skipped.
void UpdateControlText(HWND window, int id, const KvWString& text) {
    HWND control = GetDlgItem(window, id);
    if (!control)
        return;
    const int length = GetWindowTextLengthW(control);
    std::u16string current(size_t(length > 0 ? length : 0) + 1, u'\0');
    const int read = GetWindowTextW(control, current.data(), int(current.size()));
    current.resize(size_t(read > 0 ? read : 0));
    if (current != std::u16string_view(text.data(), text.length()))
        SetWindowTextW(control, std::u16string(text.data(), text.length()).c_str());
}

// Converts the device rectangle to logical units first, so the fill covers the same pixels
// whatever the DC's mapping mode.
void FillWithButtonFace(HDC dc, const RECT& rect) {
    RECT logical = rect;
    DPtoLP(dc, reinterpret_cast<POINT*>(&logical), 2);
    HBRUSH brush = CreateSolidBrush(GetSysColor(COLOR_BTNFACE));
    FillRect(dc, &logical, brush);
    DeleteObject(brush);
}

// rect is zeroed first and stays empty when the library is not loaded, the bitmap id is unknown or
// GetObjectW fails.
void BitmapSize(UINT bitmapId, RECT& rect) {
    rect = RECT{};
    HBITMAP bitmap = g_resources ? LoadBitmapW(g_resources, MAKEINTRESOURCEW(bitmapId)) : nullptr;
    if (!bitmap)
        return;
    BITMAP info{};
    if (GetObjectW(bitmap, sizeof info, &info))
        rect = RECT{0, 0, info.bmWidth, info.bmHeight};
    DeleteObject(bitmap);
}

// Centres the bitmap in the client area. For example, a 50×40 picture in a 200×100 client lands at
// (75, 30); align 1 moves it to (0, 30) and align 2 to (75, 0). Mode 1 paints on the button face,
// mode 2 draws through a mask, and any other mode copies the picture as it is. With target null,
// the window's own DC is taken and released.
void DrawBitmapInWindow(HWND window, UINT bitmapId, UINT maskId, int align, int mode, HDC target) {
    HBITMAP bitmap = g_resources ? LoadBitmapW(g_resources, MAKEINTRESOURCEW(bitmapId)) : nullptr;
    if (!bitmap)
        return;
    BITMAP info{};
    GetObjectW(bitmap, sizeof info, &info);
    const int width = info.bmWidth, height = info.bmHeight;
    RECT client{};
    GetClientRect(window, &client);
    int x = (client.right - width) / 2, y = (client.bottom - height) / 2;
    if (align == 1)
        x = 0;
    else if (align == 2)
        y = 0;

    HDC dc = target ? target : GetDC(window);
    if (!dc) {
        DeleteObject(bitmap);
        return;
    }
    HDC image = CreateCompatibleDC(dc);
    HGDIOBJ oldImage = SelectObject(image, bitmap);
    if (mode == 1) {
        // The picture on the page's face: its background flooded with the button face in a
        // client-sized copy, which then goes to the window whole.
        HDC canvas = CreateCompatibleDC(dc);
        HBITMAP surface = CreateCompatibleBitmap(dc, client.right, client.bottom);
        HGDIOBJ oldCanvas = SelectObject(canvas, surface);
        FillWithButtonFace(canvas, client);
        HBRUSH face = CreateSolidBrush(GetSysColor(COLOR_BTNFACE));
        HGDIOBJ oldBrush = SelectObject(image, face);
        // Floods from the top-left pixel over every pixel of that colour connected to it. This
        // changes the loaded bitmap, which is deleted at the end.
        ExtFloodFill(image, 0, 0, GetPixel(image, 0, 0), FLOODFILLSURFACE);
        SelectObject(image, oldBrush);
        DeleteObject(face);
        BitBlt(canvas, x, y, width, height, image, 0, 0, kSourceCopy);
        BitBlt(dc, 0, 0, client.right, client.bottom, canvas, 0, 0, kSourceCopy);
        SelectObject(canvas, oldCanvas);
        DeleteObject(surface);
        DeleteDC(canvas);
    } else if (mode == 2) {
        // Transparent: what the window shows stays where the mask is set.
        HBITMAP maskBitmap = maskId ? LoadBitmapW(g_resources, MAKEINTRESOURCEW(maskId)) : nullptr;
        HDC mask = CreateCompatibleDC(dc);
        if (!maskBitmap) {
            // No mask of its own: the background, flooded with a colour the pictures do not
            // use, is the mask's set part.
            HBRUSH marker = CreateSolidBrush(kMaskColour);
            HGDIOBJ oldBrush = SelectObject(image, marker);
            ExtFloodFill(image, 0, 0, GetPixel(image, 0, 0), FLOODFILLSURFACE);
            SelectObject(image, oldBrush);
            DeleteObject(marker);
            maskBitmap = CreateBitmap(width, height, 1, 1, nullptr);
            HGDIOBJ oldMask = SelectObject(mask, maskBitmap);
            SetBkColor(image, kMaskColour);
            // A colour-to-monochrome copy sets the bits of pixels equal to the image's background
            // colour, so the marked background becomes the mask's set part.
            BitBlt(mask, 0, 0, width, height, image, 0, 0, kSourceCopy);
            SelectObject(mask, oldMask);
        }
        HGDIOBJ oldMask = SelectObject(mask, maskBitmap);
        HDC canvas = CreateCompatibleDC(dc);
        HBITMAP surface = CreateCompatibleBitmap(dc, width, height);
        HGDIOBJ oldCanvas = SelectObject(canvas, surface);
        // White background and black text make the mask's set bits arrive as white and its clear
        // bits as black in the AND step below.
        SetBkColor(canvas, RGB(255, 255, 255));
        SetTextColor(canvas, RGB(0, 0, 0));
        // XOR, AND, XOR. Where the mask is white, the second XOR cancels the first and the
        // window's pixels remain. Where it is black, the AND clears them and the second XOR leaves
        // the picture.
        BitBlt(canvas, 0, 0, width, height, dc, x, y, kSourceCopy);
        BitBlt(canvas, 0, 0, width, height, image, 0, 0, kSourceInvert);
        BitBlt(canvas, 0, 0, width, height, mask, 0, 0, kSourceAnd);
        BitBlt(canvas, 0, 0, width, height, image, 0, 0, kSourceInvert);
        BitBlt(dc, x, y, width, height, canvas, 0, 0, kSourceCopy);
        SelectObject(canvas, oldCanvas);
        DeleteObject(surface);
        DeleteDC(canvas);
        SelectObject(mask, oldMask);
        DeleteObject(maskBitmap);
        DeleteDC(mask);
    } else {
        BitBlt(dc, x, y, width, height, image, 0, 0, kSourceCopy);
    }
    SelectObject(image, oldImage);
    DeleteDC(image);
    if (!target)
        ReleaseDC(window, dc);
    DeleteObject(bitmap);
}

// Answers 1 for values 8 to 16, 50 and 52, and 0 for any other value.
int IsMediaGroupValue(SHORT value) {
    return (value >= 8 && value <= 16) || value == 50 || value == 52 ? 1 : 0;
}

// Ids below 16384 are left alone, as is any id without custom sizes or an entry name. A higher id
// whose entry name PaperOfFormName maps to a nonzero paper becomes that paper; any other name
// keeps the id.
void ResolveNamedFormId(WORD& id, GUISession& session) {
    GCustomPaperSizes* sizes = GUIFeatureServices::Installed().customSizes;
    KvWString name;
    if (id < 16384 || !sizes || !sizes->EntryName(session, id, name))
        return;
    if (const SHORT paper =
            setting_rules::PaperOfFormName(std::u16string_view(name.data(), name.length())))
        id = WORD(paper);
}

// The reverse mapping. A paper of the named forms becomes the id of the custom-size entry stored
// under that form's name, or 0 when there is no such entry or no custom sizes. Any other id
// becomes 0.
void MapBuiltInFormToUserId(WORD& id, GUISession& session) {
    GCustomPaperSizes* sizes = GUIFeatureServices::Installed().customSizes;
    for (const setting_rules::NamedForm& form : setting_rules::kNamedForms)
        if (id == WORD(form.paper)) {
            WORD found = 0;
            id = sizes && sizes->FindEntry(session, KvWString(form.name), found) ? found : 0;
            return;
        }
    id = 0;
}

// Answers 1 when there is no form-to-tray database or every association carries the database's
// default tray and default second value. Children that are not associations are skipped, and the
// search stops at the first link that differs.
int FormTrayLinksAllDefault(GUISession& session) {
    auto* database = static_cast<GFormToTrayDatabase*>(
        session.MakeAccessor().FindTyped(keys::kFormToTray, GFormToTrayDatabase::kClassId));
    if (!database)
        return 1;
    auto& associations = const_cast<GAttributeComposite&>(database->GetAssociations());
    std::unique_ptr<MChildIterator> each(associations.NewChildIterator());
    while (each && each->Advance()) {
        auto* link = MClassCast<GFormToTrayAssociation>(each->Current());
        if (link && (link->GetTray() != database->GetDefaultTray() ||
                     link->GetSecondValue() != database->GetDefaultSecondValue()))
            return 0;
    }
    return 1;
}

// When all links are at their defaults, every size counts as assigned. Otherwise the database must
// report the size as used by a tray.
bool IsSizeAssigned(GUISession& session, WORD size) {
    if (FormTrayLinksAllDefault(session))
        return true;
    auto* database = static_cast<GFormToTrayDatabase*>(
        session.MakeAccessor().FindTyped(keys::kFormToTray, GFormToTrayDatabase::kClassId));
    return database && database->IsTrayUsed(size);
}

} // namespace UIHelpers
