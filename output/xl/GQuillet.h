// The XL output driver: the last element of the page pipeline when the printer speaks the
// binary XL language. Each command, graphic and graphic attribute becomes XL operators with
// their attributes, written through an XL stream of 8,192 bytes whose full buffer the driver
// (the stream's sink) hands to the job's output channel.
//
// A job: the document start writes the stream header, the session and the data source; each
// page start writes the page's attributes (halftone extension, orientation, media source,
// media type, size) and begins the page; the page end writes the copies; the document end
// closes the data source and the session. The first failed channel write stops all output for
// the job and is answered once by the next handler.
//
// Drawing (GQuilletVector.cpp): every shape is a path; a shape outside a path opens its own
// and paints it, a path's figures are replayed one scope deeper and painted once. Point lists
// go out as runs of relative points, one byte a coordinate where they are small.
//
// Stored form after the driver base's: version word 1, the image option (16-bit), the pending
// error (16-bit), the output-enabled flag (32-bit), the x and y resolutions (16-bit each) and
// the colour flag (32-bit).
#pragma once

#include "fonts/GDownloadedFontDriver.h"
#include "graphics/GDitherMatrix.h"
#include "model/GMedia.h"
#include "model/GShortGeometry.h"
#include "output/DriverSettings.h"
#include "output/GPdlPeripheral.h"
#include "output/xl/GXLCharCodeMap.h"
#include "output/xl/GXLFontList.h"
#include "output/xl/stream/GXLStream.h"
#include "persist/GCountedPtr.h"

#include <cstdint>
#include <memory>
#include <vector>

class GBitmap;
class GByteBlock;
class GClipAttribute;
class GDeviceFontDescription;
class GDeviceFontList;
class GTTFontFile;
class GTextString;
class GPointListGraphic;
class GRGBColor;
class GTextFont;

class GQuillet : public GPdlPeripheral, public GXLStreamSink, public GDownloadedFontDriver {
    M_CLASS(GQuillet, GPdlPeripheral, 767, Trusted);
    M_STORED_FORM(GQuillet);

public:
    static constexpr uint32_t kVersion = 1;
    static constexpr int32_t kStreamSize = 8192;
    static constexpr WORD kDefaultResolution = kDriverDefaultResolution;
    // The channel's count below which every flush asks for progress, and the growth after
    // which it asks again above it.
    static constexpr DWORD kProgressInterval = 100000;
    // The printer's flag that holds a printer to protocol 2.0.
    static constexpr DWORD kProtocolTwoFlag = 0x2000;
    // The notice the stream header's comment begins with.
    static constexpr const char* kNotice = "Tarn XL Driver";
    // The most points one run operator can count.
    static constexpr uint32_t kLargestRun = 65535;

    // What a pen or a brush paints with.
    enum PaintKind : DWORD { kSolid = 0, kOwnPattern = 1, kPattern = 2, kNone = 3 };

    GQuillet();
    explicit GQuillet(uint32_t key);
    GQuillet(const KvCString& name, GState* state, GConfiguration* configuration, uint32_t key,
             const ULONG& addOnKey, LONG languageKind, LONG addOnMode);
    // The driver base's copy and the settings words; a new stream, font list and code map; no
    // current media.
    GQuillet(const GQuillet& other);
    GQuillet& operator=(const GQuillet& other);
    ~GQuillet() override;

    // The same object; or the same class, the driver base's equality, the image option, the
    // colour flag and the current point.
    bool IsSameContents(const MPersistentObject* other) const override;
    // Hands itself to the visitor's VisitQuillet, as a driver to install.
    WORD Apply(GAttributeVisitor* visitor) override;
    // The element's reset, then a new font list and code map.
    void Reset() override;

    // --- The job ------------------------------------------------------------------------------
    WORD VisitDocumentStart(GDocumentStart* command) override;
    WORD VisitDocumentEnd(GDocumentEnd* command) override;
    // The end of the data: the padding comment, a flush and the channel's document end.
    WORD VisitPassBreak(GPassBreak* command) override;
    WORD VisitPageStart(GPageStart* command) override;
    WORD VisitPageEnd(GPageEnd* command) override;
    WORD VisitJobAbort(GJobAbort* command) override;
    // Data for this driver's class goes straight to the channel as a pass-through block; any
    // other is ignored.
    WORD VisitPassThroughCommand(GPassThroughCommand* command) override;

    // --- Drawing (GQuilletVector.cpp) ---------------------------------------------------------
    WORD VisitArcGraphic(GGraphic* graphic) override;
    WORD VisitChordGraphic(GGraphic* graphic) override;
    WORD VisitEllipseGraphic(GGraphic* graphic) override;
    WORD VisitPieGraphic(GGraphic* graphic) override;
    WORD VisitPathGraphic(GPathGraphic* path) override;
    WORD VisitPolyBezierGraphic(GPolyBezierGraphic* graphic) override;
    // The curves alone of a point-list graphic, from the current point.
    WORD VisitBezierCurveGraphic(GGraphic* graphic) override;
    // A polyline figure from its start point.
    WORD VisitPolylineGraphic(GGraphic* graphic) override;
    // The points alone of a point-list graphic, as lines from the current point; painted
    // unless nested.
    WORD VisitPolyPolygonGraphic(GGraphic* graphic) override;
    WORD VisitPolygonGraphic(GPolygonGraphic* graphic) override;
    WORD VisitRectangleGraphic(GRectangleGraphic* graphic) override;
    WORD VisitRoundRectangleGraphic(GGraphic* graphic) override;
    // Scan lines: the series begins (VisitSetDrawFlag), lines of spans
    // (VisitFilledRectangleGraphic), the series ends (VisitClearDrawFlag).
    WORD VisitSetDrawFlag(GCommand* command) override;
    WORD VisitFilledRectangleGraphic(GGraphic* graphic) override;
    WORD VisitClearDrawFlag(GCommand* command) override;

    // --- The graphic state (GQuilletVector.cpp) -----------------------------------------------
    WORD VisitBrush(GBrush* brush) override;
    WORD VisitNoBrush(GNoBrush* brush) override;
    WORD VisitPen(GPen* pen) override;
    WORD VisitNoPen(GNoPen* pen) override;
    WORD VisitDashedPen(GDashedPen* pen) override;
    WORD VisitCap(GCap* cap) override;
    WORD VisitJoint(GJoint* joint) override;
    WORD VisitMiterJoint(GMiterJoint* joint) override;
    WORD VisitFillMode(GFillMode* fillMode) override;
    WORD VisitClipToPage(GClipToPage* clip) override;
    WORD VisitClipToPath(GClipToPath* clip) override;
    WORD VisitClipToRectangle(GClipToRectangle* clip) override;
    WORD VisitClipToSingleRectangle(GClipToSingleRectangle* clip) override;
    WORD VisitColorMap(GColorMap* map) override;
    WORD VisitHalftone(GHalftone* halftone) override;
    WORD VisitRasterOperation(GRasterOperation* operation) override;
    // Inside a page only: the page's default transform, origin, rotation and scale.
    WORD VisitTransformAttribute(GTransformAttribute* transform) override;

    // --- Colour and pattern sources -----------------------------------------------------------
    // A colour paint as the pen's or brush's solid colour.
    WORD SetPenPaint(GPaint* paint) override;
    WORD SetBrushPaint(GPaint* paint) override;
    void SetPenColor(const GRGBColor& color);
    void SetBrushColor(const GRGBColor& color);
    // A pattern as the pen's or brush's source: the bitmap downloaded as pattern 1 and
    // selected, or, when it cannot be downloaded, no source at all. ownFlag is the paint's own
    // pattern test (pattern kind 1), firstFlag its first flag (the pattern at its own size).
    void SetPenPattern(const GBitmap& bitmap, bool firstFlag, bool ownFlag);
    void SetBrushPattern(const GBitmap& bitmap, bool firstFlag, bool ownFlag);
    // Sends the bitmap as raster pattern `patternId` on a square of its smaller side, enlarged
    // by the y resolution / 150 unless the pattern keeps its own size; false (nothing sent)
    // for a bitmap that is missing or has no width or height.
    [[nodiscard]] virtual bool DownloadPattern(const GBitmap& bitmap, bool firstFlag, bool ownFlag,
                                               SHORT patternId);

    // --- Raster images (GQuilletRaster.cpp) ---------------------------------------------------
    // An image not drawn: the pipeline could not be built, or the bitmap's data do not decode.
    static constexpr WORD kRasterNotDrawn = 610;
    // Compression codes of the image and pattern blocks.
    enum Compression : BYTE {
        kNoCompression = 0,
        kRunLength = 1,
        kJpeg = 2,
        kDeltaRow = 3,
        kAdaptive = 5
    };
    // The first block buffer's size; it doubles while it is not larger than a row.
    static constexpr DWORD kBlockSize = 16384;

    // The part of the raster graphic inside the printable area and the clip, as one image.
    WORD VisitRasterGraphic(GRasterGraphic* graphic) override;
    // One image (or raster pattern with its id): the bitmap's source rectangle onto the
    // destination. 0, or kRasterNotDrawn when nothing could be sent.
    WORD SendImage(const GBitmap& bitmap, GShortRect source, GShortRect destination, bool pattern,
                   SHORT patternId);
    // The compression of an image by the raster mode word, the protocol (at least 2.1), the
    // colour flag and whether the JPEG test passes.
    static BYTE CompressionFor(WORD rasterMode, bool protocol21, bool colour, bool jpegPasses);
    // Whether a bitmap onto the destination may go as JPEG: both large enough, 24 bits, and
    // either setting 299 asks for it or sampled rows show few sharp edges.
    bool JpegTestPasses(const GBitmap& bitmap, const GShortRect& source,
                        const GShortRect& destination) const;

    // --- The level table and escapes ----------------------------------------------------------
    SHORT GetLevel(int n) override;
    // Whether the name holds a "!".
    BOOL HasCommandEscape(const KvCString& text) override;

    // --- Printer memory for the font records --------------------------------------------------
    DWORD ReleaseDeviceMemory(DWORD bytes) override {
        return GPdlPeripheral::ReleaseDeviceMemory(bytes);
    }
    DWORD ReserveDeviceMemory(DWORD bytes) override {
        return GPdlPeripheral::ReserveDeviceMemory(bytes);
    }
    // Removes the font from the printer (0x55 with its name); when it is the current font,
    // the next text selects its font again.
    void DeleteFontByName(const KvCString& name) override;

    // --- Text (GQuilletText.cpp) --------------------------------------------------------------
    // The name the current font goes by after a font was removed: no font has it.
    static constexpr const char* kNoFont = "No Font";
    // Downloaded fonts count at most this many characters.
    static constexpr WORD kLargestCharacterCount = 1024;
    // The OS/2 vertical value for which a vertical font sends no "VR" segment.
    static constexpr SHORT kNoVerticalRotation = -36;
    // The character attributes a font is printed with; a text sends those that differ from
    // what the printer has, in this order.
    struct CharAttributes {
        float bold = 0.0f;
        float shearX = 0.0f;
        float shearY = 0.0f;
        float scaleX = 1.0f;
        float scaleY = 1.0f;
        float angle = 0.0f;
        BYTE subMode = 0;
        BYTE writingMode = 0;
    };
    // The synthetic styles a font asks for: a bold value when the weight asked for is above
    // the face's own, a shear across when italic is asked for and the face is not italic.
    static constexpr float kSyntheticBold = 0.015f;
    static constexpr float kSyntheticShear = 0.31623f;
    // The bold value and shear of a text font: the face and the request as the font tells
    // them (GTextFontSource); a font that cannot tell them is printed as its face is. Fonts
    // the printer holds and TrueType fonts take them; bitmap fonts, whose glyphs are drawn
    // as the font was asked for, never do.
    static CharAttributes StyleOf(const GTextFont& font);
    // A text: its font found or made (a font the printer holds, else a downloaded TrueType
    // or bitmap font) and sent, its missing characters sent, the font and the character
    // attributes selected where they changed, then the characters with their advances. A
    // font that can be none of these is not drawn; a font without its body answers
    // kTextNotDrawn.
    WORD VisitTextStringGraphic(GTextStringGraphic* graphic) override;
    // The code set a new record keeps for a text's: 1 and 16 to 23 become 2.
    static LONG RecordEncodingOf(LONG textKind);
    // The bytes a new bitmap font of `count` characters needs in printer memory.
    static DWORD BitmapFontNeed(WORD count, WORD budgetMode);
    // The "GT" segment of a TrueType font: the offset table and directory of the tables the
    // printer takes ("cvt ", "fpgm", an empty "gdir", "head", "maxp", "prep", those the
    // font has) and their data, each on four bytes; empty when the font lacks "head".
    static std::vector<uint8_t> TrueTypeSegment(GTTFontFile& file);
    // The "GC" segment for the font's code set and the record's; empty for none.
    static std::vector<uint8_t> GlyphCodeSegment(LONG fontEncoding, LONG recordEncoding);
    // The "VE" segment of a vertical font for its code set and the text's; empty for none.
    static std::vector<uint8_t> VerticalSegment(LONG fontEncoding, LONG textEncoding);
    // What the font support queries answer: 4 for a font that can go neither way, else the
    // ways it can (0x10 outline, 0x20 bitmap, 0x30 either), or 8 for a font the printer
    // holds, 0x48 when that one lives in font memory (kinds 4 to 6).
    WORD QueryFontSupport(GTextFont& font);
    // The same for a kind of use (0: 0x20, 1 and 2: 0x30, others 4); a font the printer holds
    // is handed out with the text its font list keeps for it (the short key of its extra
    // code for kind 0, the long key of its symbol tag for kind 1), else both are null.
    WORD QueryFontSupportFor(LONG kind, GTextFont& font, const GDeviceFontDescription** found,
                             const char** code);
    // The first device font of the configuration that stands for the text font, or null.
    const GDeviceFontDescription* FindResidentFont(GTextFont& font,
                                                   const GDeviceFontList** list = nullptr);
    const KvCString& GetCurrentFontName() const { return fontName_; }
    const CharAttributes& GetCharAttributes() const { return attributes_; }
    DWORD GetUseCounter() const { return useCounter_; }
    // Set once a font support query looked for a printer font.
    DWORD GetFontQueryFlag() const { return fontQueryFlag_; }

    // --- The stream ---------------------------------------------------------------------------
    // The header line: protocol and comment (none when noComment).
    void WriteStreamHeader(bool noComment);
    // 2.0 when the printer's flags hold kProtocolTwoFlag or the configuration lacks setting
    // 561 or 562, else their values.
    void GetProtocolVersion(WORD& major, WORD& minor) const;
    bool ProtocolAtLeast(WORD major, WORD minor) const;
    // The stream's sink: while output is enabled the bytes go to the channel, whose first
    // error disables output and waits to be answered; then the stream is emptied and the
    // channel asked for progress (every flush below a count of 100,000, above it once the
    // count has grown by more than 100,000).
    void Write(GXLStream* stream, uint32_t userWord, const uint8_t* buffer,
               int32_t byteCount) override;
    GXLStream* GetStream() const { return stream_; }
    void FlushStream();
    // The stream's bytes first, then these straight to the channel.
    void SendDirect(const void* bytes, DWORD count);

    // --- Reading the driver's state -----------------------------------------------------------
    // The printer object's flag word (bit 0x2000: protocol 2.0). Each document start takes it
    // from the job builder (the per-printer object) that issued it; a job no builder issued
    // keeps the word handed in here.
    void SetPrinterFlags(DWORD flags) { printerFlags_ = flags; }
    DWORD GetPrinterFlags() const { return printerFlags_; }
    WORD GetXResolution() const { return xResolution_; }
    WORD GetYResolution() const { return yResolution_; }
    DWORD GetColor() const { return color_; }
    WORD GetImageOption() const { return imageOption_; }
    bool IsEdgeToEdge() const { return edgeToEdge_ != 0; }
    bool GetRasterOptionFlag() const { return rasterOption_ != 0; }
    bool IsTwoBitsPerPixel() const { return twoBitsPerPixel_ != 0; }
    WORD GetRasterModeWord() const { return rasterMode_; }
    WORD GetCompressionChoice() const { return compressionChoice_; }
    GDitherMatrix* GetDitherMatrix() const;
    SHORT GetCurrentX() const { return currentX_; }
    SHORT GetCurrentY() const { return currentY_; }
    void SetCurrentPoint(SHORT x, SHORT y) {
        currentX_ = x;
        currentY_ = y;
    }
    DWORD GetPenKind() const { return penKind_; }
    DWORD GetBrushKind() const { return brushKind_; }
    bool IsTransparent() const { return transparency_ != 0; }
    const GMedia* GetCurrentMedia() const { return currentMedia_; }
    GXLFontList* GetFontList() const { return fontList_.get(); }
    GXLCharCodeMap* GetCodeMap() const { return codeMap_.get(); }

protected:
    // The character attributes, then font name, size and symbol set, where changed.
    void SelectFont(const KvCString& name, float size, WORD symbolSet,
                    const CharAttributes& wanted);
    // Paints the path: bracketed by opaque and transparent transfer modes when transparency
    // is on and the paint asks for it.
    void PaintPath();
    // Opens a path unless nested; paints unless nested.
    void OpenPath();
    void ClosePath();
    // The clip mode of the attribute, and its region byte.
    void SendClipMode(const GClipAttribute& clip);
    static BYTE RegionOf(const GClipAttribute& clip);
    // Relative runs of points: curves (groups of three) or lines, from `from`.
    void SendRelativeRuns(GShortPoint from, const GShortPoint* points, uint32_t count, bool curves);

private:
    void Save(MFieldWriter out) const;
    // A stored version other than 1 ends the read after the version word. A restore makes a
    // new stream, font list and code map.
    void Restore(MFieldReader in);
    // A new stream, font list and code map in place of the old ones.
    void Renew();
    // The text state back to nothing selected.
    void ResetTextState();
    // The record the text font stands for: its cached one while that is still on the
    // printer, else the list's; null when there is none.
    GXLFontRef* FindRecord(GTextFont& font);
    // What a new record for the text font would be, for a text of the kind: a font the
    // printer holds (handed out; never for glyph indices, kind 1), else a TrueType font (with
    // the tables it cannot be without), else a bitmap font.
    enum class NewKind { kNone, kResident, kTrueType, kBitmap };
    NewKind NewKindFor(GTextFont& font, LONG textKind, const GDeviceFontDescription** resident);
    // Each makes a record, in the list and attached to the font, and sends its header; null
    // when it cannot be made.
    GXLFontRef* NewResidentFont(GTextFont& font, const GDeviceFontDescription& description);
    GXLFontRef* NewTrueTypeFont(GTextFont& font, GTTFontFile& file, LONG textKind);
    GXLFontRef* NewBitmapFont(GTextFont& font, LONG textKind);
    // The record into the list, attached to the font; the reference the driver works with.
    GXLFontRef* Keep(GTextFont& font, std::unique_ptr<GXLFontRef> ref);
    // "<n>TT" or "<n>BM" and the font's name.
    KvCString NewFontName(const char* suffix, const GTextFont& font);
    // Printer memory for `need` more bytes, evicting the least recently used fonts.
    void MakeRoom(DWORD need);
    // A character to send: its printer code, its header and its data.
    struct Character {
        uint16_t code = 0;
        std::vector<uint8_t> header;
        std::unique_ptr<GByteBlock> data;
        uint32_t length = 0;
    };
    // Room made for the characters, then all of them in one bracket, charged to the record.
    void SendCharacters(GXLFontRef& ref, std::vector<Character>& characters);
    // The characters of the text (as the printer codes given) that the record lacks.
    void SendBitmapCharacters(GXLFontRef& ref, GTextFont& font, float scaleX, float scaleY,
                              const GTextString& text, const std::vector<uint16_t>& codes);
    void SendTrueTypeCharacters(GXLFontRef& ref, GTextFont& font, const GTextString& text,
                                const std::vector<uint16_t>& codes);
    // The cursor and the characters with their advances.
    void SendText(GTextStringGraphic& graphic, const GTextString& text,
                  const std::vector<uint16_t>& codes);
    void SendExtensionStrings();
    // Both transfer modes with the value.
    void SendTransferModes(BYTE mode);
    // The colour source: the colour space, then the operator with the RGB array or the gray.
    void SendColorSource(const GRGBColor& color, uint8_t op);
    // An arc, chord, pie, ellipse or rectangle: its box and points.
    WORD SendBoxShape(GGraphic* graphic, uint8_t op, bool points, bool swap);
    // What the steps of sending one image share: the bitmap and its rectangles, the colour
    // handling, the compression and the pipeline that encodes the rows (GQuilletRaster.cpp).
    struct ImageSending;
    // The steps of SendImage, in the order they run. Each pipeline step answers false when
    // no pipeline can be opened; a compressor that cannot encode the image gives way to
    // delta row.
    void BuildImagePipeline(ImageSending& image, BYTE compression);
    [[nodiscard]] bool OpenImagePipeline(ImageSending& image);
    [[nodiscard]] bool KeepAdaptiveRowsShort(ImageSending& image);
    [[nodiscard]] bool CompressJpegImage(ImageSending& image);
    // The colour space (with the palette where the rows index one): the colour mapping.
    BYTE SendImageColourSpace(const ImageSending& image);
    void SendImageBegin(const ImageSending& image, BYTE mapping);
    void SendJpegImage(const ImageSending& image);
    // The rows in blocks: 0, or kRasterNotDrawn when the pipeline refused a row.
    WORD SendImageBlocks(ImageSending& image);

    GXLStream* stream_ = nullptr;
    std::unique_ptr<GXLFontList> fontList_;
    std::unique_ptr<GXLCharCodeMap> codeMap_;
    DWORD transparency_ = 0;
    DWORD penKind_ = kSolid;
    DWORD brushKind_ = kSolid;
    WORD imageOption_ = 1;
    const GMedia* currentMedia_ = nullptr;
    GCountedPtr currentMediaHold_;
    WORD xResolution_ = 0;
    WORD yResolution_ = 0;
    DWORD color_ = 0;
    DWORD rasterOption_ = 1;
    DWORD twoBitsPerPixel_ = 0;
    WORD rasterMode_ = 1;
    WORD compressionChoice_ = 0;
    GCountedPtr ditherMatrix_;
    DWORD edgeToEdge_ = 0;
    SHORT currentX_ = 0;
    SHORT currentY_ = 0;
    WORD copies_ = 0;
    WORD lastMediaSource_ = 0;
    KvCString lastMediaType_;
    DWORD lastCommitCount_ = 0;
    DWORD printerFlags_ = 0;
    DWORD scanning_ = 0;
    // The text state: what the printer has selected.
    KvCString fontName_;
    float charSize_ = 0.0f;
    WORD symbolSet_ = 0;
    CharAttributes attributes_;
    DWORD fontQueryFlag_ = 0;
    // The numbers in downloaded fonts' names, and the stamp of the last text.
    DWORD fontCounter_ = 0;
    DWORD useCounter_ = 0;
};
