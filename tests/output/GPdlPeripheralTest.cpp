/*
 * Tests the PDL driver base through TestDriver, which journals page and pen calls into a shared
 * vector and answers page commands with a value the test sets. DriverWithChannels pairs one with a
 * ChannelProvider whose lambda builds RecordingChannels that log Open, Close, Abort and deleted
 * events, so a test can see when the driver opens, hands on or drops a channel. Each test sends
 * fresh commands through Process under a counted hold. It then reads back channel ownership, the
 * memory budget, the order against children, what a copy or restore keeps, and the stored words.
 */
#include "output/GPdlPeripheral.h"

#include "graphics/GColor.h"
#include "graphics/GJobCommandBuilder.h"
#include "graphics/GPaint.h"
#include "kv/KvFactory.h"
#include "model/GRangeAttribute.h"
#include "model/GStringAttribute.h"
#include "model/ModelKeys.h"
#include "model/peripherals/GPrinter.h"
#include "tests/graphics/ChannelTestSupport.h"
#include "tests/model/peripherals/PeripheralTestSupport.h"
#include "tests/persist/StoredForms.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using Journal = std::vector<std::string>;

// A driver that journals the commands applied to it and answers what the test sets.
class TestDriver : public GPdlPeripheral {
    // Registered below under this class id, so roundTrip can rebuild a TestDriver from its stored
    // form.
    KV_CLASS(TestDriver, 0x7E50, Trusted);

public:
    // The factory and the restore tests (`back`, `untouched`) need a driver built without key,
    // name or journal.
    TestDriver() = default;
    // The name set here prefixes every journal entry, as in "pdl PageStart".
    TestDriver(uint32_t key, const char* name, Journal* shared) : GPdlPeripheral(key) {
        SetName(name);
        journal = shared;
    }
    // Defaulted, so a copy goes through the base's copy constructor, which decides what job
    // objects the copy keeps.
    TestDriver(const TestDriver& other) = default;

    // Page start and page end both journal and return `answer`, so a nonzero answer turns into the
    // error the driver's Process returns.
    WORD VisitPageStart(GPageStart* command) override { return Note("PageStart", command); }
    WORD VisitPageEnd(GPageEnd* command) override { return Note("PageEnd", command); }
    // Always answers 4 whatever the paint, which is what the colour paint test expects ApplyToPen
    // to pass back.
    WORD SetPenPaint(GPaint* paint) override { return NotePaint("pen", paint); }

    // What the drivers reach of the base.
    using GPdlPeripheral::EnterNesting;
    using GPdlPeripheral::GetAuxiliary;
    using GPdlPeripheral::SetAuxiliary;

    // May be null, as for `alone` and the stored-form drivers; then nothing is journaled.
    Journal* journal = nullptr;
    // 0 lets the command through; 4 makes Process answer a GErrorCommand with id 4 whose detail is
    // the refused command.
    WORD answer = 0;

private:
    // The paint is cast to GColorPaint without a check, so only colour paints may reach it. Only
    // an RGB colour is journaled, by its red part: GRGBColor(200, 0, 0, 255) gives "driver pen
    // 200".
    WORD NotePaint(const char* what, GPaint* paint) {
        const auto* color =
            dynamic_cast<const GRGBColor*>(static_cast<GColorPaint*>(paint)->GetColor());
        if (journal && color)
            journal->push_back(GetName().data() + std::string(" ") + what + " " +
                               std::to_string(color->GetRed()));
        return 4;
    }
    // The command itself is not read; only the operation's name is journaled.
    WORD Note(const char* what, GCommand*) {
        if (journal)
            journal->push_back(GetName().data() + std::string(" ") + what);
        return answer;
    }
};

KV_REGISTER_CLASS(TestDriver);

// A concrete job builder whose address the tests compare with what the provider and the driver
// keep.
class Builder : public GJobCommandBuilder {
public:
    DWORD GetObjectId() const override { return 3; }
};

// An auxiliary object that tells when it goes.
class Tracked : public GPdlPeripheral::Auxiliary {
public:
    explicit Tracked(bool& deleted) : deleted_(deleted) {}
    ~Tracked() override { deleted_ = true; }

private:
    bool& deleted_;
};

// Names the document "Report" on device "LPT1:". The caller gets the command with no counted
// holder yet, so it must hold it or pass it to Send.
GDocumentStart* NewDocumentStart(GJobCommandBuilder* builder = nullptr) {
    return new GDocumentStart(KvWString("Report"), KvWString("LPT1:"), builder, nullptr, 0);
}

// A driver with a provider of recording channels.
struct DriverWithChannels {
    Journal journal;
    std::vector<std::string> events;
    // Copied into each channel the provider makes; 0 makes the document start fail with error 601.
    BOOL ready = 1;
    // The last channel the provider built; the struct does not own it, and `events` tells when it
    // was deleted.
    RecordingChannel* made = nullptr;
    // The lambda captures `this`, so a DriverWithChannels must not be copied or moved, or the
    // provider would write into the old object.
    ChannelProvider provider{[this] {
        made = new RecordingChannel;
        made->ready = ready;
        made->events = &events;
        return made;
    }};
    // Declared after `events` and `provider`, so it is destroyed first, and a channel it still
    // owns can still log into `events` while going.
    TestDriver driver{101, "pdl", &journal};

    // The counted hold releases a fresh command once Process is done, unless the answer returned
    // is that same command.
    GCountedPtr Send(GCommand* command) {
        const GCountedPtr held(command);
        return driver.Process(command);
    }
};

const GErrorCommand* AsError(const GCountedPtr& command) {
    return dynamic_cast<const GErrorCommand*>(command.Get());
}

// Replaces the whole configuration with one holding only a memory range of -100..1000 step 1; its
// value sizes the budget at the next document start.
void SetMemoryRange(GPdlPeripheral& driver, SHORT value) {
    auto* own = new GConfiguration(keys::kConfiguration);
    own->AddChild(new GRangeAttribute(-100, 1000, 1, value, keys::kMemoryRange));
    driver.SetConfiguration(own);
}

TEST(GPdlPeripheral, ADocumentStartOpensAChannelOfItsOwn) {
    DriverWithChannels d;
    SetMemoryRange(d.driver, 100);
    Builder builder;
    GDocumentStart* start = NewDocumentStart(&builder);
    const GCountedPtr held(start);
    EXPECT_EQ(d.Send(start).Get(), start);
    ASSERT_TRUE(d.made);
    EXPECT_EQ(d.provider.builder, &builder);
    EXPECT_EQ(d.provider.deviceName, KvWString("LPT1:"));
    EXPECT_EQ(d.driver.GetOutputChannel(), d.made);
    EXPECT_TRUE(d.driver.OwnsOutputChannel());
    EXPECT_EQ(start->GetOutputChannel(), d.made);
    EXPECT_EQ(d.made->documentName, KvWString("Report"));
    EXPECT_EQ(d.made->GetState(), GOutputChannel::kOpen);
    EXPECT_TRUE(d.driver.IsDocumentStarted());
    EXPECT_EQ(d.driver.GetJobBuilder(), &builder);
    EXPECT_EQ(d.driver.GetPosition(), GFilter::kBetweenPages);
    // A range of 100 gives 100 × 10485 = 1048500 bytes.
    EXPECT_EQ(d.driver.GetMemoryCapacity(), 1048500u);

    EXPECT_EQ(AsError(d.Send(new GDocumentEnd)), nullptr);
    // The document end closes the driver's own channel and deletes it.
    EXPECT_EQ(d.events, (std::vector<std::string>{"Open", "Close", "deleted"}));
    EXPECT_EQ(d.driver.GetOutputChannel(), nullptr);
    EXPECT_FALSE(d.driver.IsDocumentStarted());
    EXPECT_EQ(d.driver.GetPosition(), GFilter::kOutsideDocument);
}

TEST(GPdlPeripheral, ACarriedChannelIsUsedAsItIsAndOwnedByNobodyNew) {
    DriverWithChannels d;
    d.Send(NewDocumentStart());
    ASSERT_TRUE(d.driver.OwnsOutputChannel());
    std::vector<std::string> carriedEvents;
    RecordingChannel carried;
    carried.events = &carriedEvents;

    // A channel of its own from a document that did not end goes; the carried one stays
    // the carrier's.
    GDocumentStart* start = NewDocumentStart();
    start->SetOutputChannel(&carried);
    d.Send(start);
    // Only "deleted" follows "Open": the unfinished document's channel is dropped without a close,
    // and the carried one is not opened.
    EXPECT_EQ(d.events, (std::vector<std::string>{"Open", "deleted"}));
    EXPECT_EQ(d.driver.GetOutputChannel(), &carried);
    EXPECT_FALSE(d.driver.OwnsOutputChannel());
    EXPECT_TRUE(carriedEvents.empty()) << "not opened";

    d.Send(new GJobAbort);
    EXPECT_TRUE(carriedEvents.empty()) << "not aborted";
    EXPECT_EQ(d.driver.GetOutputChannel(), nullptr);

    // The driver's own channel handed back to it stays owned, once.
    d.Send(NewDocumentStart());
    GOutputChannel* own = d.driver.GetOutputChannel();
    GDocumentStart* again = NewDocumentStart();
    again->SetOutputChannel(own);
    d.Send(again);
    EXPECT_EQ(d.driver.GetOutputChannel(), own);
    EXPECT_TRUE(d.driver.OwnsOutputChannel());
    d.Send(new GJobAbort);
    // The third start opens a new own channel. Handing that same channel back opens it a second
    // time without deleting it, and the abort then aborts, closes and deletes it once.
    EXPECT_EQ(d.events, (std::vector<std::string>{"Open", "deleted", "Open", "Open", "Abort",
                                                  "Close", "deleted"}));
}

TEST(GPdlPeripheral, WithoutAUsableChannelTheDocumentStartAnswers601) {
    DriverWithChannels d;
    d.ready = 0;
    GDocumentStart* start = NewDocumentStart();
    const GCountedPtr held(start);
    const GCountedPtr result = d.Send(start);
    ASSERT_TRUE(AsError(result));
    EXPECT_EQ(AsError(result)->GetErrorId(), 601);
    // A channel that is not ready is released without being opened.
    EXPECT_EQ(d.events, (std::vector<std::string>{"deleted"})) << "released, never opened";
    EXPECT_EQ(d.driver.GetOutputChannel(), nullptr);
    EXPECT_EQ(start->GetOutputChannel(), nullptr);

    // No journal and no provider made for it, so the document start still answers 601.
    TestDriver alone(101, "alone", nullptr);
    GDocumentStart* unanswered = NewDocumentStart();
    const GCountedPtr heldUnanswered(unanswered);
    EXPECT_EQ(AsError(alone.Process(unanswered))->GetErrorId(), 601) << "no provider at all";
}

TEST(GPdlPeripheral, TheMemoryBudgetNeverGoesBelowNothingOrBeyondItsCapacity) {
    DriverWithChannels d;
    // Before any document start, the capacity is 0x100000 = 1048576.
    EXPECT_EQ(d.driver.GetMemoryCapacity(), 0x100000u);
    SetMemoryRange(d.driver, 1);
    d.Send(NewDocumentStart());
    // A range of 1 gives 1 × 10485 = 10485.
    EXPECT_EQ(d.driver.GetMemoryCapacity(), 10485u);
    // Each reserve answers what is left: 10485 − 10000 = 485.
    EXPECT_EQ(d.driver.ReserveDeviceMemory(10000), 485u);
    // 486 exceeds the 485 left, so the used count is clamped at the full 10485 and 0 is left.
    EXPECT_EQ(d.driver.ReserveDeviceMemory(486), 0u) << "what does not fit fills the budget";
    EXPECT_EQ(d.driver.GetMemoryUsed(), 10485u);
    // A release also answers what is left: used drops to 10000, leaving 485.
    EXPECT_EQ(d.driver.ReleaseDeviceMemory(485), 485u);
    // Releasing 20000 of 10485 used clamps at 0, so all 10485 is free again.
    EXPECT_EQ(d.driver.ReleaseDeviceMemory(20000), 10485u) << "more than used empties it";
    EXPECT_EQ(d.driver.GetMemoryUsed(), 0u);

    // Each document start sizes it again; a range of 0 or less leaves nothing to spend
    // rather than a capacity that wraps around.
    struct Case {
        SHORT value;
        DWORD capacity;
    };
    // 100 and 1000 scale by 10485, while 0 and -3 both give 0.
    for (const Case& c : {Case{100, 1048500}, Case{0, 0}, Case{-3, 0}, Case{1000, 10485000}}) {
        SCOPED_TRACE(c.value);
        // Something is reserved before each start so the check below shows that the start clears
        // the used count.
        d.driver.ReserveDeviceMemory(5);
        SetMemoryRange(d.driver, c.value);
        d.Send(NewDocumentStart());
        EXPECT_EQ(d.driver.GetMemoryCapacity(), c.capacity);
        EXPECT_EQ(d.driver.GetMemoryUsed(), 0u);
        // With a capacity of 0, reserving 1 still answers 0 rather than wrapping below zero.
        EXPECT_EQ(d.driver.ReserveDeviceMemory(1), c.capacity ? c.capacity - 1 : 0);
    }
    // Without the range only what was used is forgotten.
    d.driver.SetConfiguration(new GConfiguration(keys::kConfiguration));
    d.Send(NewDocumentStart());
    // The capacity from the last case, 10485000, stays, since there is no range to size it again.
    EXPECT_EQ(d.driver.GetMemoryCapacity(), 10485000u);
    EXPECT_EQ(d.driver.GetMemoryUsed(), 0u);

    // The mode word is the job's to set; a document start leaves it.
    EXPECT_EQ(TestDriver(101, "pdl", nullptr).GetMemoryMode(), 1);
    d.driver.SetMemoryMode(640);
    d.Send(NewDocumentStart());
    EXPECT_EQ(d.driver.GetMemoryMode(), 640);
}

TEST(GPdlPeripheral, TheLevelTableAndTheCommandEscape) {
    TestDriver driver(101, "pdl", nullptr);
    // The pairs cover 1 to 16 and also 0, 17 and -1, pinning what the driver answers outside that
    // span.
    const std::vector<std::pair<int, SHORT>> levels = {{1, 0},    {2, 5},    {5, 80},   {9, 160},
                                                       {13, 240}, {14, 245}, {15, 252}, {16, 255},
                                                       {0, 255},  {17, 0},   {-1, 252}};
    for (const auto& [n, level] : levels)
        EXPECT_EQ(driver.GetLevel(n), level) << n;
    // The literal is split because "\x1bE" would read E as one more hex digit of the escape.
    EXPECT_EQ(driver.HasCommandEscape("\x1b"
                                      "E"),
              0);
}

TEST(GPdlPeripheral, TheDriversPassKeepsItsChildrenBehindOrBeforeIt) {
    Journal journal;
    TestDriver driver(101, "pdl", &journal);
    driver.AddChild(new JournalElement(1, "add-on", &journal));
    auto send = [&](GCommand* command) {
        journal.clear();
        const GCountedPtr held(command);
        return driver.Process(command);
    };
    send(new GPageStart);
    // On a page start the driver handles it before its child.
    EXPECT_EQ(journal, (Journal{"pdl PageStart", "add-on PageStart"}));
    send(new GPageEnd);
    // On a page end the child goes first and the driver after it.
    EXPECT_EQ(journal, (Journal{"add-on PageEnd", "pdl PageEnd"}));

    driver.answer = 4;
    GPageStart* page = new GPageStart;
    const GCountedPtr refused = send(page);
    EXPECT_EQ(journal, (Journal{"pdl PageStart"})) << "a refusal stops it before the children";
    ASSERT_TRUE(AsError(refused));
    EXPECT_EQ(AsError(refused)->GetErrorId(), 4);
    // The error carries the refused page start as its detail.
    EXPECT_EQ(AsError(refused)->GetDetail(), page);
}

// A driver that writes a trailer to the job's channel when the job aborts, which reaches it
// after the driver above it, the channel's owner, has let the channel go.
class TrailerDriver : public TestDriver {
public:
    using TestDriver::TestDriver;
    // Writes only while the driver still holds a channel, and records whether that channel was
    // still open at the time.
    WORD VisitJobAbort(GJobAbort* command) override {
        if (GOutputChannel* channel = GetOutputChannel()) {
            (void)channel->WriteBytes("abort", 5, nullptr);
            trailers.push_back(channel->IsOpen() ? "open" : "closed");
        }
        return TestDriver::VisitJobAbort(command);
    }
    std::vector<std::string> trailers;
};

TEST(GPdlPeripheral, AChildStillPointingAtTheJobsChannelOutlivesItsOwnersAbort) {
    // A stored model may put one driver under another. The channel stays alive, aborted,
    // until the child lets it go too.
    DriverWithChannels d;
    auto* child = new TrailerDriver(102, "child", &d.journal);
    const GCountedPtr heldChild(child);
    d.driver.AddChild(child);
    d.Send(NewDocumentStart());
    ASSERT_TRUE(d.made);
    // The child is given the parent's channel but does not own it.
    EXPECT_EQ(child->GetOutputChannel(), d.made);
    EXPECT_FALSE(child->OwnsOutputChannel());
    d.Send(new GJobAbort);
    // "closed" shows the owner had already aborted and closed the channel when the child saw the
    // abort, yet the channel was still there to write to.
    EXPECT_EQ(child->trailers, (std::vector<std::string>{"closed"}));
    EXPECT_EQ(d.events, (std::vector<std::string>{"Open", "Abort", "Close", "deleted"}));
    EXPECT_EQ(child->GetOutputChannel(), nullptr);
    EXPECT_EQ(d.driver.GetOutputChannel(), nullptr);
}

TEST(GPdlPeripheral, ACopyStartsWithoutTheJobsObjects) {
    bool auxiliaryDeleted = false;
    Builder builder;
    DriverWithChannels d;
    d.Send(NewDocumentStart(&builder));
    d.driver.SetJobValue(9);
    d.driver.EnterNesting();
    d.driver.SetAuxiliary(GPdlPeripheral::AuxiliarySlot::kFirst,
                          std::make_unique<Tracked>(auxiliaryDeleted));

    // A copy drops the auxiliary, builder and channel but keeps the job value, the nesting and the
    // document-started state.
    const TestDriver copy(d.driver);
    EXPECT_EQ(copy.GetAuxiliary(GPdlPeripheral::AuxiliarySlot::kFirst), nullptr);
    EXPECT_EQ(copy.GetJobBuilder(), nullptr);
    EXPECT_EQ(copy.GetOutputChannel(), nullptr);
    EXPECT_EQ(copy.GetJobValue(), 9);
    EXPECT_TRUE(copy.IsNested());
    EXPECT_TRUE(copy.IsDocumentStarted());
    // Copying does not destroy the original's auxiliary.
    EXPECT_FALSE(auxiliaryDeleted);
}

TEST(GPdlPeripheral, StoredFormAddsTheJobWords) {
    TestDriver driver(101, "pdl", nullptr);
    driver.SetJobValue(-7);
    driver.EnterNesting();
    expectCountsMatchSaves(driver);
    const std::string fields = fieldsOnFile(driver);
    const size_t own = driver.GPeripheralComposite::storedByteCount();
    // The driver adds 4 + 4 + 4 + 2 + 4 = 18 bytes after the composite's own fields.
    EXPECT_EQ(fields.size(), own + 18);
    // The first word is the version, 1; the last is -7 as its 32-bit two's complement.
    EXPECT_EQ(fields.substr(own), le32(1) + le32(0) + le32(0) + le16(1) + le32(uint32_t(-7)));

    bool auxiliaryDeleted = false;
    TestDriver back;
    back.SetAuxiliary(GPdlPeripheral::AuxiliarySlot::kSecond,
                      std::make_unique<Tracked>(auxiliaryDeleted));
    const std::unique_ptr<TestDriver> restored = roundTrip(driver);
    ASSERT_TRUE(restored);
    EXPECT_EQ(restored->GetJobValue(), -7);
    EXPECT_TRUE(restored->IsNested());
    withFile(savedToFile(&driver), [&](KvBinaryFile& file) { KvRestoreIntoFromFile(file, &back); });
    // Restoring into an existing driver destroys the auxiliary it held.
    EXPECT_TRUE(auxiliaryDeleted) << "a restore drops the job's objects";
    EXPECT_EQ(back.GetJobValue(), -7);

    // Another version ends the read after its word.
    std::string other = fields;
    // Overwrites only the version word with 2, leaving the other words in place.
    other.replace(own, 4, le32(2));
    TestDriver untouched;
    withFile(other, [&](KvBinaryFile& file) { untouched.readFieldsFromFile(file); });
    // With the unknown version nothing after the word is read, so the job value and the nesting
    // keep their defaults.
    EXPECT_EQ(untouched.GetJobValue(), 0);
    EXPECT_FALSE(untouched.IsNested());
}

TEST(GPdlPeripheral, FindsTheFontListsOfItsConfiguration) {
    TestDriver bare(101, "pdl", nullptr);
    // Without a font list in the configuration, the driver still answers with an empty one.
    GDeviceFontListComposite* empty = bare.GetFontListComposite();
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->GetCount(), 0u);
    // Later calls return the same composite instead of making a new one.
    EXPECT_EQ(bare.GetFontListComposite(), empty) << "found once";

    TestDriver driver(101, "pdl", nullptr);
    auto* own = new GConfiguration(keys::kConfiguration);
    auto* lists = new GDeviceFontListComposite;
    own->AddChild(lists);
    driver.SetConfiguration(own);
    EXPECT_EQ(driver.GetFontListComposite(), lists);
}

// The printer with a driver of this base: the driver's name, and the channel they share.
TEST(GPdlPeripheral, UnderAPrinterItIsNamedAndTakesThePrintersChannel) {
    DriverWithChannels d;
    GPrinter printer(76);
    auto* driver = new TestDriver(keys::kOutputDriver, "VQL", &d.journal);
    printer.AddChild(driver);
    auto* name =
        dynamic_cast<GStringAttribute*>(printer.GetWorkingState()->FindByKey(keys::kLanguage));
    ASSERT_NE(name, nullptr);
    // Added under kOutputDriver, the driver puts its name into the printer's working state as the
    // language.
    EXPECT_EQ(name->GetValue(), KvCString("VQL"));
    // The driver works on the printer's working state itself.
    EXPECT_EQ(driver->GetWorkingState(), printer.GetWorkingState());

    GDocumentStart* start = NewDocumentStart();
    const GCountedPtr held(start);
    printer.Process(start);
    ASSERT_TRUE(d.made);
    // The printer owns the channel and passes it down; the driver only uses it.
    EXPECT_TRUE(printer.OwnsOutputChannel());
    EXPECT_EQ(driver->GetOutputChannel(), d.made);
    EXPECT_FALSE(driver->OwnsOutputChannel());
    EXPECT_EQ(d.events, (std::vector<std::string>{"Open"}));
    const GCountedPtr end(new GDocumentEnd);
    printer.Process(AsCommand(end.Get()));
    EXPECT_EQ(driver->GetOutputChannel(), nullptr);
    EXPECT_EQ(d.events, (std::vector<std::string>{"Open", "Close", "deleted"}));

    // Gone from the printer, the driver no longer names the printer's language.
    std::unique_ptr<MPersistentObject> removed(printer.RemoveChildByKey(keys::kOutputDriver));
    EXPECT_EQ(removed.get(), driver);
    EXPECT_EQ(printer.GetOutputDriver(), nullptr);
    // Removing the driver also removes the language attribute it added.
    EXPECT_EQ(printer.GetWorkingState()->FindByKey(keys::kLanguage), nullptr);
}

TEST(GPdlPeripheral, AColourPaintAppliesItselfToTheDriversPenAndBrush) {
    Journal journal;
    TestDriver driver(1, "driver", &journal);
    GColorPaint paint(new GRGBColor(200, 0, 0, 255));
    EXPECT_EQ(paint.ApplyToPen(&driver), 4);
    EXPECT_EQ(journal, Journal{"driver pen 200"});
    // ApplyToBrush reaches the base's brush call, which answers 0 and journals nothing.
    EXPECT_EQ(paint.ApplyToBrush(&driver), 0) << "the base does nothing";
}

} // namespace
