/*
 * Holds table bytes by slot number, each present slot owning a heap buffer. Store replaces a
 * slot's buffer and counts the store, while Fetch hands out view blocks onto a slot's buffer. A
 * fetched view must therefore not be used after that slot is stored again, cleared, restored or
 * the cache is deleted. Merge moves buffers between caches without copying, and Save and Restore
 * write and read every slot in order.
 */
#include "fonts/GTTTableCache.h"

#include "fonts/FontCacheBytes.h"
#include "graphics/GByteBlock.h"
#include "kv/KvFactory.h"
#include "persist/SameClass.h"

#include <cstring>
#include <memory>

KV_REGISTER_CLASS(GTTTableCache);

GTTTableCache::~GTTTableCache() { Clear(); }

void GTTTableCache::Clear() {
    for (Slot& slot : slots_) {
        delete[] slot.data;
        // Resetting after the delete leaves no pointer that a second Clear or the destructor would
        // delete again.
        slot = Slot{};
    }
}

void GTTTableCache::Save(MFieldWriter out) const {
    out.WriteBase<MPersistentObject>(*this)
        .Version(kVersion)
        .PutUChar(BYTE(kSlots))
        .PutULong(storeCount_);
    for (const Slot& slot : slots_) {
        out.PutULong(slot.present);
        if (slot.present) {
            out.PutULong(slot.length);
            out.PutChars(reinterpret_cast<const char*>(slot.data), slot.length);
        }
    }
}

void GTTTableCache::Restore(MFieldReader in) {
    if (!in.ReadBase<MPersistentObject>(*this).Version(kVersion))
        return;
    BYTE count = 0;
    ULONG stores = 0;
    if (!in.GetUChar(count) || !in.GetULong(stores))
        return;
    // A stream with another slot count would put tables in the wrong slots, so the reader is
    // failed.
    if (count != kSlots) {
        in.Fail();
        return;
    }
    // Clearing only after the header reads whole keeps the old slots when the header is short; a
    // failure among the slots leaves the earlier ones restored and the rest absent.
    Clear();
    storeCount_ = stores;
    for (Slot& slot : slots_) {
        ULONG present = 0;
        if (!in.GetULong(present))
            return;
        if (!present)
            continue;
        ULONG length = 0;
        std::unique_ptr<BYTE[]> data;
        if (!in.GetULong(length) || !ReadCachedBytes(in, length, data)) {
            in.Fail();
            return;
        }
        slot.present = 1;
        slot.length = length;
        // The buffer passes to the slot only once it is complete, so a failed read frees it
        // through the unique_ptr.
        slot.data = data.release();
    }
}

bool GTTTableCache::IsSameContents(const MPersistentObject* other) const {
    if (other == this)
        return true;
    const GTTTableCache* same = SameClass(*this, other);
    if (!same || !MPersistentObject::IsSameContents(other))
        return false;
    for (uint32_t i = 0; i < kSlots; ++i) {
        const Slot& a = slots_[i];
        const Slot& b = same->slots_[i];
        if ((a.present != 0) != (b.present != 0) || a.length != b.length)
            return false;
        // The byte comparison is skipped for length 0 or a shared buffer; presence compares as
        // true or false, so flags 1 and 2 match.
        if (a.length && a.data != b.data && std::memcmp(a.data, b.data, a.length) != 0)
            return false;
    }
    return true;
}

void GTTTableCache::Merge(GTTTableCache& other) {
    if (&other == this)
        return;
    for (uint32_t i = 0; i < kSlots; ++i) {
        if (slots_[i].present || !other.slots_[i].present)
            continue;
        slots_[i] = other.slots_[i];
        // Only the pointer moves; clearing the other's slot keeps its Clear from deleting the
        // buffer this cache now owns.
        other.slots_[i] = Slot{};
    }
}

void GTTTableCache::Store(uint32_t table, GByteBlock* block) {
    std::unique_ptr<GByteBlock> given(block);
    if (table >= kSlots)
        return;
    Slot& slot = slots_[table];
    BYTE* data = nullptr;
    uint32_t length = 0;
    // A null block or one of length 0 stores a present slot with no bytes.
    if (given && given->GetLength()) {
        length = given->GetLength();
        data = given->TakeData();
        if (!data)
            return; // no memory for the copy of a borrowed block: nothing stored
    }
    // The old bytes go only once the new ones are in hand, so a failed take leaves the slot and
    // the counter unchanged.
    delete[] slot.data;
    slot.present = 1;
    slot.length = length;
    slot.data = data;
    ++storeCount_;
}

GByteBlock* GTTTableCache::Fetch(uint32_t table) const {
    if (table >= kSlots || !slots_[table].present)
        return nullptr;
    const Slot& slot = slots_[table];
    // A view (FALSE) shares the slot's buffer without copying it.
    if (slot.length)
        return new (std::nothrow) GByteBlock(slot.data, slot.length, FALSE);
    return new (std::nothrow) GByteBlock(nullptr, 0, TRUE);
}

uint32_t GTTTableCache::HeldLength(uint32_t table) const {
    return table < kSlots && slots_[table].present ? slots_[table].length : 0;
}

const BYTE* GTTTableCache::HeldData(uint32_t table) const {
    return table < kSlots && slots_[table].present ? slots_[table].data : nullptr;
}
