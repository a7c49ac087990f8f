// The settings (or configuration entries) the record conversion reads, found in one walk of
// the tree: for each key asked, the object that FindByKey on the tree answers (depth first,
// first match, never the tree's root itself), looked for all at once instead of one walk per
// key.
//
// The table holds plain pointers into the tree as it stood when the table was made; it is
// for a conversion that reads the tree and adds, removes and re-keys nothing while it uses
// the table (values may change). The walk takes the children of the model's composites
// (attribute composites, states, enumerations, media pools, configurations and plain
// composites) straight from them and compares the keys of the plain leaves (values, texts,
// ranges, tints, display strings, media) itself, each known by its class id; any other
// object is asked its own FindByKey, so that a class that searches in its own way, which has
// a class id of its own, is searched that way.
#pragma once

#include "model/GValueAttribute.h"
#include "persist/MPersistentObject.h"

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>

class SettingsKeyTable {
public:
    // The most keys a table looks for; keys beyond them are not looked for.
    static constexpr size_t kMaxKeys = 32;

    // Walks settings (null: finds nothing) for the keys given.
    SettingsKeyTable(MPersistentObject* settings, std::span<const uint32_t> keys);
    SettingsKeyTable(MPersistentObject* settings, std::initializer_list<uint32_t> keys)
        : SettingsKeyTable(settings, std::span<const uint32_t>(keys.begin(), keys.size())) {}

    // What settings->FindByKey(key) answered when the table was made; null for a key that
    // was not asked.
    MPersistentObject* Find(uint32_t key) const;
    // The object found when it is a T, else null.
    template <class T>
    T* Find(uint32_t key) const {
        return MClassCast<T>(Find(key));
    }
    GValueAttribute* Value(uint32_t key) const { return Find<GValueAttribute>(key); }
    // The 16-bit value of the value attribute found, or fallback.
    SHORT ValueOr(uint32_t key, SHORT fallback) const;

private:
    struct Entry {
        uint32_t key;
        MPersistentObject* found;
    };

    bool Asked(uint32_t key) const;
    // Looks through the descendants of the object, as its FindByKey would: the children of
    // the composites of the model whose search is the composites' rule are walked here,
    // the model's plain leaves have none, and any other object is asked.
    void Search(MPersistentObject& object);
    // Matches each child in order, then searches it.
    template <class Composite>
    void Walk(const Composite& composite);
    // Asks the object's own FindByKey for every key still missing.
    void AskInside(MPersistentObject& object);
    void Note(uint32_t key, MPersistentObject* found);

    Entry entries_[kMaxKeys];
    size_t count_ = 0;
    size_t missing_ = 0;
    // One bit per key modulo 64: most objects' keys are told apart without a look at the
    // entries.
    uint64_t filter_ = 0;
};
