/*
 * Tests for GCommandCompositeOnDisk, a spool of page commands kept in a store file. The tests
 * cover which children it accepts, look-ups that copy a member or take it out, the body kept under
 * key 406, how builder ids are parsed, and how the job's font file is registered while the spool
 * is walked. They also cover the error member a damaged spool yields, the option that deletes the
 * file, and a round trip through a binary stream. Each test gets a fresh TempDir. Helpers turn
 * POSIX paths into the Windows names the constructor takes, build spool bodies and list members by
 * class id.
 */
#include "fonts/GCommandCompositeOnDisk.h"

#include "fonts/GPageStoreLock.h"
#include "graphics/GControlCommands.h"
#include "graphics/GErrorCommand.h"
#include "graphics/GPageCommand.h"
#include "kv/KvBinaryStream.h"
#include "kv/kvstore.h"
#include "model/GState.h"
#include "model/GStringAttribute.h"
#include "model/GValueAttribute.h"
#include "model/ModelKeys.h"
#include "persist/GCountedPtr.h"
#include "persist/MChildIterator.h"
#include "persist/model/MPersistentCompositeOnDiskImp.h"
#include "platform/kernel/WinPath.h"
#include "tests/fonts/FontTestSupport.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

KvWString WindowsName(const std::string& path) {
    // The spool is named by a UTF-16 Windows-style path, so each POSIX temp path is converted
    // before it is passed in.
    const std::u16string name = platform::WinPath::fromPosix(path);
    return KvWString(name.data(), uint32_t(name.size()));
}

// A spool body naming a font file (407) and a builder id (408); null texts leave them out.
GState* SpoolBody(const char* fontFile, const char* builderId) {
    auto* body = new GState(0);
    // Either text may be null so that the registration and failure cases can drop attribute 407 or
    // 408 on their own.
    if (fontFile)
        body->AddChild(new GStringAttribute(fontFile, keys::kSpoolFontFile));
    if (builderId)
        body->AddChild(new GStringAttribute(builderId, keys::kSpoolBuilderId));
    return body;
}

// The class ids of the members, in the order the spool's iterator hands them out.
std::vector<KvClassId> Members(GCommandCompositeOnDisk& spool) {
    std::vector<KvClassId> ids;
    std::unique_ptr<MChildIterator> members(spool.NewChildIterator());
    // A null Current is recorded as class id 0 rather than skipped, so a member that could not be
    // produced still shows up in the list.
    while (members->Advance())
        ids.push_back(members->Current() ? members->Current()->classId() : KvClassId(0));
    return ids;
}

class SpoolTest : public testing::Test {
protected:
    // Every helper defaults to the same file name; tests that need several spools pass their own
    // names so that files do not collide in the temp folder.
    std::string Path(const char* name = "page.cpg") const { return dir.file(name); }
    KvWString Name(const char* name = "page.cpg") const { return WindowsName(Path(name)); }

    TempDir dir;
};

TEST_F(SpoolTest, OnlyCommandsAreStored) {
    // The second argument carries options (kDeleteFile in the deletion test), and the last
    // argument is the key (9 in the stored-spool test).
    GCommandCompositeOnDisk spool(Name(), 0, 0);
    EXPECT_EQ(spool.State(), MPersistentCompositeOnDisk::kOpen);
    EXPECT_TRUE(std::filesystem::exists(Path())) << "the Windows name is the file's";
    // A plain attribute is offered in all three ways a child can be added; none is stored, and
    // Append reports 0 for the refusal.
    spool.AddChildRef(GCountedPtr(new GValueAttribute(1, 5)));
    EXPECT_EQ(spool.Append(GCountedPtr(new GValueAttribute(1, 5))), 0);
    spool.AddChild(std::make_unique<GValueAttribute>(1, 5));
    EXPECT_EQ(spool.ChildCount(), 0u);

    // Commands are accepted in all three ways, Append reports 1, and the members come back in
    // insertion order.
    spool.AddChildRef(GCountedPtr(new GPageStart));
    EXPECT_EQ(spool.Append(GCountedPtr(new GNullCommand)), 1);
    spool.AddChild(std::make_unique<GPageEnd>());
    EXPECT_EQ(spool.ChildCount(), 3u);
    EXPECT_EQ(Members(spool), (std::vector<KvClassId>{GPageStart::kClassId, GNullCommand::kClassId,
                                                      GPageEnd::kClassId}));
    ASSERT_NE(spool.AsComposite(), nullptr);
    EXPECT_EQ(spool.Apply(nullptr), 0);
}

TEST_F(SpoolTest, LookUpsReadCopiesOrTakeMembersOut) {
    GCommandCompositeOnDisk spool(Name(), 0, 0);
    spool.Append(GCountedPtr(new GPageStart(nullptr, 11)));
    spool.Append(GCountedPtr(new GPageEnd(nullptr, 12)));
    GCountedPtr found;
    // The find hands back a copy, so the stored member with key 12 is still counted afterwards.
    spool.FindByClassIdRef(found, GPageEnd::kClassId);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->Key(), 12u);
    EXPECT_EQ(spool.ChildCount(), 2u) << "a find leaves the member stored";
    // The replacement with key 13 takes the place of the key-12 end, so the load below can find it
    // by the new key.
    EXPECT_TRUE(
        spool.ReplaceChildByClassIdRef(GPageEnd::kClassId, GCountedPtr(new GPageEnd(nullptr, 13))));
    GCountedPtr taken;
    spool.LoadByKeyRef(taken, 13);
    ASSERT_TRUE(taken);
    EXPECT_EQ(spool.ChildCount(), 1u) << "a load takes the member out";
    // The same key loaded a second time yields null, because the first load removed the member.
    spool.LoadByKeyRef(taken, 13);
    EXPECT_FALSE(taken);
}

TEST_F(SpoolTest, TheBodyInTheStoreLiesUnderKey406) {
    GCommandCompositeOnDisk spool(Name(), 0, 0);
    GCountedPtr first(SpoolBody("a", "1"));
    spool.SetBodyRef(first);
    // The stored body counts as a child, so the count after the first body is the baseline; it
    // drops to 0 once NewBodyRef takes the body out.
    const uint32_t stored = spool.ChildCount();
    GCountedPtr second(SpoolBody("b", "2"));
    spool.SetBodyRef(second);
    EXPECT_EQ(second->Key(), keys::kStoredBody);
    EXPECT_EQ(spool.ChildCount(), stored) << "setting a body twice leaves one object under 406";

    GCountedPtr body;
    spool.NewBodyRef(body);
    ASSERT_TRUE(body);
    // Attribute 407 of the body read back holds "b", which shows that the second body replaced the
    // first rather than being added beside it.
    const auto* file = dynamic_cast<GStringAttribute*>(body->FindByKey(keys::kSpoolFontFile));
    ASSERT_NE(file, nullptr);
    EXPECT_STREQ(file->GetValue().data(), "b");
    spool.NewBodyRef(body);
    EXPECT_FALSE(body) << "asking for the body takes it out";
    EXPECT_EQ(spool.ChildCount(), 0u);
}

TEST_F(SpoolTest, BuilderIdsAreRadix16TextOf32Bits) {
    struct Case {
        const char* text;
        bool valid;
        DWORD id;
    };
    // Digits of either case are accepted, and leading zeros are fine while the value fits in 32
    // bits: "000000001" gives 1. "100000000" is 2^32 and is refused, as are a 0x prefix, a sign, a
    // leading space, a non-hex digit and an empty text.
    const Case cases[] = {
        {"2a", true, 0x2A},      {"2A", true, 0x2A},     {"0", true, 0},
        {"ffffffff", true, ~0u}, {"000000001", true, 1}, {"100000000", false, 0},
        {"fffffffff", false, 0}, {"", false, 0},         {"0x2a", false, 0},
        {"-1", false, 0},        {" 2a", false, 0},      {"2g", false, 0},
    };
    for (const Case& c : cases) {
        // id starts at 7 and is only checked for valid cases; the tests leave open what a failed
        // parse writes.
        DWORD id = 7;
        EXPECT_EQ(GCommandCompositeOnDisk::ParseBuilderId(KvCString(c.text), id), c.valid)
            << c.text;
        if (c.valid) {
            EXPECT_EQ(id, c.id) << c.text;
        }
    }
}

// Iterating a spool registers the job's font file with the font database of the builder its
// body names, when every part is there and sound.
TEST_F(SpoolTest, IteratingRegistersTheJobsFontFileOnce) {
    // The part is installed before the lookup so that it is restored after the lookup on teardown.
    // Only the reader, id 0x1F, is made live; the writer, 0x2A, only produces the font file with
    // entry 3, and AddFontFile must report 1 for it.
    TestTrueTypePart trueType;
    LiveBuilders live;
    FontTestBuilder writer(0x2A);
    writer.Database().AddEntry(new TestFontEntry(3, 1, 30, 0, true));
    ASSERT_EQ(writer.Database().AddFontFile(WindowsName(Path("page.cft"))), 1);
    FontTestBuilder reader(0x1F);
    live.Add(reader);
    const std::string fontFile = Path("page.cft");
    // A sibling of the temp folder, so the file lies outside the spool's folder while it still
    // exists as a path.
    const std::string outside =
        (std::filesystem::path(dir.path()).parent_path() / "x.cft").string();

    struct Case {
        const char* name;
        const char* fontFile;
        const char* builderId;
        bool registers;
    };
    // The leading '/' is swapped for '\\', so a path such as "/tmp/a/page.cft" becomes
    // "\tmp/a/page.cft". That case also uses "1F" to show that the id from the body is read
    // without regard to case.
    const std::string windowsFontFile = "\\" + fontFile.substr(1);
    const Case cases[] = {
        {"no 407", nullptr, "1f", false},
        {"no 408", fontFile.c_str(), nullptr, false},
        {"an empty 407", "", "1f", false},
        {"an empty 408", fontFile.c_str(), "", false},
        {"408 not radix 16", fontFile.c_str(), "1g", false},
        {"408 past 32 bits", fontFile.c_str(), "10000001f", false},
        {"no live builder of that id", fontFile.c_str(), "20", false},
        {"a font file outside the spool's folder", outside.c_str(), "1f", false},
        {"a live builder", fontFile.c_str(), "1f", true},
        {"a live builder, 407 a Windows path", windowsFontFile.c_str(), "1F", true},
    };
    int n = 0;
    for (const Case& c : cases) {
        // Entry 3 is cleared from the reader before each case, so ContainsEntry(3) reflects only
        // this case's walk.
        reader.Database().ReleaseAll();
        const int before = trueType.restores;
        // Each case gets its own spool file so that no case reads a store written by an earlier
        // one.
        const std::string name = "spool" + std::to_string(n++) + ".cpg";
        GCommandCompositeOnDisk spool(Name(name.c_str()), SpoolBody(c.fontFile, c.builderId), 0, 0);
        spool.Append(GCountedPtr(new GPageStart));
        // Registration happens when the spool is walked, not when it is built, so the check
        // follows the first Members call.
        spool.Close();
        EXPECT_EQ(Members(spool), std::vector<KvClassId>{GPageStart::kClassId}) << c.name;
        EXPECT_EQ(reader.Database().ContainsEntry(3), c.registers) << c.name;
        EXPECT_EQ(trueType.restores - before, c.registers ? 1 : 0) << c.name;
        // Iterated again, the file read last is not read again.
        Members(spool);
        EXPECT_EQ(trueType.restores - before, c.registers ? 1 : 0) << c.name;
        // Whatever the case, the walk must let go of the page store lock before it returns.
        EXPECT_FALSE(GPageStoreLock::IsHeld()) << c.name;
    }
    // No body at all.
    GCommandCompositeOnDisk bare(Name("bare.cpg"), 0, 0);
    EXPECT_TRUE(Members(bare).empty());
}

TEST_F(SpoolTest, TheStoreStaysOpenWhileItIsIterated) {
    GCommandCompositeOnDisk spool(Name(), 0, 0);
    spool.Append(GCountedPtr(new GPageStart));
    spool.Append(GCountedPtr(new GPageEnd));
    spool.Close();
    // The spool is closed; the iterator below reopens the store only for as long as it lives.
    EXPECT_EQ(spool.State(), MPersistentCompositeOnDisk::kClosed);
    {
        std::unique_ptr<MChildIterator> members(spool.NewChildIterator());
        ASSERT_TRUE(members->Advance());
        // Another handle on the file shares the store the iterator keeps open.
        MPersistentCompositeOnDisk other(Name(), 0, 0);
        EXPECT_EQ(other.Implementation()->RecordCount(), 2u);
        ASSERT_TRUE(members->Advance());
        EXPECT_EQ(members->Current()->classId(), GPageEnd::kClassId);
        EXPECT_FALSE(members->Advance());
    }
    // When the iterator is gone the spool is back to closed, and a fresh walk still finds both
    // members.
    EXPECT_EQ(spool.State(), MPersistentCompositeOnDisk::kClosed);
    // The iterator's handle closed with it: the store was saved and reads back whole.
    EXPECT_EQ(Members(spool).size(), 2u);
    EXPECT_FALSE(spool.IsBad());
    EXPECT_EQ(spool.OpenEmptyName(), 0);
}

// A spool whose file went (removed, or its folder with it), was emptied, cut short or
// overwritten is not read back as an empty one, nor made anew: its walk ends at once with an
// error of a spool failure that names the file and why, and a look-up finds nothing. A spool
// whose font file the job's database cannot read back ends its walk the same way, naming
// the font file, before any member: a text of the page would go without its font.
TEST_F(SpoolTest, ASpoolThatCannotBeReadBackEndsItsWalkWithAnErrorNamingIt) {
    TestTrueTypePart trueType;
    LiveBuilders live;
    FontTestBuilder reader(0x1F);
    live.Add(reader);
    // The order matters: every loss from kFontRemoved on concerns the font file, which the checks
    // below select with >=.
    enum Loss {
        kFileRemoved,
        kFolderRemoved,
        kOverwritten,
        kEmptied,
        kCut,
        kFontRemoved,
        kFontDamaged
    };
    const struct {
        const char* what;
        Loss loss;
        int error;
    } cases[] = {{"file removed", kFileRemoved, ENOENT},
                 {"folder removed", kFolderRemoved, ENOENT},
                 {"overwritten", kOverwritten, EBADMSG},
                 {"emptied", kEmptied, EBADMSG},
                 {"cut to half", kCut, EBADMSG},
                 {"font file removed", kFontRemoved, ENOENT},
                 {"font file cut short", kFontDamaged, EBADMSG}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string folder = dir.file("spool");
        std::filesystem::create_directory(folder);
        const std::string file = folder + "/1.cpg";
        const std::string fontFile = folder + "/1.cft";
        FontTestBuilder writer(0x2A);
        writer.Database().AddEntry(new TestFontEntry(3, 1, 30, 0, true));
        ASSERT_EQ(writer.Database().AddFontFile(WindowsName(fontFile)), 1);
        GCommandCompositeOnDisk spool(WindowsName(file), SpoolBody(fontFile.c_str(), "1f"), 0, 0);
        spool.Append(GCountedPtr(new GPageStart));
        spool.Append(GCountedPtr(new GPageEnd));
        spool.Close();
        // The first release makes the sound walk read the font file; the second makes the damaged
        // walk read it again instead of finding entry 3 already present.
        reader.Database().ReleaseAll();
        ASSERT_EQ(Members(spool).size(), 2u);
        reader.Database().ReleaseAll();
        // The size is taken before the damage, from the file that is about to be damaged.
        const auto size = std::filesystem::file_size(c.loss >= kFontRemoved ? fontFile : file);
        switch (c.loss) {
        case kOverwritten:
            // The file is overwritten with the same number of 'x' bytes, so its size is unchanged
            // and only its contents are wrong.
            std::ofstream(file, std::ios::binary | std::ios::trunc) << std::string(size, 'x');
            break;
        case kEmptied:
        case kCut:
            // The file is cut to 0 bytes or to half; for example, 100 bytes become 50.
            std::filesystem::resize_file(file, c.loss == kEmptied ? 0 : size / 2);
            break;
        case kFontDamaged:
            // A single byte is enough to make the font file unreadable.
            std::filesystem::resize_file(fontFile, size - 1);
            break;
        default:
            // Removing the folder takes both the spool file and the font file with it.
            std::filesystem::remove_all(c.loss == kFolderRemoved ? folder
                                        : c.loss == kFontRemoved ? fontFile
                                                                 : file);
        }
        const std::unique_ptr<MChildIterator> members(spool.NewChildIterator());
        ASSERT_TRUE(members->Advance());
        auto* error = dynamic_cast<GErrorCommand*>(members->Current());
        ASSERT_NE(error, nullptr);
        EXPECT_EQ(error->GetErrorId(), GCommandCompositeOnDisk::kUnreadable);
        // The page's font file is read first: a folder removed is told by it.
        const bool font = c.loss >= kFontRemoved || c.loss == kFolderRemoved;
        EXPECT_EQ(error->GetFileFailure().file, font ? fontFile : file);
        EXPECT_EQ(error->GetFileFailure().systemError, c.error);
        EXPECT_TRUE(error->GetFileFailure().reading);
        EXPECT_FALSE(members->Advance());
        EXPECT_FALSE(GPageStoreLock::IsHeld());
        // Only spool-file losses are checked here. A look-up finds nothing, a removed file is not
        // created anew, and a damaged file keeps its damaged size, so the failed walk wrote
        // nothing to it.
        if (c.loss < kFontRemoved) {
            GCountedPtr found;
            spool.FindByClassIdRef(found, GPageStart::kClassId);
            EXPECT_TRUE(found.IsNull());
            EXPECT_EQ(std::filesystem::exists(file),
                      c.loss != kFileRemoved && c.loss != kFolderRemoved)
                << "made anew";
            if (std::filesystem::exists(file)) {
                const auto left = c.loss == kEmptied ? 0u : c.loss == kCut ? size / 2 : size;
                EXPECT_EQ(std::filesystem::file_size(file), left) << "written to";
            }
        }
        // The folder is cleared so that the next case builds the same paths from scratch.
        std::filesystem::remove_all(folder);
    }
}

TEST_F(SpoolTest, OptionOneRemovesTheFileWhenTheLastReferenceGoes) {
    // kDeleteFile ties the file to the last reference: releasing the first pointer leaves it in
    // place, and releasing the second removes it.
    GCountedPtr first(new GCommandCompositeOnDisk(Name(), GCommandCompositeOnDisk::kDeleteFile, 0));
    static_cast<GCommandCompositeOnDisk*>(first.Get())->Append(GCountedPtr(new GPageStart));
    GCountedPtr second(first);
    first.Release();
    EXPECT_TRUE(std::filesystem::exists(Path()));
    second.Release();
    EXPECT_FALSE(std::filesystem::exists(Path()));

    // Without the option the file stays.
    { GCommandCompositeOnDisk kept(Name("kept.cpg"), 0, 0); }
    EXPECT_TRUE(std::filesystem::exists(Path("kept.cpg")));
}

TEST_F(SpoolTest, AStoredSpoolOpensItsStoreAgain) {
    std::ostringstream bytes;
    {
        // The spool is closed before it is saved; the restored copy must still come back open,
        // with key 9, one member and its body.
        GCommandCompositeOnDisk spool(Name(), SpoolBody("f", "1"), 0, 9);
        spool.Append(GCountedPtr(new GPageStart));
        spool.Close();
        KvBinaryOutputStream out(bytes);
        KvSaveObjectToStream(out, &spool);
    }
    std::istringstream in(bytes.str());
    KvBinaryInputStream stream(in);
    KvCollectable* read = nullptr;
    ASSERT_TRUE(KvRestoreObjectFromStream(stream, read));
    std::unique_ptr<GCommandCompositeOnDisk> spool(dynamic_cast<GCommandCompositeOnDisk*>(read));
    ASSERT_NE(spool, nullptr);
    EXPECT_EQ(spool->Key(), 9u);
    EXPECT_EQ(spool->State(), MPersistentCompositeOnDisk::kOpen);
    EXPECT_EQ(spool->ChildCount(), 1u);
    ASSERT_NE(spool->GetBody(), nullptr);
    EXPECT_NE(spool->GetBody()->FindByKey(keys::kSpoolFontFile), nullptr);

    // A copy shares the store (it takes key 0, as every command's copy does); equal handles
    // and keys make equal spools.
    std::unique_ptr<GCommandCompositeOnDisk> copy(spool->duplicate());
    EXPECT_EQ(copy->Store().Implementation(), spool->Store().Implementation());
    copy->SetKey(9);
    EXPECT_TRUE(copy->IsSameContents(spool.get()));
    // A spool on another file has another store and is not the same, even though neither has
    // members that differ.
    GCommandCompositeOnDisk elsewhere(Name("other.cpg"), 0, 0);
    EXPECT_FALSE(elsewhere.IsSameContents(spool.get()));
}

} // namespace
