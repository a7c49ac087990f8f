// The pipeline element that stands for one add-on library inside a peripheral composite: it
// loads the library, asks it for its own pipeline element through a creation entry, hands
// every command to that element, and gives the element back through a destruction entry
// before the library is unloaded. The entries are named by the page-description language of
// the peripheral ("_C_GENERIC_ADDON"/"_D_GENERIC_ADDON" for kind 0, then VQLXL, VQL, PS and
// ZKM for kinds 1 to 4; other kinds name none, so nothing is ever created).
//
// Add-on mode 0 loads the add-on around each command, 1 holds it from construction (and
// after a restore) to destruction, any other mode never loads it on demand. A library path
// that is not absolute is taken from the driver's own folder, never from the current folder
// or a search path; without a known driver folder such a path loads nothing.
//
// An add-on element is never dropped without being handed to the destruction entry (a library
// without one has the element deleted through its own destructor before it unloads): a
// restore keeps the element it creates from the library and lets go of the stored copy, which
// the restore made and no library owns.
//
// Stored form after the element's part: version word 1; the library as an object graph; the
// creation and destruction entry names (a 32-bit length in characters, then the UTF-16
// characters); the add-on mode and the language kind (32-bit each); the add-on element as an
// object graph of its counted reference.
#pragma once

#include "filters/GFilter.h"
#include "kv/KvWString.h"
#include "persist/GDynamicLibrary.h"

#include <cstdint>

class GPeripheralProxy : public GFilter {
    M_CLASS(GPeripheralProxy, GFilter, 779, Trusted);
    M_STORED_FORM(GPeripheralProxy);

public:
    static constexpr uint32_t kVersion = 1;

    // An empty path, kind 6, mode 2: nothing created.
    GPeripheralProxy();
    // Mode 1 creates the add-on at once.
    GPeripheralProxy(const KvWString& libraryPath, LONG languageKind, LONG addOnMode);
    // Shares the add-on element; the library copy takes a load of its own.
    GPeripheralProxy(const GPeripheralProxy& other);
    GPeripheralProxy& operator=(const GPeripheralProxy&) = delete;
    // Releases the add-on.
    ~GPeripheralProxy() override;

    // Itself; or the same class, equal element parts, equal libraries and entry names.
    bool IsSameContents(const MPersistentObject* other) const override;

    GCountedPtr Process(GCommand* command) override;
    DWORD GetWeight() override { return 0; }

    bool HasAddOn() const { return static_cast<bool>(addOn_); }
    GFilter* GetAddOn() const { return static_cast<GFilter*>(addOn_.Get()); }
    const KvWString& GetCreationEntry() const { return createName_; }
    const KvWString& GetDestructionEntry() const { return destroyName_; }
    const GDynamicLibrary& GetLibrary() const { return library_; }
    LONG GetProxyLanguageKind() const { return kind_; }
    LONG GetProxyAddOnMode() const { return mode_; }

    // The entry names of a language kind (both empty outside 0 to 4).
    static void EntryNames(LONG languageKind, KvWString& creation, KvWString& destruction);
    // The path as the proxy loads it: an absolute one as it is, any other in the driver's
    // folder (empty when that folder is not known).
    static KvWString ResolvePath(const KvWString& path);

private:
    void Save(MFieldWriter out) const;
    void Restore(MFieldReader in);
    // Loads the library and holds the element its creation entry answers (none when it does
    // not load or lacks the entry).
    void CreateAddOn();
    // Hands the element to the destruction entry and unloads the library.
    void ReleaseAddOn();

    GCountedPtr addOn_;
    KvWString createName_;
    KvWString destroyName_;
    LONG kind_ = kDefaultLanguageKind;
    LONG mode_ = kNoAddOns;
    GDynamicLibrary library_;
};
