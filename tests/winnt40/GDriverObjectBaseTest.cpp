/*
 * Checks how GDriverObjectBase, through TestPrinterObject, answers from the configuration of the
 * model it is given. It caches some answers until Retarget points it at a printer again. It
 * chooses paper sizes from the device state and the default paper from the profile's country. It
 * finds free form ids, maps ids through its mapping lists, and copies layout values.
 * ApplyDeviceSettings swaps in the maps stored for the current printer. The object also asks the
 * device through the provider registered for its capability. Helpers build media and pools keyed
 * by number for the model.
 */
#include "winnt40/services/GDriverObjectBase.h"

#include "model/GDeviceQueryReaderBase.h"
#include "model/GMediaPool.h"
#include "model/GStringAttribute.h"
#include "persist/GDeviceQueryProvider.h"
#include "persist/MAssociationList.h"
#include "persist/MPersistentAssociation.h"
#include "platform/registry/Profile.h"
#include "winnt40/services/GDeviceQueryRegistry.h"

#include "tests/support/TempDir.h"
#include "tests/winnt40/DriverObjectTestSupport.h"

namespace {

// A media of 1,000 by 2,000 dots with the margins given (left, top, right, bottom).
GMedia* Media(WORD id, SHORT left, SHORT top, SHORT right, SHORT bottom) {
    // The printable area is the paper minus the margins, and its origin is the left and top
    // margin. For example, Media(1, 10, 20, 30, 20) is 960 by 1,960 at (10, 20).
    const GShortPair paper{1000, 2000};
    return new GMedia(KvCString("paper"), paper,
                      GShortPair{SHORT(paper.x - left - right), SHORT(paper.y - top - bottom)},
                      GShortPair{left, top}, 0, id, 600, 600, 190, 0, KvCString(), KvCString());
}

GMediaPool* Pool(uint32_t key, std::initializer_list<GMedia*> media) {
    auto* pool = new GMediaPool(key);
    for (GMedia* entry : media)
        pool->AddChild(entry);
    return pool;
}

// Children that are not GMedia are skipped, and a null pool gives no ids.
std::vector<WORD> MediaIds(MPersistentObject* pool) {
    std::vector<WORD> ids;
    std::unique_ptr<MChildIterator> children(pool ? pool->NewChildIterator() : nullptr);
    while (children && children->Advance())
        if (auto* media = MClassCast<GMedia>(children->Current()))
            ids.push_back(media->GetMediaId());
    return ids;
}

class DriverObjectBaseTest : public FactoryTest {
protected:
    // A new object on the printer Office whose model holds the configuration's children.
    std::unique_ptr<TestPrinterObject> Object(std::initializer_list<MPersistentObject*> children) {
        auto object = std::make_unique<TestPrinterObject>(u"Office");
        // release() hands the root to the object as a raw pointer.
        object->SetModelRoot(MakeModelRoot(children).release());
        return object;
    }

    CriticalErrorCapture capture_;
};

TEST_F(DriverObjectBaseTest, BeforeThePartsAreRestoredEveryQueryAnswersEmpty) {
    TestPrinterObject object(u"Office");
    EXPECT_EQ(object.GetConfiguration(), nullptr);
    EXPECT_EQ(object.GetPaperSizes(), nullptr);
    EXPECT_EQ(object.GetMediaPool(), nullptr);
    EXPECT_EQ(object.GetPaperHandlingDevices(), nullptr);
    EXPECT_EQ(object.GetPrinterPeripheral(), nullptr);
    EXPECT_EQ(object.GetColourCapability(), 0);
    EXPECT_EQ(object.GetBitmapFontsOnly(), 0);
    EXPECT_TRUE(object.GetResourceLibrary().isNull());
    EXPECT_FALSE(object.HasMediaId(1));
    EXPECT_FALSE(object.HasResolution(600, 600));
    // CheckPaperId answers 1 for a configured paper and 2 otherwise, so with no configuration
    // every paper gives 2.
    EXPECT_EQ(object.CheckPaperId(1), 2);
    WORD id = 9;
    EXPECT_FALSE(object.ToInternalId(id));
    EXPECT_FALSE(object.ToExternalId(id));
    // A failed conversion leaves the id as it was.
    EXPECT_EQ(id, 9);
    EXPECT_TRUE(object.AllMappings().empty());
    EXPECT_EQ(object.QueryDevice(0), GDriverObjectBase::kNoDeviceQuery);
    object.ApplyDeviceSettings(nullptr);
    EXPECT_TRUE(capture_.reports().empty());
}

TEST_F(DriverObjectBaseTest, ConfigurationAnswersComeFromTheModelsPrinter) {
    auto* papers = new MAssociationList;
    papers->SetKey(192);
    for (SHORT paper : {SHORT(1), SHORT(9)})
        papers->PutAssociation(std::make_unique<MPersistentAssociation>(
            new GValueAttribute(paper, 0), new GStringAttribute("name", 0), 0));
    // The assertions below read these keys: 339 for the colour capability, 958 for bitmap fonts
    // only, 401 for the resource library, 189 for the media pool, 192 for the paper list, and 206
    // for the resolutions, as 323 by 324 pairs.
    auto object = Object({Value(339, 3), Value(958, 1), new GStringAttribute("TARNRES.DLL", 401),
                          Pool(189, {Media(1, 0, 0, 0, 0), Media(9, 0, 0, 0, 0)}), papers,
                          Group(206, {Group(0, {Value(323, 600), Value(324, 600)}),
                                      Group(0, {Value(323, 1200), Value(324, 600)})})});
    EXPECT_NE(object->GetConfiguration(), nullptr);
    EXPECT_EQ(object->GetColourCapability(), 3);
    EXPECT_EQ(object->GetBitmapFontsOnly(), 1);
    EXPECT_STREQ(object->GetResourceLibrary().data(), "TARNRES.DLL");
    EXPECT_TRUE(object->HasMediaId(9));
    EXPECT_FALSE(object->HasMediaId(23));
    EXPECT_TRUE(object->HasResolution(1200, 600));
    // Resolutions match as ordered pairs, and 600 by 1,200 is not listed.
    EXPECT_FALSE(object->HasResolution(600, 1200));

    // Paper ids: the configured list, and nothing past the built-in range.
    struct Case {
        WORD id;
        WORD check;
    };
    for (const Case& c : {Case{1, 1}, Case{9, 1}, Case{5, 2}, Case{16383, 2}, Case{16384, 2}})
        EXPECT_EQ(object->CheckPaperId(c.id), c.check) << c.id;

    // The value of 339 is cached until the object is re-targeted.
    MClassCast<GValueAttribute>(object->GetConfiguration()->FindByKey(339))->SetValue(5);
    EXPECT_EQ(object->GetColourCapability(), 3);
    object->Retarget(GPrinterKey(nullptr, KvWString(u"Office"), KvWString(), KvWString(), 0));
    EXPECT_EQ(object->GetColourCapability(), 5);
}

TEST_F(DriverObjectBaseTest, PaperSizesFollowTheDeviceState) {
    auto object = Object({Pool(189, {Media(1, 10, 20, 30, 20), Media(9, 40, 5, 40, 50)}),
                          Pool(195, {Media(23, 0, 0, 0, 0)})});
    // With no device state, the paper sizes are the media pool at key 189.
    EXPECT_EQ(object->GetPaperSizes(), object->GetMediaPool()) << "without a device state";
    // With 711 set, the sizes come from pool 195 instead; clearing 711 and 713 brings back pool
    // 189.
    object->SetDeviceState(Group(0, {Value(711, 1)}));
    EXPECT_EQ(MediaIds(object->GetPaperSizes()), std::vector<WORD>{23});
    object->SetDeviceState(Group(0, {Value(711, 0), Value(713, 0)}));
    EXPECT_EQ(object->GetPaperSizes(), object->GetMediaPool());

    // With 713 the margins are symmetric: each axis takes its larger margin on both sides.
    object->SetDeviceState(Group(0, {Value(713, 1)}));
    MPersistentObject* symmetric = object->GetPaperSizes();
    ASSERT_NE(symmetric, nullptr);
    EXPECT_NE(symmetric, object->GetMediaPool());
    EXPECT_EQ(object->GetPaperSizes(), symmetric) << "built once";
    EXPECT_EQ(MediaIds(symmetric), (std::vector<WORD>{1, 9}));
    struct Expected {
        GShortPair origin;
        GShortPair printable;
    };
    // Media 1 has x margins 10 and 30, so it takes 30 on both sides, giving a width of 1,000 − 60
    // = 940; its y margins are both 20, giving 1,960. Media 9 has x margins of 40, giving 920; its
    // y margins are 5 and 50, so it takes 50, giving 1,900 at y 50.
    const Expected expected[] = {{{30, 20}, {940, 1960}}, {{40, 50}, {920, 1900}}};
    std::unique_ptr<MChildIterator> children(symmetric->NewChildIterator());
    for (const Expected& e : expected) {
        ASSERT_TRUE(children->Advance());
        auto* media = MClassCast<GMedia>(children->Current());
        ASSERT_NE(media, nullptr);
        EXPECT_EQ(media->GetPrintableOrigin(), e.origin);
        EXPECT_EQ(media->GetPrintableSize(), e.printable);
        EXPECT_EQ(media->GetPaperSize(), (GShortPair{1000, 2000}));
    }
    // The stored sizes stay as they were.
    auto* stored = MClassCast<GMedia>(object->GetMediaPool()->FindByKey(190));
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(stored->GetPrintableOrigin(), (GShortPair{10, 20}));

    // Re-targeted, the object builds the list again from the paper sizes of then.
    object->GetMediaPool()->AddChild(Media(23, 0, 0, 0, 0));
    object->Retarget(GPrinterKey(nullptr, KvWString(u"Office"), KvWString(), KvWString(), 0));
    EXPECT_EQ(MediaIds(object->GetPaperSizes()), (std::vector<WORD>{1, 9, 23}));
}

TEST_F(DriverObjectBaseTest, DefaultPaperByCountry) {
    struct Case {
        const char* country;
        WORD paper;
    };
    // These cases give 1 for countries 0 to 2, 50 to 59 and 500 to 599, and 23 for every other
    // country listed.
    const Case cases[] = {{"0", 1},   {"1", 1},   {"2", 1},    {"3", 23},  {"49", 23},
                          {"50", 1},  {"55", 1},  {"59", 1},   {"60", 23}, {"499", 23},
                          {"500", 1}, {"599", 1}, {"600", 23}, {"7", 23}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.country);
        ASSERT_TRUE(WriteProfileStringA("intl", "iCountry", c.country));
        TestPrinterObject object(u"Office");
        EXPECT_EQ(object.GetDefaultPaper(), c.paper);
        // The profile is switched to a country that gives the other paper, but the object keeps
        // its first answer.
        ASSERT_TRUE(WriteProfileStringA("intl", "iCountry", c.paper == 1 ? "49" : "1"));
        EXPECT_EQ(object.GetDefaultPaper(), c.paper) << "learnt once";
    }
    // No [Intl] section: the United States.
    ASSERT_TRUE(WriteProfileStringA("intl", nullptr, nullptr));
    EXPECT_EQ(TestPrinterObject(u"Office").GetDefaultPaper(), 1);
}

TEST_F(DriverObjectBaseTest, FreeFormIdsAreTheFirstUnusedFrom16385) {
    auto object = Object({Pool(189, {Media(1, 0, 0, 0, 0), Media(16385, 0, 0, 0, 0),
                                     Media(16386, 0, 0, 0, 0), Media(16388, 0, 0, 0, 0)})});
    // Ids 16385 and 16386 are taken, so 16387 is the first free one; id 1 plays no part.
    EXPECT_EQ(object->FindFreeFormId(), 16387);
    object->GetMediaPool()->AddChild(Media(16387, 0, 0, 0, 0));
    EXPECT_EQ(object->FindFreeFormId(), 16389);

    auto full = Object({new GMediaPool(189)});
    // This fills ids 16385 to 17383, which is 999 ids. With all of them taken, FindFreeFormId
    // answers kNoFreeFormId.
    for (WORD id = 16385; id < 17384; ++id)
        full->GetMediaPool()->AddChild(Media(id, 0, 0, 0, 0));
    EXPECT_EQ(full->FindFreeFormId(), GDriverObjectBase::kNoFreeFormId) << "none free";
    // Without a media pool, the first id of the range is free.
    EXPECT_EQ(Object({})->FindFreeFormId(), 16385) << "no paper sizes at all";
}

TEST_F(DriverObjectBaseTest, IdsMapThroughThePaperIdMapAndTheResourceMappings) {
    auto object =
        Object({Group(701, {new GStringAttribute("Gloss", 0), new GStringAttribute("Matte", 0),
                            new GStringAttribute("Card", 0)})});
    auto* paperIds = new GResourceMappingList(191);
    // The mapping's arguments are the string id, the external id and the internal id, as the later
    // assertions read them.
    EXPECT_TRUE(paperIds->AddMapping(new GResourceMapping(1, 9, 109)));
    object->SetPaperIdMap(paperIds);
    WORD id = 9;
    EXPECT_TRUE(object->ToInternalId(id));
    EXPECT_EQ(id, 109);
    EXPECT_TRUE(object->ToExternalId(id));
    EXPECT_EQ(id, 9);
    id = 10;
    // An id missing from the map fails and is left as it was.
    EXPECT_FALSE(object->ToInternalId(id));
    EXPECT_EQ(id, 10);

    // The stored mappings come first, then those of the user's media names.
    auto* stored = new GResourceMappingList(194);
    EXPECT_TRUE(stored->AddMapping(new GResourceMapping(7, 16691, 3)));
    EXPECT_TRUE(stored->AddMapping(new GResourceMapping(8, 11, 4)));
    object->SetResourceMappings(stored);
    std::vector<std::pair<WORD, SHORT>> all;
    for (const GResourceMapping& mapping : object->AllMappings())
        all.emplace_back(mapping.GetExternalId(), mapping.GetInternalId());
    // The three media names of group 701 follow the stored mappings. They take external ids 16690
    // to 16692 and internal ids 50 to 52, with string id 0.
    EXPECT_EQ(all, (std::vector<std::pair<WORD, SHORT>>{
                       {16691, 3}, {11, 4}, {16690, 50}, {16691, 51}, {16692, 52}}));
    GResourceMapping found;
    // 16691 appears both as a stored mapping and as a media-name mapping. FindMapping returns the
    // stored one because it comes first.
    ASSERT_TRUE(object->FindMapping(16691, found));
    EXPECT_EQ(found.GetStringId(), 7u) << "the stored one";
    ASSERT_TRUE(object->FindMapping(16692, found));
    EXPECT_EQ(found.GetInternalId(), 52);
    EXPECT_EQ(found.GetStringId(), 0u);
    EXPECT_FALSE(object->FindMapping(16693, found));
}

TEST_F(DriverObjectBaseTest, TheValueCopyTableCopiesTheLayoutValues) {
    std::unique_ptr<MPersistentObject> settings(
        Group(360, {Group(362, {Value(266, 4), Value(267, 1), Value(268, 2)}),
                    Group(329, {Value(266, 1), Value(268, 0)})}));
    // Values of 362 are copied into 329 under 360, but only under keys that 329 already holds, so
    // 266 and 268 are copied and 267 is not.
    GDriverObjectBase::ApplyValueCopyTable(*settings);
    MPersistentObject* layout = settings->FindByKey(329);
    EXPECT_EQ(ValueIn(layout, 266), 4);
    EXPECT_EQ(ValueIn(layout, 268), 2);
    EXPECT_EQ(layout->FindByKey(267), nullptr) << "only where the target has the value";

    std::unique_ptr<MPersistentObject> partial(Group(360, {Group(329, {Value(266, 1)})}));
    // Without a 362 group there is nothing to copy from, and 329's value stays 1.
    GDriverObjectBase::ApplyValueCopyTable(*partial);
    EXPECT_EQ(ValueIn(partial.get(), 266), 1);
}

TEST_F(DriverObjectBaseTest, RemoveAndDeleteTakesOnlyAChildOfTheComposite) {
    auto object = Object({Group(90, {Value(1, 1)})});
    MPersistentObject* devices = object->GetPaperHandlingDevices();
    MPersistentObject* child = devices->FindByKey(1);
    // The stranger lives on the stack and is not a child of devices. An answer of 0 means it was
    // neither removed nor deleted.
    GValueAttribute stranger(1, 1);
    EXPECT_EQ(object->RemoveAndDelete(&stranger, devices), 0);
    // An answer of 1 means the child was removed from devices and deleted.
    EXPECT_EQ(object->RemoveAndDelete(child, devices), 1);
    EXPECT_EQ(devices->ChildCount(), 0u);
    EXPECT_EQ(object->RemoveAndDelete(nullptr, devices), 0);
}

// The printer's data puts its tray and bin maps and its paper-handling devices into the
// configuration; another printer of the driver gets the model's own back.
class PrinterDataTest : public DriverObjectBaseTest {
protected:
    // Both printers use the same driver and data file, so the factory's store serves both.
    void SetUp() override {
        DriverObjectBaseTest::SetUp();
        AddPrinter(u"Office", u"Tarn Colour", dir_.file("TARNMODEL.DAT"), u"LPT1:");
        AddPrinter(u"Lab", u"Tarn Colour", dir_.file("TARNMODEL.DAT"), u"LPT2:");
    }
    // The data is stored under the printer's name through a short-lived target object. The stored
    // object is deleted when Store returns.
    void Store(const char16_t* printer, const char16_t* name, MPersistentObject* stored) {
        std::unique_ptr<MPersistentObject> owned(stored);
        TestPrinterObject target(printer);
        ASSERT_EQ(factory_->StoreObject(target, name, *owned), 1);
    }

    TempDir dir_;
};

TEST_F(PrinterDataTest, StoredMapsReplaceTheModelsUntilAnotherPrinterIsServed) {
    // The model: devices (90) with 1 = 5, and in the device group (198) a tray map (85)
    // holding 2 = 5 and a bin map (93) holding 3 = 5, nested one level deeper.
    auto object = Object({Group(90, {Value(1, 5)}),
                          Holding(new GConfiguration(198),
                                  {Group(85, {Value(2, 5)}),
                                   Holding(new GConfiguration(198), {Group(93, {Value(3, 5)})})})});
    // The store's own tray map is set on the object, so the test can see it replaced for Office
    // and restored for Lab.
    auto* storeTrays = new GResourceMappingList(84);
    object->SetOsTrayMap(storeTrays);
    Store(u"Office", u"RNXBinPool", Group(90, {Value(1, 6)}));
    Store(u"Office", u"RNXPDLTrayMap", Group(85, {Value(2, 7)}));
    Store(u"Office", u"RNXZKMBinMap", Group(93, {Value(3, 8)}));
    Store(u"Office", u"RNXOSTrayMap", new GResourceMappingList(84));

    // This loads Office's stored data into the configuration: the devices at 90, the tray map at
    // 85, and the bin map at 93, which sits inside the nested 198 group.
    object->ApplyDeviceSettings(nullptr);
    GConfiguration* configuration = object->GetConfiguration();
    EXPECT_EQ(ValueIn(configuration->FindByKey(90), 1), 6);
    EXPECT_EQ(ValueIn(configuration->FindByKey(85), 2), 7);
    EXPECT_EQ(ValueIn(configuration->FindByKey(93), 3), 8) << "found in the nested group";
    EXPECT_NE(object->GetOsTrayMap(), storeTrays) << "the printer's own tray map";
    ASSERT_NE(object->GetOsTrayMap(), nullptr);
    // Applying the stored data a second time gives the same values.
    object->ApplyDeviceSettings(nullptr);
    EXPECT_EQ(ValueIn(configuration->FindByKey(90), 1), 6) << "applied again, the same";

    // The same printer again keeps them.
    object->Retarget(GPrinterKey(nullptr, KvWString(u"Office"), KvWString(u"Tarn Colour"),
                                 KvWString(u"LPT1:"), 0));
    EXPECT_EQ(ValueIn(configuration->FindByKey(90), 1), 6);

    // Lab stores nothing: it sees the model's maps.
    object->Retarget(
        GPrinterKey(nullptr, KvWString(u"Lab"), KvWString(u"Tarn Colour"), KvWString(u"LPT2:"), 0));
    // Lab has nothing stored, so the model's values of 5 come back, along with the store's tray
    // map object.
    object->ApplyDeviceSettings(nullptr);
    EXPECT_EQ(ValueIn(configuration->FindByKey(90), 1), 5);
    EXPECT_EQ(ValueIn(configuration->FindByKey(85), 2), 5);
    EXPECT_EQ(ValueIn(configuration->FindByKey(93), 3), 5);
    EXPECT_EQ(object->GetOsTrayMap(), storeTrays) << "the store's tray map is back";
    EXPECT_TRUE(object->GetPrinterName() == u"Lab");
    EXPECT_TRUE(object->GetPortName() == u"LPT2:");
    EXPECT_TRUE(capture_.reports().empty());
}

TEST_F(PrinterDataTest, AnotherPrinterOrHandleDropsTheDeviceState) {
    auto object = Object({});
    object->SetDeviceState(Group(0, {Value(713, 1)}));
    // The same name with a null handle keeps the device state.
    object->Retarget(GPrinterKey(nullptr, KvWString(u"Office"), KvWString(), KvWString(), 0));
    EXPECT_NE(object->GetDeviceState(), nullptr) << "the same printer";
    HANDLE office = OpenPrinterNamed(u"Office");
    object->Retarget(GPrinterKey(office, KvWString(u"Office"), KvWString(), KvWString(), 0));
    EXPECT_EQ(object->GetDeviceState(), nullptr) << "another handle";
    EXPECT_EQ(object->GetPrinterHandle(), office);
    object->SetDeviceState(Group(0, {Value(713, 1)}));
    object->Retarget(GPrinterKey(office, KvWString(u"Lab"), KvWString(), KvWString(), 0));
    EXPECT_EQ(object->GetDeviceState(), nullptr) << "another name";
    ClosePrinter(office);
}

// A provider of device queries that hands out readers recording their runs.
class Reader : public GDeviceQueryReaderBase {
public:
    explicit Reader(std::vector<std::string>& runs)
        : GDeviceQueryReaderBase(0, 0, KvWString(u"Office")), runs_(runs) {}
    // Each run is recorded with the key of the settings it was given (0 when null) and its
    // argument.
    WORD Run(MPersistentObject* settings, DWORD argument) override {
        runs_.push_back("key " + std::to_string(settings ? settings->Key() : 0) + " argument " +
                        std::to_string(argument));
        return 0;
    }
    bool HasModelName() const override { return false; }

private:
    std::vector<std::string>& runs_;
};

class QueryProvider : public GDeviceQueryProvider {
public:
    QueryProvider* createSameKind() const override { return nullptr; }
    QueryProvider* duplicate() const override { return nullptr; }
    DWORD CapabilityMask() const override { return 0x10000; }
    // request is the driver object and argument points to the port string. Both are recorded so
    // the test can check what the object passed.
    void* CreateQuery(void* request, const char*, DWORD, void* argument) override {
        port = *static_cast<const KvWString*>(argument);
        object = static_cast<GDriverObjectBase*>(request);
        return new Reader(runs);
    }
    std::vector<std::string> runs;
    KvWString port;
    GDriverObjectBase* object = nullptr;
};

TEST_F(DriverObjectBaseTest, TheDeviceIsQueriedThroughTheProviderOfItsCapability) {
    auto object = Object({});
    EXPECT_EQ(object->QueryDevice(0), GDriverObjectBase::kNoDeviceQuery) << "no provider";
    QueryProvider provider;
    GDeviceQueryRegistry::Instance().Register(&provider, "test agent");
    // With a provider whose mask is 0x10000, QueryDevice runs the reader once on the configuration
    // (key 198) with argument 1. It passes the object itself and the port LPT1:.
    EXPECT_EQ(object->QueryDevice(0), 0u);
    EXPECT_EQ(provider.runs, std::vector<std::string>{"key 198 argument 1"})
        << "the configuration, checked against the known models";
    EXPECT_EQ(provider.object, object.get());
    EXPECT_TRUE(provider.port == u"LPT1:");
    TestPrinterObject bare(u"Office");
    // An object with no configuration answers kNoDeviceQuery even when a provider is registered.
    EXPECT_EQ(bare.QueryDevice(0), GDriverObjectBase::kNoDeviceQuery) << "no configuration";
    // The registry is one per process, so the provider is removed before the test ends and later
    // tests do not see it.
    GDeviceQueryRegistry::Instance().Unregister("test agent");
}

} // namespace
