// Finds that go straight to the region a record learnt within the opening of the store's
// file: every change that frees, reuses or moves a region, every reopening, another handle
// on the same file and the undo of a session cut short leave them answering as the
// directory does.
#include "persist/model/MPersistentCompositeOnDiskImp.h"

#include "kv/KvUndoJournal.h"
#include "kv/KvWString.h"
#include "persist/MChildIterator.h"
#include "persist/model/MPersistentCompositeOnDisk.h"
#include "tests/kv/KvGraphFiles.h"
#include "tests/persist/model/StoreTestObjects.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using Store = MPersistentCompositeOnDisk;
// What the store should hold: key to value (a group: the sum of its leaves' values).
using Model = std::map<uint32_t, int64_t>;

int64_t ValueOf(const GCountedPtr& object) {
    if (const auto* leaf = dynamic_cast<const StoreLeaf*>(object.Get()))
        return leaf->value;
    const auto* group = dynamic_cast<const StoreGroup*>(object.Get());
    if (!group)
        return -1;
    int64_t sum = 0;
    for (uint32_t i = 0; i < group->ChildCount(); ++i) {
        const auto* leaf = dynamic_cast<const StoreLeaf*>(group->ChildAt(i));
        sum += leaf ? leaf->value : -1000000;
    }
    return sum;
}

void AddLeaf(MPersistentObject& store, uint32_t key, int32_t value) {
    store.AddChildRef(GCountedPtr(new StoreLeaf(key, value)));
}

// A group of three leaves whose keys no look-up of the tests asks for.
GCountedPtr Group(uint32_t key, int32_t value) {
    GCountedPtr group(new StoreGroup(key));
    for (int32_t i = 0; i < 3; ++i)
        group->AddChild(new StoreLeaf(0x70000000 + key * 4 + uint32_t(i), value + i));
    return group;
}

int64_t GroupValue(int32_t value) { return 3 * int64_t(value) + 3; }

// Every key of the model is found with its value, and no other key of 1..most is.
void ExpectFinds(Store& store, const Model& model, uint32_t most, const std::string& when) {
    for (uint32_t key = 1; key <= most; ++key) {
        GCountedPtr found;
        store.FindByKeyRef(found, key);
        const auto expected = model.find(key);
        if (expected == model.end())
            EXPECT_TRUE(found.IsNull()) << when << ": key " << key << " was taken";
        else
            EXPECT_EQ(ValueOf(found), expected->second) << when << ": key " << key;
    }
    EXPECT_FALSE(store.IsBad()) << when << ": " << store.Failure();
}

class StorePlaceTest : public testing::TestWithParam<Store::Journal> {
protected:
    std::string Path(const char* name = "store.spl") const { return dir.file(name); }
    std::unique_ptr<Store> Open() const {
        return std::make_unique<Store>(KvWString(Path().c_str()), 0, 0, GetParam());
    }

    TempDir dir;
};

// Random adds, takes, replaces (a leaf by a group and back), finds, walks and reopenings
// against a model: freed regions are reused by later adds at once, so a place remembered
// past its record's change would read another object.
TEST_P(StorePlaceTest, FindsAnswerAsTheDirectoryThroughEveryChange) {
    constexpr uint32_t kKeys = 40;
    std::mt19937 random(20261213);
    Model model;
    auto store = Open();
    for (int step = 0; step < 1500; ++step) {
        const uint32_t key = 1 + uint32_t(random() % kKeys);
        const auto value = int32_t(random() % 100000);
        const bool held = model.count(key) != 0;
        GCountedPtr out;
        switch (random() % 8) {
        case 0:
        case 1:
            if (!held) {
                AddLeaf(*store, key, value);
                model[key] = value;
            }
            break;
        case 2:
            store->LoadByKeyRef(out, key);
            EXPECT_EQ(held ? ValueOf(out) : -1, held ? model[key] : -1) << "take " << key;
            model.erase(key);
            break;
        case 3:
            if (held) {
                const bool group = random() % 2 == 0;
                ASSERT_TRUE(store->ReplaceChildByKeyRef(
                    key, group ? Group(key, value) : GCountedPtr(new StoreLeaf(key, value))));
                model[key] = group ? GroupValue(value) : value;
            }
            break;
        case 4: {
            // The walk's own table of regions, then a replace and a removal through it.
            std::unique_ptr<MChildIterator> children(store->NewChildIterator());
            auto* walk = static_cast<MPersistentCompositeOnDiskIterator*>(children.get());
            while (walk->Advance()) {
                const GCountedPtr current = walk->CurrentRef();
                ASSERT_FALSE(current.IsNull());
                if (current->Key() == key) {
                    ASSERT_TRUE(walk->ReplaceCurrentRef(GCountedPtr(new StoreLeaf(key, value))));
                    model[key] = value;
                } else if (current->Key() == key % kKeys + 1) {
                    walk->RemoveCurrent();
                    model.erase(current->Key());
                }
            }
            break;
        }
        case 5:
            if (step % 50 == 0) {
                store.reset(); // closed: a spool's index is left behind for the next opening
                store = Open();
            }
            break;
        default:
            store->FindByKeyRef(out, key);
            EXPECT_EQ(held ? ValueOf(out) : -1, held ? model[key] : -1) << "find " << key;
        }
        if (testing::Test::HasFailure())
            FAIL() << "at step " << step;
    }
    ExpectFinds(*store, model, kKeys, "at the end");
    store.reset();
    store = Open();
    ExpectFinds(*store, model, kKeys, "reopened");
    store->RemoveAllChildren();
    ExpectFinds(*store, {}, kKeys, "emptied");
    for (uint32_t key = 1; key <= kKeys; ++key)
        AddLeaf(*store, key, int32_t(key) * 7);
    Model again;
    for (uint32_t key = 1; key <= kKeys; ++key)
        again[key] = int64_t(key) * 7;
    ExpectFinds(*store, again, kKeys, "filled again");
}

// One handle learns every region; the other frees, reuses and replaces them; the first still
// finds what the second left, as does a third opened after both closed.
TEST_P(StorePlaceTest, TwoHandlesOnOneFileFindWhatTheOtherChanged) {
    Model model;
    Store first(KvWString(Path().c_str()), 0, 0, GetParam());
    for (uint32_t key = 1; key <= 30; ++key) {
        AddLeaf(first, key, int32_t(key));
        model[key] = key;
    }
    ExpectFinds(first, model, 40, "first");
    {
        Store second(KvWString(Path().c_str()), 0, 0, GetParam());
        GCountedPtr out;
        for (uint32_t key = 1; key <= 10; ++key) {
            second.LoadByKeyRef(out, key);
            model.erase(key);
        }
        for (uint32_t key = 31; key <= 40; ++key) {
            AddLeaf(second, key, int32_t(key) * 2);
            model[key] = key * 2;
        }
        for (uint32_t key = 11; key <= 20; ++key) {
            ASSERT_TRUE(second.ReplaceChildByKeyRef(key, Group(key, int32_t(key))));
            model[key] = GroupValue(int32_t(key));
        }
        ExpectFinds(first, model, 40, "first, after the second changed the store");
    }
    ExpectFinds(first, model, 40, "first, the second closed");
    first.Close();
    auto third = Open();
    ExpectFinds(*third, model, 40, "third");
}

INSTANTIATE_TEST_SUITE_P(Journals, StorePlaceTest,
                         testing::Values(Store::Journal::kKept, Store::Journal::kNone),
                         [](const testing::TestParamInfo<Store::Journal>& journal) {
                             return journal.param == Store::Journal::kKept ? "Journaled" : "Spool";
                         });

// A session that learnt every region, then freed and reused them, is cut short: the file
// comes back as the session before left it, and so do the finds, in a process that learnt
// the regions of the closed session before.
TEST(StorePlaceUndoTest, FindsAfterASessionCutShortAnswerAsTheSessionBefore) {
    TempDir dir;
    const KvWString name(dir.file("store.spl").c_str());
    Model model;
    {
        Store store(name, 0, 0);
        for (uint32_t key = 1; key <= 30; ++key) {
            AddLeaf(store, key, int32_t(key) * 10);
            model[key] = int64_t(key) * 10;
        }
        ExpectFinds(store, model, 40, "before");
    }
    const pid_t pid = fork();
    if (pid == 0) {
        Store store(name, 0, 0);
        GCountedPtr out;
        for (uint32_t key = 1; key <= 30; ++key)
            store.FindByKeyRef(out, key);
        for (uint32_t key = 1; key <= 10; ++key)
            store.LoadByKeyRef(out, key);
        for (uint32_t key = 31; key <= 40; ++key)
            AddLeaf(store, key, int32_t(key));
        for (uint32_t key = 11; key <= 20; ++key)
            store.ReplaceChildByKeyRef(key, GCountedPtr(new StoreLeaf(key, -1)));
        raise(SIGKILL); // with the session open
        _exit(1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status));
    Store store(name, 0, 0);
    GCountedPtr out;
    store.FindByKeyRef(out, 1);
    EXPECT_TRUE(store.IsBad()) << "the session was undone";
    for (uint32_t key = 1; key <= 40; ++key) {
        store.FindByKeyRef(out, key);
        EXPECT_EQ(model.count(key) ? ValueOf(out) : -1, model.count(key) ? model[key] : -1)
            << "key " << key;
    }
    EXPECT_NE(store.Failure().find("not closed after its last session"), std::string::npos)
        << store.Failure();
}

} // namespace
