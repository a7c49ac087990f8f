/*
 * Hosts the user-interface libraries of a printer's extensions inside one configuration plug-in.
 * Initialize serves both passes of the sheet. Without page records it reloads everything through
 * ReadExtensions and returns the page total; with records, PlacePages copies each extension's
 * pages into them. Descriptors, cached settings bytes, interface tables and loaded libraries share
 * one slot per index, and Destroy releases them all together. The WINAPI functions recover the
 * host from the context pointer the extensions were given.
 */
#include "winnt40/GExtensionUIHost.h"

#include "platform/kernel/Kernel.h"
#include "winnt40/GExtensionExports.h"
#include "winnt40/GExtensionLoader.h"
#include "winnt40/services/GDriverInterface.h"
#include "winnt40/services/osfactry.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// The library of the file name beside the module, or null.
HMODULE LoadBesideModule(const char* file, size_t size) {
    KvCString name;
    // An empty or unterminated name loads nothing. Without a factory the directory is empty, and
    // the bare file name goes to LoadLibraryW, which then uses the system's search order.
    if (!GExtensionModel::FieldText(file, size, name) || name.length() == 0)
        return nullptr;
    GOSFactory* factory = GOSFactory::Instance();
    KvWString directory;
    if (factory)
        factory->GetModuleDirectory(directory);
    std::u16string path(directory.data(), directory.length());
    if (!path.empty())
        path += u'\\';
    const KvWString wide(name, KvWString::multiByte);
    path.append(wide.data(), wide.length());
    return LoadLibraryW(path.c_str());
}

// Copies the settings bytes into the buffer: the statuses of the extension interface.
WORD CopySettings(const std::string& bytes, BYTE* buffer, WORD size) {
    // With 10 bytes stored, a size of 6 copies 6 and answers truncated, 12 copies 10 and answers
    // short, and 10 answers ok. A null buffer copies nothing yet gets the same status.
    if (bytes.empty())
        return kExtNoSettings;
    if (buffer)
        std::memcpy(buffer, bytes.data(), std::min<size_t>(bytes.size(), size));
    if (bytes.size() > size)
        return kExtSettingsTruncated;
    return bytes.size() < size ? kExtSettingsShort : kExtOk;
}

} // namespace

GExtensionUIHost::~GExtensionUIHost() { Destroy(); }

WORD GExtensionUIHost::Initialize(GUIData* data, WORD firstPage) {
    data_ = data;
    // Returns zero pages when the 4 bit of the page kind is set or neither the 1 nor the 2 bit is;
    // the test of data->pages then decides which pass this is.
    if (!data || (data->pageKind & 4) || !(data->pageKind & 3))
        return 0;
    return data->pages ? PlacePages(firstPage) : ReadExtensions();
}

WORD GExtensionUIHost::ReadExtensions() {
    // Releases the libraries and tables of any earlier pass before reloading, so a repeated first
    // pass keeps no stale slots.
    Destroy();
    count_ = GExtensionModel::ReadDescriptors(data_->settings, descriptors_);
    GExtensionModel::ReadSettings(data_->settings, settings_);
    WORD total = 0;
    for (size_t i = 0; i < kMaxExtensions; ++i) {
        GExtensionDescriptor* descriptor = descriptors_[i].get();
        if (!descriptor || !(descriptor->capabilities & GExtensionDescriptor::kPages))
            continue;
        libraries_[i] = LoadBesideModule(descriptor->uiLibrary, sizeof descriptor->uiLibrary);
        auto query = libraries_[i] ? reinterpret_cast<TarnExtQueryInterfaceProc>(
                                         GetProcAddress(libraries_[i], kExtQueryInterface))
                                   : nullptr;
        // A missing export or a failed query leaves a zeroed table, whose null GetPages excludes
        // the slot here and in PlacePages.
        if (!query || query(kExtUIInterface, &tables_[i]) != 0)
            tables_[i] = {};
        WORD pages = 0;
        if (tables_[i].GetPages && tables_[i].GetPages(&pages, nullptr, nullptr, this) == 0)
            total = WORD(total + pages);
    }
    return total;
}

WORD GExtensionUIHost::PlacePages(WORD firstPage) {
    WORD total = 0;
    DWORD next = firstPage;
    for (size_t i = 0; i < kMaxExtensions; ++i) {
        GExtensionDescriptor* descriptor = descriptors_[i].get();
        if (!descriptor || !(descriptor->capabilities & GExtensionDescriptor::kPages) ||
            !tables_[i].GetPages)
            continue;
        WORD count = 0;
        if (tables_[i].GetPages(&count, nullptr, nullptr, this) != 0 || count == 0)
            continue;
        std::vector<GExtensionPage> pages(count);
        WORD filled = count;
        if (tables_[i].GetPages(&filled, pages.data(), TarnDrv_QueryInterface, this) != 0)
            continue;
        // An extension that answers more pages the second time is held to what it has room
        // for.
        filled = std::min(filled, count);
        for (WORD entry = 0; entry < filled; ++entry) {
            // A page is placed only when it and all pages after it still fit. With 5 records, next
            // 3 and 3 pages, page 0 is skipped (3 + 3 > 5), and pages 1 and 2 go to records 3 and
            // 4.
            if (DWORD(filled - entry) + next > data_->pageCount || next >= data_->pageCount)
                continue;
            PROPSHEETPAGEW& record = data_->pages[next++];
            record.dwFlags = pages[entry].flags;
            // The dialog template is taken from the extension's own library, which stays loaded
            // until Destroy.
            record.hInstance = libraries_[i];
            record.pszTemplate = pages[entry].dialogTemplate;
            record.pfnDlgProc = pages[entry].dialogProc;
        }
        total = WORD(total + count);
    }
    return total;
}

WORD GExtensionUIHost::Destroy() {
    WORD result = 1;
    // Every slot, whichever indexes the registry used.
    for (size_t i = 0; i < kMaxExtensions; ++i) {
        if (tables_[i].Destroy)
            result = tables_[i].Destroy(this);
        tables_[i] = {};
        descriptors_[i].reset();
        settings_[i].clear();
        if (libraries_[i])
            FreeLibrary(libraries_[i]);
        libraries_[i] = nullptr;
    }
    count_ = 0;
    return result;
}

WORD GExtensionUIHost::GetExtSettings(BYTE* buffer, WORD size, const char* name) const {
    const int index = GExtensionModel::FindByName(descriptors_, name);
    // An unknown name reads as an empty string and so answers kExtNoSettings rather than
    // kExtNotFound.
    return CopySettings(index >= 0 ? settings_[size_t(index)] : std::string(), buffer, size);
}

WORD GExtensionUIHost::SetExtSettings(const BYTE* data, WORD length, const char* name) {
    if (length > kMaxExtensionSettings)
        return kExtSettingsTooLong;
    const int index = GExtensionModel::FindByName(descriptors_, name);
    // Null data is accepted only with length 0, which stores empty settings.
    if (index < 0 || (!data && length))
        return kExtNotFound;
    const int changed =
        GExtensionModel::WriteSettings(data_ ? data_->settings : nullptr, index, data, length);
    // The cached copy is updated even when no settings child had the index, while the answer still
    // reports kExtNotFound.
    settings_[size_t(index)].assign(reinterpret_cast<const char*>(data), length);
    return changed > 0 ? kExtOk : kExtNotFound;
}

WORD GExtensionUIHost::GetValue(WORD valueId, void* out) const {
    GDriverObjectBase* owner = data_ ? data_->driver : nullptr;
    GExtensionLoader* loader = owner ? owner->GetExtensionLoader() : nullptr;
    // The sheet's own settings are passed, so the loader reads values from them rather than from a
    // job.
    if (!loader || !out || !data_->settings)
        return kExtNotFound;
    return loader->GetValue(valueId, out, data_->settings);
}

WORD WINAPI TarnDrv_UIGetValue(WORD valueId, void* out, void* context) {
    // The context is the host that PlacePages and ReadExtensions hand to GetPages.
    return context ? static_cast<GExtensionUIHost*>(context)->GetValue(valueId, out) : kExtNotFound;
}

WORD WINAPI TarnDrv_UIGetExtSettings(BYTE* buffer, WORD size, const char* name, void* context) {
    return context ? static_cast<GExtensionUIHost*>(context)->GetExtSettings(buffer, size, name)
                   : kExtNotFound;
}

WORD WINAPI TarnDrv_UISetExtSettings(const BYTE* data, WORD length, const char* name,
                                     void* context) {
    return context ? static_cast<GExtensionUIHost*>(context)->SetExtSettings(data, length, name)
                   : kExtNotFound;
}
