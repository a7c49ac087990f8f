// The VQL 5 driver's colour: the colour set-up of each page (the colour mode, nine palettes
// with their rendering, the text palette selected), pen colours (screened vectors on a
// monochrome printer, "PC" otherwise), the fill before a filled shape at either level, and
// the raster operation.
//
// What was last sent is remembered per slot (pen 1, fill 2) with the print model it went
// with, so that the same colour goes out once; a colour or paint change clears the fill-sent
// flags of both levels.
#include "output/vql/GVql5e.h"

#include "graphics/GPaint.h"
#include "graphics/GRasterOperation.h"
#include "model/GConfiguration.h"
#include "model/GDeviceCodeAttribute.h"
#include "model/GState.h"
#include "model/GTintaraAttribute.h"
#include "model/GValueAttribute.h"
#include "model/HalftoneColorMapCodes.h"
#include "model/ModelKeys.h"
#include "model/SettingValues.h"

namespace {

// The colour of a colour paint, or false.
bool ColourOf(GPaint* paint, GRGBColor& colour) {
    // The dynamic_cast yields null for any paint that is not a colour paint, and a colour paint
    // may hold no colour. Either way the function returns false and leaves the caller's colour
    // untouched.
    auto* colourPaint = dynamic_cast<GColorPaint*>(paint);
    const GColor* held = colourPaint ? colourPaint->GetColor() : nullptr;
    if (held == nullptr)
        return false;
    held->CopyTo(colour);
    return true;
}

// Pure black and pure white are the two colours that monochrome output sends as solid fills. They
// also count as black-or-white when the pen and fill code chooses a print model; every other
// colour is dithered or needs its own model.
bool IsBlack(BYTE r, BYTE g, BYTE b) { return r == 0 && g == 0 && b == 0; }
bool IsWhite(BYTE r, BYTE g, BYTE b) { return r == 255 && g == 255 && b == 255; }

// The colour-mode setting's values.
constexpr SHORT kSettingColour = 0;
constexpr SHORT kSettingGray = 1;
constexpr SHORT kSettingMonochrome = 3;

// The five bytes of each palette's definition, and which rendering pair it takes (0 text,
// 1 graphics, 2 raster).
struct PaletteDefinition {
    BYTE bytes[5];
    int pair;
};
constexpr PaletteDefinition kPalettes[9] = {
    {{3, 8, 8, 8, 8}, 0}, {{3, 8, 8, 8, 8}, 1}, {{3, 8, 8, 8, 8}, 2},
    {{1, 1, 8, 8, 8}, 2}, {{1, 4, 8, 8, 8}, 2}, {{1, 8, 8, 8, 8}, 2},
    {{1, 1, 8, 8, 8}, 1}, {{1, 4, 8, 8, 8}, 1}, {{1, 8, 8, 8, 8}, 1},
};

} // namespace

// The document body is searched before the page template, so a body setting wins. The result is
// null when neither section holds the key.
const GValueAttribute* GVql5e::FindSetting(uint32_t key) {
    for (uint32_t sectionKey : {keys::kDocumentBody, keys::kPageTemplate}) {
        if (const GValueAttribute* value = FindValue(GetStateSection(sectionKey), key))
            return value;
    }
    return nullptr;
}

void GVql5e::SetupColour() {
    // With no colour-mode setting, or with a value outside 0, 1 and 3, colourMode_ keeps whatever
    // it held before this page.
    if (const GValueAttribute* mode = FindSetting(keys::kColourMode)) {
        switch (mode->GetValue()) {
        case kSettingColour:
            colourMode_ = kColourMode;
            break;
        case kSettingGray: {
            colourMode_ = kGrayMode;
            // A colour printer asked to print gray is told so.
            GConfiguration* configuration = GetConfiguration();
            const auto* device = configuration
                                     ? dynamic_cast<const GValueAttribute*>(
                                           configuration->FindByKey(keys::kColourCapability))
                                     : nullptr;
            // The gray command goes out only when the configuration reports colour capability 1.
            if (device && device->GetValue() == 1)
                Send("#1B&b1M");
            break;
        }
        case kSettingMonochrome:
            colourMode_ = kMonochromeMode;
            break;
        default:
            break;
        }
    }
    // Emptied caches make the first pen and fill colour of the page go out. The fill type 0xFFFF
    // differs from the types this file sends (1, 10 and 22), so the next SetFillType call sends
    // FT.
    penColourCache_ = fillColourCache_ = ColourCache{};
    rasterFillSent_ = vectorFillSent_ = 0;
    fillType_ = 0xFFFF;
    // Monochrome pages define no palettes; pens and fills there use screened vectors and dither
    // patterns instead.
    if (colourMode_ != kGrayMode && colourMode_ != kColourMode)
        return;

    // The rendering pairs: the preset on later pages (treatment 9) or on the first
    // (treatment 10), the adjustment otherwise.
    const GTintaraAttribute* table = nullptr;
    if (const GValueAttribute* treatment = FindSetting(keys::kColourTreatment)) {
        const SHORT value = treatment->GetValue();
        // Value 9 picks the preset only after the first page (pageCounter_ > 0), and value 10
        // picks it only on the first. Any other value uses the adjustment table.
        const bool preset = (pageCounter_ > 0 && value == 9) || (pageCounter_ <= 0 && value == 10);
        const uint32_t key = preset ? keys::kTintaraPreset : keys::kTintara;
        // Because of the table == nullptr check, a table found in the document body is not
        // replaced by the page template's.
        for (uint32_t sectionKey : {keys::kDocumentBody, keys::kPageTemplate}) {
            GState* section = GetStateSection(sectionKey);
            if (table == nullptr && section)
                table = dynamic_cast<const GTintaraAttribute*>(section->FindByKey(key));
        }
    }
    BYTE pairs[3][2] = {};
    if (table)
        for (int kind = 0; kind < 3; ++kind)
            for (int row = 0; row < 2; ++row)
                table->GetSetting(kind, row, pairs[kind][row]);
    // When there is no table, or the text and graphics pairs match (for example both are (3,5)),
    // renderPairsEqual_ becomes 1. Pens and vector fills then always use print model 1.
    renderPairsEqual_ =
        table == nullptr || (pairs[0][0] == pairs[1][0] && pairs[0][1] == pairs[1][1]) ? 1 : 0;

    // Palettes 1 to 9 are defined in turn. Each gets its five bytes and, when a table exists, the
    // colour-map and halftone codes of its pair. For example, palette 4 (n = 3) takes pairs[2],
    // the raster pair.
    for (int n = 0; n < 9; ++n) {
        Send("#1B&p%fA%A0i6c%fA%A0S#1B*v6W%fB%I1", n + 1, 2);
        SendBytes(kPalettes[n].bytes, 5);
        if (table) {
            const BYTE* pair = pairs[kPalettes[n].pair];
            Send("#1B*o3W#06#04%fC%I1#1B*t%fD%A0J", 0, 0, GetColorMapCode(this, pair[0]),
                 GetHalftoneCode(this, pair[1]));
        }
    }
    // Recording 10 first makes the request for model 1 differ from the model on record.
    printModel_ = 10;
    SetPrintModel(1);
    currentPalette_ = GPaletteTable();
}

// --- Pens -------------------------------------------------------------------------------

WORD GVql5e::SetPenPaint(GPaint* paint) {
    // A paint that is not a colour paint leaves the pen colour unchanged, but the pen still counts
    // as plain colour.
    penPatternKind_ = kPlainColor;
    GRGBColor colour;
    if (ColourOf(paint, colour))
        SetPenColor(colour.GetRed(), colour.GetGreen(), colour.GetBlue());
    return 0;
}

void GVql5e::SetPenColor(BYTE red, BYTE green, BYTE blue) {
    penPatternKind_ = kPlainColor;
    // On a monochrome printer, black sends screened vector SV1,100 and white sends SV1,0. Any
    // other colour sends SV22 with the dither pattern number patternCache_ gives for it.
    if (colourMode_ != kGrayMode && colourMode_ != kColourMode) {
        if (IsBlack(red, green, blue) || IsWhite(red, green, blue)) {
            EnterVector(0);
            Send("SV1,%fA%A0", IsBlack(red, green, blue) ? 100 : 0);
        } else {
            const WORD number = patternCache_.DitherPattern(red, green, blue);
            EnterVector(0);
            Send("SV22,%fA%A0", number);
        }
    } else {
        // The page's first entry into DVL/2 selects a print model of its own: it comes
        // first, so that the model the colour is sent with is the one it stays with.
        EnterVector(0);
        const bool blackOrWhite = IsBlack(red, green, blue) || IsWhite(red, green, blue);
        // For example, red (255,0,0) with unequal render pairs gets model 2. Black while model 1
        // is in force stays on model 1.
        const BYTE model = renderPairsEqual_ || (blackOrWhite && printModel_ == 1) ? 1 : 2;
        // A colour sent for another print model is sent again.
        if (model != penColourCache_.model)
            penColourCache_.red = BYTE(~red);
        SetPrintModel(model);
        EnterVector(0);
        SelectPen(1);
        // The gray value is taken before the comparison, so the cache holds gray values in gray
        // mode.
        if (colourMode_ == kGrayMode)
            red = green = blue = GrayOf(red, green, blue);
        if (red != penColourCache_.red || green != penColourCache_.green ||
            blue != penColourCache_.blue) {
            Send("PC%fD%A0,%fA%A0,%fB%A0,%fC%A0", red, green, blue, 1);
            // The cache records the model actually in force after SetPrintModel, not the model
            // that was asked for.
            penColourCache_ = {red, green, blue, printModel_};
        }
    }
    // Clearing both flags makes the next fill at either level be sent again after the pen change.
    rasterFillSent_ = vectorFillSent_ = 0;
}

void GVql5e::SelectPen(BYTE pen) {
    // A repeated pen number sends nothing. SelectPatternPaint sets 255 to force the next real pen
    // selection out.
    if (pen == selectedPen_)
        return;
    EnterVector(0);
    Send("SP%fE%A0", 0, 0, 0, 0, pen);
    selectedPen_ = pen;
}

void GVql5e::SetFillType(WORD type) {
    if (type == fillType_)
        return;
    EnterVector(0);
    Send("FT%fE%A0", 0, 0, 0, 0, type);
    fillType_ = type;
}

// --- Fills ------------------------------------------------------------------------------

WORD GVql5e::SetBrushPaint(GPaint* paint) {
    brushPatternKind_ = kPlainColor;
    GRGBColor colour;
    if (ColourOf(paint, colour))
        brushColour_ = colour;
    // A new brush means the fill must be sent again at both levels.
    rasterFillSent_ = vectorFillSent_ = 0;
    return 0;
}

// A nonzero blackFill_ makes SelectPaint paint solid black and ignore patterns.
void GVql5e::SetBlackFill(LONG black) {
    if (black == blackFill_)
        return;
    blackFill_ = black;
    rasterFillSent_ = vectorFillSent_ = 0;
}

void GVql5e::SendPatternFill(WORD number) {
    if (inVector_) {
        if (!vectorFillSent_) {
            // The pattern number is written right after the FT command as its second parameter.
            // Resetting fillType_ therefore forces FT22 out even when type 22 is already recorded.
            fillType_ = 0xFFFF;
            SetFillType(22);
            Send(",%fA%A0CF2", number);
            vectorFillSent_ = 1;
        }
    } else if (!rasterFillSent_) {
        Send("#1B*c%fA%A0G#1B*v4T", number);
        rasterFillSent_ = 1;
    }
}

void GVql5e::SelectPaint(LONG patternKind, LONG slot, bool restore) {
    // A pattern under black fill falls through to a solid black paint.
    const bool pattern = patternKind == kPattern || patternKind == kOpaquePattern;
    if (pattern && !blackFill_) {
        SelectPatternPaint();
        return;
    }
    // No paint sends nothing and leaves every cache and flag as it was.
    if (patternKind == kNoPaint)
        return;
    BYTE red = 0;
    BYTE green = 0;
    BYTE blue = 0;
    if (!blackFill_) {
        red = brushColour_.GetRed();
        green = brushColour_.GetGreen();
        blue = brushColour_.GetBlue();
    }
    if (colourMode_ != kGrayMode && colourMode_ != kColourMode) {
        SelectMonochromePaint(red, green, blue);
        return;
    }
    const bool blackOrWhite = IsBlack(red, green, blue) || IsWhite(red, green, blue);

    const bool vector = inVector_ != 0;
    // Raster fills always use model 1; only vector paints may need model 2.
    const BYTE model = !vector || renderPairsEqual_ || (blackOrWhite && printModel_ == 1) ? 1 : 2;
    ColourCache& cache = slot == kPenSlot ? penColourCache_ : fillColourCache_;
    bool send = false;
    // When the model changes, the pen slot sends its cached colour again, while a fill slot
    // inverts its cached red so the new colour differs. Both fill flags clear either way.
    if (cache.model != model) {
        if (slot == kPenSlot) {
            // The pen's colour goes again for the new model.
            red = cache.red;
            green = cache.green;
            blue = cache.blue;
            send = true;
        } else {
            cache.red = BYTE(~red);
        }
        rasterFillSent_ = vectorFillSent_ = 0;
    }
    // A resent pen colour came from the cache, so it is already gray and is not converted again.
    if (colourMode_ == kGrayMode && !(slot == kPenSlot && send))
        red = green = blue = GrayOf(red, green, blue);
    // A fill is sent when its colour differs from the cache or when it has not yet been sent at
    // the current level.
    if (slot != kPenSlot)
        send = send || red != cache.red || green != cache.green || blue != cache.blue ||
               !(vector ? vectorFillSent_ : rasterFillSent_);
    BYTE previousModel = printModel_;
    // In restore mode the model changes only when something is sent, and it goes back to the
    // previous model once the colour is out.
    if (!restore || send) {
        previousModel = printModel_;
        SetPrintModel(model);
    }
    if (vector) {
        SetFillType(1);
        // The slot number doubles as the pen number: pen 1 for pens, pen 2 for fills.
        SelectPen(BYTE(slot));
    }
    SendPaintColour(slot, vector, send, red, green, blue);
    if (send) {
        // The cache takes printModel_, so a later call with the same model and colour sends
        // nothing.
        cache = {red, green, blue, printModel_};
        if (restore)
            SetPrintModel(previousModel);
    }
}

void GVql5e::SelectPatternPaint() {
    // A ModelOf result of 0 leaves the print model as it is.
    if (const BYTE model = patternCache_.ModelOf(patternId_))
        SetPrintModel(model);
    // Pen 255 stands for no known pen, so a later SelectPen always sends SP. The fills are sent
    // again after the pen change.
    if (selectedPen_ != 0 && selectedPen_ != 255) {
        selectedPen_ = 255;
        rasterFillSent_ = vectorFillSent_ = 0;
    }
    SendPatternFill(patternId_);
}

void GVql5e::SelectMonochromePaint(BYTE red, BYTE green, BYTE blue) {
    // Colours between black and white are drawn as the dither pattern for that colour.
    if (!IsBlack(red, green, blue) && !IsWhite(red, green, blue)) {
        SendPatternFill(patternCache_.DitherPattern(red, green, blue));
        return;
    }
    const bool black = IsBlack(red, green, blue);
    if (inVector_) {
        if (!vectorFillSent_) {
            fillType_ = 0xFFFF;
            // Fill type 10 is followed by 100 for black or 0 for white.
            SetFillType(10);
            Send(",%fA%A0CF2", black ? 100 : 0);
            vectorFillSent_ = 1;
        }
    } else if (!rasterFillSent_) {
        Send(black ? "#1B*v0T" : "#1B*v1T");
        rasterFillSent_ = 1;
    }
}

void GVql5e::SendPaintColour(LONG slot, bool vector, bool send, BYTE red, BYTE green, BYTE blue) {
    if (vector) {
        if (!vectorFillSent_) {
            if (send) {
                Send("PC%fD%A0,%fA%A0,%fB%A0,%fC%A0", red, green, blue, slot);
                // The recorded width is changed before the call, so the width passed differs from
                // penWidth_. For example, width 3 sets penWidth_ to 4 and then calls
                // SetPenWidth(3).
                if (slot == kPenSlot && penWidth_ >= 0) {
                    // The printer takes the colour's pen width anew: the width goes again.
                    const int32_t width = penWidth_;
                    penWidth_ = width + 1;
                    SetPenWidth(WORD(width));
                }
            }
            vectorFillSent_ = 1;
        }
    } else if (!rasterFillSent_) {
        if (send)
            Send("#1B*v0T#1B*v%fA%A0a%fB%A0b%fC%A0c%fD%A0I#1B*v%fD%A0S", red, green, blue, slot);
        rasterFillSent_ = 1;
    }
}

// --- Raster operation -------------------------------------------------------------------

WORD GVql5e::VisitRasterOperation(GRasterOperation* operation) {
    // A null operation changes nothing and only returns the pending error.
    if (operation == nullptr)
        return TakePendingError();
    WORD code = rasterOperation_;
    LONG patternTransparent = patternTransparent_;
    // Kind 0 takes the whole code. Kind 1 keeps the low byte, and a top nibble of 0xA sets pattern
    // transparency. For example, 0xA0CC gives code 0xCC with transparency 1.
    if (operation->GetKind() == 0) {
        code = operation->GetCode();
    } else if (operation->GetKind() == 1) {
        code = WORD(operation->GetCode() & 0xFF);
        patternTransparent = (operation->GetCode() >> 12) == 0xA ? 1 : 0;
    }
    // Any source transparency is switched off here and its change is queued for the raster state.
    if (sourceTransparent_ != 0) {
        pendingRasterState_ ^= kSourceTransparency;
        sourceTransparent_ = 0;
    }
    if (patternTransparent != patternTransparent_) {
        pendingRasterState_ ^= kPatternTransparency;
        pendingVectorState_ ^= kPatternTransparency;
        patternTransparent_ = patternTransparent;
    }
    if (code != rasterOperation_) {
        // Without capability 2, a code whose two nibbles match turns on black fill. For example,
        // 0xCC gives 1 and 0xF0 gives 0.
        if (HasCapability(2)) {
            pendingRasterState_ |= kRasterOperation;
            pendingVectorState_ |= kRasterOperation;
        } else {
            SetBlackFill(WORD(code >> 4) == WORD(code & 15) ? 1 : 0);
        }
        rasterOperation_ = code;
    }
    // The flag is cleared on every non-null operation, whether or not the code changed.
    operation->SetFlag(0);
    return TakePendingError();
}

// Colour maps only have their flag cleared; no command is sent.
WORD GVql5e::VisitColorMap(GColorMap* map) {
    if (map)
        map->SetFlag(0);
    return TakePendingError();
}

// Halftones likewise only have their flag cleared.
WORD GVql5e::VisitHalftone(GHalftone* halftone) {
    if (halftone)
        halftone->SetFlag(0);
    return TakePendingError();
}
