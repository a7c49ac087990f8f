/*
 * Checks how resources of the test modules are found and read. It covers strings by id, with exact
 * characters and truncation, and raw resources by type and name, both through the module handle
 * and by parsing the module file with platform::ResourceImage. It also covers cursors, bitmaps
 * built by the installed paint services, version information, and what freeing and reloading a
 * library does. Bitmap loading goes from the resource data to paintServices().bitmapFromResource,
 * which one test replaces with setPaintServices and then restores to gdiPaintServices. Bitmap 300
 * is 64 bytes: a 40-byte header and two 12-byte rows of a 4 by 2 picture, which several tests read
 * pixel by pixel.
 */
#include "UiTestSupport.h"
#include "platform/gdi/Gdi.h"
#include "platform/gdi/GdiMachine.h"
#include "platform/gdi/Version.h"
#include "platform/kernel/ResourceImage.h"
#include "platform/kernel/WinPath.h"
#include "platform/ui/PaintServices.h"

#include <cstring>
#include <vector>

namespace {

using ResourceTest = UiTest;

TEST_F(ResourceTest, StringsKeepTheirExactCharacters) {
    struct Case {
        UINT id;
        std::u16string text;
    } cases[] = {
        // The multiplication sign is the Cyrillic letter; the draft mode has a Latin 'o'.
        {100, u"\u0424\u043e\u0440\u043c\u0430\u0442 210 \u0445 297 \u043c\u043c"},
        {101, u"\u0427\u0435\u0440\u043d\u043e\u0432o\u0439"},
        {111, u"\u041f\u043e\u0441\u043b\u0435\u0434\u043d\u044f\u044f \u0441\u0442\u0440\u043e"
              u"\u043a\u0430 \u0431\u043b\u043e\u043a\u0430"},
        {112, u"\u041f\u0435\u0440\u0432\u0430\u044f \u0441\u0442\u0440\u043e\u043a\u0430 "
              u"\u0441\u043b\u0435\u0434\u0443\u044e\u0449\u0435\u0433\u043e \u0431\u043b\u043e"
              u"\u043a\u0430"},
        {200, u"Only in English"}, // no Russian text: the English one stands in
    };
    for (const Case& c : cases) {
        WCHAR buffer[64];
        // The return value is the character count without the terminator. The text must match code
        // unit for code unit.
        EXPECT_EQ(LoadStringW(module, c.id, buffer, 64), static_cast<int>(c.text.size())) << c.id;
        EXPECT_EQ(std::u16string(buffer), c.text) << c.id;
    }
}

TEST_F(ResourceTest, MissingStringsShortBuffersAndTheReadOnlyForm) {
    // The buffer starts non-empty so the test can see that the missing id 103 leaves an empty
    // string and returns 0.
    WCHAR buffer[8] = {u'x'};
    EXPECT_EQ(LoadStringW(module, 103, buffer, 8), 0);
    EXPECT_EQ(buffer[0], 0);
    // With room for 4, three characters are copied and the fourth slot takes the terminator, so 3
    // comes back.
    EXPECT_EQ(LoadStringW(module, 102, buffer, 4), 3);
    EXPECT_EQ(std::u16string(buffer), u"\u041f\u043e\u0434");
    const WCHAR* text = nullptr;
    // A size of 0 asks for a pointer to the text inside the resource rather than a copy. The count
    // is the full 9, and the text is read by length because text in place need not end in a zero.
    EXPECT_EQ(LoadStringW(module, 102, reinterpret_cast<LPWSTR>(&text), 0), 9);
    EXPECT_EQ(std::u16string(text, 9), u"\u041f\u043e\u0434\u0441\u043a\u0430\u0437\u043a\u0430");
    EXPECT_EQ(LoadStringW(nullptr, 102, buffer, 8), 0); // the test program has none
}

TEST_F(ResourceTest, FoundByTypeAndNameReadInPlaceAndFromTheFile) {
    HRSRC bitmap = FindResourceW(module, MAKEINTRESOURCEW(300), RT_BITMAP);
    ASSERT_NE(bitmap, nullptr);
    // The size is the 40-byte header plus two 12-byte rows, and the data's first DWORD is that
    // header size.
    EXPECT_EQ(SizeofResource(module, bitmap), 40u + 2 * 12);
    const void* data = LockResource(LoadResource(module, bitmap));
    DWORD headerSize = 0;
    std::memcpy(&headerSize, data, 4);
    EXPECT_EQ(headerSize, 40u);
    // An absent name returns null and sets ERROR_RESOURCE_NAME_NOT_FOUND. The "#300" string form
    // names the same resource as the integer 300.
    EXPECT_EQ(FindResourceW(module, MAKEINTRESOURCEW(301), RT_BITMAP), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_NAME_NOT_FOUND));
    EXPECT_NE(FindResourceW(module, u"#300", RT_BITMAP), nullptr);

    WCHAR path[MAX_PATH];
    GetModuleFileNameW(module, path, MAX_PATH);
    // The module file is parsed on its own, and its entry for the same type, name and language
    // 0x419 must match the loaded bytes exactly.
    std::vector<uint8_t> bytes =
        platform::ResourceImage::readFile(platform::WinPath::toPosix(path));
    platform::ResourceImage fromFile(bytes.data(), bytes.size());
    const platform::ResourceEntry* entry =
        fromFile.find(platform::ResourceKey::from(RT_BITMAP),
                      platform::ResourceKey::from(MAKEINTRESOURCEW(300)), 0x419);
    ASSERT_NE(entry, nullptr);
    ASSERT_EQ(entry->size, SizeofResource(module, bitmap));
    EXPECT_EQ(std::memcmp(entry->data, data, entry->size), 0);
    // A file that cannot be read gives an empty vector.
    EXPECT_TRUE(platform::ResourceImage::readFile("/nonexistent/file").empty());
    // A handle that names no module finds nothing (and is not looked into).
    EXPECT_EQ(FindResourceW(reinterpret_cast<HMODULE>(0x1234560), MAKEINTRESOURCEW(300), RT_BITMAP),
              nullptr);
}

TEST_F(ResourceTest, CursorsAndBitmapsComeFromTheModule) {
    // A cursor the module has loads, and a missing one gives null. System cursors differ from one
    // another, and the same one comes back as the same handle.
    EXPECT_NE(LoadCursorW(module, MAKEINTRESOURCEW(400)), nullptr);
    EXPECT_EQ(LoadCursorW(module, MAKEINTRESOURCEW(401)), nullptr);
    EXPECT_NE(LoadCursorW(nullptr, IDC_ARROW), LoadCursorW(nullptr, IDC_WAIT));
    EXPECT_EQ(LoadCursorW(nullptr, IDC_HAND), LoadCursorW(nullptr, IDC_HAND));

    // Bitmaps are made by the drawing services from the resource's data.
    platform::ui::setPaintServices({});
    EXPECT_EQ(LoadBitmapW(module, MAKEINTRESOURCEW(300)), nullptr);
    static DWORD seenSize = 0;
    platform::ui::PaintServices services;
    services.bitmapFromResource = [](const void*, DWORD size) {
        seenSize = size;
        return reinterpret_cast<HBITMAP>(0x5A5A0);
    };
    platform::ui::setPaintServices(services);
    EXPECT_EQ(LoadBitmapW(module, MAKEINTRESOURCEW(300)), reinterpret_cast<HBITMAP>(0x5A5A0));
    EXPECT_EQ(seenSize, 64u);
    // The GDI services are put back so the rest of this test gets real bitmaps.
    platform::ui::setPaintServices(platform::ui::gdiPaintServices());

    // The graphics side makes a real bitmap: 4 by 2, red, green, blue and white in each row
    // (stored bottom up).
    HBITMAP swatch = LoadBitmapW(module, MAKEINTRESOURCEW(300));
    ASSERT_NE(swatch, nullptr);
    SIZE size{};
    ASSERT_TRUE(platform::ui::paintServices().bitmapSize(swatch, &size));
    EXPECT_EQ(size.cx, 4);
    EXPECT_EQ(size.cy, 2);
    HDC memory = CreateCompatibleDC(nullptr);
    HGDIOBJ previous = SelectObject(memory, swatch);
    // Each row holds red, green, blue and white, so (0,0) is red, (2,1) blue and (3,0) white.
    EXPECT_EQ(GetPixel(memory, 0, 0), RGB(255, 0, 0));
    EXPECT_EQ(GetPixel(memory, 2, 1), RGB(0, 0, 255));
    EXPECT_EQ(GetPixel(memory, 3, 0), RGB(255, 255, 255));
    SelectObject(memory, previous);
    DeleteDC(memory);
    DeleteObject(swatch);

    // Resource data cut short of its rows, or naming a compression, makes no bitmap.
    HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(300), RT_BITMAP);
    const auto* data = static_cast<const uint8_t*>(LockResource(LoadResource(module, found)));
    std::vector<uint8_t> copy(data, data + 64);
    const auto& make = platform::ui::paintServices().bitmapFromResource;
    // 63 bytes is one short of the second row, and 20 bytes is less than the header, so both are
    // refused. Byte 16 begins the header's compression field, and setting it to 1 is refused too.
    EXPECT_EQ(make(copy.data(), 63), nullptr);
    EXPECT_EQ(make(copy.data(), 20), nullptr);
    copy[16] = 1; // BI_RLE8
    EXPECT_EQ(make(copy.data(), 64), nullptr);
}

// A bitmap is decoded once, but every load is a bitmap of its own: what is drawn into one
// reaches neither the others nor the next load, and each reports the screen's depth of its
// time.
TEST_F(ResourceTest, EveryLoadOfABitmapIsABitmapOfItsOwn) {
    // Two loads give distinct handles, and a pixel set in the first leaves the second's (0,0) red.
    HBITMAP first = LoadBitmapW(module, MAKEINTRESOURCEW(300));
    HBITMAP second = LoadBitmapW(module, MAKEINTRESOURCEW(300));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first, second);
    HDC memory = CreateCompatibleDC(nullptr);
    HGDIOBJ previous = SelectObject(memory, first);
    SetPixel(memory, 0, 0, RGB(1, 2, 3));
    SelectObject(memory, second);
    EXPECT_EQ(GetPixel(memory, 0, 0), RGB(255, 0, 0));
    // After the screen changes to 16 bits per pixel, a new load reports 16 while the first still
    // reports 32, and all eight pixels of the new one read back as the original colours.
    machine::setScreen(800, 600, 16);
    HBITMAP third = LoadBitmapW(module, MAKEINTRESOURCEW(300));
    ASSERT_NE(third, nullptr);
    SelectObject(memory, third);
    const COLORREF expected[2][4] = {
        {RGB(255, 0, 0), RGB(0, 255, 0), RGB(0, 0, 255), RGB(255, 255, 255)},
        {RGB(255, 0, 0), RGB(0, 255, 0), RGB(0, 0, 255), RGB(255, 255, 255)}};
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(GetPixel(memory, x, y), expected[y][x]) << x << "," << y;
    BITMAP info{};
    ASSERT_EQ(GetObjectW(third, sizeof info, &info), int(sizeof info));
    EXPECT_EQ(info.bmBitsPixel, 16);
    ASSERT_EQ(GetObjectW(first, sizeof info, &info), int(sizeof info));
    EXPECT_EQ(info.bmBitsPixel, 32);
    SelectObject(memory, previous);
    DeleteDC(memory);
    // All three are separate objects, so each delete succeeds.
    for (HBITMAP bitmap : {first, second, third})
        EXPECT_TRUE(DeleteObject(bitmap));
}

// Data that changes where it lies is decoded afresh, not taken for the picture it held.
TEST_F(ResourceTest, BitmapDataThatChangedInPlaceIsDecodedAgain) {
    HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(300), RT_BITMAP);
    const auto* data = static_cast<const uint8_t*>(LockResource(LoadResource(module, found)));
    const DWORD size = SizeofResource(module, found);
    std::vector<uint8_t> copy(data, data + size);
    const auto& make = platform::ui::paintServices().bitmapFromResource;
    // pixelOf also deletes the bitmap, so every bitmap made below is freed after one read.
    auto pixelOf = [](HBITMAP bitmap, int x, int y) {
        HDC memory = CreateCompatibleDC(nullptr);
        HGDIOBJ previous = SelectObject(memory, bitmap);
        const COLORREF colour = GetPixel(memory, x, y);
        SelectObject(memory, previous);
        DeleteDC(memory);
        DeleteObject(bitmap);
        return colour;
    };
    // The rows are stored bottom up, 12 bytes each after the 40-byte header: the lower
    // row's first pixel (blue, green, red) comes first.
    EXPECT_EQ(pixelOf(make(copy.data(), size), 0, 1), RGB(255, 0, 0));
    // Making twice from unchanged data gives the same pixel. The three bytes at 40 hold the lower
    // row's first pixel in blue, green, red order, and they are rewritten here.
    EXPECT_EQ(pixelOf(make(copy.data(), size), 0, 1), RGB(255, 0, 0));
    copy[40] = 0x30;
    copy[41] = 0x20;
    copy[42] = 0x10;
    // The new colour shows at (0,1) and the upper row is unchanged. The module's own resource
    // still gives red, since only the copy changed.
    EXPECT_EQ(pixelOf(make(copy.data(), size), 0, 1), RGB(0x10, 0x20, 0x30));
    EXPECT_EQ(pixelOf(make(copy.data(), size), 0, 0), RGB(255, 0, 0));
    EXPECT_EQ(pixelOf(LoadBitmapW(module, MAKEINTRESOURCEW(300)), 0, 1), RGB(255, 0, 0));
}

// A library's resources are read once, but not past its unloading: its old handle finds
// nothing, and the library loaded again finds them all.
TEST_F(ResourceTest, AFreedLibraryFindsNothingAndLoadedAgainFindsItsResources) {
    // Loading the fixture library by name returns the fixture's own handle, so it is held twice
    // and needs two FreeLibrary calls to unload.
    HMODULE other = LoadLibraryW(u"UIFIXTURE.DLL");
    ASSERT_EQ(other, module);
    ASSERT_NE(FindResourceW(module, MAKEINTRESOURCEW(300), RT_BITMAP), nullptr);
    EXPECT_TRUE(FreeLibrary(other));
    EXPECT_TRUE(FreeLibrary(module));
    // The old handle now finds no resource and loads no bitmap.
    EXPECT_EQ(FindResourceW(module, MAKEINTRESOURCEW(300), RT_BITMAP), nullptr);
    EXPECT_EQ(LoadBitmapW(module, MAKEINTRESOURCEW(300)), nullptr);
    // module is reassigned so it names the loaded library again.
    module = LoadLibraryW(u"UIFIXTURE.DLL");
    ASSERT_NE(module, nullptr);
    HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(300), RT_BITMAP);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(SizeofResource(module, found), 64u);
    WCHAR buffer[64];
    EXPECT_EQ(LoadStringW(module, 102, buffer, 64), 9);
}

TEST_F(ResourceTest, VersionInformationComesFromTheEmbeddedResources) {
    WCHAR path[MAX_PATH];
    GetModuleFileNameW(module, path, MAX_PATH);
    DWORD handle = 0;
    // handle is filled in by the size call and passed back to GetFileVersionInfoW, together with a
    // block of the reported size.
    DWORD size = GetFileVersionInfoSizeW(path, &handle);
    ASSERT_GT(size, 0u);
    std::vector<uint8_t> block(size);
    ASSERT_TRUE(GetFileVersionInfoW(path, handle, size, block.data()));
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueW(block.data(), u"\\", reinterpret_cast<LPVOID*>(&fixed), &length));
    EXPECT_EQ(fixed->dwFileVersionMS, 0x00010002u);
    EXPECT_EQ(fixed->dwFileVersionLS, 0x00030004u);
    LPWSTR text = nullptr;
    // String values are looked up under the block named by language and code page, here 041904E3.
    ASSERT_TRUE(VerQueryValueW(block.data(), u"\\StringFileInfo\\041904E3\\FileDescription",
                               reinterpret_cast<LPVOID*>(&text), &length));
    EXPECT_EQ(std::u16string(text),
              u"\u041f\u0440\u043e\u0432\u0435\u0440\u043e\u0447\u043d\u0430\u044f "
              u"\u0431\u0438\u0431\u043b\u0438\u043e\u0442\u0435\u043a\u0430");
}

TEST_F(ResourceTest, TheModuleCarriesItsStringsAndDialogs) {
    // A second module is loaded by name. Its strings are checked by length and text, and dialog
    // 11511 must contain each of the listed controls.
    HMODULE ui = LoadLibraryW(u"TARNUI.DLL");
    ASSERT_NE(ui, nullptr);
    WCHAR buffer[64];
    EXPECT_EQ(LoadStringW(ui, 11076, buffer, 64), 7);
    EXPECT_EQ(std::u16string(buffer), u"\u041e\u0411\u0420\u0410\u0417\u0415\u0426");
    EXPECT_EQ(LoadStringW(ui, 11060, buffer, 64), 14);
    // The texts with a letter of the other alphabet keep it.
    EXPECT_EQ(LoadStringW(ui, 11020, buffer, 64), 3);
    EXPECT_EQ(std::u16string(buffer), u" \u0445 ");
    EXPECT_EQ(LoadStringW(ui, 11075, buffer, 64), 16);
    EXPECT_EQ(std::u16string(buffer), u"\u0427\u0435\u0440\u043d\u043e\u0432o\u0439 "
                                      u"\u0432\u0430\u0440\u0438\u0430\u043d\u0442");
    EXPECT_EQ(LoadStringW(ui, 11080, buffer, 64), 2);
    // A dialog with no procedure is enough to check its controls. It is destroyed and the library
    // freed afterwards.
    HWND dialog = CreateDialogParamW(ui, MAKEINTRESOURCEW(11511), nullptr, nullptr, 0);
    ASSERT_NE(dialog, nullptr);
    for (int id : {11512, 11513, 11514, IDOK, IDCANCEL})
        EXPECT_NE(GetDlgItem(dialog, id), nullptr) << id;
    DestroyWindow(dialog);
    FreeLibrary(ui);
}

} // namespace
