// Quick sets: named copies of the settings the device's default state lists, kept in the
// session's pool and stored with the printer when the sheet closes. One block per session
// holds what every quick-set item of every page shares: the pool's limit, the paper-size
// feature that names user-defined forms, and the state of the quick-set controls.
#pragma once

#include "kv/KvCString.h"
#include "kv/KvWString.h"
#include "ui/framework/GChangeRecord.h"
#include "ui/framework/GUIElement.h"
#include "ui/framework/GUISession.h"

#include <cstdint>
#include <memory>

class GCustomPaperSizeFeature;
class GWatermarkFeature;
class MPersistentObject;

// What the quick-set controls of every page share.
struct GQuickSetWrapperState {
    WORD mode = 0;
    WORD buttonTextId = 11028;
    int firstActivation = 1;
    KvWString editedText;
    KvWString defaultName;
    KvWString untitledName;
    int users = 0;
};

class GQuickSetBlock : public GUISharedObject {
public:
    GQuickSetBlock();
    ~GQuickSetBlock() override;

    int users = 0;
    KvWString currentName;
    WORD limit = 10;
    std::unique_ptr<GCustomPaperSizeFeature> paperSizes;
    std::unique_ptr<GQuickSetWrapperState> wrapperState;
    bool poolLoaded = false;
};

class GQuickSetFeature : public GFeatureItem {
public:
    static constexpr WORD kFirstUserForm = 16384;
    static constexpr WORD kLastUserForm = 17383;
    static constexpr SHORT kFallbackPaper = 1;
    static constexpr UINT kTooMany = 11012;
    static constexpr UINT kStoreFailed = 11055;
    static constexpr UINT kCaption = 11056;
    static constexpr const char* kMultifunctionFinisher = "Multifunction_Finish";

    explicit GQuickSetFeature(GUISession* session);
    ~GQuickSetFeature() override;
    GQuickSetFeature(const GQuickSetFeature&) = delete;
    GQuickSetFeature& operator=(const GQuickSetFeature&) = delete;

    SHORT CurrentValue() override { return 0; }

    // The session's pool, loaded into this session's form on the first use.
    MPersistentObject* Pool();
    MPersistentObject* FindByName(const KvCString& name);
    bool Exists(const KvCString& name) { return FindByName(name) != nullptr; }
    // The quick set of the name holds what a capture of the current settings would, as saved
    // or as the printer prints it now (a set saved with a device since taken off).
    bool Matches(const KvCString& name);
    bool NoLongerMatches();
    // The names in pool order: Restart, then NextName until it answers false.
    void Restart() { next_ = 0; }
    bool NextName(KvCString& name);
    int SelectionChanged();
    bool HasMultifunctionFinisher();
    SHORT DefaultOutputBin();
    // A new settings state (the caller owns it) with the current values of the settings the
    // device's defaults list.
    std::unique_ptr<MPersistentObject> Capture();
    // Refused with a message (window) when the pool is over its limit.
    bool Save(const KvCString& name, HWND window);
    bool Rename(const KvCString& oldName, const KvCString& newName);
    bool Remove(const KvCString& name);
    void Apply(const KvCString& name, HWND window);
    void RebuildDefault(const KvCString& name);
    // Sets the output bin of the quick set of the name to the default one.
    void RefreshOutputBin(const KvCString& name);
    // Stores the pool with the printer; tells the user when it cannot.
    bool StorePool(HWND window);

    GQuickSetBlock& Block() { return *block_; }
    static KvCString Text(UINT id);

private:
    void LoadPool();
    // Writes a setting of a quick set over the current one (within the settings) through the
    // session; path: the keys of the sections above it.
    void WriteOver(MPersistentObject& settings, MPersistentObject& current,
                   const MPersistentObject& value, GKeyPath& path);
    // The paper's form name, when the paper is a user-defined form the driver knows.
    bool FormName(SHORT paper, KvCString& name);
    // The quick set's entry holds what a capture of the current settings would.
    bool HoldsTheSettings(MPersistentObject* entry);

    GQuickSetBlock* block_ = nullptr;
    WORD sharedId_ = 0;
    std::unique_ptr<GWatermarkFeature> watermarks_;
    size_t next_ = 0;
};
