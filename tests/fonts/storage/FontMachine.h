// The machine the font files live on, for the tests, the benchmarks and the fuzz targets: a
// factory whose driver directory is one of the caller's (where new font data files and the
// font library go), a printer object that the factory reads and writes the printer's data
// through, and the printer to put it on.
#pragma once

#include "kv/KvWString.h"
#include "platform/registry/Registry.h"
#include "platform/store/Spooler.h"
#include "winnt40/services/GPrinterContext.h"
#include "winnt40/services/osfactry.h"

#include <string>

inline KvWString Kv(const std::u16string& text) {
    return KvWString(text.data(), uint32_t(text.size()));
}

// The factory of the tests: the driver's directory is the one given, and a printer object's
// own handle is the one the printer-data operations use.
class TestFontFactory : public GWinOSFactory {
public:
    explicit TestFontFactory(const std::u16string& driverDirectory)
        : directory_(Kv(driverDirectory)) {}

    void GetModuleDirectory(KvWString& directory) override { directory = directory_; }
    HANDLE GetPrinterHandle(GPrinterContext& object) override { return object.GetPrinterHandle(); }
    void GetStoreName(KvWString& name, GPrinterContext&) override { name = KvWString(); }
    // No unique name is free for the templates of the font locations ("tq..."), when the test
    // says so.
    BOOL MakeUniqueFileName(KvWString& name, const KvWString& directory,
                            const KvWString& nameTemplate, BOOL create) override {
        if (noLocationNames && nameTemplate.length() > 2 && nameTemplate.data()[0] == u't' &&
            nameTemplate.data()[1] == u'q') {
            name = KvWString();
            return 0;
        }
        return GWinOSFactory::MakeUniqueFileName(name, directory, nameTemplate, create);
    }

    bool noLocationNames = false;

private:
    KvWString directory_;
};

// A printer of the machine, opened with all access for as long as the object lives.
class TestPrinter : public GPrinterContext {
public:
    explicit TestPrinter(const char16_t* name) : name_(name) {
        std::u16string printer = name;
        PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
        if (!OpenPrinterW(printer.data(), &handle_, &all))
            handle_ = nullptr;
    }
    ~TestPrinter() override {
        if (handle_)
            ClosePrinter(handle_);
    }

    const KvWString& GetPrinterName() const override { return name_; }
    HANDLE GetPrinterHandle() const override { return handle_; }
    MPersistentObject* GetSettingsTree() override { return nullptr; }
    GConfiguration* GetConfiguration() override { return nullptr; }

private:
    KvWString name_;
    HANDLE handle_ = nullptr;
};

// Adds the driver "Tarn Colour" and the printer of that name: whether the printer is there.
inline bool AddTestPrinter(const char16_t* printerName) {
    std::u16string name = u"Tarn Colour", environment = u"Windows NT x86",
                   driverPath = u"\\drivers\\TARNDRV.DLL", data = u"\\drivers\\TARNMODEL.DAT",
                   config = u"\\drivers\\TARNUI.DLL";
    DRIVER_INFO_2W driver{3,           name.data(),  environment.data(), driverPath.data(),
                          data.data(), config.data()};
    AddPrinterDriverW(nullptr, 2, reinterpret_cast<LPBYTE>(&driver));
    std::u16string printer = printerName, port = u"LPT1:";
    PRINTER_INFO_2W info{};
    info.pPrinterName = printer.data();
    info.pPortName = port.data();
    info.pDriverName = name.data();
    HANDLE added = AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&info));
    if (!added)
        return false;
    ClosePrinter(added);
    return true;
}
