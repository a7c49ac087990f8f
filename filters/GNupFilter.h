// The n-up filter: several logical pages printed on one sheet. At the first document start
// (or the first scale question) it reads the document's n-up settings (329: pages per sheet
// 266, frames 267, page order 268), chooses the grid of rows and columns and the sheet
// orientation whose cells come closest to the page's aspect, and works out one cell per page
// position. It then rewrites the command stream: each page gets a transform that scales and
// centres it into its cell, only the first page of a sheet keeps its page start and only the
// last keeps its page end (the others leave as null commands carrying their state), a frame
// or an empty drawing goes with every page end, and a clip to the page is narrowed to the
// page's own printable area, so that no page draws into its neighbours.
//
// The filter handles every command itself and merges no bodies into its working state. A
// body that another command still shares is changed on a copy, so that no page is turned
// twice.
//
// Layouts that cannot be made (fewer than one page per sheet, a sheet or a cell without
// area, a grid that the sheet cannot hold) leave the filter disabled for the document: the
// pages print one per sheet.
//
// Stored form after the pipeline element's part: version word 3; the left, right, top and
// bottom margin (16-bit each); row gap and column gap (32-bit each); pages per sheet and page
// order (16-bit each); document and page orientation (16-bit each); frames (32-bit); the page
// media and the sheet media (each as an object graph). A restore clears the scale, the page
// counter, the grid, the sheet orientation and the transform.
#pragma once

#include "filters/GFilter.h"
#include "filters/GNupPlacement.h"
#include "model/GMedia.h"

#include <cstdint>
#include <vector>

class GJobCommandBuilder;

// The grid a layout takes: rows and columns of cells on the sheet, the orientation the sheet
// is printed in (0 or 90: the document's own, or the other when the pages fit better on the
// sheet turned) and the scale of a page in its cell.
struct GNupGrid {
    SHORT rows = 0;
    SHORT columns = 0;
    LONG sheetOrientation = 0;
    float scale = 0.0f;
};

class GNupFilter : public GFilter {
    M_CLASS(GNupFilter, GFilter, 1101, Trusted);
    M_STORED_FORM(GNupFilter);

public:
    static constexpr uint32_t kVersion = 3;
    static constexpr DWORD kWeight = 42;
    static constexpr SHORT kDefaultMargin = 120;
    static constexpr LONG kDefaultGap = 30;

    // Two pages per sheet, margins 120, gaps 30, no job builder.
    GNupFilter();
    // The pipeline element's full constructor (add-on key 0, language kind 6, add-on mode 2)
    // with the values above and the job builder (not owned).
    GNupFilter(const KvCString& name, GState* state, GConfiguration* configuration, uint32_t key,
               GJobCommandBuilder* builder);
    GNupFilter(const GNupFilter& other);
    GNupFilter& operator=(const GNupFilter&) = delete;
    ~GNupFilter() override;

    // The pipeline element's reset, then ResetLayout.
    void Reset() override;
    GCountedPtr ApplyCommand(GCommand* command) override;
    // Nothing: the filter reads the commands' bodies itself.
    void MergeAttribute(MPersistentObject* attribute) override;
    WORD ApplyChanged(uint32_t key) override;
    // (0, 0) when mode is 3; (1, 1) when the filter lays nothing out; else the scale of the
    // page state's page in the cell of pageIndex.
    GScale GetScale(GState* settings, GState* pageState, uint32_t pageIndex, LONG* mode) override;
    // 42 while configured with more than one page per sheet.
    DWORD GetWeight() override;

    // Every field back to its unconfigured value (one page per sheet), the placements freed.
    virtual void ResetLayout();
    // Pages per sheet, page order and frames from the state's 329 (a value it lacks stays as
    // it was); one page per sheet without 329 or in job mode.
    virtual void ReadLayoutSettings(GState* state);
    // The document and sheet media from the state's 259, the document orientation from its
    // 265, the margins from the sheet media; nothing without a media.
    virtual void ReadMedia(GState* state);
    // Reads the settings, chooses the layout and builds the placements; disables the
    // filter when there is nothing to lay out or no layout can be made. Configured after.
    virtual void Configure(GState* state);

    void SetLeftMargin(SHORT margin) { left_ = margin; }
    void SetRightMargin(SHORT margin) { right_ = margin; }
    void SetTopMargin(SHORT margin) { top_ = margin; }
    void SetBottomMargin(SHORT margin) { bottom_ = margin; }
    void SetRowGap(LONG gap) { rowGap_ = gap; }
    void SetColumnGap(LONG gap) { columnGap_ = gap; }

    // What tests and the booklet read.
    bool IsConfigured() const { return configured_ != 0; }
    SHORT GetPagesPerSheet() const { return pagesPerSheet_; }
    WORD GetPageOrder() const { return pageOrder_; }
    SHORT GetRows() const { return rows_; }
    SHORT GetColumns() const { return columns_; }
    LONG GetSheetOrientation() const { return sheetOrientation_; }
    LONG GetDocumentOrientation() const { return documentOrientation_; }
    LONG GetPageOrientation() const { return pageOrientation_; }
    LONG GetFrames() const { return frames_; }
    SHORT GetPageCounter() const { return pageCounter_; }
    GScale GetLayoutScale() const { return {scaleX_, scaleY_}; }
    const GTransformAttribute& GetTransform() const { return transform_; }
    const GMedia& GetPageMedia() const { return pageMedia_; }
    const GMedia& GetSheetMedia() const { return sheetMedia_; }
    const GMedia& GetDocumentMedia() const { return documentMedia_; }
    const std::vector<GNupPlacement>& GetPlacements() const { return placements_; }
    SHORT GetLeftMargin() const { return left_; }
    SHORT GetRightMargin() const { return right_; }
    SHORT GetTopMargin() const { return top_; }
    SHORT GetBottomMargin() const { return bottom_; }
    LONG GetRowGap() const { return rowGap_; }
    LONG GetColumnGap() const { return columnGap_; }
    GJobCommandBuilder* GetJobBuilder() const { return builder_; }

    // The grid before the choice: the most rows r with r x r <= n, and as many columns as
    // the n pages then need. (0, 0) for n below 1.
    static GShortPair InitialGrid(SHORT n);
    // The sheet's unprintable margins.
    struct Margins {
        SHORT left = kDefaultMargin;
        SHORT right = kDefaultMargin;
        SHORT top = kDefaultMargin;
        SHORT bottom = kDefaultMargin;
    };
    // The grid the filter lays n pages out in on a sheet of that paper size (in the
    // document's orientation) and margins: of the initial grid and its transpose, on the
    // sheet as it is and turned, the one whose cells come closest to the page's aspect.
    // False when none can be made. Whoever shows the sheet asks this, so that it shows what
    // prints.
    static bool ChooseGrid(SHORT pagesPerSheet, GShortPair paperSize, const Margins& margins,
                           LONG rowGap, LONG columnGap, LONG documentOrientation, GNupGrid& grid);
    // The transform of page placement page into cell placement cell: turned by the sum of
    // their turns, scaled uniformly to fit and centred. The identity for a turn other than
    // a quarter, or a page without area.
    static GTransformAttribute CellTransform(const GNupPlacement& cell, const GNupPlacement& page);

private:
    void Save(MFieldWriter out) const;
    // A stored version other than 3 ends the read after the version word.
    void Restore(MFieldReader in);
    // The layout choice and placements of Configure; false when none can be made.
    bool ChooseLayout();
    bool BuildPlacements();
    void TakeMargins();
    // The placement of the page at position index on its sheet, or null.
    const GNupPlacement* PlacementAt(uint32_t index) const;
    // The page placement of a media at an orientation.
    GNupPlacement PagePlacement(const GMedia& media, LONG orientation) const;
    // The frame (or empty drawing) of a cell.
    GCountedPtr FrameCommand(const GNupPlacement& cell) const;
    // The transform and clip of a body made to fit the current cell.
    void FitBody(MPersistentObject& body) const;
    GCountedPtr OnDocumentStart(GCommand* command);
    GCountedPtr OnPageStart(GCommand* command);
    GCountedPtr OnPageEnd(GCommand* command);
    GCountedPtr OnClosing(GCommand* command);
    GCountedPtr OnOther(GCommand* command);

    uint32_t configured_ = 0;
    SHORT left_ = kDefaultMargin;
    SHORT right_ = kDefaultMargin;
    SHORT top_ = kDefaultMargin;
    SHORT bottom_ = kDefaultMargin;
    LONG rowGap_ = kDefaultGap;
    LONG columnGap_ = kDefaultGap;
    SHORT pagesPerSheet_ = 2;
    WORD pageOrder_ = 0;
    float scaleX_ = 0.0f;
    float scaleY_ = 0.0f;
    SHORT pageCounter_ = 0;
    SHORT rows_ = 0;
    SHORT columns_ = 0;
    LONG sheetOrientation_ = 0;
    GTransformAttribute transform_;
    LONG documentOrientation_ = 0;
    LONG pageOrientation_ = 0;
    LONG frames_ = 0;
    GMedia pageMedia_;
    GMedia sheetMedia_;
    GMedia documentMedia_;
    std::vector<GNupPlacement> placements_;
    GJobCommandBuilder* builder_ = nullptr;
};
