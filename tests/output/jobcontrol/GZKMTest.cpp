/*
 * Tests the GZKM job-control writer in two parts: the object itself (class identity, the state
 * sections its constructors set up, its stored form, copying and media merging), then its place in
 * the command pipeline. In the pipeline only document start, document end and job abort reach it.
 * On a start it takes the channel the command carries or asks the provider for one, lets its
 * children see the start, then writes the header. An end writes the footer and closes a channel
 * the writer opened, and an abort touches only such a channel. Watcher, CountingChannel and
 * WriterWithProvider observe the children, count writes and shape the provided channel.
 */
#include "output/jobcontrol/GZKM.h"

#include "graphics/GJobCommandBuilder.h"
#include "graphics/GPageCommand.h"
#include "graphics/GPassThroughCommand.h"
#include "graphics/GPointListGraphic.h"
#include "kv/KvFactory.h"
#include "model/GMedia.h"
#include "model/ModelKeys.h"
#include "model/peripherals/GPrinter.h"
#include "tests/model/peripherals/PeripheralTestSupport.h"
#include "tests/output/jobcontrol/JobControlTestSupport.h"
#include "tests/persist/StoredForms.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using namespace std::string_literals;

// Opens and closes the footer in the expected bytes, and begins the header on a channel the writer
// opened.
const std::string kUel = "\x1B%-12345X";

// Returns the children's keys in order; a null or non-composite argument gives an empty list,
// since the loop condition checks state on every pass.
std::vector<uint32_t> ChildKeys(const MPersistentObject* composite) {
    std::vector<uint32_t> keys;
    const auto* state = dynamic_cast<const GAttributeComposite*>(composite);
    for (uint32_t i = 0; state && i < state->ChildCount(); ++i)
        keys.push_back(state->ChildAt(i)->Key());
    return keys;
}

// Only the media id and the key vary; merging goes by class and key, so two media made with key
// 259 replace one another.
GMedia* Media(WORD id, uint32_t key) {
    return new GMedia(KvCString("Letter"), {5100, 6600}, {4900, 6400}, {100, 100}, 0, id, 600, 600,
                      key, 0, KvCString(), KvCString());
}

// A child element that notes, as a command reaches it, how many bytes its channel holds.
class Watcher : public GPeripheralComposite {
    KV_CLASS(Watcher, 0x7E60, Trusted);

public:
    Watcher() = default;
    // The watched channel may be null, in which case each entry reports 0 bytes.
    explicit Watcher(RecordingChannel* watched) : GPeripheralComposite(7), channel(watched) {}
    Watcher(const Watcher& other) = default;

    GCountedPtr Process(GCommand* command) override {
        // Records the command's name with the channel's byte count at that moment, which shows
        // whether a child ran before or after a write.
        seen.push_back(CommandName(command) + " at " +
                       std::to_string(channel ? channel->bytes.size() : 0));
        // Hands the command back unchanged and passes it no further.
        return GCountedPtr(command);
    }

    RecordingChannel* channel = nullptr;
    std::vector<std::string> seen;
};

KV_REGISTER_CLASS(Watcher);

// A recording channel that counts the writes it is given.
class CountingChannel : public RecordingChannel {
public:
    WORD Write(const KvCString& text, DWORD* written) override {
        // Counts each call, refused or not, before the recording channel stores the text.
        ++writes;
        return RecordingChannel::Write(text, written);
    }
    int writes = 0;
};

class Builder : public GJobCommandBuilder {
public:
    DWORD GetObjectId() const override { return 5; }
};

// --- The object -----------------------------------------------------------------------------

TEST_F(JobControlTest, IsClass769OfThePeripheralChain) {
    // The factory builds a GZKM from the class id alone.
    std::unique_ptr<KvCollectable> made(KvCreateFromFactory(GZKM::kClassId));
    ASSERT_TRUE(dynamic_cast<GZKM*>(made.get()));
    EXPECT_STREQ(KvStringIDForClassId(GZKM::kClassId).data(), "GZKM");
    const GZKM writer;
    EXPECT_EQ(writer.classId(), 769);
    // The writer answers to its own id and each id listed with it, but not to 765.
    for (KvClassId id : std::initializer_list<KvClassId>{769, 770, 760, 753, 751})
        EXPECT_TRUE(writer.IsClassId(id)) << id;
    EXPECT_FALSE(writer.IsClassId(765));
    std::unique_ptr<GZKM> same(writer.createSameKind());
    EXPECT_EQ(same->classId(), GZKM::kClassId);
    // Empty text counts as plain; tab, space, 0x7F and bytes above it are accepted.
    EXPECT_TRUE(GZKM::IsPlainText(KvCString("")));
    EXPECT_TRUE(GZKM::IsPlainText(Bytes("a\tb \x7F\x80\xFF")));
    for (const char* text : {"a\"b", "a\rb", "a\nb", "\x1F"})
        EXPECT_FALSE(GZKM::IsPlainText(KvCString(text))) << text;
    // A std::string literal keeps the embedded NUL, which a plain C string would end at, and the
    // NUL makes the text not plain.
    EXPECT_FALSE(GZKM::IsPlainText(Bytes("a\0b"s)));
}

TEST_F(JobControlTest, EveryConstructorGivesTheWorkingStateTheThreeSections) {
    // Each constructor gives the working state these three sections in this order.
    const std::vector<uint32_t> sections = {244, 256, 246};
    const GZKM byDefault;
    EXPECT_EQ(ChildKeys(byDefault.GetWorkingState()), sections);
    EXPECT_EQ(ChildKeys(byDefault.GetState()), sections);
    const GZKM keyed(106);
    EXPECT_EQ(keyed.Key(), 106u);
    EXPECT_EQ(ChildKeys(keyed.GetWorkingState()), sections);

    // The full constructor's working state starts as a copy of the state given: a section it
    // holds stays, with its settings; the others are added to the working state only.
    auto* state = new GState(keys::kElementState);
    auto* document = new GState(keys::kDocumentBody);
    document->AddChild(new GValueAttribute(2, 247));
    state->AddChild(document);
    GZKM full(KvCString("zkm"), state, nullptr, 106, GFilter::kDefaultAddOnKey,
              GFilter::kDefaultLanguageKind, GFilter::kNoAddOns);
    // The section copied from the given state comes first; the two missing sections are appended
    // after it.
    EXPECT_EQ(ChildKeys(full.GetWorkingState()), (std::vector<uint32_t>{246, 244, 256}));
    // The given state itself gains no sections, only the working state does.
    EXPECT_EQ(ChildKeys(full.GetState()), (std::vector<uint32_t>{246}));
    auto* copies =
        dynamic_cast<GValueAttribute*>(full.GetStateSection(keys::kDocumentBody)->FindByKey(247));
    ASSERT_TRUE(copies);
    EXPECT_EQ(copies->GetValue(), 2);
}

TEST_F(JobControlTest, StoredFormIsVersionMediaStateAndJobNameAfterThePeripheral) {
    WriterJob job;
    job.writer.SetName(KvCString("zkm"));
    job.Start();
    const std::unique_ptr<GMedia> letter(Media(1, 259));
    job.writer.VisitMedia(letter.get());
    ASSERT_EQ(job.writer.GetJobName(), KvCString("Report"));
    expectCountsMatchSaves(job.writer);

    // Writes only the peripheral part, so the writer's own fields are whatever follows these
    // bytes.
    const std::string base = savedToFile(
        [&job](KvBinaryFile& file) { job.writer.GPeripheralComposite::writeFieldsToFile(file); });
    const std::string fields = fieldsOnFile(job.writer);
    // Beyond the base there must be at least 4 bytes of version and 10 of job name.
    ASSERT_GT(fields.size(), base.size() + 4 + 10);
    // Version 1 as four little-endian bytes follows the peripheral's fields directly.
    EXPECT_EQ(fields.substr(0, base.size() + 4), base + le32(1));
    EXPECT_EQ(fields.substr(base.size() + 4, 2), le16(GState::kClassId))
        << "the media state, as a graph";
    // The job name closes the record: a 4-byte length of 6 and the 6 characters of "Report", 10
    // bytes in all.
    EXPECT_EQ(fields.substr(fields.size() - 10), le32(6) + "Report");

    const std::unique_ptr<GZKM> back = roundTrip(job.writer);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->GetName(), KvCString("zkm"));
    EXPECT_EQ(back->GetJobName(), KvCString("Report"));
    ASSERT_EQ(back->GetMediaState().ChildCount(), 1u);
    EXPECT_EQ(static_cast<GMedia*>(back->GetMediaState().ChildAt(0))->GetMediaId(), 1);

    // Another version: the peripheral's part is read, the writer's own fields stay.
    WriterJob named;
    named.Start(KvWString("Kept"));
    // Version 1 is replaced by 2 in the stored bytes; for that version only the peripheral's part
    // is read, so the name changes but the job name stays "Kept".
    withFile(base + le32(2) + fields.substr(base.size() + 4),
             [&named](KvBinaryFile& file) { named.writer.readFieldsFromFile(file); });
    EXPECT_EQ(named.writer.GetName(), KvCString("zkm"));
    EXPECT_EQ(named.writer.GetJobName(), KvCString("Kept"));
}

TEST_F(JobControlTest, ACopySharesTheMediaEntriesAndKeepsTheJobName) {
    WriterJob job;
    job.Start();
    const std::unique_ptr<GMedia> letter(Media(3, 259));
    job.writer.VisitMedia(letter.get());
    std::unique_ptr<GZKM> copy(job.writer.duplicate());
    EXPECT_EQ(copy->GetJobName(), KvCString("Report"));
    ASSERT_EQ(copy->GetMediaState().ChildCount(), 1u);
    // The copy holds the very same media entry, not a new one.
    EXPECT_EQ(copy->GetMediaState().ChildAt(0), job.writer.GetMediaState().ChildAt(0));
}

TEST_F(JobControlTest, MediaEntriesMergeByClassAndKeyUntilTheNextDocumentStart) {
    WriterJob job;
    std::unique_ptr<GMedia> letter(Media(1, 259));
    EXPECT_EQ(job.writer.VisitMedia(letter.get()), 0);
    ASSERT_EQ(job.writer.GetMediaState().ChildCount(), 1u);
    // The writer stores its own duplicate, so the media given may be freed afterwards.
    EXPECT_NE(job.writer.GetMediaState().ChildAt(0), letter.get()) << "a duplicate is kept";
    std::unique_ptr<GMedia> legal(Media(5, 259));
    std::unique_ptr<GMedia> other(Media(9, 260));
    // Same class and key 259 as letter, so it replaces the first entry in place; the entry with
    // key 260 is appended.
    job.writer.VisitMedia(legal.get());
    job.writer.VisitMedia(other.get());
    ASSERT_EQ(job.writer.GetMediaState().ChildCount(), 2u);
    EXPECT_EQ(static_cast<GMedia*>(job.writer.GetMediaState().ChildAt(0))->GetMediaId(), 5);
    EXPECT_EQ(static_cast<GMedia*>(job.writer.GetMediaState().ChildAt(1))->GetMediaId(), 9);

    // A new document start empties the media state.
    job.Start();
    EXPECT_EQ(job.writer.GetMediaState().ChildCount(), 0u);
}

TEST_F(JobControlTest, TheWriterAndItsChildrenShareOneStateAndOneWorkingState) {
    std::vector<std::string> journal;
    GZKM writer(106);
    auto* child = new JournalElement(3, "child", &journal);
    // The child's working state is already the writer's, so this setting lands in the writer's
    // working state.
    child->GetWorkingState()->AddChild(new GStringAttribute("VQL", 373));
    auto* childPart = new GConfiguration(keys::kConfiguration);
    childPart->AddChild(new GValueAttribute(1, 93));
    child->SetConfiguration(childPart);
    writer.AddChild(child);

    EXPECT_EQ(child->GetWorkingState(), writer.GetWorkingState());
    EXPECT_EQ(child->GetState(), writer.GetState());
    auto* language = dynamic_cast<GStringAttribute*>(writer.GetWorkingState()->FindByKey(373));
    ASSERT_TRUE(language) << "the child's settings are the writer's";
    EXPECT_EQ(language->GetValue(), KvCString("VQL"));
    GConfiguration* configuration = writer.GetConfiguration();
    // The writer's configuration gathers its own part first, then the child's.
    ASSERT_EQ(configuration->ChildCount(), 2u);
    EXPECT_EQ(configuration->ChildAt(0), writer.GetOwnConfiguration());
    EXPECT_EQ(configuration->ChildAt(1), child->GetConfiguration());

    // The dependents hear of it: a printer holding the writer shares the same states.
    GPrinter printer(76);
    // The printer holds a copy, and that copy is rebound to the printer's working state.
    printer.AddChild(new GZKM(writer));
    GFilter* held = printer.GetJobControl();
    ASSERT_TRUE(held);
    EXPECT_EQ(held->GetWorkingState(), printer.GetWorkingState());
}

// --- The pipeline ---------------------------------------------------------------------------

TEST_F(JobControlTest, OnlyDocumentStartEndAndAbortReachTheWriter) {
    WriterJob job;
    auto* watcher = new Watcher(&job.channel);
    job.writer.AddChild(watcher);
    job.Start();
    // The header's size, to show that nothing is added to it later.
    const size_t header = job.channel.bytes.size();
    // Cleared so that only what follows the start is checked.
    watcher->seen.clear();

    auto* body = new GState(keys::kPageTemplate);
    body->AddChild(new GValueAttribute(4, 600));
    for (GCommand* command :
         {static_cast<GCommand*>(new GPageStart(body, 0)), static_cast<GCommand*>(new GPageEnd),
          static_cast<GCommand*>(new GRectangleGraphic({0, 0, 10, 10}, nullptr, 0)),
          static_cast<GCommand*>(new GPassThroughCommand("ab", 2, 0, 0))}) {
        const GCountedPtr held(command);
        // Each command comes back as the same object, unchanged.
        EXPECT_EQ(job.writer.Process(command).Get(), command) << CommandName(command);
    }
    EXPECT_TRUE(watcher->seen.empty());
    EXPECT_EQ(job.channel.bytes.size(), header);
    // The page start and end leave the position between pages.
    EXPECT_EQ(job.writer.GetPosition(), GFilter::kBetweenPages);
    // The page start's body, with its key 600, is not merged into the page template section.
    EXPECT_EQ(job.writer.GetStateSection(keys::kPageTemplate)->FindByKey(600), nullptr)
        << "no body is merged";
}

TEST_F(JobControlTest, JobControlSwitchedOffLetsTheDocumentPassUntouched) {
    WriterJob job;
    auto* watcher = new Watcher(&job.channel);
    job.writer.AddChild(watcher);
    // Value 0 switches job control off: start, end and abort pass through without a channel or a
    // write.
    job.Set(keys::kJobControlCommands, 0);
    auto* start = new GDocumentStart(KvWString("Report"), KvWString("LPT1:"), nullptr, nullptr, 0);
    const GCountedPtr heldStart(start);
    EXPECT_EQ(job.writer.Process(start).Get(), start);
    EXPECT_EQ(start->GetOutputChannel(), nullptr) << "no channel asked for";
    EXPECT_EQ(job.writer.GetOutputChannel(), nullptr);
    auto* end = new GDocumentEnd;
    const GCountedPtr heldEnd(end);
    EXPECT_EQ(job.writer.Process(end).Get(), end);
    auto* abort = new GJobAbort;
    const GCountedPtr heldAbort(abort);
    EXPECT_EQ(job.writer.Process(abort).Get(), abort);
    EXPECT_TRUE(watcher->seen.empty());
    EXPECT_TRUE(job.channel.bytes.empty());

    // Any other value leaves the writer on.
    job.Set(keys::kJobControlCommands, 1);
    EXPECT_FALSE(job.Header().empty());
}

TEST_F(JobControlTest, TheHeaderGoesOutInOneWriteAfterTheChildrenHadTheDocumentStart) {
    WriterJob job;
    CountingChannel channel;
    // Opened beforehand and carried on the start, so the writer neither opens nor closes it.
    channel.Open(KvWString("Report"));
    auto* watcher = new Watcher(&channel);
    job.writer.AddChild(watcher);
    auto* start = new GDocumentStart(KvWString("Report"), KvWString("LPT1:"), nullptr, nullptr, 0);
    start->SetOutputChannel(&channel);
    const GCountedPtr held(start);
    EXPECT_EQ(job.writer.Process(start).Get(), start);
    // The whole header is one write.
    EXPECT_EQ(channel.writes, 1);
    EXPECT_EQ(job.writer.GetPosition(), GFilter::kBetweenPages);
    const size_t header = channel.bytes.size();

    auto* end = new GDocumentEnd;
    const GCountedPtr heldEnd(end);
    EXPECT_EQ(job.writer.Process(end).Get(), end);
    EXPECT_EQ(watcher->seen,
              (std::vector<std::string>{"DocumentStart at 0",
                                        "DocumentEnd at " + std::to_string(header)}));
    // The second write is the footer.
    EXPECT_EQ(channel.writes, 2);
    EXPECT_EQ(job.writer.GetPosition(), GFilter::kOutsideDocument);
}

TEST_F(JobControlTest, AFailedHeaderWriteLeavesTheWriterOutsideTheDocument) {
    WriterJob job;
    job.channel.refuse = true;
    const GCountedPtr answer = job.Start();
    const GErrorCommand* error = AsError(answer);
    ASSERT_TRUE(error);
    // The refused header write is answered with an error of id 5, and the writer does not enter
    // the document.
    EXPECT_EQ(error->GetErrorId(), 5);
    EXPECT_EQ(job.writer.GetPosition(), GFilter::kOutsideDocument);
}

// --- The channel ----------------------------------------------------------------------------

// The channel the providers make for the writer, and what became of it.
struct WriterWithProvider {
    std::vector<std::string> events;
    RecordingChannel* made = nullptr;
    bool deleted = false;
    // Together with openAnswer and answer, shapes the next channel the provider makes: its
    // readiness, its open result, or none at all.
    BOOL ready = 1;
    WORD openAnswer = 0;
    bool answer = true;
    ChannelProvider provider{[this]() -> GOutputChannel* {
        if (!answer)
            return nullptr;
        made = new RecordingChannel;
        made->ready = ready;
        made->openAnswer = openAnswer;
        made->events = &events;
        made->deleted = &deleted;
        return made;
    }};
    Builder builder;
    // Declared last, so it is destroyed before the provider and the fields its channels point at.
    GZKM writer{106};

    GCountedPtr Send(GCommand* command) {
        const GCountedPtr held(command);
        return writer.Process(command);
    }
    // With no channel carried, the writer has to ask the provider for one.
    GDocumentStart* NewStart(GOutputChannel* carried = nullptr) {
        auto* start =
            new GDocumentStart(KvWString("Report"), KvWString("LPT1:"), &builder, nullptr, 0);
        start->SetOutputChannel(carried);
        return start;
    }
};

TEST_F(JobControlTest, WithoutACarriedChannelTheWriterOpensItsOwn) {
    WriterWithProvider w;
    GDocumentStart* start = w.NewStart();
    const GCountedPtr held(start);
    EXPECT_EQ(w.writer.Process(start).Get(), start);
    ASSERT_TRUE(w.made);
    // The provider is handed the start's builder and its device name.
    EXPECT_EQ(w.provider.builder, &w.builder);
    EXPECT_EQ(w.provider.deviceName, KvWString("LPT1:"));
    // The channel the writer opened is attached to the start, so the children below use the same
    // one.
    EXPECT_EQ(start->GetOutputChannel(), w.made) << "attached for the driver";
    EXPECT_TRUE(w.writer.OwnsOutputChannel());
    EXPECT_EQ(w.made->documentName, KvWString("Report"));
    EXPECT_EQ(w.made->bytes.substr(0, kUel.size()), kUel);

    EXPECT_FALSE(AsError(w.Send(new GDocumentEnd)));
    // After the end the writer's own channel has been closed and deleted, and the writer drops it.
    EXPECT_EQ(w.events, (std::vector<std::string>{"Open", "Close", "deleted"}));
    EXPECT_EQ(w.writer.GetOutputChannel(), nullptr);
}

TEST_F(JobControlTest, ACarriedChannelIsNeitherOpenedClosedNorAbortedByTheWriter) {
    WriterWithProvider w;
    // A first job on a channel of its own, then jobs on channels others own: the writer
    // owns none of those, whatever it owned before.
    w.Send(w.NewStart());
    w.Send(new GDocumentEnd);
    w.events.clear();

    std::vector<std::string> carriedEvents;
    RecordingChannel carried;
    carried.events = &carriedEvents;
    carried.Open(KvWString("Report"));
    // Clears the "Open" that the test's own open added.
    carriedEvents.clear();
    EXPECT_FALSE(AsError(w.Send(w.NewStart(&carried))));
    EXPECT_FALSE(w.writer.OwnsOutputChannel());
    EXPECT_FALSE(AsError(w.Send(new GDocumentEnd)));
    EXPECT_FALSE(AsError(w.Send(w.NewStart(&carried))));
    EXPECT_FALSE(AsError(w.Send(new GJobAbort)));
    EXPECT_TRUE(carriedEvents.empty());
    // The carried channel stays in the page state: the abort did nothing to it.
    EXPECT_EQ(carried.GetState(), GOutputChannel::kInPage);
    EXPECT_TRUE(w.events.empty()) << "the provider was not asked";
}

TEST_F(JobControlTest, NoUsableChannelGives601AndNothingWritten) {
    struct Case {
        const char* name;
        bool answer;
        BOOL ready;
    };
    for (const Case& c : {Case{"no channel", false, 1}, Case{"not ready", true, 0}}) {
        SCOPED_TRACE(c.name);
        WriterWithProvider w;
        w.answer = c.answer;
        w.ready = c.ready;
        GDocumentStart* start = w.NewStart();
        const GCountedPtr held(start);
        const GCountedPtr answer = w.writer.Process(start);
        const GErrorCommand* error = AsError(answer);
        ASSERT_TRUE(error);
        EXPECT_EQ(error->GetErrorId(), GOutputChannel::kNoChannel);
        // The error carries the refused start as its detail.
        EXPECT_EQ(error->GetDetail(), start);
        EXPECT_EQ(start->GetOutputChannel(), nullptr);
        EXPECT_EQ(w.writer.GetOutputChannel(), nullptr);
        // A channel that was made but not ready is deleted; when none was made there is nothing to
        // delete.
        EXPECT_EQ(w.deleted, c.answer) << "a channel that is not ready is released";
        EXPECT_EQ(w.writer.GetPosition(), GFilter::kOutsideDocument);
    }
}

TEST_F(JobControlTest, ARefusedOpenIsAnsweredAndNothingWritten) {
    WriterWithProvider w;
    w.openAnswer = 9;
    const GCountedPtr answer = w.Send(w.NewStart());
    const GErrorCommand* error = AsError(answer);
    ASSERT_TRUE(error);
    // The channel's refusal code, 9 here, becomes the error id.
    EXPECT_EQ(error->GetErrorId(), 9);
    ASSERT_TRUE(w.made);
    EXPECT_TRUE(w.made->bytes.empty());
}

// --- Footer and abort -----------------------------------------------------------------------

TEST_F(JobControlTest, TheFooterRepeatsTheJobName) {
    WriterJob job;
    job.Start();
    // Cleared so only the footer remains to compare.
    job.channel.bytes.clear();
    EXPECT_FALSE(AsError(job.End()));
    const std::string expected = "\x1B%-12345X@ZKM EOJ NAME=\"Report\"\r\n\x1B%-12345X";
    // The footer's length, which the printer test takes from the end of its bytes.
    ASSERT_EQ(expected.size(), 42u);
    EXPECT_EQ(job.channel.bytes, expected);
    EXPECT_EQ(job.channel.closes, 0) << "not the writer's channel";

    // A name that could not stand between the quotes leaves them empty.
    job.Start(KvWString("Re\"port"));
    job.channel.bytes.clear();
    job.End();
    EXPECT_EQ(job.channel.bytes, kUel + "@ZKM EOJ NAME=\"\"\r\n" + kUel);

    // The extra lines stand before the end of the job.
    job.SetExtraLines({"@ZKM SET A=1", "B"});
    job.Start();
    job.channel.bytes.clear();
    job.End();
    EXPECT_EQ(job.channel.bytes, kUel + "@ZKM SET A=1\r\nB\r\n@ZKM EOJ NAME=\"Report\"\r\n" + kUel);
}

TEST_F(JobControlTest, ADocumentEndWithoutAChannelAnswers601) {
    WriterJob job;
    const GCountedPtr answer = job.End();
    ASSERT_TRUE(AsError(answer));
    EXPECT_EQ(AsError(answer)->GetErrorId(), GOutputChannel::kNoChannel);
    // The writer holds no channel before a start, so nothing is written.
    EXPECT_TRUE(job.channel.bytes.empty()) << "only a document start gives the writer a channel";
}

TEST_F(JobControlTest, AFailedFooterWriteSkipsTheClose) {
    WriterWithProvider w;
    w.Send(w.NewStart());
    ASSERT_TRUE(w.made);
    w.made->refuse = true;
    const GCountedPtr answer = w.Send(new GDocumentEnd);
    ASSERT_TRUE(AsError(answer));
    EXPECT_EQ(AsError(answer)->GetErrorId(), 5);
    // The refused footer write skips the close, yet the channel is still deleted and dropped by
    // the writer.
    EXPECT_EQ(w.events, (std::vector<std::string>{"Open", "deleted"}));
    EXPECT_EQ(w.writer.GetOutputChannel(), nullptr);
}

TEST_F(JobControlTest, AFailedCloseIsAnswered) {
    WriterWithProvider w;
    w.Send(w.NewStart());
    ASSERT_TRUE(w.made);
    w.made->closeAnswer = 7;
    const GCountedPtr answer = w.Send(new GDocumentEnd);
    ASSERT_TRUE(AsError(answer));
    // The channel's close result, 7 here, is answered as the error id.
    EXPECT_EQ(AsError(answer)->GetErrorId(), 7);
}

TEST_F(JobControlTest, AJobAbortWritesNothingAndAbortsOnlyTheWritersOwnChannel) {
    WriterWithProvider w;
    auto* watcher = new Watcher(nullptr);
    w.writer.AddChild(watcher);
    w.Send(w.NewStart());
    watcher->seen.clear();
    auto* abort = new GJobAbort;
    const GCountedPtr held(abort);
    EXPECT_EQ(w.writer.Process(abort).Get(), abort);
    // The channel's abort closes it on its way to the aborted state.
    EXPECT_EQ(w.events, (std::vector<std::string>{"Open", "Abort", "Close", "deleted"}));
    // After the abort the writer no longer holds a channel and is outside the document.
    EXPECT_EQ(w.writer.GetOutputChannel(), nullptr);
    EXPECT_EQ(w.writer.GetPosition(), GFilter::kOutsideDocument);
    EXPECT_TRUE(watcher->seen.empty()) << "the children are not told";

    // On a channel the writer does not own, nothing happens to the channel.
    WriterJob job;
    job.Start();
    const std::string header = job.channel.bytes;
    auto* another = new GJobAbort;
    const GCountedPtr heldAnother(another);
    EXPECT_EQ(job.writer.Process(another).Get(), another);
    EXPECT_EQ(job.channel.bytes, header);
    EXPECT_EQ(job.channel.aborts, 0);
    EXPECT_EQ(job.channel.GetState(), GOutputChannel::kInPage);
}

} // namespace
