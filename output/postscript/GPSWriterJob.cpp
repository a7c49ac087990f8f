// The writer's half of the document structure: the job's page-device, screen and colour
// settings, and the header, page set-up, page trailer and trailer written from them.
#include "output/postscript/GPSProcSets.h"
#include "output/postscript/GPSWriter.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace {

// Prints what went wrong on a page of its own instead of leaving the user with a printer
// that silently dropped the job. A time-out is not reported: the job was meant to stop.
const char kErrorHandler[] =
    "userdict /$xioerr 40 dict put\r\n"
    "$xioerr begin\r\n"
    "/xi-y 700 def /xi-indent 0 def\r\n"
    "/xi-nl { /xi-y xi-y 12 sub def xi-y 72 lt { showpage /xi-y 700 def } if\r\n"
    " 72 xi-indent add xi-y moveto } bind def\r\n"
    "/xi-str 256 string def\r\n"
    "/xi-show { dup type /stringtype ne { xi-str cvs } if show } bind def\r\n"
    // Nested arrays and dictionaries are listed two levels deep: the dictionary stack holds
    // dictionaries that hold themselves.
    "/xi-composite { dup type dup /arraytype eq exch /packedarraytype eq or\r\n"
    "  { 1 } { dup type /dicttype eq { 2 } { 0 } ifelse } ifelse\r\n"
    "  dup 0 ne { 1 index rcheck not { pop 0 } if } if } bind def\r\n"
    "/xi-one { xi-composite dup 0 eq xi-indent 24 ge or\r\n"
    "  { 0 ne { type } if xi-show }\r\n"
    "  { /xi-indent xi-indent 12 add def\r\n"
    "    1 eq { { xi-nl xi-one } forall }\r\n"
    "         { { exch xi-nl xi-show ( ) show xi-one } forall } ifelse\r\n"
    "    /xi-indent xi-indent 12 sub def } ifelse } bind def\r\n"
    "/xi-stack { exch xi-nl show dup length xi-str cvs show\r\n"
    "  { xi-nl xi-one } forall } bind def\r\n"
    "end\r\n"
    "errordict /handleerror {\r\n"
    " $error /errorname get /timeout ne {\r\n"
    "  $xioerr begin\r\n"
    "  showpage initgraphics /xi-y 700 def /xi-indent 0 def\r\n"
    "  /Times-Roman findfont 10 scalefont setfont 72 700 moveto\r\n"
    "  (ERROR: ) show $error /errorname get xi-show\r\n"
    "  xi-nl (OFFENDING COMMAND: ) show $error /command get xi-show\r\n"
    "  xi-nl (VIRTUAL MEMORY:  ) show vmstatus exch xi-show ( ) show xi-show pop\r\n"
    "  $error /ostack known { (OPERATOR STACK :  ) $error /ostack get xi-stack } if\r\n"
    "  $error /estack known { (EXECUTION STACK :  ) $error /estack get xi-stack } if\r\n"
    "  $error /dstack known { (DICTIONARY STACK :  ) $error /dstack get xi-stack } if\r\n"
    "  showpage end\r\n"
    " } if\r\n"
    "} bind put\r\n";

// Turns a page-device key into its bit in pageDeviceKnown_ and pageDeviceChanged_. A key must be
// below 32 for the shift to fit the 32-bit word.
constexpr DWORD Bit(GPSWriter::PageDeviceKey key) { return 1u << key; }

// A media-type name inside a string literal: its parentheses and backslashes escaped, and
// control bytes as blanks so that the block stays one line per key.
std::string StringLiteralBody(const KvCString& text) {
    // Builds the text byte by byte from the counted data, so an embedded zero byte is kept as a
    // blank instead of ending the name. Example: "Plain (x)" becomes "Plain \(x\)".
    std::string body;
    for (uint32_t i = 0; i < text.length(); ++i) {
        const char c = text.data()[i];
        // The backslash goes in before the byte it escapes. A bare parenthesis would close or
        // unbalance the literal inside the setpagedevice block.
        if (c == '(' || c == ')' || c == '\\')
            body += '\\';
        // The cast to uint8_t makes bytes above 0x7F, which are negative as char, count as
        // printable, so only 0x00 to 0x1F and 0x7F become blanks.
        body += (uint8_t(c) < 0x20 || c == 0x7F) ? ' ' : c;
    }
    return body;
}

} // namespace

// --- Settings ---------------------------------------------------------------------------------

void GPSWriter::ResetJobSettings() {
    // Sets the starting values for a new job, which are read back when keys are written: 600 by
    // 600 dots, a 612 by 792 page, one copy, and a screen frequency and angle in tenths. Every
    // page-device key starts unknown and unchanged, so the first setter call for each key marks it
    // changed.
    title_ = KvCString("");
    pageNumber_ = 0;
    maxPageWidth_ = maxPageHeight_ = 0;
    pageDeviceKnown_ = pageDeviceChanged_ = 0;
    pageDeviceDirty_ = 0;
    deferredMediaSelection_ = 0;
    resolution_[0] = resolution_[1] = 600;
    preRenderingEnhance_ = 0;
    pageSize_[0] = 612;
    pageSize_[1] = 792;
    mediaType_ = KvCString("");
    manualFeed_ = 0;
    mediaPosition_ = 0;
    outputBin_[0] = outputBin_[1] = 0;
    numCopies_ = 1;
    collate_ = 0;
    duplex_ = 0;
    postRenderingEnhance_ = 0;
    skimtone_ = 0;
    extendedPrintArea_ = 0;
    orientation_ = 0;
    rotationFlag_ = 0;
    tumbleInverse_ = 0;
    levelCheck_ = errorHandler_ = 0;
    screenPending_ = customScreen_ = 0;
    screenFrequency_ = 1060;
    screenAngle_ = 450;
    processColour_ = 0;
    setupA_ = KvCString("");
    setupB_ = KvCString("");
    mirror_ = negative_ = 0;
    // Empties every set-up line, so a page writes only the lines set again for this job.
    for (KvCString& line : pageSetupLines_)
        line = KvCString("");
}

// Marks a key changed the first time it is set, whatever its value, and afterwards only when the
// value differs. Any changed key makes the device dirty, so the next header or page set-up writes
// a page-device block. Changed bits stay set until WritePageDevice clears them. Example:
// SetNumCopies(1) on a fresh job marks the key even though 1 is the starting value.
void GPSWriter::Touch(PageDeviceKey key, bool differs) {
    if (!(pageDeviceKnown_ & Bit(key)) || differs)
        pageDeviceChanged_ |= Bit(key);
    pageDeviceKnown_ |= Bit(key);
    if (pageDeviceChanged_ & Bit(key))
        pageDeviceDirty_ = 1;
}

void GPSWriter::SetTitle(const KvCString& title) {
    // Copies the title by length, then blanks control bytes so the %%Title comment stays on one
    // line. A title made only of controls becomes blanks, not "Untitled Document".
    std::string text(title.data(), title.length());
    for (char& c : text)
        if (uint8_t(c) < 0x20 || c == 0x7F)
            c = ' ';
    title_ = KvCString(text.c_str());
}

void GPSWriter::SetDeferredMediaSelection(LONG on) {
    Touch(kDeferredMediaSelection, on != deferredMediaSelection_);
    deferredMediaSelection_ = on;
}

void GPSWriter::SetResolution(SHORT x, SHORT y) {
    Touch(kHWResolution, x != resolution_[0] || y != resolution_[1]);
    resolution_[0] = x;
    resolution_[1] = y;
}

void GPSWriter::SetPreRenderingEnhance(WORD value) {
    Touch(kPreRenderingEnhance, value != preRenderingEnhance_);
    preRenderingEnhance_ = value;
}

void GPSWriter::SetPageSize(SHORT width, SHORT height) {
    // Stores the sides smaller first. For orientations 1 and 3 without the rotation flag, the
    // larger side comes first, so the orientation and the flag must be set before this call.
    // Example: 842 by 595 with orientation 1 and no flag stores 842 595. With the flag set it
    // stores 595 842.
    SHORT first = std::min(width, height);
    SHORT second = std::max(width, height);
    if ((orientation_ == 1 || orientation_ == 3) && !rotationFlag_)
        std::swap(first, second);
    Touch(kPageSize, first != pageSize_[0] || second != pageSize_[1]);
    pageSize_[0] = first;
    pageSize_[1] = second;
}

void GPSWriter::SetOrientation(BYTE orientation) {
    // Marks only the page size changed, because the stored size depends on the orientation. It
    // does this without Touch, so the key's known bit is left as it was.
    if (orientation != orientation_) {
        pageDeviceChanged_ |= Bit(kPageSize);
        pageDeviceDirty_ = 1;
    }
    orientation_ = orientation;
}

void GPSWriter::SetMediaType(const KvCString& name) {
    Touch(kMediaType, !(name == mediaType_));
    mediaType_ = name;
}

void GPSWriter::SetManualFeed(LONG on) {
    Touch(kManualFeed, on != manualFeed_);
    manualFeed_ = on;
}

void GPSWriter::SetMediaPosition(WORD position) {
    // Positions 254 and 255 are stored but never mark the key, so on their own they write no
    // /MediaPosition.
    if (position != 254 && position != 255)
        Touch(kMediaPosition, position != mediaPosition_);
    mediaPosition_ = position;
}

void GPSWriter::SetOutputBin(WORD bin, WORD kind) {
    Touch(kOutputBin, bin != outputBin_[0] || kind != outputBin_[1]);
    outputBin_[0] = bin;
    outputBin_[1] = kind;
}

void GPSWriter::SetNumCopies(SHORT copies) {
    // A count below one is dropped, which keeps the earlier count and its changed bit.
    if (copies < 1)
        return;
    Touch(kNumCopies, copies != numCopies_);
    numCopies_ = copies;
}

void GPSWriter::SetCollate(LONG on) {
    Touch(kCollate, on != collate_);
    collate_ = on;
}

void GPSWriter::SetDuplex(WORD mode) {
    Touch(kDuplex, mode != duplex_);
    duplex_ = mode;
}

void GPSWriter::SetPostRenderingEnhance(WORD value) {
    Touch(kPostRenderingEnhance, value != postRenderingEnhance_);
    postRenderingEnhance_ = value;
}

void GPSWriter::SetSkimtone(WORD value) {
    Touch(kSkimtone, value != skimtone_);
    skimtone_ = value;
}

void GPSWriter::SetExtendedPrintArea(LONG on) {
    Touch(kExtendedPrintArea, on != extendedPrintArea_);
    extendedPrintArea_ = on;
}

void GPSWriter::SetLevelCheck(bool errorHandler) {
    // Both flags act only in the next header. levelCheck_ is cleared once its check is written.
    // errorHandler_ also names the handler's resource in the trailer.
    levelCheck_ = 1;
    errorHandler_ = errorHandler ? 1 : 0;
}

void GPSWriter::SetScreen(bool use) {
    // WriteScreenAndRendering consumes screenPending_ once. With customScreen_ off, that call
    // clears the pending flag and writes nothing.
    screenPending_ = 1;
    customScreen_ = use ? 1 : 0;
}

void GPSWriter::SetPageSetupLine(size_t index, const KvCString& text) {
    // An index past the last set-up line is ignored.
    if (index < pageSetupLines_.size())
        pageSetupLines_[index] = text;
}

// --- Blocks -----------------------------------------------------------------------------------

DWORD GPSWriter::WriteLines(std::initializer_list<const char*> lines) {
    // Each line is followed by CR LF. The first failing write ends the call with its code, and the
    // lines after it are not written. An empty list returns kOk.
    for (const char* line : lines) {
        if (DWORD result = WriteString(line))
            return result;
        if (DWORD result = WriteString("\r\n"))
            return result;
    }
    return kOk;
}

DWORD GPSWriter::WriteDuplexText() {
    // Orientations 1 and 3 are the landscape ones. Duplex 1 on a landscape page writes text that
    // tests userdict at print time and picks the tumble value from the result. On a portrait page,
    // tumbleInverse_ turns Tumble true into false. Duplex 2 writes the tested text only for
    // landscape without tumbleInverse_, and plain Tumble false otherwise. Any other mode writes
    // /Duplex false.
    const bool landscape = orientation_ == 1 || orientation_ == 3;
    const char* text = "/Duplex false";
    if (duplex_ == 1) {
        if (landscape)
            text = "userdict /FieryXJdict known {/Duplex true /Tumble false}{/Duplex true "
                   "/Tumble true} ifelse";
        else
            text = tumbleInverse_ ? "/Duplex true /Tumble false" : "/Duplex true /Tumble true";
    } else if (duplex_ == 2) {
        text = landscape && !tumbleInverse_
                   ? "userdict /FieryXJdict known {/Duplex true /Tumble true}{/Duplex true "
                     "/Tumble false} ifelse"
                   : "/Duplex true /Tumble false";
    }
    return WriteLines({text});
}

DWORD GPSWriter::WritePageDevice(DWORD) {
    // The block opens with "[{" and closes with "} stopped cleartomark". A key the printer rejects
    // then stops only this setpagedevice, and the mark and anything above it are cleared, instead
    // of the job ending in an error.
    std::string block = "[{\r\n<<";
    char line[96];
    const DWORD changed = pageDeviceChanged_;
    // Only keys marked changed since the last block are written. A key that is known but unchanged
    // keeps whatever the printer last received.
    auto has = [changed](PageDeviceKey key) { return (changed & Bit(key)) != 0; };
    if (has(kDeferredMediaSelection))
        block += std::string("/DeferredMediaSelection ") +
                 (deferredMediaSelection_ ? "true" : "false") + "\r\n";
    if (has(kHWResolution)) {
        std::snprintf(line, sizeof line, "/HWResolution [%d %d]\r\n", resolution_[0],
                      resolution_[1]);
        block += line;
    }
    // Values 0 and 1 write false, and 2 or more write true.
    if (has(kPreRenderingEnhance))
        block += std::string("/PreRenderingEnhance ") +
                 (preRenderingEnhance_ < 2 ? "false" : "true") + "\r\n";
    if (has(kPageSize)) {
        std::snprintf(line, sizeof line, "/PageSize [%d %d] /ImagingBBox null\r\n", pageSize_[0],
                      pageSize_[1]);
        block += line;
    }
    // An empty name writes null instead of an empty string literal.
    if (has(kMediaType))
        block += mediaType_.length() == 0
                     ? std::string("/MediaType null\r\n")
                     : "/MediaType (" + StringLiteralBody(mediaType_) + ")\r\n";
    if (has(kManualFeed))
        block += std::string("/ManualFeed ") + (manualFeed_ == 1 ? "true" : "false") + "\r\n";
    if (has(kMediaPosition)) {
        std::snprintf(line, sizeof line, "/MediaPosition %d\r\n", mediaPosition_);
        block += line;
    }
    if (has(kNumCopies)) {
        std::snprintf(line, sizeof line, "/NumCopies %d\r\n", numCopies_);
        block += line;
    }
    if (has(kCollate))
        block += std::string("/Collate ") + (collate_ == 1 ? "true" : "false") + "\r\n";
    // The dictionary goes out in two parts because WriteDuplexText writes its own line in the
    // middle of it.
    if (DWORD result = WriteString(block.c_str()))
        return result;
    if (has(kDuplex))
        if (DWORD result = WriteDuplexText())
            return result;
    block.clear();
    if (has(kPostRenderingEnhance))
        block += std::string("/PostRenderingEnhance ") +
                 (postRenderingEnhance_ == 0 ? "false" : "true") + "\r\n";
    if (has(kSkimtone))
        block += std::string("/Skimtone ") + (skimtone_ == 1 ? "true" : "false") + "\r\n";
    if (has(kExtendedPrintArea))
        block += std::string("/ExtendedPrintArea ") + (extendedPrintArea_ == 1 ? "true" : "false") +
                 "\r\n";
    block += ">> setpagedevice\r\n} stopped cleartomark\r\n";
    // Clearing here means each change is written once. The next block carries only keys touched
    // after this one.
    pageDeviceChanged_ = 0;
    pageDeviceDirty_ = 0;
    return WriteString(block.c_str());
}

DWORD GPSWriter::WriteScreenAndRendering() {
    // Clearing the pending flag before the custom-screen test means a header writes this part at
    // most once per SetScreen call.
    if (!screenPending_)
        return kOk;
    screenPending_ = 0;
    if (!customScreen_)
        return kOk;
    // One line of the set-up is written in two literals.
    // NOLINTBEGIN(bugprone-suspicious-missing-comma)
    if (DWORD result = WriteLines({"[{", "<</PostRenderingEnhance false", "/Install", "{",
                                   "/DefaultColorRendering600 /ColorRendering findresource "
                                   "setcolorrendering",
                                   "/DefaultHalftone600 /Halftone findresource sethalftone",
                                   "{} settransfer false setstrokeadjust", "}", ">> setpagedevice",
                                   "} stopped cleartomark"}))
        return result;
    // NOLINTEND(bugprone-suspicious-missing-comma)
    char line[96];
    // Frequency and angle are in tenths, so the starting 1060 and 450 write "106.0 45.0". The
    // frequency and angle that currentscreen returns are dropped. Only its spot procedure is kept
    // and passed to setscreen with the new values.
    std::snprintf(line, sizeof line, "%d.%d %d.%d currentscreen exch pop exch pop setscreen\r\n",
                  screenFrequency_ / 10, screenFrequency_ % 10, screenAngle_ / 10,
                  screenAngle_ % 10);
    return WriteString(line);
}

DWORD GPSWriter::WriteProcessColorModel() {
    return WriteLines({processColour_ ? "<</ProcessColorModel /DeviceCMYK>> setpagedevice"
                                      : "<</ProcessColorModel /DeviceGray>> setpagedevice"});
}

DWORD GPSWriter::WriteSetupStringA() {
    // An empty string writes nothing, not even a blank line.
    return setupA_.length() == 0 ? kOk : WriteLines({setupA_.data()});
}

DWORD GPSWriter::WriteSetupStringB() {
    return setupB_.length() == 0 ? kOk : WriteLines({setupB_.data()});
}

// --- Document structure -----------------------------------------------------------------------

DWORD GPSWriter::WriteDocumentHeader(bool endOfJobByte) {
    // Resets the count so %%Page numbers start at 1 in each job.
    pageNumber_ = 0;
    if (endOfJobByte)
        if (DWORD result = WriteByte(0x04))
            return result;
    // The two protocol bytes are written straight after the optional end-of-job byte, before the
    // %!PS line.
    if (binaryProtocol_)
        if (DWORD result = WriteBytes("\x01\x4D", 2))
            return result;
    // An empty title falls back to "Untitled Document".
    const std::string title =
        std::string("%%Title: ") + (title_.length() ? title_.data() : "Untitled Document");
    if (DWORD result =
            WriteLines({"%!PS-Adobe-3.0", title.c_str(), "%%Creator: Tarn/Fenwick PS2 Driver",
                        "%%BoundingBox: (atend)", "%%Pages: (atend)", "%%PageOrder: Special",
                        "%%DocumentNeededResources: (atend)",
                        "%%DocumentSuppliedResources: (atend)", "%%DocumentData: Clean8Bit",
                        "%%LanguageLevel: 2", "%%EndComments", "", "%%BeginProlog"}))
        return result;
    // The handler's resource goes into the prolog ahead of both proc sets. WriteTrailer lists the
    // same resource name when errorHandler_ is set.
    if (errorHandler_) {
        if (DWORD result = WriteLines({"%%BeginResource: file Tarn_PS_ErrorHandler 1.0 0"}))
            return result;
        if (DWORD result = WriteString(kErrorHandler))
            return result;
        if (DWORD result = WriteLines({"%%EndResource"}))
            return result;
    }
    // Both proc sets are downloaded in the prolog. The BeginProcSet calls at the end of the set-up
    // put them in use, and WriteTrailer ends them in reverse order.
    if (DWORD result = DownloadProcSet(kProcSetStandard))
        return result;
    if (DWORD result = DownloadProcSet(kProcSetWin35))
        return result;
    if (DWORD result = WriteLines({"%%EndProlog", "", "%%BeginSetup"}))
        return result;
    if (DWORD result = WriteSetupStringA())
        return result;
    if (DWORD result = WriteSetupStringB())
        return result;
    if (DWORD result = WriteProcessColorModel())
        return result;
    // Clearing the flag means the language-level check appears again only after another
    // SetLevelCheck.
    if (levelCheck_) {
        levelCheck_ = 0;
        // Ends with its own line end, so that whatever follows starts a line.
        if (DWORD result =
                WriteLines({"[{",
                            "/languagelevel where{pop languagelevel}{1}ifelse 1 eq"
                            "{(Error: This job will only work on a level 2 PostScript compatible "
                            "printer) show}if",
                            "} stopped cleartomark"}))
            return result;
    }
    // The setup carries every key changed since ResetJobSettings, so the first page's set-up
    // writes only keys changed after the header.
    if (pageDeviceDirty_)
        if (DWORD result = WritePageDevice(0))
            return result;
    if (DWORD result = WriteScreenAndRendering())
        return result;
    if (DWORD result = BeginProcSet(kProcSetStandard))
        return result;
    if (DWORD result = BeginProcSet(kProcSetWin35))
        return result;
    // Keeps the graphics state as it stands at the end of the set-up, under the name
    // pagegstatesave.
    return WriteLines({"/pagegstatesave gstate def", "%%EndSetup"});
}

DWORD GPSWriter::WritePageSetup() {
    // Counts pages and keeps the largest sides seen for the trailer's bounding box. Example: pages
    // of 612 by 792 and then 842 by 595 give 842 792.
    ++pageNumber_;
    maxPageWidth_ = std::max(maxPageWidth_, pageSize_[0]);
    maxPageHeight_ = std::max(maxPageHeight_, pageSize_[1]);
    char line[64];
    // Each "%%%%" in the format prints as "%%", so page 3 writes "%%Page: 3 3".
    std::snprintf(line, sizeof line, "%%%%Page: %d %d", int(pageNumber_), int(pageNumber_));
    if (DWORD result = WriteLines({line, "%%BeginPageSetup"}))
        return result;
    // The page's page-device block appears only when a setter changed a key since the last block.
    if (pageDeviceDirty_)
        if (DWORD result = WritePageDevice(1))
            return result;
    // This gsave is closed by the grestore in WritePageTrailer. The set-up lines and the negative
    // transfer stay inside it, so they end with the page.
    if (DWORD result = WriteLines({"gsave"}))
        return result;
    for (const KvCString& setup : pageSetupLines_)
        if (setup.length())
            if (DWORD result = WriteLines({setup.data()}))
                return result;
    // "1 exch sub" turns each gray level into its inverse, and erasepage then paints the page with
    // the inverted white.
    if (negative_)
        if (DWORD result = WriteLines({"{1 exch sub} settransfer erasepage"}))
            return result;
    return WriteLines({"/MOVE 1 def", "%%EndPageSetup"});
}

DWORD GPSWriter::WritePageTrailer() {
    char line[64];
    // The page number is printed through "=", for example "(%%[Page: 2]%%) =".
    std::snprintf(line, sizeof line, "(%%%%[Page: %d]%%%%) =", int(pageNumber_));
    return WriteLines({"AS", "grestore", line, "%%PageTrailer"});
}

DWORD GPSWriter::WriteTrailer(bool endOfJobByte) {
    char box[64];
    // The box uses the largest sides from WritePageSetup. A job with no pages writes 0 0 0 0.
    std::snprintf(box, sizeof box, "%%%%BoundingBox: 0 0 %d %d", maxPageWidth_, maxPageHeight_);
    if (DWORD result = WriteLines(
            {"%%Trailer", box, "%%DocumentNeededResources:", "%%DocumentSuppliedResources:"}))
        return result;
    if (errorHandler_)
        if (DWORD result = WriteLines({"%%+ file Tarn_PS_ErrorHandler 1.0 0"}))
            return result;
    // Walks every index from the standard set to the Win35 set. Only downloaded sets are listed,
    // each as a %%+ continuation of the supplied resources.
    for (DWORD index = kProcSetStandard; index <= kProcSetWin35; ++index) {
        if (!IsProcSetDownloaded(index))
            continue;
        const GPSProcSet& set = GetPSProcSet(index);
        const std::string text =
            std::string("%%+ procset ") + set.name + " " + set.version + " " + set.revision;
        if (DWORD result = WriteLines({text.c_str()}))
            return result;
    }
    // Both sets leave the dictionary stack, the one begun last first.
    if (DWORD result = EndProcSet(kProcSetWin35))
        return result;
    // Ending the standard set last mirrors the order in which the header began the two sets.
    if (DWORD result = EndProcSet(kProcSetStandard))
        return result;
    char pages[32];
    // The page count is the number of WritePageSetup calls since the header.
    std::snprintf(pages, sizeof pages, "%%%%Pages: %d", int(pageNumber_));
    if (DWORD result = WriteLines({pages, "(%%[LastPage]%%) =", "%%EOF"}))
        return result;
    // The trailing end-of-job byte is written only when asked for, after %%EOF.
    return endOfJobByte ? WriteByte(0x04) : kOk;
}
