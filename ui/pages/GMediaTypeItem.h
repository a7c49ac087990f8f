// The paper type of the paper page: a combo of the media types (the automatic choice, the
// printer's types and the user's own names) for the pages the first-page tabs show. Types are
// stored as their English names; another feature may force one, which then shows disabled.
// Choosing a type also keeps the gloss flag and the transparency colour treatment in step.
#pragma once

#include "kv/KvCString.h"
#include "kv/KvWString.h"
#include "ui/framework/GComboBoxItem.h"
#include "ui/framework/GControlGroup.h"
#include "ui/framework/GUIElement.h"

#include <cstdint>
#include <memory>
#include <vector>

class MChildIterator;

class GMediaTypeItem : public GUIElement {
public:
    static constexpr uint16_t kTintaraClass = 792;

    explicit GMediaTypeItem(GUISession* session);
    ~GMediaTypeItem() override;

    // 1 while a type is forced (which is then written for the section shown), else the lock
    // of the section's source where it applies.
    SHORT State() override;
    // false when the stored type has no text to show.
    bool CurrentDisplayName(KvWString& name);
    // The pick of the combo: its text and type id.
    void Store(const KvWString& text, WORD id);
    int HasChanged();
    // The form-to-tray database links some form to a tray other than the default.
    bool IsRestricted();
    // Some tray takes the type on the current paper size.
    bool IsAllowed(WORD id);

    // The user's own names, the iterator over key 701 made anew.
    std::vector<KvCString> RefreshUserNames();
    // The section the page shows: 0, 1 or 2.
    SHORT Section();
    // The name key of the section.
    static uint32_t NameKey(SHORT section);

private:
    std::unique_ptr<MChildIterator> userNames_;
};

// Table: 0 the combo, 1 its label.
class GMediaTypeComboWrapper : public GControlGroup {
public:
    GMediaTypeComboWrapper(std::unique_ptr<GMediaTypeItem> item, const GControlEntry* table);

    void OnAttach() override;
    void UpdateControls(int changed) override;
    void OnCommand() override;
    void UpdateState() override { SetState(item_->State()); }
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    void Fill();

    GMediaTypeItem& Item() { return *item_; }

private:
    std::unique_ptr<GMediaTypeItem> item_;
    GComboBoxItem combo_;
};
