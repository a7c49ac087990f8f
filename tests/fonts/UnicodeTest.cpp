/*
 * Tests the code-kind helpers and the process-wide Unicode converter that is made on first
 * request. The first two tests check every kind's lead bytes over all 256 byte values and its
 * width class against fixed tables. The fixture drops any converter left from before and creates a
 * fresh ConverterFactory, whose `asked` count shows how often a converter was requested. A fixture
 * test may swap in its own lock and process-end hook to see critical errors reported instead of
 * ending the process. Teardown drops the converter and deletes the installed lock again, so each
 * test starts with none.
 */
#include "fonts/unicode.h"

#include "tests/fonts/CodePageConverter.h"
#include "winnt40/services/CriticalError.h"
#include "winnt40/services/GOSLock.h"

#include <gtest/gtest.h>

#include <thread>
#include <utility>
#include <vector>

namespace {

// Every code kind's lead bytes, as ranges; kinds not listed have none.
struct LeadRanges {
    int kind;
    std::vector<std::pair<int, int>> ranges;
};

// A row with an empty range list asserts that no byte from 0 to 255 is a lead byte of that kind,
// including kinds 0, 24 and -1 that fall outside the listed ones.
const LeadRanges kLeadRanges[] = {
    {17, {{0x81, 0x9F}, {0xE0, 0xFC}}},
    {18, {{0xA1, 0xFE}}},
    {19, {{0x81, 0xFE}}},
    {20, {{0xA1, 0xFE}}},
    {21, {{0x81, 0xFE}}},
    {22, {{0x84, 0xF9}}},
    {23, {{0x81, 0xFE}}},
    {1, {}},
    {3, {}},
    {16, {}},
    {0, {}},
    {24, {}},
    {-1, {}},
};

// The spot checks pin range edges before the full sweep: 0x9F is the top of kind 17's first range
// and 0xA0 lies in the gap before 0xE0, while 0x83 lies just below kind 22's lower bound 0x84.
TEST(CodeKinds, LeadBytesAreExactlyTheRangesOfEachKind) {
    EXPECT_EQ(IsLeadByteOfKind(17, 0x9F), 1);
    EXPECT_EQ(IsLeadByteOfKind(17, 0xA0), 0);
    EXPECT_EQ(IsLeadByteOfKind(22, 0x83), 0);
    for (const LeadRanges& row : kLeadRanges) {
        for (int byte = 0; byte < 256; ++byte) {
            int expected = 0;
            // A byte is expected to be a lead byte if any range holds it, bounds included: for
            // kind 17, byte 0xE5 misses the first range, falls in the second, and gives 1.
            for (const auto& [low, high] : row.ranges)
                expected |= byte >= low && byte <= high ? 1 : 0;
            EXPECT_EQ(IsLeadByteOfKind(row.kind, BYTE(byte)), expected)
                << "kind " << row.kind << " byte " << byte;
        }
    }
}

TEST(CodeKinds, WidthClasses) {
    // Per these pairs, kinds 1 and 16 have class 1, kinds 17 to 23 class 2, and the rest,
    // including 0, 24 and -1, class 0.
    const std::pair<int, int> cases[] = {{1, 1}, {16, 1}, {17, 2}, {18, 2}, {20, 2}, {23, 2},
                                         {0, 0}, {2, 0},  {3, 0},  {15, 0}, {24, 0}, {-1, 0}};
    for (const auto& [kind, width] : cases)
        EXPECT_EQ(CodeKindWidthClass(kind), width) << "kind " << kind;
}

// A lock that fails on request.
class FailingLock : public GOSLock {
public:
    // Each method reports kDone unless its own flag is set, so a test can fail the lock and the
    // unlock separately.
    int Lock() override { return failLock ? kWaitFailed : kDone; }
    int Unlock() override { return failUnlock ? kReleaseFailed : kDone; }
    bool failLock = false;
    bool failUnlock = false;
};

std::vector<WORD> gReports;
// Keeps only the error id of each report, in the order the reports arrive.
void RecordReport(int, WORD id, const char*) { gReports.push_back(id); }

class UnicodeConverter : public ::testing::Test {
protected:
    void SetUp() override {
        // Dropping first keeps a converter made in an earlier test from being returned without
        // asking this test's factory.
        DropUnicodeConverter();
        factory_ = new ConverterFactory;
    }
    void TearDown() override {
        DropUnicodeConverter();
        delete ReplaceUnicodeConverterLock(nullptr); // the lock of the factory going now
        delete factory_;
    }
    ConverterFactory* factory_ = nullptr;
};

TEST_F(UnicodeConverter, IsMadeOnceAndConvertsThroughTheCodePages) {
    GCharConverter* converter = GetUnicodeConverter();
    ASSERT_NE(converter, nullptr);
    // The second call returns the same converter without asking the factory again, so the count
    // stays at 1.
    EXPECT_EQ(GetUnicodeConverter(), converter);
    EXPECT_EQ(factory_->asked.load(), 1);

    // Hiragana A in Shift-JIS, and a CJK ideograph in the Chinese and Korean encodings.
    EXPECT_EQ(converter->ToWide(0x82A0, codekind::kShiftJis), 0x3042u);
    EXPECT_EQ(converter->FromWide(0x3042, codekind::kShiftJis), 0x82A0u);
    EXPECT_EQ(converter->FromWide(0x4E00, codekind::kChineseSimplified), 0xD2BBu);
    EXPECT_EQ(converter->FromWide(0x4E00, codekind::kChineseTraditional), 0xA440u);
    EXPECT_EQ(converter->FromWide(0xAC00, codekind::kWansung), 0xB0A1u);
    EXPECT_EQ(converter->ToWide(0x41, codekind::kShiftJis), 0x41u);
}

// A null result is not kept, so each call asks the factory anew: two null calls give a count of 2,
// and the call that finally gets a converter makes it 3.
TEST_F(UnicodeConverter, AFactoryThatMakesNoneIsAskedOnEveryCall) {
    factory_->makeNone = true;
    EXPECT_EQ(GetUnicodeConverter(), nullptr);
    EXPECT_EQ(GetUnicodeConverter(), nullptr);
    EXPECT_EQ(factory_->asked.load(), 2);
    factory_->makeNone = false;
    EXPECT_NE(GetUnicodeConverter(), nullptr);
    EXPECT_EQ(factory_->asked.load(), 3);
}

// Eight threads call at once; all must receive the same pointer, and the factory must be asked
// only once, so no thread builds a second converter.
TEST_F(UnicodeConverter, ThreadsAskingAtOnceGetOneConverter) {
    std::vector<GCharConverter*> got(8, nullptr);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < got.size(); ++i)
        threads.emplace_back([&got, i] { got[i] = GetUnicodeConverter(); });
    for (std::thread& thread : threads)
        thread.join();
    ASSERT_NE(got[0], nullptr);
    for (GCharConverter* converter : got)
        EXPECT_EQ(converter, got[0]);
    EXPECT_EQ(factory_->asked.load(), 1);
}

// A failed lock or unlock is reported through the process-end hook, which here records instead of
// ending the process, and a converter is still returned either time.
TEST_F(UnicodeConverter, LockFailuresAreCriticalAndTheConverterIsStillMade) {
    FailingLock lock;
    // The lock that was installed is deleted, and the stack lock takes its place.
    delete ReplaceUnicodeConverterLock(&lock);
    const GProcessEndHook hook = SetProcessEndHook(&RecordReport);
    gReports.clear();

    lock.failLock = true;
    EXPECT_NE(GetUnicodeConverter(), nullptr);
    EXPECT_EQ(gReports, std::vector<WORD>{kErrorLockFailed});

    // Dropping the converter makes the next call take the lock again, so the unlock failure can be
    // seen; the reports accumulate to two ids.
    DropUnicodeConverter();
    lock.failLock = false;
    lock.failUnlock = true;
    EXPECT_NE(GetUnicodeConverter(), nullptr);
    EXPECT_EQ(gReports, (std::vector<WORD>{kErrorLockFailed, kErrorUnlockFailed}));

    SetProcessEndHook(hook);
    // Putting back null both checks that the stack lock was still installed and keeps TearDown
    // from deleting a stack object.
    EXPECT_EQ(ReplaceUnicodeConverterLock(nullptr), &lock);
}

} // namespace
