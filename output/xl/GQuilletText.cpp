// The XL driver's text. A text's font becomes a printer font once: a downloaded bitmap font
// ("<n>BM" and the face's name) with a header sent when it is made, then each character the
// first time a text uses it. The record is found again through the text font (its cache
// object) or the driver's font list; the least recently used downloaded font leaves the
// printer when memory runs short. The font and the character attributes are selected only
// where they differ from what the printer has.
#include "output/xl/GQuillet.h"

#include "fonts/GScaledFont.h"
#include "fonts/GTextEscapements.h"
#include "fonts/GTextFont.h"
#include "graphics/GByteBlock.h"
#include "graphics/GTextString.h"
#include "graphics/GTextStringGraphic.h"
#include "graphics/GTransformAttribute.h"
#include "model/GState.h"
#include "output/xl/XLOperators.h"
#include "output/xl/XLWriters.h"

#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

// The description flag that asks for the page's scale on bitmap fonts.
constexpr LONG kPageScaleFlag = 0x10000;
constexpr int32_t kLargestName = 255;

const uint8_t* BytesOf(const KvCString& text) {
    return reinterpret_cast<const uint8_t*>(text.data());
}

int32_t LengthOf(const KvCString& text) {
    return int32_t(std::min<size_t>(text.length(), kLargestName));
}

void PutU16BE(std::vector<uint8_t>& out, uint32_t value) {
    out.push_back(uint8_t(value >> 8));
    out.push_back(uint8_t(value));
}

void SendHeaderBlock(GXLStream* stream, const std::vector<uint8_t>& block) {
    XLOpFontHeaderRead(stream, uint16_t(block.size()));
    XLWriteDataLength(stream, uint32_t(block.size()));
    XLWriteRawBytes(stream, block.data(), int32_t(block.size()));
}

} // namespace

WORD GQuillet::SymbolSetOf(LONG characterSet) {
    switch (characterSet) {
    case 1:
        return 1;
    case 2:
        return 2;
    case 3:
        return 621;
    case 4:
        return 629;
    case 5:
        return 293;
    case 6:
        return 180;
    case 7:
        return 295;
    case 8:
        return 296;
    case 9:
        return 310;
    case 12:
        return 620;
    case 14:
        return 306;
    case 15:
        return 628;
    case 16:
        return 590;
    case 17:
        return 619;
    case 18:
        return 579;
    case 19:
        return 643;
    case 20:
        return 616;
    case 21:
        return 616;
    case 22:
        return 584;
    case 23:
        return 596;
    case 53:
        return 18540;
    case 54:
        return 18604;
    case 55:
        return 460;
    default:
        return 0;
    }
}

DWORD GQuillet::BitmapFontNeed(WORD count, WORD budgetMode) {
    DWORD pages = 1;
    if (count >= 256)
        pages = (DWORD(count) + 255) / 256 + 1;
    return (pages + budgetMode) * 1024 + 658;
}

void GQuillet::ResetTextState() {
    fontName_ = "";
    charSize_ = 0.0f;
    symbolSet_ = 0;
    bold_ = 0.0f;
    shearX_ = shearY_ = 0.0f;
    scaleX_ = scaleY_ = 1.0f;
    angle_ = 0.0f;
    subMode_ = 0;
    writingMode_ = 0;
}

void GQuillet::DeleteFontByName(const KvCString& name) {
    XLOpFontRemove(stream_, BytesOf(name), LengthOf(name));
    if (name == fontName_)
        fontName_ = kNoFont;
}

void GQuillet::MakeRoom(DWORD need) {
    auto remaining = [this] {
        return GetMemoryUsed() < GetMemoryCapacity() ? GetMemoryCapacity() - GetMemoryUsed() : 0;
    };
    while (remaining() < need)
        if (fontList_->EvictOne() == 0)
            break;
}

GXLFontRef* GQuillet::NewBitmapFont(GTextFont& font) {
    const GXLFontQuery query = GXLFontList::QueryOf(font);
    if ((query.kind & GXLFontList::kBitmapKind) == 0)
        return nullptr;
    char number[16];
    std::snprintf(number, sizeof number, "%uBM", unsigned(fontCounter_++));
    KvCString name(number);
    name += font.Name();

    const int32_t span = int32_t(font.LastChar()) - int32_t(font.FirstChar()) + 1;
    const WORD count = WORD(std::clamp<int32_t>(span, 0, kLargestCharacterCount));
    const DWORD need = BitmapFontNeed(count, GetMemoryMode());
    MakeRoom(need);

    auto ref = std::make_unique<GXLFontRef>(static_cast<GDownloadedFontDriver*>(this));
    ref->SetName(name);
    ref->SetKind(GXLDownloadedFont::kBitmap);
    ref->AddCharacters(count);
    const GTextMetrics* metrics = font.Metrics();
    const LONG characterSet = metrics ? metrics->long4 : 0;
    ref->SetValueA(characterSet);

    GXLStream* stream = stream_;
    XLOpFontHeaderBegin(stream, BytesOf(name), LengthOf(name), 0);
    std::vector<uint8_t> block = {0, 0};
    PutU16BE(block, SymbolSetOf(characterSet));
    block.push_back(254);
    block.push_back(0);
    PutU16BE(block, count);
    SendHeaderBlock(stream, block);
    block = {'B', 'R', 0, 0, 0, 4};
    PutU16BE(block, xResolution_);
    PutU16BE(block, yResolution_);
    SendHeaderBlock(stream, block);
    SendHeaderBlock(stream, {0xFF, 0xFF, 0, 0, 0, 0});
    XLOpFontHeaderEnd(stream);

    ref->AddBytes(24);
    ref->AddBytes(need - 8);
    ref->SetLastUse(useCounter_);
    GXLFontRef* attached = nullptr;
    if (font.Body()) {
        delete font.TakeCacheObject();
        attached = ref->NewRef().release();
        font.SetCacheObject(attached);
    }
    GXLFontRef* kept = ref.get();
    fontList_->Add(font, std::move(ref));
    return attached ? attached : kept;
}

void GQuillet::SelectFont(const KvCString& name, float size, WORD symbolSet, float angle) {
    GXLStream* stream = stream_;
    // Synthetic styles are not asked of this driver: bold 0, no shear, scale 1, modes 0.
    const float bold = 0.0f;
    if (bold != bold_) {
        XLOpCharBoldValueSet(stream, bold);
        bold_ = bold;
    }
    if (angle != angle_) {
        XLOpCharAngleSet2(stream, angle);
        angle_ = angle;
    }
    if (!(name == fontName_) || size != charSize_ || symbolSet != symbolSet_) {
        XLOpFontSet(stream, BytesOf(name), LengthOf(name), size, symbolSet);
        fontName_ = name;
        charSize_ = size;
        symbolSet_ = symbolSet;
    }
}

WORD GQuillet::VisitTextStringGraphic(GTextStringGraphic* graphic) {
    GTextFont* font = graphic ? graphic->GetFont() : nullptr;
    GTextString* text = graphic ? graphic->GetText() : nullptr;
    if (font == nullptr || text == nullptr || text->GetLength() == 0)
        return TakePendingError();

    // The record: the one the font holds while it is active, else the list's, else a new one.
    auto* ref = dynamic_cast<GXLFontRef*>(font->CacheObject());
    if (ref && !ref->Active()) {
        delete font->TakeCacheObject();
        ref = nullptr;
    }
    if (ref == nullptr)
        ref = fontList_->FindMatching(*font);
    // Only bitmap fonts are sent: a text whose font cannot go as one is not drawn at all.
    const bool canMake =
        font->Kind() != 1 && (GXLFontList::QueryOf(*font).kind & GXLFontList::kBitmapKind) != 0;
    if (ref ? ref->Kind() != GXLDownloadedFont::kBitmap : !canMake)
        return TakePendingError();

    GXLStream* stream = stream_;
    if (!IsNested())
        XLOpPathNew(stream);
    const bool wrapped = transparency_ && (brushKind_ == kSolid || brushKind_ == kPattern);
    if (wrapped)
        SendTransferModes(0);
    if (ref == nullptr)
        ref = NewBitmapFont(*font);
    if (ref == nullptr) {
        if (wrapped)
            SendTransferModes(1);
        return TakePendingError();
    }

    // The page's scale, when the font asks for it.
    float scaleX = 1.0f;
    float scaleY = 1.0f;
    const GTextAngleBlock* angles = font->Angles();
    if (angles && (angles->value3 & kPageScaleFlag)) {
        GState* section = GetStateSection(kGraphicSection);
        if (auto* transform = section ? dynamic_cast<GTransformAttribute*>(
                                            section->FindByClassId(GTransformAttribute::kClassId))
                                      : nullptr) {
            scaleX = transform->GetScale().x == 0.0f ? 1.0f : transform->GetScale().x;
            scaleY = transform->GetScale().y == 0.0f ? 1.0f : transform->GetScale().y;
        }
    }
    GScaledFont scaled(font, scaleX, scaleY);

    // The characters the printer does not have yet.
    const KvCString& name = ref->Name();
    bool begun = false;
    for (WORD i = 0; i < text->GetLength(); ++i) {
        const WORD code = text->GetCharAt(i);
        if (ref->IsUsed(code))
            continue;
        GGlyphCell cell;
        GByteBlock* bits = nullptr;
        const DWORD length = scaled.GlyphBitmap(code, 0, cell, bits);
        const std::unique_ptr<GByteBlock> owned(bits);
        if (length == 0 || bits == nullptr || bits->GetData() == nullptr)
            continue;
        MakeRoom(length + 10);
        if (!begun) {
            XLOpCharsBegin(stream, BytesOf(name), LengthOf(name));
            begun = true;
        }
        XLOpCharRead(stream, code, length + 10);
        XLWriteDataLength(stream, length + 10);
        std::vector<uint8_t> header = {0, 0};
        PutU16BE(header, uint32_t(cell.xOrigin));
        PutU16BE(header, uint32_t(cell.yOrigin));
        PutU16BE(header, uint32_t(cell.width));
        PutU16BE(header, uint32_t(cell.height));
        XLWriteRawBytes(stream, header.data(), int32_t(header.size()));
        XLWriteRawBytes(stream, bits->GetData(), int32_t(length));
        ref->AddUsed(code);
        ref->AddBytes(length + 10);
    }
    if (begun)
        XLOpCharsEnd(stream);

    const GTextMetrics* metrics = font->Metrics();
    SelectFont(name, float(scaled.ScaledHeight()), SymbolSetOf(metrics ? metrics->long4 : 0),
               font->Escapement().Degrees());

    GShortPoint at = graphic->GetStartPosition();
    if (edgeToEdge_ == 1 && currentMedia_)
        at.x = SHORT(int32_t(at.x) + currentMedia_->GetPrintableOrigin().x);
    XLOpCursorSet2(stream, at.x, at.y);

    const int32_t count = text->GetLength();
    const GTextEscapements* advances = graphic->GetEscapements();
    const SHORT* xs = advances ? advances->XAdvances() : nullptr;
    const SHORT* ys = advances ? advances->YAdvances() : nullptr;
    const int32_t counted = advances ? std::min<int32_t>(count, advances->Count()) : 0;
    if (counted < count) {
        xs = nullptr;
        ys = nullptr;
    }
    if (text->GetCharSize() == 1) {
        const auto* chars = static_cast<const uint8_t*>(text->GetChars());
        if (xs && ys)
            XLOpTextDraw3(stream, chars, count, xs, count, ys, count);
        else if (xs)
            XLOpTextDraw1(stream, chars, count, xs, count);
        else if (ys)
            XLOpTextDraw2(stream, chars, count, ys, count);
        else
            XLOpTextDraw7(stream, chars, count);
    } else {
        std::vector<uint16_t> chars(static_cast<size_t>(count));
        for (int32_t i = 0; i < count; ++i)
            chars[size_t(i)] = text->GetCharAt(WORD(i));
        if (xs && ys)
            XLOpTextDraw6(stream, chars.data(), count, xs, count, ys, count);
        else if (xs)
            XLOpTextDraw4(stream, chars.data(), count, xs, count);
        else if (ys)
            XLOpTextDraw5(stream, chars.data(), count, ys, count);
        else
            XLOpTextDraw8(stream, chars.data(), count);
    }
    if (wrapped)
        SendTransferModes(1);
    ref->SetLastUse(++useCounter_);
    return TakePendingError();
}
