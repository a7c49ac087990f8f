// Both property sheets of the reference printer as the spooler's callers open them: the
// module is loaded as a library, its exported sheet functions run under the common property
// sheet, and a person goes through the pages, changes page 1000 and presses OK.
#include "tests/support/TestPictures.h"
#include "tests/ui/pages/ModuleSheetFixture.h"

#include "platform/registry/Registry.h"
#include "platform/store/DriverUi.h"
#include "platform/ui/Desktop.h"
#include "platform/ui/PropertySheet.h"

#include <string>
#include <vector>

namespace {

using namespace uisessiontest;

struct SeenPage {
    std::u16string title;
    bool aboutButton = false;
};

class SheetsTest : public ::testing::Test {
protected:
    void SetUp() override {
        machine::reset();
        machine::setMessageBoxEcho(false);
        desktop::reset();
        // Settings such as pages per sheet travel in the record's private part: the
        // application flags of the library that may lie beside the module in the test
        // folder must not cut the record to its public part.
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
    // The printer "Office" on the reference driver given, and the module loaded.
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
    }
    PFNPROPSHEETUI Function(const char* name) {
        return reinterpret_cast<PFNPROPSHEETUI>(GetProcAddress(module_, name));
    }
    // Every page of the sheet in turn, written as a picture; `onPage` may act on each.
    void Visit(HWND sheet, const std::function<void(HWND page, const std::u16string&)>& onPage) {
        HWND tabs = reinterpret_cast<HWND>(SendMessageW(sheet, PSM_GETTABCONTROL, 0, 0));
        const LRESULT count = SendMessageW(tabs, TCM_GETITEMCOUNT, 0, 0);
        for (LRESULT i = 0; i < count; ++i) {
            const std::u16string text = TabText(tabs, i);
            SendMessageW(sheet, PSM_SETCURSEL, WPARAM(i), 0);
            HWND page = reinterpret_cast<HWND>(SendMessageW(sheet, PSM_GETCURRENTPAGEHWND, 0, 0));
            seen_.push_back({text, page && GetDlgItem(page, 11525) != nullptr});
            std::string error;
            EXPECT_TRUE(desktop::render(
                sheet, testpictures::File("sheet-page-" + std::to_string(i) + ".png"), &error))
                << error;
            if (onPage && page)
                onPage(page, text);
        }
    }
    std::vector<std::u16string> Titles() const {
        std::vector<std::u16string> titles;
        for (const SeenPage& page : seen_)
            titles.push_back(page.title);
        return titles;
    }

    std::u16string office_ = u"Office";
    HANDLE printer_ = nullptr;
    HMODULE module_ = nullptr;
    std::vector<SeenPage> seen_;
};

TEST_F(SheetsTest, TheDocumentSheetShowsItsPagesAndOkWritesWhatPage1000Changed) {
    Install(kReferenceDrivers[1]); // PostScript: page 6500 too
    std::vector<BYTE> record(1172);
    DOCUMENTPROPERTYHEADER header{
        sizeof header,        0,       printer_,
        office_.data(),       nullptr, reinterpret_cast<PDEVMODEW>(record.data()),
        DWORD(record.size()), 4 | 2}; // DM_PROMPT | DM_COPY
    UINT landscape = 0;
    int aboutBoxes = 0;
    desktop::queueAction([&](HWND sheet) {
        Visit(sheet, [&](HWND page, const std::u16string& title) {
            // Every page's About button opens the about box.
            desktop::queueAction([&](HWND box) {
                aboutBoxes += GetDlgItem(box, 11521) != nullptr;
                desktop::click(GetDlgItem(box, IDOK));
            });
            desktop::click(GetDlgItem(page, 11525));
            if (title != u"Основные")
                return;
            desktop::typeOver(GetDlgItem(page, 1021), u"5");
            desktop::tabTo(GetDlgItem(page, 1031));
            // Landscape chosen with the keyboard: space on the focused radio button.
            desktop::tabTo(GetDlgItem(page, 1032));
            desktop::press(VK_SPACE);
            landscape = IsDlgButtonChecked(page, 1032);
        });
        desktop::click(GetDlgItem(sheet, IDOK));
    });
    DWORD result = 0;
    EXPECT_EQ(CommonPropertySheetUIW(nullptr, Function("DrvDocumentPropertySheets"),
                                     LPARAM(&header), &result),
              CPSUI_OK);
    EXPECT_EQ(Titles(), (std::vector<std::u16string>{u"Макет", u"Эффекты", u"Бумага", u"Назначение",
                                                     u"  PS", u"Основные", u"Цвет"}));
    for (const SeenPage& page : seen_)
        EXPECT_TRUE(page.aboutButton) << "the About button on every page";
    EXPECT_EQ(aboutBoxes, 7);
    const auto* written = reinterpret_cast<const DEVMODEW*>(record.data());
    EXPECT_EQ(written->dmCopies, 5);
    EXPECT_EQ(landscape, UINT(BST_CHECKED));
    EXPECT_EQ(written->dmOrientation, 2) << "landscape";
    EXPECT_EQ(desktop::abandonedDialogs(), 0);
}

TEST_F(SheetsTest, TheDeviceSheetShowsItsTwoPages) {
    Install(kReferenceDrivers[0]);
    DEVICEPROPERTYHEADER header{sizeof header, 0, printer_, office_.data()};
    desktop::queueAction([&](HWND sheet) {
        Visit(sheet, nullptr);
        desktop::click(GetDlgItem(sheet, IDCANCEL));
    });
    DWORD result = 0;
    EXPECT_EQ(CommonPropertySheetUIW(nullptr, Function("DrvDevicePropertySheets"), LPARAM(&header),
                                     &result),
              CPSUI_CANCEL);
    EXPECT_EQ(Titles(), (std::vector<std::u16string>{u"Лотки", u"Конфигурация"}));
    EXPECT_EQ(desktop::abandonedDialogs(), 0);
}

// A number typed into an edit is the user's even when Enter closes the sheet: the edit keeps
// the focus then, and no loss of it ever tells its group what it holds. The record written
// opens the sheet again on the number typed.
TEST_F(SheetsTest, ANumberTypedAndEnteredIsWhatTheRecordHolds) {
    Install(kReferenceDrivers[0]);
    struct Case {
        const char16_t* title;
        int edit;
        const char16_t* typed;
    } cases[] = {{u"Основные", 1021, u"7"}, {u"Макет", 3015, u"4"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.edit);
        std::vector<BYTE> record(1172), again(1172);
        DOCUMENTPROPERTYHEADER header{
            sizeof header,        0,       printer_,
            office_.data(),       nullptr, reinterpret_cast<PDEVMODEW>(record.data()),
            DWORD(record.size()), 4 | 2}; // DM_PROMPT | DM_COPY
        desktop::queueAction([&](HWND sheet) {
            HWND page = sheettest::ShowSheetPage(sheet, c.title);
            if (!page) {
                desktop::click(GetDlgItem(sheet, IDCANCEL));
                return;
            }
            desktop::typeOver(GetDlgItem(page, c.edit), c.typed);
            desktop::press(VK_RETURN);
        });
        DWORD result = 0;
        EXPECT_EQ(CommonPropertySheetUIW(nullptr, Function("DrvDocumentPropertySheets"),
                                         LPARAM(&header), &result),
                  CPSUI_OK);
        std::u16string shown;
        DOCUMENTPROPERTYHEADER reopen{sizeof reopen,
                                      0,
                                      printer_,
                                      office_.data(),
                                      header.pdmOut,
                                      reinterpret_cast<PDEVMODEW>(again.data()),
                                      DWORD(again.size()),
                                      8 | 4 | 2}; // DM_MODIFY | DM_PROMPT | DM_COPY
        desktop::queueAction([&](HWND sheet) {
            if (HWND page = sheettest::ShowSheetPage(sheet, c.title)) {
                WCHAR text[16] = {};
                GetDlgItemTextW(page, c.edit, text, 16);
                shown = text;
            }
            desktop::click(GetDlgItem(sheet, IDCANCEL));
        });
        EXPECT_EQ(CommonPropertySheetUIW(nullptr, Function("DrvDocumentPropertySheets"),
                                         LPARAM(&reopen), &result),
                  CPSUI_CANCEL);
        EXPECT_EQ(shown, c.typed);
        if (c.edit == 1021) {
            EXPECT_EQ(reinterpret_cast<const DEVMODEW*>(record.data())->dmCopies, 7);
        }
    }
    EXPECT_EQ(desktop::pendingActions(), 0u);
    EXPECT_EQ(desktop::abandonedDialogs(), 0);
}

} // namespace
