/*
 * Produces a printer command stream of escape sequences and DVL/2 vector commands from the
 * document, page and control commands it visits. Bytes go out through an output record of
 * kRecordSize whose sink is the driver itself. SendBytes buffers into that record, SendDirect
 * empties it first and then writes past it, and Flush passes each full record on to the output
 * channel. Drawing switches between raster mode and DVL/2 mode. Settings changed in either mode
 * are marked in pendingRasterState_ and pendingVectorState_, and go out only when a later
 * EnterVector or LeaveVector asks for them. VisitDocumentStart reads the job settings that the
 * page and drawing code then use.
 */
#include "output/vql/GVql5e.h"

#include "graphics/GCommandVisitor.h"
#include "graphics/GControlCommands.h"
#include "graphics/GDocumentCommand.h"
#include "graphics/GOutputChannel.h"
#include "graphics/GPageCommand.h"
#include "graphics/GPassThroughCommand.h"
#include "kv/KvFactory.h"
#include "model/GAttributeComposite.h"
#include "model/GCapabilities.h"
#include "model/GMedia.h"
#include "model/GState.h"
#include "model/GStringAttribute.h"
#include "model/GValueAttribute.h"
#include "model/ModelKeys.h"
#include "model/SettingValues.h"
#include "model/peripherals/GDriverCopy.h"
#include "output/DriverSettings.h"
#include "persist/MFieldIO.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>

KV_REGISTER_CLASS(GVql5e);

namespace {

const GDriverCopyInstaller<GVql5e> kCopyInstaller;

// The capability bits the driver keeps, in the order of its flags; the last is kept negated.
constexpr DWORD kCapabilityBits[9] = {0, 1, 2, 3, 4, 8, 9, 10, 11};
// These values stand when there is no output capability vector: bits 1 and 2 are on, and all
// others are off, bit 11 included.
constexpr LONG kInitialCapabilities[9] = {0, 1, 1, 0, 0, 0, 0, 0, 0};

// The escape byte, and what a text must not hold to be printed as text.
constexpr char kEscape = 0x1B;

} // namespace

// Each constructor ends in Renew, so every driver holds an output record of its own from the
// start.
GVql5e::GVql5e() { Renew(); }

GVql5e::GVql5e(uint32_t key) : GPdlPeripheral(key) { Renew(); }

GVql5e::GVql5e(const KvCString& name, GState* state, GConfiguration* configuration, uint32_t key,
               const ULONG& addOnKey, LONG languageKind, LONG addOnMode)
    : GPdlPeripheral(name, state, configuration, key, addOnKey, languageKind, addOnMode) {
    Renew();
}

// Only the resolutions, last media type, dither matrix and the three stored words are taken from
// other. Renew then gives the copy a record of its own, so it never shares the record that the
// other driver's destructor frees.
GVql5e::GVql5e(const GVql5e& other)
    : GPdlPeripheral(other), GOutputRecordSink(), xResolution_(other.xResolution_),
      yResolution_(other.yResolution_), lastMediaType_(other.lastMediaType_),
      ditherMatrix_(other.ditherMatrix_), stateWord_(other.stateWord_), modeA_(other.modeA_),
      modeB_(other.modeB_) {
    Reopen();
    GetFontListComposite();
    Renew();
}

GVql5e& GVql5e::operator=(const GVql5e& other) {
    if (&other == this)
        return *this;
    GPdlPeripheral::operator=(other);
    xResolution_ = other.xResolution_;
    yResolution_ = other.yResolution_;
    edgeToEdge_ = other.edgeToEdge_;
    duplex_ = other.duplex_;
    copies_ = other.copies_;
    rasterFlag_ = other.rasterFlag_;
    rasterDepthFlag_ = other.rasterDepthFlag_;
    rasterWord_ = other.rasterWord_;
    ditherMatrix_ = other.ditherMatrix_;
    paperSize_ = other.paperSize_;
    printableSize_ = other.printableSize_;
    printableOrigin_ = other.printableOrigin_;
    hasMedia_ = other.hasMedia_;
    media_ = other.media_;
    lastMediaType_ = other.lastMediaType_;
    stateWord_ = other.stateWord_;
    modeA_ = other.modeA_;
    modeB_ = other.modeB_;
    Reopen();
    // Renew drops the old record without flushing it, because OutputRecordDestroy frees the buffer
    // without calling the sink.
    Renew();
    return *this;
}

GVql5e::~GVql5e() { OutputRecordDestroy(record_); }

// OutputRecordDestroy does nothing for a null record, so the first call from a constructor works
// like later ones. The capabilities are read again each time, for the configuration the driver now
// has.
void GVql5e::Renew() {
    OutputRecordDestroy(record_);
    // This is null only when the record itself cannot be allocated. A record that was made without
    // a buffer carries its error code instead, and every write into it then does nothing.
    record_ = OutputRecordCreate(kRecordSize, this, 0);
    escape_.SetRecord(record_);
    ReadCapabilities();
}

// --- Stored form ----------------------------------------------------------------------------

void GVql5e::Save(MFieldWriter out) const {
    // Fields go out in the order Restore reads them: the state word, the latch, the x and y
    // resolutions, then the two mode words. Changing one side means changing the other.
    out.WriteBase<GPdlPeripheral>(*this).Version(kVersion);
    out.PutShort(stateWord_);
    SaveLatch(out, FlagForm::kSigned);
    out.PutUShort(xResolution_).PutUShort(yResolution_).PutLong(modeA_).PutLong(modeB_);
}

void GVql5e::Restore(MFieldReader in) {
    // A version that does not match leaves every field as it was and skips Renew.
    if (!in.ReadBase<GPdlPeripheral>(*this).Version(kVersion))
        return;
    in.GetShort(stateWord_);
    RestoreLatch(in, FlagForm::kSigned);
    in.GetUShort(xResolution_);
    in.GetUShort(yResolution_);
    in.GetLong(modeA_);
    in.GetLong(modeB_);
    GetFontListComposite();
    // Renew re-reads the capabilities for the restored configuration and starts an empty record.
    Renew();
}

bool GVql5e::IsSameContents(const MPersistentObject* other) const {
    if (other == this)
        return true;
    const auto* driver = dynamic_cast<const GVql5e*>(other);
    // The class ids must match as well, so a subclass never equals a plain driver. The cursor
    // position also counts as contents.
    return driver && other->classId() == classId() && GPdlPeripheral::IsSameContents(other) &&
           stateWord_ == driver->stateWord_ && modeA_ == driver->modeA_ &&
           modeB_ == driver->modeB_ && cursorX_ == driver->cursorX_ && cursorY_ == driver->cursorY_;
}

WORD GVql5e::Apply(GAttributeVisitor* visitor) {
    auto* elements = dynamic_cast<GCommandVisitor*>(visitor);
    return elements ? elements->VisitVql5e(this) : 0;
}

void GVql5e::Reset() {
    GPdlPeripheral::Reset();
    ResetJobState();
}

// The cursor flags set to 1 make the next MoveTo send both coordinates. The pending words and
// vectorReady_ start clear, so the first EnterVector of the job sends the page set-up.
void GVql5e::ResetJobState() {
    pendingRasterState_ = 0;
    pendingVectorState_ = 0;
    inVector_ = 0;
    vectorReady_ = 0;
    ownScaling_ = 0;
    rasterOperation_ = 240;
    patternTransparent_ = 1;
    sourceTransparent_ = 1;
    clipMode_ = kNoWindow;
    sentClipMode_ = kNoWindow;
    clipRect_ = {};
    lastMediaId_ = -1;
    pageCounter_ = -1;
    duplex_ = -1;
    edgeToEdge_ = 0;
    hasMedia_ = false;
    paperSize_ = printableSize_ = printableOrigin_ = {};
    Reopen();
    printModel_ = 10;
    orientation_ = 0;
    cursorX_ = cursorY_ = 0;
    cursorUnknownX_ = cursorUnknownY_ = 1;
    lastSource_ = -1;
    lastMediaType_ = "";
    lastChannelCount_ = 0;
    // Until a job selects a matrix, GetDitherMatrix answers neutralMatrix_.
    ditherMatrix_.Release();
    copies_ = 1;
    rasterFlag_ = 1;
    rasterDepthFlag_ = 0;
    rasterWord_ = 1;
    selectedPen_ = 0;
    media_ = GMedia();
    ResetGraphicState();
    dashed_ = 0;
    transformScale_ = GScale{};
    transformOriginX_ = transformOriginY_ = 0;
    colourMode_ = kColourMode;
    rasterPresentationPending_ = -1;
    paletteModel_ = 0;
    currentPalette_ = GPaletteTable();
    penColourCache_ = fillColourCache_ = ColourCache{};
    renderPairsEqual_ = 1;
    fillType_ = 0xFFFF;
    patternId_ = 0;
    brushColour_ = GRGBColor(0, 0, 0, 255);
    rasterFillSent_ = vectorFillSent_ = 0;
    blackFill_ = 0;
    patternCache_.Clear();
    ResetTextState();
    useStamp_ = 0;
    fontDownloadFlag_ = 0;
}

// --- Capabilities ---------------------------------------------------------------------------

GCapabilities* GVql5e::FindCapabilities() const {
    // Two lookups are made: the capabilities container in the configuration, then the output
    // capabilities inside it. The result is null when either is missing or is not a GCapabilities.
    GConfiguration* configuration = GetConfiguration();
    MPersistentObject* container =
        configuration ? configuration->FindByKey(keys::kCapabilities) : nullptr;
    return container ? dynamic_cast<GCapabilities*>(container->FindByKey(keys::kOutputCapabilities))
                     : nullptr;
}

void GVql5e::ReadCapabilities() {
    // Starting from the defaults each time keeps an earlier configuration's bits from lingering
    // when the new one has no vector.
    std::memcpy(capabilities_, kInitialCapabilities, sizeof capabilities_);
    GCapabilities* vector = FindCapabilities();
    if (vector == nullptr)
        return;
    for (size_t i = 0; i < 9; ++i)
        capabilities_[i] = vector->TestBit(kCapabilityBits[i]) ? 1 : 0;
    // Entry 8 holds bit 11 negated. A vector with bit 11 clear makes HasCapability(11) true, and
    // one with bit 11 set makes it false.
    capabilities_[8] = capabilities_[8] ? 0 : 1;
}

bool GVql5e::HasCapability(int bit) const {
    // Bits outside kCapabilityBits answer false; HasCapability(5), for example, finds no entry.
    for (size_t i = 0; i < 9; ++i)
        if (kCapabilityBits[i] == DWORD(bit))
            return capabilities_[i] != 0;
    return false;
}

// --- Output ---------------------------------------------------------------------------------

void GVql5e::Flush(GOutputRecord*, uint32_t, const uint8_t* bytes, int32_t count) {
    // A zero-length hand-over, such as flushing an empty record, reaches no channel.
    if (count <= 0)
        return;
    GOutputChannel* channel = GetOutputChannel();
    WriteThrough(channel, bytes, DWORD(count));
    if (channel == nullptr)
        return;
    const DWORD written = channel->GetCount();
    // Readiness is checked on every hand-over until kProgressInterval bytes have gone out. After
    // that it is checked only when the count has grown by more than kProgressInterval since the
    // last check.
    if (written < kProgressInterval || written - lastChannelCount_ > kProgressInterval) {
        channel->IsNotReady();
        lastChannelCount_ = written;
    }
}

void GVql5e::SendBytes(const void* bytes, uint32_t count) {
    OutputRecordWrite(record_, bytes, count);
}

void GVql5e::SendFormatted(const char* format, ...) {
    char text[256];
    va_list arguments;
    va_start(arguments, format);
    // vsnprintf answers the full length the text would need. A 300-character result therefore
    // sends only the 255 characters stored before the terminator, and an error or empty text sends
    // nothing.
    const int size = std::vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    if (size > 0)
        SendBytes(text, uint32_t(std::min<int>(size, int(sizeof text) - 1)));
}

void GVql5e::FlushRecord() { OutputRecordFlush(record_); }

void GVql5e::SendDirect(const void* bytes, DWORD count) {
    // The record is emptied first so the direct bytes follow everything sent before them instead
    // of overtaking bytes still held.
    FlushRecord();
    WriteThrough(GetOutputChannel(), bytes, count);
}

// --- The job --------------------------------------------------------------------------------

WORD GVql5e::VisitDocumentStart(GDocumentStart* command) {
    // A failed channel stops the output of its job, not of the jobs after it: each job starts
    // with its output on, also in a driver restored or copied from one whose job failed.
    Reopen();
    // A refusal from the base class ends the start before any byte is sent.
    if (const WORD refused = GPdlPeripheral::VisitDocumentStart(command))
        return refused;
    softFontIds_.Reset();
    codeMap_.Clear();
    GState* section = GetStateSection(keys::kDocumentBody);

    ReadJobResolution(section, xResolution_, yResolution_);

    SHORT value = 0;
    // Defaults are set first, so a key the job lacks leaves the default rather than the previous
    // job's value. Only a raster option of exactly 1 sets rasterFlag_, and only a bits-per-pixel
    // value of exactly 2 sets rasterDepthFlag_.
    rasterFlag_ = 1;
    rasterDepthFlag_ = 0;
    rasterWord_ = 1;
    if (ReadValue(section, keys::kRasterOption, value))
        rasterFlag_ = value == 1 ? 1 : 0;
    if (ReadValue(section, keys::kBitsPerPixel, value))
        rasterDepthFlag_ = value == 2 ? 1 : 0;
    if (ReadValue(section, keys::kRasterCompression, value))
        rasterWord_ = WORD(value);
    duplex_ = ValueOr(section, keys::kDuplex, 0);
    SelectDitherMatrix(ditherMatrix_, GetConfiguration(), section, xResolution_, yResolution_);
    edgeToEdge_ = ReadValue(section, keys::kEdgeToEdge, value) && value == 1 ? 1 : 0;

    // Capability 1 selects the longer opening sequence; both forms carry the y resolution.
    if (HasCapability(1))
        Send("#1BE#1B*l1R#1B&u%fA%A0D#1B*t%fA%A0R", yResolution_);
    else
        Send("#1BE#1B&u%fA%A0D#1B*t%fA%A0R", yResolution_);
    if (ReadValue(section, keys::kPrintMode, value))
        Send("#1B*o%fA%A0M", value);
    if (ReadValue(section, keys::kGloss, value))
        Send("#1B&b%fA%A0F", value);
    // The job's mode is read where the job carries it, else where the model puts it.
    if (ReadValue(section, keys::kMemoryMode, value) ||
        ReadValue(GetConfiguration(), keys::kMemoryMode, value))
        SetMemoryMode(WORD(value));

    lastSource_ = -1;
    lastMediaType_ = "";
    pageCounter_ = 0;
    EnterDocument();
    SendExtensionStrings();
    return TakePendingError();
}

GDitherMatrix* GVql5e::GetDitherMatrix() {
    // Without a selected matrix the neutral one is answered, so EnterVector always has a matrix to
    // take a width from.
    return ditherMatrix_ ? static_cast<GDitherMatrix*>(ditherMatrix_.Get()) : &neutralMatrix_;
}

void GVql5e::SendExtensionStrings() {
    GState* section = GetStateSection(keys::kDocumentBody);
    auto* list =
        section ? dynamic_cast<GAttributeComposite*>(section->FindByKey(keys::kExtensionStrings))
                : nullptr;
    if (list == nullptr)
        return;
    // Each string goes out unbuffered, in list order, after whatever the record held. Children
    // that are not string attributes are skipped.
    FlushRecord();
    for (uint32_t i = 0; i < list->ChildCount(); ++i)
        if (auto* text = dynamic_cast<GStringAttribute*>(list->ChildAt(i)))
            SendDirect(text->GetValue().data(), text->GetValue().length());
}

WORD GVql5e::VisitDocumentEnd(GDocumentEnd* command) {
    // The document's strings go out as at its start, before the soft fonts are deleted.
    SendExtensionStrings();
    LeaveDocument();
    fontList_->ReleaseAll();
    lastMediaType_ = "";
    currentFont_.name = "No Font";
    currentFont_.angle = 0.0f;
    FlushRecord();
    // The pending error is taken before the base class closes the document, and an error from that
    // close wins over it.
    const WORD pending = TakePendingError();
    const WORD closed = GPdlPeripheral::VisitDocumentEnd(command);
    return closed ? closed : pending;
}

WORD GVql5e::VisitPageEnd(GPageEnd*) {
    LeaveVector(0, false);
    EnterDocument();
    // Copies come from the page template and default to 1 when it does not state them. They are
    // sent with the page's closing sequence, and the flush that follows sends the page's bytes
    // before the next page begins.
    copies_ = ValueOr(GetStateSection(keys::kPageTemplate), keys::kPageCopies, 1);
    Send("#1B&l%fA%A0X#0C", copies_);
    FlushRecord();
    ClearNesting();
    SetJobValue(0);
    // Clearing the media also zeroes the paper size, printable size and origin that OriginX and
    // SendClipWindow use.
    SetMedia(nullptr);
    return TakePendingError();
}

WORD GVql5e::VisitJobAbort(GJobAbort* command) {
    fontList_->ReleaseAll();
    LeaveDocument();
    // Fonts are released and the document left in either case, but the flush and the clean-up run
    // only for a started document.
    if (IsDocumentStarted()) {
        FlushRecord();
        ClearNesting();
        SetJobValue(0);
        SetScanLineBlock(false);
        // The next job names and dates its soft fonts afresh.
        nextSoftFontNumber_ = 0;
        useStamp_ = 0;
    }
    GPdlPeripheral::VisitJobAbort(command);
    return TakePendingError();
}

void GVql5e::DeleteFontByName(const KvCString&) {}

void GVql5e::DeleteSoftFont(DWORD id) {
    // The delete command is sent outside DVL/2, so vector mode is left first.
    LeaveVector(0, false);
    Send("#1B*c%fA%A0d2F", int32_t(id));
    // The printer has forgotten the font, so the next text in it must select it again even
    // when a new download reuses the same id.
    if (currentFont_.id == id) {
        currentFont_.name = "No Font";
        currentFont_.id = 0;
    }
    // The current soft font id is dropped whichever font was deleted.
    currentSoftFontId_ = -1;
}

WORD GVql5e::VisitPassBreak(GPassBreak*) {
    // kEndOfDataPadding zero bytes close the pass, and the flush sends them along with the rest of
    // the record.
    static constexpr uint8_t kPadding[kEndOfDataPadding] = {};
    SendBytes(kPadding, sizeof kPadding);
    FlushRecord();
    // With an error pending, the channel's document is not ended; the error is taken and answered
    // instead.
    if (GetPendingError() != 0)
        return TakePendingError();
    GOutputChannel* channel = GetOutputChannel();
    return channel ? channel->EndDocument() : WORD(0);
}

WORD GVql5e::VisitPassThroughCommand(GPassThroughCommand* command) {
    // Commands aimed at another driver class are ignored and answer 0. Commands for this class go
    // out unbuffered, after the record's bytes.
    if (command->GetTargetClassId() != kClassId)
        return 0;
    SendDirect(command->GetData(), command->GetLength());
    return TakePendingError();
}

BOOL GVql5e::HasCommandEscape(const KvCString& text) {
    // memchr scans the full length, so a zero byte inside the text does not end the search early.
    return std::memchr(text.data(), kEscape, text.length()) != nullptr ? 1 : 0;
}

void GVql5e::SetMedia(const GMedia* media) {
    // With no media all three sizes become zero. With zero sizes, the edge-to-edge test in
    // SendClipWindow leaves the right edge as it is.
    hasMedia_ = media != nullptr;
    media_ = media ? *media : GMedia();
    paperSize_ = media ? media->GetPaperSize() : GShortPair{};
    printableSize_ = media ? media->GetPrintableSize() : GShortPair{};
    printableOrigin_ = media ? media->GetPrintableOrigin() : GShortPair{};
}

int32_t GVql5e::OriginX() const { return printableOrigin_.x; }

// A resolution of 0 answers kDefaultResolution.
int32_t GVql5e::XResolution() const { return xResolution_ ? xResolution_ : kDefaultResolution; }

int32_t GVql5e::YResolution() const { return yResolution_ ? yResolution_ : kDefaultResolution; }

// --- Cursor, orientation, print model -------------------------------------------------------

void GVql5e::MoveTo(SHORT x, SHORT y, bool forceX, bool forceY) {
    // LeaveVector marks both coordinates unknown when it ends DVL/2, so the first move after
    // vector drawing always sends both.
    LeaveVector(0, false);
    const bool sendX = cursorUnknownX_ || forceX || x != cursorX_;
    const bool sendY = cursorUnknownY_ || forceY || y != cursorY_;
    // Only axes that changed, are unknown or are forced go out. With neither, nothing is sent, but
    // the cursor is still recorded.
    if (sendX && sendY)
        Send("#1B*p%fA%A0x%fB%A0Y", x, y);
    else if (sendX)
        Send("#1B*p%fA%A0X", x);
    else if (sendY)
        Send("#1B*p%fA%A0Y", y);
    cursorX_ = x;
    cursorY_ = y;
    cursorUnknownX_ = cursorUnknownY_ = 0;
}

// Appends the move to bytes at length instead of sending it, and keeps the same cursor bookkeeping
// as MoveTo.
bool GVql5e::FormatMoveTo(uint8_t* bytes, uint32_t capacity, uint32_t& length, SHORT x, SHORT y,
                          bool forceX, bool forceY) {
    const bool sendX = cursorUnknownX_ || forceX || x != cursorX_;
    const bool sendY = cursorUnknownY_ || forceY || y != cursorY_;
    char text[32];
    int size = 0;
    if (sendX && sendY)
        size = std::snprintf(text, sizeof text, "%c*p%dx%dY", kEscape, x, y);
    else if (sendX)
        size = std::snprintf(text, sizeof text, "%c*p%dX", kEscape, x);
    else if (sendY)
        size = std::snprintf(text, sizeof text, "%c*p%dY", kEscape, y);
    // Checking length against capacity first keeps capacity - length from wrapping. Without room
    // nothing is written and the cursor stays as it was; for example, capacity 16 and length 10
    // reject a 9-byte move.
    if (length > capacity || uint32_t(size) > capacity - length)
        return false;
    std::memcpy(bytes + length, text, size_t(size));
    length += uint32_t(size);
    cursorX_ = x;
    cursorY_ = y;
    cursorUnknownX_ = cursorUnknownY_ = 0;
    return true;
}

void GVql5e::SetOrientation(BYTE orientation) {
    // Only a change is sent. orientation_ starts each job at 0, so a first request for 0 sends
    // nothing.
    if (orientation == orientation_)
        return;
    Send("#1B&l%fA%A0O", orientation);
    orientation_ = orientation;
}

void GVql5e::SetPrintModel(BYTE model) {
    // The model is sent only while modeA_ is 0 or 1 and only when it differs. printModel_ starts a
    // job at 10, so the first request for any other model goes out.
    if ((modeA_ != 0 && modeA_ != 1) || model == printModel_)
        return;
    const bool wasInVector = inVector_ != 0;
    // The command is sent outside DVL/2, so an active vector session is left before it and entered
    // again after it.
    if (wasInVector)
        LeaveVector(0, false);
    printModel_ = model;
    Send("#1B&p%fE%A0S", 0, 0, 0, 0, model);
    if (wasInVector)
        EnterVector(0);
    if (model != 2)
        selectedPen_ = 255;
}

// --- DVL/2 ----------------------------------------------------------------------------------

void GVql5e::SetSourceTransparency(LONG transparent) {
    // The bit records whether the printer holds the opposite of sourceTransparent_. With
    // sourceTransparent_ 1 and the bit clear, asking for 0 sends the command and sets the bit.
    // Asking for 0 again returns at once, and asking for 1 sends and clears the bit.
    const bool deviates = (pendingRasterState_ & kSourceTransparency) != 0;
    if (deviates == (transparent != sourceTransparent_))
        return;
    LeaveVector(0, false);
    Send(transparent ? "#1B*v0N" : "#1B*v1N");
    pendingRasterState_ ^= kSourceTransparency;
}

void GVql5e::SetPatternTransparency(LONG transparent) {
    // The same toggle as source transparency, kept in the pending word of the current mode and
    // sent in that mode's own syntax.
    DWORD& pending = inVector_ ? pendingVectorState_ : pendingRasterState_;
    const bool deviates = (pending & kPatternTransparency) != 0;
    if (deviates == (transparent != patternTransparent_))
        return;
    if (inVector_)
        Send(transparent ? "TR1" : "TR0");
    else
        Send(transparent ? "#1B*v0O" : "#1B*v1O");
    pending ^= kPatternTransparency;
}

void GVql5e::EnterVector(DWORD flags) {
    // Source transparency is a raster setting, so it is set before DVL/2 is entered.
    if (flags & kSourceTransparency)
        SetSourceTransparency(1);
    if (!inVector_) {
        const bool firstOnPage = !vectorReady_;
        // vectorReady_ is clear only for the first entry since LeaveVector was called with
        // endOfPage, and only then is the set-up sent.
        if (firstOnPage) {
            // A new page's DVL/2 holds no polygon of the page before.
            ForgetPolygon();
            // This is called while inVector_ is still 0, so SetPrintModel neither leaves nor
            // re-enters vector mode around it.
            SetPrintModel(2);
        }
        Send("#1B%%B");
        inVector_ = 1;
        if (firstOnPage) {
            // The scaling command is left out when ownScaling_ is set; otherwise it is built from
            // both resolutions.
            if (!ownScaling_)
                Send("SC0,%f1016A/1 10000/+%F6,0,-%f1016B/1 10000/+%F6,2", xResolution_,
                     yResolution_);
            // The set-up always states the rotation: DVL/2 starts a page unrotated.
            rotation_ = -1;
            SetRotation(0);
            Send("IR0,100,0,100");
            // The dither phase: the matrix's columns counted from the printable origin.
            const int32_t width = GetDitherMatrix()->GetWidth();
            // A matrix 8 wide with a printable origin at 103 gives 8 - 99 % 8 = 5; an origin at
            // 100 gives 8.
            const int32_t phase = width - (OriginX() - 4) % width;
            Send(HasCapability(1) ? "WUAC%fC%A0,%fD%A0SP1PP1PW0TD1IW"
                                  : "WUAC%fC%A0,%fD%A0SP1PW0TD1IW",
                 0, 0, phase, 4);
            // After the set-up, pen 1 is taken as selected.
            selectedPen_ = 1;
            penWidth_ = -1;
            vectorReady_ = 1;
        }
    }
    // Only states that the caller names and that are pending go out. Without capability 2 the
    // raster operation is not sent, and its bit stays pending because only the bits sent are
    // cleared.
    DWORD send = flags & pendingVectorState_;
    if (!HasCapability(2))
        send &= ~DWORD(kRasterOperation);
    if (send & kRasterOperation)
        Send("MC1,%fA%A0", rasterOperation_);
    if (send & kPatternTransparency)
        Send("TR%fB%A0", 0, patternTransparent_);
    if (send & kClipWindow)
        SendClipWindow();
    pendingVectorState_ &= ~send;
}

void GVql5e::SendClipWindow() {
    if (clipMode_ == kWindow) {
        int32_t right = clipRect_.right;
        // Edge to edge, a window that reaches the printable width reaches the printable
        // area's right edge, as far as the paper has room for it.
        const int32_t width = printableSize_.x;
        const int32_t originX = printableOrigin_.x;
        // Example: printable width 4800 at origin 100 on paper 5100 wide. A right edge of 4850
        // lies between 4800 and 4900, and 4900 fits within 5000, so the window runs to 4900.
        if (edgeToEdge_ && width <= right && right <= originX + width &&
            originX + width <= paperSize_.x - originX)
            right = originX + width;
        Send("IW%fC1-%A0,%fD1-%A0,%fE%A0,%fF%A0", 0, 0, clipRect_.left, clipRect_.top, right,
             clipRect_.bottom);
    } else if (clipMode_ == kNoWindow || clipMode_ == kNoClip) {
        Send("IW");
    }
    // Clip modes other than these three send nothing, but they are still recorded as sent.
    sentClipMode_ = clipMode_;
}

void GVql5e::LeaveVector(DWORD flags, bool endOfPage) {
    // endOfPage clears vectorReady_ so the next EnterVector sends the page set-up again.
    if (endOfPage)
        vectorReady_ = 0;
    if (inVector_) {
        Send("#1B%%0A");
        inVector_ = 0;
        cursorUnknownX_ = cursorUnknownY_ = 1;
    }
    // The same rule as in EnterVector applies: only the requested pending states are sent, and the
    // raster operation needs capability 2.
    DWORD send = flags & pendingRasterState_;
    if (!HasCapability(2))
        send &= ~DWORD(kRasterOperation);
    if (send & kRasterOperation)
        Send("#1B*l%fA%A0O", rasterOperation_);
    if (send & kSourceTransparency)
        Send("#1B*v%f1B-%A0N", 0, sourceTransparent_);
    if (send & kPatternTransparency)
        Send("#1B*v%f1C-%A0O", 0, 0, patternTransparent_);
    pendingRasterState_ &= ~send;
}

void GVql5e::SetRasterOperationCode(WORD code) {
    rasterOperation_ = code;
    // The code is marked pending in both modes, so whichever mode next asks for kRasterOperation
    // sends the new code.
    pendingRasterState_ |= kRasterOperation;
    pendingVectorState_ |= kRasterOperation;
}

void GVql5e::SetTransparency(bool source, bool pattern) {
    sourceTransparent_ = source ? 1 : 0;
    patternTransparent_ = pattern ? 1 : 0;
    // Both flags are marked for raster mode, but only pattern transparency for DVL/2, because
    // source transparency is set outside it.
    pendingRasterState_ |= kSourceTransparency | kPatternTransparency;
    pendingVectorState_ |= kPatternTransparency;
}

void GVql5e::SetClipWindow(ClipMode mode, const GShortRect& window) {
    clipMode_ = mode;
    clipRect_ = window;
    // Only DVL/2 sends clip windows, so only its pending word is marked; the window goes out at
    // the next EnterVector that asks for kClipWindow.
    pendingVectorState_ |= kClipWindow;
}
