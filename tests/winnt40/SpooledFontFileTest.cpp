// A spooled page finds its job through the driver server: the builder id in its body names a
// device object of the server's device table, whose builder's font database reads the job's
// font file.
#include "fonts/GCommandCompositeOnDisk.h"
#include "fonts/ftdtabse.h"
#include "graphics/GJobCommandBuilder.h"
#include "graphics/GPageCommand.h"
#include "kv/KvFactory.h"
#include "model/GState.h"
#include "model/GStringAttribute.h"
#include "persist/GCountedPtr.h"
#include "persist/MChildIterator.h"
#include "winnt40/drvrsrvr.h"

#include "model/ModelKeys.h"
#include "tests/support/TempDir.h"
#include "tests/winnt40/DriverEntryFixtures.h"

#include <filesystem>
#include <memory>
#include <string>

namespace {

// A font database entry of its own (the object base, version 1, the entry id and stamp).
class SpooledEntry : public GFontEntry {
    M_CLASS(SpooledEntry, MPersistentObject, 0x7E90, Data);
    M_STORED_FORM(SpooledEntry);

public:
    void UpdateFrom(const GFontEntry&) override {}

private:
    void Save(MFieldWriter out) const {
        out.WriteBase<MPersistentObject>(*this).Version(1).PutULong(EntryId()).PutULong(Stamp());
    }
    void Restore(MFieldReader in) {
        ULONG id = 0, stamp = 0;
        if (in.ReadBase<MPersistentObject>(*this).Version(1) && in.GetULong(id) &&
            in.GetULong(stamp)) {
            SetEntryId(id);
            SetStamp(stamp);
        }
    }
};

KV_REGISTER_CLASS(SpooledEntry);

class JobBuilder : public GJobCommandBuilder {
public:
    explicit JobBuilder(DWORD id) : id_(id), database_(this) {}
    DWORD GetObjectId() const override { return id_; }
    GFontDatabase* GetFontDatabase() override { return &database_; }

private:
    DWORD id_;
    GFontDatabase database_;
};

// The rendering side's per-printer object, as it enters the device table.
class DeviceObject : public TestPrinterObject {
public:
    explicit DeviceObject(DWORD id)
        : GDriverObjectBase(nullptr, KvWString(u"Office"), KvWString(), KvWString()),
          TestPrinterObject(u"Office"), builder(id) {}
    void* GetDeviceObject() override { return static_cast<GJobCommandBuilder*>(&builder); }
    JobBuilder builder;
};

class SpooledFontFileTest : public FactoryTest {};

TEST_F(SpooledFontFileTest, TheDeviceTableLeadsToTheJobsFontDatabase) {
    CriticalErrorCapture capture;
    GDriverServer* server = GDriverServer::Create();
    ASSERT_NE(server, nullptr);
    auto* device = new DeviceObject(0x4D2);
    GDriverServerTestAccess::EnterDevice(*server, 0x4D2, device);

    TempDir dir;
    {
        JobBuilder writer(1);
        auto* entry = new SpooledEntry;
        entry->SetEntryId(8);
        entry->SetSavedFlag(true);
        writer.GetFontDatabase()->AddEntry(entry);
        writer.GetFontDatabase()->FindEntry(8, 0);
        ASSERT_EQ(writer.GetFontDatabase()->AddFontFile(KvWString(dir.file("job.cft").c_str())), 1);
        // The file must outlive the writer's database, which deletes what it wrote.
        std::filesystem::copy_file(dir.file("job.cft"), dir.file("page.cft"));
    }
    auto* body = new GState(0);
    body->AddChild(new GStringAttribute(dir.file("page.cft").c_str(), keys::kSpoolFontFile));
    body->AddChild(new GStringAttribute("4d2", keys::kSpoolBuilderId));
    GCommandCompositeOnDisk spool(KvWString(dir.file("page.cpg").c_str()), body, 0, 0);
    spool.Append(GCountedPtr(new GPageStart));
    {
        std::unique_ptr<MChildIterator> members(spool.NewChildIterator());
        EXPECT_TRUE(members->Advance());
    }
    EXPECT_TRUE(device->builder.GetFontDatabase()->ContainsEntry(8));
    EXPECT_TRUE(device->builder.GetFontDatabase()->CurrentFile() ==
                KvWString(dir.file("page.cft").c_str()));

    // Once the object has left the table, nothing is found for the id.
    device->builder.GetFontDatabase()->ReleaseAll();
    server->ReleaseDevice(0x4D2);
    { std::unique_ptr<MChildIterator> members(spool.NewChildIterator()); }
    EXPECT_FALSE(device->builder.GetFontDatabase()->ContainsEntry(8));
    EXPECT_TRUE(capture.reports().empty());
}

} // namespace
