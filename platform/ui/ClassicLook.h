// The system's classic look, drawn on a canvas: the raised and sunken edges of buttons and
// fields, the etched frame of a group, the check box, radio button and arrow glyphs, the
// scroll bar with its thumb, the dotted focus rectangle and labels, embossed when disabled.
// The window painter draws the standard controls with it.
#pragma once

#include "platform/ui/Controls.h"
#include "platform/ui/PaintServices.h"

#include <string>
#include <string_view>
#include <vector>

namespace platform::ui::look {

enum class Arrow { Up, Down, Left, Right };

// Two-pixel edges: a button's (light above and left), a field's (dark above and left).
void raised(Canvas& canvas, const RECT& r);
void sunken(Canvas& canvas, const RECT& r);
// A group's frame: a shadow line with a highlight line beside it.
void etched(Canvas& canvas, const RECT& r);
// A button face: filled, with its raised edge, or flat and dark-framed when pushed.
void button(Canvas& canvas, const RECT& r, bool pushed);
// The glyphs, the box or circle at its top left corner: 13 pixels, 12 for the circle.
void checkBox(Canvas& canvas, POINT at, int check, bool disabled);
void radio(Canvas& canvas, POINT at, bool checked, bool disabled);
// A filled triangle pointing its way, centred in the rectangle; small for narrow buttons.
void arrow(Canvas& canvas, const RECT& area, Arrow way, bool disabled);
// A scroll bar in the rectangle: arrow buttons at both ends and the thumb at the position
// in the range (none when disabled or when there is no room).
void scrollBar(Canvas& canvas, const RECT& r, bool vertical, int minimum, int maximum, UINT page,
               int position, bool disabled);
void focus(Canvas& canvas, const RECT& r);
// Lines of text, each one line high from the top of `box` (align 0 left, 1 centre, 2 right),
// embossed when disabled; the lines after the first that do not fit the box are left out.
void lines(Canvas& canvas, const RECT& box, const std::vector<std::u16string>& lines, int align,
           COLORREF colour, bool disabled);
// One of the system's icons (the ids of IDI_APPLICATION to IDI_ASTERISK), 32 pixels square
// from its top left corner: the stop sign, the question, the warning triangle, the
// information sign, or a window for the application; nothing for another id.
void systemIcon(Canvas& canvas, POINT at, int id);
// The line height of the canvas's font.
int lineHeight(Canvas& canvas);

} // namespace platform::ui::look
