// The driver base on the reference printer: the default settings (the base quick set, the values
// stored per printer, the Far-East code pages, the custom sizes of the forms), the matching of
// the spooler's forms with the printer's papers, the paper ids of the forms, the forms printer
// set-up adds and the custom sizes kept as forms.
#include "tests/reference/UIDriverFixture.h"

#include "model/GAttributeComposite.h"
#include "model/GCustomMediaSize.h"
#include "model/GMedia.h"
#include "model/GMediaPool.h"
#include "model/GResourceMapping.h"
#include "model/GState.h"
#include "model/GStringAttribute.h"
#include "model/ModelKeys.h"
#include "platform/kernel/Crt.h"

#include <algorithm>

namespace {

using namespace uidrivertest;

// Fixture whose helpers write forms into the spooler's database and values into the printer's
// data, all through the administrator handle.
class DriverBaseTest : public ReferenceDriverTest {
protected:
    // Adds a form to the spooler's forms database.
    void AddForm(const char16_t* name, LONG width, LONG height, DWORD flags = FORM_USER) {
        // The name is copied into a local buffer so FORM_INFO_1W can point at writable characters.
        // The imageable area is set to the whole form, and the call asserts success at level 1.
        std::u16string formName = name;
        FORM_INFO_1W form{flags, formName.data(), {width, height}, {0, 0, width, height}};
        ASSERT_TRUE(AddFormW(admin_, 1, reinterpret_cast<LPBYTE>(&form)));
    }
    // The position of the form of that name, or -1.
    int PositionOf(GUIDriver& driver, const char16_t* name) {
        // The driver's list is dropped first, so Forms reads again and a form added since the last
        // read is found.
        driver.DropForms();
        const GFormList& forms = driver.Forms();
        for (size_t p = 0; p < forms.size(); ++p)
            if (forms[p].name == KvWString(name))
                return int(p);
        return -1;
    }
    void SetPrinterString(const char16_t* name, const char16_t* text) {
        std::u16string value = name, data = text;
        // The byte count includes the terminator, so "Bond" is stored as (4 + 1) * 2 = 10 bytes.
        ASSERT_EQ(SetPrinterDataW(admin_, value.data(), REG_SZ,
                                  reinterpret_cast<LPBYTE>(data.data()),
                                  DWORD((data.size() + 1) * sizeof(char16_t))),
                  DWORD(ERROR_SUCCESS));
    }
    void SetPrinterNumber(const char16_t* name, DWORD number) {
        std::u16string value = name;
        // A REG_DWORD value is stored as its 4 bytes.
        ASSERT_EQ(SetPrinterDataW(admin_, value.data(), REG_DWORD,
                                  reinterpret_cast<LPBYTE>(&number), sizeof number),
                  DWORD(ERROR_SUCCESS));
    }
};

// The default settings are rooted at key 360, and child 362 takes the paper GetDefaultPaper
// answers in place of what key 259 held. Children 363 and the installed options are present too.
TEST_F(DriverBaseTest, TheDefaultSettingsAreTheTemplatesWithTheDefaultPaper) {
    GUIDriver& driver = MakeDriver(admin_);
    Owned settings(driver.GetDefaultSettings());
    ASSERT_NE(settings, nullptr);
    EXPECT_EQ(settings->Key(), 360u);
    MPersistentObject* document = settings->FindByKey(362);
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(ValueOr(document, keys::kPaperSize, 0), driver.GetDefaultPaper());
    EXPECT_EQ(document->FindByKey(259), nullptr) << "the placeholder gave way";
    EXPECT_NE(settings->FindByKey(363), nullptr);
    EXPECT_NE(settings->FindByKey(keys::kInstalledOptions), nullptr);
    // The reader of stored settings is led by the same tree, without what is stored per
    // printer.
    Owned tree(driver.GetSettingsTree());
    // The reading tree shares root 360 and child 362 with the defaults.
    EXPECT_EQ(tree->Key(), 360u);
    EXPECT_NE(tree->FindByKey(362), nullptr);
}

TEST_F(DriverBaseTest, TheBaseQuickSetIsSelectedIntoTheDefaults) {
    GUIDriver& driver = MakeDriver(admin_);
    // Builds an installed-configuration entry: a name under key 370 and a state 360 whose job
    // section sets copies to 4. It is then appended to the configuration's list.
    auto* entry = new GAttributeComposite(0);
    entry->AddChild(new GStringAttribute("Office set", 370));
    auto* selected = new GState(360);
    auto* job = new GAttributeComposite(keys::kJobSection);
    job->AddChild(new GValueAttribute(4, keys::kCopies));
    selected->AddChild(job);
    entry->AddChild(selected);
    driver.GetConfiguration()->FindByKey(keys::kInstalledConfigurations)->AddChild(entry);

    // Without a "Base" value, and then with a name no entry carries, copies stay 1. Once the name
    // matches the entry, copies become 4 and collate keeps its 0.
    Owned plain(driver.GetDefaultSettings());
    EXPECT_EQ(ValueOr(plain.get(), keys::kCopies, 0), 1) << "no base quick set stored";
    SetPrinterString(u"Base", u"Other set");
    plain.reset(driver.GetDefaultSettings());
    EXPECT_EQ(ValueOr(plain.get(), keys::kCopies, 0), 1) << "no entry of that name";
    SetPrinterString(u"Base", u"Office set");
    Owned selectedSettings(driver.GetDefaultSettings());
    EXPECT_EQ(ValueOr(selectedSettings.get(), keys::kCopies, 0), 4);
    EXPECT_EQ(ValueOr(selectedSettings->FindByKey(keys::kJobSection), keys::kCollate, -1), 0)
        << "the rest of the section stays";
}

TEST_F(DriverBaseTest, StoredDefaultsReachTheAttributesTheConfigurationLists) {
    GUIDriver& driver = MakeDriver(admin_);
    // Composite 950 pairs printer-data value names with the attribute keys they fill.
    auto* list = new GAttributeComposite(950);
    list->AddChild(new GStringAttribute("DefaultCopies", keys::kCopies));
    list->AddChild(new GStringAttribute("DefaultCollate", keys::kCollate));
    list->AddChild(new GStringAttribute("DefaultMediaType", keys::kMediaType));
    list->AddChild(new GStringAttribute("DefaultBooklet", keys::kBooklet));
    driver.GetConfiguration()->AddChild(list);
    // Traced cases: 6 sets copies to 6, and 0xFFFFFFFF counts as nothing stored, so collate stays
    // 0. The string "Bond" fills media type, and booklet, with no value at all, keeps 0.
    SetPrinterNumber(u"DefaultCopies", 6);
    SetPrinterNumber(u"DefaultCollate", 0xFFFFFFFFu); // all ones: nothing stored
    SetPrinterString(u"DefaultMediaType", u"Bond");

    Owned settings(driver.GetDefaultSettings());
    EXPECT_EQ(ValueOr(settings.get(), keys::kCopies, 0), 6);
    EXPECT_EQ(ValueOr(settings.get(), keys::kCollate, -1), 0);
    auto* media = FindSetting<GStringAttribute>(settings.get(), keys::kMediaType);
    ASSERT_NE(media, nullptr);
    EXPECT_STREQ(media->GetValue().data(), "Bond");
    EXPECT_EQ(ValueOr(settings.get(), keys::kBooklet, -1), 0) << "nothing stored for it";

    // Without installable options in the settings nothing is applied.
    Owned bare(new GState(360));
    bare->AddChild(new GValueAttribute(1, keys::kCopies));
    driver.ApplyStoredDefaults(bare.get());
    EXPECT_EQ(ValueOr(bare.get(), keys::kCopies, 0), 1);
}

TEST_F(DriverBaseTest, AFarEastCodePageSetsAttribute958) {
    GUIDriver& driver = MakeDriver(admin_);
    // Code pages 949 and 932 set 1 and the others set 0. The flag is read from the configuration
    // after GetDefaultSettings runs, and the settings are kept only so they are freed.
    for (auto [codePage, flag] : {std::pair{949u, 1}, {1252u, 0}, {932u, 1}, {437u, 0}}) {
        machine::setOemCodePage(codePage);
        Owned settings(driver.GetDefaultSettings());
        EXPECT_EQ(ValueOr(driver.GetConfiguration(), 958, -1), flag) << codePage;
    }
}

TEST_F(DriverBaseTest, CustomSizesMirrorTheFormsThatAreNotBuiltIn) {
    // One user form and one printer form are added; both are expected as custom sizes, so neither
    // is built in.
    AddForm(u"Landscape card", 203200, 127000);
    AddForm(u"Vendor form", 150000, 200000, FORM_PRINTER);
    GUIDriver& driver = MakeDriver(admin_);
    Owned settings(driver.GetDefaultSettings());
    const std::vector<MPersistentObject*> sizes =
        ChildrenOf(settings->FindByKey(keys::kCustomSizes));
    ASSERT_EQ(sizes.size(), 2u);
    auto* card = MClassCast<GCustomMediaSize>(sizes[0]);
    ASSERT_NE(card, nullptr);
    // A custom size's id is 16384 plus the form's position in the driver's list.
    EXPECT_EQ(card->GetId(), 16384 + PositionOf(driver, u"Landscape card"));
    EXPECT_STREQ(card->GetName().data(), "Landscape card");
    EXPECT_EQ(card->GetUnit(), GCustomMediaSize::kThousandthsOfAMillimetre);
    // The form is 203200 wide and 127000 high; the custom size stores it upright as {127000,
    // 203200}.
    EXPECT_EQ(card->GetSize(), (GULongPair{127000, 203200})) << "the smaller side is the width";
}

// A form 0.1 mm larger than a paper size is that size; 1 mm larger it is not.
TEST_F(DriverBaseTest, AFormMatchesAPaperWithinATenthOfAMillimetre) {
    GUIDriver& driver = MakeDriver(admin_);
    auto* pool = MClassCast<GMediaPool>(driver.GetPaperSizes());
    ASSERT_NE(pool, nullptr);
    // A4 is looked up upright and turned by 90 degrees, both at 600 by 600 dpi.
    GMedia* a4 = pool->FindMedia(23, 0, 600, 600);
    GMedia* a4Landscape = pool->FindMedia(23, 90, 600, 600);
    ASSERT_NE(a4, nullptr);
    ASSERT_NE(a4Landscape, nullptr);
    // A4 at 600 dpi is 4961 by 7016 dots; the forms differ from that size by the offsets.
    const LONG width = LONG((int64_t{a4->GetPaperSize().x} * 25400 + 300) / 600);
    const LONG height = LONG((int64_t{a4->GetPaperSize().y} * 25400 + 300) / 600);
    EXPECT_NEAR(width, 210000, 100);
    EXPECT_NEAR(height, 297000, 100);
    struct Case {
        LONG dx, dy;
        bool matches;
    };
    // The 100 tolerance is inclusive on both sides: offsets of ±100 match, while 101 in either
    // direction does not.
    for (const Case& c : {Case{0, 0, true}, Case{100, 100, true}, Case{-100, -100, true},
                          Case{101, 0, false}, Case{0, -101, false}, Case{1000, 1000, false}}) {
        GForm form;
        form.size = {width + c.dx, height + c.dy};
        EXPECT_EQ(GDriverBase::FormMatchesPaper(form, *a4, 100, 100), c.matches)
            << c.dx << ", " << c.dy;
        EXPECT_EQ(GDriverBase::FormMatchesPaper(form, *a4Landscape, 100, 100), c.matches)
            << "a paper turned is measured upright";
    }
    // A 100000 by 150000 custom size matches a form 100 larger on each side, but not one 1000
    // wider.
    GCustomMediaSize custom(0, "Custom", GCustomMediaSize::kThousandthsOfAMillimetre, 100000,
                            150000, 0);
    GForm form;
    form.size = {100100, 150100};
    EXPECT_TRUE(GDriverBase::FormMatchesCustom(form, custom, 100, 100));
    form.size = {101000, 150000};
    EXPECT_FALSE(GDriverBase::FormMatchesCustom(form, custom, 100, 100));
}

TEST_F(DriverBaseTest, FormsFitTheCustomRangeInclusively) {
    GUIDriver& driver = MakeDriver(admin_);
    struct Case {
        LONG width, height;
        bool fits;
    };
    // The range runs from 3 by 5 inches to 8.5 by 14 inches.
    for (const Case& c :
         {Case{76200, 127000, true}, Case{215900, 355600, true}, Case{76100, 127000, false},
          Case{215900, 355700, false}, Case{297000, 420000, false}}) {
        GForm form;
        form.size = {c.width, c.height};
        EXPECT_EQ(driver.FormFitsCustomRange(form, 600, 600, 0, true), c.fits) << c.width;
        EXPECT_TRUE(driver.FormFitsCustomRange(form, 600, 600, 0, false)) << "no check";
        EXPECT_EQ(driver.FormFitsCustomRange(form, 300, 300, 90, true), c.fits)
            << "turned and at 300 dpi alike";
    }
    GForm a3;
    a3.size = {297000, 420000};
    // A3 lies outside the range and letter lies inside it; with the card, the three expect 0, 1
    // and 2 respectively.
    EXPECT_EQ(driver.FindPaperForForm(a3, 600, 600, 0, true), 0);
    GForm letter;
    letter.size = {215900, 279400};
    EXPECT_EQ(driver.FindPaperForForm(letter, 600, 600, 0, true), 1);
    GForm card;
    card.size = {127000, 203200};
    EXPECT_EQ(driver.FindPaperForForm(card, 600, 600, 0, true), 2);
}

TEST_F(DriverBaseTest, PaperNumbersAndMediaIdsTranslateThroughTheForms) {
    AddForm(u"Index card", 127000, 203200);
    GUIDriver& driver = MakeDriver(admin_);
    const int card = PositionOf(driver, u"Index card");
    // The added card must come after the list's first 68 forms.
    ASSERT_GE(card, 68);
    struct Case {
        WORD paper;
        bool known;
        WORD media;
    };
    // ToInternalId rewrites the id in place and reports whether it knew it. For example, paper
    // card + 1 becomes media 16384 + card, and ToExternalId turns it back. Unknown papers 2, 0 and
    // card + 2 come back unchanged.
    for (const Case& c : {Case{256, true, 16384}, Case{9, true, 23}, Case{1, true, 1},
                          Case{WORD(card + 1), true, WORD(16384 + card)}, Case{2, false, 2},
                          Case{0, false, 0}, Case{WORD(card + 2), false, WORD(card + 2)}}) {
        WORD id = c.paper;
        EXPECT_EQ(driver.ToInternalId(id), c.known) << c.paper;
        EXPECT_EQ(id, c.media) << c.paper;
        if (!c.known)
            continue;
        EXPECT_TRUE(driver.ToExternalId(id)) << c.media;
        EXPECT_EQ(id, c.paper) << "and back";
    }
    // A paper the operating system does not number is the form made for it.
    WORD b5 = 56;
    EXPECT_FALSE(driver.ToExternalId(b5));
    ASSERT_EQ(driver.SynchronizeForms(), 1);
    EXPECT_TRUE(driver.ToExternalId(b5));
    EXPECT_EQ(b5, PositionOf(driver, u"B5 (ISO)") + 1);
}

TEST_F(DriverBaseTest, PrinterSetUpAddsTheFormsOfThePapersWithoutNumbers) {
    // A user form of the size of 16K is that paper already.
    AddForm(u"My 16K", 197000, 273000);
    GUIDriver& driver = MakeDriver(admin_);
    const size_t before = GFormList(driver.Forms()).size();
    ASSERT_EQ(driver.SynchronizeForms(), 1);
    driver.DropForms();
    const GFormList& forms = driver.Forms();
    // Exactly four forms are added, each flagged FORM_PRINTER.
    ASSERT_EQ(forms.size(), before + 4);
    for (const char16_t* name : {u"B5 (ISO)", u"Executive (JIS)", u"A6", u"Double Post Card"}) {
        const int p = PositionOf(driver, name);
        // The failure message shows the first three characters, each narrowed to a char.
        ASSERT_GE(p, 0) << std::string(name, name + 3);
        EXPECT_EQ(driver.Forms()[size_t(p)].flags, DWORD(FORM_PRINTER));
    }
    EXPECT_EQ(PositionOf(driver, u"16K"), -1);
    const GForm& b5 = driver.Forms()[size_t(PositionOf(driver, u"B5 (ISO)"))];
    // B5 (ISO) measures 176 by 250 mm, within 100 thousandths of a millimetre.
    EXPECT_NEAR(b5.size.cx, 176000, 100);
    EXPECT_NEAR(b5.size.cy, 250000, 100);

    // Twice adds nothing.
    ASSERT_EQ(driver.SynchronizeForms(), 1);
    driver.DropForms();
    // A second synchronization leaves the count at before + 4.
    EXPECT_EQ(driver.Forms().size(), before + 4);
}

// A mapping that names a paper without numbering it (Windows paper number 0) leaves the
// paper to printer set-up, which adds its form all the same.
TEST_F(DriverBaseTest, AMappingWithoutAPaperNumberStillGetsItsPaperAForm) {
    GUIDriver& driver = MakeDriver(admin_);
    auto* ids = MClassCast<GResourceMappingList>(driver.GetPaperIdMap());
    ASSERT_NE(ids, nullptr);
    // The mapping is added to the driver's own paper-id map before synchronizing.
    ASSERT_TRUE(ids->AddMapping(new GResourceMapping(10256, 0, 56)));
    ASSERT_EQ(driver.SynchronizeForms(), 1);
    EXPECT_GE(PositionOf(driver, u"B5 (ISO)"), 0);
}

TEST_F(DriverBaseTest, CustomSizesAreKeptAsUserForms) {
    GUIDriver& driver = MakeDriver(admin_);
    Owned settings(driver.GetDefaultSettings());
    GCustomMediaSize size(0, "Banner", GCustomMediaSize::kThousandthsOfAMillimetre, 100000, 300000,
                          0);
    // Adding returns 1, creates a FORM_USER form under the name, sets the size's id to 16384 plus
    // that form's position, and appends one entry to the settings' custom sizes.
    ASSERT_EQ(driver.AddCustomSize(size, settings.get()), 1);
    const int p = PositionOf(driver, u"Banner");
    ASSERT_GE(p, 0);
    EXPECT_EQ(size.GetId(), 16384 + p);
    EXPECT_EQ(driver.Forms()[size_t(p)].flags, DWORD(FORM_USER));
    std::vector<MPersistentObject*> sizes = ChildrenOf(settings->FindByKey(keys::kCustomSizes));
    ASSERT_EQ(sizes.size(), 1u);
    EXPECT_EQ(MClassCast<GCustomMediaSize>(sizes[0])->GetId(), size.GetId());

    // The same name, any case, sets the form's size.
    GCustomMediaSize wider(0, "BANNER", GCustomMediaSize::kThousandthsOfAMillimetre, 120000, 300000,
                           0);
    // A name differing only in case reuses the id and changes the form's width from 100000 to
    // 120000.
    ASSERT_EQ(driver.AddCustomSize(wider, settings.get()), 1);
    EXPECT_EQ(wider.GetId(), size.GetId());
    EXPECT_EQ(driver.Forms()[size_t(p)].size.cx, 120000);

    // Also for the letters beyond A to Z, as the spooler compares form names.
    ASSERT_TRUE(machine::setAnsiCodePage(1251));
    crt_setlocale(CRT_LC_CTYPE, ".ACP");
    GCustomMediaSize form(0, "\xC1\xEB\xE0\xED\xEA", GCustomMediaSize::kThousandthsOfAMillimetre,
                          100000, 200000, 0); // "Бланк"
    ASSERT_EQ(driver.AddCustomSize(form, settings.get()), 1);
    const int q = PositionOf(driver, u"\u0411\u043B\u0430\u043D\u043A");
    ASSERT_GE(q, 0);
    EXPECT_EQ(form.GetId(), 16384 + q);
    GCustomMediaSize upper(0, "\xC1\xCB\xC0\xCD\xCA", GCustomMediaSize::kThousandthsOfAMillimetre,
                           110000, 200000, 0); // "БЛАНК"
    ASSERT_EQ(driver.AddCustomSize(upper, settings.get()), 1);
    EXPECT_EQ(upper.GetId(), form.GetId());
    EXPECT_EQ(driver.Forms()[size_t(q)].size.cx, 110000);
    // The Cyrillic size is removed again, leaving only "Banner" in the list.
    ASSERT_EQ(driver.RemoveCustomSize(form, settings.get()), 1);

    // A built-in form's name is no custom size.
    GCustomMediaSize letter(0, "Letter", GCustomMediaSize::kThousandthsOfAMillimetre, 1000, 1000,
                            0);
    // Adding is refused with 0.
    EXPECT_EQ(driver.AddCustomSize(letter, settings.get()), 0);

    // Removing the entry of the list removes its form.
    sizes = ChildrenOf(settings->FindByKey(keys::kCustomSizes));
    ASSERT_EQ(sizes.size(), 1u);
    // Deleting the list entry also deletes its "Banner" form and empties the list, so a later
    // RemoveCustomSize finds no form and returns 0.
    EXPECT_EQ(driver.RemoveAndDelete(sizes[0], settings->FindByKey(keys::kCustomSizes)), 1);
    EXPECT_EQ(PositionOf(driver, u"Banner"), -1);
    EXPECT_EQ(settings->FindByKey(keys::kCustomSizes)->ChildCount(), 0u);
    EXPECT_EQ(driver.RemoveCustomSize(size, settings.get()), 0) << "no such form any more";
}

TEST_F(DriverBaseTest, TheMediaOfAnIdComesFromTheSettingsTheFormsOrThePaperSizes) {
    AddForm(u"Index card", 203200, 127000);
    GUIDriver& driver = MakeDriver(admin_);
    Owned settings(driver.GetDefaultSettings());
    // Id 16384 is resolved from the settings' custom sizes and yields 215900 by 279400.
    Owned custom(driver.MakeMediaForId(16384, 600, 600, 0, settings.get()));
    auto* size = MClassCast<GCustomMediaSize>(custom.get());
    ASSERT_NE(size, nullptr);
    EXPECT_EQ(size->GetSize(), (GULongPair{215900, 279400})) << "1260 and 1261, times 100";

    // A form's id gives a custom size carrying the form's name, with the sides stored upright.
    Owned card(driver.MakeMediaForId(WORD(16384 + PositionOf(driver, u"Index card")), 600, 600, 0,
                                     settings.get()));
    size = MClassCast<GCustomMediaSize>(card.get());
    ASSERT_NE(size, nullptr);
    EXPECT_STREQ(size->GetName().data(), "Index card");
    EXPECT_EQ(size->GetSize(), (GULongPair{127000, 203200}));

    // A paper id gives a GMedia that keeps the requested 90-degree rotation. An id past the forms
    // and sizes gives null.
    Owned a4(driver.MakeMediaForId(23, 600, 600, 90, settings.get()));
    auto* media = MClassCast<GMedia>(a4.get());
    ASSERT_NE(media, nullptr);
    EXPECT_EQ(media->GetRotation(), 90);
    EXPECT_EQ(Owned(driver.MakeMediaForId(16384 + 500, 600, 600, 0, settings.get())), nullptr);
}

} // namespace
