// The dialogs the pages open, as a person sees them on the reference printer, in the dialog
// font they are laid out for: every line of a note shows, a row of buttons stands centred
// under the dialog, and a label ends before the control beside it begins.
#include "tests/ui/pages/ModuleSheetFixture.h"

#include "platform/gdi/Gdi.h"
#include "platform/ui/TextLayout.h"

#include <algorithm>
#include <string>

namespace {

using namespace sheettest;

// A control's rectangle in its dialog's client coordinates.
RECT InDialog(HWND control) {
    RECT r{};
    GetWindowRect(control, &r);
    MapWindowPoints(nullptr, GetParent(control), reinterpret_cast<POINT*>(&r), 2);
    return r;
}

class DialogLayoutTest : public ModuleSheetTest {
protected:
    void SetUp() override {
        ModuleSheetTest::SetUp();
        Install(kReferenceDrivers[0]);
        dc_ = CreateCompatibleDC(nullptr);
    }
    void TearDown() override {
        DeleteDC(dc_);
        ModuleSheetTest::TearDown();
    }
    // Runs `look` on the dialog the button of the document sheet's page opens, then cancels it.
    void OnDialog(const std::u16string& page, int button, const std::function<void(HWND)>& look) {
        DocumentSheet(
            nullptr, page,
            [&](HWND shown) {
                desktop::queueAction([&](HWND dialog) {
                    look(dialog);
                    desktop::click(GetDlgItem(dialog, IDCANCEL));
                });
                desktop::click(GetDlgItem(shown, button));
            },
            false);
    }
    // The width of a line in the control's font.
    int TextWidth(HWND control, std::u16string_view text) {
        auto font = reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0));
        HGDIOBJ previous = SelectObject(dc_, font);
        SIZE size{};
        GetTextExtentPoint32W(dc_, text.data(), int(text.size()), &size);
        SelectObject(dc_, previous);
        return int(size.cx);
    }
    int LineHeight(HWND control) {
        auto font = reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0));
        HGDIOBJ previous = SelectObject(dc_, font);
        TEXTMETRICW metrics{};
        GetTextMetricsW(dc_, &metrics);
        SelectObject(dc_, previous);
        return int(metrics.tmHeight);
    }
    // Where the label of a check box or radio button ends, in its dialog: after the 13-pixel
    // box and a gap of four.
    int LabelEnd(HWND button) {
        return int(InDialog(button).left) + 17 +
               TextWidth(button, platform::ui::shownLabel(WindowText(button)));
    }

    HDC dc_ = nullptr;
};

// The quality options: the note on the printer's defaults shows whole, in as many lines as it
// takes, and OK, Cancel and Help stand centred under the dialog.
TEST_F(DialogLayoutTest, TheQualityOptionsShowTheirWholeNoteOverCentredButtons) {
    OnDialog(u"Макет", 3032, [&](HWND dialog) {
        EXPECT_EQ(WindowText(dialog), u"Параметры качества");
        HWND note = GetDlgItem(dialog, 9002);
        const std::u16string text = WindowText(note);
        EXPECT_EQ(text, u"Используются стандартные параметры качества печати, заданные для "
                        u"принтера.");
        RECT box{};
        GetClientRect(note, &box);
        const auto lines = platform::ui::breakLines(
            text, box.right, true, [&](std::u16string_view line) { return TextWidth(note, line); });
        EXPECT_GE(lines.size(), 2u) << "the note is wider than the dialog";
        EXPECT_LE(int(lines.size()) * LineHeight(note), box.bottom) << "a line of the note is cut";
        // The note's lines stand above the first control under it.
        EXPECT_LE(InDialog(note).bottom, InDialog(GetDlgItem(dialog, 9009)).top);

        RECT client{};
        GetClientRect(dialog, &client);
        const RECT first = InDialog(GetDlgItem(dialog, IDOK));
        const RECT last = InDialog(GetDlgItem(dialog, 9));
        EXPECT_NEAR(first.left - client.left, client.right - last.right, 1)
            << "the buttons stand off-centre";
        EXPECT_EQ(InDialog(GetDlgItem(dialog, IDCANCEL)).top, first.top);
    });
}

// The watermark dialog's angle: each radio button's label ends before the control on its
// right begins, with room between them.
TEST_F(DialogLayoutTest, TheWatermarkAnglesLabelsEndBeforeTheFieldsBesideThem) {
    OnDialog(u"Эффекты", 6013, [&](HWND dialog) {
        struct Pair {
            int label;
            int beside;
        };
        for (const Pair pair : {Pair{5009, 5022}, Pair{5008, 5021}}) {
            SCOPED_TRACE(std::to_string(pair.label) + " beside " + std::to_string(pair.beside));
            HWND label = GetDlgItem(dialog, pair.label);
            const RECT own = InDialog(label), beside = InDialog(GetDlgItem(dialog, pair.beside));
            EXPECT_LE(LabelEnd(label), own.right) << "the label is cut";
            EXPECT_GE(beside.left - LabelEnd(label), 4) << "the label touches the control";
            EXPECT_LE(own.right, beside.left) << "the controls overlap";
        }
        // The field, its arrows and the radio button over it stay inside the angle's group.
        HWND group = nullptr;
        for (HWND c = GetWindow(dialog, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
            if (WindowText(c) == u"Угол")
                group = c;
        ASSERT_NE(group, nullptr);
        for (int id : {5021, 5022, 5028})
            EXPECT_LT(InDialog(GetDlgItem(dialog, id)).right, InDialog(group).right - 2) << id;
    });
}

} // namespace
