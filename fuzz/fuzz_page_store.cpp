// A page store of any bytes, in a private folder, read as the spooling filters read their
// spools: every member iterated (a spooled page inside it too, which registers its font file
// with the job's font database), members found and taken by the class ids of page start, page
// end and document end, the page end replaced. It ends in a bad store, failed reads and
// missing members, never in a crash, a leak or the end of the process, and no input makes
// the store open, change or delete a file outside its folder: the run takes place in that
// folder, and a file beside it ("../outside/sentinel.spl", a name the seeds use) must stay
// as it was.
#include "fonts/GCommandCompositeOnDisk.h"
#include "fuzz/FuzzFontEntry.h"
#include "fuzz/RestoreFields.h"
#include "graphics/GCommandComposite.h"
#include "graphics/GControlCommands.h"
#include "graphics/GDocumentCommand.h"
#include "graphics/GJobCommandBuilder.h"
#include "graphics/GPageCommand.h"
#include "graphics/GPassThroughCommand.h"
#include "kv/KvFactory.h"
#include "kv/KvWString.h"
#include "persist/GCountedPtr.h"
#include "persist/MChildIterator.h"
#include "persist/model/MPersistentCompositeOnDisk.h"
#include "tests/support/TempDir.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

KV_REGISTER_CLASS(FuzzFontEntry);

namespace {

constexpr char kSentinel[] = "sentinel";

// The classes a page store holds: data, records, commands and the stores themselves.
bool spooledClass(KvClassId id) {
    for (KvClassId command :
         {GCommandComposite::kClassId, GDocumentStart::kClassId, GDocumentEnd::kClassId,
          GPageStart::kClassId, GPageEnd::kClassId, GJobAbort::kClassId, GNoCommand::kClassId,
          GNullCommand::kClassId, GPassBreak::kClassId, GPassThroughCommand::kClassId,
          GCommandCompositeOnDisk::kClassId, MPersistentCompositeOnDisk::kClassId}) {
        if (id == command)
            return true;
    }
    return fuzzfields::dataClassOrRecord(id);
}

// The job whose id the seeds' spooled pages name (408 = "2a"), with its font database.
class FuzzBuilder : public GJobCommandBuilder {
public:
    FuzzBuilder() : database_(this) {}
    DWORD GetObjectId() const override { return 0x2A; }
    GFontDatabase* GetFontDatabase() override { return &database_; }

private:
    GFontDatabase database_;
};

FuzzBuilder& Builder() {
    static FuzzBuilder builder;
    return builder;
}

GJobCommandBuilder* FindBuilder(DWORD id) { return id == 0x2A ? &Builder() : nullptr; }

// The private folder: the store's folder, where each run takes place, and beside it the
// folder of the sentinel file.
struct Folders {
    TempDir root;
    std::string store = root.file("store");
    std::string sentinel = root.file("outside/sentinel.spl");

    Folders() {
        std::filesystem::create_directory(store);
        std::filesystem::create_directory(root.file("outside"));
        std::ofstream(sentinel) << kSentinel;
    }
};

// The run's working folder for its scope; the fuzzer's own comes back after it.
class InFolder {
public:
    explicit InFolder(const std::string& folder) : previous_(std::filesystem::current_path()) {
        std::filesystem::current_path(folder);
    }
    ~InFolder() { std::filesystem::current_path(previous_); }
    InFolder(const InFolder&) = delete;
    InFolder& operator=(const InFolder&) = delete;

private:
    std::filesystem::path previous_;
};

// Iterates the members as a pipeline element does, going into spooled pages.
void Walk(MPersistentObject& composite, int depth) {
    std::unique_ptr<MChildIterator> members(composite.NewChildIterator());
    for (int i = 0; i < 64 && members->Advance(); ++i) {
        const GCountedPtr member(members->Current());
        if (member && depth < 2 && member->IsClassId(GCommandCompositeOnDisk::kClassId))
            Walk(*member, depth + 1);
    }
}

void CheckNothingOutside(const Folders& folders) {
    std::ifstream in(folders.sentinel);
    std::string text((std::istreambuf_iterator<char>(in)), {});
    size_t entries = 0;
    for ([[maybe_unused]] const auto& entry :
         std::filesystem::directory_iterator(folders.root.path()))
        ++entries;
    if (text != kSentinel || entries != 2)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzfields::ignoreErrorsOnce();
    static const Folders folders;
    static const GJobCommandBuilder::Lookup lookup =
        GJobCommandBuilder::InstallLookup(&FindBuilder);
    (void)lookup;
    for (const auto& entry : std::filesystem::directory_iterator(folders.store))
        std::filesystem::remove_all(entry.path());
    const InFolder here(folders.store);
    FILE* out = std::fopen("page.cpg", "wb");
    if (!out)
        return 0;
    std::fwrite(data, 1, size, out);
    std::fclose(out);
    {
        KvRestoreClassFilter classes(spooledClass);
        GCommandCompositeOnDisk spool(KvWString("page.cpg"), 0, 0);
        spool.ChildCount();
        Walk(spool, 0);
        GCountedPtr found;
        for (KvClassId id : {GPageStart::kClassId, GPageEnd::kClassId, GDocumentEnd::kClassId})
            spool.FindByClassIdRef(found, id);
        spool.ReplaceChildByClassIdRef(GPageEnd::kClassId, GCountedPtr(new GPageEnd));
        for (int i = 0; i < 64 && spool.ChildCount() != 0; ++i) {
            GCountedPtr taken;
            spool.LoadByClassIdRef(taken, GPageStart::kClassId);
            if (!taken)
                break;
        }
        spool.Close();
    }
    Builder().GetFontDatabase()->ReleaseAll();
    CheckNothingOutside(folders);
    return 0;
}
