// What the printer reported about its installed options, taken into the settings by the
// built-in plug-in's conversion entry: a small model root and settings made per case, so that
// each source or target attribute can be present or missing.
#include "model/GAttributeComposite.h"
#include "model/GBin.h"
#include "model/GPaperHandlingDevice.h"
#include "model/GRangeAttribute.h"
#include "model/GStringAttribute.h"
#include "model/GValueAttribute.h"
#include "model/ModelKeys.h"
#include "persist/MChildIterator.h"
#include "ui/framework/UIPlugin.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Builds a numeric attribute; the value comes first and the key second, which is the reverse of
// this helper's own order. The raw pointer is passed straight to AddChild. The tests themselves
// delete only the children they take out again with RemoveChildByKey.
GValueAttribute* Value(uint32_t key, SHORT value) { return new GValueAttribute(value, key); }
// Mailbox and media names in these tests are string attributes stored under key 0. Only their text
// is compared, never their key.
GStringAttribute* Text(uint32_t key, const char* text) { return new GStringAttribute(text, key); }

// An accessory with one model holding bins of the ids.
GPaperHandlingDevice* Device(const char* name, LONG kind, LONG optional, LONG installed,
                             std::vector<WORD> bins = {}, WORD model = 1) {
    // The tests show how the conversion reads these flags. Kind 0 is taken as a feeder and fills
    // target 315, and kind 1 is taken as an output accessory and fills 316. An installed flag of 0
    // keeps a device out of both.
    auto* device = new GPaperHandlingDevice(name, kind, optional, installed, 0, 0, 0);
    // Each bin is named "Bin <id>". That lets the mailbox assertions read back which ids the
    // conversion kept, and in what order.
    auto* holder = new GAttributeComposite(0);
    for (WORD id : bins)
        holder->AddChild(new GBin(("Bin " + std::to_string(id)).c_str(), id, 0));
    // EXPECT_TRUE records a failed AddModel without stopping, so the device is still returned. The
    // model number (default 1) is what later shows up as target 213.
    EXPECT_TRUE(device->AddModel(model, holder));
    return device;
}

// SetUp runs before each test, so every case starts from fresh trees. The source values differ
// from the target presets, so each copy or reset shows up in an assertion.
class ConfigToSettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = std::make_unique<GAttributeComposite>(353);
        auto* printer = new GAttributeComposite(76);
        section_ = new GAttributeComposite(228);
        printer->AddChild(section_);
        root_->AddChild(printer);
        // Traced through the cases: 201's 64 reaches target 925 (preset 128), 226 drives target
        // 239, and 313 and 441 copy to the same keys. 204 and 231 both become 1 in targets 308 and
        // 310.
        for (auto* child : {Value(313, 2), Value(201, 64), Value(204, 1), Value(231, 1),
                            Value(226, 1), Value(441, 3)})
            section_->AddChild(child);
        // The conversion copies the range's current value, 777, into target 307 (preset 414), not
        // its bounds 100 and 3000. The key 202 is the last argument.
        section_->AddChild(new GRangeAttribute(100, 3000, 1, 777, 202));
        // The devices list starts empty. Each test adds the accessories whose installed state it
        // needs.
        devices_ = new GAttributeComposite(90);
        section_->AddChild(devices_);

        settings_ = std::make_unique<GAttributeComposite>(360);
        // These target presets must either survive a case or be overwritten. For example, 275
        // starts at 9 and drops to 0 whenever the options come from the printer.
        options_ = new GAttributeComposite(365);
        for (auto* child :
             {Value(313, 0), Value(307, 414), Value(925, 128), Value(308, 0), Value(310, 0),
              Value(239, 0), Value(275, 9), Value(213, 0), Value(274, 0), Value(441, 0)})
            options_->AddChild(child);
        options_->AddChild(Text(315, "OLD FEEDER"));
        options_->AddChild(Text(316, "OLD STACKER"));
        // Mailboxes() finds this composite through keys::kMailboxNames. Its one old entry shows
        // whether the conversion replaced the names.
        auto* mailboxes = new GAttributeComposite(314);
        mailboxes->AddChild(Text(0, "old name"));
        options_->AddChild(mailboxes);
        settings_->AddChild(options_);
    }
    // Fills a zeroed GUIData with its size and both trees. It returns the conversion's result,
    // which the cases expect to be 0.
    WORD Convert() {
        GUIData data{};
        data.size = sizeof data;
        data.settings = settings_.get();
        data.modelRoot = root_.get();
        return UI_CONFIGTOSETTINGS(&data);
    }
    // Answers -999 when the key is missing or holds no value attribute. A lost target then fails
    // the comparison instead of being dereferenced.
    SHORT Target(uint32_t key) {
        auto* value = MClassCast<GValueAttribute>(options_->FindByKey(key));
        return value ? value->GetValue() : SHORT(-999);
    }
    std::string TargetText(uint32_t key) {
        auto* text = MClassCast<GStringAttribute>(options_->FindByKey(key));
        return text ? std::string(text->GetValue().data(), text->GetValue().length()) : "<none>";
    }
    // The kMailboxNames composite must still exist in the options. Children that are not string
    // attributes are skipped.
    std::vector<std::string> Mailboxes() {
        std::vector<std::string> names;
        std::unique_ptr<MChildIterator> each(
            options_->FindByKey(keys::kMailboxNames)->NewChildIterator());
        while (each->Advance())
            if (auto* text = MClassCast<GStringAttribute>(each->Current()))
                names.emplace_back(text->GetValue().data(), text->GetValue().length());
        return names;
    }

    // root_ and settings_ own both trees. The three raw pointers point inside them and are valid
    // only after SetUp.
    std::unique_ptr<MPersistentObject> root_;
    std::unique_ptr<MPersistentObject> settings_;
    MPersistentObject* section_ = nullptr;
    MPersistentObject* devices_ = nullptr;
    MPersistentObject* options_ = nullptr;
};

TEST_F(ConfigToSettingsTest, OptionsSetByHandTakeOnlyTheMode) {
    // With source 313 set to 1, only the mode is copied. Every other preset target keeps its old
    // value even though its source differs.
    MClassCast<GValueAttribute>(section_->FindByKey(313))->SetValue(1);
    EXPECT_EQ(Convert(), 0);
    EXPECT_EQ(Target(313), 1);
    EXPECT_EQ(Target(307), 414);
    EXPECT_EQ(Target(275), 9);
    EXPECT_EQ(TargetText(315), "OLD FEEDER");
    EXPECT_EQ(Mailboxes(), std::vector<std::string>{"old name"});
    EXPECT_EQ(Target(441), 0);
}

TEST_F(ConfigToSettingsTest, TheReportedOptionsReachTheirKeys) {
    // Both trees get a 701 composite: the source has one name and the options have two. The single
    // child afterwards shows that the reported names replace the options' names rather than being
    // merged.
    auto* names = new GAttributeComposite(701);
    names->AddChild(Text(0, "Blue"));
    section_->AddChild(names);
    auto* own = new GAttributeComposite(701);
    own->AddChild(Text(0, "Mine"));
    own->AddChild(Text(0, "Yours"));
    options_->AddChild(own);
    // Two installed feeders and two installed kind-1 accessories are added in this order, so
    // "first installed" is checked. The uninstalled device's bin 6 must not appear.
    devices_->AddChild(Device("FEEDER", 0, 1, 1));
    devices_->AddChild(Device("MAILBOXES", 1, 1, 1, {3, 4, 17, 18, 9}, 5));
    devices_->AddChild(Device("SECOND STACKER", 1, 1, 1, {5}, 7));
    devices_->AddChild(Device("SECOND FEEDER", 0, 1, 1));
    devices_->AddChild(Device("NOT THERE", 1, 1, 0, {6}));

    EXPECT_EQ(Convert(), 0);
    EXPECT_EQ(Target(313), 2);
    EXPECT_EQ(Target(307), 777) << "the range's value";
    EXPECT_EQ(Target(925), 64);
    EXPECT_EQ(Target(308), 1);
    EXPECT_EQ(Target(310), 1);
    EXPECT_EQ(Target(239), 1);
    EXPECT_EQ(Target(275), 0);
    EXPECT_EQ(Target(441), 3);
    EXPECT_EQ(TargetText(315), "FEEDER") << "the first installed feeder";
    EXPECT_EQ(TargetText(316), "MAILBOXES") << "the first installed output accessory";
    EXPECT_EQ(Target(213), 5) << "its selected model";
    // Traced: the ids 3, 4, 17, 18, 9 give 4, 17 and 9. Only ids from 4 to 17 are kept, and the
    // device's order is preserved.
    EXPECT_EQ(Mailboxes(), (std::vector<std::string>{"Bin 4", "Bin 17", "Bin 9"}))
        << "bins 4 to 17 in the device's order; 3 and 18 are no mailboxes";
    auto* replaced = options_->FindByKey(keys::kUserMediaNames);
    ASSERT_NE(replaced, nullptr);
    EXPECT_EQ(replaced->ChildCount(), 1u) << "the reported names replace the user's";
}

TEST_F(ConfigToSettingsTest, WithoutInstalledAccessoriesTheirNamesAreEmptied) {
    // The only accessory is not installed. Both accessory names become empty, while the mailbox
    // names are left as they were.
    devices_->AddChild(Device("STACKER", 1, 1, 0, {4}));
    EXPECT_EQ(Convert(), 0);
    EXPECT_EQ(TargetText(315), "");
    EXPECT_EQ(TargetText(316), "");
    EXPECT_EQ(Mailboxes(), std::vector<std::string>{"old name"})
        << "no accessory named: the names stay";
}

TEST_F(ConfigToSettingsTest, ThePrinterWithSeveralModelsGivesItsModel) {
    // BODY has models 1 and 2 with 2 selected; ONE MODEL has only model 1. Target 274 receives 2,
    // the selected model of the device that has several.
    GPaperHandlingDevice* body = Device("BODY", 0, 0, 1);
    EXPECT_TRUE(body->AddModel(2, new GAttributeComposite(0)));
    EXPECT_TRUE(body->SelectModel(2));
    devices_->AddChild(body);
    devices_->AddChild(Device("ONE MODEL", 1, 0, 1));
    EXPECT_EQ(Convert(), 0);
    EXPECT_EQ(Target(274), 2);
}

TEST_F(ConfigToSettingsTest, TheDiskCountGivesTheDiskFlag) {
    // All three rounds reuse one pair of trees, so each round overwrites the previous result.
    // Traced: 0 and -1 give 0, and 3 gives 1.
    for (SHORT count : {SHORT(0), SHORT(-1), SHORT(3)}) {
        SCOPED_TRACE(count);
        MClassCast<GValueAttribute>(section_->FindByKey(226))->SetValue(count);
        Convert();
        EXPECT_EQ(Target(239), count > 0 ? 1 : 0);
    }
}

TEST_F(ConfigToSettingsTest, MissingSourcesLeaveTheirTargets) {
    for (uint32_t key : {201u, 202u, 204u, 226u, 231u, 441u})
        std::unique_ptr<MPersistentObject>(section_->RemoveChildByKey(key));
    // Target 239 is preset to 1 so that its survival shows a missing source leaves the target
    // untouched.
    MClassCast<GValueAttribute>(options_->FindByKey(239))->SetValue(1);
    EXPECT_EQ(Convert(), 0);
    EXPECT_EQ(Target(307), 414);
    EXPECT_EQ(Target(925), 128);
    EXPECT_EQ(Target(308), 0);
    EXPECT_EQ(Target(310), 0);
    EXPECT_EQ(Target(239), 1);
    EXPECT_EQ(Target(441), 0);
    EXPECT_EQ(Target(275), 0) << "reset whenever the options come from the printer";
    EXPECT_EQ(TargetText(316), "");
}

TEST_F(ConfigToSettingsTest, NothingToConvertIsNoFailure) {
    GUIData data{};
    // A null pointer, data without settings, and settings without a model root each return 0.
    // data.size stays 0 in every call here.
    EXPECT_EQ(UI_CONFIGTOSETTINGS(nullptr), 0);
    EXPECT_EQ(UI_CONFIGTOSETTINGS(&data), 0);
    data.settings = settings_.get();
    EXPECT_EQ(UI_CONFIGTOSETTINGS(&data), 0);
    EXPECT_EQ(Target(313), 0);
}

TEST_F(ConfigToSettingsTest, SettingsToConfigurationChangesNothing) {
    GUIData data{};
    data.settings = settings_.get();
    data.modelRoot = root_.get();
    // The reverse entry also returns 0 and leaves both the mode and the old accessory text in
    // place.
    EXPECT_EQ(UI_SETTINGSTOCONFIG(&data), 0);
    EXPECT_EQ(Target(313), 0);
    EXPECT_EQ(TargetText(316), "OLD STACKER");
}

} // namespace
