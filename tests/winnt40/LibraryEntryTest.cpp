#include "winnt40/LibraryEntry.h"

#include "persist/GDeviceQueryProvider.h"
#include "platform/kernel/CodePage.h"
#include "platform/kernel/Crt.h"
#include "platform/kernel/Kernel.h"
#include "platform/kernel/ModuleInfo.h"
#include "winnt40/GModuleKeepAlive.h"
#include "winnt40/GWordHashTable.h"
#include "winnt40/services/GDeviceQueryRegistry.h"
#include "winnt40/services/newhndlr.h"

#include "tests/support/TempDir.h"
#include "tests/support/TestBinaryDir.h"
#include "tests/winnt40/DriverEntryFixtures.h"
#include "tests/winnt40/fixture/Sibling.h"

#include <filesystem>
#include <functional>
#include <new>
#include <string>

namespace {

// This polls every 5 ms until done holds. It returns false once the limit has passed; the default
// of 5000 ms allows about 1000 polls.
bool WaitUntil(const std::function<bool()>& done, DWORD milliseconds = 5000) {
    for (DWORD waited = 0; !done(); waited += 5) {
        if (waited >= milliseconds)
            return false;
        Sleep(5);
    }
    return true;
}

std::vector<std::string> MessageBoxCaptions() {
    std::vector<std::string> captions;
    for (const machine::MessageBoxRecord& box : machine::messageBoxes())
        captions.emplace_back(box.caption.begin(), box.caption.end());
    return captions;
}

// DllMain runs here in the test program, with a library of no code (STANDIN.DLL) standing in
// for the module's file: the sibling is looked for beside it, and the keep-alive thread
// holds it.
class LibraryEntryTest : public ::testing::Test {
protected:
    void SetUp() override {
        machine::reset();
        machine::setMessageBoxEcho(false);
        // The handler is saved so that tests and TearDown can check that DllMain restored it.
        runtimeHandler_ = std::get_new_handler();
    }
    void TearDown() override {
        // A detach runs here only after a successful attach. Tests that check a refused attach
        // call Detach themselves.
        if (attached_) {
            EXPECT_EQ(DllMain(module_, DLL_PROCESS_DETACH, nullptr), TRUE);
        }
        if (module_)
            FreeLibrary(module_);
        // The keep-alive thread holds the library, so it must end before the singletons are
        // deleted and the machine is reset.
        EXPECT_TRUE(WaitUntil([] { return ModuleKeepAlive().ThreadId() == 0; }));
        // The factory and server outlive a detach, so they are deleted here to keep them out of
        // the next test.
        delete GDriverServer::Instance();
        delete GOSFactory::Instance();
        EXPECT_EQ(std::get_new_handler(), runtimeHandler_);
        machine::reset();
    }

    // Loads the stand-in from the test program's directory, where QUOLAF32.DLL lies too, or
    // from a directory of its own with the sibling given (none: no sibling).
    void LoadModule(const char* sibling = "QUOLAF32.DLL", bool ownDirectory = false) {
        std::string path = testBinaryDir() + "/STANDIN.DLL";
        if (ownDirectory) {
            dir_ = std::make_unique<TempDir>();
            std::filesystem::copy_file(path, dir_->file("STANDIN.DLL"));
            // Whatever file is given is copied under the name QUOLAF32.DLL, the only name the
            // module looks for beside itself. Giving STANDIN.DLL yields a sibling with no
            // GetAppFlags.
            if (sibling)
                std::filesystem::copy_file(testBinaryDir() + "/" + sibling,
                                           dir_->file("QUOLAF32.DLL"));
            path = dir_->file("STANDIN.DLL");
        }
        module_ = LoadLibraryA(path.c_str());
        ASSERT_NE(module_, nullptr) << platform::ModuleInfo::lastLoadError();
    }

    BOOL Attach() {
        const BOOL attached = DllMain(module_, DLL_PROCESS_ATTACH, nullptr);
        // attached_ is set only on TRUE, so TearDown never detaches an attach that was refused.
        attached_ = attached == TRUE;
        return attached;
    }
    BOOL Detach() {
        // attached_ is cleared before the call, so TearDown never detaches a second time.
        attached_ = false;
        return DllMain(module_, DLL_PROCESS_DETACH, nullptr);
    }

    std::unique_ptr<TempDir> dir_;
    HMODULE module_ = nullptr;
    bool attached_ = false;
    std::new_handler runtimeHandler_ = nullptr;
    // Records critical-error reports; the tests expect none.
    CriticalErrorCapture capture_;
};

TEST_F(LibraryEntryTest, AttachBuildsTheProcessWideServices) {
    LoadModule();
    ASSERT_EQ(Attach(), TRUE);
    EXPECT_EQ(ModuleInstance(), module_);
    GOSFactory* factory = GOSFactory::Instance();
    ASSERT_NE(factory, nullptr);
    EXPECT_EQ(factory->GetModuleHandle(), module_);
    GDriverServer* server = GDriverServer::Instance();
    EXPECT_NE(server, nullptr);
    ASSERT_NE(DocumentEventTable(), nullptr);
    EXPECT_EQ(DocumentEventTable()->BucketCount(), kDocumentEventBuckets);
    EXPECT_NE(DocumentEventLock(), nullptr);
    GDeviceQueryProvider* agent = GDeviceQueryRegistry::Instance().Find(kRegistryAgentProvider);
    ASSERT_NE(agent, nullptr);
    EXPECT_EQ(agent->classId(), 957);
    // Attach installs its own new handler, which keeps a memory reserve. Detach puts back the
    // runtime's handler and drops the reserve.
    EXPECT_NE(std::get_new_handler(), runtimeHandler_);
    EXPECT_TRUE(NewHandlerHoldsReserve());
    EXPECT_NE(ModuleKeepAlive().ThreadId(), 0u);
    EXPECT_EQ(ApplicationFlags(), FIXTURE_APP_FLAGS);
    // Calling the sibling's GetAppFlags shows exactly one message box, titled GetAppFlags.
    EXPECT_EQ(MessageBoxCaptions(), std::vector<std::string>{"GetAppFlags"});
    EXPECT_EQ(GetModuleHandleA("QUOLAF32.DLL"), nullptr) << "the sibling is let go at once";

    // Threads coming and going change nothing.
    GWordHashTable* table = DocumentEventTable();
    // Thread notifications return TRUE and leave the process-wide objects in place.
    EXPECT_EQ(DllMain(module_, DLL_THREAD_ATTACH, nullptr), TRUE);
    EXPECT_EQ(DllMain(module_, DLL_THREAD_DETACH, nullptr), TRUE);
    EXPECT_EQ(DocumentEventTable(), table);
    EXPECT_EQ(GOSFactory::Instance(), factory);

    ASSERT_EQ(Detach(), TRUE);
    EXPECT_EQ(ModuleInstance(), nullptr);
    EXPECT_EQ(DocumentEventTable(), nullptr);
    EXPECT_EQ(DocumentEventLock(), nullptr);
    EXPECT_EQ(GDeviceQueryRegistry::Instance().Find(kRegistryAgentProvider), nullptr);
    EXPECT_EQ(std::get_new_handler(), runtimeHandler_);
    EXPECT_FALSE(NewHandlerHoldsReserve());
    // What outlives a detach.
    EXPECT_EQ(GOSFactory::Instance(), factory);
    EXPECT_EQ(GDriverServer::Instance(), server);
    EXPECT_EQ(ApplicationFlags(), FIXTURE_APP_FLAGS);
    EXPECT_TRUE(capture_.reports().empty());
}

TEST_F(LibraryEntryTest, DetachEmptiesTheServerButKeepsIt) {
    LoadModule();
    ASSERT_EQ(Attach(), TRUE);
    GDriverServer* server = GDriverServer::Instance();
    // The server is given one entered object under key 7 and one parked object. Detach empties
    // both but keeps the server object.
    GDriverServerTestAccess::Enter(*server, 7, new TestPrinterObject(u"Office"));
    GDriverServerTestAccess::Park(*server, new TestPrinterObject(u"Office"));
    ASSERT_EQ(Detach(), TRUE);
    EXPECT_EQ(GDriverServer::Instance(), server);
    EXPECT_EQ(GDriverServerTestAccess::Entered(*server), 0u);
    EXPECT_FALSE(GDriverServerTestAccess::HoldsParkedObject(*server));
}

TEST_F(LibraryEntryTest, WithoutTheSiblingOrItsEntryTheFlagsAreZero) {
    for (const char* sibling : {static_cast<const char*>(nullptr), "STANDIN.DLL"}) {
        SCOPED_TRACE(sibling ? "sibling without GetAppFlags" : "no sibling");
        LoadModule(sibling, true);
        ASSERT_EQ(Attach(), TRUE) << "the load goes on";
        EXPECT_EQ(ApplicationFlags(), 0u);
        EXPECT_TRUE(MessageBoxCaptions().empty());
        ASSERT_EQ(Detach(), TRUE);
        // The library is freed here, so the keep-alive thread can end before the next pass loads
        // another copy.
        FreeLibrary(module_);
        module_ = nullptr;
        EXPECT_TRUE(WaitUntil([] { return ModuleKeepAlive().ThreadId() == 0; }));
    }
}

TEST_F(LibraryEntryTest, EastAsianLanguagesTakeEveryLocaleCategory) {
    struct Case {
        LANGID language;
        bool everyCategory;
    };
    const Case cases[] = {
        {MAKELANGID(17, 1), true},  // Japanese
        {MAKELANGID(4, 2), true},   // Chinese
        {MAKELANGID(18, 1), true},  // Korean
        {MAKELANGID(7, 1), false},  // German
        {MAKELANGID(9, 1), false},  // English
        {MAKELANGID(25, 1), false}, // Russian
    };
    LoadModule();
    // With ANSI code page 1251, each category that is set becomes ".1251".
    machine::setAnsiCodePage(1251);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        // Resetting to "C" on each pass keeps categories set by an earlier language from carrying
        // over.
        crt_setlocale(CRT_LC_ALL, "C");
        machine::setSystemLanguage(c.language);
        ASSERT_EQ(Attach(), TRUE);
        EXPECT_STREQ(crt_setlocale(CRT_LC_CTYPE, nullptr), ".1251");
        // For the three East Asian languages every category follows the code page; for the others
        // only LC_CTYPE does, and LC_NUMERIC stays "C".
        EXPECT_STREQ(crt_setlocale(CRT_LC_NUMERIC, nullptr), c.everyCategory ? ".1251" : "C");
        ASSERT_EQ(Detach(), TRUE);
    }
}

// A machine whose ANSI code page the system cannot convert (its converter is missing, or the
// code page is one the system does not know): in the "C" locale left in its place every
// letter of a stored name would become '?', so the module says why and is not loaded.
TEST_F(LibraryEntryTest, AnAnsiCodePageTheSystemCannotConvertRefusesTheLoad) {
    LoadModule();
    ASSERT_FALSE(IsValidCodePage(54936)) << "the platform converts no GB 18030";
    machine::setAnsiCodePage(54936);
    crt_setlocale(CRT_LC_ALL, "C");
    // The refusal is written to stderr, which is captured so its text can be checked.
    testing::internal::CaptureStderr();
    EXPECT_EQ(Attach(), FALSE);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("[debug] the machine's ANSI code page 54936 cannot be converted: the "
                        "system has no converter for it, and the driver would lose the text it "
                        "stores in it; not loaded\n"),
              std::string::npos)
        << said;
    EXPECT_EQ(ModuleKeepAlive().ThreadId(), 0u) << "refused before the keep-alive starts";
    // Detach still succeeds after a refused attach.
    EXPECT_EQ(Detach(), TRUE);

    machine::setAnsiCodePage(1251);
    // The same loaded module attaches once the code page is one it can convert, so the refusal
    // left nothing behind that blocks a later attach.
    ASSERT_EQ(Attach(), TRUE) << "a code page it converts loads";
    EXPECT_STREQ(crt_setlocale(CRT_LC_CTYPE, nullptr), ".1251");
    EXPECT_TRUE(capture_.reports().empty());
}

TEST_F(LibraryEntryTest, WithoutAFactoryTheLoadIsRefused) {
    LoadModule();
    // The factory's lock cannot be made: there is no factory.
    machine::failNext("CreateSemaphoreW", ERROR_NOT_ENOUGH_MEMORY);
    // Without the semaphore no factory is made, so attach fails before the server, the new handler
    // or the keep-alive thread is set up.
    EXPECT_EQ(Attach(), FALSE);
    EXPECT_EQ(GOSFactory::Instance(), nullptr);
    EXPECT_EQ(GDriverServer::Instance(), nullptr);
    EXPECT_EQ(ModuleKeepAlive().ThreadId(), 0u) << "refused before the keep-alive starts";
    EXPECT_EQ(std::get_new_handler(), runtimeHandler_);
    // The loader follows a refused attach with a detach.
    EXPECT_EQ(Detach(), TRUE);
    EXPECT_TRUE(capture_.reports().empty());
}

TEST_F(LibraryEntryTest, WithoutADriverServerTheLoadIsRefused) {
    LoadModule();
    ASSERT_NE(GUIOSFactory::Create(), nullptr);
    // The factory and new handler are in place beforehand, so the CreateSemaphoreW failure below
    // falls on the server.
    InstallNewHandler(kDefaultReserveSize);
    // The server's first lock cannot be made.
    machine::failNext("CreateSemaphoreW", ERROR_NOT_ENOUGH_MEMORY);
    EXPECT_EQ(Attach(), FALSE);
    EXPECT_EQ(GDriverServer::Instance(), nullptr);
    EXPECT_EQ(DocumentEventTable(), nullptr);
    EXPECT_EQ(Detach(), TRUE);
    // The handler the test installed is gone once the refused attach has been detached; the
    // runtime's handler is back.
    EXPECT_EQ(std::get_new_handler(), runtimeHandler_);
}

} // namespace
