// Helpers of the driver-entry tests: a capture of critical-error reports in place of ending
// the process, a fresh machine with the process's factory, a per-printer object on a printer
// of the machine, and a printer to put it on.
#pragma once

#include "model/GConfiguration.h"
#include "platform/store/Machine.h"
#include "platform/store/Spooler.h"
#include "winnt40/GUIDriver.h"
#include "winnt40/GUIOSFactory.h"
#include "winnt40/drvrsrvr.h"
#include "winnt40/services/CriticalError.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

// While it lives, critical-error reports of severity 1 and 2 are recorded instead of ending
// the process, and the report returns to its caller.
class CriticalErrorCapture {
public:
    struct Report {
        int severity;
        WORD id;
        std::string text;
    };

    CriticalErrorCapture() : previous_(SetProcessEndHook(&CriticalErrorCapture::Record)) {
        reports().clear();
    }
    ~CriticalErrorCapture() { SetProcessEndHook(previous_); }
    CriticalErrorCapture(const CriticalErrorCapture&) = delete;
    CriticalErrorCapture& operator=(const CriticalErrorCapture&) = delete;

    static std::vector<Report>& reports() {
        static std::vector<Report> all;
        return all;
    }
    static std::vector<WORD> ids() {
        std::vector<WORD> out;
        for (const Report& r : reports())
            out.push_back(r.id);
        return out;
    }

private:
    static void Record(int severity, WORD id, const char* report) {
        reports().push_back({severity, id, report});
    }

    GProcessEndHook previous_;
};

// A per-printer object of a printer named on the machine, with the printer handle it
// uses (none set: its key's) and the configuration it answers (none set: its model's).
class TestPrinterObject : public GUIDriver {
public:
    explicit TestPrinterObject(const char16_t* printer, HANDLE handle = nullptr)
        : GDriverObjectBase(nullptr, KvWString(printer), KvWString(u"Tarn Colour"),
                            KvWString(u"LPT1:")),
          GUIDriver(nullptr, KvWString(printer), KvWString(u"Tarn Colour"), KvWString(u"LPT1:")),
          handle_(handle) {}

    MPersistentObject* GetSettingsTree() override;
    // The configuration set, else the model's.
    GConfiguration* GetConfiguration() override {
        return configuration_ ? configuration_.get() : GUIDriver::GetConfiguration();
    }
    HANDLE GetPrinterHandle() const override {
        return handle_ ? handle_ : GUIDriver::GetPrinterHandle();
    }
    void OnRelease() override { ++released; }
    BOOL FreeMemory() override { return freesMemory; }

    void SetHandle(HANDLE handle) { handle_ = handle; }
    void SetConfiguration(std::unique_ptr<GConfiguration> configuration) {
        configuration_ = std::move(configuration);
    }
    void SetSettingsTree(std::unique_ptr<MPersistentObject> tree) { settings_ = std::move(tree); }

    int released = 0;
    BOOL freesMemory = 0;

private:
    HANDLE handle_;
    std::unique_ptr<GConfiguration> configuration_;
    std::unique_ptr<MPersistentObject> settings_;
};

inline MPersistentObject* TestPrinterObject::GetSettingsTree() {
    return settings_ ? settings_->CloneTree() : nullptr;
}

// A fresh machine with the driver "Tarn Colour" (data file dataFile) and the printer
// "Office" on it.
inline void AddOfficePrinter(const char16_t* dataFile = u"\\drivers\\TARNMODEL.DAT") {
    std::u16string name = u"Tarn Colour", environment = u"Windows NT x86",
                   driverPath = u"\\drivers\\TARNDRV.DLL", data = dataFile,
                   config = u"\\drivers\\TARNUI.DLL";
    DRIVER_INFO_2W driver{3,           name.data(),  environment.data(), driverPath.data(),
                          data.data(), config.data()};
    ASSERT_TRUE(AddPrinterDriverW(nullptr, 2, reinterpret_cast<LPBYTE>(&driver)));
    std::u16string printer = u"Office", port = u"LPT1:";
    PRINTER_INFO_2W info{};
    info.pPrinterName = printer.data();
    info.pPortName = port.data();
    info.pDriverName = name.data();
    HANDLE added = AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&info));
    ASSERT_NE(added, nullptr);
    ClosePrinter(added);
}

// The driver server's tables, caches and locks, as the calls that fill them would set them.
class GDriverServerTestAccess {
public:
    static void Park(GDriverServer& server, GDriverObjectBase* object) {
        server.objectCache_ = object;
    }
    static void ParkDevice(GDriverServer& server, GDriverObjectBase* object) {
        server.deviceCache_ = object;
    }
    static bool HoldsParkedObject(GDriverServer& server) { return server.objectCache_; }
    static GDriverObjectBase* ParkedObject(GDriverServer& server) { return server.objectCache_; }
    static void Enter(GDriverServer& server, DWORD cookie, GDriverObjectBase* object) {
        ASSERT_TRUE(server.objects_.Insert(cookie, object));
    }
    static void EnterDevice(GDriverServer& server, DWORD cookie, GDriverObjectBase* object) {
        ASSERT_TRUE(server.devices_.Insert(cookie, object));
    }
    // Empties the object table without deleting what it holds.
    static void Clear(GDriverServer& server) { server.objects_.Clear(); }
    static uint32_t Entered(GDriverServer& server) {
        return server.objects_.Count() + server.devices_.Count();
    }
    static GOSLock* SwapObjectLock(GDriverServer& server, GOSLock* lock) {
        std::swap(server.objectLock_, lock);
        return lock;
    }
};

// Each test starts on a fresh machine with a new factory and no driver server, and leaves
// neither behind.
class FactoryTest : public ::testing::Test {
protected:
    void SetUp() override {
        machine::reset();
        machine::setMessageBoxEcho(false);
        factory_ = GUIOSFactory::Create();
        ASSERT_NE(factory_, nullptr);
    }
    void TearDown() override {
        delete GDriverServer::Instance();
        delete GOSFactory::Instance();
        machine::reset();
    }

    GOSFactory* factory_ = nullptr;
};
