// The device capabilities on the reference printer: every index it answers, from the record,
// the configuration, the settings and the spooler's forms, and the cases where the model or
// the forms change the answer.
#include "tests/reference/UIDriverFixture.h"

#include "model/GAttributeComposite.h"
#include "model/GCustomMediaSize.h"
#include "model/GDisplayString.h"
#include "model/GFormToTrayDatabase.h"
#include "model/GStringAttribute.h"
#include "model/GTray.h"
#include "model/ModelKeys.h"

#include <algorithm>
#include <cstring>

namespace {

using namespace uidrivertest;

constexpr DWORD kError = 0xFFFFFFFFu;

DWORD Pack(WORD low, WORD high) { return DWORD(low) | (DWORD(high) << 16); }

std::u16string NameAt(const std::vector<WCHAR>& names, size_t index, size_t length) {
    const WCHAR* field = names.data() + index * length;
    size_t n = 0;
    while (n < length && field[n])
        ++n;
    return std::u16string(field, n);
}

class DeviceCapabilitiesTest : public ReferenceDriverTest {
protected:
    DWORD Ask(GUIDriver& driver, WORD index, void* output, DEVMODEW* record = nullptr) {
        return driver.DeviceCapabilities(admin_, office_.data(), index, output, record);
    }
    // The answers with a null output and with a buffer of that many entries.
    template <class Entry>
    std::vector<Entry> AskList(GUIDriver& driver, WORD index, size_t entrySize = 1) {
        const DWORD count = Ask(driver, index, nullptr);
        EXPECT_NE(count, kError);
        if (count == kError)
            return {};
        std::vector<Entry> entries(count * entrySize + 1);
        EXPECT_EQ(Ask(driver, index, entries.data()), count);
        entries.pop_back();
        return entries;
    }

    std::u16string office_ = u"Office";
};

// The answers that are one number, on the printer as the build makes it.
TEST_F(DeviceCapabilitiesTest, AnswersEachIndexFromTheRecordAndTheModel) {
    GUIDriver& driver = MakeDriver(admin_);
    ASSERT_EQ(driver.LoadSettings(nullptr), 1);
    const DEVMODEW& record = *driver.GetRecordObject()->GetBuffer();
    struct Case {
        WORD index;
        DWORD answer;
    };
    const Case cases[] = {
        {1, record.dmFields},  // DC_FIELDS
        {4, Pack(762, 1270)},  // DC_MINEXTENT: 3 by 5 inches
        {5, Pack(2160, 3556)}, // DC_MAXEXTENT: Executive (JIS)'s 216 mm by Legal's 14 inches
        {7, 1},                // DC_DUPLEX: the duplex unit is installed
        {8, 220},              // DC_SIZE
        {9, 952},              // DC_EXTRA
        {10, 0x0401},          // DC_VERSION
        {11, 24},              // DC_DRIVER
        {15, 0},               // DC_TRUETYPE
        {17, 90},              // DC_ORIENTATION: portrait turns to 90
        {18, 999},             // DC_COPIES
        {22, 0},               // DC_COLLATE: without the hard disk it does not collate
        {32, 1},               // DC_COLORDEVICE
        {19, kError},          // DC_BINADJUST is not answered
        {0x5153, kError},      // nor an index the driver does not know
    };
    for (const Case& c : cases)
        EXPECT_EQ(Ask(driver, c.index, nullptr), c.answer) << c.index;
    EXPECT_NE(record.dmFields, 0u);

    WCHAR dependencies[4] = {u'x', u'x', u'x', u'x'};
    EXPECT_EQ(Ask(driver, 14, dependencies), 0u);
    EXPECT_EQ(dependencies[0], 0) << "an empty string";
}

TEST_F(DeviceCapabilitiesTest, PapersAreTheFormsThePrinterTakesThenTheCustomPaper) {
    GUIDriver& driver = MakeDriver(admin_);
    const std::vector<WORD> ids = AskList<WORD>(driver, 2);
    const std::vector<WORD> expected = {1, 5, 7, 9, 11, 13, 20, 27, 28, 34, 37, 43, 256};
    EXPECT_EQ(ids, expected);

    const std::vector<WCHAR> names = AskList<WCHAR>(driver, 16, 64);
    ASSERT_EQ(names.size(), expected.size() * 64);
    EXPECT_EQ(NameAt(names, 0, 64), u"Letter");
    EXPECT_EQ(NameAt(names, 3, 64), u"A4");
    EXPECT_EQ(NameAt(names, 12, 64), u"Особый размер") << "the resource library's name";

    const std::vector<POINT> sizes = AskList<POINT>(driver, 3);
    ASSERT_EQ(sizes.size(), expected.size());
    EXPECT_EQ(sizes[0].x, 2159);
    EXPECT_EQ(sizes[0].y, 2794);
    EXPECT_EQ(sizes[3].x, 2100);
    EXPECT_EQ(sizes[3].y, 2970);
    EXPECT_EQ(sizes[12].x, 2159) << "the custom size of the settings";
    EXPECT_EQ(sizes[12].y, 2794);
}

TEST_F(DeviceCapabilitiesTest, UserFormsAreListedWithinTheCustomRange) {
    auto addForm = [&](const char16_t* name, LONG width, LONG height) {
        std::u16string formName = name;
        FORM_INFO_1W form{FORM_USER, formName.data(), {width, height}, {0, 0, width, height}};
        ASSERT_TRUE(AddFormW(admin_, 1, reinterpret_cast<LPBYTE>(&form)));
    };
    addForm(u"Index card", 127000, 203200);
    addForm(u"Poster", 300000, 450000);
    GUIDriver& driver = MakeDriver(admin_);
    std::vector<WORD> ids = AskList<WORD>(driver, 2);
    ASSERT_GE(ids.size(), 2u);
    EXPECT_EQ(ids[ids.size() - 2], 69) << "the index card, at position 68";
    EXPECT_EQ(ids.back(), 256);
    EXPECT_EQ(std::count(ids.begin(), ids.end(), 70), 0) << "the poster is too large";

    // A record whose settings turn the check off lists the poster too.
    Owned settings(driver.GetCurrentSettings());
    ASSERT_TRUE(SetValueOf(settings.get(), keys::kPaperOverride, 1));
    ASSERT_EQ(driver.CommitSettings(settings.get(), 0), 1);
    std::vector<BYTE> record = RecordBuffer();
    ASSERT_EQ(driver.GetRecordObject()->WriteRecord(AsRecord(record)), 1);
    GUIDriver& other = MakeDriver(admin_);
    ids.assign(80, 0);
    ids.resize(Ask(other, 2, ids.data(), AsRecord(record)));
    EXPECT_EQ(std::count(ids.begin(), ids.end(), 70), 1);
    EXPECT_EQ(ids.back(), 256);
}

// A custom size stored or removed through the object that already answered the paper lists:
// its next answers list the form, or no longer do, with the numbers, names and sizes in step.
TEST_F(DeviceCapabilitiesTest, PaperListsFollowACustomSizeAddedAndRemovedThroughTheObject) {
    GUIDriver& driver = MakeDriver(admin_);
    const std::vector<WORD> before = AskList<WORD>(driver, 2);
    ASSERT_FALSE(before.empty());

    Owned settings(driver.GetCurrentSettings());
    GCustomMediaSize card(0, KvCString("Index card"), GCustomMediaSize::kThousandthsOfAMillimetre,
                          127000, 203200, 0);
    ASSERT_EQ(driver.AddCustomSize(card, settings.get()), 1);
    EXPECT_EQ(card.GetId(), GDriverBase::kCustomMedia + 68);

    const std::vector<WORD> ids = AskList<WORD>(driver, 2);
    const std::vector<WCHAR> names = AskList<WCHAR>(driver, 16, 64);
    const std::vector<POINT> sizes = AskList<POINT>(driver, 3);
    ASSERT_EQ(ids.size(), before.size() + 1);
    ASSERT_EQ(names.size(), ids.size() * 64);
    ASSERT_EQ(sizes.size(), ids.size());
    const size_t at = ids.size() - 2;
    EXPECT_EQ(ids[at], 69);
    EXPECT_EQ(NameAt(names, at, 64), u"Index card");
    EXPECT_EQ(sizes[at].x, 1270);
    EXPECT_EQ(sizes[at].y, 2032);
    EXPECT_EQ(ids.back(), 256);

    ASSERT_EQ(driver.RemoveCustomSize(card, settings.get()), 1);
    EXPECT_EQ(AskList<WORD>(driver, 2), before);
    EXPECT_EQ(AskList<POINT>(driver, 3).size(), before.size());
}

TEST_F(DeviceCapabilitiesTest, BinsAreTheInstalledTraysThenTheChoicesOfTheTrayMap) {
    GUIDriver& driver = MakeDriver(admin_);
    EXPECT_EQ(AskList<WORD>(driver, 6), (std::vector<WORD>{4, 1, 7}));
    std::vector<WCHAR> names = AskList<WCHAR>(driver, 12, 24);
    ASSERT_EQ(names.size(), 3u * 24);
    EXPECT_EQ(NameAt(names, 0, 24), u"Многоцелевой лоток") << "the trays' display strings";
    EXPECT_EQ(NameAt(names, 1, 24), u"Лоток 1");
    EXPECT_EQ(NameAt(names, 2, 24), u"Автовыбор") << "the automatic choice's resource string";

    // The printer's installable options install the feeder, as the device sheet's OK stores
    // them: its tray is a bin from then on.
    ASSERT_EQ(driver.LoadSettings(nullptr), 1);
    Owned settings(driver.GetCurrentSettings());
    auto* feeder = MClassCast<GStringAttribute>(settings->FindByKey(keys::kInputAccessory));
    ASSERT_NE(feeder, nullptr);
    feeder->SetValue("XXXX1");
    ASSERT_EQ(driver.CommitSettings(settings.get(), 1), 1);
    ASSERT_EQ(driver.WritePrinterDefaultRecord(), 1);
    GUIDriver& later = MakeDriver(admin_);
    EXPECT_EQ(AskList<WORD>(later, 6), (std::vector<WORD>{4, 1, 2, 7}));
    names = AskList<WCHAR>(later, 12, 24);
    ASSERT_EQ(names.size(), 4u * 24);
    EXPECT_EQ(NameAt(names, 2, 24), u"Лоток 2");
}

TEST_F(DeviceCapabilitiesTest, ABinNameIsCutTo24Characters) {
    GUIDriver& driver = MakeDriver(admin_);
    GTray* tray = nullptr;
    // A device's children are the trays of its selected model.
    for (MPersistentObject* device : ChildrenOf(driver.GetPaperHandlingDevices()))
        for (MPersistentObject* holder : ChildrenOf(device))
            if (auto* t = MClassCast<GTray>(holder); t && t->GetTrayId() == 1)
                tray = t;
    ASSERT_NE(tray, nullptr);
    tray->SetDisplayString(GDisplayString(0, "Tray 1 (250 sheets, letterhead face up)", nullptr));
    const std::vector<WCHAR> names = AskList<WCHAR>(driver, 12, 24);
    ASSERT_EQ(names.size(), 3u * 24);
    EXPECT_EQ(std::u16string(names.data() + 24, 24), u"Tray 1 (250 sheets, lett");
    EXPECT_EQ(NameAt(names, 2, 24), u"Автовыбор") << "the next name starts at its own field";

    // Without the resource library there are no names.
    GConfiguration* configuration = driver.GetConfiguration();
    GStringAttribute missing("MISSING.DLL", keys::kResourceLibrary);
    ASSERT_TRUE(
        configuration->ReplaceChild(configuration->FindByKey(keys::kResourceLibrary), &missing));
    EXPECT_EQ(Ask(driver, 12, nullptr), kError);
    EXPECT_EQ(Ask(driver, 6, nullptr), 3u) << "the bin numbers need no library";
}

TEST_F(DeviceCapabilitiesTest, FormsAssignedToTraysMakeOneBinAndListOnlyTheirPapers) {
    GUIDriver& driver = MakeDriver(admin_);
    ASSERT_EQ(driver.LoadSettings(nullptr), 1);
    auto* database =
        FindSetting<GFormToTrayDatabase>(driver.GetDocumentSettings(), keys::kFormToTray);
    ASSERT_NE(database, nullptr);
    database->SetAssociation(2, 23, 11913); // tray 2 holds A4, as the forms page writes it
    EXPECT_EQ(AskList<WORD>(driver, 6), std::vector<WORD>{15});
    const std::vector<WCHAR> names = AskList<WCHAR>(driver, 12, 24);
    EXPECT_EQ(NameAt(names, 0, 24), u"Form Select");
    EXPECT_EQ(AskList<WORD>(driver, 2), (std::vector<WORD>{9, 256}));

    // The database's default pair counts as no assignment.
    GUIDriver& plain = MakeDriver(admin_);
    ASSERT_EQ(plain.LoadSettings(nullptr), 1);
    FindSetting<GFormToTrayDatabase>(plain.GetDocumentSettings(), keys::kFormToTray)->ResetForm(2);
    EXPECT_EQ(Ask(plain, 6, nullptr), 3u);
}

TEST_F(DeviceCapabilitiesTest, ResolutionsSkipRepeatsAndPresetsAnswerTheirValue) {
    GUIDriver& driver = MakeDriver(admin_);
    EXPECT_EQ(AskList<LONG>(driver, 13, 2), (std::vector<LONG>{600, 600, 1200, 1200, 300, 300}));

    MPersistentObject* list = driver.GetConfiguration()->FindByKey(keys::kResolutions);
    auto entry = [](std::initializer_list<std::pair<uint32_t, SHORT>> values) {
        auto* group = new GAttributeComposite(0);
        for (auto [key, value] : values)
            group->AddChild(new GValueAttribute(value, key));
        return group;
    };
    list->AddChild(entry({{323, 300}, {324, 300}}));              // repeats the last
    list->AddChild(entry({{323, 600}, {324, 600}, {902, -3}}));   // a preset
    list->AddChild(entry({{323, 1200}, {324, 1200}, {902, -3}})); // the same preset
    list->AddChild(entry({{323, 600}, {324, 300}}));              // not square
    EXPECT_EQ(AskList<LONG>(driver, 13, 2),
              (std::vector<LONG>{600, 600, 1200, 1200, 300, 300, -3, -3, 600, 300}));

    driver.TakeApplicationFlags(GUIDriver::kNoPresetResolutions);
    EXPECT_EQ(Ask(driver, 13, nullptr), kError);

    delete driver.GetConfiguration()->RemoveChildByKey(keys::kResolutions);
    EXPECT_EQ(Ask(driver, 13, nullptr), kError) << "no resolution list";
}

TEST_F(DeviceCapabilitiesTest, ThePrivateIndexAnswersTheGraphicsFamilyAndHelp) {
    GUIDriver& driver = MakeDriver(admin_);
    EXPECT_EQ(Ask(driver, 0x5154, nullptr), 1538u);
    std::vector<BYTE> block(1538, 0xEE);
    EXPECT_EQ(Ask(driver, 0x5154, block.data()), 1538u);
    EXPECT_EQ(block[0], 0x49);
    EXPECT_EQ(block[1], 0x50);
    EXPECT_STREQ(reinterpret_cast<const char*>(block.data() + 2), "QUOGDI6");
    EXPECT_STREQ(reinterpret_cast<const char*>(block.data() + 514), "syshnts.hlp");
    EXPECT_STREQ(reinterpret_cast<const char*>(block.data() + 1026), "hints_system");
}

TEST_F(DeviceCapabilitiesTest, TheRecordAndTheFlagsChangeTheirAnswers) {
    GUIDriver& driver = MakeDriver(admin_);
    // A landscape record turned upside down answers 270.
    ASSERT_EQ(driver.LoadSettings(nullptr), 1);
    ASSERT_TRUE(SetValueOf(driver.GetRecordObject()->GetModel(), keys::kOrientation, 180));
    EXPECT_EQ(Ask(driver, 17, nullptr), 270u);

    // Applications that take the public part only see no private part.
    driver.TakeApplicationFlags(0x40000);
    EXPECT_EQ(Ask(driver, 9, nullptr), 0u);

    // A record at 300 dpi gives the extents of the sizes at 300 dpi: the same lengths.
    std::vector<BYTE> record = RecordBuffer();
    DEVMODEW& dm = *AsRecord(record);
    dm.dmSpecVersion = DM_SPECVERSION;
    dm.dmSize = sizeof(DEVMODEW);
    dm.dmFields = DM_PRINTQUALITY | DM_YRESOLUTION;
    dm.dmPrintQuality = 300;
    dm.dmYResolution = 300;
    EXPECT_EQ(Ask(driver, 5, nullptr, &dm), Pack(2160, 3556));
    EXPECT_EQ(driver.GetRecordObject()->GetResolutionX(), 300);
}

} // namespace
