// Items that read and write one value somewhere inside the settings tree: GSettingValueItem a
// value attribute of a sub-composite (or of the settings themselves), with the list of the
// values offered taken from an association list of the capabilities; GTintaraValueItem one
// byte of a Tintara attribute.
#pragma once

#include "ui/framework/GUIElement.h"

#include <cstdint>
#include <memory>

class MChildIterator;
class MPersistentObject;

class GSettingValueItem : public GUIElement {
public:
    static constexpr uint16_t kAssociationListClass = 772;

    GSettingValueItem(GUISession* session, uint32_t listKey, uint32_t pathKey, uint32_t valueKey);
    ~GSettingValueItem() override;

    // 1 when written (or already so); 0 when the value cannot be written.
    virtual int SetValue(SHORT value);
    // 1 with the value; 0 (and 0) when it cannot be read.
    virtual int GetValue(WORD& value);
    // 1 when the value changed in the open action.
    virtual int WasChanged();
    SHORT CurrentValue();

    // A fresh walk over the association list of the capabilities; false without the list.
    bool RestartValues();
    // The next association's value and string id: false at the end or at an entry that
    // holds no numbers.
    bool NextValue(SHORT& value, WORD& stringId);

    uint32_t ListKey() const { return listKey_; }
    uint32_t PathKey() const { return pathKey_; }
    uint32_t ValueKey() const { return valueKey_; }

protected:
    // The composite that holds the value: the settings, or their path-key child.
    MPersistentObject* Holder();

private:
    std::unique_ptr<MChildIterator> values_;
    uint32_t listKey_;
    uint32_t pathKey_;
    uint32_t valueKey_;
};

class GTintaraValueItem : public GSettingValueItem {
public:
    static constexpr uint16_t kTintaraClass = 792;

    GTintaraValueItem(GUISession* session, uint32_t listKey, uint32_t pathKey, uint32_t valueKey,
                      int32_t kind, int32_t row)
        : GSettingValueItem(session, listKey, pathKey, valueKey), kind_(kind), row_(row) {}

    int SetValue(SHORT value) override;
    int GetValue(WORD& value) override;

private:
    int32_t kind_;
    int32_t row_;
};
