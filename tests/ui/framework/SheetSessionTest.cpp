// The session as a configuration plug-in makes it: over the record the property-sheet host
// shares, on a document sheet of the reference printer opened through the driver object.
#include "tests/ui/framework/SessionFixture.h"

#include "model/GState.h"
#include "model/GStringAttribute.h"
#include "model/ModelKeys.h"
#include "persist/MChildIterator.h"
#include "ui/framework/GInterlockRule.h"
#include "ui/framework/GUIDataSessionHost.h"
#include "winnt40/GCPSOSUI.h"
#include "winnt40/GSheetContext.h"
#include "winnt40/GUIData.h"

#include <map>
#include <string>

namespace {

using namespace uisessiontest;

constexpr uint32_t kPlugIns = 63;
constexpr uint32_t kOrientation = 265;
constexpr uint32_t kTestKey = 9003;
constexpr uint32_t kQuickSetName = 376;

// Also answers -999 for a null composite, so Entries can pass entries that lack a value.
SHORT ValueOf(MPersistentObject* composite, uint32_t key) {
    auto* value = composite ? MClassCast<GValueAttribute>(composite->FindByKey(key)) : nullptr;
    return value ? value->GetValue() : SHORT{-999};
}

// The printer's object with no configuration plug-in named: the sheet host builds the
// record and asks nobody for pages, and the test plays the plug-in.
class SheetDriver : public GUIDriver {
public:
    // GDriverObjectBase is a virtual base, so this most derived class must construct it itself; it
    // gets the same printer, names and LPT1: port as GUIDriver.
    SheetDriver(HANDLE printer, const KvWString& printerName, const KvWString& driverName)
        : GDriverObjectBase(printer, printerName, driverName, KvWString(u"LPT1:")),
          GUIDriver(printer, printerName, driverName, KvWString(u"LPT1:")) {}

    // Empties the plug-in name list (key 63) in the new context's settings, so the host asks no
    // plug-in for pages.
    GSheetContext* MakeSheetContext() override {
        GSheetContext* context = GUIDriver::MakeSheetContext();
        if (context && context->settings)
            if (MPersistentObject* names = context->settings->FindByKey(kPlugIns))
                names->RemoveAllChildren();
        return context;
    }
    // Keeps each committed object and its orientation before the base driver commits it, so tests
    // can see what OK committed.
    BOOL CommitSettings(MPersistentObject* settings, BOOL store) override {
        committed.push_back(settings);
        orientationCommitted = ValueOf(settings, kOrientation);
        return GUIDriver::CommitSettings(settings, store);
    }

    std::vector<MPersistentObject*> committed;
    SHORT orientationCommitted = -1;
};

// Answers 0 to every page the host offers to add.
LONG_PTR CALLBACK AddPage(HANDLE, UINT, LPARAM, LPARAM) { return 0; }

class SheetSessionTest : public SessionTest {
protected:
    // The fixture's settings are dropped before the driver that made them. A SheetDriver built on
    // the reference driver 0 then replaces the plain driver, and its object parts are loaded.
    void SetUp() override {
        SessionTest::SetUp();
        host_.settings.reset();
        driver_.reset();
        const std::u16string name = Widened(kReferenceDrivers[0].driverName);
        auto driver =
            std::make_unique<SheetDriver>(handle_, KvWString(u"Office"), KvWString(name.c_str()));
        ASSERT_TRUE(GDriverServer::LoadObjectParts(*driver));
        sheetDriver_ = driver.get();
        driver_ = std::move(driver);
    }
    void TearDown() override {
        CloseSheet();
        SessionTest::TearDown();
    }

    // INIT of a document sheet with DM_UPDATE; the session over the record it shares.
    GUISession& OpenSheet() {
        // The header carries its size, the printer handle, the device name, no input or output
        // mode, and the update and prompt flags.
        document_ = {sizeof document_, 0,       handle_, office_.data(),
                     nullptr,          nullptr, 0,       GUIDriver::kUpdate | GUIDriver::kPrompt};
        info_ = {};
        info_.cbSize = sizeof info_;
        info_.Version = PROPSHEETUI_INFO_VERSION;
        info_.pfnComPropSheet = &AddPage;
        info_.lParamInit = LPARAM(&document_);
        Call(PROPSHEETUI_REASON_INIT);
        // INIT loads the defaults and commits them, so the list is emptied to count only what OK
        // commits later.
        sheetDriver_->committed.clear(); // loading the defaults commits them
        GSheetContext* context = driver_->GetSheetContext();
        EXPECT_NE(context, nullptr);
        EXPECT_NE(context ? context->data : nullptr, nullptr);
        // The host is built over the record the sheet context shares, and the session over that
        // host.
        sheetHost_ = std::make_unique<GUIDataSessionHost>(*context->data);
        sheetSession_ = std::make_unique<GUISession>(*sheetHost_);
        return *sheetSession_;
    }
    LONG Call(WORD reason, LPARAM parameter = 0) {
        info_.Reason = reason;
        return driver_->DocumentPropertySheets(&info_, parameter);
    }
    // OK, as the sheet's apply sets it: the answer it leaves.
    ULONG_PTR Ok() {
        // Sends a SET_RESULT of CPSUI_OK, as the sheet's apply does, and hands back the Result it
        // leaves in the info block.
        SETRESULT_INFO set{sizeof set, 0, nullptr, CPSUI_OK};
        Call(PROPSHEETUI_REASON_SET_RESULT, LPARAM(&set));
        return info_.Result;
    }
    // UI_DESTROY deletes the session, then the host's DESTROY frees the record.
    void CloseSheet() {
        // The session and its host go first because DESTROY frees the record they refer to.
        // DESTROY is sent only while the driver still has a sheet context.
        sheetSession_.reset();
        sheetHost_.reset();
        if (driver_ && driver_->GetSheetContext())
            Call(PROPSHEETUI_REASON_DESTROY);
    }
    GUIData& Data() { return *driver_->GetSheetContext()->data; }

    SheetDriver* sheetDriver_ = nullptr;
    std::u16string office_ = u"Office";
    DOCUMENTPROPERTYHEADER document_{};
    PROPSHEETUI_INFO info_{};
    std::unique_ptr<GUIDataSessionHost> sheetHost_;
    std::unique_ptr<GUISession> sheetSession_;
};

TEST_F(SheetSessionTest, TheSessionIsMadeFromTheRecordTheSheetHostShares) {
    GUISession& session = OpenSheet();
    GUIData& data = Data();
    EXPECT_EQ(session.DriverObject(), driver_.get());
    EXPECT_EQ(session.Settings(), data.settings);
    EXPECT_EQ(session.Settings(), driver_->GetSheetContext()->settings);
    EXPECT_EQ(session.Capabilities(), driver_->GetConfiguration());
    EXPECT_NE(session.DefaultSettings(), nullptr);
    EXPECT_NE(session.DefaultSettings(), session.Settings());
    // The session's access mode is the record's access mode with only the low two bits kept.
    EXPECT_EQ(session.AccessMode(), data.accessMode & 3);
    EXPECT_EQ(sheetHost_->PrinterName(), KvWString(u"Office"));
    EXPECT_EQ(sheetHost_->DriverName(), KvWString(data.driverName));

    // The key-283 sub-composite is in the record's settings, directly, and empty.
    MPersistentObject* interlock = session.InterlockComposite();
    ASSERT_NE(interlock, nullptr);
    EXPECT_EQ(interlock->ChildCount(), 0u);
    EXPECT_EQ(data.settings->FindByKey(keys::kInterlocks), interlock);

    // The record's hook is the sheet host's, which answers 0 for a message without a window.
    EXPECT_EQ(session.CallHostHook(nullptr, WM_COMMAND, 0, 0), 0);
    // A copy of the record with no hook gives a host that answers false and leaves result at the
    // caller's 5.
    GUIData bare = data;
    bare.hostHook = nullptr;
    GUIDataSessionHost noHook(bare);
    LRESULT result = 5;
    EXPECT_FALSE(noHook.CallHostHook(nullptr, WM_COMMAND, 0, 0, result));
    EXPECT_EQ(result, 5);
}

TEST_F(SheetSessionTest, AnActionOnTheRecordsSettingsIsBracketedAndRecordedThenUndone) {
    GUISession& session = OpenSheet();
    GSettingsAccessor view = session.MakeAccessor();
    const SHORT before = ValueOf(Data().settings, kOrientation);
    ASSERT_NE(before, -999) << "the reference settings hold the orientation";

    // Two brackets are open, so writes are recorded but IsChanged stays 0 until the inner bracket
    // closes. The first record holds the value from before the first write, and the changed keys
    // list the orientation once per write.
    session.BeginChange(reinterpret_cast<HWND>(0x30));
    session.BeginChange(nullptr);
    EXPECT_EQ(view.SetValue(kOrientation, SHORT(before + 1)), 1);
    EXPECT_EQ(view.SetValue(kOrientation, SHORT(before + 2)), 1);
    EXPECT_EQ(session.Nesting(), 2);
    EXPECT_EQ(session.IsChanged(), 0) << "two brackets open";
    EXPECT_EQ(session.EndChange(), 1);
    ASSERT_EQ(session.ChangeRecords().size(), 2u);
    auto* recorded = MClassCast<GValueAttribute>(&session.ChangeRecords()[0]->Attribute());
    ASSERT_NE(recorded, nullptr);
    EXPECT_EQ(recorded->GetValue(), before) << "the old value is recorded before the write";
    EXPECT_EQ(session.ChangedKeys(), (std::vector<uint32_t>{kOrientation, kOrientation}));
    EXPECT_EQ(session.MatchChangeRecord(kOrientation, nullptr), 1);
    EXPECT_EQ(ValueOf(Data().settings, kOrientation), before + 2) << "written in the record's";

    // Revert, with the outer bracket still open, brings back the orientation from before the
    // action; closing that bracket then answers 0 and clears the change window.
    session.RevertChanges();
    EXPECT_EQ(ValueOf(Data().settings, kOrientation), before);
    EXPECT_EQ(session.EndChange(), 0);
    EXPECT_EQ(session.ChangeWindow(), nullptr);
}

TEST_F(SheetSessionTest, ResetToDefaultsThenOkCommitsTheNewSettingsOnce) {
    GUISession& session = OpenSheet();
    MPersistentObject* interlock = session.InterlockComposite();
    session.MakeInterlockAccessor().CreateValue(GInterlockRule::StateKey(3), 1);
    Data().settings->AddChild(std::make_unique<GValueAttribute>(SHORT{4}, kTestKey));
    GSettingsAccessor view = session.MakeAccessor();
    SHORT orientation = 0;
    ASSERT_EQ(view.GetValue(kOrientation, orientation), 1);
    view.SetValue(kOrientation, SHORT(orientation + 1));

    // After the reset the record, the sheet context and the session all hold the same new object.
    // It has the defaults' orientation and no test key, keeps the interlock composite and is
    // marked changed.
    session.ResetToDefaults();
    MPersistentObject* fresh = session.Settings();
    EXPECT_EQ(Data().settings, fresh) << "the record holds the new settings";
    EXPECT_EQ(driver_->GetSheetContext()->settings, fresh) << "and so does the sheet context";
    EXPECT_EQ(fresh->FindByKey(kTestKey), nullptr) << "the defaults hold no test key";
    EXPECT_EQ(ValueOf(fresh, kOrientation), ValueOf(session.DefaultSettings(), kOrientation));
    EXPECT_EQ(session.InterlockComposite(), interlock);
    EXPECT_NE(session.FindInterlockValue(GInterlockRule::StateKey(3)), nullptr);
    EXPECT_EQ(session.IsChanged(), 1);

    // OK commits what the session edits (the sanitizer stops on the freed composite).
    MPersistentObject* edited = fresh;
    // An accessor made straight on the new object writes orientation+1, so OK must commit that
    // object, once, with that value.
    GSettingsAccessor(edited, &session, 0).SetValue(kOrientation, SHORT(orientation + 1));
    EXPECT_EQ(Ok(), ULONG_PTR(CPSUI_OK));
    ASSERT_EQ(sheetDriver_->committed.size(), 1u);
    EXPECT_EQ(sheetDriver_->committed[0], edited);
    EXPECT_EQ(sheetDriver_->orientationCommitted, orientation + 1);
    // The context then deletes the new settings; under the sanitizer a second delete would stop
    // the run.
    CloseSheet(); // the context deletes the new settings, exactly once
}

// A quick set as the quick-set page captures it: a settings state of key 0 with a name.
std::unique_ptr<MPersistentObject> QuickSet(const char* name, SHORT orientation) {
    auto set = std::make_unique<GState>(0);
    set->AddChild(std::make_unique<GValueAttribute>(orientation, kOrientation));
    set->AddChild(std::make_unique<GStringAttribute>(name, kQuickSetName));
    return set;
}

// Each entry of the pool by name: its orientation.
std::map<std::string, SHORT> Entries(MPersistentObject* pool) {
    // A null pool gives an empty map. An entry with no name is listed as "?", and one with no
    // orientation as -999.
    std::map<std::string, SHORT> entries;
    std::unique_ptr<MChildIterator> children(pool ? pool->NewChildIterator() : nullptr);
    while (children && children->Advance()) {
        MPersistentObject* entry = children->Current();
        auto* name = MClassCast<GStringAttribute>(entry->FindByKey(kQuickSetName));
        const KvCString text = name ? name->GetValue() : KvCString("?");
        entries[std::string(text.data(), text.length())] = ValueOf(entry, kOrientation);
    }
    return entries;
}

TEST_F(SheetSessionTest, TheQuickSetPoolOfOneSheetIsFoundWholeByTheNext) {
    int found = -1;
    MPersistentObject* pool = OpenSheet().QuicksetPool(&found);
    ASSERT_NE(pool, nullptr);
    // The first sheet finds no stored pool and makes an empty one, which closing the sheet stores.
    // The second sheet finds that pool with no entries.
    EXPECT_EQ(found, 0) << "the printer has no stored pool";
    EXPECT_EQ(pool->Key(), keys::kQuickSetPool);
    EXPECT_EQ(pool->ChildCount(), 0u);
    CloseSheet(); // an empty pool is stored

    pool = OpenSheet().QuicksetPool(&found);
    ASSERT_NE(pool, nullptr);
    EXPECT_EQ(found, 1);
    EXPECT_EQ(pool->Key(), keys::kQuickSetPool);
    EXPECT_EQ(pool->ChildCount(), 0u) << "no quick set the user did not save";

    // Quick sets of both composite kinds: a capture of the settings, and the Default one,
    // a copy of the printer's default quick set.
    pool->AddChild(QuickSet("Landscape", 90));
    MPersistentObject* defaults = driver_->GetConfiguration()->FindByKey(375);
    ASSERT_NE(defaults, nullptr);
    // The clone gets key 0 and a name with a leading space, like the captured set; its orientation
    // reads 0 when it comes back.
    std::unique_ptr<MPersistentObject> builtIn(defaults->CloneTree());
    builtIn->SetKey(0);
    builtIn->AddChild(std::make_unique<GStringAttribute>(" Default", kQuickSetName));
    pool->AddChild(std::move(builtIn));
    CloseSheet();

    pool = OpenSheet().QuicksetPool(&found);
    EXPECT_EQ(found, 1);
    EXPECT_EQ(Entries(pool), (std::map<std::string, SHORT>{{" Default", 0}, {"Landscape", 90}}));
}

TEST_F(SheetSessionTest, AQuickSetPoolRecordRevertsThePoolAndTheRevertedPoolIsStored) {
    GUISession& session = OpenSheet();
    int found = 0;
    MPersistentObject* pool = session.QuicksetPool(&found);
    pool->AddChild(QuickSet("Draft", 1));
    // The quick-set page records the pool before it saves another quick set.
    session.BeginChange(nullptr);
    // The pool is recorded after Draft was added, so reverting after Photo brings back Draft
    // alone. Closing then stores that reverted pool, and the next sheet finds Draft only.
    session.RecordChange(*pool, nullptr);
    pool->AddChild(QuickSet("Photo", 2));
    EXPECT_EQ(session.MatchChangeRecord(keys::kQuickSetPool, nullptr), 1);
    session.RevertChanges();
    session.EndChange();
    EXPECT_EQ(Entries(session.QuicksetPool(&found)), (std::map<std::string, SHORT>{{"Draft", 1}}));
    CloseSheet();
    EXPECT_EQ(Entries(OpenSheet().QuicksetPool(&found)),
              (std::map<std::string, SHORT>{{"Draft", 1}}));
}

} // namespace
