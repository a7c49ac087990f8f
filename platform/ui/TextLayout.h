// How a control's text is laid out when it is drawn: the label as shown (its mnemonic
// marks taken out) and its lines as the system's text drawing breaks them, at the text's
// own line breaks and, where the control's style wraps, between words so that each line
// fits the width. The window painter draws by it; a check of the templates measures by it.
#pragma once

#include "platform/kernel/WinTypes.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::ui {

// The width of a line of text in pixels, in the font it is drawn in.
using TextMeasure = std::function<int(std::u16string_view line)>;

// A button's or a static's label: "&" marks the next character as its mnemonic and is not
// shown; "&&" shows one "&".
TARN_PLATFORM_API std::u16string shownLabel(std::u16string_view text);

// The lines of a text: "\r\n" and "\n" end lines; with `wrap`, a line wider than `width`
// breaks after its last space that lets it fit, the spaces at the break taken out. A word
// wider than the width stands alone on its line, which the drawing then cuts.
TARN_PLATFORM_API std::vector<std::u16string> breakLines(std::u16string_view text, int width,
                                                         bool wrap, const TextMeasure& measure);

} // namespace platform::ui
