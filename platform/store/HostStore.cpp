#include "platform/store/HostStore.h"
#include "platform/kernel/RegularFile.h"
#include "platform/kernel/Unicode.h"
#include "platform/store/RegistryTree.h"
#include "platform/store/SqlStatement.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <sqlite3.h>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace platform {
namespace {

constexpr int kApplicationId = 0x5441524E; // "TARN"
constexpr int kFormat = 1;
// How long a wait for the store goes on before the process says that it waits: the turns of
// writers that come one after another pass unsaid.
constexpr auto kTellWaitAfter = std::chrono::milliseconds(500);

const char* const kSchema = R"sql(
CREATE TABLE reg_keys (
    id INTEGER PRIMARY KEY,
    parent INTEGER NOT NULL,
    name TEXT NOT NULL,
    fold TEXT NOT NULL,
    UNIQUE (parent, fold));
CREATE TABLE reg_values (
    key INTEGER NOT NULL,
    name TEXT NOT NULL,
    fold TEXT NOT NULL,
    type INTEGER NOT NULL,
    data BLOB NOT NULL,
    UNIQUE (key, fold));
CREATE TABLE profile (
    section TEXT NOT NULL,
    section_fold TEXT NOT NULL,
    name TEXT NOT NULL,
    name_fold TEXT NOT NULL,
    value TEXT NOT NULL,
    UNIQUE (section_fold, name_fold));
CREATE TABLE forms (
    seq INTEGER PRIMARY KEY AUTOINCREMENT,
    name TEXT NOT NULL,
    fold TEXT NOT NULL UNIQUE,
    flags INTEGER NOT NULL,
    width INTEGER NOT NULL,
    height INTEGER NOT NULL,
    area_left INTEGER NOT NULL,
    area_top INTEGER NOT NULL,
    area_right INTEGER NOT NULL,
    area_bottom INTEGER NOT NULL);
INSERT INTO reg_keys (id, parent, name, fold) VALUES
    (1, 0, 'HKEY_CLASSES_ROOT', 'HKEY_CLASSES_ROOT'),
    (2, 0, 'HKEY_CURRENT_USER', 'HKEY_CURRENT_USER'),
    (3, 0, 'HKEY_LOCAL_MACHINE', 'HKEY_LOCAL_MACHINE'),
    (4, 0, 'HKEY_USERS', 'HKEY_USERS');
)sql";

const char16_t* const kCodePageKey = u"SYSTEM\\CurrentControlSet\\Control\\Nls\\CodePage";
const char16_t* const kLanguageKey = u"SYSTEM\\CurrentControlSet\\Control\\Nls\\Language";
const char16_t* const kInternationalKey = u"Control Panel\\International";
const char16_t* const kVersionKey = u"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";

std::mutex gSelectionLock;
// Held by the one thread that opens the store current() answers (see there).
std::mutex gOpeningLock;
// Never destroyed: libraries call the platform from their static destructors. A store's
// commits are on disk when they return, so an unclosed connection loses nothing.
std::shared_ptr<HostStore>& gCurrent = *new std::shared_ptr<HostStore>;
void (*gCommitHook)() = nullptr;

// The highest id of a registry key ever deleted: RegistryTree gives a new key a higher one.
const char* const kDeletedKeysTable = "CREATE TABLE IF NOT EXISTS reg_deleted_keys ("
                                      "one INTEGER PRIMARY KEY CHECK (one = 1), "
                                      "last INTEGER NOT NULL)";

// The attributes of files that POSIX has no place for.
const char* const kFileAttributesTable = "CREATE TABLE IF NOT EXISTS file_attributes ("
                                         "path TEXT NOT NULL PRIMARY KEY, "
                                         "attributes INTEGER NOT NULL)";

const char* const kTables[] = {"reg_keys", "reg_values", "profile", "forms"};
// The tables a store made before them gains when it is opened.
const struct {
    const char* name;
    const char* sql;
} kLaterTables[] = {{"reg_deleted_keys", kDeletedKeysTable},
                    {"file_attributes", kFileAttributesTable}};

std::string folderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : path.substr(0, slash + 1);
}

// Whether the folder the database keeps the store's log in can be written: the folder of the
// file a link leads to, not of the link.
bool folderWritable(const std::string& path) {
    return ::access(folderOf(HostStore::databaseName(path)).c_str(), W_OK) == 0;
}

// Why a store file that holds a store cannot be written, in words; empty when it can be (or
// when there is no store in it yet, which the store makes and says why it cannot).
std::string whyUnwritable(const std::string& path) {
    struct stat about {};
    if (::stat(path.c_str(), &about) != 0 || about.st_size == 0)
        return {};
    const bool file = ::access(path.c_str(), W_OK) == 0;
    const int fileErrno = errno;
    const bool folder = folderWritable(path);
    if (file && folder)
        return {};
    if ((!file && fileErrno == EROFS) || (!folder && errno == EROFS))
        return "it lies on a read-only file system";
    return folder ? "the file is read-only" : "its folder is read-only";
}

// A file name as the database library takes it in a URI ("file:..."): the characters that
// would end or escape the path are written as %XX.
std::string uriOf(const std::string& path) {
    std::string uri = path.rfind('/', 0) == 0 ? "file://" : "file:";
    for (const char c : path) {
        if (c == '%' || c == '?' || c == '#') {
            char escaped[4];
            std::snprintf(escaped, sizeof escaped, "%%%02X", static_cast<unsigned char>(c));
            uri += escaped;
        } else {
            uri += c;
        }
    }
    return uri;
}

bool diskFull(int code, int sysErrno) {
    return (code & 0xFF) == SQLITE_FULL ||
           ((code & 0xFF) == SQLITE_IOERR && (sysErrno == ENOSPC || sysErrno == EDQUOT));
}

// The input and output errors of the database library that say a read or a write of the
// store's files failed, with the library's words for what failed, for when the system gives
// no reason: each is told as a failed read or write, never as damage of the store. The library
// tells an error of the disk (EIO) as a file system gone bad, any other as a failed read.
struct IoError {
    int code;
    bool read;
    const char* what;
};
const IoError kIoErrors[] = {
    {SQLITE_IOERR_READ, true, "a read failed"},
    {SQLITE_IOERR_SHORT_READ, true, "a read ended short of the bytes it asked for"},
    {SQLITE_IOERR_CORRUPTFS, true, "the file system reports itself damaged"},
    {SQLITE_IOERR_FSTAT, true, "its size could not be had"},
    {SQLITE_IOERR_WRITE, false, "a write failed"},
    {SQLITE_IOERR_FSYNC, false, "a flush to the disk failed"},
    {SQLITE_IOERR_DIR_FSYNC, false, "a flush of its folder to the disk failed"},
    {SQLITE_IOERR_TRUNCATE, false, "it could not be cut to its size"},
    {SQLITE_IOERR_DELETE, false, "a file the database keeps beside it could not be removed"},
};

// "cannot read FILE: REASON" or "cannot write FILE: REASON" for an input or output error of
// the library that says which: the system's reason, else the library's words for what failed
// and, in brackets, `told` (how the library told it; by default its code); empty for any
// other code.
std::string ioFailure(const std::string& file, int code, int sysErrno,
                      const std::string& told = {}) {
    for (const IoError& error : kIoErrors) {
        if (error.code != code)
            continue;
        const std::string why =
            sysErrno != 0 ? std::string(std::strerror(sysErrno))
                          : std::string(error.what) + " (" +
                                (told.empty() ? "input/output error " + std::to_string(code) +
                                                    " of the database library"
                                              : told) +
                                ")";
        return (error.read ? "cannot read " : "cannot write ") + file + ": " + why;
    }
    return {};
}

// The library's input or output error that a finding of the check names: a page the disk did
// not give ("Page 4: unable to get the page. error code=522"), not one found broken; 0 when it
// names none.
int ioErrorOfFinding(const std::string& finding) {
    static constexpr const char kCode[] = "error code=";
    const size_t at = finding.find(kCode);
    if (at == std::string::npos)
        return 0;
    const int code = std::atoi(finding.c_str() + at + sizeof kCode - 1);
    return (code & 0xFF) == SQLITE_IOERR ? code : 0;
}

// Why a store file could not be opened at all: most often it cannot be made where it is
// asked for.
std::string openFailure(const std::string& path, sqlite3* db) {
    const std::string message = db ? sqlite3_errmsg(db) : "out of memory";
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    if (::access(path.c_str(), F_OK) != 0) {
        if (::access(folder.c_str(), F_OK) != 0)
            return "cannot make " + path + ": its folder does not exist";
        if (!folderWritable(path))
            return "cannot make " + path + ": its folder is read-only";
    }
    // The opening reads the file's head: a disk that refuses it gives the system's reason.
    if (db)
        if (std::string failed =
                ioFailure(path, sqlite3_extended_errcode(db), sqlite3_system_errno(db));
            !failed.empty())
            return failed;
    return "cannot open " + path + ": " + message;
}

// A bound of a wait as the person gives it, in seconds ("10", "1.5").
std::string seconds(std::chrono::milliseconds bound) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", double(bound.count()) / 1000);
    return text;
}

// What a person does about a damaged store: the machine's state cannot be read back from it.
constexpr const char* kRecovery =
    "; restore it from a copy, or remove it and a fresh machine is made in its place";

// The store file is read only through the connection's own handle of it, never through a
// descriptor of this process's own: closing that would drop every lock the process holds on
// the file (the system keeps them by process and file, not by descriptor), and another process
// could then checkpoint, or even remove, the log under this one's reads. The log file carries
// no locks and may be opened apart.
sqlite3_file* fileOf(sqlite3* db) {
    sqlite3_file* file = nullptr;
    if (sqlite3_file_control(db, "main", SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK || !file ||
        !file->pMethods)
        return nullptr;
    return file;
}

// The system's error number for the first block of a file of `size` bytes whose read the
// system refuses; 0 when every block reads, or the file ends first. read(into, length, at)
// reads one block: 0 when it was read whole, -1 at the file's end, else the error number.
int firstRefusedBlock(int64_t size, const std::function<int(char*, int, int64_t)>& read) {
    std::vector<char> block(size_t{1} << 16);
    for (int64_t at = 0; at < size; at += int64_t(block.size())) {
        const int refused =
            read(block.data(), int(std::min<int64_t>(int64_t(block.size()), size - at)), at);
        if (refused < 0)
            break;
        if (refused > 0)
            return refused;
    }
    return 0;
}

// The same of the store file, read through the connection's own handle of it.
int refusedReadOfStore(sqlite3* db) {
    sqlite3_file* file = fileOf(db);
    sqlite3_int64 size = 0;
    if (!file || file->pMethods->xFileSize(file, &size) != SQLITE_OK)
        return 0;
    return firstRefusedBlock(size, [file](char* into, int length, int64_t at) {
        errno = 0;
        const int read = file->pMethods->xRead(file, into, length, at);
        if (read == SQLITE_OK)
            return 0;
        if (read == SQLITE_IOERR_SHORT_READ)
            return -1;
        return errno != 0 ? errno : EIO;
    });
}

// The same of the log beside it, which carries no locks and is read through a descriptor of
// its own; 0 also when it cannot be opened.
int refusedReadOfLog(const std::string& log) {
    const int fd = ::open(log.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return 0;
    struct stat about {};
    int refused = 0;
    if (::fstat(fd, &about) == 0)
        refused = firstRefusedBlock(about.st_size, [fd](char* into, int length, int64_t at) {
            for (;;) {
                const ssize_t got = ::pread(fd, into, size_t(length), off_t(at));
                if (got < 0 && errno == EINTR)
                    continue;
                if (got < 0)
                    return errno;
                return got < length ? -1 : 0;
            }
        });
    ::close(fd);
    return refused;
}

// "cannot read FILE: REASON" for the store file, or the log the database keeps beside it, when
// the disk refuses a read of it; empty when both read whole. The database library tells such a
// read (EIO) as damage of the file: that is the disk's failure, and the store, which may well
// be whole, is not to be removed.
std::string failedReadOfFiles(sqlite3* db, const std::string& path) {
    if (path.empty())
        return {};
    if (const int refused = refusedReadOfStore(db))
        return "cannot read " + path + ": " + std::strerror(refused);
    const char* log = sqlite3_filename_wal(sqlite3_db_filename(db, "main"));
    if (const int refused = log && *log ? refusedReadOfLog(log) : 0)
        return "cannot read " + std::string(log) + ": " + std::strerror(refused);
    return {};
}

// Whether something other than a regular file is where the store is to be (error tells
// what): the database library would open a folder or a pipe as well.
bool somethingElseIsThere(const std::string& path, std::string& error) {
    struct stat about {};
    if (::stat(path.c_str(), &about) != 0 || S_ISREG(about.st_mode))
        return false; // a file, or none: the opening says why it cannot
    error = path + " is not a store of this machine: " + notARegularFile(about.st_mode);
    return true;
}

// Whether something other than a file lies where the database keeps its journal or its log
// beside the store (error names it, and what to do): the database library would fail every
// opening, even a read, with words that name the store alone ("cannot read s.db: Is a
// directory"), and would make an empty store it could not open.
bool sideFileBlocked(const std::string& database, const std::string& path, std::string& error) {
    static const struct {
        const char* suffix;
        const char* what;
    } kSideFiles[] = {{"-journal", "journal"}, {"-wal", "write-ahead log"}};
    for (const auto& side : kSideFiles) {
        const std::string file = database + side.suffix;
        struct stat about {};
        if (::stat(file.c_str(), &about) != 0 || S_ISREG(about.st_mode))
            continue;
        error = "cannot read " + path + ": its " + side.what + " " + file + " is no file the " +
                "database keeps (" + notARegularFile(about.st_mode) + "); remove it, or move it " +
                "away";
        return true;
    }
    return false;
}

// A file that is there and holds anything must begin as every database does. The database
// library takes a file of a single byte for an empty database, which would then be seeded
// as a fresh machine over somebody's data. A missing or empty file is for the store to make.
// Read before the connection reads anything of it.
bool foreignFile(sqlite3* db, const std::string& path, std::string& error) {
    static constexpr char kMagic[16] = "SQLite format 3"; // with its zero: the first 16 bytes
    // The size as the system has it: the library's own calls a file of one byte empty.
    sqlite3_file* file = fileOf(db);
    struct stat about {};
    if (!file || ::stat(path.c_str(), &about) != 0 || about.st_size == 0)
        return false;
    const off_t size = about.st_size;
    char head[sizeof kMagic] = {};
    errno = 0;
    const int read = file->pMethods->xRead(file, head, int(sizeof head), 0);
    // A disk that fails says so: the file is not taken for another kind of file.
    if (read != SQLITE_OK && read != SQLITE_IOERR_SHORT_READ) {
        error = "cannot read " + path + ": " + std::strerror(errno != 0 ? errno : EIO);
        return true;
    }
    if (read == SQLITE_OK && std::memcmp(head, kMagic, sizeof head) == 0)
        return false;
    error = path + " is not a store of this machine: it is no database (" + std::to_string(size) +
            (size == 1 ? " byte" : " bytes") + "); it is left as it is";
    return true;
}

// The check's first finding as one line: the library heads a finding of a page with the
// database's name on a line of its own ("*** in database main ***").
std::string oneLine(const std::string& finding) {
    static constexpr const char kHead[] = "*** in database main ***\n";
    std::string line = finding.rfind(kHead, 0) == 0 ? finding.substr(sizeof kHead - 1) : finding;
    std::replace(line.begin(), line.end(), '\n', ' ');
    return line;
}

bool exec(sqlite3* db, const char* sql) {
    return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

bool exec(sqlite3* db, const std::string& sql) { return exec(db, sql.c_str()); }

// A table as a database holds it, one line a column and one a unique index: the columns'
// names, types, constraints and keys, which the store's statements rely on.
using TableShape = std::vector<std::string>;

TableShape shapeOf(sqlite3* db, const char* table, bool& ok) {
    TableShape shape;
    {
        SqlStatement columns(db, "SELECT name, type, \"notnull\", pk FROM pragma_table_info(?) "
                                 "ORDER BY cid");
        columns.bind(1, Unicode::fromUtf8(table));
        while (columns.step())
            shape.push_back("column " + Unicode::toUtf8(columns.text(0)) + " " +
                            Unicode::toUtf8(columns.text(1)) +
                            (columns.integer(2) ? " NOT NULL" : "") +
                            (columns.integer(3) ? " PRIMARY KEY" : ""));
        ok = ok && !columns.failed();
    }
    SqlStatement indexes(db, "SELECT list.name, info.name FROM pragma_index_list(?) AS list, "
                             "pragma_index_info(list.name) AS info WHERE list.\"unique\" "
                             "ORDER BY list.name, info.seqno");
    indexes.bind(1, Unicode::fromUtf8(table));
    std::string index, line;
    while (indexes.step()) {
        const std::string name = Unicode::toUtf8(indexes.text(0));
        if (name != index && !line.empty()) {
            shape.push_back(line + ")");
            line.clear();
        }
        index = name;
        line += line.empty() ? "unique (" : ", ";
        line += Unicode::toUtf8(indexes.text(1));
    }
    if (!line.empty())
        shape.push_back(line + ")");
    ok = ok && !indexes.failed();
    return shape;
}

// The tables as the store makes them.
const std::map<std::string, TableShape>& madeTables() {
    static const std::map<std::string, TableShape> made = [] {
        std::map<std::string, TableShape> shapes;
        sqlite3* db = nullptr;
        bool ok = sqlite3_open(":memory:", &db) == SQLITE_OK && exec(db, kSchema) &&
                  exec(db, kDeletedKeysTable) && exec(db, kFileAttributesTable);
        for (const char* table : kTables)
            shapes[table] = shapeOf(db, table, ok);
        for (const auto& later : kLaterTables)
            shapes[later.name] = shapeOf(db, later.name, ok);
        sqlite3_close(db);
        return ok ? shapes : std::map<std::string, TableShape>();
    }();
    return made;
}

int64_t pragma(sqlite3* db, const char* sql, bool& ok) {
    SqlStatement s(db, sql);
    ok = s.ok() && s.step();
    return ok ? s.integer(0) : 0;
}

std::u16string number(unsigned value, int base = 10, int width = 0) {
    char text[32];
    std::snprintf(text, sizeof text, base == 16 ? "%0*X" : "%0*u", width, value);
    return Unicode::fromUtf8(text);
}

unsigned parse(const std::optional<std::u16string>& text, unsigned fallback, int base = 10) {
    if (!text || text->empty())
        return fallback;
    std::string narrow = Unicode::toUtf8(*text);
    char* end = nullptr;
    unsigned long value = std::strtoul(narrow.c_str(), &end, base);
    return end && *end == 0 ? static_cast<unsigned>(value) : fallback;
}

} // namespace

HostStore::HostStore(sqlite3* db, std::string path, Access access, std::string readOnlyReason)
    : db_(db), statements_(std::make_unique<StatementCache>(db)), path_(std::move(path)),
      access_(access), readOnlyReason_(std::move(readOnlyReason)) {
    // Only a file is shared with other processes: a store in memory never waits.
    if (path_.empty())
        return;
    std::string problem;
    bounds_ = waitBoundsOfEnvironment(&problem);
    // Said once a process, as the store is first opened: a bound mistyped would otherwise
    // give a wait the person did not ask for without a word.
    static std::atomic<bool> told{false};
    if (!problem.empty() && !told.exchange(true))
        std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, problem.c_str());
}

HostStore::WaitBounds HostStore::waitBoundsOfEnvironment(std::string* problem) {
    WaitBounds bounds;
    const char* given = std::getenv("TARN_STORE_WAIT");
    if (!given || !*given)
        return bounds;
    // Whole milliseconds of a number of seconds; none for what is no such number.
    const auto milliseconds = [](const char* text, char** end) -> std::optional<int64_t> {
        errno = 0;
        const double seconds = std::strtod(text, end);
        if (*end == text || errno != 0 || !(seconds > 0) || seconds > 86400)
            return std::nullopt;
        return static_cast<int64_t>(seconds * 1000);
    };
    char* end = nullptr;
    const std::optional<int64_t> idle = milliseconds(given, &end);
    std::optional<int64_t> whole;
    // A comma promises the second bound: "1," is not taken for "1".
    const bool second = idle && *end == ',';
    if (second)
        whole = milliseconds(end + 1, &end);
    if (!idle || (second && !whole) || *end != 0 || (whole && *whole < *idle)) {
        if (problem)
            *problem = "TARN_STORE_WAIT='" + std::string(given) +
                       "' is not SECONDS or SECONDS,SECONDS (each above 0 and at most 86400, the "
                       "second no less than the first), and is not used: a wait for the store "
                       "gives up after " +
                       seconds(bounds.idle) + " s without a commit of the other process, " +
                       seconds(bounds.whole) + " s in all";
        return bounds;
    }
    bounds.idle = std::chrono::milliseconds(*idle);
    bounds.whole = std::chrono::milliseconds(whole.value_or(std::max<int64_t>(
        *idle, std::chrono::duration_cast<std::chrono::milliseconds>(bounds.whole).count())));
    return bounds;
}

HostStore::~HostStore() {
    statements_.reset();
    sqlite3_close(db_);
}

std::string HostStore::databaseName(const std::string& path) {
    sqlite3_vfs* system = sqlite3_vfs_find(nullptr);
    if (!system || path.empty())
        return path;
    std::string name(size_t(system->mxPathname) + 1, '\0');
    // The library answers a code of its own when it followed a link on the way.
    if ((system->xFullPathname(system, path.c_str(), int(name.size()), name.data()) & 0xFF) !=
        SQLITE_OK)
        return path;
    name.resize(std::strlen(name.c_str()));
    return name;
}

std::shared_ptr<HostStore> HostStore::openFile(const std::string& path, std::string& error) {
    if (somethingElseIsThere(path, error) || sideFileBlocked(databaseName(path), path, error))
        return nullptr;
    // A store that cannot be written is read all the same, as it is: a write says why not.
    const std::string unwritable = whyUnwritable(path);
    int code = SQLITE_OK, sysErrno = 0;
    std::shared_ptr<HostStore> store =
        open(path, unwritable.empty() ? Access::Shared : Access::ReadOnly, unwritable, error, code,
             sysErrno);
    if (store)
        return store;
    const int primary = code & 0xFF;
    std::string ignored; // the first failure says why, if the second way fails too
    if (unwritable.empty() && primary == SQLITE_IOERR && diskFull(code, sysErrno)) {
        // No room for the memory the processes share beside the store: this process keeps the
        // log's index in its own and holds the store alone while it runs.
        store = open(path, Access::Exclusive, unwritable, ignored, code, sysErrno);
    } else if (!unwritable.empty() && (primary == SQLITE_CANTOPEN || primary == SQLITE_READONLY) &&
               ::access((databaseName(path) + "-wal").c_str(), F_OK) != 0) {
        // Nothing can be made beside it, and no log of changes lies there: the file holds all
        // of the store, and nobody who could change it is at work.
        store = open(path, Access::Unchanging, unwritable, ignored, code, sysErrno);
    }
    return store;
}

std::shared_ptr<HostStore> HostStore::open(const std::string& path, Access access,
                                           const std::string& readOnlyReason, std::string& error,
                                           int& code, int& sysErrno) {
    sqlite3* db = nullptr;
    int flags = SQLITE_OPEN_FULLMUTEX;
    std::string name = path;
    if (access == Access::Shared || access == Access::Exclusive) {
        flags |= SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
    } else {
        flags |= SQLITE_OPEN_READONLY;
        if (access == Access::Unchanging) {
            flags |= SQLITE_OPEN_URI;
            name = uriOf(path) + "?immutable=1";
        }
    }
    if (sqlite3_open_v2(name.c_str(), &db, flags, nullptr) != SQLITE_OK) {
        code = db ? sqlite3_extended_errcode(db) : SQLITE_NOMEM;
        sysErrno = db ? sqlite3_system_errno(db) : 0;
        error = openFailure(path, db);
        sqlite3_close(db);
        return nullptr;
    }
    if (foreignFile(db, path, error)) {
        sqlite3_close(db);
        return nullptr;
    }
    std::shared_ptr<HostStore> store(new HostStore(db, path, access, readOnlyReason));
    if (!store->initialize(error, code, sysErrno))
        return nullptr;
    return store;
}

std::shared_ptr<HostStore> HostStore::openMemory() {
    sqlite3* db = nullptr;
    if (sqlite3_open(":memory:", &db) != SQLITE_OK) {
        sqlite3_close(db);
        return nullptr;
    }
    std::shared_ptr<HostStore> store(new HostStore(db, "", Access::Shared, ""));
    std::string ignored;
    int code = SQLITE_OK, sysErrno = 0;
    return store->initialize(ignored, code, sysErrno) ? store : nullptr;
}

std::string HostStore::where() const { return path_.empty() ? "the memory store" : path_; }

std::string HostStore::describeNow() const {
    return describe(sqlite3_extended_errcode(db_), sqlite3_errmsg(db_), sqlite3_system_errno(db_));
}

std::string HostStore::describe(int code, const std::string& message, int sysErrno) const {
    // The store's log lives in files beside it, which a read-only folder refuses: then
    // even reading fails.
    const std::string folder =
        !path_.empty() && !folderWritable(path_) ? " (its folder is read-only)" : "";
    if (diskFull(code, sysErrno))
        return "the disk of " + where() + " is full";
    // Damage is said only of a file that reads whole.
    if ((code & 0xFF) == SQLITE_CORRUPT || (code & 0xFF) == SQLITE_NOTADB)
        if (std::string refused = failedReadOfFiles(db_, path_); !refused.empty())
            return refused;
    switch (code & 0xFF) {
    case SQLITE_NOTADB:
        return where() + " is not a store of this machine: " + message;
    case SQLITE_CORRUPT:
        return where() + " is damaged or cut short: " + message + kRecovery;
    case SQLITE_ERROR:
    case SQLITE_SCHEMA:
        // A statement of the store's own no longer fits its tables.
        return where() + " is damaged: its tables are not as the store makes them (" + message +
               ")" + kRecovery;
    case SQLITE_READONLY:
        return where() + " is read-only: " + message + folder;
    case SQLITE_CANTOPEN:
        return "cannot open " + where() + ": " + message + folder;
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return where() + " is held by another process: " + message;
    case SQLITE_IOERR:
        // The system's reason, or the library's words for what failed, say more than its
        // "disk I/O error".
        if (std::string failed = ioFailure(where(), code, sysErrno); !failed.empty())
            return failed;
        // A file of the store that would grow past the process's size limit (ulimit -f) is a
        // write the system refused, whichever of its files it was.
        if (sysErrno == EFBIG)
            return "cannot write " + where() + ": " + std::strerror(sysErrno);
        if (sysErrno == 0)
            return where() + ": " + message;
        return where() + ": " + message + ": " + std::strerror(sysErrno);
    default:
        return where() + ": " + message;
    }
}

HostStore::Inspection HostStore::inspect() {
    Inspection found;
    bool ok = false;
    found.applicationId = pragma(db_, "PRAGMA application_id", ok);
    if (ok)
        found.version = pragma(db_, "PRAGMA user_version", ok);
    if (ok)
        found.objects = pragma(db_, "SELECT count(*) FROM sqlite_master", ok);
    if (ok) {
        for (const char* table : kTables) {
            SqlStatement s(db_, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?");
            const bool present = s.ok() && s.bind(1, Unicode::fromUtf8(table)).step();
            ok = s.ok() && !s.failed();
            if (!ok)
                break;
            if (!present) {
                found.missingTable = table;
                break;
            }
        }
    }
    found.code = ok ? SQLITE_OK : sqlite3_extended_errcode(db_);
    if (!ok) {
        found.message = sqlite3_errmsg(db_);
        found.sysErrno = sqlite3_system_errno(db_);
    }
    return found;
}

std::string HostStore::unlikeItsTables() {
    const std::map<std::string, TableShape>& made = madeTables();
    if (made.empty())
        return {};
    for (const auto& [table, shape] : made) {
        bool ok = true;
        const TableShape found = shapeOf(db_, table.c_str(), ok);
        if (!ok)
            return describeNow();
        if (found.empty())
            continue; // a later table the store lacks (reading the store does not need it)
        if (found == shape)
            continue;
        const auto differs = std::mismatch(found.begin(), found.end(), shape.begin(), shape.end());
        std::string what;
        if (differs.first == found.end())
            what = "it lacks its " + *differs.second;
        else if (differs.second == shape.end())
            what = "it has a " + *differs.first + " more";
        else
            what = "it has a " + *differs.first + " where its " + *differs.second + " belongs";
        return where() + " is damaged: its table " + table + " is not as the store makes it (" +
               what + ")" + kRecovery;
    }
    return {};
}

bool HostStore::failedNow(const std::string& what, std::string& error, int& code,
                          int& sysErrno) const {
    code = sqlite3_extended_errcode(db_);
    sysErrno = sqlite3_system_errno(db_);
    error = what;
    return false;
}

bool HostStore::makeStore(Inspection& found, std::string& error, int& code, int& sysErrno) {
    if (readOnly_) {
        error = where() + " is read-only: a new store cannot be made in it";
        return false;
    }
    // In the write-ahead log from the start, so that the others wait less for it.
    if (!path_.empty())
        exec(db_, "PRAGMA journal_mode = WAL");
    if (!exec(db_, "BEGIN IMMEDIATE"))
        return failedNow("cannot make the store: " + describeNow(), error, code, sysErrno);
    found = inspect();
    bool made = found.code == SQLITE_OK;
    if (made && found.applicationId == 0 && found.objects == 0) {
        ++depth_; // the seed's writes join this transaction
        made = exec(db_, kSchema) && exec(db_, kDeletedKeysTable) &&
               exec(db_, "PRAGMA application_id = " + std::to_string(kApplicationId)) &&
               exec(db_, "PRAGMA user_version = " + std::to_string(kFormat)) && seed();
        --depth_;
        if (made) {
            found.applicationId = kApplicationId;
            found.version = kFormat;
            found.missingTable.clear();
        }
    }
    if (!made || !exec(db_, "COMMIT")) {
        failedNow("cannot make the store: " + describeNow(), error, code, sysErrno);
        exec(db_, "ROLLBACK");
        return false;
    }
    return true;
}

std::string HostStore::unlikeAStore(const Inspection& found) const {
    if (found.applicationId != kApplicationId)
        return where() + " is a database of another program; it is left as it is";
    // Neither can be read back as a machine: the way back is the one of any damaged store.
    if (found.version != kFormat)
        return where() + " is a store of another format version (" + std::to_string(found.version) +
               ", where this program keeps " + std::to_string(kFormat) + ")" + kRecovery;
    if (!found.missingTable.empty())
        return where() + " is damaged: its table " + found.missingTable + " is missing" + kRecovery;
    return {};
}

bool HostStore::keepLaterTables(std::string& error, int& code, int& sysErrno) {
    for (const auto& later : kLaterTables) {
        if (!readOnly_) {
            if (!exec(db_, later.sql))
                return failedNow(where() + ": cannot keep the store's " + later.name + ": " +
                                     describeNow(),
                                 error, code, sysErrno);
            continue;
        }
        bool present = false;
        {
            SqlStatement s(db_, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?");
            present = s.bind(1, Unicode::fromUtf8(later.name)).step();
        }
        std::string temporary = later.sql;
        temporary.replace(0, std::strlen("CREATE TABLE"), "CREATE TEMP TABLE");
        if (!present && !exec(db_, temporary))
            return failedNow(describeNow(), error, code, sysErrno);
    }
    return true;
}

bool HostStore::checkFile(std::string& error, int& code) {
    // A file cut short or damaged is told now rather than by the first command that happens
    // to read the page that is gone. The full check also compares every index with its
    // table: a damaged index page passes the quick one and then hides rows from the look-ups
    // that use it. On the store of a fresh machine it costs what the quick check costs, some
    // 1.5 ms of processor time per opening; with 10,000 values more about 4 ms, twice the
    // quick check (bench/HostStoreBench.cpp, BM_StoreOpenCheck).
    std::u16string verdict;
    int checkCode = SQLITE_OK;
    {
        SqlStatement check(db_, "PRAGMA integrity_check(1)");
        if (check.ok() && check.step())
            verdict = check.text(0);
        else
            checkCode = sqlite3_extended_errcode(db_);
    } // a statement still open would hold a read transaction
    if (verdict != u"ok") {
        code = checkCode;
        const std::string finding = oneLine(Unicode::toUtf8(verdict));
        error = checkCode != SQLITE_OK ? describeNow() : failedReadOfFiles(db_, path_);
        // A page the library could not read (a log shorter than the index another process
        // keeps of it, say) is no page found broken: the store may well be whole.
        if (const int io = ioErrorOfFinding(finding); error.empty() && io != 0) {
            code = io;
            error = ioFailure(where(), io, 0, "the check says: " + finding);
            if (error.empty())
                error = where() + ": " + sqlite3_errstr(io) + " (the check says: " + finding + ")";
        }
        if (error.empty())
            error = where() + " is damaged or cut short: " + finding + kRecovery;
        return false;
    }
    // Tables whose definitions were changed pass the check, and the store's statements would
    // then fail or read other columns than they name.
    if (const std::string unlike = unlikeItsTables(); !unlike.empty()) {
        code = SQLITE_CORRUPT;
        error = unlike;
        return false;
    }
    return true;
}

void HostStore::tuneJournal() {
    // The write-ahead log lets readers and a writer of several processes work at once. A
    // store that could not switch yet (another process held it) works without.
    if (!readOnly_) {
        bool wal = true;
        {
            SqlStatement mode(db_, "PRAGMA journal_mode");
            wal = !(mode.ok() && mode.step()) || mode.text(0) == u"wal";
        } // a statement still open would hold a read transaction, which blocks the switch
        if (!wal)
            exec(db_, "PRAGMA journal_mode = WAL");
    }
    // With the write-ahead log, NORMAL keeps every commit through a crash of the process;
    // only a power loss may take back the last ones. Each commit skips a disk flush.
    exec(db_, "PRAGMA synchronous = NORMAL");
}

bool HostStore::initialize(std::string& error, int& code, int& sysErrno) {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    sqlite3_busy_handler(db_, &HostStore::waitForTurn, this);
    readOnly_ = access_ == Access::ReadOnly || access_ == Access::Unchanging ||
                (!path_.empty() && sqlite3_db_readonly(db_, "main") == 1);
    if (readOnly_ && readOnlyReason_.empty() && !path_.empty())
        readOnlyReason_ = whyUnwritable(path_);
    // Set before the first read: the log's index then never needs the shared memory.
    if (access_ == Access::Exclusive && !exec(db_, "PRAGMA locking_mode = EXCLUSIVE"))
        return failedNow(describeNow(), error, code, sysErrno);

    // What the file holds, read in one transaction so that a store another process makes
    // meanwhile is seen whole or not at all.
    Inspection found;
    if (!exec(db_, "BEGIN"))
        return failedNow(describeNow(), error, code, sysErrno);
    found = inspect();
    exec(db_, "COMMIT");
    if (found.code != SQLITE_OK) {
        code = found.code;
        sysErrno = found.sysErrno;
        error = describe(found.code, found.message, found.sysErrno);
        return false;
    }
    // An empty database becomes a store: decided and made in one write transaction, so that
    // of several processes making it at once one makes it and the others find it.
    if (found.applicationId == 0 && found.objects == 0 && !makeStore(found, error, code, sysErrno))
        return false;
    if (std::string unlike = unlikeAStore(found); !unlike.empty()) {
        error = unlike;
        return false;
    }
    // A store made before the later tables were kept gains them when it is opened; one that
    // cannot be written reads them empty.
    if (!keepLaterTables(error, code, sysErrno))
        return false;
    if (!path_.empty()) {
        if (!checkFile(error, code))
            return false;
        tuneJournal();
    }
    loadSettings();
    return true;
}

bool HostStore::seed() {
    RegistryTree tree(*this);
    auto sz = [&tree](RegistryTree::Root root, const char16_t* key, const char16_t* name,
                      const std::u16string& text) { return tree.setString(root, key, name, text); };
    const char16_t* winlogon = u"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon";
    const char16_t* computer = u"SYSTEM\\CurrentControlSet\\Control\\ComputerName\\ComputerName";
    bool ok = sz(RegistryTree::LocalMachine, u"SYSTEM\\CurrentControlSet\\Control\\ProductOptions",
                 u"ProductType", u"WinNT") &&
              tree.setString(RegistryTree::LocalMachine,
                             u"SYSTEM\\CurrentControlSet\\Control\\ProductOptions", u"ProductSuite",
                             std::u16string(1, u'\0'), 7 /* REG_MULTI_SZ */) &&
              sz(RegistryTree::LocalMachine, computer, u"ComputerName", u"TARNPC") &&
              sz(RegistryTree::LocalMachine, winlogon, u"DefaultUserName", u"User") &&
              sz(RegistryTree::LocalMachine, winlogon, u"DefaultDomainName", u"TARNPC") &&
              sz(RegistryTree::LocalMachine, winlogon, u"CachePrimaryDomain", u"TARNPC") &&
              sz(RegistryTree::LocalMachine, kCodePageKey, u"MACCP", u"10000") &&
              storeSettings(Settings{});
    // The keys the spooler keeps its printers and drivers in are there on a fresh system,
    // empty, before a printer or a driver is installed.
    for (const char16_t* spooler :
         {u"SYSTEM\\CurrentControlSet\\Control\\Print\\Printers",
          u"SYSTEM\\CurrentControlSet\\Control\\Print\\Environments\\Windows NT x86\\Drivers\\"
          u"Version-3"})
        ok = ok && tree.create(RegistryTree::LocalMachine, spooler) != RegistryTree::kNone;
    // The [Intl] values of a system with the regional formats of the United States (its
    // paper, units and separators), in win.ini and in the user's registry; the locale is
    // the user's language, which the registry's value of that name holds.
    const std::u16string locale = number(Settings{}.userLanguage, 16, 8);
    static const struct {
        const char16_t* name;
        const char16_t* value;
    } kIntl[] = {
        {u"iCountry", u"1"},        {u"iCurrDigits", u"2"},
        {u"iCurrency", u"0"},       {u"iDate", u"0"},
        {u"iDigits", u"2"},         {u"iLZero", u"1"},
        {u"iMeasure", u"1"},        {u"iNegCurr", u"0"},
        {u"iTime", u"0"},           {u"iTLZero", u"0"},
        {u"Locale", nullptr},       {u"s1159", u"AM"},
        {u"s2359", u"PM"},          {u"sCountry", u"United States"},
        {u"sCurrency", u"$"},       {u"sDate", u"/"},
        {u"sDecimal", u"."},        {u"sLanguage", u"ENU"},
        {u"sList", u","},           {u"sLongDate", u"dddd, MMMM dd, yyyy"},
        {u"sShortDate", u"M/d/yy"}, {u"sThousand", u","},
        {u"sTime", u":"},
    };
    for (const auto& entry : kIntl) {
        const std::u16string value = entry.value ? std::u16string(entry.value) : locale;
        ok = ok && sz(RegistryTree::CurrentUser, kInternationalKey, entry.name, value);
        SqlStatement s(db_, "INSERT INTO profile (section, section_fold, name, name_fold, value) "
                            "VALUES ('Intl', 'INTL', ?, ?, ?)");
        ok = ok && s.bind(1, entry.name).bind(2, Unicode::upper(entry.name)).bind(3, value).run();
    }
    return ok;
}

bool HostStore::storeSettings(const Settings& s) {
    RegistryTree tree(*this);
    const machine::SystemVersion& v = s.version;
    return tree.setString(RegistryTree::LocalMachine, kCodePageKey, u"ACP",
                          number(s.ansiCodePage)) &&
           tree.setString(RegistryTree::LocalMachine, kCodePageKey, u"OEMCP",
                          number(s.oemCodePage)) &&
           tree.setString(RegistryTree::LocalMachine, kLanguageKey, u"Default",
                          number(s.systemLanguage, 16, 4)) &&
           tree.setString(RegistryTree::CurrentUser, kInternationalKey, u"Locale",
                          number(s.userLanguage, 16, 8)) &&
           tree.setString(RegistryTree::LocalMachine, kVersionKey, u"CurrentVersion",
                          number(v.major) + u"." + number(v.minor)) &&
           tree.setString(RegistryTree::LocalMachine, kVersionKey, u"CurrentBuildNumber",
                          number(v.build)) &&
           tree.setString(RegistryTree::LocalMachine, kVersionKey, u"CSDVersion", v.servicePack) &&
           tree.setDword(RegistryTree::LocalMachine, kVersionKey, u"PlatformId", v.platformId);
}

void HostStore::loadSettings() {
    RegistryTree tree(*this);
    // A value the registry lacks is the fresh machine's.
    const Settings fresh;
    Settings s;
    s.ansiCodePage =
        parse(tree.string(RegistryTree::LocalMachine, kCodePageKey, u"ACP"), fresh.ansiCodePage);
    s.oemCodePage =
        parse(tree.string(RegistryTree::LocalMachine, kCodePageKey, u"OEMCP"), fresh.oemCodePage);
    s.systemLanguage =
        static_cast<LANGID>(parse(tree.string(RegistryTree::LocalMachine, kLanguageKey, u"Default"),
                                  fresh.systemLanguage, 16));
    s.userLanguage = static_cast<LANGID>(
        parse(tree.string(RegistryTree::CurrentUser, kInternationalKey, u"Locale"),
              fresh.userLanguage, 16));
    std::u16string version =
        tree.string(RegistryTree::LocalMachine, kVersionKey, u"CurrentVersion").value_or(u"5.0");
    size_t dot = version.find(u'.');
    s.version.major = parse(version.substr(0, dot), 5);
    s.version.minor = dot == std::u16string::npos ? 0 : parse(version.substr(dot + 1), 0);
    s.version.build =
        parse(tree.string(RegistryTree::LocalMachine, kVersionKey, u"CurrentBuildNumber"), 2195);
    s.version.servicePack =
        tree.string(RegistryTree::LocalMachine, kVersionKey, u"CSDVersion").value_or(u"");
    s.version.platformId =
        tree.dword(RegistryTree::LocalMachine, kVersionKey, u"PlatformId").value_or(2);
    settings_ = s;
}

HostStore::Settings HostStore::settings() {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    return settings_;
}

bool HostStore::setSettings(const Settings& settings) {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    if (!write([this, &settings] { return storeSettings(settings); }))
        return false;
    settings_ = settings;
    return true;
}

bool HostStore::write(const std::function<bool()>& body, Change change) {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    // A change made together that the store refused takes no write more: kept on its own, it
    // would be kept without the rest, and each would wait for the store again.
    if (together_ == Together::Refused)
        return false;
    if (together_ == Together::Waiting && !beginTogether())
        return false;
    if (depth_ > 0) {
        // Once the library gave the write around it up, nothing more runs: on its own it
        // would be kept without the rest.
        if (statements_->writeLost())
            return false;
        const std::string savepoint = "nested" + std::to_string(depth_);
        const uint64_t failures = statements_->failures();
        if (!exec(db_, "SAVEPOINT " + savepoint)) {
            noteFailure(failures);
            return false;
        }
        ++depth_;
        const bool ok = body();
        --depth_;
        if (!ok) {
            noteFailure(failures); // for the body of the write around it to tell
            exec(db_, "ROLLBACK TO " + savepoint);
            ++rollbacks_;
        }
        exec(db_, "RELEASE " + savepoint);
        return ok;
    }
    lastError_.clear();
    lastCode_ = 0;
    lastErrno_ = 0;
    const uint64_t refused = refusals_;
    const std::string refusal = lastRefusal_;
    if (transaction(body)) {
        lastError_.clear();
        return true;
    }
    if (change != Change::Removal || !fullDisk() || readOnly_ || path_.empty())
        return false;
    const std::string full = lastError_;
    if (withJournalInMemory([&] { return transaction(body); })) {
        // Done after all: the full disk refused nothing the person asked for.
        refusals_ = refused;
        lastRefusal_ = refusal;
        return true;
    }
    lastError_ = full;
    return false;
}

bool HostStore::beginTogether() {
    lastError_.clear();
    lastCode_ = 0;
    lastErrno_ = 0;
    const uint64_t failures = statements_->failures();
    if (!exec(db_, "BEGIN IMMEDIATE")) {
        noteFailure(failures);
        together_ = Together::Refused;
        return false;
    }
    statements_->setInWrite(true);
    togetherContents_ = contents();
    ++depth_;
    together_ = Together::Begun;
    return true;
}

bool HostStore::writeFromFirstWrite(const std::function<bool()>& body) {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    const uint64_t refusedBefore = refusals_;
    // Inside another write, a write of its own the store refused takes the rest of it along.
    if (depth_ > 0 || together_ != Together::None)
        return write([&] { return body() && tookEveryWrite(refusedBefore); });
    together_ = Together::Waiting;
    bool answered = false;
    try {
        answered = body();
    } catch (...) {
        (void)endTogether(false, refusedBefore);
        throw;
    }
    return endTogether(answered, refusedBefore);
}

bool HostStore::endTogether(bool answered, uint64_t refusedBefore) {
    const Together state = together_;
    together_ = Together::None;
    if (state != Together::Begun)
        return answered && state != Together::Refused;
    --depth_;
    const uint64_t failures = statements_->failures();
    bool kept = answered && tookEveryWrite(refusedBefore);
    if (kept && gCommitHook)
        gCommitHook();
    const bool changed = kept && contents() != togetherContents_;
    if (kept && !exec(db_, "COMMIT")) {
        noteFailure(failures);
        kept = false;
    }
    if (kept && changed)
        ++changes_;
    if (!kept) {
        exec(db_, "ROLLBACK");
        ++rollbacks_;
    }
    statements_->setInWrite(false);
    if (kept)
        lastError_.clear();
    return kept;
}

bool HostStore::tookEveryWrite(uint64_t refusedBefore) const { return refusals_ == refusedBefore; }

bool HostStore::transaction(const std::function<bool()>& body) {
    const uint64_t failures = statements_->failures();
    if (!exec(db_, "BEGIN IMMEDIATE")) {
        noteFailure(failures);
        return false;
    }
    statements_->setInWrite(true);
    const uint64_t before = contents();
    ++depth_;
    bool ok = body();
    --depth_;
    if (!ok)
        noteFailure(failures);
    if (ok && gCommitHook)
        gCommitHook();
    const bool changed = ok && contents() != before;
    if (ok && exec(db_, "COMMIT")) {
        statements_->setInWrite(false);
        if (changed)
            ++changes_;
        return true;
    }
    if (ok)
        noteFailure(failures);
    exec(db_, "ROLLBACK");
    ++rollbacks_;
    statements_->setInWrite(false);
    return false;
}

bool HostStore::withJournalInMemory(const std::function<bool()>& body) {
    // The log of changes cannot grow on a full disk, but a deletion changes pages that are on
    // the disk already: with the journal in memory it writes them in place, and a write that
    // fails half way is undone from there. Only a process killed while it writes them could
    // leave the file damaged, which the next opening would tell. It needs the store alone.
    const auto mode = [this](const char* sql) {
        SqlStatement s(db_, sql);
        return s.step() ? s.text(0) : std::u16string();
    };
    if (mode("PRAGMA journal_mode = MEMORY") != u"memory")
        return false;
    const bool ok = body();
    // Back to the log, once there is room for it; a store left without it gains it again when
    // it is next opened.
    mode("PRAGMA journal_mode = WAL");
    return ok;
}

bool HostStore::fullDisk() const { return diskFull(lastCode_, lastErrno_); }

int HostStore::waitForTurn(void* self, int count) {
    return static_cast<HostStore*>(self)->waitedForTurn(count) ? 1 : 0;
}

bool HostStore::waitedForTurn(int count) {
    // A commit of another process starts the time without one again: writers that come one
    // after another (six processes adding printers at once) take their turns, while a holder
    // that commits nothing is given up on however much it writes into the log meanwhile. (The
    // library's own waits, which this replaces, know neither.)
    static constexpr int kDelays[] = {1, 2, 5, 10, 15, 20, 25, 25, 25, 50, 50, 100};
    const uint32_t seen = commitMark();
    const auto now = std::chrono::steady_clock::now();
    if (count == 0) {
        waitStart_ = now;
        waitSince_ = now;
        waitSeen_ = seen;
    } else if (seen != waitSeen_) {
        waitSince_ = now;
        waitSeen_ = seen;
    }
    if (now - waitSince_ >= bounds_.idle || now - waitStart_ >= bounds_.whole)
        return false;
    if (!toldWaiting_ && now - waitStart_ >= kTellWaitAfter) {
        // Said once: the person learns why nothing seems to happen, and for how long at most.
        toldWaiting_ = true;
        std::fprintf(stderr,
                     "%s: another process holds %s; waiting for it (at most %s s while it "
                     "commits nothing, %s s in all)\n",
                     program_invocation_short_name, where().c_str(), seconds(bounds_.idle).c_str(),
                     seconds(bounds_.whole).c_str());
    }
    const size_t step = std::min(size_t(count), std::size(kDelays) - 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(kDelays[step]));
    return true;
}

uint32_t HostStore::commitMark() const {
    // The connection's own count of the changes it saw: it moves when a try to begin reads the
    // head of the log's index (or the file's change counter, without the log) changed, which
    // a commit alone does, not the pages a holder puts into the log before it commits. The
    // files are not read here with descriptors of this process's own: closing one would drop
    // every lock the process holds on the file, and the others would write under its reads.
    unsigned int version = 0;
    sqlite3_file_control(db_, "main", SQLITE_FCNTL_DATA_VERSION, &version);
    return version;
}

void HostStore::noteFailure(uint64_t failuresBefore) {
    const int code = sqlite3_extended_errcode(db_);
    if (statements_->failures() != failuresBefore) {
        // A read of the write failed, or a statement of it did not fit the tables.
        lastCode_ = statements_->failureCode();
        lastErrno_ = statements_->failureErrno();
        lastError_ = describe(lastCode_, statements_->failureMessage(), lastErrno_);
        if (statements_->damageCode() != 0)
            lastError_ = readFailure();
    } else if (readOnly_) {
        lastCode_ = SQLITE_READONLY;
        lastError_ = where() + " is read-only" +
                     (readOnlyReason_.empty() ? "" : " (" + readOnlyReason_ + ")");
    } else if (code != SQLITE_OK && code != SQLITE_ROW && code != SQLITE_DONE) {
        lastCode_ = code;
        lastErrno_ = sqlite3_system_errno(db_);
        lastError_ = describe(code, sqlite3_errmsg(db_), lastErrno_);
    } else {
        return; // the body refused by itself
    }
    ++refusals_;
    lastRefusal_ = lastError_;
}

HostStore::Stamp HostStore::stamp() {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    Stamp now;
    now.changes = sqlite3_total_changes64(db_);
    now.rollbacks = rollbacks_;
    // The data version moves only with the commits of other connections, and a store in
    // memory has none: asking would run a statement at every registry call for nothing.
    if (path_.empty())
        return now;
    SqlStatement version(*statements_, "PRAGMA data_version");
    now.dataVersion = version.step() ? version.integer(0) : -1;
    return now;
}

std::string HostStore::lastError() {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    return lastError_;
}

std::string HostStore::readFailure() {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    if (statements_->damageCode() != SQLITE_OK)
        return describe(statements_->damageCode(), statements_->damageMessage());
    if (statements_->failures() == 0)
        return {};
    return describe(statements_->failureCode(), statements_->failureMessage(),
                    statements_->failureErrno());
}

bool HostStore::damaged() {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    return statements_->damageCode() != SQLITE_OK;
}

uint64_t HostStore::readFailures() {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    return statements_->failures();
}

uint64_t HostStore::refusedWrites() {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    return refusals_;
}

void HostStore::countChanges() {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    countChanges_ = true;
}

uint64_t HostStore::changes() {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    return changes_;
}

uint64_t HostStore::unreadableContents() {
    // Counted down from the top: each differs from the others, and from a digest all but
    // surely.
    return ~uint64_t{0} - unreadable_++;
}

uint64_t HostStore::contents() {
    if (!countChanges_)
        return 0;
    // FNV-1a over each table's name and rows, every value with its type and length.
    uint64_t digest = 14695981039346656037ULL;
    const auto add = [&digest](const void* bytes, size_t size) {
        const auto* p = static_cast<const unsigned char*>(bytes);
        for (size_t i = 0; i < size; ++i)
            digest = (digest ^ p[i]) * 1099511628211ULL;
    };
    std::vector<std::string> tables;
    {
        SqlStatement list(db_, "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT "
                               "LIKE 'sqlite_%' ORDER BY name");
        while (list.step())
            tables.push_back(Unicode::toUtf8(list.text(0)));
        if (!list.ok() || list.failed())
            return unreadableContents();
    }
    for (const std::string& table : tables) {
        add(table.data(), table.size() + 1);
        sqlite3_stmt* rows = nullptr;
        if (sqlite3_prepare_v2(db_, ("SELECT * FROM \"" + table + "\" ORDER BY rowid").c_str(), -1,
                               &rows, nullptr) != SQLITE_OK) {
            sqlite3_finalize(rows);
            return unreadableContents();
        }
        int step = SQLITE_ROW;
        while ((step = sqlite3_step(rows)) == SQLITE_ROW) {
            for (int column = 0; column < sqlite3_column_count(rows); ++column) {
                const int type = sqlite3_column_type(rows, column);
                const void* bytes = sqlite3_column_blob(rows, column);
                const int size = sqlite3_column_bytes(rows, column);
                add(&type, sizeof type);
                add(&size, sizeof size);
                if (bytes)
                    add(bytes, size_t(size));
            }
        }
        sqlite3_finalize(rows);
        if (step != SQLITE_DONE)
            return unreadableContents();
    }
    return digest;
}

std::string HostStore::lastRefusal() {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    return lastRefusal_;
}

LONG HostStore::Call::failure() const {
    if (store_.readFailures() == start_)
        return ERROR_SUCCESS;
    return store_.damaged() ? ERROR_REGISTRY_CORRUPT : ERROR_CANTREAD;
}

LONG HostStore::Call::answer(LONG result) const {
    const LONG failed = failure();
    return failed != ERROR_SUCCESS ? failed : result;
}

LONG HostStore::Call::missing(LONG error) const {
    return answer(store_.damaged() ? ERROR_REGISTRY_CORRUPT : error);
}

void HostStore::setCommitHook(void (*hook)()) { gCommitHook = hook; }

// At exit the store in use is closed, so that a file store folds its log back into the
// file; a later call (from a static destructor) gets a store in memory.
namespace {
void closeAtExit() {
    static std::once_flag once;
    std::call_once(once, [] { std::atexit([] { HostStore::select(nullptr); }); });
}
} // namespace

namespace {
// The store that current() opens when it is first asked for: its file, whether its folder
// is made first, and whom to tell when it cannot be opened.
struct PendingStore {
    std::string path;
    bool makeFolder = false;
    void (*failed)(const std::string& error) = nullptr;
    bool countChanges = false;
};
std::optional<PendingStore> gPending;
} // namespace

std::shared_ptr<HostStore> HostStore::current() {
    closeAtExit();
    {
        std::lock_guard<std::mutex> guard(gSelectionLock);
        if (gCurrent)
            return gCurrent;
    }
    // A store is opened outside the selection's lock: its opening takes the store's own lock,
    // and a write that holds that lock asks for the current store under the selection's. One
    // thread opens it while the others wait here.
    std::lock_guard<std::mutex> opening(gOpeningLock);
    std::optional<PendingStore> pending;
    {
        std::lock_guard<std::mutex> guard(gSelectionLock);
        if (gCurrent)
            return gCurrent;
        pending.swap(gPending);
    }
    std::shared_ptr<HostStore> opened;
    if (pending) {
        std::error_code ignored;
        const std::filesystem::path folder = std::filesystem::path(pending->path).parent_path();
        if (pending->makeFolder && !folder.empty())
            std::filesystem::create_directories(folder, ignored);
        std::string error;
        opened = openFile(pending->path, error);
        if (opened && pending->countChanges)
            opened->countChanges();
        if (!opened && pending->failed)
            pending->failed(error);
    }
    if (!opened) {
        const char* file = std::getenv("TARN_STORE");
        std::string error;
        if (file && *file) {
            opened = openFile(file, error);
            if (!opened)
                std::fprintf(stderr, "tarn: %s; using a store in memory\n", error.c_str());
        }
        if (!opened)
            opened = openMemory();
    }
    std::lock_guard<std::mutex> guard(gSelectionLock);
    // A store selected meanwhile stands.
    if (!gCurrent)
        gCurrent = std::move(opened);
    return gCurrent;
}

void HostStore::select(std::shared_ptr<HostStore> store) {
    closeAtExit();
    std::shared_ptr<HostStore> previous; // closed outside the lock
    std::lock_guard<std::mutex> guard(gSelectionLock);
    previous = std::move(gCurrent);
    gCurrent = std::move(store);
    gPending.reset();
}

void HostStore::selectWhenNeeded(const std::string& path, bool makeFolder,
                                 void (*failed)(const std::string& error)) {
    closeAtExit();
    std::shared_ptr<HostStore> previous; // closed outside the lock
    std::lock_guard<std::mutex> guard(gSelectionLock);
    previous = std::move(gCurrent);
    gPending = PendingStore{path, makeFolder, failed};
}

bool HostStore::selected() {
    std::lock_guard<std::mutex> guard(gSelectionLock);
    return gCurrent != nullptr;
}

void HostStore::countChangesOfCurrent() {
    std::shared_ptr<HostStore> store;
    {
        std::lock_guard<std::mutex> guard(gSelectionLock);
        if (!gCurrent && gPending) {
            gPending->countChanges = true;
            return;
        }
        store = gCurrent;
    }
    if (!store)
        store = current();
    store->countChanges();
}

} // namespace platform
