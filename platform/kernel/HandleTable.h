// The open handles of one kind (registry keys, printers): each handle is a number given out
// from the table's first value on in steps of 4, and names a record that keeps what the
// handle was opened on. Callers on any thread share one table.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <utility>

namespace platform {

template <class Handle, class Record>
class HandleTable {
public:
    explicit HandleTable(uintptr_t first) : next_(first) {}

    Handle add(Record record) {
        std::lock_guard<std::mutex> guard(lock_);
        uintptr_t value = next_;
        next_ += 4;
        records_.emplace(value, std::move(record));
        return reinterpret_cast<Handle>(value);
    }
    // A copy of the handle's record; false for a handle the table did not give out or has
    // closed.
    bool find(Handle handle, Record& out) {
        std::lock_guard<std::mutex> guard(lock_);
        auto it = records_.find(reinterpret_cast<uintptr_t>(handle));
        if (it == records_.end())
            return false;
        out = it->second;
        return true;
    }
    // Forgets the handle; false when it was not open.
    bool close(Handle handle) {
        Record closed{}; // released outside the lock: it may hold the last use of a store
        std::lock_guard<std::mutex> guard(lock_);
        auto it = records_.find(reinterpret_cast<uintptr_t>(handle));
        if (it == records_.end())
            return false;
        closed = std::move(it->second);
        records_.erase(it);
        return true;
    }

private:
    std::mutex lock_;
    std::map<uintptr_t, Record> records_;
    uintptr_t next_;
};

} // namespace platform
