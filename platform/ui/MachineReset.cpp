// machine::reset, the one piece of the machine's interface that reaches every service: the
// window services come after all the others, so it lives with them.
#include "platform/gdi/GdiMachine.h"
#include "platform/kernel/Crt.h"
#include "platform/kernel/InjectedFailure.h"
#include "platform/kernel/Time.h"
#include "platform/store/Machine.h"
#include "platform/ui/Desktop.h"

namespace machine {

void reset() {
    resetMessageBoxes();
    platform::clearInjectedFailures();
    desktop::reset();
    useRealClock();
    useMemoryStore();
    setStoreCommitHook(nullptr);
    resetGraphics();
    resetTime();
    crt_setlocale(CRT_LC_ALL, "C");
}

} // namespace machine
