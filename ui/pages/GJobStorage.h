// Held jobs: a job kept on the printer to be printed (again) from its control panel. The
// destination page's launcher opens the held-job dialog, whose group edits the mode, the
// user and job names and the PIN of a protected job.
#pragma once

#include "kv/KvWString.h"
#include "model/ModelKeys.h"
#include "ui/framework/GComboBoxItem.h"
#include "ui/framework/GControlGroup.h"
#include "ui/framework/GUIElement.h"
#include "ui/pages/GEntryText.h"

#include <cstdint>
#include <memory>

class GModalDialog;

class GJobStorageFeature : public GFeatureItem {
public:
    enum Mode : SHORT { kOff = 0, kQuickCopy = 1, kProofAndHold = 2, kStoredJob = 3, kPrivate = 4 };

    explicit GJobStorageFeature(GUISession* session) : GFeatureItem(session, keys::kJobStorage) {}
    int Exists();
    KvWString Text(uint32_t key);
    // Adds the text attribute when the settings have none yet.
    int SetText(uint32_t key, const KvWString& text);
    SHORT PinRequired() { return GetSettingValue(keys::kStoredJobPrivate); }
    int SetPinRequired(SHORT value);
    // The capabilities' 238: the jobs are kept on a Multiloom's disk.
    SHORT IsMultiloom();
    // Quick copy and stored jobs need the Multiloom.
    bool DiskModesOffered() { return GetSettingValue(keys::kMultiloomInstalled) == 1; }
};

// The group of the held-job dialog; the table's order is the one below.
class GJobStorageWrapper : public GControlGroup {
public:
    enum Index : WORD {
        kOffRadio = 0,
        kPinCheck = 1,
        kProofRadio = 2,
        kStoredRadio = 3,
        kPrivateRadio = 4,
        kUserEdit = 5,
        kJobEdit = 6,
        kPinLabel = 7,
        kPinEdit = 8,
        kPinNote = 9,
        kDescription = 10,
        kQuickCopyRadio = 11,
        kUserNote = 12,
        kUserLabel = 13,
        kJobLabel = 14,
        kJobBox = 15,
    };
    static constexpr UINT kUntitled = 12111;
    static constexpr UINT kFirstDescription = 12101;
    static constexpr UINT kFirstMultiloomDescription = 12106;

    GJobStorageWrapper(std::unique_ptr<GJobStorageFeature> feature, const GControlEntry* table)
        : GControlGroup(feature.get(), table), feature_(std::move(feature)) {}
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    void OnAttach() override;
    void UpdateControls(int changed) override;
    void OnCommand() override;
    void UpdateState() override { SetState(0); }

    // The checks on a buffer of kJobFieldLength + 1 characters.
    int CheckUserName(WCHAR* text, int complete);
    int CheckJobName(WCHAR* text, int complete);
    int CheckPin(WCHAR* text, int complete);
    void CompleteJobData();

private:
    bool IsChecked(WORD index);
    // The edit's text, at most `length` characters, in a buffer of the field's size.
    void ReadEdit(WORD index, WCHAR* text, size_t length);
    int RunCheck(WORD index, WCHAR* text, int complete);
    LRESULT OnEditNotification(WORD index, WORD code);
    std::unique_ptr<GJobStorageFeature> feature_;
};

// The interlock lock state under one key: what the destination launcher shows.
class GLockStateItem : public GUIElement {
public:
    GLockStateItem(GUISession* session, uint32_t key) : GUIElement(session), key_(key) {}
    SHORT State() override;

private:
    uint32_t key_;
};

// Table: 0 the group box, 1 the combo of destination features, 2 "Параметры...".
class GDestinationFeaturesWrapper : public GControlGroup {
public:
    static constexpr UINT kFirstFeatureName = 11041;

    GDestinationFeaturesWrapper(std::unique_ptr<GLockStateItem> lock, const GControlEntry* table,
                                std::unique_ptr<GModalDialog> dialog, WORD count = 1);
    ~GDestinationFeaturesWrapper() override;
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    void OnAttach() override;
    void UpdateControls(int) override {}
    void OnCommand() override {}
    void UpdateState() override;
    void SetState(SHORT state) override;
    void ApplyLockState(SHORT state);
    void FillList();
    GModalDialog& Dialog() { return *dialog_; }

private:
    std::unique_ptr<GLockStateItem> lock_;
    std::unique_ptr<GModalDialog> dialog_;
    GComboBoxItem combo_;
    WORD count_;
};
