// Small services every page uses: the module and resource-library handles with the library's
// load count, strings of the resource library, message boxes, control texts, painting in the
// button face, the sizes of the library's bitmaps, and the mapping between a few named
// user-defined forms and the built-in paper ids.
#pragma once

#include "kv/KvWString.h"
#include "platform/kernel/WinTypes.h"

class GUISession;

namespace UIHelpers {

// The length of the buffer strings are loaded into.
inline constexpr int kStringLength = 256;
// Settings key and class of the form-to-tray database.

HINSTANCE GetUIModuleHandle();
void SetUIModuleHandle(HINSTANCE module);
HMODULE GetUIResourceHandle();
// One load more of the library (loaded on the first): 1 when it is loaded. A load that fails
// is not counted, so a later call tries again.
BOOL LoadResourceLibrary(const WCHAR* fileName);
// One load less; the last one frees the library. With none counted nothing happens.
void FreeResourceLibrary();
// The load count (for tests and diagnostics).
WORD ResourceLoadCount();

int ShowMessage(HWND window, const WCHAR* text, const WCHAR* caption, UINT flags);
// The string of the resource library (at most 255 characters): its length, 0 and empty when
// missing.
int LoadResourceString(UINT id, KvWString& text);
// Sets the control's text only when it differs, so that an unchanged control does not flicker.
void UpdateControlText(HWND window, int id, const KvWString& text);
// Fills the rectangle (device points) in the button face colour.
void FillWithButtonFace(HDC dc, const RECT& rect);
// (0, 0, width, height) of a bitmap of the resource library; empty when it does not load.
void BitmapSize(UINT bitmapId, RECT& rect);
// Draws a bitmap of the resource library into the window's client area: align 0 centred,
// 1 centred vertically at x 0, 2 centred horizontally at y 0; mode 1 with its background
// (the colour of its pixel 0,0) painted in the button face, mode 2 transparent (through the
// mask bitmap when one is given, else a mask made from the background), any other mode as it
// is. dc: where to draw, an owner-drawn control's device context (what the control shows is
// drawn there, on the screen as in a picture of the window); null draws on the window's own.
void DrawBitmapInWindow(HWND window, UINT bitmapId, UINT maskId, int align, int mode,
                        HDC dc = nullptr);

// 1 for 8 through 16, 50 and 52.
int IsMediaGroupValue(SHORT value);
// A user-defined size of one of the named forms (setting_rules::kNamedForms) becomes the
// built-in paper id.
void ResolveNamedFormId(WORD& id, GUISession& session);
// The reverse: the user-defined size id of the named form of a built-in paper id; 0 when
// there is none and for every other id.
void MapBuiltInFormToUserId(WORD& id, GUISession& session);
// 1 when the settings have no form-to-tray database or every association in it holds the
// default pair.
int FormTrayLinksAllDefault(GUISession& session);
// Whether a document may take the paper size while trays hold assigned papers: true when no
// association of the form-to-tray database (510) holds another pair than its default, or
// some association holds that size.
bool IsSizeAssigned(GUISession& session, WORD size);

} // namespace UIHelpers
