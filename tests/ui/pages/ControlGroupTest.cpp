// Control groups, the combo and list items, and the dialog base's routing, on the templates
// of the resource library.
#include "tests/ui/pages/PageFixture.h"

#include "platform/ui/PropertySheet.h"
#include "ui/framework/GComboBoxItem.h"
#include "ui/framework/GListBoxItem.h"
#include "ui/framework/GPropertyPage.h"

#include <algorithm>

namespace {

using namespace pagetest;

// Each table pairs a control id with a help id and ends at a {0, 0} entry. These three controls
// carry help ids, and the what-is-this test below expects them back as pairs, without the
// terminator.
constexpr GControlEntry kOrientation[] = {{1031, 102}, {1032, 103}, {1033, 104}, {0, 0}};
// The help ids 0 and 0xFFFFFFFF are taken as they stand. The routing test expects a right click on
// one of these controls to reach its group as WM_CONTEXTMENU and to add no help call.
constexpr GControlEntry kNoHelp[] = {{1021, 0}, {1022, 0xFFFFFFFF}, {0, 0}};
// The first entry is already the terminator, so a group built on this table holds no controls.
constexpr GControlEntry kOnlyTerminator[] = {{0, 0}};

// Opens page 1000 with one group per table. The page owns the groups, and the fixture keeps plain
// pointers to them in table order.
class ControlGroupTest : public PageTest {
protected:
    // Page 1000 with the recording groups given, the first one returned.
    RecordingGroup* OpenWith(std::initializer_list<const GControlEntry*> tables) {
        // The page is built on template 1000 with the help flag on and topic 100; the help calls
        // below are checked for data 100.
        auto page = std::make_unique<GDialogBase>(1000, &Session(), 1, 100);
        RecordingGroup* first = nullptr;
        for (const GControlEntry* table : tables) {
            // Every group works with the same element_, so a test that needs a session must assign
            // it before calling OpenWith. The pointer kept in groups_ is valid only while the page
            // that takes the group is alive.
            auto group = std::make_unique<RecordingGroup>(&element_, table);
            groups_.push_back(group.get());
            // Keeps the group of the first table, so tests with a single table need no index into
            // groups_.
            if (!first)
                first = group.get();
            page->AddGroup(std::move(group));
        }
        // A null result from Open is reported as a failure, but the first group is still returned
        // to the caller.
        EXPECT_NE(Open(std::move(page)), nullptr);
        return first;
    }
    // Starts with no session; tests that route through the session assign one before OpenWith.
    GUIElement element_{nullptr};
    // Kept in table order, so groups_[1] is the group of the second table.
    std::vector<RecordingGroup*> groups_;
};

TEST_F(ControlGroupTest, TheStateCacheSkipsRepeatsUntilTheNextAttach) {
    element_ = GUIElement(&Session());
    RecordingGroup* group = OpenWith({kOrientation});
    // Reset after opening, so only the calls made below are counted.
    group->enableCalls = 0;
    group->EnableAll(1);
    // The second EnableAll(1) repeats the cached state and reaches no control, so all three calls
    // come from the first one.
    group->EnableAll(1);
    EXPECT_EQ(group->enableCalls, 3) << "one pass over the three controls";
    // A new state passes over all three controls again: 3 + 3 = 6.
    group->EnableAll(0);
    EXPECT_EQ(group->enableCalls, 6);
    EXPECT_FALSE(IsWindowEnabled(Item(1032)));
    // Attach forgets the cached state, so the repeated 0 below goes through again: 6 + 3 = 9.
    group->Attach(window_);
    group->EnableAll(0);
    EXPECT_EQ(group->enableCalls, 9) << "after Attach the first call reaches the controls";

    // A control asked on while its group is off stays off.
    group->EnableControl(1, 1);
    // The group's state of 0 wins over the request for the single control.
    EXPECT_FALSE(IsWindowEnabled(Item(1032)));

    // Hiding leaves the enabled state as it was.
    group->SetState(0);
    // State 0 has just enabled the controls; state 2 then hides them and leaves them enabled.
    group->SetState(2);
    for (int id : {1031, 1032, 1033}) {
        EXPECT_FALSE(IsWindowVisible(Item(id)));
        EXPECT_TRUE(IsWindowEnabled(Item(id)));
    }
    // State 1 brings the controls back shown but disabled.
    group->SetState(1);
    for (int id : {1031, 1032, 1033}) {
        EXPECT_TRUE(IsWindowVisible(Item(id)));
        EXPECT_FALSE(IsWindowEnabled(Item(id)));
    }
    // OwnsWindow returns 1 only for a window among the table's controls; 1050 is in no table.
    EXPECT_EQ(group->OwnsWindow(Item(1033)), 1);
    EXPECT_EQ(group->OwnsWindow(Item(1050)), 0);
    EXPECT_EQ(group->OwnsControlId(1032), 1);
    // Index 3 lies past the three controls and holds the terminator's 0.
    EXPECT_EQ(group->ControlIdAt(3), 0u) << "the terminator is copied";
}

TEST_F(ControlGroupTest, AReadOnlySheetShowsTheControlsAndKeepsThemOff) {
    // Access mode 1 makes this sheet read-only for the test.
    host_.accessMode = 1;
    element_ = GUIElement(&Session());
    RecordingGroup* group = OpenWith({kOrientation});
    // The group is hidden first and then asked for state 0. On a read-only sheet that request
    // shows the controls but keeps them disabled.
    group->SetState(2);
    group->SetState(0);
    for (int id : {1031, 1032, 1033}) {
        EXPECT_TRUE(IsWindowVisible(Item(id)));
        EXPECT_FALSE(IsWindowEnabled(Item(id)));
    }
    // The group's own flag still records the 0 request, even though its controls stayed off.
    EXPECT_EQ(group->Enabled(), 1) << "the group itself is on";
}

TEST_F(ControlGroupTest, ATableOfOnlyTheTerminatorOwnsNothingButKeepsItsFlags) {
    RecordingGroup* group = OpenWith({kOnlyTerminator});
    // 1021 is a control on the page, but no entry of this table names it.
    EXPECT_EQ(group->OwnsWindow(Item(1021)), 0);
    // An id of 0 matches only the terminator, which does not count as owned.
    EXPECT_EQ(group->OwnsControlId(0), 0);
    group->enableCalls = 0;
    group->EnableAll(0);
    group->ShowAll(0);
    // With no controls, no enable call is made. Enabled and Shown still take the 0 values that
    // were asked for.
    EXPECT_EQ(group->enableCalls, 0);
    EXPECT_EQ(group->Enabled(), 0);
    EXPECT_EQ(group->Shown(), 0);
    // ShowAll(0) reached no window, so control 1021 stays visible.
    EXPECT_TRUE(IsWindowVisible(Item(1021)));
}

TEST_F(ControlGroupTest, ComboAndListItemsAnswerWhatTheControlsHold) {
    // Template 2000 holds combo box 2015.
    auto page = std::make_unique<GDialogBase>(2000, &Session(), 1, 200);
    ASSERT_NE(Open(std::move(page)), nullptr);
    GComboBoxItem combo(window_, 2015);
    // SelectedData answers -1 while no item is selected.
    EXPECT_EQ(combo.SelectedData(), -1) << "nothing selected";
    // Each add returns the index at which the item landed.
    EXPECT_EQ(combo.AddStringWithData(KvWString(u"A4"), 9), 0);
    // 70000 does not fit in 16 bits; the read further down checks that it comes back whole.
    EXPECT_EQ(combo.AddStringWithData(KvWString(u"A4 "), 70000), 1);
    EXPECT_EQ(combo.AddStringWithData(KvWString(u"Letter"), 1), 2);
    combo.SelectByData(1);
    EXPECT_EQ(combo.CurrentIndex(), 2);
    // No item carries the value 4.
    combo.SelectByData(4);
    EXPECT_EQ(combo.CurrentIndex(), 2) << "a value no item carries leaves the selection";
    // "A4 " with its trailing space must select index 1, not "A4" at index 0.
    combo.SelectByText(KvCString("A4 "));
    EXPECT_EQ(combo.CurrentIndex(), 1) << "the text matches exactly";
    EXPECT_EQ(combo.SelectedData(), 70000) << "item data is not cut to 16 bits";
    KvCString text;
    EXPECT_EQ(combo.SelectedText(text), 1);
    EXPECT_EQ(text, KvCString("A4 "));
    // "A" begins two of the items but equals neither, so the selection stays at 1.
    combo.SelectByText(KvCString("A"));
    EXPECT_EQ(combo.CurrentIndex(), 1);

    // The about box holds the one list of the library's dialogs.
    GDialogBase about(11520, &Session(), 0, 0);
    // The about page is created as a modeless dialog over frame_, and ForwardingProc receives the
    // page through lParam. The test destroys the window itself at the end.
    HWND other = CreateDialogParamW(UIHelpers::GetUIResourceHandle(), MAKEINTRESOURCEW(11520),
                                    frame_, &ForwardingProc, LPARAM(&about));
    ASSERT_NE(other, nullptr);
    GListBoxItem list(other, 11522);
    // With nothing selected, the list answers 0xFFFF, not the combo's -1.
    EXPECT_EQ(list.SelectedData(), 0xFFFF);
    // The first item carries 0xFFFF, so the 7 read below can only come from the second item.
    list.AddStringWithData(KvWString(u"Лоток 1"), 0xFFFF);
    list.AddStringWithData(KvWString(u"Лоток 2"), 7);
    list.SelectByText(KvWString(u"Лоток 2"));
    EXPECT_EQ(list.SelectedData(), 7);
    KvWString item;
    EXPECT_EQ(list.SelectedText(item), 1);
    EXPECT_EQ(item, KvWString(u"Лоток 2"));
    // Deleting the matching text leaves one of the two items.
    list.DeleteByText(KvWString(u"Лоток 1"));
    EXPECT_EQ(list.Count(), 1);
    DestroyWindow(other);
}

// Builds the header that a WM_NOTIFY lParam points at: the sending window, its id and the
// notification code.
NMHDR Notice(HWND from, UINT_PTR id, UINT code) { return NMHDR{from, id, code}; }

TEST_F(ControlGroupTest, TheDialogProcedureAnswersEachMessageAsThePagesExpect) {
    element_ = GUIElement(&Session());
    // Two groups: controls 1031–1033, which have help ids, and 1021–1022, which do not.
    RecordingGroup* orientation = OpenWith({kOrientation, kNoHelp});
    RecordingGroup* noHelp = groups_[1];
    GDialogBase& page = *page_;
    desktop::startMessageLog();

    // Each case is one message sent straight to DialogProc, together with the value it must
    // return.
    struct Case {
        const char* name;
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
        INT_PTR result;
    };
    NMHDR setActive = Notice(window_, 0, PSN_SETACTIVE),
          killActive = Notice(window_, 0, PSN_KILLACTIVE), help = Notice(window_, 0, PSN_HELP),
          other = Notice(window_, 0, 12345);
    // An up-down notice from control 1022, with position 5 and delta 1; only the group that owns
    // 1022 should receive it.
    NMUPDOWN delta{Notice(Item(1022), 1022, UDN_DELTAPOS), 5, 1};
    // WM_INITDIALOG and the sheet's help answer 1, WM_VKEYTOITEM answers -2, and every other
    // message answers 0.
    const Case cases[] = {
        {"init", WM_INITDIALOG, 0, 0, 1},
        {"command", WM_COMMAND, MAKEWPARAM(1032, BN_CLICKED), LPARAM(Item(1032)), 0},
        {"set active", WM_NOTIFY, 0, LPARAM(&setActive), 0},
        {"kill active", WM_NOTIFY, 0, LPARAM(&killActive), 0},
        {"sheet help", WM_NOTIFY, 0, LPARAM(&help), 1},
        {"other notice", WM_NOTIFY, 0, LPARAM(&other), 0},
        {"spin", WM_NOTIFY, 1022, LPARAM(&delta), 0},
        {"key to item", WM_VKEYTOITEM, 0, 0, -2},
        {"cursor over nobody's window", WM_SETCURSOR, WPARAM(Item(1050)), 0, 0},
    };
    // The cases run in order, so kill-active reaches the groups before the spin notice does.
    for (const Case& c : cases)
        EXPECT_EQ(page.DialogProc(c.message, c.wParam, c.lParam), c.result) << c.name;
    // Only the group that owns 1032 counts the click.
    EXPECT_EQ(orientation->commands, 1) << "the click reached its owner";
    // Counts the WM_NOTIFY messages a group recorded.
    auto notices = [](const RecordingGroup* group) {
        return std::count(group->messages.begin(), group->messages.end(), UINT(WM_NOTIFY));
    };
    EXPECT_EQ(notices(orientation), 1) << "kill-active goes to every group";
    // 2 = kill-active plus the spin notice, while the first group received kill-active alone.
    EXPECT_EQ(notices(noHelp), 2) << "and the spin's notice to its owner only";
    // Each dispatch opens and closes the session's bracket, so the nesting depth is back at 0.
    EXPECT_EQ(Session().Nesting(), 0) << "every dispatch closed its bracket";

    // The Help button and the sheet's help ask for the page's topic.
    desktop::click(Item(1050)); // no group: nothing
    // Command id 9 is the page's Help button here.
    EXPECT_EQ(page.DialogProc(WM_COMMAND, MAKEWPARAM(9, BN_CLICKED), 0), 0);
    auto calls = desktop::helpCalls();
    // The click on 1050 added no call, so the two calls come from PSN_HELP and from the Help
    // button.
    ASSERT_EQ(calls.size(), 2u) << "PSN_HELP above and the Help button";
    for (const auto& call : calls) {
        EXPECT_EQ(call.command, UINT(HELP_CONTEXT));
        // 100 is the topic the page was given when it was constructed.
        EXPECT_EQ(call.data, 100u);
    }

    // What-is-this on a control with help ids shows its group's table; a right click on a
    // control whose group has none goes to the group instead.
    desktop::rightClick(Item(1033));
    calls = desktop::helpCalls();
    // The right click on 1033 adds the third call: HELP_CONTEXTMENU with the group's pairs,
    // without the terminator.
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls.back().command, UINT(HELP_CONTEXTMENU));
    EXPECT_EQ(calls.back().ids,
              (std::vector<std::pair<DWORD, DWORD>>{{1031, 102}, {1032, 103}, {1033, 104}}));
    // Cleared, so the search below finds only the message caused by this right click.
    noHelp->messages.clear();
    desktop::rightClick(Item(1021));
    // The group of 1021 has no help ids, so no help call is added.
    EXPECT_EQ(desktop::helpCalls().size(), 3u);
    EXPECT_NE(std::find(noHelp->messages.begin(), noHelp->messages.end(), UINT(WM_CONTEXTMENU)),
              noHelp->messages.end());
    // Help requested on a control is answered with HELP_WM_HELP.
    desktop::help(Item(1031));
    EXPECT_EQ(desktop::helpCalls().back().command, UINT(HELP_WM_HELP));
}

TEST_F(ControlGroupTest, APageRecordCarriesTheHelpFlagOnlyWhenThePageHasHelp) {
    for (int hasHelp : {0, 1}) {
        // Zeroed, so every field checked below was filled by the page's constructor.
        PROPSHEETPAGEW record{};
        GPropertyPage page(&record, UIHelpers::GetUIResourceHandle(), 1000, &Session(), hasHelp,
                           100);
        // Only the page with help adds 0x20 to the flags: 0x10 without help, 0x30 with it.
        EXPECT_EQ(record.dwFlags, hasHelp ? 0x30u : 0x10u);
        EXPECT_EQ(record.pszTemplate, MAKEINTRESOURCEW(1000));
        // The record routes the sheet's messages through PropertyPageProc.
        EXPECT_EQ(record.pfnDlgProc, &PropertyPageProc);
    }
}

} // namespace
