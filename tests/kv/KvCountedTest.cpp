/*
 * Checks that KvCounted's retain and release change an int32_t or uint32_t count under a KvLock,
 * with release answering the count it leaves, so a count of -1 reaches 0 on its first retain. Four
 * threads sharing one count keep it exact. KvLock may be entered twice by its holder and, once
 * left twice, taken by another thread.
 */
#include "kv/KvCounted.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

KvLock gLock;

TEST(KvCounted, ReleaseAnswersTheCountBeforeIt) {
    int32_t count = -1; // unreferenced
    KvCounted::retain(count, gLock);
    EXPECT_EQ(count, 0);
    EXPECT_TRUE(gLock.isInitialised()) << "set up by its first use";
    KvCounted::retain(count, gLock);
    EXPECT_EQ(KvCounted::release(count, gLock), 1);
    EXPECT_EQ(KvCounted::release(count, gLock), 0) << "the last reference went";

    uint32_t word = 0;
    KvCounted::retain(word, gLock);
    EXPECT_EQ(KvCounted::release(word, gLock), 1u);
}

TEST(KvCounted, CountsStayExactAcrossThreads) {
    KvLock lock;
    uint32_t count = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 10000; ++i) {
                KvCounted::retain(count, lock);
                KvCounted::release(count, lock);
                KvCounted::retain(count, lock);
            }
        });
    }
    for (std::thread& t : threads)
        t.join();
    // Each round nets one retain, so 4 threads × 10000 rounds leave 40000.
    EXPECT_EQ(count, 40000u);
}

TEST(KvLock, IsReentrantForItsHolder) {
    KvLock lock;
    EXPECT_FALSE(lock.isInitialised());
    lock.enter();
    lock.enter();
    lock.leave();
    lock.leave();
    std::thread other([&] { std::lock_guard<KvLock> hold(lock); });
    other.join();
}

} // namespace
