/*
 * Lets tests make named platform functions fail on demand. A failure is armed per function name
 * with an error code and a count, and each consumed call uses up one. The `any` flag is read
 * without the lock, so calls skip the map lookup while nothing is armed. All map changes happen
 * under `lock`.
 */
#include "platform/kernel/InjectedFailure.h"

#include "platform/kernel/Kernel.h"

#include <atomic>
#include <map>
#include <mutex>
#include <string>

namespace {

struct Failure {
    DWORD lastError = 0;
    int remaining = 0;
};

struct Failures {
    std::mutex lock;
    std::map<std::string, Failure> byFunction;
    std::atomic<bool> any{false}; // lets every call skip the lock when none is set
};

Failures& failures() {
    static Failures* f = new Failures; // used from static destructors of other libraries
    return *f;
}

} // namespace

namespace platform {

bool consumeInjectedFailure(const char* function) {
    Failures& f = failures();
    if (!f.any)
        return false;
    DWORD error = 0;
    {
        std::lock_guard<std::mutex> guard(f.lock);
        auto it = f.byFunction.find(function);
        // An entry armed with a count of zero or less never fires and is never erased.
        if (it == f.byFunction.end() || it->second.remaining <= 0)
            return false;
        error = it->second.lastError;
        if (--it->second.remaining == 0)
            f.byFunction.erase(it);
        // `any` is recomputed under the lock, so it turns false once the last armed entry is used
        // up.
        f.any = !f.byFunction.empty();
    }
    // The last error is set after the lock is released, on the calling thread.
    SetLastError(error);
    return true;
}

void injectFailure(const char* function, DWORD lastError, int times) {
    Failures& f = failures();
    std::lock_guard<std::mutex> guard(f.lock);
    f.byFunction[function] = Failure{lastError, times};
    f.any = true;
}

void clearInjectedFailures() {
    Failures& f = failures();
    std::lock_guard<std::mutex> guard(f.lock);
    f.byFunction.clear();
    f.any = false;
}

} // namespace platform
