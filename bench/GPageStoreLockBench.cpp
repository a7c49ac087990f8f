// The page-store lock, taken and given back by one thread with nobody waiting, beside the
// platform's critical section it rests on.
#include "bench/PeerTimer.h"
#include "fonts/GPageStoreLock.h"
#include "platform/kernel/Kernel.h"

#include <benchmark/benchmark.h>

static void BM_PageStoreLockUncontended(benchmark::State& state) {
    constexpr int kRounds = 100000;
    CRITICAL_SECTION section;
    InitializeCriticalSection(&section);
    PeerTimer timer(state);
    for (auto _ : state) {
        timer.ours([] {
            for (int i = 0; i < kRounds; ++i) {
                GPageStoreLock::Lock();
                GPageStoreLock::Unlock();
            }
        });
        timer.peer("critical_section", [&] {
            for (int i = 0; i < kRounds; ++i) {
                EnterCriticalSection(&section);
                LeaveCriticalSection(&section);
            }
        });
    }
    timer.report();
    DeleteCriticalSection(&section);
    state.SetItemsProcessed(state.iterations() * kRounds);
}
BENCHMARK(BM_PageStoreLockUncontended)->UseManualTime();
