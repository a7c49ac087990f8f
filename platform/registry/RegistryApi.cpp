// The registry functions over RegistryTree. A key handle remembers its store, its key and
// the access it was opened with; a handle whose key was deleted answers ERROR_KEY_DELETED.
#include "platform/kernel/HandleTable.h"
#include "platform/kernel/InjectedFailure.h"
#include "platform/kernel/Kernel.h"
#include "platform/kernel/Unicode.h"
#include "platform/registry/Registry.h"
#include "platform/store/RegistryTree.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>

namespace platform {
namespace {

// A handle holds a shared reference to its store, so the store stays alive while the handle is
// open. key is the tree's id for the key, and access is the mask that KeyAccess tests.
struct OpenKey {
    std::shared_ptr<HostStore> store;
    int64_t key;
    REGSAM access;
};

// These bounds match the four HKEY_ root constants and must move with them.
bool isPredefined(HKEY handle) {
    auto value = reinterpret_cast<uintptr_t>(handle);
    return value >= 0x80000000u && value <= 0x80000003u;
}

// The open key handles, with the predefined keys answered without an entry.
class KeyHandles {
public:
    static KeyHandles& instance() {
        static KeyHandles* handles = new KeyHandles; // used from static destructors
        return *handles;
    }
    HKEY add(OpenKey key) { return table_.add(std::move(key)); }
    // A root handle makes no table lookup. It resolves to HostStore::current() at each call, with
    // KEY_ALL_ACCESS and key id value − 0x80000000 + 1. For example, 0x80000002 resolves to key 3,
    // so a root handle follows whichever store is current.
    bool find(HKEY handle, OpenKey& out) {
        if (isPredefined(handle)) {
            const auto value = reinterpret_cast<uintptr_t>(handle);
            out = {HostStore::current(), static_cast<int64_t>(value - 0x80000000u) + 1,
                   KEY_ALL_ACCESS};
            return true;
        }
        return table_.find(handle, out);
    }
    bool close(HKEY handle) { return table_.close(handle); }

private:
    HandleTable<HKEY, OpenKey> table_{0x1000};
};

// The last keys found to exist, each with the stamp of its store then: while the store's
// stamp is the same, the key still exists, and a call on it need not ask the store again
// (enumerating n entries one index at a time asked n times).
class KnownKeys {
public:
    static KnownKeys& instance() {
        static KnownKeys* known = new KnownKeys; // used from static destructors
        return *known;
    }
    // Locking the weak pointer of an entry whose store is gone yields null. Such an entry never
    // matches, because callers pass a live store.
    bool has(const std::shared_ptr<HostStore>& store, int64_t key, const HostStore::Stamp& stamp) {
        std::lock_guard<std::mutex> guard(lock_);
        for (const Entry& entry : entries_)
            if (entry.key == key && entry.stamp == stamp && entry.store.lock() == store)
                return true;
        return false;
    }
    void add(const std::shared_ptr<HostStore>& store, int64_t key, const HostStore::Stamp& stamp) {
        std::lock_guard<std::mutex> guard(lock_);
        // Slots are overwritten round robin, so the ninth add replaces slot 0.
        entries_[next_++ % kEntries] = {store, key, stamp};
    }

private:
    struct Entry {
        std::weak_ptr<HostStore> store;
        // kNone and an empty store keep an unused slot from matching any real key.
        int64_t key = RegistryTree::kNone;
        HostStore::Stamp stamp;
    };
    static constexpr size_t kEntries = 8;
    std::mutex lock_;
    Entry entries_[kEntries];
    size_t next_ = 0;
};

// A key handle resolved and its store locked for one call; error() tells why it cannot
// be used for the access the call needs. A read of the store that fails during the call makes
// its answer the store's failure (answer, missing).
class KeyAccess {
public:
    // The steps run in a fixed order: resolve the handle, lock the store, open the store call,
    // take the stamp, and only then test existence and access. The mutex is recursive, so a second
    // KeyAccess on the same store in the same thread can lock it again. A deleted key answers
    // ERROR_KEY_DELETED even when access would also fail. When needed is 0, only existence is
    // checked.
    KeyAccess(HKEY handle, REGSAM needed) {
        if (!KeyHandles::instance().find(handle, key_) || !key_.store) {
            error_ = ERROR_INVALID_HANDLE;
            return;
        }
        guard_ = std::unique_lock<std::recursive_mutex>(key_.store->lock());
        call_.emplace(*key_.store);
        stamp_ = key_.store->stamp();
        if (!Exists())
            error_ = missing(ERROR_KEY_DELETED);
        else if ((key_.access & needed) != needed)
            error_ = ERROR_ACCESS_DENIED;
    }
    LONG error() const { return error_; }
    // The call's answer, or the store's failure when one of the call's reads failed.
    LONG answer(LONG result) const { return call_ ? call_->answer(result) : result; }
    // What a call answers for something it did not find: the store's failure instead when
    // a read failed, or once a read of the store met damage, since the store may have lost it.
    LONG missing(LONG error) const { return call_ ? call_->missing(error) : error; }
    int64_t key() const { return key_.key; }
    const std::shared_ptr<HostStore>& store() const { return key_.store; }
    RegistryTree tree() const { return RegistryTree(*key_.store); }
    // The store's stamp as the call found it, or after the call's last write.
    const HostStore::Stamp& stamp() const { return stamp_; }
    // Runs a change as one transaction; ERROR_CANTWRITE when the store refuses it.
    LONG write(const std::function<LONG()>& change,
               HostStore::Change kind = HostStore::Change::Any) {
        // If the change fails, the transaction lambda returns false. The store refusing a change
        // that succeeded is then told apart from the change's own error. For example, change
        // returning ERROR_FILE_NOT_FOUND gives that code, but a change returning success while
        // write still fails gives ERROR_CANTWRITE.
        LONG result = ERROR_SUCCESS;
        bool ok = key_.store->write(
            [&] {
                result = change();
                return result == ERROR_SUCCESS;
            },
            kind);
        // The stamp is refreshed after the write, so later cache lookups in the same call match
        // the store's new state rather than a stale one.
        stamp_ = key_.store->stamp();
        return answer(ok ? ERROR_SUCCESS : result != ERROR_SUCCESS ? result : ERROR_CANTWRITE);
    }

private:
    // A cache hit skips the tree read. On a miss, a key that is found is recorded under the
    // current stamp, so later calls on the same key before the next change skip the read.
    bool Exists() {
        KnownKeys& known = KnownKeys::instance();
        if (known.has(key_.store, key_.key, stamp_))
            return true;
        if (!tree().exists(key_.key))
            return false;
        known.add(key_.store, key_.key, stamp_);
        return true;
    }

    // Members are destroyed in reverse order. call_ ends first, the lock is released next, and the
    // store reference in key_ is dropped last. Reordering these members would release the lock
    // while the call is still open.
    OpenKey key_;
    std::unique_lock<std::recursive_mutex> guard_;
    std::optional<HostStore::Call> call_;
    HostStore::Stamp stamp_;
    LONG error_ = ERROR_SUCCESS;
};

// The last listings of keys' subkeys and values, so that enumerating n entries one index at
// a time reads the key once rather than n times. A listing serves while its store has not
// changed since it was read.
class Listings {
public:
    static Listings& instance() {
        static Listings* listings = new Listings; // used from static destructors
        return *listings;
    }

    // The subkey names of key (values: its values) as the store holds them now, handed to
    // use under the cache's lock.
    template <class Use>
    auto with(const KeyAccess& access, bool values, Use use) {
        const HostStore::Stamp& stamp = access.stamp();
        std::lock_guard<std::mutex> guard(lock_);
        Entry* found = nullptr;
        for (Entry& entry : entries_) {
            if (entry.key == access.key() && entry.values == values &&
                entry.store.lock() == access.store() && entry.stamp == stamp) {
                found = &entry;
                break;
            }
        }
        if (found)
            return use(*found);
        found = &entries_[next_++ % kEntries];
        found->store = access.store();
        found->key = access.key();
        found->values = values;
        found->stamp = stamp;
        found->names.clear();
        found->entries.clear();
        // A change in the store's failure counter across the read shows that the listing is
        // incomplete.
        const uint64_t failures = access.store()->readFailures();
        if (values)
            found->entries = access.tree().values(access.key());
        else
            found->names = access.tree().subkeys(access.key());
        // A listing whose reading failed part way is not the key's: it serves this call,
        // which answers the failure, and no other.
        const bool partial = access.store()->readFailures() != failures;
        auto answer = use(*found);
        // Resetting the slot to its default sets key to kNone and leaves store empty, so no later
        // lookup can match it.
        if (partial)
            *found = Entry{};
        return answer;
    }

    struct Entry {
        std::weak_ptr<HostStore> store;
        int64_t key = RegistryTree::kNone;
        bool values = false;
        HostStore::Stamp stamp;
        std::vector<std::u16string> names;
        std::vector<RegistryTree::Value> entries;
    };

private:
    static constexpr size_t kEntries = 8;
    std::mutex lock_;
    Entry entries_[kEntries];
    size_t next_ = 0;
};

// These are the types converted for the A functions and given a terminator on delivery.
bool isString(DWORD type) {
    return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ;
}

// A null name becomes an empty string.
std::u16string wide(LPCWSTR text) { return text ? std::u16string(text) : std::u16string(); }
std::u16string wide(LPCSTR text) { return text ? Unicode::fromAnsi(text) : std::u16string(); }

// String data as the A functions see it: the UTF-16 units converted to the ANSI code page.
std::vector<uint8_t> ansiData(const std::vector<uint8_t>& data) {
    // An odd trailing byte is dropped. For example, 5 bytes give 2 UTF-16 units. memcpy copies the
    // bytes into properly aligned storage.
    std::u16string units(data.size() / 2, u'\0');
    if (!units.empty())
        std::memcpy(units.data(), data.data(), units.size() * 2);
    std::string bytes = Unicode::toAnsi(units);
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

std::vector<uint8_t> wideData(const BYTE* data, DWORD size) {
    std::u16string units =
        Unicode::fromAnsi(std::string_view(reinterpret_cast<const char*>(data), size));
    return RegistryTree::stringBytes(units, false);
}

// Hands data to a caller: the size when data is null, else the bytes, or ERROR_MORE_DATA
// with the size needed. String data that leaves room gets a terminator the stored value
// may lack, so that a caller reading it as a string never runs past it.
LONG deliverData(const std::vector<uint8_t>& stored, DWORD type, bool ansi, LPBYTE data,
                 LPDWORD size) {
    // The conversion happens before the size check, so the size reported to an A caller is the
    // ANSI byte count, not the stored UTF-16 size.
    std::vector<uint8_t> converted;
    if (ansi && isString(type))
        converted = ansiData(stored);
    const std::vector<uint8_t>& bytes = ansi && isString(type) ? converted : stored;
    // Data without a size pointer is rejected. With neither pointer, the call only confirms that
    // the value exists and reports its type.
    if (!size)
        return data ? ERROR_INVALID_PARAMETER : ERROR_SUCCESS;
    DWORD needed = static_cast<DWORD>(bytes.size());
    if (data) {
        if (*size < needed) {
            *size = needed;
            return ERROR_MORE_DATA;
        }
        if (!bytes.empty())
            std::memcpy(data, bytes.data(), bytes.size());
        // The terminator is one byte for ANSI and two for UTF-16, and it is written only when the
        // buffer is at least one unit larger than the data. For example, with UTF-16 and needed 4,
        // a size of 6 gets two zero bytes at offset 4, but a size of 5 gets none. *size still
        // reports needed, without the terminator.
        size_t unit = ansi ? 1 : 2;
        if (isString(type) && *size >= needed + unit)
            std::memset(data + needed, 0, unit);
    }
    *size = needed;
    return ERROR_SUCCESS;
}

template <class Char, class Text>
LONG deliverText(const Text& text, Char* buffer, LPDWORD length) {
    // *length is the capacity including the terminator, and it is left unchanged on
    // ERROR_MORE_DATA. For example, "Run" with a length of 3 fails. With a length of 4 it copies,
    // terminates, and sets *length to 3.
    if (*length <= text.size())
        return ERROR_MORE_DATA;
    std::copy(text.begin(), text.end(), buffer);
    buffer[text.size()] = 0;
    *length = static_cast<DWORD>(text.size());
    return ERROR_SUCCESS;
}

// Hands a name to a caller whose buffer holds length characters with the terminator.
template <class Char>
LONG deliverName(const std::u16string& name, Char* buffer, LPDWORD length) {
    if (!buffer || !length)
        return ERROR_INVALID_PARAMETER;
    // A names are converted before the length test, so the limit counts ANSI bytes.
    if constexpr (sizeof(Char) == 1)
        return deliverText(Unicode::toAnsi(name), buffer, length);
    else
        return deliverText(std::u16string_view(name), buffer, length);
}

// The length is counted in the caller's units, matching what deliverName would need.
size_t nameLength(const std::u16string& name, bool ansi) {
    return ansi ? Unicode::toAnsi(name).size() : name.size();
}

LONG injected(const char* function) {
    // When a failure is injected for this function, the thread's last-error value becomes the
    // call's result. If that value is ERROR_SUCCESS, the call proceeds normally.
    return platform::consumeInjectedFailure(function) ? static_cast<LONG>(GetLastError())
                                                      : ERROR_SUCCESS;
}

LONG openKey(HKEY handle, const std::u16string& subKey, REGSAM access, PHKEY result) {
    if (!result)
        return ERROR_INVALID_PARAMETER;
    // Opening requires no access bit on the parent handle, only that its key still exists.
    KeyAccess key(handle, 0);
    if (key.error() != ERROR_SUCCESS)
        return key.error();
    int64_t found = key.tree().find(key.key(), subKey);
    if (found == RegistryTree::kNone)
        return key.missing(ERROR_FILE_NOT_FOUND);
    // The key was found, but a failed store read during the lookup still makes the store's failure
    // the answer.
    if (const LONG failed = key.answer(ERROR_SUCCESS))
        return failed;
    *result = KeyHandles::instance().add({key.store(), found, access});
    return ERROR_SUCCESS;
}

LONG createKey(HKEY handle, const std::u16string& subKey, REGSAM access, PHKEY result,
               LPDWORD disposition) {
    if (!result)
        return ERROR_INVALID_PARAMETER;
    // Both path checks run before the store is locked, so a malformed path never touches the
    // store.
    if (!subKey.empty() && subKey[0] == u'\\')
        return ERROR_BAD_PATHNAME;
    if (!RegistryTree::fitsKeyNames(subKey))
        return ERROR_INVALID_PARAMETER;
    // The first KeyAccess asks for no access, so an existing key opens without KEY_CREATE_SUB_KEY.
    // The parent's right to create is checked only when a key must actually be made.
    KeyAccess key(handle, 0);
    if (key.error() != ERROR_SUCCESS)
        return key.error();
    int64_t found = key.tree().find(key.key(), subKey);
    bool created = false;
    if (found == RegistryTree::kNone) {
        if (!isPredefined(handle)) {
            KeyAccess parent(handle, KEY_CREATE_SUB_KEY);
            if (parent.error() != ERROR_SUCCESS)
                return parent.error();
        }
        LONG error = key.write([&] {
            // If the tree returns kNone, the lambda yields ERROR_CANTWRITE, which fails the
            // transaction.
            found = key.tree().create(key.key(), subKey, &created);
            return found == RegistryTree::kNone ? ERROR_CANTWRITE : ERROR_SUCCESS;
        });
        if (error != ERROR_SUCCESS)
            return error;
    }
    if (const LONG failed = key.answer(ERROR_SUCCESS))
        return failed;
    *result = KeyHandles::instance().add({key.store(), found, access});
    if (disposition)
        *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
    return ERROR_SUCCESS;
}

LONG queryValue(HKEY handle, const std::u16string& name, bool ansi, LPDWORD type, LPBYTE data,
                LPDWORD size) {
    KeyAccess key(handle, KEY_QUERY_VALUE);
    if (key.error() != ERROR_SUCCESS)
        return key.error();
    std::optional<RegistryTree::Value> value = key.tree().value(key.key(), name);
    if (!value)
        return key.missing(ERROR_FILE_NOT_FOUND);
    if (type)
        *type = value->type;
    return key.answer(deliverData(value->data, value->type, ansi, data, size));
}

LONG setValue(HKEY handle, const std::u16string& name, DWORD type, std::vector<uint8_t> data) {
    // An overlong name is rejected before the store is locked.
    if (name.size() > RegistryTree::kLongestValueName)
        return ERROR_INVALID_PARAMETER;
    KeyAccess key(handle, KEY_SET_VALUE);
    if (key.error() != ERROR_SUCCESS)
        return key.error();
    return key.write([&] {
        return key.tree().setValue(key.key(), name, type, data) ? ERROR_SUCCESS : ERROR_CANTWRITE;
    });
}

LONG deleteValue(HKEY handle, const std::u16string& name) {
    KeyAccess key(handle, KEY_SET_VALUE);
    if (key.error() != ERROR_SUCCESS)
        return key.error();
    // The existence test and the deletion run inside one transaction. A missing value makes the
    // transaction fail, and write passes ERROR_FILE_NOT_FOUND (or the store's failure) out.
    return key.write(
        [&]() -> LONG {
            if (!key.tree().value(key.key(), name))
                return key.missing(ERROR_FILE_NOT_FOUND);
            return key.tree().deleteValue(key.key(), name) ? ERROR_SUCCESS : ERROR_CANTWRITE;
        },
        HostStore::Change::Removal);
}

LONG deleteKey(HKEY handle, const std::u16string& subKey) {
    KeyAccess key(handle, 0);
    if (key.error() != ERROR_SUCCESS)
        return key.error();
    int64_t target = key.tree().find(key.key(), subKey);
    if (target == RegistryTree::kNone)
        return key.missing(ERROR_FILE_NOT_FOUND);
    // remove's own result decides whether the transaction commits. The write changes the store's
    // stamp, so cached existence and listings for the removed key stop matching.
    return key.write([&] { return key.tree().remove(target); }, HostStore::Change::Removal);
}

template <class Char>
LONG enumKey(HKEY handle, DWORD index, Char* name, LPDWORD nameLength, Char* keyClass,
             LPDWORD classLength, PFILETIME lastWrite) {
    KeyAccess key(handle, KEY_ENUMERATE_SUB_KEYS);
    if (key.error() != ERROR_SUCCESS)
        return key.error();
    // Delivered from the listing itself: a copy of each entry would cost more than the rest
    // of the call.
    const std::optional<LONG> delivered =
        Listings::instance().with(key, false, [&](const Listings::Entry& listing) {
            // An index past the end yields nullopt, which becomes ERROR_NO_MORE_ITEMS, or the
            // store's failure if a read failed.
            return index < listing.names.size()
                       ? std::optional(deliverName(listing.names[index], name, nameLength))
                       : std::nullopt;
        });
    if (!delivered)
        return key.missing(ERROR_NO_MORE_ITEMS);
    const LONG error = key.answer(*delivered);
    if (error != ERROR_SUCCESS)
        return error;
    // The class is cleared only when the caller supplied room for at least a terminator.
    if (keyClass && classLength && *classLength > 0) {
        keyClass[0] = 0;
        *classLength = 0;
    }
    if (lastWrite)
        *lastWrite = FILETIME{0, 0};
    return ERROR_SUCCESS;
}

template <class Char>
LONG enumValue(HKEY handle, DWORD index, Char* name, LPDWORD nameLength, LPDWORD type, LPBYTE data,
               LPDWORD size) {
    KeyAccess key(handle, KEY_QUERY_VALUE);
    if (key.error() != ERROR_SUCCESS)
        return key.error();
    const std::optional<LONG> delivered =
        Listings::instance().with(key, true, [&](const Listings::Entry& listing) {
            if (index >= listing.entries.size())
                return std::optional<LONG>();
            const RegistryTree::Value& value = listing.entries[index];
            // The name is delivered first. If the name buffer is too small, type and data are left
            // untouched.
            const LONG error = deliverName(value.name, name, nameLength);
            if (error != ERROR_SUCCESS)
                return std::optional(error);
            if (type)
                *type = value.type;
            return std::optional(
                deliverData(value.data, value.type, sizeof(Char) == 1, data, size));
        });
    return delivered ? key.answer(*delivered) : key.missing(ERROR_NO_MORE_ITEMS);
}

template <class Char>
LONG queryInfo(HKEY handle, Char* keyClass, LPDWORD classLength, LPDWORD subKeys,
               LPDWORD maxSubKeyLength, LPDWORD maxClassLength, LPDWORD valueCount,
               LPDWORD maxValueNameLength, LPDWORD maxValueLength, LPDWORD securityDescriptor,
               PFILETIME lastWrite) {
    KeyAccess key(handle, KEY_QUERY_VALUE);
    if (key.error() != ERROR_SUCCESS)
        return key.error();
    bool ansi = sizeof(Char) == 1;
    // These reads go straight to the tree rather than through Listings.
    std::vector<std::u16string> names = key.tree().subkeys(key.key());
    std::vector<RegistryTree::Value> values = key.tree().values(key.key());
    size_t longestKey = 0, longestName = 0, longestData = 0;
    for (const std::u16string& n : names)
        longestKey = std::max(longestKey, nameLength(n, ansi));
    for (const RegistryTree::Value& v : values) {
        longestName = std::max(longestName, nameLength(v.name, ansi));
        // longestData counts stored bytes. For string values these are UTF-16 bytes even for the A
        // function, because no conversion happens here.
        longestData = std::max(longestData, v.data.size());
    }
    if (keyClass && classLength && *classLength > 0)
        keyClass[0] = 0;
    // *classLength is set to zero whether or not a class buffer was given.
    if (classLength)
        *classLength = 0;
    auto put = [](LPDWORD out, size_t value) {
        if (out)
            *out = static_cast<DWORD>(value);
    };
    put(subKeys, names.size());
    put(maxSubKeyLength, longestKey);
    put(maxClassLength, 0);
    put(valueCount, values.size());
    put(maxValueNameLength, longestName);
    put(maxValueLength, longestData);
    put(securityDescriptor, 0);
    if (lastWrite)
        *lastWrite = FILETIME{0, 0};
    return key.answer(ERROR_SUCCESS);
}

} // namespace
} // namespace platform

using namespace platform;

extern "C" {

// The options argument is ignored.
LONG WINAPI RegOpenKeyExW(HKEY key, LPCWSTR subKey, DWORD, REGSAM access, PHKEY result) {
    if (LONG error = injected("RegOpenKeyExW"))
        return error;
    return openKey(key, wide(subKey), access, result);
}

LONG WINAPI RegOpenKeyExA(HKEY key, LPCSTR subKey, DWORD, REGSAM access, PHKEY result) {
    if (LONG error = injected("RegOpenKeyExA"))
        return error;
    return openKey(key, wide(subKey), access, result);
}

LONG WINAPI RegCreateKeyExW(HKEY key, LPCWSTR subKey, DWORD, LPWSTR, DWORD, REGSAM access, LPVOID,
                            PHKEY result, LPDWORD disposition) {
    if (LONG error = injected("RegCreateKeyExW"))
        return error;
    return subKey ? createKey(key, wide(subKey), access, result, disposition)
                  : ERROR_INVALID_PARAMETER;
}

LONG WINAPI RegCreateKeyExA(HKEY key, LPCSTR subKey, DWORD, LPSTR, DWORD, REGSAM access, LPVOID,
                            PHKEY result, LPDWORD disposition) {
    if (LONG error = injected("RegCreateKeyExA"))
        return error;
    return subKey ? createKey(key, wide(subKey), access, result, disposition)
                  : ERROR_INVALID_PARAMETER;
}

// Closing has no injected-failure hook.
LONG WINAPI RegCloseKey(HKEY key) {
    if (isPredefined(key))
        return ERROR_SUCCESS;
    return KeyHandles::instance().close(key) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

LONG WINAPI RegQueryValueExW(HKEY key, LPCWSTR name, LPDWORD, LPDWORD type, LPBYTE data,
                             LPDWORD size) {
    if (LONG error = injected("RegQueryValueExW"))
        return error;
    return queryValue(key, wide(name), false, type, data, size);
}

LONG WINAPI RegQueryValueExA(HKEY key, LPCSTR name, LPDWORD, LPDWORD type, LPBYTE data,
                             LPDWORD size) {
    if (LONG error = injected("RegQueryValueExA"))
        return error;
    return queryValue(key, wide(name), true, type, data, size);
}

LONG WINAPI RegSetValueExW(HKEY key, LPCWSTR name, DWORD, DWORD type, const BYTE* data,
                           DWORD size) {
    if (LONG error = injected("RegSetValueExW"))
        return error;
    // Null data with a nonzero size is rejected. Null data with size 0 stores an empty value.
    if (!data && size)
        return ERROR_INVALID_PARAMETER;
    return setValue(key, wide(name), type, std::vector<uint8_t>(data, data + (data ? size : 0)));
}

LONG WINAPI RegSetValueExA(HKEY key, LPCSTR name, DWORD, DWORD type, const BYTE* data, DWORD size) {
    if (LONG error = injected("RegSetValueExA"))
        return error;
    if (!data && size)
        return ERROR_INVALID_PARAMETER;
    // Only string types are converted from ANSI. Other types are stored byte for byte.
    std::vector<uint8_t> bytes = isString(type)
                                     ? wideData(data, size)
                                     : std::vector<uint8_t>(data, data + (data ? size : 0));
    return setValue(key, wide(name), type, std::move(bytes));
}

// Deletion, enumeration and info queries have no injected-failure hook.
LONG WINAPI RegDeleteValueW(HKEY key, LPCWSTR name) { return deleteValue(key, wide(name)); }

LONG WINAPI RegDeleteValueA(HKEY key, LPCSTR name) { return deleteValue(key, wide(name)); }

LONG WINAPI RegDeleteKeyW(HKEY key, LPCWSTR subKey) {
    return subKey ? deleteKey(key, wide(subKey)) : ERROR_INVALID_PARAMETER;
}

LONG WINAPI RegDeleteKeyA(HKEY key, LPCSTR subKey) {
    return subKey ? deleteKey(key, wide(subKey)) : ERROR_INVALID_PARAMETER;
}

LONG WINAPI RegEnumKeyExW(HKEY key, DWORD index, LPWSTR name, LPDWORD nameLength, LPDWORD,
                          LPWSTR keyClass, LPDWORD classLength, PFILETIME lastWrite) {
    return enumKey(key, index, name, nameLength, keyClass, classLength, lastWrite);
}

LONG WINAPI RegEnumKeyExA(HKEY key, DWORD index, LPSTR name, LPDWORD nameLength, LPDWORD,
                          LPSTR keyClass, LPDWORD classLength, PFILETIME lastWrite) {
    return enumKey(key, index, name, nameLength, keyClass, classLength, lastWrite);
}

LONG WINAPI RegEnumValueW(HKEY key, DWORD index, LPWSTR name, LPDWORD nameLength, LPDWORD,
                          LPDWORD type, LPBYTE data, LPDWORD size) {
    return enumValue(key, index, name, nameLength, type, data, size);
}

LONG WINAPI RegEnumValueA(HKEY key, DWORD index, LPSTR name, LPDWORD nameLength, LPDWORD,
                          LPDWORD type, LPBYTE data, LPDWORD size) {
    return enumValue(key, index, name, nameLength, type, data, size);
}

LONG WINAPI RegQueryInfoKeyW(HKEY key, LPWSTR keyClass, LPDWORD classLength, LPDWORD,
                             LPDWORD subKeys, LPDWORD maxSubKeyLength, LPDWORD maxClassLength,
                             LPDWORD values, LPDWORD maxValueNameLength, LPDWORD maxValueLength,
                             LPDWORD securityDescriptor, PFILETIME lastWrite) {
    return queryInfo(key, keyClass, classLength, subKeys, maxSubKeyLength, maxClassLength, values,
                     maxValueNameLength, maxValueLength, securityDescriptor, lastWrite);
}

LONG WINAPI RegQueryInfoKeyA(HKEY key, LPSTR keyClass, LPDWORD classLength, LPDWORD,
                             LPDWORD subKeys, LPDWORD maxSubKeyLength, LPDWORD maxClassLength,
                             LPDWORD values, LPDWORD maxValueNameLength, LPDWORD maxValueLength,
                             LPDWORD securityDescriptor, PFILETIME lastWrite) {
    return queryInfo(key, keyClass, classLength, subKeys, maxSubKeyLength, maxClassLength, values,
                     maxValueNameLength, maxValueLength, securityDescriptor, lastWrite);
}

} // extern "C"
