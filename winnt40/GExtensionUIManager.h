// The configuration plug-ins of a printer: libraries exporting the UI_ interface, named by the
// settings (attribute 63, a list of strings), or the built-in extension host under the name
// "GExtensionUIManager". GExtensionUIManager is one loaded plug-in; GExtensionUIManagerList
// drives all of a printer's plug-ins together when the property sheets ask for pages, take
// them down, or convert between the configuration and the settings.
//
// A plug-in is used only with interface version 2 and the entries UI_INITIALIZE, UI_DESTROY
// and UI_CONFIGTOSETTINGS; UI_SETTINGSTOCONFIG may be missing. A name that loads nowhere (as
// given, then in the module's own directory) is skipped without a message.
#pragma once

#include "kv/KvWString.h"
#include "winnt40/GUIData.h"

#include <memory>
#include <vector>

class GExtensionUIHost;

class GExtensionUIManager {
public:
    // The name that selects the built-in extension host.
    static constexpr char kBuiltInHost[] = "GExtensionUIManager";

    explicit GExtensionUIManager(const KvWString& name);
    ~GExtensionUIManager();
    GExtensionUIManager(const GExtensionUIManager&) = delete;
    GExtensionUIManager& operator=(const GExtensionUIManager&) = delete;

    // 1 when the plug-in is usable; else 0, and the object holds nothing.
    BOOL Load(const KvWString& name);
    void Unload();
    bool IsLoaded() const;

    // The plug-in's entries, or the built-in host's; 0 when there is neither.
    WORD Initialize(GUIData* data, WORD firstPage);
    WORD Destroy(GUIData* data);
    WORD ConfigToSettings(GUIData* data);
    WORD SettingsToConfig(GUIData* data);

    const KvWString& Name() const { return name_; }
    HMODULE Module() const { return module_; }
    DWORD InterfaceVersion() const { return version_; }

private:
    HMODULE LoadFromModuleDirectory(const KvWString& name);

    KvWString name_;
    HMODULE module_ = nullptr;
    DWORD version_ = 0;
    std::unique_ptr<GExtensionUIHost> host_;
    UIInterfaceVersionProc interfaceVersion_ = nullptr;
    UIInitializeProc initialize_ = nullptr;
    UIDataProc destroy_ = nullptr;
    UIDataProc configToSettings_ = nullptr;
    UIDataProc settingsToConfig_ = nullptr;
};

class GExtensionUIManagerList {
public:
    GExtensionUIManagerList() = default;
    ~GExtensionUIManagerList();
    GExtensionUIManagerList(const GExtensionUIManagerList&) = delete;
    GExtensionUIManagerList& operator=(const GExtensionUIManagerList&) = delete;

    // Loads the plug-ins the record's settings name, in their order: the number loaded.
    DWORD Build(GUIData* data);
    // Asks every plug-in for its page count, makes that many page records in the record,
    // then has each plug-in fill its own from its first index on. A plug-in that asks for
    // more pages than remain is destroyed at once and its pages are not counted. The number
    // of pages the plug-ins filled.
    DWORD InitializeAll(GUIData* data);
    // One page record, filled by the first plug-in at the index given. 1.
    DWORD InitializeSingle(GUIData* data, WORD pageIndex);
    // Each plug-in destroys its pages (once, whatever the pages came to), the page records
    // go and the list is emptied.
    void DestroyAll(GUIData* data);
    // The last non-zero answer of the plug-ins, 0 when all answered 0.
    WORD ConfigToSettingsAll(GUIData* data);
    WORD SettingsToConfigAll(GUIData* data);
    void Clear();
    DWORD Count() const { return DWORD(managers_.size()); }
    GExtensionUIManager* At(DWORD index) const { return managers_[index].get(); }

private:
    void BuildWhenEmpty(GUIData* data);
    // count zeroed page records, each with its block, into the record.
    static bool MakePageRecords(GUIData* data, WORD count);
    static void FreePageRecords(GUIData* data);

    std::vector<std::unique_ptr<GExtensionUIManager>> managers_;
    // The plug-ins that have destroyed their pages already.
    std::vector<bool> destroyed_;
};
