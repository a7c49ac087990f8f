/*
 * Tests a printer device context opened with CreateDCW on the spooler. SetUp clears the machine
 * store, registers a driver, and adds a printer named "Office" whose stored settings are A4
 * portrait at 150 dpi. Each test then opens a DC on that printer, either with those stored
 * settings or with its own DEVMODEW. The first test checks how page size and resolution follow
 * from the settings. The second checks the calls and escapes the machine store records for the DC.
 * The third draws a page, saves it as PNG, and reads the file back with libpng.
 */
#include "platform/kernel/Kernel.h"
#include "platform/store/Machine.h"
#include "platform/store/Spooler.h"
#include "tests/platform/GdiTestSupport.h"
#include "tests/support/TempDir.h"

#include <cstring>
#include <fstream>
#include <iterator>
#include <png.h>

namespace {

// Casts away const so that string literals can fill the LPWSTR fields of the Win32 structures
// below.
LPWSTR name(const char16_t* text) { return const_cast<LPWSTR>(text); }

class GdiPrinterTest : public ::testing::Test {
protected:
    void SetUp() override {
        machine::reset();
        // The fields are, in order: version 3, driver name, a null environment, then the driver,
        // data and configuration files. The name must match pDriverName below, or AddPrinterW has
        // no driver to bind to.
        DRIVER_INFO_2W driver{3,
                              name(u"Tarn Colour"),
                              nullptr,
                              name(u"\\drivers\\TARNDRV.DLL"),
                              name(u"\\drivers\\TARNMODEL.DAT"),
                              name(u"\\drivers\\TARNUI.DLL")};
        ASSERT_TRUE(AddPrinterDriverW(nullptr, 2, reinterpret_cast<LPBYTE>(&driver)));
        // The printer's stored record: paper 9 (DMPAPER_A4) at 150 dpi in portrait. The "default
        // record" case in the first test relies on these values.
        DEVMODEW dm = record(9, 150, 1);
        PRINTER_INFO_2W info{};
        info.pPrinterName = name(u"Office");
        info.pPortName = name(u"LPT1:");
        info.pDriverName = name(u"Tarn Colour");
        info.pDevMode = &dm;
        HANDLE printer = AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&info));
        ASSERT_NE(printer, nullptr);
        // Only the registration is needed, so the handle is closed at once and each test opens the
        // printer by name.
        ClosePrinter(printer);
    }

    static DEVMODEW record(SHORT paper, SHORT dpi, SHORT orientation) {
        DEVMODEW dm{};
        // Copies 14 bytes, which is the 6 UTF-16 characters of "Office" plus the terminator; the
        // rest of the field stays zero from dm{}.
        std::memcpy(dm.dmDeviceName, u"Office", 14);
        dm.dmSize = sizeof(DEVMODEW);
        dm.dmPaperSize = paper;
        dm.dmPrintQuality = dpi;
        dm.dmOrientation = orientation;
        return dm;
    }
};

// Each expected size is the paper in inches times dpi. For example, A4 (210 x 297 mm = 8.27 x
// 11.69 in) at 150 gives 1240 x 1754. Letter (8.5 x 11 in) at 300 gives 2550 x 3300. Landscape
// swaps the A4 sides, so 100 dpi gives 1169 x 827. A resolution of 0 gives 600, so A4 becomes 4961
// x 7016.
TEST_F(GdiPrinterTest, PageSizeAndResolutionComeFromThePrinterSettings) {
    struct Case {
        const char* what;
        DEVMODEW dm;
        bool useDefault;
        int width, height, dpi;
    } cases[] = {
        {"the printer's default record: A4 at 150", {}, true, 1240, 1754, 150},
        {"Letter at 300", record(1, 300, 1), false, 2550, 3300, 300},
        {"A4 landscape at 100", record(9, 100, 2), false, 1169, 827, 100},
        {"no resolution: 600", record(9, 0, 1), false, 4961, 7016, 600},
    };
    for (Case& c : cases) {
        // With a null DEVMODE the printer's stored record applies, so that case must come out as
        // A4 at 150.
        HDC dc = CreateDCW(u"WINSPOOL", u"Office", nullptr, c.useDefault ? nullptr : &c.dm);
        ASSERT_NE(dc, nullptr) << c.what;
        EXPECT_EQ(GetDeviceCaps(dc, HORZRES), c.width) << c.what;
        EXPECT_EQ(GetDeviceCaps(dc, VERTRES), c.height) << c.what;
        EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSX), c.dpi) << c.what;
        EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSY), c.dpi) << c.what;
        EXPECT_EQ(GetDeviceCaps(dc, TECHNOLOGY), DT_RASPRINTER) << c.what;
        DeleteDC(dc);
    }
    // An unregistered printer name gives no DC and sets ERROR_INVALID_PRINTER_NAME.
    EXPECT_EQ(CreateDCW(u"WINSPOOL", u"Nowhere", nullptr, nullptr), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PRINTER_NAME));
    // A user size in tenths of a millimetre.
    DEVMODEW custom = record(0, 254, 1);
    custom.dmPaperWidth = 1000;
    custom.dmPaperLength = 500;
    HDC dc = CreateDCW(u"WINSPOOL", u"Office", nullptr, &custom);
    EXPECT_EQ(GetDeviceCaps(dc, HORZRES), 1000);
    EXPECT_EQ(GetDeviceCaps(dc, VERTRES), 500);
    DeleteDC(dc);
}

TEST_F(GdiPrinterTest, EveryCallAndEscapeIsRecordedWithItsBytes) {
    DEVMODEW dm = record(9, 72, 1);
    HDC dc = CreateDCW(u"WINSPOOL", u"Office", nullptr, &dm);
    ASSERT_NE(dc, nullptr);
    DOCINFOW doc{sizeof(DOCINFOW), u"Report", nullptr, nullptr, 0};
    EXPECT_GT(StartDocW(dc, &doc), 0);
    EXPECT_EQ(StartPage(dc), 1);
    // The bytes at 110 show how these three values are laid out in memory: each word low byte
    // first. RGB puts red in the low byte, so RGB(255,232,232) becomes 255,232,232,0.
    const uint32_t bracket[3] = {0xCFC14712, 1, RGB(255, 232, 232)};
    // With no result set for this escape, ExtEscape returns 1.
    EXPECT_EQ(
        ExtEscape(dc, 0x303EB8ED, sizeof(bracket), reinterpret_cast<LPCSTR>(bracket), 0, nullptr),
        1);
    SaveDC(dc);
    SetGraphicsMode(dc, GM_COMPATIBLE);
    SetTextAlign(dc, 0);
    IntersectClipRect(dc, 0, 0, 100, 100);
    ExtTextOutW(dc, 10, 20, 0, nullptr, u"Да", 2, nullptr);
    RestoreDC(dc, -1);
    // sizeof includes the terminator, so 5 bytes are passed and the recorded input ends with 0.
    const char name[] = "user";
    // Sets the value ExtEscape returns for this escape code, which is why the next call expects 0.
    machine::setEscapeResult(0x303EB8EF, 0);
    EXPECT_EQ(ExtEscape(dc, 0x303EB8EF, sizeof(name), name, 0, nullptr), 0);
    EXPECT_EQ(EndPage(dc), 1);
    EXPECT_EQ(EndDoc(dc), 1);

    // Escapes are kept in call order together with a copy of their input bytes.
    auto escapes = machine::printerEscapes(dc);
    ASSERT_EQ(escapes.size(), 2u);
    EXPECT_EQ(escapes[0].escape, 0x303EB8ED);
    EXPECT_EQ(escapes[0].input,
              (std::vector<uint8_t>{0x12, 0x47, 0xC1, 0xCF, 1, 0, 0, 0, 255, 232, 232, 0}));
    EXPECT_EQ(escapes[1].input, (std::vector<uint8_t>{'u', 's', 'e', 'r', 0}));
    std::vector<std::string> functions;
    for (const auto& call : machine::printerCalls(dc))
        functions.push_back(call.function);
    // CreateDCW is absent from the call log. Every GDI call after it, including both escapes and
    // the calls inside SaveDC/RestoreDC, is listed in order.
    EXPECT_EQ(functions, (std::vector<std::string>{"StartDocW", "StartPage", "ExtEscape", "SaveDC",
                                                   "SetGraphicsMode", "SetTextAlign",
                                                   "IntersectClipRect", "ExtTextOutW", "RestoreDC",
                                                   "ExtEscape", "EndPage", "EndDoc"}));
    // Index 7 is the ExtTextOutW call. Its arguments are recorded as x, y and options, then "null"
    // for the absent rectangle, then the quoted text.
    EXPECT_EQ(machine::printerCalls(dc)[7].arguments, "10,20,0 null \"Да\"");
    EXPECT_EQ(machine::printerPagesEnded(dc), 1);
    // Escapes with input they do not have are refused and not recorded.
    EXPECT_EQ(ExtEscape(dc, 1, 4, nullptr, 0, nullptr), -1);
    EXPECT_EQ(machine::printerEscapes(dc).size(), 2u);
    // The page was already ended at 104, so a second EndPage fails.
    EXPECT_EQ(EndPage(dc), SP_ERROR) << "no page is open";
    DeleteDC(dc);
}

TEST_F(GdiPrinterTest, APageSavesAsAPngThatShowsWhatWasDrawn) {
    // At 50 dpi, A4 is 8.27 x 11.69 in, which is 413 x 585 pixels: the width and height checked in
    // the PNG header below.
    DEVMODEW dm = record(9, 50, 1);
    HDC dc = CreateDCW(u"WINSPOOL", u"Office", nullptr, &dm);
    DOCINFOW doc{sizeof(DOCINFOW), u"Picture", nullptr, nullptr, 0};
    StartDocW(dc, &doc);
    StartPage(dc);
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    HGDIOBJ old = SelectObject(dc, red);
    // The bounding box 50..350 by 50..250 centres the ellipse on (200,150). The red brush fills it
    // and the default pen outlines it, so (50,150) lies on the black edge.
    Ellipse(dc, 50, 50, 350, 250);
    SelectObject(dc, old);
    DeleteObject(red);
    LOGFONTW log{};
    // A negative height asks for a 40-pixel character height. The escapement is in tenths of a
    // degree, so 300 turns the text 30 degrees.
    log.lfHeight = -40;
    log.lfEscapement = 300;
    std::memcpy(log.lfFaceName, u"Arial", 12);
    HFONT font = CreateFontIndirectW(&log);
    SelectObject(dc, font);
    SetBkMode(dc, TRANSPARENT);
    TextOutW(dc, 60, 500, u"Конфиденциально", 15);
    // The stock font is selected back before the created font is deleted, so the DC never holds a
    // deleted font.
    SelectObject(dc, GetStockObject(SYSTEM_FONT));
    DeleteObject(font);
    EndPage(dc);
    // EndPage does not clear the surface; the page stays readable until StartPage.
    EXPECT_EQ(GetPixel(dc, 200, 150), RGB(255, 0, 0)) << "the page stays until the next";

    TempDir dir;
    std::string error;
    ASSERT_TRUE(machine::writePng(dc, dir.file("page.png"), &error)) << error;
    ASSERT_TRUE(machine::writePng(dc, dir.file("again.png"), &error)) << error;
    std::ifstream a(dir.file("page.png"), std::ios::binary),
        b(dir.file("again.png"), std::ios::binary);
    std::vector<uint8_t> first{std::istreambuf_iterator<char>(a), {}};
    std::vector<uint8_t> second{std::istreambuf_iterator<char>(b), {}};
    // 33 bytes are the 8-byte signature plus the IHDR chunk (4 length, 4 type, 13 data, 4 CRC), so
    // the header reads below stay in range.
    ASSERT_GT(first.size(), 33u);
    EXPECT_EQ(first, second) << "the same page gives the same file";
    EXPECT_EQ(std::vector<uint8_t>(first.begin(), first.begin() + 8),
              (std::vector<uint8_t>{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'}));
    // The header holds the page's size: A4 at 50 dots per inch.
    auto be32 = [&](size_t at) {
        // Reads a big-endian 32-bit value. IHDR's width sits at offset 16 (8 signature + 4 length
        // + 4 type) and its height at 20.
        return (first[at] << 24) | (first[at + 1] << 16) | (first[at + 2] << 8) | first[at + 3];
    };
    EXPECT_EQ(be32(16), 413);
    EXPECT_EQ(be32(20), 585);
    // Read back, the picture shows the ellipse where it was drawn on the white page.
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_file(&image, dir.file("page.png").c_str()));
    image.format = PNG_FORMAT_RGB;
    // PNG_IMAGE_SIZE gives 3 bytes per pixel for PNG_FORMAT_RGB with rows packed, which is what
    // pixel() indexes with (y * width + x) * 3.
    std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
    ASSERT_TRUE(png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr));
    auto pixel = [&](int x, int y) {
        const uint8_t* p = rgb.data() + (static_cast<size_t>(y) * image.width + x) * 3;
        // Repacks the bytes into a COLORREF, so white reads 0xFFFFFF and black reads 0.
        return RGB(p[0], p[1], p[2]);
    };
    EXPECT_EQ(pixel(200, 150), RGB(255, 0, 0));
    EXPECT_EQ(pixel(50, 150), 0u) << "the pen's outline";
    EXPECT_EQ(pixel(10, 10), 0xFFFFFFu);
    // The last pixel of the 413 x 585 page.
    EXPECT_EQ(pixel(412, 584), 0xFFFFFFu);
    // The "missing" directory does not exist inside the temporary directory, so the write fails
    // and fills error.
    EXPECT_FALSE(machine::writePng(dc, dir.file("missing/page.png"), &error));
    EXPECT_FALSE(error.empty());
    StartPage(dc);
    // StartPage clears the surface to white.
    EXPECT_EQ(GetPixel(dc, 200, 150), 0xFFFFFFu) << "a new page starts white";
    EndPage(dc);
    EndDoc(dc);
    DeleteDC(dc);
}

} // namespace
