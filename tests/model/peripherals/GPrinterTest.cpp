/*
 * Checks GPrinter, a peripheral composite that hands each job command to its job-control writer,
 * its output driver or both, in a fixed order per command, and tracks whether it is inside a
 * document or between pages. At a document start it either adopts a channel the command carries,
 * or gets one from a ChannelProvider and opens it; it owns only the second kind and closes or
 * aborts it at the document end or job abort. Nonzero answers from the driver or the channel come
 * back as GErrorCommand objects naming the command. PrinterWithChildren sets up the fixture, and
 * its DocumentStart must run before the page commands.
 */
#include "model/peripherals/GPrinter.h"

#include "graphics/GJobCommandBuilder.h"
#include "model/GState.h"
#include "model/GValueAttribute.h"
#include "model/ModelKeys.h"
#include "tests/graphics/ChannelTestSupport.h"
#include "tests/model/peripherals/PeripheralTestSupport.h"
#include "tests/persist/StoredForms.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using Journal = std::vector<std::string>;

class Builder : public GJobCommandBuilder {
public:
    // Only the object id is overridden; the builder travels in the document start, and the
    // provider records it.
    DWORD GetObjectId() const override { return 12; }
};

// A printer with a journalling job-control writer and output driver, and a provider that
// hands the printer a recording channel whenever it asks.
struct PrinterWithChildren {
    // First, so that they outlive the printer and the channel it may still own.
    Journal journal;
    Builder builder;
    // Set by the provider to the last channel it made, so tests can change that channel's answers
    // after DocumentStart.
    RecordingChannel* made = nullptr;
    bool channelDeleted = false;
    // What the channels made answer to Open, and what becomes of them.
    WORD openAnswer = 0;
    std::vector<std::string> channelEvents;
    // The lambda reads openAnswer each time it runs, so a test can set openAnswer before
    // DocumentStart to make the new channel refuse Open.
    ChannelProvider provider{[this] {
        made = new RecordingChannel;
        made->deleted = &channelDeleted;
        made->openAnswer = openAnswer;
        made->events = &channelEvents;
        return made;
    }};
    GPrinter printer{76};
    JournalElement* writer = new JournalElement(keys::kJobControl, "writer", &journal);
    JournalElement* driver = new JournalElement(keys::kOutputDriver, "driver", &journal);

    PrinterWithChildren() {
        printer.AddChild(writer);
        printer.AddChild(driver);
    }

    // Keeps the start in startCommand so that the command, and the channel the printer set on it,
    // can still be read after Process returns. A null carried channel makes the printer ask the
    // provider.
    GCountedPtr DocumentStart(GOutputChannel* carried = nullptr) {
        auto* start =
            new GDocumentStart(KvWString("Report"), KvWString("LPT1:"), &builder, nullptr, 0);
        start->SetOutputChannel(carried);
        startCommand = GCountedPtr(start);
        return printer.Process(start);
    }
    // Holds the command only for the call; the result is either that same command or an error
    // command.
    GCountedPtr Send(GCommand* command) {
        const GCountedPtr held(command);
        return printer.Process(command);
    }

    GCountedPtr startCommand;
};

// Null when the printer's answer is not an error command.
const GErrorCommand* AsError(const GCountedPtr& command) {
    return dynamic_cast<const GErrorCommand*>(command.Get());
}

TEST(GPrinter, StartsInModeTwoWithItsOwnPartAsItsConfiguration) {
    const GPrinter printer(76);
    EXPECT_EQ(printer.Key(), 76u);
    EXPECT_EQ(printer.GetMode(), 2);
    EXPECT_EQ(printer.IsModeOne(), 0);
    ASSERT_EQ(printer.GetConfiguration()->ChildCount(), 1u);
    EXPECT_EQ(printer.GetConfiguration()->ChildAt(0), printer.GetOwnConfiguration());
    // These five class ids all answer IsClassId, while 765 does not.
    for (KvClassId id : std::initializer_list<KvClassId>{761, 770, 760, 753, 751})
        EXPECT_TRUE(printer.IsClassId(KvClassId(id))) << id;
    EXPECT_FALSE(printer.IsClassId(765));

    // The long constructor leaves the add-on key at 0, the kind at 6 (which the proxy tests show
    // yields no entry names) and the mode at no add-ons.
    const GPrinter full("printer", nullptr, nullptr, 76);
    EXPECT_EQ(full.GetAddOnKey(), 0u);
    EXPECT_EQ(full.GetLanguageKind(), 6);
    EXPECT_EQ(full.GetAddOnMode(), GFilter::kNoAddOns);
}

TEST(GPrinter, EachCommandReachesTheChildrenItIsFor) {
    PrinterWithChildren p;
    EXPECT_EQ(p.printer.GetJobControl(), p.writer);
    EXPECT_EQ(p.printer.GetOutputDriver(), p.driver);
    // Each step starts from an empty journal and expects the command itself back, so the returned
    // journal holds only what that command caused.
    auto step = [&p](GCommand* command) {
        p.journal.clear();
        const GCountedPtr result = p.Send(command);
        EXPECT_EQ(result.Get(), command) << CommandName(command);
        return p.journal;
    };

    p.DocumentStart();
    EXPECT_EQ(p.journal, (Journal{"writer DocumentStart", "driver DocumentStart"}));
    EXPECT_EQ(p.printer.GetPosition(), GFilter::kBetweenPages);
    // Page start and pass break reach only the driver. Page end, document end and job abort go to
    // the driver first, then to the writer.
    EXPECT_EQ(step(new GPageStart), (Journal{"driver visits PageStart"}));
    EXPECT_EQ(step(new GPassBreak), (Journal{"driver visits PassBreak"}));
    EXPECT_EQ(step(new GPageEnd), (Journal{"driver PageEnd", "writer PageEnd"}));
    EXPECT_EQ(step(new GDocumentEnd), (Journal{"driver DocumentEnd", "writer DocumentEnd"}));
    EXPECT_EQ(p.printer.GetPosition(), GFilter::kOutsideDocument);

    p.DocumentStart();
    // A job abort right after a document start also leaves the printer outside a document.
    EXPECT_EQ(step(new GJobAbort), (Journal{"driver JobAbort", "writer JobAbort"}));
    EXPECT_EQ(p.printer.GetPosition(), GFilter::kOutsideDocument);
}

TEST(GPrinter, ADriverAnswerOtherThanZeroBecomesAnErrorCommand) {
    PrinterWithChildren p;
    p.DocumentStart();
    // The driver answers 7 to a page start, and the printer wraps that in an error command whose
    // detail is the page and whose key is 0.
    p.driver->answers[GPageStart::kClassId] = 7;
    auto* page = new GPageStart;
    const GCountedPtr result = p.Send(page);
    const GErrorCommand* error = AsError(result);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->GetErrorId(), 7);
    EXPECT_EQ(error->GetDetail(), page);
    EXPECT_EQ(error->Key(), 0u);
}

TEST(GPrinter, ABodyMergedByThePrinterIsAppliedToTheDriver) {
    PrinterWithChildren p;
    p.DocumentStart();
    p.journal.clear();
    auto* body = new GState;
    body->AddChild(new GValueAttribute(1, 257));
    p.Send(new GPageStart(body, 0));
    // The body's value reaches the driver before the driver visits the page start.
    EXPECT_EQ(p.journal, (Journal{"driver value 257", "driver visits PageStart"}));
    // The printer and its children share one working state.
    EXPECT_EQ(p.writer->GetWorkingState(), p.printer.GetWorkingState());
    EXPECT_EQ(p.driver->GetWorkingState(), p.printer.GetWorkingState());
    EXPECT_NE(p.printer.GetWorkingState()->FindByKey(257), nullptr);
}

// What the driver answers while a command's body is applied to it (a failed write it took)
// is the command's answer, whichever way the printer hands the command on; a failure of
// the command's own comes first.
TEST(GPrinter, AnAnswerTheDriverGivesToABodyIsTheCommandsAnswer) {
    const auto body = [](SHORT copies) {
        auto* state = new GState;
        state->AddChild(new GValueAttribute(copies, 257));
        return state;
    };
    PrinterWithChildren p;
    p.DocumentStart();
    // Applying the body makes the driver answer 7, and both the page start and the page end return
    // that as their error.
    p.driver->valueAnswer = 7;
    const GCountedPtr page = p.Send(new GPageStart(body(2), 0));
    ASSERT_TRUE(AsError(page));
    EXPECT_EQ(AsError(page)->GetErrorId(), 7);
    const GCountedPtr end = p.Send(new GPageEnd(body(3), 0));
    ASSERT_TRUE(AsError(end));
    EXPECT_EQ(AsError(end)->GetErrorId(), 7);
    // When the command's own answer (5) and the body's answer (7) are both nonzero, the command's
    // own answer wins.
    p.driver->answers[GPageStart::kClassId] = 5;
    const GCountedPtr own = p.Send(new GPageStart(body(4), 0));
    ASSERT_TRUE(AsError(own));
    EXPECT_EQ(AsError(own)->GetErrorId(), 5);
    // With both answers cleared, the page start passes with no error.
    p.driver->valueAnswer = 0;
    p.driver->answers.clear();
    EXPECT_EQ(AsError(p.Send(new GPageStart(body(5), 0))), nullptr);
}

TEST(GPrinter, TheChannelItOpensIsItsOwnForTheDocument) {
    PrinterWithChildren p;
    const GCountedPtr result = p.DocumentStart();
    EXPECT_EQ(result.Get(), p.startCommand.Get());
    // The provider is queried exactly once, with the builder and the device name from the document
    // start.
    EXPECT_EQ(p.provider.queries, 1);
    EXPECT_EQ(p.provider.builder, &p.builder);
    EXPECT_EQ(p.provider.deviceName, KvWString("LPT1:"));
    ASSERT_TRUE(p.made);
    EXPECT_EQ(p.printer.GetOutputChannel(), p.made);
    // The printer owns this channel and also records it on the document start command.
    EXPECT_TRUE(p.printer.OwnsOutputChannel());
    EXPECT_EQ(static_cast<GDocumentStart*>(p.startCommand.Get())->GetOutputChannel(), p.made);
    EXPECT_EQ(p.made->GetState(), GOutputChannel::kOpen);
    EXPECT_EQ(p.made->documentName, KvWString("Report"));

    EXPECT_EQ(AsError(p.Send(new GPageEnd)), nullptr) << "the channel is open";
    EXPECT_EQ(AsError(p.Send(new GDocumentEnd)), nullptr);
    // The owned channel is opened, closed at the document end and deleted, and the printer lets go
    // of it.
    EXPECT_EQ(p.channelEvents, (std::vector<std::string>{"Open", "Close", "deleted"}));
    EXPECT_EQ(p.printer.GetOutputChannel(), nullptr);

    // A page end with no channel at all answers 1.
    auto* late = new GPageEnd;
    const GCountedPtr error = p.Send(late);
    ASSERT_TRUE(AsError(error));
    EXPECT_EQ(AsError(error)->GetErrorId(), 1);
    EXPECT_EQ(AsError(error)->GetDetail(), late);
}

TEST(GPrinter, AChannelTheCommandCarriesIsNeitherOpenedNorKept) {
    PrinterWithChildren p;
    bool deleted = false;
    auto channel = std::make_unique<RecordingChannel>();
    channel->deleted = &deleted;
    // The test opens the channel under its own name; the later check shows the printer did not
    // open it again under the document's name.
    channel->Open(KvWString("by the caller"));

    p.DocumentStart(channel.get());
    EXPECT_EQ(p.provider.queries, 0);
    EXPECT_EQ(p.printer.GetOutputChannel(), channel.get());
    EXPECT_FALSE(p.printer.OwnsOutputChannel());
    EXPECT_EQ(channel->documentName, KvWString("by the caller"));
    p.Send(new GDocumentEnd);
    // The printer neither closes nor deletes a channel it does not own, but it still clears its
    // pointer to it.
    EXPECT_EQ(channel->closes, 0);
    EXPECT_FALSE(deleted);
    EXPECT_EQ(p.printer.GetOutputChannel(), nullptr) << "nothing left pointing at it";

    p.DocumentStart(channel.get());
    p.Send(new GJobAbort);
    // A job abort also leaves a carried channel alone.
    EXPECT_EQ(channel->aborts, 0);
    EXPECT_FALSE(deleted);
    EXPECT_EQ(p.printer.GetOutputChannel(), nullptr);
}

TEST(GPrinter, WithoutAUsableChannelADocumentStartAnswers601) {
    struct Case {
        const char* name;
        bool answers;
    };
    // In the first case the provider gives no channel; in the second it gives one whose ready flag
    // is 0. Both cases answer 601 with the start as detail, leave no channel on the printer or the
    // command, and stay outside a document.
    for (const Case& c : {Case{"no provider answers", false}, Case{"not ready", true}}) {
        SCOPED_TRACE(c.name);
        Journal journal;
        GPrinter printer(76);
        bool deleted = false;
        ChannelProvider provider([&]() -> GOutputChannel* {
            if (!c.answers)
                return nullptr;
            auto* channel = new RecordingChannel;
            channel->ready = 0;
            channel->deleted = &deleted;
            return channel;
        });
        auto* start =
            new GDocumentStart(KvWString("Report"), KvWString("LPT1:"), nullptr, nullptr, 0);
        const GCountedPtr held(start);
        const GCountedPtr result = printer.Process(start);
        ASSERT_TRUE(AsError(result));
        EXPECT_EQ(AsError(result)->GetErrorId(), 601);
        EXPECT_EQ(AsError(result)->GetDetail(), start);
        EXPECT_EQ(printer.GetOutputChannel(), nullptr);
        EXPECT_EQ(start->GetOutputChannel(), nullptr);
        // Only the unready channel of the second case exists to be deleted.
        EXPECT_EQ(deleted, c.answers);
        EXPECT_EQ(printer.GetPosition(), GFilter::kOutsideDocument);
    }
}

TEST(GPrinter, ChannelRefusalsTravelAsErrorCommands) {
    {
        PrinterWithChildren p;
        // Open answers 3, so the document start becomes error 3 and the printer does not enter the
        // document.
        p.openAnswer = 3;
        const GCountedPtr result = p.DocumentStart();
        ASSERT_TRUE(AsError(result));
        EXPECT_EQ(AsError(result)->GetErrorId(), 3);
        EXPECT_EQ(p.printer.GetPosition(), GFilter::kOutsideDocument);
    }
    PrinterWithChildren p;
    p.DocumentStart();
    // A close that answers 1 gives error 1 for the document end, yet the owned channel is still
    // deleted.
    p.made->closeAnswer = 1;
    auto* end = new GDocumentEnd;
    const GCountedPtr result = p.Send(end);
    ASSERT_TRUE(AsError(result));
    EXPECT_EQ(AsError(result)->GetErrorId(), 1);
    EXPECT_EQ(AsError(result)->GetDetail(), end);
    EXPECT_TRUE(p.channelDeleted);
}

TEST(GPrinter, AnAbortAbortsAndDropsItsOwnChannel) {
    PrinterWithChildren p;
    p.DocumentStart();
    p.Send(new GPageStart);
    // The abort itself answers with no error.
    EXPECT_EQ(AsError(p.Send(new GJobAbort)), nullptr);
    // The channel's abort closes it too.
    EXPECT_EQ(p.channelEvents, (std::vector<std::string>{"Open", "Abort", "Close", "deleted"}));
    EXPECT_EQ(p.printer.GetOutputChannel(), nullptr);
}

TEST(GPrinter, AMissingChildIsSkipped) {
    Journal journal;
    GPrinter printer(76);
    ChannelProvider provider([] { return new RecordingChannel; });
    const std::vector<GCommand*> commands = {
        new GDocumentStart(KvWString("Report"), KvWString("LPT1:"), nullptr, nullptr, 0),
        new GPageStart, new GPageEnd, new GDocumentEnd, new GJobAbort};
    // With no children, each command, the document start included, comes back unchanged.
    for (GCommand* command : commands) {
        const GCountedPtr held(command);
        EXPECT_EQ(printer.Process(command).Get(), command) << CommandName(command);
    }
    // Only a writer: the other commands pass it by.
    auto* writer = new JournalElement(keys::kJobControl, "writer", &journal);
    printer.AddChild(writer);
    // A page start is for the driver only, so a lone writer records nothing.
    const GCountedPtr page(new GPageStart);
    EXPECT_EQ(printer.Process(AsCommand(page.Get())).Get(), page.Get());
    EXPECT_TRUE(journal.empty());
}

TEST(GPrinter, ChildrenShareTheMergedStates) {
    Journal journal;
    GPrinter printer(76);
    auto* writer = new JournalElement(keys::kJobControl, "writer", &journal);
    auto* writerState = new GState;
    writerState->AddChild(new GValueAttribute(1, 500));
    writer->SetState(writerState);
    printer.AddChild(writer);
    auto* driver = new JournalElement(keys::kOutputDriver, "driver", &journal);
    auto* driverWorking = new GState;
    driverWorking->AddChild(new GValueAttribute(2, 501));
    driver->SetWorkingState(driverWorking);
    printer.AddChild(driver);

    // The writer's own state and the driver's working state are merged into the printer's;
    // afterwards both children point at the printer's states.
    EXPECT_NE(printer.GetState()->FindByKey(500), nullptr);
    EXPECT_NE(printer.GetWorkingState()->FindByKey(501), nullptr);
    for (GFilter* child : {static_cast<GFilter*>(writer), static_cast<GFilter*>(driver)}) {
        EXPECT_EQ(child->GetState(), printer.GetState());
        EXPECT_EQ(child->GetWorkingState(), printer.GetWorkingState());
    }
    // The printer's own part comes first, then each child's configuration in the order the
    // children were added.
    ASSERT_EQ(printer.GetConfiguration()->ChildCount(), 3u);
    EXPECT_EQ(printer.GetConfiguration()->ChildAt(1), writer->GetConfiguration());
    EXPECT_EQ(printer.GetConfiguration()->ChildAt(2), driver->GetConfiguration());
}

TEST(GPrinter, EqualityLeavesTheChildrenOut) {
    Journal journal;
    GPrinter first(76);
    GPrinter second(76);
    first.AddChild(new JournalElement(keys::kJobControl, "one", &journal));
    second.AddChild(new JournalElement(keys::kJobControl + 1, "two", &journal));
    // Children with different keys make no difference. A different key (77), or a plain
    // GPeripheralComposite with the same key, does make the printers differ.
    EXPECT_TRUE(first.IsSameContents(&second));
    EXPECT_TRUE(first.IsSameContents(&first));
    const GPrinter otherKey(77);
    EXPECT_FALSE(first.IsSameContents(&otherKey));
    const GPeripheralComposite plain(76);
    EXPECT_FALSE(first.IsSameContents(&plain));
}

TEST(GPrinter, StoredFormKeepsTheModeAndFindsTheChildrenAgain) {
    PrinterWithChildren p;
    expectCountsMatchSaves(p.printer);
    // After a save and restore, the children are found again by their keys and the driver shares
    // the printer's working state.
    const std::unique_ptr<GPrinter> back = roundTrip(p.printer);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->GetMode(), 2);
    ASSERT_NE(back->GetJobControl(), nullptr);
    ASSERT_NE(back->GetOutputDriver(), nullptr);
    EXPECT_EQ(back->GetJobControl()->Key(), keys::kJobControl);
    EXPECT_EQ(back->GetOutputDriver()->Key(), keys::kOutputDriver);
    EXPECT_EQ(back->GetOutputDriver()->GetWorkingState(), back->GetWorkingState());

    // The mode word is the last field the printer's graph holds: a stored 1 makes a printer
    // of mode one, and another version leaves the mode.
    std::string bytes = savedToFile(&p.printer);
    // Offset of the last four bytes, which hold the mode word.
    const size_t mode = bytes.size() - 4;
    // Writing a little-endian 1 there restores a printer in mode one.
    bytes.replace(mode, 4, le32(1));
    std::unique_ptr<KvCollectable> one(restoredFromBytes(bytes));
    ASSERT_TRUE(dynamic_cast<GPrinter*>(one.get()));
    EXPECT_EQ(static_cast<GPrinter*>(one.get())->IsModeOne(), 1);
    // The four bytes before the mode word are set to 2 and the mode word is cut off; the printer
    // still restores in mode 2 with its driver found.
    bytes.replace(mode - 4, 4, le32(2));
    std::unique_ptr<KvCollectable> other(restoredFromBytes(bytes.substr(0, mode)));
    ASSERT_TRUE(dynamic_cast<GPrinter*>(other.get()));
    EXPECT_EQ(static_cast<GPrinter*>(other.get())->GetMode(), 2);
    EXPECT_NE(static_cast<GPrinter*>(other.get())->GetOutputDriver(), nullptr);
}

} // namespace
