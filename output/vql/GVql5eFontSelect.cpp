// The VQL driver's font selection: a printer font by the selection text its description
// carries (with the height and pitch of the text put in), a soft font by its id, each with
// its symbol set, size, style, text path and the text direction of DVL/2. What is already in
// force on the printer is not sent again.
#include "output/vql/GVql5e.h"

#include "fonts/GTextFont.h"
#include "fonts/description/GDeviceFontDescription.h"
#include "fonts/ttftfile.h"
#include "output/SymbolSets.h"
#include "output/vql/Trigonometry.h"

#include <cmath>
#include <cstdio>
#include <string>

namespace {

constexpr char kEscape = 0x1B;

// The font kind of a printer font selected by name through the alphanumeric-id commands.
constexpr LONG kNamedFontKind = 2;

// The height in points (A, in hundredths of a point) rounded to the nearest quarter point.
constexpr const char* kPointSize = "%f25 2/A+25/i25*100/%F2";
// The pitch, 120 over the point size so rounded.
constexpr const char* kPitch = "%f12000 25 2/A+25/i25*/%F2";

std::string Text(const KvCString& text) { return std::string(text.data(), text.length()); }

// The text as a template that writes its bytes as they stand: a name sent under a byte count
// must not have a "#" or "%" of its own read as a byte or a number of the template.
std::string Literal(const std::string& text) {
    std::string literal;
    for (const char byte : text) {
        if (byte == '#')
            literal += "#23";
        else if (byte == '%')
            literal += "%%";
        else
            literal += byte;
    }
    return literal;
}

void ReplaceFirst(std::string& text, const std::string& what, const std::string& by) {
    const size_t at = text.find(what);
    if (at != std::string::npos)
        text.replace(at, what.size(), by);
}

int32_t Truncated(double value) {
    if (!std::isfinite(value))
        return 0;
    return int32_t(std::clamp(value, -2147483647.0, 2147483647.0));
}

} // namespace

KvCString GVql5e::ResidentSelectionText(const GDeviceFontDescription& description) {
    const std::string select = Text(description.SelectString());
    std::string text;
    if (description.FontKind() == kNamedFontKind) {
        // The name is data under its byte count (D), not a template.
        const std::string name = Literal(select);
        text = std::string("#1B(s") + kPitch + "h" + kPointSize + "V";
        text += "#1B&n%fD1+%A0W%0" + name;
        text += "#1B&n%fD1+%A0W#01" + name;
        text += "#1B&n%fD1+%A0W#02" + name;
    } else {
        text = select;
        ReplaceFirst(text, "#HEIGHT", kPointSize);
        ReplaceFirst(text, "#WIDTH", kPitch);
        ReplaceFirst(text, "#PITCH", kPitch);
    }
    return KvCString(text.c_str());
}

namespace {

// The arguments A to E of a printer font's selection text.
struct SelectionArguments {
    int32_t a, b, c, d, e;
};

} // namespace

void GVql5e::SelectResidentFont(const TextFont& font, const GDeviceFontDescription& description,
                                LONG symbolKind) {
    currentSoftFontId_ = -1;
    const KvCString selection = ResidentSelectionText(description);
    const float height = float(font.face.height);
    const WORD symbolSet = SymbolSetOfKind(symbolKind == 16 ? 4 : symbolKind);
    // Only a scalable printer font turns or stands vertical.
    float angle = 0.0f;
    WORD vertical = 0;
    if (description.IsScalable()) {
        angle = font.angle;
        vertical = font.face.vertical == 1 ? 0xFFFF : 0;
    }
    const bool same = selection == currentFont_.name && height == currentFont_.height &&
                      symbolSet == currentFont_.symbolSet && vertical == currentFont_.vertical &&
                      Truncated(currentFont_.angle) == Truncated(angle);
    if (!same) {
        currentFont_.name = selection;
        // The printer font replaces the soft font in force: choosing that soft font again
        // must select it anew.
        currentFont_.id = 0;
        currentFont_.height = height;
        currentFont_.symbolSet = symbolSet;
        currentFont_.vertical = vertical;
        const PageTransform transform = GetTransform();
        const SelectionArguments args{
            Truncated(double(font.face.height) / YResolution() * transform.scale.y * 7200.0),
            Truncated(double(XResolution()) * transform.scale.x), angle != 0.0f ? 1 : 0,
            int32_t(description.SelectString().length()),
            font.face.averageWidth ? font.face.averageWidth : 50};
        const bool rotated = angle != 0.0f;
        const bool named = description.FontKind() == kNamedFontKind;
        if (rotated) {
            if (named) {
                LeaveVector(0, false);
                Send("#1B*c999D");
            } else {
                EnterVector(0);
                SendFormatted("SD1,%d", int(symbolSet));
            }
        } else {
            LeaveVector(0, false);
            SendFormatted("%c(%d%c", kEscape, int(symbolSet / 32), char(symbolSet % 32 + 64));
        }
        if (rotated)
            EnterVector(0);
        else
            LeaveVector(0, false);
        Send(selection.data(), args.a, args.b, args.c, args.d, args.e);
        if (rotated && named) {
            LeaveVector(0, false);
            Send("#1B*c6F");
            EnterVector(0);
            Send("FI999;");
        }
    }
    SetTextDirection(angle);
}

void GVql5e::SelectResidentFontForLabel(const TextFont& font,
                                        const GDeviceFontDescription& description,
                                        LONG symbolKind) {
    currentSoftFontId_ = -1;
    const KvCString selection = ResidentSelectionText(description);
    const WORD symbolSet = SymbolSetOfKind(symbolKind == 16 ? 4 : symbolKind);
    const float angle = description.IsScalable() ? font.angle : 0.0f;
    currentFont_.name = selection;
    currentFont_.id = 0;
    currentFont_.height = float(font.face.height);
    currentFont_.symbolSet = symbolSet;
    currentFont_.vertical = description.IsScalable() && font.face.vertical == 1 ? 0xFFFF : 0;
    const bool named = description.FontKind() == kNamedFontKind;
    if (named) {
        LeaveVector(0, false);
        Send("#1B*c999D");
    } else {
        EnterVector(0);
        SendFormatted("SD1,%d", int(symbolSet));
    }
    const PageTransform transform = GetTransform();
    const SelectionArguments args{
        Truncated(double(font.face.height) / YResolution() * transform.scale.y * 7200.0),
        Truncated(double(XResolution()) * transform.scale.x), 1,
        int32_t(description.SelectString().length()),
        font.face.averageWidth ? font.face.averageWidth : 50};
    if (angle != 0.0f)
        EnterVector(0);
    Send(selection.data(), args.a, args.b, args.c, args.d, args.e);
    if (angle != 0.0f && named) {
        LeaveVector(0, false);
        Send("#1B*c6F");
        EnterVector(0);
        Send("FI999;");
    }
    SetTextDirection(angle);
}

void GVql5e::SelectTrueTypeFont(const TextFont& font, GVqlDownloadedFont& record, LONG charKind) {
    const PageTransform transform = GetTransform();
    const DWORD id = record.FontId();
    const float height = float(font.face.height);
    const WORD symbolSet = SymbolSetOfKind(charKind);
    const WORD vertical = font.face.vertical == 1 ? 0xFFFF : 0;
    if (id != currentFont_.id || height != currentFont_.height ||
        symbolSet != currentFont_.symbolSet || vertical != currentFont_.vertical) {
        currentFont_.name = "No Font";
        currentFont_.id = id;
        currentFont_.height = height;
        currentFont_.symbolSet = symbolSet;
        currentFont_.vertical = vertical;
    }
    const bool bold = font.SyntheticBold();
    const bool slant = font.SyntheticItalic();
    const int32_t points =
        Truncated(double(font.face.height) / YResolution() * transform.scale.y * 7200.0);
    if (font.angle != 0.0f) {
        EnterVector(0);
        Send("SD4,%f25 2/A+25/i25*100/%F2", points);
        Send("FI%fA%A0", int32_t(id));
    } else {
        LeaveVector(0, false);
        Send("#1B(16A");
        if (font.face.fixedPitch == 1)
            Send("#1B(s0p%fAB/%F2h%f25 2/C+25/i25*100/%F2V",
                 Truncated(double(YResolution()) * transform.scale.x),
                 int32_t(font.face.averageWidth), points);
        else
            Send("#1B(s1p%f25 2/A+25/i25*100/%F2V", points);
        SetTextPath(SHORT(font.face.vertical == 1 ? -1 : 0));
        SelectSoftFontId(SHORT(id));
        if (slant) {
            Send("#1B(s1S");
            slantOn_ = 1;
        } else if (slantOn_ == 1) {
            Send("#1B(s0S");
            slantOn_ = 0;
        }
        if (bold) {
            Send(font.face.requestedWeight <= 700 ? "#1B(s3B" : "#1B(s4B");
            boldOn_ = 1;
        } else if (boldOn_ == 1) {
            Send("#1B(s0B");
            boldOn_ = 0;
        }
    }
    SetTextDirection(font.angle);
}

void GVql5e::SelectBitmapFont(SHORT scaledHeight, GVqlDownloadedFont& record, LONG charKind) {
    const DWORD id = record.FontId();
    const float height = float(scaledHeight);
    const WORD symbolSet = SymbolSetOfKind(charKind);
    if (id != currentFont_.id || height != currentFont_.height ||
        symbolSet != currentFont_.symbolSet) {
        currentFont_.name = "No Font";
        currentFont_.id = id;
        currentFont_.height = height;
        currentFont_.symbolSet = symbolSet;
    }
    LeaveVector(0, false);
    SelectSoftFontId(SHORT(id));
}

void GVql5e::SelectSoftFontId(SHORT id) {
    if (id == currentSoftFontId_ && currentSoftFontId_ >= 0)
        return;
    LeaveVector(0, false);
    Send("#1B(%fA%A0X", int32_t(id));
    currentSoftFontId_ = id;
}

void GVql5e::SetTextPath(SHORT value) {
    if (BYTE(value) == textPath_)
        return;
    LeaveVector(0, false);
    Send("#1B&c%fA%A0T", int32_t(value));
    textPath_ = BYTE(value);
}

void GVql5e::SetTextDirection(float angle) {
    if (angle == currentFont_.angle)
        return;
    if (angle != 0.0f) {
        EnterVector(0);
        const auto tenths = int16_t(Truncated(double(angle) * 10.0) % 3600);
        Send("SB0");
        Send("DI%fA%A0,%fB%A0", Cosine(uint16_t(tenths)) / 4, Sine(tenths) / 4);
    } else {
        EnterVector(0);
        Send("DI");
        LeaveVector(0, false);
    }
    currentFont_.angle = angle;
}

GVql5e::TextFont GVql5e::ReadTextFont(GTextFont* font) {
    TextFont read;
    read.font = font;
    if (font == nullptr)
        return read;
    if (const GTextMetrics* metrics = font->Metrics())
        read.metrics = *metrics;
    if (const auto* source = dynamic_cast<const GTextFontSource*>(font)) {
        read.face = source->Face();
        read.file = source->TrueTypeFile();
    } else {
        // A font that cannot tell its face is drawn from its glyph bitmaps, as its metrics
        // describe it.
        read.face.technology = GTextFontFace::kBitmapData;
        read.face.charKind = read.metrics.long4;
        read.face.italic = read.metrics.long3;
        read.face.wantsItalic = read.metrics.long3;
        read.face.height = font->Height();
        read.face.scaleX = read.metrics.float1 != 0.0f ? read.metrics.float1 : 1.0f;
        read.face.scaleY = read.metrics.float2 != 0.0f ? read.metrics.float2 : 1.0f;
    }
    read.name = font->Name();
    read.firstChar = font->FirstChar();
    read.lastChar = font->LastChar();
    const float degrees = font->Escapement().Degrees();
    read.angle = std::isfinite(degrees) ? degrees : 0.0f;
    return read;
}
