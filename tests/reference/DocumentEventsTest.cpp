// The document events on the reference printer: the table that holds a printer's object from
// a device context's creation to its deletion, the stamped copy of the record a context is
// made with, the private escapes with their bytes, and the job hooks of the sibling library.
#include "tests/reference/UIDriverFixture.h"

#include "model/ModelKeys.h"
#include "platform/gdi/GdiMachine.h"
#include "platform/kernel/Time.h"
#include "winnt40/GDocumentEventTable.h"
#include "winnt40/GModuleKeepAlive.h"
#include "winnt40/GWordHashTable.h"
#include "winnt40/services/GOSLock.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace uidrivertest;

constexpr int kUserNameEscape = 0x303EB8EF;
constexpr int kComputerNameEscape = 0x303EB8EC;
constexpr int kDomainEscape = 0x303EB8EB;
constexpr int kEndDocEscape = 0x303EB8EE;

// What a sibling library logged, one call a line.
std::vector<std::string> SiblingLog(const char16_t* library) {
    std::u16string key = std::u16string(u"Software\\TarnFixture\\") + library;
    HKEY opened = nullptr;
    std::vector<std::string> lines;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, KEY_READ, &opened) != ERROR_SUCCESS)
        return lines;
    std::vector<char16_t> text(8192, 0);
    DWORD type = 0, size = DWORD(text.size() * sizeof(char16_t));
    if (RegQueryValueExW(opened, u"Log", nullptr, &type, reinterpret_cast<BYTE*>(text.data()),
                         &size) == ERROR_SUCCESS) {
        std::string line;
        for (size_t i = 0; i < size / 2 && text[i]; ++i) {
            if (text[i] == u'\n') {
                lines.push_back(line);
                line.clear();
            } else {
                line += char(text[i]);
            }
        }
    }
    RegCloseKey(opened);
    return lines;
}

void SetSiblingAnswer(const char16_t* library, const char16_t* name, DWORD value) {
    std::u16string key = std::u16string(u"Software\\TarnFixture\\") + library;
    SetRegistryValue(HKEY_CURRENT_USER, key.c_str(), name, REG_DWORD, &value, sizeof value);
}

std::vector<uint8_t> Bytes(const void* data, size_t size) {
    const auto* bytes = static_cast<const uint8_t*>(data);
    return std::vector<uint8_t>(bytes, bytes + size);
}

// The escapes a context received with the escape code given.
std::vector<std::vector<uint8_t>> EscapesOf(HDC dc, int escape) {
    std::vector<std::vector<uint8_t>> found;
    for (const machine::GdiEscape& sent : machine::printerEscapes(dc))
        if (sent.escape == escape)
            found.push_back(sent.input);
    return found;
}

class DocumentEventsTest : public ReferenceDriverTest {
protected:
    void SetUp() override {
        ReferenceDriverTest::SetUp();
        ASSERT_NE(GDriverServer::Create(), nullptr);
        factory_->MakeLock(&lock_);
        ASSERT_NE(lock_, nullptr);
    }
    void TearDown() override {
        GDocumentEventTable::FreeEntries(table_);
        delete lock_;
        for (HDC dc : contexts_)
            DeleteDC(dc);
        ReferenceDriverTest::TearDown();
    }

    GDocumentEventTable Events() {
        return GDocumentEventTable(table_, *lock_, *GDriverServer::Instance(), nullptr);
    }
    // CREATEDCPRE through the table: its answer, and the copy it made in copy.
    int Create(HANDLE printer, DEVMODEW* record, DEVMODEW*& copy, BOOL information = FALSE) {
        DOCEVENT_CREATEDCPRE input{nullptr, office_.data(), record, information};
        copy = nullptr;
        return Events().Dispatch(printer, nullptr, DOCUMENTEVENT_CREATEDCPRE, sizeof input, &input,
                                 sizeof copy, &copy);
    }
    int Event(HANDLE printer, HDC dc, int event, void* input = nullptr) {
        return Events().Dispatch(printer, dc, event, 0, input, 0, nullptr);
    }
    // A device context of the printer with the record given (none: the printer's default).
    HDC Context(const DEVMODEW* record = nullptr) {
        HDC dc = CreateDCW(u"WINSPOOL", office_.c_str(), nullptr, record);
        EXPECT_NE(dc, nullptr);
        contexts_.push_back(dc);
        return dc;
    }
    GUIDriver* Held(HANDLE printer) {
        GDocumentEventTable::Entry entry{};
        if (!Events().Find(printer, entry))
            return nullptr;
        return static_cast<GUIDriver*>(GDriverServer::Instance()->FindByCookie(entry.cookie));
    }
    // Creates a context through the events, with the POST event on its copy: the object.
    GUIDriver* CreateThroughEvents(HANDLE printer, HDC dc) {
        DEVMODEW* copy = nullptr;
        EXPECT_EQ(Create(printer, nullptr, copy), 1);
        EXPECT_EQ(copy, nullptr) << "no record, no copy";
        std::vector<BYTE> record = RecordBuffer();
        GUIDriver* driver = Held(printer);
        EXPECT_NE(driver, nullptr);
        if (!driver)
            return nullptr;
        EXPECT_EQ(driver->LoadSettings(nullptr), 1);
        EXPECT_EQ(driver->GetRecordObject()->WriteRecord(AsRecord(record)), 1);
        auto* sent = new BYTE[record.size()];
        std::memcpy(sent, record.data(), record.size());
        EXPECT_EQ(Event(printer, dc, DOCUMENTEVENT_CREATEDCPOST, &sent), 1);
        return driver;
    }

    GWordHashTable table_{16, [](DWORD key) { return key; }};
    GOSLock* lock_ = nullptr;
    std::u16string office_ = u"Office";
    std::vector<HDC> contexts_;
};

TEST_F(DocumentEventsTest, AHandleHoldsItsObjectFromTheFirstCreationToTheLastDeletion) {
    DEVMODEW* copy = nullptr;
    EXPECT_EQ(Event(admin_, nullptr, DOCUMENTEVENT_STARTPAGE), -1) << "no entry yet";
    EXPECT_EQ(Event(admin_, nullptr, DOCUMENTEVENT_DELETEDC), -1);

    ASSERT_EQ(Create(admin_, nullptr, copy), 1);
    GDocumentEventTable::Entry first{};
    ASSERT_TRUE(Events().Find(admin_, first));
    EXPECT_EQ(first.contexts, 1u);
    EXPECT_NE(GDriverServer::Instance()->FindByCookie(first.cookie), nullptr);
    EXPECT_EQ(table_.Count(), 1u);

    // A second context on the same handle shares the object instead of leaking one.
    ASSERT_EQ(Create(admin_, nullptr, copy), 1);
    GDocumentEventTable::Entry second{};
    ASSERT_TRUE(Events().Find(admin_, second));
    EXPECT_EQ(second.cookie, first.cookie);
    EXPECT_EQ(second.contexts, 2u);
    EXPECT_EQ(table_.Count(), 1u);

    // Another handle has an entry of its own.
    ASSERT_EQ(Create(user_, nullptr, copy), 1);
    EXPECT_EQ(table_.Count(), 2u);

    EXPECT_EQ(Event(admin_, nullptr, DOCUMENTEVENT_DELETEDC), 0);
    ASSERT_TRUE(Events().Find(admin_, second));
    EXPECT_EQ(second.contexts, 1u);
    EXPECT_NE(GDriverServer::Instance()->FindByCookie(first.cookie), nullptr);
    EXPECT_EQ(Event(admin_, nullptr, DOCUMENTEVENT_DELETEDC), 0);
    EXPECT_FALSE(Events().Find(admin_, second));
    EXPECT_EQ(GDriverServer::Instance()->FindByCookie(first.cookie), nullptr)
        << "the object went back to the driver server";
    EXPECT_EQ(Event(admin_, nullptr, DOCUMENTEVENT_STARTPAGE), -1);
    EXPECT_EQ(Event(user_, nullptr, DOCUMENTEVENT_DELETEDC), 0);
    EXPECT_EQ(table_.Count(), 0u);
}

TEST_F(DocumentEventsTest, ADocumentIsOpenWhileTheTableHoldsAnEntry) {
    // A keep-alive object that never started: it only keeps what it is told.
    GModuleKeepAlive keepAlive(10);
    GDocumentEventTable events(table_, *lock_, *GDriverServer::Instance(), &keepAlive);
    DOCEVENT_CREATEDCPRE input{nullptr, office_.data(), nullptr, FALSE};
    DEVMODEW* copy = nullptr;
    auto create = [&](HANDLE printer) {
        return events.Dispatch(printer, nullptr, DOCUMENTEVENT_CREATEDCPRE, sizeof input, &input,
                               sizeof copy, &copy);
    };
    auto remove = [&](HANDLE printer) {
        return events.Dispatch(printer, nullptr, DOCUMENTEVENT_DELETEDC, 0, nullptr, 0, nullptr);
    };
    EXPECT_EQ(keepAlive.IsDocumentOpen(), 0);
    ASSERT_EQ(create(admin_), 1);
    EXPECT_EQ(keepAlive.IsDocumentOpen(), 1);
    ASSERT_EQ(create(user_), 1);
    EXPECT_EQ(remove(admin_), 0);
    EXPECT_EQ(keepAlive.IsDocumentOpen(), 1) << "the other handle's context is still there";
    EXPECT_EQ(remove(user_), 0);
    EXPECT_EQ(keepAlive.IsDocumentOpen(), 0);
    // An event without an entry changes nothing.
    EXPECT_EQ(remove(user_), -1);
    EXPECT_EQ(keepAlive.IsDocumentOpen(), 0);
}

TEST_F(DocumentEventsTest, ACreationThatFailsLeavesNoEntry) {
    DOCEVENT_CREATEDCPRE input{nullptr, office_.data(), nullptr, FALSE};
    EXPECT_EQ(Events().Dispatch(admin_, nullptr, DOCUMENTEVENT_CREATEDCPRE, sizeof input, &input, 0,
                                nullptr),
              -1)
        << "no room for the copy";
    EXPECT_EQ(table_.Count(), 0u);
    // A printer handle the spooler does not know gives no object.
    DEVMODEW* copy = nullptr;
    EXPECT_EQ(Create(reinterpret_cast<HANDLE>(uintptr_t(0x7777)), nullptr, copy), -1);
    EXPECT_EQ(table_.Count(), 0u);
}

TEST_F(DocumentEventsTest, TheCopyOfARecordIsStampedWithTheModelAndTheTimeZone) {
    struct Case {
        LONG bias;
        bool daylight;
        SHORT stamped;
    };
    const Case cases[] = {{-180, false, 180}, {300, false, -300}, {300, true, -240}, {0, false, 0}};
    std::vector<BYTE> record(220);
    AsRecord(record)->dmSize = 220;
    AsRecord(record)->dmDriverExtra = 0;
    AsRecord(record)->dmCopies = 3;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bias);
        machine::setTimeZone(c.bias, c.daylight);
        DEVMODEW* copy = nullptr;
        ASSERT_EQ(Create(admin_, AsRecord(record), copy), 1);
        ASSERT_NE(copy, nullptr);
        const auto* bytes = reinterpret_cast<const BYTE*>(copy);
        EXPECT_EQ(std::memcmp(bytes, record.data(), 220), 0);
        EXPECT_EQ(Bytes(bytes + 220, 36), std::vector<uint8_t>(36, 0)) << "zero-filled";
        DWORD stamp = 0;
        SHORT zone = 0;
        std::memcpy(&stamp, bytes + 256, 4);
        std::memcpy(&zone, bytes + 260, 2);
        EXPECT_EQ(stamp, Held(admin_)->DocumentStamp());
        EXPECT_EQ(zone, c.stamped);
        EXPECT_EQ(Bytes(bytes + 262, 2), std::vector<uint8_t>(2, 0));
        delete[] reinterpret_cast<BYTE*>(copy);
        EXPECT_EQ(Event(admin_, nullptr, DOCUMENTEVENT_DELETEDC), 0);
    }

    // A clock that reads 0 stamps its own low bits.
    machine::setTimeZone(-180, false);
    machine::setSystemTime(0);
    DEVMODEW* stopped = nullptr;
    ASSERT_EQ(Create(admin_, AsRecord(record), stopped), 1);
    SHORT zone = 1;
    std::memcpy(&zone, reinterpret_cast<BYTE*>(stopped) + 260, 2);
    EXPECT_EQ(zone, 0);
    delete[] reinterpret_cast<BYTE*>(stopped);
    EXPECT_EQ(Event(admin_, nullptr, DOCUMENTEVENT_DELETEDC), 0);
    machine::resetTime();

    // An information context gets the record as it came.
    DEVMODEW* copy = nullptr;
    ASSERT_EQ(Create(admin_, AsRecord(record), copy, TRUE), 1);
    EXPECT_EQ(Bytes(copy, 220), record);
    EXPECT_EQ(Bytes(reinterpret_cast<BYTE*>(copy) + 220, 44), std::vector<uint8_t>(44, 0));
    delete[] reinterpret_cast<BYTE*>(copy);

    // A reset copies the record it is handed; a whole record of the driver is copied whole.
    std::vector<BYTE> whole = RecordBuffer();
    GUIDriver* driver = Held(admin_);
    ASSERT_EQ(driver->LoadSettings(nullptr), 1);
    ASSERT_EQ(driver->GetRecordObject()->WriteRecord(AsRecord(whole)), 1);
    DEVMODEW* input = AsRecord(whole);
    ASSERT_EQ(Events().Dispatch(admin_, nullptr, DOCUMENTEVENT_RESETDCPRE, sizeof input, &input,
                                sizeof copy, &copy),
              1);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(std::memcmp(copy, whole.data(), 256), 0);
    EXPECT_EQ(std::memcmp(reinterpret_cast<BYTE*>(copy) + 262, whole.data() + 262, 1172 - 262), 0);
    // The POST event reads the copy's settings and frees it.
    EXPECT_EQ(Events().Dispatch(admin_, nullptr, DOCUMENTEVENT_RESETDCPOST, sizeof copy, &copy, 0,
                                nullptr),
              1);
    EXPECT_NE(driver->GetDeviceState(), nullptr);
}

TEST_F(DocumentEventsTest, TheDocumentTellsTheRenderingModuleWhoPrintsAndWhenItEnds) {
    ASSERT_TRUE(machine::setUserName(u"anna"));
    ASSERT_TRUE(machine::setComputerName(u"PRINTHOST"));
    const char16_t domain[] = u"OFFICEDOMAIN";
    SetRegistryValue(HKEY_LOCAL_MACHINE,
                     u"Software\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon",
                     u"CachePrimaryDomain", REG_SZ, domain, sizeof domain);
    HDC dc = Context();
    GUIDriver* driver = CreateThroughEvents(admin_, dc);
    ASSERT_NE(driver, nullptr);
    ASSERT_NE(driver->GetDeviceState(), nullptr);

    DOCINFOW info{sizeof(DOCINFOW), u"Report", nullptr, nullptr, 0};
    DOCINFOW* infoPointer = &info;
    EXPECT_EQ(Event(admin_, dc, DOCUMENTEVENT_STARTDOC, &infoPointer), 1);
    EXPECT_EQ(EscapesOf(dc, kUserNameEscape),
              (std::vector<std::vector<uint8_t>>{Bytes("anna", 5)}));
    EXPECT_EQ(EscapesOf(dc, kComputerNameEscape),
              (std::vector<std::vector<uint8_t>>{Bytes("PRINTHOST", 10)}));
    EXPECT_EQ(EscapesOf(dc, kDomainEscape),
              (std::vector<std::vector<uint8_t>>{Bytes("OFFICEDOMAIN", 13)}));

    // One-sided: no end-of-document notice.
    EXPECT_EQ(Event(admin_, dc, DOCUMENTEVENT_ENDDOC), 0);
    EXPECT_TRUE(EscapesOf(dc, kEndDocEscape).empty());
    // Two-sided: the notice with its signature and the flag.
    ASSERT_TRUE(SetValueOf(driver->GetDeviceState(), keys::kDuplex, 1));
    ASSERT_TRUE(SetValueOf(driver->GetDeviceState(), keys::kBackSide, 1));
    EXPECT_EQ(Event(admin_, dc, DOCUMENTEVENT_ENDDOC), 0);
    const std::vector<uint8_t> notice = {0x11, 0x47, 0xC1, 0xCF, 1, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(EscapesOf(dc, kEndDocEscape), (std::vector<std::vector<uint8_t>>{notice}));
    EXPECT_EQ(Event(admin_, dc, DOCUMENTEVENT_DELETEDC), 0);
}

TEST_F(DocumentEventsTest, ANameThatCannotBeHadSkipsOnlyItsEscape) {
    const char16_t longName[] = u"A-COMPUTER-NAME-FAR-TOO-LONG-FOR-ITS-FIELD";
    SetRegistryValue(HKEY_LOCAL_MACHINE,
                     u"System\\CurrentControlSet\\Control\\ComputerName\\ComputerName",
                     u"ComputerName", REG_SZ, longName, sizeof longName);
    HDC dc = Context();
    GUIDriver& driver = MakeDriver(admin_);
    driver.SendIdentityEscapes(dc);
    EXPECT_EQ(EscapesOf(dc, kUserNameEscape).size(), 1u);
    EXPECT_TRUE(EscapesOf(dc, kComputerNameEscape).empty());
    EXPECT_EQ(EscapesOf(dc, kDomainEscape).size(), 1u);
}

TEST_F(DocumentEventsTest, TheJobHooksHearTheJobItsPagesAndItsEnd) {
    HDC dc = Context();
    GUIDriver* driver = CreateThroughEvents(admin_, dc);
    ASSERT_NE(driver, nullptr);
    DOCINFOW info{sizeof(DOCINFOW), u"Report", nullptr, nullptr, 0};
    DOCINFOW* infoPointer = &info;
    ASSERT_EQ(Event(admin_, dc, DOCUMENTEVENT_STARTDOC, &infoPointer), 1);
    ASSERT_NE(driver->GetJobHooks().GetClient(), nullptr);
    EXPECT_EQ(driver->GetJobHooks().GetClient()->GetJobHandle(), 7u);
    EXPECT_EQ(Event(admin_, dc, DOCUMENTEVENT_STARTDOCPOST), 0);
    for (int page = 0; page < 2; ++page) {
        EXPECT_EQ(Event(admin_, dc, DOCUMENTEVENT_STARTPAGE), 1);
        EXPECT_EQ(Event(admin_, dc, DOCUMENTEVENT_ENDPAGE), 1);
    }
    EXPECT_EQ(driver->GetPageCounter(), 2u);
    EXPECT_EQ(Event(admin_, dc, DOCUMENTEVENT_ENDDOCPOST), 0);
    EXPECT_EQ(driver->GetJobHooks().GetClient(), nullptr);

    // The block: header 4, version 4, one copy, the configuration's hook value 2, zeros, and
    // the trailer 0x10008; the output is the printer's port.
    const std::vector<std::string> expected = {
        "ksBeginJobEx Application|Report|Office|LPT1:|LPT1:|4 4 1 2 0 0 0 0 65544",
        "ksEndPage 7 16", "ksEndPage 7 16", "ksEndJob 7 0"};
    EXPECT_EQ(SiblingLog(u"quokeyjb"), expected);

    // An output named by the document goes to the library; an aborted job ends as aborted.
    DOCINFOW toFile{sizeof(DOCINFOW), u"Memo", u"C:\\out.prn", nullptr, 0};
    infoPointer = &toFile;
    ASSERT_EQ(Event(admin_, dc, DOCUMENTEVENT_STARTDOC, &infoPointer), 1);
    EXPECT_EQ(Event(admin_, dc, DOCUMENTEVENT_ABORTDOC), 0);
    const std::vector<std::string> log = SiblingLog(u"quokeyjb");
    ASSERT_EQ(log.size(), 6u);
    EXPECT_EQ(log[4],
              "ksBeginJobEx Application|Memo|Office|C:\\out.prn|C:\\out.prn|4 4 1 2 0 0 0 0 65544");
    EXPECT_EQ(log[5], "ksEndJob 7 1");
    EXPECT_EQ(Event(admin_, dc, DOCUMENTEVENT_DELETEDC), 0);
}

// The spooler may let a context go in the middle of a document: the job the library heard
// begin hears its end too, as aborted, and the library is not left loaded with the object.
TEST_F(DocumentEventsTest, AContextDeletedMidJobEndsItsJobAsAborted) {
    HDC dc = Context();
    GUIDriver* driver = CreateThroughEvents(admin_, dc);
    ASSERT_NE(driver, nullptr);
    DOCINFOW info{sizeof(DOCINFOW), u"Report", nullptr, nullptr, 0};
    DOCINFOW* infoPointer = &info;
    ASSERT_EQ(Event(admin_, dc, DOCUMENTEVENT_STARTDOC, &infoPointer), 1);
    EXPECT_EQ(Event(admin_, dc, DOCUMENTEVENT_STARTDOCPOST), 0);
    EXPECT_EQ(Event(admin_, dc, DOCUMENTEVENT_STARTPAGE), 1);
    EXPECT_EQ(Event(admin_, dc, DOCUMENTEVENT_ENDPAGE), 1);
    ASSERT_NE(driver->GetJobHooks().GetClient(), nullptr);

    EXPECT_EQ(Event(admin_, dc, DOCUMENTEVENT_DELETEDC), 0);
    EXPECT_EQ(GetModuleHandleW(u"quokeyjb.dll"), nullptr) << "no library left with the object";
    const std::vector<std::string> expected = {
        "ksBeginJobEx Application|Report|Office|LPT1:|LPT1:|4 4 1 2 0 0 0 0 65544",
        "ksEndPage 7 16", "ksEndJob 7 1"};
    EXPECT_EQ(SiblingLog(u"quokeyjb"), expected);
}

// A document that starts while the former one never ended: the former job is ended, as
// aborted, before the new one begins, so the library never loses a job it was told of.
TEST_F(DocumentEventsTest, ADocumentStartedOverAnOpenOneEndsTheFormerAsAborted) {
    HDC dc = Context();
    GUIDriver* driver = CreateThroughEvents(admin_, dc);
    ASSERT_NE(driver, nullptr);
    DOCINFOW first{sizeof(DOCINFOW), u"Report", nullptr, nullptr, 0};
    DOCINFOW second{sizeof(DOCINFOW), u"Memo", nullptr, nullptr, 0};
    DOCINFOW* infoPointer = &first;
    ASSERT_EQ(Event(admin_, dc, DOCUMENTEVENT_STARTDOC, &infoPointer), 1);
    infoPointer = &second;
    ASSERT_EQ(Event(admin_, dc, DOCUMENTEVENT_STARTDOC, &infoPointer), 1);
    EXPECT_EQ(Event(admin_, dc, DOCUMENTEVENT_ENDDOCPOST), 0);
    const std::vector<std::string> expected = {
        "ksBeginJobEx Application|Report|Office|LPT1:|LPT1:|4 4 1 2 0 0 0 0 65544", "ksEndJob 7 1",
        "ksBeginJobEx Application|Memo|Office|LPT1:|LPT1:|4 4 1 2 0 0 0 0 65544", "ksEndJob 7 0"};
    EXPECT_EQ(SiblingLog(u"quokeyjb"), expected);
    EXPECT_EQ(Event(admin_, dc, DOCUMENTEVENT_DELETEDC), 0);
}

TEST_F(DocumentEventsTest, AJobTheLibraryRefusesOrCannotServeIsSilent) {
    GUIDriver& driver = MakeDriver(admin_);
    ASSERT_EQ(driver.LoadSettings(nullptr), 1);
    DOCINFOW info{sizeof(DOCINFOW), u"Report", nullptr, nullptr, 0};

    // A job handle of 0 is a refusal: no client, and the pages are not reported.
    SetSiblingAnswer(u"quokeyjb", u"Begin", 0);
    GJobHooks hooks;
    hooks.StartJob(driver, driver.GetDocumentSettings(), &info);
    EXPECT_EQ(hooks.GetClient(), nullptr);
    hooks.EndPage(driver, nullptr);
    hooks.EndJob(driver, nullptr);
    EXPECT_EQ(SiblingLog(u"quokeyjb").size(), 1u) << "only the refused begin";

    // A library with the plain begin-job entry point only.
    GJobHooks plain(KvWString(u"KSPLAIN.DLL"));
    plain.StartJob(driver, driver.GetDocumentSettings(), &info);
    ASSERT_NE(plain.GetClient(), nullptr);
    plain.EndJob(driver, nullptr);
    EXPECT_EQ(SiblingLog(u"KSPLAIN"),
              (std::vector<std::string>{"ksBeginJob Report|LPT1:|LPT1:|4 4 1 2 0 0 0 0 65544",
                                        "ksEndJob 7 0"}));

    // Missing libraries, and one without the entry points, leave the hooks off.
    for (const char16_t* library : {u"NOSUCH.DLL", u"C:\\nowhere\\quokeyjb.dll", u"QUOLAF32.DLL"}) {
        GJobHookClient client{KvWString(library)};
        EXPECT_EQ(client.Load(), 0);
        EXPECT_FALSE(client.IsLoaded());
        GJobHooks missing{KvWString(library)};
        missing.StartJob(driver, nullptr, &info);
        EXPECT_EQ(missing.GetClient(), nullptr);
    }
    // Copies take the name only.
    GJobHookClient loaded;
    ASSERT_EQ(loaded.Load(), 1);
    GJobHookClient copy(loaded);
    EXPECT_TRUE(copy == loaded);
    EXPECT_FALSE(copy.IsLoaded());
}

} // namespace
