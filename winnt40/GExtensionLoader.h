// The driver extensions of one printer, on the driver's side: registering and unregistering
// an extension library in the printer's settings (its descriptor under key 368, its default
// settings under key 367), the value queries extensions make, and, while a job is built, the
// extensions' job-side libraries with the data they add at document start and end and as
// pass-through commands around other commands.
//
// Every failure is a status of the extension interface (GExtensionDescriptor.h).
#pragma once

#include "winnt40/GExtensionModel.h"
#include "winnt40/services/GExtensionHooks.h"

class GCommand;
class GDriverObjectBase;
class MPersistentObject;

class GExtensionLoader : public GExtensionHooks {
public:
    // What Open reports when it fails, and the bits of what a job-side library delivers.
    static constexpr DWORD kOpenFailed = 16;
    static constexpr DWORD kStartData = 0x20;
    static constexpr DWORD kEndData = 0x40;
    static constexpr DWORD kStartData2 = 0x80;
    static constexpr DWORD kEndData2 = 0x100;
    static constexpr DWORD kAfter = 0x200;
    static constexpr DWORD kBefore = 0x400;
    static constexpr DWORD kAfterFlagged = 0x800;
    static constexpr DWORD kBeforeFlagged = 0x1000;
    // The output kinds extensions are told, by the printer's output driver.
    static constexpr WORD kXLOutput = 12;
    static constexpr WORD kVqlOutput = 11;

    // settings: what the loader works on, asked again before every use (the owner's current
    // settings).
    using SettingsSource = MPersistentObject* (*)(GDriverObjectBase& owner);
    GExtensionLoader(GDriverObjectBase& owner, SettingsSource settings);
    ~GExtensionLoader() override;
    GExtensionLoader(const GExtensionLoader&) = delete;
    GExtensionLoader& operator=(const GExtensionLoader&) = delete;

    WORD RegisterExtension(const char* library);
    WORD UnregisterExtension(const char* library);

    // The job side: libraries loaded at document start, unloaded at document end or abort.
    void BeginDocument(GCommand* start) override;
    void EndDocument(GCommand* end) override;
    void AbortDocument(GCommand* abort) override;
    // The command to send in place of command: it with the extensions' pass-through data
    // after (or before) it, or command itself when none answered.
    GCommand* AppendExtensionCommands(GCommand* command, DWORD flag) override;
    GCommand* PrependExtensionCommands(GCommand* command, DWORD flag) override;
    // The job side's copy of an extension's settings (as TarnDrv_UIGetExtSettings).
    WORD GetExtSettings(BYTE* buffer, WORD size, const char* name) const;

    // The value query of extensions (the value ids of model/peripherals/ExtensionValues.h), writing
    // a 16-bit code to out: with settings (a property sheet's), from them; else from the current
    // job's command and the owner's current settings. 1 when out is null or the setting is missing,
    // 3 for an unknown id.
    WORD GetValue(WORD valueId, void* out, MPersistentObject* settings);
    // 12 for the XL driver, 11 for VQL 5, else 0.
    WORD OutputKind() const;

    WORD JobExtensionCount() const { return count_; }
    DWORD OpenedCapabilities(int index) const { return capabilities_[index]; }

    // Tray and bin numbers: an extension's declared number n becomes tray id n + 28 (up to
    // 47), operating-system bin 284 + n and string 10550 + n; bin n becomes bin object
    // n + 41 (up to 70) and bin-map id n + 30 (below 60).
    static constexpr WORD kFirstTray = 28;
    static constexpr WORD kLastTray = 47;
    static constexpr WORD kFirstOsBin = 284;
    static constexpr DWORD kFirstTrayString = 10550;
    static constexpr WORD kFirstBin = 41;
    static constexpr WORD kLastBin = 70;
    static constexpr WORD kFirstBinMapId = 30;
    static constexpr WORD kBinMapEnd = 60;

private:
    // Adds (or, with remove, takes out) the trays and bins the extension declares to the
    // printer's stored maps and device pool: 0, 7 without a tray map, 8 without a bin map,
    // or what the extension answered.
    WORD UpdateMaps(const GExtensionRegistrationTable& table, DWORD capabilities, bool remove);
    MPersistentObject* RegistryRoot() const;
    // The printer's XL or VQL 5 output driver, or null.
    MPersistentObject* OutputDriver() const;
    void CloseJobLibraries();
    void AddDocumentData(GCommand* command, DWORD bit, uint32_t key);
    GCommand* WithPassThrough(GCommand* command, DWORD bit, bool before);

    GDriverObjectBase& owner_;
    SettingsSource settings_;
    GCommand* current_ = nullptr;
    WORD count_ = 0;
    GExtensionModel::Descriptors descriptors_;
    GExtensionModel::Settings cached_;
    GExtensionJobTable tables_[kMaxExtensions] = {};
    HMODULE libraries_[kMaxExtensions] = {};
    DWORD capabilities_[kMaxExtensions] = {};
};
