/*
 * Reads and writes one setting through an accessor on a holder composite that is looked up again
 * on every call, and walks a capability association list of value and string-id pairs to offer the
 * choices. The Tintara item uses the same holder lookup but reads and writes one byte of a Tintara
 * attribute, chosen by kind and row, instead of a plain value attribute.
 */
#include "ui/pages/GSettingValueItem.h"

#include "model/GTintaraAttribute.h"
#include "model/GValueAttribute.h"
#include "model/ModelKeys.h"
#include "persist/MAssociationList.h"
#include "persist/MChildIterator.h"
#include "ui/framework/GSettingsAccessor.h"
#include "ui/framework/GUISession.h"

GSettingValueItem::GSettingValueItem(GUISession* session, uint32_t listKey, uint32_t pathKey,
                                     uint32_t valueKey)
    : GUIElement(session), listKey_(listKey), pathKey_(pathKey), valueKey_(valueKey) {}

GSettingValueItem::~GSettingValueItem() = default;

MPersistentObject* GSettingValueItem::Holder() {
    if (!Session())
        return nullptr;
    GSettingsAccessor view = Session()->MakeAccessor();
    // The job-section key means the settings composite itself, so no descent is made; any other
    // key must name a child, or there is no holder.
    if (pathKey_ != keys::kJobSection && !view.Descend(pathKey_))
        return nullptr;
    return view.Composite();
}

int GSettingValueItem::SetValue(SHORT value) {
    MPersistentObject* holder = Holder();
    return holder ? GSettingsAccessor(holder, Session(), 0).SetValue(valueKey_, value) : 0;
}

int GSettingValueItem::GetValue(WORD& value) {
    value = 0;
    MPersistentObject* holder = Holder();
    SHORT read = 0;
    if (!holder || !GSettingsAccessor(holder, Session(), 0).GetValue(valueKey_, read))
        return 0;
    // The signed value passes bit for bit: -1 comes out as 65535, and CurrentValue turns it back
    // into -1.
    value = WORD(read);
    return 1;
}

int GSettingValueItem::WasChanged() {
    MPersistentObject* holder = Holder();
    return holder ? GSettingsAccessor(holder, Session(), 0).HasChangeRecord(valueKey_) : 0;
}

SHORT GSettingValueItem::CurrentValue() {
    WORD value = 0;
    GetValue(value);
    return SHORT(value);
}

bool GSettingValueItem::RestartValues() {
    // Dropping the old walk first means a failed restart leaves NextValue returning false instead
    // of going on with a stale list.
    values_.reset();
    MPersistentObject* list =
        Session() ? Session()->MakeCapabilityAccessor().FindTyped(listKey_, kAssociationListClass)
                  : nullptr;
    if (!list)
        return false;
    values_.reset(list->NewChildIterator());
    return values_ != nullptr;
}

bool GSettingValueItem::NextValue(SHORT& value, WORD& stringId) {
    if (!values_ || !values_->Advance())
        return false;
    auto* association = MClassCast<MPersistentAssociation>(values_->Current());
    auto* key = association ? MClassCast<GValueAttribute>(association->KeyObject()) : nullptr;
    auto* text = association ? MClassCast<GValueAttribute>(association->ValueObject()) : nullptr;
    // An entry that is not an association of two value attributes ends the walk, just as the end
    // of the list does.
    if (!key || !text)
        return false;
    value = key->GetValue();
    stringId = WORD(text->GetValue());
    return true;
}

int GTintaraValueItem::GetValue(WORD& value) {
    value = 0;
    MPersistentObject* holder = Holder();
    auto* tintara = holder ? MClassCast<GTintaraAttribute>(holder->FindByKey(ValueKey())) : nullptr;
    BYTE byte = 0;
    if (!tintara || !tintara->GetSetting(kind_, row_, byte))
        return 0;
    value = byte;
    return 1;
}

int GTintaraValueItem::SetValue(SHORT value) {
    MPersistentObject* holder = Holder();
    auto* tintara = holder ? MClassCast<GTintaraAttribute>(holder->FindByKey(ValueKey())) : nullptr;
    // Nothing is written when bit 0 of the session's access mode is set.
    if (!tintara || !Session() || (Session()->AccessMode() & 1))
        return 0;
    // The attribute is recorded before its byte changes, so the edit belongs to the open action.
    Session()->RecordChange(*tintara, nullptr);
    return tintara->SetSetting(kind_, row_, BYTE(value)) ? 1 : 0;
}
