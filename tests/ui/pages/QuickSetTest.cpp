// Quick sets: the pool a session keeps and stores, the quick-set controls of the document
// pages driven as a person would (typing, the button, choices, answers to the messages and
// the name prompt), and what applying a stored set corrects.
#include "tests/ui/pages/PageFixture.h"

#include "model/GState.h"
#include "model/GStringAttribute.h"
#include "model/GValueAttribute.h"
#include "model/ModelKeys.h"
#include "persist/MChildIterator.h"
#include "platform/kernel/Crt.h"
#include "platform/store/Machine.h"
#include "platform/ui/Styles.h"
#include "ui/framework/GGetStringDialog.h"
#include "ui/framework/GPageBuilders.h"
#include "ui/framework/GPropertyPage.h"
#include "ui/pages/GCustomPaperSizeFeature.h"
#include "ui/pages/GQuickSetFeature.h"
#include "ui/pages/GQuickSetWrapper.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace pagetest;
using QF = GQuickSetFeature;

class QuickSetTest : public PageTest {
protected:
    // The default machine, whose code page the module's runtime takes when it loads.
    void SetUp() override {
        PageTest::SetUp();
        ASSERT_NE(crt_setlocale(CRT_LC_ALL, ".ACP"), nullptr);
        machine::clearMessageBoxes();
    }
    void TearDown() override {
        PageTest::TearDown();
        crt_setlocale(CRT_LC_ALL, "C");
    }
    static std::string Narrow(const char16_t* text) {
        return KvWString(text).toMultiByteText().data();
    }
    MPersistentObject* Pool() { return Session().QuicksetPool(nullptr); }
    std::vector<std::string> PoolNames() {
        std::vector<std::string> names;
        std::unique_ptr<MChildIterator> each(Pool()->NewChildIterator());
        while (each->Advance()) {
            auto* name =
                MClassCast<GStringAttribute>(each->Current()->FindByKey(keys::kQuickSetName));
            names.push_back(name ? name->GetValue().data() : "<none>");
        }
        return names;
    }
    MPersistentObject* Entry(const std::string& name) {
        std::unique_ptr<MChildIterator> each(Pool()->NewChildIterator());
        while (each->Advance()) {
            auto* found =
                MClassCast<GStringAttribute>(each->Current()->FindByKey(keys::kQuickSetName));
            if (found && name == found->GetValue().data())
                return each->Current();
        }
        return nullptr;
    }
    // A setting of an older driver that the device's default settings no longer list.
    static constexpr uint32_t kStaleKey = 4242;
    // Where the watermark prints: 2 for no watermark.
    static constexpr uint32_t kPlacementKey = 382;
    static std::vector<std::unique_ptr<MPersistentObject>> Stale() {
        std::vector<std::unique_ptr<MPersistentObject>> extra;
        extra.push_back(std::make_unique<GValueAttribute>(7, kStaleKey));
        return extra;
    }
    static SHORT ValueIn(MPersistentObject* in, uint32_t key) {
        auto* value = MClassCast<GValueAttribute>(in ? in->FindByKey(key) : nullptr);
        return value ? value->GetValue() : SHORT(-999);
    }
    // A set saved from the current settings by an earlier sheet, with extra settings.
    void Store(const std::string& name,
               std::vector<std::unique_ptr<MPersistentObject>> extra = {}) {
        auto entry = std::make_unique<GState>(0);
        MPersistentObject* defaults = Session().Capabilities()->FindByKey(keys::kQuickSetDefaults);
        std::unique_ptr<MChildIterator> listed(defaults->NewChildIterator());
        while (listed->Advance())
            if (MPersistentObject* value = host_.settings->FindByKey(listed->Current()->Key()))
                entry->AddChild(value->CloneTree());
        for (auto& attribute : extra)
            entry->AddChild(std::move(attribute));
        entry->AddChild(std::make_unique<GStringAttribute>(name.c_str(), keys::kQuickSetName));
        Pool()->AddChild(std::move(entry));
    }
    HWND OpenPage(WORD id = 1000) {
        auto page = std::make_unique<GPropertyPage>(nullptr, UIHelpers::GetUIResourceHandle(), id,
                                                    &Session(), 1, WORD(id / 10));
        GPageBuild build{*page, Session(), nullptr};
        GPageBuilders::Find(id)(build);
        return Open(std::move(page));
    }
    // The sheet closes (the session stores its pool) and a new one opens on the settings.
    void CloseSheet() {
        DestroyWindow(window_);
        DestroyWindow(frame_);
        window_ = frame_ = nullptr;
        page_.reset();
        session_.reset();
    }
    GQuickSetWrapper* Wrapper() {
        for (size_t i = 0; i < page_->GroupCount(); ++i)
            if (auto* wrapper = dynamic_cast<GQuickSetWrapper*>(page_->GroupAt(i)))
                return wrapper;
        return nullptr;
    }
    std::u16string ComboText() {
        WCHAR text[300] = {};
        GetWindowTextW(Item(1011), text, 300);
        return text;
    }
    std::u16string ButtonText() {
        WCHAR text[300] = {};
        GetWindowTextW(Item(1012), text, 300);
        return text;
    }
    std::vector<std::string> Listed() {
        std::vector<std::string> names;
        const LRESULT count = SendMessageW(Item(1011), CB_GETCOUNT, 0, 0);
        for (LRESULT i = 0; i < count; ++i) {
            WCHAR text[300] = {};
            SendMessageW(Item(1011), CB_GETLBTEXT, WPARAM(i), LPARAM(text));
            names.push_back(KvWString(text).toMultiByteText().data());
        }
        return names;
    }
    void Choose(const std::string& name) {
        const std::vector<std::string> names = Listed();
        for (size_t i = 0; i < names.size(); ++i)
            if (names[i] == name) {
                desktop::choose(Item(1011), int(i));
                return;
            }
        ADD_FAILURE() << "not listed: " << name;
    }
    void TypeAndPress(const char16_t* name) {
        desktop::typeOver(Item(1011), name);
        desktop::click(Item(1012));
    }
    std::string DefaultName() { return Narrow(u" По умолчанию"); }
    std::vector<std::u16string> Captions() {
        std::vector<std::u16string> captions;
        for (const auto& box : machine::messageBoxes())
            captions.push_back(box.text);
        return captions;
    }
    static std::u16string Loaded(UINT id) {
        KvWString text;
        UIHelpers::LoadResourceString(id, text);
        return std::u16string(text.data(), text.length());
    }
};

TEST_F(QuickSetTest, TheFirstActivationShowsTheDefaultSetRebuiltFromTheDeviceDefaults) {
    // A Default set stored by an older sheet holds values the device no longer has.
    Store(DefaultName(), {});
    Entry(DefaultName())
        ->ReplaceChildByKey(keys::kPaperSize, std::make_unique<GValueAttribute>(9, 260).get());
    OpenPage();
    EXPECT_EQ(ComboText(), u" По умолчанию");
    EXPECT_EQ(ButtonText(), u"Удалить");
    EXPECT_FALSE(IsWindowEnabled(Item(1012)));
    EXPECT_EQ(Wrapper()->Mode(), GQuickSetWrapper::kDefault);
    MPersistentObject* rebuilt = Entry(DefaultName());
    ASSERT_NE(rebuilt, nullptr);
    EXPECT_EQ(ValueIn(rebuilt, keys::kPaperSize), SHORT(Session().QueryDriverWord()));
    EXPECT_EQ(ValueIn(rebuilt, keys::kOutputBin), 1);
    EXPECT_EQ(PoolNames(), (std::vector<std::string>{DefaultName()}));
    EXPECT_EQ(Setting(keys::kQuickSetEdited), 0);
}

TEST_F(QuickSetTest, SettingsMatchingNoSetShowTheUntitledNameAndKeepTheCandidate) {
    ASSERT_TRUE(Session().MakeAccessor().SetValue(keys::kPaperSize, 9));
    OpenPage();
    EXPECT_EQ(Wrapper()->Mode(), GQuickSetWrapper::kUnsaved);
    EXPECT_EQ(ComboText(), u"Без названия");
    EXPECT_EQ(Setting(keys::kQuickSetEdited), 1);
    KvCString name;
    ASSERT_TRUE(Session().MakeAccessor().GetNarrowString(keys::kQuickSetName, name));
    EXPECT_EQ(std::string(name.data()), DefaultName());
}

// A change on the page itself makes the settings match no set: Save is there at once, not
// only after the next page shows.
TEST_F(QuickSetTest, AChangeOnThePageEnablesSaveAtOnce) {
    OpenPage();
    ASSERT_FALSE(IsWindowEnabled(Item(1012))) << "the Default set is selected";
    desktop::click(Item(1032)); // landscape
    EXPECT_EQ(Wrapper()->Mode(), GQuickSetWrapper::kUnsaved);
    EXPECT_EQ(ButtonText(), u"Сохранить");
    EXPECT_TRUE(IsWindowEnabled(Item(1012)));
}

TEST_F(QuickSetTest, TheUserActionsOfTheNameAndTheButton) {
    struct Case {
        const char* what;
        int storedBefore;                      // user sets in the pool besides the Default
        const char16_t* typed;                 // into the combo, then the button
        std::vector<int> answers;              // message boxes, in order
        std::optional<const char16_t*> prompt; // the name typed into the prompt; null cancels
        std::vector<UINT> messages;            // string ids of the message boxes shown
        std::vector<UINT> styles;
        bool saved;
        const char* savedAs;
    } cases[] = {
        {"ten stored: saved", 9, u"Mine", {}, std::nullopt, {}, {}, true, "Mine"},
        {"eleven stored: refused",
         10,
         u"Mine",
         {},
         std::nullopt,
         {11012},
         {MB_OK | MB_ICONINFORMATION},
         false,
         nullptr},
        {"blanks: the prompt names it", 0, u"   ", {}, u"Named", {}, {}, true, "Named"},
        {"blanks: cancelled prompt", 0, u"   ", {}, nullptr, {}, {}, false, nullptr},
        {"untitled: the prompt", 0, u"Без названия", {}, u"Other", {}, {}, true, "Other"},
        {"the default name",
         0,
         u" По умолчанию",
         {},
         std::nullopt,
         {11054},
         {MB_OK | MB_ICONSTOP},
         false,
         nullptr},
        {"a stored name, no",
         1,
         u"Set 0",
         {IDNO},
         std::nullopt,
         {11053},
         {MB_YESNO | MB_ICONQUESTION},
         false,
         nullptr},
        {"a stored name, yes",
         1,
         u"Set 0",
         {IDYES},
         std::nullopt,
         {11053},
         {MB_YESNO | MB_ICONQUESTION},
         true,
         "Set 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        // The stored sets come from an older driver: they hold a setting the device no
        // longer lists, which no capture of the current settings takes.
        for (int i = 0; i < c.storedBefore; ++i)
            Store("Set " + std::to_string(i), Stale());
        OpenPage();
        const size_t before = PoolNames().size();
        const bool replacing = c.savedAs && Entry(c.savedAs) != nullptr;
        if (replacing) {
            ASSERT_NE(Entry(c.savedAs)->FindByKey(kStaleKey), nullptr);
        }
        machine::queueMessageBoxAnswers(c.answers);
        bool prompted = false;
        if (c.prompt) {
            desktop::queueAction([&](HWND dialog) {
                prompted = true;
                if (*c.prompt) {
                    desktop::typeOver(GetDlgItem(dialog, GGetStringDialog::kEdit), *c.prompt);
                    desktop::click(GetDlgItem(dialog, IDOK));
                } else {
                    desktop::click(GetDlgItem(dialog, IDCANCEL));
                }
            });
        }
        machine::clearMessageBoxes();
        TypeAndPress(c.typed);
        EXPECT_EQ(prompted, c.prompt.has_value());
        EXPECT_EQ(desktop::pendingActions(), 0u);
        const auto boxes = machine::messageBoxes();
        ASSERT_EQ(boxes.size(), c.messages.size());
        for (size_t i = 0; i < boxes.size(); ++i) {
            EXPECT_EQ(boxes[i].text, Loaded(c.messages[i]));
            EXPECT_EQ(boxes[i].caption, u"Готовые наборы");
            EXPECT_EQ(boxes[i].style, c.styles[i]);
        }
        const size_t after = PoolNames().size();
        if (c.saved) {
            ASSERT_NE(Entry(c.savedAs), nullptr);
            EXPECT_EQ(Entry(c.savedAs)->FindByKey(kStaleKey), nullptr) << "a new capture";
            EXPECT_EQ(after, replacing ? before : before + 1);
            EXPECT_EQ(Wrapper()->Mode(), GQuickSetWrapper::kStored);
            EXPECT_EQ(ButtonText(), u"Удалить");
        } else {
            EXPECT_EQ(after, before);
            EXPECT_NE(Wrapper()->Mode(), GQuickSetWrapper::kStored);
        }
        if (!c.messages.empty() && c.messages.front() != 11012 && !c.saved) {
            HWND focus = GetFocus();
            EXPECT_TRUE(focus == Item(1011) || GetParent(focus) == Item(1011))
                << "the focus is back in the combo";
        }
    }
}

// Quick-set names are narrow texts of the machine's code page. Where it lacks Cyrillic, the
// built-in names are stored, listed and shown as the system's conversion makes them, with
// '?', and still work; a typed name it cannot hold is refused for what it is, not as a name
// that exists (all such names would be the same '?'s).
TEST_F(QuickSetTest, OnEachMachineTheBuiltInNamesWorkAndANameItCannotHoldIsRefused) {
    struct Case {
        UINT codePage; // 0: the default machine
        const char16_t* defaultShown;
        const char16_t* untitledShown;
        std::vector<UINT> messages; // for the typed name "Набор1", none when it is saved
    } cases[] = {
        {0, u" По умолчанию", u"Без названия", {}},
        {1252, u" ?? ?????????", u"??? ????????", {GQuickSetWrapper::kNameNotStorable}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.codePage);
        TearDown();
        SetUp();
        if (c.codePage) {
            ASSERT_TRUE(machine::setAnsiCodePage(c.codePage));
            ASSERT_NE(crt_setlocale(CRT_LC_ALL, ".ACP"), nullptr);
        }
        OpenPage();
        EXPECT_EQ(Wrapper()->Mode(), GQuickSetWrapper::kDefault);
        EXPECT_EQ(ComboText(), c.defaultShown);
        EXPECT_EQ(ButtonText(), u"Удалить");
        EXPECT_FALSE(IsWindowEnabled(Item(1012)));
        ASSERT_EQ(SendMessageW(Item(1011), CB_GETCOUNT, 0, 0), 1);
        WCHAR listed[300] = {};
        SendMessageW(Item(1011), CB_GETLBTEXT, 0, LPARAM(listed));
        EXPECT_EQ(std::u16string(listed), c.defaultShown);

        machine::clearMessageBoxes();
        TypeAndPress(u"Набор1");
        const auto boxes = machine::messageBoxes();
        ASSERT_EQ(boxes.size(), c.messages.size());
        if (!c.messages.empty()) {
            EXPECT_EQ(boxes[0].text, Loaded(c.messages[0]));
            EXPECT_EQ(boxes[0].caption, u"Готовые наборы");
            EXPECT_EQ(boxes[0].style, UINT(MB_OK | MB_ICONSTOP));
            EXPECT_EQ(PoolNames(), (std::vector<std::string>{DefaultName()}));
            HWND focus = GetFocus();
            EXPECT_TRUE(focus == Item(1011) || GetParent(focus) == Item(1011));
            // A name the code page holds is saved as ever.
            TypeAndPress(u"Mine");
            EXPECT_EQ(PoolNames(), (std::vector<std::string>{DefaultName(), "Mine"}));
        } else {
            EXPECT_EQ(PoolNames(), (std::vector<std::string>{DefaultName(), "\xCD\xE0\xE1\xEE\xF0"
                                                                            "1"}));
            EXPECT_EQ(ComboText(), u"Набор1");
        }
        EXPECT_EQ(Wrapper()->Mode(), GQuickSetWrapper::kStored);

        // The Default set chosen again is the Default; other settings are the Untitled set.
        Choose(DefaultName());
        EXPECT_EQ(Wrapper()->Mode(), GQuickSetWrapper::kDefault);
        EXPECT_FALSE(IsWindowEnabled(Item(1012)));
        ASSERT_TRUE(Session().MakeAccessor().SetValue(keys::kPaperSize, 9));
        Wrapper()->UpdateControls(1);
        EXPECT_EQ(Wrapper()->Mode(), GQuickSetWrapper::kUnsaved);
        EXPECT_EQ(ComboText(), c.untitledShown);
    }
}

TEST_F(QuickSetTest, TypingSwitchesTheButtonAndMakesItTheDefaultUntilTheFocusLeaves) {
    Store("Mine");
    OpenPage();
    EXPECT_EQ(LOWORD(SendMessageW(window_, DM_GETDEFID, 0, 0)), IDOK);
    desktop::typeOver(Item(1011), u"New");
    EXPECT_EQ(Wrapper()->Mode(), GQuickSetWrapper::kNaming);
    EXPECT_EQ(ButtonText(), u"Сохранить");
    EXPECT_TRUE(IsWindowEnabled(Item(1012)));
    EXPECT_EQ(LOWORD(SendMessageW(window_, DM_GETDEFID, 0, 0)), 1012);
    desktop::tabTo(Item(1012));
    EXPECT_EQ(LOWORD(SendMessageW(window_, DM_GETDEFID, 0, 0)), IDOK);

    Choose("Mine");
    EXPECT_EQ(Wrapper()->Mode(), GQuickSetWrapper::kStored);
    EXPECT_EQ(ButtonText(), u"Удалить");
    desktop::typeOver(Item(1011), u"Renamed");
    EXPECT_EQ(Wrapper()->Mode(), GQuickSetWrapper::kRenaming);
    EXPECT_EQ(ButtonText(), u"Переименовать");
    desktop::click(Item(1012));
    EXPECT_EQ(PoolNames(), (std::vector<std::string>{"Renamed", DefaultName()}));
    EXPECT_EQ(Wrapper()->Mode(), GQuickSetWrapper::kStored);

    // Renaming to the name it has is no rename at all.
    machine::clearMessageBoxes();
    desktop::typeOver(Item(1011), u"Renamed");
    EXPECT_EQ(Wrapper()->Mode(), GQuickSetWrapper::kRenaming);
    desktop::click(Item(1012));
    EXPECT_TRUE(machine::messageBoxes().empty());
    EXPECT_EQ(Wrapper()->Mode(), GQuickSetWrapper::kStored);
}

TEST_F(QuickSetTest, DeleteAsksAndThenShowsTheUntitledName) {
    Store("Mine");
    OpenPage();
    Choose("Mine");
    machine::queueMessageBoxAnswers({IDCANCEL, IDOK});
    desktop::click(Item(1012));
    EXPECT_NE(Entry("Mine"), nullptr) << "Cancel keeps it";
    desktop::click(Item(1012));
    EXPECT_EQ(Entry("Mine"), nullptr);
    EXPECT_EQ(ComboText(), u"Без названия");
    EXPECT_EQ(ButtonText(), u"Сохранить");
    const auto boxes = machine::messageBoxes();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].text, u"Вы действительно хотите удалить выбранный элемент?");
    EXPECT_EQ(boxes[0].caption, u"Предупреждение");
    EXPECT_EQ(boxes[0].style, UINT(MB_OKCANCEL | MB_ICONEXCLAMATION));
}

TEST_F(QuickSetTest, TheButtonFollowsTheLockOfFeature74) {
    Store("Mine");
    Session().MakeInterlockAccessor().SetValue(keys::kWatermarkLock, 1);
    OpenPage();
    Choose("Mine");
    EXPECT_EQ(Wrapper()->Mode(), GQuickSetWrapper::kStored);
    EXPECT_FALSE(IsWindowEnabled(Item(1012)));
    desktop::typeOver(Item(1011), u"Other");
    EXPECT_EQ(LOWORD(SendMessageW(window_, DM_GETDEFID, 0, 0)), IDOK)
        << "a locked button is no default";
}

TEST_F(QuickSetTest, TheFinisherSetsAreListedOnlyWithTheMultifunctionFinisher) {
    const std::string finisherSet = Narrow(Loaded(14001).c_str());
    Store(finisherSet);
    Store("Mine");
    OpenPage();
    EXPECT_EQ(Listed(), (std::vector<std::string>{"Mine", DefaultName()}));
    CloseSheet();
    Session().MakeAccessor().SetNarrowString(keys::kOutputAccessory,
                                             KvCString("Multifunction_Finish"));
    OpenPage();
    EXPECT_EQ(Listed(), (std::vector<std::string>{finisherSet, "Mine", DefaultName()}));
}

TEST_F(QuickSetTest, TheDefaultOutputBinFollowsSettings918And1004) {
    QF feature(&Session());
    EXPECT_EQ(feature.DefaultOutputBin(), 1) << "918 absent";
    host_.settings->AddChild(std::make_unique<GValueAttribute>(1, keys::kQuickSetBinRule));
    host_.settings->AddChild(std::make_unique<GValueAttribute>(0, keys::kQuickSetBinChoice));
    const std::pair<SHORT, SHORT> cases[] = {{-1, 1}, {0, 2}, {2, 2}, {3, 12}, {4, 1}};
    for (auto [choice, bin] : cases) {
        Session().MakeAccessor().SetValue(keys::kQuickSetBinChoice, choice);
        EXPECT_EQ(feature.DefaultOutputBin(), bin) << choice;
    }
    Session().MakeAccessor().SetValue(keys::kQuickSetBinRule, 0);
    EXPECT_EQ(feature.DefaultOutputBin(), 1);
}

TEST_F(QuickSetTest, ApplyingASetWhoseFormIsGoneTakesPaper1AndStoresItAgain) {
    std::vector<std::unique_ptr<MPersistentObject>> extra;
    extra.push_back(std::make_unique<GStringAttribute>("Gone", keys::kQuickSetFormName));
    Store("Form", std::move(extra));
    Entry("Form")->ReplaceChildByKey(keys::kPaperSize,
                                     std::make_unique<GValueAttribute>(16390, 260).get());
    OpenPage();
    Choose("Form");
    EXPECT_EQ(Setting(keys::kPaperSize), 1);
    MPersistentObject* stored = Entry("Form");
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(ValueIn(stored, keys::kPaperSize), 1);
    EXPECT_EQ(stored->FindByKey(keys::kQuickSetFormName), nullptr);
}

// A set stored by an older driver names its custom size by number only. When no custom size
// has that number any more, applying the set must not leave the settings on a paper nobody
// has: it falls back as a set whose named form is gone does.
TEST_F(QuickSetTest, ApplyingASetOnAnUnnamedCustomSizeThatIsGoneTakesPaper1AndStoresItAgain) {
    Store("Old");
    Entry("Old")->ReplaceChildByKey(keys::kPaperSize,
                                    std::make_unique<GValueAttribute>(16390, 260).get());
    ASSERT_EQ(Entry("Old")->FindByKey(keys::kQuickSetFormName), nullptr);
    OpenPage();
    Choose("Old");
    EXPECT_EQ(Setting(keys::kPaperSize), 1);
    MPersistentObject* stored = Entry("Old");
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(ValueIn(stored, keys::kPaperSize), 1);
    EXPECT_EQ(Wrapper()->Mode(), GQuickSetWrapper::kStored);
    EXPECT_EQ(ComboText(), u"Old");
}

// Deleting a custom size renumbers those stored after it: a set saved on one of them names
// it by its form, and applying the set must find that form again, not fall back to Letter
// (nor take the size that now has the old number).
TEST_F(QuickSetTest, ApplyingASetWhoseFormMovedToAnotherIdTakesTheFormWhereItIsNow) {
    OpenPage();
    GCustomPaperSizeFeature sizes(&Session());
    for (const char* name : {"Alpha", "Beta", "Gamma"}) {
        sizes.SetCurrent(1);
        sizes.SetWorkingName(KvCString(name));
        ASSERT_EQ(sizes.Add(), 1) << name;
    }
    const WORD beta = sizes.FindByName(KvCString("Beta"))->GetId();
    ASSERT_TRUE(Session().MakeAccessor().SetValue(keys::kPaperSize, SHORT(beta)));
    TypeAndPress(u"On Beta");
    ASSERT_NE(Entry("On Beta"), nullptr);
    ASSERT_EQ(ValueIn(Entry("On Beta"), keys::kPaperSize), SHORT(beta));

    ASSERT_EQ(sizes.RemoveStored(sizes.FindByName(KvCString("Alpha"))->GetId()), 1);
    const WORD moved = sizes.FindByName(KvCString("Beta"))->GetId();
    ASSERT_NE(moved, beta) << "the fixture needs the ids renumbered";
    ASSERT_TRUE(Session().MakeAccessor().SetValue(keys::kPaperSize, 1));

    QF(&Session()).Apply(KvCString("On Beta"), nullptr);
    EXPECT_EQ(Setting(keys::kPaperSize), SHORT(moved));
    MPersistentObject* stored = Entry("On Beta");
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(ValueIn(stored, keys::kPaperSize), SHORT(moved)) << "stored again on the new id";
    auto* form = MClassCast<GStringAttribute>(stored->FindByKey(keys::kQuickSetFormName));
    ASSERT_NE(form, nullptr);
    EXPECT_STREQ(form->GetValue().data(), "Beta");
    EXPECT_TRUE(QF(&Session()).Matches(KvCString("On Beta")));
}

// A set names the watermark it was saved with; one deleted since is no choice any more: the
// set takes none (as it takes Letter for a custom size that is gone) and is stored so.
TEST_F(QuickSetTest, ApplyingASetWhoseWatermarkIsGoneTakesNoneAndStoresItAgain) {
    const auto named = [&](const std::string& set, const char* watermark) {
        Store(set);
        auto* name = MClassCast<GStringAttribute>(Entry(set)->FindByKey(keys::kWatermarkName));
        ASSERT_NE(name, nullptr) << "a set holds the watermark's choice";
        name->SetValue(KvCString(watermark));
        auto* placement = MClassCast<GValueAttribute>(Entry(set)->FindByKey(kPlacementKey));
        ASSERT_NE(placement, nullptr);
        placement->SetValue(0);
    };
    named("Marked", "Gone");
    named("Plain", "");
    OpenPage();
    MPersistentObject* plain = Entry("Plain");
    Choose("Plain");
    EXPECT_EQ(Entry("Plain"), plain) << "no watermark is no missing one";
    Choose("Marked");
    KvCString chosen;
    ASSERT_TRUE(Session().MakeAccessor().GetNarrowString(keys::kWatermarkName, chosen));
    EXPECT_EQ(chosen.length(), 0u);
    EXPECT_EQ(Setting(kPlacementKey), 2) << "no watermark";
    MPersistentObject* stored = Entry("Marked");
    ASSERT_NE(stored, nullptr);
    auto* name = MClassCast<GStringAttribute>(stored->FindByKey(keys::kWatermarkName));
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->GetValue().length(), 0u) << "stored with the settings";
    EXPECT_EQ(ValueIn(stored, kPlacementKey), 2);
    EXPECT_EQ(Wrapper()->Mode(), GQuickSetWrapper::kStored);
}

// A set saved while the stacker and the paper feeder were installed asks for them still once
// the device sheet has taken them off. Applied, it left the bin of a stacker gone in the
// settings, so the destination page's bin combo chose no item while OK stored the standard
// bin; and the trays the sheet gives way on made the set just picked show as untitled. The
// settings now take what the printer prints without the devices, the set keeps what it was
// saved with (the devices may come back) and stays the set shown.
TEST_F(QuickSetTest, ApplyingASetForDevicesTakenOffTakesWhatThePrinterPrintsAndKeepsTheSet) {
    const struct {
        uint32_t key;
        SHORT saved;   // with the device
        SHORT printed; // without it
    } rows[] = {
        {keys::kOutputBin, 32, 1},   // the stacker's third bin: the standard bin
        {keys::kPaperSource, 2, 19}, // tray 2 of the feeder: the source by type
        {keys::kOtherPagesSource, 2, 19},
        {keys::kBackCoverSource, 2, 19},
    };
    Store("Devices");
    for (const auto& row : rows) {
        auto* value = MClassCast<GValueAttribute>(Entry("Devices")->FindByKey(row.key));
        ASSERT_NE(value, nullptr) << row.key << " is one a set keeps";
        value->SetValue(row.saved);
    }
    OpenPage(4000);
    Choose("Devices");
    for (const auto& row : rows) {
        SCOPED_TRACE(row.key);
        EXPECT_EQ(Setting(row.key), row.printed);
        EXPECT_EQ(ValueIn(Entry("Devices"), row.key), row.saved);
    }
    EXPECT_EQ(SendMessageW(Item(4022), CB_GETCURSEL, 0, 0), IndexOf(4022, 1))
        << "the bin combo shows the standard bin";
    EXPECT_EQ(Wrapper()->Mode(), GQuickSetWrapper::kStored);
    EXPECT_EQ(ComboText(), u"Devices");
    EXPECT_TRUE(QF(&Session()).Matches(KvCString("Devices")));
}

// A set saved by an earlier driver, whose quality preset lacks a field the preset has now,
// comes back as it was saved: a section of other fields is written whole, not merged into
// the one the settings hold, and the set picked is the set shown.
TEST_F(QuickSetTest, ASectionOfOtherFieldsComesBackWholeWithItsSet) {
    Store("Older");
    MPersistentObject* preset = Entry("Older")->FindByKey(keys::kCustomPreset);
    ASSERT_NE(preset, nullptr);
    MPersistentObject* field = preset->FindByKey(keys::kPresetWatermarkGrayscale);
    ASSERT_NE(field, nullptr) << "the preset holds the field the dialog stores";
    delete preset->RemoveChild(field);
    auto* x = MClassCast<GValueAttribute>(preset->FindByKey(keys::kPresetResolutionX));
    ASSERT_NE(x, nullptr);
    x->SetValue(300);
    OpenPage();
    Choose("Older");
    MPersistentObject* now = Session().Settings()->FindByKey(keys::kCustomPreset);
    ASSERT_NE(now, nullptr);
    EXPECT_TRUE(now->IsSameContents(Entry("Older")->FindByKey(keys::kCustomPreset)));
    EXPECT_EQ(Wrapper()->Mode(), GQuickSetWrapper::kStored);
}

TEST_F(QuickSetTest, SavedSetsAreInTheNextSheetAndAFullPoolStoresWhole) {
    OpenPage();
    for (int i = 0; i < 10; ++i) {
        Choose(DefaultName()); // a new name, not the rename of the set just saved
        TypeAndPress(KvWString(("Set " + std::to_string(i)).c_str(), KvWString::multiByte).data());
    }
    const std::vector<std::string> saved = PoolNames();
    ASSERT_EQ(saved.size(), 11u);
    CloseSheet();
    EXPECT_TRUE(machine::messageBoxes().empty()) << "stored without a complaint";
    OpenPage(2000);
    std::vector<std::string> listed = Listed();
    std::sort(listed.begin(), listed.end());
    std::vector<std::string> expected = saved;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(listed, expected);
    EXPECT_EQ(ComboText(), u"Set 9") << "the settings still match the last set";
}

TEST_F(QuickSetTest, APoolThatCannotBeStoredIsTold) {
    OpenPage();
    TypeAndPress(u"Mine");
    machine::clearMessageBoxes();
    machine::failNext("SetPrinterDataW", ERROR_ACCESS_DENIED, 1000);
    CloseSheet();
    const auto boxes = machine::messageBoxes();
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(boxes.front().text, Loaded(QF::kStoreFailed));
    EXPECT_EQ(boxes.front().caption, u"Готовые наборы");
}

TEST_F(QuickSetTest, EveryDocumentPageHasTheControlsAndSharesOneState) {
    OpenPage(3000);
    GQuickSetWrapper* first = Wrapper();
    ASSERT_NE(first, nullptr);
    GPropertyPage other(nullptr, UIHelpers::GetUIResourceHandle(), 2000, &Session(), 1, 200);
    GPageBuild build{other, Session(), nullptr};
    GPageBuilders::Find(2000)(build);
    GQuickSetWrapper* second = nullptr;
    for (size_t i = 0; i < other.GroupCount(); ++i)
        if (auto* wrapper = dynamic_cast<GQuickSetWrapper*>(other.GroupAt(i)))
            second = wrapper;
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(&first->Feature().Block(), &second->Feature().Block());
    desktop::typeOver(Item(1011), u"New");
    EXPECT_EQ(second->Mode(), GQuickSetWrapper::kNaming);
    for (WORD id : {WORD{1000}, WORD{2000}, WORD{3000}, WORD{4000}, WORD{6000}, WORD{6500},
                    WORD{14000}, WORD{12000}, WORD{7000}}) {
        GPropertyPage page(nullptr, UIHelpers::GetUIResourceHandle(), id, &Session(), 1, 0);
        GPageBuild pageBuild{page, Session(), nullptr};
        GPageBuilders::Find(id)(pageBuild);
        int found = 0;
        for (size_t i = 0; i < page.GroupCount(); ++i)
            found += dynamic_cast<GQuickSetWrapper*>(page.GroupAt(i)) != nullptr;
        EXPECT_EQ(found, id == 12000 || id == 7000 ? 0 : 1) << id;
    }
}

} // namespace
