// The about box: its version line from the resource strings, the lines of the components the
// settings list, and its pictures, as a person opens it from page 1000.
#include "tests/support/TestPictures.h"
#include "tests/ui/pages/OwnerDrawn.h"
#include "tests/ui/pages/PageFixture.h"

#include "model/GStringAttribute.h"
#include "model/ModelKeys.h"
#include "persist/MChildIterator.h"
#include "ui/framework/GPageBuilders.h"
#include "ui/framework/GPropertyPage.h"
#include "ui/pages/GAboutFeature.h"

#include <string>

namespace {

using namespace pagetest;

// Key of the driver's configuration value that SetFrameworkLabel writes; the first test shows 1
// adds " (RNX 2.0)" to the version line and 0 leaves it off.
constexpr uint32_t kFrameworkLabel = 984;

// What ReadAndClose captured while the box was open: the version control's text and every list-box
// line in list order.
struct Shown {
    std::u16string version;
    std::vector<std::u16string> lines;
};

// What the dialog shows, read as it opens; then OK.
Shown ReadAndClose(HWND dialog) {
    Shown shown;
    // GetWindowTextW copies at most 255 characters plus the terminator into this buffer, so the
    // expected strings must stay shorter than that.
    WCHAR text[256] = {};
    GetWindowTextW(GetDlgItem(dialog, GAboutFeature::kVersionLine), text, 256);
    shown.version = text;
    // LB_GETCOUNT gives LB_ERR (-1) on failure, and the loop then runs no times, so the lines stay
    // empty.
    const LRESULT count =
        SendDlgItemMessageW(dialog, GAboutFeature::kComponentLines, LB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < count; ++i) {
        WCHAR line[256] = {};
        // The longest expected line is 73 characters (39 + 3 + 31), well within the 256-character
        // buffer.
        SendDlgItemMessageW(dialog, GAboutFeature::kComponentLines, LB_GETTEXT, WPARAM(i),
                            LPARAM(line));
        shown.lines.push_back(line);
    }
    // The box is modal: only this OK click ends it and lets Run in the test return IDOK.
    desktop::click(GetDlgItem(dialog, IDOK));
    return shown;
}

class AboutTest : public PageTest {
protected:
    // The tests describe their own components: the reference printer's go first.
    void SetUp() override {
        // The base SetUp runs first because it provides host_.settings, which is used right below.
        PageTest::SetUp();
        if (MPersistentObject* list = host_.settings->FindByKey(keys::kExtensionDescriptors)) {
            // Children are gathered before any is removed, so the iterator never walks a list that
            // is changing under it.
            std::vector<MPersistentObject*> children;
            std::unique_ptr<MChildIterator> each(list->NewChildIterator());
            while (each && each->Advance())
                children.push_back(each->Current());
            // The emptied list stays in the settings, so AddComponent finds it by key and does not
            // add a second one.
            for (MPersistentObject* child : children)
                delete list->RemoveChild(child);
        }
    }
    void SetFrameworkLabel(SHORT value) {
        // The value is updated when present and added only when missing, so calling this twice in
        // one test, as the first test does, leaves one attribute.
        MPersistentObject* capabilities = driver_->GetConfiguration();
        if (auto* found = MClassCast<GValueAttribute>(capabilities->FindByKey(kFrameworkLabel)))
            found->SetValue(value);
        else
            capabilities->AddChild(std::make_unique<GValueAttribute>(value, kFrameworkLabel));
    }
    // One child of setting 987 with the five fields (989, 990, 988, 993, 994 in that order).
    void AddComponent(const std::string& name, const char* version, const char* file,
                      const char* extensions, const char* note) {
        // The list is looked up once and cached. After SetUp it normally exists (emptied);
        // otherwise it is created here.
        if (!components_)
            components_ = host_.settings->FindByKey(keys::kExtensionDescriptors);
        if (!components_) {
            auto list = std::make_unique<GAttributeComposite>(keys::kExtensionDescriptors);
            // The raw pointer is taken before the move, because the settings own the list
            // afterwards.
            components_ = list.get();
            host_.settings->AddChild(std::move(list));
        }
        // Each component is an unkeyed composite that holds its fields under their own keys.
        auto child = std::make_unique<GAttributeComposite>(0);
        child->AddChild(std::make_unique<GStringAttribute>(name.c_str(), 989));
        child->AddChild(std::make_unique<GStringAttribute>(version, 990));
        child->AddChild(std::make_unique<GStringAttribute>(file, 988));
        child->AddChild(std::make_unique<GStringAttribute>(extensions, 993));
        child->AddChild(std::make_unique<GStringAttribute>(note, 994));
        components_->AddChild(std::move(child));
    }
    Shown RunAbout() {
        Shown shown;
        // The action must be queued before Run, which blocks in the modal loop. It captures shown
        // by reference, and shown outlives Run.
        desktop::queueAction([&](HWND dialog) { shown = ReadAndClose(dialog); });
        GAboutFeature feature(&Session());
        EXPECT_EQ(feature.Run(nullptr, GAboutFeature::kTemplate), IDOK);
        return shown;
    }
    MPersistentObject* components_ = nullptr;
};

TEST_F(AboutTest, WithoutComponentsOnlyTheVersionLineShows) {
    SetFrameworkLabel(0);
    Shown shown = RunAbout();
    // With label 0 the line ends at the release number and has no suffix.
    EXPECT_EQ(shown.version, u"Версия 4.3.2.207 Tarn FA - Bld. 1271 - CRel. 1271");
    EXPECT_TRUE(shown.lines.empty());
    SetFrameworkLabel(1);
    EXPECT_EQ(RunAbout().version, u"Версия 4.3.2.207 Tarn FA - Bld. 1271 - CRel. 1271 (RNX 2.0)");
}

TEST_F(AboutTest, EachComponentTakesFiveLinesCutToItsFields) {
    SetFrameworkLabel(0);
    AddComponent("Watermarks", "1.2", "WMEXT.DLL", "pages, job", "Tarn");
    // An empty name leaves this component out: the expected lines below hold only the other two.
    AddComponent("", "9.9", "SKIPPED.DLL", "none", "left out without a name");
    // Worked example: 50 'N's are cut to 39 and 40 'v's to 31, joined by three spaces, giving a
    // 73-character first line.
    AddComponent(std::string(50, 'N'), std::string(40, 'v').c_str(), "B.DLL", "job", "note");
    Shown shown = RunAbout();
    // Each shown component begins with a 70-dash separator and then has four lines: name and
    // version, file, extensions, note.
    const std::u16string dashes(70, u'-');
    const std::vector<std::u16string> expected = {
        dashes,
        u"Watermarks   1.2",
        u"   WMEXT.DLL",
        u"   Extension support: pages, job",
        u"   Tarn",
        dashes,
        std::u16string(39, u'N') + u"   " + std::u16string(31, u'v'),
        u"   B.DLL",
        u"   Extension support: job",
        u"   note",
    };
    EXPECT_EQ(shown.lines, expected);
}

// The box as it shows: its picture painted where the box is drawn, and the version line
// whole within its control.
TEST_F(AboutTest, TheBoxShowsItsPictureAndTheWholeVersionLine) {
    SetFrameworkLabel(1);
    int picture = 0;
    SIZE line{};
    RECT room{};
    desktop::queueAction([&](HWND dialog) {
        // The pixel count of control 11527 is taken while the box is open; the check below needs
        // more than 100.
        picture = ownerdrawn::Pixels(dialog, 11527);
        HWND version = GetDlgItem(dialog, GAboutFeature::kVersionLine);
        WCHAR text[256] = {};
        const int length = GetWindowTextW(version, text, 256);
        HDC dc = GetDC(version);
        // The control's own font is selected so the measured width matches how the control draws
        // its text. The old font is put back before the DC is released.
        HGDIOBJ old = SelectObject(dc, HGDIOBJ(SendMessageW(version, WM_GETFONT, 0, 0)));
        GetTextExtentPoint32W(dc, text, length, &line);
        SelectObject(dc, old);
        ReleaseDC(version, dc);
        // A client rectangle starts at 0, so room.right is the control's width.
        GetClientRect(version, &room);
        desktop::click(GetDlgItem(dialog, IDOK));
    });
    GAboutFeature feature(&Session());
    EXPECT_EQ(feature.Run(nullptr, GAboutFeature::kTemplate), IDOK);
    EXPECT_GT(picture, 100) << "the picture is drawn where the box is painted";
    EXPECT_GT(line.cx, 0);
    EXPECT_LE(line.cx, room.right) << "the version line fits its control";
}

TEST_F(AboutTest, TheAboutButtonsOfPage1000OpenTheBoxOverThePage) {
    // Page template 1000 is filled by its registered builder before Open, the same way the sheet
    // does it.
    auto page = std::make_unique<GPropertyPage>(nullptr, UIHelpers::GetUIResourceHandle(), 1000,
                                                &Session(), 1, 100);
    GPageBuild build{*page, Session(), nullptr};
    GPageBuilders::Find(1000)(build);
    ASSERT_NE(Open(std::move(page)), nullptr);
    int opened = 0;
    // One action is queued per button before its click, because each click blocks until the box it
    // opens is closed.
    for (int button : {1050, 11525}) {
        desktop::queueAction([&](HWND dialog) {
            ++opened;
            // Centred over the window that owns it: the page's top-level window, as the
            // sheet is on the desktop.
            RECT box{}, over{};
            GetWindowRect(dialog, &box);
            GetWindowRect(frame_, &over);
            EXPECT_EQ(GetParent(dialog), frame_);
            // Halving integer coordinates can be off by one, hence the tolerance of 1.
            EXPECT_NEAR((box.left + box.right) / 2, (over.left + over.right) / 2, 1);
            EXPECT_NEAR((box.top + box.bottom) / 2, (over.top + over.bottom) / 2, 1);
            // ReadAndClose is used here only to close the box with OK; what it read is not needed.
            ReadAndClose(dialog);
        });
        desktop::click(Item(button));
    }
    EXPECT_EQ(opened, 2);
    // Both boxes used their actions and none is left over, and the session's nesting is back to 0
    // after both closed.
    EXPECT_EQ(desktop::pendingActions(), 0u);
    EXPECT_EQ(Session().Nesting(), 0);
    // The owner-drawn button and the box's picture are painted from the library's bitmaps.
    const std::string png = testpictures::File("page1000.png");
    std::string error;
    // The window is drawn into the test pictures' file; on failure error holds the reason, which
    // is printed.
    EXPECT_TRUE(desktop::render(window_, png, &error)) << error;
    EXPECT_GT(ownerdrawn::Pixels(window_, 11525), 50) << "the About button's picture";
}

} // namespace
