// A message box laid out as a dialog of the system's (its icon, the text in lines beside it,
// the buttons of its kind in a row under it), made hidden, rendered and destroyed.
#include "platform/ui/Desktop.h"
#include "platform/ui/DialogTemplate.h"
#include "platform/ui/Window.h"

#include <algorithm>

namespace platform::ui {
namespace {

// Dialog units of an 8-point font: a line of text is 8 high; an average character is
// taken as 5 wide, so that Cyrillic text fits.
constexpr int kMargin = 7;
constexpr int kLineHeight = 9;
constexpr int kMaxLine = 64; // characters of the widest line before it wraps
constexpr int kButtonWidth = 50;
constexpr int kButtonHeight = 14;
// The icon is 32 pixels square: 22 by 20 units of the dialog font's 6 by 13 pixels.
constexpr int kIconWidth = 22;
constexpr int kIconHeight = 20;
constexpr int kIconGap = 6;

int unitsOf(size_t characters) { return static_cast<int>(characters * 5); }

// The text in lines: its own line breaks, and long lines wrapped between words.
std::vector<std::u16string> linesOf(std::u16string_view text) {
    std::vector<std::u16string> lines;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find(u'\n', start);
        std::u16string_view line = text.substr(
            start, end == std::u16string_view::npos ? std::u16string_view::npos : end - start);
        if (!line.empty() && line.back() == u'\r')
            line.remove_suffix(1);
        while (line.size() > kMaxLine) {
            size_t cut = line.rfind(u' ', kMaxLine);
            if (cut == std::u16string_view::npos || cut == 0)
                cut = kMaxLine;
            lines.emplace_back(line.substr(0, cut));
            line.remove_prefix(std::min(line.size(), cut + (line[cut] == u' ' ? 1 : 0)));
        }
        lines.emplace_back(line);
        if (end == std::u16string_view::npos)
            break;
        start = end + 1;
    }
    return lines;
}

struct Button {
    int id;
    const char16_t* text;
};

std::vector<Button> buttonsOf(UINT style) {
    const Button ok{IDOK, u"OK"}, cancel{IDCANCEL, u"Отмена"}, abort{IDABORT, u"Прервать"},
        retry{IDRETRY, u"Повтор"}, ignore{IDIGNORE, u"Пропустить"}, yes{IDYES, u"Да"},
        no{IDNO, u"Нет"};
    switch (style & MB_TYPEMASK) {
    case MB_OKCANCEL:
        return {ok, cancel};
    case MB_ABORTRETRYIGNORE:
        return {abort, retry, ignore};
    case MB_YESNOCANCEL:
        return {yes, no, cancel};
    case MB_YESNO:
        return {yes, no};
    case MB_RETRYCANCEL:
        return {retry, cancel};
    default:
        return {ok};
    }
}

// The system's icon of the style (an IDI_ id); 0 for none.
WORD iconOf(UINT style) {
    switch (style & MB_ICONMASK) {
    case MB_ICONHAND:
        return 32513; // IDI_HAND
    case MB_ICONQUESTION:
        return 32514; // IDI_QUESTION
    case MB_ICONEXCLAMATION:
        return 32515; // IDI_EXCLAMATION
    case MB_ICONINFORMATION:
        return 32516; // IDI_ASTERISK
    default:
        return 0;
    }
}

DialogTemplateItem control(const char16_t* className, DWORD style, int id, RECT units,
                           std::u16string title) {
    DialogTemplateItem item;
    item.className = className;
    item.style = style | WS_CHILD | WS_VISIBLE;
    item.id = static_cast<DWORD>(id);
    item.units = units;
    item.title = std::move(title);
    return item;
}

} // namespace
} // namespace platform::ui

namespace desktop {

bool renderMessageBox(std::u16string_view caption, std::u16string_view text, UINT style,
                      const std::string& pngPath, std::string* error) {
    using namespace platform::ui;
    std::vector<std::u16string> lines = linesOf(text);
    std::vector<Button> buttons = buttonsOf(style);
    const WORD icon = iconOf(style);
    size_t widest = 0;
    for (const std::u16string& line : lines)
        widest = std::max(widest, line.size());
    const int textLeft = kMargin + (icon ? kIconWidth + kIconGap : 0);
    const int buttonsWidth =
        static_cast<int>(buttons.size()) * (kButtonWidth + 4) - 4 + 2 * kMargin;
    const int width = std::max({textLeft + unitsOf(widest) + kMargin, buttonsWidth, 120});
    // The text stands beside the icon, centred on it when it is shorter.
    const int textHeight = static_cast<int>(lines.size()) * kLineHeight;
    const int textTop = kMargin + (icon ? std::max(0, (kIconHeight - textHeight) / 2) : 0);
    const int textBottom =
        std::max(textTop + textHeight, icon ? kMargin + kIconHeight : kMargin + textHeight);

    DialogTemplate t;
    t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
    t.caption = std::u16string(caption);
    t.hasFont = true;
    t.points = 8;
    t.weight = 400; // regular
    t.face = u"MS Shell Dlg";
    if (icon) {
        DialogTemplateItem picture =
            control(WC_STATICW, SS_ICON, 0xFFFF,
                    RECT{kMargin, kMargin, kMargin + kIconWidth, kMargin + kIconHeight}, u"");
        picture.titleIsId = true;
        picture.titleId = icon;
        t.items.push_back(picture);
    }
    for (size_t i = 0; i < lines.size(); ++i) {
        const int top = textTop + static_cast<int>(i) * kLineHeight;
        t.items.push_back(control(WC_STATICW, SS_LEFT, 0xFFFF,
                                  RECT{textLeft, top, width - kMargin, top + 8}, lines[i]));
    }
    const UINT defaultIndex = (style & MB_DEFMASK) >> 8;
    int x = width - kMargin - (static_cast<int>(buttons.size()) * (kButtonWidth + 4) - 4);
    const int top = textBottom + kMargin;
    for (size_t i = 0; i < buttons.size(); ++i) {
        DWORD kind = i == defaultIndex ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON;
        t.items.push_back(control(WC_BUTTONW, kind | WS_TABSTOP, buttons[i].id,
                                  RECT{x, top, x + kButtonWidth, top + kButtonHeight},
                                  buttons[i].text));
        x += kButtonWidth + 4;
    }
    t.units = RECT{0, 0, width, top + kButtonHeight + kMargin};
    HWND box = createDialog(nullptr, t, nullptr, nullptr, 0, u"", false);
    if (!box) {
        if (error)
            *error = "the message box could not be laid out";
        return false;
    }
    bool rendered = render(box, pngPath, error);
    DestroyWindow(box);
    return rendered;
}

} // namespace desktop
