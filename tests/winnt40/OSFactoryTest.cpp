/*
 * Tests the OS factory against an Office printer's data, the registry, win.ini, the environment,
 * files and the clock. The fixture adds the printer, keeps a test printer object for it, and opens
 * an all-access handle only when a test first needs one. Raw and SetRaw go past the factory, so a
 * test can check the exact layout the factory wrote or plant damaged values for it to read. The
 * tests cover binary data cut into chunks, DWORD and string values, settings objects stored in the
 * form each printer's model gives, and the factory's helpers for locale, registry, spool
 * directory, unique file names, module directory, time stamps and allocation.
 */
#include "winnt40/services/GPrinterDataAccessor.h"
#include "winnt40/services/osfactry.h"

#include "kv/KvBinaryFile.h"
#include "kv/KvVirtualStream.h"
#include "model/GAttributeComposite.h"
#include "model/GLocaleInfo.h"
#include "model/GState.h"
#include "model/GStringAttribute.h"
#include "model/GValueAttribute.h"
#include "persist/GDynamicLibrary.h"
#include "persist/model/GStreamHolder.h"
#include "platform/kernel/File.h"
#include "platform/kernel/Kernel.h"
#include "platform/kernel/Time.h"
#include "platform/kernel/WinPath.h"
#include "platform/registry/Profile.h"
#include "platform/registry/Registry.h"

#include "model/ModelKeys.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestBinaryDir.h"
#include "tests/winnt40/DriverEntryFixtures.h"
#include "tests/winnt40/DriverObjectTestSupport.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace {

// A value of the printer's data as the spooler holds it.
struct RawValue {
    // The value's registry type as GetPrinterDataW reports it, such as REG_DWORD or REG_BINARY.
    DWORD type = 0;
    std::vector<BYTE> data;
};

// Widens each byte to one char16_t, so only ASCII text converts faithfully; here it carries
// decimal chunk indices.
std::u16string Utf16(const std::string& text) { return std::u16string(text.begin(), text.end()); }

// Keeps only the low byte of each code unit, which is enough for the ASCII names shown in failure
// messages.
std::string Narrow(const KvWString& text) {
    std::string out;
    for (uint32_t i = 0; i < text.length(); ++i)
        out += char(text.data()[i]);
    return out;
}

class OSFactoryTest : public FactoryTest {
protected:
    void SetUp() override {
        FactoryTest::SetUp();
        // Every test starts with the Office printer in place, the printer that office_ and Admin()
        // refer to.
        AddOfficePrinter();
    }
    void TearDown() override {
        // Closed only if Admin() opened it during the test.
        if (admin_)
            ClosePrinter(admin_);
        FactoryTest::TearDown();
    }

    // A handle on Office that may write its data.
    HANDLE Admin() {
        // Opened once, on first use. The same handle serves Raw, SetRaw and the tests that give it
        // to office_, and TearDown closes it.
        if (!admin_) {
            std::u16string name = u"Office";
            PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
            EXPECT_TRUE(OpenPrinterW(name.data(), &admin_, &all));
        }
        return admin_;
    }

    std::optional<RawValue> Raw(const std::u16string& name) {
        // Copied because GetPrinterDataW takes a non-const name pointer.
        std::u16string valueName = name;
        RawValue value;
        DWORD needed = 0;
        // The first call passes no buffer, only to learn the size. A value with bytes answers
        // ERROR_MORE_DATA and an empty one ERROR_SUCCESS, so both count as present.
        DWORD asked = GetPrinterDataW(Admin(), valueName.data(), &value.type, nullptr, 0, &needed);
        // Any other answer, such as a missing value, means there is no value.
        if (asked != ERROR_SUCCESS && asked != ERROR_MORE_DATA)
            return std::nullopt;
        value.data.resize(needed);
        EXPECT_EQ(GetPrinterDataW(Admin(), valueName.data(), &value.type, value.data.data(), needed,
                                  &needed),
                  DWORD(ERROR_SUCCESS));
        // type and data hold exactly what the spooler stored, byte for byte.
        return value;
    }

    void SetRaw(const std::u16string& name, DWORD type, std::vector<BYTE> data) {
        // Copied for the same reason as in Raw: the API takes a non-const name.
        std::u16string valueName = name;
        ASSERT_EQ(SetPrinterDataW(Admin(), valueName.data(), type, data.data(), DWORD(data.size())),
                  DWORD(ERROR_SUCCESS));
    }

    // office_ begins with no handle, so factory calls must open the printer by name unless a test
    // gives it one.
    TestPrinterObject office_{u"Office"};
    CriticalErrorCapture capture_;

private:
    HANDLE admin_ = nullptr;
};

// --- Chunked binary data ------------------------------------------------------------------------

TEST_F(OSFactoryTest, BinaryDataIsStoredIn248ByteChunks) {
    struct Case {
        DWORD size;
        std::vector<size_t> chunks;
    };
    // Chunk sizes expected for each total. Data is cut into 248-byte chunks, and a last chunk
    // always follows, so it is empty when the size is an exact multiple: 248 bytes give {248, 0},
    // 496 give {248, 248, 0}, and 0 bytes give a single empty chunk.
    const Case cases[] = {
        {0, {0}}, {1, {1}}, {247, {247}}, {248, {248, 0}}, {249, {248, 1}}, {496, {248, 248, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        std::vector<BYTE> data(c.size);
        // The fill depends on both index and size, so a chunk read back out of order, or left over
        // from an earlier case, would not compare equal.
        for (DWORD i = 0; i < c.size; ++i)
            data[i] = BYTE(i * 7 + c.size);
        ASSERT_EQ(factory_->SetPrinterDataBinary(office_, u"Blob", data.data(), c.size), 1);

        std::optional<RawValue> count = Raw(u"Blob");
        ASSERT_TRUE(count);
        EXPECT_EQ(count->type, REG_DWORD);
        // The value under the bare name holds the chunk count as a little-endian REG_DWORD; 496
        // bytes make 3 chunks, stored as {3, 0, 0, 0}.
        EXPECT_EQ(count->data, (std::vector<BYTE>{BYTE(c.chunks.size()), 0, 0, 0}));
        for (size_t i = 0; i < c.chunks.size(); ++i) {
            // Chunk i is stored under the name, a colon and i in decimal: Blob:0, Blob:1 and so
            // on.
            std::optional<RawValue> chunk = Raw(u"Blob:" + Utf16(std::to_string(i)));
            ASSERT_TRUE(chunk) << i;
            EXPECT_EQ(chunk->type, REG_BINARY);
            EXPECT_EQ(chunk->data.size(), c.chunks[i]) << i;
        }

        DWORD needed = 0;
        EXPECT_EQ(factory_->GetPrinterDataBinary(office_, u"Blob", nullptr, 0, needed), 1);
        // The size query asks for room for every chunk in full, not for the real length: 249 bytes
        // ask for 2 × 248 = 496.
        EXPECT_EQ(needed, c.chunks.size() * GOSFactory::kChunkSize);
        std::vector<BYTE> back(needed);
        DWORD got = 0;
        EXPECT_EQ(factory_->GetPrinterDataBinary(office_, u"Blob", back.data(), needed, got), 1);
        // got is the real length, which is smaller than the room asked for.
        back.resize(got);
        EXPECT_EQ(back, data);
    }
    EXPECT_TRUE(capture_.reports().empty());
}

TEST_F(OSFactoryTest, ReadingNeedsRoomForEveryWholeChunk) {
    std::vector<BYTE> data(10, 0x5A);
    ASSERT_EQ(factory_->SetPrinterDataBinary(office_, u"Blob", data.data(), 10), 1);
    std::vector<BYTE> buffer(GOSFactory::kChunkSize);
    DWORD got = 99;
    // 247 bytes would hold the 10 stored, but not one whole 248-byte chunk, so the read fails.
    EXPECT_EQ(factory_->GetPrinterDataBinary(office_, u"Blob", buffer.data(), 247, got), 0)
        << "10 bytes would fit, the chunk's room does not";
    EXPECT_EQ(factory_->GetPrinterDataBinary(office_, u"Blob", buffer.data(), 248, got), 1);
    EXPECT_EQ(got, 10u);

    // A chunk of another type, or a missing one, fails the read.
    SetRaw(u"Blob:0", REG_SZ, {'a', 0});
    // The count still says one chunk, but that chunk is now REG_SZ.
    EXPECT_EQ(factory_->GetPrinterDataBinary(office_, u"Blob", buffer.data(), 248, got), 0);
    SetRaw(u"Blob", REG_DWORD, {2, 0, 0, 0});
    SetRaw(u"Blob:0", REG_BINARY, {1});
    buffer.resize(size_t{2} * GOSFactory::kChunkSize);
    // The count now says two chunks, but Blob:1 was never written, since the 10 bytes made only
    // one.
    EXPECT_EQ(factory_->GetPrinterDataBinary(office_, u"Blob", buffer.data(), 496, got), 0);

    // A count no printer's data reaches is damage: nothing is read, no room is asked for.
    SetRaw(u"Blob", REG_DWORD, {0xFF, 0xFF, 0xFF, 0xFF});
    // With an all-ones count the size query fails at once and reports 0 instead of a size worked
    // out from the count.
    EXPECT_EQ(factory_->GetPrinterDataBinary(office_, u"Blob", nullptr, 0, got), 0);
    EXPECT_EQ(got, 0u);
    // Restoring an object from the same damaged value gives null as well.
    EXPECT_EQ(factory_->RestoreObject(office_, u"Blob"), nullptr);
}

// A value never stored is not a stored empty one: its bytes are not there to be read (nor
// restored, and no damage is met), while an empty value stored is there with no bytes.
TEST_F(OSFactoryTest, AValueNeverStoredIsNotReadAsStoredEmpty) {
    std::vector<BYTE> bytes{1, 2, 3};
    // A missing value returns 0 and clears the vector instead of leaving its old bytes in place.
    EXPECT_EQ(factory_->ReadPrinterDataBinary(office_, u"Missing", bytes), 0);
    EXPECT_TRUE(bytes.empty());
    std::string damage;
    // damage stays empty: a value that is missing is not a damaged one.
    EXPECT_EQ(factory_->RestoreObject(office_, u"Missing", &damage), nullptr);
    EXPECT_EQ(damage, "");

    // Storing zero bytes from a null pointer still writes a count, so the value exists afterwards.
    ASSERT_EQ(factory_->SetPrinterDataBinary(office_, u"Empty", nullptr, 0), 1);
    bytes = {1, 2, 3};
    EXPECT_EQ(factory_->ReadPrinterDataBinary(office_, u"Empty", bytes), 1);
    EXPECT_TRUE(bytes.empty());
    // A REG_SZ under the bare name gives a chunk count that is not a DWORD, so the read fails.
    SetRaw(u"Text", REG_SZ, {'a', 0});
    EXPECT_EQ(factory_->ReadPrinterDataBinary(office_, u"Text", bytes), 0)
        << "a count that is no number";
}

// --- Plain values -------------------------------------------------------------------------------

TEST_F(OSFactoryTest, DwordsOpenThePrinterWhenTheObjectHoldsNoHandle) {
    // office_ holds no handle here, so each DWORD call opens the printer by name for itself.
    EXPECT_EQ(factory_->SetPrinterDataDword(office_, u"Count", 0x01020304), 1);
    EXPECT_EQ(factory_->GetPrinterDataDword(office_, u"Count", 7), 0x01020304u);
    EXPECT_EQ(factory_->GetPrinterDataDword(office_, u"Missing", 7), 7u);
    SetRaw(u"Short", REG_DWORD, {1, 2});
    SetRaw(u"Text", REG_SZ, {'a', 0, 'b', 0});
    // A REG_DWORD shorter than four bytes and a value of another type both give the default, not
    // part of a number.
    EXPECT_EQ(factory_->GetPrinterDataDword(office_, u"Short", 7), 7u);
    EXPECT_EQ(factory_->GetPrinterDataDword(office_, u"Text", 7), 7u);

    // A caller that must tell a missing number from a stored one reads once, without a
    // default a stored value could equal: all ones and 0 are numbers like any other.
    SetRaw(u"Ones", REG_DWORD, {0xFF, 0xFF, 0xFF, 0xFF});
    // These values equal the defaults a caller would naturally choose, which is why
    // GetPrinterDataDword alone cannot tell them from a missing value.
    SetRaw(u"Zero", REG_DWORD, {0, 0, 0, 0});
    const struct {
        const char16_t* name;
        std::optional<DWORD> stored;
    } rows[] = {{u"Count", 0x01020304u},    {u"Ones", 0xFFFFFFFFu},   {u"Zero", 0u},
                {u"Missing", std::nullopt}, {u"Short", std::nullopt}, {u"Text", std::nullopt}};
    // StoredPrinterDataDword gives nullopt for the missing, short and wrongly typed values, and
    // the number itself otherwise, 0 and 0xFFFFFFFF included.
    for (const auto& row : rows)
        EXPECT_EQ(factory_->StoredPrinterDataDword(office_, row.name), row.stored)
            << Narrow(KvWString(row.name));

    // No printer named Nowhere exists, so opening it fails: setting reports 0, reading gives the
    // default and the stored read gives nullopt.
    TestPrinterObject nowhere(u"Nowhere");
    EXPECT_EQ(factory_->SetPrinterDataDword(nowhere, u"Count", 1), 0);
    EXPECT_EQ(factory_->GetPrinterDataDword(nowhere, u"Count", 7), 7u);
    EXPECT_EQ(factory_->StoredPrinterDataDword(nowhere, u"Count"), std::nullopt);
    std::vector<BYTE> data(3);
    EXPECT_EQ(factory_->SetPrinterDataBinary(nowhere, u"Blob", data.data(), 3), 0);
}

TEST_F(OSFactoryTest, StringsUseTheObjectsHandleAsItIs) {
    KvWString text;
    // Unlike DWORDs, strings do not open the printer by name: with no handle on the object,
    // setting fails and reading gives the default.
    EXPECT_EQ(factory_->SetPrinterDataString(office_, u"Name", u"abc"), 0) << "no handle";
    factory_->GetPrinterDataString(text, office_, u"Name", u"default");
    EXPECT_TRUE(text == u"default");

    // From here on the object carries the admin handle, and the string calls use it as it is.
    office_.SetHandle(Admin());
    EXPECT_EQ(factory_->SetPrinterDataString(office_, u"Name", u"abc"), 1);
    std::optional<RawValue> raw = Raw(u"Name");
    ASSERT_TRUE(raw);
    EXPECT_EQ(raw->type, REG_SZ);
    // Written as REG_SZ with two bytes per character: 6 bytes for "abc".
    EXPECT_EQ(raw->data, (std::vector<BYTE>{'a', 0, 'b', 0, 'c', 0})) << "no terminator";
    factory_->GetPrinterDataString(text, office_, u"Name", u"default");
    EXPECT_TRUE(text == u"abc");

    SetRaw(u"Empty", REG_SZ, {});
    SetRaw(u"Binary", REG_BINARY, {'a', 0});
    // An empty REG_SZ, a REG_BINARY value and a missing value all read as the default.
    for (const char16_t* name : {u"Empty", u"Binary", u"Missing"}) {
        factory_->GetPrinterDataString(text, office_, name, u"default");
        EXPECT_TRUE(text == u"default") << Narrow(KvWString(name));
    }
}

// --- Stored objects -----------------------------------------------------------------------------

std::unique_ptr<GState> Settings(std::initializer_list<std::pair<uint32_t, SHORT>> values) {
    // Builds a GState with key 365 and one GValueAttribute for each (key, value) pair; the
    // constructor takes the value first and the key second.
    auto state = std::make_unique<GState>(365);
    for (auto [key, value] : values)
        state->AddChild(new GValueAttribute(value, key));
    return state;
}

SHORT ValueIn(MPersistentObject& tree, uint32_t key) {
    auto* value = dynamic_cast<GValueAttribute*>(tree.FindByKey(key));
    // -1 means no value attribute under the key, so a test that expects a real value fails and
    // shows that number.
    return value ? value->GetValue() : SHORT(-1);
}

// A configuration that says how stored objects are written: 1 as tagged settings trees.
std::unique_ptr<GConfiguration> StorageConfiguration(SHORT kind) {
    // Nests the value attribute 940, which holds kind, under 366, then 359, then the
    // configuration. In these tests kind 1 gives settings trees and 0 the class library's form.
    auto configuration = std::make_unique<GConfiguration>(keys::kConfiguration);
    auto* group = new GAttributeComposite(359);
    auto* settings = new GAttributeComposite(366);
    settings->AddChild(new GValueAttribute(kind, 940));
    group->AddChild(settings);
    configuration->AddChild(group);
    return configuration;
}

TEST_F(OSFactoryTest, ObjectsAreStoredByTheClassLibraryUnlessTheModelSaysTrees) {
    auto stored = Settings({{253, 5}, {254, 6}});
    // office_ has no configuration yet, so the class library's form is used and the restored
    // object matches the stored one exactly.
    ASSERT_EQ(factory_->StoreObject(office_, u"365", *stored), 1);
    std::unique_ptr<MPersistentObject> back(factory_->RestoreObject(office_, u"365"));
    ASSERT_NE(back, nullptr);
    EXPECT_TRUE(back->IsSameContents(stored.get()));
    // A name never stored restores as null.
    EXPECT_EQ(factory_->RestoreObject(office_, u"Missing"), nullptr);
}

TEST_F(OSFactoryTest, TreesAreReadAgainstThePrintersModel) {
    // Office gets the tree form and a settings tree of its model; restoring builds the result from
    // that model, not from the stored object alone.
    office_.SetConfiguration(StorageConfiguration(1));
    office_.SetSettingsTree(Settings({{253, 1}, {255, 3}}));
    auto stored = Settings({{253, 5}, {999, 7}});
    ASSERT_EQ(factory_->StoreObject(office_, u"365", *stored), 1);
    std::unique_ptr<MPersistentObject> back(factory_->RestoreObject(office_, u"365"));
    ASSERT_NE(back, nullptr);
    // 253 keeps the stored 5 rather than the model's 1, 255 comes only from the model, and 999 is
    // dropped because the model lacks it.
    EXPECT_EQ(ValueIn(*back, 253), 5);
    EXPECT_EQ(ValueIn(*back, 255), 3) << "from the model: a tree was read";
    EXPECT_EQ(back->FindByKey(999), nullptr) << "unknown to the model";

    // The paper-handling devices keep the class library's form.
    ASSERT_EQ(factory_->StoreObject(office_, u"RNXBinPool", *stored), 1);
    back.reset(factory_->RestoreObject(office_, u"RNXBinPool"));
    ASSERT_NE(back, nullptr);
    EXPECT_TRUE(back->IsSameContents(stored.get()));
}

// The spooler and an application each serve several printers in one process, and each
// printer's model says how its own objects are stored: the form one printer's model gives
// is never taken for another's, whichever printer comes first, and a printer without a
// model keeps the class library's.
TEST_F(OSFactoryTest, EachPrinterStoresItsObjectsInTheFormItsModelSays) {
    // A second printer, so that two models serve one factory.
    AddPrinter(u"Lab", u"Tarn Colour", "/drivers/TARNMODEL.DAT", u"LPT2:");
    // bare names the same printer as lab but gets no configuration, so it has no model.
    TestPrinterObject lab(u"Lab"), bare(u"Lab");
    office_.SetConfiguration(StorageConfiguration(1));
    office_.SetSettingsTree(Settings({{253, 1}}));
    // Kind 0: Lab's model does not ask for trees.
    lab.SetConfiguration(StorageConfiguration(0));
    auto officeState = Settings({{253, 5}});
    auto labState = Settings({{253, 6}, {999, 7}});
    ASSERT_EQ(factory_->StoreObject(office_, u"365", *officeState), 1);
    ASSERT_EQ(factory_->StoreObject(lab, u"365", *labState), 1);
    // Stored under 366 so that it does not overwrite Lab's 365.
    ASSERT_EQ(factory_->StoreObject(bare, u"366", *labState), 1);

    // A settings tree begins with 20 bytes "s".
    const auto leadIn = [this](TestPrinterObject& printer, const char16_t* name) {
        // Asks for the size first, then reads exactly that many bytes and keeps at most the first
        // 20.
        DWORD got = 0;
        EXPECT_EQ(factory_->GetPrinterDataBinary(printer, name, nullptr, 0, got), 1);
        std::vector<BYTE> bytes(got);
        EXPECT_EQ(factory_->GetPrinterDataBinary(printer, name, bytes.data(), got, got), 1);
        bytes.resize(std::min<size_t>(got, 20));
        return std::string(bytes.begin(), bytes.end());
    };
    EXPECT_EQ(leadIn(office_, u"365"), std::string(20, 's'));
    EXPECT_NE(leadIn(lab, u"365"), std::string(20, 's'));
    EXPECT_NE(leadIn(lab, u"366"), std::string(20, 's')) << "stored without a model";

    // Read back in another process, the printer without trees first.
    delete factory_;
    // A new factory has not served either printer yet, so the restores below run as they would in
    // a fresh process, with Lab read before Office.
    factory_ = GUIOSFactory::Create();
    ASSERT_NE(factory_, nullptr);
    std::unique_ptr<MPersistentObject> back(factory_->RestoreObject(lab, u"365"));
    ASSERT_NE(back, nullptr);
    EXPECT_TRUE(back->IsSameContents(labState.get()));
    back.reset(factory_->RestoreObject(office_, u"365"));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(ValueIn(*back, 253), 5);
    back.reset(factory_->RestoreObject(bare, u"366"));
    ASSERT_NE(back, nullptr);
    // The object stored without a model still comes back whole.
    EXPECT_TRUE(back->IsSameContents(labState.get()));
}

// A tree is read against the model of the printer it belongs to, even after another
// printer's: settings that the other printer's model lacks (the PostScript printer's font
// options, here 570) come back, in a settings object and in a quick set alike.
TEST_F(OSFactoryTest, TreesAreReadAgainstTheModelOfTheirOwnPrinter) {
    AddPrinter(u"Lab", u"Tarn Colour", "/drivers/TARNMODEL.DAT", u"LPT2:");
    // Both printers use the tree form; what differs is what each one's model holds.
    TestPrinterObject lab(u"Lab");
    // The quick-set template (375) of each: what a quick set of the printer holds.
    const auto model = [](TestPrinterObject& printer,
                          std::initializer_list<std::pair<uint32_t, SHORT>> settings) {
        // Gives the printer the tree form, a quick-set template of exactly these settings, and a
        // settings tree with the same values.
        std::unique_ptr<GConfiguration> configuration = StorageConfiguration(1);
        auto* quickSet = new GAttributeComposite(375);
        for (auto [key, value] : settings)
            quickSet->AddChild(new GValueAttribute(value, key));
        configuration->AddChild(quickSet);
        printer.SetConfiguration(std::move(configuration));
        printer.SetSettingsTree(Settings(settings));
    };
    model(office_, {{253, 1}});
    // Only Lab's model knows 570.
    model(lab, {{253, 1}, {570, 0}});
    // Builds a composite of key 0x4000005C holding one GState that has a string attribute under
    // 376 followed by the given values.
    const auto pool = [](std::initializer_list<std::pair<uint32_t, SHORT>> settings) {
        auto made = std::make_unique<GAttributeComposite>(0x4000005C);
        auto* set = new GState(0);
        set->AddChild(new GStringAttribute("Proofs", 376));
        for (auto [key, value] : settings)
            set->AddChild(new GValueAttribute(value, key));
        made->AddChild(set);
        return made;
    };
    struct Case {
        const char16_t* name;
        std::unique_ptr<MPersistentObject> office, lab;
    };
    // Each case stores one object for each printer under the same name: a settings object under
    // 365 and a quick set under QuicksetPool.
    Case cases[] = {{u"365", Settings({{253, 5}}), Settings({{253, 6}, {570, 2}})},
                    {u"QuicksetPool", pool({{253, 5}}), pool({{253, 6}, {570, 2}})}};
    for (Case& c : cases) {
        SCOPED_TRACE(Narrow(KvWString(c.name)));
        ASSERT_EQ(factory_->StoreObject(office_, c.name, *c.office), 1);
        ASSERT_EQ(factory_->StoreObject(lab, c.name, *c.lab), 1);
        // The reads are repeated so that each printer is read both first and after the other; the
        // result must not depend on which printer was read last.
        for (int round = 0; round < 2; ++round) {
            std::unique_ptr<MPersistentObject> back(factory_->RestoreObject(office_, c.name));
            ASSERT_NE(back, nullptr);
            EXPECT_EQ(ValueIn(*back, 253), 5);
            EXPECT_EQ(back->FindByKey(570), nullptr) << "unknown to Office's model";
            back.reset(factory_->RestoreObject(lab, c.name));
            ASSERT_NE(back, nullptr);
            EXPECT_EQ(ValueIn(*back, 253), 6);
            EXPECT_EQ(ValueIn(*back, 570), 2) << "read after Office's";
        }
    }
}

// An object that writes far more than it says it will.
class Overflowing : public GAttributeComposite {
public:
    Overflowing() : GAttributeComposite(365) {}
    // Claims 1 byte while writeFieldsToStream writes 4096, so any buffer sized from the claim
    // overflows.
    uint32_t storedByteCount() const override { return 1; }
    void writeFieldsToStream(KvVirtualOutputStream& stream) const override {
        std::string bulk(4096, 'x');
        stream.writeChars(bulk.data(), bulk.size());
    }
};

TEST_F(OSFactoryTest, AnObjectThatOverflowsEveryBufferIsNotStored) {
    Overflowing stored;
    // StoreObject returns 0 and writes neither the count value nor a first chunk.
    EXPECT_EQ(factory_->StoreObject(office_, u"365", stored), 0);
    EXPECT_FALSE(Raw(u"365")) << "nothing cut short is stored";
    EXPECT_FALSE(Raw(u"365:0"));
}

TEST_F(OSFactoryTest, StoredDataMakesOnlyTheSettingsModelsClasses) {
    // A GDynamicLibrary is stored without trouble, but restoring it gives null because it is not
    // among the classes that stored data may make.
    GDynamicLibrary library(u"\\drivers\\ANY.DLL");
    ASSERT_EQ(factory_->StoreObject(office_, u"Library", library), 1);
    EXPECT_EQ(factory_->RestoreObject(office_, u"Library"), nullptr);

    // Bytes that are no object graph at all.
    std::vector<BYTE> garbage(100, 0xEE);
    // Written as plain chunks, so only the decoding can fail.
    ASSERT_EQ(factory_->SetPrinterDataBinary(office_, u"Garbage", garbage.data(), 100), 1);
    EXPECT_EQ(factory_->RestoreObject(office_, u"Garbage"), nullptr);
}

TEST_F(OSFactoryTest, ThePrinterDataAccessorServesOneObject) {
    // The accessor is bound to office_ and takes its keys as numbers.
    std::unique_ptr<GPrinterDataAccessor> data(factory_->OpenPrinterData(office_));
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->SetDword(u"Count", 5), 1);
    EXPECT_EQ(data->GetDword(u"Count", 7), 5u);
    // Setting objects live under the decimal text of their key.
    auto stored = Settings({{253, 5}});
    // Key 365 is stored under the name "365", which Raw then finds as a chunk count.
    ASSERT_EQ(data->StoreObject(365u, *stored), 1);
    EXPECT_TRUE(Raw(u"365")) << "the count of chunks under the key's text";
    std::unique_ptr<MPersistentObject> back(data->RestoreObject(365u));
    ASSERT_NE(back, nullptr);
    EXPECT_TRUE(back->IsSameContents(stored.get()));
    EXPECT_EQ(data->RestoreObject(366u), nullptr);
    // NameOf writes unsigned decimal with no sign or padding, at both ends of the 32-bit range.
    EXPECT_TRUE(GPrinterDataAccessor::NameOf(4294967295u) == u"4294967295");
    EXPECT_TRUE(GPrinterDataAccessor::NameOf(0) == u"0");
}

// --- win.ini, registry, files -------------------------------------------------------------------

TEST_F(OSFactoryTest, LocaleInfoTakesTheUsDefaultsWithoutAnIntlSection) {
    // A null key and a null value delete the whole intl section from win.ini.
    ASSERT_TRUE(WriteProfileStringA("intl", nullptr, nullptr)); // a new machine has one
    std::unique_ptr<GLocaleInfo> info(factory_->ReadLocaleInfo());
    ASSERT_NE(info, nullptr);
    // Listed in the order of GLocaleInfo::Number, and so must be as long as kNumberCount; the
    // texts below follow GLocaleInfo::Text in the same way.
    const LONG numbers[] = {1, 2, 0, 0, 2, 1, 1, 1, 0, 0, 409};
    for (int i = 0; i < GLocaleInfo::kNumberCount; ++i)
        EXPECT_EQ(info->GetNumber(GLocaleInfo::Number(i)), numbers[i]) << i;
    const char* texts[] = {"AM",  "PM", "United States",       "$",      "/", ".",
                           "ENU", ",",  "dddd, MMMM dd, yyyy", "M/d/yy", ",", ":"};
    for (int i = 0; i < GLocaleInfo::kTextCount; ++i)
        EXPECT_STREQ(info->GetText(GLocaleInfo::Text(i)).data(), texts[i]) << i;
}

TEST_F(OSFactoryTest, LocaleInfoReadsTheIntlSection) {
    ASSERT_TRUE(WriteProfileStringA("intl", "iMeasure", "0"));
    ASSERT_TRUE(WriteProfileStringA("intl", "iCountry", "49"));
    // "0407" is read as the decimal number 407, its leading zero dropped.
    ASSERT_TRUE(WriteProfileStringA("intl", "Locale", "0407"));
    ASSERT_TRUE(WriteProfileStringA("intl", "sDecimal", ","));
    ASSERT_TRUE(WriteProfileStringA("intl", "sShortDate", "dd.MM.yyyy"));
    std::unique_ptr<GLocaleInfo> info(factory_->ReadLocaleInfo());
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->GetNumber(GLocaleInfo::kMeasure), 0);
    EXPECT_EQ(info->GetNumber(GLocaleInfo::kCountry), 49);
    EXPECT_EQ(info->GetNumber(GLocaleInfo::kLocale), 407);
    EXPECT_STREQ(info->GetText(GLocaleInfo::kDecimalSeparator).data(), ",");
    EXPECT_STREQ(info->GetText(GLocaleInfo::kShortDate).data(), "dd.MM.yyyy");
    // Keys that were not written keep their defaults, such as ':' for the time separator.
    EXPECT_STREQ(info->GetText(GLocaleInfo::kTimeSeparator).data(), ":");
}

TEST_F(OSFactoryTest, RegistryReadsUnderTheLocalMachine) {
    HKEY key = nullptr;
    // Created under HKEY_LOCAL_MACHINE, as the factory's registry reads expect, with one REG_DWORD
    // value and one REG_SZ value.
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Marrowind\\Tarn FA Drivers", 0,
                              nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    DWORD number = 42;
    std::u16string text = u"text";
    ASSERT_EQ(
        RegSetValueExW(key, u"Number", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number), 4),
        ERROR_SUCCESS);
    // The size is in bytes and counts the terminator: (4 + 1) × 2 = 10.
    ASSERT_EQ(RegSetValueExW(key, u"Text", 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                             DWORD((text.size() + 1) * 2)),
              ERROR_SUCCESS);
    RegCloseKey(key);

    const KvWString path(u"SOFTWARE\\Marrowind\\Tarn FA Drivers");
    EXPECT_EQ(factory_->RegistryKeyExists(path), 1);
    EXPECT_EQ(factory_->RegistryKeyExists(u"SOFTWARE\\Nowhere"), 0);
    EXPECT_EQ(factory_->GetRegistryDword(path, u"Number", 7), 42u);
    // A value of the wrong type gives the default, in either direction.
    EXPECT_EQ(factory_->GetRegistryDword(path, u"Text", 7), 7u);
    EXPECT_EQ(factory_->GetRegistryDword(u"SOFTWARE\\Nowhere", u"Number", 7), 7u);
    KvWString read;
    factory_->GetRegistryString(read, path, u"Text", u"default");
    EXPECT_TRUE(read == u"text");
    factory_->GetRegistryString(read, path, u"Number", u"default");
    EXPECT_TRUE(read == u"default");
}

TEST_F(OSFactoryTest, StoreNameIsTheDriversDataFile) {
    KvWString name;
    factory_->GetStoreName(name, office_);
    EXPECT_TRUE(name == u"\\drivers\\TARNMODEL.DAT") << Narrow(name);
    // Read by printer name first, then through the object's handle, with the same result.
    office_.SetHandle(Admin());
    factory_->GetStoreName(name, office_);
    EXPECT_TRUE(name == u"\\drivers\\TARNMODEL.DAT") << "through the object's handle";

    TestPrinterObject nowhere(u"Nowhere");
    factory_->GetStoreName(name, nowhere);
    // For an unknown printer the name is left null, not empty.
    EXPECT_TRUE(name.isNull());
}

// Sets an environment variable for the scope (null: unsets it).
class ScopedEnvironment {
public:
    // Keeps the old value, if there was one, so the destructor can put it back, or unset the
    // variable if it had none.
    ScopedEnvironment(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name))
            old_ = old;
        value ? setenv(name, value, 1) : unsetenv(name);
    }
    ~ScopedEnvironment() { old_ ? setenv(name_, old_->c_str(), 1) : unsetenv(name_); }

private:
    // Keeps the pointer it was given, so the name must outlive the object; the string literals
    // used here do.
    const char* name_;
    std::optional<std::string> old_;
};

TEST_F(OSFactoryTest, SpoolTempDirectory) {
    KvWString directory;
    {
        // With neither TMP nor TEMP set, the spool directory under SystemRoot is used.
        ScopedEnvironment tmp("TMP", nullptr), temp("TEMP", nullptr);
        factory_->GetSpoolTempDirectory(directory, office_);
        EXPECT_TRUE(directory == u"\\SystemRoot\\System32\\Spool\\Printers") << Narrow(directory);
    }
    {
        // An empty TMP is passed over in favour of TEMP, and the POSIX path comes back in
        // backslash form.
        ScopedEnvironment tmp("TMP", ""), temp("TEMP", "/var/spool");
        factory_->GetSpoolTempDirectory(directory, office_);
        EXPECT_TRUE(directory == u"\\var\\spool") << Narrow(directory);
    }
    // With both set, TMP wins.
    ScopedEnvironment tmp("TMP", "/scratch"), temp("TEMP", "/var/spool");
    factory_->GetSpoolTempDirectory(directory, office_);
    EXPECT_TRUE(directory == u"\\scratch") << Narrow(directory);
    office_.SetHandle(Admin());
    // A TempDirectoryLocation value on the printer takes precedence over the environment; it is
    // set through the handle because string writes need one.
    ASSERT_EQ(factory_->SetPrinterDataString(office_, u"TempDirectoryLocation", u"D:\\Spool"), 1);
    factory_->GetSpoolTempDirectory(directory, office_);
    EXPECT_TRUE(directory == u"D:\\Spool") << Narrow(directory);
}

TEST_F(OSFactoryTest, UniqueFileNames) {
    TempDir dir;
    const std::u16string windowsDir = platform::WinPath::fromPosix(dir.path());
    KvWString name;
    // The directory given with its separator gets no second one.
    ASSERT_EQ(
        factory_->MakeUniqueFileName(name, KvWString((windowsDir + u"\\").c_str()), KvWString(), 1),
        1);
    // The name made is the directory, one backslash, then 8 characters, a dot and 3 more, each a
    // digit or a capital letter.
    const std::string made = Narrow(name);
    const std::string prefix(windowsDir.begin(), windowsDir.end());
    ASSERT_EQ(made.substr(0, prefix.size() + 1), prefix + "\\");
    const std::string file = made.substr(prefix.size() + 1);
    ASSERT_EQ(file.size(), 12u) << file;
    for (size_t i = 0; i < file.size(); ++i) {
        if (i == 8)
            EXPECT_EQ(file[i], '.');
        else
            EXPECT_TRUE((file[i] >= '0' && file[i] <= '9') || (file[i] >= 'A' && file[i] <= 'Z'))
                << file;
    }
    EXPECT_TRUE(std::filesystem::exists(dir.file(file))) << "made empty";
    EXPECT_EQ(std::filesystem::file_size(dir.file(file)), 0u);

    // Without the create flag the name is only found.
    ASSERT_EQ(factory_->MakeUniqueFileName(name, KvWString(windowsDir.c_str()), u"job&&.tmp", 0),
              1);
    // Each '&' in the template job&&.tmp is filled in, so the name is job, two characters, then
    // .tmp.
    const std::string found = Narrow(name).substr(prefix.size() + 1);
    EXPECT_EQ(found.substr(0, 3), "job");
    EXPECT_EQ(found.substr(5), ".tmp");
    // Flag 0: the name is found but no file is made.
    EXPECT_FALSE(std::filesystem::exists(dir.file(found)));

    // Every name taken, or nowhere to make one: the search ends and reports failure.
    std::ofstream(dir.file("fixed.tmp")).put('x');
    // fixed.tmp has no '&' to vary, so once that file exists no other name can be tried.
    EXPECT_EQ(factory_->MakeUniqueFileName(name, KvWString(windowsDir.c_str()), u"fixed.tmp", 0),
              0);
    // On failure the output name is set to null.
    EXPECT_TRUE(name.isNull());
    const std::u16string missing = windowsDir + u"\\missing";
    // A directory that does not exist fails even with the create flag.
    EXPECT_EQ(factory_->MakeUniqueFileName(name, KvWString(missing.c_str()), KvWString(), 1), 0);
    // FileExists answers 0 for a directory.
    EXPECT_EQ(factory_->FileExists(KvWString(windowsDir.c_str())), 0) << "a directory is no file";
}

TEST_F(OSFactoryTest, ModuleDirectoryIsLearntOnce) {
    // Any module loaded from the test binary directory gives a known directory to expect.
    HMODULE module = LoadLibraryA("STANDIN.DLL");
    ASSERT_NE(module, nullptr);
    factory_->SetModuleHandle(module);
    EXPECT_EQ(factory_->GetModuleHandle(), module);
    KvWString directory;
    factory_->GetModuleDirectory(directory);
    const std::u16string expected = platform::WinPath::fromPosix(testBinaryDir());
    EXPECT_TRUE(directory == KvWString(expected.c_str())) << Narrow(directory);
    // The directory learnt from the first handle is kept after the handle is cleared.
    factory_->SetModuleHandle(nullptr);
    factory_->GetModuleDirectory(directory);
    EXPECT_TRUE(directory == KvWString(expected.c_str())) << "kept";
    FreeLibrary(module);
}

TEST_F(OSFactoryTest, TimeStampGivesLocalAndUniversalTimeWithTheirOffset) {
    struct Case {
        LONG bias;
        bool daylight;
        GTimeRecord local;
        SHORT offset;
    };
    // 2026-12-31 23:30:15 universal time, a Thursday.
    const GTimeRecord universal{2026, 12, 31, 23, 30, 15, 0, 4};
    // bias is the minutes added to local time to get universal time, and the offset is its
    // negative. -330 puts local time 5:30 ahead, so 23:30:15 becomes 05:00:15 of the next day and
    // the day of the week goes from 4 to 5. With daylight saving, 60 minutes come off the bias, so
    // 300 gives an offset of -240 and 19:30 instead of 18:30.
    const Case cases[] = {
        {-330, false, {2027, 1, 1, 5, 0, 15, 0, 5}, 330},     // into the next year
        {300, false, {2026, 12, 31, 18, 30, 15, 0, 4}, -300}, // behind
        {300, true, {2026, 12, 31, 19, 30, 15, 0, 4}, -240},  // daylight saving
        {0, false, universal, 0},
    };
    // The clock is set once in milliseconds, so every case converts the same instant and only the
    // time zone changes.
    machine::setSystemTime(1798759815000); // 2026-12-31 23:30:15.000 UTC
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bias);
        machine::setTimeZone(c.bias, c.daylight);
        GTimeRecord local{}, utc{};
        SHORT offset = 0;
        ASSERT_EQ(factory_->GetTimeStamp(local, utc, offset), 1);
        // The records are compared byte for byte, so every field, milliseconds and day of week
        // included, must match.
        EXPECT_EQ(std::memcmp(&local, &c.local, sizeof local), 0)
            << local.year << "-" << local.month << "-" << local.day << " " << local.hour << ":"
            << local.minute << " day " << local.dayOfWeek;
        EXPECT_EQ(std::memcmp(&utc, &universal, sizeof utc), 0)
            << utc.year << "-" << utc.month << "-" << utc.day << " " << utc.hour << ":"
            << utc.minute << " day " << utc.dayOfWeek;
        EXPECT_EQ(offset, c.offset);
    }
}

TEST_F(OSFactoryTest, LargeBlocksAreZeroFilled) {
    // All 65536 bytes are checked to be zero.
    auto* block = static_cast<BYTE*>(factory_->AllocateLarge(65536));
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(std::count(block, block + 65536, 0), 65536);
    factory_->FreeLarge(block);
    // Null is accepted by both free calls.
    factory_->FreeLarge(nullptr);
    void* small = factory_->Allocate(16);
    EXPECT_NE(small, nullptr);
    factory_->Free(small);
    factory_->Free(nullptr);
    // A backslash, matching the Windows-form paths the factory returns elsewhere.
    EXPECT_EQ(factory_->PathSeparator(), u'\\');
    // Each of 100 draws must lie in 0 to 32767.
    for (int i = 0; i < 100; ++i) {
        int r = factory_->Random();
        EXPECT_GE(r, 0);
        EXPECT_LE(r, 32767);
    }
}

} // namespace
