/*
 * Sends document events to a per-printer object kept in a hash table keyed by a folded printer
 * handle. Dispatch gets the entry through Take on CREATEDCPRE, which creates it or counts one more
 * context, and through Find for every other event. After the object answers, Give drops one count
 * on DELETEDC or on a failed creation. The table is read and changed only between Lock and Unlock
 * on the shared OS lock. The driver-server calls run with the lock released, so Take must check
 * the table again after its lookup.
 */
#include "winnt40/GDocumentEventTable.h"

#include "platform/store/DriverUi.h"
#include "winnt40/GModuleKeepAlive.h"
#include "winnt40/GUIDriver.h"
#include "winnt40/GWordHashTable.h"
#include "winnt40/drvrsrvr.h"
#include "winnt40/services/GOSLock.h"
#include "winnt40/services/GPrinterKey.h"

#include <new>
#include <vector>

namespace {
// Each lock enter and leave is tagged with this name and the caller's __LINE__.
constexpr const char* kSource = "nt40qddi";
} // namespace

GDocumentEventTable::GDocumentEventTable(GWordHashTable& table, GOSLock& lock,
                                         GDriverServer& server, GModuleKeepAlive* keepAlive)
    : table_(table), lock_(lock), server_(server), keepAlive_(keepAlive) {}

DWORD GDocumentEventTable::KeyOf(HANDLE printer) {
    // XORs the handle's high and low 32 bits, so 0x0000000100000002 gives key 0x00000003; distinct
    // handles can therefore share a key.
    const auto bits = uint64_t(reinterpret_cast<uintptr_t>(printer));
    return DWORD(bits ^ (bits >> 32));
}

void GDocumentEventTable::FreeEntries(GWordHashTable& table) {
    // The table hands each stored value to the callback, which deletes it as the Entry that Take
    // allocated with new.
    table.Clear([](void* value) { delete static_cast<Entry*>(value); });
}

// False when the lock cannot be entered; every caller then returns without touching the table.
bool GDocumentEventTable::Lock(DWORD line) { return EnterLock(lock_, kSource, line); }

void GDocumentEventTable::Unlock(DWORD line) { LeaveLock(lock_, kSource, line); }

GDocumentEventTable::Entry* GDocumentEventTable::FindLocked(HANDLE printer) {
    Entry* found = nullptr;
    const DWORD key = KeyOf(printer);
    table_.AnyOf([&](DWORD entryKey, void* value) {
        auto* entry = static_cast<Entry*>(value);
        // The key alone is not enough, since KeyOf can give two handles one key; the handle itself
        // must match too.
        if (entryKey == key && entry->printer == printer)
            found = entry;
        // Reporting true once found is set ends the search at the first match.
        return found != nullptr;
    });
    return found;
}

bool GDocumentEventTable::Find(HANDLE printer, Entry& found) {
    if (!Lock(__LINE__))
        return false;
    const Entry* entry = FindLocked(printer);
    // The entry is copied while the lock is held, because another thread's Give may delete it as
    // soon as the lock is left.
    if (entry)
        found = *entry;
    Unlock(__LINE__);
    return entry != nullptr;
}

DWORD GDocumentEventTable::Take(HANDLE printer) {
    // A handle that has an entry shares its object.
    if (!Lock(__LINE__))
        return 0;
    // Fast path: the handle already has an object, so only the context count grows and the driver
    // server is not asked.
    if (Entry* entry = FindLocked(printer)) {
        ++entry->contexts;
        const DWORD cookie = entry->cookie;
        Unlock(__LINE__);
        return cookie;
    }
    // The lock is left before allocating and before the lookup, so the server is never called
    // under it; that is why the table is searched again at the second Lock.
    Unlock(__LINE__);

    auto* key = new (std::nothrow) GPrinterKey(printer, KvWString(), 0);
    if (!key)
        return 0;
    DWORD cookie = 0;
    // A failed lookup and a zero cookie both mean no object, because 0 is Take's own failure
    // value.
    if (!server_.Lookup(key, cookie) || cookie == 0)
        return 0;
    auto* entry = new (std::nothrow) Entry{printer, cookie, 1};
    DWORD spare = 0;
    // If the entry or the relock fails, the looked-up cookie goes back to the server so its
    // reference is not held.
    if (!entry || !Lock(__LINE__)) {
        delete entry;
        server_.Release(cookie);
        return 0;
    }
    if (Entry* other = FindLocked(printer)) {
        // Another thread entered the handle meanwhile: its object serves this context too.
        ++other->contexts;
        spare = cookie;
        cookie = other->cookie;
        delete entry;
    } else if (!table_.Insert(KeyOf(printer), entry)) {
        // Insert failed: the fresh object is released and 0 is returned, so Dispatch fails the
        // creation.
        delete entry;
        spare = cookie;
        cookie = 0;
    }
    Unlock(__LINE__);
    // The unused cookie is released after Unlock, keeping server calls outside the lock.
    if (spare)
        server_.Release(spare);
    return cookie;
}

void GDocumentEventTable::Give(HANDLE printer) {
    if (!Lock(__LINE__))
        return;
    Entry* entry = FindLocked(printer);
    DWORD cookie = 0;
    // Only the last context's Give removes the entry; earlier ones only lower the count, and a
    // handle with no entry changes nothing.
    if (entry && --entry->contexts == 0) {
        cookie = entry->cookie;
        // Entries of other handles may share the key: take them out until this one comes,
        // and put them back in their order.
        std::vector<void*> others;
        void* value = nullptr;
        while (table_.Remove(KeyOf(printer), &value) && value != entry)
            others.push_back(value);
        for (void* other : others)
            table_.Insert(KeyOf(printer), other);
        delete entry;
    }
    // The count is read under the lock, so the keep-alive decision matches the table as this call
    // left it.
    const bool empty = table_.Count() == 0;
    Unlock(__LINE__);
    if (cookie) {
        // A context deleted in the middle of a document: the job must not stay open in the
        // object the driver server parks.
        if (GDriverInterface* object = server_.FindByCookie(cookie))
            static_cast<GUIDriver*>(object)->EndContexts();
        server_.Release(cookie);
    }
    // Only the Give that removed an entry and emptied the table clears the flag that Dispatch set
    // on creation.
    if (cookie && empty && keepAlive_)
        keepAlive_->SetDocumentOpen(0);
}

int GDocumentEventTable::Dispatch(HANDLE printer, HDC dc, int event, ULONG inSize, PVOID in,
                                  ULONG outSize, PVOID out) {
    // The object takes the event as a 16-bit value; so does the table.
    const WORD stage = WORD(event);
    DWORD cookie = 0;
    // Creation takes or shares the entry and marks a document open before the object is asked;
    // other events need an existing entry.
    if (stage == DOCUMENTEVENT_CREATEDCPRE) {
        cookie = Take(printer);
        if (!cookie)
            return DOCUMENTEVENT_FAILURE;
        if (keepAlive_)
            keepAlive_->SetDocumentOpen(1);
    } else {
        Entry entry{};
        if (!Find(printer, entry))
            return DOCUMENTEVENT_FAILURE;
        // The copied cookie stays usable after Find has left the lock.
        cookie = entry.cookie;
    }
    GDriverInterface* object = server_.FindByCookie(cookie);
    if (!object) {
        // The count Take just added is given back, so a failed creation leaves no entry behind.
        if (stage == DOCUMENTEVENT_CREATEDCPRE)
            Give(printer);
        return DOCUMENTEVENT_FAILURE;
    }
    int result = DOCUMENTEVENT_FAILURE;
    // Any exception from the object becomes a failure answer and does not leave the driver's entry
    // point.
    try {
        result = static_cast<GUIDriver*>(object)->DocumentEvent(printer, dc, event, inSize, in,
                                                                outSize, out);
    } catch (...) {
        result = DOCUMENTEVENT_FAILURE;
    }
    // A deleted context ends its count; a creation the object refused is given back too, since
    // that context was not made.
    if (stage == DOCUMENTEVENT_DELETEDC ||
        (stage == DOCUMENTEVENT_CREATEDCPRE && result != DOCUMENTEVENT_SUCCESS))
        Give(printer);
    return result;
}
