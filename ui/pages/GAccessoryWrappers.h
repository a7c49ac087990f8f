// The accessories of the configuration page: the paper feeder installed under the printer,
// and the output accessory (a stacker, a mailbox unit) with the model it is set up as. A
// change of either makes the driver take the new configuration over and forgets what only
// held for the old one: paper sources and tray assignments for a feeder, the bin, stapling
// and the mailbox names for an output accessory.
#pragma once

#include "kv/KvCString.h"
#include "kv/KvWString.h"
#include "platform/kernel/WinTypes.h"
#include "ui/framework/GComboBoxItem.h"
#include "ui/framework/GControlGroup.h"
#include "ui/framework/GUIElement.h"

#include <cstdint>
#include <memory>
#include <vector>

class GPaperHandlingDevice;

// One entry of an accessory combo: what it shows and the device it stands for (empty: none).
struct GAccessoryEntry {
    KvWString displayName;
    KvCString deviceName;
};

// The text shown for an accessory of the printer: the texts of the accessories the module
// knows by name, the device name itself for any other.
KvWString AccessoryDisplayName(const KvCString& deviceName);

class GAccessoryNamesItem : public GUIElement {
public:
    static constexpr SHORT kNoSource = 19;

    explicit GAccessoryNamesItem(GUISession* session) : GUIElement(session) {}

    // "None" first, then every optional feeder.
    void ListFeeders(std::vector<GAccessoryEntry>& entries);
    void SetFeeder(const KvCString& deviceName);
    int HasChanged();
    KvCString CurrentFeeder();
};

// Table: 0 the feeder combo, 1 its label.
class GAccessoryWrapper : public GControlGroup {
public:
    GAccessoryWrapper(std::unique_ptr<GAccessoryNamesItem> item, const GControlEntry* table)
        : GControlGroup(item.get(), table), item_(std::move(item)) {}

    void OnAttach() override;
    void UpdateControls(int changed) override;
    void OnCommand() override;
    void UpdateState() override { SetState(item_->State()); }
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

    GComboBoxItem& Combo() { return combo_; }

private:
    void Fill();

    std::unique_ptr<GAccessoryNamesItem> item_;
    GComboBoxItem combo_;
    std::vector<GAccessoryEntry> entries_;
};

class GInstalledOptionsItem : public GUIElement {
public:
    // The options came from the printer: the model is what it reported.
    static constexpr SHORT kFromPrinter = 2;
    static constexpr WORD kNone = 11150;

    explicit GInstalledOptionsItem(GUISession* session) : GUIElement(session) {}

    // "None" first, then every optional output device.
    void ListAccessories(std::vector<GAccessoryEntry>& entries);
    void SetAccessory(const KvCString& deviceName);
    void SetModel(WORD id);
    // The models of the current accessory with their texts (those whose text loads).
    void ListModels(std::vector<WORD>& ids, std::vector<KvWString>& names);
    // The device named by 316, or null.
    GPaperHandlingDevice* CurrentDevice();
    KvCString CurrentAccessory();
    int HasChanged();
};

// Table: 0 the accessory combo, 1 the model label, 2 the model combo.
class GInstalledOptionsWrapper : public GControlGroup {
public:
    GInstalledOptionsWrapper(std::unique_ptr<GInstalledOptionsItem> item,
                             const GControlEntry* table)
        : GControlGroup(item.get(), table), item_(std::move(item)) {}

    void OnAttach() override;
    void UpdateControls(int changed) override;
    void OnCommand() override {}
    void UpdateState() override;
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

    GComboBoxItem& Accessories() { return accessories_; }
    GComboBoxItem& Models() { return models_; }

private:
    void FillAccessories();
    void FillModels();

    std::unique_ptr<GInstalledOptionsItem> item_;
    GComboBoxItem accessories_;
    GComboBoxItem models_;
    std::vector<GAccessoryEntry> entries_;
};

struct GPageBuild;
// The output accessory and the paper feeder of the configuration page (page 7000).
void AddAccessoryGroups(GPageBuild& build);
