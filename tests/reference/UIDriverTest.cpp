// The per-printer driver object on the reference printer: where its settings come from (a
// record, the defaults, the printer's default record), what a commit stores, the second printer
// handle it opens when the first cannot write, and the application flags.
#include "tests/reference/UIDriverFixture.h"

#include "model/GAttributeComposite.h"
#include "model/GCustomMediaSize.h"
#include "model/GDeviceQueryReaderBase.h"
#include "model/GResourceMapping.h"
#include "model/GStringAttribute.h"
#include "model/ModelKeys.h"
#include "persist/GDeviceQueryProvider.h"
#include "winnt40/services/GDeviceQueryRegistry.h"
#include "winnt40/services/GPrinterKey.h"

#include <cstring>
#include <utility>

namespace {

using namespace uidrivertest;

// A value of the model the tests write to tell one record object from another.
constexpr SHORT kMarker = 77;

class UIDriverTest : public ReferenceDriverTest {};

// A fresh printer holds none of the setting objects 365, 366 and 368 until the first LoadSettings
// with no record loads the defaults and commits them, which stores all three.
TEST_F(UIDriverTest, LoadsTheDefaultsOnceAndStoresTheSettingObjectsOfAFreshPrinter) {
    GUIDriver& driver = MakeDriver(admin_);
    for (const char16_t* name : {u"365", u"366", u"368"})
        EXPECT_FALSE(HasPrinterData(admin_, name)) << "a fresh printer stores nothing yet";

    // With no record the defaults are loaded: IsDefaultsLoaded becomes 1, every change flag is
    // set, and the record object is not the printer's default record, since none is stored yet.
    EXPECT_EQ(driver.LoadSettings(nullptr), 1);
    ASSERT_NE(driver.GetRecordObject(), nullptr);
    EXPECT_EQ(driver.IsDefaultsLoaded(), 1u);
    EXPECT_EQ(driver.GetChangeFlags(), 0xFFFFFFFFu);
    EXPECT_FALSE(driver.GetRecordObject()->IsLoadedFromPrinter());
    for (const char16_t* name : {u"365", u"366", u"368"})
        EXPECT_TRUE(HasPrinterData(admin_, name)) << "the defaults were committed";

    // The second load keeps the record object and what it holds.
    ASSERT_TRUE(SetValueOf(driver.GetRecordObject()->GetModel(), keys::kCopies, kMarker));
    EXPECT_EQ(driver.LoadSettings(nullptr), 1);
    EXPECT_EQ(ValueOr(driver.GetRecordObject()->GetModel(), keys::kCopies, 0), kMarker);
}

// A printer set up, whose data hold the setting objects (a watermark of the user's among
// them) but no default record yet: the next object to load the defaults keeps what is stored,
// though it commits the defaults.
TEST_F(UIDriverTest, LoadingTheDefaultsKeepsTheStoredSettingObjects) {
    // The first object adds a watermark child (key 380 holding a string under key 384) to the
    // watermark list and 64 to the memory option, then commits with 1 so the setting objects are
    // stored as printer data.
    GUIDriver& first = MakeDriver(admin_);
    ASSERT_EQ(first.LoadSettings(nullptr), 1);
    Owned settings(first.GetCurrentSettings());
    MPersistentObject* list = settings->FindByKey(keys::kWatermarks);
    ASSERT_NE(list, nullptr);
    auto* mark = new GAttributeComposite(380);
    mark->AddChild(new GStringAttribute("Mine", 384));
    list->AddChild(mark);
    ASSERT_TRUE(SetValueOf(settings->FindByKey(keys::kInstalledOptions), keys::kMemory, 64));
    ASSERT_EQ(first.CommitSettings(settings.get(), 1), 1);

    // A second object on the same printer finds no default record and loads the defaults again;
    // what the first object committed must survive that load's own commit.
    GUIDriver& later = MakeDriver(admin_);
    ASSERT_EQ(later.LoadSettings(nullptr), 1);
    EXPECT_FALSE(later.GetRecordObject()->IsLoadedFromPrinter()) << "no default record";
    Owned watermarks(later.LoadSettingObject(keys::kWatermarkSection));
    ASSERT_NE(watermarks, nullptr);
    MPersistentObject* kept = watermarks->FindByKey(keys::kWatermarks);
    ASSERT_NE(kept, nullptr);
    // Exactly the one watermark added is kept, found by its string's key 384.
    ASSERT_EQ(kept->ChildCount(), 1u);
    EXPECT_NE(kept->FindByKey(384), nullptr);
    Owned options(later.LoadSettingObject(keys::kInstalledOptions));
    EXPECT_EQ(ValueOr(options.get(), keys::kMemory, 0), 64);
}

// LoadSettings compares the record given with the one the object holds: an equal record is
// skipped, a different one is loaded, and no record after a record loads the defaults anew.
TEST_F(UIDriverTest, TheRecordHeldIsNotLoadedAgainAndAnotherIs) {
    GUIDriver& driver = MakeDriver(admin_);
    ASSERT_EQ(driver.LoadSettings(nullptr), 1);
    std::vector<BYTE> held = RecordBuffer();
    // WriteRecord copies the object's current state out, so held is byte for byte the record the
    // object already holds.
    ASSERT_EQ(driver.GetRecordObject()->WriteRecord(AsRecord(held)), 1);

    ASSERT_TRUE(SetValueOf(driver.GetRecordObject()->GetModel(), keys::kCopies, kMarker));
    // The same bytes as held: the copy count keeps kMarker, which shows that no load took place.
    EXPECT_EQ(driver.LoadSettings(AsRecord(held)), 1);
    EXPECT_EQ(ValueOr(driver.GetRecordObject()->GetModel(), keys::kCopies, 0), kMarker)
        << "the record it holds: nothing was loaded";

    // A copy that differs only in dmCopies counts as another record; loading it sets every change
    // flag and clears IsDefaultsLoaded.
    std::vector<BYTE> other = held;
    AsRecord(other)->dmCopies = 3;
    EXPECT_EQ(driver.LoadSettings(AsRecord(other)), 1);
    EXPECT_EQ(ValueOr(driver.GetRecordObject()->GetModel(), keys::kCopies, 0), 3);
    EXPECT_EQ(driver.GetChangeFlags(), 0xFFFFFFFFu);
    EXPECT_EQ(driver.IsDefaultsLoaded(), 0u);

    // Back to the defaults: loaded anew, since the object holds a record now.
    EXPECT_EQ(driver.LoadSettings(nullptr), 1);
    // The default copy count is 1, so reading 1 instead of 3 shows the defaults were loaded again.
    EXPECT_EQ(ValueOr(driver.GetRecordObject()->GetModel(), keys::kCopies, 0), 1);
    EXPECT_EQ(driver.IsDefaultsLoaded(), 1u);
}

// A record that is not this driver's own gives only the public fields named in dmFields to the
// defaults; every other setting keeps its default value.
TEST_F(UIDriverTest, ARecordOfAnotherDriverGivesItsPublicFieldsToTheDefaults) {
    GUIDriver& driver = MakeDriver(admin_);
    std::vector<BYTE> foreign = RecordBuffer();
    DEVMODEW& dm = *AsRecord(foreign);
    dm.dmSpecVersion = DM_SPECVERSION;
    dm.dmSize = sizeof(DEVMODEW);
    // dmDriverExtra makes the whole record kRecordSize long, as long as the driver's own record.
    dm.dmDriverExtra = WORD(GDriverBase::kRecordSize - sizeof(DEVMODEW));
    dm.dmFields = DM_COPIES;
    dm.dmCopies = 2;
    // Foreign bytes at offset 224, past the dmSize public part and so inside the driver extra,
    // make the private part not read as this driver's.
    std::memcpy(foreign.data() + 224, "Someone Else's Driver", 21);
    EXPECT_EQ(driver.LoadSettings(&dm), 1);
    MPersistentObject* model = driver.GetRecordObject()->GetModel();
    EXPECT_EQ(ValueOr(model, keys::kCopies, 0), 2);
    // The paper was not named in dmFields, so the paper size stays the driver's default paper.
    EXPECT_EQ(ValueOr(model, keys::kPaperSize, 0), driver.GetDefaultPaper());

    // A record whose fields say nothing leaves the defaults as they are.
    std::vector<BYTE> empty = RecordBuffer();
    AsRecord(empty)->dmSpecVersion = DM_SPECVERSION;
    AsRecord(empty)->dmSize = sizeof(DEVMODEW);
    // This record differs from the one held, so the defaults are loaded again; with dmFields zero
    // nothing is laid over them, and the copy count goes from 2 back to 1.
    EXPECT_EQ(driver.LoadSettings(AsRecord(empty)), 1);
    EXPECT_EQ(ValueOr(driver.GetRecordObject()->GetModel(), keys::kCopies, 0), 1);
}

// The settings the tests commit: the current ones with a changed copy count and duplex flag
// and the session's interlock values.
Owned EditedSettings(GUIDriver& driver, SHORT copies, SHORT duplexUnit) {
    // GetCurrentSettings returns a new tree that the caller owns, as the Owned wrapper shows; the
    // copy count is set at its top.
    Owned settings(driver.GetCurrentSettings());
    EXPECT_TRUE(SetValueOf(settings.get(), keys::kCopies, copies));
    // The duplex-unit value sits under the installed-options child, not at the top of the tree.
    EXPECT_TRUE(SetValueOf(settings->FindByKey(keys::kInstalledOptions), keys::kDuplexAvailable,
                           duplexUnit));
    // A composite under key 283 with one value (0x40000001 under key 1); the commit test checks
    // that it comes back in the settings and stays out of the record.
    auto* interlocks = new GAttributeComposite(283);
    interlocks->AddChild(new GValueAttribute(1, 0x40000001));
    settings->AddChild(interlocks);
    return settings;
}

// CommitSettings with 0 updates only the record object; with 1 it also stores the setting objects
// as printer data.
TEST_F(UIDriverTest, ACommitUpdatesTheRecordAndStoresOnlyWhenAsked) {
    GUIDriver& driver = MakeDriver(admin_);
    ASSERT_EQ(driver.LoadSettings(nullptr), 1);

    Owned settings = EditedSettings(driver, 5, 0);
    EXPECT_EQ(driver.CommitSettings(settings.get(), 0), 1);
    // Both the record's buffer and its model show the 5 copies after the commit.
    EXPECT_EQ(driver.GetRecordObject()->GetBuffer()->dmCopies, 5);
    EXPECT_EQ(ValueOr(driver.GetRecordObject()->GetModel(), keys::kCopies, 0), 5);
    // Keys 283, 365, 366 and 368 are kept out of the record's model, yet each is found in the
    // caller's settings again after the commit.
    for (uint32_t key : {283u, 365u, 366u, 368u}) {
        EXPECT_NE(settings->FindByKey(key), nullptr) << key << " is back in the settings";
        EXPECT_EQ(driver.GetRecordObject()->GetModel()->FindByKey(key), nullptr)
            << key << " stays out of the record";
    }
    // After the commit the custom-size list in the settings holds no children.
    EXPECT_EQ(settings->FindByKey(keys::kCustomSizes)->ChildCount(), 0u);
    Owned stored(driver.LoadSettingObject(keys::kInstalledOptions));
    ASSERT_NE(stored, nullptr);
    // The stored options still say 1 for the duplex unit: the commit with 0 stored nothing, and
    // the edit to 0 shows only after the commit with 1 below.
    EXPECT_EQ(ValueOr(stored.get(), keys::kDuplexAvailable, -1), 1) << "nothing was stored";

    EXPECT_EQ(driver.CommitSettings(settings.get(), 1), 1);
    stored.reset(driver.LoadSettingObject(keys::kInstalledOptions));
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(ValueOr(stored.get(), keys::kDuplexAvailable, -1), 0);
}

// Every record converted asks what the printer stores of its installable options. Whatever
// another object of the printer (another process alike) stores or removes between two
// conversions, the second takes: a duplex unit taken off, put back, the options removed.
TEST_F(UIDriverTest, EachRecordConvertedTakesTheInstalledOptionsStoredThen) {
    // The asked record is loaded over and over; only the printer data change between conversions,
    // so any change in the written duplex comes from what the conversion reads then.
    GUIDriver& driver = MakeDriver(admin_);
    ASSERT_EQ(driver.LoadSettings(nullptr), 1);
    GDevMode& record = *driver.GetRecordObject();
    std::vector<BYTE> asked = RecordBuffer();
    ASSERT_EQ(record.WriteRecord(AsRecord(asked)), 1);
    // The asked record requests vertical duplex, which the conversion keeps only while the stored
    // options say a duplex unit is installed.
    AsRecord(asked)->dmFields |= DM_DUPLEX;
    AsRecord(asked)->dmDuplex = DMDUP_VERTICAL;
    // convert loads the asked record into the same record object and returns the duplex that
    // object then writes out.
    const auto convert = [&] {
        std::vector<BYTE> written = RecordBuffer();
        EXPECT_EQ(record.LoadFromRecord(AsRecord(asked)), 1);
        EXPECT_EQ(record.WriteRecord(AsRecord(written)), 1);
        return AsRecord(written)->dmDuplex;
    };
    // A separate object of the same printer stores the options, so the record object can learn of
    // the change only by reading the printer data during the next conversion.
    const auto storeDuplexUnit = [&](SHORT unit) {
        GUIDriver& other = MakeDriver(admin_);
        ASSERT_EQ(other.LoadSettings(nullptr), 1);
        Owned settings = EditedSettings(other, 1, unit);
        ASSERT_EQ(other.CommitSettings(settings.get(), 1), 1);
    };
    EXPECT_EQ(convert(), DMDUP_VERTICAL) << "the unit installed";
    storeDuplexUnit(0);
    EXPECT_EQ(convert(), DMDUP_SIMPLEX) << "the unit taken off";
    storeDuplexUnit(1);
    EXPECT_EQ(convert(), DMDUP_VERTICAL) << "the unit put back";
    storeDuplexUnit(0);
    EXPECT_EQ(convert(), DMDUP_SIMPLEX);
    std::u16string count = u"365";
    // Deleting the value 365 removes the stored options; with none stored nothing holds the
    // request back, and vertical duplex returns.
    ASSERT_EQ(DeletePrinterDataW(admin_, count.data()), DWORD(ERROR_SUCCESS));
    EXPECT_EQ(convert(), DMDUP_VERTICAL) << "no options stored hold nothing back";
}

// Failing the first writes of the printer's data leaves out the objects stored first: 368,
// then 366, then 365.
TEST_F(UIDriverTest, TheSettingObjectsAreStoredAs368Then366Then365) {
    struct Case {
        int failures;
        bool stored368, stored366, stored365;
    };
    // One failed write leaves only 368 out, two leave out 368 and 366, so the writes go 368, then
    // 366, then 365; each case adds its own printer so nothing stored earlier counts.
    for (const Case& c : {Case{1, false, true, true}, Case{2, false, false, true}}) {
        SCOPED_TRACE(c.failures);
        HANDLE printer = AddReferencePrinter(c.failures == 1 ? u"First" : u"Second");
        ASSERT_NE(printer, nullptr);
        GUIDriver& driver = MakeDriver(printer, c.failures == 1 ? u"First" : u"Second");
        // The next c.failures calls of SetPrinterDataW fail with access denied; LoadSettings still
        // returns 1 with the defaults loaded, though the commit inside it failed.
        machine::failNext("SetPrinterDataW", ERROR_ACCESS_DENIED, c.failures);
        EXPECT_EQ(driver.LoadSettings(nullptr), 1) << "a failed commit leaves the defaults";
        machine::clearFailures();
        EXPECT_EQ(HasPrinterData(printer, u"368"), c.stored368);
        EXPECT_EQ(HasPrinterData(printer, u"366"), c.stored366);
        EXPECT_EQ(HasPrinterData(printer, u"365"), c.stored365);
        Owned settings(driver.GetDefaultSettings());
        // With no failure a commit of the default settings stores every object and returns 1; a
        // single failed write makes the whole commit return 0.
        EXPECT_EQ(driver.CommitSettings(settings.get(), 1), 1);
        machine::failNext("SetPrinterDataW", ERROR_ACCESS_DENIED, 1);
        EXPECT_EQ(driver.CommitSettings(settings.get(), 1), 0) << "one object not stored";
        machine::clearFailures();
        ClosePrinter(printer);
    }
}

TEST_F(UIDriverTest, AStoredObjectOfAnotherClassIsNoSettingObject) {
    GUIDriver& driver = MakeDriver(admin_);
    GResourceMappingList list(keys::kInstalledOptions);
    // Storing a GResourceMappingList under the installed-options key returns 1, but
    // LoadSettingObject then answers null, since the stored object is of another class; a key with
    // nothing stored answers null too.
    EXPECT_EQ(driver.StoreSettingAsPrinterData(list), 1);
    EXPECT_EQ(Owned(driver.LoadSettingObject(keys::kInstalledOptions)), nullptr);
    EXPECT_EQ(Owned(driver.LoadSettingObject(keys::kWatermarkSection)), nullptr) << "none stored";
}

// The current settings are a tree keyed 360, built from the record's model with the stored setting
// objects added.
TEST_F(UIDriverTest, TheCurrentSettingsAreTheRecordsWithTheStoredObjects) {
    GUIDriver& driver = MakeDriver(admin_);
    ASSERT_EQ(driver.LoadSettings(nullptr), 1);
    Owned settings = EditedSettings(driver, 4, 0);
    ASSERT_EQ(driver.CommitSettings(settings.get(), 1), 1);

    Owned current(driver.GetCurrentSettings());
    ASSERT_NE(current, nullptr);
    EXPECT_EQ(current->Key(), 360u);
    EXPECT_EQ(ValueOr(current.get(), keys::kCopies, 0), 4) << "from the record";
    EXPECT_EQ(ValueOr(current->FindByKey(keys::kInstalledOptions), keys::kDuplexAvailable, -1), 0)
        << "from the stored installable options";
    EXPECT_NE(current->FindByKey(366), nullptr);
    EXPECT_NE(current->FindByKey(368), nullptr);
    // Building the current settings leaves the kDocumentStateStale change flag cleared.
    EXPECT_EQ(driver.GetChangeFlags() & GDriverBase::kDocumentStateStale, 0u);

    // Without one of the stored objects the defaults stand in.
    std::u16string name = u"366";
    // With 366 deleted the defaults stand in for the settings as a whole: the copy count reads 1,
    // not the 4 that was committed.
    ASSERT_EQ(DeletePrinterDataW(admin_, name.data()), DWORD(ERROR_SUCCESS));
    current.reset(driver.GetCurrentSettings());
    EXPECT_EQ(ValueOr(current.get(), keys::kCopies, 0), 1);
}

// UseAllAccessHandle(1) has an effect only once OpenAllAccessHandle has opened the second handle;
// before that GetPrinterHandle stays on the use-only handle.
TEST_F(UIDriverTest, UsingTheAllAccessHandleNeedsAnOpenOne) {
    GUIDriver& driver = MakeDriver(user_);
    driver.UseAllAccessHandle(1);
    EXPECT_FALSE(driver.UsesAllAccessHandle());
    EXPECT_EQ(driver.GetPrinterHandle(), user_);

    ASSERT_EQ(driver.OpenAllAccessHandle(), 1);
    EXPECT_EQ(driver.GetPrinterHandle(), user_) << "open, but not in use";
    driver.UseAllAccessHandle(1);
    EXPECT_EQ(driver.GetPrinterHandle(), driver.GetAllAccessHandle());
    // Any value but 1, here 2, turns the all-access handle off and goes back to the handle the
    // object was made with.
    driver.UseAllAccessHandle(2);
    EXPECT_EQ(driver.GetPrinterHandle(), user_) << "only 1 turns it on";
    // CloseAllAccessHandle returns 1 and leaves the all-access handle null.
    EXPECT_EQ(driver.CloseAllAccessHandle(), 1);
    EXPECT_EQ(driver.GetAllAccessHandle(), nullptr);
}

TEST_F(UIDriverTest, AReadOnlyHandleFallsBackToAnAllAccessHandle) {
    GUIDriver& driver = MakeDriver(user_);
    // On a use-only handle TestRegistryWrite opens an all-access handle, switches to it and writes
    // the value RegWriteTestStr, which the fixture's admin handle then sees.
    EXPECT_EQ(driver.TestRegistryWrite(), 1);
    ASSERT_NE(driver.GetAllAccessHandle(), nullptr);
    EXPECT_TRUE(driver.UsesAllAccessHandle());
    EXPECT_EQ(driver.GetPrinterHandle(), driver.GetAllAccessHandle());
    EXPECT_TRUE(HasPrinterData(admin_, u"RegWriteTestStr"));

    // What the object stores from now on goes through the handle that can write.
    ASSERT_EQ(driver.LoadSettings(nullptr), 1);
    // The commit of the defaults goes through the all-access handle, so 365 is stored though the
    // object was made with a handle that may only use the printer.
    EXPECT_TRUE(HasPrinterData(admin_, u"365"));

    // Giving the object back ends the step that needed the handle.
    driver.OnRelease();
    // After OnRelease the all-access handle is null and the object is back on the use-only handle.
    EXPECT_EQ(driver.GetAllAccessHandle(), nullptr);
    EXPECT_EQ(driver.GetPrinterHandle(), user_);
}

// A handle that can write needs no second handle; when the second handle cannot be opened,
// TestRegistryWrite returns 0 and the object keeps the handle it was given.
TEST_F(UIDriverTest, AHandleThatWritesNeedsNoOtherAndOneThatCannotBeOpenedFails) {
    GUIDriver& writer = MakeDriver(admin_);
    EXPECT_EQ(writer.TestRegistryWrite(), 1);
    EXPECT_EQ(writer.GetAllAccessHandle(), nullptr);

    GUIDriver& reader = MakeDriver(user_);
    machine::failNext("OpenPrinterW", ERROR_ACCESS_DENIED);
    EXPECT_EQ(reader.TestRegistryWrite(), 0);
    EXPECT_EQ(reader.GetAllAccessHandle(), nullptr);
    EXPECT_EQ(reader.GetPrinterHandle(), user_);
}

TEST_F(UIDriverTest, TheRecordBecomesThePrintersDefaultRecord) {
    GUIDriver& driver = MakeDriver(admin_);
    // WritePrinterDefaultRecord returns 0 while the object holds no record, and 1 once the
    // committed record can be written as the printer's default record.
    EXPECT_EQ(driver.WritePrinterDefaultRecord(), 0) << "no record yet";
    ASSERT_EQ(driver.LoadSettings(nullptr), 1);
    Owned settings = EditedSettings(driver, 3, 1);
    ASSERT_EQ(driver.CommitSettings(settings.get(), 1), 1);
    EXPECT_EQ(driver.WritePrinterDefaultRecord(), 1);

    DWORD needed = 0;
    GetPrinterW(admin_, 2, nullptr, 0, &needed);
    // The buffer is made of uint64_t so the PRINTER_INFO_2W inside it is 8-byte aligned; needed /
    // 8 + 1 rounds up, so 1000 bytes needed gives 126 elements, 1008 bytes.
    std::vector<uint64_t> buffer(needed / 8 + 1);
    ASSERT_TRUE(GetPrinterW(admin_, 2, reinterpret_cast<LPBYTE>(buffer.data()), needed, &needed));
    const DEVMODEW* stored = reinterpret_cast<PRINTER_INFO_2W*>(buffer.data())->pDevMode;
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(stored->dmCopies, 3);
    // The stored record carries 952 bytes of driver extra, and writing it left the printer's
    // security descriptor in place.
    EXPECT_EQ(stored->dmDriverExtra, 952);
    EXPECT_NE(reinterpret_cast<PRINTER_INFO_2W*>(buffer.data())->pSecurityDescriptor, nullptr)
        << "the descriptor stays";

    // A new object takes the printer's record and its model.
    GUIDriver& next = MakeDriver(user_);
    // A new object loads the printer's default record, so its copy count is the stored 3; through
    // the use-only handle it may not write that record, and the call returns 0.
    ASSERT_EQ(next.LoadSettings(nullptr), 1);
    EXPECT_TRUE(next.GetRecordObject()->IsLoadedFromPrinter());
    EXPECT_EQ(ValueOr(next.GetRecordObject()->GetModel(), keys::kCopies, 0), 3);
    EXPECT_EQ(next.WritePrinterDefaultRecord(), 0) << "a handle that may only use the printer";
}

// One permission case: the application flags passed, the values set in the user's and the
// machine's hive, and the size GetRecordSize(0) must then report.
struct FlagCase {
    const char* name;
    DWORD flags;
    // "EnableDevmodeAppflag" in HKCU and HKLM: -1 none, -2 a text, else the DWORD.
    int user;
    int machine;
    DWORD recordSize;
};

class AppFlagTest : public ReferenceDriverTest, public ::testing::WithParamInterface<FlagCase> {};

// A value of -1 sets nothing, -2 stores the text "0" as REG_SZ, and any other value is stored as a
// REG_DWORD; every value goes under EnableDevmodeAppflag.
void SetPermission(HKEY root, int value) {
    if (value == -1)
        return;
    const char16_t key[] = u"SOFTWARE\\Marrowind\\Tarn FA Drivers";
    if (value == -2) {
        const char16_t text[] = u"0";
        SetRegistryValue(root, key, u"EnableDevmodeAppflag", REG_SZ, text, sizeof text);
    } else {
        const DWORD number = DWORD(value);
        SetRegistryValue(root, key, u"EnableDevmodeAppflag", REG_DWORD, &number, sizeof number);
    }
}

TEST_P(AppFlagTest, ThePublicOnlyFlagsHoldWhereThePermissionAllowsThem) {
    const FlagCase& c = GetParam();
    SetPermission(HKEY_CURRENT_USER, c.user);
    SetPermission(HKEY_LOCAL_MACHINE, c.machine);
    GUIDriver& driver = MakeDriver(admin_);
    // 0x80 is added to every case's flags to check that taking the application flags leaves
    // unrelated bits set.
    driver.TakeApplicationFlags(c.flags | 0x80);
    EXPECT_EQ(driver.GetRecordSize(0), c.recordSize);
    EXPECT_EQ(driver.GetFlags() & 0x80, 0x80u) << "other flags stay";
}

// With no permission value, flag 0x40000 or 0x100 cuts the record to 220 bytes; a 0 in either hive
// keeps the full 1172; the user's 1 wins over the machine's 0; a text value counts as absent, so
// the machine's 0 decides; with no flags nothing is cut.
INSTANTIATE_TEST_SUITE_P(Permissions, AppFlagTest,
                         ::testing::Values(FlagCase{"NoPermissionValue", 0x40000, -1, -1, 220},
                                           FlagCase{"Flag100", 0x100, -1, -1, 220},
                                           FlagCase{"UserSaysNo", 0x40000, 0, -1, 1172},
                                           FlagCase{"MachineSaysNo", 0x40100, -1, 0, 1172},
                                           FlagCase{"UserFirst", 0x40000, 1, 0, 220},
                                           FlagCase{"TextCountsAsMissing", 0x40000, -2, 0, 1172},
                                           FlagCase{"NoFlags", 0, 1, 1, 1172}),
                         [](const auto& test) { return std::string(test.param.name); });

// The user's stored record for "Office", 1172 bytes with 952 bytes of driver extra, is cut to 220
// bytes with no extra only by GetRecordSize(1) after flag 0x40000; another printer's record keeps
// its size.
TEST_F(UIDriverTest, TheUsersStoredRecordIsCutToItsPublicPart) {
    std::vector<BYTE> record = RecordBuffer();
    AsRecord(record)->dmSpecVersion = DM_SPECVERSION;
    AsRecord(record)->dmSize = sizeof(DEVMODEW);
    AsRecord(record)->dmDriverExtra = 952;
    const char16_t key[] = u"Printers\\DevModes2";
    SetRegistryValue(HKEY_CURRENT_USER, key, u"Office", REG_BINARY, record.data(), 1172);
    SetRegistryValue(HKEY_CURRENT_USER, key, u"Elsewhere", REG_BINARY, record.data(), 1172);

    GUIDriver& driver = MakeDriver(admin_);
    // Before any flags GetRecordSize(1) reports the full 1172, which is 220 plus the 952 of extra.
    EXPECT_EQ(driver.GetRecordSize(1), 1172u) << "no flags: nothing is cut";
    driver.TakeApplicationFlags(0x40000);
    EXPECT_EQ(driver.GetRecordSize(0), 220u);
    // Reads one printer's value under the user's DevModes2 key and returns its size and the
    // dmDriverExtra it holds; the 2000-byte buffer fits the 1172-byte record.
    auto storedSize = [&](const char16_t* printer) {
        HKEY records = nullptr;
        EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, key, 0, KEY_READ, &records), ERROR_SUCCESS);
        std::vector<BYTE> value(2000);
        DWORD type = 0, size = DWORD(value.size());
        RegQueryValueExW(records, printer, nullptr, &type, value.data(), &size);
        RegCloseKey(records);
        return std::make_pair(size, reinterpret_cast<DEVMODEW*>(value.data())->dmDriverExtra);
    };
    // GetRecordSize(0) answered 220 but left the stored value at 1172; only the argument 1
    // rewrites it.
    EXPECT_EQ(storedSize(u"Office").first, 1172u) << "only the cut asks";
    EXPECT_EQ(driver.GetRecordSize(1), 220u);
    EXPECT_EQ(storedSize(u"Office"), std::make_pair(DWORD(220), WORD(0)));
    EXPECT_EQ(storedSize(u"Elsewhere").first, 1172u);
}

// A printer added on \\server and named with the server prefix is remote (1); the local "Office"
// is not (0).
TEST_F(UIDriverTest, APrinterOnAServerIsRemote) {
    EXPECT_EQ(MakeDriver(admin_).IsRemotePrinter(), 0);
    HANDLE shared = AddReferencePrinter(u"Shared", kVqlDriver, u"\\\\server");
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(MakeDriver(shared, u"\\\\server\\Shared").IsRemotePrinter(), 1);
    ClosePrinter(shared);
}

TEST_F(UIDriverTest, AKeyForAnotherPrinterDropsWhatWasLoaded) {
    HANDLE other = AddReferencePrinter(u"Annex");
    ASSERT_NE(other, nullptr);
    GUIDriver& driver = MakeDriver(admin_);
    ASSERT_EQ(driver.LoadSettings(nullptr), 1);
    ASSERT_TRUE(SetValueOf(driver.GetRecordObject()->GetModel(), keys::kCopies, kMarker));

    // The same printer through the same handle: the settings stay.
    driver.Retarget(
        GPrinterKey(admin_, KvWString(u"Office"), driver.GetDriverName(), KvWString(u"LPT1:"), 0));
    // A key naming the same handle and printer keeps the loaded record object, so kMarker remains
    // after the load.
    ASSERT_EQ(driver.LoadSettings(nullptr), 1);
    EXPECT_EQ(ValueOr(driver.GetRecordObject()->GetModel(), keys::kCopies, 0), kMarker);

    // A key for "Annex" drops the record object and switches the handle; the next load gives the
    // defaults, copies 1, and a record whose device name is "Annex".
    driver.Retarget(
        GPrinterKey(other, KvWString(u"Annex"), driver.GetDriverName(), KvWString(u"LPT1:"), 0));
    EXPECT_EQ(driver.GetRecordObject(), nullptr);
    EXPECT_EQ(driver.GetPrinterHandle(), other);
    ASSERT_EQ(driver.LoadSettings(nullptr), 1);
    EXPECT_EQ(ValueOr(driver.GetRecordObject()->GetModel(), keys::kCopies, 0), 1);
    std::vector<BYTE> out = RecordBuffer();
    ASSERT_EQ(driver.GetRecordObject()->WriteRecord(AsRecord(out)), 1);
    EXPECT_EQ(std::u16string(AsRecord(out)->dmDeviceName), u"Annex");
    ClosePrinter(other);
}

// The papers the property sheets offer are the capabilities' papers, under the media ids the
// settings hold: a paper chosen in a sheet is the paper an application is told of.
TEST_F(UIDriverTest, ThePaperChoicesAreTheCapabilitiesPapersUnderTheirMediaIds) {
    std::u16string cardName = u"Index card";
    // A user form of 127 by 203.2 mm (FORM_INFO_1W sizes are in thousandths of a millimetre),
    // added before the object is made, shows in the paper list.
    FORM_INFO_1W card{FORM_USER, cardName.data(), {127000, 203200}, {0, 0, 127000, 203200}};
    ASSERT_TRUE(AddFormW(admin_, 1, reinterpret_cast<LPBYTE>(&card)));
    GUIDriver& driver = MakeDriver(admin_);
    std::u16string office = u"Office";
    std::vector<WORD> papers(80);
    // DeviceCapabilities returns how many paper numbers it wrote, and the vector is cut to that
    // count.
    papers.resize(driver.DeviceCapabilities(admin_, office.data(), 2, papers.data(), nullptr));
    ASSERT_GE(papers.size(), 3u);
    // The user form is second to last; the last entry is the custom paper, and the plain walk
    // below reports neither.
    ASSERT_EQ(papers[papers.size() - 2], 69) << "the index card, at position 68";

    using Reported = std::vector<std::pair<WORD, std::u16string>>;
    // Records each id and name in the list passed as context; returning 0 does not stop the walk,
    // so every name is collected.
    const auto collect = [](WORD id, const KvWString& name, void* context) -> BOOL {
        static_cast<Reported*>(context)->emplace_back(id,
                                                      std::u16string(name.data(), name.length()));
        return 0; // not taken: the walk goes on all the same
    };
    Reported plain;
    const DWORD count = driver.EnumMediaNames(collect, &plain, 0, nullptr);
    ASSERT_EQ(count, papers.size() - 2) << "neither the user form nor the custom paper";
    ASSERT_EQ(plain.size(), count);
    // The plain walk keeps the capabilities' order: ToInternalId turns each paper number into the
    // media id reported at the same position.
    for (size_t i = 0; i < plain.size(); ++i) {
        WORD media = papers[i];
        ASSERT_TRUE(driver.ToInternalId(media)) << papers[i];
        EXPECT_EQ(plain[i].first, media) << papers[i];
    }
    EXPECT_EQ(plain[0], std::make_pair(WORD(1), std::u16string(u"Letter")));
    // The fourth paper, number 9, is reported under media id 23 as A4.
    EXPECT_EQ(plain[3], std::make_pair(WORD(23), std::u16string(u"A4"))) << "paper 9";

    // With the custom sizes: the forms users made, a size added since included, then the
    // custom paper.
    Owned settings(driver.GetCurrentSettings());
    GCustomMediaSize banner(0, "Banner", GCustomMediaSize::kThousandthsOfAMillimetre, 100000,
                            300000, 0);
    // A custom size of 100 by 300 mm, added to the settings, shows only in a walk that asks for
    // custom sizes (1) and is given these settings.
    ASSERT_EQ(driver.AddCustomSize(banner, settings.get()), 1);
    Reported all;
    // With custom sizes three more are reported: the user form under 16384 plus 68, the banner
    // under its own id, then the custom paper under 16384.
    EXPECT_EQ(driver.EnumMediaNames(collect, &all, 1, settings.get()), count + 3);
    ASSERT_EQ(all.size(), count + 3);
    EXPECT_EQ(all[count], std::make_pair(WORD(16384 + 68), std::u16string(u"Index card")));
    EXPECT_EQ(all[count + 1], std::make_pair(banner.GetId(), std::u16string(u"Banner")));
    EXPECT_EQ(all[count + 2], std::make_pair(WORD(16384), std::u16string(u"Особый размер")));
    // With no callback the walk reports nothing and returns 0.
    EXPECT_EQ(driver.EnumMediaNames(nullptr, nullptr, 1, nullptr), 0u) << "no callback";
}

// A device query that hands the settings to the configuration plug-ins.
class QueryingDriver : public GUIDriver {
public:
    // GDriverObjectBase is named in the initialiser list because it is a virtual base, which the
    // most derived class constructs; ConfigurationToSettings counts its calls and answers the
    // value a case sets.
    QueryingDriver(HANDLE printer, const KvWString& printerName, const KvWString& driverName)
        : GDriverObjectBase(printer, printerName, driverName, KvWString(u"LPT1:")),
          GUIDriver(printer, printerName, driverName, KvWString(u"LPT1:")) {}
    BOOL ConfigurationToSettings() override {
        ++asked;
        return answer;
    }
    int asked = 0;
    BOOL answer = 0;
};

// Run ignores its input and returns the WORD the reader was made with, which QueryDevice takes as
// the device's answer.
class Reader : public GDeviceQueryReaderBase {
public:
    explicit Reader(WORD answer)
        : GDeviceQueryReaderBase(0, 0, KvWString(u"Office")), answer_(answer) {}
    WORD Run(MPersistentObject*, DWORD) override { return answer_; }
    bool HasModelName() const override { return false; }

private:
    WORD answer_;
};

// A provider that hands out a Reader with its set answer for any query, so a case fixes what the
// device answers.
class QueryProvider : public GDeviceQueryProvider {
public:
    explicit QueryProvider(WORD answer) : answer_(answer) {}
    QueryProvider* createSameKind() const override { return nullptr; }
    QueryProvider* duplicate() const override { return nullptr; }
    DWORD CapabilityMask() const override { return 0x10000; }
    void* CreateQuery(void*, const char*, DWORD, void*) override { return new Reader(answer_); }

private:
    WORD answer_;
};

TEST_F(UIDriverTest, APlainDeviceQueryThatSucceedsAsksThePlugins) {
    struct Case {
        const char* what;
        bool provider;
        WORD reader;
        DWORD flags;
        BOOL plugins;
        DWORD answer;
        int asked;
    };
    // Only a query with no flags whose reader answered 0 asks the plug-ins, once, and returns
    // their 1 or 0; with flags, or after a non-zero answer such as 7, that answer is returned
    // unasked; with no provider the result is kNoDeviceQuery.
    const Case cases[] = {
        {"a plug-in took the configuration", true, 0, 0, 1, 1, 1},
        {"no plug-in changed anything", true, 0, 0, 0, 0, 1},
        {"a query with flags ends with the device's answer", true, 0, 1, 1, 0, 0},
        {"a failed query", true, 7, 0, 1, 7, 0},
        {"no provider for the port", false, 0, 0, 1, GDriverObjectBase::kNoDeviceQuery, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh object per case, restored by the driver server, so the count of calls starts at
        // zero.
        QueryingDriver driver(admin_, KvWString(u"Office"),
                              KvWString(Widened(kVqlDriver.driverName).c_str()));
        ASSERT_TRUE(GDriverServer::LoadObjectParts(driver));
        driver.answer = c.plugins;
        QueryProvider provider(c.reader);
        // The provider is registered for this case only and unregistered after it, so the case
        // with no provider finds none.
        if (c.provider)
            GDeviceQueryRegistry::Instance().Register(&provider, "test agent");
        EXPECT_EQ(driver.QueryDevice(c.flags), c.answer);
        EXPECT_EQ(driver.asked, c.asked);
        if (c.asked) {
            // When the plug-ins were asked, the object holds the device state they adjust.
            EXPECT_NE(driver.GetDeviceState(), nullptr) << "the settings the plug-ins adjust";
        }
        if (c.provider)
            GDeviceQueryRegistry::Instance().Unregister("test agent");
    }
}

} // namespace
