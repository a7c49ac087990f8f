// What the driver and its extensions exchange: the descriptor an extension fills in about
// itself, the status codes every function of the extension interface answers, and the
// function tables handed across. Extensions are separate libraries that see exactly these
// layouts; the descriptor is stored as attributes of the printer's model (key 368).
#pragma once

#include "platform/kernel/WinTypes.h"
#include "platform/ui/User.h"

#include <cstddef>

// Status codes of the extension interface.
inline constexpr WORD kExtOk = 0;
inline constexpr WORD kExtNotFound =
    1; // null context or output, nothing matched, no library or entry
inline constexpr WORD kExtSettingsTruncated = 2; // the buffer is shorter than the stored settings
inline constexpr WORD kExtUnknownValue = 3;
inline constexpr WORD kExtUnsupported = 5; // interface id or operation, or no extension support
inline constexpr WORD kExtNoTrayMap = 7;
inline constexpr WORD kExtNoBinMap = 8;
inline constexpr WORD kExtTooMany = 9;     // four extensions are registered already
inline constexpr WORD kExtNoSettings = 10; // no settings stored, or the extension is not registered
inline constexpr WORD kExtSettingsShort = 11; // the stored settings are shorter than the buffer
inline constexpr WORD kExtDuplicate = 13;
inline constexpr WORD kExtBadDescriptor =
    14; // a required text is missing or not terminated in its field
inline constexpr WORD kExtSettingsTooLong = 15;

// Every text is 8-bit and zero-terminated within its field.
struct GExtensionDescriptor {
    // Capability bits.
    static constexpr DWORD kTrays = 1;
    static constexpr DWORD kBins = 2;
    static constexpr DWORD kPages = 4;
    static constexpr DWORD kJobLibrary = 8;

    char description[40]; // 988
    char name[40];        // 989: the identity every look-up uses
    char title[32];       // 990
    DWORD capabilities;   // 996
    char uiLibrary[30];   // 991
    char jobLibrary[30];  // 992, required with kJobLibrary
    char vendor[40];      // 993
    char comment[60];     // 994
};
static_assert(sizeof(GExtensionDescriptor) == 276);
static_assert(offsetof(GExtensionDescriptor, capabilities) == 112);
static_assert(offsetof(GExtensionDescriptor, uiLibrary) == 116);
static_assert(offsetof(GExtensionDescriptor, jobLibrary) == 146);
static_assert(offsetof(GExtensionDescriptor, vendor) == 176);
static_assert(offsetof(GExtensionDescriptor, comment) == 216);

// Longest settings an extension keeps, in bytes.
inline constexpr WORD kMaxExtensionSettings = 50;
// Most extensions a printer carries.
inline constexpr WORD kMaxExtensions = 4;
// The interface id of the table TarnDrv_QueryInterface hands out.
inline constexpr WORD kDriverUIInterface = 50;
// Interface ids of "TarnExt_QueryInterface".
inline constexpr WORD kExtRegistrationInterface = 0;
inline constexpr WORD kExtUIInterface = 1;
inline constexpr WORD kExtJobInterface = 2;
inline constexpr char kExtQueryInterface[] = "TarnExt_QueryInterface";

using TarnDrvQueryInterfaceProc = WORD(WINAPI*)(WORD interfaceId, void** table);
using TarnExtQueryInterfaceProc = WORD(WINAPI*)(WORD interfaceId, void* table);

// The driver's user-interface table (interface id 50), in this order.
using TarnDrvUIGetValueProc = WORD(WINAPI*)(WORD valueId, void* out, void* context);
using TarnDrvUIGetExtSettingsProc = WORD(WINAPI*)(BYTE* buffer, WORD size, const char* name,
                                                  void* context);
using TarnDrvUISetExtSettingsProc = WORD(WINAPI*)(const BYTE* data, WORD length, const char* name,
                                                  void* context);

// One page an extension offers.
struct GExtensionPage {
    DWORD flags;
    DWORD unused;
    LPCWSTR dialogTemplate;
    DLGPROC dialogProc;
};
static_assert(sizeof(GExtensionPage) == 8 + 2 * sizeof(void*));

// An extension's user-interface table (interface id 1).
struct GExtensionUITable {
    WORD(WINAPI* GetPages)
    (WORD* count, GExtensionPage* pages, TarnDrvQueryInterfaceProc query, void* context);
    WORD(WINAPI* Destroy)(void* context);
};

// The trays or bins an extension declares (GetTrayMap, GetBinMap): groups one after the
// other, each a header followed by its entries, the next group's header right after them;
// nothing past a group's count is read. GroupEntries and NextGroup walk them.
struct GExtensionGroup {
    const char* name;
    WORD count;
    WORD reserved;
};
struct GExtensionTrayEntry {
    const char* name;
    WORD number;
    WORD deviceTray;
};
struct GExtensionBinEntry {
    const char* displayName;
    WORD number;
    WORD reserved;
    const char* jobName;
};

template <class Entry>
const Entry* GroupEntries(const GExtensionGroup* group) {
    return reinterpret_cast<const Entry*>(reinterpret_cast<const char*>(group) +
                                          sizeof(GExtensionGroup));
}
template <class Entry>
const GExtensionGroup* NextGroup(const GExtensionGroup* group) {
    return reinterpret_cast<const GExtensionGroup*>(GroupEntries<Entry>(group) + group->count);
}

// An extension's registration table (interface id 0); entry 4 is not used.
struct GExtensionRegistrationTable {
    WORD(WINAPI* Describe)(GExtensionDescriptor* descriptor, WORD outputKind);
    WORD(WINAPI* GetTrayMap)(void** groups, WORD* count, WORD outputKind);
    WORD(WINAPI* GetBinMap)(void** groups, WORD* count, WORD outputKind);
    WORD(WINAPI* Registered)();
    void* unused;
    WORD(WINAPI* GetDefaultSettings)(void** data, WORD* length);
};

// An extension's job-side table (interface id 2).
struct GExtensionJobTable {
    WORD(WINAPI* Open)(DWORD* capabilities, TarnDrvQueryInterfaceProc query);
    WORD(WINAPI* Close)();
    WORD(WINAPI* GetData)(DWORD kind, void** data, WORD* length);
    WORD(WINAPI* FreeData)(void* data);
};
