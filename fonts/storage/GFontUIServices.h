// What the font files and imports ask of the property-sheet framework: a resource string by
// id, a message box, and the wait cursor around a long call. The framework installs its own
// services when it is there; until then a default answers from the module's string table
// (the factory's module handle), the platform's message box and its wait cursor.
#pragma once

#include "kv/KvWString.h"
#include "platform/kernel/WinTypes.h"

class GFontUIServices {
public:
    // The longest resource string.
    static constexpr int kMaxStringLength = 256;

    // The services installed, else the default.
    static GFontUIServices& Instance();
    // Installs services (null: the default again) and answers those installed before (null
    // for the default). The caller keeps the object alive while it is installed.
    static GFontUIServices* Install(GFontUIServices* services);

    GFontUIServices() = default;
    virtual ~GFontUIServices() = default;
    GFontUIServices(const GFontUIServices&) = delete;
    GFontUIServices& operator=(const GFontUIServices&) = delete;

    // The string of that id (at most 256 characters) into text: 1; 0, with text unchanged,
    // when there is none.
    virtual int LoadResourceString(UINT id, KvWString& text);
    // Shows a message box (style 0x10: the error icon); the button pressed.
    virtual int ShowMessageBox(HWND owner, const KvWString& text, const KvWString& caption,
                               UINT style);
    // Shows the wait cursor; the cursor to give back to EndWait.
    virtual HCURSOR BeginWait();
    virtual void EndWait(HCURSOR previous);
};
