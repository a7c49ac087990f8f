// Every dialog and page template of the module and of the resource library, made by the
// dialog manager in the font it names: each label of a static or a button must fit the
// rectangle its template gives it, in lines where its style wraps, as it is drawn.
#include "platform/gdi/Gdi.h"
#include "platform/kernel/Kernel.h"
#include "platform/kernel/Resource.h"
#include "platform/store/Machine.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Styles.h"
#include "platform/ui/TextLayout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Answers TRUE only to WM_INITDIALOG, so the dialog manager sets the default focus. Every other
// message gets FALSE, meaning the default handling applies and no template code runs.
INT_PTR CALLBACK PlainProc(HWND, UINT message, WPARAM, LPARAM) {
    return message == WM_INITDIALOG ? TRUE : FALSE;
}

// Turns UTF-16 units into UTF-8 for failure messages: one byte below 0x80, two below 0x800,
// otherwise three. For example, U+00E9 becomes 0xC3 0xA9.
std::string utf8(std::u16string_view text) {
    std::string out;
    for (char16_t c : text) {
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// Texts longer than 1023 units are cut there, leaving room for the terminator; class names are cut
// at 63.
std::u16string windowText(HWND window) {
    WCHAR text[1024] = {};
    GetWindowTextW(window, text, 1024);
    return text;
}

std::u16string className(HWND window) {
    WCHAR name[64] = {};
    GetClassNameW(window, name, 64);
    return name;
}

// Where a control draws its label, as the system lays its controls out: the text box
// inside the control's client rectangle, whether it wraps, and whether "&" marks mnemonics.
struct LabelBox {
    int width = 0;
    int height = 0;
    bool wrap = false;
    bool prefix = true;
};

// Returns false for controls whose label is not checked: statics of other types, buttons of other
// types and all other classes. GetClientRect puts left and top at 0, so right and bottom are the
// width and height.
bool labelBox(HWND control, LabelBox& box) {
    const DWORD style = DWORD(GetWindowLongW(control, GWL_STYLE));
    RECT client{};
    GetClientRect(control, &client);
    const std::u16string name = className(control);
    if (name == WC_STATICW) {
        const DWORD type = style & SS_TYPEMASK;
        if (type != SS_LEFT && type != SS_CENTER && type != SS_RIGHT && type != SS_SIMPLE &&
            type != SS_LEFTNOWORDWRAP)
            return false;
        // Only the three types up to SS_RIGHT wrap; SS_SIMPLE and SS_LEFTNOWORDWRAP stay on one
        // line.
        box = {client.right, client.bottom, type <= SS_RIGHT, !(style & SS_NOPREFIX)};
        return true;
    }
    if (name != WC_BUTTONW)
        return false;
    const bool multiline = (style & BS_MULTILINE) != 0;
    switch (style & BS_TYPEMASK) {
    case BS_PUSHBUTTON:
    case BS_DEFPUSHBUTTON:
        // Inside the raised edge and the focus rectangle.
        box = {client.right - 6, client.bottom - 4, multiline, true};
        return true;
    case BS_CHECKBOX:
    case BS_AUTOCHECKBOX:
    case BS_RADIOBUTTON:
    case BS_AUTORADIOBUTTON:
    case BS_3STATE:
    case BS_AUTO3STATE:
        // After the 13-pixel box and a gap of four.
        box = {client.right - 17, client.bottom, multiline, true};
        return true;
    case BS_GROUPBOX:
        // On the frame, eight pixels in from either end.
        box = {client.right - 16, client.bottom, false, true};
        return true;
    default:
        return false;
    }
}

// One label that overflows. needed is the measured width, or the height of its lines, and given is
// the box's matching side.
struct Misfit {
    std::string where;
    std::string text;
    int needed = 0;
    int given = 0;
    friend bool operator==(const Misfit&, const Misfit&) = default;
};

class TemplateTextTest : public ::testing::Test {
protected:
    void SetUp() override {
        machine::reset();
        // A memory context used only for measuring. Each control's font is selected into it and
        // the previous object is put back afterwards.
        dc_ = CreateCompatibleDC(nullptr);
        // A hidden popup that owns every dialog created from a template.
        host_ = CreateWindowExW(0, WC_STATICW, u"", WS_POPUP, 0, 0, 800, 600, nullptr, nullptr,
                                nullptr, nullptr);
        ASSERT_NE(host_, nullptr);
    }
    void TearDown() override {
        DestroyWindow(host_);
        DeleteDC(dc_);
        machine::reset();
    }

    // The misfits of every template of a library; `templates` counts those seen.
    std::vector<Misfit> Measure(const char16_t* library, int& templates) {
        // Looks through every integer id from 1 to 65535 for a dialog resource, so templates named
        // by strings are not visited. templates adds up over calls, because the test passes one
        // counter to both libraries.
        std::vector<Misfit> misfits;
        HMODULE module = LoadLibraryW(library);
        EXPECT_NE(module, nullptr) << utf8(library);
        if (!module)
            return misfits;
        for (int id = 1; id <= 0xFFFF; ++id) {
            if (!FindResourceW(module, MAKEINTRESOURCEW(id), RT_DIALOG))
                continue;
            ++templates;
            HWND dialog = CreateDialogParamW(module, MAKEINTRESOURCEW(id), host_, PlainProc, 0);
            EXPECT_NE(dialog, nullptr) << utf8(library) << " template " << id;
            if (!dialog)
                continue;
            // Only the dialog's direct children are checked.
            for (HWND c = GetWindow(dialog, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
                Check(c, utf8(library) + " #" + std::to_string(id), misfits);
            DestroyWindow(dialog);
        }
        FreeLibrary(module);
        return misfits;
    }

    void Check(HWND control, const std::string& where, std::vector<Misfit>& misfits) {
        LabelBox box;
        const std::u16string text = windowText(control);
        if (text.empty() || !labelBox(control, box))
            return;
        // When the control treats "&" as a prefix, the label is passed through shownLabel before
        // it is measured.
        const std::u16string label = box.prefix ? platform::ui::shownLabel(text) : text;
        auto font = reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0));
        HGDIOBJ previous = SelectObject(dc_, font);
        TEXTMETRICW metrics{};
        GetTextMetricsW(dc_, &metrics);
        auto measure = [this](std::u16string_view line) {
            SIZE size{};
            GetTextExtentPoint32W(dc_, line.data(), int(line.size()), &size);
            return int(size.cx);
        };
        // The lines are broken at the box's width by the same measuring function. A control can
        // add two misfits, one for its widest line and one, marked "(lines)", for its height. For
        // example, three lines at tmHeight 13 need 39.
        const std::vector<std::u16string> lines =
            platform::ui::breakLines(label, box.width, box.wrap, measure);
        int widest = 0;
        for (const std::u16string& line : lines)
            widest = std::max(widest, measure(line));
        SelectObject(dc_, previous);
        const std::string name = where + " control " + std::to_string(GetDlgCtrlID(control));
        if (widest > box.width)
            misfits.push_back({name, utf8(label), widest, box.width});
        const int height = int(lines.size()) * metrics.tmHeight;
        if (height > box.height)
            misfits.push_back({name + " (lines)", utf8(label), height, box.height});
    }

    HDC dc_ = nullptr;
    HWND host_ = nullptr;
};

std::string describe(const std::vector<Misfit>& misfits) {
    std::string out;
    for (const Misfit& m : misfits)
        out += m.where + " \"" + m.text + "\": needs " + std::to_string(m.needed) + ", has " +
               std::to_string(m.given) + "\n";
    return out;
}

TEST_F(TemplateTextTest, EveryLabelOfTheTemplatesFitsItsControl) {
    int templates = 0;
    std::vector<Misfit> misfits = Measure(u"TARNUI.DLL", templates);
    for (const Misfit& m : Measure(u"TARNRES.DLL", templates))
        misfits.push_back(m);
    // A floor on how many templates were found, so the test cannot pass by finding no templates at
    // all.
    EXPECT_GE(templates, 25);
    EXPECT_EQ(misfits, std::vector<Misfit>{}) << describe(misfits);
}

} // namespace
