// The machine's store as a person meets it through the host: a damaged store is refused with
// its reason or answers as the sound one does, never otherwise; a printer add killed half way
// leaves no printer its driver has not set up; a store another process holds is waited for a
// bounded while, said once, and what the driver wrote meanwhile is kept whole or not at all;
// and a full disk still lets the store be read and things be deleted from it.
#include "tests/host/HostProgram.h"

#include "platform/registry/Registry.h"
#include "platform/store/Machine.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <set>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

const char* const kPrintersKey = "HKLM\\SYSTEM\\CurrentControlSet\\Control\\Print\\Printers";

class MachineStoreTest : public HostProgramTest {
protected:
    // Runs tarnhost with the environment's words before it, its two streams together.
    HostRun hostWith(const std::string& environment, const std::string& arguments) {
        HostRun run{};
        run.exitCode = Shell("cd '" + dir_.path() + "' && TARN_STORE='" + File("machine.db") +
                                 "' " + TarnhostIn(install_->path(), environment) + " " + arguments,
                             run.output);
        return run;
    }

    // The names of a printer's data, as the registry lists them; none for no printer.
    std::set<std::string> DataNames(const std::string& printer) {
        const HostRun run = host("registry list '" + std::string(kPrintersKey) + "\\" + printer +
                                 "\\PrinterDriverData'");
        std::set<std::string> names;
        if (run.exitCode != 0)
            return names;
        for (const std::string& line : Lines(run.output))
            if (line != "no subkeys or values")
                names.insert(line.substr(0, line.find('\t')));
        return names;
    }

    // Starts tarnhost with the arguments on the test's store; answers its process.
    pid_t Start(const std::string& arguments) {
        const std::string command = "cd '" + dir_.path() + "' && TARN_STORE='" +
                                    File("machine.db") + "' exec '" + install_->path() +
                                    "/tarnhost' " + arguments + " >/dev/null 2>&1";
        const pid_t pid = fork();
        if (pid == 0) {
            execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        return pid;
    }

    // What the printer's key and its data hold, values and bytes, as the store holds them now.
    std::string Snapshot(const std::string& printer) {
        std::string values;
        EXPECT_TRUE(machine::useStore(File("machine.db")));
        const std::u16string key = u"SYSTEM\\CurrentControlSet\\Control\\Print\\Printers\\" +
                                   std::u16string(printer.begin(), printer.end());
        for (const std::u16string& path : {key, key + u"\\PrinterDriverData"}) {
            HKEY opened = nullptr;
            if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &opened) !=
                ERROR_SUCCESS)
                continue;
            for (DWORD i = 0;; ++i) {
                char16_t name[256] = {};
                DWORD length = 256, type = 0, size = 0;
                if (RegEnumValueW(opened, i, name, &length, nullptr, &type, nullptr, &size) !=
                    ERROR_SUCCESS)
                    break;
                std::string data(size, '\0');
                length = 256;
                RegEnumValueW(opened, i, name, &length, nullptr, &type,
                              reinterpret_cast<BYTE*>(data.data()), &size);
                values += std::string(name, name + length) + "=" + std::to_string(type) + ":" +
                          data + "\n";
            }
            RegCloseKey(opened);
        }
        machine::useMemoryStore();
        return values;
    }
};

// Another process that holds the store, its write begun and nothing committed, from its
// making until it goes.
class StoreHolder {
public:
    explicit StoreHolder(const std::string& store) {
        int ready[2];
        if (pipe(ready) != 0 || pipe(release_) != 0)
            return;
        pid_ = fork();
        if (pid_ == 0) {
            close(ready[0]);
            close(release_[1]);
            sqlite3* db = nullptr;
            if (sqlite3_open(store.c_str(), &db) != SQLITE_OK ||
                sqlite3_exec(db, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr) != SQLITE_OK)
                _exit(90);
            char c = 1;
            if (write(ready[1], &c, 1) != 1 || read(release_[0], &c, 1) < 0)
                _exit(91);
            sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
            sqlite3_close(db);
            _exit(0);
        }
        close(ready[1]);
        close(release_[0]);
        char c = 0;
        held_ = read(ready[0], &c, 1) == 1;
        close(ready[0]);
    }
    ~StoreHolder() {
        close(release_[1]);
        int status = 0;
        if (pid_ > 0)
            waitpid(pid_, &status, 0);
    }
    StoreHolder(const StoreHolder&) = delete;
    StoreHolder& operator=(const StoreHolder&) = delete;
    bool held() const { return held_; }

private:
    pid_t pid_ = -1;
    int release_[2] = {-1, -1};
    bool held_ = false;
};

// A copy of the sound store with bytes changed: the first occurrence of from becomes to.
std::string Changed(std::string bytes, const std::string& from, const std::string& to) {
    const size_t at = bytes.find(from);
    if (at == std::string::npos || from.size() != to.size())
        return {};
    bytes.replace(at, from.size(), to);
    return bytes;
}

// Damaged copies of a store, each handed to the commands that read it: each either is refused
// with the store named and the reason (and left as it was), or answers exactly as the sound
// store does. None answers otherwise with exit 0.
TEST_F(MachineStoreTest, ADamagedStoreIsRefusedWithItsReasonOrAnswersAsTheSoundOne) {
    Add("Office", DriverNamed("VQL"));
    ASSERT_EQ(host("form add Card 100000 150000").exitCode, 0);
    ASSERT_EQ(host("profile set Tarn Shade grey").exitCode, 0);
    ASSERT_EQ(host("registry set 'HKLM\\Software\\Tarn' Made sz yes").exitCode, 0);
    const std::string sound = Read(File("machine.db"));
    ASSERT_GT(sound.size(), 16384u);

    const std::vector<std::string> commands = {
        "printer list",
        "printer show Office",
        "registry list '" + std::string(kPrintersKey) + "\\Office\\PrinterDriverData'",
        "registry query 'HKLM\\Software\\Tarn' Made",
        "profile list Tarn",
        "form list",
        "machine show",
    };
    const std::string copy = File("copy.db");
    std::vector<HostRun> expected;
    std::ofstream(copy, std::ios::binary | std::ios::trunc) << sound;
    for (const std::string& command : commands) {
        expected.push_back(host("--store copy.db " + command));
        ASSERT_EQ(expected.back().exitCode, 0) << command << ": " << expected.back().errors;
    }
    ASSERT_TRUE(Has(expected[0].output, "Office\tLPT1:"));

    std::string headerOfAPage = sound;
    headerOfAPage.replace(4096, 16, std::string(16, '\xFF'));
    std::string otherProgram = sound;
    otherProgram[68] = char(otherProgram[68] ^ 0x55); // the application's id in the header
    std::string laterFormat = sound;
    laterFormat[63] = char(laterFormat[63] + 1); // the format version's last byte in the header
    // A table dropped by someone: the library keeps a sound file, without it.
    std::ofstream(copy, std::ios::binary | std::ios::trunc) << sound;
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(copy.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "PRAGMA journal_mode = DELETE; DROP TABLE forms", nullptr, nullptr,
                           nullptr),
              SQLITE_OK);
    sqlite3_close(db);
    const std::string tableDropped = Read(copy);
    const struct {
        const char* what;
        std::string bytes;
    } kDamaged[] = {
        // Definitions of the tables changed: a column renamed, a type changed so that the keys'
        // ids are no longer the rows' numbers, a definition that no longer parses.
        {"a key's name column renamed", Changed(sound,
                                                "    name TEXT NOT NULL,\n    fold TEXT "
                                                "NOT NULL,\n    UNIQUE (parent",
                                                "    nxme TEXT NOT NULL,\n    fold TEXT "
                                                "NOT NULL,\n    UNIQUE (parent")},
        {"a value's data column renamed", Changed(sound, "    data BLOB", "    dxta BLOB")},
        {"a value's type column renamed", Changed(sound, "    type INTEGER", "    tyqe INTEGER")},
        {"a form's flags renamed", Changed(sound, "    flags INTEGER", "    flxgs INTEGER")},
        {"win.ini's values renamed", Changed(sound, "    value TEXT", "    vxlue TEXT")},
        {"the keys' ids no longer the rows'",
         Changed(sound, "id INTEGER PRIMARY KEY", "id INTEGEX PRIMARY KEY")},
        {"a definition that does not parse",
         Changed(sound, "CREATE TABLE profile", "CREATE TABLX profile")},
        {"the head of a page overwritten", headerOfAPage},
        {"cut short", sound.substr(0, sound.size() / 2)},
        {"another program's database", otherProgram},
        {"a table missing", tableDropped},
        {"a format version of another program", laterFormat},
    };
    for (const auto& damaged : kDamaged) {
        SCOPED_TRACE(damaged.what);
        ASSERT_FALSE(damaged.bytes.empty());
        // A store refused is refused as it opens, whatever the command: one command tells.
        for (size_t i = commands.size(); i-- > 0;) {
            SCOPED_TRACE(commands[i]);
            std::ofstream(copy, std::ios::binary | std::ios::trunc) << damaged.bytes;
            const HostRun run = host("--store copy.db " + commands[i]);
            if (run.exitCode == 0) {
                EXPECT_EQ(run.output, expected[i].output);
                EXPECT_EQ(run.errors, "");
                continue;
            }
            EXPECT_EQ(run.exitCode, 1);
            EXPECT_TRUE(Has(run.errors, "copy.db is damaged") ||
                        Has(run.errors, "copy.db is a store of another format version") ||
                        Has(run.errors, "copy.db is a database of another program"))
                << run.errors;
            // Only another program's file is none of the machine's to replace.
            if (!Has(run.errors, "another program")) {
                EXPECT_TRUE(Has(run.errors, "restore it from a copy, or remove it")) << run.errors;
            }
            EXPECT_EQ(Read(copy), damaged.bytes) << "the store is left as it was";
            if (i + 1 == commands.size())
                break;
        }
    }
}

// Killed as soon as the printer can be seen from another process, and killed a moment into
// its set-up: either there is no printer, or the printer holds all its driver sets up.
TEST_F(MachineStoreTest, APrinterAddKilledHalfWayLeavesNoPrinterItsDriverHasNotSetUp) {
    Add("Reference", DriverNamed("VQL"));
    const std::set<std::string> whole = DataNames("Reference");
    ASSERT_GT(whole.size(), 4u);
    const std::string add = "printer add Office --driver '" + DriverNamed("VQL") + "' --port LPT1:";
    for (const bool assoonAsSeen : {true, false}) {
        SCOPED_TRACE(assoonAsSeen ? "killed as soon as seen" : "killed a moment in");
        ASSERT_TRUE(machine::useStore(File("machine.db")));
        const pid_t pid = Start(add);
        int status = 0;
        bool ended = false;
        const auto start = std::chrono::steady_clock::now();
        while (!ended) {
            if (waitpid(pid, &status, WNOHANG) == pid) {
                ended = true;
                break;
            }
            if (assoonAsSeen) {
                HKEY key = nullptr;
                if (RegOpenKeyExW(HKEY_LOCAL_MACHINE,
                                  u"SYSTEM\\CurrentControlSet\\Control\\Print\\Printers\\Office", 0,
                                  KEY_READ, &key) == ERROR_SUCCESS) {
                    RegCloseKey(key);
                    break;
                }
            } else if (std::chrono::steady_clock::now() - start > std::chrono::milliseconds(1500)) {
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        machine::useMemoryStore();
        if (!ended) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
        }
        const bool listed = Has(host("printer list").output, "Office\tLPT1:");
        if (listed) {
            EXPECT_EQ(DataNames("Office"), whole) << "the printer is there only set up";
            ASSERT_EQ(host("printer remove Office").exitCode, 0);
        } else {
            EXPECT_EQ(DataNames("Office"), std::set<std::string>());
        }
    }
    const HostRun again = host(add);
    EXPECT_EQ(again.exitCode, 0) << again.errors;
    EXPECT_TRUE(Has(again.output, "printer 'Office' added and set up by its driver"));
    EXPECT_EQ(DataNames("Office"), whole);
}

// Six printers added at once on one store: each add holds the store while its driver sets the
// printer up, and each waits its turn behind the others, however long the queue.
TEST_F(MachineStoreTest, PrintersAddedAtOnceWaitTheirTurn) {
    Add("First", DriverNamed("PS"));
    std::vector<pid_t> adds;
    for (int i = 0; i < 6; ++i)
        adds.push_back(Start("printer add Queued" + std::to_string(i) + " --driver '" +
                             DriverNamed("VQL") + "' --port LPT1:"));
    for (const pid_t pid : adds) {
        int status = 0;
        waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    }
    const std::string listed = host("printer list").output;
    for (int i = 0; i < 6; ++i)
        EXPECT_TRUE(Has(listed, "Queued" + std::to_string(i) + "\tLPT1:")) << listed;
}

// With another process holding the store, what the driver writes for a command (the device
// sheet's OK, a quick set saved, a new printer's set-up) is refused after a short wait, said
// once on standard error: the command fails naming the held store, and the store holds none of
// the change. Let go, the same command stores it.
TEST_F(MachineStoreTest, AStoreAnotherProcessHoldsTakesNoneOfTheDriversChangeAndTheCommandSaysSo) {
    Add("Office", DriverNamed("VQL"));
    // A second of the holder's silence ends the wait, two in all.
    const std::string bounds = "TARN_STORE_WAIT=1,2";
    const struct {
        const char* what;
        std::string command;
        const char* changed; // the printer whose key and data the command changes
        bool runFree;        // whether to run it again once the store is let go
    } kChanges[] = {
        {"the device sheet's OK", "sheet Office --device --do page=2 --do click=7023 --do ok",
         "Office", true},
        {"a quick set saved", "sheet Office --document --do type=1011:Mine --do click=1012 --do ok",
         "Office", true},
        // Added free, as every printer of these tests is.
        {"a printer's set-up",
         "printer add Second --driver '" + DriverNamed("VQL") + "' --port LPT1:", "Second", false},
    };
    for (const auto& change : kChanges) {
        SCOPED_TRACE(change.what);
        const std::string before = Snapshot(change.changed);
        {
            StoreHolder holder(File("machine.db"));
            ASSERT_TRUE(holder.held());
            const HostRun run = host(change.command, bounds);
            EXPECT_EQ(run.exitCode, 1) << run.output << run.errors;
            EXPECT_TRUE(Has(run.errors, File("machine.db") + " is held by another process"))
                << run.errors;
            EXPECT_FALSE(Has(run.errors, "is disabled")) << run.errors;
            EXPECT_EQ(CountStarting(Lines(run.errors), "tarnhost: another process holds " +
                                                           File("machine.db") + "; waiting"),
                      1)
                << run.errors;
            // The driver tells its user once, not once for each page the OK applies.
            EXPECT_LE(CountStarting(Lines(run.output), "message box"), 1) << run.output;
        }
        EXPECT_EQ(Snapshot(change.changed), before) << "none of the change is stored";
        if (!change.runFree)
            continue;
        const HostRun free = host(change.command, bounds);
        EXPECT_EQ(free.exitCode, 0) << free.output << free.errors;
        EXPECT_EQ(free.errors, "");
        EXPECT_NE(Snapshot(change.changed), before) << "the command changes the printer";
    }
}

// A command that fails after the store kept its change (its listing not written, a picture
// not put in its place, an action the closed sheet never ran) says, after its failure, that
// the change stays stored, and what it was: a retry would make it again (a second click of
// the duplex unit takes it off). A command that failed with nothing of it kept, or that makes
// no change (its driver's probe of whether it may write is none), says no such thing.
TEST_F(MachineStoreTest, ACommandThatFailsAfterItsChangeWasStoredSaysTheChangeStays) {
    Add("Office", DriverNamed("VQL"));
    const std::string renameFails = "LD_PRELOAD='" TARN_READ_ERROR_LIBRARY "' "
                                    "TARN_TEST_RENAME_ERROR=pictures/page-2.png";
    const std::string duplex = "sheet Office --device --do page=2 --do click=7023 --do ok";
    const struct {
        std::string command;
        std::string environment;
        const char* failure;
        const char* changed; // the printer whose key and data change; none: nothing stays
        const char* stays;   // what the command says stays stored
    } kRuns[] = {
        {duplex + " > /dev/full", "", "cannot write standard output: No space left on device",
         "Office", "the changes the device sheet made to printer 'Office'"},
        {"sheet Office --device --png pictures --do page=2 --do click=7023 --do ok", renameFails,
         "cannot write 'pictures/page-2.png': Input/output error", "Office",
         "the changes the device sheet made to printer 'Office'"},
        {"sheet Office --document --do type=1011:Mine --do click=1012 --do ok --do show", "",
         "1 action was not run, from 'show' on", "Office",
         "the changes the document sheet made to printer 'Office'"},
        {"printer add Second --driver '" + DriverNamed("VQL") + "' --port LPT1: > /dev/full", "",
         "cannot write standard output: No space left on device", "Second",
         "printer 'Second', added and set up by its driver"},
        {"sheet Office --device --do cancel > /dev/full", "",
         "cannot write standard output: No space left on device", nullptr, nullptr},
        {"job Office > /dev/full", "", "cannot write standard output: No space left on device",
         nullptr, nullptr},
    };
    for (const auto& given : kRuns) {
        SCOPED_TRACE(given.command);
        const std::string before = Snapshot(given.changed ? given.changed : "Office");
        const HostRun run = host(given.command, given.environment);
        EXPECT_EQ(run.exitCode, 1) << run.output << run.errors;
        const std::vector<std::string> lines = Lines(run.errors);
        ASSERT_FALSE(lines.empty());
        EXPECT_TRUE(Has(lines.front(), given.failure)) << run.errors;
        const std::string said = "the command failed after the store kept its change, which "
                                 "stays stored (a retry would make it again): ";
        if (!given.changed) {
            EXPECT_FALSE(Has(run.errors, said)) << run.errors;
            continue;
        }
        const std::string name = given.command.substr(0, given.command.find(' '));
        EXPECT_EQ(lines.back(), "tarnhost " + name + ": " + said + given.stays) << run.errors;
        EXPECT_NE(Snapshot(given.changed), before) << "the change is stored";
    }
}

// Bounds of the wait that cannot be read are said, once, with the bounds that apply instead;
// bounds that can be read are taken without a word.
TEST_F(MachineStoreTest, WaitBoundsThatCannotBeReadAreSaidWithTheBoundsThatApply) {
    const std::string applies =
        "' is not SECONDS or SECONDS,SECONDS (each above 0 and at most 86400, the second no "
        "less than the first), and is not used: a wait for the store gives up after 10 s "
        "without a commit of the other process, 60 s in all\n";
    const struct {
        const char* bounds;
        bool read;
    } kBounds[] = {
        {"ten", false},   {"0", false},  {"-1", false}, {"2,1", false}, {"1,", false},
        {"90000", false}, {"1s", false}, {"1.5", true}, {"2,3", true},
    };
    for (const auto& given : kBounds) {
        SCOPED_TRACE(given.bounds);
        const HostRun run =
            host("printer list", "TARN_STORE_WAIT='" + std::string(given.bounds) + "'");
        EXPECT_EQ(run.exitCode, 0) << run.errors;
        EXPECT_EQ(run.output, "no printers\n");
        EXPECT_EQ(run.errors,
                  given.read ? std::string()
                             : "tarnhost: TARN_STORE_WAIT='" + std::string(given.bounds) + applies);
    }
}

// A full disk, from the moment the store opens: the store is read as before, a write says
// that the disk is full, and deleting still works, so that a person can make room. The store
// is sound afterwards and holds what was deleted no more.
TEST_F(MachineStoreTest, OnAFullDiskTheStoreIsReadAWriteSaysTheDiskIsFullAndDeletesAreDone) {
    Add("Office", DriverNamed("VQL"));
    ASSERT_EQ(host("form add Card 100000 150000").exitCode, 0);
    ASSERT_EQ(host("registry set 'HKLM\\Software\\Tarn' Made sz yes").exitCode, 0);
    const std::string shown = host("printer show Office").output;
    const std::string full = "LD_PRELOAD='" TARN_FULL_DISK_LIBRARY "' TARN_TEST_FULL_DISK=1";

    const HostRun read = hostWith(full, "printer show Office");
    EXPECT_EQ(read.exitCode, 0) << read.output;
    EXPECT_EQ(read.output, shown);
    const HostRun write = hostWith(full, "registry set 'HKLM\\Software\\Tarn' Other sz x");
    EXPECT_EQ(write.exitCode, 1);
    EXPECT_TRUE(Has(write.output, "the disk of " + File("machine.db") + " is full"))
        << write.output;
    for (const std::string deletion : {"registry delete 'HKLM\\Software\\Tarn' Made",
                                       "form remove Card", "printer remove Office"}) {
        const HostRun run = hostWith(full, deletion);
        EXPECT_EQ(run.exitCode, 0) << deletion << ": " << run.output;
    }

    EXPECT_EQ(host("printer list").output, "no printers\n");
    EXPECT_FALSE(Has(host("form list").output, "\tCard\t"));
    EXPECT_EQ(host("registry query 'HKLM\\Software\\Tarn' Made").exitCode, 1);
    const HostRun room = host("registry set 'HKLM\\Software\\Tarn' Other sz x");
    EXPECT_EQ(room.exitCode, 0) << room.errors;
}

} // namespace
