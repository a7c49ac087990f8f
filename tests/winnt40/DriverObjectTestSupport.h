// Helpers of the tests of the exported calls, the driver server and the per-printer object
// base: a printer element whose configuration a model root can hold (a stand-in for the
// printer peripheral of the later layers), a driver data file made from such a model, a
// per-printer object that records the operations the exported calls run, and a factory
// that makes it and counts the stores it opens.
#pragma once

#include "kv/KvVirtualStream.h"
#include "kv/kvstore.h"
#include "model/GAttributeComposite.h"
#include "model/GAttributeVisitor.h"
#include "model/GConfiguration.h"
#include "model/GResourceMapping.h"
#include "model/GValueAttribute.h"
#include "persist/MPersistentComposite.h"
#include "persist/model/GStreamHolder.h"
#include "platform/kernel/WinPath.h"
#include "winnt40/services/GPrinterDataAccessor.h"
#include "winnt40/services/GPrinterKey.h"

#include "model/ModelKeys.h"
#include "tests/winnt40/DriverEntryFixtures.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

// The printer of a test model: a composite that is a pipeline element's stand-in, holding
// its configuration (key 198). Stored form after the composite's: version word 1, then the
// configuration as an object graph.
class TestPrinterElement : public MPersistentComposite, public GAttributeVisitor {
    M_CLASS(TestPrinterElement, MPersistentComposite, 0x7F41, Trusted);
    M_STORED_FORM(TestPrinterElement);

public:
    TestPrinterElement() : MPersistentComposite(76) {}
    TestPrinterElement(const TestPrinterElement& other) = default;

    MPersistentObject* GetConfiguration() const override { return &configuration_; }
    GConfiguration& Configuration() { return configuration_; }
    // As the printer peripheral's, its configuration is checked with the restored model.
    void ListHeldParts(std::vector<MPersistentObject*>& parts) const override {
        parts.push_back(&configuration_);
    }

private:
    void Save(MFieldWriter out) const;
    void Restore(MFieldReader in);

    mutable GConfiguration configuration_{keys::kConfiguration};
};

// A value attribute.
inline GValueAttribute* Value(uint32_t key, SHORT value) { return new GValueAttribute(value, key); }
// A composite of attributes holding the children.
inline GAttributeComposite* Group(uint32_t key,
                                  std::initializer_list<MPersistentObject*> children) {
    auto* group = new GAttributeComposite(key);
    for (MPersistentObject* child : children)
        group->AddChild(child);
    return group;
}

// The composite given, holding the children in order.
template <class Composite>
Composite* Holding(Composite* composite, std::initializer_list<MPersistentObject*> children) {
    for (MPersistentObject* child : children)
        composite->AddChild(child);
    return composite;
}

// The 16-bit value under key in the composite (depth first), or -1.
inline SHORT ValueIn(MPersistentObject* composite, uint32_t key) {
    auto* value = composite ? MClassCast<GValueAttribute>(composite->FindByKey(key)) : nullptr;
    return value ? value->GetValue() : SHORT(-1);
}

// A model root (353) whose printer (76) has the configuration's children given.
std::unique_ptr<MPersistentComposite>
MakeModelRoot(std::initializer_list<MPersistentObject*> configuration);

// A driver data file's root: the model root, a paper-id map (191) mapping 9 to 109, a tray
// map (84) mapping 7 to 107, and, when withMappings, resource mappings (194) mapping 5.
std::unique_ptr<MPersistentComposite> MakeStoreRoot(std::unique_ptr<MPersistentComposite> model,
                                                    bool withMappings = true);

// Saves the root as a driver data file: one object graph on a plain binary stream.
bool WriteDataFile(const std::string& path, const MPersistentObject& root);

// Adds the driver (with the data file, a POSIX path) unless it is there, and the printer.
void AddPrinter(const char16_t* printer, const char16_t* driver, const std::string& dataFile,
                const char16_t* port = u"LPT1:");

// A handle on the printer (default access); the caller closes it.
HANDLE OpenPrinterNamed(const char16_t* printer);

// A per-printer object that records each exported call's operation (its name and the printer
// it served) and answers a number of its own for it.
class RecordingDriver : public GUIDriver {
public:
    RecordingDriver(const GPrinterKey& key, std::vector<std::string>& log, int& live,
                    const std::function<void(GDriverObjectBase&)>* onRetarget = nullptr);
    ~RecordingDriver() override;

    void Retarget(const GPrinterKey& key) override;

    DWORD DeviceCapabilities(HANDLE printer, LPWSTR deviceName, WORD capability, void* output,
                             DEVMODEW* record) override;
    LONG DocumentPropertiesEntry(HWND window, HANDLE printer, LPWSTR deviceName, DEVMODEW* output,
                                 DEVMODEW* input, DWORD mode) override;
    LONG AdvancedDocumentProperties(HWND window, HANDLE printer, LPWSTR deviceName,
                                    DEVMODEW* output, DEVMODEW* input) override;
    BOOL PrinterProperties(HWND window, HANDLE printer) override;
    LONG DocumentPropertySheets(PROPSHEETUI_INFO* info, LPARAM parameter) override;
    BOOL ConvertDevMode(LPWSTR printerName, DEVMODEW* input, DEVMODEW* output, LONG* needed,
                        DWORD mode) override;
    LONG DevicePropertySheets(PROPSHEETUI_INFO* info, LPARAM parameter) override;
    BOOL DevQueryPrintEx(DEVQUERYPRINT_INFO* info) override;
    BOOL UpgradePrinter(DWORD level, LPBYTE info) override;
    BOOL PrinterEvent(LPWSTR printerName, int event, DWORD flags, LPARAM parameter) override;

    // What the printer's data says, as an operation that depends on it would answer: the
    // value 253 of the setting object stored under "365" (read once per printer, kept as the
    // device state) times 1000, plus the value 1 of the paper-handling devices (90) after the
    // printer's data was applied to the configuration.
    DWORD AnswerFromPrinterData();

private:
    void Note(const char* operation);

    std::vector<std::string>& log_;
    int& live_;
    const std::function<void(GDriverObjectBase&)>* onRetarget_;
};

// The module's factory, making recording objects and counting the stores it opens.
class WatchingFactory : public GUIOSFactory {
public:
    static WatchingFactory* Create();

    GDriverInterface* CreateDriverObject(const GPrinterKey& key) override;
    GInputStreamHolder* OpenFileInput(const KvWString& fileName, int kind) override;

    std::vector<std::string> log;
    int live = 0;
    int created = 0;
    int storesOpened = 0;
    // Called with each object made, before the server enters it.
    std::function<void(GDriverObjectBase&)> onCreate;
    // Called when a parked object is re-targeted, after it took the key.
    std::function<void(GDriverObjectBase&)> onRetarget;

private:
    WatchingFactory() = default;
};
