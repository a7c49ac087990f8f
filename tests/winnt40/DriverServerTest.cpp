#include "winnt40/GWordHashTable.h"
#include "winnt40/drvrsrvr.h"

#include "tests/winnt40/DriverEntryFixtures.h"

#include <vector>

namespace {

DWORD Identity(DWORD key) { return key; }

TEST(GWordHashTable, KeepsEntriesByKeyInInsertionOrder) {
    GWordHashTable table(16, Identity);
    int a = 0, b = 0, c = 0;
    // 3 and 19 share a bucket.
    ASSERT_TRUE(table.Insert(3, &a));
    ASSERT_TRUE(table.Insert(19, &b));
    ASSERT_TRUE(table.Insert(4, &c));
    EXPECT_EQ(table.Count(), 3u);
    void* value = nullptr;
    EXPECT_TRUE(table.Find(19, &value));
    EXPECT_EQ(value, &b);
    EXPECT_FALSE(table.Find(35));
    DWORD key = 0;
    EXPECT_TRUE(table.KeyOf(&c, key));
    EXPECT_EQ(key, 4u);

    std::vector<DWORD> order;
    table.AnyOf([&](DWORD k, void*) {
        order.push_back(k);
        return false;
    });
    EXPECT_EQ(order, (std::vector<DWORD>{3, 19, 4}));

    EXPECT_TRUE(table.Remove(3, &value));
    EXPECT_EQ(value, &a);
    EXPECT_FALSE(table.Remove(3));
    EXPECT_TRUE(table.Find(19)) << "the rest of the bucket stays";
    EXPECT_EQ(table.Count(), 2u);

    std::vector<void*> released;
    table.Clear([&](void* v) { released.push_back(v); });
    EXPECT_EQ(released, (std::vector<void*>{&b, &c}));
    EXPECT_EQ(table.Count(), 0u);
    EXPECT_FALSE(table.Find(19));
    ASSERT_TRUE(table.Insert(19, &b)) << "a cleared table is used again";
}

class DriverServerTest : public FactoryTest {
protected:
    void SetUp() override {
        FactoryTest::SetUp();
        server_ = GDriverServer::Create();
        ASSERT_NE(server_, nullptr);
    }

    GDriverServer* server_ = nullptr;
    CriticalErrorCapture capture_;
};

TEST_F(DriverServerTest, IsOnePerProcess) {
    EXPECT_EQ(GDriverServer::Instance(), server_);
    EXPECT_EQ(GDriverServer::Create(), server_);
    delete server_;
    EXPECT_EQ(GDriverServer::Instance(), nullptr);
}

TEST_F(DriverServerTest, PurgeFreesTheParkedObjectsFirst) {
    GDriverServerTestAccess::Park(*server_, new TestPrinterObject(u"Office"));
    auto* entered = new TestPrinterObject(u"Office");
    entered->freesMemory = 1;
    GDriverServerTestAccess::Enter(*server_, 7, entered);
    EXPECT_EQ(server_->Purge(), 1);
    EXPECT_FALSE(GDriverServerTestAccess::HoldsParkedObject(*server_));
    // With no parked object, an entered one that gives memory back.
    EXPECT_EQ(server_->Purge(), 1);
    entered->freesMemory = 0;
    EXPECT_EQ(server_->Purge(), 0);
    EXPECT_EQ(server_->FlushCaches(), 0);
    EXPECT_TRUE(capture_.reports().empty());
}

TEST_F(DriverServerTest, ClearDeletesEveryEnteredObject) {
    GDriverServerTestAccess::Enter(*server_, 7, new TestPrinterObject(u"Office"));
    GDriverServerTestAccess::Enter(*server_, 71, new TestPrinterObject(u"Office"));
    GDriverServerTestAccess::EnterDevice(*server_, 9, new TestPrinterObject(u"Office"));
    GDriverServerTestAccess::ParkDevice(*server_, new TestPrinterObject(u"Office"));
    server_->Clear();
    EXPECT_EQ(GDriverServerTestAccess::Entered(*server_), 0u);
    EXPECT_EQ(server_->FlushCaches(), 1) << "Clear leaves the caches";
    EXPECT_FALSE(server_->IsFailed());
    server_->MarkFailed();
    EXPECT_TRUE(server_->IsFailed());
    // The destructor clears and flushes what is left (the sanitizer sees no leak).
    GDriverServerTestAccess::Enter(*server_, 7, new TestPrinterObject(u"Office"));
    GDriverServerTestAccess::Park(*server_, new TestPrinterObject(u"Office"));
}

} // namespace
