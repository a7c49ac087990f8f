// The platform's one clock. GetTickCount, Sleep, the time-outs of waits and the timers of
// the user interface all read it. It runs in real time until a test takes it over
// (machine::useManualClock in platform/store/Machine.h): from then on time stands still
// until the test advances it. The thread that took it over is the one that moves time: when
// it sleeps, or a modal loop on it has nothing to do but wait for a timer, the clock moves
// forward by that wait at once. Every other thread waits until the clock reaches its
// deadline, however it gets there.
#pragma once

#include "platform/kernel/WinTypes.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace platform {

class TARN_PLATFORM_API Clock {
public:
    // Milliseconds on the clock; continuous when the clock changes hands.
    static uint64_t now();

    static void useManual(); // the calling thread becomes the one that moves time
    static void useReal();
    static bool isManual();
    // Moves a manual clock forward and wakes every waiter whose deadline has come.
    static void advance(uint64_t milliseconds);
    // Whether time passes at once when the calling thread waits for it.
    static bool movedByCallingThread();

    // Lets `milliseconds` of the clock pass for the calling thread (Sleep).
    static void sleep(DWORD milliseconds);
    // Lets the clock reach `time`: moves a manual clock when the calling thread moves time,
    // else waits until it gets there.
    static void passUntil(uint64_t time);

    // Waits on `signal`, whose mutex `guard` holds, until ready() answers true (true) or
    // `milliseconds` of the clock have passed (false). INFINITE waits without a deadline.
    template <class Ready>
    static bool wait(std::unique_lock<std::mutex>& guard, std::condition_variable& signal,
                     DWORD milliseconds, Ready ready) {
        if (milliseconds == INFINITE) {
            signal.wait(guard, ready);
            return true;
        }
        uint64_t deadline = now() + milliseconds;
        Waiter waiter(signal);
        while (!ready()) {
            uint64_t time = now();
            if (time >= deadline)
                return false;
            signal.wait_for(guard, slice(deadline - time));
        }
        return true;
    }

private:
    // A waiter is woken whenever the clock moves or changes hands, so that it compares its
    // deadline with the new time. The wait itself is cut into slices on a manual clock, in
    // case the clock moved between the waiter's look at it and its wait.
    class TARN_PLATFORM_API Waiter {
    public:
        explicit Waiter(std::condition_variable& signal);
        ~Waiter();
        Waiter(const Waiter&) = delete;
        Waiter& operator=(const Waiter&) = delete;

    private:
        std::condition_variable* signal_;
    };
    static std::chrono::milliseconds slice(uint64_t remaining);
};

} // namespace platform
