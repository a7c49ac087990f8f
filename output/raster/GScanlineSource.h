// The raster pull interface that every output driver prints bitmaps through: a chain of
// scan-line stages, each reading rows from the stage before it (its source). The first stage
// reads a bitmap; later ones scale, clip, dither and finally encode; the driver pulls encoded
// rows from the last.
//
// A row read (ReadRow) fills the caller's buffer, which holds at least RowBufferSize bytes, and
// reports:
// - rowIndex: the row produced, counted from 0 at the top of the producing stage's rectangle;
// - byteCount: the bytes written; 0 when no row was produced. A scaling stage delivers its last
//   row again once its source runs dry, so consumers stop by counting destination rows;
// - repeat: for how many consecutive destination rows the row stands (1 = this row only);
//   a stage that expands or encodes the repetition sets it back to 1;
// - rowsCovered: how many destination rows the bytes already stand for (1 for a plain row).
// The status answered is passed on from stage to stage: kRowRead, kRowReadAgain (query
// RowBufferSize again, replace the buffer and repeat the read) or kRowRefused (a final stage
// cannot encode this image as asked, byteCount 0: the caller sends the image another way).
#pragma once

#include "model/GShortGeometry.h"
#include "platform/kernel/WinTypes.h"

#include <cstdint>
#include <vector>

class GPaletteTable;

class GScanlineSource {
public:
    static constexpr DWORD kRowRead = 0;
    static constexpr DWORD kRowReadAgain = 1;
    static constexpr DWORD kRowRefused = 2;

    GScanlineSource() = default;
    GScanlineSource(const GScanlineSource&) = delete;
    GScanlineSource& operator=(const GScanlineSource&) = delete;
    virtual ~GScanlineSource();

    virtual DWORD ReadRow(BYTE* buffer, WORD* rowIndex, DWORD* byteCount, BYTE* repeat,
                          BYTE* rowsCovered) = 0;
    // Advances by count destination rows without delivering them; only the stages that own
    // a row position (the bitmap source, the scaling stage) act on it.
    virtual void SkipRows(WORD count);
    // Prepares the stage once its source is set: 1, or 0 when it cannot work on that source.
    [[nodiscard]] virtual BOOL Open();
    // The bytes a caller's buffer must hold for one row of this stage; the source's unless the
    // stage says otherwise.
    virtual DWORD RowBufferSize() const;
    // Copies the rectangle of the stage's output into bounds and answers it.
    virtual GShortRect& GetBounds(GShortRect& bounds) const;
    virtual BYTE BitsPerPixel() const;
    // The palette the output pixels index, or null.
    virtual GPaletteTable* GetPalette() const;

    void SetSource(GScanlineSource* source) { source_ = source; }
    GScanlineSource* GetSource() const { return source_; }
    BOOL IsReady() const { return ready_; }

protected:
    // Sizes a stage's own buffer; false when memory is short (the stage then refuses to open).
    // The bytes start as zeros, so a row read before any arrived is blank, never stale memory.
    [[nodiscard]] static bool Allocate(std::vector<BYTE>& buffer, size_t size);

    GScanlineSource* source_ = nullptr;
    BOOL ready_ = 0;
    DWORD rowBufferSize_ = 0;
};

// A stage with a row alignment (rows padded with zeros to a multiple of it) and an option word
// (for the row compressors, the invert flag: pixel bytes written complemented).
class GScanlineFilter : public GScanlineSource {
public:
    // An alignment of 0 makes a stage that refuses to open.
    GScanlineFilter(WORD alignment, DWORD option) : alignment_(alignment), option_(option) {}

    WORD GetAlignment() const { return alignment_; }
    DWORD GetOption() const { return option_; }

protected:
    // The bytes of a row of the source's bounds at the source's depth; 0 without a source or
    // for bounds running backwards.
    DWORD SourceRowBytes() const;
    // The zeros that bring rowBytes to a multiple of the alignment.
    DWORD PaddingFor(DWORD rowBytes) const;

    WORD alignment_;
    DWORD option_;
};
