// The PostScript output driver: a job becomes a document of the structuring conventions,
// written through the driver's own writer, whose sink the driver is. Document start only
// reads the settings; the header follows at the first page, so a job without pages leaves a
// trailer alone. In raw mode (key 600) no structure is written at all: the application's
// data goes to the channel as it is.
//
// A failed channel write stops every later write of the job; its code is answered once, by
// the next handler.
//
// Stored form after the driver base's: version word 1, the driver word (16-bit signed), the
// pending channel error (16-bit), the writing-enabled flag (32-bit signed), the x and y
// resolutions (16-bit each) and the process-colour state (32-bit signed).
#pragma once

#include "graphics/GBitmap.h"
#include "model/GMedia.h"
#include "output/DriverSettings.h"
#include "output/GPdlPeripheral.h"
#include "output/postscript/GPSCharCodeMap.h"
#include "output/postscript/GPSDownloadedFontList.h"
#include "output/postscript/GPSPageWindow.h"
#include "output/postscript/GPSWriter.h"

#include <cstdint>
#include <memory>

class GDeviceFontDescription;
class GDitherMatrix;
class GPaletteTable;
class GTTFontFile;
class GTextFont;
class GDeviceFontList;
class GTextString;
class GPointListGraphic;
class GRasterGraphic;
class GTransformAttribute;
class GColorMap;
class GEnumAttribute;
class GHalftone;
class GRangeAttribute;
class GStringAttribute;
class GValueAttribute;

class GPostScript : public GPdlPeripheral, public GPSDownloadedFontOwner, private GPSWriterSink {
    M_CLASS(GPostScript, GPdlPeripheral, 768, Trusted);
    M_STORED_FORM(GPostScript);

public:
    static constexpr uint32_t kVersion = 1;
    static constexpr WORD kDefaultResolution = kDriverDefaultResolution;
    // Between two progress tests of the channel, once it holds this many bytes.
    static constexpr DWORD kProgressInterval = 100000;
    enum CoordinateMode : LONG { kNoSpace = 0, kDriverSpace = 1, kApplicationSpace = 2 };
    // Image and pattern rows go out in bands of whole rows of at most this many bytes.
    static constexpr DWORD kBandLimit = 16384;
    // An image whose data does not decode, or whose rows the pipeline refuses, is not drawn.
    static constexpr WORD kRasterNotDrawn = 610;

    GPostScript();
    explicit GPostScript(uint32_t key);
    GPostScript(const KvCString& name, GState* state, GConfiguration* configuration, uint32_t key,
                const ULONG& addOnKey, LONG languageKind, LONG addOnMode);
    // The driver base's copy and the settings words; no pending error, writing enabled.
    GPostScript(const GPostScript& other);
    // The same, and an owned channel is let go of.
    GPostScript& operator=(const GPostScript& other);
    ~GPostScript() override;

    // The same class, the driver base's equality and equal stored words.
    bool IsSameContents(const MPersistentObject* other) const override;
    // Hands itself to the visitor's VisitPostScript, as a driver to install.
    WORD Apply(GAttributeVisitor* visitor) override;

    void Reset() override;

    // --- The job -------------------------------------------------------------------------------
    // Reads the job's settings into the writer; writes nothing.
    WORD VisitDocumentStart(GDocumentStart* command) override;
    // The page's settings; at the first page the document header; then the page set-up and
    // the page's coordinate set-up.
    WORD VisitPageStart(GPageStart* command) override;
    WORD VisitPageEnd(GPageEnd* command) override;
    // The trailer, then the channel closed when the driver owns it.
    WORD VisitDocumentEnd(GDocumentEnd* command) override;
    WORD VisitJobAbort(GJobAbort* command) override;
    // Application PostScript of commands for this class only, inside the standard set's
    // dictionary and in application space.
    WORD VisitPassThroughCommand(GPassThroughCommand* command) override;
    WORD VisitDownloadHeaderCommand(GDownloadHeaderCommand* command) override;
    // The page's transform: the page's coordinate set-up, inside a page only.
    WORD VisitTransformAttribute(GTransformAttribute* transform) override;
    // Between driver space (device dots, origin at the top left) and application space.
    void SetCoordinateMode(LONG mode);

    // --- Graphics (GPostScriptGraphics.cpp) -----------------------------------------------
    // Each shape starts a path and paints it unless it is a figure of a path or a clip path.
    WORD VisitPathGraphic(GPathGraphic* path) override;
    WORD VisitArcGraphic(GGraphic* graphic) override;
    WORD VisitChordGraphic(GGraphic* graphic) override;
    WORD VisitPieGraphic(GGraphic* graphic) override;
    WORD VisitEllipseGraphic(GGraphic* graphic) override;
    WORD VisitRoundRectangleGraphic(GGraphic* graphic) override;
    // A row of runs, each painted one dot high; no path of its own.
    WORD VisitFilledRectangleGraphic(GGraphic* graphic) override;
    // The begin and end of a block of scan lines.
    WORD VisitSetDrawFlag(GCommand* command) override;
    WORD VisitClearDrawFlag(GCommand* command) override;
    WORD VisitPolyBezierGraphic(GPolyBezierGraphic* graphic) override;
    // Bezier segments without a start point, continuing the current figure.
    WORD VisitBezierCurveGraphic(GGraphic* graphic) override;
    WORD VisitPolylineGraphic(GGraphic* graphic) override;
    // Polyline points without a start point, continuing the current figure.
    WORD VisitPolyPolygonGraphic(GGraphic* graphic) override;
    WORD VisitPolygonGraphic(GPolygonGraphic* graphic) override;
    WORD VisitRectangleGraphic(GRectangleGraphic* graphic) override;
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
    WORD VisitRasterOperation(GRasterOperation* operation) override;
    // Value attribute 601 sets whether application data is scaled to points; the other
    // settings attributes write nothing (the base's).
    WORD VisitValueAttribute(GValueAttribute* attribute) override;
    WORD VisitColorMap(GColorMap* map) override;
    WORD VisitHalftone(GHalftone* halftone) override;
    // A colour paint as the pen's or the brush's colour, grey or RGB by the colour state.
    WORD SetPenPaint(GPaint* paint) override;
    WORD SetBrushPaint(GPaint* paint) override;

    // --- Images and patterns (GPostScriptImage.cpp) ----------------------------------------
    // The part of the image inside the clip; nothing when none is.
    WORD VisitRasterGraphic(GRasterGraphic* graphic) override;
    // The bitmap's source rectangle drawn over the destination (device dots), or, as a
    // pattern, left on the interpreter's stack as a pattern of the destination's size. With
    // visible (the part of driver space that can show: the sheet, a clip), an image none of
    // which shows is not sent, and a dithered one is made only where it shows.
    WORD WriteImage(GBitmap bitmap, GShortRect source, GShortRect destination, LONG asPattern,
                    const GShortRect* visible = nullptr);
    // The brush's (kind 1) or the pen's (kind 2) pattern bitmap as a pattern; 0 without one.
    BOOL DownloadPattern(LONG kind);
    // A bitmap as the brush's or pen's pattern: the paint model carries only colours, so the
    // pattern is handed in as its bitmap. Without a usable bitmap the brush or pen is none.
    WORD SetBrushPattern(const GBitmap& pattern);
    WORD SetPenPattern(const GBitmap& pattern);
    static bool IsMaskRop(WORD rop);
    const GDitherMatrix* GetHalftoneMatrix() const;

    // --- Downloaded fonts --------------------------------------------------------------------
    // Printer memory and font removal as the output-driver base does them; the records of the
    // download list reach them as their owner.
    DWORD ReserveDeviceMemory(DWORD bytes) override;
    DWORD ReleaseDeviceMemory(DWORD bytes) override;
    // Nothing: a downloaded font leaves the printer when its record is released.
    void DeleteFontByName(const KvCString& name) override;
    // One delete line for each defined sub-font of the id, by the record kind (Type 3, Type 42
    // or the Type 1 form for any other), then the id's row cleared.
    void DeleteFontFamily(LONG fontId, LONG kind) override;
    // Which sub-fonts of which font ids the printer holds: one bit per (id, sub-font) for ids
    // 0 to 511 and sub-fonts 0 to 255, made once per job (false only when memory runs out).
    // Without the table, or for an id outside it, nothing counts as defined and marking does
    // nothing, so such a sub-font is defined again on every use.
    static constexpr LONG kTrackedFontIds = 512;
    static constexpr LONG kSubFonts = 256;
    bool AllocDefinedFontTable();
    void FreeDefinedFontTable();
    bool HasDefinedFontTable() const { return definedFonts_ != nullptr; }
    bool IsSubFontDefined(LONG fontId, LONG subFont) const;
    void MarkSubFontDefined(LONG fontId, LONG subFont);
    void ClearFontRow(LONG fontId);
    // Called before every marking; nothing to do here.
    BOOL OnFontDefined(LONG) { return 1; }
    // The highest id ever marked since the table was made; -1 before any.
    LONG GetHighestFontId() const { return highestFontId_; }

    // --- Text and font download (GPostScriptText.cpp, GPostScriptDownload.cpp) ---------------
    // A text in a printer font when one matches, else in a font downloaded as Type 3
    // (bitmaps), Type 1 (converted outlines) or Type 42 (the TrueType data itself). A font
    // without its body answers kTextNotDrawn, in a face to download as well.
    WORD VisitTextStringGraphic(GTextStringGraphic* graphic) override;
    // A face sent ahead of use: sub-font 0 whole, as Type 42 or as Type 3 bitmaps.
    WORD VisitDownloadFace(GDownloadFace* command) override;
    // How the driver can draw the font: 128 not at all, 16 outlines, 32 bitmaps, 4 neither,
    // 8 a printer font.
    WORD QueryFontSupport(GTextFont& font);
    // The same for a request kind; on a printer font its selection text (by the lookup kind)
    // and its description.
    WORD QueryFontSupportFor(GTextFont& font, LONG requestKind, LONG lookupKind,
                             KvCString* selection, const GDeviceFontDescription** found);
    LONG GetSymbolFlag() const { return symbolFlag_; }
    // Set once a font query has searched the printer's fonts.
    LONG GetFontDownloadFlag() const { return fontDownloadFlag_; }
    LONG GetCurrentEncodingKind() const { return currentEncodingKind_; }
    DWORD GetNameCounter() const { return nameCounter_; }
    DWORD GetUseCounter() const { return useCounter_; }
    // The Type 1, Type 3 and Type 42 procedure sets, written afresh whenever a job needs them
    // again after its header.
    static constexpr int kType1Set = 0, kType3Set = 1, kType42Set = 2;
    bool IsFontSetWritten(int set) const { return fontSets_[set] != 0; }
    // The printer object's flag word: bit 0 saves the interpreter's state around application
    // data, bit 30 makes every downloaded font a bitmap font. Each document start takes it
    // from the job builder (the per-printer object) that issued it; a job no builder issued
    // keeps the word handed in here.
    void SetPrinterFlags(DWORD flags) { printerFlags_ = flags; }
    DWORD GetPrinterFlags() const { return printerFlags_; }
    GPSWriter& GetWriter() { return *writer_; }
    GPSDownloadedFontList& GetFontList() { return *fontList_; }
    LONG GetCoordinateMode() const { return coordinateMode_; }
    LONG GetRawMode() const { return rawMode_; }
    LONG GetProcessColour() const { return processColour_; }
    WORD GetOutlineMode() const { return outlineMode_; }
    LONG GetPagesBegun() const { return pagesBegun_; }
    WORD GetXResolution() const { return xResolution_; }
    WORD GetYResolution() const { return yResolution_; }

private:
    void Save(MFieldWriter out) const;
    // A stored version other than 1 ends the read after the version word.
    void Restore(MFieldReader in);
    // A new writer over this driver and new font objects; the job's fields cleared.
    void Renew();
    void ClearJobFields();
    void ClearFontFields();
    DWORD GetSinkStatus() override;
    void WriteToChannel(const uint8_t* data, DWORD count) override;
    void ReadDocumentSettings(GState* section, bool rawModeOff);
    void ReadPageSettings(GState* page, GState* job);
    // The page's six colour-adjustment lines from the job's adjustment setting.
    void ReadColourAdjustment(GState* job);
    // The orientation, mirror, scale and the transform's own part of the page.
    void WritePageCoordinates(GTransformAttribute* transform);
    void WriteWrapper(bool thirdStep);
    // Driver space, and a new path outside a path.
    void BeginShape();
    // Paints outside a path and a clip path.
    void EndShape();
    // A point-list shape: nothing without points; else its points drawn between the shape's
    // brackets (a continuation of a path's figure stays in the figure).
    template <typename Draw>
    WORD DrawPointShape(GPointListGraphic* shape, ULONG count, bool continuing, Draw draw);
    void WritePoints(const GShortPoint* points, ULONG count);
    void WriteLinePoints(const GShortPoint* points, ULONG count);
    void WriteBezierPoints(const GShortPoint* points, ULONG segments);
    BYTE GrayOf(BYTE red, BYTE green, BYTE blue);
    void WriteRectangle(const GShortRect& rect, uint32_t op);
    // An arc-type shape: an arc's direction first (`a`); a chord's or pie's two points turned
    // round when the direction word is 0; the box (`b`) and the shape's procedure.
    WORD WriteArcShape(GGraphic* graphic, uint32_t op, bool byDirection);
    // The configuration's dither matrix of the x resolution, else its first.
    void SelectHalftoneMatrix();
    void WriteColourPalette(const GPaletteTable& palette, BYTE bitsPerPixel);
    void WriteGreyPalette(const GPaletteTable& palette, BYTE bitsPerPixel);
    // The data operator `l`, its operand written.
    void WriteDataOperator();

    // --- Text and font download -----------------------------------------------------------------
    struct TextFace;
    static TextFace FaceOf(GTextFont& font);
    GPSDownloadedFontRef* FindRecord(GTextFont& font, const TextFace& face, LONG textKind);
    GPSDownloadedFontRef* CreateDownloadRecord(GTextFont& font, const TextFace& face,
                                               LONG charKind);
    GPSDownloadedFontRef* FindResidentFont(GTextFont& font, const TextFace& face);
    const GDeviceFontDescription* MatchResident(GTextFont& font, const TextFace& face,
                                                const GDeviceFontList** list);
    GPSDownloadedFontRef* Keep(GTextFont& font, const TextFace& face,
                               std::unique_ptr<GPSDownloadedFontRef> ref);
    void SendEncoding(LONG kind);
    std::unique_ptr<GTextString> ConvertTextForResidentFont(const GTextString& text,
                                                            const GDeviceFontDescription& d);
    void SelectFont(GPSDownloadedFontRef& ref, GTextFont& font, const TextFace& face, int sub,
                    LONG charKind);
    void ShowTextRuns(GTextStringGraphic& graphic, const GTextString& text,
                      GPSDownloadedFontRef& ref, GTextFont& font, const TextFace& face,
                      LONG charKind);
    void WriteFontSet(int set);
    void Charge(GPSDownloadedFontRef& ref, DWORD bytes);
    void MakeRoom(DWORD need);
    void Stamp(GPSDownloadedFontRef& ref);
    // Type 3 (bitmaps).
    void DefineType3SubFont(GPSDownloadedFontRef& ref, GTextFont& font, int sub);
    void AddType3Glyphs(GPSDownloadedFontRef& ref, GTextFont& font, const GTextString& text,
                        const GTextString& asGiven);
    // Writes one glyph; answers the line's length plus its rows' bytes, and gives the rows'
    // bytes alone in `rowBytesOut` when asked.
    DWORD WriteType3Glyph(GTextFont& font, LONG fontId, WORD character, int code, int sub,
                          const char* procedure, DWORD* rowBytesOut = nullptr);
    void DownloadType3Face(GPSDownloadedFontRef& ref, GTextFont& font, LONG charKind);
    // Type 1 (converted outlines).
    void DefineType1SubFont(GPSDownloadedFontRef& ref, GTTFontFile& file, int sub);
    void AddType1Glyphs(GPSDownloadedFontRef& ref, GTTFontFile& file, const GTextString& text,
                        const GTextString& asGiven);
    // Type 42 (TrueType data); false when the sub-font could not be built.
    bool DefineType42SubFont(GPSDownloadedFontRef& ref, GTTFontFile& file, int sub, bool wholeFace,
                             LONG charKind);
    void AddType42Glyphs(GPSDownloadedFontRef& ref, GTTFontFile& file, const GTextString& text,
                         LONG charKind);

    LONG symbolFlag_ = 0;
    LONG fontDownloadFlag_ = 0;
    LONG currentEncodingKind_ = -1;
    LONG firstDownload_ = 0;
    WORD residentRestriction_ = 0;
    DWORD nameCounter_ = 0;
    DWORD useCounter_ = 0;
    LONG fontSets_[3] = {0, 0, 0};

    std::unique_ptr<GPSDownloadedFontList> fontList_;
    std::unique_ptr<GPSCharCodeMap> codeMap_;
    std::unique_ptr<GPSWriter> writer_;
    DWORD progressMark_ = 0;
    GMedia media_;
    bool hasMedia_ = false;
    // The page's coordinate set-up as last written: which part of driver space is on the
    // sheet.
    GPSPageWindow pageWindow_;
    WORD outlineMode_ = 1;
    LONG headerPending_ = 0;
    LONG pagesBegun_ = 0;
    LONG coordinateMode_ = kNoSpace;
    LONG scalePending_ = 0;
    LONG saveAroundApplication_ = 0;
    LONG bitmapFontsOnly_ = 0;
    DWORD printerFlags_ = 0;
    WORD lastTray_ = 0xFFFF;
    KvCString lastMediaType_;
    LONG wrapperWritten_ = 0;
    LONG wrapperFontsWritten_ = 0;
    LONG rawMode_ = 0;
    GShortPoint currentPoint_{};
    GCountedPtr halftone_;
    // Dithering is off at 1,200 dots and with the printer's own pre-rendering (key 325 = 2).
    bool noDither_ = false;
    WORD rop_ = 204;
    LONG transparent_ = 0;
    GBitmap brushPattern_;
    GBitmap penPattern_;

    std::unique_ptr<uint8_t[]> definedFonts_;
    LONG highestFontId_ = -1;

    SHORT driverWord_ = 1;
    WORD xResolution_ = kDefaultResolution;
    WORD yResolution_ = kDefaultResolution;
    LONG processColour_ = 0;
};
