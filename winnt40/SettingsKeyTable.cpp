#include "winnt40/SettingsKeyTable.h"

#include "model/GAttributeComposite.h"
#include "model/GDisplayString.h"
#include "model/GEnumAttribute.h"
#include "model/GRangeAttribute.h"
#include "model/GState.h"
#include "model/GStringAttribute.h"
#include "model/GTintaraAttribute.h"

namespace {

uint64_t FilterBit(uint32_t key) { return uint64_t{1} << (key & 63); }

} // namespace

SettingsKeyTable::SettingsKeyTable(MPersistentObject* settings,
                                   std::initializer_list<uint32_t> keys) {
    for (uint32_t key : keys) {
        if (count_ < kMaxKeys && !Asked(key)) {
            entries_[count_++] = {key, nullptr};
            filter_ |= FilterBit(key);
        }
    }
    missing_ = count_;
    if (!settings)
        return;
    // The root is never a match of its own FindByKey.
    if (IsSettingsComposite(settings->classId()))
        Walk(*settings);
    else
        AskInside(*settings);
}

bool SettingsKeyTable::Asked(uint32_t key) const {
    for (size_t i = 0; i < count_; ++i)
        if (entries_[i].key == key)
            return true;
    return false;
}

MPersistentObject* SettingsKeyTable::Find(uint32_t key) const {
    for (size_t i = 0; i < count_; ++i)
        if (entries_[i].key == key)
            return entries_[i].found;
    return nullptr;
}

SHORT SettingsKeyTable::ValueOr(uint32_t key, SHORT fallback) const {
    const GValueAttribute* value = Value(key);
    return value ? value->GetValue() : fallback;
}

void SettingsKeyTable::Walk(MPersistentObject& composite) {
    const auto& children = static_cast<GAttributeComposite&>(composite);
    const uint32_t count = children.ChildCount();
    for (uint32_t i = 0; i < count && missing_ > 0; ++i) {
        if (MPersistentObject* child = children.ChildAt(i))
            Visit(*child);
    }
}

void SettingsKeyTable::Visit(MPersistentObject& child) {
    // As the search of a composite: the child matches first, then its own search runs.
    Note(child.Key(), &child);
    const KvClassId id = child.classId();
    if (IsSettingsComposite(id))
        Walk(child);
    else if (!IsPlainLeaf(id))
        AskInside(child);
}

void SettingsKeyTable::AskInside(MPersistentObject& object) {
    for (size_t i = 0; i < count_ && missing_ > 0; ++i) {
        if (!entries_[i].found)
            Note(entries_[i].key, object.FindByKey(entries_[i].key));
    }
}

void SettingsKeyTable::Note(uint32_t key, MPersistentObject* found) {
    if (!found || !(filter_ & FilterBit(key)))
        return;
    for (size_t i = 0; i < count_; ++i) {
        if (entries_[i].key == key) {
            if (!entries_[i].found) {
                entries_[i].found = found;
                --missing_;
            }
            return;
        }
    }
}

// By the class id, which each persistent class has of its own: a class derived from one of
// these may search in a way of its own.
bool SettingsKeyTable::IsSettingsComposite(KvClassId id) {
    return id == GAttributeComposite::kClassId || id == GState::kClassId ||
           id == GEnumAttribute::kClassId;
}

bool SettingsKeyTable::IsPlainLeaf(KvClassId id) {
    return id == GValueAttribute::kClassId || id == GStringAttribute::kClassId ||
           id == GRangeAttribute::kClassId || id == GTintaraAttribute::kClassId ||
           id == GDisplayStringAttribute::kClassId;
}
