#include "winnt40/services/GProfileSectionAccessor.h"

#include "model/GLocaleInfo.h"
#include "platform/kernel/SystemRoot.h"
#include "platform/kernel/WinPath.h"
#include "platform/registry/Profile.h"
#include "tests/winnt40/DriverEntryFixtures.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <vector>

namespace {

class ProfileSectionTest : public FactoryTest {};

TEST_F(ProfileSectionTest, TheIntlAccessorReadsAndWritesItsSection) {
    GProfileSectionAccessor intl("Intl");
    EXPECT_STREQ(intl.Name().data(), "Intl");
    EXPECT_EQ(intl.GetNumber("iMeasure", 7), 1) << "a new machine's value";
    EXPECT_EQ(intl.GetNumber(u"iMissing", -3), -3);
    KvCString text;
    intl.GetText(text, "sDecimal", ",");
    EXPECT_STREQ(text.data(), ".");
    KvWString wide;
    intl.GetText(wide, u"sMissing", nullptr);
    EXPECT_TRUE(wide.isNull());

    ASSERT_EQ(intl.SetText(u"sDecimal", u","), 1);
    ASSERT_EQ(intl.SetText("iMeasure", "0"), 1);
    intl.GetText(wide, u"SDECIMAL", u".");
    EXPECT_TRUE(wide == u",");
    EXPECT_EQ(intl.GetNumber(u"imeasure", 1), 0);

    // Every key is listed; a removed key reads as its default.
    std::vector<KvWString> names;
    intl.GetKeyNames(names);
    EXPECT_GE(names.size(), 23u);
    ASSERT_EQ(intl.RemoveKey(u"iMeasure"), 1);
    EXPECT_EQ(intl.GetNumber("iMeasure", 5), 5);
    std::vector<KvWString> fewer;
    intl.GetKeyNames(fewer);
    EXPECT_EQ(fewer.size(), names.size() - 1);

    // What the factory reads is what the section says.
    std::unique_ptr<GLocaleInfo> info(factory_->ReadLocaleInfo());
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->GetNumber(GLocaleInfo::kMeasure), 1) << "the default stands in";
    EXPECT_STREQ(info->GetText(GLocaleInfo::kDecimalSeparator).data(), ",");

    GProfileSectionAccessor mine("TarnTest");
    mine.SetText("a", "1");
    ASSERT_EQ(mine.RemoveAll(), 1);
    mine.GetKeyNames(names);
    EXPECT_TRUE(names.empty());
}

TEST_F(ProfileSectionTest, TheFactoryMakesNothingForTheRenderingSide) {
    EXPECT_EQ(factory_->NewJobOSObject(), nullptr);
    EXPECT_EQ(factory_->NewFontWidthSource(), nullptr);
    EXPECT_EQ(factory_->NewCharConverter(), nullptr);
}

// With no printer data and no TMP or TEMP, the spool folder is the system's, which the
// platform keeps in a folder of the host store's: it exists, and files can be made in it.
TEST_F(ProfileSectionTest, TheSystemSpoolFolderIsAFolderOfTheHostStore) {
    const std::string folder =
        platform::WinPath::toPosix(u"\\SystemRoot\\System32\\Spool\\Printers");
    ASSERT_FALSE(platform::systemRootFolder().empty());
    EXPECT_EQ(folder, platform::systemRootFolder() + "/System32/Spool/Printers");
    EXPECT_TRUE(std::filesystem::is_directory(folder));
    KvWString name;
    ASSERT_EQ(factory_->MakeUniqueFileName(name, u"\\SystemRoot\\System32\\Spool\\Printers",
                                           u"&&&&.cpg", 1),
              1);
    const std::string made =
        platform::WinPath::toPosix(std::u16string_view(name.data(), name.length()));
    EXPECT_TRUE(std::filesystem::exists(made));
    EXPECT_EQ(std::filesystem::path(made).parent_path().string(), folder);
    // Other paths keep their meaning; "\SystemRoots" is not the system folder.
    EXPECT_EQ(platform::WinPath::toPosix(u"\\SystemRoots\\x"), "/SystemRoots/x");
    EXPECT_EQ(platform::WinPath::toPosix(u"/systemroot"), platform::systemRootFolder());
}

} // namespace
