// job: a document printed on the printer as an application's device context prints it: the
// graphics engine's document events around a test page, the escapes the driver sent, and
// the page as a picture.
#include "host/Commands.h"
#include "host/DriverModule.h"
#include "host/HostText.h"
#include "host/RecordText.h"
#include "platform/gdi/GdiMachine.h"
#include "platform/kernel/OutsideFile.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr const char* kUsage =
    "usage: tarnhost job PRINTER [--in FILE] [--png FILE] [--dpi DOTS] [--pages N]\n"
    "\n"
    "Prints a test document as an application's device context does: the document events\n"
    "(CREATEDCPRE, CREATEDCPOST, STARTDOC, STARTDOCPOST, then STARTPAGE and ENDPAGE for each\n"
    "page, ENDDOC, ENDDOCPOST, DELETEDC) go to DrvDocumentEvent around the drawing, with the\n"
    "printer's default settings record or the record of FILE (--in). Shows each event's\n"
    "answer and every escape the driver sent, and writes the first page, with the watermark\n"
    "the settings choose, as a PNG picture (--png). The page is drawn at DOTS dots per inch\n"
    "(100 unless given), so that its picture stays small. The picture is written as a new\n"
    "file beside FILE that takes FILE's place once it is whole and the command succeeded;\n"
    "'-' or /dev/stdout writes it to standard output, and the listing goes to standard\n"
    "error. A record of --in is judged as 'tarnhost record --in' judges it: a damaged one is\n"
    "refused, one whose private part the driver does not read is said so on standard error.\n"
    "\n"
    "example:\n"
    "  tarnhost job Office --pages 2 --png page.png\n"
    "\n"
    "exit codes: 0 done, 1 no such printer, a malformed or damaged record file, an event that\n"
    "failed or a picture that cannot be written, 2 bad usage\n";

// Indexed by the document event number, 1 to 13; 0 and anything outside that range give "?".
const char* eventName(int event) {
    static const char* const kNames[] = {
        "",         "CREATEDCPRE", "CREATEDCPOST", "RESETDCPRE",  "RESETDCPOST",
        "STARTDOC", "STARTPAGE",   "ENDPAGE",      "ENDDOC",      "ABORTDOC",
        "DELETEDC", "ESCAPE",      "ENDDOCPOST",   "STARTDOCPOST"};
    return event > 0 && event < 14 ? kNames[event] : "?";
}

// The private escapes the driver sends the rendering module, in words.
std::string escapeText(const machine::GdiEscape& sent) {
    const auto& in = sent.input;
    // The input up to its first zero byte, or all of it when it has none, between quotes.
    auto text = [&in] {
        std::string t(in.begin(), in.end());
        t.resize(std::min(t.size(), t.find('\0')));
        return "\"" + t + "\"";
    };
    auto words = [&in] {
        std::string t;
        // Only whole four-byte words are shown: 10 bytes give two words, and the last two bytes
        // are left out.
        for (size_t i = 0; i + 4 <= in.size(); i += 4) {
            DWORD w;
            std::memcpy(&w, in.data() + i, 4);
            char b[16];
            std::snprintf(b, sizeof b, "%s0x%08X", t.empty() ? "" : " ", w);
            t += b;
        }
        return t;
    };
    // The five listed escape values get a name; any other escape shows its size and words.
    switch (DWORD(sent.escape)) {
    case 0x303EB8EF:
        return "user name " + text();
    case 0x303EB8EC:
        return "computer name " + text();
    case 0x303EB8EB:
        return "domain " + text();
    case 0x303EB8EE:
        return "end of document " + words();
    case 0x303EB8ED:
        return "watermark bracket " + words();
    default:
        return std::to_string(in.size()) + " bytes " + words();
    }
}

// The test page: a frame, a few shapes in colour and a line of text, in device units.
void drawTestPage(HDC dc, int width, int height) {
    // The old pen and brush are put back before the two brushes are deleted, because a brush still
    // selected into a context must not be deleted.
    HGDIOBJ oldPen = SelectObject(dc, GetStockObject(BLACK_PEN));
    HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(NULL_BRUSH));
    // Sizes are fractions of the page: a page 850 dots wide gets a frame inset of 42 dots on the
    // left and right.
    Rectangle(dc, width / 20, height / 20, width - width / 20, height - height / 20);
    HBRUSH red = CreateSolidBrush(RGB(220, 40, 40));
    HBRUSH blue = CreateSolidBrush(RGB(40, 80, 220));
    SelectObject(dc, red);
    // The ellipse's height also uses width / 4, so it is a circle when the dots are square.
    Ellipse(dc, width / 8, height / 6, width / 8 + width / 4, height / 6 + width / 4);
    SelectObject(dc, blue);
    Rectangle(dc, width / 2, height / 6, width / 2 + width / 3, height / 6 + width / 5);
    SelectObject(dc, oldBrush);
    SelectObject(dc, oldPen);
    DeleteObject(red);
    DeleteObject(blue);
    SetBkMode(dc, TRANSPARENT);
    const std::u16string line = u"Tarn test page";
    TextOutW(dc, width / 8, height / 2, line.c_str(), int(line.size()));
}

} // namespace

int jobCommand(const Arguments& a) {
    if (asksForHelp(a)) {
        std::fputs(kUsage, stdout);
        return kExitDone;
    }
    // The printer name comes first; a first argument beginning with -- is an option, not a name.
    if (a.empty() || a[0].rfind("--", 0) == 0)
        return usageError("job", "needs a printer name");
    std::string in, png;
    long long dpi = 100, pages = 1;
    // Every option takes the next argument as its value, and a later repeat of an option replaces
    // the earlier value.
    for (size_t i = 1; i < a.size(); ++i) {
        const std::string& option = a[i];
        if (option != "--in" && option != "--png" && option != "--dpi" && option != "--pages")
            return usageError("job", "unexpected argument '" + option + "'");
        if (i + 1 >= a.size())
            return usageError("job", "option '" + option + "' needs a value");
        const std::string& value = a[++i];
        if (option == "--in")
            in = value;
        else if (option == "--png")
            png = value;
        else {
            // --dpi accepts 1 to 600 and --pages 1 to 20, in decimal or 0x hex: --dpi 0x12C gives
            // 300.
            std::optional<long long> n = hostjob::ParseNumber(value);
            const long long most = option == "--dpi" ? 600 : 20;
            if (!n || *n < 1 || *n > most)
                return usageError("job", option + " takes a number from 1 to " +
                                             std::to_string(most) + ", not '" + value + "'");
            (option == "--dpi" ? dpi : pages) = *n;
        }
    }
    std::optional<std::vector<uint8_t>> record;
    std::string problem;
    // The record file is read before the printer is opened, so a bad file fails without touching
    // the printer.
    if (!in.empty() && !(record = readRecordFile(in, problem)))
        return commandFailed("job", problem);
    // Before the document starts: a page whose picture could go nowhere is not drawn.
    if (!png.empty() && !prepareOutsideFile(png, problem))
        return commandFailed("job", problem);
    std::unique_ptr<OpenedPrinter> printer;
    // A nonzero result is returned as the exit code.
    if (int failed = openServedPrinter("job", a[0], PRINTER_ACCESS_USE, printer))
        return failed;
    if (!takeDocumentRecord("job", in, record, a[0]))
        return kExitFailed;
    DriverModule module;
    if (!module.loaded())
        return commandFailed("job", module.error());
    auto events = module.find<DocumentEventCall>("DrvDocumentEvent");
    auto properties = module.find<DocumentPropertiesCall>("DrvDocumentProperties");
    if (!events || !properties)
        return commandFailed("job", "the module lacks DrvDocumentEvent");
    if (!record) {
        // Mode 0 asks only for the size of the default record. Mode 2 then has the driver write
        // the record into a buffer of that size, answering IDOK.
        const LONG size =
            properties(nullptr, printer->handle(), printer->name().data(), nullptr, nullptr, 0);
        record.emplace(size_t(std::max<LONG>(size, 0)), 0);
        if (size <= 0 ||
            properties(nullptr, printer->handle(), printer->name().data(),
                       reinterpret_cast<DEVMODEW*>(record->data()), nullptr, 2) != IDOK)
            return unservedPrinter("job", *printer, a[0], "the driver writes no default record");
    }

    HDC dc = nullptr;
    int status = kExitDone;
    // One event: its answer shown, and the job ends at a failure.
    auto send = [&](int event, void* input, ULONG inputSize, void* output, ULONG outputSize) {
        // dc is captured by reference, so the events before CreateDCW carry a null context and the
        // later ones carry the real one. A -1 answer makes the exit status a failure.
        const int answer =
            events(printer->handle(), dc, event, inputSize, input, outputSize, output);
        std::printf("event %-13s %d\n", eventName(event), answer);
        if (answer == -1)
            status = kExitFailed;
        return answer;
    };

    std::u16string device = u"WINSPOOL";
    // record holds either the --in record or the default one here, so the driver always gets a
    // record.
    DOCEVENT_CREATEDCPRE created{device.data(), printer->name().data(),
                                 reinterpret_cast<DEVMODEW*>(record->data()), FALSE};
    // The driver writes a pointer to its own copy of the record through the output buffer; the
    // pointer stays null when the driver makes no copy. Any answer other than 1 ends the job
    // before a context exists.
    DEVMODEW* copy = nullptr;
    // The events pass pointers: the size is the pointer's own.
    // NOLINTNEXTLINE(bugprone-sizeof-expression)
    if (send(DOCUMENTEVENT_CREATEDCPRE, &created, sizeof created, &copy, sizeof copy) != 1)
        return unservedPrinter("job", *printer, a[0], "the driver refused the device context");
    // The context draws the page at the resolution asked for, with the driver's copy of the
    // record otherwise.
    DEVMODEW drawing{};
    const DEVMODEW* source = copy ? copy : reinterpret_cast<DEVMODEW*>(record->data());
    // Only the public part is copied, and at most as much as the source says it holds.
    // dmDriverExtra 0 leaves the driver's private part out of the context's record.
    std::memcpy(&drawing, source, std::min<size_t>(sizeof drawing, source->dmSize));
    drawing.dmSize = sizeof drawing;
    drawing.dmDriverExtra = 0;
    // Both resolutions are set to the asked dots per inch (100 unless --dpi gives another) and
    // flagged in dmFields so the context uses them.
    drawing.dmPrintQuality = SHORT(dpi);
    drawing.dmYResolution = SHORT(dpi);
    drawing.dmFields |= DM_PRINTQUALITY | DM_YRESOLUTION;
    dc = CreateDCW(device.c_str(), printer->name().c_str(), nullptr, &drawing);
    if (!dc) {
        // The driver lets the context go, and its copy of the record with it (made with
        // new[] by the module, whose runtime the host shares).
        send(DOCUMENTEVENT_DELETEDC, nullptr, 0, nullptr, 0);
        // Freed with delete[] because the module allocated it. On this path no context was made,
        // so DELETEDC went out with a null dc.
        delete[] reinterpret_cast<BYTE*>(copy);
        return commandFailed("job", "no device context for '" + a[0] + "'");
    }
    // NOLINTNEXTLINE(bugprone-sizeof-expression)
    send(DOCUMENTEVENT_CREATEDCPOST, &copy, sizeof copy, nullptr, 0);

    // Size and document name, with no output file, data type or flags.
    DOCINFOW info{sizeof(DOCINFOW), u"Tarn test page", nullptr, nullptr, 0};
    // STARTDOC takes a pointer to the DOCINFOW pointer, just as CREATEDCPOST took a pointer to the
    // copy's pointer.
    DOCINFOW* infoPointer = &info;
    // NOLINTNEXTLINE(bugprone-sizeof-expression)
    send(DOCUMENTEVENT_STARTDOC, &infoPointer, sizeof infoPointer, nullptr, 0);
    // Each GDI call sits between the event before it and, where there is one, the event after it,
    // in the order the usage text lists.
    StartDocW(dc, &info);
    send(DOCUMENTEVENT_STARTDOCPOST, nullptr, 0, nullptr, 0);
    // The page size in dots at the asked resolution, read once the document has started.
    const int width = GetDeviceCaps(dc, HORZRES), height = GetDeviceCaps(dc, VERTRES);
    for (long long page = 0; page < pages; ++page) {
        send(DOCUMENTEVENT_STARTPAGE, nullptr, 0, nullptr, 0);
        StartPage(dc);
        drawTestPage(dc, width, height);
        send(DOCUMENTEVENT_ENDPAGE, nullptr, 0, nullptr, 0);
        std::string error;
        // Only the first page is written as a picture, while that page is still open before
        // EndPage. A failure to write it sets the status, but the document still ends.
        if (page == 0 && !png.empty()) {
            if (machine::writePng(dc, png, &error))
                std::printf("page 1 (%d x %d dots) written to %s\n", width, height, png.c_str());
            else
                status = commandFailed("job", error);
        }
        EndPage(dc);
    }
    // The closing events go out even after a failed one, so the driver sees the whole sequence.
    send(DOCUMENTEVENT_ENDDOC, nullptr, 0, nullptr, 0);
    EndDoc(dc);
    send(DOCUMENTEVENT_ENDDOCPOST, nullptr, 0, nullptr, 0);
    send(DOCUMENTEVENT_DELETEDC, nullptr, 0, nullptr, 0);

    // The escapes and ended pages are read after DELETEDC was sent but before DeleteDC, while the
    // context still exists.
    const std::vector<machine::GdiEscape> escapes = machine::printerEscapes(dc);
    std::printf("escapes sent: %zu\n", escapes.size());
    for (const machine::GdiEscape& sent : escapes)
        std::printf("  0x%08X %s\n", unsigned(sent.escape), escapeText(sent).c_str());
    std::printf("pages ended: %d\n", machine::printerPagesEnded(dc));
    DeleteDC(dc);
    return status;
}
