/*
 * Turns a control's text into what is drawn. shownLabel strips the mnemonic ampersands. breakLines
 * splits at line feeds, drops a carriage return before each one, and passes each non-empty line to
 * wrapLine when wrapping is asked for. wrapLine measures prefixes with the caller's TextMeasure,
 * which alone decides pixel widths, and cuts them at word ends. Nothing is kept between calls;
 * each result goes only into the returned vector.
 */
#include "platform/ui/TextLayout.h"

namespace platform::ui {
namespace {

bool isSpace(char16_t c) { return c == u' ' || c == u'\t'; }

// Breaks one line of the text (without line breaks) to the width.
void wrapLine(std::u16string_view line, int width, const TextMeasure& measure,
              std::vector<std::u16string>& out) {
    while (!line.empty()) {
        if (measure(line) <= width) {
            out.emplace_back(line);
            return;
        }
        // The longest run of whole words that fits; at least the first word.
        size_t cut = std::u16string_view::npos;
        // A cut can fall only where a space follows a non-space, that is, at the end of a word.
        // The loop stops at the first such end that overflows, so cut holds the last end that fit.
        // With width 50, "aa bb cc" at 10 px per character cuts at 5 and gives "aa bb", then "cc".
        for (size_t i = 1; i < line.size(); ++i) {
            if (!isSpace(line[i]) || isSpace(line[i - 1]))
                continue;
            if (measure(line.substr(0, i)) > width) {
                if (cut == std::u16string_view::npos)
                    cut = i;
                break;
            }
            cut = i;
        }
        // No word end before the text's last character means one word, perhaps with leading
        // spaces; it goes out whole even when too wide.
        if (cut == std::u16string_view::npos) {
            out.emplace_back(line);
            return;
        }
        out.emplace_back(line.substr(0, cut));
        line.remove_prefix(cut);
        // The spaces at the cut are dropped, so the next line starts with a word and is measured
        // without them.
        while (!line.empty() && isSpace(line.front()))
            line.remove_prefix(1);
    }
}

} // namespace

std::u16string shownLabel(std::u16string_view text) {
    std::u16string shown;
    shown.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        // A "&" with a character after it is skipped and that character kept: "a&&b" shows "a&b"
        // and "&File" shows "File". A lone "&" at the very end is kept.
        if (text[i] == u'&' && i + 1 < text.size())
            ++i;
        shown.push_back(text[i]);
    }
    return shown;
}

std::vector<std::u16string> breakLines(std::u16string_view text, int width, bool wrap,
                                       const TextMeasure& measure) {
    std::vector<std::u16string> lines;
    size_t start = 0;
    while (true) {
        size_t end = text.find(u'\n', start);
        std::u16string_view line = text.substr(
            start, end == std::u16string_view::npos ? std::u16string_view::npos : end - start);
        if (!line.empty() && line.back() == u'\r')
            line.remove_suffix(1);
        // Empty lines go out as empty entries even when wrapping, so blank lines in the text
        // survive.
        if (wrap && !line.empty())
            wrapLine(line, width, measure, lines);
        else
            lines.emplace_back(line);
        if (end == std::u16string_view::npos)
            break;
        start = end + 1;
    }
    return lines;
}

} // namespace platform::ui
