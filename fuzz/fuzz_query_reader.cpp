// The registry agent's answers, whatever it leaves in the printer's data: values of any type and
// length under the names the query reader asks for. The reader converts what it may into a
// small device section (memory, work area, disks, media names, accessories by name and by
// trays, bin names) and never reads past a value or changes what it should not.
//
// Input: [argument] ([name] [type] [length] [bytes...])...
#include "kv/KvError.h"
#include "model/GAttributeComposite.h"
#include "model/GBin.h"
#include "model/GPaperHandlingDevice.h"
#include "model/GRangeAttribute.h"
#include "model/GStringAttribute.h"
#include "model/GTray.h"
#include "model/GValueAttribute.h"
#include "platform/store/Machine.h"
#include "platform/store/Spooler.h"
#include "platform/ui/User.h"
#include "winnt40/GUIDriver.h"
#include "winnt40/GUIOSFactory.h"
#include "winnt40/services/GNRAProvider.h"
#include "winnt40/services/GNRAQueryReader.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace {

// Installed as the error handler in Machine, so any KvError raised during a run is dropped and the
// run goes on.
void IgnoreErrors(const KvError&) {}

// The names the reader reads back, indexes 1 to 3 (inputs to 4).
const char16_t* const kNames[] = {
    u"MODEL_NAME",
    u"HOST-APPLICATION-AVAILABLE-MEMORY",
    u"prtMediaPathType2",
    u"hrMemorySize",
    u"KRAV_MODE",
    u"HELD-JOB-ENABLE",
    u"prtInputMaxCapacity1",
    u"prtInputMaxCapacity2",
    u"prtInputMaxCapacity3",
    u"prtInputMaxCapacity4",
    u"hrDiskStorageMedia1",
    u"hrDiskStorageMedia2",
    u"hrDiskStorageMedia3",
    u"MEDIA1-NAME",
    u"MEDIA2-NAME",
    u"MEDIA3-NAME",
    u"PHD1-MODEL",
    u"PHD2-MODEL",
    u"PHD3-MODEL",
    u"PHD1-DEVICE-MEMORY",
    u"PHD2-DEVICE-MEMORY",
    u"PHD3-DEVICE-MEMORY",
    u"prtOutputName1",
    u"prtOutputName2",
    u"prtOutputName3",
    u"prtInputModel1",
};

// While a run is in progress, these point to the input just past its first byte; afterwards they
// are reset to null and zero, so AgentProcedure writes nothing outside a run.
const uint8_t* gAnswers = nullptr;
size_t gAnswerSize = 0;
// This is the handle of the printer that Machine adds once. The agent writes values under it, and
// each run's GUIDriver is built on it.
HANDLE gPrinter = nullptr;

// The agent: at the second request it leaves the input's values in the printer's data.
LRESULT CALLBACK AgentProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // Messages below WM_USER get default window handling; only user messages are treated as
    // requests.
    if (message < WM_USER)
        return DefWindowProcW(window, message, wParam, lParam);
    // Only a request whose lParam is 1 writes values. Every other request gets 0 and leaves the
    // printer's data as it was.
    if (lParam != 1)
        return 0;
    // Each record needs three header bytes, and a trailing fragment shorter than that is ignored.
    // For example, input {0, 1, 9, 'a', 'b'} selects MODEL_NAME with type 1. Its length is clipped
    // from 9 to 2, "ab" is written, and at reaches 5, which ends the loop.
    for (size_t at = 0; at + 3 <= gAnswerSize;) {
        // The byte is taken modulo the 26 names, so every byte picks one; for example, 27 picks
        // the second name.
        std::u16string name = kNames[gAnswers[at] % std::size(kNames)];
        // Taken modulo 8, so the type is always 0 to 7, whatever that type means.
        const DWORD type = gAnswers[at + 1] % 8;
        // The length byte is clipped to what remains after the header, so the copy never reads
        // past the input.
        const size_t length = std::min<size_t>(gAnswers[at + 2], gAnswerSize - at - 3);
        // The bytes are copied because SetPrinterDataW takes a non-const byte pointer and the
        // input is const.
        std::string bytes(reinterpret_cast<const char*>(gAnswers + at + 3), length);
        SetPrinterDataW(gPrinter, name.data(), type, reinterpret_cast<LPBYTE>(bytes.data()),
                        DWORD(length));
        at += 3 + length;
    }
    return 0;
}

// Built once per process. It sets up the store, driver, printer, factory and agent window that
// every run shares.
struct Machine {
    HWND agent = nullptr;

    Machine() {
        KvSetErrorHandler(IgnoreErrors);
        machine::useMemoryStore();
        std::u16string driver = u"Tarn Colour", data = u"\\drivers\\TARNMODEL.DAT",
                       path = u"\\drivers\\TARNDRV.DLL", config = u"\\drivers\\TARNUI.DLL";
        // The fields in order are version 3, driver name, no environment, driver file, data file
        // and configuration file.
        DRIVER_INFO_2W info{3, driver.data(), nullptr, path.data(), data.data(), config.data()};
        AddPrinterDriverW(nullptr, 2, reinterpret_cast<LPBYTE>(&info));
        std::u16string name = u"Office", port = u"LPT1:";
        PRINTER_INFO_2W printerInfo{};
        printerInfo.pPrinterName = name.data();
        printerInfo.pPortName = port.data();
        printerInfo.pDriverName = driver.data();
        // If this fails, gPrinter stays null and the entry point returns at once on every input.
        gPrinter = AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&printerInfo));
        GUIOSFactory::Create();
        WNDCLASSW agentClass{};
        agentClass.lpfnWndProc = &AgentProcedure;
        agentClass.lpszClassName = GNRAProvider::kAgentWindowClass;
        RegisterClassW(&agentClass);
        // The window is created under GNRAProvider's agent class name, with AgentProcedure as its
        // procedure. A null result makes the entry point skip every input.
        agent = CreateWindowExW(0, GNRAProvider::kAgentWindowClass, u"", 0, 0, 0, 0, 0, nullptr,
                                nullptr, nullptr, nullptr);
    }
};

// A composite of two trays, each with its own identifier and capacity; all other tray fields are
// zero or null.
GAttributeComposite* TrayModel(WORD first, LONG firstCapacity, WORD second, LONG secondCapacity) {
    auto* model = new GAttributeComposite(0);
    model->AddChild(new GTray("Tray", first, 0, 0, firstCapacity, 0, nullptr, 0));
    model->AddChild(new GTray("Tray", second, 0, 0, secondCapacity, 0, nullptr, 0));
    return model;
}

// One bin per count, numbered from 41; for example, bins = 3 gives bins 41, 42 and 43.
GAttributeComposite* BinModel(WORD bins) {
    auto* model = new GAttributeComposite(0);
    for (WORD i = 0; i < bins; ++i)
        model->AddChild(new GBin("Bin", WORD(41 + i), 91));
    return model;
}

// A device section with every reader and an accessory of each kind of recognition.
std::unique_ptr<GAttributeComposite> Settings() {
    auto settings = std::make_unique<GAttributeComposite>(1);
    auto* device = new GAttributeComposite(228);
    device->AddChild(new GStringAttribute("", 229));
    auto* known = new GAttributeComposite(230);
    known->AddChild(new GStringAttribute("Tarn ColorLaser 5600", 0));
    device->AddChild(known);
    device->AddChild(new GValueAttribute(0, 313));
    device->AddChild(new GRangeAttribute(0, 200, 1, 50, 202));
    // Value attributes starting at 0, one for each of these keys.
    for (uint32_t key : {204u, 201u, 231u, 980u, 226u, 441u})
        device->AddChild(new GValueAttribute(0, key));
    for (uint32_t key : {232u, 234u, 236u, 700u})
        device->AddChild(new GRangeAttribute(1, 3, 1, 1, key));
    device->AddChild(new GRangeAttribute(1, 4, 1, 1, 233));
    device->AddChild(new GAttributeComposite(701));

    auto* devices = new GAttributeComposite(90);
    auto* standard = new GPaperHandlingDevice("STANDARD", GPaperHandlingDevice::kOutputDevice, 0, 1,
                                              GPaperHandlingDevice::kDetectNone, 0, 0);
    // Traps if AddModel refuses a model, so that a fixture which no longer fits stops the run.
    if (!standard->AddModel(1, BinModel(1)))
        __builtin_trap(); // a model the fixture makes is taken
    auto* stacker = new GPaperHandlingDevice("STACKER", GPaperHandlingDevice::kOutputDevice, 1, 0,
                                             GPaperHandlingDevice::kDetectNameInText, 0, 0);
    if (!stacker->AddModel(1, BinModel(3)))
        __builtin_trap();
    auto* feeder = new GPaperHandlingDevice("FEEDER", GPaperHandlingDevice::kInputDevice, 1, 0,
                                            GPaperHandlingDevice::kDetectNameEquals, 0, 0);
    if (!feeder->AddModel(1, TrayModel(3, 500, 4, 500)))
        __builtin_trap();
    auto* deck = new GPaperHandlingDevice("DECK", GPaperHandlingDevice::kInputDevice, 1, 0,
                                          GPaperHandlingDevice::kDetectByModel, 0, 0);
    if (!deck->AddModel(5, TrayModel(3, 500, 21, 250)))
        __builtin_trap();
    if (!deck->AddModel(6, TrayModel(4, 2000, 13, 2000)))
        __builtin_trap();
    for (GPaperHandlingDevice* entry : {standard, stacker, feeder, deck})
        devices->AddChild(entry);
    device->AddChild(devices);
    settings->AddChild(device);
    return settings;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Static, so the machine is set up on the first input only and kept for the rest.
    static Machine machineSetUp;
    if (size < 1 || !gPrinter || !machineSetUp.agent)
        return 0;
    gAnswers = data + 1;
    gAnswerSize = size - 1;
    // Only the low bit is used, so the argument is 0 or 1. It is given to both the reader's
    // constructor and Run.
    const DWORD argument = data[0] & 1;
    GUIDriver driver(gPrinter, KvWString(u"Office"), KvWString(u"Tarn Colour"),
                     KvWString(u"LPT1:"));
    GNRAProvider provider;
    std::unique_ptr<GAttributeComposite> settings = Settings();
    {
        GNRAQueryReader reader(provider, "TarnNRA 1.0", driver, argument);
        reader.Run(settings.get(), argument);
    }
    // Cleared so the agent has no pointer into an input that is no longer valid once this call
    // returns.
    gAnswers = nullptr;
    gAnswerSize = 0;
    return 0;
}
