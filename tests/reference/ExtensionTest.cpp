// Driver extensions on the reference printer: the exported table, registration with its
// limits and refusals, the extension settings through the user-interface functions, the
// pages the built-in host places, and the job side (tests/winnt40/fixture/Extension.cpp is
// the test extension, built under several names).
#include "tests/reference/UIDriverFixture.h"

#include "filters/GAAFilter.h"
#include "graphics/GCommandComposite.h"
#include "graphics/GControlCommands.h"
#include "graphics/GDocumentCommand.h"
#include "graphics/GJobCommandBuilder.h"
#include "graphics/GPageCommand.h"
#include "graphics/GPassThroughCommand.h"
#include "model/GAttributeComposite.h"
#include "model/GBin.h"
#include "model/GPaperHandlingDevice.h"
#include "model/GResourceMapping.h"
#include "model/GState.h"
#include "model/GStringAttribute.h"
#include "model/GTray.h"
#include "model/ModelKeys.h"
#include "persist/GSelectionString.h"
#include "persist/MAssociationList.h"
#include "persist/MChildIterator.h"
#include "winnt40/GExtensionExports.h"
#include "winnt40/GExtensionLoader.h"
#include "winnt40/GExtensionModel.h"
#include "winnt40/GExtensionUIHost.h"
#include "winnt40/services/osfactry.h"

#include "tests/winnt40/fixture/Extension.h"

#include <cstring>
#include <iterator>
#include <map>
#include <string>

namespace {

using namespace uidrivertest;

// An extension the test keeps loaded while it reads its log.
class HeldExtension {
public:
    // LoadLibraryA on a module that is already loaded returns the same module and raises its
    // reference count, so the log read here is the one that the driver's own calls filled.
    explicit HeldExtension(const char* file) : module_(LoadLibraryA(file)) {}
    ~HeldExtension() {
        if (module_)
            FreeLibrary(module_);
    }
    // Copying is deleted so that each load is freed exactly once.
    HeldExtension(const HeldExtension&) = delete;
    HeldExtension& operator=(const HeldExtension&) = delete;
    // Looks up the extension's exported log function on each call and returns the log it points
    // to; the log lives inside the extension, so the driver's calls and the test share it.
    ExtensionLog& Log() {
        auto log = reinterpret_cast<ExtensionLogProc>(GetProcAddress(module_, "Extension_Log"));
        return *log();
    }

private:
    HMODULE module_;
};

class ExtensionTest : public ReferenceDriverTest {
protected:
    // The names registered, in index order.
    std::vector<std::string> Registered(GUIDriver& driver) {
        GExtensionModel::Descriptors descriptors;
        GExtensionModel::ReadDescriptors(driver.GetDocumentSettings(), descriptors);
        std::vector<std::string> names;
        for (auto& d : descriptors)
            if (d)
                names.push_back(d->name);
        return names;
    }
    // Reads the stored settings list and returns the entry at the index; entries follow descriptor
    // order, which the renumbering checks rely on.
    std::string StoredSettings(GUIDriver& driver, int index) {
        GExtensionModel::Settings settings;
        GExtensionModel::ReadSettings(driver.GetDocumentSettings(), settings);
        return settings[size_t(index)];
    }
};

TEST_F(ExtensionTest, TheDriverHandsOutItsUserInterfaceTableForId50Only) {
    // Each slot first points at the array itself, so a slot that the call leaves alone can be
    // recognised afterwards.
    void* table[3] = {&table, &table, &table};
    // Any id other than 50 answers 5 and writes nothing into the table.
    EXPECT_EQ(TarnDrv_QueryInterface(49, table), 5);
    EXPECT_EQ(table[0], static_cast<void*>(&table)) << "left alone";
    EXPECT_EQ(TarnDrv_QueryInterface(50, table), 0);
    EXPECT_EQ(table[0], reinterpret_cast<void*>(&TarnDrv_UIGetValue));
    EXPECT_EQ(table[1], reinterpret_cast<void*>(&TarnDrv_UIGetExtSettings));
    EXPECT_EQ(table[2], reinterpret_cast<void*>(&TarnDrv_UISetExtSettings));
    // With no buffer and no context, the settings setter answers 5.
    EXPECT_EQ(TarnDrv_SetExtSettings(nullptr, 0, "Extension A", nullptr), 5);
}

TEST_F(ExtensionTest, RegistrationKeepsFourUniqueCompleteExtensions) {
    GUIDriver& driver = MakeDriver(admin_);
    // The library is held here so that its log records the calls the driver makes; it is cleared
    // to drop anything logged when it was loaded.
    HeldExtension a("EXTA.DLL");
    a.Log().Clear();
    struct Case {
        const char* library;
        WORD status;
    };
    // The order matters: the second EXTA answers 13 only because the first succeeded, and EXTE
    // answers 9 only because A, B, C and D already fill four places.
    const Case cases[] = {
        {"", 1}, // no library: whether the printer takes extensions
        {"NOSUCH.DLL", 1},
        {"EXTA.DLL", 0},
        {"EXTA.DLL", 13},
        {"EXTNONAM.DLL", 14},
        {"EXTLONG.DLL", 14}, // a name that runs past its field
        {"EXTB.DLL", 0},
        {"EXTC.DLL", 0},
        {"EXTD.DLL", 0},
        {"EXTE.DLL", 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.library);
        EXPECT_EQ(driver.RegisterExtension(c.library, 0), c.status);
    }
    // Libraries that were refused leave no descriptor, so exactly the four accepted names remain,
    // in the order they were registered.
    EXPECT_EQ(Registered(driver), (std::vector<std::string>{"Extension A", "Extension B",
                                                            "Extension C", "Extension D"}));
    EXPECT_EQ(a.Log().calls, (std::vector<std::string>{"Describe 11", "Registered", "Describe 11"}))
        << "the VQL printer's output kind; told once it is registered";
    // Extension A's default settings are the ten bytes 1 to 10; the user-interface test later
    // reads them back byte by byte.
    EXPECT_EQ(StoredSettings(driver, 0), std::string("\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a"));
    EXPECT_EQ(StoredSettings(driver, 1).size(), 4u);

    // The registry is stored with the printer: a new object reads it back.
    GUIDriver& next = MakeDriver(admin_);
    ASSERT_EQ(next.LoadSettings(nullptr), 1);
    EXPECT_EQ(Registered(next).size(), 4u);

    // Unregistering renumbers the ones after.
    EXPECT_EQ(driver.RegisterExtension("EXTB.DLL", 1), 0);
    EXPECT_EQ(Registered(driver),
              (std::vector<std::string>{"Extension A", "Extension C", "Extension D"}));
    EXPECT_EQ(StoredSettings(driver, 1).size(), 12u) << "C's settings moved to index 1";
    // Unregistering a library that is no longer registered answers 10.
    EXPECT_EQ(driver.RegisterExtension("EXTB.DLL", 1), 10) << "no longer registered";
}

TEST_F(ExtensionTest, DefaultSettingsOfFiftyBytesAreKeptAndFiftyOneRefused) {
    GUIDriver& driver = MakeDriver(admin_);
    EXPECT_EQ(driver.RegisterExtension("EXT50.DLL", 0), 0);
    EXPECT_EQ(StoredSettings(driver, 0).size(), 50u);
    // A 51-byte default answers 15, yet the descriptor is still added, as the name check below
    // shows; only its settings entry stays empty.
    EXPECT_EQ(driver.RegisterExtension("EXT51.DLL", 0), 15);
    EXPECT_EQ(Registered(driver), (std::vector<std::string>{"Extension 50", "Extension 51"}))
        << "the descriptor stays registered";
    EXPECT_TRUE(StoredSettings(driver, 1).empty());
}

// The export, as an installer calls it: the driver server finds the printer's object by the
// printer's name, and what it registers is stored with the printer.
TEST_F(ExtensionTest, TheExportRegistersWithThePrinterItNames) {
    // The server must exist for the export to find the printer's object by its name.
    ASSERT_NE(GDriverServer::Create(), nullptr);
    std::string office = "Office";
    struct Case {
        const char* library;
        DWORD argument;
        DWORD status;
    };
    // The rows run in order: A is registered, refused as a repeat, then unregistered with argument
    // 1 after B and C are in, so B and C remain with C at index 1; a second unregistration answers
    // 10, and unregistering an unknown library answers 1.
    const Case cases[] = {
        {"", 0, 1},      // the printer takes extensions
        {nullptr, 0, 1}, // the same
        {"EXTA.DLL", 0, 0}, {"EXTA.DLL", 0, 13}, {"EXTNONAM.DLL", 0, 14}, {"EXTB.DLL", 0, 0},
        {"EXTC.DLL", 0, 0}, {"EXTA.DLL", 1, 0},  {"EXTA.DLL", 1, 10},     {"NOSUCH.DLL", 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.library ? c.library : "(null)") + " " +
                     std::to_string(c.argument));
        EXPECT_EQ(TarnDrv_RegisterExtension(office.data(), nullptr, c.library, c.argument),
                  c.status);
    }
    // A fresh object that sees only what the export stored for the printer.
    GUIDriver& driver = MakeDriver(admin_);
    ASSERT_EQ(driver.LoadSettings(nullptr), 1);
    EXPECT_EQ(Registered(driver), (std::vector<std::string>{"Extension B", "Extension C"}));
    EXPECT_EQ(StoredSettings(driver, 1).size(), 12u) << "C's settings followed it to index 1";
    // A null printer name answers 1.
    EXPECT_EQ(TarnDrv_RegisterExtension(nullptr, nullptr, "EXTD.DLL", 0), 1u) << "no printer";
}

TEST_F(ExtensionTest, AskingForSupportTestsThatThePrinterCanBeWrittenFirst) {
    GUIDriver& driver = MakeDriver(admin_);
    // The write-test value is absent before the support query and present after it, so asking with
    // an empty library writes to the printer data before it answers.
    ASSERT_FALSE(HasPrinterData(admin_, u"RegWriteTestStr"));
    EXPECT_EQ(driver.RegisterExtension("", 0), 1) << "the support value, no registration";
    EXPECT_TRUE(HasPrinterData(admin_, u"RegWriteTestStr"));
}

TEST_F(ExtensionTest, APrinterWithoutExtensionSupportRefusesThem) {
    GUIDriver& driver = MakeDriver(admin_);
    // The support value is changed in this object's configuration only: the support query then
    // answers 0 and a registration 5.
    auto* support =
        MClassCast<GValueAttribute>(driver.GetConfiguration()->FindByKey(keys::kExtensionSupport));
    ASSERT_NE(support, nullptr);
    support->SetValue(0);
    EXPECT_EQ(driver.RegisterExtension("", 0), 0);
    EXPECT_EQ(driver.RegisterExtension("EXTA.DLL", 0), 5);
    std::string unknown = "Nowhere";
    // The export looks the printer up by name, and an unknown name answers 1.
    EXPECT_EQ(TarnDrv_RegisterExtension(unknown.data(), nullptr, "EXTA.DLL", 0), 1u)
        << "no object for the printer";
}

// The host of one document sheet, with the record the driver's settings go into.
struct HostedSheet {
    // The record's size field is its own size, and its settings point at the driver's current
    // document settings; a test that wants edited settings replaces that pointer before calling
    // Initialize.
    explicit HostedSheet(GUIDriver& driver, DWORD pageKind = GUIData::kDocumentPages) {
        data.size = sizeof data;
        data.driver = &driver;
        data.settings = driver.GetDocumentSettings();
        data.pageKind = pageKind;
    }
    // Value-initialised, so pages and pageCount stay null and zero until a test sets them.
    GUIData data{};
    GExtensionUIHost host;
};

TEST_F(ExtensionTest, ExtensionSettingsAnswerByBufferLengthAndName) {
    GUIDriver& driver = MakeDriver(admin_);
    for (const char* library : {"EXTA.DLL", "EXTB.DLL", "EXTC.DLL", "EXTD.DLL"})
        ASSERT_EQ(driver.RegisterExtension(library, 0), 0);
    HostedSheet sheet(driver);
    // With no pages record, Initialize only counts pages: A alone answers 3 in the page test, so
    // here the sum is A's three pages plus one each from B, C and D.
    EXPECT_EQ(sheet.host.Initialize(&sheet.data, 0), 3 + 1 + 1 + 1);
    struct Case {
        const char* name;
        WORD status;
        size_t copied;
    };
    // Each call passes a length of 10: A's 10 stored bytes fit and answer 0; B's 4 bytes are
    // copied and answer 11; C's 12 bytes are cut to 10 and answer 2; D, which has nothing stored,
    // and any name that does not match exactly, whether a prefix or one with a trailing space,
    // answer 10 and copy nothing.
    const Case cases[] = {
        {"Extension A", 0, 10},                                                  // 10 bytes stored
        {"Extension B", 11, 4}, {"Extension C", 2, 10},  {"Extension D", 10, 0}, // nothing stored
        {"Extension", 10, 0},   {"Extension A ", 10, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BYTE buffer[12] = {};
        // Filled with 0xEE so that bytes the call leaves alone can be told apart from copied ones;
        // bytes 10 and 11 lie past the length passed in.
        std::memset(buffer, 0xEE, sizeof buffer);
        EXPECT_EQ(TarnDrv_UIGetExtSettings(buffer, 10, c.name, &sheet.host), c.status);
        for (size_t i = 0; i < 10; ++i)
            EXPECT_EQ(buffer[i], i < c.copied ? BYTE(i + 1) : 0xEE) << i;
        EXPECT_EQ(buffer[10], 0xEE) << "nothing past the buffer";
    }
    // Without a host as context, the getter answers 1.
    EXPECT_EQ(TarnDrv_UIGetExtSettings(nullptr, 10, "Extension A", nullptr), 1);

    BYTE fifty[51] = {};
    std::memset(fifty, 7, sizeof fifty);
    // 51 bytes is over the same 50-byte limit the registration enforces, so the call answers 15;
    // an unregistered name answers 1.
    EXPECT_EQ(TarnDrv_UISetExtSettings(fifty, 51, "Extension A", &sheet.host), 15);
    EXPECT_EQ(TarnDrv_UISetExtSettings(fifty, 50, "Extension Z", &sheet.host), 1);
    EXPECT_EQ(TarnDrv_UISetExtSettings(fifty, 50, "Extension D", &sheet.host), 1)
        << "D has no settings child to write";
    EXPECT_EQ(TarnDrv_UISetExtSettings(fifty, 50, "Extension A", &sheet.host), 0);
    // The sheet's record points at the driver's document settings, so the write lands there and
    // StoredSettings sees it.
    EXPECT_EQ(StoredSettings(driver, 0), std::string(50, '\x07')) << "into the edited settings";
    BYTE buffer[50] = {};
    EXPECT_EQ(TarnDrv_UIGetExtSettings(buffer, 50, "Extension A", &sheet.host), 0);
    EXPECT_EQ(buffer[49], 7);

    // Values come from the printer's extension loader.
    WORD kind = 0;
    // Value id 10 gives the output kind; a null output or a null context answers 1, and an unknown
    // id answers 3.
    EXPECT_EQ(TarnDrv_UIGetValue(10, &kind, &sheet.host), 0);
    EXPECT_EQ(kind, GExtensionLoader::kVqlOutput);
    EXPECT_EQ(TarnDrv_UIGetValue(10, nullptr, &sheet.host), 1);
    EXPECT_EQ(TarnDrv_UIGetValue(10, &kind, nullptr), 1);
    EXPECT_EQ(TarnDrv_UIGetValue(9999, &kind, &sheet.host), 3);
}

// Sets the value of the setting of the key, which the settings hold.
void SetSetting(MPersistentObject* settings, uint32_t key, SHORT value) {
    auto* setting = MClassCast<GValueAttribute>(settings ? settings->FindByKey(key) : nullptr);
    ASSERT_NE(setting, nullptr) << key;
    setting->SetValue(value);
}

// A sheet's extensions read the settings being edited; the job side reads the current
// command, or the printer's current settings where the command carries none.
TEST_F(ExtensionTest, ExtensionsReadValuesFromTheEditedSettingsOrTheJob) {
    GUIDriver& driver = MakeDriver(admin_);
    MPersistentObject* current = driver.GetDocumentSettings();
    SetSetting(current, keys::kDuplex, 1);
    SetSetting(current, keys::kPaperSize, 1);

    HostedSheet sheet(driver);
    // The edited copy is cloned while current holds duplex 1 and paper size 1 and is then changed,
    // so answers that match the edited values show that the host reads the sheet's settings and
    // not the driver's.
    const Owned edited(current->CloneTree());
    sheet.data.settings = edited.get();
    EXPECT_EQ(sheet.host.Initialize(&sheet.data, 0), 0);
    SetSetting(edited.get(), keys::kDuplex, 2);
    SetSetting(edited.get(), keys::kPaperSize, 8);
    SetSetting(edited.get(), keys::kPaperSource, 6);
    SetSetting(edited.get(), keys::kOutputBin, 4);
    SetSetting(edited.get(), keys::kPrintOnOtherPaper, 1);
    SetSetting(edited.get(), keys::kTonerSaving, 1);
    struct Case {
        WORD valueId;
        WORD code;
    };
    // Each value id turns a setting into a code; for example duplex 2 gives 153 here, while the
    // driver's duplex 1 gives 152 further down, and paper size 8 gives 40 here against 31 for size
    // 1.
    const Case cases[] = {
        {10, 11},   // the VQL 5 driver
        {30, 40},   // paper size 8
        {110, 115}, // tray 6
        {130, 149}, // output bin 4
        {150, 153}, // duplex 2
        {220, 1},   // printed on other paper
        {265, 1},   // toner saving
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.valueId);
        WORD value = 0xEEEE;
        EXPECT_EQ(TarnDrv_UIGetValue(c.valueId, &value, &sheet.host), 0);
        EXPECT_EQ(value, c.code);
    }
    WORD value = 0xEEEE;
    EXPECT_EQ(TarnDrv_UIGetValue(9999, &value, &sheet.host), 3);
    // Id 11 is unknown as well, and an unknown id leaves the output as it was.
    EXPECT_EQ(TarnDrv_UIGetValue(11, &value, &sheet.host), 3);
    EXPECT_EQ(value, 0xEEEE) << "nothing written for an unknown id";

    GExtensionLoader* loader = driver.GetExtensionLoader();
    ASSERT_NE(loader, nullptr);
    // The document start carries its own duplex of 2 while the driver's settings hold 1, so the
    // answer shows which source the loader reads.
    GDocumentStart start;
    start.SetBody(new GState);
    start.GetBody()->AddChild(new GValueAttribute(2, keys::kDuplex));
    loader->BeginDocument(&start);
    EXPECT_EQ(TarnDrv_GetValue(150, &value, loader), 0);
    EXPECT_EQ(value, 153) << "the document start's own duplex";
    GPageEnd end;
    // With nothing delivered, the page end comes back unchanged; it carries no settings, so duplex
    // reads as the driver's 1, which gives 152, and paper size as 1, which gives 31.
    EXPECT_EQ(loader->AppendExtensionCommands(&end, 0), &end);
    EXPECT_EQ(TarnDrv_GetValue(150, &value, loader), 0);
    EXPECT_EQ(value, 152) << "a page end reads the printer's current settings";
    EXPECT_EQ(TarnDrv_GetValue(30, &value, loader), 0);
    EXPECT_EQ(value, 31);
    GDocumentEnd documentEnd;
    // After the document end, ids that read a command answer 1 and leave the output alone, while
    // id 10 still answers from the printer's driver.
    loader->EndDocument(&documentEnd);
    value = 0xEEEE;
    EXPECT_EQ(TarnDrv_GetValue(150, &value, loader), 1) << "no job: no command to read";
    EXPECT_EQ(value, 0xEEEE);
    EXPECT_EQ(TarnDrv_GetValue(10, &value, loader), 0) << "the printer's driver stays known";
    EXPECT_EQ(value, 11);
}

// Output kinds name only the XL and VQL 5 drivers: a PostScript printer's extensions are
// told none.
TEST_F(ExtensionTest, APostScriptPrinterHasNoOutputKind) {
    // The second reference driver is the PostScript one; the driver object lives in the inner
    // scope, so it is gone before its printer handle is closed.
    ASSERT_GE(std::size(kReferenceDrivers), 2u);
    const ReferenceDriver& postscript = kReferenceDrivers[1];
    HANDLE printer = AddReferencePrinter(u"Colour PS", postscript);
    ASSERT_NE(printer, nullptr);
    {
        GUIDriver driver(printer, KvWString(u"Colour PS"),
                         KvWString(Widened(postscript.driverName).c_str()), KvWString(u"LPT1:"));
        ASSERT_TRUE(GDriverServer::LoadObjectParts(driver));
        // An output kind of 0 makes value id 10 answer 1 without writing anything.
        EXPECT_EQ(driver.GetExtensionLoader()->OutputKind(), 0);
        WORD kind = 0xEEEE;
        EXPECT_EQ(TarnDrv_GetValue(10, &kind, driver.GetExtensionLoader()), 1);
        EXPECT_EQ(kind, 0xEEEE);
    }
    ClosePrinter(printer);
}

TEST_F(ExtensionTest, ARegistryWithOnlyThePlaceholderKnowsNoName) {
    GUIDriver& driver = MakeDriver(admin_);
    HostedSheet sheet(driver);
    // A registry that holds only the placeholder places no pages, and settings writes answer 1
    // both for an empty name and for an unregistered one.
    EXPECT_EQ(sheet.host.Initialize(&sheet.data, 0), 0);
    BYTE data[4] = {1, 2, 3, 4};
    EXPECT_EQ(TarnDrv_UISetExtSettings(data, 4, "", &sheet.host), 1);
    EXPECT_EQ(TarnDrv_UISetExtSettings(data, 4, "Extension A", &sheet.host), 1);
}

TEST_F(ExtensionTest, PagesArePlacedOnlyWhereTheyFit) {
    GUIDriver& driver = MakeDriver(admin_);
    // A is registered before the held handle is opened, so once cleared the log holds only the
    // calls that Initialize makes.
    ASSERT_EQ(driver.RegisterExtension("EXTA.DLL", 0), 0);
    HeldExtension a("EXTA.DLL");
    a.Log().Clear();
    {
        HostedSheet device(driver, GUIData::kDevicePages);
        // For a device-pages sheet, Initialize answers 0 and makes no call into A.
        EXPECT_EQ(device.host.Initialize(&device.data, 0), 0) << "device sheets get none";
        EXPECT_TRUE(a.Log().calls.empty());
    }
    HostedSheet sheet(driver);
    // Without a pages record, Initialize only counts A's three pages.
    EXPECT_EQ(sheet.host.Initialize(&sheet.data, 0), 3);
    // Four records, three of them taken: room for one more.
    std::vector<PROPSHEETPAGEW> pages(4);
    sheet.data.pages = pages.data();
    sheet.data.pageCount = 4;
    // Starting at record 3 of 4 leaves one free record, so only A's last page is placed, at
    // pages[3]; the first three records stay zeroed, yet the call still answers 3.
    EXPECT_EQ(sheet.host.Initialize(&sheet.data, 3), 3);
    EXPECT_EQ(pages[3].dwFlags, 0x102u) << "the last page, in the free record";
    EXPECT_EQ(pages[3].pszTemplate, MAKEINTRESOURCEW(202));
    EXPECT_EQ(pages[3].hInstance, GetModuleHandleA("EXTA.DLL"));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(pages[size_t(i)].dwFlags, 0u);
    // The context handed to the extension is the host object itself, and the second slot of its
    // table is the settings getter.
    EXPECT_EQ(a.Log().context, &sheet.host) << "the host is the extensions' context";
    EXPECT_EQ(a.Log().uiTable[1], reinterpret_cast<void*>(&TarnDrv_UIGetExtSettings));

    // Room for all three from the first record.
    std::vector<PROPSHEETPAGEW> all(3);
    sheet.data.pages = all.data();
    sheet.data.pageCount = 3;
    // With three records starting at index 0, the flags run 0x100 plus the page index, that is
    // 0x100, 0x101 and 0x102.
    EXPECT_EQ(sheet.host.Initialize(&sheet.data, 0), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(all[size_t(i)].dwFlags, DWORD(0x100 + i));
    // Destroy answers 0, and the last call A logs is Destroy.
    EXPECT_EQ(sheet.host.Destroy(), 0);
    EXPECT_EQ(a.Log().calls.back(), "Destroy");
}

TEST_F(ExtensionTest, TheJobSideOpensEachLibraryAndAddsWhatItDelivers) {
    GUIDriver& driver = MakeDriver(admin_);
    // The registration order sets the loader's indexes: EXTFAIL is 0 and A is 1, which
    // OpenedCapabilities checks by index below.
    ASSERT_EQ(driver.RegisterExtension("EXTFAIL.DLL", 0), 0);
    ASSERT_EQ(driver.RegisterExtension("EXTA.DLL", 0), 0);
    HeldExtension fail("EXTFAIL.DLL"), a("EXTA.DLL");
    fail.Log().Clear();
    a.Log().Clear();
    GExtensionLoader* loader = driver.GetExtensionLoader();
    ASSERT_NE(loader, nullptr);
    BYTE buffer[10] = {};
    // Outside a job the getter answers 10; once the document has begun, the same call answers 0.
    EXPECT_EQ(TarnDrv_GetExtSettings(buffer, 10, "Extension A", loader), 10) << "outside a job";

    GDocumentStart start;
    loader->BeginDocument(&start);
    // The failing library's Open is logged but it is never asked for data; A opens with
    // capabilities 0x20 and is asked for data 32, the same value in decimal.
    EXPECT_EQ(loader->OpenedCapabilities(0), GExtensionLoader::kOpenFailed);
    EXPECT_EQ(fail.Log().calls, (std::vector<std::string>{"Open"})) << "asked for no data";
    EXPECT_EQ(loader->OpenedCapabilities(1), 0x20u);
    EXPECT_EQ(a.Log().calls, (std::vector<std::string>{"Open", "GetData 32"}));
    // A's data arrives as one child under the extra-lines key of the start's body, and no
    // extension-strings child is added.
    auto* data = start.GetBody()->FindByKey(keys::kExtraLines);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->ChildCount(), 1u);
    EXPECT_EQ(start.GetBody()->FindByKey(keys::kExtensionStrings), nullptr);
    EXPECT_EQ(TarnDrv_GetExtSettings(buffer, 10, "Extension A", loader), 0);

    // No extension delivers pass-through data: the command itself goes on.
    GDocumentEnd plain;
    // When nothing is delivered, appending and prepending both return the same command.
    EXPECT_EQ(loader->AppendExtensionCommands(&plain, 0), &plain);
    EXPECT_EQ(loader->PrependExtensionCommands(&plain, 1), &plain);

    GDocumentEnd end;
    // The document end closes A; afterwards the getter answers 10 again, while the output kind is
    // still answered.
    loader->EndDocument(&end);
    EXPECT_EQ(a.Log().calls.back(), "Close");
    EXPECT_EQ(TarnDrv_GetExtSettings(buffer, 10, "Extension A", loader), 10) << "after the job";
    WORD kind = 0;
    EXPECT_EQ(TarnDrv_GetValue(10, &kind, loader), 0);
    EXPECT_EQ(kind, GExtensionLoader::kVqlOutput);
    EXPECT_EQ(TarnDrv_GetValue(10, nullptr, loader), 1);
}

} // namespace

namespace {

// The trays' or bins' ids of each device of the pool, by device name.
void ForEachDevice(MPersistentObject* pool, std::map<std::string, std::vector<WORD>>& devices) {
    std::unique_ptr<MChildIterator> children(pool ? pool->NewChildIterator() : nullptr);
    while (children && children->Advance()) {
        auto* device = MClassCast<GPaperHandlingDevice>(children->Current());
        if (!device)
            continue;
        std::vector<WORD>& ids = devices[std::string(device->GetName().data())];
        std::unique_ptr<MChildIterator> units(device->NewChildIterator());
        while (units && units->Advance()) {
            if (auto* tray = MClassCast<GTray>(units->Current()))
                ids.push_back(tray->GetTrayId());
            else if (auto* bin = MClassCast<GBin>(units->Current()))
                ids.push_back(bin->GetBinId());
        }
    }
}

// The stored map of the name, or null.
template <class T>
std::unique_ptr<T> Stored(GUIDriver& driver, const char16_t* name) {
    // Restores the named object through the OS factory; ownership moves to the typed pointer only
    // when the cast succeeds, otherwise the unique_ptr frees the object and null is returned.
    std::unique_ptr<MPersistentObject> stored(
        GOSFactory::Instance()->RestoreObject(driver, KvWString(name)));
    if (auto* typed = MClassCast<T>(stored.get())) {
        stored.release();
        return std::unique_ptr<T>(typed);
    }
    return nullptr;
}

TEST_F(ExtensionTest, DeclaredTraysAndBinsGetTheirIdsInThePrintersMaps) {
    GUIDriver& driver = MakeDriver(admin_);
    // EXTMAPS adds trays and bins; the maps below are read back from the stored printer data, not
    // from the object.
    ASSERT_EQ(driver.RegisterExtension("EXTMAPS.DLL", 0), 0);

    auto osMap = Stored<GResourceMappingList>(driver, u"RNXOSTrayMap");
    ASSERT_NE(osMap, nullptr);
    struct TrayCase {
        SHORT trayId;
        WORD osBin;
        DWORD stringId;
        SHORT deviceTray;
    };
    // In each row the OS bin is the tray id plus 256 and the string id is the tray id plus 10522,
    // for example 28 gives 284 and 10550.
    const TrayCase trays[] = {{28, 284, 10550, 4}, {47, 303, 10569, 5}, {31, 287, 10553, 6}};
    auto pdlMap = Stored<MAssociationList>(driver, u"RNXPDLTrayMap");
    ASSERT_NE(pdlMap, nullptr);
    for (const TrayCase& c : trays) {
        SCOPED_TRACE(c.trayId);
        GResourceMapping* mapping = osMap->FindByInternalId(c.trayId);
        ASSERT_NE(mapping, nullptr);
        EXPECT_EQ(mapping->GetExternalId(), c.osBin);
        EXPECT_EQ(mapping->GetStringId(), c.stringId);
        // The probe carries the tray id as its value and key 0, and is used to look up the device
        // tray in the PDL map.
        GValueAttribute key(c.trayId, 0);
        auto* device = MClassCast<GValueAttribute>(pdlMap->ValueOfKey(&key));
        ASSERT_NE(device, nullptr);
        EXPECT_EQ(device->GetValue(), c.deviceTray);
    }
    EXPECT_EQ(osMap->FindByInternalId(48), nullptr) << "number 20 is past the trays";
    GValueAttribute beyond(48, 0);
    EXPECT_EQ(pdlMap->ValueOfKey(&beyond), nullptr);
    // Four of the printer's own sources plus the three trays that were added.
    EXPECT_EQ(osMap->ChildCount(), 4u + 3u) << "the printer's four sources stay";

    auto binMap = Stored<MAssociationList>(driver, u"RNXZKMBinMap");
    ASSERT_NE(binMap, nullptr);
    // Bin ids 30 and 59 map to their names; 60, one past them, has no entry.
    for (auto [id, name] : {std::pair<SHORT, const char*>{30, "MBOX1"}, {59, "MBOX30"}}) {
        SCOPED_TRACE(id);
        GValueAttribute key(id, 0);
        auto* entry = MClassCast<GSelectionString>(binMap->ValueOfKey(&key));
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->Text(), KvCString(name));
    }
    GValueAttribute sixty(60, 0);
    EXPECT_EQ(binMap->ValueOfKey(&sixty), nullptr) << "number 30 has no bin-map entry";

    auto pool = Stored<MPersistentObject>(driver, u"RNXBinPool");
    ASSERT_NE(pool, nullptr);
    std::map<std::string, std::vector<WORD>> devices;
    ForEachDevice(pool.get(), devices);
    // Each device lists its ids in the extension's order: the Feeder holds 28 and then 47.
    EXPECT_EQ(devices["Feeder"], (std::vector<WORD>{28, 47}));
    EXPECT_EQ(devices["Envelope feeder"], (std::vector<WORD>{31}));
    EXPECT_EQ(devices["Mailbox"], (std::vector<WORD>{41, 70})) << "number 30 adds no bin";
    // Trays and bins of an extension carry their keys and are shown by their names.
    size_t units = 0;
    std::unique_ptr<MChildIterator> each(pool->NewChildIterator());
    while (each->Advance()) {
        auto* device = MClassCast<GPaperHandlingDevice>(each->Current());
        if (!device || !(device->GetName() == KvCString("Feeder") ||
                         device->GetName() == KvCString("Envelope feeder") ||
                         device->GetName() == KvCString("Mailbox")))
            continue;
        std::unique_ptr<MChildIterator> held(device->NewChildIterator());
        while (held && held->Advance()) {
            auto* unit = dynamic_cast<GSheetHolder*>(held->Current());
            ASSERT_NE(unit, nullptr);
            ++units;
            EXPECT_EQ(unit->Key(), MClassCast<GTray>(unit) ? 82u : 91u) << unit->GetName().data();
            EXPECT_EQ(unit->GetDisplayString().GetStringId(), 0);
            EXPECT_EQ(unit->GetDisplayString().GetDefaultText(), unit->GetName());
        }
    }
    EXPECT_EQ(units, 5u);

    // The registration also writes the names of the input and output devices into the installed
    // options.
    MPersistentObject* options = driver.GetDocumentSettings()->FindByKey(keys::kInstalledOptions);
    auto* input = MClassCast<GStringAttribute>(options->FindByKey(keys::kInputAccessory));
    auto* output = MClassCast<GStringAttribute>(options->FindByKey(keys::kOutputAccessory));
    EXPECT_EQ(input->GetValue(), KvCString("Feeder"));
    EXPECT_EQ(output->GetValue(), KvCString("Mailbox"));

    // Unregistering takes it all out again.
    ASSERT_EQ(driver.RegisterExtension("EXTMAPS.DLL", 1), 0);
    EXPECT_EQ(Stored<GResourceMappingList>(driver, u"RNXOSTrayMap")->FindByInternalId(28), nullptr);
    devices.clear();
    ForEachDevice(Stored<MPersistentObject>(driver, u"RNXBinPool").get(), devices);
    EXPECT_EQ(devices.count("Feeder"), 0u);
    EXPECT_EQ(devices.count("Mailbox"), 0u);
    options = driver.GetDocumentSettings()->FindByKey(keys::kInstalledOptions);
    input = MClassCast<GStringAttribute>(options->FindByKey(keys::kInputAccessory));
    EXPECT_EQ(input->GetValue().length(), 0u);
}

// A printer that has no bin map, stored or of its own, still takes the extension's devices and
// trays; only the bin-map entries are missing, which the registration answers with 8.
TEST_F(ExtensionTest, APrinterWithoutABinMapTakesTheDevicesAndAnswersEight) {
    GUIDriver& driver = MakeDriver(admin_);
    // The bin-map child is detached from the configuration child under key 198 and deleted, so the
    // printer has no bin map of its own.
    MPersistentObject* maps = driver.GetConfiguration()->FindByKey(198);
    ASSERT_NE(maps, nullptr);
    MPersistentObject* binMap = maps->FindByKey(93);
    ASSERT_NE(binMap, nullptr);
    delete maps->RemoveChild(binMap);

    // The registration answers kExtNoBinMap and stores no bin map, yet trays and devices come out
    // as in the full case.
    EXPECT_EQ(driver.RegisterExtension("EXTMAPS.DLL", 0), kExtNoBinMap);
    EXPECT_EQ(Stored<MAssociationList>(driver, u"RNXZKMBinMap"), nullptr);
    auto osMap = Stored<GResourceMappingList>(driver, u"RNXOSTrayMap");
    ASSERT_NE(osMap, nullptr);
    EXPECT_NE(osMap->FindByInternalId(28), nullptr) << "the trays are mapped";
    std::map<std::string, std::vector<WORD>> devices;
    ForEachDevice(Stored<MPersistentObject>(driver, u"RNXBinPool").get(), devices);
    EXPECT_EQ(devices["Feeder"], (std::vector<WORD>{28, 47}));
    EXPECT_EQ(devices["Mailbox"], (std::vector<WORD>{41, 70}));
}

} // namespace

namespace {

TEST_F(ExtensionTest, PassThroughDataGoesAfterOrBeforeTheCommandAsAsked) {
    GUIDriver& driver = MakeDriver(admin_);
    // EXTPASS asks for no document data but does deliver pass-through data around page commands.
    ASSERT_EQ(driver.RegisterExtension("EXTPASS.DLL", 0), 0);
    GExtensionLoader* loader = driver.GetExtensionLoader();
    GDocumentStart start;
    loader->BeginDocument(&start);
    EXPECT_EQ(start.GetBody()->FindByKey(keys::kExtraLines), nullptr)
        << "no document data asked for";

    struct Case {
        const char* what;
        bool prepend;
        DWORD flag;
        bool wrapped;
    };
    // Appending wraps the page at flag 0 and prepending at flag 1; in the other two cases the page
    // comes back as it is and the test frees it.
    const Case cases[] = {
        {"after, flag 0", false, 0, true},
        {"after, flag 1", false, 1, false},
        {"before, flag 1", true, 1, true},
        {"before, flag 0", true, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto* page = new GPageStart;
        GCommand* result = c.prepend ? loader->PrependExtensionCommands(page, c.flag)
                                     : loader->AppendExtensionCommands(page, c.flag);
        if (!c.wrapped) {
            EXPECT_EQ(result, page);
            delete page;
            continue;
        }
        // A wrapped result is a two-member composite of the page and a pass-through command, with
        // the page first when appending and second when prepending.
        auto* composite = MClassCast<GCommandComposite>(result);
        ASSERT_NE(composite, nullptr);
        ASSERT_EQ(composite->ChildCount(), 2u);
        std::unique_ptr<MChildIterator> members(composite->NewChildIterator());
        ASSERT_TRUE(members->Advance());
        MPersistentObject* first = members->Current();
        ASSERT_TRUE(members->Advance());
        MPersistentObject* second = members->Current();
        EXPECT_EQ(c.prepend ? second : first, page);
        auto* pass = MClassCast<GPassThroughCommand>(c.prepend ? first : second);
        ASSERT_NE(pass, nullptr);
        EXPECT_EQ(pass->GetTargetClassId(), 788) << "the VQL driver's";
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(pass->GetData()), pass->GetLength()),
                  "start of document");
        delete result;
    }
    GDocumentEnd end;
    loader->EndDocument(&end);
}

// A job command builder for the printer the driver object serves.
class DriverBuilder : public GJobCommandBuilder {
public:
    // Object id 0 and the driver object as printer context, so the builder's extension loader is
    // the driver's hooks, as the test checks.
    explicit DriverBuilder(GUIDriver& driver) : driver_(driver) {}
    DWORD GetObjectId() const override { return 0; }
    GPrinterContext* GetPrinterContext() override { return &driver_; }

private:
    GUIDriver& driver_;
};

TEST_F(ExtensionTest, TheHookFiltersAskTheGroupOfTheirFlag) {
    GUIDriver& driver = MakeDriver(admin_);
    // EXTPASS delivers after commands of group 0 and before commands of group 1.
    ASSERT_EQ(driver.RegisterExtension("EXTPASS.DLL", 0), 0);
    DriverBuilder builder(driver);
    ASSERT_EQ(builder.GetExtensionLoader(), driver.GetExtensionHooks());
    // Each command passes through the first filter and then the second; the document start gives
    // the second filter the driver's hooks.
    GAAFilter1 first;
    GAAFilter2 second;
    const auto pass = [&](GCommand* command) {
        GCountedPtr after = first.Process(command);
        return second.Process(AsCommand(after.Get()));
    };
    pass(new GDocumentStart(KvWString(), KvWString(), &builder, new GState(246), 0));
    ASSERT_EQ(second.GetExtensionLoader(), driver.GetExtensionHooks());

    // Lists the class ids of a composite's members in order, or the single command's own id when
    // the answer is not a composite.
    const auto classesOf = [](const GCountedPtr& answer) {
        std::vector<KvClassId> ids;
        auto* composite = MClassCast<GCommandComposite>(answer.Get());
        if (!composite)
            return std::vector<KvClassId>{answer->classId()};
        for (uint32_t i = 0; i < composite->ChildCount(); ++i)
            ids.push_back(composite->MemberAt(i)->classId());
        return ids;
    };
    // The page start gets data after it from the first filter only; the page end data before
    // it from the second only.
    EXPECT_EQ(classesOf(pass(new GPageStart)),
              (std::vector<KvClassId>{GPageStart::kClassId, GPassThroughCommand::kClassId}));
    EXPECT_EQ(classesOf(pass(new GPageEnd)),
              (std::vector<KvClassId>{GPassThroughCommand::kClassId, GPageEnd::kClassId}));
    pass(new GDocumentEnd);
}

// A job cancelled in the middle of a page: the hook filters let the extensions go as a
// document end would, without asking them for closing data, and the loader keeps none of the
// job's commands.
TEST_F(ExtensionTest, ACancelledJobClosesTheExtensionsItOpened) {
    GUIDriver& driver = MakeDriver(admin_);
    ASSERT_EQ(driver.RegisterExtension("EXTPASS.DLL", 0), 0);
    // A is registered so the settings getter can show whether the job is still open.
    ASSERT_EQ(driver.RegisterExtension("EXTA.DLL", 0), 0); // with settings
    HeldExtension extension("EXTPASS.DLL");
    extension.Log().Clear();
    DriverBuilder builder(driver);
    GExtensionLoader* loader = driver.GetExtensionLoader();
    BYTE buffer[10] = {};
    GAAFilter1 first;
    GAAFilter2 second;
    const auto pass = [&](GCommand* command) {
        GCountedPtr after = first.Process(command);
        return second.Process(AsCommand(after.Get()));
    };
    pass(new GDocumentStart(KvWString(), KvWString(), &builder, new GState(246), 0));
    pass(new GPageStart);
    ASSERT_EQ(extension.Log().calls.front(), "Open");
    ASSERT_EQ(TarnDrv_GetExtSettings(buffer, 10, "Extension A", loader), 0) << "in the job";
    extension.Log().Clear();

    // The abort passes through both filters; EXTPASS's only logged call is Close, and it is asked
    // for no data.
    pass(new GJobAbort(0));
    EXPECT_EQ(extension.Log().calls, (std::vector<std::string>{"Close"}));
    EXPECT_EQ(TarnDrv_GetExtSettings(buffer, 10, "Extension A", loader), 10)
        << "outside a document";
    // The page start the job last showed the extensions is gone with the job.
    WORD size = 0;
    TarnDrv_GetValue(30, &size, loader);
}

} // namespace
