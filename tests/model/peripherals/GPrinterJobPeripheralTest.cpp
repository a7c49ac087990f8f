/*
 * Drives a two-page print job, and one the driver refuses, through a GJobCommandBuilder whose job
 * peripheral is a GPrinterJobPeripheral over a GPrinter. PrinterBuilder owns the printer, its
 * journalling job-control writer and output driver, the job settings and a provider of recording
 * channels. The tests call Setup, RequestDocument, StartJob, RequestPageStart,
 * FlushPendingPageStart and Submit in that order, then read the shared journal.
 */
#include "model/peripherals/GPrinterJobPeripheral.h"

#include "graphics/GDocumentCommand.h"
#include "graphics/GJobCommandBuilder.h"
#include "graphics/GPageCommand.h"
#include "model/GState.h"
#include "model/GValueAttribute.h"
#include "model/ModelKeys.h"
#include "model/peripherals/GPrinter.h"
#include "tests/graphics/ChannelTestSupport.h"
#include "tests/model/peripherals/PeripheralTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Journal = std::vector<std::string>;

// A builder over a printer with a journalling writer and driver.
class PrinterBuilder : public GJobCommandBuilder {
public:
    // The value attribute 248 under state 362 is the one that shows up first in the journal, as
    // "writer value 248".
    PrinterBuilder() {
        printer.AddChild(writer);
        printer.AddChild(driver);
        settings.AddChild(new GState(362));
        settings.AddChild(new GState(363));
        settings.AddChild(new GState(364));
        settings.FindByKey(362)->AddChild(new GValueAttribute(2, 248));
    }
    DWORD GetObjectId() const override { return 21; }
    GState* GetJobSettings() override { return &settings; }
    GJobPeripheral* GetJobPeripheral() override { return &peripheral; }

    // Declared before the printer and peripheral, so the journal and the deleted flag are
    // destroyed after them and still exist when the printer deletes the channel it owns.
    Journal journal;
    bool channelDeleted = false;
    ChannelProvider provider{[this] {
        auto* made = new RecordingChannel;
        made->deleted = &channelDeleted;
        return made;
    }};
    GPrinter printer{76};
    JournalElement* writer = new JournalElement(keys::kJobControl, "writer", &journal);
    JournalElement* driver = new JournalElement(keys::kOutputDriver, "driver", &journal);
    // Declared after printer, so it is built over a printer that is already constructed.
    GPrinterJobPeripheral peripheral{printer};
    GState settings{360};
};

TEST(PrinterJobPeripheral, BuilderDrivesATwoPageJobThroughThePrinter) {
    PrinterBuilder builder;
    builder.Setup();
    EXPECT_EQ(builder.GetOutputClassId(), JournalElement::kClassId) << "the driver child's class";
    builder.RequestDocument(u"Report", u"LPT1:");
    ASSERT_EQ(builder.StartJob(), 0);
    for (int page = 0; page < 2; ++page) {
        builder.RequestPageStart();
        ASSERT_EQ(builder.FlushPendingPageStart(), 0);
        ASSERT_EQ(builder.Submit(builder.MakePageEnd()), 0);
    }
    ASSERT_EQ(builder.Submit(builder.MakeDocumentEnd()), 0);
    // The commands in order; the document body's values reach both children before the
    // document start does.
    Journal commands;
    for (const std::string& entry : builder.journal) {
        // Value entries are dropped so that the command order can be compared on its own.
        if (entry.find(" value ") == std::string::npos)
            commands.push_back(entry);
    }
    const Journal expected = {
        "writer DocumentStart", "driver DocumentStart", "driver visits PageStart",
        "driver PageEnd",       "writer PageEnd",       "driver visits PageStart",
        "driver PageEnd",       "writer PageEnd",       "driver DocumentEnd",
        "writer DocumentEnd",
    };
    EXPECT_EQ(commands, expected);
    // The first four entries show that the settings' values reach the writer before the document
    // start does.
    const Journal head(builder.journal.begin(), builder.journal.begin() + 4);
    const Journal documentBody = {"writer value 248", "writer value 382", "writer value 600",
                                  "writer DocumentStart"};
    EXPECT_EQ(head, documentBody) << "the settings, attribute 379 and the word 600";
    EXPECT_EQ(builder.GetJobState(), 0u);
    EXPECT_TRUE(builder.channelDeleted) << "the printer closed the channel it owned";
}

TEST(PrinterJobPeripheral, ARefusalFromTheDriverAbortsTheJob) {
    PrinterBuilder builder;
    // The driver answers 17 to a page end. Submit returns that answer, the job is marked failed,
    // and the writer's last entry is a job abort.
    builder.driver->refuse[GPageEnd::kClassId] = 17;
    builder.Setup();
    builder.RequestDocument(u"Report", u"LPT1:");
    ASSERT_EQ(builder.StartJob(), 0);
    builder.RequestPageStart();
    ASSERT_EQ(builder.FlushPendingPageStart(), 0);
    EXPECT_EQ(builder.Submit(builder.MakePageEnd()), 17);
    EXPECT_EQ(builder.GetJobState(), GJobCommandBuilder::kJobFailed);
    EXPECT_EQ(builder.journal.back(), "writer JobAbort");
}

} // namespace
