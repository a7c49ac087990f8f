/*
 * Drives PostScript output for a job. The command visitor calls the Visit methods in job order.
 * Document start reads the job's settings into a GPSWriter. The first page start writes the
 * document header. Each page writes its set-up and its coordinate transform, and page end and
 * document end write the trailers. The object is also the writer's sink, so everything the writer
 * emits reaches the output channel through WriteToChannel. SetCoordinateMode switches the
 * PostScript coordinate system between the driver's device dots and the application's own space
 * for pass-through data, and it keeps the current space in coordinateMode_.
 */
#include "output/postscript/GPostScript.h"

#include "graphics/GCommandVisitor.h"
#include "graphics/GControlCommands.h"
#include "graphics/GDocumentCommand.h"
#include "graphics/GJobCommandBuilder.h"
#include "graphics/GOutputChannel.h"
#include "graphics/GPassThroughCommand.h"
#include "graphics/GTransformAttribute.h"
#include "kv/KvFactory.h"
#include "kv/KvWString.h"
#include "model/GConfiguration.h"
#include "model/GState.h"
#include "model/GStringAttribute.h"
#include "model/GTintaraAttribute.h"
#include "model/GValueAttribute.h"
#include "model/ModelKeys.h"
#include "model/SettingValues.h"
#include "model/peripherals/GDriverCopy.h"
#include "output/DriverSettings.h"
#include "persist/GSelectionString.h"
#include "persist/MAssociationList.h"
#include "persist/MFieldIO.h"

#include <cmath>

KV_REGISTER_CLASS(GPostScript);

namespace {

const GDriverCopyInstaller<GPostScript> kCopyInstaller;

// Bits of the job flags, read into saveAroundApplication_ and bitmapFontsOnly_ at document start.
constexpr DWORD kFlagSaveAroundApplication = 0x1;
constexpr DWORD kFlagBitmapFontsOnly = 0x40000000;
// A download-header command with this number downloads the standard set again instead of the plain
// standard set.
constexpr int32_t kStandardHeaderType = 19;

// These replace both colour set-up strings when the negative setting is on.
const char kNegativeSetupA[] = "<< /CMYKInkSet 0 >> setpagedevice\r\n";
const char kNegativeSetupB[] = "<< /SpotColorMatching false >> setpagedevice\r\n";

// Forwards a two-letter operator name, with its terminating zero, to GPSWriter::Op.
constexpr uint32_t Op(const char (&name)[3]) { return GPSWriter::Op(name); }

// The text of item `item` in the string table `group` found in `where`; empty when the
// table, the item or its text is missing.
KvCString LookupStringSetting(MPersistentObject* where, uint32_t group, SHORT item) {
    // Each step is null-checked, so a missing object, a table of another class or a non-string
    // value all give the empty string. The item is looked up through a GValueAttribute key built
    // from it.
    auto* table = where ? dynamic_cast<MAssociationList*>(where->FindByKey(group)) : nullptr;
    const GValueAttribute key(item, 0);
    auto* text = table ? dynamic_cast<GStringAttribute*>(table->ValueOfKey(&key)) : nullptr;
    return text ? text->GetValue() : KvCString("");
}

// Dots to points, rounded.
SHORT ToPoints(SHORT dots, WORD resolution) {
    // Example: 4961 dots at 600 dpi gives 4961 / 600 * 72 = 595.32, and adding 0.5 and flooring
    // gives 595.
    return SHORT(std::floor(double(dots) / resolution * 72.0 + 0.5));
}

// Where the page's top left corner goes on the page device and how the page is turned
// there, in points and degrees.
struct PageOrigin {
    int32_t x = 0;
    int32_t y = 0;
    float rotation = 0;
};

// The page device is as wide and high as the page size written for it: the sides of a
// landscape sheet come larger first unless the driver turns the page itself (the rotation
// flag). Taking the sides from there rather than from the media keeps the page on the sheet
// when the media is still the portrait one of the pages a layout filter put on a turned
// sheet. Every origin maps the whole page onto the device: a page turned by 270 degrees
// starts at the device's far corner, or it would be drawn below and left of the sheet.
PageOrigin OriginOnDevice(BYTE orientation, bool driverTurns, int32_t width, int32_t height) {
    // Example for an A4 sheet taken larger side first (842 by 595): orientation 3 with driverTurns
    // gives {842, 595, 270}, and without it gives {842, 0, 180}. Orientation 0 and any unknown
    // value give {0, height, 0}, which moves the origin to the top because the y axis is flipped
    // later.
    switch (orientation) {
    case 1:
        return driverTurns ? PageOrigin{0, 0, 90} : PageOrigin{0, height, 0};
    case 2:
        return {width, 0, 180};
    case 3:
        return driverTurns ? PageOrigin{width, height, 270} : PageOrigin{width, 0, 180};
    default:
        return {0, height, 0};
    }
}

} // namespace

// Every constructor calls Renew, so a driver always owns a writer, a font list and a code map
// before any job command reaches it.
GPostScript::GPostScript() { Renew(); }

GPostScript::GPostScript(uint32_t key) : GPdlPeripheral(key) { Renew(); }

GPostScript::GPostScript(const KvCString& name, GState* state, GConfiguration* configuration,
                         uint32_t key, const ULONG& addOnKey, LONG languageKind, LONG addOnMode)
    : GPdlPeripheral(name, state, configuration, key, addOnKey, languageKind, addOnMode) {
    Renew();
}

// Copies only the persisted fields and the job flags. The sink base is made fresh, and Renew then
// gives the copy its own writer, font list and code map bound to the new object.
GPostScript::GPostScript(const GPostScript& other)
    : GPdlPeripheral(other), GPSWriterSink(), driverWord_(other.driverWord_),
      xResolution_(other.xResolution_), yResolution_(other.yResolution_),
      processColour_(other.processColour_) {
    Reopen();
    printerFlags_ = other.printerFlags_;
    Renew();
}

GPostScript& GPostScript::operator=(const GPostScript& other) {
    if (&other == this)
        return *this;
    GPdlPeripheral::operator=(other);
    // Detaches the output channel, so the assigned driver does not write to the channel of the
    // driver it was copied from.
    SetOutputChannel(nullptr);
    driverWord_ = other.driverWord_;
    xResolution_ = other.xResolution_;
    yResolution_ = other.yResolution_;
    processColour_ = other.processColour_;
    printerFlags_ = other.printerFlags_;
    Reopen();
    Renew();
    return *this;
}

void GPostScript::Renew() {
    // The writer is built with this object as its sink, so its output and its error status come
    // back through WriteToChannel and GetSinkStatus.
    writer_ = std::make_unique<GPSWriter>(static_cast<GPSWriterSink*>(this));
    fontList_ = std::make_unique<GPSDownloadedFontList>();
    codeMap_ = std::make_unique<GPSCharCodeMap>();
    ClearJobFields();
}

void GPostScript::ClearJobFields() {
    // Puts the job's fields back to their starting state. lastTray_ 0xFFFF and an empty
    // lastMediaType_ ensure that the first page's tray and media type differ and are set. The font
    // table and the font fields are also cleared.
    headerPending_ = 0;
    pagesBegun_ = 0;
    coordinateMode_ = kNoSpace;
    scalePending_ = 0;
    wrapperWritten_ = 0;
    wrapperFontsWritten_ = 0;
    lastTray_ = 0xFFFF;
    lastMediaType_ = KvCString("");
    progressMark_ = 0;
    hasMedia_ = false;
    media_ = GMedia();
    rop_ = 204;
    transparent_ = 0;
    brushPattern_ = GBitmap();
    penPattern_ = GBitmap();
    FreeDefinedFontTable();
    ClearFontFields();
}

void GPostScript::ClearFontFields() {
    symbolFlag_ = 0;
    currentEncodingKind_ = -1;
    firstDownload_ = 0;
    nameCounter_ = 0;
    useCounter_ = 0;
    fontSets_[0] = fontSets_[1] = fontSets_[2] = 0;
}

void GPostScript::Reset() {
    GPdlPeripheral::Reset();
    // When no writer has been made yet, only the base class is reset.
    if (writer_ == nullptr)
        return;
    writer_->Reset();
    fontList_ = std::make_unique<GPSDownloadedFontList>();
    codeMap_ = std::make_unique<GPSCharCodeMap>();
    rawMode_ = 0;
    coordinateMode_ = kNoSpace;
    scalePending_ = 0;
    saveAroundApplication_ = 0;
    bitmapFontsOnly_ = 0;
    FreeDefinedFontTable();
    ClearFontFields();
}

GPostScript::~GPostScript() = default;

void GPostScript::Save(MFieldWriter out) const {
    // The field order here must match Restore. A saved version that differs from kVersion makes
    // Restore stop after the base part.
    out.WriteBase<GPdlPeripheral>(*this).Version(kVersion);
    out.PutShort(driverWord_);
    SaveLatch(out, FlagForm::kSigned);
    out.PutUShort(xResolution_).PutUShort(yResolution_).PutLong(processColour_);
}

void GPostScript::Restore(MFieldReader in) {
    if (!in.ReadBase<GPdlPeripheral>(*this).Version(kVersion))
        return;
    in.GetShort(driverWord_);
    RestoreLatch(in, FlagForm::kSigned);
    in.GetUShort(xResolution_);
    in.GetUShort(yResolution_);
    in.GetLong(processColour_);
    // Rebuilds the writer and the job state after loading, so no state from an earlier job
    // survives a restore.
    Renew();
}

bool GPostScript::IsSameContents(const MPersistentObject* other) const {
    const auto* driver = dynamic_cast<const GPostScript*>(other);
    // The class-id test keeps an object of a derived class from comparing equal to a plain driver.
    return driver && other->classId() == classId() && GPdlPeripheral::IsSameContents(other) &&
           driverWord_ == driver->driverWord_ &&
           static_cast<const GWriteLatch&>(*this) == *driver &&
           xResolution_ == driver->xResolution_ && yResolution_ == driver->yResolution_ &&
           processColour_ == driver->processColour_;
}

WORD GPostScript::Apply(GAttributeVisitor* visitor) {
    auto* elements = dynamic_cast<GCommandVisitor*>(visitor);
    // Visitors that are not command visitors get 0.
    return elements ? elements->VisitPostScript(this) : 0;
}

// --- The sink ---------------------------------------------------------------------------------

DWORD GPostScript::GetSinkStatus() { return GetPendingError(); }

void GPostScript::WriteToChannel(const uint8_t* data, DWORD count) {
    GOutputChannel* channel = GetOutputChannel();
    if (channel == nullptr)
        return;
    WriteThrough(channel, data, count);
    const DWORD written = channel->GetCount();
    // The channel's readiness is polled on every write until kProgressInterval bytes have gone
    // out. After that it is polled only once more than kProgressInterval bytes have passed since
    // the last poll.
    if (written < kProgressInterval || written - progressMark_ > kProgressInterval) {
        channel->IsNotReady();
        progressMark_ = written;
    }
}

// --- The job ----------------------------------------------------------------------------------

WORD GPostScript::VisitDocumentStart(GDocumentStart* command) {
    // Each job starts with its output on, also in a driver copied from one whose job failed.
    Reopen();
    // A refusal from the base class returns before any writer state is touched.
    if (const WORD refused = GPdlPeripheral::VisitDocumentStart(command))
        return refused;
    GState* section = GetStateSection(keys::kDocumentBody);
    // The writer is reset before its job settings, and the driver's job fields are cleared after
    // both. Settings read below then start from the defaults.
    writer_->Reset();
    writer_->ResetJobSettings();
    ClearJobFields();

    if (GJobCommandBuilder* builder = GetJobBuilder())
        printerFlags_ = builder->GetJobFlags();
    saveAroundApplication_ = (printerFlags_ & kFlagSaveAroundApplication) ? 1 : 0;
    bitmapFontsOnly_ = (printerFlags_ & kFlagBitmapFontsOnly) ? 1 : 0;
    // Raw mode makes the writer write its resources bare. It also skips the title, deferred media
    // selection and the binary protocol, and the page-device and page settings are never read.
    rawMode_ = ValueOr(section, keys::kPSRawMode, 0);
    writer_->SetBareResources(rawMode_ != 0);
    if (rawMode_ == 0) {
        writer_->SetTitle(command->GetDocumentName().toMultiByteText());
        writer_->SetDeferredMediaSelection(1);
    }
    ReadDocumentSettings(section, rawMode_ == 0);

    ReadJobResolution(section, xResolution_, yResolution_);

    residentRestriction_ = WORD(ValueOr(section, keys::kPSSubstitution, 0));
    // Bitmap-only jobs force outline mode 1. Otherwise a format value of 0 gives 8 unless the
    // configuration asks for bitmap fonts only, in which case it gives 1. A value of 2 gives 2,
    // any other value gives 1, and an absent value keeps the previous mode.
    if (bitmapFontsOnly_) {
        outlineMode_ = 1;
    } else if (SHORT value = 0; ReadValue(section, keys::kPSTrueTypeFormat, value)) {
        if (value == 0)
            outlineMode_ = ValueOr(GetConfiguration(), keys::kBitmapFontsOnly, 0) == 0 ? 8 : 1;
        else
            outlineMode_ = value == 2 ? 2 : 1;
    }
    // Dithering is off at two bits per pixel, or when either resolution is 1200.
    noDither_ = ValueOr(section, keys::kBitsPerPixel, 0) == 2 || xResolution_ == 1200 ||
                yResolution_ == 1200;
    SelectHalftoneMatrix();
    // The header waits for the first page start, so that page's settings are part of the document
    // set-up.
    headerPending_ = 1;
    lastTray_ = 0xFFFF;
    lastMediaType_ = KvCString("");
    if (section)
        section->MarkAllUnchanged();
    EnterDocument();
    return TakePendingError();
}

void GPostScript::ReadDocumentSettings(GState* section, bool rawModeOff) {
    SHORT value = 0;
    if (ReadValue(section, keys::kPSErrorInformation, value))
        writer_->SetLevelCheck(value == 1);
    // Colour mode 0 selects process colour 1, and any other value, or no value, selects 0.
    processColour_ = ValueOr(section, keys::kColourMode, 1) == 0 ? 1 : 0;
    if (ReadValue(section, keys::kColourEmulation, value))
        writer_->SetSetupStringA(
            LookupStringSetting(GetConfiguration(), keys::kEmulationStrings, value));
    if (ReadValue(section, keys::kAutomaticCalibration, value))
        writer_->SetSetupStringB(
            LookupStringSetting(GetConfiguration(), keys::kCalibrationStrings, value));
    writer_->SetMirror(ValueOr(section, keys::kPSMirror, 0) == 1);
    // These calls come after the emulation and calibration strings, so the negative set-up
    // replaces them and forces process colour 0.
    if (ValueOr(section, keys::kPSNegative, 0) == 1) {
        writer_->SetNegative(true);
        writer_->SetSetupStringA(KvCString(kNegativeSetupA));
        writer_->SetSetupStringB(KvCString(kNegativeSetupB));
        processColour_ = 0;
    }
    writer_->SetProcessColour(processColour_ == 1);
    writer_->SetBinaryProtocol(ValueOr(section, keys::kPSOptimisation, 1) == 0 && rawModeOff);
    writer_->SetAscii85(ValueOr(section, keys::kPSBitmapCompression, 0) == 1);
    // Printer screen 1 leaves the printer's screen alone. Otherwise a custom screen is written,
    // with the angle and frequency given in tenths.
    if (ValueOr(section, keys::kPSPrinterScreen, 0) == 1) {
        writer_->SetScreen(false);
    } else {
        writer_->SetScreen(true);
        if (ReadValue(section, keys::kPSScreenAngle, value))
            writer_->SetScreenAngle(WORD(value));
        if (ReadValue(section, keys::kPSScreenFrequency, value))
            writer_->SetScreenFrequency(WORD(value));
    }
    MPersistentObject* group = section ? section->FindByKey(keys::kResolution) : nullptr;
    SHORT x = 0;
    SHORT y = 0;
    // Both resolution values must be present, or else 600 by 600 is used.
    if (ReadValue(group, keys::kResolutionX, x) && ReadValue(group, keys::kResolutionY, y))
        writer_->SetResolution(x, y);
    else
        writer_->SetResolution(600, 600);
    writer_->SetPreRenderingEnhance(ValueOr(section, keys::kBitsPerPixel, 0) == 2 ? 2 : 1);
    writer_->SetSkimtone(WORD(ValueOr(section, keys::kTonerSaving, 0)));
    if (const GJobCommandBuilder* builder = GetJobBuilder();
        builder && builder->GetJobModeFlag() != 0)
        writer_->SetTumbleInverse();
    writer_->SetDuplex(WORD(ValueOr(section, keys::kDuplex, 0)));
    writer_->SetOutputBin(WORD(ValueOr(section, keys::kOutputBin, 1)),
                          WORD(ValueOr(GetWorkingState(), keys::kOutputAccessoryModel, 2)));
    writer_->SetPostRenderingEnhance(WORD(ValueOr(section, keys::kEnhancementLevel, 4)));
    // A job copy count above one turns collation on. Page copies in ReadPageSettings can override
    // both.
    const SHORT copies = ValueOr(section, keys::kDocumentCopies, 1);
    writer_->SetNumCopies(copies);
    writer_->SetCollate(copies > 1 ? 1 : 0);
}

void GPostScript::ReadPageSettings(GState* page, GState* job) {
    SHORT value = 0;
    // A page copy count above one replaces the job's count and turns collation off.
    if (ReadValue(page, keys::kPageCopies, value) && value > 1) {
        writer_->SetNumCopies(value);
        writer_->SetCollate(0);
    }
    const SHORT rotation = ValueOr(page, keys::kOrientation, 0);
    // Maps degrees to orientations 0 to 3. Any value other than 90, 180 or 270 counts as 0. This
    // call comes before SetPageSize, which reads the orientation.
    writer_->SetOrientation(rotation == 90 ? 1 : rotation == 180 ? 2 : rotation == 270 ? 3 : 0);
    // The tray is resolved again only when it differs from the last page's tray.
    if (ReadValue(page, keys::kPaperSource, value) && WORD(value) != lastTray_) {
        lastTray_ = WORD(value);
        // The printer's tray map gives the position of a tray; a tray it does not list keeps
        // its own number.
        GConfiguration* configuration = GetConfiguration();
        auto* map = configuration
                        ? dynamic_cast<MAssociationList*>(configuration->FindByKey(keys::kTrayMap))
                        : nullptr;
        const GValueAttribute tray(value, 0);
        const auto* mapped =
            map ? dynamic_cast<const GValueAttribute*>(map->ValueOfKey(&tray)) : nullptr;
        // An unlisted tray keeps its own number. Position 0xFD becomes position 3 with manual feed
        // on. Positions 0xFF and 0xFE set neither key.
        BYTE position = BYTE(mapped ? mapped->GetValue() : value);
        LONG manual = 0;
        if (position == 0xFD) {
            position = 3;
            manual = 1;
        }
        if (position != 0xFF && position != 0xFE) {
            writer_->SetManualFeed(manual);
            writer_->SetMediaPosition(position);
        }
    }
    // The page's media is used when it has one, otherwise the job's media.
    auto* media = page ? dynamic_cast<GMedia*>(page->FindByKey(keys::kMedia)) : nullptr;
    if (media == nullptr && job)
        media = dynamic_cast<GMedia*>(job->FindByKey(keys::kMedia));
    hasMedia_ = media != nullptr;
    media_ = media ? *media : GMedia();
    // Letter without a media.
    SHORT width = 612;
    SHORT height = 792;
    if (media) {
        width = ToPoints(media->GetPaperSize().x, xResolution_);
        height = ToPoints(media->GetPaperSize().y, yResolution_);
        // The media type is set only when its name differs from the last one sent.
        if (!(media->GetMediaTypeName() == lastMediaType_)) {
            lastMediaType_ = media->GetMediaTypeName();
            writer_->SetMediaType(lastMediaType_);
        }
    }
    // The rotation flag is set only when the page asks for it and the driver is not in application
    // space. The flag must be set before SetPageSize, which reads it.
    if (ReadValue(page, keys::kDriverTurnsPage, value) && value != 0 &&
        coordinateMode_ != kApplicationSpace) {
        // The paper map lists the printer's own sizes; a size it does not list, or lists as
        // one of the user's, is turned by the driver.
        GConfiguration* configuration = GetConfiguration();
        auto* map = configuration
                        ? dynamic_cast<MAssociationList*>(configuration->FindByKey(keys::kPaperMap))
                        : nullptr;
        const GValueAttribute id(media ? SHORT(media->GetMediaId()) : SHORT(0), 0);
        const auto* listed =
            map && media ? dynamic_cast<const GSelectionString*>(map->ValueOfKey(&id)) : nullptr;
        if (listed == nullptr || listed->Value() >= GMedia::kFirstCustomMediaId)
            writer_->SetRotationFlag(value);
    }
    // Without a media the page is 612 by 792 points.
    writer_->SetPageSize(width, height);
}

void GPostScript::ReadColourAdjustment(GState* job) {
    // The job's colour adjustment is written only when the job holds an adjustment attribute.
    if (job == nullptr || job->FindByKey(keys::kTintara) == nullptr)
        return;
    SHORT choice = 0;
    const bool hasChoice = ReadValue(job, keys::kColourTreatment, choice);
    // Treatment 9 uses the preset adjustment from the second page onward, and treatment 10 uses it
    // on the first page only. pagesBegun_ is still the count before this page.
    const bool alternative =
        hasChoice && ((choice == 9 && pagesBegun_ > 0) || (choice == 10 && pagesBegun_ == 0));
    auto* adjustment = dynamic_cast<GTintaraAttribute*>(
        job->FindByKey(alternative ? keys::kTintaraPreset : keys::kTintara));
    if (adjustment == nullptr)
        return;
    GConfiguration* configuration = GetConfiguration();
    size_t line = 0;
    for (int32_t kind = 0; kind < GTintaraAttribute::kKinds; ++kind) {
        for (int32_t row = 0; row < 2; ++row) {
            BYTE item = 0;
            adjustment->GetSetting(kind, row, item);
            writer_->SetPageSetupLine(
                line++, LookupStringSetting(configuration,
                                            row == 0 ? keys::kColourMapCodes : keys::kHalftoneCodes,
                                            SHORT(item)));
        }
    }
}

WORD GPostScript::VisitPageStart(GPageStart* command) {
    if (const WORD refused = GPdlPeripheral::VisitPageStart(command))
        return refused;
    // The channel brackets each page.
    GOutputChannel* channel = GetOutputChannel();
    // Without a channel the page is refused with kNoChannel.
    if (channel == nullptr)
        return GOutputChannel::kNoChannel;
    // Known again once the page's coordinates are written (never in raw mode).
    pageWindow_.Reset();
    // Each page after the first closes the channel's previous document before starting its own.
    if (pagesBegun_ > 0)
        if (const WORD refused = channel->EndDocument())
            return refused;
    if (const WORD refused = channel->StartDocument())
        return refused;
    // The page before ended with a grestore: its graphic attributes are sent again as the
    // page sets them.
    TakeInitialGraphicBundle();
    GState* job = GetStateSection(keys::kDocumentBody);
    GState* page = GetStateSection(keys::kPageTemplate);
    // The job's builder gives the page's transform (the printable area's corner) no key of
    // its own: it is found by its class, as the other drivers find it.
    auto* transform =
        page
            ? dynamic_cast<GTransformAttribute*>(page->FindByClassId(GTransformAttribute::kClassId))
            : nullptr;
    if (transform)
        transform->SetFlag(1);
    // Page settings are read before the header is written, so the first page's keys reach the
    // document set-up.
    if (rawMode_ == 0)
        ReadPageSettings(page, job);
    // Only process colour 0 or 1 reads a colour adjustment.
    if (processColour_ == 0 || processColour_ == 1)
        ReadColourAdjustment(job);
    // The count rises only after the colour adjustment has read the count before this page.
    ++pagesBegun_;
    if (headerPending_) {
        if (rawMode_ == 0) {
            SHORT value = 0;
            // A negative edge-to-edge value leaves the extended print area unset.
            if (ReadValue(job, keys::kEdgeToEdge, value) && value >= 0)
                writer_->SetExtendedPrintArea(value != 0 ? 1 : 0);
            writer_->WriteDocumentHeader(ValueOr(job, keys::kPSByteBefore, 0) == 1);
            // Moving from no space to driver space writes nothing. It only records the mode.
            SetCoordinateMode(kDriverSpace);
        } else {
            SetCoordinateMode(kApplicationSpace);
        }
        headerPending_ = 0;
        wrapperWritten_ = wrapperFontsWritten_ = 0;
        fontSets_[0] = fontSets_[1] = fontSets_[2] = 0;
    }
    // The page set-up, with its gsave, comes before the coordinates are written.
    if (rawMode_ == 0)
        writer_->WritePageSetup();
    if (page)
        page->MarkAllUnchanged();
    EnterPage();
    if (rawMode_ == 0) {
        // A page without a transform of its own is still drawn in device dots.
        if (transform) {
            // Its handler takes a failed write from the driver and answers it.
            if (const WORD failed = VisitTransformAttribute(transform))
                return failed;
        } else {
            // With no transform, the page gets only the origin, rotation and dot scale.
            SetCoordinateMode(kDriverSpace);
            WritePageCoordinates(nullptr);
        }
    }
    return TakePendingError();
}

WORD GPostScript::VisitTransformAttribute(GTransformAttribute* transform) {
    // Outside a page, or with no transform, nothing is written.
    if (!IsInPage() || transform == nullptr)
        return 0;
    SetCoordinateMode(kDriverSpace);
    WritePageCoordinates(transform);
    // The flag set at page start is cleared once the transform is written.
    transform->SetFlag(0);
    return TakePendingError();
}

void GPostScript::WritePageCoordinates(GTransformAttribute* transform) {
    GPSWriter& w = *writer_;
    w.PutOperator(Op("AF"));
    pageWindow_.Reset();
    // The mirror comes last to the points, in the device's own space: it turns the device
    // about its width.
    if (w.GetMirror()) {
        // The mirror is written before the origin, and pageWindow_ takes each step in the same
        // order as the PostScript, so its matrix tracks the page's.
        w.WriteString("[-1 0 0 1 ");
        w.WriteString(KvCString(std::to_string(w.GetPageWidth()).c_str()));
        w.WriteString(" 0] concat\r\n");
        pageWindow_.Mirror(w.GetPageWidth());
    }
    const PageOrigin origin = OriginOnDevice(w.GetOrientation(), w.GetRotationFlag(),
                                             w.GetPageWidth(), w.GetPageHeight());
    // The origin is skipped when it is 0 0, and the rotation when it is 0.
    if (origin.x != 0 || origin.y != 0) {
        w.PutInt(origin.x);
        w.PutInt(origin.y);
        w.PutOperator(Op("AE"));
        pageWindow_.Translate(origin.x, origin.y);
    }
    if (origin.rotation != 0) {
        w.PutReal(origin.rotation);
        w.PutOperator(Op("AD"));
        pageWindow_.Rotate(origin.rotation);
    }
    // The writer cuts a real to four decimals, which would shrink the page: 72 / 600 cut to
    // .1199 puts the bottom of an A4 page 6 dots too high. Half a unit of the last decimal
    // makes the cut a rounding (.1200).
    constexpr float kHalfLastDigit = 0.00005f;
    // At 600 dpi this writes 0.12005 and -0.12005, which the writer cuts to .1200.
    w.PutReal(72.0f / float(xResolution_) + kHalfLastDigit);
    w.PutReal(-72.0f / float(yResolution_) - kHalfLastDigit);
    w.PutOperator(Op("AC"));
    pageWindow_.Scale(72.0 / xResolution_, -72.0 / yResolution_);
    if (transform == nullptr)
        return;
    // The transform's offset, rotation and scale follow the dot scale, so they work in device
    // dots.
    const GShortPoint offset = transform->GetOffset();
    if (offset.x != 0 || offset.y != 0) {
        w.PutInt(offset.x);
        w.PutInt(offset.y);
        w.PutOperator(Op("AE"));
        pageWindow_.Translate(offset.x, offset.y);
    }
    if (transform->GetRotation() != 0) {
        w.PutReal(-float(transform->GetRotation()));
        w.PutOperator(Op("AD"));
        pageWindow_.Rotate(-double(transform->GetRotation()));
    }
    const GScale scale = transform->GetUsableScale();
    if (scale.x != 1.0f || scale.y != 1.0f) {
        w.PutReal(scale.x);
        w.PutReal(scale.y);
        w.PutOperator(Op("AC"));
        pageWindow_.Scale(scale.x, scale.y);
    }
}

WORD GPostScript::VisitPageEnd(GPageEnd*) {
    EnterDocument();
    if (rawMode_ == 0) {
        // The save around the application's data closes on its own page: left open, the
        // trailer's grestore would close it instead of the page's, and the next page would be
        // drawn inside this one's state (its clip among it).
        if (saveAroundApplication_ && coordinateMode_ == kApplicationSpace)
            SetCoordinateMode(kDriverSpace);
        // The trailer's grestore ends the page's gsave.
        writer_->WritePageTrailer();
    }
    // Flushing here keeps page-end output ahead of anything written straight to the channel.
    writer_->Flush();
    // After the flush, the nesting is cleared and the job value is set to 0.
    ClearNesting();
    SetJobValue(0);
    return TakePendingError();
}

WORD GPostScript::VisitDocumentEnd(GDocumentEnd* command) {
    LeaveDocument();
    // Each record gives its own charge back as it is released.
    fontList_->ReleaseAll();
    FreeDefinedFontTable();
    ClearFontFields();
    // In raw mode no trailer is written.
    if (rawMode_ == 0)
        writer_->WriteTrailer(
            ValueOr(GetStateSection(keys::kDocumentBody), keys::kPSByteAfter, 0) == 1);
    writer_->Flush();
    headerPending_ = 0;
    // An error pending from the trailer is taken before the base class ends the document, and it
    // is returned in preference to the base's result.
    const WORD pending = TakePendingError();
    const WORD closed = GPdlPeripheral::VisitDocumentEnd(command);
    coordinateMode_ = kNoSpace;
    codeMap_ = std::make_unique<GPSCharCodeMap>();
    return pending ? pending : closed;
}

WORD GPostScript::VisitJobAbort(GJobAbort* command) {
    LeaveDocument();
    // Fonts are released and the writer flushed only when a document had started. The job fields
    // are cleared either way.
    if (IsDocumentStarted()) {
        fontList_->ReleaseAll();
        writer_->Flush();
    }
    ClearJobFields();
    GPdlPeripheral::VisitJobAbort(command);
    return TakePendingError();
}

void GPostScript::WriteWrapper(bool) {
    // The font objects' pending definitions go between the two lines once font download
    // writes any.
    writer_->WriteString("Tarn_Standard_Proc begin\r\n");
    // Both lines are written on every call, and the flag makes callers write them only once per
    // job.
    writer_->WriteString("\r\n end\r\n");
    wrapperWritten_ = 1;
}

WORD GPostScript::VisitPassThroughCommand(GPassThroughCommand* command) {
    // Only pass-through data aimed at this class is handled. Other data returns 0.
    if (command->GetTargetClassId() != kClassId)
        return 0;
    if (rawMode_ == 0 && !wrapperWritten_)
        WriteWrapper(false);
    // The switch to application space comes before the flush, so its operators reach the channel
    // before the data.
    SetCoordinateMode(kApplicationSpace);
    writer_->Flush();
    if (rawMode_ == 0) {
        writer_->WriteDataBytes(command->GetData(), command->GetLength());
    } else if (GOutputChannel* channel = GetOutputChannel();
               channel && IsOutputOn() && command->GetLength()) {
        // Raw data bypasses the writer. The graphic bundle is emptied because the data may have
        // changed the graphics state.
        WriteThrough(channel, command->GetData(), command->GetLength());
        if (GState* bundle = GetStateSection(keys::kGraphicBundle))
            bundle->RemoveAllChildren();
    }
    return TakePendingError();
}

WORD GPostScript::VisitDownloadHeaderCommand(GDownloadHeaderCommand* command) {
    // Header 19 downloads the standard set again. Any other header downloads the standard set, and
    // in raw mode it also writes the wrapper once.
    if (command->GetHeaderNumber() == kStandardHeaderType) {
        writer_->DownloadProcSet(GPSWriter::kProcSetStandardAgain);
    } else {
        writer_->DownloadProcSet(GPSWriter::kProcSetStandard);
        if (rawMode_ != 0 && !wrapperWritten_)
            WriteWrapper(true);
    }
    return TakePendingError();
}

void GPostScript::SetCoordinateMode(LONG mode) {
    // Asking for the current mode writes nothing.
    if (mode == coordinateMode_)
        return;
    GPSWriter& w = *writer_;
    const GShortPair origin = media_.GetPrintableOrigin();
    const GShortPair paper = media_.GetPaperSize();
    // Leaving application space undoes the entry step. Under a save it writes grestore. Otherwise
    // it writes the dot scale and then the move (origin.x, origin.y - paper.y), in reverse of the
    // entry's move and scale, and only when a scale is pending and raw mode is not 2.
    if (coordinateMode_ == kApplicationSpace && mode == kDriverSpace) {
        if (rawMode_ != 0)
            w.BeginProcSet(GPSWriter::kProcSetStandard);
        if (saveAroundApplication_) {
            w.WriteString("grestore\r");
        } else if (rawMode_ != 2 && scalePending_) {
            w.PutReal(72.0f / float(xResolution_));
            w.PutReal(-72.0f / float(yResolution_));
            w.PutOperator(Op("AC"));
            w.PutInt(origin.x);
            w.PutInt(origin.y - paper.y);
            w.PutOperator(Op("AE"));
        }
    } else if (mode == kApplicationSpace) {
        // Coming from no space, nothing is written and only the scale is marked pending. The scale
        // is written at the next switch from driver space.
        if (coordinateMode_ == kNoSpace) {
            scalePending_ = 1;
        } else if (coordinateMode_ == kDriverSpace) {
            // Under a save, the state is saved first, so the grestore on the way back restores it.
            if (saveAroundApplication_) {
                w.WriteString("gsave\r");
                w.PutOperator(GPSWriter::Op("Y"));
            }
            if (rawMode_ != 2 && scalePending_) {
                // Moves to the paper's top left from the printable origin, then scales dots back
                // to the application's points with y flipped.
                w.PutInt(-origin.x);
                w.PutInt(paper.y - origin.y);
                w.PutOperator(Op("AE"));
                w.PutReal(float(xResolution_) / 72.0f);
                w.PutReal(-float(yResolution_) / 72.0f);
                w.PutOperator(Op("AC"));
            }
            if (rawMode_ != 0)
                w.EndProcSet(GPSWriter::kProcSetStandard);
        }
    }
    // The mode is recorded after any switch, including ones that wrote nothing.
    coordinateMode_ = mode;
}
