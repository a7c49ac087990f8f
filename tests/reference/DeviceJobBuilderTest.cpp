// The concrete job command builder on the reference printer: the driver server makes it as a
// device object, restores the printer's model into it and enters it in its device table, where
// stored document starts find it by its id; a job of the printer's current settings runs
// through the printer peripheral of that model into a recording driver.
#include "winnt40/GDeviceJobBuilder.h"

#include "fonts/ftdtabse.h"
#include "graphics/GDocumentCommand.h"
#include "graphics/GJobPeripheral.h"
#include "graphics/GPageCommand.h"
#include "graphics/GPathGraphic.h"
#include "kv/KvFactory.h"
#include "model/GMedia.h"
#include "model/GState.h"
#include "model/GValueAttribute.h"
#include "model/ModelKeys.h"
#include "model/peripherals/GPeripheralComposite.h"
#include "model/peripherals/GPrinter.h"
#include "persist/MChildIterator.h"
#include "tests/graphics/ChannelTestSupport.h"
#include "tests/reference/UIDriverFixture.h"
#include "winnt40/services/GPrinterKey.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace uidrivertest;

// Stands where the output driver is: notes each command's class and the keys of its body.
class RecordingDriver : public GPeripheralComposite {
    // The class id 0x7EA7 is what the builder reports from GetOutputClassId once this recorder is
    // the printer's output driver and OnAttach has run.
    KV_CLASS(RecordingDriver, 0x7EA7, Trusted);

public:
    // Built under keys::kOutputDriver, so it takes the slot the tests empty, and
    // GPrinter::GetOutputDriver then returns it.
    RecordingDriver() : GPeripheralComposite(keys::kOutputDriver) {}
    RecordingDriver(const RecordingDriver& other) = default;

    // The command is wrapped in a counted holder before it is noted, and that holder is returned;
    // a null command passes through and is not recorded.
    GCountedPtr Process(GCommand* command) override {
        GCountedPtr held(command);
        if (command)
            Note(command);
        return held;
    }
    // The printer hands a page start and a graphic to its driver's visits.
    WORD VisitPageStart(GPageStart* command) override {
        Note(command);
        return 0;
    }
    WORD VisitPathGraphic(GPathGraphic* command) override {
        Note(command);
        return 0;
    }
    // Each entry keeps the command's class name, the keys of its body's direct children, the value
    // of attribute 258 and whether 259 is a GMedia. For a path graphic it also keeps the flag of
    // each nested path, in member order.
    void Note(GCommand* command) {
        const KvStringID name = KvStringIDForClassId(command->classId());
        Entry entry;
        entry.name = std::string(name.data(), name.length());
        // A command without a body is recorded by its name alone, with source left at -1 and media
        // left false.
        if (MPersistentObject* body = command->GetBody()) {
            std::unique_ptr<MChildIterator> members(body->NewChildIterator());
            while (members && members->Advance())
                entry.keys.push_back(members->Current()->Key());
            if (auto* source = MClassCast<GValueAttribute>(body->FindByKey(258)))
                entry.source = source->GetValue();
            entry.media = MClassCast<GMedia>(body->FindByKey(259)) != nullptr;
        }
        // Only nested members that are path graphics add a flag; any other member of the path is
        // skipped.
        if (auto* path = dynamic_cast<GPathGraphic*>(command)) {
            std::unique_ptr<MChildIterator> members(path->NewMemberIterator());
            while (members && members->Advance())
                if (auto* inner = dynamic_cast<GPathGraphic*>(members->Current()))
                    entry.closedMembers.push_back(inner->GetPathFlag());
        }
        seen.push_back(entry);
    }

    struct Entry {
        std::string name;
        std::vector<uint32_t> keys;
        // -1 marks that no attribute 258 was found, which is why the page check only asks for a
        // value of 0 or more.
        SHORT source = -1;
        bool media = false;
        // The closing flag of each nested path of a path graphic.
        std::vector<LONG> closedMembers;
        bool Has(uint32_t key) const {
            return std::find(keys.begin(), keys.end(), key) != keys.end();
        }
    };
    std::vector<Entry> seen;
};

KV_REGISTER_CLASS(RecordingDriver);

class DeviceJobBuilderTest : public ::testing::Test {
protected:
    // Each test starts from a reset machine and gets the builder's OS factory, a reference printer
    // named Office and a driver server. TearDown removes them in the reverse order.
    void SetUp() override {
        machine::reset();
        machine::setMessageBoxEcho(false);
        factory_ = GDeviceJobBuilder::OSFactory::Create();
        ASSERT_NE(factory_, nullptr);
        printer_ = AddReferencePrinter(u"Office");
        ASSERT_NE(printer_, nullptr);
        server_ = GDriverServer::Create();
        ASSERT_NE(server_, nullptr);
    }
    void TearDown() override {
        ClosePrinter(printer_);
        delete GDriverServer::Instance();
        delete GOSFactory::Instance();
        machine::reset();
    }
    // A new key is made on each call and passed straight into the server's lookup.
    GPrinterKey* Key() {
        return new GPrinterKey(printer_, KvWString(u"Office"),
                               KvWString(Widened(kVqlDriver.driverName).c_str()),
                               KvWString(u"LPT1:"), 0);
    }
    // The printer's current settings, as the module's per-printer object makes them.
    GState* CurrentSettings() {
        // The UI driver is released as soon as it has given its settings. If those settings are
        // not a GState they are deleted here, so the caller gets either a GState or null.
        DWORD cookie = 0;
        auto* driver = dynamic_cast<GUIDriver*>(server_->Lookup(Key(), cookie));
        EXPECT_NE(driver, nullptr);
        if (!driver)
            return nullptr;
        MPersistentObject* settings = driver->GetCurrentSettings();
        server_->Release(cookie);
        auto* state = dynamic_cast<GState*>(settings);
        if (!state)
            delete settings;
        return state;
    }

    GOSFactory* factory_ = nullptr;
    GDriverServer* server_ = nullptr;
    HANDLE printer_ = nullptr;
};

TEST_F(DeviceJobBuilderTest, TheServerMakesTheBuilderAndFindsItByItsId) {
    DWORD cookie = 0;
    // LookupDevice hands back the builder through its job command builder base, and the
    // dynamic_cast confirms it is the concrete device builder. The cookie is the builder's object
    // id, as the checks below expect.
    auto* found = static_cast<GJobCommandBuilder*>(server_->LookupDevice(Key(), cookie));
    auto* builder = dynamic_cast<GDeviceJobBuilder*>(found);
    ASSERT_NE(builder, nullptr);
    ASSERT_NE(cookie, 0u);
    EXPECT_EQ(builder->GetObjectId(), cookie);
    EXPECT_EQ(server_->FindObjectById(cookie), found);
    EXPECT_EQ(GJobCommandBuilder::FindById(cookie), found) << "what stored document starts ask";
    // Its questions are answered from the restored model.
    EXPECT_NE(builder->GetJobConfiguration(), nullptr);
    EXPECT_NE(builder->GetJobPaperSizes(), nullptr);
    ASSERT_NE(builder->GetJobPeripheral(), nullptr);
    EXPECT_EQ(builder->GetJobPeripheral()->OutputDriverClassId(), 788) << "the VQL 5 driver";
    EXPECT_NE(builder->GetFontDatabase(), nullptr);
    EXPECT_EQ(builder->GetPrinterContext(), static_cast<GPrinterContext*>(builder));
    // Releasing the device takes the builder out of the server's table and sets its object id back
    // to 0.
    server_->ReleaseDevice(cookie);
    EXPECT_EQ(server_->FindObjectById(cookie), nullptr);
    EXPECT_EQ(builder->GetObjectId(), 0u) << "parked, in no table";
}

TEST_F(DeviceJobBuilderTest, ATwoPageJobReachesTheRecordingDriverInOrder) {
    DWORD cookie = 0;
    auto* builder = dynamic_cast<GDeviceJobBuilder*>(
        static_cast<GJobCommandBuilder*>(server_->LookupDevice(Key(), cookie)));
    ASSERT_NE(builder, nullptr);
    GState* settings = CurrentSettings();
    ASSERT_NE(settings, nullptr);
    builder->SetJobSettings(settings);
    auto* printer = dynamic_cast<GPrinter*>(builder->GetPrinterPeripheral());
    ASSERT_NE(printer, nullptr);
    // The printer's own output driver is removed and deleted, and the recorder is added under the
    // same key. Every command the printer sends its driver therefore reaches the recorder.
    delete printer->RemoveChildByKey(keys::kOutputDriver);
    auto* recorder = new RecordingDriver;
    printer->AddChild(recorder);
    ASSERT_EQ(printer->GetOutputDriver(), recorder);

    ChannelProvider provider([] { return new RecordingChannel; });
    // The output class id is read when OnAttach runs, so the recorder must be installed before
    // this call for the next check to see 0x7EA7.
    builder->OnAttach();
    EXPECT_EQ(builder->GetOutputClassId(), 0x7EA7) << "the driver installed now";
    builder->RequestDocument(u"Report", u"LPT1:");
    ASSERT_EQ(builder->StartJob(), 0);
    // The page start is flushed before the page end is submitted, so each page yields a start
    // followed by an end. With the document start and end, two pages make six entries.
    for (int page = 0; page < 2; ++page) {
        builder->RequestPageStart();
        ASSERT_EQ(builder->FlushPendingPageStart(), 0);
        ASSERT_EQ(builder->Submit(builder->MakePageEnd()), 0);
    }
    ASSERT_EQ(builder->Submit(builder->MakeDocumentEnd()), 0);
    // A job state of 0 after the document end means the job is no longer in progress.
    EXPECT_EQ(builder->GetJobState(), 0u);

    std::vector<std::string> names;
    for (const auto& entry : recorder->seen)
        names.push_back(entry.name);
    EXPECT_EQ(names, (std::vector<std::string>{"GDocumentStart", "GPageStart", "GPageEnd",
                                               "GPageStart", "GPageEnd", "GDocumentEnd"}));
    ASSERT_EQ(recorder->seen.size(), 6u);
    // The document body: the document section with the paper made a media, the settings
    // BuildDocumentState adds, attribute 379 and the word 600.
    const auto& document = recorder->seen[0];
    EXPECT_TRUE(document.media) << "260 became a media with key 259";
    for (uint32_t key : {379u, 600u, 910u, 247u})
        EXPECT_TRUE(document.Has(key)) << key;
    // Each page: its source and its media.
    for (size_t page : {1u, 3u}) {
        EXPECT_TRUE(recorder->seen[page].media) << page;
        EXPECT_GE(recorder->seen[page].source, 0) << "258 of the job section";
    }
    // Entry 2 is the first page's end, and its body carries key 257.
    EXPECT_TRUE(recorder->seen[2].Has(257)) << "the page repeats";
    EXPECT_EQ(builder->GetPageCounter(), 2u);
    builder->OnDetach();
    server_->ReleaseDevice(cookie);
}

// The builder's own operations: nested paths close when the caller says so, and the
// outermost goes down as one graphic after the page start it waited for.
TEST_F(DeviceJobBuilderTest, PathsGoDownWhenTheOutermostCloses) {
    DWORD cookie = 0;
    auto* builder = dynamic_cast<GDeviceJobBuilder*>(
        static_cast<GJobCommandBuilder*>(server_->LookupDevice(Key(), cookie)));
    ASSERT_NE(builder, nullptr);
    builder->SetJobSettings(CurrentSettings());
    auto* printer = dynamic_cast<GPrinter*>(builder->GetPrinterPeripheral());
    ASSERT_NE(printer, nullptr);
    delete printer->RemoveChildByKey(keys::kOutputDriver);
    auto* recorder = new RecordingDriver;
    printer->AddChild(recorder);
    ChannelProvider provider([] { return new RecordingChannel; });
    builder->OnAttach();
    builder->RequestDocument(u"Paths", u"LPT1:");
    ASSERT_EQ(builder->StartJob(), 0);
    builder->RequestPageStart();
    // BeginPath returns the nesting depth after it opens a path: 1 for the outermost, then 2.
    EXPECT_EQ(builder->BeginPath(), 1u);
    EXPECT_EQ(builder->BeginPath(), 2u);
    // Closing the inner path with flag 1 returns the depth left, 1, and the inner path becomes a
    // member of the outer one.
    EXPECT_EQ(builder->EndPath(1), 1u) << "closed into its outer path";
    EXPECT_EQ(builder->BeginPath(), 2u);
    EXPECT_EQ(builder->EndPath(0), 1u);
    // Only the document start has gone down so far; the requested page start is still pending.
    ASSERT_EQ(recorder->seen.size(), 1u) << "nothing goes down while a path is open";
    // Closing the outermost path returns depth 0. The pending page start goes down first, then the
    // whole path as one graphic, giving three entries.
    EXPECT_EQ(builder->EndPath(0), 0u);
    std::string names;
    for (const auto& entry : recorder->seen)
        names += entry.name + " ";
    ASSERT_EQ(recorder->seen.size(), 3u) << names;
    EXPECT_EQ(recorder->seen[1].name, "GPageStart") << "the pending page start first";
    EXPECT_EQ(recorder->seen[2].name, "GPathGraphic");
    // The nested flags are 1 and 0, the values passed to the two inner EndPath calls, in the order
    // the paths were closed.
    EXPECT_EQ(recorder->seen[2].closedMembers, (std::vector<LONG>{1, 0}));
    EXPECT_EQ(builder->GetJobState(), 0u);
    builder->OnDetach();
    server_->ReleaseDevice(cookie);
}

} // namespace
