// Restoring the text model from outside data (a spooled page) ends in errors, failed reads
// and partial objects, never in a crash, a leak or memory sized by a stored count beyond the
// input: text strings, escapements, text-font bodies, text-string graphics and download
// faces. Whatever was restored saves with exactly the bytes its storedByteCount promises,
// copies, compares, reads its characters and advances, converts and is applied.
//
// Input: one byte choosing the form read (bits 0-1: text stream, binary stream, endian
// stream, binary file) and the class read into (bits 2-6), then the object's fields.
#include "fonts/GDownloadFace.h"
#include "fonts/GFontWidthSource.h"
#include "fonts/GTextEscapements.h"
#include "fonts/GTextFont.h"
#include "fonts/GTextFontBody.h"
#include "fuzz/RestoreFields.h"
#include "graphics/GByteBlock.h"
#include "graphics/GCodeConverter.h"
#include "graphics/GCommandVisitor.h"
#include "graphics/GTextString.h"
#include "graphics/text/GTextStringGraphic.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace {

// A width source that answers every code with a width of its own.
class FuzzWidthSource : public GFontWidthSource {
    M_CLASS(FuzzWidthSource, GFontWidthSource, 0x7F60, Trusted);

public:
    BOOL Widths(DWORD, WORD first, WORD last, GShortTable& widths) override {
        if ((first & 1) != 0)
            return 0;
        widths = GShortTable(ULONG(last - first) + 1);
        return 1;
    }
    BOOL Width(DWORD, WORD code, SHORT& width) override {
        width = SHORT(code & 0x3F);
        return (code & 3) != 3;
    }
    DWORD GlyphQuery(DWORD handle, WORD cell, DWORD a, DWORD b) override {
        return handle + cell + a + b;
    }
    DWORD GlyphDataQuery(DWORD, WORD cell, DWORD a, DWORD b) override { return cell + a * b; }
};

class FuzzTextFontBody : public GTextFontBody {
    M_CLASS(FuzzTextFontBody, GTextFontBody, 0x7F61, Trusted);

public:
    BOOL Query(const GTextString* text, LONG) override { return text ? 1 : 0; }
    BOOL PrepareDownload(LONG, LONG) override { return 1; }
    BOOL PrepareCharacter(WORD code) override { return code != 0xFFFF; }
};

// A font whose glyph is one 8-by-8 square.
class FuzzTextFont : public GTextFont {
    M_CLASS(FuzzTextFont, GTextFont, 0x7F62, Trusted);

public:
    LONG Kind() const override { return 1; }
    DWORD GlyphBitmap(WORD, DWORD, GGlyphCell& cell, GByteBlock*& bitmap) override {
        cell = GGlyphCell{0, 0, 8, 8};
        auto* data = new BYTE[32]();
        bitmap = new GByteBlock(data, 32, 1);
        return 32;
    }
};

KV_REGISTER_CLASS(FuzzWidthSource);
KV_REGISTER_CLASS(FuzzTextFontBody);
KV_REGISTER_CLASS(FuzzTextFont);

class FuzzConverter final : public GCodeConverter {
public:
    WORD ToWide(WORD code, LONG kind) override { return WORD(code ^ WORD(kind)); }
    WORD FromWide(WORD code, LONG kind) override { return WORD(code + WORD(kind)); }
};

FuzzConverter gConverter;
GCodeConverter* ConverterSource() { return &gConverter; }

bool textClassOrData(KvClassId id) {
    for (KvClassId text :
         {GTextString::kClassId, GTextEscapements::kClassId, GTextStringGraphic::kClassId,
          GDownloadFace::kClassId, FuzzWidthSource::kClassId, FuzzTextFontBody::kClassId,
          FuzzTextFont::kClassId}) {
        if (id == text)
            return true;
    }
    return KvIsDataClass(id);
}

class TextVisitor : public GCommandVisitor {
public:
    WORD VisitTextStringGraphic(GTextStringGraphic* graphic) override {
        uint32_t sum = 0;
        if (const GTextEscapements* advances = graphic->GetEscapements())
            for (WORD i = 0; i < advances->Count(); ++i)
                sum += uint32_t(advances->XAdvance(i) + advances->YAdvance(i));
        if (const GTextString* text = graphic->GetText())
            sum += GTextStringGraphic::HasUserDefinedCharacters(*text) ? 1 : 0;
        return WORD(sum);
    }
    WORD VisitDownloadFace(GDownloadFace* face) override { return face->Font() ? 1 : 2; }
};

const std::function<MPersistentObject*()> kKinds[] = {
    [] { return new GTextString; },      [] { return new GTextEscapements; },
    [] { return new FuzzTextFontBody; }, [] { return new GTextStringGraphic; },
    [] { return new GDownloadFace; },
};

void exerciseText(const GTextString& text) {
    uint32_t sum = 0;
    for (WORD i = 0; i < text.GetLength(); ++i)
        sum += text.GetCharAt(i);
    (void)sum;
    for (LONG kind : {1, 2, 3, 16, 17, 23, 30})
        (void)GTextString(text, kind, nullptr).GetChars();
}

void exercise(MPersistentObject& object) {
    TextVisitor visitor;
    const std::unique_ptr<MPersistentObject> copy(object.duplicate());
    (void)copy->IsSameContents(&object);
    fuzzfields::checkCountMatchesSave(*copy);
    if (auto* text = dynamic_cast<GTextString*>(&object)) {
        exerciseText(*text);
        text->OwnCharacters();
    }
    if (auto* body = dynamic_cast<GTextFontBody*>(&object)) {
        GShortTable widths;
        const GTextMetrics& m = body->Metrics();
        (void)body->Widths(WORD(m.firstChar & 0xFF), WORD((m.firstChar & 0xFF) + 40), widths);
        (void)body->Widths(m.firstChar, m.lastChar, widths);
        (void)body->GlyphQuery(1, 2);
        (void)body->WalkUsed();
    }
    if (auto* graphic = dynamic_cast<GTextStringGraphic*>(&object)) {
        if (graphic->GetText())
            exerciseText(*graphic->GetText());
        if (GTextFont* font = graphic->GetFont()) {
            GGlyphCell cell;
            GByteBlock* bitmap = nullptr;
            (void)font->GlyphBitmap(0x41, 0, cell, bitmap);
            delete bitmap;
        }
    }
    if (auto* command = dynamic_cast<GCommand*>(&object)) {
        command->OwnBorrowedData();
        (void)command->Apply(&visitor);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzfields::ignoreErrorsOnce();
    static const GCodeConverterSource previous = InstallCodeConverterSource(&ConverterSource);
    (void)previous;
    if (size == 0)
        return 0;

    const size_t kinds = sizeof(kKinds) / sizeof(kKinds[0]);
    const std::unique_ptr<MPersistentObject> object(kKinds[size_t(data[0] >> 2) % kinds]());
    fuzzfields::restoreFields(*object, data[0], fuzzfields::afterFirstByte(data, size),
                              textClassOrData);
    fuzzfields::checkCountMatchesSave(*object);
    exercise(*object);
    return 0;
}
