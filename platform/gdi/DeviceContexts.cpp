// Making and deleting device contexts: memory contexts, the screen, printers' pages (sized
// from the printer's settings record and drawn into a page bitmap while every call is
// recorded) and the surfaces of windows; the document and page calls and escapes.
#include "platform/gdi/FontCatalog.h"
#include "platform/gdi/GdiMachine.h"
#include "platform/gdi/GdiObjects.h"
#include "platform/gdi/Raster.h"
#include "platform/kernel/Kernel.h"
#include "platform/kernel/Unicode.h"
#include "platform/store/FormsDatabase.h"
#include "platform/store/Spooler.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>

using namespace platform::gdi;

namespace {

// Compared with dmOrientation; only this value swaps the page's width and length.
constexpr SHORT kLandscape = 2;
// Like 0, this paper id makes describePage use the record's own width and length.
constexpr SHORT kUserPaper = 256;

// Screen defaults, restored by resetGraphics and replaced by setScreen.
struct ScreenSettings {
    int width = 1024;
    int height = 768;
    int bitsPerPixel = 32;
};

ScreenSettings& screen() {
    static ScreenSettings s;
    return s;
}

std::map<int, int>& escapeResults() {
    // Answers for printer escapes, set by setEscapeResult. It is allocated once and never deleted,
    // so it stays usable during static destruction.
    static auto* results = new std::map<int, int>;
    return *results;
}

// The screen's contexts share one picture of the screen.
std::shared_ptr<Bitmap> screenBitmap() {
    static std::shared_ptr<Bitmap>* bitmap = new std::shared_ptr<Bitmap>;
    ScreenSettings& s = screen();
    // A new white bitmap is made whenever the screen size differs from the current one. Contexts
    // created earlier keep the old bitmap through their own pointer, and the old pixels are not
    // carried over.
    if (!*bitmap || (*bitmap)->width != s.width || (*bitmap)->height != s.height) {
        *bitmap = std::make_shared<Bitmap>(s.width, s.height, false, 0xFFFFFFu);
    }
    return *bitmap;
}

void describeScreen(DeviceContext& dc) {
    // Screen contexts report 96 dots per inch on both axes, whatever size setScreen gave.
    dc.logPixelsX = dc.logPixelsY = 96;
    dc.bitsPerPixel = screen().bitsPerPixel;
    dc.physicalWidth = screen().width;
    dc.physicalHeight = screen().height;
    dc.technology = DT_RASDISPLAY;
}

bool isDisplay(LPCWSTR driver) {
    // Matches the driver name case-insensitively; a null driver is never the display.
    return driver && platform::Unicode::equalIgnoreCase(driver, u"DISPLAY");
}

// The printer's settings record: the one given, else the printer's default.
bool printerSettings(LPCWSTR device, const void* given, std::vector<uint8_t>& devMode,
                     HANDLE& printer) {
    // On success the printer handle is open and the caller must close it; createDc does so after
    // describePage. Failing to open answers false with nothing copied.
    if (!OpenPrinterW(const_cast<LPWSTR>(device), &printer, nullptr))
        return false;
    if (given) {
        auto* dm = static_cast<const DEVMODEW*>(given);
        // At least the fixed part up to dmFields is copied, even when dmSize claims less, plus the
        // dmDriverExtra bytes that follow.
        size_t length =
            std::max<size_t>(dm->dmSize, offsetof(DEVMODEW, dmFields)) + dm->dmDriverExtra;
        devMode.assign(static_cast<const uint8_t*>(given),
                       static_cast<const uint8_t*>(given) + length);
        return true;
    }
    DWORD needed = 0;
    // The first call has no buffer and only asks for the size of the level 2 information.
    GetPrinterW(printer, 2, nullptr, 0, &needed);
    std::vector<uint8_t> buffer(needed);
    // A missing or failing query is not an error. The record stays empty and describePage uses its
    // defaults.
    if (needed == 0 || !GetPrinterW(printer, 2, buffer.data(), needed, &needed))
        return true; // no record: the defaults below
    auto* info = reinterpret_cast<PRINTER_INFO_2W*>(buffer.data());
    if (info->pDevMode) {
        auto* bytes = reinterpret_cast<const uint8_t*>(info->pDevMode);
        // Only the settings record inside the level 2 information is kept: dmSize plus
        // dmDriverExtra bytes of it.
        devMode.assign(bytes, bytes + info->pDevMode->dmSize + info->pDevMode->dmDriverExtra);
    }
    return true;
}

// The page in micrometres and the resolution, from the settings record: a user size in
// tenths of a millimetre, a standard paper id, a form by name, else A4; 600 dots per inch
// unless the record gives a positive resolution.
void describePage(DeviceContext& dc, HANDLE printer) {
    DEVMODEW dm{};
    if (!dc.devMode.empty())
        std::memcpy(&dm, dc.devMode.data(), std::min(dc.devMode.size(), sizeof(dm)));
    // A record must reach dmFormName to be used at all. A shorter one gives A4 at 600 dpi,
    // portrait.
    bool haveRecord = dc.devMode.size() >= offsetof(DEVMODEW, dmFormName);
    SIZEL size{210000, 297000};
    const auto& forms = platform::FormsDatabase::builtIn();
    if (haveRecord && (dm.dmPaperSize == 0 || dm.dmPaperSize == kUserPaper) &&
        dm.dmPaperWidth > 0 && dm.dmPaperLength > 0) {
        // Tenths of a millimetre times 100 give micrometres, so 2159 becomes 215900.
        size = {dm.dmPaperWidth * 100, dm.dmPaperLength * 100};
    } else if (haveRecord && dm.dmPaperSize >= 1 &&
               static_cast<size_t>(dm.dmPaperSize) <= forms.size()) {
        // Standard ids count from 1, so id n is entry n-1. An id past the table falls through to
        // the name lookup.
        size = forms[dm.dmPaperSize - 1].size;
    } else if (haveRecord && dc.devMode.size() >= offsetof(DEVMODEW, dmLogPixels) &&
               dm.dmFormName[0]) {
        // One extra zeroed WCHAR keeps the copied name terminated even when it fills the field.
        WCHAR name[CCHFORMNAME + 1] = {};
        std::memcpy(name, dm.dmFormName, sizeof(dm.dmFormName));
        DWORD needed = 0;
        GetFormW(printer, name, 1, nullptr, 0, &needed);
        std::vector<uint8_t> buffer(needed);
        // If the form is unknown or the query fails, the size stays A4.
        if (needed && GetFormW(printer, name, 1, buffer.data(), needed, &needed))
            size = reinterpret_cast<FORM_INFO_1W*>(buffer.data())->Size;
    }
    int dpiX = haveRecord && dm.dmPrintQuality > 0 ? dm.dmPrintQuality : 600;
    // The Y resolution falls back to X: quality 300 with no Y resolution gives 300x300.
    int dpiY = haveRecord && dm.dmYResolution > 0 ? dm.dmYResolution : dpiX;
    if (haveRecord && dm.dmOrientation == kLandscape)
        std::swap(size.cx, size.cy);
    dc.logPixelsX = dpiX;
    dc.logPixelsY = dpiY;
    // Micrometres to pixels: size times dots per inch over 25400. A4 at 600 dpi gives 4961 by 7016
    // pixels.
    dc.physicalWidth = static_cast<int>(std::lround(size.cx * static_cast<double>(dpiX) / 25400));
    dc.physicalHeight = static_cast<int>(std::lround(size.cy * static_cast<double>(dpiY) / 25400));
    dc.bitsPerPixel = 24;
    dc.technology = DT_RASPRINTER;
}

void whitePage(DeviceContext& dc) {
    auto page = std::make_shared<Bitmap>(dc.physicalWidth, dc.physicalHeight, false, 0xFFFFFFu);
    // The page goes into the current state and every saved state, so a later RestoreDC cannot
    // bring back the previous page's bitmap.
    dc.state.bitmap = page;
    for (DcState& s : dc.saved)
        s.bitmap = page;
}

HDC createDc(LPCWSTR driver, LPCWSTR device, const void* devMode, bool information) {
    return guarded<HDC>(nullptr, [&]() -> HDC {
        // The DISPLAY driver, or no driver and no device at all, gives a screen context sharing
        // the screen bitmap. For any other driver only the device name matters.
        if (isDisplay(driver) || (!driver && !device)) {
            auto dc = newDc(DeviceContext::Kind::Screen);
            describeScreen(*dc);
            dc->state.bitmap = screenBitmap();
            return dc->handle;
        }
        // A printer context needs a non-empty device name.
        if (!device || !*device) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return nullptr;
        }
        std::vector<uint8_t> record;
        HANDLE printer = nullptr;
        if (!printerSettings(device, devMode, record, printer))
            return nullptr;
        // Information contexts get the page description but no page bitmap and no recording.
        // Printer contexts record and hold a white page from creation, before any StartPage.
        auto dc =
            newDc(information ? DeviceContext::Kind::Information : DeviceContext::Kind::Printer);
        dc->printerName = device;
        dc->devMode = std::move(record);
        describePage(*dc, printer);
        ClosePrinter(printer);
        if (!information) {
            dc->recording = true;
            whitePage(*dc);
        }
        return dc->handle;
    });
}

} // namespace

extern "C" {

// The third parameter is ignored.
HDC WINAPI CreateDCW(LPCWSTR driver, LPCWSTR device, LPCWSTR, const void* devMode) {
    return createDc(driver, device, devMode, false);
}

HDC WINAPI CreateICW(LPCWSTR driver, LPCWSTR device, LPCWSTR, const void* devMode) {
    return createDc(driver, device, devMode, true);
}

HDC WINAPI CreateCompatibleDC(HDC reference) {
    return guarded<HDC>(nullptr, [&]() -> HDC {
        std::shared_ptr<DeviceContext> ref;
        // A null reference means the screen. A non-null handle that is not a context fails with
        // ERROR_INVALID_HANDLE.
        if (reference && !(ref = findDc(reference))) {
            SetLastError(ERROR_INVALID_HANDLE);
            return nullptr;
        }
        // Only the description is copied from the reference; no bitmap is selected here.
        auto dc = newDc(DeviceContext::Kind::Memory);
        if (ref) {
            dc->logPixelsX = ref->logPixelsX;
            dc->logPixelsY = ref->logPixelsY;
            dc->bitsPerPixel = ref->bitsPerPixel;
            dc->physicalWidth = ref->physicalWidth;
            dc->physicalHeight = ref->physicalHeight;
            dc->technology = ref->technology;
        } else {
            describeScreen(*dc);
        }
        return dc->handle;
    });
}

BOOL WINAPI DeleteDC(HDC hdc) {
    return guarded<BOOL>(FALSE, [&]() -> BOOL {
        auto dc = findDc(hdc);
        // A window's context goes back to the window services, not here.
        if (!dc || dc->kind == DeviceContext::Kind::Surface) {
            SetLastError(ERROR_INVALID_HANDLE);
            return FALSE;
        }
        return removeObject(hdc);
    });
}

int WINAPI StartDocW(HDC hdc, const DOCINFOW* info) {
    return guarded<int>(SP_ERROR, [&]() -> int {
        // The name is only described for the call's argument record. A null info or name is
        // recorded as "null".
        std::string name =
            info && info->lpszDocName
                ? describe(info->lpszDocName, std::char_traits<char16_t>::length(info->lpszDocName))
                : "null";
        auto dc = dcFor(hdc, "StartDocW", name);
        // Only printer contexts can start a document, and only one at a time.
        if (!dc || dc->kind != DeviceContext::Kind::Printer || dc->inDocument)
            return SP_ERROR;
        dc->inDocument = true;
        // Job numbers come from one counter shared by all contexts, starting at 1. resetGraphics
        // does not reset it.
        static int jobs = 0;
        return ++jobs;
    });
}

int WINAPI EndDoc(HDC hdc) {
    return guarded<int>(SP_ERROR, [&]() -> int {
        auto dc = dcFor(hdc, "EndDoc", "");
        if (!dc || !dc->inDocument)
            return SP_ERROR;
        // Ending the document also closes an open page without counting it in pagesEnded.
        dc->inDocument = dc->inPage = false;
        return 1;
    });
}

int WINAPI AbortDoc(HDC hdc) {
    return guarded<int>(SP_ERROR, [&]() -> int {
        auto dc = dcFor(hdc, "AbortDoc", "");
        if (!dc || !dc->inDocument)
            return SP_ERROR;
        // AbortDoc does the same as EndDoc here, and pages already ended stay counted.
        dc->inDocument = dc->inPage = false;
        return 1;
    });
}

int WINAPI StartPage(HDC hdc) {
    return guarded<int>(SP_ERROR, [&]() -> int {
        auto dc = dcFor(hdc, "StartPage", "");
        if (!dc || !dc->inDocument || dc->inPage)
            return SP_ERROR;
        dc->inPage = true;
        // Each page starts on a fresh white bitmap, so drawing from the previous page does not
        // carry over.
        whitePage(*dc);
        return 1;
    });
}

int WINAPI EndPage(HDC hdc) {
    return guarded<int>(SP_ERROR, [&]() -> int {
        auto dc = dcFor(hdc, "EndPage", "");
        // Only the page flag is checked here, not inDocument.
        if (!dc || !dc->inPage)
            return SP_ERROR;
        dc->inPage = false;
        ++dc->pagesEnded;
        return 1;
    });
}

int WINAPI ExtEscape(HDC hdc, int escape, int inputSize, LPCSTR input, int outputSize,
                     LPSTR output) {
    return guarded<int>(-1, [&]() -> int {
        auto dc = findDc(hdc);
        if (!dc) {
            SetLastError(ERROR_INVALID_HANDLE);
            return -1;
        }
        // Sizes must not be negative, and a positive size needs its buffer. The output buffer is
        // checked but never written.
        if (inputSize < 0 || (inputSize > 0 && !input) || outputSize < 0 ||
            (outputSize > 0 && !output)) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return -1;
        }
        // The call is recorded for every kind of context before the kind is checked.
        record(*dc, "ExtEscape", args({escape, inputSize, outputSize}));
        if (dc->kind != DeviceContext::Kind::Printer)
            return 0; // only a printer's driver takes escapes
        auto* bytes = reinterpret_cast<const uint8_t*>(input);
        // The input bytes are copied, so the caller's buffer may be reused after the call.
        dc->escapes.push_back({escape, std::vector<uint8_t>(bytes, bytes + inputSize)});
        auto it = escapeResults().find(escape);
        // The answer is the one set with setEscapeResult for this escape, else 1.
        return it == escapeResults().end() ? 1 : it->second;
    });
}

} // extern "C"

namespace machine {

void setScreen(int width, int height, int bitsPerPixel) {
    std::lock_guard<std::recursive_mutex> guard(gdiLock());
    // Width and height are raised to at least 1, and bitsPerPixel is stored as given. Existing
    // contexts keep their description, and the shared screen bitmap is remade on its next use.
    screen() = {std::max(1, width), std::max(1, height), bitsPerPixel};
}

SIZE screenSize() {
    std::lock_guard<std::recursive_mutex> guard(gdiLock());
    return {screen().width, screen().height};
}

int screenBitsPerPixel() {
    std::lock_guard<std::recursive_mutex> guard(gdiLock());
    return screen().bitsPerPixel;
}

void setEscapeResult(int escape, int result) {
    std::lock_guard<std::recursive_mutex> guard(gdiLock());
    escapeResults()[escape] = result;
}

std::vector<GdiCall> printerCalls(HDC hdc) {
    std::lock_guard<std::recursive_mutex> guard(gdiLock());
    std::vector<GdiCall> out;
    // Copies the context's recorded calls; an unknown handle gives an empty list.
    if (auto dc = findDc(hdc))
        for (const CallRecord& c : dc->calls)
            out.push_back({c.function, c.arguments});
    return out;
}

std::vector<GdiEscape> printerEscapes(HDC hdc) {
    std::lock_guard<std::recursive_mutex> guard(gdiLock());
    std::vector<GdiEscape> out;
    if (auto dc = findDc(hdc))
        for (const EscapeRecord& e : dc->escapes)
            out.push_back({e.escape, e.input});
    return out;
}

int printerPagesEnded(HDC hdc) {
    std::lock_guard<std::recursive_mutex> guard(gdiLock());
    auto dc = findDc(hdc);
    return dc ? dc->pagesEnded : 0;
}

void resetGraphics() {
    std::lock_guard<std::recursive_mutex> guard(gdiLock());
    // Restores the screen defaults, forgets configured escape answers and resets fonts, all under
    // the lock.
    screen() = ScreenSettings();
    escapeResults().clear();
    platform::gdi::resetFonts();
}

} // namespace machine

namespace platform::gdi {

HDC createSurfaceDC(HBITMAP surface, POINT origin, const RECT* visible, HWND window) {
    return guarded<HDC>(nullptr, [&]() -> HDC {
        // Draws into an existing bitmap object, and an unknown bitmap handle answers null. The
        // origin becomes surfaceOrigin, which combineClip and GetClipBox use, and a visible
        // rectangle, as given, becomes the system clip.
        auto bitmap = find<Bitmap>(surface, OBJ_BITMAP);
        if (!bitmap)
            return nullptr;
        auto dc = newDc(DeviceContext::Kind::Surface);
        describeScreen(*dc);
        dc->state.bitmap = bitmap;
        dc->surfaceOrigin = origin;
        dc->window = window;
        if (visible)
            dc->systemClip = std::make_shared<Region>(
                Region::rect(visible->left, visible->top, visible->right, visible->bottom));
        return dc->handle;
    });
}

HDC createSurfaceDC(int width, int height, HWND window) {
    return guarded<HDC>(nullptr, [&]() -> HDC {
        if (width <= 0 || height <= 0)
            return nullptr;
        // This overload makes a private white bitmap, with no origin and no system clip.
        auto bitmap = std::make_shared<Bitmap>(width, height, false, 0xFFFFFFu);
        auto dc = newDc(DeviceContext::Kind::Surface);
        describeScreen(*dc);
        dc->state.bitmap = bitmap;
        dc->window = window;
        return dc->handle;
    });
}

HBITMAP screenBitmapWith(int width, int height, const uint32_t* pixels) {
    return guarded<HBITMAP>(nullptr, [&]() -> HBITMAP {
        // Width times height is computed in long long so it cannot overflow, then capped at 1<<28
        // pixels.
        if (width <= 0 || height <= 0 || !pixels ||
            static_cast<long long>(width) * height > (1LL << 28))
            return nullptr;
        auto bitmap = std::make_shared<Bitmap>(width, height, pixels);
        // The bitmap reports the screen depth at the time it is made.
        bitmap->reportedBits = static_cast<WORD>(screen().bitsPerPixel);
        return static_cast<HBITMAP>(addObject(bitmap));
    });
}

bool colourBitmapPixels(HBITMAP handle, SIZE& size, std::vector<uint32_t>& pixels) {
    return guarded<bool>(false, [&]() -> bool {
        auto bitmap = find<Bitmap>(handle, OBJ_BITMAP);
        // Monochrome bitmaps are refused.
        if (!bitmap || bitmap->mono)
            return false;
        size = SIZE{bitmap->width, bitmap->height};
        pixels = bitmap->pixels;
        return true;
    });
}

BOOL releaseSurfaceDC(HDC hdc) {
    return guarded<BOOL>(FALSE, [&]() -> BOOL {
        auto dc = findDc(hdc);
        // Only surface contexts are released here; DeleteDC refuses them.
        if (!dc || dc->kind != DeviceContext::Kind::Surface)
            return FALSE;
        return removeObject(hdc);
    });
}

HWND surfaceWindow(HDC hdc) {
    return guarded<HWND>(nullptr, [&]() -> HWND {
        auto dc = findDc(hdc);
        // Non-surface contexts and unknown handles give a null window.
        return dc && dc->kind == DeviceContext::Kind::Surface ? dc->window : nullptr;
    });
}

} // namespace platform::gdi
