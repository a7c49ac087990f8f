// A stored dither pattern: a small grid of byte values (row by row) that the output drivers
// dither rasters with, for one horizontal and vertical resolution and three further settings
// (325, 910 and 911; 0 for any). A printer's configuration holds the list under key 330, and a
// driver picks its matrix with FindDitherMatrix at the start of a page. Drivers read the grid
// whole, by rows, or cell by cell with a cursor that wraps at the end of its row.
//
// Stored form after the object base's part: version word 3; width, height (16-bit); the width x
// height cells, one byte each; the id (16-bit); the extra value (32-bit); the second id, the
// first, second and third selector (16-bit each). Version 1 holds no more than the id (the
// second id is then the id), version 2 adds the extra value.
#pragma once

#include "persist/MPersistentObject.h"
#include "platform/kernel/WinTypes.h"

#include <cstdint>
#include <memory>

class MChildArrayIterator;

class GDitherMatrix : public MPersistentObject {
    M_CLASS(GDitherMatrix, MPersistentObject, 774, Data);
    M_STORED_FORM(GDitherMatrix);

public:
    static constexpr uint32_t kVersion = 3;

    // No cells; every field 0.
    GDitherMatrix();
    // A copy of the width x height cells (none when cells is null); second id = id; selectors
    // and extra value 0.
    GDitherMatrix(BYTE width, BYTE height, const BYTE* cells, WORD id, uint32_t key);
    GDitherMatrix(BYTE width, BYTE height, const BYTE* cells, WORD id, WORD secondId,
                  WORD firstSelector, WORD secondSelector, WORD thirdSelector, uint32_t key);
    // Every field and a copy of the cells; key 0 and a new serial number; no cursor.
    GDitherMatrix(const GDitherMatrix& other);
    // The same fields as the copy; key, serial number and cursor stay this matrix's.
    GDitherMatrix& operator=(const GDitherMatrix& other);

    ~GDitherMatrix() override;
    // The same object; else the same class, equal sizes, ids, selectors, extra values, cells
    // and keys.
    bool IsSameContents(const MPersistentObject* other) const override;

    SHORT GetWidth() const { return width_; }
    SHORT GetHeight() const { return height_; }
    WORD GetId() const { return id_; }
    WORD GetSecondId() const { return secondId_; }
    // The low bytes of the first and second selector: the settings they match are bytes.
    BYTE GetFirstSelector() const { return BYTE(firstSelector_); }
    BYTE GetSecondSelector() const { return BYTE(secondSelector_); }
    WORD GetThirdSelector() const { return thirdSelector_; }
    void SetExtraValue(DWORD value) { extraValue_ = value; }
    DWORD GetExtraValue() const { return extraValue_; }
    // The cells, row by row, or null.
    const BYTE* GetCells() const { return cells_.get(); }

    // The cell at (row, column); 0 outside the matrix.
    BYTE GetCell(SHORT row, SHORT column) const;
    // Puts the cursor on (row, column). Outside the matrix there is no cursor.
    void SetCursor(SHORT column, SHORT row);
    // The cell under the cursor, then the cursor one column on, back to column 0 after the
    // last; 0 without a cursor.
    BYTE NextCell();
    // Writes the row's width cells rotated left by column: the cells from column to the end
    // of the row, then those before it. Nothing outside the matrix.
    void CopyRow(BYTE* destination, SHORT column, SHORT row) const;
    // Copies width x height bytes from the first cell, but no more than the matrix holds.
    void CopyCells(BYTE* destination, SHORT width, SHORT height) const;

private:
    void Save(MFieldWriter out) const;
    // Versions 1 to 3 (and later ones as 3) replace the matrix by the one read, with the
    // fields an older version lacks as it makes them: second id = id, extra value and
    // selectors 0. Nothing changes when the input is cut short, and a stored size running
    // backwards fails the restore; the cells are read as they arrive, so a stored size
    // never allocates ahead of the input.
    void Restore(MFieldReader in);
    // Width x height, or 0 when either runs backwards.
    uint32_t CellCount() const;
    bool Inside(SHORT row, SHORT column) const;

    SHORT width_ = 0;
    SHORT height_ = 0;
    std::unique_ptr<BYTE[]> cells_;
    WORD id_ = 0;
    WORD secondId_ = 0;
    // The cursor: its row's first cell index and the column within it; no cursor while the
    // column is negative.
    uint32_t cursorRowStart_ = 0;
    int32_t cursorColumn_ = -1;
    WORD firstSelector_ = 0;
    WORD secondSelector_ = 0;
    WORD thirdSelector_ = 0;
    DWORD extraValue_ = 0;
};

// The first matrix among the iterator's children (from its position on; the caller's
// iterator does not move) with the id and second id given whose selectors match: the first and
// second by their low bytes, the third as a whole, where 0 on either side matches anything.
// Children that are no dither matrices are passed by. Null when none matches; the list keeps
// the one found.
GDitherMatrix* FindDitherMatrix(WORD id, WORD secondId, WORD firstSelector, WORD secondSelector,
                                WORD thirdSelector, MChildArrayIterator iterator);
