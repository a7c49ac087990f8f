// The PFM and PCM import tests: a folder of font files the user picked, recorded resource
// strings and message boxes in place of the property-sheet framework's, and the font
// library of the product family copied into the driver's directory when a test wants it.
#pragma once

#include "fonts/storage/GPfmFontImport.h"
#include "platform/kernel/Kernel.h"

#include "tests/fonts/storage/FontsTestSupport.h"
#include "tests/support/TestBinaryDir.h"

class ImportTest : public FontFilesTest {
protected:
    void SetUp() override {
        FontFilesTest::SetUp();
        GFontUIServices::Install(&services_);
        GPfmFontImport::ResetLibraryNotice();
    }
    void TearDown() override {
        if (library_)
            FreeLibrary(library_);
        GFontUIServices::Install(nullptr);
        GPfmFontImport::ResetLibraryNotice();
        FontFilesTest::TearDown();
    }

    // The bytes as a file of the picked folder: its Windows path.
    std::u16string Picked(const Bytes& bytes, const std::string& name = "FONT.PFM") {
        WriteBytes(files_.file(name), bytes);
        return Windows(files_.file(name));
    }
    // A PFM import of the bytes, run.
    std::unique_ptr<GPfmFontImport> Run(const Bytes& bytes, int& result) {
        auto import = std::make_unique<GPfmFontImport>(Kv(Picked(bytes)), Printer());
        result = import->Import();
        return import;
    }

    // Copies the test library of that file name into the driver's directory and holds it
    // loaded, so that the tests set its answers and read what it was asked.
    void UseLibrary(const char* file) {
        std::filesystem::copy_file(testBinaryDir() + "/" + file, driver_.file(file));
        library_ = LoadLibraryW(InDriverDirectory(file).c_str());
        ASSERT_NE(library_, nullptr);
        if (auto answer = Entry<void(WINAPI*)(int, DWORD, LPCSTR, int)>("FontLibrarySetAnswer"))
            answer(0, 0, nullptr, 1);
    }
    template <class Function>
    Function Entry(const char* name) {
        return reinterpret_cast<Function>(GetProcAddress(library_, name));
    }
    void Answer(int result, DWORD detail, const char* family, int flags) {
        Entry<void(WINAPI*)(int, DWORD, LPCSTR, int)>("FontLibrarySetAnswer")(result, detail,
                                                                              family, flags);
    }
    int Calls() { return Entry<int(WINAPI*)()>("FontLibraryCalls")(); }
    int LastOption() { return Entry<int(WINAPI*)()>("FontLibraryLastOption")(); }

    RecordingUIServices services_;
    TempDir files_;
    HMODULE library_ = nullptr;
};
