#include "platform/kernel/SystemRoot.h"

#include "platform/kernel/WinPath.h"
#include "platform/store/Machine.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

TEST(SystemRoot, IsAFolderOfTheStoreInUse) {
    machine::reset();
    const std::string inMemory = platform::systemRootFolder();
    ASSERT_FALSE(inMemory.empty());
    EXPECT_TRUE(std::filesystem::is_directory(inMemory + "/System32/Spool/Printers"));
    EXPECT_EQ(platform::systemRootFolder(), inMemory) << "one folder for the process";

    TempDir dir;
    ASSERT_TRUE(machine::useStore(dir.file("machine.db")));
    EXPECT_EQ(platform::systemRootFolder(), dir.file("machine.db.root"));
    EXPECT_EQ(platform::WinPath::toPosix(u"\\SYSTEMROOT\\System32\\spool\\printers\\1.cpg"),
              dir.file("machine.db.root/System32/Spool/Printers/1.cpg"));
    machine::reset();
}

} // namespace
