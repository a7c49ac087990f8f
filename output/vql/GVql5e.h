// The VQL 5 output driver: the last element of the page pipeline, which turns the commands it
// is handed into the printer's command language. Every byte is written from an escape
// template into the driver's 8,192-byte output record, whose sink (the driver itself) hands
// it to the job's output channel.
//
// A job: the document start writes the job start (reset, resolution) and the job's extension
// strings; each page start brackets the page in the channel; drawing switches lazily into the
// embedded vector language DVL/2 and back before every command of the printer's own level;
// the page end writes the copies and the form feed; the document end writes the extension
// strings again and lets the driver base close the channel. The first failed channel write
// stops all output for the job and is answered once by the next handler.
//
// What the driver last sent (cursor, orientation, print model, pen width, rotation) is
// remembered, and a command goes out only when its value changes. Settings that differ at one
// level (raster operation, transparencies, clip window) wait as pending bits until that level
// is entered.
//
// Each page start turns the page's settings and media into the page set-up: orientation,
// duplex, media source, media type, paper (a size from the paper map, or custom paper by one
// of two methods and a registration), frame and margins (GVql5ePageSetup.cpp).
//
// Drawing (GVql5eVector.cpp): every shape is a figure of DVL/2. A figure is stroked while a
// pen is set and filled while a brush is; closed figures are collected in polygon mode and
// painted when the outermost figure ends, so that a path's closed figures fill as one.
//
// Stored form after the driver base's: version word 1, the state word (16-bit signed), the
// pending channel error (16-bit), the output-ok flag (32-bit signed), the x and y resolutions
// (16-bit each) and the two mode words (32-bit signed each).
#pragma once

#include "fonts/GTextFontBody.h"
#include "fonts/GTextFontSource.h"
#include "graphics/GBitmap.h"
#include "graphics/GColor.h"
#include "graphics/GDitherMatrix.h"
#include "graphics/GPaletteTable.h"
#include "graphics/GTransformAttribute.h"
#include "model/GMedia.h"
#include "model/GShortGeometry.h"
#include "output/DriverSettings.h"
#include "output/GPdlPeripheral.h"
#include "output/vql/GVqlCharCodeMap.h"
#include "output/vql/GVqlDownloadedFont.h"
#include "output/vql/GVqlDownloadedFontList.h"
#include "output/vql/GVqlPatternCache.h"
#include "output/vql/escape/GEscapeTemplate.h"
#include "output/vql/escape/GOutputRecord.h"
#include "persist/GCountedPtr.h"

#include <cstdint>
#include <memory>
#include <vector>

class GCapabilities;
class GClipAttribute;
class GDeviceFontDescription;
class GScaledFont;
class GTextFont;
class GTextString;
class GDeviceFontList;
class GTextEscapements;
class GTextStringGraphic;
class GTTFontFile;
struct GGlyphCell;
class GPaint;
class GRasterOperation;
class GValueAttribute;
class GRasterGraphic;
class GPointListGraphic;
class GState;

class GVql5e : public GPdlPeripheral,
               public GOutputRecordSink,
               public GDownloadedFontDriver,
               public GVqlSoftFontHost {
    M_CLASS(GVql5e, GPdlPeripheral, 788, Trusted);
    M_STORED_FORM(GVql5e);

public:
    static constexpr uint32_t kVersion = 1;
    static constexpr LONG kDefaultMode = 2;
    static constexpr int32_t kRecordSize = 8192;
    static constexpr WORD kDefaultResolution = kDriverDefaultResolution;
    // The channel's count below which every flush asks for progress, and the growth after
    // which it asks again above it.
    static constexpr DWORD kProgressInterval = 100000;
    // What the end of the data pads the job with.
    static constexpr DWORD kEndOfDataPadding = 200;

    // Pending state, per level: what waits for the next entry into DVL/2 (vector) or into the
    // printer's own level (raster).
    enum PendingBits : DWORD {
        kSourceTransparency = 0x1,
        kPatternTransparency = 0x2,
        kRasterOperation = 0x4,
        kClipWindow = 0x8,
    };
    // The clip window's modes.
    enum ClipMode : LONG { kNoWindow = 0, kWindow = 1, kNoClip = 2 };
    // What a figure is painted with: stroked while a pen is set, filled while a brush is.
    enum PaintBits : LONG { kStroke = 0x1, kFill = 0x2 };
    // The figure in progress: a closed figure, and polygon mode open.
    enum FigureBits : BYTE { kClosedFigure = 0x1, kPolygonOpen = 0x2 };
    // The kinds of a pen's or brush's paint, as the colour code keeps them: a plain colour, a
    // bitmap pattern (two kinds), none.
    enum PatternKind : LONG { kPlainColor = 0, kPattern = 1, kOpaquePattern = 2, kNoPaint = 3 };
    // The paint a selection is for.
    enum PaintSlot : LONG { kPenSlot = 1, kBrushSlot = 2 };

    // The page transform as the raster and text output read it: the scale (0 taken as 1),
    // the offset mapped onto the page for a quarter-turn rotation, and the rotation.
    struct PageTransform {
        GScale scale;
        int32_t offsetX = 0;
        int32_t offsetY = 0;
        SHORT rotation = 0;
    };

    GVql5e();
    explicit GVql5e(uint32_t key);
    GVql5e(const KvCString& name, GState* state, GConfiguration* configuration, uint32_t key,
           const ULONG& addOnKey, LONG languageKind, LONG addOnMode);
    // The driver base's copy and the settings words, a record of its own, no pending error.
    GVql5e(const GVql5e& other);
    // The driver base's part and the settings words, a new record, no pending error.
    GVql5e& operator=(const GVql5e& other);
    ~GVql5e() override;

    // The same class, the driver base's equality, the state word, the mode words and the
    // cursor.
    bool IsSameContents(const MPersistentObject* other) const override;
    // What a raster that cannot be drawn as asked answers: its data does not decode, or no
    // compressor can be made for it. Nothing of it is sent that does not match its escapes.
    static constexpr WORD kRasterNotDrawn = 610;
    // The transfer buffer of a raster: a block is closed before the row buffer's size plus
    // the bytes already in it would reach kTransferLimit.
    static constexpr DWORD kTransferBufferSize = 32528;
    static constexpr DWORD kTransferLimit = 32512;
    // Bitmaps whose rows reach this many bytes are never sent in adaptive blocks.
    static constexpr DWORD kAdaptiveRowLimit = 10837;
    // The colour modes of the driver, fixed by the colour set-up at each page start.
    enum ColourMode : LONG { kGrayMode = 0, kColourMode = 1, kMonochromeMode = 2 };

    // Hands itself to the visitor's VisitVql5e, as a driver to install.
    WORD Apply(GAttributeVisitor* visitor) override;
    // The element's reset, then the job state as a new driver has it; the stored words stay.
    void Reset() override;

    // --- The job ------------------------------------------------------------------------------
    WORD VisitDocumentStart(GDocumentStart* command) override;
    WORD VisitDocumentEnd(GDocumentEnd* command) override;
    WORD VisitPageStart(GPageStart* command) override;
    WORD VisitPageEnd(GPageEnd* command) override;
    WORD VisitJobAbort(GJobAbort* command) override;
    // The end of the data of a pass: padding, a flush and the channel's document end.
    WORD VisitPassBreak(GPassBreak* command) override;
    // Data for this driver's class goes straight to the channel; any other is ignored.
    WORD VisitPassThroughCommand(GPassThroughCommand* command) override;

    // --- Raster (GVql5eRaster.cpp) -----------------------------------------------------------
    // The image once per rectangle of a clip list (stopping at the first error), else once:
    // its page area mapped through the transform (only shifted for the pre-scaled kind, which
    // is also the invert flag), cut to the printable area and the clip; nothing when the cut
    // is empty.
    WORD VisitRasterGraphic(GRasterGraphic* graphic) override;

    // --- Colour (GVql5eColour.cpp) -----------------------------------------------------------
    // The pen's colour: screened vectors on a monochrome printer ("SV1," black or white, else
    // a dither pattern), "PC1," in colour or gray otherwise, sent when it changes.
    WORD SetPenPaint(GPaint* paint) override;
    // The brush's colour, sent by the next filled shape.
    WORD SetBrushPaint(GPaint* paint) override;
    // The raster operation: its code, and the pattern transparency that a code of kind 1
    // carries; sent at the next entry of either level where the printer takes raster
    // operations, else fills go black for codes whose two nibbles agree.
    WORD VisitRasterOperation(GRasterOperation* operation) override;
    // The printer keeps no colour map or halftone of its own: the attribute is taken as
    // applied and nothing is sent.
    WORD VisitColorMap(GColorMap* map) override;
    WORD VisitHalftone(GHalftone* halftone) override;

    // --- Drawing in DVL/2 -------------------------------------------------------------------
    // An elliptic arc, a chord, a pie and a whole ellipse, as Bezier curves.
    WORD VisitArcGraphic(GGraphic* graphic) override;
    WORD VisitChordGraphic(GGraphic* graphic) override;
    WORD VisitEllipseGraphic(GGraphic* graphic) override;
    WORD VisitPieGraphic(GGraphic* graphic) override;
    // A path: closed when it is filled or says so; its figures are drawn in order, one scope
    // deeper, and the path is painted once at its end.
    WORD VisitPathGraphic(GPathGraphic* path) override;
    // A poly-Bezier curve from its start point; the segments alone of a point-list graphic
    // (three points each), from where the pen stands.
    WORD VisitPolyBezierGraphic(GPolyBezierGraphic* graphic) override;
    WORD VisitBezierCurveGraphic(GGraphic* graphic) override;
    // A polyline from its first point; the further points alone of a point-list graphic,
    // relative to its start point.
    WORD VisitPolylineGraphic(GGraphic* graphic) override;
    WORD VisitPolyPolygonGraphic(GGraphic* graphic) override;
    // A polygon; the same polygon again outside any figure only paints it again.
    WORD VisitPolygonGraphic(GPolygonGraphic* graphic) override;
    // A rectangle: a plain fill cut to the window, else a closed figure. Under a clip of two
    // or more rectangles, the parts of the rectangle inside each of them.
    WORD VisitRectangleGraphic(GRectangleGraphic* graphic) override;
    WORD VisitRoundRectangleGraphic(GGraphic* graphic) override;
    // Scan lines: the series begins (VisitSetDrawFlag), rows of filled runs
    // (VisitFilledRectangleGraphic), the series ends (VisitClearDrawFlag).
    WORD VisitSetDrawFlag(GCommand* command) override;
    WORD VisitFilledRectangleGraphic(GGraphic* graphic) override;
    WORD VisitClearDrawFlag(GCommand* command) override;

    // --- The graphic state ------------------------------------------------------------------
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
    // Inside a page only: the scaling and origin of DVL/2 for the transform, and its
    // rotation.
    WORD VisitTransformAttribute(GTransformAttribute* transform) override;
    // Whether the text holds the escape byte.
    BOOL HasCommandEscape(const KvCString& text) override;

    // --- The output record's sink -------------------------------------------------------------
    // While output is ok the bytes go to the channel, whose first error stops output and
    // waits to be answered (the record empties itself in every case). Then the channel is
    // asked for progress: after every flush below a count of 100,000, above it once the
    // count has grown by more than 100,000 since it was last asked. No bytes, no call.
    void Flush(GOutputRecord* record, uint32_t userWord, const uint8_t* bytes,
               int32_t count) override;

    // --- What the other handlers of the driver use -----------------------------------------
    // Sets nine capability flags from the configuration's capability vector (key 136 in key
    // 112); without it the flags of bits 1 and 2 are 1 and the others 0.
    virtual void ReadCapabilities();
    // Runs a template with the arguments A, B, ... into the record.
    template <class... Values>
    int32_t Send(const char* text, Values... values) {
        escape_.SetTemplate(text);
        escape_.SetArguments(values...);
        return escape_.Run();
    }
    // Writes bytes through the record.
    void SendBytes(const void* bytes, uint32_t count);
    // Writes a printf-style text through the record: the label path's commands are written
    // so, since a template would read their "%d" as its own.
    void SendFormatted(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // Flushes the record into the channel.
    void FlushRecord();
    // The record's bytes first, then these straight to the channel (with the same account of
    // errors as the sink's).
    void SendDirect(const void* bytes, DWORD count);

    // Leaves DVL/2, then sends the cursor: both coordinates with "x" and "Y" when both
    // change, else the one that changed. force (or an unknown printer cursor) sends a
    // coordinate even when unchanged.
    void MoveTo(SHORT x, SHORT y, bool forceX, bool forceY);
    // The same sequences into bytes[length .. capacity), advancing length; nothing, and
    // false, when they would not fit (the cursor is then as before).
    bool FormatMoveTo(uint8_t* bytes, uint32_t capacity, uint32_t& length, SHORT x, SHORT y,
                      bool forceX, bool forceY);
    // The page orientation (0-3), sent when it changes.
    void SetOrientation(BYTE orientation);
    // The print model, sent when it changes and only while the first mode word is 0 or 1.
    void SetPrintModel(BYTE model);
    // Source and pattern transparency as the drawing asks for it (1 transparent, 0 opaque),
    // against the driver's own setting: a printer that deviates from that setting is marked
    // pending at its level, and sent back to it when asked for again. Source transparency is
    // sent at the printer's own level, leaving DVL/2 first; pattern transparency at the level
    // that is entered.
    void SetSourceTransparency(LONG transparent);
    void SetPatternTransparency(LONG transparent);
    // Enters DVL/2 (setting it up on the first entry of the page) and sends the pending
    // vector state that flags selects; flag bit 0 first asks for a transparent source.
    void EnterVector(DWORD flags);
    // Leaves DVL/2 and sends the pending raster state that flags selects; endOfPage makes
    // the next entry set DVL/2 up again.
    void LeaveVector(DWORD flags, bool endOfPage);
    // The pen width in dots, sent when it changes (a width of 0 as 1).
    void SetPenWidth(WORD width);
    // The rotation of DVL/2's coordinates, sent when it changes.
    void SetRotation(SHORT rotation);
    // The fill goes black whatever the brush (1), or follows the brush again (0).
    void SetBlackFill(LONG black);
    // "SP" and "FT", each sent when its value changes.
    void SelectPen(BYTE pen);
    void SetFillType(WORD type);
    // The pen colour as "PC1," or screened vectors (see SetPenPaint).
    void SetPenColor(BYTE red, BYTE green, BYTE blue);
    GVqlPatternCache& GetPatternCache() { return patternCache_; }
    LONG RenderPairsEqual() const { return renderPairsEqual_; }
    // Has the paint of the slot selected (restore 0), then the pattern transparency its kind
    // asks for: opaque for a plain colour and an opaque pattern, else the driver's own.
    void UsePaint(LONG patternKind, LONG slot);
    // Sends the paint of a slot (pen or brush) as the current fill of DVL/2 or the printer's
    // own level, unless it was sent there since the last change; restore brings the print
    // model back afterwards.
    virtual void SelectPaint(LONG patternKind, LONG slot, bool restore);
    // The page transform of the graphic section (see PageTransform).
    PageTransform GetTransform();

    // Prints sourceRect of the bitmap into destRect (device dots) through a scan-line
    // pipeline: as a raster graphic in compressed transfer blocks, or asPattern as the
    // download of user pattern patternId. Nothing is sent for an empty destination. Answers
    // kRasterNotDrawn (and sends nothing of the image) when its data does not decode or no
    // compressor can be made, else 0.
    WORD DrawRaster(GBitmap bitmap, const GClipAttribute* clip, GShortRect sourceRect,
                    GShortRect destRect, LONG asPattern, SHORT patternId, LONG invertData);
    // Downloads a bitmap as user pattern `number`, as a square of the smaller side times the
    // download factor: 1 when the paint asks for device pixels (firstTest, or secondTest under
    // the job's key-277 flag), else the y resolution over 300 (over 150 on a monochrome
    // printer), at least 1, and lowered until the pattern fits a transfer; one that does not
    // fit even at 1 goes as the dither pattern of its average colour. model takes the print
    // model it went with. 0 for an empty bitmap.
    BOOL DownloadPatternBitmap(const GBitmap& bitmap, bool firstTest, bool secondTest, WORD number,
                               BYTE* model);
    // Sends the raster palette for a pipeline's palette (an 8-bit raster without one takes
    // a gray ramp) and depth, and selects its print model; 1 when a palette stands.
    BOOL SelectRasterPalette(const GPaletteTable* palette, BYTE bitsPerPixel, LONG asPattern);
    // Selects the print model and sends the palette's 2^bits entries, unless the same
    // palette was sent for that model last.
    void SendPalette(BYTE bitsPerPixel, BYTE model, const GPaletteTable& palette);
    // The job's gray of a colour: the conversion the job command builder chose for the job,
    // by luminance for a job no builder issued.
    BYTE GrayOf(BYTE red, BYTE green, BYTE blue) const;
    // The job command builder's output-mode test (1 when its output mode asks for it); 0 for
    // a job no builder issued.
    virtual BOOL OutputModeTest(LONG argument) const;

    // --- The fonts the job realised ---------------------------------------------------------
    // Printer memory through the driver base's budget.
    DWORD ReleaseDeviceMemory(DWORD bytes) override {
        return GPdlPeripheral::ReleaseDeviceMemory(bytes);
    }
    DWORD ReserveDeviceMemory(DWORD bytes) override {
        return GPdlPeripheral::ReserveDeviceMemory(bytes);
    }
    // The printer knows soft fonts by id, not by name: nothing to delete by a name.
    void DeleteFontByName(const KvCString& name) override;
    // The job's soft-font ids: 1001 first after each document start, counted per driver.
    DWORD NextSoftFontId() override { return softFontIds_.Next(); }
    void ResetSoftFontIds() override { softFontIds_.Reset(); }
    // Deletes a soft font from the printer (ESC "*c" id "d2F").
    void DeleteSoftFont(DWORD id) override;
    // The records of the fonts the job realised, every one released at the document's end
    // or abort, and the code map of its characters above the printable range.
    GVqlDownloadedFontList& GetFontList() { return *fontList_; }
    GVqlCharCodeMap& GetCodeMap() { return codeMap_; }

    // --- Text (GVql5eText.cpp) ----------------------------------------------------------------
    // A text in a font the printer holds, a TrueType or bitmap soft font downloaded once and
    // filled character by character, or, on a printer that takes no soft-font characters in
    // DVL/2 labels, a font it cannot take as one of those, by the bitmap label path. A font
    // without its body answers kTextNotDrawn.
    WORD VisitTextStringGraphic(GTextStringGraphic* graphic) override;
    // The font-choice answers the upper layers make text by.
    enum FontChoice : DWORD {
        kChoiceNotDownloadable = 0x4,
        kChoiceResident = 0x8,
        kChoiceOutline = 0x10,
        kChoiceBitmap = 0x20,
        kChoiceResidentKind = 0x40,
        kChoiceLabelPath = 0x80,
    };
    DWORD QueryFontSupport(GTextFont* font);
    // For a font described by its face, name and last code, realised as realisationKind, with
    // the italic wish and weight asked: the answer, the matching printer font (null when none)
    // and its look-up code (the list's short key for mode 0, long key for mode 1).
    DWORD QueryFontSupportFor(const GTextFontFace& face, const KvCString& name, WORD lastChar,
                              LONG realisationKind, LONG lookupMode, const char*& code,
                              LONG italicWish, WORD wantedWeight,
                              const GDeviceFontDescription*& description);
    // Set whenever a font-choice query searched the printer's fonts.
    bool FontListSearched() const { return fontDownloadFlag_ != 0; }

    // --- Font selection (GVql5eFontSelect.cpp) ------------------------------------------------
    // The font last selected on the printer.
    struct FontSelection {
        KvCString name{"No Font"};
        DWORD id = 0;
        float height = 0;
        WORD symbolSet = 0;
        float angle = 0;
        WORD vertical = 0;
    };
    const FontSelection& CurrentFont() const { return currentFont_; }
    SHORT CurrentSoftFontId() const { return currentSoftFontId_; }
    BYTE GetTextPath() const { return textPath_; }
    // What a text's font is, as the text handlers read it once.
    struct TextFont {
        GTextFont* font = nullptr;
        GTextFontFace face;
        GTTFontFile* file = nullptr;
        GTextMetrics metrics;
        KvCString name;
        WORD firstChar = 0;
        WORD lastChar = 0;
        float angle = 0;
        bool SyntheticBold() const { return face.requestedWeight > face.weight; }
        bool SyntheticItalic() const { return face.italic == 0 && face.wantsItalic != 0; }
    };
    static TextFont ReadTextFont(GTextFont* font);
    // The selection text of a printer font, with its height and pitch put in; a font selected
    // by name (kind 2) has its name written byte for byte.
    static KvCString ResidentSelectionText(const GDeviceFontDescription& description);
    void SelectResidentFont(const TextFont& font, const GDeviceFontDescription& description,
                            LONG symbolKind);
    void SelectResidentFontForLabel(const TextFont& font, const GDeviceFontDescription& description,
                                    LONG symbolKind);
    void SelectTrueTypeFont(const TextFont& font, GVqlDownloadedFont& record, LONG charKind);
    void SelectBitmapFont(SHORT scaledHeight, GVqlDownloadedFont& record, LONG charKind);
    // ESC "(" id "X", sent when the id differs from the one in force or none is.
    void SelectSoftFontId(SHORT id);
    // ESC "&c" value "T" (-1 vertical, 0 horizontal), sent when it changes.
    void SetTextPath(SHORT value);
    // The text direction of DVL/2 ("DI"), sent when the angle (degrees) changes.
    void SetTextDirection(float angle);

    // --- Soft fonts (GVql5eSoftFont.cpp) ------------------------------------------------------
    // The TrueType header and its segments; 0 (nothing sent) when the font lacks a usable
    // "head", "hhea", "hmtx" or "maxp", or a size does not fit the device's size fields.
    [[nodiscard]] BOOL DownloadTrueTypeHeader(const TextFont& font, GVqlDownloadedFont& record);
    // Whether the font's "GT" segment fits the size fields of the device: on a device
    // without label capability they have 16 bits, and a font that does not fit goes as a
    // bitmap soft font instead.
    bool TrueTypeFits(const TextFont& font) const;
    // What follows a TrueType header: glyph 0 and, for kind 17, the yen glyphs.
    void DownloadTrueTypeBasics(const TextFont& font, GVqlDownloadedFont& record);
    // The characters of the text not yet sent; mapped holds their codes on the printer.
    void DownloadTrueTypeChars(const TextFont& font, GVqlDownloadedFont& record,
                               const GTextString& text, const GTextString& mapped);
    // One TrueType character under the code; the bytes sent.
    DWORD DownloadTrueTypeGlyph(GVqlDownloadedFont& record, const TextFont& font, WORD code,
                                WORD glyph);
    void DownloadBitmapHeader(const TextFont& font, GScaledFont& scaled,
                              GVqlDownloadedFont& record);
    void DownloadBitmapChars(const TextFont& font, GScaledFont& scaled, GVqlDownloadedFont& record,
                             const GTextString& text, const GTextString& mapped);
    // The bitmap label path for a whole text; the pending status.
    WORD DrawTextAsBitmapLabels(GTextStringGraphic* graphic);
    // The 68-byte bitmap header (label path or a kind-2 font without label capability) or
    // the 90-byte one of a kind-2 font on a printer with it.
    std::vector<uint8_t> BitmapHeader(const TextFont& font, const GScaledFont& scaled,
                                      bool labelPath, DWORD id) const;
    // Releases least recently used records while the budget has less than need left.
    void MakeRoom(DWORD need);
    // The printer memory a kind-2 font's header asks for, and charges after its header.
    DWORD BitmapFontMemory(const TextFont& font) const;
    // The character limit rule: a record that would go beyond its limit is released first.
    void ApplyCharLimit(GVqlDownloadedFont& record, uint32_t unsent);

    // --- Reading the driver's state --------------------------------------------------------
    WORD GetXResolution() const { return xResolution_; }
    WORD GetYResolution() const { return yResolution_; }
    SHORT GetPageCounter() const { return pageCounter_; }
    SHORT GetDuplex() const { return duplex_; }
    SHORT GetCopies() const { return copies_; }
    bool IsEdgeToEdge() const { return edgeToEdge_ != 0; }
    bool IsInVector() const { return inVector_ != 0; }
    // The nine capability flags: bits 0, 1, 2, 3, 4, 8, 9 and 10, and not bit 11.
    bool HasCapability(int bit) const;
    LONG GetColourMode() const { return colourMode_; }
    void SetColourMode(LONG mode) { colourMode_ = mode; }
    BYTE GetPrintModel() const { return printModel_; }
    LONG GetFirstModeWord() const { return modeA_; }
    LONG GetSecondModeWord() const { return modeB_; }
    void SetModeWords(LONG first, LONG second) {
        modeA_ = first;
        modeB_ = second;
    }
    // The dither matrix the job start chose from the configuration's list (key 330) by the
    // job's resolutions and its settings 325, 910 and 911; when none fits, a 1 x 1 matrix
    // holding 128, a plain threshold. Never null.
    GDitherMatrix* GetDitherMatrix();
    // The three raster settings of the job (keys 277, 325 and 297).
    bool GetRasterFlag() const { return rasterFlag_ != 0; }
    bool GetRasterDepthFlag() const { return rasterDepthFlag_ != 0; }
    WORD GetRasterWord() const { return rasterWord_; }
    GOutputRecord* GetRecord() const { return record_; }
    LONG GetPaintFlags() const { return paintFlags_; }
    LONG GetFillRule() const { return fillRule_; }
    bool IsDashed() const { return dashed_ != 0; }
    GScale GetTransformScale() const { return transformScale_; }
    LONG GetClipMode() const { return clipMode_; }
    const GShortRect& GetClipRect() const { return clipRect_; }
    BYTE GetOrientation() const { return orientation_; }
    SHORT GetLastMediaId() const { return lastMediaId_; }

protected:
    // Writes a text's characters in the font that is selected: as one run, character by
    // character at positioned cursors, or as labels where a character is rotated or cut.
    void WriteText(const TextFont& font, GVqlDownloadedFont& record, const GTextString& text,
                   GShortPoint origin, const GTextEscapements* advances, bool converted,
                   const GDeviceFontDescription* description);
    // The text's clip rectangle (the printable area, cut by a clip of one region).
    GShortRect TextClipRect();
    // One bitmap character: its descriptor and rows in one block, or in a first block and
    // continuations when they pass 32,767 bytes.
    void SendBitmapCharacter(const GGlyphCell& cell, SHORT advance, const uint8_t* bits,
                             DWORD size);
    // The settings the levels remember, for the handlers that change them: each marks its
    // setting pending at both levels.
    void SetRasterOperationCode(WORD code);
    void SetTransparency(bool source, bool pattern);
    void SetClipWindow(ClipMode mode, const GShortRect& window);
    void SetOwnScaling(bool sent) { ownScaling_ = sent ? 1 : 0; }
    void SetMedia(const GMedia* media);
    // The pattern kinds of the current pen's and brush's paint, which the colour code keeps.
    void SetPatternKinds(LONG pen, LONG brush) {
        penPatternKind_ = pen;
        brushPatternKind_ = brush;
    }

private:
    void Save(MFieldWriter out) const;
    // A stored version other than 1 ends the read after the version word. A restore makes a
    // new record and reads the capabilities again.
    void Restore(MFieldReader in);
    // A new record (the old one goes without a flush) and the capabilities read again.
    void Renew();
    // The job state of a new driver; the stored words stay.
    void ResetJobState();
    // The job's extension strings (key 986 of the document section), after a flush.
    void SendExtensionStrings();
    // Chooses the job's dither matrix (GetDitherMatrix) by the document section's settings.
    void SendClipWindow();
    // The printable origin's x of the page's media, 0 without one.
    int32_t OriginX() const;
    // The job's resolutions, 600 before a job sets them.
    int32_t XResolution() const;
    int32_t YResolution() const;
    // The configuration's capability vector (key 136 in key 112), or null.
    GCapabilities* FindCapabilities() const;

    // --- Figures (GVql5eVector.cpp) ---
    // Closes the current sub-polygon when polygon mode is open.
    void BeginFigure();
    // Marks the figure closed when asked; a closed figure opens polygon mode (unless open),
    // an open one outside polygon mode selects the pen.
    void StartFigure(bool closed);
    // Ends polygon mode and paints, when the figure became closed since `previous`.
    void EndFigure(BYTE previous);
    // Fills and strokes the figure in polygon mode's buffer.
    void PaintFigure();
    // The drawing state a page or a reset starts from.
    void ResetGraphicState();
    void ForgetPolygon() { rememberedPolygon_.clear(); }
    // The points "x,y" with commas between them.
    void SendCommaPoints(const GShortPoint* points, int32_t count);
    // Each point as its difference from the one before (from `from` for the first), ";"
    // after the last.
    void SendRelativePoints(GShortPoint from, const GShortPoint* points, ULONG count);
    // An elliptic arc as Bezier curves: open, closed by a line back to its first point
    // (chord), a whole ellipse, or closed through the centre (pie).
    enum class ArcShape { kArc, kChord, kEllipse, kPie };
    void SendArc(GGraphic* graphic, ArcShape shape);
    // Draws a polyline's further points, or a poly-Bezier's segments, as a figure.
    void DrawPolylinePoints(GShortPoint from, const GShortPoint* points, ULONG count);
    void DrawBezierSegments(GPointListGraphic& graphic);
    // One rectangle of VisitRectangleGraphic.
    void DrawRectangle(const GShortRect& rect);
    // The points of the polygon as last sent outside a figure.
    bool IsRememberedPolygon(const GPointListGraphic& graphic) const;

    // --- Page set-up (GVql5ePageSetup.cpp) ---
    // The state's graphic bundle as the working one, and the page's transform to be applied.
    void TakePageGraphicState();
    // The media-type command for the media's type name, when it changes.
    void SendMediaType(const GMedia& media);
    // The number the source map gives a media source, 7 without one.
    SHORT MapSource(SHORT source) const;
    // The side-margin block of custom paper set by size.
    void SendSideMargins(const GMedia& media, BYTE orientation);
    // The custom-size registration of custom paper.
    void SendCustomSizeRegistration(const GMedia& media);
    // The colour set-up, sent again before a media type: the colour mode from the settings,
    // then (in gray and colour) the nine palettes with their rendering and the text palette
    // selected.
    void SetupColour();
    // A user pattern as the fill of the current level (fill type 22 in DVL/2).
    void SendPatternFill(WORD number);
    // A colour value of the document or page section (in that order), or null.
    const GValueAttribute* FindSetting(uint32_t key);

    GOutputRecord* record_ = nullptr;
    GEscapeTemplate escape_;
    DWORD pendingRasterState_ = 0;
    DWORD pendingVectorState_ = 0;
    LONG inVector_ = 0;
    LONG vectorReady_ = 0;
    LONG ownScaling_ = 0;
    WORD rasterOperation_ = 240;
    LONG patternTransparent_ = 1;
    LONG sourceTransparent_ = 1;
    LONG clipMode_ = kNoWindow;
    LONG sentClipMode_ = kNoWindow;
    GShortRect clipRect_;
    SHORT lastMediaId_ = -1;
    SHORT pageCounter_ = -1;
    SHORT duplex_ = -1;
    LONG edgeToEdge_ = 0;
    // Capability bits 0, 1, 2, 3, 4, 8, 9, 10, and the negation of bit 11.
    LONG capabilities_[9] = {0, 1, 1, 0, 0, 0, 0, 0, 0};
    // The page's media as the page set-up used it, and its paper, printable area and origin.
    GMedia media_;
    GShortPair paperSize_;
    GShortPair printableSize_;
    GShortPair printableOrigin_;
    bool hasMedia_ = false;
    WORD xResolution_ = 0;
    WORD yResolution_ = 0;
    BYTE printModel_ = 10;
    BYTE orientation_ = 0;
    SHORT cursorX_ = 0;
    SHORT cursorY_ = 0;
    LONG cursorUnknownX_ = 1;
    LONG cursorUnknownY_ = 1;
    SHORT lastSource_ = -1;
    KvCString lastMediaType_;
    DWORD lastChannelCount_ = 0;
    // The configuration's matrix for the job, or none; then the neutral one stands in. A
    // matrix from the printer's data is not trusted to have cells: one without is passed by.
    static constexpr BYTE kNeutralThreshold = 128;
    GCountedPtr ditherMatrix_;
    GDitherMatrix neutralMatrix_{1, 1, &kNeutralThreshold, 0, 0};
    SHORT copies_ = 1;
    LONG rasterFlag_ = 1;
    LONG rasterDepthFlag_ = 0;
    WORD rasterWord_ = 1;
    // What the DVL/2 set-up resets for the pattern and pen handlers.
    BYTE selectedPen_ = 0;
    int32_t penWidth_ = -1;
    // The drawing state of DVL/2.
    LONG paintFlags_ = kStroke;
    LONG fillRule_ = 0;
    BYTE figureFlags_ = 0;
    SHORT rotation_ = -1;
    LONG dashed_ = 0;
    GScale transformScale_;
    // The origin the transform sent last (kept for a rotation that gives none).
    int32_t transformOriginX_ = 0;
    int32_t transformOriginY_ = 0;
    LONG penPatternKind_ = kNoPaint;
    LONG brushPatternKind_ = kNoPaint;
    // The last polygon sent outside a figure, so that the same polygon is not sent again.
    std::vector<GShortPoint> rememberedPolygon_;
    // The raster's colour mode, the raster presentation that the first raster after a
    // reset sends, and the raster palette last sent with the print model it was sent for.
    LONG colourMode_ = kColourMode;
    SHORT rasterPresentationPending_ = -1;
    BYTE paletteModel_ = 0;
    GPaletteTable currentPalette_;
    // The transfer block of a raster whose record gives no room for it, with room before it
    // for the transfer's header: made when first needed and kept.
    std::unique_ptr<BYTE[]> transferBuffer_;
    // The colours last sent for the pen and fill slots, with the print model they went with.
    struct ColourCache {
        BYTE red = 0;
        BYTE green = 0;
        BYTE blue = 0;
        BYTE model = 0;
    };
    ColourCache penColourCache_;
    ColourCache fillColourCache_;
    LONG renderPairsEqual_ = 1;
    WORD fillType_ = 0xFFFF;
    WORD patternId_ = 0;
    GRGBColor brushColour_{0, 0, 0, 255};
    LONG rasterFillSent_ = 0;
    LONG vectorFillSent_ = 0;
    LONG blackFill_ = 0;
    GVqlPatternCache patternCache_{*this};
    // The fonts realised: a list of their own for each driver, copy or not.
    std::unique_ptr<GVqlDownloadedFontList> fontList_ = std::make_unique<GVqlDownloadedFontList>();
    GVqlCharCodeMap codeMap_;
    GVqlSoftFontIds softFontIds_;
    // The text state: the font in force, the soft-font id, text path and synthetic styles
    // sent; the number of the next soft font's name and the use stamp of realised fonts.
    FontSelection currentFont_;
    SHORT currentSoftFontId_ = -1;
    BYTE textPath_ = 0;
    LONG slantOn_ = 0;
    LONG boldOn_ = 0;
    DWORD nextSoftFontNumber_ = 0;
    DWORD useStamp_ = 0;
    LONG fontDownloadFlag_ = 0;
    // What the steps of writing one text share: the text, its font's box, the clip, where
    // the next character goes and what is already decided or sent (GVql5eText.cpp).
    struct TextRun;
    // The steps of WriteText, in the order they run: whether the text may go as one run and
    // whether it holds control characters, the parsing of the label text, then either a
    // label for every character (a text angle in force) or each character in turn.
    bool GoesAsOneRun(const TextRun& run) const;
    bool HoldsControlCharacters(const TextRun& run) const;
    void SendTextParsing(const TextRun& run);
    void WriteRotatedLabels(TextRun& run);
    // One character: skipped, a label, or character data at a cursor; true when the whole
    // text went with it as one run.
    bool WriteCharacter(TextRun& run, WORD index);
    void WriteCharacterLabel(TextRun& run, WORD code);
    void SetUpTextCursor(TextRun& run);
    void PositionTextCursor(TextRun& run, SHORT deviceX, SHORT deviceY);
    void WriteWholeRun(TextRun& run);
    void BufferCharacter(TextRun& run, WORD code);
    void FlushTextBuffer(TextRun& run);
    // 0 wholly inside the clip, 1 partly (or its origin inside), 2 outside.
    static int Visibility(const GShortRect& clip, int32_t x, int32_t y, int32_t width,
                          int32_t height, int32_t ascent);
    // The device position of a page position; false when either is negative.
    bool ToDevice(int32_t x, int32_t y, SHORT& deviceX, SHORT& deviceY);
    void ApplyTextColour();
    void ResetTextState();
    // A printer font matching the font as step 4 of a text's realisation asks, or null.
    const GDeviceFontDescription* FindResidentFont(const TextFont& font, WORD weight, LONG italic,
                                                   const GDeviceFontList** list);
    WORD SendTrueTypeGlyphData(GVqlDownloadedFont& record, WORD code, WORD glyph,
                               const std::vector<uint8_t>& data);

    // --- The steps of the longer handlers ---
    // SelectPaint (GVql5eColour.cpp): a pattern as the fill; black, white or a dither pattern
    // on a monochrome printer; else the colour at the level that was in force when asked.
    void SelectPatternPaint();
    void SelectMonochromePaint(BYTE red, BYTE green, BYTE blue);
    void SendPaintColour(LONG slot, bool vector, bool send, BYTE red, BYTE green, BYTE blue);
    // VisitPageStart (GVql5ePageSetup.cpp), in the order the page's commands go out: the
    // orientation, duplex and source, the media type (the paper chosen may turn the page a
    // quarter), the paper, the printable area and the trailing margin.
    struct PagePaper;
    BYTE SendPageOrientation(GState* section);
    void SendSidesAndSource(GState* section);
    PagePaper ChoosePaper(GState* section, BYTE& orientation);
    void SendPaper(const PagePaper& paper, BYTE orientation);
    void SendPrintableArea(BYTE orientation, bool custom);
    void SendTrailingMargin(BYTE orientation);
    // VisitTextStringGraphic (GVql5eText.cpp): the record of a font realised as a printer
    // font, a TrueType or a bitmap soft font (null when it can be none of them), then the text
    // in a printer font or in a soft font.
    GVqlDownloadedFontRef* RealiseTextFont(const TextFont& font, LONG textKind,
                                           const PageTransform& transform);
    void WriteResidentText(GVqlDownloadedFont& record, const TextFont& font,
                           const GTextString& text, const GTextStringGraphic& graphic);
    void WriteSoftFontText(GVqlDownloadedFont& record, const TextFont& font,
                           const GTextString& text, const GTextStringGraphic& graphic,
                           const PageTransform& transform);
    // DrawTextAsBitmapLabels (GVql5eText.cpp): a character not yet sent into its block (the
    // bytes of its bitmap sent), then the character as a DVL/2 label where it is partly
    // visible, else at a cursor in its block's soft font.
    DWORD DownloadLabelCharacter(GVqlDownloadedFont& record, const TextFont& font,
                                 GScaledFont& scaled, DWORD block, WORD code, WORD source);
    void SendCharacterAsLabel(int32_t atX, int32_t atY, DWORD block, WORD code);
    void WriteLabelFontCharacter(int32_t atX, int32_t atY, DWORD block, WORD code,
                                 const GScaledFont& scaled);

    // Stored: a word no handler reads, and the two mode words (the first gates the print
    // model).
    SHORT stateWord_ = 0;
    LONG modeA_ = kDefaultMode;
    LONG modeB_ = kDefaultMode;
};
