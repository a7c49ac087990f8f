// The property sheets of a reference printer as a person meets them: a fresh machine (its
// code page that of the interface's language), the
// printer "Office" added and set up by its driver (the spooler's printer event, which adds
// the forms of the printer's own papers), the module loaded as the spooler loads it, its
// sheets shown through its exports under the common property sheet, and what an
// application asks of the same printer answered by the module's device capabilities.
#pragma once

#include "tests/ui/framework/SessionFixture.h"

#include "platform/registry/Registry.h"
#include "platform/store/DriverUi.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Desktop.h"
#include "platform/ui/PropertySheet.h"

#include <functional>
#include <string>
#include <vector>

namespace sheettest {

using namespace uisessiontest;

// The capability indexes the tests ask.
inline constexpr WORD kPapers = 2;
inline constexpr WORD kPaperSizes = 3;
inline constexpr WORD kBins = 6;
inline constexpr WORD kBinNames = 12;
inline constexpr WORD kResolutions = 13;
inline constexpr WORD kPaperNames = 16;
inline constexpr size_t kPaperNameLength = 64;
inline constexpr size_t kBinNameLength = 24;

// The mode bits of the document properties.
inline constexpr DWORD kCopy = 2;
inline constexpr DWORD kPrompt = 4;
inline constexpr DWORD kModify = 8;
inline constexpr size_t kRecordSize = 1172;

using Record = std::vector<BYTE>;
inline DEVMODEW* AsRecord(Record& record) { return reinterpret_cast<DEVMODEW*>(record.data()); }

// A text for a failure message: its ASCII characters, '?' for the others.
inline std::string Narrow(const std::u16string& text) {
    std::string out;
    for (char16_t c : text)
        out += c < 0x80 ? char(c) : '?';
    return out;
}

// The text of a fixed-width name field (up to its first zero).
inline std::u16string Field(const WCHAR* field, size_t length) {
    size_t n = 0;
    while (n < length && field[n])
        ++n;
    return std::u16string(field, n);
}

// Shows the sheet's page of that title, as a click on its tab does; null when there is none
// (a failure of the test).
inline HWND ShowSheetPage(HWND sheet, const std::u16string& title) {
    HWND tabs = reinterpret_cast<HWND>(SendMessageW(sheet, PSM_GETTABCONTROL, 0, 0));
    const LRESULT count = SendMessageW(tabs, TCM_GETITEMCOUNT, 0, 0);
    for (LRESULT i = 0; i < count; ++i) {
        if (TabText(tabs, i) != title)
            continue;
        SendMessageW(sheet, PSM_SETCURSEL, WPARAM(i), 0);
        return reinterpret_cast<HWND>(SendMessageW(sheet, PSM_GETCURRENTPAGEHWND, 0, 0));
    }
    ADD_FAILURE() << "no page \"" << Narrow(title) << "\"";
    return nullptr;
}

class ModuleSheetTest : public ::testing::Test {
protected:
    void SetUp() override {
        machine::reset();
        machine::setMessageBoxEcho(false);
        // A machine of the interface's language, where names in the printer's data matter.
        machine::setAnsiCodePage(1251);
        desktop::reset();
        // Settings such as pages per sheet travel in the record's private part: the
        // application flags of the library that may lie beside the module in the test
        // folder must not cut the record to its public part, as they never do the spooler's.
        HKEY settings = nullptr;
        ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"SOFTWARE\\Marrowind\\Tarn FA Drivers", 0,
                                  nullptr, 0, KEY_ALL_ACCESS, nullptr, &settings, nullptr),
                  ERROR_SUCCESS);
        const DWORD no = 0;
        ASSERT_EQ(RegSetValueExW(settings, u"EnableDevmodeAppflag", 0, REG_DWORD,
                                 reinterpret_cast<const BYTE*>(&no), sizeof no),
                  ERROR_SUCCESS);
        RegCloseKey(settings);
    }
    void TearDown() override {
        if (printer_)
            ClosePrinter(printer_);
        if (module_)
            FreeLibrary(module_);
        desktop::reset();
        machine::reset();
    }

    // The printer "Office" on the reference driver, set up by the driver, and the module.
    void Install(const ReferenceDriver& reference) {
        std::u16string name = Widened(reference.driverName),
                       data = BesideProgram(reference.dataFile),
                       config = BesideProgram("TARNUI.DLL"), file;
        DRIVER_INFO_2W info{3, name.data(), nullptr, file.data(), data.data(), config.data()};
        ASSERT_TRUE(AddPrinterDriverW(nullptr, 2, reinterpret_cast<LPBYTE>(&info)));
        std::u16string port = u"LPT1:";
        PRINTER_INFO_2W printer{};
        printer.pPrinterName = office_.data();
        printer.pPortName = port.data();
        printer.pDriverName = name.data();
        printer_ = AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&printer));
        ASSERT_NE(printer_, nullptr);
        module_ = LoadLibraryW(config.c_str());
        ASSERT_NE(module_, nullptr);
        using PrinterEvent = BOOL(WINAPI*)(LPWSTR, int, DWORD, LPARAM);
        auto event = reinterpret_cast<PrinterEvent>(GetProcAddress(module_, "DrvPrinterEvent"));
        ASSERT_NE(event, nullptr);
        ASSERT_TRUE(event(office_.data(), PRINTER_EVENT_INITIALIZE, 0, 0));
    }

    // --- What an application is told --------------------------------------------------------
    DWORD Capability(WORD index, void* output, const Record* record = nullptr) {
        using Call = DWORD(WINAPI*)(HANDLE, LPWSTR, WORD, void*, DEVMODEW*);
        auto call = reinterpret_cast<Call>(GetProcAddress(module_, "DrvDeviceCapabilities"));
        EXPECT_NE(call, nullptr);
        auto* devmode =
            record ? reinterpret_cast<DEVMODEW*>(const_cast<BYTE*>(record->data())) : nullptr;
        return call ? call(printer_, office_.data(), index, output, devmode) : 0xFFFFFFFFu;
    }
    // The answer as a list of entries, each `width` items of T.
    template <class T>
    std::vector<T> CapabilityList(WORD index, size_t width = 1) {
        const DWORD count = Capability(index, nullptr);
        if (count == 0xFFFFFFFFu)
            return {};
        std::vector<T> entries(count * width + width);
        EXPECT_EQ(Capability(index, entries.data()), count);
        entries.resize(count * width);
        return entries;
    }
    std::vector<std::u16string> Names(WORD index, size_t length) {
        const std::vector<WCHAR> fields = CapabilityList<WCHAR>(index, length);
        std::vector<std::u16string> names;
        for (size_t i = 0; i + length <= fields.size(); i += length)
            names.push_back(Field(fields.data() + i, length));
        return names;
    }
    // The printer's default record for an application (DocumentProperties with DM_COPY).
    Record DefaultRecord() {
        Record record(kRecordSize);
        using Call = LONG(WINAPI*)(HWND, HANDLE, LPWSTR, DEVMODEW*, DEVMODEW*, DWORD);
        auto call = reinterpret_cast<Call>(GetProcAddress(module_, "DrvDocumentProperties"));
        EXPECT_NE(call, nullptr);
        if (call) {
            EXPECT_EQ(call(nullptr, printer_, office_.data(), AsRecord(record), nullptr, kCopy),
                      IDOK);
        }
        return record;
    }

    // --- The sheets ----------------------------------------------------------------------------
    // The document sheet as an application shows it (with the record given, or the printer's
    // defaults): act runs on the sheet, then OK or Cancel is pressed. The record the sheet
    // writes.
    Record DocumentSheetWith(const Record* input, const std::function<void(HWND sheet)>& act,
                             bool ok = true) {
        Record output(kRecordSize);
        Record in = input ? *input : Record();
        DOCUMENTPROPERTYHEADER header{sizeof header,
                                      0,
                                      printer_,
                                      office_.data(),
                                      input ? AsRecord(in) : nullptr,
                                      AsRecord(output),
                                      DWORD(output.size()),
                                      kPrompt | kCopy | (input ? kModify : 0)};
        RunSheet("DrvDocumentPropertySheets", LPARAM(&header), act, ok);
        return output;
    }
    // The same, acting on the page of that title.
    Record DocumentSheet(const Record* input, const std::u16string& title,
                         const std::function<void(HWND page)>& act, bool ok = true) {
        return DocumentSheetWith(input, OnPage(title, act), ok);
    }
    // The device sheet as the printer folder shows it.
    void DeviceSheetWith(const std::function<void(HWND sheet)>& act, bool ok = true) {
        DEVICEPROPERTYHEADER header{sizeof header, 0, printer_, office_.data()};
        RunSheet("DrvDevicePropertySheets", LPARAM(&header), act, ok);
    }
    void DeviceSheet(const std::u16string& title, const std::function<void(HWND page)>& act,
                     bool ok = true) {
        DeviceSheetWith(OnPage(title, act), ok);
    }
    static HWND ShowPage(HWND sheet, const std::u16string& title) {
        return ShowSheetPage(sheet, title);
    }
    // --- Controls --------------------------------------------------------------------------------
    static std::vector<std::u16string> Texts(HWND combo) {
        std::vector<std::u16string> texts;
        const LRESULT count = SendMessageW(combo, CB_GETCOUNT, 0, 0);
        for (LRESULT i = 0; i < count; ++i) {
            WCHAR text[256] = {};
            SendMessageW(combo, CB_GETLBTEXT, WPARAM(i), LPARAM(text));
            texts.emplace_back(text);
        }
        return texts;
    }
    static std::vector<LPARAM> Data(HWND combo) {
        std::vector<LPARAM> data;
        const LRESULT count = SendMessageW(combo, CB_GETCOUNT, 0, 0);
        for (LRESULT i = 0; i < count; ++i)
            data.push_back(SendMessageW(combo, CB_GETITEMDATA, WPARAM(i), 0));
        return data;
    }
    // The text of the combo's selection; empty when none.
    static std::u16string Selected(HWND combo) {
        const LRESULT index = SendMessageW(combo, CB_GETCURSEL, 0, 0);
        const std::vector<std::u16string> texts = Texts(combo);
        return index >= 0 && size_t(index) < texts.size() ? texts[size_t(index)] : u"";
    }
    // Chooses the item of that text as a person would; false when the combo has none.
    static bool ChooseText(HWND combo, const std::u16string& text) {
        const std::vector<std::u16string> texts = Texts(combo);
        for (size_t i = 0; i < texts.size(); ++i)
            if (texts[i] == text) {
                desktop::choose(combo, int(i));
                return true;
            }
        return false;
    }
    static std::u16string WindowText(HWND window) {
        WCHAR text[512] = {};
        const int n = GetWindowTextW(window, text, 512);
        return std::u16string(text, size_t(n > 0 ? n : 0));
    }

    std::u16string office_ = u"Office";
    HANDLE printer_ = nullptr;
    HMODULE module_ = nullptr;

private:
    static std::function<void(HWND)> OnPage(const std::u16string& title,
                                            const std::function<void(HWND page)>& act) {
        return [title, act](HWND sheet) {
            if (HWND page = ShowPage(sheet, title); page && act)
                act(page);
        };
    }
    void RunSheet(const char* function, LPARAM header, const std::function<void(HWND sheet)>& act,
                  bool ok) {
        desktop::queueAction([&](HWND sheet) {
            if (act)
                act(sheet);
            desktop::click(GetDlgItem(sheet, ok ? IDOK : IDCANCEL));
        });
        auto sheetFunction = reinterpret_cast<PFNPROPSHEETUI>(GetProcAddress(module_, function));
        ASSERT_NE(sheetFunction, nullptr);
        DWORD result = 0;
        EXPECT_EQ(CommonPropertySheetUIW(nullptr, sheetFunction, header, &result),
                  ok ? CPSUI_OK : CPSUI_CANCEL);
        EXPECT_EQ(desktop::pendingActions(), 0u);
    }
};

} // namespace sheettest
