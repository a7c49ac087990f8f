// The device sheet as the spooler's caller opens it, through the loaded module: a person
// assigns a paper to the multi-purpose tray on the forms page, presses OK, and finds it there
// when the sheet opens again; the configuration page shows the printer with the chosen tray.
#include "tests/support/TestPictures.h"
#include "tests/ui/framework/SessionFixture.h"

#include "platform/store/DriverUi.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Desktop.h"
#include "platform/ui/PropertySheet.h"

#include <string>
#include <vector>

namespace {

using namespace uisessiontest;

// Fixture for the device sheet. It installs the first reference driver, adds a printer named by
// office_ on that driver, and loads the configuration module that the tests call into. Each test
// then opens the sheet through RunSheet.
class DeviceSheetFormsTest : public ::testing::Test {
protected:
    // The steps run in order. The driver must exist before AddPrinterW can name it. The module is
    // loaded from the same path given as the driver's configuration file. A failed ASSERT returns
    // early and leaves later members null, which TearDown checks for.
    void SetUp() override {
        // Machine and desktop state are reset first, so no queued action or recorded message box
        // from an earlier test carries over.
        machine::reset();
        machine::setMessageBoxEcho(false);
        desktop::reset();
        const ReferenceDriver& reference = kReferenceDrivers[0];
        // `file` is left empty, so the driver path field gets a pointer to an empty string. The
        // data and configuration files are resolved beside the test program.
        std::u16string name = Widened(reference.driverName),
                       data = BesideProgram(reference.dataFile),
                       config = BesideProgram("TARNUI.DLL"), file;
        // DRIVER_INFO_2W in field order: version 3, driver name, a null environment, driver path,
        // data file and configuration file.
        DRIVER_INFO_2W info{3, name.data(), nullptr, file.data(), data.data(), config.data()};
        ASSERT_TRUE(AddPrinterDriverW(nullptr, 2, reinterpret_cast<LPBYTE>(&info)));
        std::u16string port = u"LPT1:";
        // Value-initialised, so every field not set below stays null or zero.
        PRINTER_INFO_2W printer{};
        printer.pPrinterName = office_.data();
        printer.pPortName = port.data();
        printer.pDriverName = name.data();
        // The handle stays open for the whole test, because RunSheet hands it to the sheet through
        // the property header.
        printer_ = AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&printer));
        ASSERT_NE(printer_, nullptr);
        module_ = LoadLibraryW(config.c_str());
        ASSERT_NE(module_, nullptr);
    }
    // Releases only what SetUp actually obtained, then resets the desktop and machine so nothing
    // leaks into the next test.
    void TearDown() override {
        if (printer_)
            ClosePrinter(printer_);
        if (module_)
            FreeLibrary(module_);
        desktop::reset();
        machine::reset();
    }
    // Opens the device sheet; `act` works on the pages, then OK or Cancel closes it.
    LONG RunSheet(const std::function<void(HWND sheet)>& act, int button) {
        // The action runs once the sheet window exists, inside the modal call below. Capturing by
        // reference is sound because CommonPropertySheetUIW returns only after the button has
        // closed the sheet.
        desktop::queueAction([&](HWND sheet) {
            act(sheet);
            desktop::click(GetDlgItem(sheet, button));
        });
        // Header fields are the structure size, flags 0, the open printer handle and the printer
        // name. It is a local that lives through the call.
        DEVICEPROPERTYHEADER header{sizeof header, 0, printer_, office_.data()};
        DWORD result = 0;
        // The sheet callback is taken from the loaded module by its export name.
        auto sheets =
            reinterpret_cast<PFNPROPSHEETUI>(GetProcAddress(module_, "DrvDevicePropertySheets"));
        // The tests expect CPSUI_OK after IDOK and CPSUI_CANCEL after IDCANCEL.
        return CommonPropertySheetUIW(nullptr, sheets, LPARAM(&header), &result);
    }
    // Selects the tab first, so that PSM_GETCURRENTPAGEHWND reports the window of the requested
    // page.
    static HWND Page(HWND sheet, int index) {
        SendMessageW(sheet, PSM_SETCURSEL, WPARAM(index), 0);
        return reinterpret_cast<HWND>(SendMessageW(sheet, PSM_GETCURRENTPAGEHWND, 0, 0));
    }
    // Reads the item data of the current selection. CB_GETCURSEL gives -1 when nothing is
    // selected, and the helper then returns -1 too.
    static LPARAM SelectedData(HWND page, int id) {
        HWND combo = GetDlgItem(page, id);
        const LRESULT index = SendMessageW(combo, CB_GETCURSEL, 0, 0);
        return index < 0 ? -1 : SendMessageW(combo, CB_GETITEMDATA, WPARAM(index), 0);
    }
    // Finds an entry by its item data rather than its text, so the test does not depend on display
    // strings. Returns the first match, or -1 if none matches.
    static int IndexOf(HWND page, int id, LPARAM data) {
        HWND combo = GetDlgItem(page, id);
        const LRESULT count = SendMessageW(combo, CB_GETCOUNT, 0, 0);
        for (LRESULT i = 0; i < count; ++i)
            if (SendMessageW(combo, CB_GETITEMDATA, WPARAM(i), 0) == data)
                return int(i);
        return -1;
    }

    // Kept as a member so its buffer outlives both the printer info and every header that points
    // at it.
    std::u16string office_ = u"Office";
    HANDLE printer_ = nullptr;
    HMODULE module_ = nullptr;
};

// The sheet runs twice. The first run changes the forms page and presses OK. The second only reads
// and cancels, so what it sees must have been stored by the first.
TEST_F(DeviceSheetFormsTest, AnAssignmentMadeOnTheFormsPageIsThereNextTime) {
    constexpr LPARAM kLetter = 1;
    EXPECT_EQ(
        RunSheet(
            [&](HWND sheet) {
                HWND forms = Page(sheet, 0);
                ASSERT_NE(forms, nullptr);
                // A fresh printer shows item data 6 in combo 12003 and 0 in combo 12006.
                EXPECT_EQ(SelectedData(forms, 12003), 6);
                EXPECT_EQ(SelectedData(forms, 12006), 0);
                // The entry is looked up by its item data kLetter, then chosen as a person would
                // choose it.
                const int letter = IndexOf(forms, 12006, kLetter);
                ASSERT_GE(letter, 0);
                desktop::choose(GetDlgItem(forms, 12006), letter);
                // Combo 12008 must offer the entry whose item data is 11102.
                const int plain = IndexOf(forms, 12008, 11102);
                ASSERT_GE(plain, 0);
                desktop::choose(GetDlgItem(forms, 12008), plain);
                std::string error;
                // A render failure is reported with its error text but does not stop the remaining
                // checks.
                EXPECT_TRUE(desktop::render(sheet, testpictures::File("device-forms.png"), &error))
                    << error;
                // The configuration page is made current before rendering, so the second picture
                // shows it.
                HWND configuration = Page(sheet, 1);
                EXPECT_TRUE(
                    desktop::render(sheet, testpictures::File("device-configuration.png"), &error))
                    << error;
                EXPECT_NE(GetDlgItem(configuration, 2021), nullptr);
            },
            IDOK),
        CPSUI_OK);
    // Both start at -1, so a read action that never ran fails the checks below.
    LPARAM size = -1, type = -1;
    EXPECT_EQ(RunSheet(
                  [&](HWND sheet) {
                      HWND forms = Page(sheet, 0);
                      size = SelectedData(forms, 12006);
                      type = SelectedData(forms, 12008);
                  },
                  IDCANCEL),
              CPSUI_CANCEL);
    EXPECT_EQ(size, kLetter);
    EXPECT_EQ(type, 11102);
    // Every dialog that opened was answered.
    EXPECT_EQ(desktop::abandonedDialogs(), 0);
}

} // namespace
