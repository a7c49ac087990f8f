// Thread-local storage slots and the per-thread last error. Slots are kept in a fixed
// table of pthread keys so that an index is a small number, as on Windows.
#include "platform/kernel/InjectedFailure.h"
#include "platform/kernel/Kernel.h"

#include <mutex>

namespace {

constexpr DWORD kSlots = 1088; // TLS_MINIMUM_AVAILABLE plus the expansion slots

struct SlotTable {
    std::mutex lock;
    pthread_key_t keys[kSlots];
    bool used[kSlots] = {};
};

SlotTable& slots() {
    static SlotTable* table = new SlotTable; // outlives every static destructor
    return *table;
}

thread_local DWORD tLastError = 0;

} // namespace

extern "C" {

DWORD WINAPI TlsAlloc(void) {
    if (platform::consumeInjectedFailure("TlsAlloc"))
        return TLS_OUT_OF_INDEXES;
    SlotTable& table = slots();
    std::lock_guard<std::mutex> guard(table.lock);
    for (DWORD i = 0; i < kSlots; ++i) {
        if (!table.used[i]) {
            if (pthread_key_create(&table.keys[i], nullptr) != 0)
                break;
            table.used[i] = true;
            return i;
        }
    }
    tLastError = ERROR_NO_MORE_ITEMS;
    return TLS_OUT_OF_INDEXES;
}

LPVOID WINAPI TlsGetValue(DWORD index) {
    SlotTable& table = slots();
    if (index >= kSlots || !table.used[index]) {
        tLastError = ERROR_INVALID_PARAMETER;
        return nullptr;
    }
    tLastError = ERROR_SUCCESS; // Windows clears the last error on success
    return pthread_getspecific(table.keys[index]);
}

BOOL WINAPI TlsSetValue(DWORD index, LPVOID value) {
    SlotTable& table = slots();
    if (index >= kSlots || !table.used[index]) {
        tLastError = ERROR_INVALID_PARAMETER;
        return FALSE;
    }
    return pthread_setspecific(table.keys[index], value) == 0 ? TRUE : FALSE;
}

BOOL WINAPI TlsFree(DWORD index) {
    SlotTable& table = slots();
    std::lock_guard<std::mutex> guard(table.lock);
    if (index >= kSlots || !table.used[index]) {
        tLastError = ERROR_INVALID_PARAMETER;
        return FALSE;
    }
    pthread_key_delete(table.keys[index]);
    table.used[index] = false;
    return TRUE;
}

DWORD WINAPI GetLastError(void) { return tLastError; }

void WINAPI SetLastError(DWORD error) { tLastError = error; }

} // extern "C"
