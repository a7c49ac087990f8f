/*
 * Tests the job-control reader on whole jobs and on malformed parts. ReadJob splits a byte string
 * into a header, a body and a footer, and reports the header's lines by kind. ReadHeader and
 * ReadFooter check each part on its own, and ReaderOptions can widen the SET names a header may
 * carry.
 */
#include "tests/output/JobControlReader.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace std::string_literals;
using jobcontrol::LineKind;

const std::string kUel = "\x1B%-12345X";
// A header that breaks no rule. It starts with the exit sequence, has its JOB line first and its
// ENTER LANGUAGE line last, and mixes in free text before an @ZKM line and as a whole line.
const std::string kHeader = kUel + "@ZKM JOB NAME=\"Report\"\r\n"
                                   "@ZKM COMMENT \"Context data is not available\"\r\n"
                                   "@ZKM SET JOBATTR=\"JobAcct1=ann\"\r\n"
                                   "@ZKM RDYMSG DISPLAY = \"Hi\"\r\n"
                                   "FREE@ZKM SET DUPLEX=OFF\r\n"
                                   "@ZKM SET USERNAME=\"ann\"\r\n"
                                   "extra\r\n"
                                   "@ZKM ENTER LANGUAGE=VQL\r\n";
// The exit sequence frames the footer on both sides, and the footer's EOJ names the same job as
// the header.
const std::string kFooter = kUel + "extra\r\n@ZKM EOJ NAME=\"Report\"\r\n" + kUel;

TEST(JobControlReader, ReadsAWholeJob) {
    // The body ends with its own exit sequence, so two come in a row before the footer; the reader
    // must take the last framed part as the footer.
    const jobcontrol::Job job = jobcontrol::ReadJob(kHeader +
                                                    "\x1B"
                                                    "E data \x1B%-12345X" +
                                                    kFooter);
    ASSERT_TRUE(job.ok());
    // The header's length ends just after the CR LF of the ENTER LANGUAGE line.
    EXPECT_EQ(job.header.length, kHeader.size());
    EXPECT_EQ(job.header.language, "VQL");
    EXPECT_EQ(job.body, "\x1B"
                        "E data \x1B%-12345X")
        << "the footer is the last framed part";
    EXPECT_EQ(job.footer.jobName, "Report");
    EXPECT_EQ(job.footer.extraLines, (std::vector<std::string>{"extra"}));
    // Sets() gives the SET values in order with their quotes dropped; the JOBATTR line is counted
    // as a job attribute, not as a SET.
    EXPECT_EQ(job.header.Sets(), (std::vector<std::string>{"DUPLEX=OFF", "USERNAME=ann"}));
    const std::vector<jobcontrol::Line> free = job.header.Of(LineKind::kFreeText);
    ASSERT_EQ(free.size(), 2u);
    EXPECT_EQ(free[0].value, "FREE");
    // Text before an @ZKM on the same line becomes its own line without CR LF, while a whole free
    // line keeps its CR LF.
    EXPECT_EQ(free[1].value, "extra\r\n");
    ASSERT_EQ(job.header.Of(LineKind::kJobAttribute).size(), 1u);
    EXPECT_EQ(job.header.Of(LineKind::kJobAttribute)[0].name, "JobAcct1");
    EXPECT_EQ(job.header.Of(LineKind::kReadyMessage)[0].value, "Hi");
}

TEST(JobControlReader, SaysWhatIsNotWellFormed) {
    const std::string job = kUel + "@ZKM JOB NAME=\"R\"\r\n";
    struct Case {
        const char* rule;
        std::string header;
    };
    // Each case breaks one rule on top of the minimal valid header in job.
    const Case cases[] = {
        {"no exit sequence", "@ZKM JOB NAME=\"R\"\r\n"},
        {"no JOB line first", kUel + "@ZKM COMMENT \"x\"\r\n"},
        {"two JOB lines", job + "@ZKM JOB NAME=\"R\"\r\n"},
        {"a line without CR LF", job + "@ZKM SET QTY=2\n"},
        {"a quote inside quotes", job + "@ZKM COMMENT \"a\"b\"\r\n"},
        {"a control byte inside quotes", job + "@ZKM COMMENT \"a\x01\"\r\n"},
        {"an unquoted user name", job + "@ZKM SET USERNAME=ann\r\n"},
        {"an unknown SET name", job + "@ZKM SET COLOR=ON\r\n"},
        {"SET without a value", job + "@ZKM SET \r\n"},
        {"an unknown job attribute", job + "@ZKM SET JOBATTR=\"JobAcct5=x\"\r\n"},
        {"an unknown command", job + "@ZKM DEFAULT QTY=2\r\n"},
        {"EOJ in a header", job + "@ZKM EOJ NAME=\"R\"\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rule);
        EXPECT_FALSE(jobcontrol::ReadHeader(c.header).ok());
    }
    // With COLOR added to extraSetNames, the same SET line that failed above is accepted.
    jobcontrol::ReaderOptions options;
    options.extraSetNames = {"COLOR"};
    EXPECT_TRUE(jobcontrol::ReadHeader(job + "@ZKM SET COLOR=ON\r\n", options).ok());

    // A footer without a closing exit sequence, a footer with SET in place of EOJ, and a footer
    // with no lines at all are each rejected.
    EXPECT_FALSE(jobcontrol::ReadFooter(kUel + "@ZKM EOJ NAME=\"R\"\r\n").ok());
    EXPECT_FALSE(jobcontrol::ReadFooter(kUel + "@ZKM SET QTY=1\r\n" + kUel).ok());
    EXPECT_FALSE(jobcontrol::ReadFooter(kUel + kUel).ok());
    EXPECT_FALSE(jobcontrol::ReadJob(kHeader + "data").ok()) << "no footer";
    // The header here has no ENTER LANGUAGE line, so the whole job fails.
    EXPECT_FALSE(jobcontrol::ReadJob(job + "data" + kFooter).ok()) << "no language";
}

} // namespace
