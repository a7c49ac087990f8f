// The property sheets of the per-printer driver object on the reference printer, with the
// test plug-ins of tests/winnt40/fixture in place of the printer's own: the record the
// plug-ins share, the access mode, what OK commits and writes, the sheet's header, and the
// plug-ins run without a sheet.
#include "tests/reference/UIDriverFixture.h"

#include "model/GStringAttribute.h"
#include "model/ModelKeys.h"
#include "platform/kernel/MessageBox.h"
#include "platform/ui/Desktop.h"
#include "winnt40/GCPSOSUI.h"
#include "winnt40/GSheetContext.h"
#include "winnt40/GUIData.h"
#include "winnt40/nt40qddi.h"

#include "tests/winnt40/fixture/Plugin.h"

#include <functional>

namespace {

using namespace uidrivertest;

// The object with the plug-ins the test names instead of the printer's own.
class PluginDriver : public GUIDriver {
public:
    using GUIDriver::ConfigurationToSettings;
    // Because GDriverObjectBase is named in the initializer list alongside GUIDriver, it is a
    // virtual base that this most-derived class has to construct itself. Both bases get the same
    // printer, names and the port "LPT1:".
    PluginDriver(HANDLE printer, const KvWString& printerName, const KvWString& driverName)
        : GDriverObjectBase(printer, printerName, driverName, KvWString(u"LPT1:")),
          GUIDriver(printer, printerName, driverName, KvWString(u"LPT1:")) {}

    // Counts every commit and records its store flag. When failCommit is set it answers 0 without
    // calling the base, so no settings are taken.
    BOOL CommitSettings(MPersistentObject* settings, BOOL store) override {
        ++commits;
        lastStore = store;
        return failCommit ? 0 : GUIDriver::CommitSettings(settings, store);
    }

    // The tests read these fields and reset them: SheetCalls::Init sets commits back to 0, and a
    // lastStore of -1 means no commit has happened yet.
    int commits = 0;
    BOOL lastStore = -1;
    bool failCommit = false;
};

// A global, because DocumentSheet is a plain callback that has no way to carry the object. A test
// sets it before the sheet host can call, and TearDown clears it.
GUIDriver* gSheetDriver = nullptr;

// The function the sheet host calls for a document sheet; it forwards to whichever object the test
// put in gSheetDriver.
LONG CALLBACK DocumentSheet(PROPSHEETUI_INFO* info, LPARAM parameter) {
    return gSheetDriver->DocumentPropertySheets(info, parameter);
}

// A sheet's add-page function that hands out handles 1, 2, ... and remembers the results set.
struct FakeSheet {
    // The sheet handle is the FakeSheet itself, passed through hComPropSheet. Adding a page
    // answers 1, 2, 3 and so on; every other function answers 0.
    static LONG_PTR CALLBACK Function(HANDLE sheet, UINT function, LPARAM, LPARAM) {
        auto* self = static_cast<FakeSheet*>(sheet);
        if (function == CPSFUNC_ADD_PROPSHEETPAGEW)
            return ++self->added;
        return 0;
    }
    LONG_PTR added = 0;
};

// Whether the printer has a default record.
bool HasDefaultRecord(HANDLE printer) {
    // Two-call pattern: the first call only reports the size needed. The buffer is made of
    // uint64_t so the record is aligned, with one extra word; for example, 100 bytes needed gives
    // 13 words, or 104 bytes.
    DWORD needed = 0;
    GetPrinterW(printer, 2, nullptr, 0, &needed);
    std::vector<uint64_t> buffer(needed / 8 + 1);
    if (!GetPrinterW(printer, 2, reinterpret_cast<LPBYTE>(buffer.data()), needed, &needed))
        return false;
    // A printer has a default record exactly when its level-2 data carries a non-null pDevMode.
    return reinterpret_cast<PRINTER_INFO_2W*>(buffer.data())->pDevMode != nullptr;
}

class SheetHostTest : public ReferenceDriverTest {
protected:
    // The global is cleared before the base tears down, so no later test can reach an object that
    // belongs to this fixture.
    void TearDown() override {
        gSheetDriver = nullptr;
        ReferenceDriverTest::TearDown();
    }

    // An object on "Office" whose settings name the plug-ins given.
    PluginDriver& Driver(HANDLE handle, std::initializer_list<const char*> plugins,
                         const char16_t* printer = u"Office") {
        // Makes the object and loads its parts, then replaces the plug-in names in its settings
        // template with the ones given; an empty list leaves it with no plug-in at all.
        auto driver = std::make_unique<PluginDriver>(
            handle, KvWString(printer), KvWString(Widened(kVqlDriver.driverName).c_str()));
        EXPECT_TRUE(GDriverServer::LoadObjectParts(*driver));
        MPersistentObject* settingsTemplate =
            driver->GetConfiguration()->FindByKey(keys::kSettingsTemplate);
        MPersistentObject* names =
            settingsTemplate ? settingsTemplate->FindByKey(keys::kPlugIns) : nullptr;
        EXPECT_NE(names, nullptr);
        // If the template has no plug-in list, the EXPECT above has already failed and the object
        // keeps the names it loaded.
        if (names) {
            names->RemoveAllChildren();
            for (const char* plugin : plugins)
                names->AddChild(new GStringAttribute(plugin, 0));
        }
        // The reference is taken before the move; moving the unique_ptr into objects_ keeps the
        // object's address and keeps it alive for the rest of the test.
        PluginDriver& made = *driver;
        objects_.push_back(std::move(driver));
        return made;
    }

    // The two test plug-ins whose call logs the tests clear and read.
    HeldPlugin a_{"PLUGA.DLL"};
    HeldPlugin b_{"PLUGB.DLL"};
};

// A document or device sheet driven reason by reason, as the sheet host would.
struct SheetCalls {
    // Fills both headers but points lParamInit at only one of them, chosen by the kind of sheet.
    // The record size is passed only when an output buffer is given.
    SheetCalls(GUIDriver& object, bool deviceSheet, DWORD mode, DEVMODEW* output = nullptr,
               WORD flags = 0)
        : driver(object), device(deviceSheet) {
        document = {sizeof document,
                    0,
                    driver.GetPrinterHandle(),
                    office.data(),
                    nullptr,
                    output,
                    output ? GDriverBase::kRecordSize : 0,
                    mode};
        // The device header's flags carry the caller's flags, such as DPS_NOPERMISSION, which
        // selects the read-only device case.
        printer = {sizeof printer, flags, driver.GetPrinterHandle(), office.data()};
        info.cbSize = sizeof info;
        info.Version = PROPSHEETUI_INFO_VERSION;
        // hComPropSheet points at this object's FakeSheet, so its Function gets the FakeSheet back
        // as the handle and counts the pages added.
        info.hComPropSheet = &sheet;
        info.pfnComPropSheet = &FakeSheet::Function;
        info.lParamInit = device ? LPARAM(&printer) : LPARAM(&document);
    }
    // Sets the reason on the shared info and hands it to the device or document entry, just as the
    // host passes each reason in turn.
    LONG Call(WORD reason, LPARAM parameter = 0) {
        info.Reason = reason;
        return device ? driver.DevicePropertySheets(&info, parameter)
                      : driver.DocumentPropertySheets(&info, parameter);
    }
    // The commits of the defaults that loading them makes are not the sheet's.
    LONG Init() {
        // The counter is reset only on a PluginDriver; a plain GUIDriver has no counter to reset.
        const LONG result = Call(PROPSHEETUI_REASON_INIT);
        if (auto* counting = dynamic_cast<PluginDriver*>(&driver))
            counting->commits = 0;
        return result;
    }
    LONG SetResult(LRESULT result) {
        // The result travels in a SETRESULT_INFO; the tests then read the outcome the driver chose
        // from info.Result.
        SETRESULT_INFO set{sizeof set, 0, nullptr, result};
        return Call(PROPSHEETUI_REASON_SET_RESULT, LPARAM(&set));
    }
    LONG Destroy() { return Call(PROPSHEETUI_REASON_DESTROY); }

    GUIDriver& driver;
    bool device;
    std::u16string office = u"Office";
    DOCUMENTPROPERTYHEADER document{};
    DEVICEPROPERTYHEADER printer{};
    FakeSheet sheet;
    PROPSHEETUI_INFO info{};
};

// Three plug-in names, one of which does not load. Each loaded plug-in is called once to count its
// pages, again to fill them, and is then destroyed. PLUGB's filling call carries 2, after PLUGA's
// two pages, and sees all 5 pages.
TEST_F(SheetHostTest, APluginSeesTheSharedRecordAndFillsItsPagesInTheSecondPass) {
    PluginDriver& driver = Driver(admin_, {"PLUGA.DLL", "NOSUCH.DLL", "PLUGB.DLL"});
    a_.Log()->Clear();
    b_.Log()->Clear();
    // Must be set before CommonPropertySheetUIW, which calls DocumentSheet as soon as the sheet
    // starts.
    gSheetDriver = &driver;
    std::vector<BYTE> output = RecordBuffer();
    std::u16string office = u"Office";
    DOCUMENTPROPERTYHEADER header{sizeof header,
                                  0,
                                  admin_,
                                  office.data(),
                                  nullptr,
                                  AsRecord(output),
                                  GDriverBase::kRecordSize,
                                  GUIDriver::kUpdate | GUIDriver::kPrompt};
    std::u16string caption;
    // Runs once the sheet window exists. It selects each of the 5 pages so that each is created
    // and initialised, reads the caption, then presses OK.
    desktop::queueAction([&](HWND sheet) {
        // Every page made: each one's WM_INITDIALOG reaches the host's hook.
        for (WPARAM page = 0; page < 5; ++page)
            SendMessageW(sheet, PSM_SETCURSEL, page, 0);
        caption = [&] {
            WCHAR text[256] = {};
            return std::u16string(text, size_t(GetWindowTextW(sheet, text, 256)));
        }();
        desktop::click(GetDlgItem(sheet, IDOK));
    });
    DWORD result = 0;
    EXPECT_EQ(CommonPropertySheetUIW(nullptr, DocumentSheet, LPARAM(&header), &result), CPSUI_OK);
    // OK ends the sheet with result 1.
    EXPECT_EQ(result, 1u);
    EXPECT_EQ(caption, u"\u0421\u0432\u043e\u0439\u0441\u0442\u0432\u0430: Office - Tarn FA")
        << "the first page alone extends the caption";

    EXPECT_EQ(a_.Calls(),
              (std::vector<std::string>{"INITIALIZE 0 (count)", "INITIALIZE 0", "DESTROY"}));
    EXPECT_EQ(b_.Calls(),
              (std::vector<std::string>{"INITIALIZE 0 (count)", "INITIALIZE 2", "DESTROY"}));
    // PLUGA's first call is the counting pass, with no pages yet; PLUGB's second call is the
    // filling pass.
    const PluginCall& counting = a_.Log()->calls[0];
    const PluginCall& filling = b_.Log()->calls[1];
    EXPECT_EQ(counting.data.size, sizeof(GUIData));
    EXPECT_EQ(counting.data.driver, static_cast<GDriverInterface*>(&driver));
    EXPECT_NE(counting.data.settings, nullptr);
    EXPECT_EQ(counting.data.modelRoot, driver.GetModelRoot());
    EXPECT_EQ(counting.data.module, factory_->GetModuleHandle());
    EXPECT_EQ(counting.data.pageKind, GUIData::kDocumentPages);
    // 0 because the handle is the administrator's and no mode flag is given, the same row as "a
    // handle that writes" in the access-mode table.
    EXPECT_EQ(counting.data.accessMode, 0u);
    EXPECT_EQ(counting.data.hostHook, &GCPSOSUI::DlgProcHook);
    EXPECT_EQ(counting.data.pageCount, 0);
    EXPECT_EQ(counting.data.pages, nullptr);
    EXPECT_NE(counting.data.context, nullptr);
    EXPECT_EQ(counting.data.plugin, nullptr);
    EXPECT_EQ(counting.printerName, u"Office");
    EXPECT_EQ(counting.driverName, Widened(kVqlDriver.driverName));
    EXPECT_EQ(counting.portName, u"LPT1:");
    EXPECT_EQ(filling.data.pageCount, 5);
    EXPECT_NE(filling.data.pages, nullptr);

    // OK with DM_UPDATE wrote the caller's record.
    EXPECT_EQ(AsRecord(output)->dmDriverExtra, 952);
    // The sheet is driven here without SheetCalls::Init, so the commit made when the defaults load
    // is still counted.
    EXPECT_EQ(driver.commits, 1 + 5) << "the defaults loaded, then each page's apply";
    EXPECT_EQ(driver.lastStore, 1);
    EXPECT_EQ(driver.GetSheetContext(), nullptr) << "DESTROY freed the sheet";
}

// What a plug-in does when the user resets the settings: it puts a new composite in the
// shared record and deletes the one it had. The host commits the new one.
void ReplaceSettings(GUIData* data) {
    // The host has to read data->settings again after the apply callback, because the old
    // composite is deleted here and only the new pointer remains valid. If the clone has no colour
    // attribute, it is committed unchanged.
    MPersistentObject* replacement = data->settings->CloneTree();
    if (auto* colour = MClassCast<GValueAttribute>(replacement->FindByKey(keys::kColourOn)))
        colour->SetValue(0);
    delete data->settings;
    data->settings = replacement;
}

TEST_F(SheetHostTest, TheSettingsAPluginPutInTheRecordAreTheOnesCommitted) {
    PluginDriver& driver = Driver(admin_, {"PLUGA.DLL"});
    a_.Log()->Clear();
    // Makes PLUGA's apply callback swap in the altered settings.
    a_.Log()->onApply = ReplaceSettings;
    gSheetDriver = &driver;
    std::vector<BYTE> output = RecordBuffer();
    std::u16string office = u"Office";
    DOCUMENTPROPERTYHEADER header{sizeof header,
                                  0,
                                  admin_,
                                  office.data(),
                                  nullptr,
                                  AsRecord(output),
                                  GDriverBase::kRecordSize,
                                  GUIDriver::kUpdate | GUIDriver::kPrompt};
    desktop::queueAction([&](HWND sheet) { desktop::click(GetDlgItem(sheet, IDOK)); });
    DWORD result = 0;
    EXPECT_EQ(CommonPropertySheetUIW(nullptr, DocumentSheet, LPARAM(&header), &result), CPSUI_OK);
    // Cleared at once so that no later test runs this callback.
    a_.Log()->onApply = nullptr;
    EXPECT_EQ(result, 1u);
    EXPECT_EQ(driver.commits, 1 + 1) << "the defaults loaded, then the one page's apply";
    Owned current(driver.GetCurrentSettings());
    // -1 is what ValueOr answers when the key is absent, so only a committed colour of 0 passes.
    EXPECT_EQ(ValueOr(current.get(), keys::kColourOn, -1), 0);
}

TEST_F(SheetHostTest, TheAccessModeFollowsTheCallersModeAndWhatTheHandleMayWrite) {
    // A second printer on "\\server", for the row where the printer sits on a server outside the
    // shell.
    HANDLE shared = AddReferencePrinter(u"Shared", kVqlDriver, u"\\\\server");
    ASSERT_NE(shared, nullptr);
    struct Case {
        const char* what;
        HANDLE handle;
        DWORD mode;
        bool openFails;
        DWORD access;
        bool allAccessInUse;
    };
    // Each row gives the handle, the caller's mode and whether opening for all access is made to
    // fail. For example, user_ with mode 0 gets access 0 through an all-access handle, but access
    // 2 and no such handle when that open is refused.
    const Case cases[] = {
        {"no permission", admin_, GUIDriver::kNoPermission | GUIDriver::kAdvanced, false, 1, false},
        {"advanced", admin_, GUIDriver::kAdvanced, false, 2, false},
        {"the user's default", user_, GUIDriver::kUserDefault, false, 0, false},
        {"a handle that writes", admin_, 0, false, 0, false},
        {"a handle that reads, with all access to be had", user_, 0, false, 0, true},
        {"a handle that reads, all access refused", user_, 0, true, 2, false},
        {"a printer on a server, outside the shell", shared, 0, false, 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The server printer's object is named with its server prefix, so the driver can tell it
        // is remote.
        PluginDriver& driver =
            Driver(c.handle, {}, c.handle == shared ? u"\\\\server\\Shared" : u"Office");
        // Only the next OpenPrinterW fails, with access denied, which is the driver's attempt to
        // open the printer for all access.
        if (c.openFails)
            machine::failNext("OpenPrinterW", ERROR_ACCESS_DENIED);
        EXPECT_EQ(driver.DocumentSheetAccess(c.mode), c.access);
        EXPECT_EQ(driver.UsesAllAccessHandle(), c.allAccessInUse);
        EXPECT_EQ(driver.GetAllAccessHandle() != nullptr, c.allAccessInUse);
    }
    ClosePrinter(shared);
}

TEST_F(SheetHostTest, OkWritesTheCallersRecordOnlyWhenAskedAndStoresOnlyWithFullAccess) {
    struct Case {
        const char* what;
        DWORD mode;
        bool output;
        bool written;
        BOOL stored;
    };
    // The record is written only for update or copy with a buffer present. Every case commits, but
    // the store flag is 0 when no permission or advanced is part of the mode.
    const Case cases[] = {
        {"update", GUIDriver::kUpdate, true, true, 1},
        {"copy", GUIDriver::kCopy, true, true, 1},
        {"neither", 0, true, false, 1},
        {"update without a record", GUIDriver::kUpdate, false, false, 1},
        {"update, no permission", GUIDriver::kUpdate | GUIDriver::kNoPermission, true, true, 0},
        {"update, advanced", GUIDriver::kUpdate | GUIDriver::kAdvanced, true, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PluginDriver& driver = Driver(admin_, {"PLUGA.DLL"});
        std::vector<BYTE> output = RecordBuffer();
        SheetCalls sheet(driver, false, c.mode, c.output ? AsRecord(output) : nullptr);
        // Init answers 1 and PLUGA adds two pages, so the FakeSheet handed out handles 1 and 2.
        EXPECT_EQ(sheet.Init(), 1);
        EXPECT_EQ(sheet.sheet.added, 2) << "PLUGA's pages";
        EXPECT_EQ(sheet.info.Result, 0u);
        EXPECT_EQ(sheet.SetResult(CPSUI_OK), 1);
        EXPECT_EQ(sheet.info.Result, ULONG_PTR(CPSUI_OK));
        // 1 because Init reset the counter: this is OK's own commit.
        EXPECT_EQ(driver.commits, 1);
        EXPECT_EQ(driver.lastStore, c.stored);
        // The test takes 0 to mean the buffer was left unwritten; a written record carries 952.
        EXPECT_EQ(AsRecord(output)->dmDriverExtra, c.written ? 952 : 0);
        EXPECT_EQ(sheet.Destroy(), 1);
    }
    // Cancel changes nothing.
    PluginDriver& driver = Driver(admin_, {"PLUGA.DLL"});
    std::vector<BYTE> output = RecordBuffer();
    SheetCalls sheet(driver, false, GUIDriver::kUpdate, AsRecord(output));
    sheet.Init();
    EXPECT_EQ(sheet.SetResult(CPSUI_CANCEL), 1);
    EXPECT_EQ(sheet.info.Result, ULONG_PTR(CPSUI_CANCEL));
    // Cancel makes no commit and leaves the caller's buffer unwritten.
    EXPECT_EQ(driver.commits, 0);
    EXPECT_EQ(AsRecord(output)->dmDriverExtra, 0);
    sheet.Destroy();
}

// The mended fault: a commit that failed was reported as success and the record written
// from settings that were never taken.
TEST_F(SheetHostTest, AFailedCommitEndsTheSheetCancelledWritesNothingAndTellsTheUser) {
    // The failure is set only after Init, so the defaults load as usual and only OK's commit is
    // refused, on both kinds of sheet.
    for (bool device : {false, true}) {
        SCOPED_TRACE(device ? "device sheet" : "document sheet");
        machine::clearMessageBoxes();
        PluginDriver& driver = Driver(admin_, {"PLUGA.DLL"});
        std::vector<BYTE> output = RecordBuffer();
        SheetCalls sheet(driver, device, GUIDriver::kUpdate, AsRecord(output));
        sheet.Init();
        driver.failCommit = true;
        EXPECT_EQ(sheet.SetResult(CPSUI_OK), 1);
        // The user pressed OK, yet the sheet ends cancelled because the commit answered 0.
        EXPECT_EQ(sheet.info.Result, ULONG_PTR(CPSUI_CANCEL));
        EXPECT_EQ(AsRecord(output)->dmDriverExtra, 0) << "no stale record";
        // No default record was left on the printer either.
        EXPECT_FALSE(HasDefaultRecord(admin_));
        const auto boxes = machine::messageBoxes();
        // Exactly one message box, with non-empty text, tells the user that the settings were not
        // taken.
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_FALSE(boxes[0].text.empty());
        sheet.Destroy();
    }
}

// A user who may not change the printer keeps their own document settings: the setting
// objects a document sheet stores as the printer's data are refused on their handle, and that
// fails nothing; OK writes the user's record and tells nothing.
TEST_F(SheetHostTest, AUserWhoMayNotChangeThePrinterStillTakesTheDocumentsSettings) {
    machine::clearMessageBoxes();
    // user_ is the handle that may not change the printer.
    PluginDriver& driver = Driver(user_, {"PLUGA.DLL"});
    std::vector<BYTE> output = RecordBuffer();
    SheetCalls sheet(driver, false, GUIDriver::kUserDefault | GUIDriver::kUpdate, AsRecord(output));
    sheet.Init();
    EXPECT_EQ(sheet.SetResult(CPSUI_OK), 1);
    // The commit was still asked to store, yet the result stays OK and no message box appears.
    EXPECT_EQ(driver.lastStore, 1) << "the objects were to be stored";
    EXPECT_EQ(sheet.info.Result, ULONG_PTR(CPSUI_OK));
    EXPECT_EQ(AsRecord(output)->dmDriverExtra, 952) << "the user's record is written";
    EXPECT_TRUE(machine::messageBoxes().empty());
    sheet.Destroy();
}

TEST_F(SheetHostTest, ADeviceSheetCommitsAndWritesTheDefaultRecordUnlessReadOnly) {
    struct Case {
        const char* what;
        WORD flags;
        DWORD access;
        int commits;
        bool defaultRecord;
    };
    // The read-only row runs first, so when the "may change" row checks for a default record, it
    // is the first one written; in the other order the read-only row would find the record already
    // there.
    const Case cases[] = {
        // In this order: the printer's default record is written once.
        {"read-only", DPS_NOPERMISSION, GUIData::kReadOnly, 0, false},
        {"may change", 0, GUIData::kLimited, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PluginDriver& driver = Driver(admin_, {"PLUGA.DLL"});
        a_.Log()->Clear();
        // A device sheet has no output record; the flags go into the device header.
        SheetCalls sheet(driver, true, 0, nullptr, c.flags);
        EXPECT_EQ(sheet.Init(), 1);
        ASSERT_FALSE(a_.Log()->calls.empty());
        EXPECT_EQ(a_.Log()->calls[0].data.pageKind, GUIData::kDevicePages);
        EXPECT_EQ(a_.Log()->calls[0].data.accessMode, c.access);
        EXPECT_EQ(sheet.SetResult(CPSUI_OK), 1);
        EXPECT_EQ(sheet.info.Result, ULONG_PTR(CPSUI_OK));
        EXPECT_EQ(driver.commits, c.commits);
        EXPECT_EQ(HasDefaultRecord(admin_), c.defaultRecord);
        sheet.Destroy();
    }
}

// With this plug-in list no page is added. A document sheet's Init answers 0 while a device
// sheet's answers 1, and Destroy answers 1 in both cases.
TEST_F(SheetHostTest, WithoutPagesADocumentSheetFailsItsInitAndADeviceSheetDoesNot) {
    PluginDriver& driver = Driver(admin_, {"PLUGV1.DLL"});
    SheetCalls document(driver, false, 0);
    EXPECT_EQ(document.Init(), 0);
    EXPECT_EQ(document.Destroy(), 1);
    SheetCalls device(driver, true, 0);
    EXPECT_EQ(device.Init(), 1);
    EXPECT_EQ(device.sheet.added, 0);
    EXPECT_EQ(device.Destroy(), 1);
}

TEST_F(SheetHostTest, TheHeaderNamesThePrinterWithTheFlagsAndIconOfItsKind) {
    struct Case {
        const char* what;
        bool device;
        DWORD mode;
        bool named;
        WORD flags;
        ULONG_PTR icon;
    };
    // The user's default case sets 0x10 on top of the document's 6, giving 0x16. Only device
    // sheets carry the icon id.
    const Case cases[] = {
        {"document", false, 0, true, 6, 0},
        {"the user's default", false, GUIDriver::kUserDefault, true, 0x16, 0},
        {"device", true, 0, true, 6, 64082},
        {"device, no printer named", true, 0, false, 6, 64082},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PluginDriver& driver = Driver(admin_, {});
        SheetCalls sheet(driver, c.device, c.mode);
        // The device header loses its printer name, yet the title is still expected to read
        // "Office".
        if (!c.named)
            sheet.printer.pszPrinterName = nullptr;
        PROPSHEETUI_INFO_HEADER header{};
        header.cbSize = sizeof header;
        EXPECT_EQ(sheet.Call(PROPSHEETUI_REASON_GET_INFO_HEADER, LPARAM(&header)), 1);
        EXPECT_EQ(header.Flags, c.flags);
        EXPECT_EQ(header.IconID, c.icon);
        EXPECT_EQ(header.hInst, factory_->GetModuleHandle());
        ASSERT_NE(header.pTitle, nullptr);
        EXPECT_EQ(std::u16string(header.pTitle), u"Office");
    }
}

// B comes first in the list and alone is asked for a page, getting a count of 1. A, asked for
// none, still receives DESTROY.
TEST_F(SheetHostTest, ThePluginsRunWithoutASheetOnOnePageOfTheFirst) {
    PluginDriver& driver = Driver(admin_, {"PLUGB.DLL", "PLUGA.DLL"});
    a_.Log()->Clear();
    b_.Log()->Clear();
    EXPECT_EQ(driver.RunPluginsWithoutSheet(), 1);
    EXPECT_EQ(b_.Calls(), (std::vector<std::string>{"INITIALIZE 0", "DESTROY"}));
    EXPECT_EQ(b_.Log()->calls[0].data.pageCount, 1);
    EXPECT_EQ(b_.Log()->calls[0].data.pageKind, GUIData::kDocumentPages);
    EXPECT_EQ(a_.Calls(), (std::vector<std::string>{"DESTROY"}))
        << "asked for no page, it still takes its leave";
    int parameter = 0;
    // Adding a page through NonPropPageSheet answers the LPARAM it was given, here the address of
    // `parameter`.
    EXPECT_EQ(NonPropPageSheet(nullptr, CPSFUNC_ADD_PROPSHEETPAGEW, LPARAM(&parameter), 5),
              LPARAM(&parameter));
}

TEST_F(SheetHostTest, TheConfigurationReachesTheSettingsThroughEveryPlugin) {
    PluginDriver& driver = Driver(admin_, {"PLUGA.DLL", "PLUGB.DLL"});
    // PLUGB's conversion answer decides the result: 0 gives 0 and 4 gives 1. PLUGA is called
    // exactly once either way, on the document settings, with page kind 0.
    for (WORD answer : {WORD(0), WORD(4)}) {
        SCOPED_TRACE(answer);
        a_.Log()->Clear();
        b_.Log()->Clear();
        b_.Log()->conversionAnswer = answer;
        EXPECT_EQ(driver.ConfigurationToSettings(), answer ? 1 : 0);
        ASSERT_EQ(a_.Calls(), (std::vector<std::string>{"CONFIGTOSETTINGS"}));
        const PluginCall& call = a_.Log()->calls[0];
        EXPECT_EQ(call.data.settings, driver.GetDocumentSettings());
        EXPECT_EQ(call.data.pageKind, 0u);
        EXPECT_EQ(call.printerName, u"Office");
    }
    // Reset so that later tests get PLUGB's default answer.
    b_.Log()->conversionAnswer = 0;
}

// The printer's properties as an application opens them: the device sheet through the sheet
// host, on the object the driver server makes for the printer. The reference printer names
// no configuration plug-in that exists here, so the sheet has no page: nothing is shown, the
// call answers failure and the printer keeps no default record. (The sheets' OK and Cancel
// are the device sheet's above.)
TEST_F(SheetHostTest, PrinterPropertiesWithoutPagesShowNothingAndAnswerFailure) {
    // The count of abandoned dialogs is taken before and after; if it is unchanged, no sheet
    // window was shown.
    const int abandoned = desktop::abandonedDialogs();
    EXPECT_EQ(PrinterProperties(nullptr, admin_), 0);
    EXPECT_EQ(desktop::abandonedDialogs(), abandoned) << "no sheet was shown";
    EXPECT_FALSE(HasDefaultRecord(admin_));
}

} // namespace
