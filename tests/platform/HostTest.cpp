// The host program as a person uses it: each command runs tarnhost on a store file.
#include "platform/registry/Registry.h"
#include "platform/store/Machine.h"

#include "tests/support/TempDir.h"
#include "tests/support/TestBinaryDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <grp.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The driver of the printers these tests add is another maker's (its configuration file is not
// this module): the spooler keeps it without a set-up of this module, whose data file it lacks.
const char* const kOtherMaker = " --config-file OTHERUI.DLL";

class HostTest : public ::testing::Test {
protected:
    void SetUp() override { machine::reset(); }
    void TearDown() override { machine::reset(); }

    struct Run {
        int exitCode;
        std::string output; // standard output and error
    };

    // Runs tarnhost with the arguments (shell words) on a store of the test's own: the
    // default store and the user's data directory both lie in the test's folder, so that
    // no command can reach the store of the person who runs the tests.
    Run host(const std::string& arguments) { return run(arguments, false); }
    // The same as a user without rights over the test's files: the user nobody when the
    // tests run as root, who may write anything.
    Run hostAsAnotherUser(const std::string& arguments) { return run(arguments, true); }

    Run run(const std::string& arguments, bool anotherUser) {
        std::string command = "TARN_STORE='" + dir_.file("machine.db") + "' XDG_DATA_HOME='" +
                              dir_.file("data") + "' HOME='" + dir_.file("home") + "' " +
                              (anotherUser ? hostCopy() : testBinaryDir() + "/tarnhost ") +
                              arguments + " 2>&1";
        int ends[2];
        if (pipe(ends) != 0)
            return {-1, "no pipe"};
        pid_t pid = fork();
        if (pid == 0) {
            close(ends[0]);
            dup2(ends[1], 1);
            close(ends[1]);
            if (anotherUser && geteuid() == 0 &&
                (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0))
                _exit(127);
            execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        close(ends[1]);
        std::string output;
        char buffer[256];
        for (ssize_t n; (n = read(ends[0], buffer, sizeof buffer)) > 0;)
            output.append(buffer, size_t(n));
        close(ends[0]);
        int status = -1;
        waitpid(pid, &status, 0);
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
    }

    // The host program and its platform library copied into a folder of the test's own that
    // every user may enter: the build folder may lie where another user cannot reach it (a
    // clone in root's home), and the other user is to be refused by the store, not by the
    // path to the program. The copy finds its library beside itself.
    std::string hostCopy() {
        const std::string folder = copies_.file("bin");
        if (!std::filesystem::exists(folder)) {
            std::filesystem::create_directory(folder);
            for (const char* file : {"tarnhost", "libtarnplatform.so"})
                std::filesystem::copy_file(testBinaryDir() + "/" + file, folder + "/" + file);
            chmod(copies_.path().c_str(), 0755);
            chmod(folder.c_str(), 0755);
        }
        return "LD_LIBRARY_PATH='" + folder + "' '" + folder + "/tarnhost' ";
    }

    TempDir dir_;
    TempDir copies_;
};

TEST_F(HostTest, RegistryValuesAsAPersonWritesThem) {
    EXPECT_EQ(host("registry set 'HKLM\\Software\\Tarn' Answer dword 0x2a").exitCode, 0);
    EXPECT_EQ(host("registry set 'HKLM\\Software\\Tarn' Blob binary '01 02 ff'").exitCode, 0);
    EXPECT_EQ(host("registry set 'HKCU\\Software\\Tarn' Name sz 'Tarn Colour'").exitCode, 0);
    EXPECT_EQ(host("registry query 'HKLM\\software\\tarn' answer").output, "42 (0x0000002a)\n");
    EXPECT_EQ(host("registry query 'HKLM\\Software\\Tarn' Blob").output, "01 02 ff\n");
    EXPECT_EQ(host("registry query 'HKEY_CURRENT_USER\\Software\\Tarn' Name").output,
              "Tarn Colour\n");

    // What the host wrote, another process (this one) reads.
    ASSERT_TRUE(machine::useStore(dir_.file("machine.db")));
    HKEY key;
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Tarn", 0, KEY_READ, &key),
              ERROR_SUCCESS);
    DWORD value = 0, size = 4;
    EXPECT_EQ(
        RegQueryValueExW(key, u"Answer", nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size),
        ERROR_SUCCESS);
    EXPECT_EQ(value, 42u);
    RegCloseKey(key);
}

TEST_F(HostTest, DialogsOfTheModuleAsText) {
    Run run = host("dialog 11511");
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("Dialog template #11511 \"Ввод имени\""), std::string::npos)
        << run.output;
    EXPECT_NE(run.output.find("  Edit #11514 \"\""), std::string::npos);
    EXPECT_NE(run.output.find("  Button(default) #1 \"OK\""), std::string::npos);
    run = host("dialog 4242");
    EXPECT_EQ(run.exitCode, 1);
    // Nor in the resource library, where the module keeps its property pages' templates.
    EXPECT_NE(run.output.find("nor TARNRES.DLL has a dialog template 4242"), std::string::npos)
        << run.output;
    const std::string picture = dir_.file("picture.png");
    run = host("dialog 11511 --png '" + picture + "'");
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_TRUE(std::filesystem::exists(picture));
    run = host("dialog 11511 --png '" + dir_.file("missing/picture.png") + "'");
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.output.find("cannot write '" + dir_.file("missing/picture.png") +
                              "': no folder '" + dir_.file("missing") + "'"),
              std::string::npos)
        << run.output;
    EXPECT_EQ(host("dialog").exitCode, 2);
}

TEST_F(HostTest, ErrorsHaveClearMessagesAndExitCodes) {
    struct Case {
        const char* arguments;
        int exitCode;
        const char* message;
    };
    const Case cases[] = {
        {"registry query 'HKLM\\Software\\Missing' X", 1, "no key HKLM\\Software\\Missing"},
        {"registry query 'HKLM\\Software' Missing", 1, "no value 'Missing'"},
        {"registry query 'HKXX\\Software' X", 2, "does not start with HKLM"},
        {"registry set 'HKLM\\Software\\Tarn' N dword twelve", 2, "malformed REG_DWORD value"},
        {"registry set 'HKLM\\Software\\Tarn' N binary 0g", 2, "malformed REG_BINARY value"},
        {"registry set 'HKLM\\Software\\Tarn' N qword 1", 2, "unknown type 'qword'"},
        {"printer show Nowhere", 1, "no printer 'Nowhere'"},
        {"printer remove Nowhere", 1, "no printer 'Nowhere'"},
        {"printer add P --driver D --port LPT1:", 1, "no driver 'D'"},
        {"form remove Nowhere", 1, "no form 'Nowhere'"},
        {"form remove A4", 1, "built in"},
        {"form add Small -5 10", 2, "positive numbers"},
        {"profile get Tarn Missing", 1, "no key 'Missing' in [Tarn]"},
        {"machine set ansi-code-page 12345", 2, "not a code page"},
        {"machine set version five", 2, "MAJOR.MINOR.BUILD"},
        {"module extra arguments", 2, "unexpected argument"},
        {"--no-such-option", 2, "unknown command"},
        // What to do instead.
        {"registry set 'HKLM\\Software\\Tarn' N sz Tarn Colour", 2,
         "quote the value, as in 'Tarn Colour'"},
        {"registry set 'HKLM\\Software\\Tarn' N binary 01 02", 2, "quote the value"},
        {"printer set-data Office N sz two words", 2, "quote the value"},
        {"registry query 'HKLM\\Software'", 1, "(default) not set in HKLM\\Software"},
        {"module --store other.db", 2, "options go before the command"},
        {"registry list HKLM --store other.db", 2, "options go before the command"},
        {"--store / registry list HKLM", 2, "'/' is a directory; the store is a file in it"},
        {"printer add P --driver D --port LPT1: --data-file nowhere.dat", 1,
         "no data file 'nowhere.dat'"},
    };
    for (const Case& c : cases) {
        Run run = host(c.arguments);
        EXPECT_EQ(run.exitCode, c.exitCode) << c.arguments << ": " << run.output;
        EXPECT_NE(run.output.find(c.message), std::string::npos)
            << c.arguments << ": " << run.output;
    }
}

TEST_F(HostTest, OnAReadOnlyStoreEveryWriteCommandFailsAndSaysWhy) {
    std::ofstream(dir_.file("model.dat")) << "model";
    ASSERT_EQ(host("printer add Office --driver 'Tarn Colour' --port LPT1: --data-file '" +
                   dir_.file("model.dat") + "'" + kOtherMaker)
                  .exitCode,
              0);
    ASSERT_EQ(host("form add Banner 210000 900000").exitCode, 0);
    ASSERT_EQ(host("registry set 'HKLM\\Software\\Tarn\\Sub' Kept sz yes").exitCode, 0);
    const std::string machineBefore = host("machine show").output;
    const std::string listingBefore = host("registry list 'HKLM\\Software\\Tarn'").output;
    // The store's log files go beside it; the store itself is read-only.
    ASSERT_EQ(chmod(dir_.path().c_str(), 0777), 0);
    ASSERT_EQ(chmod(dir_.file("machine.db").c_str(), 0444), 0);
    // The other user can run the host program wherever the build lies.
    const Run asAnother = hostAsAnotherUser("machine show");
    ASSERT_EQ(asAnother.exitCode, 0) << asAnother.output;

    const char* const kWrites[] = {
        "registry set 'HKLM\\Software\\Tarn' N sz x",
        "registry delete 'HKLM\\Software\\Tarn\\Sub' Kept",
        "registry delete 'HKLM\\Software\\Tarn\\Sub'",
        "profile set Tarn Key value",
        "profile delete Intl sDecimal",
        "machine set user-name Bob",
        "machine set computer-name BOX",
        "machine set ansi-code-page 1251",
        "machine set system-language 0x0407",
        "machine set version 5.1.2600",
        "machine set service-pack 'Service Pack 4'",
        "machine set platform-id 1",
        "printer add Second --driver 'Tarn Colour' --port LPT2:",
        "printer set-data Office N sz x",
        "printer remove Office",
        "form add Small 1000 1000",
        "form remove Banner",
    };
    for (const char* arguments : kWrites) {
        Run run = hostAsAnotherUser(arguments);
        EXPECT_EQ(run.exitCode, 1) << arguments << ": " << run.output;
        EXPECT_NE(run.output.find("machine.db is read-only"), std::string::npos)
            << arguments << ": " << run.output;
    }
    // Reading still works, and nothing changed.
    EXPECT_EQ(hostAsAnotherUser("registry list 'HKLM\\Software\\Tarn'").output, listingBefore);
    EXPECT_EQ(hostAsAnotherUser("machine show").output, machineBefore);
    EXPECT_EQ(host("printer list").output, "Office\tLPT1:\tTarn Colour\n");

    // In a folder the other user cannot write either, as on a read-only medium, where nothing
    // can be made beside the store: it is read all the same, and only a write says why not.
    for (const char* beside : {"machine.db-wal", "machine.db-shm"})
        std::filesystem::remove(dir_.file(beside)); // empty, left by the readers above
    ASSERT_EQ(chmod(dir_.path().c_str(), 0555), 0);
    EXPECT_EQ(hostAsAnotherUser("registry list 'HKLM\\Software\\Tarn'").output, listingBefore);
    EXPECT_EQ(hostAsAnotherUser("printer list").output, "Office\tLPT1:\tTarn Colour\n");
    const Run refused = hostAsAnotherUser("form remove Banner");
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_NE(refused.output.find("machine.db is read-only (its folder is read-only)"),
              std::string::npos)
        << refused.output;
    ASSERT_EQ(chmod(dir_.path().c_str(), 0777), 0);
}

TEST_F(HostTest, TheModuleJobUsesNoStore) {
    Run run = host("module");
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("loaded "), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("TARNUI.DLL\nexports ("), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("\nunloaded\n"), std::string::npos) << run.output;
    // Neither the store it was told of nor one in the data directory was made.
    EXPECT_TRUE(std::filesystem::is_empty(dir_.path())) << run.output;
}

TEST_F(HostTest, ListingsShowMultiStringsItemByItemAndSayWhenEmpty) {
    EXPECT_EQ(host("printer list").output, "no printers\n");
    EXPECT_EQ(host("profile list NoSuchSection").output,
              "tarnhost profile list: no section [NoSuchSection] (see 'tarnhost profile list')\n");
    EXPECT_EQ(host("registry set 'HKCU\\Software\\Tarn' Ports multi_sz LPT1: 'COM 1'").exitCode, 0);
    EXPECT_EQ(host("registry list 'HKCU\\Software\\Tarn'").output,
              "Ports\tREG_MULTI_SZ\n  LPT1:\n  COM 1\n");
    EXPECT_EQ(host("registry query 'HKCU\\Software\\Tarn' Ports").output, "LPT1:\nCOM 1\n");
    EXPECT_EQ(host("registry delete 'HKCU\\Software\\Tarn' Ports").exitCode, 0);
    EXPECT_EQ(host("registry list 'HKCU\\Software\\Tarn'").output, "no subkeys or values\n");
}

TEST_F(HostTest, ListingsShowEveryNameWhateverItsLengthAndRefuseWhatIsTooLong) {
    const std::string longKey(255, 'k'), longValue(16383, 'v'), longData(600, 'd');
    EXPECT_EQ(host("registry set 'HKLM\\Software\\Tarn\\" + longKey + "' Inside sz x").exitCode, 0);
    EXPECT_EQ(host("registry set 'HKLM\\Software\\Tarn\\After' Inside sz x").exitCode, 0);
    EXPECT_EQ(host("registry set 'HKLM\\Software\\Tarn' " + longValue + " sz long").exitCode, 0);
    EXPECT_EQ(host("registry set 'HKLM\\Software\\Tarn' Later sz later").exitCode, 0);
    EXPECT_EQ(host("registry list 'HKLM\\Software\\Tarn'").output,
              "After\\\n" + longKey + "\\\n" + longValue +
                  "\tREG_SZ\tlong\nLater\tREG_SZ\tlater\n");

    Run run = host("registry set 'HKLM\\Software\\Tarn\\" + longKey + "k' N sz x");
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.output.find("a key's name has at most 255 characters"), std::string::npos)
        << run.output;
    run = host("registry set 'HKLM\\Software\\Tarn' " + longValue + "v sz x");
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.output.find("a value's name has at most 16383 characters"), std::string::npos)
        << run.output;

    std::ofstream(dir_.file("model.dat")) << "model";
    const std::string dataFile = " --data-file '" + dir_.file("model.dat") + "'" + kOtherMaker;
    const std::string longPrinter(255, 'p');
    EXPECT_EQ(host("printer add " + longPrinter + " --driver 'Tarn Colour' --port LPT1:" + dataFile)
                  .exitCode,
              0);
    EXPECT_EQ(host("printer add Zeta --driver 'Tarn Colour' --port LPT2:").exitCode, 0);
    EXPECT_EQ(host("printer list").output,
              longPrinter + "\tLPT1:\tTarn Colour\nZeta\tLPT2:\tTarn Colour\n");
    run = host("printer add " + longPrinter + "p --driver 'Tarn Colour' --port LPT1:");
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_NE(run.output.find("a name has 1 to 255 characters"), std::string::npos) << run.output;

    EXPECT_EQ(host("printer set-data Zeta " + longData + " sz first").exitCode, 0);
    EXPECT_EQ(host("printer set-data Zeta Second sz second").exitCode, 0);
    const std::string shown = host("printer show Zeta").output;
    EXPECT_NE(
        shown.find("printer data:\n  " + longData + "\tREG_SZ\tfirst\n  Second\tREG_SZ\tsecond\n"),
        std::string::npos)
        << shown;
}

TEST_F(HostTest, PrintersFormsProfileAndMachine) {
    // The data file is named as a person has it (any case) and kept as the module finds it.
    std::ofstream(dir_.file("model.dat")) << "model";
    EXPECT_EQ(host("printer add Office --driver 'Tarn Colour' --port LPT1: --data-file '" +
                   dir_.file("MODEL.DAT") + "'" + kOtherMaker)
                  .exitCode,
              0);
    std::string shown = host("printer show Office").output;
    EXPECT_NE(shown.find("printer data: none\n"), std::string::npos) << shown;
    EXPECT_EQ(host("printer set-data office MODEL_NAME sz 'QCL 2200'").exitCode, 0);
    EXPECT_EQ(host("printer list").output, "Office\tLPT1:\tTarn Colour\n");
    shown = host("printer show Office").output;
    std::string dataFile = dir_.file("model.dat"); // as Windows writes the path
    std::replace(dataFile.begin(), dataFile.end(), '/', '\\');
    EXPECT_NE(shown.find("data file: " + dataFile + "\n"), std::string::npos) << shown;
    EXPECT_NE(shown.find("printer data:\n  MODEL_NAME\tREG_SZ\tQCL 2200"), std::string::npos)
        << shown;
    EXPECT_EQ(host("printer remove OFFICE").exitCode, 0);
    EXPECT_EQ(host("printer list").output, "no printers\n");

    EXPECT_EQ(host("form add Banner 210000 900000 --printer").exitCode, 0);
    std::string forms = host("form list").output;
    EXPECT_NE(forms.find("9\tA4\t210000 x 297000\tbuilt-in\n"), std::string::npos);
    EXPECT_NE(forms.find("69\tBanner\t210000 x 900000\tprinter\n"), std::string::npos);

    EXPECT_EQ(host("profile set Intl sDecimal ,").exitCode, 0);
    EXPECT_EQ(host("profile get intl SDECIMAL").output, ",\n");
    EXPECT_EQ(host("machine set user-name Dmitri").exitCode, 0);
    EXPECT_EQ(host("machine set ansi-code-page 1251").exitCode, 0);
    std::string machineText = host("machine show").output;
    EXPECT_NE(machineText.find("user-name: Dmitri\n"), std::string::npos) << machineText;
    EXPECT_NE(machineText.find("ansi-code-page: 1251\n"), std::string::npos) << machineText;
}

} // namespace
