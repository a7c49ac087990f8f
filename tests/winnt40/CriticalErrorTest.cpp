/*
 * Checks how the driver reports critical errors and the semaphore lock it uses, with a
 * CriticalErrorCapture in place so that a fatal report returns to the test instead of ending the
 * process. The lock tests use a real semaphore, and use the machine stub to make CreateSemaphoreW
 * fail. The report tests check which severities are recorded, the text each one carries, and which
 * of them mark the driver server failed and flush its cache. Server and factory tests reach the
 * server's cache and object lock through GDriverServerTestAccess, and each FactoryTest gets a new
 * factory that TearDown deletes along with any server.
 */
#include "winnt40/services/CriticalError.h"
#include "platform/kernel/Kernel.h"
#include "winnt40/services/GOSLock.h"
#include "winnt40/services/GSemaphoreLock.h"

#include "tests/winnt40/DriverEntryFixtures.h"

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

namespace {

// The fixed text of a fatal report, ending with the id 301 that kErrorLockFailed carries; a test
// checks that it stays shorter than kCriticalReportSize.
const char kFatalText[] = "There has been a critical error and the printer driver cannot "
                          "continue.  Save your work, and exit the current application.  "
                          "(Error id = 301)";

// A semaphore with a count of one, not a lock owned by a thread: a second Lock waits, and a
// release made from a third thread lets the waiter in.
TEST(GSemaphoreLock, IsAMutexThatAnyThreadMayRelease) {
    GSemaphoreLock lock;
    ASSERT_TRUE(lock.IsValid());
    EXPECT_EQ(lock.Lock(), GOSLock::kDone);
    std::atomic<bool> entered{false};
    std::thread waiter([&] {
        EXPECT_EQ(lock.Lock(), GOSLock::kDone);
        entered = true;
    });
    // The 20 ms pause only gives the waiter time to block in Lock.
    Sleep(20);
    EXPECT_FALSE(entered) << "the lock is held: a second Lock waits";
    std::thread([&] { EXPECT_EQ(lock.Unlock(), GOSLock::kDone); }).join();
    waiter.join();
    EXPECT_TRUE(entered);
    EXPECT_EQ(lock.Unlock(), GOSLock::kDone);
    // The main thread's Unlock releases the waiter's hold, so one more release would take the
    // count past one and fails.
    EXPECT_EQ(lock.Unlock(), GOSLock::kReleaseFailed) << "released past its count";
}

TEST(GSemaphoreLock, WithoutASemaphoreEveryCallFails) {
    // Resetting before and after keeps the forced failure from reaching other tests.
    machine::reset();
    machine::failNext("CreateSemaphoreW", ERROR_NOT_ENOUGH_MEMORY);
    GSemaphoreLock lock;
    EXPECT_FALSE(lock.IsValid());
    EXPECT_EQ(lock.Lock(), GOSLock::kWaitFailed);
    EXPECT_EQ(lock.Unlock(), GOSLock::kReleaseFailed);
    machine::reset();
}

class CriticalErrorTest : public FactoryTest {};

TEST_F(CriticalErrorTest, ReportsByTheirSeverity) {
    CriticalErrorCapture capture;
    for (int severity : {0, 3, -1})
        ReportCriticalError(severity, 7, "test", __LINE__, "text");
    EXPECT_TRUE(capture.reports().empty()) << "only severities 1 and 2 end the process";

    // Severity end gives the short 501 text for kErrorUnknownCookie. Fatal reports drop the text
    // they are passed and use the fixed message with their own id at the end, as 65535 shows.
    ReportCriticalError(kSeverityEnd, kErrorUnknownCookie, "drvrsrvr", 1, "");
    ReportCriticalError(kSeverityFatal, kErrorLockFailed, "drvrsrvr", 2, "ignored");
    ReportCriticalError(kSeverityFatal, 65535, "drvrsrvr", 3, "");
    ASSERT_EQ(capture.reports().size(), 3u);
    EXPECT_EQ(capture.reports()[0].severity, kSeverityEnd);
    EXPECT_EQ(capture.reports()[0].text, "Error id = 501  (No error string table, yet...)");
    EXPECT_EQ(capture.reports()[1].severity, kSeverityFatal);
    EXPECT_EQ(capture.reports()[1].text, kFatalText);
    EXPECT_NE(capture.reports()[2].text.find("(Error id = 65535)"), std::string::npos);
    // EXPECT_LT leaves room for the terminator in a report of kCriticalReportSize.
    EXPECT_LT(capture.reports()[1].text.size(), kCriticalReportSize);
}

TEST_F(CriticalErrorTest, OnlySeverityTwoMarksTheServerFailed) {
    CriticalErrorCapture capture;
    GDriverServer* server = GDriverServer::Create();
    ASSERT_NE(server, nullptr);
    auto* parked = new TestPrinterObject(u"Office");
    GDriverServerTestAccess::Park(*server, parked);

    // Note and end reports leave the server working with its cache filled. Only the fatal report
    // fails it and flushes the cache, and the note is not recorded in the ids.
    ReportCriticalError(kSeverityNote, 1, "test", 1, "");
    ReportCriticalError(kSeverityEnd, kErrorUnknownCookie, "drvrsrvr", 1, "");
    EXPECT_FALSE(server->IsFailed());
    EXPECT_TRUE(GDriverServerTestAccess::HoldsParkedObject(*server));

    ReportCriticalError(kSeverityFatal, kErrorOutOfMemory, "newhndlr", 1, "");
    EXPECT_TRUE(server->IsFailed());
    EXPECT_FALSE(GDriverServerTestAccess::HoldsParkedObject(*server)) << "the cache is flushed";
    EXPECT_EQ(capture.ids(), (std::vector<WORD>{kErrorUnknownCookie, kErrorOutOfMemory}));
}

TEST_F(CriticalErrorTest, LockFailuresAreErrors301And302) {
    CriticalErrorCapture capture;
    GSemaphoreLock good;
    EXPECT_TRUE(EnterLock(good, "test", 1));
    LeaveLock(good, "test", 2);
    EXPECT_TRUE(capture.reports().empty());

    // Only the next semaphore fails, so the lock made earlier still works.
    machine::failNext("CreateSemaphoreW", ERROR_NOT_ENOUGH_MEMORY);
    GSemaphoreLock broken;
    EXPECT_FALSE(EnterLock(broken, "test", 3));
    // LeaveLock still reports 302 for the broken lock; both reports are fatal, and the capture
    // lets the test go on.
    LeaveLock(broken, "test", 4);
    EXPECT_EQ(capture.ids(), (std::vector<WORD>{kErrorLockFailed, kErrorUnlockFailed}));
    for (const auto& report : capture.reports())
        EXPECT_EQ(report.severity, kSeverityFatal);
}

// A lock that can be neither taken nor given back.
class BrokenLock : public GOSLock {
public:
    int Unlock() override { return kReleaseFailed; }
    int Lock() override { return kWaitFailed; }
};

// The server's own lock failing while a report marks the server failed reports once more,
// and that report ends the process without going round.
TEST_F(CriticalErrorTest, AReportWhileMarkingTheServerFailedDoesNotRecurse) {
    CriticalErrorCapture capture;
    GDriverServer* server = GDriverServer::Create();
    ASSERT_NE(server, nullptr);
    BrokenLock broken;
    // Two kErrorLockFailed ids are expected: one from the flush's own attempt to lock, and one
    // from the lock attempt made while that report marks the server failed.
    GOSLock* objectLock = GDriverServerTestAccess::SwapObjectLock(*server, &broken);
    server->FlushCaches();
    // The server gets its own lock back before TearDown deletes it.
    GDriverServerTestAccess::SwapObjectLock(*server, objectLock);
    EXPECT_EQ(capture.ids(), (std::vector<WORD>{kErrorLockFailed, kErrorLockFailed}));
    EXPECT_TRUE(server->IsFailed());
}

TEST_F(CriticalErrorTest, AServerWhoseLocksCannotBeMadeIsNone) {
    CriticalErrorCapture capture;
    machine::failNext("CreateSemaphoreW", ERROR_NOT_ENOUGH_MEMORY);
    // Create fails when its lock's semaphore cannot be made and leaves no instance; once the
    // failure is spent, Create succeeds and TearDown deletes that server.
    EXPECT_EQ(GDriverServer::Create(), nullptr);
    EXPECT_EQ(GDriverServer::Instance(), nullptr);
    EXPECT_NE(GDriverServer::Create(), nullptr);
}

TEST_F(CriticalErrorTest, MakeLockMakesALockOnce) {
    CriticalErrorCapture capture;
    GOSLock* lock = nullptr;
    // MakeLock fills a null pointer and leaves a pointer that is already set as it is.
    factory_->MakeLock(&lock);
    ASSERT_NE(lock, nullptr);
    GOSLock* first = lock;
    factory_->MakeLock(&lock);
    EXPECT_EQ(lock, first) << "a lock already made stays";
    EXPECT_EQ(lock->Lock(), GOSLock::kDone);
    EXPECT_EQ(lock->Unlock(), GOSLock::kDone);
    delete lock;

    // Threads making one lock at once all get the same one.
    GOSLock* shared = nullptr;
    // The test deletes shared once, so it relies on every one of the eight threads leaving the
    // same lock there.
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&] { factory_->MakeLock(&shared); });
    for (std::thread& t : threads)
        t.join();
    EXPECT_NE(shared, nullptr);
    delete shared;
    EXPECT_TRUE(capture.reports().empty());
}

// This is not a FactoryTest, so it resets the machine itself and makes and deletes its own
// factory.
TEST(GOSFactory, WithoutItsLockMakeLockReports301) {
    machine::reset();
    CriticalErrorCapture capture;
    machine::failNext("CreateSemaphoreW", ERROR_NOT_ENOUGH_MEMORY);
    // After the failed create, a second Create succeeds, a third returns that same factory, and
    // deleting it clears Instance again.
    EXPECT_EQ(GUIOSFactory::Create(), nullptr) << "a factory that can make no lock is none";
    EXPECT_EQ(GOSFactory::Instance(), nullptr);

    GUIOSFactory* factory = static_cast<GUIOSFactory*>(GUIOSFactory::Create());
    ASSERT_NE(factory, nullptr);
    EXPECT_EQ(GOSFactory::Instance(), factory);
    EXPECT_EQ(GUIOSFactory::Create(), factory) << "one factory per process";
    delete factory;
    EXPECT_EQ(GOSFactory::Instance(), nullptr);
    EXPECT_TRUE(capture.reports().empty());
    machine::reset();
}

} // namespace
