/*
 * Gives driver-object tests their data and doubles. It builds model and store trees, writes them
 * to data files and registers printers that name those files with the spooler. RecordingDriver
 * logs each entry point it receives together with its printer name and answers with a fixed
 * number. WatchingFactory counts the driver objects it creates and the stores it opens. A test
 * usually builds a tree with MakeModelRoot, wraps it with MakeStoreRoot, writes it with
 * WriteDataFile and passes the path to AddPrinter; the factory then hands out RecordingDrivers
 * that share the test's log and live counter.
 */
#include "tests/winnt40/DriverObjectTestSupport.h"

#include "kv/KvFactory.h"
#include "model/ModelKeys.h"
#include "persist/MFieldIO.h"
#include "winnt40/services/GDriverInterface.h"

// Registering the class lets the persistence layer recreate a TestPrinterElement by class when a
// saved tree is read back.
KV_REGISTER_CLASS(TestPrinterElement);

// --- The printer element --------------------------------------------------------------------

void TestPrinterElement::Save(MFieldWriter out) const {
    // Save and Restore must agree on the order: the base first, then version 1, then the
    // configuration.
    out.WriteBase<MPersistentComposite>(*this).Version(1).PutObject(&configuration_);
}

void TestPrinterElement::Restore(MFieldReader in) {
    // The configuration is read only when Version(1) accepts the stream; otherwise it stays as
    // constructed.
    if (in.ReadBase<MPersistentComposite>(*this).Version(1))
        in.GetInto(configuration_);
}

// --- Models and data files ------------------------------------------------------------------

std::unique_ptr<MPersistentComposite>
MakeModelRoot(std::initializer_list<MPersistentObject*> configuration) {
    // The model root holds one printer element, whose configuration holds the given children in
    // the order given.
    auto* printer = new TestPrinterElement;
    for (MPersistentObject* child : configuration)
        printer->Configuration().AddChild(child);
    auto model = std::make_unique<MPersistentComposite>(keys::kModelRoot);
    model->AddChild(printer);
    return model;
}

std::unique_ptr<MPersistentComposite> MakeStoreRoot(std::unique_ptr<MPersistentComposite> model,
                                                    bool withMappings) {
    // The store root, keyed 0, holds the model first, then the paper-id and OS tray maps with one
    // mapping each, and the resource mapping list only when withMappings is set.
    auto root = std::make_unique<MPersistentComposite>(0);
    root->AddChild(model.release());
    auto* paperIds = new GResourceMappingList(keys::kPaperIdMap);
    // EXPECT rather than ASSERT, since a function that returns a value cannot use ASSERT; a failed
    // mapping is reported and building goes on.
    EXPECT_TRUE(paperIds->AddMapping(new GResourceMapping(1, 9, 109)));
    root->AddChild(paperIds);
    auto* trays = new GResourceMappingList(keys::kOsTrayMap);
    EXPECT_TRUE(trays->AddMapping(new GResourceMapping(2, 7, 107)));
    root->AddChild(trays);
    if (withMappings) {
        auto* mappings = new GResourceMappingList(keys::kResourceMappings);
        EXPECT_TRUE(mappings->AddMapping(new GResourceMapping(3, 5, 105)));
        root->AddChild(mappings);
    }
    return root;
}

// Returns false when no stream can be opened or when the flushed stream is no longer good.
bool WriteDataFile(const std::string& path, const MPersistentObject& root) {
    GOutputStreamHolder holder(KvWString(path.c_str()), 1);
    KvVirtualOutputStream* stream = holder.Stream();
    if (!stream)
        return false;
    KvSaveObjectToStream(*stream, &root);
    stream->flush();
    return stream->good();
}

void AddPrinter(const char16_t* printer, const char16_t* driver, const std::string& dataFile,
                const char16_t* port) {
    std::u16string name = driver, environment = u"Windows NT x86",
                   driverPath = u"\\drivers\\TARNDRV.DLL",
                   data = platform::WinPath::fromPosix(dataFile), config = u"\\drivers\\TARNUI.DLL";
    DRIVER_INFO_2W info{3,           name.data(),  environment.data(), driverPath.data(),
                        data.data(), config.data()};
    AddPrinterDriverW(nullptr, 2, reinterpret_cast<LPBYTE>(&info));
    std::u16string printerName = printer, portName = port;
    PRINTER_INFO_2W added{};
    added.pPrinterName = printerName.data();
    added.pPortName = portName.data();
    added.pDriverName = name.data();
    HANDLE handle = AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&added));
    // ASSERT returns from this void function at once, so the test goes on without a printer.
    ASSERT_NE(handle, nullptr);
    ClosePrinter(handle);
}

HANDLE OpenPrinterNamed(const char16_t* printer) {
    std::u16string name = printer;
    HANDLE handle = nullptr;
    // A printer that cannot be opened fails the EXPECT and yields a null handle.
    EXPECT_TRUE(OpenPrinterW(name.data(), &handle, nullptr));
    return handle;
}

// --- The recording object -------------------------------------------------------------------

RecordingDriver::RecordingDriver(const GPrinterKey& key, std::vector<std::string>& log, int& live,
                                 const std::function<void(GDriverObjectBase&)>* onRetarget)
    : GDriverObjectBase(key.GetPrinterHandle(), key.GetPrinterName(), key.GetDriverName(),
                        key.GetPortName()),
      GUIDriver(key.GetPrinterHandle(), key.GetPrinterName(), key.GetDriverName(),
                key.GetPortName()),
      log_(log), live_(live), onRetarget_(onRetarget) {
    // live_ goes up here and down in the destructor, so a test can see whether every driver it was
    // given has been deleted.
    ++live_;
}

RecordingDriver::~RecordingDriver() { --live_; }

void RecordingDriver::Retarget(const GPrinterKey& key) {
    // The base retargets first, so the callback sees the object already on its new key; the
    // pointer and the function it points to are both checked before the call.
    GUIDriver::Retarget(key);
    if (onRetarget_ && *onRetarget_)
        (*onRetarget_)(*this);
}

void RecordingDriver::Note(const char* operation) {
    const KvWString& printer = GetPrinterName();
    // Entries read as the operation, a space, then the printer name, for example
    // "PrinterProperties P" for a printer named P.
    log_.push_back(std::string(operation) + " " +
                   std::string(printer.data(), printer.data() + printer.length()));
}

DWORD RecordingDriver::DeviceCapabilities(HANDLE, LPWSTR, WORD capability, void*, DEVMODEW*) {
    Note("DeviceCapabilities");
    // Capability 0xFFFF is answered from printer data and any other capability gives 11; each
    // entry point has its own return value from 11 to 20, so a test can tell which one ran.
    return capability == 0xFFFF ? AnswerFromPrinterData() : 11;
}

LONG RecordingDriver::DocumentPropertiesEntry(HWND, HANDLE, LPWSTR, DEVMODEW*, DEVMODEW*, DWORD) {
    Note("DocumentPropertiesEntry");
    return 12;
}

LONG RecordingDriver::AdvancedDocumentProperties(HWND, HANDLE, LPWSTR, DEVMODEW*, DEVMODEW*) {
    Note("AdvancedDocumentProperties");
    return 13;
}

BOOL RecordingDriver::PrinterProperties(HWND, HANDLE) {
    Note("PrinterProperties");
    return 14;
}

LONG RecordingDriver::DocumentPropertySheets(PROPSHEETUI_INFO* info, LPARAM) {
    // A call without sheet info gets an entry of its own.
    Note(info ? "DocumentPropertySheets" : "DocumentPropertySheets without a sheet");
    return 15;
}

BOOL RecordingDriver::ConvertDevMode(LPWSTR, DEVMODEW*, DEVMODEW*, LONG*, DWORD) {
    Note("ConvertDevMode");
    return 16;
}

LONG RecordingDriver::DevicePropertySheets(PROPSHEETUI_INFO*, LPARAM) {
    Note("DevicePropertySheets");
    return 17;
}

BOOL RecordingDriver::DevQueryPrintEx(DEVQUERYPRINT_INFO*) {
    Note("DevQueryPrintEx");
    return 18;
}

BOOL RecordingDriver::UpgradePrinter(DWORD, LPBYTE) {
    Note("UpgradePrinter");
    return 19;
}

BOOL RecordingDriver::PrinterEvent(LPWSTR, int, DWORD, LPARAM) {
    Note("PrinterEvent");
    return 20;
}

DWORD RecordingDriver::AnswerFromPrinterData() {
    // The device state is restored from printer data under key 365 only while none is held, so
    // later calls reuse it.
    if (!GetDeviceState())
        SetDeviceState(GPrinterDataAccessor(*this).RestoreObject(365u));
    ApplyDeviceSettings(nullptr);
    const SHORT device = ValueIn(GetDeviceState(), 253);
    // Traced: a device value of 2 and a paper-handling value of 3 give 2003; a negative device
    // value counts as 0, which leaves just the paper-handling value.
    return DWORD(std::max<SHORT>(device, 0) * 1000 + ValueIn(GetPaperHandlingDevices(), 1));
}

// --- The factory ----------------------------------------------------------------------------

WatchingFactory* WatchingFactory::Create() {
    auto* factory = new WatchingFactory;
    // A factory that has no lock after construction is deleted, and null is returned.
    if (!factory->factoryLock_) {
        delete factory;
        return nullptr;
    }
    return factory;
}

GDriverInterface* WatchingFactory::CreateDriverObject(const GPrinterKey& key) {
    ++created;
    // Each object shares the factory's log and live count and holds a pointer to its onRetarget,
    // so a callback set later still reaches objects made earlier.
    auto* object = new RecordingDriver(key, log, live, &onRetarget);
    // onCreate runs after counting, so a test can adjust each new object before it is returned.
    if (onCreate)
        onCreate(*object);
    return object;
}

GInputStreamHolder* WatchingFactory::OpenFileInput(const KvWString& fileName, int kind) {
    ++storesOpened;
    // Every store opened is counted; the opening itself is left to GUIOSFactory.
    return GUIOSFactory::OpenFileInput(fileName, kind);
}
