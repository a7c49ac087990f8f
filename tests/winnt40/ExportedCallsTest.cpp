// The exported printer-driver calls in the test program: the driver server of the test
// process serves them, with a factory that makes recording per-printer objects.
#include "winnt40/nt40qddi.h"

#include "platform/kernel/Kernel.h"
#include "winnt40/GModuleKeepAlive.h"

#include "tests/support/TempDir.h"
#include "tests/winnt40/DriverObjectTestSupport.h"

#include <functional>

namespace {

// Each test starts from a reset machine with one printer, Office, using the Tarn Colour driver on
// LPT1:. Its data file holds an empty model, and the fixture keeps an open spooler handle to it.
// The watching factory counts the objects it makes, the objects still live and the stores opened,
// and it logs each operation run.
class ExportedCallsTest : public ::testing::Test {
protected:
    void SetUp() override {
        machine::reset();
        machine::setMessageBoxEcho(false);
        factory_ = WatchingFactory::Create();
        ASSERT_NE(factory_, nullptr);
        server_ = GDriverServer::Create();
        ASSERT_NE(server_, nullptr);
        // The data file has to exist before AddPrinter names it and before the first export asks
        // for an object. Tests that want an unreadable store remove the file after SetUp has run.
        dataFile_ = dir_.file("TARNMODEL.DAT");
        ASSERT_TRUE(WriteDataFile(dataFile_, *MakeStoreRoot(MakeModelRoot({}))));
        AddPrinter(u"Office", u"Tarn Colour", dataFile_, u"LPT1:");
        office_ = OpenPrinterNamed(u"Office");
    }
    // Order matters here. The handle is closed first, then the server is deleted, and only then is
    // the factory's live count checked, because an object the server keeps parked is deleted only
    // with the server.
    void TearDown() override {
        if (office_)
            ClosePrinter(office_);
        delete server_;
        EXPECT_EQ(factory_->live, 0) << "every object made was deleted";
        delete factory_;
        machine::reset();
    }

    // The object the server holds parked, or null.
    RecordingDriver* Parked() {
        // The dynamic_cast gives null both when nothing is parked and when the parked object is
        // not a RecordingDriver.
        return dynamic_cast<RecordingDriver*>(GDriverServerTestAccess::ParkedObject(*server_));
    }

    TempDir dir_;
    std::string dataFile_;
    WatchingFactory* factory_ = nullptr;
    GDriverServer* server_ = nullptr;
    HANDLE office_ = nullptr;
    // Collects critical error reports while the fixture lives; most tests expect it to stay empty.
    CriticalErrorCapture capture_;
};

// The string is not const, so data() gives the writable char16_t pointer that the exports take.
std::u16string kOffice = u"Office";

// Each export with the printer named the way the spooler names it to that export.
struct Export {
    const char* name;
    std::function<LONG_PTR(HANDLE office)> call;
    // failure is what the export returns when no object serves it. answer is what the recording
    // object returns for the operation; each export has its own number, so a call sent to the
    // wrong operation shows.
    LONG_PTR failure;
    // The word the recording object logs, followed by the printer name.
    const char* operation;
    LONG_PTR answer;
};

std::vector<Export> Exports() {
    // These are statics because the lambdas capture nothing. Each call re-points their printer
    // field, so every test uses its own current handle or name.
    static DOCUMENTPROPERTYHEADER document{
        sizeof(DOCUMENTPROPERTYHEADER), 0, nullptr, nullptr, nullptr, nullptr, 0, 0};
    static DRIVER_UPGRADE_INFO_1W upgrade{nullptr, const_cast<LPWSTR>(u"\\drivers\\old")};
    return {
        {"DrvDeviceCapabilities",
         [](HANDLE h) {
             return LONG_PTR(DrvDeviceCapabilities(h, kOffice.data(), 1, nullptr, nullptr));
         },
         0, "DeviceCapabilities", 11},
        {"DrvDocumentProperties",
         [](HANDLE h) {
             return LONG_PTR(
                 DrvDocumentProperties(nullptr, h, kOffice.data(), nullptr, nullptr, 0));
         },
         0, "DocumentPropertiesEntry", 12},
        {"DrvAdvancedDocumentProperties",
         [](HANDLE h) {
             return LONG_PTR(
                 DrvAdvancedDocumentProperties(nullptr, h, kOffice.data(), nullptr, nullptr));
         },
         0, "AdvancedDocumentProperties", 13},
        {"PrinterProperties", [](HANDLE h) { return LONG_PTR(PrinterProperties(nullptr, h)); }, 0,
         "PrinterProperties", 14},
        {"DrvDocumentPropertySheets without a sheet",
         [](HANDLE h) {
             // The header outlives any one test's handle, so the handle is set again on each call.
             document.hPrinter = h;
             return LONG_PTR(DrvDocumentPropertySheets(nullptr, LPARAM(&document)));
         },
         0, "DocumentPropertySheets without a sheet", 15},
        {"DrvConvertDevMode",
         [](HANDLE) {
             // No dev mode is given, so the call only has to reach the object by the printer name.
             LONG needed = 0;
             return LONG_PTR(DrvConvertDevMode(kOffice.data(), nullptr, nullptr, &needed, 0));
         },
         0, "ConvertDevMode", 16},
        {"DevQueryPrintEx",
         [](HANDLE h) {
             // Level 1 info that names the printer by handle, with no dev mode.
             DEVQUERYPRINT_INFO info{sizeof(DEVQUERYPRINT_INFO), 1, h, nullptr, nullptr, 0, 0};
             return LONG_PTR(DevQueryPrintEx(&info));
         },
         0, "DevQueryPrintEx", 18},
        {"DrvUpgradePrinter",
         [](HANDLE) {
             // The upgrade names the printer by name only, with no handle, as the spooler does for
             // this export.
             upgrade.pPrinterName = kOffice.data();
             return LONG_PTR(DrvUpgradePrinter(1, reinterpret_cast<LPBYTE>(&upgrade)));
         },
         0, "UpgradePrinter", 19},
        {"DrvPrinterEvent",
         [](HANDLE) { return LONG_PTR(DrvPrinterEvent(kOffice.data(), 1, 0, 0)); }, 0,
         "PrinterEvent", 20},
    };
}

// One object serves all nine exports in turn. After each call the server's entered count is back
// to 0 and the object is parked again, so it is made once and its store is opened once.
TEST_F(ExportedCallsTest, EachExportRunsItsOperationOnceAndGivesTheObjectBack) {
    for (const Export& e : Exports()) {
        SCOPED_TRACE(e.name);
        // The log is cleared per export, so the check sees only this export's single entry.
        factory_->log.clear();
        EXPECT_EQ(e.call(office_), e.answer);
        EXPECT_EQ(factory_->log, std::vector<std::string>{std::string(e.operation) + " Office"});
        EXPECT_EQ(GDriverServerTestAccess::Entered(*server_), 0u) << "given back";
        EXPECT_NE(Parked(), nullptr);
    }
    EXPECT_EQ(factory_->created, 1) << "one printer, one object";
    EXPECT_EQ(factory_->storesOpened, 1);
    EXPECT_TRUE(capture_.reports().empty());
}

TEST_F(ExportedCallsTest, WithoutAnObjectEachExportAnswersItsFailureValue) {
    // A printer whose store cannot be read gives no object.
    std::filesystem::remove(dataFile_);
    for (const Export& e : Exports()) {
        SCOPED_TRACE(e.name);
        EXPECT_EQ(e.call(office_), e.failure);
    }
    // And without a driver server, nothing is asked at all.
    delete server_;
    server_ = nullptr;
    for (const Export& e : Exports()) {
        SCOPED_TRACE(e.name);
        EXPECT_EQ(e.call(office_), e.failure);
    }
    // Across both passes no operation ran, since neither the unreadable store nor the missing
    // server led to a served call.
    EXPECT_TRUE(factory_->log.empty());
    EXPECT_EQ(factory_->live, 0) << "the objects made for an unreadable store went";
    EXPECT_TRUE(capture_.reports().empty());
}

TEST_F(ExportedCallsTest, ArgumentsThatCannotBeServedFailBeforeAnObjectIsMade) {
    // The property-sheet exports answer -1 for a malformed call. DevQueryPrintEx and
    // DrvUpgradePrinter answer 0 instead.
    EXPECT_EQ(DrvDocumentPropertySheets(nullptr, 0), -1) << "no header";
    EXPECT_EQ(DrvDevicePropertySheets(nullptr, 0), -1) << "no sheet";
    PROPSHEETUI_INFO info{sizeof(PROPSHEETUI_INFO),
                          PROPSHEETUI_INFO_VERSION,
                          0,
                          PROPSHEETUI_REASON_INIT,
                          nullptr,
                          nullptr,
                          0,
                          0,
                          0};
    EXPECT_EQ(DrvDevicePropertySheets(&info, 0), -1) << "a sheet without a header";
    EXPECT_EQ(DrvDocumentPropertySheets(&info, 0), -1) << "a sheet without a header";
    EXPECT_EQ(DevQueryPrintEx(nullptr), 0);

    struct Upgrade {
        DWORD level;
        const char16_t* printer;
        const char16_t* oldDirectory;
    };
    // Each case breaks one requirement: level 2, no printer name, no old directory, and level 0.
    // Every one must give 0 and ERROR_INVALID_PARAMETER.
    const Upgrade upgrades[] = {{2, u"Office", u"\\old"},
                                {1, nullptr, u"\\old"},
                                {1, u"Office", nullptr},
                                {0, u"Office", u"\\old"}};
    for (const Upgrade& u : upgrades) {
        SCOPED_TRACE(u.level);
        DRIVER_UPGRADE_INFO_1W upgrade{const_cast<LPWSTR>(u.printer),
                                       const_cast<LPWSTR>(u.oldDirectory)};
        // The last error is cleared first, so the check proves the export itself set it.
        SetLastError(0);
        EXPECT_EQ(DrvUpgradePrinter(u.level, reinterpret_cast<LPBYTE>(&upgrade)), 0);
        EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
    }
    SetLastError(0);
    EXPECT_EQ(DrvUpgradePrinter(1, nullptr), 0);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
    // None of the refused calls got as far as the factory.
    EXPECT_EQ(factory_->created, 0);
}

TEST_F(ExportedCallsTest, TheKeyComesFromTheSpoolerWhateverTheCallerNamed) {
    // A handle and no name: the names are the spooler's.
    ASSERT_EQ(PrinterProperties(nullptr, office_), 14);
    // The object stays parked after the call, so the test can read the key it was given.
    RecordingDriver* object = Parked();
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->GetPrinterHandle(), office_);
    EXPECT_TRUE(object->GetPrinterName() == u"Office");
    EXPECT_TRUE(object->GetDriverName() == u"Tarn Colour");
    EXPECT_TRUE(object->GetPortName() == u"LPT1:");

    // A name and no handle: the printer is opened for the question and closed again; the
    // object gets no handle.
    ASSERT_EQ(DrvPrinterEvent(kOffice.data(), 1, 0, 0), 20);
    EXPECT_EQ(object->GetPrinterHandle(), nullptr);
    EXPECT_TRUE(object->GetPortName() == u"LPT1:");

    // A printer the spooler does not know keeps its name and gets no driver: no parked object
    // of the driver serves it, and it has no store.
    std::u16string unknown = u"Nowhere";
    // Here the needed-size pointer is null. The factory's second object is made for the unknown
    // printer and is not parked, so the Office object stays parked.
    EXPECT_EQ(DrvConvertDevMode(unknown.data(), nullptr, nullptr, nullptr, 0), 0);
    EXPECT_EQ(factory_->created, 2);
    EXPECT_EQ(Parked(), object) << "the parked object stays";
}

TEST_F(ExportedCallsTest, APropertySheetHoldsItsObjectFromInitToDestroy) {
    for (bool device : {false, true}) {
        SCOPED_TRACE(device ? "device sheet" : "document sheet");
        factory_->log.clear();
        DOCUMENTPROPERTYHEADER document{
            sizeof(DOCUMENTPROPERTYHEADER), 0, office_, nullptr, nullptr, nullptr, 0, 0};
        DEVICEPROPERTYHEADER printer{sizeof(DEVICEPROPERTYHEADER), 0, office_, nullptr};
        PROPSHEETUI_INFO info{sizeof(PROPSHEETUI_INFO),
                              PROPSHEETUI_INFO_VERSION,
                              0,
                              PROPSHEETUI_REASON_INIT,
                              nullptr,
                              nullptr,
                              device ? LPARAM(&printer) : LPARAM(&document),
                              0,
                              0};
        // The same info block carries over between reasons, UserData included. The helper only
        // changes Reason and sends it to the matching export.
        auto call = [&](WORD reason) {
            info.Reason = reason;
            return device ? DrvDevicePropertySheets(&info, 0) : DrvDocumentPropertySheets(&info, 0);
        };
        const LONG answer = device ? 17 : 15;
        EXPECT_EQ(call(PROPSHEETUI_REASON_INIT), answer);
        // INIT leaves the object in UserData for the life of the sheet. The server knows that
        // object by a cookie, and the object records the same cookie.
        auto* held = reinterpret_cast<RecordingDriver*>(info.UserData);
        ASSERT_NE(held, nullptr);
        DWORD cookie = 0;
        ASSERT_TRUE(server_->CookieOf(cookie, held));
        EXPECT_EQ(held->GetSheetCookie(), cookie);
        EXPECT_EQ(server_->FindByCookie(cookie), held);

        // A call on the same printer meanwhile gets an object of its own.
        EXPECT_EQ(DrvDeviceCapabilities(office_, kOffice.data(), 1, nullptr, nullptr), 11);
        EXPECT_EQ(call(PROPSHEETUI_REASON_GET_INFO_HEADER), answer);
        EXPECT_EQ(reinterpret_cast<RecordingDriver*>(info.UserData), held);
        // The one entry still counted is the sheet's hold.
        EXPECT_EQ(GDriverServerTestAccess::Entered(*server_), 1u);

        // DESTROY clears UserData and gives the object back, after which it is the parked one.
        EXPECT_EQ(call(PROPSHEETUI_REASON_DESTROY), answer);
        EXPECT_EQ(info.UserData, 0u);
        EXPECT_EQ(GDriverServerTestAccess::Entered(*server_), 0u) << "given back once";
        EXPECT_EQ(Parked(), held);
        const std::string operation = device ? "DevicePropertySheets" : "DocumentPropertySheets";
        // The log shows INIT, the capabilities call, GET_INFO_HEADER and DESTROY, each logged as
        // one run of its operation.
        EXPECT_EQ(factory_->log,
                  (std::vector<std::string>{operation + " Office", "DeviceCapabilities Office",
                                            operation + " Office", operation + " Office"}));
        // A later reason without the object does nothing.
        EXPECT_EQ(call(PROPSHEETUI_REASON_GET_INFO_HEADER), 0);
    }
    // The device-sheet round follows the same path, answering 17 instead of 15.
    EXPECT_TRUE(capture_.reports().empty()) << "no cookie given back twice";
}

TEST_F(ExportedCallsTest, ASheetWhoseInitFindsNoObjectHoldsNone) {
    std::filesystem::remove(dataFile_);
    DEVICEPROPERTYHEADER printer{sizeof(DEVICEPROPERTYHEADER), 0, office_, nullptr};
    PROPSHEETUI_INFO info{sizeof(PROPSHEETUI_INFO),
                          PROPSHEETUI_INFO_VERSION,
                          0,
                          PROPSHEETUI_REASON_INIT,
                          nullptr,
                          nullptr,
                          LPARAM(&printer),
                          0,
                          0};
    // INIT finds no object, so it answers 0 and leaves UserData at 0. DESTROY then has nothing to
    // give back, and no cookie error is reported.
    EXPECT_EQ(DrvDevicePropertySheets(&info, 0), 0);
    EXPECT_EQ(info.UserData, 0u);
    info.Reason = PROPSHEETUI_REASON_DESTROY;
    EXPECT_EQ(DrvDevicePropertySheets(&info, 0), 0);
    EXPECT_TRUE(capture_.reports().empty()) << "nothing to give back";
}

// The mended fault: the parked object serves the next printer of the same driver, and must
// not answer from what it learnt of the printer before.
TEST_F(ExportedCallsTest, AlternatingPrintersOfOneDriverAnswerFromTheirOwnData) {
    // Both printers' model has paper-handling devices holding 1 = 5; Office's data replaces
    // them by devices holding 1 = 777 and stores the device setting 253 = 1, Lab's stores
    // 253 = 2 and no devices.
    ASSERT_TRUE(
        WriteDataFile(dataFile_, *MakeStoreRoot(MakeModelRoot({Group(90, {Value(1, 5)})}))));
    // Lab shares the driver and data file with Office, so the parked object can be re-pointed
    // between the two printers.
    AddPrinter(u"Lab", u"Tarn Colour", dataFile_, u"LPT2:");
    TestPrinterObject officeData(u"Office"), labData(u"Lab");
    std::unique_ptr<MPersistentObject> officeState(Group(365, {Value(253, 1)}));
    std::unique_ptr<MPersistentObject> labState(Group(365, {Value(253, 2)}));
    std::unique_ptr<MPersistentObject> officeDevices(Group(90, {Value(1, 777)}));
    // Each printer's data is stored under its own name, and StoreObject answers 1 when the store
    // takes it.
    ASSERT_EQ(factory_->StoreObject(officeData, u"365", *officeState), 1);
    ASSERT_EQ(factory_->StoreObject(labData, u"365", *labState), 1);
    ASSERT_EQ(factory_->StoreObject(officeData, u"RNXBinPool", *officeDevices), 1);

    HANDLE lab = OpenPrinterNamed(u"Lab");
    std::u16string labName = u"Lab";
    // The calls alternate, so each one follows a call for the other printer. The expected numbers
    // differ only through each printer's stored data, so any answer carried over from the previous
    // printer shows.
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        EXPECT_EQ(DrvDeviceCapabilities(office_, kOffice.data(), 0xFFFF, nullptr, nullptr), 1777u);
        EXPECT_EQ(DrvDeviceCapabilities(lab, labName.data(), 0xFFFF, nullptr, nullptr), 2005u);
    }
    // Through names only, without handles, the same.
    EXPECT_EQ(DrvDeviceCapabilities(nullptr, kOffice.data(), 0xFFFF, nullptr, nullptr), 1777u);
    EXPECT_EQ(DrvDeviceCapabilities(nullptr, labName.data(), 0xFFFF, nullptr, nullptr), 2005u);
    // Re-pointing reused both the one object and its one store across all eight calls.
    EXPECT_EQ(factory_->created, 1) << "one object served both printers";
    EXPECT_EQ(factory_->storesOpened, 1);
    ClosePrinter(lab);
}

// Exported calls keep the module loaded: the library entry's keep-alive thread, holding the
// stand-in of the module, lives on while calls come less than a round apart.
TEST(ExportedCalls, EveryCallMarksTheModuleUsed) {
    // The module is loaded by name, its keep-alive thread is started, and then the test's own
    // reference is released. From then on only the keep-alive holds the module.
    machine::reset();
    HMODULE module = LoadLibraryA("STANDIN.DLL");
    ASSERT_NE(module, nullptr);
    GModuleKeepAlive& keepAlive = ModuleKeepAlive();
    // Start answers 1, and the thread's id is recorded so the test can tell whether the thread was
    // replaced.
    ASSERT_EQ(keepAlive.Start(module), 1);
    const DWORD thread = keepAlive.ThreadId();
    FreeLibrary(module);
    std::u16string nowhere = u"Nowhere";
    // Three rounds of calls, each a fifth of a round apart.
    for (DWORD spent = 0; spent < 3 * GModuleKeepAlive::kDefaultTimeout; spent += 100) {
        // The unknown printer gets no object, so the call answers 0. It still marks the module
        // used, every 100 ms, for three times kDefaultTimeout.
        EXPECT_EQ(DrvDeviceCapabilities(nullptr, nowhere.data(), 1, nullptr, nullptr), 0u);
        Sleep(100);
    }
    // The thread never lapsed while calls kept coming.
    EXPECT_EQ(keepAlive.ThreadId(), thread) << "still the same thread";
    // After the calls stop, the test waits up to 5000 ms, polling every 10 ms, for the thread to
    // end.
    for (DWORD waited = 0; keepAlive.ThreadId() != 0 && waited < 5000; waited += 10)
        Sleep(10);
    EXPECT_EQ(keepAlive.ThreadId(), 0u) << "a quiet round lets it go";
    machine::reset();
}

} // namespace
