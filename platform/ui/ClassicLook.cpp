/*
 * Draws the classic three-dimensional look of controls on a Canvas with the system colours: edges,
 * buttons, check boxes, radio buttons, scroll bars, arrows, focus rectangles, lines of text and a
 * few stock icons. Shapes are built from filled rectangles; picture and icon turn pixel maps into
 * horizontal runs of one colour so each run is a single fill. Callers pass rectangles in canvas
 * coordinates and each function only draws, keeping no state. scrollBar composes button, arrow and
 * track, and the icons combine disc-shaped or triangular outlines with letter glyphs through
 * inked.
 */
#include "platform/ui/ClassicLook.h"

#include <algorithm>
#include <cstdlib>

namespace platform::ui::look {
namespace {

COLORREF colour(int index) { return GetSysColor(index); }

// A single pixel is a 1x1 fill, so dotted patterns cost one fill per dot.
void pixel(Canvas& canvas, LONG x, LONG y, COLORREF c) { canvas.fill(RECT{x, y, x + 1, y + 1}, c); }

// Draws a picture given as rows of letters, each run of one letter as one stroke; `paint`
// gives a letter's colour at a place, or -1 to leave it.
template <class Paint>
void picture(Canvas& canvas, POINT at, const char* const* rows, int count, Paint paint) {
    for (int y = 0; y < count; ++y) {
        const std::string_view row = rows[y];
        for (size_t x = 0; x < row.size();) {
            // paint is called again for each following letter to find where the run ends, so it is
            // called at least twice for most letters and must give the same answer each time.
            const long c = paint(row[x], static_cast<int>(x), y);
            size_t end = x + 1;
            while (end < row.size() && paint(row[end], static_cast<int>(end), y) == c)
                ++end;
            // A run of -1 is skipped, leaving what is under it.
            if (c >= 0)
                canvas.fill(RECT{at.x + LONG(x), at.y + y, at.x + LONG(end), at.y + y + 1},
                            static_cast<COLORREF>(c));
            x = end;
        }
    }
}

// A two-pixel edge: the outer colours, then the inner ones, each light above and left.
void edge(Canvas& canvas, RECT r, int outerTopLeft, int outerBottomRight, int innerTopLeft,
          int innerBottomRight) {
    const int pairs[2][2] = {{outerTopLeft, outerBottomRight}, {innerTopLeft, innerBottomRight}};
    for (const auto& pair : pairs) {
        // Each pass draws one ring and shrinks the rectangle by one; a rectangle under 2 pixels in
        // either direction stops the drawing, even between the two rings.
        if (r.right - r.left < 2 || r.bottom - r.top < 2)
            return;
        const COLORREF light = colour(pair[0]), dark = colour(pair[1]);
        // Light goes on the left column and top row, dark on the right column and bottom row,
        // which is what gives the raised or sunken look.
        canvas.line({r.left, r.bottom - 2}, {r.left, r.top}, light);
        canvas.line({r.left, r.top}, {r.right - 2, r.top}, light);
        canvas.line({r.right - 1, r.top}, {r.right - 1, r.bottom - 1}, dark);
        canvas.line({r.left, r.bottom - 1}, {r.right - 1, r.bottom - 1}, dark);
        InflateRect(&r, -1, -1);
    }
}

const char* const kRadio[] = {
    "....oooo....", "..ooiiiioo..", ".oiiwwwwiio.", ".oiwwwwwwio.", "oiwwwddwwwio", "oiwwddddwwio",
    "oiwwddddwwio", "oiwwwddwwwio", ".oiwwwwwwio.", ".oiiwwwwiio.", "..ooiiiioo..", "....oooo....",
};

const char* const kCheck[] = {
    "......x", ".....xx", "x...xxx", "xx.xxx.", "xxxxx..", ".xxx...", "..x....",
};

void triangle(Canvas& canvas, const RECT& area, Arrow way, int size, COLORREF c) {
    // size rows are centred on (cx, cy) starting at cy - size / 2; e.g. size 4 puts rows at cy-2
    // to cy+1.
    const LONG cx = (area.left + area.right) / 2, cy = (area.top + area.bottom) / 2;
    for (int i = 0; i < size; ++i) {
        // Down and Right narrow with i: for size 4 the rows are 7, 5, 3 and 1 pixels wide; Up and
        // Left widen the same way with i.
        const LONG half = size - 1 - i; // the row's half width, the tip's row has none
        switch (way) {
        case Arrow::Down:
            canvas.fill(RECT{cx - half, cy - size / 2 + i, cx + half + 1, cy - size / 2 + i + 1},
                        c);
            break;
        case Arrow::Up:
            canvas.fill(RECT{cx - i, cy - size / 2 + i, cx + i + 1, cy - size / 2 + i + 1}, c);
            break;
        case Arrow::Right:
            canvas.fill(RECT{cx - size / 2 + i, cy - half, cx - size / 2 + i + 1, cy + half + 1},
                        c);
            break;
        case Arrow::Left:
            canvas.fill(RECT{cx - size / 2 + i, cy - i, cx - size / 2 + i + 1, cy + i + 1}, c);
            break;
        }
    }
}

// The track between a scroll bar's arrows: the button face dithered with the highlight.
void track(Canvas& canvas, const RECT& r) {
    canvas.fill(r, colour(COLOR_BTNFACE));
    // Every second pixel is lit and the start shifts with (left + y) & 1, so rows alternate: with
    // left 0, row 0 starts at x 0 and row 1 at x 1, a checkerboard.
    for (LONG y = r.top; y < r.bottom; ++y)
        for (LONG x = r.left + ((r.left + y) & 1); x < r.right; x += 2)
            pixel(canvas, x, y, colour(COLOR_BTNHIGHLIGHT));
}

// The glyphs drawn on the icons, 12 pixels wide and 18 high, 'x' inked.
const char* const kQuestionGlyph[] = {
    "...xxxxxx...", "..xxxxxxxx..", ".xxx....xxx.", ".xxx....xxx.", "........xxx.", ".......xxx..",
    "......xxx...", ".....xxx....", ".....xxx....", ".....xxx....", ".....xxx....", "............",
    "............", ".....xxx....", ".....xxx....", ".....xxx....", "............", "............",
};
const char* const kExclamationGlyph[] = {
    ".....xx.....", "....xxxx....", "....xxxx....", "....xxxx....", "....xxxx....", "....xxxx....",
    ".....xx.....", ".....xx.....", ".....xx.....", ".....xx.....", "............", ".....xx.....",
    "....xxxx....", ".....xx.....", "............", "............", "............", "............",
};
const char* const kInformationGlyph[] = {
    ".....xx.....", "....xxxx....", ".....xx.....", "............", "............", "...xxxxx....",
    ".....xxx....", ".....xxx....", ".....xxx....", ".....xxx....", ".....xxx....", ".....xxx....",
    ".....xxx....", "...xxxxxxx..", "............", "............", "............", "............",
};

// A 32-pixel icon drawn a row at a time: `paint` gives the colour of a pixel, or -1 to leave
// it, as the glyph picture does.
template <class Paint>
void icon(Canvas& canvas, POINT at, Paint paint) {
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 32;) {
            const long c = paint(x, y);
            int end = x + 1;
            // Same run merging as picture, on a fixed 32x32 grid.
            while (end < 32 && paint(end, y) == c)
                ++end;
            if (c >= 0)
                canvas.fill(RECT{at.x + x, at.y + y, at.x + end, at.y + y + 1},
                            static_cast<COLORREF>(c));
            x = end;
        }
    }
}

// Whether the glyph inks the pixel of the icon, the glyph placed with its top left corner at
// (left, top).
bool inked(const char* const* glyph, int left, int top, int x, int y) {
    const int gx = x - left, gy = y - top;
    // Outside the glyph's 12x18 box nothing is inked.
    return gx >= 0 && gx < 12 && gy >= 0 && gy < 18 && glyph[gy][gx] == 'x';
}

// Distance squared of a pixel's centre from the icon's centre, in quarter pixels.
int discDistance(int x, int y) {
    // Coordinates are doubled so pixel centres fall on whole numbers; e.g. x 0 gives dx -31, x 15
    // gives -1, x 31 gives 31.
    const int dx = 2 * x + 1 - 32, dy = 2 * y + 1 - 32;
    return dx * dx + dy * dy;
}

} // namespace

void systemIcon(Canvas& canvas, POINT at, int id) {
    constexpr long kWhite = RGB(255, 255, 255), kBlack = RGB(0, 0, 0), kRed = RGB(224, 0, 0),
                   kDarkRed = RGB(128, 0, 0), kBlue = RGB(0, 0, 192), kYellow = RGB(255, 224, 0),
                   kGrey = RGB(128, 128, 128);
    // A disc of radius 15 with a one-pixel rim.
    const auto disc = [](int x, int y, long rim, long inside) -> long {
        const int d = discDistance(x, y);
        // 900 and 784 are 30 and 28 half-pixels squared, radius 15 and 14 pixels. E.g. (0,15):
        // 961+1 = 962 is outside; (1,15): 841+1 = 842 is rim; (2,15): 729+1 = 730 is inside.
        return d > 30 * 30 ? -1 : d > 28 * 28 ? rim : inside;
    };
    // An id not listed draws nothing.
    switch (id) {
    case 32513: // IDI_HAND: white strokes crossing on a red disc
        icon(canvas, at, [&](int x, int y) {
            const long c = disc(x, y, kDarkRed, kRed);
            // The stroke is only drawn on the red inside, so the rim and the outside are kept.
            if (c != kRed)
                return c;
            // Pixels within 2 of either diagonal of the 9 to 22 square make the cross.
            const bool stroke = (std::abs(x - y) <= 2 || std::abs(x + y - 31) <= 2) && x >= 9 &&
                                x <= 22 && y >= 9 && y <= 22;
            return stroke ? kWhite : kRed;
        });
        return;
    case 32514: // IDI_QUESTION
        icon(canvas, at, [&](int x, int y) {
            const long c = disc(x, y, kGrey, kWhite);
            return c == kWhite && inked(kQuestionGlyph, 10, 7, x, y) ? kBlue : c;
        });
        return;
    case 32515: // IDI_EXCLAMATION: a black mark on a yellow triangle
        icon(canvas, at, [&](int x, int y) -> long {
            if (y < 2 || y > 29)
                return -1;
            // The triangle widens by one pixel on each side every second row.
            const int half = (y - 2) / 2 + 1;
            const int left = 16 - half, right = 15 + half;
            if (x < left || x > right)
                return -1;
            // The sloped sides and the bottom row are the black outline.
            if (x == left || x == right || y == 29)
                return kBlack;
            return inked(kExclamationGlyph, 10, 10, x, y) ? kBlack : kYellow;
        });
        return;
    case 32516: // IDI_ASTERISK: the information sign
        icon(canvas, at, [&](int x, int y) {
            const long c = disc(x, y, kGrey, kWhite);
            return c == kWhite && inked(kInformationGlyph, 10, 7, x, y) ? kBlue : c;
        });
        return;
    case 32512: // IDI_APPLICATION: a window with its caption
        icon(canvas, at, [&](int x, int y) -> long {
            if (x < 2 || x > 29 || y < 4 || y > 27)
                return -1;
            if (x == 2 || x == 29 || y == 4 || y == 27)
                return kBlack;
            // Rows 5 to 8 inside the black border are the caption, the rest white.
            return y < 9 ? kBlue : kWhite;
        });
        return;
    default:
        return;
    }
}

void raised(Canvas& canvas, const RECT& r) {
    // Raised: highlight outside, dark shadow under it; the inner ring uses light and shadow.
    edge(canvas, r, COLOR_BTNHIGHLIGHT, COLOR_3DDKSHADOW, COLOR_3DLIGHT, COLOR_BTNSHADOW);
}

void sunken(Canvas& canvas, const RECT& r) {
    // Sunken swaps the roles, shadow outside at top left and highlight at bottom right.
    edge(canvas, r, COLOR_BTNSHADOW, COLOR_BTNHIGHLIGHT, COLOR_3DDKSHADOW, COLOR_3DLIGHT);
}

void etched(Canvas& canvas, const RECT& r) {
    RECT inner{r.left + 1, r.top + 1, r.right, r.bottom};
    // The highlight frame is one pixel down and right of the shadow frame; drawing the shadow last
    // lets it win where they overlap.
    canvas.frame(inner, colour(COLOR_BTNHIGHLIGHT));
    RECT outer{r.left, r.top, r.right - 1, r.bottom - 1};
    canvas.frame(outer, colour(COLOR_BTNSHADOW));
}

void button(Canvas& canvas, const RECT& r, bool pushed) {
    canvas.fill(r, colour(COLOR_BTNFACE));
    if (!pushed) {
        raised(canvas, r);
        return;
    }
    // A pushed button has only dark frames, no highlight.
    canvas.frame(r, colour(COLOR_3DDKSHADOW));
    RECT inner = r;
    InflateRect(&inner, -1, -1);
    canvas.frame(inner, colour(COLOR_BTNSHADOW));
}

void checkBox(Canvas& canvas, POINT at, int check, bool disabled) {
    RECT box{at.x, at.y, at.x + 13, at.y + 13};
    // Indeterminate is drawn like disabled: grey face and grey mark.
    const bool grey = disabled || check == BST_INDETERMINATE;
    canvas.fill(box, colour(grey ? COLOR_BTNFACE : COLOR_WINDOW));
    sunken(canvas, box);
    // Any nonzero check, checked or indeterminate, draws the mark.
    if (check)
        picture(canvas, POINT{at.x + 3, at.y + 3}, kCheck, 7, [&](char c, int, int) -> long {
            return c == 'x' ? long(colour(grey ? COLOR_BTNSHADOW : COLOR_WINDOWTEXT)) : -1;
        });
}

void radio(Canvas& canvas, POINT at, bool checked, bool disabled) {
    picture(canvas, at, kRadio, 12, [&](char c, int x, int y) -> long {
        // The diagonal x + y < 11 splits the ring into a shadowed top left and a lit bottom right.
        const bool topLeft = x + y < 11;
        switch (c) {
        case 'o':
            return long(colour(topLeft ? COLOR_BTNSHADOW : COLOR_BTNHIGHLIGHT));
        case 'i':
            return long(colour(topLeft ? COLOR_3DDKSHADOW : COLOR_3DLIGHT));
        case 'd':
            // The dot letters are drawn only when checked; otherwise they take the face colour
            // like 'w'.
            if (checked)
                return long(colour(disabled ? COLOR_BTNSHADOW : COLOR_WINDOWTEXT));
            [[fallthrough]];
        case 'w':
            return long(colour(disabled ? COLOR_BTNFACE : COLOR_WINDOW));
        default:
            return -1;
        }
    });
}

void arrow(Canvas& canvas, const RECT& area, Arrow way, bool disabled) {
    const LONG room = std::min(area.right - area.left, area.bottom - area.top);
    // Areas at least 12 pixels on their short side get a 4-row arrow, smaller ones 3 rows.
    const int size = room >= 12 ? 4 : 3;
    if (disabled) {
        // A disabled arrow is a highlight copy offset by one with a shadow copy on top, an
        // embossed look.
        RECT shadow = area;
        OffsetRect(&shadow, 1, 1);
        triangle(canvas, shadow, way, size, colour(COLOR_BTNHIGHLIGHT));
        triangle(canvas, area, way, size, colour(COLOR_BTNSHADOW));
        return;
    }
    triangle(canvas, area, way, size, colour(COLOR_BTNTEXT));
}

void scrollBar(Canvas& canvas, const RECT& r, bool vertical, int minimum, int maximum, UINT page,
               int position, bool disabled) {
    const LONG length = vertical ? r.bottom - r.top : r.right - r.left;
    const LONG breadth = vertical ? r.right - r.left : r.bottom - r.top;
    // Arrow buttons are square at the bar's breadth but shrink to half the length on a short bar.
    const LONG side = std::min(breadth, length / 2);
    RECT first = r, second = r;
    if (vertical) {
        first.bottom = r.top + side;
        second.top = r.bottom - side;
    } else {
        first.right = r.left + side;
        second.left = r.right - side;
    }
    button(canvas, first, false);
    arrow(canvas, first, vertical ? Arrow::Up : Arrow::Left, disabled);
    button(canvas, second, false);
    arrow(canvas, second, vertical ? Arrow::Down : Arrow::Right, disabled);
    RECT between = r;
    if (vertical) {
        between.top = first.bottom;
        between.bottom = second.top;
    } else {
        between.left = first.right;
        between.right = second.left;
    }
    // E.g. a vertical bar 16 wide and 100 long: side 16, room 100 - 32 = 68.
    const LONG room = length - 2 * side;
    if (room <= 0)
        return;
    track(canvas, between);
    const long long range = static_cast<long long>(maximum) - minimum + 1;
    // No thumb when disabled, on an empty range, or when a page covers the whole range.
    if (disabled || range <= 0 || (page && page >= range))
        return;
    LONG thumb =
        page ? std::max<LONG>(8, LONG(room * static_cast<long long>(page) / range)) : breadth;
    if (thumb > room)
        return;
    // last is the highest position the thumb can reach: 99 - 9 = 90 in that example.
    const long long last =
        maximum - minimum - std::max<long long>(0, static_cast<long long>(page) - 1);
    const long long at = std::clamp<long long>(position - minimum, 0, std::max<long long>(0, last));
    // Position 45 gives (68 - 8) * 45 / 90 = 30 pixels from the track's start.
    const LONG offset = last > 0 ? LONG((room - thumb) * at / last) : 0;
    RECT knob = between;
    if (vertical) {
        knob.top += offset;
        knob.bottom = knob.top + thumb;
    } else {
        knob.left += offset;
        knob.right = knob.left + thumb;
    }
    button(canvas, knob, false);
}

void focus(Canvas& canvas, const RECT& r) {
    const COLORREF c = colour(COLOR_WINDOWTEXT);
    // Every second pixel of each side is set, a dotted rectangle.
    for (LONG x = r.left; x < r.right; x += 2) {
        pixel(canvas, x, r.top, c);
        pixel(canvas, x, r.bottom - 1, c);
    }
    for (LONG y = r.top; y < r.bottom; y += 2) {
        pixel(canvas, r.left, y, c);
        pixel(canvas, r.right - 1, y, c);
    }
}

// At least 1, so line positions always advance even if the measure reports zero height.
int lineHeight(Canvas& canvas) { return std::max<int>(1, canvas.measure(u"Ag").cy); }

void lines(Canvas& canvas, const RECT& box, const std::vector<std::u16string>& texts, int align,
           COLORREF c, bool disabled) {
    const int height = lineHeight(canvas);
    for (size_t i = 0; i < texts.size(); ++i) {
        RECT line{box.left, box.top + LONG(i) * height, box.right, box.top + LONG(i + 1) * height};
        // The first line is always drawn even when taller than the box.
        if (i > 0 && line.bottom > box.bottom)
            break; // the control's rectangle cuts what does not fit

        // Disabled text is embossed: a highlight copy offset by one pixel, then the shadow copy
        // over it.
        if (disabled) {
            RECT shadow = line;
            OffsetRect(&shadow, 1, 1);
            canvas.text(shadow, texts[i], colour(COLOR_BTNHIGHLIGHT), align);
            canvas.text(line, texts[i], colour(COLOR_BTNSHADOW), align);
            continue;
        }
        canvas.text(line, texts[i], c, align);
    }
}

} // namespace platform::ui::look
