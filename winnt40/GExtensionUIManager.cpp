/*
 * Loads and drives a printer's configuration plug-ins. Each GExtensionUIManager wraps either the
 * built-in GExtensionUIHost, chosen by name, or a library exporting the UI_ functions, and
 * forwards the four calls to whichever it holds. GExtensionUIManagerList builds the managers from
 * the plug-in names in the settings and runs the sheet sequence on the shared GUIData. That
 * sequence is a counting pass, allocation of that many page records each carrying a GPageBlock,
 * and a placing pass. At the end, Destroy goes to each plug-in not yet destroyed, the records are
 * freed and the list is cleared.
 */
#include "winnt40/GExtensionUIManager.h"

#include "model/GStringAttribute.h"
#include "model/ModelKeys.h"
#include "persist/MChildIterator.h"
#include "platform/kernel/Kernel.h"
#include "winnt40/GExtensionUIHost.h"
#include "winnt40/services/osfactry.h"

#include <cstring>
#include <new>

// --- One plug-in --------------------------------------------------------------------------------

GExtensionUIManager::GExtensionUIManager(const KvWString& name) { Load(name); }

GExtensionUIManager::~GExtensionUIManager() { Unload(); }

BOOL GExtensionUIManager::Load(const KvWString& name) {
    Unload();
    name_ = name;
    // Plug-in names are compared without regard to case.
    if (name.compareWith(KvWString(kBuiltInHost, KvWString::multiByte), KvWString::ignoreCase) ==
        0) {
        host_.reset(new (std::nothrow) GExtensionUIHost);
        return host_ ? 1 : 0;
    }
    std::u16string file(name.data(), name.length());
    // The plain name is tried first with the usual library search order, and the module's own
    // directory only on failure.
    module_ = LoadLibraryW(file.c_str());
    if (!module_)
        module_ = LoadFromModuleDirectory(name);
    if (!module_)
        return 0;
    interfaceVersion_ =
        reinterpret_cast<UIInterfaceVersionProc>(GetProcAddress(module_, "UI_INTERFACEVERSION"));
    if (interfaceVersion_)
        version_ = interfaceVersion_();
    // A library is kept only at the matching interface version and with UI_INITIALIZE, UI_DESTROY
    // and UI_CONFIGTOSETTINGS. UI_SETTINGSTOCONFIG may be missing, in which case SettingsToConfig
    // answers 0.
    if (interfaceVersion_ && version_ == kUIInterfaceVersion) {
        initialize_ = reinterpret_cast<UIInitializeProc>(GetProcAddress(module_, "UI_INITIALIZE"));
        destroy_ = reinterpret_cast<UIDataProc>(GetProcAddress(module_, "UI_DESTROY"));
        configToSettings_ =
            reinterpret_cast<UIDataProc>(GetProcAddress(module_, "UI_CONFIGTOSETTINGS"));
        settingsToConfig_ =
            reinterpret_cast<UIDataProc>(GetProcAddress(module_, "UI_SETTINGSTOCONFIG"));
        if (initialize_ && destroy_ && configToSettings_)
            return 1;
    }
    // Unloading on failure leaves neither module nor host, so IsLoaded is false and Build drops
    // the manager.
    Unload();
    return 0;
}

// The name beside the module's own file: its directory is the factory's module handle's.
HMODULE GExtensionUIManager::LoadFromModuleDirectory(const KvWString& name) {
    GOSFactory* factory = GOSFactory::Instance();
    WCHAR path[MAX_PATH + 1] = {};
    const DWORD length =
        GetModuleFileNameW(factory ? factory->GetModuleHandle() : nullptr, path, MAX_PATH);
    // A length of MAX_PATH means GetModuleFileNameW cut the path short, so nothing is loaded; a
    // null handle gives the executable's path.
    if (length == 0 || length >= MAX_PATH)
        return nullptr;
    std::u16string file(path, length);
    const size_t slash = file.find_last_of(u'\\');
    // Keeps the directory with its trailing backslash: "C:\dir\drv.dll" becomes "C:\dir\" before
    // the name is appended. With no backslash only the name remains.
    file.resize(slash == file.npos ? 0 : slash + 1);
    file.append(name.data(), name.length());
    return LoadLibraryW(file.c_str());
}

void GExtensionUIManager::Unload() {
    if (module_)
        FreeLibrary(module_);
    // The function pointers point into the freed module, so they are cleared with it.
    module_ = nullptr;
    host_.reset();
    version_ = 0;
    interfaceVersion_ = nullptr;
    initialize_ = nullptr;
    destroy_ = nullptr;
    configToSettings_ = nullptr;
    settingsToConfig_ = nullptr;
}

bool GExtensionUIManager::IsLoaded() const { return module_ || host_; }

WORD GExtensionUIManager::Initialize(GUIData* data, WORD firstPage) {
    if (initialize_)
        return initialize_(data, firstPage);
    return host_ ? host_->Initialize(data, firstPage) : 0;
}

WORD GExtensionUIManager::Destroy(GUIData* data) {
    if (destroy_)
        return destroy_(data);
    return host_ ? host_->Destroy() : 0;
}

WORD GExtensionUIManager::ConfigToSettings(GUIData* data) {
    return configToSettings_ ? configToSettings_(data) : 0;
}

WORD GExtensionUIManager::SettingsToConfig(GUIData* data) {
    return settingsToConfig_ ? settingsToConfig_(data) : 0;
}

// --- The printer's plug-ins ---------------------------------------------------------------------

GExtensionUIManagerList::~GExtensionUIManagerList() { Clear(); }

DWORD GExtensionUIManagerList::Build(GUIData* data) {
    Clear();
    MPersistentObject* names =
        data && data->settings ? data->settings->FindByKey(keys::kPlugIns) : nullptr;
    if (!names)
        return 0;
    std::unique_ptr<MChildIterator> children(names->NewChildIterator());
    // Children that aren't strings are skipped and plug-ins that fail to load are dropped, so
    // positions in the list need not match those in the settings.
    while (children && children->Advance()) {
        auto* text = MClassCast<GStringAttribute>(children->Current());
        if (!text)
            continue;
        auto manager = std::make_unique<GExtensionUIManager>(
            KvWString(text->GetValue(), KvWString::multiByte));
        if (manager->IsLoaded())
            managers_.push_back(std::move(manager));
    }
    // destroyed_ runs parallel to managers_ and marks the plug-ins InitializeAll has already
    // destroyed.
    destroyed_.assign(managers_.size(), false);
    return Count();
}

void GExtensionUIManagerList::BuildWhenEmpty(GUIData* data) {
    if (managers_.empty())
        Build(data);
}

bool GExtensionUIManagerList::MakePageRecords(GUIData* data, WORD count) {
    // The records start zeroed, and each gets a GPageBlock in lParam pointing back to data. On a
    // failed allocation the blocks made so far and the array are freed, and data is left
    // unchanged.
    auto* pages = new (std::nothrow) PROPSHEETPAGEW[count]();
    if (!pages)
        return false;
    for (WORD i = 0; i < count; ++i) {
        auto* block = new (std::nothrow) GPageBlock{};
        if (!block) {
            for (WORD j = 0; j < i; ++j)
                delete reinterpret_cast<GPageBlock*>(pages[j].lParam);
            delete[] pages;
            return false;
        }
        block->size = sizeof(GPageBlock);
        block->data = data;
        pages[i].dwSize = sizeof(PROPSHEETPAGEW);
        pages[i].lParam = reinterpret_cast<LPARAM>(block);
    }
    data->pages = pages;
    data->pageCount = count;
    return true;
}

void GExtensionUIManagerList::FreePageRecords(GUIData* data) {
    // Relies on every record's lParam still holding the block MakePageRecords stored there.
    if (data->pages) {
        for (WORD i = 0; i < data->pageCount; ++i)
            delete reinterpret_cast<GPageBlock*>(data->pages[i].lParam);
        delete[] data->pages;
    }
    data->pages = nullptr;
    data->pageCount = 0;
}

DWORD GExtensionUIManagerList::InitializeAll(GUIData* data) {
    if (!data)
        return 0;
    BuildWhenEmpty(data);
    DWORD total = 0;
    for (auto& manager : managers_)
        total += manager->Initialize(data, 0);
    // The page count travels in 16 bits: no sheet holds more.
    if (total == 0 || total > 0xFFFF || !MakePageRecords(data, WORD(total)))
        return 0;
    // With plug-ins that reported 3 and 2 pages, five records exist and pages are placed from 0
    // and then from 3. A plug-in whose pages would run past the records, such as one now answering
    // 4 at next 3, is destroyed at once and marked so DestroyAll skips it.
    DWORD next = 0;
    for (size_t i = 0; i < managers_.size(); ++i) {
        const WORD pages = managers_[i]->Initialize(data, WORD(next));
        if (pages > 0 && next + pages > total) {
            managers_[i]->Destroy(data);
            destroyed_[i] = true;
        } else {
            next += pages;
        }
    }
    // Returns the pages placed, which may fall short of the records made.
    return next;
}

DWORD GExtensionUIManagerList::InitializeSingle(GUIData* data, WORD pageIndex) {
    if (!data)
        return 0;
    BuildWhenEmpty(data);
    // Earlier records are freed first. Only the first plug-in is asked, and 1 is returned even
    // when there is none.
    FreePageRecords(data);
    if (!MakePageRecords(data, 1))
        return 0;
    if (!managers_.empty())
        managers_.front()->Initialize(data, pageIndex);
    return 1;
}

void GExtensionUIManagerList::DestroyAll(GUIData* data) {
    if (!data)
        return;
    // Only plug-ins that were asked for pages have pages to destroy: an empty list loads none.
    for (size_t i = 0; i < managers_.size(); ++i)
        if (!destroyed_[i])
            managers_[i]->Destroy(data);
    FreePageRecords(data);
    // Clearing the list lets the next call build it again.
    Clear();
}

WORD GExtensionUIManagerList::ConfigToSettingsAll(GUIData* data) {
    BuildWhenEmpty(data);
    WORD result = 0;
    // The last nonzero answer wins; plug-ins without the export answer 0.
    for (auto& manager : managers_)
        if (const WORD answer = manager->ConfigToSettings(data))
            result = answer;
    return result;
}

WORD GExtensionUIManagerList::SettingsToConfigAll(GUIData* data) {
    BuildWhenEmpty(data);
    WORD result = 0;
    for (auto& manager : managers_)
        if (const WORD answer = manager->SettingsToConfig(data))
            result = answer;
    return result;
}

void GExtensionUIManagerList::Clear() {
    // Destroying the managers unloads each library or host.
    managers_.clear();
    destroyed_.clear();
}
