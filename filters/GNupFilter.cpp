/*
 * Prints several document pages on each sheet. Configure reads the pages per sheet, the order, the
 * frames and the document media. ChooseGrid then picks the grid, the sheet orientation and the
 * scale, and BuildPlacements lays out one cell per position in the chosen order. Each page start
 * becomes a composite: the real start, or a null command, followed by a bundle with the cell
 * transform, which FitBody also composes into the transforms of later commands. Page ends draw the
 * cell's frame and pass only on a sheet's last cell, and pageCounter_ tracks that position across
 * these steps.
 */
#include "filters/GNupFilter.h"

#include "graphics/GBrush.h"
#include "graphics/GClipAttribute.h"
#include "graphics/GColor.h"
#include "graphics/GCommandComposite.h"
#include "graphics/GControlCommands.h"
#include "graphics/GDocumentCommand.h"
#include "graphics/GFillMode.h"
#include "graphics/GGraphicBundle.h"
#include "graphics/GJobCommandBuilder.h"
#include "graphics/GPageCommand.h"
#include "graphics/GPaint.h"
#include "graphics/GPen.h"
#include "graphics/GPointListGraphic.h"
#include "graphics/GRasterOperation.h"
#include "graphics/Truncate.h"
#include "kv/KvFactory.h"
#include "model/GValueAttribute.h"
#include "model/ModelKeys.h"
#include "model/SettingValues.h"
#include "persist/MFieldIO.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <optional>
#include <utility>

KV_REGISTER_CLASS(GNupFilter);

namespace {

// The largest extent a 16-bit coordinate can hold.
constexpr int64_t kMaxExtent = 32767;
// The raster operation of a frame: copy the pen.
constexpr WORD kCopyPen = 240;

// Subtracts in 16 bits and wraps instead of overflowing; for example, SubWrapped(-32768, 1) gives
// 32767.
SHORT SubWrapped(SHORT a, SHORT b) { return SHORT(uint16_t(uint16_t(a) - uint16_t(b))); }

// The command's body, ready to be changed: the body itself when the command alone held it,
// else a copy, so that a body several commands share is not changed once for each of them.
GCountedPtr TakeBody(GCommand& command) {
    MPersistentObject* body = command.ReleaseBody();
    if (!body)
        return {};
    // The body leaves the command in every case, so each caller sets the returned body back with
    // SetBody.
    if (body->ReferenceWord() >= 0)
        return GCountedPtr(body->CloneTree());
    return GCountedPtr(body);
}

// A duplex binding as it reads on a sheet turned a quarter against the document: each edge
// becomes the other, one-sided stays one-sided.
void TurnBinding(MPersistentObject& body) {
    std::unique_ptr<MPersistentObject> duplex(body.RemoveChildByKey(keys::kDuplex));
    if (auto* value = dynamic_cast<GValueAttribute*>(duplex.get())) {
        const SHORT was = value->GetValue();
        // Example: 1 becomes 2, 2 becomes 1, any other non-zero value becomes 1, and 0 stays 0. A
        // child under the duplex key that is not a value goes back unchanged.
        value->SetValue(was == 1 ? 2 : was != 0 ? 1 : 0);
    }
    if (duplex)
        body.AddChild(duplex.release());
}

// Takes the child of key (or, with byClass, of class id) out of body; the caller owns it.
std::unique_ptr<MPersistentObject> TakeChild(MPersistentObject& body, uint32_t keyOrClass,
                                             bool byClass) {
    return std::unique_ptr<MPersistentObject>(
        byClass ? body.RemoveChildByClassId(static_cast<KvClassId>(keyOrClass))
                : body.RemoveChildByKey(keyOrClass));
}

} // namespace

// --- Construction ---------------------------------------------------------------------------

GNupFilter::GNupFilter() = default;

GNupFilter::GNupFilter(const KvCString& name, GState* state, GConfiguration* configuration,
                       uint32_t key, GJobCommandBuilder* builder)
    : GFilter(name, state, configuration, key, 0, kDefaultLanguageKind, kNoAddOns),
      builder_(builder) {}

// configured_ is copied as well, so the copy does not configure itself again at its first
// document.
GNupFilter::GNupFilter(const GNupFilter& other)
    : GFilter(other), configured_(other.configured_), left_(other.left_), right_(other.right_),
      top_(other.top_), bottom_(other.bottom_), rowGap_(other.rowGap_),
      columnGap_(other.columnGap_), pagesPerSheet_(other.pagesPerSheet_),
      pageOrder_(other.pageOrder_), scaleX_(other.scaleX_), scaleY_(other.scaleY_),
      pageCounter_(other.pageCounter_), rows_(other.rows_), columns_(other.columns_),
      sheetOrientation_(other.sheetOrientation_), transform_(other.transform_),
      documentOrientation_(other.documentOrientation_), pageOrientation_(other.pageOrientation_),
      frames_(other.frames_), pageMedia_(other.pageMedia_), sheetMedia_(other.sheetMedia_),
      documentMedia_(other.documentMedia_), placements_(other.placements_),
      builder_(other.builder_) {}

GNupFilter::~GNupFilter() = default;

// --- Stored form ----------------------------------------------------------------------------

void GNupFilter::Save(MFieldWriter out) const {
    // The fields are written in the order Restore reads them, so a change on one side needs the
    // same change on the other.
    out.WriteBase<GFilter>(*this)
        .Version(kVersion)
        .PutShort(left_)
        .PutShort(right_)
        .PutShort(top_)
        .PutShort(bottom_)
        .PutLong(rowGap_)
        .PutLong(columnGap_)
        .PutShort(pagesPerSheet_)
        .PutUShort(pageOrder_)
        .PutShort(SHORT(documentOrientation_))
        .PutShort(SHORT(pageOrientation_))
        .PutLong(frames_)
        .PutObject(&pageMedia_)
        .PutObject(&sheetMedia_);
}

void GNupFilter::Restore(MFieldReader in) {
    if (!in.ReadBase<GFilter>(*this).Version(kVersion))
        return;
    // The plain fields whole or not at all.
    SHORT margins[4] = {};
    LONG gaps[2] = {};
    SHORT pages = 0;
    WORD order = 0;
    SHORT orientations[2] = {};
    LONG frames = 0;
    if (in.GetShort(margins[0]) && in.GetShort(margins[1]) && in.GetShort(margins[2]) &&
        in.GetShort(margins[3]) && in.GetLong(gaps[0]) && in.GetLong(gaps[1]) &&
        in.GetShort(pages) && in.GetUShort(order) && in.GetShort(orientations[0]) &&
        in.GetShort(orientations[1]) && in.GetLong(frames)) {
        left_ = margins[0];
        right_ = margins[1];
        top_ = margins[2];
        bottom_ = margins[3];
        rowGap_ = gaps[0];
        columnGap_ = gaps[1];
        pagesPerSheet_ = pages;
        pageOrder_ = order;
        documentOrientation_ = NormalizeAngle(orientations[0]);
        pageOrientation_ = NormalizeAngle(orientations[1]);
        frames_ = frames;
        // The sheet media is read only when the page media was; the document media and configured_
        // are not part of the stored form.
        if (in.GetInto(pageMedia_))
            in.GetInto(sheetMedia_);
    }
    // The values that the layout derives are cleared whether or not the fields were read, and the
    // placements are not rebuilt here.
    scaleX_ = scaleY_ = 0.0f;
    pageCounter_ = 0;
    rows_ = columns_ = 0;
    sheetOrientation_ = 0;
    transform_ = GTransformAttribute();
}

// --- The element's operations ---------------------------------------------------------------

void GNupFilter::Reset() {
    GFilter::Reset();
    ResetLayout();
}

void GNupFilter::MergeAttribute(MPersistentObject*) {}

WORD GNupFilter::ApplyChanged(uint32_t) { return 0; }

DWORD GNupFilter::GetWeight() {
    // Only a configured, enabled filter with more or fewer than one page per sheet has weight
    // kWeight.
    return configured_ && pagesPerSheet_ != 1 && IsEnabled() ? kWeight : 0;
}

void GNupFilter::ResetLayout() {
    // Setting configured_ back to 0 makes the next document start or GetScale configure again; the
    // builder is forgotten as well.
    configured_ = 0;
    left_ = right_ = top_ = bottom_ = kDefaultMargin;
    rowGap_ = columnGap_ = kDefaultGap;
    pagesPerSheet_ = 1;
    pageOrder_ = 0;
    scaleX_ = scaleY_ = 0.0f;
    pageCounter_ = 0;
    rows_ = columns_ = 0;
    sheetOrientation_ = 0;
    transform_ = GTransformAttribute();
    documentOrientation_ = pageOrientation_ = 0;
    frames_ = 0;
    pageMedia_ = GMedia();
    sheetMedia_ = GMedia();
    documentMedia_ = GMedia();
    placements_.clear();
    placements_.shrink_to_fit();
    builder_ = nullptr;
}

// --- Configuration --------------------------------------------------------------------------

void GNupFilter::ReadLayoutSettings(GState* state) {
    MPersistentObject* layout = state ? state->FindByKey(keys::kPageLayout) : nullptr;
    // The page layout group counts only when there is no builder or the builder's job mode flag is
    // 0. Values missing from the group keep what the fields already held.
    if (layout && !(builder_ && builder_->GetJobModeFlag() != 0)) {
        if (const auto pages = ValueOf(layout, keys::kPagesPerSheet))
            pagesPerSheet_ = *pages;
        if (const auto order = ValueOf(layout, keys::kPageOrder))
            pageOrder_ = WORD(*order);
        if (const auto frames = ValueOf(layout, keys::kPageBorders))
            frames_ = *frames;
    } else {
        pagesPerSheet_ = 1;
        pageOrder_ = 0;
        frames_ = 0;
    }
    // An order the filter does not know fills the cells as order 0 does.
    if (pageOrder_ > 3)
        pageOrder_ = 0;
}

void GNupFilter::ReadMedia(GState* state) {
    const auto* media = FindSetting<GMedia>(state, keys::kMedia);
    // Without media, the document and sheet media, the orientation and the margins keep their
    // earlier values.
    if (!media)
        return;
    documentMedia_ = *media;
    sheetMedia_ = *media;
    if (const auto orientation = ValueOf(state, keys::kOrientation))
        documentOrientation_ = NormalizeAngle(*orientation);
    TakeMargins();
}

void GNupFilter::TakeMargins() {
    // The margins come from the sheet's printable origin (left and top) and its trailing margins
    // (right and bottom).
    const GShortPair origin = sheetMedia_.GetPrintableOrigin();
    const GShortPair trailing = sheetMedia_.GetTrailingMargins();
    left_ = origin.x;
    top_ = origin.y;
    right_ = trailing.x;
    bottom_ = trailing.y;
}

void GNupFilter::Configure(GState* state) {
    ReadLayoutSettings(state);
    placements_.clear();
    if (pagesPerSheet_ <= 1) {
        Disable();
    } else {
        Enable();
        ReadMedia(state);
        bool laidOut = ChooseLayout();
        // When the chosen orientation differs from the sheet media's rotation, the builder applies
        // the turned media and the margins are taken again. The placements are built only after
        // that, from the final margins.
        if (laidOut && NormalizeAngle(sheetMedia_.GetRotation()) != sheetOrientation_ && builder_) {
            builder_->ApplyMedia(sheetMedia_, sheetOrientation_);
            TakeMargins();
        }
        laidOut = laidOut && BuildPlacements();
        if (!laidOut) {
            placements_.clear();
            Disable();
        }
    }
    // This is set even when the layout fails, so a failed layout stays disabled until Reset clears
    // it.
    configured_ = 1;
}

GShortPair GNupFilter::InitialGrid(SHORT n) {
    // Rows are the whole square root of n, rounded down, and columns are n divided by rows,
    // rounded up. So 2 gives 1 by 2, 6 gives 2 by 3, 8 gives 2 by 4, and 9 gives 3 by 3.
    if (n < 1)
        return {0, 0};
    SHORT rows = 1;
    while (int32_t(rows + 1) * (rows + 1) <= n)
        ++rows;
    const SHORT columns = SHORT(n / rows + (n % rows != 0 ? 1 : 0));
    return {rows, columns};
}

bool GNupFilter::ChooseGrid(SHORT pagesPerSheet, GShortPair paperSize, const Margins& margins,
                            LONG rowGap, LONG columnGap, LONG documentOrientation, GNupGrid& grid) {
    const GShortPair initial = InitialGrid(pagesPerSheet);
    const int64_t r = initial.x;
    const int64_t c = initial.y;
    const int64_t width = paperSize.x;
    const int64_t height = paperSize.y;
    if (r < 1 || width <= 0 || height <= 0)
        return false;
    int64_t usableWidth = width - margins.right - margins.left;
    int64_t usableHeight = height - margins.bottom - margins.top;
    if (usableWidth <= 0 || usableHeight <= 0 || usableWidth > kMaxExtent ||
        usableHeight > kMaxExtent)
        return false;
    // Aspects are kept as integer thousandths: a 1000 by 1400 paper gives 714.
    const int64_t aspect = width * 1000 / height;
    const int64_t gv = rowGap;
    const int64_t gh = columnGap;
    const int64_t b = usableWidth;
    const int64_t a = usableHeight;
    const int64_t numerators[4] = {(b - (r - 1) * gh) * c * 1000, (b - (c - 1) * gh) * r * 1000,
                                   (a - (r - 1) * gh) * c * 1000, (a - (c - 1) * gh) * r * 1000};
    const int64_t denominators[4] = {(a - (c - 1) * gv) * r, (a - (r - 1) * gv) * c,
                                     (b - (c - 1) * gv) * r, (b - (r - 1) * gv) * c};
    // Each of the four candidates yields an aspect in thousandths. The one nearest the paper's
    // aspect wins, and on a tie the earlier candidate stays.
    int winner = 0;
    int64_t winnerAspect = 0;
    int64_t best = 0;
    for (int i = 0; i < 4; ++i) {
        if (denominators[i] <= 0)
            return false;
        const int64_t candidate = numerators[i] / denominators[i];
        const int64_t distance = std::llabs(candidate - aspect);
        if (i == 0 || distance < best) {
            winner = i;
            winnerAspect = candidate;
            best = distance;
        }
    }
    int64_t rows = r;
    int64_t columns = c;
    // Example: 2 pages on 1000 by 1400 with no margins or gaps give r 1, c 2 and aspect 714. The
    // candidates are 1428, 357, 2800 and 700, so candidate 3 wins at distance 14. The sheet turns
    // to 90, the usable sides swap to 1400 by 1000, and the grid stays 1 row by 2 columns.
    switch (winner) {
    case 0:
        grid.sheetOrientation = documentOrientation % 180;
        std::swap(rows, columns);
        break;
    case 1:
        grid.sheetOrientation = documentOrientation % 180;
        break;
    case 2:
        grid.sheetOrientation = 0;
        std::swap(rows, columns);
        std::swap(usableWidth, usableHeight);
        break;
    default:
        grid.sheetOrientation = 90;
        std::swap(usableWidth, usableHeight);
        break;
    }
    grid.rows = SHORT(rows);
    grid.columns = SHORT(columns);
    float scale = 0.0f;
    // A single cell keeps scale 0. When the winning aspect is wider than the paper's, the height
    // limits the scale; otherwise the width does. In the example 700 is not above 714, so the
    // scale is 1400 / 2 / 1000 = 0.7, and two 700 by 980 pages fit the sheet.
    if (rows * columns > 1) {
        const int64_t heightLeft = usableHeight - (rows - 1) * gv;
        const int64_t widthLeft = usableWidth - (columns - 1) * gh;
        scale = winnerAspect > aspect ? float(double(heightLeft) / double(rows) / double(height))
                                      : float(double(widthLeft) / double(columns) / double(width));
        if (!(scale > 0.0f))
            scale = 0.0f;
    }
    grid.scale = scale;
    return true;
}

bool GNupFilter::ChooseLayout() {
    GNupGrid grid;
    if (!ChooseGrid(pagesPerSheet_, sheetMedia_.GetPaperSize(), {left_, right_, top_, bottom_},
                    rowGap_, columnGap_, documentOrientation_, grid))
        return false;
    rows_ = grid.rows;
    columns_ = grid.columns;
    sheetOrientation_ = grid.sheetOrientation;
    scaleX_ = scaleY_ = grid.scale;
    transform_.SetScale({grid.scale, grid.scale});
    return true;
}

bool GNupFilter::BuildPlacements() {
    placements_.clear();
    const int64_t width = sheetMedia_.GetPaperSize().x;
    const int64_t height = sheetMedia_.GetPaperSize().y;
    const int64_t rows = rows_;
    const int64_t columns = columns_;
    if (rows < 1 || columns < 1 || width <= 0 || height <= 0)
        return false;
    // Each cell is 4 units smaller and its origin 2 units further in, which leaves room for the
    // frame. Example: width 1000, 2 columns, gap 20 and margins of 50 give (1000 - 20 - 100) / 2 -
    // 4 = 436, with cells at x 52 and 508.
    const int64_t cellWidth = (width + (1 - columns) * columnGap_ - right_ - left_) / columns - 4;
    const int64_t cellHeight = (height + (1 - rows) * rowGap_ - bottom_ - top_) / rows - 4;
    if (cellWidth <= 0 || cellHeight <= 0 || cellWidth > kMaxExtent || cellHeight > kMaxExtent)
        return false;
    const GShortPair size{SHORT(cellWidth), SHORT(cellHeight)};
    auto cell = [&](int64_t row, int64_t column) {
        const GShortPoint origin{SHORT(left_ + column * (cellWidth + columnGap_) + 2),
                                 SHORT(top_ + row * (cellHeight + rowGap_) + 2)};
        placements_.emplace_back(0, origin, size, 0);
    };
    placements_.reserve(size_t(rows * columns));
    // The placements are stored in the order that pages fill them: order 0 goes row by row from
    // the left, 1 column by column from the left, 2 row by row from the right, and 3 column by
    // column from the right.
    switch (pageOrder_) {
    case 1:
        for (int64_t j = 0; j < columns; ++j)
            for (int64_t i = 0; i < rows; ++i)
                cell(i, j);
        break;
    case 2:
        for (int64_t i = 0; i < rows; ++i)
            for (int64_t j = columns - 1; j >= 0; --j)
                cell(i, j);
        break;
    case 3:
        for (int64_t j = columns - 1; j >= 0; --j)
            for (int64_t i = 0; i < rows; ++i)
                cell(i, j);
        break;
    default:
        for (int64_t i = 0; i < rows; ++i)
            for (int64_t j = 0; j < columns; ++j)
                cell(i, j);
        break;
    }
    return true;
}

// --- Cells ----------------------------------------------------------------------------------

const GNupPlacement* GNupFilter::PlacementAt(uint32_t index) const {
    if (pagesPerSheet_ < 1)
        return nullptr;
    // Example: at 4 pages per sheet, index 6 gives the third cell. An index past the built cells,
    // as after a failed layout, gives null.
    const uint32_t k = index % uint32_t(pagesPerSheet_);
    return k < placements_.size() ? &placements_[k] : nullptr;
}

GNupPlacement GNupFilter::PagePlacement(const GMedia& media, LONG orientation) const {
    const GShortPair origin = media.GetPrintableOrigin();
    // The turn is the page's orientation measured against the document's, kept non-negative before
    // normalising: a page at 0 on a document at 270 gives 0 - 270 + 360 = 90.
    return GNupPlacement(0, {origin.x, origin.y}, media.GetPaperSize(),
                         NormalizeAngle(orientation - documentOrientation_ + 360));
}

GTransformAttribute GNupFilter::CellTransform(const GNupPlacement& cell,
                                              const GNupPlacement& page) {
    const LONG angle = NormalizeAngle(cell.GetTurn() + page.GetTurn());
    const bool upright = angle == 0 || angle == 180;
    // Only quarter turns are placed; any other sum, or a page without a positive size, gives the
    // identity.
    if (!upright && angle != 90 && angle != 270)
        return GTransformAttribute();
    const GShortPair pageSize = page.GetSize();
    const float extentWidth = upright ? pageSize.x : pageSize.y;
    const float extentHeight = upright ? pageSize.y : pageSize.x;
    if (!(extentWidth > 0.0f) || !(extentHeight > 0.0f))
        return GTransformAttribute();
    const GShortPoint e = cell.GetOrigin();
    const GShortPair eSize = cell.GetSize();
    // The page is scaled to fit the cell on its limiting side and centred on the other. Example: a
    // cell at (52, 52) sized 436 by 600 and an upright 1000 by 1400 page from origin (0, 0) give s
    // = min(0.436, 0.4286) = 0.4286, dx = 3.7 and dy = 0, so the offset is (55, 52).
    const float s = std::min(float(eSize.x) / extentWidth, float(eSize.y) / extentHeight);
    const float dx = 0.5f * (float(eSize.x) - s * extentWidth);
    const float dy = 0.5f * (float(eSize.y) - s * extentHeight);
    const float px = page.GetOrigin().x;
    const float py = page.GetOrigin().y;
    const SHORT right = AddWrapped(e.x, eSize.x);
    const SHORT bottom = AddWrapped(e.y, eSize.y);
    auto whole = [](float value) { return TruncateToShort(double(value)); };
    GShortPoint offset;
    // The offsets are measured from a cell corner that depends on the turn: top-left for 0,
    // bottom-left for 90, bottom-right for 180 and top-right for 270.
    switch (angle) {
    case 0:
        offset = {AddWrapped(e.x, whole(dx + s * px)), AddWrapped(e.y, whole(dy + s * py))};
        break;
    case 90:
        offset = {AddWrapped(e.x, whole(dx + s * py)), AddWrapped(bottom, whole(-dy - s * px))};
        break;
    case 180:
        offset = {SubWrapped(right, whole(dx + s * px)), AddWrapped(bottom, whole(-dy - s * py))};
        break;
    default:
        offset = {SubWrapped(right, whole(dx + s * py)), AddWrapped(e.y, whole(dy + s * px))};
        break;
    }
    return GTransformAttribute(SHORT(angle), offset, {s, s}, 0);
}

GCountedPtr GNupFilter::FrameCommand(const GNupPlacement& cell) const {
    const GShortPair origin = sheetMedia_.GetPrintableOrigin();
    const GShortPair paper = sheetMedia_.GetPaperSize();
    const GCountedPtr held(new GGraphicBundle);
    auto* bundle = static_cast<GGraphicBundle*>(held.Get());
    // The transform moves by the sheet's printable origin, so the clip and the frame subtract that
    // origin to land on the paper. For example, a cell at 52 with an origin of 20 gives a frame
    // edge at 31.
    bundle->AddChild(new GTransformAttribute(0, {origin.x, origin.y}, {1.0f, 1.0f}, 0));
    bundle->SetClip(
        new GClipToSingleRectangle({SHORT(-origin.x), SHORT(-origin.y),
                                    SubWrapped(paper.x, origin.x), SubWrapped(paper.y, origin.y)},
                                   0, 0, keys::kClip));
    bundle->SetFillMode(new GFillMode(0, 0));
    bundle->SetRasterOperation(new GRasterOperation(kCopyPen, 0, 0));
    bundle->SetBrush(new GNoBrush);
    // Without frames, a null command still carries the bundle, with no pen. With frames, a 2-unit
    // black pen draws 1 unit outside the cell, inside the space that BuildPlacements left.
    if (frames_ == 0) {
        bundle->SetPen(new GNoPen);
        return GCountedPtr(new GNullCommand(bundle, 0));
    }
    bundle->SetPen(new GPen(2, new GColorPaint(new GRGBColor(0, 0, 0, 255)), 0));
    const GShortPoint e = cell.GetOrigin();
    const GShortPair size = cell.GetSize();
    const GShortRect frame{SHORT(e.x - 1 - origin.x), SHORT(e.y - 1 - origin.y),
                           SHORT(e.x + size.x + 1 - origin.x), SHORT(e.y + size.y + 1 - origin.y)};
    return GCountedPtr(new GRectangleGraphic(frame, bundle, 0));
}

void GNupFilter::FitBody(MPersistentObject& body) const {
    // A transform already in the body is replaced by its composition with the current cell
    // transform, under the same key; a body without one gets none. A clip to the page becomes a
    // rectangle of the page media's printable size.
    const std::unique_ptr<MPersistentObject> transform =
        TakeChild(body, GTransformAttribute::kClassId, true);
    if (const auto* outer = dynamic_cast<const GTransformAttribute*>(transform.get())) {
        auto* composed = new GTransformAttribute(ComposeTransforms(*outer, transform_));
        composed->SetKey(outer->Key());
        body.AddChild(composed);
    }
    if (TakeChild(body, GClipToPage::kClassId, true)) {
        const GShortPair printable = pageMedia_.GetPrintableSize();
        body.AddChild(
            new GClipToSingleRectangle({0, 0, printable.x, printable.y}, 0, 0, keys::kClip));
    }
}

// --- Commands -------------------------------------------------------------------------------

GCountedPtr GNupFilter::ApplyCommand(GCommand* command) {
    if (!command)
        return {};
    switch (command->classId()) {
    case GDocumentStart::kClassId:
        return OnDocumentStart(command);
    case GPageStart::kClassId:
        return OnPageStart(command);
    case GPageEnd::kClassId:
        return OnPageEnd(command);
    case GDocumentEnd::kClassId:
    case GPassBreak::kClassId:
        return OnClosing(command);
    default:
        return OnOther(command);
    }
}

GCountedPtr GNupFilter::OnDocumentStart(GCommand* command) {
    GCountedPtr held(command);
    // The builder is replaced only when the start carries one, so a builder given at construction
    // survives a start without one.
    if (GJobCommandBuilder* builder = static_cast<GDocumentStart*>(command)->GetJobBuilder())
        builder_ = builder;
    // Configuring happens once, on the first document after construction or Reset; a disabled
    // filter passes the start untouched.
    if (!configured_)
        Configure(dynamic_cast<GState*>(command->GetBody()));
    if (!IsEnabled())
        return held;
    if (documentOrientation_ != sheetOrientation_) {
        // The sheet is turned against the document: the binding edge turns with it.
        if (GCountedPtr body = TakeBody(*command)) {
            TurnBinding(*body);
            command->SetBody(body.Get());
        }
    }
    return OnOther(command);
}

GCountedPtr GNupFilter::OnPageStart(GCommand* command) {
    GCountedPtr held(command);
    GCountedPtr body = TakeBody(*command);
    // A page start without a body gets a new page-template state, so the sheet's orientation and
    // media have somewhere to go.
    if (!body)
        body.Assign(new GState(keys::kPageTemplate));
    // The page's orientation and media are taken out of the body and kept, so they do not reach
    // the sheet; missing ones keep the previous page's values.
    if (const std::unique_ptr<MPersistentObject> orientation =
            TakeChild(*body, keys::kOrientation, false)) {
        if (const auto* value = dynamic_cast<const GValueAttribute*>(orientation.get()))
            pageOrientation_ = NormalizeAngle(value->GetValue());
    }
    if (const std::unique_ptr<MPersistentObject> media = TakeChild(*body, keys::kMedia, false)) {
        if (const auto* pageMedia = dynamic_cast<const GMedia*>(media.get()))
            pageMedia_ = *pageMedia;
    }
    if (builder_)
        builder_->ApplyMedia(pageMedia_, pageOrientation_);
    // A driver takes its duplex from each page: the page's binding turns as the document's
    // did, or the back sides would come out the other way up.
    if (documentOrientation_ != sheetOrientation_)
        TurnBinding(*body);

    const uint32_t position =
        pagesPerSheet_ > 0 ? uint32_t(pageCounter_) % uint32_t(pagesPerSheet_) : 0;
    const GNupPlacement* cell = PlacementAt(position);
    // transform_ is set for every page and stays in force for the commands that FitBody treats
    // until the next page start.
    transform_ = cell ? CellTransform(*cell, PagePlacement(pageMedia_, pageOrientation_))
                      : GTransformAttribute();

    GCountedPtr goesOn;
    // Only the first cell of a sheet lets the real page start through. It carries the sheet's
    // orientation and the document media, with the page's media type name when the two differ.
    // Later cells get a null command that carries the body.
    if (position == 0) {
        body->AddChild(new GValueAttribute(SHORT(sheetOrientation_), keys::kOrientation));
        if (pageMedia_.GetMediaTypeName() != documentMedia_.GetMediaTypeName())
            documentMedia_.SetMediaTypeName(pageMedia_.GetMediaTypeName());
        auto* sheet = new GMedia(documentMedia_);
        sheet->SetKey(keys::kMedia);
        body->AddChild(sheet);
        command->OwnBorrowedData();
        goesOn = held;
    } else {
        goesOn.Assign(new GNullCommand(0));
    }
    // Any transform left in the body is dropped; the bundle after the carrier holds the cell
    // transform instead.
    TakeChild(*body, GTransformAttribute::kClassId, true).reset();
    static_cast<GCommand*>(goesOn.Get())->SetBody(body.Get());

    const GCountedPtr result(new GCommandComposite(0));
    result->AddChild(goesOn.Get());
    auto* bundle = new GGraphicBundle;
    bundle->AddChild(new GTransformAttribute(transform_));
    result->AddChild(new GNullCommand(bundle, 0));
    return result;
}

GCountedPtr GNupFilter::OnPageEnd(GCommand* command) {
    GCountedPtr held(command);
    const GCountedPtr result(new GCommandComposite(0));
    if (const GNupPlacement* cell = PlacementAt(uint32_t(std::max<SHORT>(pageCounter_, 0))))
        result->AddChild(FrameCommand(*cell).Get());
    ++pageCounter_;
    // Example: at 4 per sheet, the ends of pages 1 to 3 become null commands that keep their
    // bodies, and the end of page 4 passes and restarts the counter.
    if (pageCounter_ >= pagesPerSheet_) {
        pageCounter_ = 0;
        result->AddChild(command);
    } else {
        const GCountedPtr body(command->ReleaseBody());
        result->AddChild(new GNullCommand(body.Get(), 0));
    }
    return result;
}

GCountedPtr GNupFilter::OnClosing(GCommand* command) {
    // A counter of 0 means the sheet is already closed. Otherwise a page end goes first to close
    // the partly filled sheet, as after a fifth page at 4 per sheet, and the closing command
    // passes with its body as it is.
    if (pageCounter_ == 0)
        return OnOther(command);
    GCountedPtr held(command);
    pageCounter_ = 0;
    const GCountedPtr result(new GCommandComposite(0));
    result->AddChild(new GPageEnd(0));
    command->OwnBorrowedData();
    result->AddChild(command);
    return result;
}

GCountedPtr GNupFilter::OnOther(GCommand* command) {
    GCountedPtr held(command);
    if (GCountedPtr body = TakeBody(*command)) {
        FitBody(*body);
        command->SetBody(body.Get());
    }
    return held;
}

// --- Scale ----------------------------------------------------------------------------------

GScale GNupFilter::GetScale(GState* settings, GState* pageState, uint32_t pageIndex, LONG* mode) {
    // Mode 3 gets (0, 0) before any configuring happens.
    if (mode && *mode == 3)
        return {0.0f, 0.0f};
    if (!configured_)
        Configure(settings);
    if (!IsEnabled() || pagesPerSheet_ == 1)
        return {1.0f, 1.0f};
    GMedia media = pageMedia_;
    LONG orientation = pageOrientation_;
    // When the page state has media and an orientation, they stand in for the last page's, and the
    // builder is told the media as in OnPageStart. Example: a 436 by 600 cell and an upright 1000
    // by 1400 page give 0.4286 on both axes.
    if (pageState) {
        if (const auto* pageMedia = FindSetting<GMedia>(pageState, keys::kMedia))
            media = *pageMedia;
        if (const auto value = ValueOf(pageState, keys::kOrientation))
            orientation = NormalizeAngle(*value);
    }
    if (builder_)
        builder_->ApplyMedia(media, orientation);
    const GNupPlacement* cell = PlacementAt(pageIndex);
    if (!cell)
        return {1.0f, 1.0f};
    return CellTransform(*cell, PagePlacement(media, orientation)).GetScale();
}
