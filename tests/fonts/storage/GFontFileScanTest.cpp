/*
 * Checks that a scan of one directory lists only the regular files matching a wildcard, ignoring
 * case, and orders them by name without regard to case, so "b.pfm" comes before "FONT.PFM". It
 * also checks that the pattern and the directory can be changed and the scan run again.
 */
#include "fonts/storage/GFontFileScan.h"

#include "tests/fonts/storage/FontsTestSupport.h"

namespace {

TEST(FontFileScanTest, ListsTheMatchingFilesWithTheirPathsAndSizes) {
    TempDir dir;
    WriteBytes(dir.file("FONT.PFM"), Bytes(300, 1));
    WriteBytes(dir.file("b.pfm"), Bytes(20, 1));
    WriteBytes(dir.file("cart.pcm"), Bytes(5, 1));
    // This directory matches the pattern, but the count of 2 shows that the scan skips
    // directories.
    std::filesystem::create_directory(dir.file("folder.pfm"));
    const std::u16string directory = Windows(dir.path());

    GFontFileScan scan(Kv(directory), u"*.pfm");
    ASSERT_EQ(scan.Count(), 2u);
    EXPECT_EQ(Std(scan.Directory()), directory + u"\\");
    EXPECT_EQ(Std(scan.NameAt(0)), u"b.pfm");
    EXPECT_EQ(Std(scan.NameAt(1)), u"FONT.PFM");
    EXPECT_EQ(Std(scan.PathAt(1)), directory + u"\\FONT.PFM");
    // An index one past the last file gives a null path instead of failing.
    EXPECT_TRUE(scan.PathAt(2).isNull());
    EXPECT_EQ(scan.FileSize(scan.PathAt(1)), 300u);
    // A file that does not exist reports size 0.
    EXPECT_EQ(scan.FileSize(Kv(directory + u"\\none.pfm")), 0u);

    scan.SetPattern(u"*.PCM");
    ASSERT_EQ(scan.Scan(), 1u);
    EXPECT_EQ(Std(scan.NameAt(0)), u"cart.pcm");
    EXPECT_EQ(Std(scan.Directory()), directory + u"\\"); // one separator, not two

    scan.SetDirectory(Kv(directory + u"\\none"));
    EXPECT_EQ(scan.Scan(), 0u);
}

} // namespace
