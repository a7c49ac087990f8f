/*
 * Tests VqlReader on small hand-built jobs: one whole job read into item texts, a table of inputs
 * each refused with the reader's exact error text, and the rule that escape data must be present
 * in full. Each test calls the one-argument Read, so data are held and items are kept in the job.
 */
#include "tests/output/vql/VqlReader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Texts = std::vector<std::string>;

TEST(VqlReader, SplitsAJobIntoItsItems) {
    // "RO0IR0" has no ";" between commands: the next upper-case letter ends RO. The PE bytes trace
    // as G (71−63=8) then 0xC2 (194−191=3, shifted 6 gives 192), so 200; its low bit is the sign,
    // giving 100.
    const std::string job = std::string("\x1B%-12345X@ZKM JOB NAME=\"Report\"\r\nX@ZKM SET "
                                        "QTY=2\r\n@ZKM ENTER LANGUAGE=VQL\r\n") +
                            "\x1B"
                            "E\x1B*p100x-20Y\x1B%B"
                            "SC0,1.6934,0,-1.6934,2;RO0IR0,100,0,100" +
                            "WUAC8,4SP1PW0TD1IWPE<G\xC2\x47\xC2=\xBF;LBtext\x03" +
                            "\x1B%0A\x1B&l1X\x0C" + std::string(3, '\0') +
                            "\x1B%-12345X@X\r\n@ZKM EOJ NAME=\"Report\"\r\n\x1B%-12345X";
    const VqlJob read = VqlReader::Read(job);
    ASSERT_TRUE(read.ok()) << read.error << " at " << read.errorOffset;
    // The 0x0C and three NUL bytes are one run of plain bytes; they are not printable, so they
    // show as their count. The text after the second exit does not begin "@ZKM JOB ", so it is
    // read as a footer, and the reader adds the closing exit itself.
    EXPECT_EQ(read.Texts(), (Texts{"ESC%-12345X",
                                   "@ZKM JOB NAME=\"Report\"",
                                   "X@ZKM SET QTY=2",
                                   "@ZKM ENTER LANGUAGE=VQL",
                                   "ESCE",
                                   "ESC*p100x-20Y",
                                   "ESC%B",
                                   "SC0,1.6934,0,-1.6934,2",
                                   "RO0",
                                   "IR0,100,0,100",
                                   "WU",
                                   "AC8,4",
                                   "SP1",
                                   "PW0",
                                   "TD1",
                                   "IW",
                                   "PE<,100,100,=,0",
                                   "LBtext",
                                   "ESC%0A",
                                   "ESC&l1X",
                                   "bytes[4]",
                                   "ESC%-12345X",
                                   "@X",
                                   "@ZKM EOJ NAME=\"Report\"",
                                   "ESC%-12345X"}));
    // "x" is lower case, so it continues the escape with another group, and the upper-case "Y"
    // ends it.
    EXPECT_EQ(read.items[5].groups.size(), 2u);
    EXPECT_EQ(read.items[5].groups[0].letter, 'x');
}

TEST(VqlReader, RefusesWhatNoTemplateWrites) {
    const struct {
        std::string job;
        const char* why;
    } cases[] = {
        {"\x1B&l1Q", "no template writes ESC&l with Q"},
        {"\x1B?1A", "an escape of no known family"},
        {"\x1B&l1", "an escape group without its letter"},
        {"\x1B%B"
         "SC1,2",
         "DVL/2 SC with 2 parameters"},
        {"\x1B%B"
         "ZZ1",
         "no template writes DVL/2 ZZ"},
        {"\x1B%B"
         "IR0,100",
         "DVL/2 IR with 2 parameters"},
        {"\x1B%B"
         "RO0",
         "the job ends inside DVL/2"},
        {"\x1B%B"
         "PE<G",
         "a PE command without its end"},
        {"\x1B%B"
         "LBabc",
         "a label without its end"},
        {"\x1B%B"
         "\x1B&l1X",
         "an escape inside DVL/2"},
        // The job-control part as the job-control reader reads it.
        {"\x1B%-12345X@ZKM", "a job-control footer without its closing exit"},
        {"\x1B%-12345X@ZKM JOB NAME=\"R\"\r\n@ZKM SET QTY=2\r\n",
         "a job-control header that enters no language"},
        {"\x1B%-12345X@ZKM JOB NAME=\"R\"\r\n@ZKM SET NOSUCH=1\r\n@ZKM ENTER LANGUAGE=VQL\r\n",
         "job control: line 1: unknown SET name NOSUCH"},
        {"\x1B%-12345X@ZKM EOJ NAME=\"a\"b\"\r\n\x1B%-12345X",
         "job control: the footer's last line is no EOJ line"},
        {"\x1B%7Q", "no template writes ESC% with Q"},
    };
    // Each input stops at its first failure; only the first error is kept.
    for (const auto& c : cases) {
        const VqlJob read = VqlReader::Read(c.job);
        EXPECT_EQ(read.error, c.why) << c.job;
    }
}

TEST(VqlReader, EscapeDataMustBeThereInFull) {
    const VqlReader::EscapeLetters data = {{"&b", 'W'}};
    // The driver's tables hold no ESC "&b" with "W", so only the `more` set passed below lets the
    // data escape through.
    EXPECT_EQ(VqlReader::Read("\x1B&b2Wab").error, "no template writes ESC&b with W");
    const VqlJob whole = VqlReader::Read("\x1B&b2Wab\x1B&l1X", data);
    ASSERT_TRUE(whole.ok()) << whole.error;
    EXPECT_EQ(whole.Texts(), (Texts{"ESC&b2W[2]", "ESC&l1X"}));
    EXPECT_EQ(whole.items[0].data, "ab");
    // The count says 3 but only 2 bytes follow. A negative count is refused with the same error.
    EXPECT_EQ(VqlReader::Read("\x1B&b3Wab", data).error, "escape data shorter than its count");
    EXPECT_EQ(VqlReader::Read("\x1B&b-1W", data).error, "escape data shorter than its count");
}

} // namespace
