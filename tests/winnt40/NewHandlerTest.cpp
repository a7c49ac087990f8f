/*
 * Calls the module's new handler directly, the way the runtime would after a failed allocation,
 * and checks the reserve it keeps and its effect on a driver server. Each fixture test creates a
 * server on top of the factory from FactoryTest. TearDown removes the handler and checks that the
 * runtime's earlier handler is back, so no test leaves its handler installed for the next. A plain
 * test outside the fixture covers the case with no factory.
 */
#include "winnt40/services/newhndlr.h"

#include "tests/winnt40/DriverEntryFixtures.h"

#include <new>

namespace {

// The runtime calls the handler when an allocation fails; these tests call it as the
// runtime would, since the sanitizer's allocator never does.
class NewHandlerTest : public FactoryTest {
protected:
    void SetUp() override {
        FactoryTest::SetUp();
        // Recorded before any test installs a handler, so TearDown and the removal test have the
        // runtime's own handler to compare against.
        before_ = std::get_new_handler();
        // The server is made only after the factory exists; the failure tests park objects on it
        // and read its failed state.
        server_ = GDriverServer::Create();
        ASSERT_NE(server_, nullptr);
    }
    void TearDown() override {
        // Runs even when the test already removed the handler, so removing twice must still leave
        // the earlier handler installed.
        RemoveNewHandler();
        EXPECT_EQ(std::get_new_handler(), before_) << "the runtime's handler is back";
        FactoryTest::TearDown();
    }

    std::new_handler before_ = nullptr;
    GDriverServer* server_ = nullptr;
    CriticalErrorCapture capture_;
};

TEST_F(NewHandlerTest, InstallsOnceAndKeepsAReserve) {
    EXPECT_FALSE(NewHandlerHoldsReserve());
    InstallNewHandler(kDefaultReserveSize);
    std::new_handler installed = std::get_new_handler();
    EXPECT_NE(installed, before_);
    EXPECT_TRUE(NewHandlerHoldsReserve());
    // A second install, even with a zero size, changes neither the handler nor the reserve.
    InstallNewHandler(0);
    EXPECT_EQ(std::get_new_handler(), installed) << "installed once";
    EXPECT_TRUE(NewHandlerHoldsReserve());
}

TEST_F(NewHandlerTest, AFailureFreesTheReserveAndTheParkedObjects) {
    InstallNewHandler(kDefaultReserveSize);
    GDriverServerTestAccess::Park(*server_, new TestPrinterObject(u"Office"));
    // Returning 1 tells the runtime to retry the allocation; here memory came back from both the
    // reserve and the parked object.
    EXPECT_EQ(ModuleNewHandler(64), 1) << "the allocation may be tried again";
    EXPECT_FALSE(GDriverServerTestAccess::HoldsParkedObject(*server_));
    EXPECT_TRUE(NewHandlerHoldsReserve()) << "the reserve is made again";
    EXPECT_FALSE(server_->IsFailed());
    EXPECT_TRUE(capture_.reports().empty());
}

TEST_F(NewHandlerTest, WhenTheServerFreesNothingTheProcessEnds) {
    InstallNewHandler(kDefaultReserveSize);
    // With nothing parked, only the reserve is spent, so 0 is returned, the server is marked
    // failed and one fatal out-of-memory report is made.
    EXPECT_EQ(ModuleNewHandler(64), 0);
    EXPECT_TRUE(server_->IsFailed());
    ASSERT_EQ(capture_.reports().size(), 1u);
    EXPECT_EQ(capture_.reports()[0].id, kErrorOutOfMemory);
    EXPECT_EQ(capture_.reports()[0].severity, kSeverityFatal);
    EXPECT_FALSE(NewHandlerHoldsReserve()) << "the reserve was spent";

    // A second failure before the reserve is rebuilt ends the process at once.
    EXPECT_EQ(ModuleNewHandler(64), 0);
    EXPECT_EQ(capture_.ids(), (std::vector<WORD>{kErrorOutOfMemory, kErrorOutOfMemory}));
}

TEST_F(NewHandlerTest, RemovingFreesTheReserve) {
    InstallNewHandler(kDefaultReserveSize);
    RemoveNewHandler();
    EXPECT_FALSE(NewHandlerHoldsReserve());
    EXPECT_EQ(std::get_new_handler(), before_);
    EXPECT_EQ(ModuleNewHandler(64), 0) << "without a handler installed, nothing to give";
    EXPECT_TRUE(capture_.reports().empty());
}

// This is a plain TEST outside the fixture, so no factory exists and installing does nothing.
TEST(NewHandler, WithoutAFactoryNothingIsInstalled) {
    ASSERT_EQ(GOSFactory::Instance(), nullptr);
    std::new_handler before = std::get_new_handler();
    InstallNewHandler(kDefaultReserveSize);
    EXPECT_EQ(std::get_new_handler(), before);
    EXPECT_FALSE(NewHandlerHoldsReserve());
}

} // namespace
