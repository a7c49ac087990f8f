// A run of characters drawn in one font at given positions: the graphic owns the font
// handle, the text (always 16-bit characters) and the per-character advances derived from
// the positions. The output drivers take font, text and advances from it; the rules of the
// double-byte code sets (user-defined areas, lead bytes, bytes per character) go with it.
//
// Stored form after the graphic's part: version word 1, the font, the text and the advances
// as object graphs (the nil object for one absent), the 16-bit word, the start position's x
// and y (16-bit each). Before writing, the font is told the text as OwnBorrowedData does.
#pragma once

#include "fonts/GShortTable.h"
#include "fonts/GTextEscapements.h"
#include "fonts/GTextFont.h"
#include "graphics/GGraphic.h"
#include "graphics/GPointListGraphic.h"
#include "graphics/GTextString.h"
#include "model/GShortGeometry.h"
#include "platform/kernel/WinTypes.h"

#include <cstdint>

class GGraphicBundle;
class GTextSpacing;

class GTextStringGraphic : public GGraphic {
    M_CLASS(GTextStringGraphic, GGraphic, 804, Trusted);
    M_STORED_FORM_READ(GTextStringGraphic);

public:
    static constexpr uint32_t kVersion = 1;

    // No font, text or advances; word and start position 0; no bundle.
    GTextStringGraphic();
    // Takes the font and the bundle (either may be null). The text is made over the
    // characters (owned: allocated with GTextString::AllocateChars, and freed with the text;
    // else borrowed until OwnBorrowedData) with the code set; the advances come from the
    // positions, the first of which is the start position. At most 65,535 characters.
    GTextStringGraphic(GTextFont* font, const WCHAR* characters, BOOL owned, LONG codeSet,
                       const GPointArray& positions, ULONG count, GGraphicBundle* bundle);
    GTextStringGraphic(GTextFont* font, const WCHAR* characters, BOOL owned, LONG codeSet,
                       const GShortPoint* positions, ULONG count, GGraphicBundle* bundle);
    // Shares the body; copies of the font, the text and the advances.
    GTextStringGraphic(const GTextStringGraphic& other);
    GTextStringGraphic& operator=(const GTextStringGraphic&) = delete;
    ~GTextStringGraphic() override;

    void writeFieldsToStream(KvVirtualOutputStream& stream) const override;
    void writeFieldsToFile(KvBinaryFile& file) const override;
    // The same class and command part, equal words and start positions, and fonts, texts and
    // advances that are each the same object or both present and equal.
    bool IsSameContents(const MPersistentObject* other) const override;
    // The visitor's VisitTextStringGraphic.
    WORD Apply(GCommandVisitor* visitor) override;
    // Tells the font the text (mode 1 for a font of kind 1, else 2), then makes the text own
    // its characters.
    void OwnBorrowedData() override;

    GTextFont* GetFont() const { return font_; }
    GTextString* GetText() const { return text_; }
    GTextEscapements* GetEscapements() const { return advances_; }
    WORD GetWord() const { return word_; }
    const GShortPoint& GetStartPosition() const { return start_; }
    // Deletes the font held and takes this one.
    void SetFont(GTextFont* font);

    // Whether any 16-bit character of the text lies in its code set's user-defined area
    // (code sets 16 to 23; texts of 8-bit characters and other code sets have none).
    static bool HasUserDefinedCharacters(const GTextString& text);
    // Whether the byte opens a two-byte character of the code set.
    static bool IsLeadByte(LONG codeSet, BYTE byte);
    // 1 for code sets 1 and 16, 2 for 17 to 23, 0 for any other.
    static int BytesPerCharacter(LONG codeSet);
    // With an active spacing: each advance of the text's characters grows by the break extra
    // for the font's break character and by the character extra for the others (the table is
    // made to own its values first). The 16-bit sum of all advances.
    static SHORT JustifyAdvances(const GTextSpacing* spacing, const GTextFont* font,
                                 const GTextString* text, GShortTable& advances);

private:
    void Make(GTextFont* font, const WCHAR* characters, BOOL owned, LONG codeSet,
              const GShortPoint* positions, ULONG count);
    void Save(MFieldWriter out) const;
    // A stored version 1 replaces font, text, advances, word and start position when it was
    // read whole; another version, or input cut short, leaves them as they were.
    void Restore(MFieldReader in);
    void TellFont() const;

    GTextFont* font_ = nullptr;
    GTextString* text_ = nullptr;
    GTextEscapements* advances_ = nullptr;
    WORD word_ = 0;
    GShortPoint start_;
};
