// The generic groups as page 1000 has them (copies, orientation) and a check box writing
// one of two values, used as a person uses them.
#include "tests/ui_pages/PageFixture.h"

#include "model/GValueAttribute.h"
#include "ui/framework/GPageBuilders.h"
#include "ui/framework/GPropertyPage.h"
#include "ui/pages/GCheckValueWrapper.h"

#include <string>

namespace {

using namespace pagetest;

// Keys of the settings the page's groups write; each test reads back what a control stored through
// Setting with one of them.
constexpr uint32_t kCopies = 291;
constexpr uint32_t kRotation = 265;
constexpr uint32_t kBinding = 253;
constexpr uint32_t kPaperSize = 260;

// Opens page 1000 with the builder registered for it, and reads, types into or moves focus between
// its items by control id.
class GenericGroupsTest : public PageTest {
protected:
    // Page 1000 as the built-in plug-in builds it.
    void OpenPage1000() {
        // The page starts empty; the builder found for id 1000 adds its groups, and only then is
        // the page opened.
        auto page = std::make_unique<GPropertyPage>(nullptr, UIHelpers::GetUIResourceHandle(), 1000,
                                                    &Session(), 1, 100);
        GPageBuilders::Builder builder = GPageBuilders::Find(1000);
        // ASSERT in a void helper returns from the helper only, so the calling test goes on and
        // later checks fail too.
        ASSERT_NE(builder, nullptr);
        GPageBuild build{*page, Session(), nullptr};
        builder(build);
        ASSERT_NE(Open(std::move(page)), nullptr);
    }
    std::u16string Text(int id) {
        // GetWindowTextW stops at 64 units, and the zero fill keeps the buffer terminated even if
        // the call writes nothing.
        WCHAR text[64] = {};
        GetWindowTextW(Item(id), text, 64);
        return text;
    }
    // Typed into the copies edit, then the focus moves on as with the Tab key.
    void TypeCopies(std::u16string_view text) {
        // The cases read the setting only after the focus has left 1021, so what they see is what
        // leaving the edit stored.
        desktop::typeOver(Item(1021), text);
        desktop::tabTo(Item(1031));
    }
};

TEST_F(GenericGroupsTest, CopiesStayWithinTheRangeWhateverIsTyped) {
    OpenPage1000();
    EXPECT_EQ(Text(1021), u"1") << "the settings' copies";
    struct Case {
        const char16_t* typed;
        SHORT stored;
    } cases[] = {{u"0", 1}, {u"1200", 999}, {u"70000", 999}, {u"12", 12}, {u"abc", 12}};
    for (const Case& c : cases) {
        TypeCopies(c.typed);
        EXPECT_EQ(Setting(kCopies), c.stored) << std::string(c.typed, c.typed + 5);
    }
    EXPECT_EQ(Text(1021), u"12") << "text that is no number gives way to the value";

    TypeCopies(u"999");
    // Spinning up from 999 stays at the top of the range, spinning down steps by one to 998, and
    // the edit text follows the stored value.
    desktop::spin(Item(1022), 1);
    EXPECT_EQ(Setting(kCopies), 999);
    desktop::spin(Item(1022), -1);
    EXPECT_EQ(Setting(kCopies), 998);
    EXPECT_EQ(Text(1021), u"998");
    // Once the typing and spinning are done, the session's nesting count must be back at 0.
    EXPECT_EQ(Session().Nesting(), 0);
}

TEST_F(GenericGroupsTest, AQuarterTurnFlipsTheDuplexBindingAndAHalfTurnDoesNot) {
    // From rotation 0 and binding 1, item 1032 gives 90, a quarter turn that moves the binding to
    // 2, and item 1033 then gives 270, which differs from 90 by 180 and leaves the binding alone.
    Session().MakeAccessor().SetValue(kRotation, 0);
    Session().MakeAccessor().CreateValue(kBinding, 1);
    Session().MakeAccessor().SetValue(kBinding, 1);
    OpenPage1000();
    desktop::click(Item(1032));
    EXPECT_EQ(Setting(kRotation), 90);
    EXPECT_EQ(Setting(kBinding), 2);
    desktop::click(Item(1033));
    EXPECT_EQ(Setting(kRotation), 270);
    EXPECT_EQ(Setting(kBinding), 2) << "90 to 270 is a half turn";
    desktop::click(Item(1032));
    EXPECT_EQ(Setting(kRotation), 270) << "the same choice again changes nothing";
    EXPECT_EQ(Setting(kBinding), 2);
    EXPECT_EQ(IsDlgButtonChecked(window_, 1032), BST_CHECKED);
    EXPECT_EQ(IsDlgButtonChecked(window_, 1033), BST_CHECKED);
}

TEST_F(GenericGroupsTest, WithoutAHalfTurnOfThePaperPortraitStaysUpright) {
    Session().MakeAccessor().SetValue(kRotation, 90);
    // With a paper size that matches no medium, item 1033 starts disabled; the test forces its
    // check on so that picking 1031 can show rotation reset to 0 and the check cleared.
    Session().MakeAccessor().SetValue(kPaperSize, 9999); // no medium of the pool
    OpenPage1000();
    EXPECT_FALSE(IsWindowEnabled(Item(1033)));
    CheckDlgButton(window_, 1033, BST_CHECKED);
    desktop::click(Item(1031));
    EXPECT_EQ(Setting(kRotation), 0);
    EXPECT_EQ(IsDlgButtonChecked(window_, 1033), BST_UNCHECKED);
    EXPECT_FALSE(IsWindowEnabled(Item(1033)));
}

TEST_F(GenericGroupsTest, ACheckBoxWritesItsCheckedOrUncheckedValue) {
    constexpr uint32_t kKey = 9003;
    // The table ends with a {0, 0} entry and pairs control 1033 with 104.
    constexpr GControlEntry kTable[] = {{1033, 104}, {0, 0}};
    // The value starts at 2; the wrapper's arguments 2 and 1 are its checked and unchecked values,
    // so the box opens checked and the clicks write 1, then 2.
    host_.settings->AddChild(std::make_unique<GValueAttribute>(SHORT{2}, kKey));
    auto page = std::make_unique<GDialogBase>(1000, &Session(), 1, 100);
    page->AddGroup(std::make_unique<GCheckValueWrapper>(
        std::make_unique<GFeatureItem>(&Session(), kKey), kTable, 2, 1));
    ASSERT_NE(Open(std::move(page)), nullptr);
    EXPECT_EQ(IsDlgButtonChecked(window_, 1033), BST_CHECKED);
    desktop::click(Item(1033));
    EXPECT_EQ(Setting(kKey), 1);
    desktop::click(Item(1033));
    EXPECT_EQ(Setting(kKey), 2);
}

} // namespace
