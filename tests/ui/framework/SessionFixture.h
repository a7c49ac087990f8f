// A document sheet's session on the reference printer: a fresh machine with the reference VQL
// driver and the printer "Office", the module's factory, the per-printer driver object with
// the model the driver server restores, and a sheet host that owns the settings being edited
// the way the sheet context does (it deletes what it holds when the sheet closes).
#pragma once

#include "model/GAttributeComposite.h"
#include "model/GConfiguration.h"
#include "model/GValueAttribute.h"
#include "platform/kernel/Kernel.h"
#include "platform/store/Machine.h"
#include "platform/store/Spooler.h"
#include "platform/ui/Controls.h"
#include "ui/framework/GUISession.h"
#include "ui/framework/GUISessionHost.h"
#include "winnt40/GUIDriver.h"
#include "winnt40/GUIOSFactory.h"
#include "winnt40/drvrsrvr.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

namespace uisessiontest {

struct ReferenceDriver {
    const char* driverName;
    const char* dataFile;
};
inline constexpr ReferenceDriver kReferenceDrivers[] = {TARN_REFERENCE_DRIVERS};

// The text of a tab control's item (up to 63 characters), as the tab shows it.
inline std::u16string TabText(HWND tabs, LRESULT index) {
    WCHAR text[64] = {};
    TCITEMW item{};
    item.mask = TCIF_TEXT;
    item.pszText = text;
    item.cchTextMax = 64;
    SendMessageW(tabs, TCM_GETITEMW, WPARAM(index), LPARAM(&item));
    return text;
}

inline std::u16string Widened(const char* text) {
    return std::u16string(text, text + strlen(text));
}

inline std::u16string BesideProgram(const char* name) {
    WCHAR self[4096] = {};
    const DWORD n = GetModuleFileNameW(nullptr, self, 4096);
    std::u16string path(self, n);
    return path.substr(0, path.find_last_of(u'\\') + 1) + Widened(name);
}

// The sheet's side: the shared record's fields and the context's settings.
class TestSheetHost : public GUISessionHost {
public:
    GUIDriver* DriverObject() override { return driver; }
    MPersistentObject* Capabilities() override {
        return driver ? driver->GetConfiguration() : nullptr;
    }
    MPersistentObject* Settings() override { return settings.get(); }
    MPersistentObject* ReplaceSettings(MPersistentObject* fresh) override {
        ++replacements;
        MPersistentObject* old = settings.release();
        settings.reset(fresh);
        return old;
    }
    DWORD AccessMode() override { return accessMode; }
    bool CallHostHook(HWND window, UINT message, WPARAM, LPARAM, LRESULT& result) override {
        if (!hook)
            return false;
        hookCalls.push_back({window, message});
        result = 7;
        return true;
    }
    const KvWString& PrinterName() override { return printerName; }
    const KvWString& DriverName() override { return driverName; }

    GUIDriver* driver = nullptr;
    std::unique_ptr<MPersistentObject> settings;
    DWORD accessMode = 0;
    bool hook = false;
    std::vector<std::pair<HWND, UINT>> hookCalls;
    KvWString printerName{u"Office"};
    KvWString driverName;
    int replacements = 0;
};

class SessionTest : public ::testing::Test {
protected:
    void SetUp() override {
        machine::reset();
        machine::setMessageBoxEcho(false);
        ASSERT_NE(GUIOSFactory::Create(), nullptr);
        const ReferenceDriver& reference = kReferenceDrivers[driverIndex_];
        std::u16string name = Widened(reference.driverName),
                       data = BesideProgram(reference.dataFile),
                       config = BesideProgram("TARNUI.DLL"), driverFile;
        DRIVER_INFO_2W info{3, name.data(), nullptr, driverFile.data(), data.data(), config.data()};
        ASSERT_TRUE(AddPrinterDriverW(nullptr, 2, reinterpret_cast<LPBYTE>(&info)));
        std::u16string printerName = u"Office", port = u"LPT1:";
        PRINTER_INFO_2W printer{};
        printer.pPrinterName = printerName.data();
        printer.pPortName = port.data();
        printer.pDriverName = name.data();
        handle_ = AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&printer));
        ASSERT_NE(handle_, nullptr);
        driver_ = std::make_unique<GUIDriver>(handle_, KvWString(u"Office"),
                                              KvWString(name.c_str()), KvWString(u"LPT1:"));
        ASSERT_TRUE(GDriverServer::LoadObjectParts(*driver_));
        ASSERT_EQ(driver_->LoadSettings(nullptr), 1);
        host_.driver = driver_.get();
        host_.driverName = KvWString(name.c_str());
        host_.settings.reset(driver_->GetCurrentSettings());
        ASSERT_NE(host_.settings, nullptr);
    }
    void TearDown() override {
        session_.reset();
        host_.settings.reset();
        driver_.reset();
        ClosePrinter(handle_);
        delete GDriverServer::Instance();
        delete GOSFactory::Instance();
        machine::reset();
    }

    GUISession& Session() {
        if (!session_)
            session_ = std::make_unique<GUISession>(host_);
        return *session_;
    }

    // The reference driver the printer uses: 0 VQL, 1 PostScript, 2 XL (set before SetUp).
    size_t driverIndex_ = 0;
    HANDLE handle_ = nullptr;
    std::unique_ptr<GUIDriver> driver_;
    TestSheetHost host_;
    std::unique_ptr<GUISession> session_;
};

} // namespace uisessiontest
