#include "fonts/GPageStoreLock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace {

// Another thread that takes the lock and gives it back at once. Whoever holds the lock when
// the attempt ends must have let it go by then: the attempt waits for its thread.
class Attempt {
public:
    Attempt()
        : thread_([this] {
              GPageStoreLock::Lock();
              got_ = true;
              GPageStoreLock::Unlock();
          }) {}
    ~Attempt() { thread_.join(); }
    // Whether the thread got the lock within a short while.
    bool Got() {
        for (int i = 0; i < 50 && !got_; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        return got_;
    }

private:
    std::atomic<bool> got_{false};
    std::thread thread_;
};

bool OtherThreadGetsIt() { return Attempt().Got(); }

TEST(GPageStoreLock, UnlockWithoutLockReturns) {
    GPageStoreLock::Unlock();
    EXPECT_FALSE(GPageStoreLock::IsHeld());
    EXPECT_TRUE(OtherThreadGetsIt());
}

TEST(GPageStoreLock, LockUnlockUnlockLeavesItOnce) {
    GPageStoreLock::Lock();
    EXPECT_TRUE(GPageStoreLock::IsHeld());
    GPageStoreLock::Unlock();
    GPageStoreLock::Unlock();
    EXPECT_FALSE(GPageStoreLock::IsHeld());
    EXPECT_TRUE(OtherThreadGetsIt());
    // Left once: the lock is taken and given back as before.
    GPageStoreLock::Lock();
    GPageStoreLock::Unlock();
    EXPECT_TRUE(OtherThreadGetsIt());
}

TEST(GPageStoreLock, NestedLocksOnOneThreadPairUp) {
    GPageStoreLock::Lock();
    {
        const GPageStoreLock::Hold inner;
        EXPECT_TRUE(GPageStoreLock::IsHeld());
    }
    EXPECT_TRUE(GPageStoreLock::IsHeld()) << "the inner unlock leaves the outer lock held";
    {
        Attempt other;
        EXPECT_FALSE(other.Got());
        GPageStoreLock::Unlock();
        EXPECT_TRUE(other.Got());
    }
    EXPECT_FALSE(GPageStoreLock::IsHeld());
    EXPECT_TRUE(OtherThreadGetsIt());
}

TEST(GPageStoreLock, AnUnlockFromAThreadThatDoesNotHoldItDoesNothing) {
    GPageStoreLock::Lock();
    std::thread([] {
        GPageStoreLock::Unlock();
        EXPECT_FALSE(GPageStoreLock::IsHeld());
    }).join();
    EXPECT_TRUE(GPageStoreLock::IsHeld());
    Attempt other;
    EXPECT_FALSE(other.Got());
    GPageStoreLock::Unlock();
    EXPECT_TRUE(other.Got());
}

TEST(GPageStoreLock, ThreadsTakeTurns) {
    constexpr int kThreads = 4;
    constexpr int kRounds = 2000;
    int inside = 0;
    int most = 0;
    long total = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < kRounds; ++i) {
                const GPageStoreLock::Hold hold;
                ++inside;
                most = std::max(most, inside);
                ++total;
                --inside;
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(most, 1);
    EXPECT_EQ(total, long(kThreads) * kRounds);
}

} // namespace
