// What a text font's body asks for the widths and glyphs of the font it describes: the
// platform side derives the real source from the realised font (this module's operating-
// system factory makes none). Every operation names the font by the platform's handle.
//
// Stored form after the object base's part: version word 1.
#pragma once

#include "fonts/GShortTable.h"
#include "persist/MPersistentObject.h"
#include "platform/kernel/WinTypes.h"

#include <cstdint>

class GFontWidthSource : public MPersistentObject {
    M_ABSTRACT_CLASS(MPersistentObject, 866);
    M_STORED_FORM(GFontWidthSource);

public:
    static constexpr uint32_t kVersion = 1;

    ~GFontWidthSource() override;

    // The widths of codes first to last into widths (last - first + 1 entries): 1, or 0 when
    // they cannot be had.
    virtual BOOL Widths(DWORD fontHandle, WORD first, WORD last, GShortTable& widths) = 0;
    // The width of one code: 1, or 0 when it cannot be had.
    virtual BOOL Width(DWORD fontHandle, WORD code, SHORT& width) = 0;
    // The two glyph queries, with the font's cell value and the caller's two arguments.
    virtual DWORD GlyphQuery(DWORD fontHandle, WORD cell, DWORD a, DWORD b) = 0;
    virtual DWORD GlyphDataQuery(DWORD fontHandle, WORD cell, DWORD a, DWORD b) = 0;

protected:
    GFontWidthSource() = default;
    GFontWidthSource(const GFontWidthSource&) = default;
    GFontWidthSource& operator=(const GFontWidthSource&) = delete;

private:
    void Save(MFieldWriter out) const;
    void Restore(MFieldReader in);
};
