// A whole job under the printer peripheral: the writer (key 106) frames what the output
// driver (key 101) writes into the channel the printer opened.
#include "graphics/GJobCommandBuilder.h"
#include "graphics/GPageCommand.h"
#include "kv/KvFactory.h"
#include "model/ModelKeys.h"
#include "model/peripherals/GPrinter.h"
#include "output/GPdlPeripheral.h"
#include "tests/output/JobControlReader.h"
#include "tests/output/jobcontrol/JobControlTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// An output driver that writes a line of its own at job start, at each page and at job end.
class FramedDriver : public GPdlPeripheral {
    // Declares the driver to the KV factory under its class id; KV_REGISTER_CLASS below completes
    // the registration.
    KV_CLASS(FramedDriver, 0x7E61, Trusted);

public:
    FramedDriver() = default;
    // Keyed as the output driver so the printer gives it that role; the name set here is read back
    // from the header as its language, "VQL" in the tests.
    explicit FramedDriver(const char* name) : GPdlPeripheral(keys::kOutputDriver) { SetName(name); }
    FramedDriver(const FramedDriver& other) = default;

    WORD VisitDocumentStart(GDocumentStart* command) override {
        // A nonzero answer from the base means the start was refused, and then nothing is written.
        if (const WORD refused = GPdlPeripheral::VisitDocumentStart(command))
            return refused;
        return Write("<job>");
    }
    WORD VisitPageStart(GPageStart* command) override {
        // The base's answer is dropped here, so "<page>" is written whatever the base returned.
        GPdlPeripheral::VisitPageStart(command);
        return Write("<page>");
    }
    WORD VisitDocumentEnd(GDocumentEnd* command) override {
        // Writes before calling the base, while the channel is still attached; a failed write
        // returns its code and skips the base's end.
        if (const WORD failed = Write("</job>"))
            return failed;
        return GPdlPeripheral::VisitDocumentEnd(command);
    }

private:
    WORD Write(const char* text) {
        DWORD written = 0;
        // Answers 1 when no channel is attached, otherwise the channel's own answer; the byte
        // count written is not used.
        return GetOutputChannel() ? GetOutputChannel()->Write(KvCString(text), &written) : 1;
    }
};

KV_REGISTER_CLASS(FramedDriver);

// Only the object id is overridden; the document start carries this builder to whatever supplies
// the channel.
class Builder : public GJobCommandBuilder {
public:
    DWORD GetObjectId() const override { return 9; }
};

// A printer holding the writer and a driver named VQL, with a provider of channels.
struct PrinterJob {
    // Filled by the channel the provider makes, e.g. "Open", "Close", "deleted" for a whole job.
    std::vector<std::string> events;
    // What the last channel received, once it is gone.
    std::string bytes;
    // Each channel made writes into bytes, so the test can still read what was sent after the
    // channel has been deleted at document end.
    ChannelProvider provider{[this] {
        auto* made = new LeavingChannel(&bytes);
        made->events = &events;
        return made;
    }};
    Builder builder;
    // Declared last, the printer is destroyed first, before the builder, provider and buffers it
    // may still point at.
    GPrinter printer{76};

    PrinterJob() {
        // The writer and the driver are added as the printer's children; the writer frames what
        // the driver writes.
        printer.AddChild(new GZKM(keys::kJobControl));
        printer.AddChild(new FramedDriver("VQL"));
    }

    GCountedPtr Send(GCommand* command) {
        // Keeps a counted reference for the call, so the command is released once Send returns.
        const GCountedPtr held(command);
        return printer.Process(command);
    }
    // A document whose body holds the settings, with one page.
    void Print(GState* body) {
        // The start carries the builder and the body of settings; the device name goes to the
        // channel provider.
        Send(new GDocumentStart(KvWString("Report"), KvWString("LPT1:"), &builder, body, 0));
        Send(new GPageStart);
        Send(new GPageEnd);
        Send(new GDocumentEnd);
    }
};

TEST_F(JobControlTest, TheHeaderAndTheFooterFrameTheDriversJob) {
    PrinterJob job;
    auto* body = new GState(keys::kDocumentBody);
    // Two settings in the document body; the header is expected to carry them as the SET lines
    // checked below.
    body->AddChild(new GValueAttribute(1, 248));
    body->AddChild(new GValueAttribute(2, 247));
    job.Print(body);
    // The printer's channel sees exactly one open and one close, and is deleted after the job.
    EXPECT_EQ(job.events, (std::vector<std::string>{"Open", "Close", "deleted"}))
        << "the printer's channel, opened and closed once";

    const jobcontrol::Job read = jobcontrol::ReadJob(job.bytes);
    ASSERT_TRUE(read.ok()) << testing::PrintToString(read.errors)
                           << testing::PrintToString(read.header.errors);
    EXPECT_EQ(read.header.language, "VQL");
    EXPECT_EQ(read.header.Sets(),
              (std::vector<std::string>{"QTY=2", "OUTBIN=UPPER", "RESOLUTION=600"}));
    // The driver's own lines stand between the header and the footer, untouched.
    EXPECT_EQ(read.body, "<job><page></job>");
    EXPECT_EQ(read.footer.jobName, "Report");
    // The last 42 bytes are the whole footer, as the footer test in the writer's own tests
    // measures it.
    EXPECT_EQ(job.bytes.substr(job.bytes.size() - 42),
              "\x1B%-12345X@ZKM EOJ NAME=\"Report\"\r\n\x1B%-12345X");
}

TEST_F(JobControlTest, SwitchedOffTheDriversJobStandsAlone) {
    PrinterJob job;
    auto* body = new GState(keys::kDocumentBody);
    // A value of 0 for kJobControlCommands switches the writer off, so only the driver's lines
    // reach the channel.
    body->AddChild(new GValueAttribute(0, keys::kJobControlCommands));
    job.Print(body);
    EXPECT_EQ(job.bytes, "<job><page></job>");
}

TEST_F(JobControlTest, AJobAbortUnderThePrinterEndsWithoutAFooter) {
    PrinterJob job;
    job.Send(new GDocumentStart(KvWString("Report"), KvWString("LPT1:"), &job.builder, nullptr, 0));
    job.Send(new GJobAbort);
    const jobcontrol::Header header = jobcontrol::ReadHeader(job.bytes);
    EXPECT_TRUE(header.ok());
    // After the header only the driver's "<job>" follows: the abort adds no footer.
    EXPECT_EQ(job.bytes.substr(header.length), "<job>");
    EXPECT_EQ(job.events, (std::vector<std::string>{"Open", "Abort", "Close", "deleted"}));
}

TEST_F(JobControlTest, AWriterHandedToThePrinterIsInstalledAsACopy) {
    PrinterJob job;
    GZKM given(keys::kJobControl);
    given.SetName(KvCString("given"));
    // Apply answers 0 and installs the writer in the printer; the printer holds a copy, not the
    // object given.
    EXPECT_EQ(given.Apply(&job.printer), 0);
    GFilter* installed = job.printer.GetJobControl();
    ASSERT_TRUE(dynamic_cast<GZKM*>(installed));
    EXPECT_NE(installed, &given);
    EXPECT_EQ(installed->GetName(), KvCString("given"));
    // The installed copy shares the printer's working state rather than keeping its own.
    EXPECT_EQ(installed->GetWorkingState(), job.printer.GetWorkingState());

    // A null body still gives a readable job whose header names the driver's language.
    job.Print(nullptr);
    const jobcontrol::Job read = jobcontrol::ReadJob(job.bytes);
    EXPECT_TRUE(read.ok());
    EXPECT_EQ(read.header.language, "VQL");
}

} // namespace
