// The machine of the font file fuzz targets: the printer Office and a factory whose driver
// directory and temporary directory are a private folder of the process, made once and
// removed at exit; message boxes go unechoed.
#pragma once

#include "kv/KvError.h"
#include "platform/kernel/WinPath.h"
#include "platform/store/Machine.h"

#include "tests/fonts/storage/FontMachine.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

class FontFuzzMachine {
public:
    static FontFuzzMachine& Get() {
        // Never destroyed: the folder is removed at exit, after static objects are gone.
        static FontFuzzMachine* machine = new FontFuzzMachine;
        return *machine;
    }

    GPrinterContext& Printer() { return *printer_; }
    // A file of the private folder (POSIX path), and its Windows path.
    std::string File(const std::string& name) const { return folder_ + "/" + name; }
    std::u16string Windows(const std::string& name) const {
        return platform::WinPath::fromPosix(File(name));
    }
    void Write(const std::string& name, const uint8_t* data, size_t size) const {
        FILE* out = std::fopen(File(name).c_str(), "wb");
        if (out) {
            std::fwrite(data, 1, size, out);
            std::fclose(out);
        }
    }
    // Whether the folder holds only the files named.
    size_t FileCount() const {
        size_t n = 0;
        for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder_))
            ++n;
        return n;
    }

private:
    FontFuzzMachine() {
        KvSetErrorHandler([](const KvError&) {});
        std::string pattern =
            (std::filesystem::temp_directory_path() / "tarn-fuzz-XXXXXX").string();
        folder_ = ::mkdtemp(pattern.data()) ? pattern : std::string(".");
        machine::useMemoryStore();
        machine::setMessageBoxEcho(false);
        AddTestPrinter(u"Office");
        new TestFontFactory(platform::WinPath::fromPosix(folder_));
        printer_ = std::make_unique<TestPrinter>(u"Office");
        const std::u16string temp = platform::WinPath::fromPosix(folder_);
        std::u16string name = u"TempDirectoryLocation";
        SetPrinterDataW(printer_->GetPrinterHandle(), name.data(), REG_SZ,
                        reinterpret_cast<LPBYTE>(const_cast<char16_t*>(temp.c_str())),
                        DWORD((temp.size() + 1) * 2));
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(Get().folder_, ignored);
        });
    }

    std::string folder_;
    std::unique_ptr<TestPrinter> printer_;
};
