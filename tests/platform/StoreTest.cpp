#include "platform/kernel/CodePage.h"
#include "platform/kernel/Kernel.h"
#include "platform/registry/Profile.h"
#include "platform/registry/Registry.h"
#include "platform/store/Machine.h"
#include "platform/store/Spooler.h"

#include "tests/support/TempDir.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <grp.h>
#include <optional>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

// The disk of the test's files is full while on (tests/platform/fixture/FullDisk.cpp).
extern "C" void tarnFullDisk(int full);

namespace {

// The bounds of a wait for the store (TARN_STORE_WAIT) while it lives, for the stores opened
// meanwhile.
class WaitBounds {
public:
    explicit WaitBounds(const char* bounds) { setenv("TARN_STORE_WAIT", bounds, 1); }
    ~WaitBounds() { unsetenv("TARN_STORE_WAIT"); }
    WaitBounds(const WaitBounds&) = delete;
    WaitBounds& operator=(const WaitBounds&) = delete;
};

// Another process that works on the store file with the database library itself (as another
// program would), from when it says it is ready until the test ends it.
class OtherProcess {
public:
    // work holds the store and calls ready() once it does; it runs until the process is ended.
    OtherProcess(const std::string& file,
                 const std::function<void(sqlite3*, const std::function<void()>&)>& work) {
        int ready[2];
        if (pipe(ready) != 0)
            return;
        pid_ = fork();
        if (pid_ == 0) {
            close(ready[0]);
            sqlite3* db = nullptr;
            if (sqlite3_open(file.c_str(), &db) != SQLITE_OK)
                _exit(90);
            work(db, [&] {
                char c = 1;
                if (write(ready[1], &c, 1) != 1)
                    _exit(91);
            });
            _exit(0);
        }
        close(ready[1]);
        char c = 0;
        ready_ = read(ready[0], &c, 1) == 1;
        close(ready[0]);
    }
    // Ended: a write it left open is gone with it.
    ~OtherProcess() {
        if (pid_ <= 0)
            return;
        kill(pid_, SIGKILL);
        int status = 0;
        waitpid(pid_, &status, 0);
    }
    OtherProcess(const OtherProcess&) = delete;
    OtherProcess& operator=(const OtherProcess&) = delete;
    bool ready() const { return ready_; }

private:
    pid_t pid_ = -1;
    bool ready_ = false;
};

class StoreTest : public ::testing::Test {
protected:
    void SetUp() override { machine::reset(); }
    void TearDown() override { machine::reset(); }

    std::string file() const { return dir_.file("machine.db"); }

    // Runs work in a child process that has the store file open by itself; answers its
    // exit status.
    int inChild(const std::function<void()>& work) {
        pid_t pid = fork();
        if (pid == 0) {
            std::string error;
            if (!machine::useStore(file(), &error))
                _exit(90);
            work();
            _exit(0);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        return status;
    }

    static LONG setText(const char16_t* name, const char16_t* text) {
        HKEY key;
        LONG error = RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Tarn", 0, nullptr, 0,
                                     KEY_ALL_ACCESS, nullptr, &key, nullptr);
        if (error != ERROR_SUCCESS)
            return error;
        error =
            RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text),
                           static_cast<DWORD>((std::char_traits<char16_t>::length(text) + 1) * 2));
        RegCloseKey(key);
        return error;
    }

    static std::u16string readText(const char16_t* name) {
        HKEY key;
        if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Tarn", 0, KEY_READ, &key) !=
            ERROR_SUCCESS)
            return u"<no key>";
        char16_t text[64] = {};
        DWORD size = sizeof text - 2;
        LONG error =
            RegQueryValueExW(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(text), &size);
        RegCloseKey(key);
        return error == ERROR_SUCCESS ? std::u16string(text) : u"<none>";
    }

    // Runs work in a child process as a user without rights over the test's files (the
    // user nobody when the tests run as root, who may write anything) and answers what it
    // reports.
    std::string asAnotherUser(const std::function<std::string()>& work) {
        int ends[2];
        if (pipe(ends) != 0)
            return "no pipe";
        pid_t pid = fork();
        if (pid == 0) {
            close(ends[0]);
            if (geteuid() == 0 &&
                (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0))
                _exit(91);
            const std::string said = work();
            if (write(ends[1], said.data(), said.size()) != ssize_t(said.size()))
                _exit(92);
            _exit(0);
        }
        close(ends[1]);
        std::string said;
        char buffer[256];
        for (ssize_t n; (n = read(ends[0], buffer, sizeof buffer)) > 0;)
            said.append(buffer, size_t(n));
        close(ends[0]);
        int status = 0;
        waitpid(pid, &status, 0);
        return WIFEXITED(status) && WEXITSTATUS(status) == 0
                   ? said
                   : "the child failed: " + std::to_string(status);
    }

    // A store file made and closed, ready to be copied, cut or changed.
    void makeStore(const std::string& path) {
        std::string error;
        ASSERT_TRUE(machine::useStore(path, &error)) << error;
        ASSERT_EQ(setText(u"Made", u"yes"), ERROR_SUCCESS);
        machine::useMemoryStore(); // folds the log back into the file
    }

    TempDir dir_;
};

TEST_F(StoreTest, EightProcessesMakingOneNewStoreAllWriteIntoIt) {
    constexpr int kProcesses = 8;
    for (int round = 0; round < 3; ++round) {
        const std::string path = dir_.file("new" + std::to_string(round) + ".db");
        int start[2];
        ASSERT_EQ(pipe(start), 0);
        std::vector<pid_t> children;
        for (int i = 0; i < kProcesses; ++i) {
            pid_t pid = fork();
            if (pid == 0) {
                close(start[1]);
                char c;
                if (read(start[0], &c, 1) != 0) // every child starts when the pipe closes
                    _exit(80);
                std::string error;
                if (!machine::useStore(path, &error)) {
                    std::fprintf(stderr, "process %d: %s\n", i, error.c_str());
                    _exit(81);
                }
                const std::u16string name = u"Writer" + std::u16string(1, char16_t(u'0' + i));
                _exit(setText(name.c_str(), u"here") == ERROR_SUCCESS ? 0 : 82);
            }
            children.push_back(pid);
        }
        close(start[0]);
        close(start[1]);
        for (pid_t pid : children) {
            int status = 0;
            waitpid(pid, &status, 0);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
                << "round " << round << ": status " << status;
        }
        std::string error;
        ASSERT_TRUE(machine::useStore(path, &error)) << error;
        for (int i = 0; i < kProcesses; ++i) {
            const std::u16string name = u"Writer" + std::u16string(1, char16_t(u'0' + i));
            EXPECT_EQ(readText(name.c_str()), u"here") << "round " << round << ", writer " << i;
        }
        machine::useMemoryStore();
    }
}

// Writers that each hold the store a while (as a printer add does, its driver's set-up
// inside its write) wait their turn, however long the queue, as long as the writes before
// them go on; only a holder that lets nothing through for the whole time-out is given up on,
// with the reason.
TEST_F(StoreTest, WritersWaitTheirTurnAndOnlyAHolderThatNeverLetsGoIsGivenUpOn) {
    makeStore(file());
    constexpr int kWriters = 6;
    constexpr auto kHold = std::chrono::milliseconds(2500); // six of them: half a minute
    const auto holding = [](const std::u16string& name, std::chrono::milliseconds hold) {
        return machine::writeTogether([&] {
            const bool set = setText(name.c_str(), u"here") == ERROR_SUCCESS;
            std::this_thread::sleep_for(hold);
            return set;
        });
    };
    std::vector<pid_t> writers;
    for (int i = 0; i < kWriters; ++i) {
        const pid_t pid = fork();
        if (pid == 0) {
            if (!machine::useStore(file()))
                _exit(90);
            const std::u16string name = u"Queued" + std::u16string(1, char16_t(u'0' + i));
            _exit(holding(name, kHold) ? 0 : 91);
        }
        writers.push_back(pid);
    }
    for (const pid_t pid : writers) {
        int status = 0;
        waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    }
    ASSERT_TRUE(machine::useStore(file()));
    for (int i = 0; i < kWriters; ++i) {
        const std::u16string name = u"Queued" + std::u16string(1, char16_t(u'0' + i));
        EXPECT_EQ(readText(name.c_str()), u"here") << "writer " << i;
    }

    // A holder that keeps its write open past the time-out (one second here, ten unless the
    // environment says otherwise).
    const WaitBounds bounds("1");
    ASSERT_TRUE(machine::useStore(file()));
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t holder = fork();
    if (holder == 0) {
        close(ready[0]);
        if (!machine::useStore(file()))
            _exit(90);
        const bool held = machine::writeTogether([&] {
            const bool set = setText(u"Held", u"yes") == ERROR_SUCCESS;
            (void)!write(ready[1], "x", 1);
            std::this_thread::sleep_for(std::chrono::seconds(3));
            return set;
        });
        _exit(held ? 0 : 91);
    }
    close(ready[1]);
    char c = 0;
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    close(ready[0]);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_NE(setText(u"Waiter", u"yes"), ERROR_SUCCESS);
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_GE(waited, std::chrono::milliseconds(900));
    EXPECT_LT(waited, std::chrono::milliseconds(2500));
    EXPECT_NE(machine::storeError().find(file() + " is held by another process"), std::string::npos)
        << machine::storeError();
    int status = 0;
    waitpid(holder, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    EXPECT_EQ(readText(u"Held"), u"yes");
}

// How long a write waits for a holder: a second while the holder commits nothing, however much
// it writes into the log meanwhile; its commits start that second again, but the wait ends
// after two and a half in all, even behind a holder that commits again and again.
TEST_F(StoreTest, AWaitForTheStoreEndsASecondAfterTheHoldersLastCommitOrAtItsWholeBound) {
    makeStore(file());
    const WaitBounds bounds("1,2.5");
    using Work = std::function<void(sqlite3*, const std::function<void()>&)>;
    const auto sql = [](sqlite3* db, const char* statement) {
        return sqlite3_exec(db, statement, nullptr, nullptr, nullptr) == SQLITE_OK;
    };
    // Each holder lets go four seconds after it began, past both bounds: a write that waits
    // that long has waited it out.
    const auto holding = [](std::chrono::steady_clock::time_point begun) {
        return std::chrono::steady_clock::now() - begun < std::chrono::seconds(4);
    };
    const struct {
        const char* what;
        Work work;
        bool commits; // whether the holder's commits start the wait's time again
    } kHolders[] = {
        {"holds and writes nothing",
         [&](sqlite3* db, const std::function<void()>& ready) {
             const auto begun = std::chrono::steady_clock::now();
             if (sql(db, "BEGIN EXCLUSIVE"))
                 ready();
             while (holding(begun))
                 std::this_thread::sleep_for(std::chrono::milliseconds(50));
         },
         false},
        {"keeps writing into the log, committing nothing",
         [&](sqlite3* db, const std::function<void()>& ready) {
             if (!sql(db, "PRAGMA cache_size = 2") || !sql(db, "BEGIN IMMEDIATE") ||
                 !sql(db, "CREATE TABLE junk (x)"))
                 return;
             ready();
             for (const auto begun = std::chrono::steady_clock::now(); holding(begun);) {
                 sql(db, "INSERT INTO junk VALUES (zeroblob(20000))");
                 std::this_thread::sleep_for(std::chrono::milliseconds(50));
             }
         },
         false},
        {"commits again and again, holding the store between",
         [&](sqlite3* db, const std::function<void()>& ready) {
             if (!sql(db, "CREATE TABLE IF NOT EXISTS busy (x)"))
                 return;
             bool first = true;
             for (const auto begun = std::chrono::steady_clock::now(); holding(begun);) {
                 if (!sql(db, "BEGIN IMMEDIATE"))
                     continue;
                 if (first)
                     ready();
                 first = false;
                 sql(db, "INSERT INTO busy VALUES (1)");
                 std::this_thread::sleep_for(std::chrono::milliseconds(200));
                 sql(db, "COMMIT");
             }
         },
         true},
    };
    ASSERT_TRUE(machine::useStore(file()));
    for (const auto& holder : kHolders) {
        SCOPED_TRACE(holder.what);
        OtherProcess other(file(), holder.work);
        ASSERT_TRUE(other.ready());
        const auto start = std::chrono::steady_clock::now();
        const LONG written = setText(u"Waiter", u"yes");
        const auto waited = std::chrono::steady_clock::now() - start;
        if (written == ERROR_SUCCESS) {
            // Its turn came between two commits of the other, within the wait's bounds.
            EXPECT_TRUE(holder.commits);
            EXPECT_LT(waited, std::chrono::milliseconds(2500));
            continue;
        }
        EXPECT_NE(machine::storeError().find(file() + " is held by another process"),
                  std::string::npos)
            << machine::storeError();
        EXPECT_GE(waited, std::chrono::milliseconds(holder.commits ? 2400 : 900));
        EXPECT_LT(waited, std::chrono::milliseconds(holder.commits ? 3500 : 2000));
    }
}

// Writes made together from the first of them: work that writes nothing never waits for a
// held store; once the store refused a write, the later ones are refused at once, even after
// the holder let go, and none is kept; one write the store fails takes the others with it.
TEST_F(StoreTest, WritesTogetherFromTheFirstAreAllKeptOrNoneOnceTheStoreRefusedOne) {
    makeStore(file());
    const WaitBounds bounds("1");
    ASSERT_TRUE(machine::useStore(file()));
    std::optional<OtherProcess> holder;
    holder.emplace(file(), [](sqlite3* db, const std::function<void()>& ready) {
        if (sqlite3_exec(db, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr) == SQLITE_OK)
            ready();
        std::this_thread::sleep_for(std::chrono::seconds(30)); // ended long before
    });
    ASSERT_TRUE(holder->ready());
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(machine::writeTogetherFromFirstWrite([] { return readText(u"Made") == u"yes"; }));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500));

    const uint64_t refused = machine::storeRefusedWrites();
    std::chrono::steady_clock::duration later{};
    EXPECT_FALSE(machine::writeTogetherFromFirstWrite([&] {
        EXPECT_NE(setText(u"First", u"1"), ERROR_SUCCESS);
        holder.reset(); // the store is free again
        const auto second = std::chrono::steady_clock::now();
        EXPECT_NE(setText(u"Second", u"2"), ERROR_SUCCESS);
        later = std::chrono::steady_clock::now() - second;
        return true;
    }));
    EXPECT_LT(later, std::chrono::milliseconds(200)) << "refused at once";
    EXPECT_GT(machine::storeRefusedWrites(), refused);
    EXPECT_NE(machine::storeRefusal().find(file() + " is held by another process"),
              std::string::npos)
        << machine::storeRefusal();
    EXPECT_EQ(readText(u"First"), u"<none>");
    EXPECT_EQ(readText(u"Second"), u"<none>");

    // Let go, the writes are kept together; one that the store fails takes the others with it.
    EXPECT_TRUE(machine::writeTogetherFromFirstWrite([] {
        return setText(u"First", u"1") == ERROR_SUCCESS &&
               setText(u"Second", u"2") == ERROR_SUCCESS;
    }));
    EXPECT_EQ(readText(u"First"), u"1");
    EXPECT_EQ(readText(u"Second"), u"2");
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Tarn\\Kept", 0, nullptr, 0,
                              KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    RegCloseKey(key);
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(file().c_str(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "ALTER TABLE reg_deleted_keys RENAME COLUMN last TO lbst",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(other);
    EXPECT_FALSE(machine::writeTogetherFromFirstWrite([] {
        EXPECT_EQ(setText(u"First", u"changed"), ERROR_SUCCESS);
        EXPECT_NE(RegDeleteKeyW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Tarn\\Kept"), ERROR_SUCCESS);
        return setText(u"Third", u"3") == ERROR_SUCCESS;
    }));
    EXPECT_EQ(readText(u"First"), u"1");
    EXPECT_EQ(readText(u"Third"), u"<none>");
    // So inside a write around them: they go, and say so, while the write around them is kept.
    EXPECT_TRUE(machine::writeTogether([] {
        EXPECT_FALSE(machine::writeTogetherFromFirstWrite([] {
            EXPECT_EQ(setText(u"First", u"nested"), ERROR_SUCCESS);
            EXPECT_NE(RegDeleteKeyW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Tarn\\Kept"), ERROR_SUCCESS);
            return true;
        }));
        return setText(u"Fourth", u"4") == ERROR_SUCCESS;
    }));
    EXPECT_EQ(readText(u"First"), u"1");
    EXPECT_EQ(readText(u"Fourth"), u"4");
}

TEST_F(StoreTest, AStoreThatCannotBeUsedSaysWhy) {
    const std::string original = dir_.file("original.db");
    makeStore(original);
    const auto copyOf = [&](const std::string& name) {
        const std::string path = dir_.file(name);
        std::filesystem::copy_file(original, path);
        return path;
    };

    // Cut short: half of the file is gone.
    const std::string cut = copyOf("cut.db");
    std::filesystem::resize_file(cut, std::filesystem::file_size(cut) / 2);
    // A table dropped by someone.
    const std::string dropped = copyOf("dropped.db");
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(dropped.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "DROP TABLE profile", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
    // A new store asked for in a folder that does not exist (useStore does not make it).
    const std::string nowhere = dir_.file("missing/machine.db");

    const struct {
        std::string path;
        std::string says;
    } kCases[] = {
        {cut, "is damaged or cut short"},
        {dropped, "is damaged: its table profile is missing"},
        {nowhere, "its folder does not exist"},
    };
    for (const auto& c : kCases) {
        std::string error;
        EXPECT_FALSE(machine::useStore(c.path, &error)) << c.path;
        EXPECT_NE(error.find(c.says), std::string::npos) << error;
    }
}

TEST_F(StoreTest, AReadOnlyStoreIsReadAndRefusesEveryWriteWithItsReason) {
    ASSERT_EQ(chmod(dir_.path().c_str(), 0777), 0); // the log files beside the store
    const std::string path = file();
    makeStore(path);
    ASSERT_EQ(chmod(path.c_str(), 0444), 0);
    const std::string said = asAnotherUser([&] {
        std::string error;
        if (!machine::useStore(path, &error))
            return "refused: " + error;
        std::string report = "read " + std::string(readText(u"Made") == u"yes" ? "yes" : "no");
        report += setText(u"Made", u"no") == ERROR_CANTWRITE ? ", value refused" : ", value taken";
        const bool set = machine::setAnsiCodePage(1252);
        report += set || GetACP() != 1251 ? ", code page taken" : ", code page refused";
        report += "; " + machine::storeError();
        return report;
    });
    EXPECT_EQ(said.substr(0, said.find(';')), "read yes, value refused, code page refused");
    EXPECT_NE(said.find(path + " is read-only"), std::string::npos) << said;
    ASSERT_EQ(chmod(path.c_str(), 0644), 0);
    ASSERT_TRUE(machine::useStore(path));
    EXPECT_EQ(readText(u"Made"), u"yes");
    EXPECT_EQ(GetACP(), 1251u);
}

// A store in a folder nobody but its owner may write, as on a read-only medium (the file
// read-only too): reading needs nothing made beside it, so it is read, and only a write says
// that it cannot be. A store the owner has open meanwhile is read with what the owner last
// committed. A new store cannot be made there.
TEST_F(StoreTest, AStoreInAReadOnlyFolderIsReadAndOnlyAWriteSaysItIsReadOnly) {
    const std::string kept = file();
    makeStore(kept);
    for (const mode_t fileMode : {mode_t(0644), mode_t(0444)}) {
        SCOPED_TRACE(fileMode);
        ASSERT_EQ(chmod(kept.c_str(), fileMode), 0);
        ASSERT_EQ(chmod(dir_.path().c_str(), 0555), 0);
        const std::string said = asAnotherUser([&] {
            std::string error;
            if (!machine::useStore(kept, &error))
                return "refused: " + error;
            std::string report = "read " + std::string(readText(u"Made") == u"yes" ? "yes" : "no");
            report += setText(u"Made", u"no") == ERROR_CANTWRITE ? ", refused" : ", taken";
            report += "; " + machine::storeError();
            return report;
        });
        EXPECT_EQ(said.substr(0, said.find(';')), "read yes, refused") << said;
        EXPECT_NE(said.find(kept + " is read-only"), std::string::npos) << said;
        EXPECT_NE(said.find("its folder is read-only"), std::string::npos) << said;
        ASSERT_EQ(chmod(dir_.path().c_str(), 0755), 0);
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_.path()), {}), 1)
            << "nothing was made beside the store";
    }
    ASSERT_EQ(chmod(kept.c_str(), 0644), 0);

    // The owner (who may write the folder) has the store open and has just written.
    ASSERT_TRUE(machine::useStore(kept));
    ASSERT_EQ(setText(u"Made", u"again"), ERROR_SUCCESS);
    ASSERT_EQ(chmod(dir_.path().c_str(), 0555), 0);
    const std::string read = asAnotherUser([&] {
        std::string error;
        if (!machine::useStore(kept, &error))
            return "refused: " + error;
        return readText(u"Made") == u"again" ? std::string("latest") : std::string("stale");
    });
    EXPECT_EQ(read, "latest");

    const std::string made = asAnotherUser([&] {
        std::string error;
        return machine::useStore(dir_.file("new.db"), &error) ? std::string("made") : error;
    });
    EXPECT_NE(made.find("cannot make " + dir_.file("new.db") + ": its folder is read-only"),
              std::string::npos)
        << made;
    ASSERT_EQ(chmod(dir_.path().c_str(), 0755), 0);
    machine::useMemoryStore();
}

TEST_F(StoreTest, AWriteOfOneProcessIsReadByAnother) {
    ASSERT_TRUE(machine::useStore(file()));
    ASSERT_EQ(setText(u"Shared", u"before"), ERROR_SUCCESS);
    machine::setAnsiCodePage(1252);
    int status = inChild([] {
        // The child sees what the parent committed, settings included.
        if (readText(u"Shared") != u"before" || GetACP() != 1252)
            _exit(1);
        if (setText(u"Shared", u"from the child") != ERROR_SUCCESS)
            _exit(2);
    });
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(readText(u"Shared"), u"from the child");
}

// A listing is kept between the calls of one enumeration; a value another process adds
// in the middle is seen by the next call all the same.
TEST_F(StoreTest, AListingSeesWhatAnotherProcessAddsBetweenItsCalls) {
    ASSERT_TRUE(machine::useStore(file()));
    ASSERT_EQ(setText(u"First", u"1"), ERROR_SUCCESS);
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Tarn", 0, KEY_READ, &key),
              ERROR_SUCCESS);
    char16_t name[16];
    DWORD length = 16;
    ASSERT_EQ(RegEnumValueW(key, 0, name, &length, nullptr, nullptr, nullptr, nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(std::u16string(name), u"First");
    length = 16;
    EXPECT_EQ(RegEnumValueW(key, 1, name, &length, nullptr, nullptr, nullptr, nullptr),
              ERROR_NO_MORE_ITEMS);
    const int status = inChild([] {
        if (setText(u"Second", u"2") != ERROR_SUCCESS)
            _exit(1);
    });
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);
    length = 16;
    ASSERT_EQ(RegEnumValueW(key, 1, name, &length, nullptr, nullptr, nullptr, nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(std::u16string(name), u"Second");
    RegCloseKey(key);
}

// The spooler keeps what it read of a printer while its store is unchanged: a value another
// process changes (to one of the same size), deletes, or a printer it deletes and adds again
// under the same name, is read as the store holds it now.
TEST_F(StoreTest, PrinterDataAnotherProcessChangesIsReadAsItIsNow) {
    ASSERT_TRUE(machine::useStore(file()));
    static const auto addPrinter = [] {
        std::u16string driver = u"Tarn Colour", data = u"\\drivers\\TARNMODEL.DAT",
                       file = u"\\drivers\\TARNDRV.DLL", ui = u"\\drivers\\TARNUI.DLL",
                       name = u"Office", port = u"LPT1:";
        DRIVER_INFO_2W info{3, driver.data(), nullptr, file.data(), data.data(), ui.data()};
        PRINTER_INFO_2W printer{};
        printer.pPrinterName = name.data();
        printer.pPortName = port.data();
        printer.pDriverName = driver.data();
        return AddPrinterDriverW(nullptr, 2, reinterpret_cast<LPBYTE>(&info))
                   ? AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&printer))
                   : nullptr;
    };
    static const auto setValue = [](HANDLE printer, DWORD value) {
        std::u16string name = u"365";
        return SetPrinterDataW(printer, name.data(), REG_DWORD, reinterpret_cast<LPBYTE>(&value),
                               sizeof value);
    };
    static const auto readValue = [](HANDLE printer) -> DWORD {
        std::u16string name = u"365";
        DWORD type = 0, value = 0, needed = 0;
        const DWORD read = GetPrinterDataW(printer, name.data(), &type,
                                           reinterpret_cast<LPBYTE>(&value), sizeof value, &needed);
        return read == ERROR_SUCCESS ? value : 1000 + read;
    };
    HANDLE printer = addPrinter();
    ASSERT_NE(printer, nullptr);
    ASSERT_EQ(setValue(printer, 1), DWORD(ERROR_SUCCESS));
    ASSERT_EQ(readValue(printer), 1u);
    const auto inOther = [&](const std::function<bool(HANDLE)>& change) {
        const int status = inChild([&] {
            std::u16string name = u"Office";
            PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
            HANDLE other = nullptr;
            if (!OpenPrinterW(name.data(), &other, &all) || !change(other))
                _exit(1);
        });
        ASSERT_TRUE(WIFEXITED(status));
        ASSERT_EQ(WEXITSTATUS(status), 0);
    };
    inOther([](HANDLE other) { return setValue(other, 2) == ERROR_SUCCESS; });
    EXPECT_EQ(readValue(printer), 2u) << "changed";
    inOther([](HANDLE other) {
        std::u16string name = u"365";
        return DeletePrinterDataW(other, name.data()) == ERROR_SUCCESS;
    });
    EXPECT_EQ(readValue(printer), 1000u + ERROR_FILE_NOT_FOUND) << "deleted";
    ASSERT_EQ(setValue(printer, 3), DWORD(ERROR_SUCCESS));
    ASSERT_EQ(readValue(printer), 3u);
    inOther([](HANDLE other) {
        HANDLE again = nullptr;
        return DeletePrinter(other) && (again = addPrinter()) != nullptr &&
               setValue(again, 4) == ERROR_SUCCESS;
    });
    EXPECT_EQ(readValue(printer), 4u) << "the printer made again";
    ClosePrinter(printer);
}

// Another process deletes the key a handle is open on and makes a new one: the handle's
// key stays deleted, in a store made before deleted keys were kept too.
TEST_F(StoreTest, AKeyAnotherProcessDeletesStaysDeletedWhenItMakesANewOne) {
    ASSERT_TRUE(machine::useStore(file()));
    ASSERT_EQ(setText(u"Start", u"x"), ERROR_SUCCESS);
    machine::useMemoryStore();
    sqlite3* older = nullptr;
    ASSERT_EQ(sqlite3_open(file().c_str(), &older), SQLITE_OK);
    ASSERT_EQ(
        sqlite3_exec(older, "DROP TABLE IF EXISTS reg_deleted_keys", nullptr, nullptr, nullptr),
        SQLITE_OK);
    sqlite3_close(older);

    ASSERT_TRUE(machine::useStore(file()));
    HKEY gone = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Tarn\\Gone", 0, nullptr, 0,
                              KEY_ALL_ACCESS, nullptr, &gone, nullptr),
              ERROR_SUCCESS);
    const int status = inChild([] {
        HKEY made = nullptr;
        if (RegDeleteKeyW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Tarn\\Gone") != ERROR_SUCCESS ||
            RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Tarn\\Made", 0, nullptr, 0,
                            KEY_ALL_ACCESS, nullptr, &made, nullptr) != ERROR_SUCCESS)
            _exit(1);
        RegCloseKey(made);
    });
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);
    const DWORD stray = 2;
    EXPECT_EQ(
        RegSetValueExW(gone, u"Stray", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&stray), 4),
        ERROR_KEY_DELETED);
    HKEY made = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Tarn\\Made", 0, KEY_READ, &made),
              ERROR_SUCCESS);
    DWORD size = 0;
    EXPECT_EQ(RegQueryValueExW(made, u"Stray", nullptr, nullptr, nullptr, &size),
              ERROR_FILE_NOT_FOUND);
    RegCloseKey(made);
    RegCloseKey(gone);
}

TEST_F(StoreTest, AnAbandonedTransactionLeavesThePreviousValue) {
    ASSERT_TRUE(machine::useStore(file()));
    ASSERT_EQ(setText(u"Value", u"committed"), ERROR_SUCCESS);
    int status = inChild([] {
        // The process dies inside the transaction, before its commit.
        machine::setStoreCommitHook([] { _exit(7); });
        setText(u"Value", u"lost");
    });
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 7);
    EXPECT_EQ(readText(u"Value"), u"committed");
    // The store still takes writes, and a new process reads them.
    EXPECT_EQ(setText(u"Value", u"next"), ERROR_SUCCESS);
    machine::useMemoryStore();
    ASSERT_TRUE(machine::useStore(file()));
    EXPECT_EQ(readText(u"Value"), u"next");
}

// Whether this process holds a lock covering the byte at `offset` of a file, as the system lists
// its locks ("1: POSIX ADVISORY READ PID MAJOR:MINOR:INODE FROM TO", TO "EOF" for no end). Which
// locks the database keeps at a moment, and how the system merges neighbouring ones into one
// line, varies with the read slot it took last; the ones it keeps for the connection's life do not.
bool holdsLockAt(const std::string& path, unsigned long long offset) {
    struct stat about {};
    if (stat(path.c_str(), &about) != 0)
        return false;
    std::ifstream list("/proc/locks");
    for (std::string line; std::getline(list, line);) {
        std::istringstream fields(line);
        std::string number, kind, advisory, mode, pid, where, from, to;
        fields >> number >> kind >> advisory >> mode >> pid >> where >> from >> to;
        const size_t colon = where.rfind(':');
        if (pid != std::to_string(getpid()) || colon == std::string::npos ||
            where.substr(colon + 1) != std::to_string(about.st_ino) || from.empty() || to.empty())
            continue;
        if (std::stoull(from) <= offset && (to == "EOF" || offset <= std::stoull(to)))
            return true;
    }
    return false;
}

// The database's lock of a reader on the store's file (its shared range, which begins two bytes
// past the byte at 1 GiB), and the one on the shared index that tells it is in use.
constexpr unsigned long long kStoreReaderByte = 0x40000002ULL;
constexpr unsigned long long kIndexInUseByte = 128;

TEST_F(StoreTest, AWriterWaitsForABusyStore) {
    ASSERT_TRUE(machine::useStore(file()));
    ASSERT_EQ(setText(u"Start", u"x"), ERROR_SUCCESS);
    // What keeps the others from taking the log back under this process's reads.
    ASSERT_TRUE(holdsLockAt(file(), kStoreReaderByte));
    ASSERT_TRUE(holdsLockAt(file() + "-shm", kIndexInUseByte));
    int pipeEnds[2];
    ASSERT_EQ(pipe(pipeEnds), 0);
    pid_t pid = fork();
    if (pid == 0) {
        machine::useStore(file());
        static int signal;
        signal = pipeEnds[1];
        // Holds the write lock for a while, telling the parent once it has it.
        machine::setStoreCommitHook([] {
            char c = 1;
            if (write(signal, &c, 1) != 1)
                _exit(3);
            usleep(300 * 1000);
        });
        _exit(setText(u"Child", u"first") == ERROR_SUCCESS ? 0 : 1);
    }
    char c;
    ASSERT_EQ(read(pipeEnds[0], &c, 1), 1);
    EXPECT_EQ(setText(u"Parent", u"second"), ERROR_SUCCESS); // waits instead of failing
    int status = 0;
    waitpid(pid, &status, 0);
    close(pipeEnds[0]);
    close(pipeEnds[1]);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(readText(u"Child"), u"first");
    EXPECT_EQ(readText(u"Parent"), u"second");
    // The wait looked for the others' commits without a descriptor of its own on the store's
    // files, whose closing would have dropped the process's locks on them.
    EXPECT_TRUE(holdsLockAt(file(), kStoreReaderByte));
    EXPECT_TRUE(holdsLockAt(file() + "-shm", kIndexInUseByte));
}

TEST_F(StoreTest, ABadOrForeignFileIsRefusedAndLeftAlone) {
    // Whatever its size: the database library takes a file of one byte for an empty
    // database, which must not become a fresh machine over somebody's byte.
    for (const std::string& content :
         {std::string("X"), std::string("XY"), std::string("SQLite format 3"),
          std::string("this is not a database, but it is somebody's file")}) {
        SCOPED_TRACE(content);
        const std::string garbage = dir_.file("garbage.db");
        std::ofstream(garbage, std::ios::binary | std::ios::trunc) << content;
        std::string error;
        EXPECT_FALSE(machine::useStore(garbage, &error));
        EXPECT_NE(error.find("not a store"), std::string::npos) << error;
        std::ifstream in(garbage, std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), content);
    }
    std::string error;
    EXPECT_FALSE(machine::useStore(dir_.path(), &error)) << "a folder";
    EXPECT_NE(error.find("not a store"), std::string::npos) << error;

    // A database of another program: refused too; the store in use stays.
    ASSERT_TRUE(machine::useStore(file()));
    ASSERT_EQ(setText(u"Kept", u"yes"), ERROR_SUCCESS);
    std::string foreign = dir_.file("foreign.db");
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(foreign.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(
        sqlite3_exec(db, "CREATE TABLE t (x); INSERT INTO t VALUES (1)", nullptr, nullptr, nullptr),
        SQLITE_OK);
    sqlite3_close(db);
    EXPECT_FALSE(machine::useStore(foreign, &error));
    EXPECT_NE(error.find("another program"), std::string::npos) << error;
    EXPECT_EQ(machine::storeFile(), file());
    EXPECT_EQ(readText(u"Kept"), u"yes");
}

// A store of 100 values v1 ... v100 under HKCU\\NV, closed; answers where the page of the
// values' index starts in the file and the page's size.
std::pair<size_t, size_t> makeValuesStore(const std::string& path) {
    std::string error;
    EXPECT_TRUE(machine::useStore(path, &error)) << error;
    HKEY key = nullptr;
    EXPECT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"NV", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                              &key, nullptr),
              ERROR_SUCCESS);
    for (DWORD i = 1; i <= 100; ++i) {
        const std::string name = "v" + std::to_string(i);
        EXPECT_EQ(RegSetValueExW(key, std::u16string(name.begin(), name.end()).c_str(), 0,
                                 REG_DWORD, reinterpret_cast<const BYTE*>(&i), 4),
                  ERROR_SUCCESS);
    }
    RegCloseKey(key);
    machine::useMemoryStore(); // folds the log back into the file
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db,
                       "SELECT rootpage, (SELECT page_size FROM pragma_page_size) FROM "
                       "sqlite_master WHERE name = 'sqlite_autoindex_reg_values_1'",
                       -1, &s, nullptr);
    std::pair<size_t, size_t> page{0, 0};
    if (sqlite3_step(s) == SQLITE_ROW) {
        const auto size = size_t(sqlite3_column_int64(s, 1));
        page = {size_t(sqlite3_column_int64(s, 0) - 1) * size, size};
    }
    sqlite3_finalize(s);
    sqlite3_close(db);
    return page;
}

std::string quickCheck(const std::string& path) {
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db, "PRAGMA quick_check", -1, &s, nullptr);
    std::string verdict = sqlite3_step(s) == SQLITE_ROW
                              ? reinterpret_cast<const char*>(sqlite3_column_text(s, 0))
                              : sqlite3_errmsg(db);
    sqlite3_finalize(s);
    sqlite3_close(db);
    return verdict;
}

// One changed byte in the page of an index: the index stays in order, so the quick check
// passes, but it no longer names v50, whose look-ups would answer "not found".
TEST_F(StoreTest, AnIndexPageDamagedByOneByteIsFoundWhenTheStoreOpens) {
    const auto [at, size] = makeValuesStore(file());
    ASSERT_GT(size, 0u);
    std::string bytes;
    {
        std::ifstream in(file(), std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    const size_t found = bytes.substr(at, size).find("V50");
    ASSERT_NE(found, std::string::npos) << "the index holds the folded name";
    bytes[at + found + 2] = '1'; // V50 -> V51
    std::ofstream(file(), std::ios::binary | std::ios::trunc) << bytes;
    ASSERT_EQ(quickCheck(file()), "ok") << "damage the quick check does not see";

    std::string error;
    EXPECT_FALSE(machine::useStore(file(), &error));
    EXPECT_NE(error.find("is damaged"), std::string::npos) << error;
    EXPECT_NE(error.find("restore it from a copy, or remove it"), std::string::npos) << error;
}

// A store named through a link keeps its log, the log's index and its journal beside the file
// the link leads to, named after that file: there the database makes them, and there are they
// kept from a person's writes.
TEST_F(StoreTest, TheFilesBesideAStoreAreNamedAfterTheFileALinkLeadsTo) {
    makeStore(file());
    const std::string link = dir_.file("link.db");
    ASSERT_EQ(::symlink("machine.db", link.c_str()), 0);
    const machine::StoreFiles files = machine::storeFilesOf(link);
    const std::string real = std::filesystem::canonical(file()).string();
    EXPECT_EQ(files.database, real);
    EXPECT_EQ(files.log, real + "-wal");
    EXPECT_EQ(files.logIndex, real + "-shm");
    EXPECT_EQ(files.journal, real + "-journal");
    // As the library itself names them: open through the link, they are where it said.
    ASSERT_TRUE(machine::useStore(link));
    ASSERT_EQ(setText(u"Linked", u"yes"), ERROR_SUCCESS);
    EXPECT_TRUE(std::filesystem::exists(files.log));
    EXPECT_TRUE(std::filesystem::exists(files.logIndex));
    EXPECT_FALSE(std::filesystem::exists(link + "-wal"));
    machine::useMemoryStore();
}

// A page the library cannot read whole is an error of its input, not damage of the store:
// here another process holds the index of a log that something wrote over, whose pages are
// gone. The store is said to be unreadable, why, and not to be removed; once that process
// lets go, it reads as before.
TEST_F(StoreTest, APageTheLibraryCannotReadIsToldAsAReadThatFailedNotAsDamage) {
    makeStore(file());
    std::optional<OtherProcess> reader;
    reader.emplace(file(), [](sqlite3* db, const std::function<void()>& ready) {
        if (sqlite3_exec(db, "BEGIN; SELECT count(*) FROM reg_keys", nullptr, nullptr, nullptr) ==
            SQLITE_OK)
            ready();
        std::this_thread::sleep_for(std::chrono::seconds(30)); // ended long before
    });
    ASSERT_TRUE(reader->ready());
    // A change the reader's snapshot keeps in the log when the store closes.
    ASSERT_TRUE(machine::useStore(file()));
    ASSERT_EQ(setText(u"Later", u"yes"), ERROR_SUCCESS);
    machine::useMemoryStore();
    const std::string log = file() + "-wal";
    ASSERT_GT(std::filesystem::file_size(log), 4096u);
    { std::ofstream(log + ".new", std::ios::binary) << std::string(1172, 'R'); }
    ASSERT_EQ(std::rename((log + ".new").c_str(), log.c_str()), 0);

    std::string error;
    EXPECT_FALSE(machine::useStore(file(), &error));
    EXPECT_EQ(error.rfind("cannot read " + file() +
                              ": a read ended short of the bytes it asked for (the check says: ",
                          0),
              0u)
        << error;
    EXPECT_EQ(error.find("damaged"), std::string::npos) << error;
    EXPECT_EQ(error.find("remove it"), std::string::npos) << error;
    reader.reset();
    ASSERT_TRUE(machine::useStore(file(), &error)) << error;
    EXPECT_EQ(readText(u"Made"), u"yes");
}

// The check names the page it finds broken; the library heads such a finding with the
// database's name on a line of its own, which the sentence a person reads leaves out.
TEST_F(StoreTest, ABrokenPageIsToldInOneSentence) {
    const auto [at, size] = makeValuesStore(file());
    ASSERT_GT(size, 0u);
    {
        std::fstream page(file(), std::ios::binary | std::ios::in | std::ios::out);
        page.seekp(std::streamoff(at + 8)); // the place of the page's first cell
        page.put('\0');
        page.put('\1');
    }
    std::string error;
    EXPECT_FALSE(machine::useStore(file(), &error));
    EXPECT_NE(error.find(file() + " is damaged or cut short: On tree page"), std::string::npos)
        << error;
    EXPECT_NE(error.find("cell 0: Offset 1 out of range"), std::string::npos) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    EXPECT_NE(error.find("; restore it from a copy, or remove it"), std::string::npos) << error;
}

// Damage that appears while the store is open (another process broke a page the check at
// opening had passed): a read that meets it answers that the registry is damaged, not that
// the value is missing, and the store says how to recover.
TEST_F(StoreTest, DamageAReadMeetsIsToldAsDamage) {
    const auto [at, size] = makeValuesStore(file());
    ASSERT_GT(size, 0u);
    std::string error;
    ASSERT_TRUE(machine::useStore(file(), &error)) << error;
    EXPECT_EQ(machine::storeReadFailure(), "");
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"NV", 0, KEY_READ, &key), ERROR_SUCCESS);
    {
        std::fstream page(file(), std::ios::binary | std::ios::in | std::ios::out);
        page.seekp(std::streamoff(at));
        page.put('\x7F'); // no kind of page
    }
    // Another process writes: the store's connection reads the pages afresh.
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(file().c_str(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "INSERT INTO file_attributes VALUES ('elsewhere', 0)", nullptr,
                           nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(other);

    DWORD value = 0, bytes = 4;
    EXPECT_EQ(
        RegQueryValueExW(key, u"v50", nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &bytes),
        ERROR_REGISTRY_CORRUPT);
    char16_t name[16];
    DWORD length = 16;
    EXPECT_EQ(RegEnumValueW(key, 1000, name, &length, nullptr, nullptr, nullptr, nullptr),
              ERROR_REGISTRY_CORRUPT)
        << "the end of a listing of a damaged store is no end";
    RegCloseKey(key);
    const std::string damage = machine::storeReadFailure();
    EXPECT_NE(damage.find(file() + " is damaged"), std::string::npos) << damage;
    EXPECT_NE(damage.find("restore it from a copy, or remove it"), std::string::npos) << damage;
}

std::string utf8(const std::u16string& text) { return std::string(text.begin(), text.end()); }

std::string failed(long error) { return "error " + std::to_string(error); }

// An answer that says the store could not give it: damage, or a read that failed.
bool saysItCannot(const std::string& answer) {
    return answer.find(failed(ERROR_REGISTRY_CORRUPT)) != std::string::npos ||
           answer.find(failed(ERROR_CANTREAD)) != std::string::npos;
}

// A value of the registry as text (a string, or a number), or the call's error.
std::string query(HKEY root, const char16_t* path, const char16_t* name) {
    HKEY key = nullptr;
    LONG error = RegOpenKeyExW(root, path, 0, KEY_READ, &key);
    if (error != ERROR_SUCCESS)
        return failed(error);
    BYTE data[256] = {};
    DWORD type = 0, size = sizeof data - 2;
    error = RegQueryValueExW(key, name, nullptr, &type, data, &size);
    RegCloseKey(key);
    if (error != ERROR_SUCCESS)
        return failed(error);
    if (type == REG_DWORD)
        return std::to_string(*reinterpret_cast<DWORD*>(data));
    return utf8(reinterpret_cast<const char16_t*>(data));
}

// A profile string, or the error the call left when it could not read the store.
std::string profile(const char16_t* section, const char16_t* key) {
    char16_t text[512] = {};
    SetLastError(ERROR_SUCCESS);
    const DWORD n = GetProfileStringW(section, key, u"(none)", text, 512);
    const DWORD error = GetLastError();
    if (error == ERROR_REGISTRY_CORRUPT || error == ERROR_CANTREAD)
        return failed(long(error));
    std::string listed;
    for (DWORD i = 0; i < n; ++i)
        listed += text[i] ? char(text[i]) : ';';
    return listed;
}

// The machine of a store as the platform's functions answer for it, one line each.
std::vector<std::string> probe() {
    std::vector<std::string> answers;
    HKEY printers = nullptr;
    LONG error =
        RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SYSTEM\\CurrentControlSet\\Control\\Print\\Printers", 0,
                      KEY_READ, &printers);
    std::string listed = error ? failed(error) : "";
    for (DWORD i = 0; error == ERROR_SUCCESS; ++i) {
        char16_t name[300];
        DWORD length = 300;
        error = RegEnumKeyExW(printers, i, name, &length, nullptr, nullptr, nullptr, nullptr);
        if (error == ERROR_SUCCESS)
            listed += utf8(name) + ";";
        else if (error != ERROR_NO_MORE_ITEMS)
            listed += failed(error);
    }
    if (printers)
        RegCloseKey(printers);
    answers.push_back("printers: " + listed);
    answers.push_back("Made: " + query(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Tarn", u"Made"));
    answers.push_back("computer: " +
                      query(HKEY_LOCAL_MACHINE,
                            u"SYSTEM\\CurrentControlSet\\Control\\ComputerName\\ComputerName",
                            u"ComputerName"));
    HKEY international = nullptr;
    DWORD values = 0;
    error = RegOpenKeyExW(HKEY_CURRENT_USER, u"Control Panel\\International", 0, KEY_READ,
                          &international);
    if (error == ERROR_SUCCESS) {
        error = RegQueryInfoKeyW(international, nullptr, nullptr, nullptr, nullptr, nullptr,
                                 nullptr, &values, nullptr, nullptr, nullptr, nullptr);
        RegCloseKey(international);
    }
    answers.push_back("international values: " + (error ? failed(error) : std::to_string(values)));

    std::u16string office = u"Office";
    HANDLE printer = nullptr;
    if (!OpenPrinterW(office.data(), &printer, nullptr)) {
        const std::string refused = failed(long(GetLastError()));
        for (const char* line : {"Office: ", "driver: ", "Level: "})
            answers.push_back(line + refused);
    } else {
        std::vector<BYTE> buffer(4096);
        DWORD needed = 0;
        answers.push_back(
            GetPrinterW(printer, 2, buffer.data(), DWORD(buffer.size()), &needed)
                ? "Office: " + utf8(reinterpret_cast<PRINTER_INFO_2W*>(buffer.data())->pPortName) +
                      " " + utf8(reinterpret_cast<PRINTER_INFO_2W*>(buffer.data())->pDriverName)
                : "Office: " + failed(long(GetLastError())));
        answers.push_back(
            GetPrinterDriverW(printer, nullptr, 2, buffer.data(), DWORD(buffer.size()), &needed)
                ? "driver: " + utf8(reinterpret_cast<DRIVER_INFO_2W*>(buffer.data())->pDataFile)
                : "driver: " + failed(long(GetLastError())));
        std::u16string name = u"Level";
        DWORD level = 0, type = 0;
        error = LONG(GetPrinterDataW(printer, name.data(), &type, reinterpret_cast<BYTE*>(&level),
                                     4, &needed));
        answers.push_back("Level: " + (error ? failed(error) : std::to_string(level)));
        ClosePrinter(printer);
    }
    HANDLE server = nullptr;
    OpenPrinterW(nullptr, &server, nullptr);
    DWORD needed = 0, returned = 0;
    EnumFormsW(server, 1, nullptr, 0, &needed, &returned);
    std::vector<BYTE> forms(needed);
    if (EnumFormsW(server, 1, forms.data(), needed, &needed, &returned) && returned > 0)
        answers.push_back("forms: " + std::to_string(returned) + ", last " +
                          utf8(reinterpret_cast<FORM_INFO_1W*>(forms.data())[returned - 1].pName));
    else
        answers.push_back("forms: " + failed(long(GetLastError())));
    std::u16string card = u"Card";
    std::vector<BYTE> form(512);
    answers.push_back(
        GetFormW(server, card.data(), 1, form.data(), DWORD(form.size()), &needed)
            ? "Card: " + std::to_string(reinterpret_cast<FORM_INFO_1W*>(form.data())->Size.cx)
            : "Card: " + failed(long(GetLastError())));
    ClosePrinter(server);

    answers.push_back("Shade: " + profile(u"Tarn", u"Shade"));
    answers.push_back("sDecimal: " + profile(u"Intl", u"sDecimal"));
    answers.push_back("sections: " + profile(nullptr, nullptr));
    return answers;
}

// A store with a printer (its driver and its data), a user form, a win.ini section and a
// registry value of the test's own; closed.
void makeMachineStore(const std::string& path) {
    std::string error;
    ASSERT_TRUE(machine::useStore(path, &error)) << error;
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Tarn", 0, nullptr, 0, KEY_ALL_ACCESS,
                              nullptr, &key, nullptr),
              ERROR_SUCCESS);
    const char16_t made[] = u"yes";
    ASSERT_EQ(
        RegSetValueExW(key, u"Made", 0, REG_SZ, reinterpret_cast<const BYTE*>(made), sizeof made),
        ERROR_SUCCESS);
    RegCloseKey(key);
    std::u16string driver = u"Tarn Test", data = u"C:\\tarn\\TEST.DAT", config = u"TARNUI.DLL";
    DRIVER_INFO_2W installed{3, driver.data(), nullptr, nullptr, data.data(), config.data()};
    ASSERT_TRUE(AddPrinterDriverW(nullptr, 2, reinterpret_cast<LPBYTE>(&installed)));
    std::u16string name = u"Office", port = u"LPT1:", level = u"Level", card = u"Card";
    PRINTER_INFO_2W info{};
    info.pPrinterName = name.data();
    info.pPortName = port.data();
    info.pDriverName = driver.data();
    HANDLE printer = AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&info));
    ASSERT_NE(printer, nullptr);
    DWORD three = 3;
    ASSERT_EQ(
        SetPrinterDataW(printer, level.data(), REG_DWORD, reinterpret_cast<LPBYTE>(&three), 4),
        DWORD(ERROR_SUCCESS));
    FORM_INFO_1W form{FORM_USER, card.data(), {100000, 150000}, {0, 0, 100000, 150000}};
    ASSERT_TRUE(AddFormW(printer, 1, reinterpret_cast<LPBYTE>(&form)));
    ClosePrinter(printer);
    ASSERT_TRUE(WriteProfileStringW(u"Tarn", u"Shade", u"grey"));
    machine::useMemoryStore(); // folds the log back into the file
}

std::string bytesOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// A letter becomes the next letter (a column or a type renamed), a digit the next digit, any
// other character its neighbour.
char neighbour(char c) {
    if (c >= 'a' && c <= 'z')
        return c == 'z' ? 'a' : char(c + 1);
    if (c >= 'A' && c <= 'Z')
        return c == 'Z' ? 'A' : char(c + 1);
    if (c >= '0' && c <= '9')
        return c == '9' ? '0' : char(c + 1);
    return char(c ^ 1);
}

// Each byte of the tables' definitions changed in turn: the store is refused as damaged, with
// the way back, or each read answers as on the sound store, or says that it cannot.
TEST_F(StoreTest, AStoreWithAnyByteOfItsTablesDefinitionsChangedIsRefusedOrReadRight) {
    const std::string sound = dir_.file("sound.db");
    makeMachineStore(sound);
    ASSERT_TRUE(machine::useStore(sound));
    const std::vector<std::string> expected = probe();
    machine::useMemoryStore();
    ASSERT_EQ(expected[0], "printers: Office;");
    ASSERT_EQ(expected.back(), "sections: Intl;Tarn;");

    const std::string bytes = bytesOf(sound);
    std::vector<std::pair<size_t, size_t>> definitions;
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open_v2(sound.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
        sqlite3_stmt* s = nullptr;
        sqlite3_prepare_v2(db, "SELECT sql FROM sqlite_master WHERE sql IS NOT NULL", -1, &s,
                           nullptr);
        while (sqlite3_step(s) == SQLITE_ROW) {
            const std::string text = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
            const size_t at = bytes.find(text);
            ASSERT_NE(at, std::string::npos) << text;
            ASSERT_EQ(bytes.find(text, at + 1), std::string::npos) << text;
            definitions.emplace_back(at, text.size());
        }
        sqlite3_finalize(s);
        sqlite3_close(db);
    }
    ASSERT_GE(definitions.size(), 7u);

    const std::string copy = dir_.file("copy.db");
    int refused = 0, readRight = 0;
    for (const auto& [at, length] : definitions) {
        for (size_t i = at; i < at + length; ++i) {
            std::string changed = bytes;
            changed[i] = neighbour(changed[i]);
            std::ofstream(copy, std::ios::binary | std::ios::trunc) << changed;
            const std::string where = "byte " + std::to_string(i) + " of '" +
                                      bytes.substr(at, length) + "' made '" + changed[i] + "'";
            std::string error;
            if (!machine::useStore(copy, &error)) {
                ++refused;
                EXPECT_NE(error.find(copy + " is damaged"), std::string::npos)
                    << where << ": " << error;
                EXPECT_NE(error.find("restore it from a copy, or remove it"), std::string::npos)
                    << where << ": " << error;
                continue;
            }
            const std::vector<std::string> got = probe();
            ASSERT_EQ(got.size(), expected.size());
            bool cannot = false;
            for (size_t n = 0; n < expected.size(); ++n) {
                cannot = cannot || saysItCannot(got[n]);
                EXPECT_TRUE(got[n] == expected[n] || saysItCannot(got[n]))
                    << where << ": " << got[n] << " instead of " << expected[n];
            }
            if (cannot)
                EXPECT_NE(machine::storeReadFailure().find(copy + " is damaged"), std::string::npos)
                    << where;
            else
                ++readRight;
            machine::useMemoryStore();
        }
    }
    EXPECT_GT(refused, 0);
    EXPECT_GT(readRight, 0) << "a change a definition does not notice (a space for a tab, "
                               "a name's case) leaves the store as it was";
}

// Another program changes the store's tables while it is open: a read that no longer fits
// them answers that the registry is damaged, not that there is nothing, and the store says
// how to recover.
TEST_F(StoreTest, AReadThatNoLongerFitsTheTablesIsToldAsDamage) {
    const std::string sound = dir_.file("sound.db");
    makeMachineStore(sound);
    const struct {
        const char* change;
        size_t answer; // the line of the probe that must say the store cannot answer
    } kCases[] = {
        {"ALTER TABLE reg_keys RENAME COLUMN name TO nxme", 0},       // the printers' keys
        {"ALTER TABLE reg_values RENAME COLUMN data TO dxta", 1},     // a registry value
        {"ALTER TABLE reg_values RENAME COLUMN type TO tyqe", 6},     // a printer's data
        {"ALTER TABLE forms RENAME COLUMN flags TO flbgs", 7},        // the forms database
        {"ALTER TABLE profile RENAME COLUMN value TO valuf", 9},      // win.ini
        {"ALTER TABLE profile RENAME COLUMN section TO sectjon", 11}, // win.ini's sections
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.change);
        const std::string copy = dir_.file("copy.db");
        std::filesystem::copy_file(sound, copy, std::filesystem::copy_options::overwrite_existing);
        std::string error;
        ASSERT_TRUE(machine::useStore(copy, &error)) << error;
        EXPECT_EQ(machine::storeReadFailure(), "");
        sqlite3* other = nullptr;
        ASSERT_EQ(sqlite3_open(copy.c_str(), &other), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(other, c.change, nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(other);
        const std::vector<std::string> got = probe();
        EXPECT_NE(got[c.answer].find(failed(ERROR_REGISTRY_CORRUPT)), std::string::npos)
            << got[c.answer];
        const std::string failure = machine::storeReadFailure();
        EXPECT_NE(failure.find(copy + " is damaged"), std::string::npos) << failure;
        EXPECT_NE(failure.find("restore it from a copy, or remove it"), std::string::npos)
            << failure;
        machine::useMemoryStore();
    }
}

// A full disk: the store is read, a write says the disk is full, and what can be deleted is
// deleted, so that a person can make room; the store is sound afterwards.
TEST_F(StoreTest, OnAFullDiskTheStoreIsReadAWriteSaysSoAndADeleteIsDone) {
    const std::string path = file();
    makeMachineStore(path);
    tarnFullDisk(1);
    std::string error;
    const bool opened = machine::useStore(path, &error);
    EXPECT_TRUE(opened) << error;
    if (opened) {
        EXPECT_EQ(readText(u"Made"), u"yes");
        EXPECT_EQ(setText(u"Other", u"value"), ERROR_CANTWRITE);
        EXPECT_EQ(machine::storeError(), "the disk of " + path + " is full");
        HKEY key = nullptr;
        ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Tarn", 0, KEY_ALL_ACCESS, &key),
                  ERROR_SUCCESS);
        EXPECT_EQ(RegDeleteValueW(key, u"Made"), ERROR_SUCCESS) << machine::storeError();
        RegCloseKey(key);
        EXPECT_TRUE(WriteProfileStringW(u"Tarn", nullptr, nullptr)) << machine::storeError();
        HANDLE server = nullptr;
        ASSERT_TRUE(OpenPrinterW(nullptr, &server, nullptr));
        std::u16string card = u"Card";
        EXPECT_TRUE(DeleteFormW(server, card.data())) << machine::storeError();
        ClosePrinter(server);
        EXPECT_EQ(readText(u"Made"), u"<none>");
    }
    // A new store cannot be made on it.
    EXPECT_FALSE(machine::useStore(dir_.file("new.db"), &error));
    EXPECT_NE(error.find("the disk of " + dir_.file("new.db") + " is full"), std::string::npos)
        << error;
    machine::useMemoryStore();
    tarnFullDisk(0);

    EXPECT_EQ(quickCheck(path), "ok");
    ASSERT_TRUE(machine::useStore(path, &error)) << error;
    const std::vector<std::string> after = probe();
    EXPECT_EQ(after[1], "Made: " + failed(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(after[0], "printers: Office;") << "nothing else went";
    EXPECT_EQ(after[8], "Card: " + failed(ERROR_INVALID_FORM_NAME));
    EXPECT_EQ(after[10], "sDecimal: .");
    EXPECT_EQ(after[11], "sections: Intl;");
    EXPECT_EQ(setText(u"Other", u"value"), ERROR_SUCCESS) << "a disk with room takes writes";
}

// Several writes made as one: kept together, or none of them; a call that fails among them
// leaves nothing of itself, and a key made by writes that were undone is gone for a handle
// still open on it.
TEST_F(StoreTest, WritesMadeTogetherAreKeptTogetherOrNotAtAll) {
    ASSERT_TRUE(machine::useStore(file()));
    EXPECT_TRUE(machine::writeTogether([] {
        return setText(u"First", u"1") == ERROR_SUCCESS &&
               setText(u"Second", u"2") == ERROR_SUCCESS;
    }));
    EXPECT_EQ(readText(u"First"), u"1");
    EXPECT_EQ(readText(u"Second"), u"2");

    HKEY undone = nullptr;
    EXPECT_FALSE(machine::writeTogether([&] {
        EXPECT_EQ(setText(u"First", u"changed"), ERROR_SUCCESS);
        EXPECT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Tarn\\Undone", 0, nullptr, 0,
                                  KEY_ALL_ACCESS, nullptr, &undone, nullptr),
                  ERROR_SUCCESS);
        DWORD size = 0;
        EXPECT_EQ(RegQueryValueExW(undone, u"None", nullptr, nullptr, nullptr, &size),
                  ERROR_FILE_NOT_FOUND);
        return false;
    }));
    EXPECT_EQ(readText(u"First"), u"1");
    const DWORD stray = 7;
    EXPECT_EQ(
        RegSetValueExW(undone, u"Stray", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&stray), 4),
        ERROR_KEY_DELETED);
    RegCloseKey(undone);
    HKEY made = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Tarn\\Made", 0, nullptr, 0,
                              KEY_ALL_ACCESS, nullptr, &made, nullptr),
              ERROR_SUCCESS);
    DWORD size = 0;
    EXPECT_EQ(RegQueryValueExW(made, u"Stray", nullptr, nullptr, nullptr, &size),
              ERROR_FILE_NOT_FOUND)
        << "a key made later holds nothing of the undone one";
    RegCloseKey(made);

    // A key's deletion whose last step fails (the table of deleted keys is not the store's):
    // the deletion fails whole, and the writes around it are kept.
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Tarn\\Kept", 0, nullptr, 0,
                              KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    RegCloseKey(key);
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(file().c_str(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "ALTER TABLE reg_deleted_keys RENAME COLUMN last TO lbst",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(other);
    EXPECT_TRUE(machine::writeTogether([] {
        EXPECT_NE(RegDeleteKeyW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Tarn\\Kept"), ERROR_SUCCESS);
        return setText(u"Third", u"3") == ERROR_SUCCESS;
    }));
    EXPECT_EQ(readText(u"Third"), u"3");
    EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Tarn\\Kept", 0, KEY_READ, &key),
              ERROR_SUCCESS)
        << "the key whose deletion failed is still there";
    RegCloseKey(key);
}

} // namespace
