// The printer events, the upgrade, the job check and the mini-installer on the reference
// printer: what each event answers and what the setup leaves in the printer's data, the
// print server's directory of a connection, the mass-storage states an upgrade carries
// forward, the reasons a record is refused with, and the gate in front of the mini-installer.
#include "tests/reference/UIDriverFixture.h"

#include "fonts/storage/FontLocations.h"
#include "model/GAttributeComposite.h"
#include "platform/kernel/Crt.h"
#include "winnt40/nt40qddi.h"
#include "winnt40/services/GMiniInstallerClient.h"
#include "winnt40/services/GPrinterDataAccessor.h"

#include <string>
#include <vector>

namespace {

using namespace uidrivertest;

// What a sibling library logged, one call a line.
std::vector<std::string> SiblingLog(const char16_t* library) {
    // The sibling library writes its calls into a "Log" value under this per-library key in
    // HKEY_CURRENT_USER; if the key is missing, the result is an empty list.
    std::u16string key = std::u16string(u"Software\\TarnFixture\\") + library;
    HKEY opened = nullptr;
    std::vector<std::string> lines;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, KEY_READ, &opened) != ERROR_SUCCESS)
        return lines;
    // The buffer holds 8192 UTF-16 characters and `size` is given in bytes. A longer value makes
    // the query fail, so no lines are returned.
    std::vector<char16_t> text(8192, 0);
    DWORD type = 0, size = DWORD(text.size() * sizeof(char16_t));
    if (RegQueryValueExW(opened, u"Log", nullptr, &type, reinterpret_cast<BYTE*>(text.data()),
                         &size) == ERROR_SUCCESS) {
        std::string line;
        // `size / 2` turns bytes into characters, and the loop also stops at the first NUL. Each
        // character is narrowed with char(), so only ASCII text comes through unchanged. Only text
        // ended by '\n' becomes a line; a final piece without one is dropped.
        for (size_t i = 0; i < size / 2 && text[i]; ++i) {
            if (text[i] == u'\n') {
                lines.push_back(line);
                line.clear();
            } else {
                line += char(text[i]);
            }
        }
    }
    // Reached whether or not the query succeeded, so the opened key is closed in both cases.
    RegCloseKey(opened);
    return lines;
}

// Writes a REG_DWORD; the tests use it to steer the sibling library's answers and to set the
// mini-installer's gate value.
void SetDword(HKEY root, const std::u16string& key, const char16_t* name, DWORD value) {
    SetRegistryValue(root, key.c_str(), name, REG_DWORD, &value, sizeof value);
}

class PrinterEventsTest : public ReferenceDriverTest {
protected:
    void SetUp() override {
        ReferenceDriverTest::SetUp();
        crt_setlocale(CRT_LC_CTYPE, ".ACP");
    }
    // The printer's driver data key exists once the printer holds a value.
    void TouchDriverData() {
        // An ASSERT inside a void helper returns only from this helper, so a failure here still
        // lets the calling test go on.
        DWORD one = 1;
        std::u16string name = u"Touched";
        ASSERT_EQ(SetPrinterDataW(admin_, name.data(), REG_DWORD, reinterpret_cast<BYTE*>(&one),
                                  sizeof one),
                  DWORD(ERROR_SUCCESS));
    }
    // Passed through .data() because the driver entry points take non-const wide strings.
    std::u16string office_ = u"Office";
};

TEST_F(PrinterEventsTest, EachEventAnswersAsTheSpoolerExpects) {
    GUIDriver& driver = MakeDriver(nullptr);
    struct Case {
        int event;
        BOOL answer;
    };
    // Exactly the five listed events answer 1. The values 0, 7 and -1 stand for unknown events and
    // answer 0. PRINTER_EVENT_INITIALIZE is left out because the next test covers it.
    const Case cases[] = {{PRINTER_EVENT_ADD_CONNECTION, 1},
                          {PRINTER_EVENT_DELETE_CONNECTION, 1},
                          {PRINTER_EVENT_DELETE, 1},
                          {PRINTER_EVENT_CACHE_REFRESH, 1},
                          {PRINTER_EVENT_CACHE_DELETE, 1},
                          {0, 0},
                          {7, 0},
                          {-1, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(driver.PrinterEvent(office_.data(), c.event, 0, 0), c.answer) << c.event;
}

TEST_F(PrinterEventsTest, InitializeSetsThePrinterUpAndWaitsForTheSpooler) {
    // Writing a value creates the driver data key first, so the check below shows that none of
    // 365, 366 and 368 exists before initialization.
    TouchDriverData();
    for (const char16_t* name : {u"365", u"366", u"368"})
        ASSERT_FALSE(HasPrinterData(admin_, name));
    GUIDriver& driver = MakeDriver(nullptr);
    // Under the manual clock, the difference between the two readings is the time the event
    // waited: at least 3000 clock units.
    machine::useManualClock();
    const uint64_t before = machine::clockNow();
    EXPECT_EQ(driver.PrinterEvent(office_.data(), PRINTER_EVENT_INITIALIZE, 0, 0), 1);
    EXPECT_GE(machine::clockNow() - before, 3000u);
    // Switched back before the later steps, so they run on the real clock again.
    machine::useRealClock();
    EXPECT_EQ(driver.GetPrinterHandle(), nullptr) << "the handle it opened is closed again";

    // The setting objects are stored, the watermark list with its four default entries.
    for (const char16_t* name : {u"365", u"366", u"368"})
        EXPECT_TRUE(HasPrinterData(admin_, name)) << std::string(name, name + 3);
    // A second driver on the admin handle reads back what the event stored; object 366's entry 378
    // holds the four default children.
    GUIDriver& reader = MakeDriver(admin_);
    std::unique_ptr<MPersistentObject> watermarks(reader.LoadSettingObject(366));
    ASSERT_NE(watermarks, nullptr);
    EXPECT_EQ(ChildrenOf(watermarks->FindByKey(378)).size(), 4u);

    // The mini-installer worked on the printer while it was set up.
    EXPECT_EQ(SiblingLog(u"QUOMINST"),
              (std::vector<std::string>{"Initialize 1 (null) 1", "Kill 1 (null) 1"}));

    // A printer the spooler does not know cannot be set up.
    std::u16string missing = u"Nowhere";
    // A driver built for a printer name the spooler lacks; initialization then answers 0 instead
    // of 1.
    auto other = std::make_unique<GUIDriver>(nullptr, KvWString(u"Nowhere"),
                                             KvWString(Widened(kVqlDriver.driverName).c_str()),
                                             KvWString(u"LPT1:"));
    EXPECT_EQ(other->PrinterEvent(missing.data(), PRINTER_EVENT_INITIALIZE, 0, 0), 0);
}

TEST_F(PrinterEventsTest, AConnectionCopiesFromItsServersDriverDirectory) {
    struct Case {
        const char16_t* printer;
        const char16_t* directory;
    };
    // For a name with two leading backslashes, the server part ends at the next backslash and
    // "print$\w32x86\2\" is appended. A bare "\\srv" still gets a directory, and a space in the
    // printer part changes nothing. A local name or a single leading backslash gives an empty
    // string.
    const Case cases[] = {{u"\\\\srv\\prn", u"\\\\srv\\print$\\w32x86\\2\\"},
                          {u"\\\\print-host\\Colour Laser", u"\\\\print-host\\print$\\w32x86\\2\\"},
                          {u"\\\\srv", u"\\\\srv\\print$\\w32x86\\2\\"},
                          {u"Office", u""},
                          {u"\\single", u""}};
    for (const Case& c : cases)
        EXPECT_EQ(GUIDriver::ServerDriverDirectory(KvWString(c.printer)),
                  std::u16string(c.directory));
}

TEST_F(PrinterEventsTest, AnUpgradeKeepsTheDevicesTheUserSwitchedOff) {
    GUIDriver& driver = MakeDriver(admin_);
    // Stores the setting objects first, so the mass-storage states below have an object to be
    // written into.
    ASSERT_EQ(driver.LoadSettings(nullptr), 1); // stores the setting objects
    // Before the upgrade: 6 NoFile, 7 Off, 8 InUse, 2 Off, and 9 left unset. After it, among 6 to
    // 9 only 7 stays Off and the rest read InUse, while location 2 keeps its Off.
    ASSERT_TRUE(SetMassStorageDeviceState(driver, 6, kMassStorageNoFile));
    ASSERT_TRUE(SetMassStorageDeviceState(driver, 7, kMassStorageOff));
    ASSERT_TRUE(SetMassStorageDeviceState(driver, 8, kMassStorageInUse));
    ASSERT_TRUE(SetMassStorageDeviceState(driver, 2, kMassStorageOff));

    GUIDriver& upgraded = MakeDriver(nullptr);
    std::u16string old = u"C:\\old";
    // Level 1 upgrade info: the printer name and the old driver directory.
    DRIVER_UPGRADE_INFO_1W info{office_.data(), old.data()};
    EXPECT_EQ(upgraded.UpgradePrinter(1, reinterpret_cast<LPBYTE>(&info)), 1);
    // Read through the first driver, which shows the upgrade changed the stored printer data
    // rather than only its own object.
    EXPECT_EQ(GetMassStorageDeviceState(driver, 6), DWORD(kMassStorageInUse));
    EXPECT_EQ(GetMassStorageDeviceState(driver, 7), DWORD(kMassStorageOff));
    EXPECT_EQ(GetMassStorageDeviceState(driver, 8), DWORD(kMassStorageInUse));
    EXPECT_EQ(GetMassStorageDeviceState(driver, 9), DWORD(kMassStorageInUse));
    EXPECT_EQ(GetMassStorageDeviceState(driver, 2), DWORD(kMassStorageOff))
        << "only the DIMM locations are touched";
}

TEST_F(PrinterEventsTest, AnUpgradeOfAFreshPrinterStoresItsDefaults) {
    GUIDriver& driver = MakeDriver(nullptr);
    std::u16string old = u"C:\\old";
    DRIVER_UPGRADE_INFO_1W info{office_.data(), old.data()};
    EXPECT_EQ(driver.UpgradePrinter(1, reinterpret_cast<LPBYTE>(&info)), 1);
    for (const char16_t* name : {u"365", u"366", u"368"})
        EXPECT_TRUE(HasPrinterData(admin_, name));

    // The last error is cleared before each failing call, so ERROR_INVALID_PARAMETER must come
    // from the call itself. Level 2, a null info pointer and an unknown printer each answer 0.
    SetLastError(0);
    EXPECT_EQ(driver.UpgradePrinter(2, reinterpret_cast<LPBYTE>(&info)), 0);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
    SetLastError(0);
    EXPECT_EQ(driver.UpgradePrinter(1, nullptr), 0);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
    auto other = std::make_unique<GUIDriver>(nullptr, KvWString(u"Nowhere"),
                                             KvWString(Widened(kVqlDriver.driverName).c_str()),
                                             KvWString(u"LPT1:"));
    SetLastError(0);
    EXPECT_EQ(other->UpgradePrinter(1, reinterpret_cast<LPBYTE>(&info)), 0);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
}

class JobCheckTest : public PrinterEventsTest {
protected:
    void SetUp() override {
        PrinterEventsTest::SetUp();
        // MakeDriver hands out a reference to a driver the fixture keeps, so keeping its address
        // here is enough. The printer's record is written before `refused_` is copied, so only the
        // copy carries the bad source.
        driver_ = &MakeDriver(admin_);
        ASSERT_EQ(driver_->LoadSettings(nullptr), 1);
        ASSERT_EQ(driver_->GetRecordObject()->WriteRecord(AsRecord(record_)), 1);
        // A paper source the printer does not have.
        refused_ = record_;
        AsRecord(refused_)->dmDefaultSource = 99;
        // DM_DEFAULTSOURCE marks the field as set; otherwise source 99 would not be looked at.
        AsRecord(refused_)->dmFields |= DM_DEFAULTSOURCE;
    }
    // Builds a level 1 query. `characters` counts WCHARs, not bytes, and the value-initialised
    // struct starts with cchNeeded at 0.
    DEVQUERYPRINT_INFO Info(DEVMODEW* record, WCHAR* buffer, DWORD characters) {
        DEVQUERYPRINT_INFO info{};
        info.cbSize = sizeof(DEVQUERYPRINT_INFO);
        info.Level = 1;
        info.hPrinter = admin_;
        info.pDevMode = record;
        info.pszErrorStr = buffer;
        info.cchErrorStr = characters;
        return info;
    }
    GUIDriver* driver_ = nullptr;
    std::vector<BYTE> record_ = RecordBuffer();
    std::vector<BYTE> refused_;
};

TEST_F(JobCheckTest, ARecordThePrinterCannotPrintIsRefusedWithItsReason) {
    const std::u16string text = u"Mismatch: User selected a tray that has not been installed.";
    // The room needed is the text's length and its terminator.
    WCHAR buffer[128];
    // The '#' filler shows exactly which characters the call wrote.
    std::fill(std::begin(buffer), std::end(buffer), u'#');
    // With 10 characters, the 9 of "Mismatch:" fit plus a terminator. The message has 59
    // characters, so cchNeeded is 59 + 1 = 60.
    DEVQUERYPRINT_INFO info = Info(AsRecord(refused_), buffer, 10);
    EXPECT_EQ(driver_->DevQueryPrintEx(&info), 0);
    EXPECT_EQ(std::u16string(buffer), u"Mismatch:");
    EXPECT_EQ(info.cchNeeded, text.size() + 1);
    EXPECT_EQ(info.cchNeeded, 60u);

    // 128 characters hold the whole message, so the full reason is written.
    info = Info(AsRecord(refused_), buffer, 128);
    EXPECT_EQ(driver_->DevQueryPrintEx(&info), 0);
    EXPECT_EQ(std::u16string(buffer), text);

    // Without room, nothing is written: only the room needed is told.
    std::fill(std::begin(buffer), std::end(buffer), u'#');
    // With a capacity of 0, the first character keeps its '#', yet the needed 60 is still
    // reported. A null buffer with a nonzero count behaves the same way.
    info = Info(AsRecord(refused_), buffer, 0);
    EXPECT_EQ(driver_->DevQueryPrintEx(&info), 0);
    EXPECT_EQ(buffer[0], u'#');
    EXPECT_EQ(info.cchNeeded, 60u);
    info = Info(AsRecord(refused_), nullptr, 10);
    EXPECT_EQ(driver_->DevQueryPrintEx(&info), 0);
    EXPECT_EQ(info.cchNeeded, 60u);
}

// Without its hard disk (the base configuration) the printer does not collate: a collated
// record is the mismatch reason 12006 names, as the capability answers 0. Once the
// configuration page switched collation by the printer on (stored as the device sheet's OK
// stores it), the same record prints on the printer's next object.
TEST_F(JobCheckTest, ACollatedRecordPrintsOnlyWhereThePrinterCollates) {
    // This changes `record_` itself after it was stored as the printer's record, so only the query
    // sees the collation.
    DEVMODEW* collated = AsRecord(record_);
    collated->dmFields |= DM_COLLATE;
    collated->dmCollate = 1;
    WCHAR buffer[128] = {};
    DEVQUERYPRINT_INFO info = Info(collated, buffer, 128);
    EXPECT_EQ(driver_->DevQueryPrintEx(&info), 0);
    EXPECT_EQ(std::u16string(buffer),
              u"Mismatch: User selected collation when Printer Based Collation not enabled.");
    // Capability 22 answering 0 agrees with the refusal above.
    EXPECT_EQ(driver_->DeviceCapabilities(admin_, nullptr, 22, nullptr, nullptr), 0u);

    std::unique_ptr<MPersistentObject> options(driver_->LoadSettingObject(365));
    ASSERT_NE(options, nullptr);
    // Entry 310 of object 365 is set to 1 and stored as printer data. `driver_` keeps the settings
    // it already loaded, so a new driver object is made to read the change.
    ASSERT_TRUE(SetValueOf(options.get(), 310, 1));
    ASSERT_EQ(driver_->StoreSettingAsPrinterData(*options), 1);
    GUIDriver& next = MakeDriver(admin_);
    info = Info(collated, buffer, 128);
    EXPECT_EQ(next.DevQueryPrintEx(&info), 1);
    EXPECT_EQ(next.DeviceCapabilities(admin_, nullptr, 22, nullptr, nullptr), 1u);
}

TEST_F(JobCheckTest, APrintableRecordAndMalformedQuestions) {
    WCHAR buffer[64] = {};
    DEVQUERYPRINT_INFO info = Info(AsRecord(record_), buffer, 64);
    EXPECT_EQ(driver_->DevQueryPrintEx(&info), 1);
    // A null record is checked against the printer's own settings and answers 1.
    info = Info(nullptr, buffer, 64);
    EXPECT_EQ(driver_->DevQueryPrintEx(&info), 1) << "no record: the printer's settings";

    DEVQUERYPRINT_INFO wrongSize = Info(AsRecord(refused_), buffer, 64);
    // A size of 24 that does not match the struct, level 2, and a null printer each answer 0.
    // cchNeeded stays at the 0 that Info set.
    wrongSize.cbSize = 24;
    DEVQUERYPRINT_INFO wrongLevel = Info(AsRecord(refused_), buffer, 64);
    wrongLevel.Level = 2;
    DEVQUERYPRINT_INFO noPrinter = Info(AsRecord(refused_), buffer, 64);
    noPrinter.hPrinter = nullptr;
    for (DEVQUERYPRINT_INFO* malformed : {&wrongSize, &wrongLevel, &noPrinter}) {
        EXPECT_EQ(driver_->DevQueryPrintEx(malformed), 0);
        EXPECT_EQ(malformed->cchNeeded, 0u) << "no message";
    }
    EXPECT_EQ(driver_->DevQueryPrintEx(nullptr), 0);
}

TEST_F(PrinterEventsTest, TheMiniInstallerRunsOnlyBehindItsGate) {
    TouchDriverData();
    {
        // Opened through a handle, the client logs "1 (null)"; when it goes out of scope it logs
        // its Kill.
        GMiniInstallerClient client(office_.c_str(), admin_);
        EXPECT_EQ(client.IsLoaded(), 1u);
    }
    {
        GMiniInstallerClient byName(office_.c_str(), nullptr);
        EXPECT_EQ(byName.IsLoaded(), 1u);
        // The first Kill answers 3 and the second -1. The log shows no third Kill from the
        // destructor, so a stopped client is not stopped again.
        EXPECT_EQ(byName.Kill(), 3);
        EXPECT_EQ(byName.Kill(), -1) << "stopped once";
    }
    EXPECT_EQ(SiblingLog(u"QUOMINST"),
              (std::vector<std::string>{"Initialize 1 (null) 1", "Kill 1 (null) 1",
                                        "Initialize 0 Office 1", "Kill 0 Office 1"}));

    // A start that answers 2 leaves the library unloaded, and nothing stops it.
    SetDword(HKEY_CURRENT_USER, u"Software\\TarnFixture\\QUOMINST", u"Initialize", 2);
    {
        GMiniInstallerClient refused(office_.c_str(), admin_);
        EXPECT_EQ(refused.IsLoaded(), 0u);
    }
    EXPECT_EQ(SiblingLog(u"QUOMINST").size(), 5u);

    // A pending update request keeps the library out; so does a printer without driver data.
    SetDword(HKEY_CURRENT_USER, u"Software\\TarnFixture\\QUOMINST", u"Initialize", 0);
    const std::u16string key =
        u"System\\CurrentControlSet\\Control\\Print\\Printers\\Office\\PrinterDriverData";
    // The gate value 0, 1 or 999 keeps the library out and 1000 lets it in. The final count of 7
    // (five plus the Initialize and Kill of `open`) shows the gated clients and the unknown
    // printer never called into the library.
    for (DWORD request : {0u, 1u, 999u}) {
        SetDword(HKEY_LOCAL_MACHINE, key, u"TarnrdbUpdateRequest", request);
        GMiniInstallerClient gated(office_.c_str(), admin_);
        EXPECT_EQ(gated.IsLoaded(), 0u) << request;
    }
    SetDword(HKEY_LOCAL_MACHINE, key, u"TarnrdbUpdateRequest", 1000);
    {
        GMiniInstallerClient open(office_.c_str(), admin_);
        EXPECT_EQ(open.IsLoaded(), 1u);
    }
    {
        // "Nowhere" has no printer driver data, so it stays unloaded.
        GMiniInstallerClient unknown(u"Nowhere", nullptr);
        EXPECT_EQ(unknown.IsLoaded(), 0u);
    }
    EXPECT_EQ(SiblingLog(u"QUOMINST").size(), 7u);
}

} // namespace
