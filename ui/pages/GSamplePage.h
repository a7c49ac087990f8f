// The sample-page preview that the document pages show: a picture of the printed sheet built
// from the settings (the paper in its orientation, the logical pages on it with sample
// content, the scaling to another paper, the watermark, duplex and finishing marks, and a
// label with the paper's dimensions). A click on the page turns it; a click on the label
// switches the units of the dimensions; a right click hides or shows the label.
#pragma once

#include "filters/GNupFilter.h"
#include "kv/KvWString.h"
#include "ui/framework/GControlGroup.h"
#include "ui/framework/GUIElement.h"

#include <memory>
#include <vector>

struct GPageBuild;
class GDuplexFeature;
class GPaperSizeDisplayFeature;
class GWatermarkFeature;

// The watermark as the preview draws it.
struct GSampleWatermark {
    bool present = false;
    KvWString text;
    KvWString face;
    SHORT size = 0; // points
    LONG weight = 400;
    bool italic = false;
    COLORREF colour = 0xFFFFFF; // the colour chosen, before the shade
    BYTE shade = 224;
    SHORT angle = 0; // degrees
};

// Everything the picture is drawn from, read from the settings in one go.
struct GSamplePageFields {
    SHORT pagesPerSheet = 1;
    bool grey = false;
    bool dimmed = false;
    bool inverted = false;
    bool mirror = false;
    bool staple = false;
    bool binder = false;
    bool plainCells = false;
    SHORT angle = 0;
    SHORT scale = 100;
    bool borders = false;
    SHORT duplexBinding = 0;
    SHORT firstPageOnly = 0;
    SHORT resolution = 600;
    bool fitToPaper = false;
    SHORT specialLayout = 0;
    bool scaleToFit = false;
    bool stacker = false;
    bool finisher = false;
    bool hasExtent = false;
    SHORT paperWidth = 0;
    SHORT paperHeight = 0;
    SHORT pageOrder = 0;
    SHORT bookletMode = 0;
    bool label = true;
    GSampleWatermark watermark;
};

class GSamplePageFeature : public GFeatureItem {
public:
    // Records the session's square resolution and adds the label flag (1) when missing.
    explicit GSamplePageFeature(GUISession* session);
    ~GSamplePageFeature() override;

    // The paper size's extent in the orientation at the square resolution; the extent of
    // paper size 1 when the size has no media entry; false (and 0 by 0) when neither has one.
    bool GetPaperExtent(SHORT& width, SHORT& height);
    // The same look-up for any paper id.
    bool PaperExtentOf(WORD paper, SHORT& width, SHORT& height);
    // The grid the n-up filter prints the pages per sheet in on the paper (its media at the
    // orientation, as the job has it), with the orientation of the sheet; false when the
    // paper has no media.
    bool NupGrid(WORD paper, SHORT pagesPerSheet, GNupGrid& grid);
    // The look-ups for whoever needs the paper without a preview (the watermark's diagonal).
    // Without a square resolution the device is asked at the settings' own.
    static bool GetPaperExtent(GUISession& session, SHORT& width, SHORT& height);
    static bool PaperExtentOf(GUISession& session, WORD paper, SHORT& width, SHORT& height);
    // The angle of the page's rising diagonal in whole degrees cut toward zero; 0 when the
    // width is not above 0.
    static SHORT DiagonalDegrees(SHORT width, SHORT height);
    void Read(GSamplePageFields& fields);
    // Whether the picture needs drawing again after the open action.
    bool NeedsRedraw();
    // The orientation after a click on the page: 0 and 180 turn to 90, anything else to 0.
    void TogglePageAngle();
    void ToggleUnits();
    void ToggleLabel();
    void FormatDimensions(KvWString& text);
    SHORT Resolution() const { return resolution_; }
    SHORT ReadInLayout(uint32_t key, SHORT byDefault);

private:
    SHORT Read(uint32_t key, SHORT byDefault);
    SHORT DuplexBinding();
    void ReadWatermark(GSampleWatermark& watermark);
    SHORT resolution_;
    std::unique_ptr<GDuplexFeature> duplex_;
    std::unique_ptr<GFeatureItem> orientation_;
    std::unique_ptr<GPaperSizeDisplayFeature> dimensions_;
    std::unique_ptr<GWatermarkFeature> watermark_;
};

// The owner-drawn static that paints the picture and answers the mouse.
class GSamplePageGroup : public GControlGroup {
public:
    static constexpr WORD kHandCursor = 11270;
    static constexpr UINT kDuplexLong = 11260;
    static constexpr UINT kDuplexShort = 11261;
    static constexpr UINT kDuplexLongLeft = 11262;
    static constexpr UINT kDuplexShortLeft = 11263;
    static constexpr UINT kDuplexLeftMask = 11264;

    GSamplePageGroup(std::unique_ptr<GSamplePageFeature> feature, const GControlEntry* table);
    ~GSamplePageGroup() override;
    void Update(int changed) override;
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    void OnAttach() override;
    void UpdateControls(int changed) override;
    void OnCommand() override {}
    void UpdateState() override { SetState(feature_->State()); }

    // Draws the picture into the device context over the rectangle (device points).
    void Paint(HDC dc, const RECT& item);
    // Hooks for the marks of subclasses; the accessory picture draws nothing here.
    virtual void DrawStaple(HDC dc, const RECT& paper);
    virtual void DrawAccessory(HDC, const RECT&) {}
    virtual void DrawBinder(HDC dc, const RECT& paper);

    const GSamplePageFields& Fields() const { return fields_; }
    const RECT& PageRect() const { return pageRect_; }
    const RECT& LabelRect() const { return labelRect_; }
    // The cells' rectangles (logical units) in page order.
    const std::vector<RECT>& Cells() const { return cells_; }
    LONG WindowExtent() const { return windowExtent_; }
    GSamplePageFeature& Feature() { return *feature_; }

    // The colour as the filters of the fields draw it.
    static COLORREF Filtered(COLORREF colour, bool inverted, bool dimmed);
    // The watermark's colour with its shade.
    static COLORREF ShadedColour(COLORREF colour, BYTE shade);
    // The window extent for the largest paper side and the item's smaller side: 0 when the
    // item is too small to hold a picture.
    static LONG ExtentFor(LONG largest, LONG itemSide);
    // Rows and columns for the pages per sheet at the angle.
    static void Grid(SHORT pagesPerSheet, SHORT angle, int& rows, int& columns);
    // The (row, column) of each page, 0-based, in the order the pages are placed.
    static std::vector<std::pair<int, int>> PageOrder(int rows, int columns, SHORT order);

private:
    void ResetHotRects();
    void ReferenceExtent();
    bool IsReadOnly();
    COLORREF Colour(COLORREF colour) const;
    // The sheet the picture shows; the steps below work it out and draw it, in their order.
    struct Sheet;
    void PaintPicture(HDC dc, const RECT& item);
    // False when there is no paper extent to draw.
    bool MeasureSheet(Sheet& sheet);
    void FitToTarget(Sheet& sheet);
    void ChooseGrid(Sheet& sheet);
    RECT DrawPaper(HDC dc, const Sheet& sheet, LONG extent);
    RECT DocumentArea(const Sheet& sheet, const RECT& paper) const;
    static RECT LayoutArea(const Sheet& sheet, const RECT& document);
    void DrawFitFrame(HDC dc, const RECT& document);
    void DrawCells(HDC dc, const Sheet& sheet, const RECT& layout);
    void DrawMarks(HDC dc, const RECT& item);
    // The fonts are null where that text is not drawn.
    void DrawCell(HDC dc, const RECT& cell, int number, HFONT watermarkFont, HFONT numberFont);
    void DrawWatermark(HDC dc, const RECT& cell, HFONT font);
    void DrawDuplex(HDC dc, const RECT& paper);
    void DrawLabel(HDC dc, const RECT& item);
    void Mirror(HDC dc, const RECT& area);

    std::unique_ptr<GSamplePageFeature> feature_;
    GSamplePageFields fields_;
    HCURSOR hand_ = nullptr;
    RECT pageRect_{};
    RECT labelRect_{};
    RECT paperRect_{};
    std::vector<RECT> cells_;
    LONG windowExtent_ = 0;
    LONG referenceExtent_ = 0;
    bool forceRedraw_ = false;
};

// Adds the preview of a document page (control 1070).
void AddSamplePage(GPageBuild& build);
