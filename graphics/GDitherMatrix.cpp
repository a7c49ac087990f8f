/*
 * Holds a grid of byte cells, width by height in row-major order, with two ids, three selectors
 * and an extra value. The cells can be read one at a time, as a rotated row, as leading bytes, or
 * through a cursor that cycles along one row. Construction, assignment and restore all keep the
 * size in step with the storage, so a matrix without cells is 0 by 0. FindDitherMatrix picks the
 * first matrix in a child list whose ids match exactly and whose selectors match, with zero as a
 * wildcard.
 */
#include "graphics/GDitherMatrix.h"

#include "kv/KvFactory.h"
#include "persist/MChildArrayIterator.h"
#include "persist/MFieldIO.h"
#include "persist/SameClass.h"

#include <algorithm>
#include <cstring>
#include <vector>

KV_REGISTER_CLASS(GDitherMatrix);

namespace {

// Cells travel in runs of this many bytes, so that no stored size allocates ahead of the data.
constexpr uint32_t kCellRun = 64 * 1024;

// Null cells or a zero count answer null, and the constructor then turns the size into 0 by 0.
std::unique_ptr<BYTE[]> CopyOf(const BYTE* cells, uint32_t count) {
    if (!cells || count == 0)
        return nullptr;
    auto copy = std::make_unique<BYTE[]>(count);
    std::memcpy(copy.get(), cells, count);
    return copy;
}

// The older versions carried fewer fields.
constexpr ULONG kVersionWithExtraValue = 2;
constexpr ULONG kVersionWithSelectors = 3;

} // namespace

GDitherMatrix::GDitherMatrix() = default;

// The second id repeats the id and the selectors are 0, the same values a restore of an old
// version leaves.
GDitherMatrix::GDitherMatrix(BYTE width, BYTE height, const BYTE* cells, WORD id, uint32_t key)
    : GDitherMatrix(width, height, cells, id, id, 0, 0, 0, key) {}

GDitherMatrix::GDitherMatrix(BYTE width, BYTE height, const BYTE* cells, WORD id, WORD secondId,
                             WORD firstSelector, WORD secondSelector, WORD thirdSelector,
                             uint32_t key)
    : MPersistentObject(key), width_(width), height_(height),
      cells_(CopyOf(cells, uint32_t(width) * height)), id_(id), secondId_(secondId),
      firstSelector_(firstSelector), secondSelector_(secondSelector),
      thirdSelector_(thirdSelector) {
    // Null cells, or a size such as width 5 with height 0, leave no storage, so the size is reset
    // to 0 by 0 to match it.
    if (!cells_)
        width_ = height_ = 0;
}

// The key is not among the fields the assignment copies, so a copy keeps the key of its
// default-constructed base.
GDitherMatrix::GDitherMatrix(const GDitherMatrix& other) : MPersistentObject() { *this = other; }

GDitherMatrix& GDitherMatrix::operator=(const GDitherMatrix& other) {
    if (&other == this)
        return *this;
    width_ = other.width_;
    height_ = other.height_;
    cells_ = CopyOf(other.cells_.get(), other.CellCount());
    id_ = other.id_;
    secondId_ = other.secondId_;
    firstSelector_ = other.firstSelector_;
    secondSelector_ = other.secondSelector_;
    thirdSelector_ = other.thirdSelector_;
    extraValue_ = other.extraValue_;
    // A cursor on cells of another size would walk past them.
    cursorColumn_ = -1;
    return *this;
}

GDitherMatrix::~GDitherMatrix() = default;

// --- Cells -----------------------------------------------------------------------------------

uint32_t GDitherMatrix::CellCount() const {
    if (!cells_ || width_ < 0 || height_ < 0)
        return 0;
    return uint32_t(width_) * uint32_t(height_);
}

bool GDitherMatrix::Inside(SHORT row, SHORT column) const {
    return cells_ && row >= 0 && column >= 0 && row < height_ && column < width_;
}

// Cells are row-major: row 2, column 3 of a width-8 matrix is cell 19. Any position outside the
// grid answers 0.
BYTE GDitherMatrix::GetCell(SHORT row, SHORT column) const {
    return Inside(row, column) ? cells_[size_t(row) * size_t(width_) + size_t(column)] : 0;
}

// Takes the column before the row, unlike GetCell. A position outside the grid switches the cursor
// off, and NextCell then answers 0.
void GDitherMatrix::SetCursor(SHORT column, SHORT row) {
    if (!Inside(row, column)) {
        cursorColumn_ = -1;
        return;
    }
    cursorRowStart_ = uint32_t(row) * uint32_t(width_);
    cursorColumn_ = column;
}

BYTE GDitherMatrix::NextCell() {
    if (cursorColumn_ < 0)
        return 0;
    const BYTE cell = cells_[cursorRowStart_ + uint32_t(cursorColumn_)];
    // The cursor wraps within its row: in a width-4 matrix, column 3 is read and the next read is
    // column 0 of the same row.
    cursorColumn_ = cursorColumn_ + 1 < width_ ? cursorColumn_ + 1 : 0;
    return cell;
}

void GDitherMatrix::CopyRow(BYTE* destination, SHORT column, SHORT row) const {
    if (!destination || !Inside(row, column))
        return;
    const BYTE* start = cells_.get() + size_t(row) * size_t(width_);
    // The row is copied rotated so that it starts at column: width 5 from column 2 gives cells 2,
    // 3, 4, 0, 1. The destination therefore needs width bytes.
    const size_t tail = size_t(width_) - size_t(column);
    std::memcpy(destination, start + column, tail);
    std::memcpy(destination + tail, start, size_t(column));
}

void GDitherMatrix::CopyCells(BYTE* destination, SHORT width, SHORT height) const {
    if (!destination || width <= 0 || height <= 0)
        return;
    const uint32_t wanted = uint32_t(width) * uint32_t(height);
    // The leading bytes are copied as stored, not re-cut to the shape asked for: asking 4 by 4 of
    // an 8 by 8 matrix gives its first two rows.
    const uint32_t count = std::min(wanted, CellCount());
    if (count > 0)
        std::memcpy(destination, cells_.get(), count);
}

// --- Stored form -----------------------------------------------------------------------------

void GDitherMatrix::Save(MFieldWriter out) const {
    const uint32_t count = CellCount();
    // A matrix without cells stores no size that promises some.
    out.WriteBase<MPersistentObject>(*this)
        .Version(kVersion)
        .PutShort(count ? width_ : 0)
        .PutShort(count ? height_ : 0);
    if (count > 0)
        out.PutChars(reinterpret_cast<const char*>(cells_.get()), count);
    out.PutUShort(id_)
        .PutULong(extraValue_)
        .PutUShort(secondId_)
        .PutUShort(firstSelector_)
        .PutUShort(secondSelector_)
        .PutUShort(thirdSelector_);
}

void GDitherMatrix::Restore(MFieldReader in) {
    ULONG version = 0;
    // Version 0 is refused, and any version from 3 up reads every field.
    if (!in.ReadBase<MPersistentObject>(*this).GetULong(version) || version == 0)
        return;
    SHORT width = 0;
    SHORT height = 0;
    if (!in.GetShort(width) || !in.GetShort(height))
        return;
    if (width < 0 || height < 0) {
        in.Fail();
        return;
    }
    const uint32_t count = uint32_t(width) * uint32_t(height);
    std::vector<BYTE> cells;
    for (uint32_t done = 0; done < count;) {
        // A stored 300 by 300 grid of 90000 cells is read as 65536 bytes and then 24464, so the
        // buffer grows only as far as the data actually read.
        const uint32_t n = std::min(count - done, kCellRun);
        cells.resize(done + n);
        if (!in.GetChars(reinterpret_cast<char*>(cells.data() + done), n))
            return;
        done += n;
    }
    WORD id = 0;
    if (!in.GetUShort(id))
        return;
    // Before version 3 the second id defaults to the id, as in the short constructor.
    WORD secondId = id;
    DWORD extraValue = 0;
    WORD selectors[3] = {0, 0, 0};
    if (version >= kVersionWithExtraValue && !in.GetULong(extraValue))
        return;
    if (version >= kVersionWithSelectors &&
        !(in.GetUShort(secondId) && in.GetUShort(selectors[0]) && in.GetUShort(selectors[1]) &&
          in.GetUShort(selectors[2])))
        return;
    // Fields are assigned only here, after every read has succeeded, so input that fails midway
    // leaves the matrix as it was.
    width_ = count ? width : 0;
    height_ = count ? height : 0;
    cells_ = CopyOf(cells.data(), count);
    cursorColumn_ = -1;
    id_ = id;
    secondId_ = secondId;
    extraValue_ = extraValue;
    firstSelector_ = selectors[0];
    secondSelector_ = selectors[1];
    thirdSelector_ = selectors[2];
}

// --- Comparison and search -------------------------------------------------------------------

bool GDitherMatrix::IsSameContents(const MPersistentObject* other) const {
    if (other == this)
        return true;
    const GDitherMatrix* same = SameClass(*this, other);
    // The key is compared too, so copies with different keys are not the same.
    if (!same || width_ != same->width_ || height_ != same->height_ || id_ != same->id_ ||
        secondId_ != same->secondId_ || firstSelector_ != same->firstSelector_ ||
        secondSelector_ != same->secondSelector_ || thirdSelector_ != same->thirdSelector_ ||
        extraValue_ != same->extraValue_ || Key() != same->Key())
        return false;
    const uint32_t count = CellCount();
    return count == same->CellCount() &&
           (count == 0 || std::memcmp(cells_.get(), same->cells_.get(), count) == 0);
}

GDitherMatrix* FindDitherMatrix(WORD id, WORD secondId, WORD firstSelector, WORD secondSelector,
                                WORD thirdSelector, MChildArrayIterator iterator) {
    // Zero on either side matches any selector.
    auto matches = [](WORD wanted, WORD held) {
        return wanted == 0 || held == 0 || wanted == held;
    };
    while (iterator.Advance()) {
        auto* matrix = dynamic_cast<GDitherMatrix*>(iterator.Current());
        // Objects that are no matrices are skipped, and both ids must match exactly.
        if (!matrix || matrix->GetId() != id || matrix->GetSecondId() != secondId)
            continue;
        // The first two wanted selectors are cut to their low byte before the test: a wanted
        // 0x0105 compares as 5, and 0x0100 compares as 0, which matches anything.
        if (matches(BYTE(firstSelector), matrix->GetFirstSelector()) &&
            matches(BYTE(secondSelector), matrix->GetSecondSelector()) &&
            matches(thirdSelector, matrix->GetThirdSelector()))
            return matrix;
    }
    return nullptr;
}
