// The document events as the graphics engine sends them: through the exported call, on the
// table and lock that the library entry made, from a device context's creation to its deletion.
#include "tests/reference/UIDriverFixture.h"

#include "model/GStringAttribute.h"
#include "model/ModelKeys.h"
#include "platform/gdi/GdiMachine.h"
#include "platform/kernel/Time.h"
#include "winnt40/GDocumentEventTable.h"
#include "winnt40/GModuleKeepAlive.h"
#include "winnt40/GWordHashTable.h"
#include "winnt40/LibraryEntry.h"
#include "winnt40/nt40qddi.h"

#include "tests/support/TestBinaryDir.h"
#include "tests/winnt40/fixture/Plugin.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace uidrivertest;

constexpr int kUserNameEscape = 0x303EB8EF;
constexpr int kEndDocEscape = 0x303EB8EE;

std::vector<std::vector<uint8_t>> EscapesOf(HDC dc, int escape) {
    std::vector<std::vector<uint8_t>> found;
    for (const machine::GdiEscape& sent : machine::printerEscapes(dc))
        if (sent.escape == escape)
            found.push_back(sent.input);
    return found;
}

class DocumentEventExportTest : public ReferenceDriverTest {
protected:
    void SetUp() override {
        ReferenceDriverTest::SetUp();
        module_ = LoadLibraryA((testBinaryDir() + "/STANDIN.DLL").c_str());
        ASSERT_NE(module_, nullptr);
        ASSERT_EQ(DllMain(module_, DLL_PROCESS_ATTACH, nullptr), TRUE);
        attached_ = true;
    }
    void TearDown() override {
        for (HDC dc : contexts_)
            DeleteDC(dc);
        Detach();
        if (module_)
            FreeLibrary(module_);
        // The stand-in's attach read the test sibling's flags, which would cut the records of
        // every later test in this program.
        ForgetApplicationFlags();
        for (DWORD waited = 0; ModuleKeepAlive().ThreadId() != 0 && waited < 5000; waited += 5)
            Sleep(5);
        EXPECT_EQ(ModuleKeepAlive().ThreadId(), 0u);
        ReferenceDriverTest::TearDown();
    }
    void Detach() {
        if (attached_) {
            EXPECT_EQ(DllMain(module_, DLL_PROCESS_DETACH, nullptr), TRUE);
        }
        attached_ = false;
    }

    HDC Context() {
        HDC dc = CreateDCW(u"WINSPOOL", office_.c_str(), nullptr, nullptr);
        EXPECT_NE(dc, nullptr);
        contexts_.push_back(dc);
        return dc;
    }
    // An event whose input, when there is one, is a pointer handed by its address.
    int Event(HDC dc, int event, void* input = nullptr) {
        return DrvDocumentEvent(admin_, dc, event, input ? sizeof(void*) : 0, input, 0, nullptr);
    }
    // The object that the library's table holds for the handle.
    GUIDriver* Held(HANDLE printer) {
        GDocumentEventTable events(*DocumentEventTable(), *DocumentEventLock(),
                                   *GDriverServer::Instance(), nullptr);
        GDocumentEventTable::Entry entry{};
        if (!events.Find(printer, entry))
            return nullptr;
        return static_cast<GUIDriver*>(GDriverServer::Instance()->FindByCookie(entry.cookie));
    }
    // Names the plug-ins in the object's configuration and in the settings its context was
    // made with, which the plug-ins run on.
    void NamePlugins(GUIDriver& driver, std::initializer_list<const char*> plugins) {
        MPersistentObject* settingsTemplate =
            driver.GetConfiguration()->FindByKey(keys::kSettingsTemplate);
        for (MPersistentObject* root : {settingsTemplate, driver.GetRecordObject()->GetModel()}) {
            MPersistentObject* names = root ? root->FindByKey(keys::kPlugIns) : nullptr;
            ASSERT_NE(names, nullptr);
            names->RemoveAllChildren();
            for (const char* plugin : plugins)
                names->AddChild(new GStringAttribute(plugin, 0));
        }
    }

    HMODULE module_ = nullptr;
    bool attached_ = false;
    std::u16string office_ = u"Office";
    std::vector<HDC> contexts_;
    HeldPlugin a_{"PLUGA.DLL"};
    HeldPlugin b_{"PLUGB.DLL"};
};

TEST_F(DocumentEventExportTest, ADeviceContextsLifeRunsThroughTheExportedCall) {
    ASSERT_TRUE(machine::setUserName(u"anna"));
    machine::setTimeZone(-180, false);
    HDC dc = Context();
    EXPECT_EQ(Event(dc, DOCUMENTEVENT_STARTPAGE), -1) << "no context was created yet";

    // The record an application creates its context with: the printer's own.
    std::vector<BYTE> record = RecordBuffer();
    ASSERT_EQ(DrvDocumentProperties(nullptr, admin_, office_.data(), AsRecord(record), nullptr,
                                    GUIDriver::kCopy),
              IDOK);
    DOCEVENT_CREATEDCPRE created{nullptr, office_.data(), AsRecord(record), FALSE};
    DEVMODEW* copy = nullptr;
    ASSERT_EQ(DrvDocumentEvent(admin_, dc, DOCUMENTEVENT_CREATEDCPRE, sizeof created, &created,
                               sizeof copy, &copy),
              1);
    ASSERT_NE(copy, nullptr);
    GUIDriver* driver = Held(admin_);
    ASSERT_NE(driver, nullptr);
    DWORD stamp = 0;
    SHORT zone = 0;
    std::memcpy(&stamp, reinterpret_cast<BYTE*>(copy) + 256, 4);
    std::memcpy(&zone, reinterpret_cast<BYTE*>(copy) + 260, 2);
    EXPECT_EQ(stamp, driver->DocumentStamp());
    EXPECT_EQ(zone, 180);
    EXPECT_EQ(std::memcmp(copy, record.data(), 220), 0);
    EXPECT_EQ(ModuleKeepAlive().IsDocumentOpen(), 1);
    EXPECT_NE(ModuleKeepAlive().ThreadId(), 0u) << "the module stays loaded while it is open";

    // The POST event reads the copy's settings and frees the copy.
    EXPECT_EQ(Event(dc, DOCUMENTEVENT_CREATEDCPOST, &copy), 1);
    ASSERT_NE(driver->GetDeviceState(), nullptr);

    DOCINFOW info{sizeof(DOCINFOW), u"Report", nullptr, nullptr, 0};
    DOCINFOW* infoPointer = &info;
    EXPECT_EQ(Event(dc, DOCUMENTEVENT_STARTDOC, &infoPointer), 1);
    const std::vector<uint8_t> anna = {'a', 'n', 'n', 'a', 0};
    EXPECT_EQ(EscapesOf(dc, kUserNameEscape), (std::vector<std::vector<uint8_t>>{anna}));
    EXPECT_EQ(Event(dc, DOCUMENTEVENT_STARTDOCPOST), 0);
    for (int page = 0; page < 2; ++page) {
        EXPECT_EQ(Event(dc, DOCUMENTEVENT_STARTPAGE), 1);
        EXPECT_EQ(Event(dc, DOCUMENTEVENT_ENDPAGE), 1);
    }
    EXPECT_EQ(driver->GetPageCounter(), 2u);

    // The end of a two-sided document: the notice, and the plug-ins run without a sheet once
    // the rendering module took it.
    NamePlugins(*driver, {"PLUGB.DLL", "PLUGA.DLL"});
    ASSERT_TRUE(SetValueOf(driver->GetDeviceState(), keys::kDuplex, 1));
    ASSERT_TRUE(SetValueOf(driver->GetDeviceState(), keys::kBackSide, 1));
    a_.Log()->Clear();
    b_.Log()->Clear();
    EXPECT_EQ(Event(dc, DOCUMENTEVENT_ENDDOC), 0);
    const std::vector<uint8_t> notice = {0x11, 0x47, 0xC1, 0xCF, 1, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(EscapesOf(dc, kEndDocEscape), (std::vector<std::vector<uint8_t>>{notice}));
    EXPECT_EQ(b_.Calls(), (std::vector<std::string>{"INITIALIZE 0", "DESTROY"}));
    EXPECT_EQ(b_.Log()->calls[0].data.pageKind, GUIData::kDocumentPages);
    EXPECT_EQ(a_.Calls(), (std::vector<std::string>{"DESTROY"}));

    // A notice the rendering module does not take runs no plug-in; nor does a one-sided end.
    a_.Log()->Clear();
    b_.Log()->Clear();
    machine::setEscapeResult(kEndDocEscape, 0);
    EXPECT_EQ(Event(dc, DOCUMENTEVENT_ENDDOC), 0);
    EXPECT_EQ(EscapesOf(dc, kEndDocEscape).size(), 2u);
    machine::setEscapeResult(kEndDocEscape, 1);
    ASSERT_TRUE(SetValueOf(driver->GetDeviceState(), keys::kDuplex, 0));
    EXPECT_EQ(Event(dc, DOCUMENTEVENT_ENDDOC), 0);
    EXPECT_EQ(EscapesOf(dc, kEndDocEscape).size(), 2u);
    EXPECT_TRUE(a_.Calls().empty());
    EXPECT_TRUE(b_.Calls().empty());
    EXPECT_EQ(Event(dc, DOCUMENTEVENT_ENDDOCPOST), 0);

    // The deletion lets the object and the document go.
    EXPECT_EQ(Event(dc, DOCUMENTEVENT_DELETEDC), 0);
    EXPECT_EQ(Held(admin_), nullptr);
    EXPECT_EQ(DocumentEventTable()->Count(), 0u);
    EXPECT_EQ(ModuleKeepAlive().IsDocumentOpen(), 0);
    EXPECT_EQ(Event(dc, DOCUMENTEVENT_STARTPAGE), -1);
    machine::resetTime();
}

TEST_F(DocumentEventExportTest, EventsThatFindNoObjectFail) {
    HDC dc = Context();
    // A handle the spooler does not know gives no object, and no entry is left.
    DOCEVENT_CREATEDCPRE created{nullptr, office_.data(), nullptr, FALSE};
    DEVMODEW* copy = nullptr;
    EXPECT_EQ(DrvDocumentEvent(reinterpret_cast<HANDLE>(uintptr_t(0x7777)), dc,
                               DOCUMENTEVENT_CREATEDCPRE, sizeof created, &created, sizeof copy,
                               &copy),
              -1);
    EXPECT_EQ(DocumentEventTable()->Count(), 0u);
    EXPECT_EQ(ModuleKeepAlive().IsDocumentOpen(), 0);

    // A creation without a record holds the object and hands out no copy.
    ASSERT_EQ(DrvDocumentEvent(admin_, dc, DOCUMENTEVENT_CREATEDCPRE, sizeof created, &created,
                               sizeof copy, &copy),
              1);
    EXPECT_EQ(copy, nullptr);
    EXPECT_EQ(DocumentEventTable()->Count(), 1u);
    EXPECT_EQ(Event(dc, DOCUMENTEVENT_DELETEDC), 0);
    EXPECT_EQ(Event(dc, DOCUMENTEVENT_DELETEDC), -1) << "deleted once only";

    // Once the library let go of its table, no event finds anything.
    Detach();
    EXPECT_EQ(DrvDocumentEvent(admin_, dc, DOCUMENTEVENT_CREATEDCPRE, sizeof created, &created,
                               sizeof copy, &copy),
              -1);
    EXPECT_EQ(Event(dc, DOCUMENTEVENT_STARTPAGE), -1);
}

} // namespace
