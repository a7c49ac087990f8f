#include "platform/store/HostStore.h"
#include "platform/kernel/Unicode.h"
#include "platform/registry/RegistryTree.h"
#include "platform/store/SqlStatement.h"

#include <cstdio>
#include <cstdlib>
#include <sqlite3.h>
#include <string>

namespace platform {
namespace {

constexpr int kApplicationId = 0x5441524E; // "TARN"
constexpr int kFormat = 1;
constexpr int kBusyMilliseconds = 10000;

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
// Never destroyed: libraries call the platform from their static destructors. A store's
// commits are on disk when they return, so an unclosed connection loses nothing.
std::shared_ptr<HostStore>& gCurrent = *new std::shared_ptr<HostStore>;
void (*gCommitHook)() = nullptr;

bool exec(sqlite3* db, const char* sql) {
    return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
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

HostStore::HostStore(sqlite3* db, std::string path)
    : db_(db), statements_(std::make_unique<StatementCache>(db)), path_(std::move(path)) {}

HostStore::~HostStore() {
    statements_.reset();
    sqlite3_close(db_);
}

std::shared_ptr<HostStore> HostStore::openFile(const std::string& path, std::string& error) {
    sqlite3* db = nullptr;
    int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX;
    if (sqlite3_open_v2(path.c_str(), &db, flags, nullptr) != SQLITE_OK) {
        error = "cannot open " + path + ": " + (db ? sqlite3_errmsg(db) : "out of memory");
        sqlite3_close(db);
        return nullptr;
    }
    std::shared_ptr<HostStore> store(new HostStore(db, path));
    if (!store->initialize(error))
        return nullptr;
    return store;
}

std::shared_ptr<HostStore> HostStore::openMemory() {
    sqlite3* db = nullptr;
    if (sqlite3_open(":memory:", &db) != SQLITE_OK) {
        sqlite3_close(db);
        return nullptr;
    }
    std::shared_ptr<HostStore> store(new HostStore(db, ""));
    std::string ignored;
    return store->initialize(ignored) ? store : nullptr;
}

bool HostStore::initialize(std::string& error) {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    sqlite3_busy_timeout(db_, kBusyMilliseconds);
    const std::string where = path_.empty() ? "the memory store" : path_;
    bool ok = false;
    int64_t id = pragma(db_, "PRAGMA application_id", ok);
    if (!ok) {
        error = where + " is not a store of this machine: " + sqlite3_errmsg(db_);
        return false;
    }
    if (id == 0) {
        // Only an empty database may become a store; anything else belongs elsewhere.
        int64_t objects = pragma(db_, "SELECT count(*) FROM sqlite_master", ok);
        if (!ok || objects != 0) {
            error = where + " is a database of another program; it is left as it is";
            return false;
        }
        if (!path_.empty() && !exec(db_, "PRAGMA journal_mode = WAL")) {
            error = where + ": cannot set the journal mode: " + sqlite3_errmsg(db_);
            return false;
        }
        bool made = write([this] {
            // Another process may have made the store meanwhile.
            bool known = false;
            if (pragma(db_, "PRAGMA application_id", known) == kApplicationId)
                return true;
            return exec(db_, kSchema) &&
                   exec(db_,
                        ("PRAGMA application_id = " + std::to_string(kApplicationId)).c_str()) &&
                   exec(db_, ("PRAGMA user_version = " + std::to_string(kFormat)).c_str()) &&
                   seed();
        });
        if (!made) {
            error = where + ": cannot create the store: " + sqlite3_errmsg(db_);
            return false;
        }
    } else if (id != kApplicationId) {
        error = where + " is a database of another program; it is left as it is";
        return false;
    } else if (pragma(db_, "PRAGMA user_version", ok) != kFormat || !ok) {
        error = where + " is a store of another format version";
        return false;
    }
    // The attributes of files that POSIX has no place for; a store made before they were
    // kept gains the table when it is opened.
    if (!exec(db_, "CREATE TABLE IF NOT EXISTS file_attributes ("
                   "path TEXT NOT NULL PRIMARY KEY, attributes INTEGER NOT NULL)")) {
        error = where + ": cannot keep file attributes: " + sqlite3_errmsg(db_);
        return false;
    }
    // With the write-ahead log, NORMAL keeps every commit through a crash of the process;
    // only a power loss may take back the last ones. Each commit skips a disk flush.
    if (!path_.empty())
        exec(db_, "PRAGMA synchronous = NORMAL");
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
    // The [Intl] values of an English (United States) system, in win.ini and in the
    // user's registry.
    static const struct {
        const char16_t* name;
        const char16_t* value;
    } kIntl[] = {
        {u"iCountry", u"1"},        {u"iCurrDigits", u"2"},
        {u"iCurrency", u"0"},       {u"iDate", u"0"},
        {u"iDigits", u"2"},         {u"iLZero", u"1"},
        {u"iMeasure", u"1"},        {u"iNegCurr", u"0"},
        {u"iTime", u"0"},           {u"iTLZero", u"0"},
        {u"Locale", u"00000409"},   {u"s1159", u"AM"},
        {u"s2359", u"PM"},          {u"sCountry", u"United States"},
        {u"sCurrency", u"$"},       {u"sDate", u"/"},
        {u"sDecimal", u"."},        {u"sLanguage", u"ENU"},
        {u"sList", u","},           {u"sLongDate", u"dddd, MMMM dd, yyyy"},
        {u"sShortDate", u"M/d/yy"}, {u"sThousand", u","},
        {u"sTime", u":"},
    };
    for (const auto& entry : kIntl) {
        ok = ok && sz(RegistryTree::CurrentUser, kInternationalKey, entry.name, entry.value);
        SqlStatement s(db_, "INSERT INTO profile (section, section_fold, name, name_fold, value) "
                            "VALUES ('Intl', 'INTL', ?, ?, ?)");
        ok = ok &&
             s.bind(1, entry.name).bind(2, Unicode::upper(entry.name)).bind(3, entry.value).run();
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
    Settings s;
    s.ansiCodePage = parse(tree.string(RegistryTree::LocalMachine, kCodePageKey, u"ACP"), 1252);
    s.oemCodePage = parse(tree.string(RegistryTree::LocalMachine, kCodePageKey, u"OEMCP"), 437);
    s.systemLanguage = static_cast<LANGID>(
        parse(tree.string(RegistryTree::LocalMachine, kLanguageKey, u"Default"), 0x0409, 16));
    s.userLanguage = static_cast<LANGID>(
        parse(tree.string(RegistryTree::CurrentUser, kInternationalKey, u"Locale"), 0x0409, 16));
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

void HostStore::setSettings(const Settings& settings) {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    settings_ = settings;
    write([this, &settings] { return storeSettings(settings); });
}

bool HostStore::write(const std::function<bool()>& body) {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    if (depth_ > 0) {
        ++depth_;
        bool ok = body();
        --depth_;
        return ok;
    }
    if (!exec(db_, "BEGIN IMMEDIATE"))
        return false;
    ++depth_;
    bool ok = body();
    --depth_;
    if (ok && gCommitHook)
        gCommitHook();
    if (ok && exec(db_, "COMMIT"))
        return true;
    exec(db_, "ROLLBACK");
    return false;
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

std::shared_ptr<HostStore> HostStore::current() {
    closeAtExit();
    std::lock_guard<std::mutex> guard(gSelectionLock);
    if (!gCurrent) {
        const char* file = std::getenv("TARN_STORE");
        std::string error;
        if (file && *file) {
            gCurrent = openFile(file, error);
            if (!gCurrent)
                std::fprintf(stderr, "tarn: %s; using a store in memory\n", error.c_str());
        }
        if (!gCurrent)
            gCurrent = openMemory();
    }
    return gCurrent;
}

void HostStore::select(std::shared_ptr<HostStore> store) {
    closeAtExit();
    std::shared_ptr<HostStore> previous; // closed outside the lock
    std::lock_guard<std::mutex> guard(gSelectionLock);
    previous = std::move(gCurrent);
    gCurrent = std::move(store);
}

} // namespace platform
