// The settings views, the feature items, the value-to-string maps and the lock scheme of the
// interlock rules, on a session of the reference printer with small composites of their own.
#include "tests/ui/framework/SessionFixture.h"

#include "model/GMediaPool.h"
#include "model/GRangeAttribute.h"
#include "model/GStringAttribute.h"
#include "model/ModelKeys.h"
#include "ui/framework/GInterlockRule.h"
#include "ui/framework/GUIElement.h"
#include "ui/framework/GUIFeatureServices.h"
#include "ui/framework/GValueStringMaps.h"

namespace {

using namespace uisessiontest;

// Keys of the test's own attributes, chosen apart from the reference printer's keys so that each
// lookup below meets only the attribute added in SetUp.
constexpr uint32_t kValue = 9001;
constexpr uint32_t kText = 9002;
constexpr uint32_t kRange = 9003;
constexpr uint32_t kList = 9004;

// Adds four attributes to the host's settings after the session is set up: a plain value, a text,
// a range and a composite list, so the accessor reads can be checked against each class.
class AccessorTest : public SessionTest {
protected:
    void SetUp() override {
        SessionTest::SetUp();
        host_.settings->AddChild(std::make_unique<GValueAttribute>(SHORT{-3}, kValue));
        host_.settings->AddChild(std::make_unique<GStringAttribute>("Report", kText));
        // Arguments in order are minimum 1, maximum 999, step 2 and default 5; the test reads back
        // 999 as the maximum and 2 as the step.
        host_.settings->AddChild(
            std::make_unique<GRangeAttribute>(SHORT{1}, SHORT{999}, WORD{2}, SHORT{5}, kRange));
        // The children carry key 0 and are found by position, not by key; the value list read from
        // this composite is 4, 8, 15 in the order they were added.
        auto list = std::make_unique<GAttributeComposite>(kList);
        for (SHORT v : {SHORT{4}, SHORT{8}, SHORT{15}})
            list->AddChild(std::make_unique<GValueAttribute>(v, 0));
        host_.settings->AddChild(std::move(list));
    }
};

TEST_F(AccessorTest, ReadsCheckTheClassOfTheAttribute) {
    GSettingsAccessor view = Session().MakeAccessor();
    SHORT value = 99;
    EXPECT_EQ(view.GetValue(kValue, value), 1);
    EXPECT_EQ(value, -3) << "sign-extended";
    value = 99;
    // A read of the wrong class fails and still zeroes the output, so a caller cannot mistake the
    // old 99 for a result.
    EXPECT_EQ(view.GetValue(kText, value), 0) << "a string is no value";
    EXPECT_EQ(value, 0);
    // An unknown key fails the same way as a wrong class.
    EXPECT_EQ(view.GetValue(1234567, value), 0);

    KvWString text;
    EXPECT_EQ(view.GetString(kText, text), 1);
    EXPECT_EQ(std::u16string(text.data(), text.length()), u"Report");
    EXPECT_EQ(view.GetString(kValue, text), 0);
    // A failed string read leaves the output empty.
    EXPECT_EQ(text.length(), 0u);

    WORD word = 7;
    EXPECT_EQ(view.RangeMaximum(kRange, word), 1);
    EXPECT_EQ(word, 999);
    EXPECT_EQ(view.RangeStep(kRange, word), 1);
    EXPECT_EQ(word, 2);
    EXPECT_EQ(view.RangeValue(kValue, word), 0);
    // A range read on a plain value fails and zeroes the word.
    EXPECT_EQ(word, 0);

    EXPECT_EQ(view.FindComposite(kList), host_.settings->FindByKey(kList));
    EXPECT_EQ(view.FindComposite(kValue), nullptr);
    GValueList values;
    EXPECT_EQ(view.GetValueList(kList, values), 1);
    EXPECT_EQ(values.Values(), (std::vector<int32_t>{4, 8, 15}));
    EXPECT_EQ(view.GetValueList(kValue, values), 0);
    // A failed list read leaves the list with no entries.
    EXPECT_EQ(values.Count(), 0u);
}

TEST_F(AccessorTest, WritesAreRefusedReadOnlyAndRecordedOnlyWhenTheyChangeSomething) {
    GUISession& session = Session();
    session.BeginChange(nullptr);
    // The third argument of 1 makes the view read-only: every write through it fails and no change
    // record is made.
    GSettingsAccessor readOnly(session.Settings(), &session, 1);
    EXPECT_EQ(readOnly.SetValue(kValue, 4), 0);
    EXPECT_EQ(readOnly.SetString(kText, KvWString(u"x")), 0);
    EXPECT_EQ(readOnly.CreateValue(9999, 1), 0);
    EXPECT_TRUE(session.ChangeRecords().empty());

    GSettingsAccessor view = session.MakeAccessor();
    EXPECT_EQ(view.SetValue(kValue, -3), 1) << "the same value";
    EXPECT_EQ(view.SetString(kText, KvWString(u"Report")), 1) << "the same text";
    EXPECT_TRUE(session.ChangeRecords().empty());
    // An ordinary view refuses to make a key that is absent; only the interlock view makes one
    // (see the next test).
    EXPECT_EQ(view.SetValue(9999, 1), 0) << "absent outside the interlock view";

    EXPECT_EQ(view.SetValue(kValue, 12), 1);
    ASSERT_EQ(session.ChangeRecords().size(), 1u);
    auto& record = *session.ChangeRecords()[0];
    EXPECT_EQ(record.Key(), kValue);
    // The record keeps the attribute as it was before the write, so -3 is still there after the
    // value became 12.
    EXPECT_EQ(static_cast<const GValueAttribute&>(record.Attribute()).GetValue(), -3)
        << "the old value is recorded";
    SHORT value = 0;
    view.GetValue(kValue, value);
    EXPECT_EQ(value, 12);
    EXPECT_EQ(view.HasChangeRecord(kValue), 1);

    EXPECT_EQ(view.SetString(kText, KvWString(u"Bill")), 1);
    KvWString text;
    view.GetString(kText, text);
    EXPECT_EQ(std::u16string(text.data(), text.length()), u"Bill");
    // Changed keys are listed in the order of their first change.
    EXPECT_EQ(session.ChangedKeys(), (std::vector<uint32_t>{kValue, kText}));
    session.EndChange();
}

TEST_F(AccessorTest, TheInterlockViewMakesAnAbsentKeyWithoutARecord) {
    GUISession& session = Session();
    session.BeginChange(nullptr);
    GSettingsAccessor locks = session.MakeInterlockAccessor();
    // The interlock view makes the absent key on write and reads it back, yet adds no change
    // record.
    EXPECT_EQ(locks.SetValue(0x40000010, 2), 1);
    SHORT value = 0;
    EXPECT_EQ(locks.GetValue(0x40000010, value), 1);
    EXPECT_EQ(value, 2);
    EXPECT_TRUE(session.ChangeRecords().empty());
    EXPECT_NE(session.FindInterlockValue(0x40000010), nullptr);
    session.EndChange();
}

TEST_F(AccessorTest, ValueListsAndCopiesAreWrittenWithoutARecord) {
    GUISession& session = Session();
    GSettingsAccessor view = session.MakeAccessor();
    GValueList values;
    values.Append(3);
    values.Append(-1);
    // List writes make the absent key 9100, and a second write replaces the whole list rather than
    // appending, leaving only 7.
    EXPECT_EQ(view.SetValueList(9100, values), 1);
    GValueList read;
    EXPECT_EQ(view.GetValueList(9100, read), 1);
    EXPECT_EQ(read.Values(), (std::vector<int32_t>{3, -1}));
    GValueList again;
    again.Append(7);
    EXPECT_EQ(view.SetValueList(9100, again), 1);
    EXPECT_EQ(view.GetValueList(9100, read), 1);
    EXPECT_EQ(read.Values(), (std::vector<int32_t>{7})) << "the list written last is read";

    // The copy is changed and written back through ReplaceAttribute; neither the clone nor the
    // replace adds a change record.
    auto copy = view.CloneAttribute(kValue);
    ASSERT_NE(copy, nullptr);
    static_cast<GValueAttribute*>(copy.get())->SetValue(77);
    EXPECT_TRUE(view.ReplaceAttribute(kValue, *copy));
    EXPECT_EQ(view.CloneAttribute(1234567), nullptr);
    SHORT value = 0;
    view.GetValue(kValue, value);
    EXPECT_EQ(value, 77);
    EXPECT_TRUE(session.ChangeRecords().empty());

    // A copied view descends on its own; descending into a plain value fails and leaves the copy
    // on its old composite.
    GSettingsAccessor down = view;
    EXPECT_EQ(down.Descend(kValue), 0);
    EXPECT_EQ(down.Composite(), view.Composite()) << "a failed descent stays";
    EXPECT_EQ(down.Descend(kList), 1);
    EXPECT_EQ(down.Composite(), host_.settings->FindByKey(kList));
}

TEST_F(AccessorTest, TheCapabilityAndDeviceViewsAreReadOnly) {
    GUISession& session = Session();
    // Each view is copied into the loop variable; both must report read-only and have a composite.
    for (GSettingsAccessor view :
         {session.MakeCapabilityAccessor(), session.MakeDeviceAccessor()}) {
        EXPECT_EQ(view.IsReadOnly(), 1);
        EXPECT_NE(view.Composite(), nullptr);
    }
    // The capability view reads the driver's configuration and the device view the session's
    // default settings.
    EXPECT_EQ(session.MakeCapabilityAccessor().Composite(), driver_->GetConfiguration());
    EXPECT_EQ(session.MakeDeviceAccessor().Composite(), session.DefaultSettings());
}

// --- Media ------------------------------------------------------------------------------------

GMedia* NewMedia(WORD id, SHORT width, SHORT height) {
    // Every media is built with equal paper and printable sizes, no offset and 600 by 600 dpi, so
    // only the id and the size tell them apart.
    return new GMedia("m", {width, height}, {width, height}, {0, 0}, 0, id, 600, 600,
                      keys::kMediaEntry, 0, KvCString(), KvCString());
}

// A composite with a media pool (189) and the rotation (265) and other-size (270) settings.
std::unique_ptr<GAttributeComposite> MediaSettings(SHORT otherSize) {
    // The pool's last two entries are the custom-size bounds, 3000 by 5000 and 6000 by 9000; media
    // 5 is below the smaller and media 8 above the larger.
    auto settings = std::make_unique<GAttributeComposite>(1);
    auto pool = std::make_unique<GMediaPool>(keys::kMediaPool);
    pool->AddChild(NewMedia(1, 5100, 6600));
    pool->AddChild(NewMedia(9, 4960, 7010));
    pool->AddChild(NewMedia(8, 7010, 9920));
    pool->AddChild(NewMedia(5, 2000, 3000)); // smaller than the smallest custom size
    pool->AddChild(NewMedia(GSettingsAccessor::kSmallestCustomMedia, 3000, 5000));
    pool->AddChild(NewMedia(GSettingsAccessor::kLargestCustomMedia, 6000, 9000));
    settings->AddChild(std::move(pool));
    settings->AddChild(std::make_unique<GValueAttribute>(SHORT{0}, keys::kOrientation));
    settings->AddChild(std::make_unique<GValueAttribute>(otherSize, keys::kPrintOnOtherPaper));
    return settings;
}

TEST_F(AccessorTest, MediaAreFoundInThePoolAndAUserSizeWithoutACustomSizeFallsBackToPaperOne) {
    auto settings = MediaSettings(1);
    GSettingsAccessor view(settings.get(), &Session(), 1);
    // With no custom size collection installed, the ids 16384 and 17383 both resolve to media 1,
    // the first in the pool.
    GMedia* letter = view.FindMediaXY(1, 0, 600, 600);
    ASSERT_NE(letter, nullptr);
    EXPECT_EQ(view.FindMediaXY(16384, 0, 600, 600), letter);
    EXPECT_EQ(view.FindMediaXY(17383, 0, 600, 600), letter);
    ASSERT_NE(view.FindMediaForPaper(9), nullptr) << "600 by 600 dpi when unread";
    EXPECT_EQ(view.FindMediaForPaper(9)->GetMediaId(), 9);
    // No media of id 9 exists at 300 dpi, since every pool entry was built at 600.
    EXPECT_EQ(view.FindMedia(9, 0, 300), nullptr);

    GAttributeComposite empty(2);
    GSettingsAccessor none(&empty, &Session(), 1);
    EXPECT_EQ(none.FindMediaXY(1, 0, 600, 600), nullptr);
    GValueList ids;
    EXPECT_EQ(none.GetMediaList(ids), 0);
}

// With 270 at 0, media 8 (7010 by 9920, over 6000 by 9000) and media 5 (2000 by 3000, under 3000
// by 5000) are left out; with 270 at 1 all six pool ids come back, bounds last.
TEST_F(AccessorTest, TheMediaListIsBoundedByTheCustomSizesWhileTheDocumentKeepsItsSize) {
    struct Case {
        SHORT otherSize;
        std::vector<int32_t> ids;
    } cases[] = {
        {0, {1, 9, 17385, 17384}},
        {1, {1, 9, 8, 5, 17385, 17384}},
    };
    for (const Case& c : cases) {
        auto settings = MediaSettings(c.otherSize);
        GSettingsAccessor view(settings.get(), &Session(), 1);
        GValueList ids;
        EXPECT_EQ(view.GetMediaList(ids), 1);
        EXPECT_EQ(ids.Values(), c.ids) << "270 = " << c.otherSize;
        GValueList same;
        // Reading the pool's key as a value list gives the same ids as GetMediaList.
        EXPECT_EQ(view.GetValueList(keys::kMediaPool, same), 1);
        EXPECT_EQ(same.Values(), c.ids);
    }
}

// --- Feature items ------------------------------------------------------------------------------

TEST_F(AccessorTest, FeatureItemsWriteReadAndTellTheirChange) {
    GUISession& session = Session();
    // The item reads its attribute through the session; outside a change it reports state 0 and
    // the current -3.
    GFeatureItem item(&session, kValue);
    EXPECT_EQ(item.CurrentValue(), -3);
    EXPECT_EQ(item.State(), 0);
    session.BeginChange(nullptr);
    EXPECT_EQ(item.WasChanged(), 0);
    EXPECT_EQ(item.SetValue(6), 1);
    EXPECT_EQ(item.WasChanged(), 1);
    EXPECT_EQ(item.CurrentValue(), 6);
    session.EndChange();
    // An item on an absent key reads 0.
    EXPECT_EQ(GFeatureItem(&session, 1234567).CurrentValue(), 0);
    // The host's access mode of 0x7 is read back by the item as 3.
    host_.accessMode = 0x7;
    EXPECT_EQ(item.AccessMode(), 3u);
}

TEST_F(AccessorTest, RangeItemsReadTheCapabilitiesWithTheirDefaults) {
    GUISession& session = Session();
    // When the capability key is absent the item answers 32767, 0, 0 and 0 for maximum, minimum,
    // step and default.
    GRangeFeatureItem absent(&session, kValue, 1234567);
    EXPECT_EQ(absent.RangeMaximum(), 32767);
    EXPECT_EQ(absent.RangeMinimum(), 0);
    EXPECT_EQ(absent.RangeStep(), 0);
    EXPECT_EQ(absent.RangeDefault(), 0);

    // Once the capabilities hold a range under the key, the item answers that range's own bounds,
    // step and default.
    session.Capabilities()->AddChild(
        std::make_unique<GRangeAttribute>(SHORT{2}, SHORT{50}, WORD{4}, SHORT{10}, kRange));
    GRangeFeatureItem present(&session, kValue, kRange);
    EXPECT_EQ(present.RangeMaximum(), 50);
    EXPECT_EQ(present.RangeMinimum(), 2);
    EXPECT_EQ(present.RangeStep(), 4);
    EXPECT_EQ(present.RangeDefault(), 10);
}

// --- Maps
// -------------------------------------------------------------------------------------------

TEST(ValueStringMapsTest, EachMapAnswersItsIdsAndMinusOneOutside) {
    using namespace GValueStringMaps;
    struct Case {
        int (*map)(SHORT);
        SHORT value;
        int id;
    } cases[] = {
        {ColourMatching, 0, 11301},  {ColourMatching, 1, 11302},  {ColourMatching, 2, -1},
        {Halftone, 0, 11351},        {Halftone, 1, 11352},        {Halftone, -1, -1},
        {PageOrder, 0, 11047},       {PageOrder, 1, 11048},       {PageOrder, 2, 11049},
        {PageOrder, 3, 11050},       {PageOrder, 4, -1},          {Binding, 0, 11032},
        {Binding, 1, 11033},         {Binding, 5, 11037},         {Binding, 8, 11040},
        {Binding, 9, 13524},         {Binding, 10, 13525},        {Binding, 11, 13625},
        {Binding, 12, 13626},        {Binding, 13, 13623},        {Binding, 14, 13624},
        {Binding, 15, -1},           {Resolution, 0, 12120},      {Resolution, 1, 12121},
        {Resolution, 2, 12122},      {Resolution, 3, 12123},      {Resolution, 4, 12130},
        {Resolution, 5, 12131},      {Resolution, 6, 12132},      {Resolution, 7, -1},
        {FiveEntryChoice, 0, 11150}, {FiveEntryChoice, 1, -1},    {FiveEntryChoice, 2, 11155},
        {FiveEntryChoice, 3, 11159}, {FiveEntryChoice, 4, 11158}, {FiveEntryChoice, 5, 11157},
        {FiveEntryChoice, 6, -1},    {SixEntryChoice, 6, -1},     {SixEntryChoice, 7, 13000},
        {SixEntryChoice, 9, 13002},  {SixEntryChoice, 12, 13005}, {SixEntryChoice, 13, -1},
    };
    // Each map turns a setting value into a resource id; values outside the map give -1, including
    // holes inside the range such as FiveEntryChoice 1.
    for (const Case& c : cases)
        EXPECT_EQ(c.map(c.value), c.id) << "value " << c.value;
}

// --- Locks
// ---------------------------------------------------------------------------------------------

class LockRule : public GInterlockRule {
public:
    using GInterlockRule::GInterlockRule;
    // Applying does nothing, so only the raise and clear helpers of the base are exercised.
    void Apply(const std::vector<uint32_t>&, int) override {}
};

TEST_F(AccessorTest, LocksAreRaisedNeverLoweredAndRecordedOnlyWhenTheKeyExisted) {
    GUISession& session = Session();
    LockRule rule(&session);
    // The state and reason keys of rule 41 are 0x40000028 and the next one up, 0x40000029.
    const uint32_t state = GInterlockRule::StateKey(41), reason = GInterlockRule::ReasonKey(41);
    EXPECT_EQ(state, 0x40000028u);
    EXPECT_EQ(reason, 0x40000029u);
    auto lock = [&](uint32_t key) {
        SHORT value = -1;
        session.MakeInterlockAccessor().GetValue(key, value);
        return value;
    };
    session.BeginChange(nullptr);
    // Raising or clearing a lock key that does not yet exist makes it and records no change.
    EXPECT_EQ(rule.RaiseLock(state, 1), 1);
    EXPECT_EQ(lock(state), 1);
    EXPECT_EQ(rule.ClearLock(reason), 1);
    EXPECT_EQ(lock(reason), 0);
    EXPECT_TRUE(session.ChangedKeys().empty()) << "made, not changed";

    // Raising an existing lock to a higher level is a change, so the key is recorded for the next
    // pass.
    EXPECT_EQ(rule.RaiseLock(state, 2), 1);
    EXPECT_EQ(lock(state), 2);
    EXPECT_EQ(session.ChangedKeys(), (std::vector<uint32_t>{state})) << "the next pass sees it";
    // A lower raise leaves the level at 2; after the clear the changed keys number two.
    EXPECT_EQ(rule.RaiseLock(state, 1), 1);
    EXPECT_EQ(lock(state), 2) << "never lowered";
    EXPECT_EQ(rule.ClearLock(state), 1);
    EXPECT_EQ(lock(state), 0);
    EXPECT_EQ(session.ChangedKeys().size(), 2u);
    session.EndChange();
}

// Order is a static because a local class cannot capture a local variable.
TEST_F(AccessorTest, RegistrationAddsTheInstalledRulesInTheirSlotsOrder) {
    static std::vector<int> order;
    order.clear();
    struct Tagged : GInterlockRule {
        Tagged(GUISession* session, int tag) : GInterlockRule(session), tag_(tag) {}
        void Apply(const std::vector<uint32_t>&, int) override { order.push_back(tag_); }
        int tag_;
    };
    auto& rules = GUIFeatureServices::Installed().rules;
    // Installed after 71 is registered below it, yet 71 applies first: rules are added in slot
    // order, not in the order they were installed.
    rules[GUIFeatureServices::kFeatureLock83] =
        [](GUISession& s) -> std::unique_ptr<GInterlockRule> {
        return std::make_unique<Tagged>(&s, 83);
    };
    rules[GUIFeatureServices::kFeatureLock71] =
        [](GUISession& s) -> std::unique_ptr<GInterlockRule> {
        return std::make_unique<Tagged>(&s, 71);
    };
    RegisterInterlockRules(Session());
    // Settling runs each registered rule's Apply once.
    Session().SettleChanges(1);
    // The slots are emptied again so that later sessions in this program register none of these
    // rules.
    rules[GUIFeatureServices::kFeatureLock83] = nullptr;
    rules[GUIFeatureServices::kFeatureLock71] = nullptr;
    EXPECT_EQ(order, (std::vector<int>{71, 83}));
}

} // namespace

namespace {

using namespace uisessiontest;

// A custom size collection with one size, 16400, of 4000 by 5000.
class OneCustomSize : public GCustomPaperSizes {
public:
    // Every call is counted, refused ones included, so the test can check how often a size was
    // built.
    MPersistentObject* MakeMedia(GUISession&, WORD id, WORD x, WORD y) override {
        ++made;
        // Only id 16400 is known; any other id gets no media, and the accessor then falls back to
        // a pool entry.
        if (id != 16400)
            return nullptr;
        return new GMedia("Мой размер", {4000, 5000}, {3900, 4900}, {50, 50}, 0, id, x, y,
                          keys::kMediaEntry, 0, KvCString(), KvCString());
    }
    bool EntryName(GUISession&, WORD, KvWString&) override { return false; }
    bool FindEntry(GUISession&, const KvWString&, WORD&) override { return false; }
    int made = 0;
};

class CustomSizeMediaTest : public SessionTest {};

TEST_F(CustomSizeMediaTest, AUserSizeIsBuiltAndKeptInTheInterlockValuesReplacingTheLastOne) {
    OneCustomSize sizes;
    GUIFeatureServices::Installed().customSizes = &sizes;
    GUISession& session = Session();
    auto settings = MediaSettings(1);
    GSettingsAccessor view(settings.get(), &session, 1);

    // The first lookup builds the 4000 by 5000 media and stores it in the interlock values under
    // the custom-size key.
    GMedia* first = view.FindMediaXY(16400, 0, 600, 600);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->GetMediaId(), 16400);
    EXPECT_EQ(first->GetPaperSize(), (GShortPair{4000, 5000}));
    EXPECT_EQ(session.FindInterlockValue(keys::kCustomSizeMedia), first);
    // A lookup at another resolution builds a new media and replaces the stored one, leaving one
    // interlock child.
    GMedia* second = view.FindMediaXY(16400, 0, 300, 300);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->GetXResolution(), 300);
    EXPECT_EQ(session.InterlockComposite()->ChildCount(), 1u) << "the older entry went";
    ASSERT_NE(view.FindMediaXY(16401, 0, 600, 600), nullptr);
    // For 16401 the collection builds nothing, so the lookup falls back to media 1.
    EXPECT_EQ(view.FindMediaXY(16401, 0, 600, 600)->GetMediaId(), 1) << "no such size";
    // Cleared before the local collection goes out of scope, so the installed services hold no
    // pointer to it.
    GUIFeatureServices::Installed().customSizes = nullptr;
    // Four lookups reach the collection: two for 16400 and two for 16401.
    EXPECT_EQ(sizes.made, 4);
}

} // namespace
