// The forms page: which paper size and which media type each installed tray holds. The
// assignments live in the form-to-tray database of the settings (one association per tray:
// the size and the type, the default pair standing for "not given"); the page edits a copy
// and puts it in place, so that every edit is one recorded change a Cancel can take back.
// Two rules keep the paper choices of the document in line with the assignments.
#pragma once

#include "kv/KvWString.h"
#include "platform/kernel/WinTypes.h"
#include "ui/framework/GComboBoxItem.h"
#include "ui/framework/GControlGroup.h"
#include "ui/framework/GInterlockRule.h"
#include "ui/framework/GUIElement.h"

#include <cstdint>
#include <memory>
#include <vector>

class GFormToTrayDatabase;

class GFormMediaItem : public GUIElement {
public:
    // The entry of a size or type that is not given.
    static constexpr WORD kUnassigned = 11913;
    // Trays the page never lists: the second tray of the multi-purpose slot and the
    // automatic choice. The multi-purpose tray takes every size and type.
    static constexpr WORD kHiddenTray = 18;
    static constexpr WORD kAutomaticTray = 19;
    static constexpr WORD kMultiPurposeTray = 6;

    explicit GFormMediaItem(GUISession* session) : GUIElement(session) {}

    using Callback = BOOL (*)(WORD id, const KvWString& name, void* context);
    DWORD EnumerateForms(Callback callback, void* context);
    // The tray's size and type; the database's default pair when it has none.
    void GetAssignment(WORD tray, WORD& size, WORD& type);
    void SetAssignment(WORD tray, WORD size, WORD type);
    void ClearAssignments();
    // The trays of the installed feeders, in order; names too when asked for.
    void ListTrays(std::vector<WORD>& ids, std::vector<KvWString>* names);
    WORD SelectedTray();
    void SetSelectedTray(WORD tray);
    // Card stock and labels do not pass through trays 1 and 3.
    bool IsTypeBadForSelectedTray(WORD type);
    static bool IsSizeBadForTray(WORD size, WORD tray);
    WORD DefaultPaperSize();
    // A change of the database, the page's tray or the user's media names.
    int HasChanged();
    // The database of the settings, or null.
    GFormToTrayDatabase* Database();
    // The user's media names (701), in order.
    std::vector<KvWString> UserMediaNames();
};

// Table: 0 the trays combo, 1 the size combo, 2 the type combo, 3 the clear-all button.
class GFormToTrayLinkWrapper : public GControlGroup {
public:
    GFormToTrayLinkWrapper(std::unique_ptr<GFormMediaItem> item, const GControlEntry* table)
        : GControlGroup(item.get(), table), item_(std::move(item)) {}

    void OnAttach() override;
    void UpdateControls(int changed) override;
    void OnCommand() override;
    void UpdateState() override { SetState(item_->State()); }
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

    // Adds the size unless the selected tray cannot take it.
    BOOL AddSize(WORD id, const KvWString& name);
    __attribute__((visibility("default"))) static BOOL
    MediaNameCallback(WORD id, const KvWString& name, void* context);

    GComboBoxItem& Trays() { return trays_; }
    GComboBoxItem& Sizes() { return sizes_; }
    GComboBoxItem& Types() { return types_; }

private:
    // The selected tray after the fill, corrected when the page does not list it.
    WORD FillTrays();
    void FillSizes();
    void FillTypes();

    std::unique_ptr<GFormMediaItem> item_;
    GComboBoxItem trays_;
    GComboBoxItem sizes_;
    GComboBoxItem types_;
    WORD selectedTray_ = GFormMediaItem::kMultiPurposeTray;
};

// Forces the paper sources to the automatic choice while any tray has an assignment, and the
// document's paper size and types to ones some tray holds.
class GFeatureLock83 : public GInterlockRule {
public:
    explicit GFeatureLock83(GUISession* session) : GInterlockRule(session) {}
    void Reset() override;
    void Apply(const std::vector<uint32_t>& changedKeys, int initial) override;

private:
    bool inUse_ = false;
};

// Keeps the held-jobs option in step with the Multiloom disk: it comes from the printer's
// defaults while the disk is installed, and job storage is off without a disk when the
// printer needs one for it.
class GHeldJobsLink : public GInterlockRule {
public:
    explicit GHeldJobsLink(GUISession* session) : GInterlockRule(session) {}
    void Apply(const std::vector<uint32_t>& changedKeys, int initial) override;
};

struct GPageBuild;
// The forms page's group (page 12000).
void AddFormToTrayGroups(GPageBuild& build);
