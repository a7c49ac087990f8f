/*
 * Keeps, per path, the file attributes POSIX has no place for, in the current store's
 * file_attributes table: kept reads a path's value while holding the store's lock, and keep
 * replaces or deletes it inside one store write.
 */
#include "platform/kernel/FileAttributeStore.h"
#include "platform/kernel/Unicode.h"
#include "platform/store/HostStore.h"
#include "platform/store/SqlStatement.h"

namespace platform {

DWORD FileAttributeStore::kept(const std::string& path) {
    std::shared_ptr<HostStore> store = HostStore::current();
    std::lock_guard<std::recursive_mutex> guard(store->lock());
    SqlStatement s(store->statements(), "SELECT attributes FROM file_attributes WHERE path = ?");
    s.bind(1, Unicode::fromUtf8(path));
    // A path with no row reads as 0, the same value that keep stores by deleting the row.
    return s.step() ? static_cast<DWORD>(s.integer(0)) : 0;
}

bool FileAttributeStore::keep(const std::string& path, DWORD attributes) {
    std::shared_ptr<HostStore> store = HostStore::current();
    return store->write(
        [&] {
            // Zero attributes deletes the row instead of storing it, and the write is passed as a
            // Removal, which the store may retry with its journal in memory when the disk is full.
            if (!attributes) {
                SqlStatement s(store->statements(), "DELETE FROM file_attributes WHERE path = ?");
                return s.bind(1, Unicode::fromUtf8(path)).run();
            }
            SqlStatement s(store->statements(),
                           "INSERT INTO file_attributes (path, attributes) VALUES (?, ?) "
                           "ON CONFLICT (path) DO UPDATE SET attributes = excluded.attributes");
            return s.bind(1, Unicode::fromUtf8(path)).bind(2, int64_t{attributes}).run();
        },
        attributes ? HostStore::Change::Any : HostStore::Change::Removal);
}

} // namespace platform
