/*
 * Tests the process-wide font pool, which keeps font bodies by id with a use count that handles,
 * lookups and the pool itself each hold. Each test gets a fresh font file from the test font
 * writer, where "A".."E" map to glyphs 1-5, and a fresh pool made after the file exists. A body
 * goes into the pool through AddBody, or through a handle once an owner is added. It comes out
 * through TakeBody, RemoveBody, ReleaseBody, Purge, PurgeJob or Reset. Saving writes the bodies an
 * owner uses, and restoring under a job merges them back. Lock failures are watched through a
 * process-end hook.
 */
#include "fonts/GGlyphCache.h"
#include "fonts/GTTMappedFontBody.h"
#include "fonts/GTTTableCache.h"
#include "fonts/ttflpool.h"
#include "fonts/ttftfile.h"

#include "graphics/GByteBlock.h"
#include "kv/KvBTree.h"
#include "kv/KvBinaryStream.h"
#include "kv/KvSet.h"
#include "kv/KvSlistCollectables.h"
#include "kv/kvstore.h"
#include "platform/kernel/WinPath.h"
#include "tests/fonts/CodePageConverter.h"
#include "tests/fonts/FontTestSupport.h"
#include "tests/fonts/TrueTypeFontWriter.h"
#include "tests/support/KvErrorCapture.h"
#include "tests/support/TempDir.h"
#include "winnt40/services/CriticalError.h"
#include "winnt40/services/GOSLock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace ttwriter;

// Widens byte by byte, one UTF-16 unit per char of the same value, so it serves the plain ASCII
// paths of the temporary directory.
KvWString Wide(const std::string& text) {
    std::u16string wide(text.begin(), text.end());
    return KvWString(wide.data(), uint32_t(wide.size()));
}

// A body that tells when it is deleted.
class WatchedBody : public GTTMappedFontBody {
public:
    // The flag is held by reference, so it must outlive the body; the tests keep it on their own
    // stack.
    WatchedBody(DWORD id, const KvWString& name, bool& deleted)
        : GTTMappedFontBody(id, name), deleted_(deleted) {}
    // Lets a test see whether the pool, a handle or a release deleted the body, without touching
    // freed memory.
    ~WatchedBody() override { deleted_ = true; }

private:
    bool& deleted_;
};

class TrueTypePool : public ::testing::Test {
protected:
    void SetUp() override {
        factory_ = new ConverterFactory;
        path_ = dir_.file("font.ttf");
        WriteFile(path_, Font().File());
        pool_ = GTTFontPool::MakeInstance();
    }
    // Undoes SetUp with the pool destroyed first. ReplaceUnicodeConverterLock hands back the lock
    // it replaced, which is deleted here along with the factory.
    void TearDown() override {
        GTTFontPool::DestroyInstance();
        DropUnicodeConverter();
        delete ReplaceUnicodeConverterLock(nullptr);
        delete factory_;
    }

    // The caller owns the new body until AddBody, NewHandle or a restore takes it.
    GTTMappedFontBody* NewBody(DWORD id) { return new GTTMappedFontBody(id, Wide(path_)); }

    // The pool's bodies an owner uses, saved and restored through a stream.
    std::string SavedFor(DWORD owner) {
        std::ostringstream out;
        KvBinaryOutputStream stream(out);
        // A save is expected to answer 1 even when the owner uses no body.
        EXPECT_EQ(pool_->SaveToStream(stream, owner), 1);
        return out.str();
    }
    // The job is recorded on the restored bodies; the restore's answer is passed through
    // unchanged, so 0 marks a failure.
    BOOL RestoreFrom(const std::string& bytes, DWORD job) {
        std::istringstream in(bytes);
        KvBinaryInputStream stream(in);
        return pool_->RestoreFromStream(stream, job);
    }

    ConverterFactory* factory_ = nullptr;
    TempDir dir_;
    std::string path_;
    GTTFontPool* pool_ = nullptr;
};

TEST_F(TrueTypePool, AddFindAndTakeBodies) {
    GTTMappedFontBody* body = NewBody(5);
    EXPECT_EQ(pool_->AddBody(body), 1);
    // Adding a body puts one use on it for the pool.
    EXPECT_EQ(body->UseCount(), 1);
    std::unique_ptr<GTTMappedFontBody> second(NewBody(5));
    EXPECT_EQ(pool_->AddBody(second.get()), 1);
    // A refused body is not the pool's, so unique_ptr deletes it.
    EXPECT_EQ(second->UseCount(), 0) << "a present id leaves the second body alone";
    EXPECT_EQ(pool_->BodyCount(), 1u);

    body->SetGeneration(4);
    // A find asks for at least the generation given: with the body at 4, asking 5 misses, while 4
    // and 0 hit.
    EXPECT_EQ(pool_->FindBody(5, 5), nullptr);
    EXPECT_EQ(pool_->FindBody(5, 4), body);
    EXPECT_EQ(pool_->FindBody(5, 0), body);
    // Each hit adds a use for the caller: 1 from AddBody plus 2 finds gives 3.
    EXPECT_EQ(body->UseCount(), 3);
    EXPECT_EQ(pool_->FindBody(6, 0), nullptr);

    // TakeBody unlinks the body without deleting it or giving back its use, so it can be added
    // again.
    EXPECT_EQ(pool_->TakeBody(5), body);
    EXPECT_FALSE(pool_->Contains(5));
    EXPECT_EQ(pool_->RemoveBody(5), 0);
    EXPECT_EQ(pool_->AddBody(body), 1);
    body->SetUseCount(1);
    EXPECT_EQ(pool_->RemoveBody(5), 1) << "its last use: deleted (ASan tells otherwise)";
    EXPECT_EQ(pool_->NextId(), 0u);
    EXPECT_EQ(pool_->NextId(), 1u);
}

TEST_F(TrueTypePool, HandlesReleaseTheirBodies) {
    bool deleted = false;
    auto* body = new WatchedBody(9, Wide(path_), deleted);
    // A new handle holds one use before any owner is added.
    GTTFontFile* first = pool_->NewHandle(body);
    EXPECT_EQ(body->UseCount(), 1);
    // Adding an owner puts the body into the pool as well, which adds the pool's use.
    first->AddOwner(77);
    EXPECT_EQ(body->UseCount(), 2) << "handle and pool";
    EXPECT_TRUE(body->HasUser(77));
    pool_->AddItem(std::make_unique<GKeyedItem>(9));
    GTTFontFile* second = pool_->NewHandle(body);
    EXPECT_EQ(body->UseCount(), 3);
    delete second;
    EXPECT_EQ(body->UseCount(), 2);
    EXPECT_EQ(pool_->ItemCount(), 1u);
    delete first;
    EXPECT_EQ(body->UseCount(), 1) << "the pool keeps it";
    // Items are keyed by body id; deleting the last handle of body 9 drops item 9.
    EXPECT_EQ(pool_->ItemCount(), 0u) << "the body's item goes with its last handle";
    EXPECT_FALSE(deleted);

    // ReleaseBody at use count 1 deletes the body and answers 1.
    bool alone = false;
    // This body was never pooled; ReleaseBody still deletes it once its count runs out.
    auto* unpooled = new WatchedBody(10, Wide(path_), alone);
    unpooled->SetUseCount(1);
    EXPECT_EQ(pool_->ReleaseBody(unpooled), 1);
    EXPECT_TRUE(alone);

    // A handle whose body the pool still held at count 1 takes it out before deleting it.
    pool_->RemoveBody(9);
    EXPECT_TRUE(deleted);
}

TEST_F(TrueTypePool, CopiesOfHandlesCarryNoBody) {
    // The handle holds the body's only use; no owner is added, so the pool never holds it.
    GTTFontFile* handle = pool_->NewHandle(NewBody(3));
    GTTFontFile copy(*handle);
    EXPECT_EQ(copy.Body(), nullptr);
    // A copy of a handle has no body, so it maps every char to glyph 0.
    EXPECT_EQ(copy.CharToGlyph(FALSE, 0x41, 16), 0u);
    // The cmap delta is -0x41 + 1, so 0x41 + delta gives glyph 1.
    EXPECT_EQ(handle->CharToGlyph(FALSE, 0x41, 16), 1u);
    delete handle;
}

TEST_F(TrueTypePool, RestoreOverABodyInUseKeepsItWithTheNewCaches) {
    GTTMappedFontBody* used = NewBody(12);
    GTTFontFile* a = pool_->NewHandle(used);
    GTTFontFile* b = pool_->NewHandle(used);
    a->AddOwner(1);
    // Two handles plus the pool's use once an owner is added.
    ASSERT_EQ(used->UseCount(), 3);

    // A richer body of the same font, saved from another pool's point of view.
    std::string saved;
    {
        GTTMappedFontBody* richer = NewBody(12);
        GGlyphDescription description;
        description.codeKind = 16;
        // Preloading fills the caches and raises the generation above the unused body's, as the
        // assert checks.
        richer->Preload(description);
        richer->AddUser(2);
        ASSERT_GT(richer->Generation(), used->Generation());
        GTTFontPool* other = pool_;
        // The richer body is swapped in only to be saved for user 2. The original body and its
        // count of 3 are put back before the restore.
        pool_->TakeBody(12);
        pool_->AddBody(richer);
        saved = SavedFor(2);
        other->TakeBody(12);
        richer->SetUseCount(0);
        delete richer;
        pool_->AddBody(used);
        used->SetUseCount(3);
    }
    const DWORD before = used->Generation();
    // The restore meets a body of the same id still used by handles: it keeps that body, moves the
    // saved caches into it and raises its generation.
    EXPECT_EQ(RestoreFrom(saved, 7), 1);
    EXPECT_EQ(pool_->FindBody(12, 0), used) << "the body in use stays";
    EXPECT_GT(used->Generation(), before);
    ASSERT_NE(used->GlyphCache(), nullptr);
    EXPECT_NE(used->GlyphCache()->Find(0), nullptr) << "with the restored caches";
    // The restore's added use brings the count to 4; setting it back to 3 lets the two deletes
    // below balance out.
    EXPECT_EQ(used->UseCount(), 4);
    used->SetUseCount(3);
    delete a;
    delete b;
}

TEST_F(TrueTypePool, RestoreOverAnUnusedBodyReplacesIt) {
    bool deleted = false;
    auto* old = new WatchedBody(13, Wide(path_), deleted);
    pool_->AddBody(old);
    GTTMappedFontBody richer(13, Wide(path_));
    GGlyphDescription description;
    richer.Preload(description);
    richer.AddUser(3);
    std::ostringstream out;
    {
        // The richer body as the only entry of a save.
        GTTFontPool* pool = pool_;
        pool->TakeBody(13);
        pool->AddBody(&richer);
        out << SavedFor(3);
        pool->TakeBody(13);
        pool->AddBody(old);
        // With only the pool's use left, the old body counts as unused, so a restore may replace
        // it.
        old->SetUseCount(1);
    }
    EXPECT_EQ(RestoreFrom(out.str(), 7), 1);
    EXPECT_TRUE(deleted) << "the old body went";
    GTTFontFileBody* now = pool_->FindBody(13, richer.Generation());
    ASSERT_NE(now, nullptr);
    // The pool's use plus this find's use; the job count is 1 for job 7 of the restore.
    EXPECT_EQ(now->UseCount(), 2);
    EXPECT_EQ(now->JobCount(), 1u);
    // Gives back the use the find added.
    pool_->ReleaseBody(now);
}

TEST_F(TrueTypePool, PurgeByJob) {
    GTTMappedFontBody* only7 = NewBody(20);
    GTTMappedFontBody* two = NewBody(21);
    GTTMappedFontBody* used = NewBody(22);
    for (GTTMappedFontBody* body : {only7, two, used}) {
        pool_->AddBody(body);
        body->AddJob(7);
    }
    two->AddJob(8);
    GTTFontFile* handle = pool_->NewHandle(used);
    // Purge without a job removes none of these bodies, since each carries job 7.
    pool_->Purge();
    EXPECT_EQ(pool_->BodyCount(), 3u) << "without a job nothing goes";
    // A body goes only when job 7 is its sole job and no handle holds it: 20 goes, 21 keeps job 8,
    // 22 keeps its handle.
    pool_->PurgeJob(7);
    EXPECT_FALSE(pool_->Contains(20));
    EXPECT_TRUE(pool_->Contains(21)) << "another job remains";
    EXPECT_TRUE(pool_->Contains(22)) << "a handle uses it";
    delete handle;
}

TEST_F(TrueTypePool, ResetLeavesBodiesUnderHandles) {
    GTTMappedFontBody* body = NewBody(30);
    GTTFontFile* handle = pool_->NewHandle(body);
    handle->AddOwner(1);
    pool_->AddBody(NewBody(31));
    pool_->AddItem(std::make_unique<GKeyedItem>(31));
    pool_->NextId();
    // Reset empties bodies and items and restarts the ids. The body under the handle keeps the
    // handle's use and still answers.
    pool_->Reset();
    EXPECT_EQ(pool_->BodyCount(), 0u);
    EXPECT_EQ(pool_->ItemCount(), 0u);
    EXPECT_EQ(pool_->NextId(), 0u);
    // 0x42 with the delta of -0x40 gives glyph 2.
    EXPECT_EQ(handle->CharToGlyph(FALSE, 0x42, 16), 2u) << "the handle's body lives on";
    EXPECT_EQ(body->UseCount(), 1);
    delete handle;
}

TEST_F(TrueTypePool, OwnersBodiesTravelWithTheFontDatabase) {
    const DWORD owner = 55;
    {
        GTTMappedFontBody* body = NewBody(40);
        GTTFontFile* handle = pool_->NewHandle(body);
        handle->AddOwner(owner);
        GGlyphDescription description;
        description.codeKind = 16;
        handle->Preload(description);
        EXPECT_EQ(handle->CharToGlyph(FALSE, 0x43, 16), 3u);
        GGlyphDescription glyph;
        glyph.glyph = 5;
        EXPECT_EQ(handle->LoadGlyph(glyph), 1);
        // A body no owner uses is left out of the owner's save.
        pool_->AddBody(NewBody(41)); // no user: not saved
        delete handle;
    }
    LiveBuilders live;
    FontTestBuilder writer(owner);
    live.Add(writer);
    const std::string file = dir_.file("job.fnt");
    const std::u16string windows = platform::WinPath::fromPosix(file);
    const KvWString name(windows.data(), uint32_t(windows.size()));
    // Adding a font file to the owner's database also saves the pool bodies that owner uses;
    // afterwards the owner is no longer among the body's users.
    ASSERT_EQ(writer.Database().AddFontFile(name), 1);
    GTTFontFileBody* saved = pool_->FindBody(40, 0);
    ASSERT_NE(saved, nullptr);
    EXPECT_FALSE(saved->HasUser(owner)) << "the owner left its users";
    pool_->ReleaseBody(saved);

    // A fresh pool, as in the next job's process.
    GTTFontPool::DestroyInstance();
    // The old pool is gone, so whatever body 40 holds next can only come from the database file.
    pool_ = GTTFontPool::MakeInstance();
    FontTestBuilder reader(owner + 1);
    live.Add(reader);
    ASSERT_EQ(reader.Database().LoadFromFile(name), 1);
    EXPECT_FALSE(pool_->Contains(41));
    // The restored body arrives at generation 1 or above.
    auto* body = dynamic_cast<GTTMappedFontBody*>(pool_->FindBody(40, 1));
    ASSERT_NE(body, nullptr);
    GTTFontFile handle(pool_, body);
    // The handle's constructor took its own use, so the find's use is given back at once.
    pool_->ReleaseBody(body); // FindBody's count goes to the handle
    EXPECT_EQ(handle.CharToGlyph(FALSE, 0x43, 16), 3u);
    std::unique_ptr<GByteBlock> glyph(handle.GlyphData(5, TRUE));
    ASSERT_NE(glyph, nullptr);
    SHORT advance = 0, bearing = 0;
    EXPECT_EQ(handle.HorizontalMetrics(5, advance, bearing), 1);
    // hMetrics is 8, so glyph 5 has a long metric: 500 + 5 = 505.
    EXPECT_EQ(advance, 505);
    // The mapping, glyph data and metrics above all came from the restored caches.
    EXPECT_EQ(body->FileReads(), 0u) << "nothing read from the font file again";
}

TEST_F(TrueTypePool, DamagedSaveFilesRestoreNothingWrong) {
    GTTMappedFontBody* body = NewBody(50);
    body->AddUser(1);
    GGlyphDescription description;
    body->Preload(description);
    pool_->AddBody(body);
    const std::string saved = SavedFor(1);
    pool_->Reset();
    KvErrorCapture errors;
    // Cuts at 3 bytes, at half and at one byte short each fail. The reset between cuts keeps a
    // partial restore from shaping the next one.
    for (size_t cut : {size_t(3), saved.size() / 2, saved.size() - 1}) {
        EXPECT_EQ(RestoreFrom(saved.substr(0, cut), 1), 0) << cut;
        pool_->Reset();
    }
    EXPECT_EQ(pool_->RestoreFromFile(Wide(dir_.file("missing")), 1), 0);
    // Neither a missing file nor a missing directory is created by these calls; both answer 0.
    EXPECT_EQ(pool_->SaveOwnedToFile(Wide(dir_.file("no/such/dir/x")), 1), 0);
}

// Library collections where bodies belong: a set holding a list, and a dictionary given a
// list where its pairs belong. The restore refuses both; nothing they hold stays behind
// (ASan's leak check tells).
TEST_F(TrueTypePool, EntriesThatAreNoBodiesGoWithWhatTheyHold) {
    KvSlistCollectables list;
    KvSet set;
    set.add(&list);
    std::ostringstream bytes;
    KvBinaryOutputStream out(bytes);
    out.writeULong(2).writeULong(1);
    KvSaveObjectToStream(out, &set);
    out.writeULong(2);
    // A dictionary's class header followed by one element, into which the list is saved where the
    // dictionary's pairs belong.
    out.write(':').write((unsigned short)KvBTreeDictionary::kClassId).write('{').write(1u);
    KvSaveObjectToStream(out, &list);
    out.write('}');
    // The set is emptied before the stack list goes out of scope.
    set.removeAll();

    KvErrorCapture errors;
    EXPECT_EQ(RestoreFrom(bytes.str(), 1), 0);
    EXPECT_EQ(pool_->BodyCount(), 0u);
}

// A save file whose entry is a font file's stored form: reading it finds the font file's
// body in the pool while the restore holds the pool's lock, which must not wait for itself.
TEST_F(TrueTypePool, ASaveFileHoldingAFontFileRestoresWithoutWaitingForItself) {
    GTTMappedFontBody* body = NewBody(60);
    GTTFontFile* handle = pool_->NewHandle(body);
    handle->AddOwner(1);
    std::ostringstream out;
    {
        KvBinaryOutputStream stream(out);
        // One entry whose key is the body's id, followed by the handle's stored form where a body
        // belongs.
        stream.writeULong(1).writeULong(60);
        KvSaveObjectToStream(stream, handle);
    }
    KvErrorCapture errors;
    const SHORT uses = body->UseCount();
    EXPECT_EQ(RestoreFrom(out.str(), 1), 0) << "a font file is no entry of the pool";
    EXPECT_EQ(body->UseCount(), uses) << "the font file read and dropped gave its use back";
    // The pool's lock is free again once the failed restore returns; the find's use is given back
    // next.
    EXPECT_EQ(pool_->FindBody(60, 0), body) << "the pool answers after the restore";
    pool_->ReleaseBody(body);
    delete handle;
}

TEST_F(TrueTypePool, HandleStoredFormFindsItsBody) {
    GTTMappedFontBody* body = NewBody(60);
    GTTFontFile* handle = pool_->NewHandle(body);
    handle->AddOwner(1);
    body->SetGeneration(3);
    std::ostringstream out;
    {
        KvBinaryOutputStream stream(out);
        KvSaveObjectToStream(stream, handle);
    }
    KvErrorCapture errors;
    std::istringstream in(out.str());
    KvBinaryInputStream stream(in);
    KvCollectable* read = nullptr;
    // Reading a stored handle looks the body up in the pool and attaches it to the new copy.
    ASSERT_TRUE(KvRestoreObjectFromStream(stream, read));
    std::unique_ptr<KvCollectable> restored(read);
    auto* copy = dynamic_cast<GTTFontFile*>(read);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->Body(), body);
    // Two handles and the pool, then the restored copy adds a third use; deleting the copy gives
    // it back.
    EXPECT_EQ(body->UseCount(), 3);
    restored.reset();
    EXPECT_EQ(body->UseCount(), 2);
    delete handle;
}

TEST_F(TrueTypePool, ThreadsUseHandlesWhileThePoolIsSavedAndPurged) {
    GTTMappedFontBody* body = NewBody(70);
    pool_->AddBody(body);
    body->AddJob(99);
    std::atomic<bool> done{false};
    std::vector<std::thread> users;
    for (DWORD t = 1; t <= 4; ++t) {
        // Each of 100 rounds makes a handle, adds owner t, maps one of "A".."E" and reads one of
        // glyphs 0-7, where glyph 3 is empty. It then deletes the handle, so every use taken is
        // given back.
        users.emplace_back([this, body, t] {
            for (int i = 0; i < 100; ++i) {
                GTTFontFile* handle = pool_->NewHandle(body);
                handle->AddOwner(t);
                handle->CharToGlyph(FALSE, 0x41 + uint32_t(i % 5), 16);
                std::unique_ptr<GByteBlock> glyph(handle->GlyphData(uint32_t(i % 8), TRUE));
                delete handle;
            }
        });
    }
    // Saves for owners 1-4 in turn and purges without pause until the users finish. The body
    // carries only job 99, so PurgeJob(7) never removes it.
    std::thread keeper([this, &done] {
        for (DWORD round = 0; !done; ++round) {
            std::ostringstream out;
            KvBinaryOutputStream stream(out);
            pool_->SaveToStream(stream, round % 4 + 1);
            pool_->PurgeJob(7);
            pool_->Purge();
        }
    });
    for (std::thread& user : users)
        user.join();
    done = true;
    keeper.join();
    EXPECT_TRUE(pool_->Contains(70));
    // After every handle is gone, only the pool's use is left.
    EXPECT_EQ(body->UseCount(), 1);
}

// A lock that fails on request.
class FailingLock : public GOSLock {
public:
    // Fails only while the test's flag is set, so each pool call can be driven to fail at its lock
    // or at its unlock.
    int Lock() override { return failLock ? kWaitFailed : kDone; }
    int Unlock() override { return failUnlock ? kReleaseFailed : kDone; }
    bool failLock = false;
    bool failUnlock = false;
};

std::vector<WORD> gReports;
// Keeps each report's id in order, so the test can check which failure each call raised.
void RecordReport(int, WORD id, const char*) { gReports.push_back(id); }

TEST_F(TrueTypePool, LockFailuresAreCritical) {
    FailingLock lock;
    // The stack lock must be swapped back out before the test returns, which the last line does.
    GOSLock* previous = pool_->ReplaceLock(&lock);
    const GProcessEndHook hook = SetProcessEndHook(&RecordReport);
    gReports.clear();
    lock.failLock = true;
    pool_->Contains(1);
    lock.failLock = false;
    lock.failUnlock = true;
    pool_->Contains(1);
    // A failed lock and a failed unlock are each reported once, in the order they happened.
    EXPECT_EQ(gReports, (std::vector<WORD>{kErrorLockFailed, kErrorUnlockFailed}));
    // The keyed items are the pool's too.
    gReports.clear();
    lock.failUnlock = false;
    lock.failLock = true;
    // The keyed items go through the same lock as the bodies.
    pool_->RemoveItem(9);
    lock.failLock = false;
    EXPECT_EQ(gReports, (std::vector<WORD>{kErrorLockFailed}));
    SetProcessEndHook(hook);
    pool_->ReplaceLock(previous);
}

} // namespace
