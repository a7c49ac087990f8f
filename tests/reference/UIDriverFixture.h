// The per-printer driver object on the reference printer: a fresh machine with the reference
// VQL driver installed as the host program's `printer add` installs it (its driver data file
// and the resource library beside the test program) and the printer "Office" on it, the
// module's factory, and objects whose model parts come from the driver server's restore.
#pragma once

#include "model/GConfiguration.h"
#include "model/GValueAttribute.h"
#include "platform/kernel/Kernel.h"
#include "platform/registry/Registry.h"
#include "platform/store/Machine.h"
#include "platform/store/Spooler.h"
#include "winnt40/GDevMode.h"
#include "winnt40/GUIDriver.h"
#include "winnt40/GUIOSFactory.h"
#include "winnt40/SettingsLookup.h"
#include "winnt40/drvrsrvr.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace uidrivertest {

using Owned = std::unique_ptr<MPersistentObject>;

struct ReferenceDriver {
    const char* driverName;
    const char* dataFile;
};
inline constexpr ReferenceDriver kReferenceDrivers[] = {TARN_REFERENCE_DRIVERS};
inline const ReferenceDriver& kVqlDriver = kReferenceDrivers[0];

inline std::u16string Widened(const char* text) {
    return std::u16string(text, text + strlen(text));
}

// The Windows path of a file beside the test program.
inline std::u16string BesideProgram(const char* name) {
    WCHAR self[4096] = {};
    const DWORD n = GetModuleFileNameW(nullptr, self, 4096);
    std::u16string path(self, n);
    return path.substr(0, path.find_last_of(u'\\') + 1) + Widened(name);
}

// Installs the driver with its data file and adds the printer (on a server when one is
// named). The handle AddPrinterW answers, with all access; null when the printer could not
// be added.
inline HANDLE AddReferencePrinter(const char16_t* printer,
                                  const ReferenceDriver& reference = kVqlDriver,
                                  const char16_t* server = nullptr) {
    std::u16string name = Widened(reference.driverName), data = BesideProgram(reference.dataFile),
                   config = BesideProgram("TARNUI.DLL"), driverFile;
    DRIVER_INFO_2W driver{3, name.data(), nullptr, driverFile.data(), data.data(), config.data()};
    if (!AddPrinterDriverW(nullptr, 2, reinterpret_cast<LPBYTE>(&driver)))
        return nullptr;
    std::u16string printerName = printer, port = u"LPT1:", serverName = server ? server : u"";
    PRINTER_INFO_2W info{};
    info.pPrinterName = printerName.data();
    info.pPortName = port.data();
    info.pDriverName = name.data();
    return AddPrinterW(server ? serverName.data() : nullptr, 2, reinterpret_cast<LPBYTE>(&info));
}

// A handle on the printer with the access given; the caller closes it.
inline HANDLE OpenPrinterWith(const char16_t* printer, DWORD access) {
    std::u16string name = printer;
    PRINTER_DEFAULTSW defaults{nullptr, nullptr, access};
    HANDLE handle = nullptr;
    return OpenPrinterW(name.data(), &handle, &defaults) ? handle : nullptr;
}

// Whether the printer's data holds the value.
inline bool HasPrinterData(HANDLE printer, const char16_t* name) {
    std::u16string value = name;
    DWORD type = 0, needed = 0;
    BYTE data[16] = {};
    const DWORD read = GetPrinterDataW(printer, value.data(), &type, data, sizeof data, &needed);
    return read == ERROR_SUCCESS || read == ERROR_MORE_DATA;
}

// A DWORD value of the registry; the key is made when missing.
inline void SetRegistryValue(HKEY root, const char16_t* key, const char16_t* name, DWORD type,
                             const void* data, DWORD size) {
    HKEY opened = nullptr;
    ASSERT_EQ(RegCreateKeyExW(root, key, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &opened, nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExW(opened, name, 0, type, static_cast<const BYTE*>(data), size),
              ERROR_SUCCESS);
    RegCloseKey(opened);
}

// A record buffer of the driver's size, zeroed.
inline std::vector<BYTE> RecordBuffer(size_t size = GDriverBase::kRecordSize) {
    return std::vector<BYTE>(size);
}
inline DEVMODEW* AsRecord(std::vector<BYTE>& bytes) {
    return reinterpret_cast<DEVMODEW*>(bytes.data());
}

// Each test starts on a fresh machine with the module's factory, the reference printer
// "Office", a handle with all access and one that may only use the printer.
class ReferenceDriverTest : public ::testing::Test {
protected:
    void SetUp() override {
        machine::reset();
        machine::setMessageBoxEcho(false);
        factory_ = GUIOSFactory::Create();
        ASSERT_NE(factory_, nullptr);
        admin_ = AddReferencePrinter(u"Office");
        ASSERT_NE(admin_, nullptr);
        user_ = OpenPrinterWith(u"Office", PRINTER_ACCESS_USE);
        ASSERT_NE(user_, nullptr);
    }
    void TearDown() override {
        objects_.clear();
        ClosePrinter(user_);
        ClosePrinter(admin_);
        delete GDriverServer::Instance();
        delete GOSFactory::Instance();
        machine::reset();
    }

    // A new object on "Office" through the handle, with the model the driver server restores
    // from the driver data file. The fixture keeps it.
    GUIDriver& MakeDriver(HANDLE handle, const char16_t* printer = u"Office") {
        auto driver = std::make_unique<GUIDriver>(handle, KvWString(printer),
                                                  KvWString(Widened(kVqlDriver.driverName).c_str()),
                                                  KvWString(u"LPT1:"));
        EXPECT_TRUE(GDriverServer::LoadObjectParts(*driver));
        objects_.push_back(std::move(driver));
        return *objects_.back();
    }

    GOSFactory* factory_ = nullptr;
    HANDLE admin_ = nullptr;
    HANDLE user_ = nullptr;
    std::vector<std::unique_ptr<GUIDriver>> objects_;
};

} // namespace uidrivertest
