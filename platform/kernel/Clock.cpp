/*
 * Keeps one process-wide clock state behind a mutex. In real mode the time is the steady clock
 * plus an offset; in manual mode it is a stored time that only advance and the mover's passUntil
 * change. Each Clock::wait registers its condition variable as a Waiter, and every move or change
 * of mode notifies all registered ones so that they check their deadlines again. useReal sets the
 * offset so that the time continues from the manual value instead of jumping.
 */
#include "platform/kernel/Clock.h"
#include "platform/kernel/Kernel.h"
#include "platform/kernel/ProcessExit.h"

#include <atomic>
#include <set>
#include <thread>

namespace platform {
namespace {

uint64_t monotonicMilliseconds() {
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count());
}

struct ClockState {
    std::mutex lock;
    bool manual = false;
    uint64_t manualTime = 0;
    // Real time is the monotonic clock shifted so that a change of hands keeps the time.
    int64_t realOffset = 0;
    std::thread::id mover;
    // The condition variables of waits now in progress; entries are added and removed only by
    // Waiter.
    std::set<std::condition_variable*> waiters;

    uint64_t time() const {
        return manual ? manualTime
                      : static_cast<uint64_t>(static_cast<int64_t>(monotonicMilliseconds()) +
                                              realOffset);
    }
    void wakeAll() {
        for (std::condition_variable* w : waiters)
            w->notify_all();
    }
};

ClockState& state() {
    static ClockState* s = new ClockState; // waits may run during static destruction
    return *s;
}

} // namespace

uint64_t Clock::now() {
    ClockState& s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    return s.time();
}

void Clock::useManual() {
    ClockState& s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    // Freezes at the current time, so the switch to manual keeps the time continuous.
    s.manualTime = s.time();
    s.manual = true;
    s.mover = std::this_thread::get_id();
    s.wakeAll();
}

void Clock::useReal() {
    ClockState& s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    if (!s.manual)
        return;
    // For example, a manual time of 5000 with the steady clock at 1200 gives an offset of 3800, so
    // now() resumes at 5000.
    s.realOffset =
        static_cast<int64_t>(s.manualTime) - static_cast<int64_t>(monotonicMilliseconds());
    s.manual = false;
    s.mover = std::thread::id();
    s.wakeAll();
}

bool Clock::isManual() {
    ClockState& s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    return s.manual;
}

void Clock::advance(uint64_t milliseconds) {
    ClockState& s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    // Advancing a real clock does nothing.
    if (!s.manual)
        return;
    s.manualTime += milliseconds;
    s.wakeAll();
}

bool Clock::movedByCallingThread() {
    ClockState& s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    return s.manual && s.mover == std::this_thread::get_id();
}

void Clock::passUntil(uint64_t time) {
    {
        ClockState& s = state();
        std::lock_guard<std::mutex> guard(s.lock);
        if (s.manual && s.mover == std::this_thread::get_id()) {
            // The mover only moves time forward; a deadline already passed changes nothing.
            if (s.manualTime < time) {
                s.manualTime = time;
                s.wakeAll();
            }
            return;
        }
    }
    // Other threads wait on a private condition variable with a predicate that is never true, so
    // the wait ends only at the deadline. Registering it as a waiter is what lets clock moves wake
    // it.
    std::mutex lock;
    std::condition_variable never;
    std::unique_lock<std::mutex> guard(lock);
    uint64_t current = now();
    if (current < time)
        wait(guard, never, static_cast<DWORD>(std::min<uint64_t>(time - current, INFINITE - 1)),
             [] { return false; });
}

void Clock::sleep(DWORD milliseconds) {
    // A sleep of 0 only yields the thread.
    if (milliseconds == 0) {
        std::this_thread::yield();
        return;
    }
    if (milliseconds == INFINITE) {
        std::mutex lock;
        std::condition_variable never;
        std::unique_lock<std::mutex> guard(lock);
        never.wait(guard, [] { return false; });
    }
    passUntil(now() + milliseconds);
}

std::chrono::milliseconds Clock::slice(uint64_t remaining) {
    // On a manual clock each wait is cut into 10 ms slices, so a move made before the wait began
    // is still noticed.
    if (isManual())
        return std::chrono::milliseconds(10);
    return std::chrono::milliseconds(remaining);
}

Clock::Waiter::Waiter(std::condition_variable& signal) : signal_(&signal) {
    ClockState& s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    s.waiters.insert(signal_);
}

Clock::Waiter::~Waiter() {
    ClockState& s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    s.waiters.erase(signal_);
}

} // namespace platform

extern "C" {

// The process-exit check runs before and after the sleep, so a sleeping thread stops rather than
// return into an exiting process.
void WINAPI Sleep(DWORD milliseconds) {
    platform::stopIfProcessExiting();
    platform::Clock::sleep(milliseconds);
    platform::stopIfProcessExiting();
}

// Truncated to 32 bits, so the count wraps after about 49.7 days.
DWORD WINAPI GetTickCount(void) { return static_cast<DWORD>(platform::Clock::now()); }

} // extern "C"
