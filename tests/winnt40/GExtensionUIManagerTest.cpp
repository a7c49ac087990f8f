// The configuration plug-in loader: which libraries are taken, and how the list drives the
// plug-ins together (tests/winnt40/fixture/Plugin.cpp records what each plug-in was asked).
#include "winnt40/GExtensionUIManager.h"

#include "model/GAttributeComposite.h"
#include "model/GStringAttribute.h"
#include "platform/kernel/Kernel.h"
#include "winnt40/services/osfactry.h"

#include "model/ModelKeys.h"
#include "tests/winnt40/DriverEntryFixtures.h"
#include "tests/winnt40/fixture/Plugin.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

// The test keeps every plug-in loaded itself, so that its log outlives the list's use of it.
class PluginLoaderTest : public FactoryTest {
protected:
    // data_ is filled in before any test passes it to a list. A test that replaces settings_ must
    // repoint data_.settings, because data_ keeps the old composite's address.
    void SetUp() override {
        FactoryTest::SetUp();
        data_.size = sizeof(GUIData);
        data_.settings = settings_.get();
    }
    void TearDown() override {
        // The held plug-ins go first, while the base fixture is still set up.
        held_.clear();
        FactoryTest::TearDown();
    }

    // The plug-ins the settings name, in order.
    void Name(std::initializer_list<const char*> names) {
        // The composite goes to settings_ through release(), so the unique_ptr no longer holds it
        // once AddChild has it. Each name becomes one string child, in the order given, and the
        // list walks the plug-ins in that order.
        auto list = std::make_unique<GAttributeComposite>(keys::kPlugIns);
        for (const char* name : names)
            list->AddChild(new GStringAttribute(name, 0));
        settings_->AddChild(list.release());
    }
    HeldPlugin& Held(const char* name) {
        // operator[] makes an empty slot the first time a name is used, so each name gets one
        // HeldPlugin, which every later call reuses.
        auto& held = held_[name];
        if (!held)
            held = std::make_unique<HeldPlugin>(name);
        return *held;
    }
    PluginLog& Log(const char* name) {
        PluginLog* log = Held(name).Log();
        // A missing log is reported along with the plug-in's name.
        EXPECT_NE(log, nullptr) << name;
        return *log;
    }
    std::vector<std::string> Calls(const char* name) { return Held(name).Calls(); }

    std::unique_ptr<GAttributeComposite> settings_ = std::make_unique<GAttributeComposite>(360);
    GUIData data_{};
    std::map<std::string, std::unique_ptr<HeldPlugin>> held_;
};

// Each name is loaded alone. A name is taken only when its library exports interface version 2
// with the required UI_ entries. The built-in host name, matched in any case, loads without a
// library. The name is kept exactly as given.
TEST_F(PluginLoaderTest, OnlyInterfaceVersionTwoWithTheRequiredEntriesIsTaken) {
    struct Case {
        const char* name;
        bool loaded;
        bool library;
    };
    const Case cases[] = {
        {"PLUGA.DLL", true, true},
        {"PLUGV1.DLL", false, false},
        {"PLUGV3.DLL", false, false},
        {"PLUGNOSC.DLL", true, true},  // UI_SETTINGSTOCONFIG is not required
        {"STANDIN.DLL", false, false}, // no UI_ entries at all
        {"NOSUCH.DLL", false, false},
        {"GExtensionUIManager", true, false}, // the built-in host: no library
        {"gextensionuimanager", true, false}, // names are compared without regard to case
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GExtensionUIManager manager(KvWString(c.name));
        EXPECT_EQ(manager.IsLoaded(), c.loaded);
        EXPECT_EQ(manager.Module() != nullptr, c.library);
        // The version is 2 exactly when a library was kept, and 0 for the built-in host and for
        // refused names.
        EXPECT_EQ(manager.InterfaceVersion(), c.library ? 2u : 0u);
        EXPECT_EQ(manager.Name(), KvWString(c.name));
    }
    // By now every manager from the loop has gone out of scope.
    EXPECT_EQ(GetModuleHandleA("PLUGV3.DLL"), nullptr) << "a refused plug-in is let go";
}

TEST_F(PluginLoaderTest, ANameNotFoundElsewhereIsLookedForBesideTheModule) {
    GExtensionUIManager before(KvWString("PLUGFAR.DLL"));
    EXPECT_FALSE(before.IsLoaded()) << "not beside the program";

    // By its full path: the folder lies beside the test program, wherever it runs from.
    WCHAR self[MAX_PATH + 1] = {};
    std::u16string anchor(self, GetModuleFileNameW(nullptr, self, MAX_PATH));
    anchor = anchor.substr(0, anchor.find_last_of(u'\\') + 1) + u"plugins\\PLUGANCR.DLL";
    HMODULE module = LoadLibraryW(anchor.c_str());
    ASSERT_NE(module, nullptr);
    factory_->SetModuleHandle(module);
    GExtensionUIManager after(KvWString("PLUGFAR.DLL"));
    EXPECT_TRUE(after.IsLoaded());
    after.Unload();
    factory_->SetModuleHandle(nullptr);
    FreeLibrary(module);
}

TEST_F(PluginLoaderTest, PagesAreCountedThenFilledFromEachPluginsFirstIndex) {
    Name({"PLUGA.DLL", "NOSUCH.DLL", "PLUGV1.DLL", "PLUGB.DLL"});
    Log("PLUGA.DLL").Clear();
    Log("PLUGB.DLL").Clear();
    GExtensionUIManagerList list;
    // The count pass gives PLUGA 2 pages and PLUGB 3, so there are 5 in all. PLUGB therefore
    // starts filling at index 2. NOSUCH fails to load and PLUGV1 is refused, so neither is asked.
    EXPECT_EQ(list.InitializeAll(&data_), 5u);
    EXPECT_EQ(list.Count(), 2u) << "names that fail are skipped";
    EXPECT_EQ(Calls("PLUGA.DLL"),
              (std::vector<std::string>{"INITIALIZE 0 (count)", "INITIALIZE 0"}));
    EXPECT_EQ(Calls("PLUGB.DLL"),
              (std::vector<std::string>{"INITIALIZE 0 (count)", "INITIALIZE 2"}));
    // The fill pass already sees the full total of 5, not only the pages placed so far.
    EXPECT_EQ(Log("PLUGB.DLL").calls.back().data.pageCount, 5);

    ASSERT_EQ(data_.pageCount, 5);
    ASSERT_NE(data_.pages, nullptr);
    for (WORD i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        const PROPSHEETPAGEW& page = data_.pages[i];
        EXPECT_EQ(page.dwSize, sizeof(PROPSHEETPAGEW));
        // lParam carries a GPageBlock that points back at data_. Its window and sheet page stay
        // null until a sheet is shown.
        auto* block = reinterpret_cast<const GPageBlock*>(page.lParam);
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(block->size, sizeof(GPageBlock));
        EXPECT_EQ(block->data, &data_);
        EXPECT_EQ(block->window, nullptr);
        EXPECT_EQ(block->sheetPage, nullptr);
        // Pages 0 and 1 come from PLUGA and pages 2 to 4 from PLUGB, each page tagged with its own
        // library's instance.
        EXPECT_EQ(page.hInstance, GetModuleHandleA(i < 2 ? "PLUGA.DLL" : "PLUGB.DLL"));
    }

    // DestroyAll frees the page array, zeroes the count and empties the list.
    list.DestroyAll(&data_);
    EXPECT_EQ(data_.pageCount, 0);
    EXPECT_EQ(data_.pages, nullptr);
    EXPECT_EQ(list.Count(), 0u);
    EXPECT_EQ(Calls("PLUGA.DLL").back(), "DESTROY");
    EXPECT_EQ(Calls("PLUGB.DLL").back(), "DESTROY");
}

TEST_F(PluginLoaderTest, APluginAskingForMorePagesThanRemainIsDestroyedOnce) {
    Name({"PLUGA.DLL", "PLUGB.DLL"});
    Log("PLUGA.DLL").Clear();
    Log("PLUGB.DLL").Clear();
    // Two pages announced, four asked for in the second pass: 0 + 4 still fits the five,
    // and then PLUGB's three do not.
    Log("PLUGA.DLL").extraPages = 2;
    GExtensionUIManagerList list;
    // The count pass reserves 2 + 3 = 5 pages. In the fill pass PLUGA takes 4, so PLUGB starts at
    // index 4 and needs 3 more: 4 + 3 = 7 > 5. PLUGB is destroyed and only 4 pages are kept.
    EXPECT_EQ(list.InitializeAll(&data_), 4u);
    EXPECT_EQ(Calls("PLUGB.DLL"),
              (std::vector<std::string>{"INITIALIZE 0 (count)", "INITIALIZE 4", "DESTROY"}));
    list.DestroyAll(&data_);
    EXPECT_EQ(Calls("PLUGA.DLL").back(), "DESTROY");
    // The later DestroyAll does not call DESTROY again on PLUGB, which was already destroyed.
    EXPECT_EQ(Calls("PLUGB.DLL"),
              (std::vector<std::string>{"INITIALIZE 0 (count)", "INITIALIZE 4", "DESTROY"}))
        << "UI_DESTROY once per plug-in";
}

TEST_F(PluginLoaderTest, NoPagesMakeNoRecordsAndDestroyingAnEmptyListLoadsNothing) {
    Name({"PLUGV1.DLL"});
    GExtensionUIManagerList list;
    // The only name is refused, so no page array is allocated at all.
    EXPECT_EQ(list.InitializeAll(&data_), 0u);
    EXPECT_EQ(data_.pages, nullptr);
    EXPECT_EQ(data_.pageCount, 0);

    // Fresh settings hold only PLUGA. data_ is repointed at them.
    settings_ = std::make_unique<GAttributeComposite>(360);
    data_.settings = settings_.get();
    Name({"PLUGA.DLL"});
    Log("PLUGA.DLL").Clear();
    // This list never ran InitializeAll, so DestroyAll has no plug-ins to ask and does not load
    // PLUGA.
    GExtensionUIManagerList unused;
    unused.DestroyAll(&data_);
    EXPECT_TRUE(Log("PLUGA.DLL").calls.empty()) << "a plug-in never asked has nothing to destroy";
}

TEST_F(PluginLoaderTest, OnePageWithoutASheetComesFromTheFirstPlugin) {
    Name({"PLUGB.DLL", "PLUGA.DLL"});
    Log("PLUGA.DLL").Clear();
    Log("PLUGB.DLL").Clear();
    GExtensionUIManagerList list;
    // InitializeSingle asks only the first named plug-in, PLUGB here. It skips the count pass and
    // calls a single INITIALIZE at index 0.
    EXPECT_EQ(list.InitializeSingle(&data_, 0), 1u);
    EXPECT_EQ(data_.pageCount, 1);
    EXPECT_EQ(Calls("PLUGB.DLL"), (std::vector<std::string>{"INITIALIZE 0"}));
    EXPECT_TRUE(Log("PLUGA.DLL").calls.empty());
    list.DestroyAll(&data_);
    EXPECT_EQ(data_.pages, nullptr);
}

TEST_F(PluginLoaderTest, ConversionsAnswerTheLastNonZeroAndSkipAMissingEntry) {
    Name({"PLUGA.DLL", "PLUGNOSC.DLL", "PLUGB.DLL"});
    struct Case {
        WORD a, nosc, b, expected;
    };
    // Each row gives the answers of PLUGA, PLUGNOSC and PLUGB, then the last non-zero answer. For
    // example, {3,5,0} gives 5, because PLUGB's 0 is passed over.
    const Case cases[] = {{0, 0, 0, 0}, {3, 0, 0, 3}, {3, 5, 0, 5}, {3, 5, 7, 7}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        Log("PLUGA.DLL").Clear();
        Log("PLUGNOSC.DLL").Clear();
        Log("PLUGB.DLL").Clear();
        Log("PLUGA.DLL").conversionAnswer = c.a;
        Log("PLUGNOSC.DLL").conversionAnswer = c.nosc;
        Log("PLUGB.DLL").conversionAnswer = c.b;
        GExtensionUIManagerList list;
        EXPECT_EQ(list.ConfigToSettingsAll(&data_), c.expected);
        // PLUGNOSC has no UI_SETTINGSTOCONFIG, so it is skipped in this direction. For {3,5,0}
        // this answer falls back to PLUGA's 3.
        EXPECT_EQ(list.SettingsToConfigAll(&data_), c.nosc && !c.b ? c.a : c.expected);
        EXPECT_EQ(Calls("PLUGNOSC.DLL"), (std::vector<std::string>{"CONFIGTOSETTINGS"}));
        EXPECT_EQ(Calls("PLUGB.DLL"),
                  (std::vector<std::string>{"CONFIGTOSETTINGS", "SETTINGSTOCONFIG"}));
    }
}

} // namespace
