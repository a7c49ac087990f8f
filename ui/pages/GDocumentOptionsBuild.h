// The groups of the document options, the configuration extras and held jobs, as the page
// builders add them to their pages in each page's order, and the dialogs they open.
#pragma once

#include "platform/kernel/WinTypes.h"

#include <cstdint>
#include <memory>

struct GPageBuild;
class GModalDialog;
class GUISession;

namespace GDocumentOptionsBuild {

// Page 3000: the options box's layout and two-sided printing with its hint.
void AddDuplexGroups(GPageBuild& build);
// The hint button of a control beside lockable feature n.
void AddHint(GPageBuild& build, DWORD control, uint32_t feature);
// Page 3000: the quality radios.
void AddFinishingGroups(GPageBuild& build);
// Page 4000: the destination features with the held-job dialog, and their hint.
void AddDestinationGroups(GPageBuild& build);
// Page 6000: the picture (first of the page).
void AddEffectsPicture(GPageBuild& build);
// Page 6000: the hints of the scale and of the other paper, the watermarks' edit button
// with its dialog, and its hint.
void AddEffectsGroups(GPageBuild& build);
// Page 7000: the installed configuration and collation with their hints, the duplex unit.
void AddConfigurationGroups(GPageBuild& build);
// Page 7000: the button of the memory dialog, and the device update button.
void AddDeviceUpdateGroup(GPageBuild& build);
// The memory and disk dialog (7500) with its groups.
std::unique_ptr<GModalDialog> MakeMemoryDialog(GUISession& session, HWND owner);
// The held-job dialog (11000) with its group.
std::unique_ptr<GModalDialog> MakeJobStorageDialog(GUISession& session, HWND owner);
// The group of the debug template (10000), which no sheet shows.
void AddDebugGroups(GPageBuild& build);

} // namespace GDocumentOptionsBuild
