/*
 * Turns the job's document, page, pass-break, abort and pass-through commands into XL framing
 * written through the driver's own stream, and acts as that stream's sink. Renew gives each driver
 * its own stream (with itself as sink), font list and code map; every constructor, assignment and
 * restore calls it. VisitDocumentStart reads the job's settings from the document body section
 * into the settings fields and opens header, session and data source; VisitPageStart writes the
 * page's attributes from the page template and the configuration's maps; VisitPageEnd and
 * VisitDocumentEnd close what they opened. Every full or flushed stream buffer reaches the channel
 * through Write, and most handlers answer with TakePendingError, so a failed write is reported by
 * a handler that follows it. lastMediaSource_ and lastMediaType_ persist between the pages of a
 * job, so a page repeating them does not send them again.
 */
#include "output/xl/GQuillet.h"

#include "graphics/GCommandVisitor.h"
#include "graphics/GControlCommands.h"
#include "graphics/GDocumentCommand.h"
#include "graphics/GJobCommandBuilder.h"
#include "graphics/GOutputChannel.h"
#include "graphics/GPageCommand.h"
#include "graphics/GPassThroughCommand.h"
#include "graphics/GTransformAttribute.h"
#include "kv/KvFactory.h"
#include "model/DriverVersion.h"
#include "model/GAttributeComposite.h"
#include "model/GConfiguration.h"
#include "model/GMedia.h"
#include "model/GState.h"
#include "model/GStringAttribute.h"
#include "model/GValueAttribute.h"
#include "model/ModelKeys.h"
#include "model/SettingValues.h"
#include "model/peripherals/GDriverCopy.h"
#include "output/DriverSettings.h"
#include "output/xl/stream/XLOperators.h"
#include "output/xl/stream/XLVendorOperators.h"
#include "output/xl/stream/XLWriters.h"
#include "persist/GSelectionString.h"
#include "persist/MAssociationList.h"
#include "persist/MFieldIO.h"

#include <cstdio>
#include <cstring>
#include <memory>

KV_REGISTER_CLASS(GQuillet);

namespace {

const GDriverCopyInstaller<GQuillet> kCopyInstaller;

// Attribute ids and operators of the framing.
constexpr uint8_t kAttrVendorCode = 0x91;
constexpr uint8_t kAttrOrientation = 0x28;
constexpr uint8_t kAttrMediaSource = 0x26;
constexpr uint8_t kAttrMediaType = 0x27;
constexpr uint8_t kAttrMediaSize = 0x25;
constexpr uint8_t kAttrCustomSize = 0x2F;
constexpr uint8_t kAttrCustomUnits = 0x30;
constexpr uint8_t kAttrComment = 0x81;
constexpr uint8_t kOpBeginPage = 0x43;
constexpr uint8_t kOpComment = 0x47;
constexpr uint8_t kPassThroughTag = 0xBA;
// The halftone extensions of a 600-dot matrix, by its 910 selector.
constexpr uint32_t kHalftoneExtension18 = 0x74712008;
constexpr uint32_t kHalftoneExtension22 = 0x74712009;
// The padding comment at the end of the data.
constexpr int32_t kPaddingLength = 120;
// VisitPassBreak writes kPaddingLength copies of this byte as the padding comment's array.
constexpr uint8_t kPaddingByte = 0x48;

// The XL level table of the binary raster operations.
constexpr SHORT kLevels[16] = {204, 1,   2,   3,   84,  221, 86,  87,
                               168, 169, 170, 171, 252, 253, 252, 51};

// Reads a map value as text whether it is a string attribute or a selection string; any other
// kind, or a null value, gives null, which makes WriteMediaSize fall back to the paper size in
// inches.
const KvCString* TextOf(const MPersistentObject* value) {
    if (const auto* text = dynamic_cast<const GStringAttribute*>(value))
        return &text->GetValue();
    if (const auto* selection = dynamic_cast<const GSelectionString*>(value))
        return &selection->Text();
    return nullptr;
}

// Text longer than kXLLargestArrayCount is cut to that many bytes, so the array's count never
// exceeds what one array may hold.
void WriteText(GXLStream* stream, const KvCString& text) {
    XLWriteU8Array(stream, reinterpret_cast<const uint8_t*>(text.data()),
                   int32_t(std::min<size_t>(text.length(), kXLLargestArrayCount)));
}

} // namespace

// Every constructor ends with Renew, so no driver exists without a stream whose sink is itself.
GQuillet::GQuillet() { Renew(); }

GQuillet::GQuillet(uint32_t key) : GPdlPeripheral(key) { Renew(); }

GQuillet::GQuillet(const KvCString& name, GState* state, GConfiguration* configuration,
                   uint32_t key, const ULONG& addOnKey, LONG languageKind, LONG addOnMode)
    : GPdlPeripheral(name, state, configuration, key, addOnKey, languageKind, addOnMode) {
    Renew();
}

// The settings words and the current point are copied; the stream sink and font driver bases are
// built fresh, and the fields not listed (pen and brush kinds, transparency, copies, last media,
// text state) start at their member defaults.
GQuillet::GQuillet(const GQuillet& other)
    : GPdlPeripheral(other), GXLStreamSink(), GDownloadedFontDriver(),
      imageOption_(other.imageOption_), xResolution_(other.xResolution_),
      yResolution_(other.yResolution_), color_(other.color_), rasterOption_(other.rasterOption_),
      twoBitsPerPixel_(other.twoBitsPerPixel_), rasterMode_(other.rasterMode_),
      compressionChoice_(other.compressionChoice_), ditherMatrix_(other.ditherMatrix_),
      edgeToEdge_(other.edgeToEdge_), currentX_(other.currentX_), currentY_(other.currentY_),
      printerFlags_(other.printerFlags_) {
    Renew();
}

GQuillet& GQuillet::operator=(const GQuillet& other) {
    if (&other == this)
        return *this;
    GPdlPeripheral::operator=(other);
    // An owned channel of this driver's job is not the other's.
    SetOutputChannel(nullptr);
    imageOption_ = other.imageOption_;
    xResolution_ = other.xResolution_;
    yResolution_ = other.yResolution_;
    color_ = other.color_;
    rasterOption_ = other.rasterOption_;
    twoBitsPerPixel_ = other.twoBitsPerPixel_;
    rasterMode_ = other.rasterMode_;
    compressionChoice_ = other.compressionChoice_;
    ditherMatrix_ = other.ditherMatrix_;
    edgeToEdge_ = other.edgeToEdge_;
    currentX_ = other.currentX_;
    currentY_ = other.currentY_;
    printerFlags_ = other.printerFlags_;
    // The other driver's page media is not this driver's; the raw pointer and its hold are cleared
    // together, leaving no current media until the next page start.
    currentMedia_ = nullptr;
    currentMediaHold_.Release();
    Renew();
    return *this;
}

GQuillet::~GQuillet() {
    // The records outlive the list only while a text font holds them; they must not reach
    // back into a driver that is gone.
    fontList_.reset();
    XLStreamDestroy(stream_);
}

// stream_ starts null in every constructor, so the first call hands null to XLStreamDestroy. The
// user word 0 is ignored, since Write leaves that parameter unnamed.
void GQuillet::Renew() {
    XLStreamDestroy(stream_);
    stream_ = XLStreamCreate(kStreamSize, this, 0);
    fontList_ = std::make_unique<GXLFontList>();
    codeMap_ = std::make_unique<GXLCharCodeMap>();
}

// --- Stored form ----------------------------------------------------------------------------

void GQuillet::Save(MFieldWriter out) const {
    // The field order here is the order Restore reads back: base, version, image option, latch, x
    // and y resolution, colour flag.
    out.WriteBase<GPdlPeripheral>(*this).Version(kVersion);
    out.PutUShort(imageOption_);
    SaveLatch(out, FlagForm::kUnsigned);
    out.PutUShort(xResolution_).PutUShort(yResolution_).PutULong(color_);
}

void GQuillet::Restore(MFieldReader in) {
    // A stored version other than kVersion returns before any field is read and before Renew, so
    // the driver keeps its stream, font list and code map.
    if (!in.ReadBase<GPdlPeripheral>(*this).Version(kVersion))
        return;
    in.GetUShort(imageOption_);
    RestoreLatch(in, FlagForm::kUnsigned);
    in.GetUShort(xResolution_);
    in.GetUShort(yResolution_);
    in.GetULong(color_);
    // Restored settings come with a fresh stream and empty font list and code map, as after
    // construction.
    Renew();
}

bool GQuillet::IsSameContents(const MPersistentObject* other) const {
    if (other == this)
        return true;
    const auto* driver = dynamic_cast<const GQuillet*>(other);
    // Beyond the base's equality only the image option, colour flag and current point are
    // compared; the resolutions and raster settings do not take part. The classId test makes a
    // derived class unequal even when dynamic_cast succeeds.
    return driver && other->classId() == classId() && GPdlPeripheral::IsSameContents(other) &&
           imageOption_ == driver->imageOption_ && color_ == driver->color_ &&
           currentX_ == driver->currentX_ && currentY_ == driver->currentY_;
}

WORD GQuillet::Apply(GAttributeVisitor* visitor) {
    auto* elements = dynamic_cast<GCommandVisitor*>(visitor);
    // A visitor that is not a command visitor gets 0 and the driver is not handed to it.
    return elements ? elements->VisitQuillet(this) : 0;
}

void GQuillet::Reset() {
    GPdlPeripheral::Reset();
    // Unlike Renew, the stream is kept; only the font list and code map start empty.
    fontList_ = std::make_unique<GXLFontList>();
    codeMap_ = std::make_unique<GXLCharCodeMap>();
}

// --- Output ---------------------------------------------------------------------------------

void GQuillet::Write(GXLStream* stream, uint32_t, const uint8_t* buffer, int32_t byteCount) {
    GOutputChannel* channel = GetOutputChannel();
    // Only a positive count is forwarded; a flush of an empty buffer sends nothing but still
    // empties the stream and may ask for progress.
    if (byteCount > 0)
        WriteThrough(channel, buffer, DWORD(byteCount));
    // The stream is emptied here by hand, so its next byte goes to the buffer's start whatever
    // happened to the write.
    stream->bytesFree = stream->size;
    stream->writePosition = stream->buffer;
    if (channel == nullptr)
        return;
    const DWORD count = channel->GetCount();
    // Below 100,000 bytes every flush asks; above, only after growth of more than 100,000.
    // Example: last 120,000, count 250,000, difference 130,000, so it asks and records 250,000.
    // The subtraction is unsigned, so a count below the recorded one also asks.
    if (count < kProgressInterval || count - lastCommitCount_ > kProgressInterval) {
        channel->IsNotReady();
        lastCommitCount_ = count;
    }
}

void GQuillet::FlushStream() { XLStreamFlush(stream_); }

void GQuillet::SendDirect(const void* bytes, DWORD count) {
    // Callers flush the stream before this, so these bytes follow those already queued in it.
    WriteThrough(GetOutputChannel(), bytes, count);
}

void GQuillet::GetProtocolVersion(WORD& major, WORD& minor) const {
    major = 2;
    minor = 0;
    // The flag wins over the configuration: 2.0 is answered without reading settings.
    if (printerFlags_ & kProtocolTwoFlag)
        return;
    GConfiguration* configuration = GetConfiguration();
    SHORT first = 0;
    SHORT second = 0;
    // Both settings must be read for either to be used; a major read with no minor leaves 2.0.
    if (ReadValue(configuration, keys::kProtocolMajor, first) &&
        ReadValue(configuration, keys::kProtocolMinor, second)) {
        major = WORD(first);
        minor = WORD(second);
    }
}

bool GQuillet::ProtocolAtLeast(WORD major, WORD minor) const {
    WORD haveMajor = 0;
    WORD haveMinor = 0;
    GetProtocolVersion(haveMajor, haveMinor);
    // Example: having 2.1 and asking for 2.0 is true; having 3.0 and asking for 2.1 is true
    // because the major alone is greater.
    return haveMajor > major || (haveMajor == major && haveMinor >= minor);
}

void GQuillet::WriteStreamHeader(bool noComment) {
    char comment[96] = "";
    // With noComment the buffer stays empty and the header gets a comment of length 0.
    if (!noComment) {
        DWORD first = 0;
        DWORD second = 0;
        GetDriverVersion(first, second);
        std::snprintf(comment, sizeof comment, "%s Version %u.%u.%u.%u", kNotice,
                      unsigned(first >> 16), unsigned(first & 0xFFFF), unsigned(second >> 16),
                      unsigned(second & 0xFFFF));
    }
    WORD major = 0;
    WORD minor = 0;
    GetProtocolVersion(major, minor);
    XLWriteStreamHeader(stream_, major, minor, comment, int32_t(std::strlen(comment)));
}

// --- The job --------------------------------------------------------------------------------

WORD GQuillet::VisitDocumentStart(GDocumentStart* command) {
    // Each job starts with its output on, also in a driver restored or copied from one whose
    // job failed.
    Reopen();
    // Reopen has already run when the base refuses; nothing of the job is then written.
    if (const WORD refused = GPdlPeripheral::VisitDocumentStart(command))
        return refused;
    if (GJobCommandBuilder* builder = GetJobBuilder())
        printerFlags_ = builder->GetJobFlags();
    WriteStreamHeader(false);
    GState* section = GetStateSection(keys::kDocumentBody);

    SHORT value = 0;
    if (ReadValue(section, keys::kColourMode, value))
        color_ = value == 0 ? 1 : 0;
    if (ReadValue(section, keys::kEdgeToEdge, value))
        edgeToEdge_ = value == 1 ? 1 : 0;
    ReadJobResolution(section, xResolution_, yResolution_);
    if (ReadValue(section, keys::kRasterOption, value))
        rasterOption_ = value == 1 ? 1 : 0;
    // Each job decides afresh: a 2-bit job must not turn dithering off for the jobs after it.
    twoBitsPerPixel_ = ReadValue(section, keys::kBitsPerPixel, value) && value == 2 ? 1 : 0;
    if (ReadValue(section, keys::kRasterCompression, value))
        rasterMode_ = WORD(value);
    // The compression choice overrides the raster mode read above: 1 gives 4, 0 or 2 give 512, and
    // any other value keeps the mode from kRasterCompression or the earlier job.
    if (ReadValue(section, keys::kCompressionChoice, value)) {
        compressionChoice_ = WORD(value);
        if (value == 1)
            rasterMode_ = 4;
        else if (value == 0 || value == 2)
            rasterMode_ = 512;
    }
    SelectDitherMatrix(ditherMatrix_, GetConfiguration(), section, xResolution_, yResolution_);

    // Units per inch at the job's resolutions, in inches, errors reported back.
    XLOpSessionBegin2(stream_, xResolution_, yResolution_, 0, 3);
    // A binary source, low byte first.
    XLOpDataSourceOpen2(stream_, 0, 1);

    // An impossible last source and an empty last type make the first page send its source, and
    // its type when that is non-empty.
    lastMediaSource_ = 0xFFFF;
    lastMediaType_ = "";
    if (ReadValue(section, keys::kGloss, value))
        XLOpVendor2002(stream_, uint8_t(value));
    // The job's mode is read where the job carries it, else where the model puts it.
    if (ReadValue(section, keys::kMemoryMode, value) ||
        ReadValue(GetConfiguration(), keys::kMemoryMode, value))
        SetMemoryMode(WORD(value));
    // Marking the section unchanged after reading means later change tracking sees only what the
    // job alters from here.
    if (section)
        section->MarkAllUnchanged();
    EnterDocument();
    SendExtensionStrings();
    // A failed write during the header or extension strings is answered by this handler.
    return TakePendingError();
}

GDitherMatrix* GQuillet::GetDitherMatrix() const {
    return static_cast<GDitherMatrix*>(ditherMatrix_.Get());
}

void GQuillet::SendExtensionStrings() {
    GState* section = GetStateSection(keys::kDocumentBody);
    auto* list =
        section ? dynamic_cast<GAttributeComposite*>(section->FindByKey(keys::kExtensionStrings))
                : nullptr;
    if (list == nullptr)
        return;
    // The framing written so far is flushed first, so the strings reach the channel after it;
    // children that are not string attributes are skipped.
    FlushStream();
    for (uint32_t i = 0; i < list->ChildCount(); ++i)
        if (auto* text = dynamic_cast<GStringAttribute*>(list->ChildAt(i)))
            SendDirect(text->GetValue().data(), DWORD(text->GetValue().length()));
}

WORD GQuillet::VisitDocumentEnd(GDocumentEnd*) {
    SendExtensionStrings();
    LeaveDocument();
    fontList_->ReleaseAll();
    ResetTextState();
    XLOpDataSourceClose(stream_);
    XLOpSessionEnd(stream_);
    // The flush comes before taking the pending error, so a failure in the final flush is reported
    // by this handler.
    FlushStream();
    const WORD pending = TakePendingError();
    // The base closes an owned channel (ending its open page) and lets go of it; a job whose
    // output failed is let go of without being closed as a finished one.
    const WORD closed = EndDocumentAndChannel(pending == 0);
    // A pending output error wins over the channel's own answer.
    return pending ? pending : closed;
}

WORD GQuillet::VisitPassBreak(GPassBreak*) {
    // A comment of 120 bytes, written whole as raw bytes: a byte array of U8 count 120.
    XLWriteRawByte(stream_, kXLTagU8Array);
    XLWriteRawByte(stream_, kXLTagU8);
    XLWriteRawByte(stream_, kPaddingLength);
    for (int32_t i = 0; i < kPaddingLength; ++i)
        XLWriteRawByte(stream_, kPaddingByte);
    XLWriteRawByte(stream_, kXLTagAttributeId);
    XLWriteRawByte(stream_, kAttrComment);
    XLWriteRawByte(stream_, kOpComment);
    FlushStream();
    // A job whose output failed answers its error and does not end the channel's document.
    if (GetPendingError() != 0)
        return TakePendingError();
    GOutputChannel* channel = GetOutputChannel();
    return channel ? channel->EndDocument() : WORD(0);
}

namespace {

// The page section's transform, if it has one.
GTransformAttribute* PageTransformOf(GState* page) {
    return page ? dynamic_cast<GTransformAttribute*>(
                      page->FindByClassId(GTransformAttribute::kClassId))
                : nullptr;
}

// The page's transform as the graphic section's working one, in place of the one it had.
void InstallTransform(GState& graphic, const GTransformAttribute& transform) {
    // The graphic section's old transform, if any, is removed and deleted; it holds a copy, so the
    // page template's transform is left as it was.
    delete graphic.RemoveChild(graphic.FindByClassId(GTransformAttribute::kClassId));
    auto* copy = new GTransformAttribute(transform);
    copy->SetFlag(1);
    graphic.AddChild(copy);
}

// The halftone extension of a 600-dot matrix that the printer holds.
void WriteHalftoneExtension(GXLStream* stream, const GDitherMatrix* matrix) {
    // Only a matrix with extra value 0, first selector 2, id 600 and second selector 18 or 22 gets
    // an extension; any other writes nothing.
    if (!matrix || matrix->GetExtraValue() != 0 || matrix->GetFirstSelector() != 2 ||
        matrix->GetId() != 600 ||
        (matrix->GetSecondSelector() != 18 && matrix->GetSecondSelector() != 22))
        return;
    XLWriteU32(stream,
               matrix->GetSecondSelector() == 18 ? kHalftoneExtension18 : kHalftoneExtension22);
    XLWriteAttributeId(stream, kAttrVendorCode);
    XLWriteOperator(stream, kXLVendorOperator);
}

BYTE OrientationOf(SHORT degrees) {
    // Any other angle, such as -90 or 360, gives 0.
    return degrees == 90 ? 1 : degrees == 180 ? 2 : degrees == 270 ? 3 : 0;
}

// The media size by the name the configuration maps the media's id to, else its paper size
// in inches, turned with the page.
void WriteMediaSize(GXLStream* stream, GMedia& media, MAssociationList& sizeMap, BYTE orientation) {
    // The media id is looked up as a SHORT value attribute, the key form the paper map is searched
    // with.
    const GValueAttribute id(SHORT(media.GetMediaId()), 0);
    if (const KvCString* name = TextOf(sizeMap.ValueOfKey(&id))) {
        WriteText(stream, *name);
        XLWriteAttributeId(stream, kAttrMediaSize);
        return;
    }
    // A media resolution of 0 is taken as 600 rather than divided by.
    const float xDpi = media.GetXResolution() ? media.GetXResolution() : 600.0f;
    const float yDpi = media.GetYResolution() ? media.GetYResolution() : 600.0f;
    // Example: a paper size of 5100 by 6600 at 600 dpi gives 8.5 by 11.
    const float width = float(media.GetPaperSize().x) / xDpi;
    const float height = float(media.GetPaperSize().y) / yDpi;
    // Orientations 1 and 3 (90 and 270 degrees) swap width and height.
    if (orientation == 1 || orientation == 3)
        XLWriteR32Pair(stream, height, width);
    else
        XLWriteR32Pair(stream, width, height);
    XLWriteAttributeId(stream, kAttrCustomSize);
    XLWriteU8(stream, 0);
    XLWriteAttributeId(stream, kAttrCustomUnits);
}

// A matrix of the driver's own, sent as the page's halftone; a matrix without cells as zeros.
void WriteHalftoneMatrix(GXLStream* stream, const GDitherMatrix& matrix) {
    const WORD width = WORD(matrix.GetWidth());
    const WORD height = WORD(matrix.GetHeight());
    XLOpHalftoneMethodSet2(stream, width, height, 2, 0);
    // Both sides are 16-bit, so the product fits in 32 bits.
    const uint32_t cells = uint32_t(width) * height;
    XLWriteDataLength(stream, cells);
    // Without cells, zeros of the same count are sent, so the bytes match the data length already
    // written.
    if (matrix.GetCells())
        XLWriteRawBytes(stream, matrix.GetCells(), int32_t(cells));
    else
        for (uint32_t i = 0; i < cells; ++i)
            XLWriteRawByte(stream, 0);
}

} // namespace

WORD GQuillet::VisitPageStart(GPageStart* command) {
    if (const WORD refused = GPdlPeripheral::VisitPageStart(command))
        return refused;
    GOutputChannel* channel = GetOutputChannel();
    // Without a channel the page is refused before anything is written.
    if (channel == nullptr)
        return GOutputChannel::kNoChannel;
    if (const WORD refused = channel->StartDocument())
        return refused;

    // The state's graphic bundle as the page's working one, and the page's transform.
    TakeInitialGraphicBundle();
    GState* page = GetStateSection(keys::kPageTemplate);
    const GTransformAttribute* transform = PageTransformOf(page);
    // The graphic section is only looked up when the page has a transform to install.
    if (GState* graphic = transform ? GetStateSection(keys::kGraphicBundle) : nullptr)
        InstallTransform(*graphic, *transform);

    WriteHalftoneExtension(stream_, GetDitherMatrix());

    SHORT value = 0;
    // copies_ is 0 when the page has no copies setting; the page end reads the count afresh.
    copies_ = ReadValue(page, keys::kPageCopies, value) ? WORD(value) : 0;

    BYTE orientation = 0;
    if (ReadValue(page, keys::kOrientation, value))
        orientation = OrientationOf(value);
    XLWriteU8(stream_, orientation);
    XLWriteAttributeId(stream_, kAttrOrientation);

    GConfiguration* configuration = GetConfiguration();
    // A source equal to the last page's is not sent again; a source missing from the tray map goes
    // out as 0.
    if (ReadValue(page, keys::kPaperSource, value) && WORD(value) != lastMediaSource_) {
        lastMediaSource_ = WORD(value);
        auto* map = configuration
                        ? dynamic_cast<MAssociationList*>(configuration->FindByKey(keys::kTrayMap))
                        : nullptr;
        const GValueAttribute key(value, 0);
        const auto* mapped =
            map ? dynamic_cast<const GValueAttribute*>(map->ValueOfKey(&key)) : nullptr;
        XLWriteU8(stream_, mapped ? BYTE(mapped->GetValue()) : BYTE(0));
        XLWriteAttributeId(stream_, kAttrMediaSource);
    }

    auto* media = page ? dynamic_cast<GMedia*>(page->FindByKey(keys::kMedia)) : nullptr;
    auto* sizeMap = configuration
                        ? dynamic_cast<MAssociationList*>(configuration->FindByKey(keys::kPaperMap))
                        : nullptr;
    // Without both media and size map neither type nor size is written and currentMedia_ stays
    // null, as the page end left it.
    if (media && sizeMap) {
        currentMediaHold_.Assign(media);
        currentMedia_ = media;
        const KvCString& type = media->GetMediaTypeName();
        // An empty type, or one equal to the last page's, is not sent.
        if (type.length() != 0 && !(type == lastMediaType_)) {
            WriteText(stream_, type);
            XLWriteAttributeId(stream_, kAttrMediaType);
            lastMediaType_ = type;
        }
        WriteMediaSize(stream_, *media, *sizeMap, orientation);
    }
    XLWriteOperator(stream_, kOpBeginPage);

    // This needs a non-zero extra value and WriteHalftoneExtension needs it zero, so a matrix gets
    // at most one of the two.
    if (const GDitherMatrix* matrix = GetDitherMatrix(); matrix && matrix->GetExtraValue() != 0)
        WriteHalftoneMatrix(stream_, *matrix);
    XLOpClipModeSet(stream_, 0);
    ResetTextState();
    if (page)
        page->MarkAllUnchanged();
    EnterPage();
    return TakePendingError();
}

WORD GQuillet::VisitPageEnd(GPageEnd*) {
    // Driver state goes back to document level before the page is closed.
    EnterDocument();
    // The copies are read from the page template again, with 1 as the fallback.
    const WORD copies = WORD(ValueOr(GetStateSection(keys::kPageTemplate), keys::kPageCopies, 1));
    XLOpPageEnd2(stream_, copies);
    FlushStream();
    ClearNesting();
    SetJobValue(0);
    currentMedia_ = nullptr;
    currentMediaHold_.Release();
    return TakePendingError();
}

WORD GQuillet::VisitJobAbort(GJobAbort* command) {
    LeaveDocument();
    // The font counter restarts whether or not a document was open.
    fontCounter_ = 0;
    // Without a started document the session and data source were never opened, so nothing is
    // closed.
    if (IsDocumentStarted()) {
        fontList_->ReleaseAll();
        XLOpDataSourceClose(stream_);
        XLOpSessionEnd(stream_);
        FlushStream();
        ClearNesting();
        SetJobValue(0);
        SetScanLineBlock(false);
        scanning_ = 0;
    }
    // The XL framing is closed and flushed before the base handles the abort.
    GPdlPeripheral::VisitJobAbort(command);
    return TakePendingError();
}

WORD GQuillet::VisitPassThroughCommand(GPassThroughCommand* command) {
    if (command->GetTargetClassId() != kClassId)
        return 0;
    FlushStream();
    const WORD length = command->GetLength();
    // The length goes low byte first: 300 becomes 0x2C then 0x01. As a WORD it holds at most
    // 65,535 bytes.
    const uint8_t head[3] = {kPassThroughTag, uint8_t(length & 0xFF), uint8_t(length >> 8)};
    SendDirect(head, 1);
    SendDirect(head + 1, 2);
    SendDirect(command->GetData(), length);
    return TakePendingError();
}

// --- Levels, escapes, fonts -----------------------------------------------------------------

SHORT GQuillet::GetLevel(int n) { return kLevels[(n - 1) & 15]; }

BOOL GQuillet::HasCommandEscape(const KvCString& text) {
    // An empty text searches no bytes and answers 0.
    return std::memchr(text.data(), '!', text.length()) != nullptr ? 1 : 0;
}
