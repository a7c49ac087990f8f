/*
 * Looks up a set of keys in a settings tree in a single pass. The constructor records up to
 * kMaxKeys distinct keys. It then walks known composite classes child by child, noting each child
 * against its key, and asks any other class through FindByKey for each key still missing. The
 * search stops once missing_ reaches zero. filter_ is a 64-bit mask that lets Note skip most
 * children whose key was never asked.
 */
#include "winnt40/SettingsKeyTable.h"

#include "model/GAttributeComposite.h"
#include "model/GConfiguration.h"
#include "model/GDisplayString.h"
#include "model/GEnumAttribute.h"
#include "model/GMedia.h"
#include "model/GMediaPool.h"
#include "model/GRangeAttribute.h"
#include "model/GState.h"
#include "model/GStringAttribute.h"
#include "model/GTintaraAttribute.h"
#include "persist/MPersistentComposite.h"

namespace {

// Keys equal modulo 64 share a bit, so the filter can only rule a key out; Note still compares the
// full key. For example, keys 3 and 67 both set bit 3.
uint64_t FilterBit(uint32_t key) { return uint64_t{1} << (key & 63); }

} // namespace

SettingsKeyTable::SettingsKeyTable(MPersistentObject* settings, std::span<const uint32_t> keys) {
    for (uint32_t key : keys) {
        // Duplicate keys and any keys beyond kMaxKeys are dropped.
        if (count_ < kMaxKeys && !Asked(key)) {
            entries_[count_++] = {key, nullptr};
            filter_ |= FilterBit(key);
        }
    }
    missing_ = count_;
    if (!settings)
        return;
    // A composite root is never a match of its own FindByKey; a leaf is, and is asked.
    if (settings->AsComposite())
        Search(*settings);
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

template <class Composite>
void SettingsKeyTable::Walk(const Composite& composite) {
    const uint32_t count = composite.ChildCount();
    // The loop ends as soon as every key has been found, and null children are skipped.
    for (uint32_t i = 0; i < count && missing_ > 0; ++i) {
        if (MPersistentObject* child = composite.ChildAt(i)) {
            // As the search of a composite: the child matches first, then its own search.
            Note(child->Key(), child);
            Search(*child);
        }
    }
}

void SettingsKeyTable::Search(MPersistentObject& object) {
    switch (object.classId()) {
    case GAttributeComposite::kClassId:
    case GState::kClassId:
    case GEnumAttribute::kClassId:
    case GMediaPool::kClassId:
        Walk(static_cast<const GAttributeComposite&>(object));
        break;
    case MPersistentComposite::kClassId:
    case GConfiguration::kClassId:
        Walk(static_cast<const MPersistentComposite&>(object));
        break;
    case GValueAttribute::kClassId:
    case GStringAttribute::kClassId:
    case GRangeAttribute::kClassId:
    case GTintaraAttribute::kClassId:
    case GDisplayStringAttribute::kClassId:
    case GMedia::kClassId:
        // A leaf finds only itself, which its parent's walk has matched.
        break;
    default:
        AskInside(object);
        break;
    }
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
            // The first object found for a key is kept. Later matches of the same key neither
            // replace it nor lower missing_ again.
            if (!entries_[i].found) {
                entries_[i].found = found;
                --missing_;
            }
            return;
        }
    }
}
