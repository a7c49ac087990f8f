/*
 * Tests the document and page commands. Each carries a GState body that it re-keys for its
 * section, and it refuses any body that is not a state. Equality compares the two names and the
 * builder but not the output channel, and a command only points at its channel without deleting
 * it. TestBuilder supplies a fixed object id, and LiveBuilders installs a lookup so that a
 * restored document start can find its builder by that id; when it goes, it puts back the lookup
 * it replaced. NullChannel accepts every byte and sets a caller's flag when destroyed, which lets
 * a test show that no command deleted it.
 */
#include "graphics/GDocumentCommand.h"
#include "graphics/GJobCommandBuilder.h"
#include "graphics/GOutputChannel.h"
#include "graphics/GPageCommand.h"
#include "kv/KvWString.h"
#include "model/GState.h"
#include "model/GValueAttribute.h"
#include "persist/GCountedPtr.h"
#include "tests/graphics/CommandTestSupport.h"
#include "tests/model/ModelTestSupport.h"
#include "tests/persist/StoredForms.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>

namespace {

// Builder whose object id is fixed at construction; that id is what a stored document start
// records and what the lookup is asked for on restore.
class TestBuilder : public GJobCommandBuilder {
public:
    explicit TestBuilder(DWORD id) : id_(id) {}
    DWORD GetObjectId() const override { return id_; }

private:
    DWORD id_;
};

// The live builders by id, as the driver server would answer, while a test runs.
class LiveBuilders {
public:
    // Installs the static Find as the lookup and keeps the one it replaced. It publishes this
    // instance's map through the static live_, because Find, being static, can reach builders only
    // through it; live_ names the most recently constructed instance.
    LiveBuilders() : previous_(GJobCommandBuilder::InstallLookup(&Find)) { live_ = &builders_; }
    // Restoring the earlier lookup and clearing live_ means a restore after this scope finds no
    // builder, which the last half of FindsItsBuilderAgainByIdOrNone depends on.
    ~LiveBuilders() {
        GJobCommandBuilder::InstallLookup(previous_);
        live_ = nullptr;
    }
    // Keyed by the builder's own id, so a second builder with the same id replaces the first; the
    // map holds raw pointers, so added builders must outlive this instance.
    void Add(TestBuilder& builder) { builders_[builder.GetObjectId()] = &builder; }

private:
    static GJobCommandBuilder* Find(DWORD id) {
        // Without a live map a default iterator is made but never compared, since the next line
        // tests live_ before looking at it.
        const auto found = live_ ? live_->find(id) : std::map<DWORD, TestBuilder*>::iterator();
        return live_ && found != live_->end() ? found->second : nullptr;
    }
    static inline std::map<DWORD, TestBuilder*>* live_ = nullptr;
    std::map<DWORD, TestBuilder*> builders_;
    GJobCommandBuilder::Lookup previous_;
};

class NullChannel : public GOutputChannel {
public:
    explicit NullChannel(bool& deleted) : GOutputChannel("null"), deleted_(deleted) {}
    ~NullChannel() override { deleted_ = true; }
    BOOL IsUsable() override { return 1; }

protected:
    // Claims every byte as written and answers 0, so a write to this channel never fails.
    WORD Deliver(const BYTE*, DWORD count, DWORD& written) override {
        written = count;
        return 0;
    }

private:
    bool& deleted_;
};

TEST(GDocumentCommand, CarriesTheGivenStateKeyedAsItsSection) {
    auto* state = new GState(243);
    state->AddChild(new GValueAttribute(1, 260));
    GDocumentStart start(KvWString("doc"), KvWString("dev"), nullptr, state, 0);
    EXPECT_EQ(start.GetBody(), state) << "shared, not copied";
    // Constructing a document command re-keys the given state from 243 to 246.
    EXPECT_EQ(state->Key(), 246u);

    // A page command re-keys to 256 instead.
    GPageEnd end(new GState(243), 0);
    EXPECT_EQ(end.GetBody()->Key(), 256u);

    // Without a state each makes an empty one.
    const GDocumentEnd documentEnd;
    const GPageStart pageStart;
    ASSERT_NE(documentEnd.GetBody(), nullptr);
    EXPECT_EQ(documentEnd.GetBody()->classId(), GState::kClassId);
    EXPECT_EQ(documentEnd.GetBody()->Key(), 246u);
    ASSERT_NE(pageStart.GetBody(), nullptr);
    EXPECT_EQ(pageStart.GetBody()->Key(), 256u);
}

TEST(GDocumentCommand, RefusesABodyThatIsNoState) {
    GDocumentEnd end;
    MPersistentObject* body = end.GetBody();
    bool deleted = false;
    // A body that is not a state is deleted at once, as the flag shows, and the body held before
    // stays.
    end.SetBody(new TrackedValue(1, 1, deleted));
    EXPECT_TRUE(deleted);
    EXPECT_EQ(end.GetBody(), body);
    end.SetBody(nullptr);
    EXPECT_EQ(end.GetBody(), body) << "a document command keeps a body";

    GPageStart page;
    deleted = false;
    page.SetBody(new TrackedValue(1, 1, deleted));
    EXPECT_TRUE(deleted);
    auto* state = new GState(7);
    // A state is accepted and re-keyed from 7 to 256 by the page command.
    page.SetBody(state);
    EXPECT_EQ(page.GetBody(), state);
    EXPECT_EQ(state->Key(), 256u);
}

TEST(GDocumentCommand, ComparesNamesAndBuilderButNotTheChannel) {
    TestBuilder one(1);
    TestBuilder two(2);
    const GDocumentStart a(KvWString("doc"), KvWString("dev"), &one, nullptr, 0);
    const GDocumentStart b(KvWString("doc"), KvWString("dev"), &two, nullptr, 0);
    EXPECT_FALSE(a.equals(&b)) << "only the builder differs";
    const GDocumentStart c(KvWString("doc"), KvWString("other"), &one, nullptr, 0);
    EXPECT_FALSE(a.equals(&c));
    const GDocumentStart d(KvWString("doc"), KvWString("dev"), &one, nullptr, 0);
    EXPECT_TRUE(a.equals(&d));

    bool deleted = false;
    NullChannel channel(deleted);
    GDocumentEnd e(KvWString("doc"), KvWString("dev"), 0);
    const GDocumentEnd f(KvWString("doc"), KvWString("dev"), 0);
    // The channel is set on e only, and e still equals f.
    e.SetOutputChannel(&channel);
    EXPECT_TRUE(e.equals(&f)) << "only the channel differs";
    // Same names, yet a document end is not equal to a document start.
    EXPECT_FALSE(e.equals(&a));
}

TEST(GDocumentCommand, PointsAtTheChannelWithoutOwningIt) {
    bool deleted = false;
    auto channel = std::make_unique<NullChannel>(deleted);
    auto start = std::make_unique<GDocumentStart>();
    start->SetOutputChannel(channel.get());
    // The duplicate copies the channel pointer, so two commands now point at one channel.
    auto copy = std::unique_ptr<GDocumentStart>(start->duplicate());
    EXPECT_EQ(copy->GetOutputChannel(), channel.get()) << "the copy points at it too";

    bool otherDeleted = false;
    NullChannel other(otherDeleted);
    start->SetOutputChannel(&other);
    EXPECT_FALSE(deleted) << "replacing the channel leaves the one before alone";
    // TakeOutputChannel hands back the current pointer and leaves the command with none.
    EXPECT_EQ(start->TakeOutputChannel(), &other);
    EXPECT_EQ(start->GetOutputChannel(), nullptr);
    // Deleting both the command and its copy leaves the flag unset; the unique_ptr deletes the
    // channel only at the end of the test.
    start.reset();
    copy.reset();
    EXPECT_FALSE(deleted) << "deleting a command leaves its channel alive";
}

TEST(GDocumentCommand, StoredSizesAndNames) {
    const GDocumentEnd emptyNames;
    // The base GCommand part is measured on the object itself, so the expected sizes below hold
    // whatever that part's size is.
    const uint32_t commandPart = emptyNames.GCommand::storedByteCount();
    // With empty names the document-command part adds 12 bytes after the command part.
    EXPECT_EQ(emptyNames.GDocumentCommand::storedByteCount(), commandPart + 12);
    EXPECT_EQ(emptyNames.storedByteCount(), commandPart + 12 + 4);

    TestBuilder builder(0x1234);
    const GDocumentStart noBuilder;
    const GDocumentStart withBuilder(KvWString(), KvWString(), &builder, nullptr, 0);
    // A start without a builder adds 8 bytes, and one with a builder adds 12; the extra word is
    // the builder id, which is the last word in the bytes below (0x1234).
    EXPECT_EQ(noBuilder.storedByteCount(), commandPart + 12 + 8);
    EXPECT_EQ(withBuilder.storedByteCount(), commandPart + 12 + 12);
    EXPECT_EQ(fieldsOnFile(withBuilder).substr(commandPart),
              le32(1) + le32(0) + le32(0) + le32(1) + le32(1) + le32(0x1234));

    const GPageStart page;
    EXPECT_EQ(page.storedByteCount(), page.GCommand::storedByteCount() + 8);

    // Wide names keep characters beyond 8 bits.
    KvWString name;
    // Characters above 0xFF, so the round trip shows names are stored as wide characters and not
    // narrowed.
    const WCHAR wide[] = {u'\u0416', u'x', u'\u4E2D'};
    name.append(wide, 3);
    const GDocumentEnd named(name, KvWString("\\\\host\\printer"), 0);
    const std::unique_ptr<GDocumentEnd> back = roundTrip(named);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->GetDocumentName(), name);
    EXPECT_EQ(back->GetDeviceName(), KvWString("\\\\host\\printer"));
    EXPECT_TRUE(back->equals(&named));
}

TEST(GDocumentStart, FindsItsBuilderAgainByIdOrNone) {
    TestBuilder builder(41);
    const GDocumentStart start(KvWString("d"), KvWString("p"), &builder, nullptr, 0);
    // The start is stored once, with builder id 41, and both restores below read these same bytes.
    const std::string stored = savedToFile(&start);
    {
        LiveBuilders live;
        live.Add(builder);
        // While live is in scope, restoring looks up id 41 through the installed lookup and gets
        // the original builder back.
        std::unique_ptr<KvCollectable> back(restoredFromBytes(stored));
        auto* restored = dynamic_cast<GDocumentStart*>(back.get());
        ASSERT_TRUE(restored);
        EXPECT_EQ(restored->GetJobBuilder(), &builder);
        EXPECT_TRUE(restored->equals(&start));
    }
    // The builder is gone: the document start comes back without one.
    std::unique_ptr<KvCollectable> back(restoredFromBytes(stored));
    auto* restored = dynamic_cast<GDocumentStart*>(back.get());
    ASSERT_TRUE(restored);
    EXPECT_EQ(restored->GetJobBuilder(), nullptr);
}

TEST(GJobCommandBuilder, EachBuilderConvertsToGrayWithItsOwnParameters) {
    TestBuilder first(1);
    TestBuilder second(2);
    // Each builder holds its own gray conversion object, so changing one leaves the other alone.
    EXPECT_NE(&first.GetGrayConversion(), &second.GetGrayConversion());
    first.GetGrayConversion().SetGrayWeights(0, 1, 0, 0);
    second.GetGrayConversion().SetGrayWeights(0, 0, 0, 1);
    // With weight 1 only in the second place, the result is the first component, 10; with it only
    // in the fourth place, the result is the third component, 30.
    EXPECT_EQ(first.GetGrayConversion().GrayByWeights(10, 20, 30), 10);
    EXPECT_EQ(second.GetGrayConversion().GrayByWeights(10, 20, 30), 30);
}

} // namespace
