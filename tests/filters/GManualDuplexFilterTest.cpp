/*
 * Checks a manual duplex filter that decides on a two-sided document start whether to take over
 * the printing of back sides. It weighs the printer's manual mode, the duplex-unit flag and the
 * unit's media list together with the media type and id and the letterhead switch. Engaged, it
 * spools pages to files in a folder and releases them as two passes. At a pass break it sends the
 * document start, a blank page when the page count is odd, and the even pages in reverse. At the
 * document end it sends the odd pages in order. The fixture's helpers configure the SpoolTest
 * builder, and each test must configure it before its document start is sent.
 */
#include "filters/GManualDuplexFilter.h"

#include "filters/GReverseFilter.h"
#include "kv/KvFactory.h"
#include "model/GAttributeComposite.h"
#include "model/GBin.h"
#include "model/GCustomMediaSize.h"
#include "model/GMedia.h"
#include "model/GPaperHandlingDevice.h"
#include "model/GStringAttribute.h"
#include "model/GTray.h"
#include "model/ModelKeys.h"
#include "tests/filters/SpoolTestSupport.h"
#include "tests/persist/StoredForms.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace spooltest;
using Words = std::vector<std::string>;
using Filter = GManualDuplexFilter;

// Media ids: the unit lists built by the tests name one or the other, which decides whether the
// media counts as listed.
constexpr WORD kPlainId = 1;
constexpr WORD kListedId = 9;

// A media keyed as the document's media, with a type name and id.
GMedia* Media(const char* type, WORD id) {
    auto* media = new GMedia;
    media->SetKey(keys::kMedia);
    media->SetMediaTypeName(KvCString(type));
    media->SetMediaId(id);
    return media;
}

class ManualDuplexTest : public SpoolTest {
protected:
    // The printer's configuration: manual mode, the duplex-unit flag (absent: -1) and the
    // duplex unit's media list (absent when empty and not asked for).
    void Configure(SHORT manualMode, SHORT unitFlag, bool withList, std::vector<WORD> listed = {}) {
        GConfiguration* configuration = builder_->Configuration();
        configuration->AddChild(new GValueAttribute(manualMode, keys::kBackSide));
        if (unitFlag >= 0)
            configuration->AddChild(new GValueAttribute(unitFlag, keys::kDuplexUnit));
        if (withList) {
            auto* list = new GAttributeComposite(keys::kDuplexMedia);
            for (const WORD id : listed)
                list->AddChild(new GValueAttribute(SHORT(id), 0));
            configuration->AddChild(list);
        }
    }
    // The paper handling: an input device with trays 2 and 7 (tray 7 of device code
    // deviceCode), an output device with bin 1 whose third value is given.
    void Devices(LONG deviceCode, LONG binThirdValue) {
        auto* devices = new GAttributeComposite(keys::kPaperHandlingDevices);
        auto* input =
            new GPaperHandlingDevice("Input", GPaperHandlingDevice::kInputDevice, 0, 1, 0, 0, 0);
        auto* trays = new GAttributeComposite(0);
        trays->AddChild(new GTray("Tray 2", 2, 0, 0, 100, 0, nullptr, 0));
        trays->AddChild(new GTray("Tray 7", 7, deviceCode, 0, 100, 0, nullptr, 0));
        // AddModel must accept the tray composite, or the devices would be built without trays.
        EXPECT_TRUE(input->AddModel(1, trays));
        devices->AddChild(input);
        auto* output =
            new GPaperHandlingDevice("Output", GPaperHandlingDevice::kOutputDevice, 0, 1, 0, 0, 0);
        auto* bins = new GAttributeComposite(0);
        bins->AddChild(new GBin(0, "Bin", 1, 0, 0, 100, 0, binThirdValue, 0, nullptr, nullptr, 0));
        EXPECT_TRUE(output->AddModel(1, bins));
        devices->AddChild(output);
        builder_->Configuration()->AddChild(devices);
    }
    // A document start with the duplex value, the media and the output bin 1.
    GCommand* DuplexStart(SHORT duplex, GMedia* media = Media("Plain", kPlainId), SHORT p = -1) {
        GCommand* start = DocumentStart({{keys::kDuplex, duplex}, {keys::kOutputBin, 1}});
        if (media)
            start->GetBody()->AddChild(media);
        if (p >= 0)
            start->GetBody()->AddChild(new GValueAttribute(p, keys::kLetterheadSwitch));
        return start;
    }
    // The printer as in the passes of the tests: manual mode 3, an output bin whose third
    // value is not 1, the pass-two tray installed.
    void PassPrinter(LONG deviceCode = 0) {
        Configure(3, 1, true, {kListedId});
        Devices(deviceCode, 2);
    }
    // The page start of the replay composite's member at index.
    static GCountedPtr StartAt(const GCountedPtr& replay, uint32_t index) {
        return FindIn(AsCommand(static_cast<GCommandComposite*>(replay.Get())->MemberAt(index)),
                      GPageStart::kClassId);
    }
};

// In this table only manual mode 1 engages, and only when there is no unit, the media is unlisted,
// or 905 is 1. Labels and Transparency never engage. Engaging always leaves duplex at 0 in the
// body.
TEST_F(ManualDuplexTest, EngagesAsTheMediaAndTheDuplexUnitDecide) {
    struct Case {
        const char* what;
        SHORT manualMode, unitFlag;
        bool withList;
        std::vector<WORD> listed;
        const char* media;
        SHORT p;
        bool engages;
        SHORT duplexAfter;
    };
    const std::vector<Case> cases = {
        {"labels on a duplex unit with a list", 1, 1, true, {kListedId}, "Labels", -1, false, 0},
        {"manual, unit, no list", 1, 1, false, {}, "Plain", -1, false, 1},
        {"manual, unit, listed media without 905", 1, 1, true, {kPlainId}, "Plain", -1, false, 1},
        {"manual, unit, listed media with 905 = 1", 1, 1, true, {kPlainId}, "Plain", 1, true, 0},
        {"manual, unit, unlisted media", 1, 1, true, {kListedId}, "Plain", -1, true, 0},
        {"manual, unit, unlisted transparency",
         1,
         1,
         true,
         {kListedId},
         "Transparency",
         -1,
         false,
         0},
        {"manual without a unit", 1, 0, false, {}, "Plain", -1, true, 0},
        {"manual without a unit, labels", 1, 0, false, {}, "Labels", -1, false, 1},
        {"no manual mode, unit, no list", 0, 1, false, {}, "Plain", -1, false, 1},
        {"no manual mode, unit, listed media", 0, 1, true, {kPlainId}, "Plain", -1, false, 1},
        {"no manual mode, unit, unlisted media", 0, 1, true, {kListedId}, "Plain", -1, false, 0},
        {"no manual mode, unit flag absent, listed",
         0,
         -1,
         true,
         {kPlainId},
         "Plain",
         -1,
         false,
         1},
        {"no manual mode, no unit", 0, 0, false, {}, "Plain", -1, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new builder per case keeps each case's configuration from adding to the last one.
        builder_ = std::make_unique<SpoolBuilder>(0, printer_.get());
        Configure(c.manualMode, c.unitFlag, c.withList, c.listed);
        Filter filter;
        GCommand* start =
            DuplexStart(1, Media(c.media, WORD(c.media[0] == 'P' ? kPlainId : kListedId)), c.p);
        const GCountedPtr held(start);
        const GCountedPtr answer = filter.Process(start);
        EXPECT_EQ(filter.IsEngaged(), c.engages);
        EXPECT_EQ(filter.IsEnabled(), c.engages);
        // Once engaged, the filter keeps the start and answers with something else; otherwise the
        // start comes back as it was.
        EXPECT_EQ(answer.Get() == start, !c.engages);
        EXPECT_EQ(ValueOf(start->GetBody(), keys::kDuplex), c.duplexAfter);
        // A job abort ends each case so the filter lets go of anything it kept.
        Send(filter, new GJobAbort);
    }
}

// A form the printer's set-up named after a paper the spooler knows only as a form
// (Executive (JIS), 16K) is printed as custom paper: the sheet lets it be printed on both
// sides as that paper, and so does the duplex unit that takes the paper. Another user form
// is custom paper, which no unit's list names.
TEST_F(ManualDuplexTest, ANamedFormIsThePaperItStandsFor) {
    // The media id the tests treat as custom paper.
    constexpr WORD kCustomPaper = 0x4000;
    const struct {
        const char* name;
        SHORT duplexAfter;
    } rows[] = {{"Executive (JIS)", 1}, {"16K", 0}, {"Tiny", 0}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        builder_ = std::make_unique<SpoolBuilder>(0, printer_.get());
        // No manual mode and a unit whose list holds ids 1 and 42, so the filter never engages;
        // only the duplex value differs by row.
        Configure(0, 1, true, {1, 42});
        auto settings = std::make_unique<GState>(0);
        // The paper size 16453 matches the custom size entry below, whose name is what varies by
        // row.
        settings->AddChild(new GValueAttribute(16453, keys::kPaperSize));
        auto* sizes = new GAttributeComposite(keys::kCustomSizes);
        sizes->AddChild(new GCustomMediaSize(16453, KvCString(row.name), 3, 216000, 330000, 0));
        settings->AddChild(sizes);
        builder_->SetJobSettings(std::move(settings));
        Filter filter;
        GCommand* start = DuplexStart(1, Media("Plain", kCustomPaper));
        const GCountedPtr held(start);
        filter.Process(start);
        EXPECT_FALSE(filter.IsEngaged());
        EXPECT_EQ(ValueOf(start->GetBody(), keys::kDuplex), row.duplexAfter);
        Send(filter, new GJobAbort);
    }
}

// With duplex 0, every command comes back as the same object, and the filter stays disabled with
// weight 0.
TEST_F(ManualDuplexTest, OneSidedDocumentsPassUnchanged) {
    Configure(1, 0, false);
    Filter filter;
    for (GCommand* command :
         {DuplexStart(0), PageStart(1), Graphic(), static_cast<GCommand*>(new GPageEnd),
          static_cast<GCommand*>(new GDocumentEnd)}) {
        const GCountedPtr held(command);
        EXPECT_EQ(filter.Process(command).Get(), command);
    }
    EXPECT_FALSE(filter.IsEnabled());
    EXPECT_EQ(filter.GetWeight(), 0u);
}

TEST_F(ManualDuplexTest, FivePagesGoInTwoPassesWithABlankSixth) {
    PassPrinter();
    // Built through the factory by class id; this filter starts with reinsertion tray 0 and is the
    // one that marks the document end.
    std::unique_ptr<Filter> made(static_cast<Filter*>(KvTheFactory()->create(Filter::kClassId)));
    ASSERT_TRUE(made);
    Filter& filter = *made;
    EXPECT_EQ(filter.GetReinsertionTray(), 0);
    Send(filter, DuplexStart(2));
    // Once engaged on a two-sided start, the weight is 4; after the second pass it drops back to
    // 0.
    EXPECT_EQ(filter.GetWeight(), 4u);
    for (int page = 1; page <= 5; ++page)
        ASSERT_TRUE(SendPage(filter, page, {{keys::kPaperSource, 2}, {keys::kOrientation, 90}}));
    EXPECT_EQ(filter.GetFirstPassOrder(), 3u);
    EXPECT_EQ(filter.GetSecondPassOrder(), 0u);
    const Words files = FilesIn(Folder(filter));
    // Each spool file name must appear exactly once in the filter's folder.
    for (const char* name : {"0.dpg", "4.dpg", "0.dft"})
        EXPECT_EQ(std::count(files.begin(), files.end(), name), 1) << name;

    const GCountedPtr first = Send(filter, new GPassBreak);
    // Five pages leave the first pass with three back sides: a blank to even out the count, then 4
    // and 2 in reverse.
    EXPECT_EQ(Spelt(first), (Words{"DS", "blank", "P4", "P2", "PB"}));
    // First-pass pages are turned; the second pass keeps its rotation.
    EXPECT_EQ(ValueOf(AsCommand(StartAt(first, 2).Get())->GetBody(), keys::kOrientation), 270);
    const GCountedPtr second = Send(filter, new GDocumentEnd);
    EXPECT_EQ(Spelt(second), (Words{"P1", "P3", "P5", "DE"}));
    EXPECT_EQ(ValueOf(AsCommand(StartAt(second, 0).Get())->GetBody(), keys::kOrientation), 90);
    // The factory's filter marks the document end.
    auto* end = AsCommand(static_cast<GCommandComposite*>(second.Get())->MemberAt(3));
    EXPECT_EQ(ValueOf(end->GetBody(), keys::kOperatorMessage), 1);
    auto* text = dynamic_cast<GStringAttribute*>(end->GetBody()->FindByKey(keys::kMessage));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->GetValue(), KvCString("test"));
    EXPECT_EQ(filter.GetWeight(), 0u);
}

// A two-sided document whose pages have nowhere to go fails at its start, naming the folder
// and why, rather than print on one side.
TEST_F(ManualDuplexTest, WithoutAFolderForItsPagesTheDocumentFails) {
    // TempDirectoryLocation points at a folder that does not exist, so spooling cannot start.
    PassPrinter();
    ASSERT_TRUE(printer_->SetText(u"TempDirectoryLocation",
                                  platform::WinPath::fromPosix(temp_.file("missing"))));
    Filter filter;
    const GCountedPtr failed = Send(filter, DuplexStart(2));
    // The whole answer is a single error command carrying the path, ENOENT, and the fact that the
    // failure happened while making the folder.
    ASSERT_EQ(Spelt(failed), Words{"error2"});
    const KvFileFailure& failure = static_cast<GErrorCommand*>(failed.Get())->GetFileFailure();
    EXPECT_EQ(failure.file, temp_.file("missing"));
    EXPECT_EQ(failure.systemError, ENOENT);
    EXPECT_TRUE(failure.makingFolder);
    EXPECT_FALSE(filter.IsEnabled());
    EXPECT_EQ(filter.GetWeight(), 0u);
}

TEST_F(ManualDuplexTest, DuplexValue1LeavesFirstPassPagesUnturned) {
    PassPrinter();
    // Reinsertion tray 7.
    Filter filter(7);
    Send(filter, DuplexStart(1));
    ASSERT_TRUE(SendPage(filter, 1, {{keys::kOrientation, 90}}));
    ASSERT_TRUE(SendPage(filter, 2, {{keys::kOrientation, 90}}));
    const GCountedPtr first = Send(filter, new GPassBreak);
    // Two pages need no blank. With duplex 1 the first-pass page keeps orientation 90.
    EXPECT_EQ(Spelt(first), (Words{"DS", "P2", "PB"}));
    EXPECT_EQ(ValueOf(AsCommand(StartAt(first, 1).Get())->GetBody(), keys::kOrientation), 90);
    const GCountedPtr second = Send(filter, new GDocumentEnd);
    // A reinsertion tray of its own: no mark.
    auto* end = AsCommand(static_cast<GCommandComposite*>(second.Get())->MemberAt(1));
    EXPECT_EQ(end->GetBody()->FindByKey(keys::kOperatorMessage), nullptr);
}

// Device code 1 on tray 7: only the first second-pass page comes from tray 7, and the rest return
// to tray 2, where they were sent from. With code 0, all three come from tray 7.
TEST_F(ManualDuplexTest, ATrayOfDeviceCode1FeedsTheSecondPassFromTheFirstPagesTray) {
    for (const LONG code : {1, 0}) {
        SCOPED_TRACE(code);
        builder_ = std::make_unique<SpoolBuilder>(0, printer_.get());
        PassPrinter(code);
        Filter filter(7);
        Send(filter, DuplexStart(2));
        for (int page = 1; page <= 5; ++page)
            ASSERT_TRUE(SendPage(filter, page, {{keys::kPaperSource, 2}}));
        EXPECT_EQ(filter.GetTrayDeviceCode(), code);
        Send(filter, new GPassBreak);
        const GCountedPtr second = Send(filter, new GDocumentEnd);
        ASSERT_EQ(Spelt(second), (Words{"P1", "P3", "P5", "DE"}));
        std::vector<SHORT> trays;
        for (uint32_t i = 0; i < 3; ++i)
            trays.push_back(
                ValueOf(AsCommand(StartAt(second, i).Get())->GetBody(), keys::kPaperSource));
        EXPECT_EQ(trays, code == 1 ? (std::vector<SHORT>{7, 2, 2}) : (std::vector<SHORT>{7, 7, 7}));
    }
}

TEST_F(ManualDuplexTest, WithoutAPassBreakTheDocumentEndSendsBothPasses) {
    PassPrinter();
    Filter filter;
    Send(filter, DuplexStart(2));
    for (int page = 1; page <= 3; ++page)
        ASSERT_TRUE(SendPage(filter, page));
    // Without a pass break, both passes come out together at the document end, with a blank for
    // the odd three pages.
    EXPECT_EQ(Spelt(Send(filter, new GDocumentEnd)),
              (Words{"DS", "blank", "P2", "P1", "P3", "DE"}));
}

TEST_F(ManualDuplexTest, ASecondPassBreakPassesUnchanged) {
    PassPrinter();
    Filter filter;
    Send(filter, DuplexStart(2));
    ASSERT_TRUE(SendPage(filter, 1));
    Send(filter, new GPassBreak);
    GCommand* again = new GPassBreak;
    const GCountedPtr held(again);
    // After the first pass has gone, a further pass break is returned unchanged.
    EXPECT_EQ(filter.Process(again).Get(), again);
}

TEST_F(ManualDuplexTest, AJobAbortDropsEverything) {
    PassPrinter();
    Filter filter;
    Send(filter, DuplexStart(2));
    ASSERT_TRUE(SendPage(filter, 1));
    // Page 2 is left open when the abort arrives.
    Send(filter, PageStart(2));
    Send(filter, new GJobAbort);
    EXPECT_FALSE(filter.IsEnabled());
    EXPECT_FALSE(filter.IsEngaged());
    // Once the database releases what it holds, no spool folder may remain.
    builder_->Database().ReleaseAll();
    EXPECT_EQ(SpoolFolders(), Words{});
}

TEST_F(ManualDuplexTest, StoresTheElementsPartAndItsVersionWord) {
    Filter filter(7, 3);
    EXPECT_EQ(filter.classId(), 1110);
    EXPECT_TRUE(filter.IsClassId(751));
    // After a round trip the two filters compare equal, yet the reinsertion tray comes back as 0,
    // while the copy constructor keeps 7.
    const std::unique_ptr<Filter> back = roundTrip(filter);
    ASSERT_TRUE(back);
    EXPECT_TRUE(back->equals(&filter));
    EXPECT_EQ(back->GetReinsertionTray(), 0) << "the tray is not stored";
    const Filter copy(filter);
    EXPECT_EQ(copy.GetReinsertionTray(), 7);
}

TEST_F(ManualDuplexTest, ManualDuplexThenReverseOrderReversesEachPass) {
    PassPrinter();
    Filter duplex;
    GReverseFilter reverse;
    // Holds each command while it passes through the duplex filter and then the reverse filter,
    // and returns the reverse filter's answer.
    const auto both = [&](GCommand* command) {
        const GCountedPtr held(command);
        const GCountedPtr middle = duplex.Process(command);
        return reverse.Process(AsCommand(middle.Get()));
    };
    GCommand* start = DuplexStart(2);
    // Asks for reverse page order, which the reverse filter applies to each pass separately.
    start->GetBody()->AddChild(new GValueAttribute(1, keys::kReversePageOrder));
    both(start);
    for (int page = 1; page <= 5; ++page)
        for (GCommand* command : {PageStart(page), Graphic(), static_cast<GCommand*>(new GPageEnd)})
            both(command);
    // Each pass is reversed within itself: the first pass's blank moves to the end, and the second
    // pass runs 5, 3, 1.
    EXPECT_EQ(Spelt(both(new GPassBreak)), (Words{"DS", "P2", "P4", "blank", "PB"}));
    EXPECT_EQ(Spelt(both(new GDocumentEnd)), (Words{"P5", "P3", "P1", "DE"}));
    // After the document end the reverse filter has let go as well.
    EXPECT_FALSE(reverse.IsEngaged());
}

} // namespace
