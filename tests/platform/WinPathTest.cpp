/*
 * Checks how paths cross between the backslash-separated UTF-16 form and the slash-separated
 * narrow form. fromPosix and toPosix turn the separators. toPosix also looks on disk: when a
 * component is missing under its exact name, it takes an existing entry whose name matches
 * ignoring case, also for letters outside ASCII. Components below the last one found are kept as
 * written.
 */
#include "platform/kernel/WinPath.h"

#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

// None of these paths need exist: only the separators change, and case, relative names and the
// empty path stay as given.
TEST(WinPathTest, SeparatorsTurnBothWays) {
    EXPECT_EQ(platform::WinPath::fromPosix("/opt/tarn/TARNUI.DLL"), u"\\opt\\tarn\\TARNUI.DLL");
    EXPECT_EQ(platform::WinPath::toPosix(u"\\no\\such\\File"), "/no/such/File");
    EXPECT_EQ(platform::WinPath::toPosix(u"relative\\name"), "relative/name");
    EXPECT_EQ(platform::WinPath::toPosix(u""), "");
}

// The .bak file shares the stem with QUOLAF32.DLL, so a match must cover the whole name and not a
// prefix.
TEST(WinPathTest, NamesResolveCaseInsensitivelyWhenTheExactOneIsMissing) {
    TempDir dir;
    std::filesystem::create_directory(dir.file("Drivers"));
    std::ofstream(dir.file("Drivers/QUOLAF32.DLL")) << "x";
    std::ofstream(dir.file("Drivers/quolaf32.dll.bak")) << "x";
    std::u16string base = platform::WinPath::fromPosix(dir.path());

    EXPECT_EQ(platform::WinPath::toPosix(base + u"\\drivers\\quolaf32.dll"),
              dir.file("Drivers/QUOLAF32.DLL"));
    // Forward slashes inside the UTF-16 path also count as separators.
    EXPECT_EQ(platform::WinPath::toPosix(base + u"/DRIVERS/QuoLaf32.Dll"),
              dir.file("Drivers/QUOLAF32.DLL"));
    // An exact name wins, and a new name is kept as written below the resolved part.
    std::ofstream(dir.file("Drivers/quolaf32.dll")) << "y";
    EXPECT_EQ(platform::WinPath::toPosix(base + u"\\Drivers\\quolaf32.dll"),
              dir.file("Drivers/quolaf32.dll"));
    EXPECT_EQ(platform::WinPath::toPosix(base + u"\\drivers\\New\\File.txt"),
              dir.file("Drivers/New/File.txt"));
}

TEST(WinPathTest, NamesOutsideAsciiResolveIgnoringCaseToo) {
    TempDir dir;
    std::ofstream(dir.file("Отчёт.TXT")) << "x";
    std::ofstream(dir.file("report.txt")) << "x";
    const std::u16string base = platform::WinPath::fromPosix(dir.path());
    // Case is folded both ways here: upper-case Cyrillic asked finds a lower-case entry, while the
    // extension goes the other way.
    EXPECT_EQ(platform::WinPath::toPosix(base + u"\\ОТЧЁТ.txt"), dir.file("Отчёт.TXT"));
    EXPECT_EQ(platform::WinPath::toPosix(base + u"\\REPORT.TXT"), dir.file("report.txt"));
    // A name of the same letters but another length is another file.
    EXPECT_EQ(platform::WinPath::toPosix(base + u"\\REPORT.TXT2"), dir.file("REPORT.TXT2"));
}

TEST(WinPathTest, ShortNamesFindTheirCaseVariantsAndNamesThatOnlyFoldToThem) {
    TempDir dir;
    std::ofstream(dir.file("1A.CPG")) << "x";
    std::ofstream(dir.file("\u017F1.dat")) << "x";  // long s, which upper-cases to "S"
    std::ofstream(dir.file("b\u0131t.log")) << "x"; // dotless i, which upper-cases to "I"
    const std::u16string base = platform::WinPath::fromPosix(dir.path());
    const struct {
        std::u16string asked;
        std::string found;
    } cases[] = {
        {u"\\1a.cpg", "1A.CPG"},        {u"\\1A.cPg", "1A.CPG"},      {u"\\1a.cpg2", "1a.cpg2"},
        {u"\\2a.cpg", "2a.cpg"},        {u"\\S1.DAT", "\u017F1.dat"}, {u"\\s1.dat", "\u017F1.dat"},
        {u"\\BIT.LOG", "b\u0131t.log"},
    };
    // The expected path is streamed so a failure names the case.
    for (const auto& c : cases)
        EXPECT_EQ(platform::WinPath::toPosix(base + c.asked), dir.file(c.found))
            << dir.file(c.found);
}

} // namespace
