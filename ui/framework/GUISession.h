// The one object through which the pages, control groups, feature items and interlock rules
// of a property sheet read and write the printer settings while the sheet is open. It
// brackets the edits of one user action, records the old value of every attribute written
// inside the bracket, runs the interlock rules pass after pass until the settings settle,
// keeps snapshots that let a modal dialog undo its edits, holds the quick-set pool and the
// objects that several feature items share, and starts the network tool.
//
// It lives from the plug-in's initialisation to its destruction, on the sheet's thread.
#pragma once

#include "kv/KvWString.h"
#include "model/SettingRules.h"
#include "platform/kernel/WinTypes.h"
#include "ui/framework/GChangeRecord.h"
#include "ui/framework/GSettingsAccessor.h"

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

class GInterlockRule;
class GUIDriver;
class GUISessionHost;
class MPersistentObject;

// An object that several feature items of one session share (the watermark state, the
// quick-set block, the pictures' drawing surfaces). The session owns it; the interlock
// values name it by a small id.
class GUISharedObject {
public:
    virtual ~GUISharedObject() = default;
};

class GUISession {
public:
    // Keys of the settings the session itself uses.
    // Settling ends after this many passes, whatever the rules do.
    static constexpr int kMaxPasses = 101;
    // The answer of SquareResolution when the resolution is not square.
    static constexpr SHORT kNoSquareResolution = 32767;
    // The name the quick-set pool is stored under.
    static constexpr const char16_t* kQuicksetPoolName = u"QuicksetPool";
    // The network tool beside the module.
    static constexpr const char* kNetworkTool = "QuoNetLt.exe  /G";
    // The OS family on which the network tool is not started.
    static constexpr DWORD kNoNetworkToolFamily = 2;

    // Takes the capabilities, the settings and the driver object of the sheet, adds an empty
    // interlock composite (283) to the settings and has the driver object make the defaults.
    explicit GUISession(GUISessionHost& host);
    // Stores the quick-set pool when one was fetched; frees the records, snapshots, defaults,
    // rules and shared objects. The interlock composite stays in the settings.
    virtual ~GUISession();
    GUISession(const GUISession&) = delete;
    GUISession& operator=(const GUISession&) = delete;

    // --- Brackets, records and settling ---------------------------------------------------
    // Runs the rules until a pass writes nothing (with initial 1 at least once), at most
    // kMaxPasses passes. A call from inside a rule returns at once.
    virtual void SettleChanges(int initial);
    // The session owns the rule and runs it after the ones added before.
    virtual void AddListener(std::unique_ptr<GInterlockRule> rule);
    // Opens a bracket; answers the nesting before the call. The outermost one keeps the
    // window and forgets the records of the previous action.
    virtual DWORD BeginChange(HWND window);
    // Closes a bracket; answers the new nesting. With no bracket open it does nothing.
    virtual WORD EndChange();
    // Writes every attribute of the records back into the settings, each record's path
    // followed from the settings; then marks the session changed.
    virtual void ApplyChangeRecords(const GChangeRecordList& records);
    // Undoes every change of the open action and forgets it. With no bracket open there is
    // no action of the user's to undo, and nothing happens.
    virtual void RevertChanges();
    // Settles once, the first time; then calls the sheet host's hook (0 without one).
    virtual LRESULT CallHostHook(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    // The driver object's defaults with the stored objects 367 and 366 of the current
    // settings (taking the defaults' values) and the interlock composite.
    virtual void ResetToDefaults();
    // Records the attribute before it is written; the path is copied.
    virtual void RecordChange(const MPersistentObject& attribute, const GKeyPath* path);
    virtual void SetChanged(int flag) { changed_ = flag; }
    virtual void PushSnapshot();
    // Takes the top snapshot off; with revert 1 its values (the oldest of each attribute
    // changed since the push) are written back.
    virtual void PopSnapshot(int revert);
    // Starts the network tool (not on OS family 2), asks the driver object to query the
    // device and converts the reported configuration into settings; answers the query's
    // answer.
    virtual WORD StartNetworkTool();
    // Hands the settings to the driver object's device settings; 1.
    virtual DWORD PassSettingsToDriver();
    virtual DWORD AccessMode();
    virtual DWORD HostWordA() { return hostWordA_; }
    virtual DWORD HostWordB() { return hostWordB_; }
    virtual HWND ChangeWindow() { return changeWindow_; }
    // 0 while more than one bracket is open, else the changed flag.
    virtual int IsChanged();
    // 0, 1 or 2; no feature is asked about yet, so 0.
    virtual WORD QueryFeatureState(WORD feature);

    // --- Plain operations -----------------------------------------------------------------
    // The pool, fetched on the first call from the printer's stored objects, or new and empty
    // (found 0).
    MPersistentObject* QuicksetPool(int* found);
    GSettingsAccessor MakeAccessor();
    GSettingsAccessor MakeCapabilityAccessor();
    GSettingsAccessor MakeInterlockAccessor();
    GSettingsAccessor MakeDeviceAccessor();
    // 1 when the first record of the key has a path that matches.
    int MatchChangeRecord(uint32_t key, const GKeyPath* path) const;
    void AddInterlockValue(std::unique_ptr<MPersistentObject> attribute);
    // The removed attribute (the caller owns it), or null.
    std::unique_ptr<MPersistentObject> RemoveInterlockValue(uint32_t key);
    MPersistentObject* FindInterlockValue(uint32_t key);
    MPersistentObject* WatermarkList();
    MPersistentObject* FindMailboxNames();
    MPersistentObject* FindUserMediaNames();
    SHORT SquareResolution();
    // What the printer has installed, as the sheet's settings hold its installable options
    // (the printer's own in a document sheet, the ones being edited in the device sheet).
    setting_rules::InstalledOptions OptionsInstalled();
    // Brings the settings to what is installed by the rule the record and the job apply: what
    // a quick set saved while a device was there asks of it (the stacker's bin, a tray of the
    // feeder, a stored job) becomes what the printer prints without it, each write a recorded
    // change, so that every page shows what OK stores instead of a value its lists lack.
    void FitToInstalledOptions();
    void HelpFilePath(KvWString& path);
    // The media entry of a user-defined size, kept in the interlock composite (replacing the
    // previous one); null when there is no such size.
    MPersistentObject* CustomSizeMedia(WORD sizeId, WORD xResolution, WORD yResolution);
    using MediaNameCallback = BOOL (*)(WORD id, const KvWString& name, void* context);
    DWORD EnumMediaNames(MediaNameCallback callback, void* context, DWORD customSizes);
    // The forwarders of operations the driver object does not have: 0.
    DWORD ForwardThree(DWORD a, DWORD b, DWORD c);
    DWORD ForwardTwoA(DWORD a, DWORD b);
    DWORD ForwardTwoB(DWORD a, DWORD b);
    DWORD ForwardOne(DWORD a);
    // The driver object's default paper id.
    WORD QueryDriverWord();
    GUIDriver* DriverObject();

    // --- Shared per-session objects -------------------------------------------------------
    // Takes the object with one user and answers its id (never 0).
    WORD AddSharedObject(std::unique_ptr<GUISharedObject> object);
    // The object of the id, or null.
    GUISharedObject* SharedObject(WORD id);
    // One user more; false for an unknown id.
    bool RetainSharedObject(WORD id);
    // One user less; the last one frees the object.
    void ReleaseSharedObject(WORD id);

    // --- What tests and pages read ----------------------------------------------------------
    MPersistentObject* Settings() { return settings_; }
    MPersistentObject* Capabilities() { return capabilities_; }
    MPersistentObject* DefaultSettings() { return defaults_.get(); }
    MPersistentObject* InterlockComposite();
    const GChangeRecordList& ChangeRecords() const { return records_; }
    const std::vector<uint32_t>& ChangedKeys() const { return changedKeys_; }
    WORD Nesting() const { return nesting_; }
    bool ListenersRunning() const { return running_ != 0; }
    size_t SnapshotDepth() const { return snapshots_.size(); }
    // The rules in the order they run.
    size_t ListenerCount() const { return listeners_.size(); }
    GInterlockRule* ListenerAt(size_t i) const { return listeners_[i].get(); }
    GUISessionHost& Host() { return host_; }

private:
    void ApplyRecord(GSettingsAccessor& view, const GChangeRecord& record);

    MPersistentObject* capabilities_ = nullptr;
    MPersistentObject* settings_ = nullptr;
    std::unique_ptr<MPersistentObject> defaults_;
    std::unique_ptr<MPersistentObject> quicksetPool_;
    GUISessionHost& host_;
    std::vector<std::unique_ptr<GInterlockRule>> listeners_;
    GChangeRecordList records_;
    std::vector<uint32_t> changedKeys_;
    // The top is the last.
    std::vector<std::unique_ptr<GChangeRecordList>> snapshots_;
    WORD nesting_ = 0;
    int firstSettleDone_ = 0;
    int changed_ = 0;
    int running_ = 0;
    HWND changeWindow_ = nullptr;
    DWORD hostWordA_ = 0;
    DWORD hostWordB_ = 0;
    struct Shared {
        std::unique_ptr<GUISharedObject> object;
        int users = 0;
    };
    std::map<WORD, Shared> shared_;
    WORD nextSharedId_ = 1;
};
