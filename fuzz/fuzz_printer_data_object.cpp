// Restoring a stored object from a printer's data, whatever values others left there: the
// chunk count under the plain name and the chunks "<name>:<i>" of any type and length. The
// read never goes past a chunk or the buffer, never makes an object of a class outside the
// settings data, and what it makes can be deleted. The first byte chooses the form (bit 0:
// tagged settings tree, read against a small model), the second the chunk count stored;
// then each chunk is a type byte, a length byte and that many bytes.
//
// Each input's values are stored in one write of the store that keeps none of them, so that
// the next input starts from the printer as it was made: left there, a chunk of an earlier
// input would be read as a later one's, a finding would hang on the inputs before it, and the
// store would grow with every input.
//
// Input: [form] [count] ([type] [length] [bytes...])...
#include "kv/KvError.h"
#include "model/GAttributeComposite.h"
#include "model/GConfiguration.h"
#include "model/GState.h"
#include "model/GValueAttribute.h"
#include "model/ModelKeys.h"
#include "persist/MPersistentObject.h"
#include "platform/registry/Registry.h"
#include "platform/store/Machine.h"
#include "platform/store/Spooler.h"
#include "winnt40/GUIOSFactory.h"
#include "winnt40/services/GPrinterContext.h"
#include "winnt40/services/osfactry.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace {

void IgnoreErrors(const KvError&) {}

// Office, a printer whose model says how its objects are stored.
class Printer : public GPrinterContext {
public:
    explicit Printer(HANDLE handle) : handle_(handle), name_(u"Office") {}
    MPersistentObject* GetSettingsTree() override {
        auto* state = new GState(365);
        state->AddChild(new GValueAttribute(1, 253));
        state->AddChild(new GValueAttribute(3, 255));
        return state;
    }
    GConfiguration* GetConfiguration() override { return configuration_.get(); }
    const KvWString& GetPrinterName() const override { return name_; }
    HANDLE GetPrinterHandle() const override { return handle_; }

    void StoreTrees(bool trees) {
        configuration_ = std::make_unique<GConfiguration>(keys::kConfiguration);
        auto* group = new GAttributeComposite(359);
        auto* settings = new GAttributeComposite(366);
        settings->AddChild(new GValueAttribute(trees ? 1 : 0, 940));
        group->AddChild(settings);
        configuration_->AddChild(group);
    }

private:
    HANDLE handle_;
    KvWString name_;
    std::unique_ptr<GConfiguration> configuration_;
};

struct Machine {
    HANDLE printer = nullptr;

    Machine() {
        KvSetErrorHandler(IgnoreErrors);
        machine::useMemoryStore();
        std::u16string driver = u"Tarn Colour", data = u"\\drivers\\TARNMODEL.DAT",
                       path = u"\\drivers\\TARNDRV.DLL", config = u"\\drivers\\TARNUI.DLL";
        DRIVER_INFO_2W info{3, driver.data(), nullptr, path.data(), data.data(), config.data()};
        AddPrinterDriverW(nullptr, 2, reinterpret_cast<LPBYTE>(&info));
        std::u16string name = u"Office", port = u"LPT1:";
        PRINTER_INFO_2W printerInfo{};
        printerInfo.pPrinterName = name.data();
        printerInfo.pPortName = port.data();
        printerInfo.pDriverName = driver.data();
        printer = AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&printerInfo));
    }
};

} // namespace

namespace {

// Stores the input's values and restores the object from them.
void Restore(HANDLE handle, const uint8_t* data, size_t size) {
    const bool trees = data[0] & 1;
    std::u16string name = u"Stored";
    DWORD count = data[1];
    SetPrinterDataW(handle, name.data(), REG_DWORD, reinterpret_cast<LPBYTE>(&count), sizeof count);
    size_t at = 2;
    for (DWORD i = 0; at + 2 <= size; ++i) {
        const DWORD type = data[at];
        const size_t length = std::min<size_t>(data[at + 1], size - at - 2);
        std::u16string chunk = name + u":";
        for (char digit : std::to_string(i))
            chunk += char16_t(digit);
        std::string bytes(reinterpret_cast<const char*>(data + at + 2), length);
        SetPrinterDataW(handle, chunk.data(), type, reinterpret_cast<LPBYTE>(bytes.data()),
                        DWORD(length));
        at += 2 + length;
    }
    // The factory asks the printer's model for the form at each read: one serves both.
    if (!GOSFactory::Instance())
        GUIOSFactory::Create();
    GOSFactory* factory = GOSFactory::Instance();
    if (!factory)
        return;
    Printer printer(handle);
    printer.StoreTrees(trees);
    delete factory->RestoreObject(printer, KvWString(name.c_str()));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Machine machineSetUp;
    if (size < 2 || !machineSetUp.printer)
        return 0;
    // One write of the store that keeps nothing: what the input stored goes with it.
    (void)machine::writeTogether([&] {
        Restore(machineSetUp.printer, data, size);
        return false;
    });
    return 0;
}
