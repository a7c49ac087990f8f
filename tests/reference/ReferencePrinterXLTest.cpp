// The XL variant of the reference printer: its output driver replaced by an XL driver
// through the printer's install operation, and a whole job through the printer, framed by
// the job-control writer, whose body the XL reader accepts.
#include "graphics/GDocumentCommand.h"
#include "graphics/GJobCommandBuilder.h"
#include "graphics/GPageCommand.h"
#include "model/GMedia.h"
#include "model/GState.h"
#include "model/ModelKeys.h"
#include "model/peripherals/GPrinter.h"
#include "output/xl/GQuillet.h"
#include "reference/ReferencePrinter.h"
#include "reference/ReferencePrinterParts.h"
#include "tests/output/JobControlReader.h"
#include "tests/output/jobcontrol/JobControlTestSupport.h"
#include "tests/output/xl/stream/XlReader.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

class Builder : public GJobCommandBuilder {
public:
    DWORD GetObjectId() const override { return 9; }
};

// Builds the XL variant, checks that the printer holds one output driver and that it is the
// GQuillet named "XL", then sends the smallest whole job and reads the captured bytes back through
// both readers.
TEST_F(JobControlTest, TheXLVariantPrintsAJobTheReaderAccepts) {
    const std::unique_ptr<MPersistentObject> root = BuildReferencePrinter(OutputLanguage::kXL);
    ASSERT_TRUE(root);
    auto* printer = dynamic_cast<GPrinter*>(root->FindByKey(keys::kPrinter));
    ASSERT_NE(printer, nullptr);
    auto* driver = dynamic_cast<GQuillet*>(printer->GetOutputDriver());
    ASSERT_NE(driver, nullptr) << "the key-101 child is the XL driver";
    EXPECT_EQ(driver->GetName(), KvCString("XL"));
    // Counting children by the output-driver key shows that installing the XL driver replaced the
    // one already there: two children with that key would fail the count of 1.
    const std::vector<GFilter*> children = printer->GetChildElements();
    EXPECT_EQ(std::count_if(children.begin(), children.end(),
                            [](GFilter* child) { return child->Key() == keys::kOutputDriver; }),
              1);

    std::string bytes;
    // Each channel the printer opens is a LeavingChannel that appends to `bytes`, so the string
    // ends up holding everything the job wrote. The provider has to stay alive until the last
    // command has been processed.
    ChannelProvider provider{[&bytes] { return new LeavingChannel(&bytes); }};
    Builder builder;
    // Each command is made with new and held by a GCountedPtr for the length of Process, so the
    // caller keeps no pointer to it afterwards.
    auto send = [&](GCommand* command) {
        const GCountedPtr held(command);
        return printer->Process(command);
    };
    // Document start, page start, page end and document end, in that order, form the smallest job;
    // the builder passed here answers object id 9.
    send(new GDocumentStart(KvWString("Report"), KvWString("LPT1:"), &builder, nullptr, 0));
    send(new GPageStart);
    send(new GPageEnd);
    send(new GDocumentEnd);

    // ReadJob separates the job-control framing into a header and a body; if the framing is
    // refused, its errors are printed.
    const jobcontrol::Job read = jobcontrol::ReadJob(bytes);
    ASSERT_TRUE(read.ok()) << testing::PrintToString(read.errors);
    EXPECT_EQ(read.header.language, "XL");
    const std::vector<uint8_t> body(read.body.begin(), read.body.end());
    // Only the body is parsed as an XL stream; the header was already checked to name the language
    // "XL".
    const XlStreamContents job = ReadXlStream(body);
    ASSERT_TRUE(job.ok) << job.error;
    EXPECT_EQ(job.comment, "Tarn XL Driver Version 4.2.1.8");
    // The whole sequence of operator codes is compared exactly, so any operator added, dropped or
    // reordered by the driver fails here.
    EXPECT_EQ(job.codes(), (std::vector<uint8_t>{0x41, 0x48, 0x43, 0x7F, 0x44, 0x49, 0x42}));
}

// An XL page names its paper the way the printer's job control names it, not by the VQL
// escape that the copied configuration of the VQL driver held.
TEST_F(JobControlTest, TheXLVariantsPagesNameTheirPaper) {
    const std::unique_ptr<MPersistentObject> root = BuildReferencePrinter(OutputLanguage::kXL);
    ASSERT_TRUE(root);
    auto* printer = dynamic_cast<GPrinter*>(root->FindByKey(keys::kPrinter));
    ASSERT_NE(printer, nullptr);
    // Each paper id from the reference printer is paired with the name its XL page is expected to
    // carry.
    const std::pair<WORD, const char*> papers[] = {{refprinter::kA4, "A4"},
                                                   {refprinter::kLetter, "LETTER"}};
    // Every paper runs its own job with a fresh string, provider and builder, so `bytes` holds
    // only that paper's output.
    for (const auto& [id, name] : papers) {
        SCOPED_TRACE(name);
        std::string bytes;
        ChannelProvider provider{[&bytes] { return new LeavingChannel(&bytes); }};
        Builder builder;
        auto send = [&](GCommand* command) {
            const GCountedPtr held(command);
            return printer->Process(command);
        };
        // The page state given to GPageStart holds one GMedia naming the paper and carrying its
        // id; every other size and resolution is the same for both papers.
        auto* page = new GState(256);
        page->AddChild(new GMedia(name, {4961, 7016}, {4761, 6816}, {100, 100}, 0, id, 600, 600,
                                  259, 0, "", ""));
        send(new GDocumentStart(KvWString("Report"), KvWString("LPT1:"), &builder, nullptr, 0));
        send(new GPageStart(page, 0));
        send(new GPageEnd);
        send(new GDocumentEnd);

        const jobcontrol::Job read = jobcontrol::ReadJob(bytes);
        ASSERT_TRUE(read.ok()) << testing::PrintToString(read.errors);
        const XlStreamContents job =
            ReadXlStream(std::vector<uint8_t>(read.body.begin(), read.body.end()));
        ASSERT_TRUE(job.ok) << job.error;
        // Finds the first operator with code 0x43 and compares the text of its 0x25 value with the
        // paper name. For the refprinter::kA4 case it must read "A4".
        const auto begin = std::find_if(job.operators.begin(), job.operators.end(),
                                        [](const XlOperator& op) { return op.code == 0x43; });
        ASSERT_NE(begin, job.operators.end());
        EXPECT_EQ(begin->value(0x25).text(), name);
    }
}

} // namespace
