// The simulated machine's state in one SQLite database: the registry, win.ini and the
// spooler's forms (printers and drivers live in the registry, where the spooler keeps
// them). A file store may be shared by several processes (the spooler and an
// application); each write is one transaction, and a busy database is waited for while the
// others commit their writes (a holder that commits nothing for long, or a wait that goes on
// too long in all, is given up on). A store that cannot be written (a read-only file, folder
// or medium) is still read, and a full disk still lets it be read and things be deleted from
// it.
#pragma once

#include "platform/store/SqlStatement.h"
#include "platform/store/SystemVersion.h"

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

struct sqlite3;

namespace platform {

class HostStore {
public:
    ~HostStore();
    HostStore(const HostStore&) = delete;
    HostStore& operator=(const HostStore&) = delete;

    // Opens (or creates and seeds) the store in a file; refuses a file that is not a
    // database, belongs to something else or is damaged, with the reason in error.
    static std::shared_ptr<HostStore> openFile(const std::string& path, std::string& error);
    // A fresh, seeded store in memory.
    static std::shared_ptr<HostStore> openMemory();

    // The name the database library keeps a store file by, and names the files it keeps
    // beside it after: absolute, with its links followed (the name given when it cannot be
    // had).
    static std::string databaseName(const std::string& path);

    // The store the platform's functions use: the one selected last, else the file that
    // the environment variable TARN_STORE names, else a fresh store in memory.
    static std::shared_ptr<HostStore> current();
    static void select(std::shared_ptr<HostStore> store);
    // The store of the file becomes the current one when current() is first asked for it,
    // and not before (with makeFolder its folder is made then); until then nothing is made.
    // When it cannot be opened then, failed is told why (it does not return, or a fresh
    // store in memory stands in). select() drops what is pending.
    static void selectWhenNeeded(const std::string& path, bool makeFolder,
                                 void (*failed)(const std::string& error));
    // Whether a store is the current one: false while one is pending and before any.
    static bool selected();
    // countChanges of the current store, or of the pending one as soon as it is opened.
    static void countChangesOfCurrent();

    // Every use of the connection holds this lock.
    std::recursive_mutex& lock() { return lock_; }
    sqlite3* db() { return db_; }
    // The connection's reusable statements (use under the lock).
    StatementCache& statements() { return *statements_; }
    const std::string& path() const { return path_; }

    // What a write does: a removal only deletes, which a full disk must still let a person
    // do to make room.
    enum class Change { Any, Removal };
    // Runs body as one write transaction: committed when it answers true, else rolled
    // back. Nested calls join the outer transaction, and a nested call that answers false
    // leaves nothing of itself in it. A removal that a full disk refuses runs again with the
    // transaction's journal in memory: the pages it changes are on the disk already.
    [[nodiscard]] bool write(const std::function<bool()>& body, Change change = Change::Any);
    // Runs body as one write transaction begun by the first write body makes, so that a body
    // that writes nothing never waits for the store: committed when body answers true and the
    // store took every write of it, else nothing of it is kept. Once the store refused one of
    // its writes, the later ones are refused at once instead of each waiting for it again.
    [[nodiscard]] bool writeFromFirstWrite(const std::function<bool()>& body);

    // The machine settings read from the registry when the store opened; like Windows,
    // a changed code page is seen after a restart, except when set through machine::.
    // A fresh machine is a Russian one, as the module's own texts are: its names are made
    // in the machine's ANSI code page.
    struct Settings {
        UINT ansiCodePage = 1251;
        UINT oemCodePage = 866;
        LANGID systemLanguage = 0x0419;
        LANGID userLanguage = 0x0419;
        machine::SystemVersion version;
    };
    Settings settings();
    // Writes them to the registry too; false (and nothing changed) when the store refuses.
    [[nodiscard]] bool setSettings(const Settings& settings);

    // Changes whenever the store may have changed: a write of this connection (committed,
    // open or rolled back) or a commit of another. Equal stamps mean equal contents.
    struct Stamp {
        int64_t changes = 0;
        int64_t dataVersion = 0;
        int64_t rollbacks = 0; // a change undone leaves the count of changes as it was
        bool operator==(const Stamp&) const = default;
    };
    Stamp stamp();

    // Why the last write that failed failed, in words a person reads ("... is read-only");
    // empty after a write that succeeded or that its body refused by itself.
    std::string lastError();
    // Why a read of the store failed since it was opened, in words a person reads: the damage
    // it met (a page the check at opening passed and a read then found broken, or tables a
    // statement of the store no longer fits), with how to recover, else the last failure of
    // the disk or of a lock another process held too long; empty while every read succeeded.
    // Once it met damage, its reads are not to be trusted.
    std::string readFailure();
    bool damaged();
    // How many reads failed since the store was opened.
    uint64_t readFailures();
    // How many writes the store refused since it was opened (a body's own refusal is none), and
    // why it refused the last of them, in words a person reads; kept when later writes succeed.
    uint64_t refusedWrites();
    std::string lastRefusal();
    // From now on, how many writes of this connection the store committed that changed what
    // it holds (what it made of a new store at opening is none; a value written and removed
    // again, as the driver does to learn whether it may write, is no change): a command that
    // fails after one of them leaves that change stored. Each write then reads the store's
    // contents before and after, which a small store of a host command affords.
    void countChanges();
    uint64_t changes();

    // How long a write waits for another process that holds the store: while that process
    // commits nothing (each commit of it starts this time again), and in all.
    struct WaitBounds {
        std::chrono::milliseconds idle{10000};
        std::chrono::milliseconds whole{60000};
    };
    // The bounds the environment variable TARN_STORE_WAIT sets ("SECONDS" or "SECONDS,SECONDS",
    // fractions allowed), else the defaults above; when it is set but cannot be read, problem
    // says so and which bounds apply. A store file says it once a process, as it opens.
    static WaitBounds waitBoundsOfEnvironment(std::string* problem = nullptr);

    // The failures of the store's reads as one call of the platform's functions meets them:
    // when one failed while the call ran, its answer may rest on rows the store did not give,
    // and the call answers the failure instead; and once the store met damage, a thing the
    // call did not find is no answer either, since the damage may have taken it.
    class Call {
    public:
        explicit Call(HostStore& store) : store_(store), start_(store.readFailures()) {}
        // ERROR_SUCCESS while every read of the call succeeded; else ERROR_REGISTRY_CORRUPT
        // for a damaged store, ERROR_CANTREAD for any other failure.
        LONG failure() const;
        LONG answer(LONG result) const;
        // What the call answers for what it did not find (error).
        LONG missing(LONG error) const;

    private:
        HostStore& store_;
        uint64_t start_;
    };

    // Called inside each write transaction just before its commit (tests use it to stand
    // for a process that dies there).
    static void setCommitHook(void (*hook)());

private:
    // How a store file is opened. Shared: as every process shares it, with the write-ahead log
    // and its shared memory beside it. Exclusive: this process alone, the log's index in its
    // own memory, when the disk has no room left for the shared memory. ReadOnly: nothing is
    // written. Unchanging: nothing beside it either, not even a lock, when a store that cannot
    // be written lies where nothing can be made beside it (and no log is there).
    enum class Access { Shared, Exclusive, ReadOnly, Unchanging };

    // What a database holds, read at opening.
    struct Inspection {
        int code = 0; // SQLITE_OK, else the failure that stopped the reading
        int sysErrno = 0;
        int64_t applicationId = 0;
        int64_t version = 0;
        int64_t objects = 0;
        std::string message;      // what the connection said of the failure
        std::string missingTable; // the first of the store's tables that is not there
    };

    HostStore(sqlite3* db, std::string path, Access access, std::string readOnlyReason);
    // The failure's code and the system's error number in code and sysErrno.
    static std::shared_ptr<HostStore> open(const std::string& path, Access access,
                                           const std::string& readOnlyReason, std::string& error,
                                           int& code, int& sysErrno);
    [[nodiscard]] bool initialize(std::string& error, int& code, int& sysErrno);
    // The steps of initialize(), each false with error, code and sysErrno (checkFile: error
    // and code) set when the store cannot be opened. failedNow tells the connection's last
    // failure with `what`.
    bool failedNow(const std::string& what, std::string& error, int& code, int& sysErrno) const;
    // Makes the store in an empty database, unless another process made it meanwhile; found
    // then tells what is there.
    [[nodiscard]] bool makeStore(Inspection& found, std::string& error, int& code, int& sysErrno);
    // Why what was found is not a store this program can open, in words; empty when it is.
    std::string unlikeAStore(const Inspection& found) const;
    [[nodiscard]] bool keepLaterTables(std::string& error, int& code, int& sysErrno);
    // The file's integrity and its tables' definitions.
    [[nodiscard]] bool checkFile(std::string& error, int& code);
    // The write-ahead log where the store can switch to it, and how often it flushes.
    void tuneJournal();
    Inspection inspect();
    // Where the tables differ from those the store makes, in words; empty when they do not.
    std::string unlikeItsTables();
    std::string where() const;
    // A failure code of the connection as a sentence about the store; an input or output
    // error for want of room says that the disk is full.
    std::string describe(int code, const std::string& message, int sysErrno = 0) const;
    std::string describeNow() const; // the connection's last failure
    void noteFailure(uint64_t failuresBefore);
    bool fullDisk() const;
    // The busy handler: false once the store was held the idle bound with no commit of another
    // process, or the whole bound in all, else after a short sleep true (to try again).
    static int waitForTurn(void* self, int count);
    bool waitedForTurn(int count);
    // What changes with every commit of any process that the connection saw.
    uint32_t commitMark() const;
    // Begins the transaction of writeFromFirstWrite at its first write, and ends it: kept when
    // body answered true and the store refused none of its writes since refusedBefore.
    [[nodiscard]] bool beginTogether();
    [[nodiscard]] bool endTogether(bool answered, uint64_t refusedBefore);
    // Whether the store refused none of the writes since it had refused refusedBefore: the one
    // judgement of whether a change made together was kept whole.
    bool tookEveryWrite(uint64_t refusedBefore) const;
    [[nodiscard]] bool transaction(const std::function<bool()>& body);
    // A digest of every row of the store's tables, read inside a write (0 when counting no
    // changes); one that cannot be read whole differs from any other.
    uint64_t contents();
    uint64_t unreadableContents();
    [[nodiscard]] bool withJournalInMemory(const std::function<bool()>& body);
    [[nodiscard]] bool seed();
    void loadSettings();
    [[nodiscard]] bool storeSettings(const Settings& settings);

    sqlite3* db_;
    std::unique_ptr<StatementCache> statements_; // finalized before the connection closes
    std::string path_;
    Access access_;
    std::string readOnlyReason_; // why a file store cannot be written ("its folder is ...")
    std::recursive_mutex lock_;
    int depth_ = 0; // nesting of write()
    bool readOnly_ = false;
    std::string lastError_;
    int lastCode_ = 0; // the failure of the last write that failed
    int lastErrno_ = 0;
    int64_t rollbacks_ = 0;
    Settings settings_;
    uint64_t refusals_ = 0;
    std::string lastRefusal_;
    bool countChanges_ = false;
    uint64_t changes_ = 0;
    uint64_t unreadable_ = 0;
    uint64_t togetherContents_ = 0; // what the store held when writeFromFirstWrite's began
    // The transaction of writeFromFirstWrite: none running, waiting for its first write, begun,
    // or refused by the store.
    enum class Together { None, Waiting, Begun, Refused };
    Together together_ = Together::None;
    WaitBounds bounds_;
    // When the current wait for the store began, since when it saw no commit of another
    // process, and the commit mark then; whether the process said that it waits.
    std::chrono::steady_clock::time_point waitStart_;
    std::chrono::steady_clock::time_point waitSince_;
    uint32_t waitSeen_ = 0;
    bool toldWaiting_ = false;
};

} // namespace platform
