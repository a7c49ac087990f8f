/*
 * Implements the word-keyed table. A key's bucket is the caller's hash modulo the bucket count,
 * and Insert appends to that bucket's list, making the list on first use. Find, Remove and KeyOf
 * scan from the front, so under a duplicate key the earliest entry answers first.
 */
#include "winnt40/GWordHashTable.h"

#include <new>

// A bucket count of 0 becomes 1, so BucketOf never takes a modulo by zero.
GWordHashTable::GWordHashTable(uint32_t buckets, HashFunction hash)
    : buckets_(buckets ? buckets : 1, nullptr), hash_(hash) {}

GWordHashTable::~GWordHashTable() { Clear(); }

bool GWordHashTable::Insert(DWORD key, void* value) {
    const uint32_t b = BucketOf(key);
    KvIntrusiveSList* list = Bucket(b);
    if (!list) {
        list = new (std::nothrow) KvIntrusiveSList;
        if (!list)
            return false;
        buckets_(b) = list;
    }
    Node* node = new (std::nothrow) Node;
    if (!node)
        return false;
    node->key = key;
    node->value = value;
    // Linking after the last link keeps insertion order, which leaves a later duplicate behind the
    // first.
    list->linkAfter(list->lastLink(), node);
    ++count_;
    return true;
}

bool GWordHashTable::Find(DWORD key, void** value) const {
    const KvIntrusiveSList* list = Bucket(BucketOf(key));
    if (!list)
        return false;
    for (const KvSLink* link = list->first(); link && link != list->tail(); link = link->next) {
        if (Entry(link).key == key) {
            if (value)
                *value = Entry(link).value;
            return true;
        }
    }
    return false;
}

bool GWordHashTable::Remove(DWORD key, void** value) {
    KvIntrusiveSList* list = Bucket(BucketOf(key));
    if (!list)
        return false;
    // The loop holds the link before the candidate, because a singly linked list can only unlink
    // the link after a given one.
    for (KvSLink* previous = list->head(); previous->next != list->tail();
         previous = previous->next) {
        if (Entry(previous->next).key != key)
            continue;
        Node* node = static_cast<Node*>(list->unlinkAfter(previous));
        if (value)
            *value = node->value;
        delete node;
        --count_;
        return true;
    }
    return false;
}

bool GWordHashTable::KeyOf(const void* value, DWORD& key) const {
    return AnyOf([&](DWORD k, void* v) {
        if (v != value)
            return false;
        key = k;
        return true;
    });
}
