/*
 * Tests of a word-keyed hash table and of the driver server, which hands out per-printer objects
 * by cookie, parks the last one given back, and keeps a separate device table. DriverServerTest
 * drives the server directly through GDriverServerTestAccess with TestPrinterObject instances.
 * ServerRoadTest writes a real driver data file, adds two printers on one driver, and goes through
 * Lookup and Release, with WatchingFactory counting objects made, still alive and stores opened.
 * Its SetUp creates the factory before the server. Its TearDown deletes the server before it
 * checks that no object the factory made is still alive.
 */
#include "fonts/ttflpool.h"
#include "graphics/GJobCommandBuilder.h"
#include "model/GMedia.h"
#include "model/GMediaPool.h"
#include "model/GRangeAttribute.h"
#include "winnt40/GWordHashTable.h"
#include "winnt40/drvrsrvr.h"

#include "model/ModelKeys.h"
#include "tests/support/TempDir.h"
#include "tests/winnt40/DriverEntryFixtures.h"
#include "tests/winnt40/DriverObjectTestSupport.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <vector>

namespace {

// Hashes a key to itself, so the test decides which keys collide.
DWORD Identity(DWORD key) { return key; }

// Covers insertion, lookup by key and by value, removal inside a shared bucket, and clearing with
// a release callback.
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
    // The callback returns false, so the visit does not stop early and all three keys are
    // collected.
    table.AnyOf([&](DWORD k, void*) {
        order.push_back(k);
        return false;
    });
    EXPECT_EQ(order, (std::vector<DWORD>{3, 19, 4}));

    // Remove gives back the removed value through its out-parameter, and a second Remove of the
    // same key fails.
    EXPECT_TRUE(table.Remove(3, &value));
    EXPECT_EQ(value, &a);
    EXPECT_FALSE(table.Remove(3));
    // 19 shares the bucket of the removed 3 and must still be found.
    EXPECT_TRUE(table.Find(19)) << "the rest of the bucket stays";
    EXPECT_EQ(table.Count(), 2u);

    std::vector<void*> released;
    // Clear hands each remaining value to the callback (b, then c), so the caller decides how
    // values are freed; afterwards the table is empty but still takes inserts.
    table.Clear([&](void* v) { released.push_back(v); });
    EXPECT_EQ(released, (std::vector<void*>{&b, &c}));
    EXPECT_EQ(table.Count(), 0u);
    EXPECT_FALSE(table.Find(19));
    ASSERT_TRUE(table.Insert(19, &b)) << "a cleared table is used again";
}

// FactoryTest::SetUp runs before the server is created. capture_ collects critical error reports,
// so a test can assert that none were raised.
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

// Create returns the existing instance instead of making a second one, and deleting the server
// resets Instance to null.
TEST_F(DriverServerTest, IsOnePerProcess) {
    EXPECT_EQ(GDriverServer::Instance(), server_);
    EXPECT_EQ(GDriverServer::Create(), server_);
    delete server_;
    EXPECT_EQ(GDriverServer::Instance(), nullptr);
}

// Purge returns 1 when it freed something. The first call frees the parked object. The second,
// with nothing parked, counts the entered object that reports freesMemory 1. Once that object
// reports 0, Purge returns 0.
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

// Clear empties the entered table, but FlushCaches still returns 1 afterwards, so Clear leaves the
// parked objects alone. The failed flag is set only by MarkFailed.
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

// --- Objects out and back, with a printer's store -------------------------------------------

class ServerRoadTest : public ::testing::Test {
protected:
    // Both printers use the driver "Tarn Colour" and the same data file, whose printer
    // configuration holds setting 339 with value 4. They differ only in name and port, so a parked
    // Office object can be reused for Lab.
    void SetUp() override {
        machine::reset();
        machine::setMessageBoxEcho(false);
        factory_ = WatchingFactory::Create();
        ASSERT_NE(factory_, nullptr);
        server_ = GDriverServer::Create();
        ASSERT_NE(server_, nullptr);
        dataFile_ = dir_.file("TARNMODEL.DAT");
        ASSERT_TRUE(WriteDataFile(dataFile_, *MakeStoreRoot(MakeModelRoot({Value(339, 4)}))));
        AddPrinter(u"Office", u"Tarn Colour", dataFile_, u"LPT1:");
        AddPrinter(u"Lab", u"Tarn Colour", dataFile_, u"LPT2:");
    }
    // The server goes first so it deletes its entered and parked objects; only then can
    // factory_->live be expected to be 0.
    void TearDown() override {
        delete server_;
        EXPECT_EQ(factory_->live, 0) << "every object made was deleted";
        delete factory_;
        machine::reset();
    }

    // Builds a key by printer name with no handle; Lookup is handed the new key and the tests
    // never delete it.
    static GPrinterKey* Key(const char16_t* printer) {
        return new GPrinterKey(nullptr, KvWString(printer), 0);
    }
    // The single parked object, or null when none is parked.
    GDriverObjectBase* Parked() { return GDriverServerTestAccess::ParkedObject(*server_); }

    TempDir dir_;
    std::string dataFile_;
    WatchingFactory* factory_ = nullptr;
    GDriverServer* server_ = nullptr;
    CriticalErrorCapture capture_;
};

// The first Lookup makes an object, restores the store and gives a nonzero cookie that
// FindByCookie and CookieOf map both ways. The object exposes the store's parts: capability 4 from
// setting 339, paper id 9 mapped to 109, the tray map, and a resource mapping for 5.
TEST_F(ServerRoadTest, ConsecutiveCallsOnOnePrinterRestoreTheStoreOnce) {
    DWORD first = 0, second = 0;
    GDriverInterface* object = server_->Lookup(Key(u"Office"), first);
    ASSERT_NE(object, nullptr);
    EXPECT_NE(first, 0u);
    EXPECT_EQ(server_->FindByCookie(first), object);
    DWORD cookie = 0;
    EXPECT_TRUE(server_->CookieOf(cookie, object));
    EXPECT_EQ(cookie, first);
    // The parts of the store, handed over.
    ASSERT_NE(object->GetModelRoot(), nullptr);
    EXPECT_EQ(object->GetModelRoot()->Key(), keys::kModelRoot);
    EXPECT_EQ(object->GetColourCapability(), 4) << "the configuration of the model's printer";
    WORD id = 9;
    EXPECT_TRUE(object->ToInternalId(id));
    EXPECT_EQ(id, 109) << "part 191";
    ASSERT_NE(object->GetOsTrayMap(), nullptr);
    EXPECT_EQ(object->GetOsTrayMap()->Key(), keys::kOsTrayMap);
    ASSERT_NE(object->GetResourceMappings(), nullptr);
    EXPECT_NE(object->GetResourceMappings()->FindByExternalId(5), nullptr);
    // Release drops the cookie and parks the object instead of deleting it.
    server_->Release(first);
    EXPECT_EQ(server_->FindByCookie(first), nullptr);
    EXPECT_EQ(Parked(), object);

    // A second Lookup of the same printer takes the parked object and empties the park, so created
    // and storesOpened both stay at 1.
    EXPECT_EQ(server_->Lookup(Key(u"Office"), second), object) << "from the cache";
    EXPECT_EQ(Parked(), nullptr);
    server_->Release(second);
    EXPECT_EQ(factory_->created, 1);
    EXPECT_EQ(factory_->storesOpened, 1);
    EXPECT_TRUE(capture_.reports().empty());
}

// The Plotter printer is on another driver, so it cannot take the parked Office object and gets a
// new one with capability 8 from its own file. Releasing Plotter replaces Office in the park, and
// the displaced object is deleted, leaving live at 1.
TEST_F(ServerRoadTest, ThePrinterOfAnotherDriverGetsAnObjectOfItsOwn) {
    std::string otherFile = dir_.file("OTHER.DAT");
    ASSERT_TRUE(WriteDataFile(otherFile, *MakeStoreRoot(MakeModelRoot({Value(339, 8)}))));
    AddPrinter(u"Plotter", u"Other Driver", otherFile, u"LPT3:");
    DWORD cookie = 0;
    GDriverInterface* office = server_->Lookup(Key(u"Office"), cookie);
    server_->Release(cookie);
    GDriverInterface* plotter = server_->Lookup(Key(u"Plotter"), cookie);
    ASSERT_NE(plotter, nullptr);
    EXPECT_NE(plotter, office);
    EXPECT_EQ(plotter->GetColourCapability(), 8);
    EXPECT_EQ(Parked(), office) << "the parked object waits for its driver";
    server_->Release(cookie);
    EXPECT_EQ(Parked(), plotter) << "and goes for the one given back last";
    EXPECT_EQ(factory_->created, 2);
    EXPECT_EQ(factory_->live, 1);
}

// Lab shares Office's driver. A lookup by handle with an empty name takes the parked object, which
// is re-targeted to Lab's name, port and handle, and MakeKey then gives the full key. No second
// object is made.
TEST_F(ServerRoadTest, APrinterOfTheSameDriverTakesOverTheParkedObject) {
    DWORD cookie = 0;
    GDriverInterface* object = server_->Lookup(Key(u"Office"), cookie);
    server_->Release(cookie);
    HANDLE lab = OpenPrinterNamed(u"Lab");
    EXPECT_EQ(server_->Lookup(new GPrinterKey(lab, KvWString(), 0), cookie), object);
    EXPECT_TRUE(object->GetPrinterName() == u"Lab");
    EXPECT_TRUE(object->GetPortName() == u"LPT2:");
    EXPECT_EQ(object->GetPrinterHandle(), lab);
    std::unique_ptr<GPrinterKey> made(object->MakeKey());
    EXPECT_TRUE(made->IsSame(
        GPrinterKey(lab, KvWString(u"Lab"), KvWString(u"Tarn Colour"), KvWString(u"LPT2:"), 0)));
    server_->Release(cookie);
    ClosePrinter(lab);
    EXPECT_EQ(factory_->created, 1);
}

// A parked object that fails while it is re-targeted is deleted, not lost, and the next
// call makes one afresh.
TEST_F(ServerRoadTest, AParkedObjectThatFailsToRetargetIsNotLost) {
    DWORD cookie = 0;
    ASSERT_NE(server_->Lookup(Key(u"Office"), cookie), nullptr);
    server_->Release(cookie);
    ASSERT_NE(Parked(), nullptr);
    // The hook runs after the object took Lab's key. The exception leaves Lookup, the object taken
    // from the park is deleted, and nothing stays parked.
    factory_->onRetarget = [](GDriverObjectBase&) { throw std::bad_alloc(); };
    EXPECT_THROW(server_->Lookup(Key(u"Lab"), cookie), std::bad_alloc);
    EXPECT_EQ(Parked(), nullptr);
    EXPECT_EQ(factory_->live, 0) << "the object taken from the cache was deleted";
    factory_->onRetarget = nullptr;
    // With the hook cleared, the next Lookup makes a fresh object, the second one made.
    GDriverInterface* object = server_->Lookup(Key(u"Lab"), cookie);
    ASSERT_NE(object, nullptr);
    EXPECT_TRUE(object->GetPrinterName() == u"Lab");
    server_->Release(cookie);
    EXPECT_EQ(factory_->created, 2);
}

// Two lookups before any Release each make an object and restore the store, with distinct cookies.
// The single park slot keeps only the one released last, and the earlier parked object is deleted.
TEST_F(ServerRoadTest, OverlappingCallsGetAnObjectEach) {
    DWORD first = 0, second = 0;
    GDriverInterface* a = server_->Lookup(Key(u"Office"), first);
    GDriverInterface* b = server_->Lookup(Key(u"Office"), second);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a, b);
    EXPECT_NE(first, second);
    EXPECT_EQ(factory_->storesOpened, 2) << "each restored its store";
    server_->Release(first);
    server_->Release(second);
    EXPECT_EQ(Parked(), b) << "the last given back is parked";
    EXPECT_EQ(factory_->live, 1) << "the first was deleted when the second took its place";
}

TEST_F(ServerRoadTest, CookiesAreNeverZeroAndCollisionsTakeTheNextOne) {
    // The expectations fit a cookie made from the address's low 32 bits, with their top 16 bits
    // XORed into their bottom 16. 0x1234 ^ 0x5678 = 0x444C gives 0x1234444C, and 0x0001 ^ 0x0001 =
    // 0 gives 0x00010000. A result of 0 becomes 1.
    EXPECT_EQ(GDriverServer::CookieOfAddress(reinterpret_cast<void*>(0x12345678)), 0x1234444Cu);
    EXPECT_EQ(GDriverServer::CookieOfAddress(reinterpret_cast<void*>(0x700000000)), 1u)
        << "an address whose low half folds to 0";
    EXPECT_EQ(GDriverServer::CookieOfAddress(reinterpret_cast<void*>(0x00010001)), 0x00010000u);

    // The cookies the new object's address hashes to, and the one after it, are taken.
    TestPrinterObject placeholder(u"Office");
    DWORD expected = 0;
    // Before the server enters the new object, the hook fills the cookie its address hashes to and
    // the one after it. The server must then step to the third candidate. The stepping wraps
    // 0xFFFFFFFF to 1, never to 0.
    factory_->onCreate = [&](GDriverObjectBase& object) {
        const DWORD hash = GDriverServer::CookieOfAddress(&object);
        GDriverServerTestAccess::Enter(*server_, hash, &placeholder);
        const DWORD next = hash == 0xFFFFFFFFu ? 1 : hash + 1;
        GDriverServerTestAccess::Enter(*server_, next, &placeholder);
        expected = next == 0xFFFFFFFFu ? 1 : next + 1;
    };
    DWORD cookie = 0;
    ASSERT_NE(server_->Lookup(Key(u"Office"), cookie), nullptr);
    EXPECT_EQ(cookie, expected);
    server_->Release(cookie);
    // The placeholder entries point at a stack object, so the table is emptied through the test
    // access before TearDown deletes the server.
    GDriverServerTestAccess::Clear(*server_); // the placeholders are not the server's
}

TEST_F(ServerRoadTest, AnUnknownCookieEndsTheProcessUnlessTheServerFailed) {
    // An unknown cookie is reported once as kErrorUnknownCookie with severity kSeverityEnd, and
    // the server is not marked failed.
    server_->Release(12345);
    ASSERT_EQ(capture_.reports().size(), 1u);
    EXPECT_EQ(capture_.reports()[0].id, kErrorUnknownCookie);
    EXPECT_EQ(capture_.reports()[0].severity, kSeverityEnd);
    EXPECT_FALSE(server_->IsFailed()) << "severity 1 marks nothing";

    DWORD cookie = 0;
    ASSERT_NE(server_->Lookup(Key(u"Office"), cookie), nullptr);
    // Once the server is failed, unknown cookies pass without a report. A real cookie's object is
    // deleted instead of parked, and releasing that cookie again also reports nothing.
    server_->MarkFailed();
    server_->Release(12345);
    EXPECT_EQ(capture_.reports().size(), 1u) << "passes silently once failed";
    server_->Release(cookie);
    EXPECT_EQ(Parked(), nullptr) << "deleted, not parked";
    EXPECT_EQ(factory_->live, 0);
    server_->Release(cookie);
    EXPECT_EQ(capture_.reports().size(), 1u);
}

// Each case first writes a sound file and then damages it. Lookup must return null and overwrite
// the cookie's 7 with 0, the object it made must be deleted, and nothing may stay entered. No
// critical error is raised.
TEST_F(ServerRoadTest, AStoreThatGivesNoRootGivesNoObject) {
    struct Case {
        const char* name;
        std::function<void()> damage;
    };
    const Case cases[] = {
        {"missing", [&] { std::filesystem::remove(dataFile_); }},
        {"empty", [&] { std::ofstream(dataFile_, std::ios::trunc); }},
        {"garbage", [&] { std::ofstream(dataFile_, std::ios::trunc) << std::string(64, '\xEE'); }},
        {"cut short",
         [&] {
             // Keeps only the first half of the file's bytes.
             std::string bytes;
             {
                 std::ifstream in(dataFile_, std::ios::binary);
                 bytes.assign(std::istreambuf_iterator<char>(in), {});
             }
             std::ofstream(dataFile_, std::ios::binary | std::ios::trunc)
                 << bytes.substr(0, bytes.size() / 2);
         }},
        {"no object graph root",
         [&] { ASSERT_TRUE(WriteDataFile(dataFile_, GValueAttribute(1, 2))); }},
    };
    // The file is rewritten each time because the previous case may have removed or truncated it.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(WriteDataFile(dataFile_, *MakeStoreRoot(MakeModelRoot({}))));
        c.damage();
        DWORD cookie = 7;
        EXPECT_EQ(server_->Lookup(Key(u"Office"), cookie), nullptr);
        EXPECT_EQ(cookie, 0u);
        EXPECT_EQ(factory_->live, 0) << "the new object went";
        EXPECT_EQ(GDriverServerTestAccess::Entered(*server_), 0u);
    }
    // No printer at all, and no key.
    DWORD cookie = 0;
    // A printer that is not installed and a null key both give null, not a report.
    EXPECT_EQ(server_->Lookup(Key(u"Nowhere"), cookie), nullptr);
    EXPECT_EQ(server_->Lookup(nullptr, cookie), nullptr);
    EXPECT_TRUE(capture_.reports().empty());
}

// A store whose model tells by its own structure that it was changed gives no object either,
// and the driver says why on the debug channel.
TEST_F(ServerRoadTest, AStoreWhoseModelIsDamagedGivesNoObjectAndSaysWhy) {
    // Removes one top-level part of a sound store root by key and deletes it, leaving a root
    // without that part.
    const auto rootWithout = [](uint32_t key) {
        std::unique_ptr<MPersistentComposite> root = MakeStoreRoot(MakeModelRoot({}));
        delete root->RemoveChildByKey(key);
        return root;
    };
    struct Case {
        const char* name;
        std::function<std::unique_ptr<MPersistentObject>()> root;
        const char* damage;
    };
    const Case cases[] = {
        {"no tray map", [&] { return rootWithout(keys::kOsTrayMap); },
         "it holds no tray map (key 84)"},
        {"no paper-id map", [&] { return rootWithout(keys::kPaperIdMap); },
         "it holds no paper-id map (key 191)"},
        {"two model roots",
         [] {
             std::unique_ptr<MPersistentComposite> root = MakeStoreRoot(MakeModelRoot({}));
             root->AddChild(MakeModelRoot({}).release());
             return root;
         },
         "it holds 2 parts under the key of its model root (353)"},
        {"a model root without its printer",
         [] {
             auto model = std::make_unique<MPersistentComposite>(keys::kModelRoot);
             model->AddChild(Value(76, 1));
             return MakeStoreRoot(std::move(model));
         },
         "its model root holds no printer with a configuration (key 76)"},
        {"a paper id naming no paper of the printer",
         [] {
             // The only paper has id 110, while the paper-id map names 109.
             auto* pool = new GMediaPool(keys::kMediaPool);
             pool->AddChild(new GMedia("Lab", {5000, 7000}, {4800, 6800}, {100, 100}, 0, 110, 600,
                                       600, keys::kMediaEntry, 0, "", ""));
             return MakeStoreRoot(MakeModelRoot({pool}));
         },
         "its paper-id map names the paper 109, which the printer's media pool does not hold"},
        {"a setting of the printer's configuration outside its range",
         [] {
             // SetMaximum(99) lowers the maximum below the value 999, which the message reports as
             // outside the range 1 to 99.
             auto* copies = new GRangeAttribute(1, 999, 1, 999, 199);
             copies->SetMaximum(99);
             return MakeStoreRoot(MakeModelRoot({Group(359, {copies})}));
         },
         "the GRangeAttribute under key 199 (in 359, 198, 76, 353): its value 999 is outside "
         "its range 1 to 99"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(WriteDataFile(dataFile_, *c.root()));
        // Only the Lookup's standard error is captured. The message holds the data file's path
        // between its two fixed parts, so only those parts are searched for.
        testing::internal::CaptureStderr();
        DWORD cookie = 7;
        EXPECT_EQ(server_->Lookup(Key(u"Office"), cookie), nullptr);
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(cookie, 0u);
        EXPECT_EQ(factory_->live, 0) << "the new object went";
        EXPECT_NE(said.find("[debug] printer 'Office': its driver data file '"), std::string::npos)
            << said;
        EXPECT_NE(said.find("' is damaged: " + std::string(c.damage) +
                            "; the driver cannot serve the printer\n"),
                  std::string::npos)
            << said;
    }
    // The sound store serves the printer again, and says nothing: here the media pool holds
    // the paper that the paper-id map names (109).
    auto* pool = new GMediaPool(keys::kMediaPool);
    // This paper's id is 109, the one the paper-id map names, so the checks pass.
    pool->AddChild(new GMedia("Lab", {5000, 7000}, {4800, 6800}, {100, 100}, 0, 109, 600, 600,
                              keys::kMediaEntry, 0, "", ""));
    ASSERT_TRUE(WriteDataFile(dataFile_, *MakeStoreRoot(MakeModelRoot({Value(339, 4), pool}))));
    testing::internal::CaptureStderr();
    DWORD cookie = 0;
    EXPECT_NE(server_->Lookup(Key(u"Office"), cookie), nullptr);
    // A sound store prints nothing on the debug channel.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    server_->Release(cookie);
}

TEST_F(ServerRoadTest, AStoreWithoutResourceMappingsGivesAnEmptyList) {
    // The store is written without resource mappings. The object still gives a list under
    // kResourceMappings with no children, never null.
    ASSERT_TRUE(WriteDataFile(dataFile_, *MakeStoreRoot(MakeModelRoot({}), false)));
    DWORD cookie = 0;
    GDriverInterface* object = server_->Lookup(Key(u"Office"), cookie);
    ASSERT_NE(object, nullptr);
    ASSERT_NE(object->GetResourceMappings(), nullptr);
    EXPECT_EQ(object->GetResourceMappings()->Key(), keys::kResourceMappings);
    EXPECT_EQ(object->GetResourceMappings()->ChildCount(), 0u);
    server_->Release(cookie);
}

// The device table: this module's factory makes no device objects; the rendering side's
// objects entered there are found by their id.
class TestBuilder : public GJobCommandBuilder {
public:
    // Reports id 40, the id under which the device test enters its object.
    DWORD GetObjectId() const override { return 40; }
};

class TestDeviceObject : public TestPrinterObject {
public:
    // Naming GDriverObjectBase in this initializer list is only allowed because it is a virtual
    // base of TestPrinterObject, so the most-derived class builds it.
    TestDeviceObject()
        : GDriverObjectBase(nullptr, KvWString(u"Office"), KvWString(), KvWString()),
          TestPrinterObject(u"Office") {}
    void* GetDeviceObject() override { return static_cast<GJobCommandBuilder*>(&builder); }
    TestBuilder builder;
};

TEST_F(ServerRoadTest, TheDeviceTableFindsObjectsByIdAndEmptiesTheFailedState) {
    DWORD cookie = 0;
    // This module's factory makes no device objects, so LookupDevice gives null.
    EXPECT_EQ(server_->LookupDevice(Key(u"Office"), cookie), nullptr) << "no device objects here";
    auto* device = new TestDeviceObject;
    GDriverServerTestAccess::EnterDevice(*server_, 40, device);
    // The entered device object is found by its builder's id both through the server and through
    // GJobCommandBuilder::FindById.
    EXPECT_EQ(server_->FindObjectById(40), static_cast<GJobCommandBuilder*>(&device->builder));
    EXPECT_EQ(GJobCommandBuilder::FindById(40), &device->builder)
        << "stored document starts find their builder";
    EXPECT_EQ(server_->FindObjectById(41), nullptr);
    EXPECT_TRUE(server_->DeviceCookieOf(cookie, device));
    EXPECT_EQ(cookie, 40u);
    GTTFontPool* pool = GTTFontPool::MakeInstance();
    // Advances the pool's counter, so the 0 after the release shows the pool was reset.
    pool->NextId();
    server_->MarkFailed();
    // Releasing the last device object clears the failed state and resets the TrueType pool.
    server_->ReleaseDevice(40);
    EXPECT_FALSE(server_->IsFailed()) << "the last device object went";
    EXPECT_EQ(pool->NextId(), 0u) << "the TrueType pool was reset";
    GTTFontPool::DestroyInstance();
    EXPECT_EQ(server_->FindObjectById(40), nullptr);
    EXPECT_TRUE(capture_.reports().empty());
    delete server_;
    // Nulled so TearDown's delete does nothing.
    server_ = nullptr;
    EXPECT_EQ(GJobCommandBuilder::FindById(40), nullptr) << "no server, no lookup";
}
