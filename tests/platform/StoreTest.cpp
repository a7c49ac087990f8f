#include "platform/kernel/CodePage.h"
#include "platform/kernel/Kernel.h"
#include "platform/registry/Registry.h"
#include "platform/store/Machine.h"

#include "tests/support/TempDir.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <fstream>
#include <functional>
#include <sys/wait.h>
#include <unistd.h>

namespace {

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

    TempDir dir_;
};

TEST_F(StoreTest, AWriteOfOneProcessIsReadByAnother) {
    ASSERT_TRUE(machine::useStore(file()));
    ASSERT_EQ(setText(u"Shared", u"before"), ERROR_SUCCESS);
    machine::setAnsiCodePage(1251);
    int status = inChild([] {
        // The child sees what the parent committed, settings included.
        if (readText(u"Shared") != u"before" || GetACP() != 1251)
            _exit(1);
        if (setText(u"Shared", u"from the child") != ERROR_SUCCESS)
            _exit(2);
    });
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(readText(u"Shared"), u"from the child");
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

TEST_F(StoreTest, AWriterWaitsForABusyStore) {
    ASSERT_TRUE(machine::useStore(file()));
    ASSERT_EQ(setText(u"Start", u"x"), ERROR_SUCCESS);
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
}

TEST_F(StoreTest, ABadOrForeignFileIsRefusedAndLeftAlone) {
    std::string garbage = dir_.file("garbage.db");
    std::ofstream(garbage) << "this is not a database, but it is somebody's file";
    std::string error;
    EXPECT_FALSE(machine::useStore(garbage, &error));
    EXPECT_NE(error.find("not a store"), std::string::npos) << error;
    std::ifstream in(garbage);
    std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(content, "this is not a database, but it is somebody's file");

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

} // namespace
