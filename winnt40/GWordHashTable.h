// The driver entry's tables keyed by a 32-bit word (a cookie, a printer handle): a fixed
// number of buckets chosen by a hash function of the caller's, each bucket a singly linked
// list made when first used, kept in insertion order. The table owns its nodes, not the
// values; callers guard it with a lock of their own.
#pragma once

#include "kv/KvIntrusiveList.h"
#include "kv/KvPtrVector.h"
#include "platform/kernel/WinTypes.h"

class GWordHashTable {
public:
    typedef DWORD (*HashFunction)(DWORD key);

    // buckets must not be 0.
    GWordHashTable(uint32_t buckets, HashFunction hash);
    // Frees every node and bucket; the values are left alone.
    ~GWordHashTable();
    GWordHashTable(const GWordHashTable&) = delete;
    GWordHashTable& operator=(const GWordHashTable&) = delete;

    // Appends an entry to the key's bucket; false when memory runs out.
    bool Insert(DWORD key, void* value);
    // Whether an entry holds the key, and its value (the first one entered).
    bool Find(DWORD key, void** value = nullptr) const;
    // Removes the first entry under the key and answers its value in value; false when there
    // is none.
    bool Remove(DWORD key, void** value = nullptr);
    // The key of the first entry, in bucket order, whose value is value.
    bool KeyOf(const void* value, DWORD& key) const;

    // Calls visit(key, value) for each entry in bucket order until it answers true; whether
    // one did.
    template <class Visit>
    bool AnyOf(Visit visit) const {
        for (uint32_t b = 0; b < buckets_.length(); ++b)
            if (const KvIntrusiveSList* list = Bucket(b))
                for (const KvSLink* link = list->first(); link && link != list->tail();
                     link = link->next)
                    if (visit(Entry(link).key, Entry(link).value))
                        return true;
        return false;
    }
    // Empties the table: every node and bucket list is freed after release(value) was
    // called for its entry.
    template <class Release>
    void Clear(Release release) {
        for (uint32_t b = 0; b < buckets_.length(); ++b) {
            KvIntrusiveSList* list = Bucket(b);
            if (!list)
                continue;
            while (KvSLink* link = list->unlinkAfter(list->head())) {
                void* value = static_cast<Node*>(link)->value;
                delete static_cast<Node*>(link);
                release(value);
            }
            delete list;
            buckets_(b) = nullptr;
        }
        count_ = 0;
    }
    void Clear() {
        Clear([](void*) {});
    }

    uint32_t Count() const { return count_; }
    uint32_t BucketCount() const { return buckets_.length(); }

private:
    struct Node : KvSLink {
        DWORD key;
        void* value;
    };
    static const Node& Entry(const KvSLink* link) { return *static_cast<const Node*>(link); }
    KvIntrusiveSList* Bucket(uint32_t b) const {
        return static_cast<KvIntrusiveSList*>(buckets_(b));
    }
    uint32_t BucketOf(DWORD key) const { return hash_(key) % buckets_.length(); }

    KvPtrVector buckets_; // KvIntrusiveSList*, null for a bucket never used
    uint32_t count_ = 0;
    HashFunction hash_;
};
