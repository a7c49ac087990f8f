#include "platform/kernel/SystemRoot.h"

#include "platform/kernel/WinPath.h"
#include "platform/store/Machine.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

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

// A file in the place of one of the system folder's folders, or of the folder itself, leaves
// it the store's: its paths lead into it, where the file makes them fail, never to the same
// names at the file system's root.
TEST(SystemRoot, StaysTheStoresWhateverStandsInThePlaceOfItsFolders) {
    for (const char* file : {"machine.db.root/System32/Spool/Printers", "machine.db.root/System32",
                             "machine.db.root"}) {
        SCOPED_TRACE(file);
        TempDir dir;
        std::filesystem::create_directories(dir.file(file));
        std::filesystem::remove(dir.file(file));
        std::ofstream(dir.file(file)) << "no folder";
        ASSERT_TRUE(machine::useStore(dir.file("machine.db")));
        EXPECT_EQ(platform::systemRootFolder(), dir.file("machine.db.root"));
        EXPECT_EQ(platform::WinPath::toPosix(u"\\SystemRoot\\System32\\Spool\\Printers"),
                  dir.file("machine.db.root/System32/Spool/Printers"));
        EXPECT_EQ(platform::WinPath::toPosix(u"\\SystemRoot\\System32\\Spool\\Printers\\1.cpg"),
                  dir.file("machine.db.root/System32/Spool/Printers/1.cpg"));
        EXPECT_TRUE(std::filesystem::is_regular_file(dir.file(file))) << "the file stays";
        machine::reset();
    }
}

} // namespace
