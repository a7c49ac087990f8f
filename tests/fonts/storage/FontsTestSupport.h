// The font file tests: each on a fresh machine (tests/fonts/storage/FontMachine.h) with a
// driver directory of its own, with helpers for the printer's data and for files, and
// services that record the strings and message boxes the font side asks for.
#pragma once

#include "fonts/storage/GFontUIServices.h"
#include "kv/KvWString.h"
#include "platform/kernel/WinPath.h"
#include "platform/registry/Registry.h"
#include "platform/store/Machine.h"
#include "platform/store/Spooler.h"
#include "winnt40/services/GPrinterContext.h"
#include "winnt40/services/osfactry.h"

#include "tests/fonts/storage/FontFileBuilders.h"
#include "tests/fonts/storage/FontMachine.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>

inline std::u16string Windows(const std::string& posix) {
    return platform::WinPath::fromPosix(posix);
}
inline std::u16string Std(const KvWString& text) {
    return std::u16string(text.data(), text.length());
}

inline void WriteBytes(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}
inline Bytes ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Resource strings by id, message boxes as the font side shows them.
class RecordingUIServices : public GFontUIServices {
public:
    struct Box {
        std::u16string text, caption;
        UINT style;
    };

    int LoadResourceString(UINT id, KvWString& text) override {
        for (const auto& [key, value] : strings)
            if (key == id) {
                text = Kv(value);
                return 1;
            }
        return 0;
    }
    int ShowMessageBox(HWND, const KvWString& text, const KvWString& caption, UINT style) override {
        boxes.push_back({Std(text), Std(caption), style});
        return 1;
    }
    HCURSOR BeginWait() override {
        ++waits;
        return nullptr;
    }
    void EndWait(HCURSOR) override { --waits; }

    std::vector<std::pair<UINT, std::u16string>> strings;
    std::vector<Box> boxes;
    int waits = 0;
};

// Each test starts on a fresh machine with a printer "Office", the factory and a driver
// directory of its own, and leaves none of them behind.
class FontFilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        machine::reset();
        machine::setMessageBoxEcho(false);
        ASSERT_TRUE(AddTestPrinter(u"Office"));
        factory_ = new TestFontFactory(DriverDirectory());
        printer_ = std::make_unique<TestPrinter>(u"Office");
    }
    void TearDown() override {
        printer_.reset();
        delete GOSFactory::Instance();
        machine::reset();
    }

    // The driver's directory, as a Windows path without a trailing separator.
    std::u16string DriverDirectory() const { return Windows(driver_.path()); }
    // A file of the driver's directory, as a Windows path.
    std::u16string InDriverDirectory(const std::string& name) const {
        return Windows(driver_.file(name));
    }

    // The printer's data, as the spooler holds it.
    void SetValue(const std::u16string& name, const std::u16string& text) {
        std::u16string value = name;
        ASSERT_EQ(SetPrinterDataW(printer_->GetPrinterHandle(), value.data(), REG_SZ,
                                  reinterpret_cast<LPBYTE>(const_cast<char16_t*>(text.c_str())),
                                  DWORD((text.size() + 1) * 2)),
                  DWORD(ERROR_SUCCESS));
    }
    void SetValue(const std::u16string& name, DWORD number) {
        std::u16string value = name;
        ASSERT_EQ(SetPrinterDataW(printer_->GetPrinterHandle(), value.data(), REG_DWORD,
                                  reinterpret_cast<LPBYTE>(&number), 4),
                  DWORD(ERROR_SUCCESS));
    }
    std::optional<std::u16string> Text(const std::u16string& name) {
        std::u16string value = name;
        DWORD type = 0, needed = 0;
        char16_t buffer[1024] = {};
        if (GetPrinterDataW(printer_->GetPrinterHandle(), value.data(), &type,
                            reinterpret_cast<LPBYTE>(buffer), sizeof buffer - 2,
                            &needed) != ERROR_SUCCESS ||
            type != REG_SZ)
            return std::nullopt;
        return std::u16string(buffer);
    }
    std::optional<DWORD> Number(const std::u16string& name) {
        std::u16string value = name;
        DWORD type = 0, needed = 0, number = 0;
        if (GetPrinterDataW(printer_->GetPrinterHandle(), value.data(), &type,
                            reinterpret_cast<LPBYTE>(&number), 4, &needed) != ERROR_SUCCESS ||
            type != REG_DWORD)
            return std::nullopt;
        return number;
    }

    GPrinterContext& Printer() { return *printer_; }

    TempDir driver_;
    TestFontFactory* factory_ = nullptr;
    std::unique_ptr<TestPrinter> printer_;
};
