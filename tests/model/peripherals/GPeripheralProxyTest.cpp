// The add-on proxy with real add-on libraries (fixture/AddOn.cpp), and the peripheral
// composite attaching and detaching proxies around documents.
#include "filters/GPeripheralProxy.h"
#include "graphics/GCommandComposite.h"
#include "graphics/GControlCommands.h"
#include "graphics/GDocumentCommand.h"
#include "graphics/GPageCommand.h"
#include "graphics/GPassThroughCommand.h"
#include "kv/KvFactory.h"
#include "kv/KvWString.h"
#include "model/GAttributeComposite.h"
#include "model/GStringAttribute.h"
#include "model/peripherals/GPeripheralComposite.h"
#include "platform/kernel/WinPath.h"
#include "tests/model/peripherals/PeripheralTestSupport.h"
#include "tests/persist/StoredForms.h"
#include "tests/support/TestBinaryDir.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

// Shared by the exported entry points and every AddOnElement. Each appends one line per event, as
// "<library> create", "<library> process <class id>" or "<library> destroy", so tests can check
// the order of creation, processing and destruction across libraries.
std::vector<std::string> addOnLog;

// The element an add-on library answers: it logs the commands and answers a pass-through
// command in place of a page end.
class AddOnElement : public GFilter {
    M_CLASS(AddOnElement, GFilter, 29779, Trusted);

public:
    AddOnElement() = default;
    explicit AddOnElement(const char* library) : library_(library) {}
    AddOnElement(const AddOnElement&) = default;
    GCountedPtr Process(GCommand* command) override {
        addOnLog.push_back(library_ + " process " + std::to_string(command->classId()));
        // Logs every command it sees, then swaps a page end for a new pass-through command and
        // hands any other command back unchanged. A caller can therefore tell whether the add-on
        // ran by comparing the returned pointer or its class id.
        if (command->classId() == GPageEnd::kClassId)
            return GCountedPtr(new GPassThroughCommand("addon", 5, 0, 0));
        return GCountedPtr(command);
    }
    DWORD GetWeight() override { return 0; }

private:
    std::string library_;
};

} // namespace

KV_REGISTER_CLASS(AddOnElement);

// Exported with C linkage and default visibility, so the symbol keeps an unmangled name that is
// visible outside the test binary. The element is cast to GFilter* before becoming an integer, so
// that TarnAddOnTestDestroy, which casts the integer back to GFilter*, gets the same pointer type
// it started from.
extern "C" __attribute__((visibility("default"))) std::uintptr_t
TarnAddOnTestCreate(const char* library) {
    addOnLog.push_back(std::string(library) + " create");
    return reinterpret_cast<std::uintptr_t>(static_cast<GFilter*>(new AddOnElement(library)));
}

// Logs before deleting, so in the expected logs each destroy line comes after the last process
// line of that element.
extern "C" __attribute__((visibility("default"))) void
TarnAddOnTestDestroy(const char* library, std::uintptr_t element) {
    addOnLog.push_back(std::string(library) + " destroy");
    delete reinterpret_cast<GFilter*>(element);
}

namespace {

// Builds the Windows form of a path in the test binary directory, for example "<dir>/ADDZKM.DLL".
// It wraps the UTF-16 units with an explicit length, since the proxy takes library paths as
// KvWString.
KvWString Library(const char* name) {
    const std::u16string path = platform::WinPath::fromPosix(testBinaryDir() + "/" + name);
    return KvWString(path.data(), uint32_t(path.size()));
}

// Copies each code unit into a char, which is enough for the ASCII entry names compared below.
std::string Text(const KvWString& text) {
    return std::string(text.data(), text.data() + text.length());
}

class ProxyTest : public testing::Test {
protected:
    // addOnLog is global, so it is emptied on both sides of every test to keep one test's entries
    // out of another's expectations.
    void SetUp() override { addOnLog.clear(); }
    void TearDown() override { addOnLog.clear(); }
};

TEST_F(ProxyTest, TheLanguageKindNamesTheEntries) {
    // Kinds 0 to 4 give entry names built from the listed name; for example, kind 4 gives
    // "_C_ZKM_ADDON" and "_D_ZKM_ADDON". Kinds 5, -1 and 6 give empty entries.
    const std::pair<LONG, const char*> kinds[] = {{0, "GENERIC"}, {1, "VQLXL"}, {2, "VQL"},
                                                  {3, "PS"},      {4, "ZKM"},   {5, nullptr},
                                                  {-1, nullptr},  {6, nullptr}};
    for (const auto& [kind, name] : kinds) {
        SCOPED_TRACE(kind);
        // Mode 2 is used so that none of these proxies creates an element; the empty log checked
        // at the end depends on that.
        GPeripheralProxy proxy(Library("ADDZKM.DLL"), kind, 2);
        if (!name) {
            EXPECT_EQ(proxy.GetCreationEntry().length(), 0u);
            EXPECT_EQ(proxy.GetDestructionEntry().length(), 0u);
            continue;
        }
        EXPECT_EQ(Text(proxy.GetCreationEntry()), std::string("_C_") + name + "_ADDON");
        EXPECT_EQ(Text(proxy.GetDestructionEntry()), std::string("_D_") + name + "_ADDON");
    }
    // Outside 0..4 nothing is ever created, whatever the library exports.
    GPeripheralProxy none(Library("ADDZKM.DLL"), 7, 1);
    EXPECT_FALSE(none.HasAddOn());
    // The empty log also covers every proxy made in the loop above.
    EXPECT_TRUE(addOnLog.empty());
}

TEST_F(ProxyTest, ModeOneHoldsTheAddOnFromConstructionToDestruction) {
    {
        // In mode 1 the element is created here, before any command is processed.
        GPeripheralProxy proxy(Library("ADDZKM.DLL"), 4, 1);
        ASSERT_TRUE(proxy.HasAddOn());
        EXPECT_TRUE(proxy.GetLibrary().IsLoaded());
        const GCountedPtr start(new GPageStart);
        // A page start comes back as the very same pointer, because the element returns every
        // command other than a page end unchanged.
        EXPECT_EQ(proxy.Process(AsCommand(start.Get())).Get(), start.Get());
        const GCountedPtr end(new GPageEnd);
        const GCountedPtr replaced = proxy.Process(AsCommand(end.Get()));
        EXPECT_EQ(replaced->classId(), GPassThroughCommand::kClassId) << "the add-on's answer";
    }
    // The destroy line appears only because the proxy left scope at the closing brace above. Its
    // place after both process lines shows that one element lived for the whole life of the proxy.
    EXPECT_EQ(addOnLog, (std::vector<std::string>{"ADDZKM create", "ADDZKM process 709",
                                                  "ADDZKM process 710", "ADDZKM destroy"}));
}

TEST_F(ProxyTest, ModeZeroLoadsAndUnloadsAroundEachCommand) {
    // Mode 0 holds no element between commands. HasAddOn and IsLoaded are false right after
    // construction and after each Process, yet each page end still comes back as the add-on's
    // pass-through command.
    GPeripheralProxy proxy(Library("ADDGEN.DLL"), 0, 0);
    EXPECT_FALSE(proxy.HasAddOn());
    for (int i = 0; i < 2; ++i) {
        const GCountedPtr end(new GPageEnd);
        EXPECT_EQ(proxy.Process(AsCommand(end.Get()))->classId(), GPassThroughCommand::kClassId);
        EXPECT_FALSE(proxy.HasAddOn());
        EXPECT_FALSE(proxy.GetLibrary().IsLoaded());
    }
    // Two commands give two full create, process, destroy rounds, six lines in all.
    EXPECT_EQ(addOnLog,
              (std::vector<std::string>{"ADDGEN create", "ADDGEN process 710", "ADDGEN destroy",
                                        "ADDGEN create", "ADDGEN process 710", "ADDGEN destroy"}));
}

TEST_F(ProxyTest, LibrariesThatGiveNoAddOnLeaveTheCommandsAlone) {
    struct Case {
        const char* name;
        KvWString path;
        LONG mode;
    };
    // The cases fail at different points: a library that cannot be found; one without a creation
    // entry, in mode 1 and in mode 0; a bare file name; and mode 2, which creates nothing whatever
    // the library holds.
    const Case cases[] = {
        {"no library", Library("ADDNONE.DLL"), 1},
        {"no creation entry", Library("ADDNOC.DLL"), 1},
        {"no creation entry, mode 0", Library("ADDNOC.DLL"), 0},
        {"a relative path without a driver folder", KvWString("ADDZKM.DLL"), 1},
        {"mode 2", Library("ADDZKM.DLL"), 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GPeripheralProxy proxy(c.path, 4, c.mode);
        EXPECT_FALSE(proxy.HasAddOn());
        const GCountedPtr end(new GPageEnd);
        // With no element, the proxy hands back the same command pointer.
        EXPECT_EQ(proxy.Process(AsCommand(end.Get())).Get(), end.Get());
    }
    EXPECT_TRUE(addOnLog.empty());
    // ResolvePath gives an empty path for the bare name used in the relative-path case above.
    EXPECT_EQ(GPeripheralProxy::ResolvePath(KvWString("ADDZKM.DLL")).length(), 0u);
}

TEST_F(ProxyTest, AStoredProxyRestoresWithALiveAddOn) {
    GPeripheralProxy proxy(Library("ADDZKM.DLL"), 4, 1);
    ASSERT_TRUE(proxy.HasAddOn());
    expectCountsMatchSaves(proxy);
    {
        // The restored proxy creates its own element, so the count below sees one creation for the
        // original and one for the restored proxy.
        const auto restored = roundTrip(proxy);
        ASSERT_NE(restored, nullptr);
        EXPECT_TRUE(restored->HasAddOn());
        EXPECT_TRUE(restored->IsSameContents(&proxy));
        const GCountedPtr end(new GPageEnd);
        EXPECT_EQ(restored->Process(AsCommand(end.Get()))->classId(),
                  GPassThroughCommand::kClassId);
    }
    // Every element the libraries made went back through their destruction entry.
    int created = 0;
    int destroyed = 0;
    for (const std::string& line : addOnLog) {
        // ends_with needs C++20; each bool adds 0 or 1 to its count.
        created += line.ends_with(" create");
        destroyed += line.ends_with(" destroy");
    }
    EXPECT_EQ(created, 2);
    EXPECT_EQ(destroyed, 1) << "the restored proxy's; the original still holds its own";
}

// Builds a peripheral composite whose own configuration carries an attribute composite keyed by
// the same add-on key passed to the constructor. That composite holds one string attribute per
// library, giving its Windows path. The tests below see proxies attached for these libraries, and
// the caller owns the returned composite.
GPeripheralComposite* WithAddOns(LONG mode, std::initializer_list<const char*> libraries) {
    const ULONG addOnKey = 64;
    auto* peripheral = new GPeripheralComposite("p", nullptr, nullptr, 5, addOnKey, 4, mode);
    auto* entries = new GAttributeComposite(addOnKey);
    for (const char* library : libraries) {
        // The UTF-16 path is narrowed unit by unit to a char string, because GStringAttribute
        // takes a KvCString.
        const std::u16string windows =
            platform::WinPath::fromPosix(testBinaryDir() + "/" + library);
        entries->AddChild(new GStringAttribute(
            KvCString(std::string(windows.begin(), windows.end()).c_str()), 0));
    }
    peripheral->GetOwnConfiguration()->AddChild(entries);
    return peripheral;
}

TEST_F(ProxyTest, APeripheralAttachesProxiesForOneDocument) {
    // ADDZKM gives a full add-on and ADDNOC has no creation entry. ADDNOD has a creation entry
    // but, per the message below, no destruction entry.
    const GCountedPtr held(WithAddOns(1, {"ADDZKM.DLL", "ADDNOC.DLL", "ADDNOD.DLL"}));
    auto& peripheral = static_cast<GPeripheralComposite&>(*held);
    std::vector<std::string> journal;
    auto* child = new JournalElement(1, "x", &journal);
    peripheral.AddChild(child);

    const GCountedPtr start(new GDocumentStart);
    peripheral.Process(AsCommand(start.Get()));
    const std::vector<GFilter*> children = peripheral.GetChildElements();
    // The proxies for ADDZKM and ADDNOD go ahead of the existing child, in the order the libraries
    // were listed.
    ASSERT_EQ(children.size(), 3u) << "the library without a creation entry is left out";
    EXPECT_EQ(children[0]->classId(), GPeripheralProxy::kClassId);
    EXPECT_EQ(children[1]->classId(), GPeripheralProxy::kClassId);
    EXPECT_EQ(children[2], child);
    // Both elements are created before either sees the document start, so all proxies are attached
    // before the command is passed on to them.
    EXPECT_EQ(addOnLog, (std::vector<std::string>{"ADDZKM create", "ADDNOD create",
                                                  "ADDZKM process 705", "ADDNOD process 705"}));

    // A composite that holds a document end detaches them.
    addOnLog.clear();
    auto* batch = new GCommandComposite;
    batch->AddChild(new GDocumentEnd);
    // The counted pointer keeps the batch alive across the call and frees it at the end of the
    // test, since Process takes it as a raw pointer.
    const GCountedPtr heldBatch(batch);
    peripheral.Process(batch);
    // Once the proxies are detached, only the original child is left.
    EXPECT_EQ(peripheral.GetChildElements(), (std::vector<GFilter*>{static_cast<GFilter*>(child)}));
    EXPECT_EQ(addOnLog, (std::vector<std::string>{"ADDZKM process 605", "ADDNOD process 605",
                                                  "ADDZKM destroy"}))
        << "ADDNOD has no destruction entry: its element goes through its own destructor";
}

TEST_F(ProxyTest, APeripheralWithoutAddOnsAttachesNothing) {
    // Neither mode 2 nor mode 0 attaches anything to the composite, and mode 0 does not create an
    // element for the command either.
    for (const LONG mode : {LONG(2), LONG(0)}) {
        SCOPED_TRACE(mode);
        const GCountedPtr held(WithAddOns(mode, {"ADDZKM.DLL"}));
        auto& peripheral = static_cast<GPeripheralComposite&>(*held);
        const GCountedPtr start(new GDocumentStart);
        peripheral.Process(AsCommand(start.Get()));
        EXPECT_EQ(peripheral.ChildCount(), 0u);
        const GCountedPtr end(new GDocumentEnd);
        peripheral.Process(AsCommand(end.Get()));
    }
    EXPECT_TRUE(addOnLog.empty());
}

} // namespace
