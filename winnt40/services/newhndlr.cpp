#include "winnt40/services/newhndlr.h"

#include "winnt40/services/CriticalError.h"
#include "winnt40/services/GOSLock.h"
#include "winnt40/services/gbnewhnd.h"
#include "winnt40/services/osfactry.h"

#include <cstdlib>
#include <new>

namespace {

constexpr const char* kSource = "newhndlr";

// All but the lock itself change under the lock. The handler does not check its lock's
// results: it runs when the process is already short of memory and must not stop there.
GOSLock* gLock = nullptr;
bool gInstalled = false;
std::new_handler gPrevious = nullptr;
DWORD gReserveSize = kDefaultReserveSize;
void* gReserve = nullptr;

// The runtime's form of the handler: a handler that cannot make room throws.
void RuntimeHandler() {
    if (!ModuleNewHandler(0))
        throw std::bad_alloc();
}

// Keeps block as the reserve and frees the reserve it replaces.
void KeepReserve(void* block) {
    gLock->Lock();
    void* replaced = gReserve;
    gReserve = block;
    gLock->Unlock();
    std::free(replaced);
}

} // namespace

void InstallNewHandler(DWORD size) {
    if (!gLock) {
        GOSFactory* factory = GOSFactory::Instance();
        if (!factory)
            return;
        factory->MakeLock(&gLock);
        if (!gLock)
            return;
    }
    gLock->Lock();
    if (!gInstalled) {
        gPrevious = std::set_new_handler(RuntimeHandler);
        gInstalled = true;
    }
    if (size != 0)
        gReserveSize = size;
    const DWORD reserveSize = gReserveSize;
    gLock->Unlock();
    KeepReserve(std::malloc(reserveSize));
}

void RemoveNewHandler() {
    if (!gLock)
        return;
    gLock->Lock();
    if (gInstalled) {
        std::set_new_handler(gPrevious);
        gPrevious = nullptr;
        gInstalled = false;
    }
    std::free(gReserve);
    gReserve = nullptr;
    gLock->Unlock();
    delete gLock;
    gLock = nullptr;
}

int ModuleNewHandler(size_t) {
    if (!gLock)
        return 0;
    gLock->Lock();
    if (!gReserve) {
        ReportCriticalError(kSeverityFatal, kErrorOutOfMemory, kSource, __LINE__, "");
        gLock->Unlock();
        return 0;
    }
    std::free(gReserve);
    gReserve = nullptr;
    const DWORD reserveSize = gReserveSize;
    gLock->Unlock();
    // The lock is not held here: the server takes its own locks.
    if (!RelieveDriverServer())
        return 0;
    KeepReserve(std::malloc(reserveSize));
    return 1;
}

bool NewHandlerHoldsReserve() {
    if (!gLock)
        return false;
    gLock->Lock();
    const bool held = gReserve != nullptr;
    gLock->Unlock();
    return held;
}
