/*
 * Checks the message catalog and the error-raising layer built on it. Each catalog accessor
 * returns one static record holding a catalog name, a number and a printf-style text.
 * KvFormattedMessage fills such a text with arguments into a bounded buffer that it owns. KvError
 * and its subclasses carry that text, owned or borrowed, to the handler in force: a per-thread one
 * set by KvThreadErrorScope, or else the process-wide one that KvSetErrorHandler swaps. The
 * default handler shows a fatal message box and exits with code 1, so several tests collect errors
 * with KvErrorCapture instead.
 */
#include "kv/KvError.h"
#include "kv/KvMessage.h"
#include "platform/store/Machine.h"
#include "tests/support/KvErrorCapture.h"
#include "tests/support/SelfAssign.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

// One expected catalog entry: the accessor that returns the record, and the catalog name, number
// and text that record must carry.
struct CatalogRow {
    const KvMessageRecord& (*record)();
    const char* catalog;
    uint32_t number;
    const char* text;
};

// Tools messages run consecutively from 0x2000 and core messages from 0x1000, and the text also
// labels a failing row in the test below.
const CatalogRow kCatalog[] = {
    {KvToolsMessages::AllocOut, "kvtools7.0", 0x2000,
     "[ALLOCOUT] %s destructor called with allocation outstanding"},
    {KvToolsMessages::BadRe, "kvtools7.0", 0x2001,
     "[BADRE] Attempt to use invalid regular expression"},
    {KvToolsMessages::Crabs, "kvtools7.0", 0x2002,
     "[CRABS] KvFactory: attempting to create abstract class with ID %hu (0x%hx)"},
    {KvToolsMessages::FList, "kvtools7.0", 0x2003,
     "[FLIST] Free list size error: expected %ld, got %ld"},
    {KvToolsMessages::Id, "kvtools7.0", 0x2004, "[ID] Unexpected class ID %hu; should be %hu"},
    {KvToolsMessages::Index, "kvtools7.0", 0x2005, "[INDEX] Index (%u) out of range [0->%u]"},
    {KvToolsMessages::Lock, "kvtools7.0", 0x2006, "[LOCK] Locked object deleted"},
    {KvToolsMessages::LongIndex, "kvtools7.0", 0x2007,
     "[LONGINDEX] Long index (%lu) out of range [0->%lu]"},
    {KvToolsMessages::Magic, "kvtools7.0", 0x2008, "[MAGIC] Bad magic number: %ld (should be %ld)"},
    {KvToolsMessages::Nevecl, "kvtools7.0", 0x2009,
     "[NEVECL] Unequal vector lengths: %u versus %u"},
    {KvToolsMessages::NoCreate, "kvtools7.0", 0x200a,
     "[NOCREATE] KvFactory: no create function for class with ID %hu (0x%hx)"},
    {KvToolsMessages::NotAllow, "kvtools7.0", 0x200b,
     "[NOTALLOW] Function not allowed for derived class"},
    {KvToolsMessages::ReadErr, "kvtools7.0", 0x200c, "[READERR] Read error"},
    {KvToolsMessages::Ref, "kvtools7.0", 0x200d, "[REF] Bad persistence reference"},
    {KvToolsMessages::SeekErr, "kvtools7.0", 0x200e, "[SEEKERR] Seek error"},
    {KvToolsMessages::Stream, "kvtools7.0", 0x200f, "[STREAM] Bad input stream"},
    {KvToolsMessages::Substring, "kvtools7.0", 0x2010,
     "[SUBSTRING] Illegal substring (%d, %u) from %u element KvCString"},
    {KvToolsMessages::Unlock, "kvtools7.0", 0x2011, "[UNLOCK] Improper use of locked object"},
    {KvToolsMessages::WriteErr, "kvtools7.0", 0x2012, "[WRITEERR] Write error"},
    {KvToolsMessages::IndexErr, "kvtools7.0", 0x2013,
     "[INDEXERR] Illegal Index (%u) for collection or string with %u elements"},
    {KvToolsMessages::NposIndex, "kvtools7.0", 0x2014,
     "[NPOSINDEX] The value KV_NPOS cannot be used as an index."},
    {KvToolsMessages::NoPersist, "kvtools7.0", 0x2015,
     "[NOPERSIST] Persistence not implemented for type %s."},
    {KvCoreMessages::Eof, "kvcore7.0", 0x1000, "[EOF] EOF on input"},
    {KvCoreMessages::Generic, "kvcore7.0", 0x1001, "[GENERIC] Generic error number %d; %s"},
    {KvCoreMessages::InvAddr, "kvcore7.0", 0x1002, "[INVADDR] Invalid address: %lx"},
    {KvCoreMessages::Lock, "kvcore7.0", 0x1003, "[LOCK] Unable to lock memory"},
    {KvCoreMessages::NoInit, "kvcore7.0", 0x1004,
     "[NOINIT] Memory allocated without being initialized"},
    {KvCoreMessages::NoMem, "kvcore7.0", 0x1005, "[NOMEM] No memory"},
    {KvCoreMessages::OpErr, "kvcore7.0", 0x1006, "[OPERR] Could not open file %s"},
    {KvCoreMessages::OutAlloc, "kvcore7.0", 0x1007,
     "[OUTALLOC] Memory released with allocations still outstanding"},
    {KvCoreMessages::Overflow, "kvcore7.0", 0x1008,
     "[OVFLOW] Overflow error -> \"%.*s\" <- (%u max characters)"},
    {KvCoreMessages::Stream, "kvcore7.0", 0x1009, "[STREAM] Bad input stream"},
    {KvCoreMessages::SynStream, "kvcore7.0", 0x100a,
     "[SYNSTREAM] Syntax error in input stream: expected %s, got %s"},
};

TEST(KvMessage, CatalogRecordsCarryTheirCatalogNumberAndText) {
    for (const CatalogRow& row : kCatalog) {
        const KvMessageRecord& record = row.record();
        EXPECT_STREQ(record.catalog, row.catalog) << row.text;
        EXPECT_EQ(record.number, row.number) << row.text;
        EXPECT_STREQ(record.text, row.text);
        EXPECT_EQ(&record, &row.record()) << "records are static";
    }
}

// Each argument must go through its own conversion. 1234 through %hu and %hx gives "1234 (0x4d2)",
// and 0x8888L through %ld gives 34952. The Overflow text's %.*s takes 33, the exact length of the
// quoted string, as its precision before the string itself.
TEST(KvMessage, FormatsEveryKindOfArgument) {
    struct Case {
        std::string got;
        const char* expected;
    } cases[] = {
        {KvFormattedMessage(KvToolsMessages::IndexErr(), 7u, 3u).text(),
         "[INDEXERR] Illegal Index (7) for collection or string with 3 elements"},
        {KvFormattedMessage(KvToolsMessages::NoCreate(), 1234u, 1234u).text(),
         "[NOCREATE] KvFactory: no create function for class with ID 1234 (0x4d2)"},
        {KvFormattedMessage(KvToolsMessages::Magic(), 17L, 0x8888L).text(),
         "[MAGIC] Bad magic number: 17 (should be 34952)"},
        {KvFormattedMessage(KvToolsMessages::Substring(), -1, 5u, 3u).text(),
         "[SUBSTRING] Illegal substring (-1, 5) from 3 element KvCString"},
        {KvFormattedMessage(KvCoreMessages::SynStream(), "\"", "a").text(),
         "[SYNSTREAM] Syntax error in input stream: expected \", got a"},
        {KvFormattedMessage(KvCoreMessages::Overflow(), 33, "Buffer may not resize larger than",
                            0xFFFFFFFFu)
             .text(),
         "[OVFLOW] Overflow error -> \"Buffer may not resize larger than\" <- (4294967295 max "
         "characters)"},
        {KvFormattedMessage(KvToolsMessages::NposIndex()).text(),
         "[NPOSINDEX] The value KV_NPOS cannot be used as an index."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.got, c.expected);
}

// A 2000-character file name overflows the fixed buffer, so the result must be cut to exactly
// kMaxLength characters with the catalog prefix kept. A plain text given without arguments is
// bounded the same way.
TEST(KvMessage, TextIsCutAtTheLimitNeverOverrun) {
    std::string longName(2000, 'x');
    KvFormattedMessage message(KvCoreMessages::OpErr(), longName.c_str());
    ASSERT_EQ(std::strlen(message.text()), KvFormattedMessage::kMaxLength);
    EXPECT_EQ(std::string(message.text()).substr(0, 30), "[OPERR] Could not open file xx");

    KvFormattedMessage plain(longName.c_str());
    EXPECT_EQ(std::strlen(plain.text()), KvFormattedMessage::kMaxLength);
}

// Copy construction and assignment give each message its own buffer, so the two text() pointers
// differ; assignToItself checks that self-assignment keeps the text.
TEST(KvMessage, CopiesOwnTheirText) {
    KvFormattedMessage a("first");
    KvFormattedMessage b(a);
    EXPECT_NE(a.text(), b.text());
    EXPECT_STREQ(b.text(), "first");
    KvFormattedMessage c("other");
    c = a;
    EXPECT_STREQ(c.text(), "first");
    assignToItself(c);
    EXPECT_STREQ(c.text(), "first");
}

// Both raise functions must deliver their typed error, and the capture keeps the text and the
// dynamic type in raising order. The file error is built with a null second argument and the kSeek
// kind.
TEST(KvError, HandlerReceivesTheTypedErrorAndIsReplaceable) {
    KvErrorCapture capture;
    KvFormattedMessage message(KvToolsMessages::IndexErr(), 7u, 3u);
    KvRaiseIndexError(KvIndexError(message));
    KvRaiseFileError(
        KvFileError(KvFormattedMessage(KvToolsMessages::SeekErr()), nullptr, KvFileError::kSeek));
    ASSERT_EQ(capture.count(), 2u);
    EXPECT_EQ(capture.errors()[0].text,
              "[INDEXERR] Illegal Index (7) for collection or string with 3 elements");
    EXPECT_EQ(*capture.errors()[0].type, typeid(KvIndexError));
    EXPECT_EQ(capture.errors()[1].text, "[SEEKERR] Seek error");
    EXPECT_EQ(*capture.errors()[1].type, typeid(KvFileError));
}

void noteHandler(const KvError&) {}

// The first swap must return the default, which shows that no earlier test left its own handler
// installed; swapping the original back returns noteHandler and leaves the process as it was.
TEST(KvError, SetErrorHandlerReturnsThePreviousHandler) {
    KvErrorHandler original = KvSetErrorHandler(noteHandler);
    EXPECT_EQ(original, &KvDefaultErrorHandler);
    EXPECT_EQ(KvSetErrorHandler(original), &noteHandler);
}

// A borrowed text keeps the caller's pointer, and copies share it. An owned text is duplicated on
// construction and again on each copy. KvMemoryError borrows the catalog's NoMem text and keeps
// the size asked for.
TEST(KvError, OwnedAndBorrowedTexts) {
    const char* text = "borrowed";
    KvError borrowed(text, false);
    EXPECT_EQ(borrowed.text(), text);
    EXPECT_FALSE(borrowed.ownsText());
    {
        KvError copy(borrowed);
        EXPECT_EQ(copy.text(), text) << "a borrowed text is shared, not duplicated";
        EXPECT_FALSE(copy.ownsText());
    }
    EXPECT_STREQ(borrowed.text(), "borrowed");

    KvError owned(text, true);
    EXPECT_NE(owned.text(), text);
    EXPECT_TRUE(owned.ownsText());
    KvError ownedCopy(owned);
    EXPECT_NE(ownedCopy.text(), owned.text());
    EXPECT_STREQ(ownedCopy.text(), "borrowed");

    KvMemoryError memory(128);
    EXPECT_EQ(memory.text(), KvCoreMessages::NoMem().text);
    EXPECT_FALSE(memory.ownsText());
    EXPECT_EQ(memory.requestedSize(), 128u);
}

// The message depends on the index: 0xFFFFFFFF gives the NPOSINDEX text, while an ordinary index
// such as 4 against a length of 4 gives INDEXERR with both numbers.
TEST(KvError, IndexCheckRaisesNposOrIndexError) {
    KvErrorCapture capture;
    KvRaiseIndexOutOfRange(0xFFFFFFFFu, 4);
    KvRaiseIndexOutOfRange(4, 4);
    EXPECT_EQ(capture.texts(),
              (std::vector<std::string>{
                  "[NPOSINDEX] The value KV_NPOS cannot be used as an index.",
                  "[INDEXERR] Illegal Index (4) for collection or string with 4 elements"}));
}

// Runs in a child process. With no handler installed, a raised logic error is echoed to stderr as
// the message-box line matched here, and the child exits with code 1.
TEST(KvErrorDeathTest, DefaultHandlerShowsFatalErrorAndExitsWithOne) {
    EXPECT_EXIT(
        {
            KvFormattedMessage message(KvToolsMessages::Ref());
            KvRaiseLogicError(KvLogicError(message));
        },
        ::testing::ExitedWithCode(1),
        "\\[message box\\] Fatal Error: \\[REF\\] Bad persistence reference");
}

// The exit code carries the verdict. The default handler must leave through a normal exit so that
// the atexit check runs, and that check turns code 1 into 3 unless exactly one box was recorded
// with the expected caption, style and text.
TEST(KvErrorDeathTest, DefaultHandlerUsesStopIconTaskModalStyle) {
    EXPECT_EXIT(
        {
            // The child process reports what was shown through its exit code.
            KvErrorHandler handler = KvSetErrorHandler(nullptr);
            KvSetErrorHandler(handler);
            machine::setMessageBoxEcho(false);
            std::atexit([] {
                auto boxes = machine::messageBoxes();
                bool ok = boxes.size() == 1 && boxes[0].caption == u"Fatal Error" &&
                          boxes[0].style == 0x2010 && boxes[0].text == u"[EOF] EOF on input";
                // std::_Exit ends the child at once with the chosen code, without running any
                // further exit handlers.
                std::_Exit(ok ? 1 : 3);
            });
            KvRaiseError(KvError(KvFormattedMessage(KvCoreMessages::Eof())));
        },
        ::testing::ExitedWithCode(1), "");
}

} // namespace

namespace {

// Points at the list being filled. Only the test thread sets it, so noteOnThisThread records
// nothing if it runs on any other thread.
thread_local std::vector<std::string>* tNoted = nullptr;
void noteOnThisThread(const KvError& error) {
    if (tNoted)
        tNoted->push_back(error.text());
}

// Atomic because the error raised on the second thread increments it from that thread.
std::atomic<int> gProcessWide{0};
void countProcessWide(const KvError&) { ++gProcessWide; }

// Errors 1 and 4 are raised on this thread while the outer scope is the innermost in force, so
// only they reach noteOnThisThread. The other thread has no scope, the inner scope's nullptr
// defers to the process-wide handler, and error 5 comes after the scope has ended.
TEST(KvError, ThreadScopeTakesTheErrorsOfItsOwnThreadOnly) {
    KvErrorHandler previous = KvSetErrorHandler(countProcessWide);
    gProcessWide = 0;
    std::vector<std::string> noted;
    tNoted = &noted;
    {
        KvThreadErrorScope scope(noteOnThisThread);
        KvRaiseIndexOutOfRange(1, 1);
        std::thread other([] { KvRaiseIndexOutOfRange(2, 1); });
        other.join();
        {
            KvThreadErrorScope inner(nullptr); // nested: back to the process-wide handler
            KvRaiseIndexOutOfRange(3, 1);
        }
        KvRaiseIndexOutOfRange(4, 1);
    }
    KvRaiseIndexOutOfRange(5, 1);
    tNoted = nullptr;
    // Restores the handler replaced at the start, so later tests see the same process-wide
    // handler.
    KvSetErrorHandler(previous);
    EXPECT_EQ(noted, (std::vector<std::string>{
                         "[INDEXERR] Illegal Index (1) for collection or string with 1 elements",
                         "[INDEXERR] Illegal Index (4) for collection or string with 1 elements"}));
    EXPECT_EQ(gProcessWide, 3) << "the other thread, the inner scope and after the scope";
}

} // namespace
