// The module's own configuration plug-in: how many pages it asks for, the records it fills
// and in which order, and what UI_DESTROY takes down.
#include "tests/ui/pages/PageFixture.h"

#include "ui/framework/GInterlockRule.h"
#include "ui/framework/GPageBuilders.h"
#include "ui/framework/GPropertyPage.h"
#include "ui/framework/GUIFeatureServices.h"
#include "ui/framework/UIPlugin.h"
#include "winnt40/GUIData.h"

#include <string>

namespace {

using namespace pagetest;

// The printer's object with attribute 339 and the resource library's name as a test wants.
class VariantDriver : public GUIDriver {
public:
    // GDriverObjectBase is not a direct base here, so it is a virtual base that this most-derived
    // class must build; both get the same printer, names and port.
    VariantDriver(HANDLE printer, const KvWString& printerName, const KvWString& driverName)
        : GDriverObjectBase(printer, printerName, driverName, KvWString(u"LPT1:")),
          GUIDriver(printer, printerName, driverName, KvWString(u"LPT1:")) {}
    // -1 means the driver's own colour capability; 0 or more replaces it.
    SHORT GetColourCapability() override {
        return attribute339 >= 0 ? attribute339 : GUIDriver::GetColourCapability();
    }
    // An empty name defers to the driver's resource library.
    KvCString GetResourceLibrary() override {
        return library.length() ? library : GUIDriver::GetResourceLibrary();
    }
    SHORT attribute339 = -1;
    KvCString library;
};

// Counts how often the kFeatureLock71 rule maker is called (made) and records each Apply in order;
// both are static, so they span tests and are reset by SetUp and the tests.
class CountedRule : public GInterlockRule {
public:
    using GInterlockRule::GInterlockRule;
    void Apply(const std::vector<uint32_t>&, int) override { order.push_back("registered"); }
    static inline int made = 0;
    static inline std::vector<std::string> order;
};

// The rule a page builder hands back, as the 3000 page's builder does.
class PageRule : public GInterlockRule {
public:
    using GInterlockRule::GInterlockRule;
    void Apply(const std::vector<uint32_t>&, int) override {
        CountedRule::order.push_back("page 3000");
    }
};

// Builds no controls, only hands back a PageRule bound to the build's session.
void BuildWithRule(GPageBuild& build) { build.rule = std::make_unique<PageRule>(&build.session); }

// Put in place of the kFeatureLock71 maker, so the tests can count when the plug-in registers its
// rules.
std::unique_ptr<GInterlockRule> MakeCountedRule(GUISession& session) {
    ++CountedRule::made;
    return std::make_unique<CountedRule>(&session);
}

// The record the sheet host shares and its page records.
struct Sheet {
    // Each page record's lParam points to its block and each block to the shared data, so the
    // vectors must not change size and a Sheet must not be copied or moved after this; a count of
    // 0 leaves pages null, the counting pass.
    Sheet(GUIDriver* driver, MPersistentObject* settings, DWORD kind, WORD count)
        : records(count), blocks(count) {
        data.size = sizeof data;
        data.driver = driver;
        data.settings = settings;
        data.pageKind = kind;
        data.pageCount = count;
        for (WORD i = 0; i < count; ++i) {
            blocks[i].size = sizeof(GPageBlock);
            blocks[i].data = &data;
            records[i].dwSize = sizeof(PROPSHEETPAGEW);
            records[i].lParam = LPARAM(&blocks[i]);
        }
        data.pages = count ? records.data() : nullptr;
    }
    std::vector<PROPSHEETPAGEW> records;
    std::vector<GPageBlock> blocks;
    GUIData data{};
};

class PluginTest : public PageTest {
protected:
    void SetUp() override {
        PageTest::SetUp();
        // The plug-in loads the library itself.
        UIHelpers::FreeResourceLibrary();
        ASSERT_EQ(UIHelpers::ResourceLoadCount(), 0);
        // The installed maker is kept in saved_ and put back in TearDown.
        saved_ = GUIFeatureServices::Installed().rules[GUIFeatureServices::kFeatureLock71];
        GUIFeatureServices::Installed().rules[GUIFeatureServices::kFeatureLock71] =
            &MakeCountedRule;
        CountedRule::made = 0;
    }
    void TearDown() override {
        GUIFeatureServices::Installed().rules[GUIFeatureServices::kFeatureLock71] = saved_;
        // The driver object goes before the added printer's handle is closed.
        variant_.reset();
        if (psPrinter_)
            ClosePrinter(psPrinter_);
        PageTest::TearDown();
    }
    // An object of the reference printer with the VQL driver (0) or the PostScript one (1).
    VariantDriver& Variant(size_t reference) {
        // Reference 0 uses the fixture's printer "Office"; any other reference installs that
        // driver with its data file and TARNUI.DLL beside the program and adds printer "Colour
        // PS", whose handle TearDown closes.
        const ReferenceDriver& driver = kReferenceDrivers[reference];
        std::u16string name = Widened(driver.driverName);
        HANDLE printer = handle_;
        std::u16string printerName = u"Office";
        if (reference != 0) {
            std::u16string data = BesideProgram(driver.dataFile),
                           config = BesideProgram("TARNUI.DLL"), file;
            DRIVER_INFO_2W info{3, name.data(), nullptr, file.data(), data.data(), config.data()};
            EXPECT_TRUE(AddPrinterDriverW(nullptr, 2, reinterpret_cast<LPBYTE>(&info)));
            printerName = u"Colour PS";
            std::u16string port = u"LPT1:";
            PRINTER_INFO_2W added{};
            added.pPrinterName = printerName.data();
            added.pPortName = port.data();
            added.pDriverName = name.data();
            printer = psPrinter_ = AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&added));
        }
        variant_ = std::make_unique<VariantDriver>(printer, KvWString(printerName.c_str()),
                                                   KvWString(name.c_str()));
        EXPECT_TRUE(GDriverServer::LoadObjectParts(*variant_));
        return *variant_;
    }
    static std::vector<WORD> Templates(const Sheet& sheet, WORD from = 0) {
        std::vector<WORD> ids;
        // Starts at index from and skips records with no page, so after UI_DESTROY the list is
        // empty.
        for (WORD i = from; i < sheet.data.pageCount; ++i)
            if (GPropertyPage* page = GPropertyPage::FromRecord(&sheet.records[i]))
                ids.push_back(page->TemplateId());
        return ids;
    }

    std::unique_ptr<VariantDriver> variant_;
    HANDLE psPrinter_ = nullptr;
    GUIFeatureServices::RuleMaker saved_ = nullptr;
};

TEST_F(PluginTest, ThePagesAreCountedAndFilledInTheirOrder) {
    EXPECT_EQ(UI_INTERFACEVERSION(), 2u);
    struct Case {
        const char* name;
        size_t reference;
        SHORT attribute339;
        DWORD kind;
        std::vector<WORD> templates;
        std::vector<WORD> helpIds;
    } cases[] = {
        {"device pages", 0, -1, 4, {12000, 7000}, {700, 600}},
        {"colour, PostScript",
         1,
         1,
         3,
         {3000, 6000, 2000, 4000, 6500, 1000, 14000},
         {300, 500, 200, 400, 800, 100, 900}},
        {"no colour, VQL", 0, 0, 3, {3000, 6000, 2000, 4000, 1000}, {300, 500, 200, 400, 100}},
        {"both sheets' pages",
         0,
         1,
         7,
         {3000, 6000, 2000, 4000, 1000, 14000, 12000, 7000},
         {300, 500, 200, 400, 100, 900, 700, 600}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VariantDriver& driver = Variant(c.reference);
        driver.attribute339 = c.attribute339;
        std::unique_ptr<MPersistentObject> settings(driver.GetCurrentSettings());
        // A count of 0 is the counting pass: UI_INITIALIZE returns how many pages it would fill,
        // but makes no session and loads no library.
        Sheet counting(&driver, settings.get(), c.kind, 0);
        EXPECT_EQ(UI_INITIALIZE(&counting.data, 0), c.templates.size());
        EXPECT_EQ(counting.data.plugin, nullptr) << "counting makes nothing";
        EXPECT_EQ(UIHelpers::ResourceLoadCount(), 0);

        CountedRule::made = 0;
        // The real pass fills one record per counted page, makes the session and makes the rules
        // once.
        Sheet sheet(&driver, settings.get(), c.kind, WORD(c.templates.size()));
        EXPECT_EQ(UI_INITIALIZE(&sheet.data, 0), c.templates.size());
        EXPECT_EQ(Templates(sheet), c.templates);
        EXPECT_NE(sheet.data.plugin, nullptr) << "the session";
        EXPECT_EQ(CountedRule::made, 1) << "the rules are registered";
        for (size_t i = 0; i < c.templates.size(); ++i) {
            GPropertyPage* page = GPropertyPage::FromRecord(&sheet.records[i]);
            ASSERT_NE(page, nullptr);
            EXPECT_EQ(page->HelpId(), c.helpIds[i]);
            EXPECT_EQ(sheet.records[i].dwFlags, DWORD(PSP_RTLREADING | PSP_HASHELP));
            EXPECT_EQ(sheet.records[i].hInstance, UIHelpers::GetUIResourceHandle());
            EXPECT_EQ(sheet.records[i].pszTemplate, MAKEINTRESOURCEW(c.templates[i]));
            EXPECT_EQ(sheet.records[i].pfnDlgProc, &PropertyPageProc);
        }
        // UI_DESTROY clears the session, removes every page of this plug-in and frees the library,
        // bringing the count back to 0.
        EXPECT_EQ(UI_DESTROY(&sheet.data), 0);
        EXPECT_EQ(sheet.data.plugin, nullptr);
        EXPECT_EQ(Templates(sheet), std::vector<WORD>{});
        EXPECT_EQ(UIHelpers::ResourceLoadCount(), 0);
        // The settings, taken from the driver object, go before it; the next case makes a new one.
        settings.reset();
        variant_.reset();
    }
}

TEST_F(PluginTest, NoDocumentOrDevicePagesMakeOnlyTheSession) {
    VariantDriver& driver = Variant(0);
    std::unique_ptr<MPersistentObject> settings(driver.GetCurrentSettings());
    // kind 0 asks for no page; the real pass still makes the session, but no rule.
    Sheet counting(&driver, settings.get(), 0, 0);
    EXPECT_EQ(UI_INITIALIZE(&counting.data, 0), 0);
    Sheet sheet(&driver, settings.get(), 0, 2);
    EXPECT_EQ(UI_INITIALIZE(&sheet.data, 0), 0);
    EXPECT_NE(sheet.data.plugin, nullptr);
    EXPECT_EQ(Templates(sheet), std::vector<WORD>{});
    EXPECT_EQ(CountedRule::made, 0) << "no page, no rules";
    EXPECT_EQ(UI_DESTROY(&sheet.data), 0);
    EXPECT_EQ(UIHelpers::ResourceLoadCount(), 0);
}

TEST_F(PluginTest, AResourceLibraryThatDoesNotLoadMakesNothing) {
    VariantDriver& driver = Variant(0);
    // A library name that does not load: no page, no session, no rule, and nothing left to free.
    driver.library = KvCString("NOSUCHRES.DLL");
    std::unique_ptr<MPersistentObject> settings(driver.GetCurrentSettings());
    Sheet sheet(&driver, settings.get(), 3, 6);
    EXPECT_EQ(UI_INITIALIZE(&sheet.data, 0), 0);
    EXPECT_EQ(sheet.data.plugin, nullptr);
    EXPECT_EQ(Templates(sheet), std::vector<WORD>{});
    EXPECT_EQ(CountedRule::made, 0);
    EXPECT_EQ(UIHelpers::ResourceLoadCount(), 0);
    EXPECT_EQ(UI_DESTROY(&sheet.data), 0);
    EXPECT_EQ(UIHelpers::ResourceLoadCount(), 0);
}

TEST_F(PluginTest, OnlyTheRecordsTheHostMadeAreFilledAndOnlyItsOwnPagesDeleted) {
    VariantDriver& driver = Variant(0);
    std::unique_ptr<MPersistentObject> settings(driver.GetCurrentSettings());
    // Two pages of another plug-in first, then room for three of this one's six.
    Sheet sheet(&driver, settings.get(), 3, 5);
    int otherPages[2] = {};
    for (int i = 0; i < 2; ++i) {
        // The first two records belong to another plug-in, marked by their own hInstance and page
        // pointers, which must come through UI_DESTROY unchanged.
        sheet.records[i].hInstance = reinterpret_cast<HINSTANCE>(0x7000);
        sheet.blocks[i].page = &otherPages[i];
    }
    // Filling starts at index 2 and stops when the records run out: 3 of this plug-in's 6 pages,
    // in their usual order.
    EXPECT_EQ(UI_INITIALIZE(&sheet.data, 2), 3) << "what was filled";
    EXPECT_EQ(Templates(sheet, 2), (std::vector<WORD>{3000, 6000, 2000}));
    EXPECT_EQ(UIHelpers::ResourceLoadCount(), 1);

    EXPECT_EQ(UI_DESTROY(&sheet.data), 0);
    EXPECT_EQ(sheet.blocks[0].page, &otherPages[0]);
    EXPECT_EQ(sheet.blocks[1].page, &otherPages[1]);
    for (int i = 2; i < 5; ++i)
        EXPECT_EQ(sheet.blocks[i].page, nullptr);
    EXPECT_EQ(UIHelpers::ResourceLoadCount(), 0);

    // A second UI_DESTROY, or one after a pass that only counted, releases nothing more.
    ASSERT_EQ(UIHelpers::LoadResourceLibrary(BesideProgram("TARNRES.DLL").c_str()), 1);
    EXPECT_EQ(UI_DESTROY(&sheet.data), 0);
    Sheet counting(&driver, settings.get(), 3, 0);
    UI_INITIALIZE(&counting.data, 0);
    EXPECT_EQ(UI_DESTROY(&counting.data), 0);
    EXPECT_EQ(UIHelpers::ResourceLoadCount(), 1);
}

TEST_F(PluginTest, TheRuleOfThePage3000BuilderRunsBeforeTheRulesOfEverySheet) {
    // The builder for 3000 is replaced by BuildWithRule and put back at the end.
    const GPageBuilders::Builder saved = GPageBuilders::Install(3000, &BuildWithRule);
    CountedRule::order.clear();
    VariantDriver& driver = Variant(0);
    std::unique_ptr<MPersistentObject> settings(driver.GetCurrentSettings());
    Sheet sheet(&driver, settings.get(), 3, 6);
    EXPECT_EQ(UI_INITIALIZE(&sheet.data, 0), 6);
    ASSERT_NE(sheet.data.plugin, nullptr);
    static_cast<GUISession*>(sheet.data.plugin)->SettleChanges(1);
    // Each pass runs the page's rule first (the feature rules may need more than one pass).
    ASSERT_GE(CountedRule::order.size(), 2u);
    for (size_t i = 0; i < CountedRule::order.size(); ++i)
        EXPECT_EQ(CountedRule::order[i], i % 2 == 0 ? "page 3000" : "registered") << i;
    EXPECT_EQ(UI_DESTROY(&sheet.data), 0);

    // The device sheet has no 3000 page, so only the registered rules run.
    CountedRule::order.clear();
    // kind 4 builds 2 device pages and no 3000 page, so only the registered rules run.
    Sheet device(&driver, settings.get(), 4, 2);
    EXPECT_EQ(UI_INITIALIZE(&device.data, 0), 2);
    static_cast<GUISession*>(device.data.plugin)->SettleChanges(1);
    ASSERT_FALSE(CountedRule::order.empty());
    for (const std::string& rule : CountedRule::order)
        EXPECT_EQ(rule, "registered");
    EXPECT_EQ(UI_DESTROY(&device.data), 0);
    GPageBuilders::Install(3000, saved);
}

} // namespace
