// The module's own configuration plug-in, behind the interface every plug-in library offers:
// the sheet host asks UI_INITIALIZE first for the number of pages and then to fill the page
// records; the plug-in makes the session, one page per record with its groups, and the
// interlock rules, and UI_DESTROY takes down what that GUIData's initialisation made.
#pragma once

#include "winnt40/GUIData.h"
#include "winnt40/LibraryEntry.h"

#include <cstdint>

namespace UIPlugin {

// Templates and help ids of the pages, in the order the sheets show them.
struct PageSpec {
    WORD templateId;
    WORD helpId;
};
inline constexpr PageSpec kPage3000{3000, 300}, kPage6000{6000, 500}, kPage2000{2000, 200},
    kPage4000{4000, 400}, kPage6500{6500, 800}, kPage1000{1000, 100}, kPage14000{14000, 900},
    kPage12000{12000, 700}, kPage7000{7000, 600};
// The configuration's output driver (key 101 inside 98) and the class that adds page 6500.
inline constexpr uint16_t kPostScriptClass = 768;

} // namespace UIPlugin

TARN_MODULE_EXPORT DWORD WINAPI UI_INTERFACEVERSION();
TARN_MODULE_EXPORT WORD WINAPI UI_INITIALIZE(GUIData* data, DWORD firstPage);
TARN_MODULE_EXPORT WORD WINAPI UI_DESTROY(GUIData* data);
TARN_MODULE_EXPORT WORD WINAPI UI_CONFIGTOSETTINGS(GUIData* data);
TARN_MODULE_EXPORT WORD WINAPI UI_SETTINGSTOCONFIG(GUIData* data);
