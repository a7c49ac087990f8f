/*
 * Implements the operating-system factory the driver calls for locks, module facts, time, locale,
 * the registry, temporary files, memory and printer data. One factory per process is recorded:
 * each new factory replaces and deletes the one before, and the record is deleted when the library
 * unloads. Printer-data binary values are split into numbered chunks, with the chunk count stored
 * under the plain name. Stored setting objects are written into a growing memory stream and saved
 * as binary printer data. On restore, either the settings-tree codec or the class library reads
 * them back, depending on the printer's model.
 */
#include "winnt40/services/osfactry.h"

#include "kv/KvError.h"
#include "kv/KvFactory.h"
#include "kv/KvVirtualStream.h"
#include "kv/kvstore.h"
#include "model/GConfiguration.h"
#include "model/GLocaleInfo.h"
#include "model/GOsVersionInfo.h"
#include "model/GValueAttribute.h"
#include "model/ModelKeys.h"
#include "model/SettingValues.h"
#include "persist/MPersistentObject.h"
#include "persist/model/GSettingsTreeCodec.h"
#include "persist/model/GStreamHolder.h"
#include "platform/kernel/File.h"
#include "platform/kernel/Kernel.h"
#include "platform/kernel/Time.h"
#include "platform/kernel/WinPath.h"
#include "platform/registry/Registry.h"
#include "platform/store/Spooler.h"
#include "winnt40/services/CriticalError.h"
#include "winnt40/services/GPrinterContext.h"
#include "winnt40/services/GPrinterDataAccessor.h"
#include "winnt40/services/GProfileSectionAccessor.h"
#include "winnt40/services/GSemaphoreLock.h"

#include <atomic>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace {

// The source name attached to the critical-error reports this file makes.
constexpr const char* kSource = "osfactry";

// The process's factory, deleted when the library is unloaded.
struct Recorded {
    // Owns the recorded factory. The static's destructor deletes the factory when the library
    // unloads.
    GOSFactory* factory = nullptr;
    ~Recorded() { delete factory; }
} gRecorded;

// The tagged-tree value this kind must hold in the watermark section before objects are stored in
// tree form.
constexpr SHORT kTreeKind = 1;

// The paper-handling devices stored under this name keep the class library's form, whatever
// form the printer's other stored objects take.
constexpr char16_t kBinPoolName[] = u"RNXBinPool";

// Copies the KvWString's units into a std::u16string, giving a terminated and writable buffer for
// the W functions.
std::u16string Wide(const KvWString& text) { return std::u16string(text.data(), text.length()); }

// The printer handle a printer-data operation uses: the object's, or, where the operation
// may open one, the printer opened by its name with all access, closed at the end.
class PrinterHandle {
public:
    // Starts from the object's own handle. A handle that exists, or an operation that may not open
    // one, leaves that handle as it is, even when it is null.
    PrinterHandle(GOSFactory& factory, GPrinterContext& object, bool mayOpen)
        : handle_(factory.GetPrinterHandle(object)) {
        if (handle_ || !mayOpen)
            return;
        std::u16string name = Wide(object.GetPrinterName());
        PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ALL_ACCESS};
        // Opens with PRINTER_ALL_ACCESS because the operations that may open also write or delete
        // printer data.
        if (OpenPrinterW(name.data(), &opened_, &defaults))
            handle_ = opened_;
        else
            opened_ = nullptr;
    }
    ~PrinterHandle() {
        // Closes only what this object opened itself; the object's own handle is never closed
        // here.
        if (opened_)
            ClosePrinter(opened_);
    }
    PrinterHandle(const PrinterHandle&) = delete;
    PrinterHandle& operator=(const PrinterHandle&) = delete;

    HANDLE get() const { return handle_; }

private:
    HANDLE handle_;
    HANDLE opened_ = nullptr;
};

// "<name>:<index>", the value name of one chunk.
std::u16string ChunkName(const KvWString& name, DWORD index) {
    // For example, name "Paper" with index 3 gives "Paper:3".
    std::u16string chunk = Wide(name);
    chunk += u':';
    for (char digit : std::to_string(index))
        chunk += char16_t(digit);
    return chunk;
}

// Errors the class library raises while stored objects are read: they fail the read
// instead of going to the process-wide handler, whose default ends the process.
thread_local uint32_t tRestoreErrors = 0;
// Counts errors per thread, so a read on one thread is never failed by errors raised on another.
void NoteRestoreError(const KvError&) { ++tRestoreErrors; }

// Converts from tm's bases, year from 1900 and month from 0. The seventh field is set to 0. The
// weekday comes from tm_wday.
GTimeRecord RecordOf(const tm& t) {
    return {WORD(t.tm_year + 1900),
            WORD(t.tm_mon + 1),
            WORD(t.tm_mday),
            WORD(t.tm_hour),
            WORD(t.tm_min),
            WORD(t.tm_sec),
            0,
            WORD(t.tm_wday)};
}

} // namespace

// --- The instance -----------------------------------------------------------------------------

GOSFactory* GOSFactory::Instance() { return gRecorded.factory; }

// Deleting the previous factory runs its destructor, which clears the record because it was the
// recorded one. After that this factory is recorded.
GOSFactory::GOSFactory() {
    delete gRecorded.factory;
    gRecorded.factory = this;
}

// A factory that has already been replaced leaves the record alone, so it never clears its
// successor.
GOSFactory::~GOSFactory() {
    if (gRecorded.factory == this)
        gRecorded.factory = nullptr;
}

// --- Objects and streams ----------------------------------------------------------------------

GDriverInterface* GOSFactory::CreateDriverObject(const GPrinterKey&) { return nullptr; }

// The base factory makes no driver, device, job, font-width or converter objects. Each of these
// answers null.
GDriverObjectBase* GOSFactory::CreateDeviceObject(const GPrinterKey&) { return nullptr; }

// Hands the object back unchanged.
MPersistentObject* GOSFactory::ResolveObject(MPersistentObject* object) { return object; }

GJobOSObject* GOSFactory::NewJobOSObject() { return nullptr; }

GFontWidthSource* GOSFactory::NewFontWidthSource() { return nullptr; }

GCharConverter* GOSFactory::NewCharConverter() { return nullptr; }

// Each stream opener answers null when memory runs out. The caller owns the holder it gets.
GInputStreamHolder* GOSFactory::OpenMemoryInput(const void* buffer, DWORD length, int kind) {
    return new (std::nothrow) GInputStreamHolder(buffer, length, kind);
}

GInputStreamHolder* GOSFactory::OpenFileInput(const KvWString& fileName, int kind) {
    return new (std::nothrow) GInputStreamHolder(fileName, kind);
}

GOutputStreamHolder* GOSFactory::OpenMemoryOutput(void* buffer, DWORD length, int kind) {
    return new (std::nothrow) GOutputStreamHolder(buffer, length, kind);
}

GOutputStreamHolder* GOSFactory::OpenFileOutput(const KvWString& fileName, int kind) {
    return new (std::nothrow) GOutputStreamHolder(fileName, kind);
}

// --- Locks --------------------------------------------------------------------------------------

void GOSFactory::MakeLock(GOSLock** lock) {
    // Threads may ask for one lock at once: the pointer is read and written atomically, so
    // the test before the factory's lock never races with the store under it.
    std::atomic_ref<GOSLock*> made(*lock);
    // The fast path: a lock that is already made returns without taking the factory's lock.
    if (made.load(std::memory_order_acquire))
        return;
    // With no factory lock there is no safe way to make the lock once, so a fatal error is
    // reported and the pointer stays null.
    if (!factoryLock_) {
        ReportCriticalError(kSeverityFatal, kErrorLockFailed, kSource, __LINE__, "");
        return;
    }
    // A failed enter returns with the pointer still null; callers such as InstallNewHandler check
    // for that.
    if (!EnterLock(*factoryLock_, kSource, __LINE__))
        return;
    // Checked again under the lock. Two threads that both passed the fast path then make only one
    // lock between them.
    if (!made.load(std::memory_order_relaxed))
        made.store(NewLock(), std::memory_order_release);
    LeaveLock(*factoryLock_, kSource, __LINE__);
}

// --- The module ---------------------------------------------------------------------------------

void GOSFactory::SetModuleHandle(HINSTANCE module) { module_ = module; }

// The handle given to SetModuleHandle, or null if it was never set.
HINSTANCE GOSFactory::GetModuleHandle() { return module_; }

void GOSFactory::GetModuleDirectory(KvWString& directory) {
    std::lock_guard<std::mutex> guard(moduleDirectoryLock_);
    // The directory is worked out once and cached under its mutex.
    if (moduleDirectory_.isNull()) {
        WCHAR path[MAX_PATH + 1] = {};
        DWORD n = GetModuleFileNameW(module_, path, MAX_PATH);
        // n == MAX_PATH means the path was cut. Nothing is cached then, so a later call tries
        // again.
        if (n > 0 && n < MAX_PATH) {
            std::u16string_view file(path, n);
            size_t slash = file.find_last_of(u'\\');
            // Keeps everything before the last backslash. For example, C:\drv\x.dll gives C:\drv,
            // and a name with no backslash gives a text of length 0.
            moduleDirectory_ = KvWString(path, slash == file.npos ? 0 : uint32_t(slash));
        }
    }
    directory = moduleDirectory_;
}

// --- System values ------------------------------------------------------------------------------

BOOL GOSFactory::GetTimeStamp(GTimeRecord& local, GTimeRecord& universal, SHORT& offset) {
    SYSTEMTIME now{};
    GetLocalTime(&now);
    TIME_ZONE_INFORMATION zone{};
    const DWORD which = GetTimeZoneInformation(&zone);
    // Without valid zone information no record is written and 0 is answered.
    if (which == TIME_ZONE_ID_INVALID)
        return 0;
    // Minutes west of universal time, as they stand now.
    LONG west = zone.Bias;
    // Bias is in minutes west of UTC. The daylight or standard bias is added for whichever period
    // is in effect.
    if (which == TIME_ZONE_ID_DAYLIGHT)
        west += zone.DaylightBias;
    else if (which == TIME_ZONE_ID_STANDARD)
        west += zone.StandardBias;
    tm fields{};
    fields.tm_year = now.wYear - 1900;
    fields.tm_mon = now.wMonth - 1;
    fields.tm_mday = now.wDay;
    fields.tm_hour = now.wHour;
    fields.tm_min = now.wMinute;
    fields.tm_sec = now.wSecond;
    // timegm reads the local fields as though they were UTC, which turns them into seconds without
    // any zone applied. It also normalizes fields and fills in tm_wday, which the local record
    // needs.
    time_t seconds = timegm(&fields);
    if (seconds == time_t(-1))
        return 0;
    local = RecordOf(fields);
    // Adding the minutes west moves local time to universal time. For example, Bias -60 plus
    // DaylightBias -60 gives west -120: local 12:00 becomes 10:00 universal, and offset is +120.
    seconds += time_t(west) * 60;
    tm shifted{};
    if (!gmtime_r(&seconds, &shifted))
        return 0;
    universal = RecordOf(shifted);
    offset = SHORT(-west);
    return 1;
}

// The version object runs its own query.
void GOSFactory::GetOsVersion(GOsVersionInfo& info) { info.Query(); }

// The caller owns the result, which is null when memory runs out. Every number and text field is
// read from the [Intl] section, and each missing key falls back to its table default.
GLocaleInfo* GOSFactory::ReadLocaleInfo() {
    GLocaleInfo* info = new (std::nothrow) GLocaleInfo;
    if (!info)
        return nullptr;
    GProfileSectionAccessor intl(GLocaleInfo::kSection);
    for (int i = 0; i < GLocaleInfo::kNumberCount; ++i) {
        const GLocaleInfo::NumberField& field = GLocaleInfo::kNumberFields[i];
        info->SetNumber(GLocaleInfo::Number(i), intl.GetNumber(field.key, field.byDefault));
    }
    for (int i = 0; i < GLocaleInfo::kTextCount; ++i) {
        const GLocaleInfo::TextField& field = GLocaleInfo::kTextFields[i];
        KvCString text;
        intl.GetText(text, field.key, field.byDefault);
        info->SetText(GLocaleInfo::Text(i), text.data());
    }
    return info;
}

void GOSFactory::GetRegistryString(KvWString& text, const KvWString& keyPath,
                                   const KvWString& valueName, const KvWString& byDefault) {
    // The default is set first, so every early return leaves it in place.
    text = byDefault;
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, keyPath.data(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return;
    DWORD type = 0, size = 0;
    if (RegQueryValueExW(key, valueName.data(), nullptr, &type, nullptr, &size) == ERROR_SUCCESS &&
        type == REG_SZ) {
        // Adds one zeroed WCHAR past the reported byte size. A string stored without its
        // terminator still ends.
        std::vector<WCHAR> value(size / sizeof(WCHAR) + 1, 0);
        // The type is checked again after the second read, because the value may have changed
        // between the two calls.
        if (RegQueryValueExW(key, valueName.data(), nullptr, &type,
                             reinterpret_cast<LPBYTE>(value.data()), &size) == ERROR_SUCCESS &&
            type == REG_SZ)
            text = KvWString(value.data());
    }
    RegCloseKey(key);
}

DWORD GOSFactory::GetRegistryDword(const KvWString& keyPath, const KvWString& valueName,
                                   DWORD byDefault) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, keyPath.data(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return byDefault;
    DWORD type = 0, value = 0, size = sizeof value;
    // Only a REG_DWORD of exactly four bytes counts. Any other type or size answers the default.
    const bool read = RegQueryValueExW(key, valueName.data(), nullptr, &type,
                                       reinterpret_cast<LPBYTE>(&value), &size) == ERROR_SUCCESS &&
                      type == REG_DWORD && size == sizeof value;
    RegCloseKey(key);
    return read ? value : byDefault;
}

// Opening the key is the test; the key is closed again at once.
BOOL GOSFactory::RegistryKeyExists(const KvWString& keyPath) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, keyPath.data(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return 0;
    RegCloseKey(key);
    return 1;
}

// --- Files --------------------------------------------------------------------------------------

void GOSFactory::GetSpoolTempDirectory(KvWString& directory, GPrinterContext& object) {
    // The printer's TempDirectoryLocation data comes first. Only a null result moves on to the
    // environment.
    GetPrinterDataString(directory, object, u"TempDirectoryLocation", KvWString());
    if (!directory.isNull())
        return;
    for (const char* variable : {"TMP", "TEMP"}) {
        const char* value = std::getenv(variable);
        if (value && *value) {
            // TMP is tried before TEMP. Each must be non-empty, and its value is converted from
            // POSIX form into a Windows path.
            std::u16string path = platform::WinPath::fromPosix(value);
            directory = KvWString(path.data(), uint32_t(path.size()));
            return;
        }
    }
    directory = u"\\SystemRoot\\System32\\Spool\\Printers";
}

BOOL GOSFactory::MakeUniqueFileName(KvWString& name, const KvWString& directory,
                                    const KvWString& nameTemplate, BOOL create) {
    static constexpr char16_t kCharacters[] = u"0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    KvWString pattern = nameTemplate;
    // A null template falls back to "&&&&&&&&.&&&". Templates longer than MAX_PATH are cut to
    // MAX_PATH units.
    if (pattern.isNull())
        TempNameTemplate(pattern);
    if (pattern.length() > MAX_PATH)
        pattern = KvWString(pattern.data(), MAX_PATH);
    KvWString prefix = directory;
    // Adds a backslash unless the directory already ends with one. A null directory gives a bare
    // file name.
    if (!prefix.isNull() && prefix.data()[prefix.length() - 1] != PathSeparator())
        prefix.appendChar(PathSeparator());
    // The exchange makes seeding happen only once, on the first call that gets here.
    if (!seeded_.exchange(true))
        SeedRandom();
    // A directory that is missing or that cannot be written makes every attempt fail.
    for (int attempt = 0; attempt < kUniqueNameAttempts; ++attempt) {
        KvWString candidate = prefix;
        for (uint32_t i = 0; i < pattern.length(); ++i) {
            const WCHAR c = pattern.data()[i];
            // Each '&' becomes one of 36 digits and capital letters. For example, "&&&&&&&&.&&&"
            // could become "K3Z09QA1.7BX".
            candidate.appendChar(c == u'&' ? WCHAR(kCharacters[Random() % 36]) : c);
        }
        // When create is set, an empty file is made so the name is claimed before it is returned.
        if (!FileExists(candidate) && (!create || CreateEmptyFile(candidate))) {
            name = candidate;
            return 1;
        }
    }
    // After the last attempt fails, the name is left null and 0 is answered.
    name = KvWString();
    return 0;
}

void GOSFactory::SeedRandom() { std::srand(unsigned(std::time(nullptr))); }

// Limits rand to 0..32767, so the modulo 36 in MakeUniqueFileName works on the same range
// everywhere.
int GOSFactory::Random() { return std::rand() % 32768; }

BOOL GOSFactory::FileExists(const KvWString& fileName) {
    // Opens with zero access to test for presence. Any failure to open is taken as the file being
    // absent.
    HANDLE file =
        CreateFileW(fileName.data(), 0, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return 0;
    CloseHandle(file);
    return 1;
}

BOOL GOSFactory::CreateEmptyFile(const KvWString& fileName) {
    // CREATE_ALWAYS would truncate an existing file. MakeUniqueFileName calls this only after
    // FileExists answered 0.
    HANDLE file =
        CreateFileW(fileName.data(), 0, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return 0;
    CloseHandle(file);
    return 1;
}

WCHAR GOSFactory::PathSeparator() { return u'\\'; }

void GOSFactory::TempNameTemplate(KvWString& text) { text = u"&&&&&&&&.&&&"; }

// --- Memory -------------------------------------------------------------------------------------

void* GOSFactory::Allocate(size_t size) { return std::malloc(size); }

// Both free functions skip a null block.
void GOSFactory::Free(void* block) {
    if (block)
        std::free(block);
}

// Large blocks come back zeroed, because calloc is used.
void* GOSFactory::AllocateLarge(size_t size) { return std::calloc(1, size); }

void GOSFactory::FreeLarge(void* block) {
    if (block)
        std::free(block);
}

// --- Printer data -------------------------------------------------------------------------------

GPrinterDataAccessor* GOSFactory::OpenPrinterData(GPrinterContext& object) {
    // The caller owns the accessor, which is null when memory runs out. The object must outlive
    // it.
    return new (std::nothrow) GPrinterDataAccessor(object);
}

BOOL GOSFactory::SetPrinterDataDword(GPrinterContext& object, const KvWString& name, DWORD value) {
    // This operation may open the printer by its name when the object holds no handle.
    PrinterHandle printer(*this, object, true);
    std::u16string valueName = Wide(name);
    return printer.get() &&
           SetPrinterDataW(printer.get(), valueName.data(), REG_DWORD,
                           reinterpret_cast<LPBYTE>(&value), sizeof value) == ERROR_SUCCESS;
}

BOOL GOSFactory::SetPrinterDataString(GPrinterContext& object, const KvWString& name,
                                      const KvWString& text) {
    // Uses only the object's own handle and never opens the printer. The length written is the
    // text's units in bytes, with no terminator.
    PrinterHandle printer(*this, object, false);
    std::u16string valueName = Wide(name);
    std::u16string data = Wide(text);
    return SetPrinterDataW(printer.get(), valueName.data(), REG_SZ,
                           reinterpret_cast<LPBYTE>(data.data()),
                           DWORD(data.size() * sizeof(WCHAR))) == ERROR_SUCCESS;
}

BOOL GOSFactory::SetPrinterDataBinary(GPrinterContext& object, const KvWString& name,
                                      const void* data, DWORD size) {
    PrinterHandle printer(*this, object, true);
    if (!printer.get())
        return 0;
    // The count always includes one last chunk. Size 0 stores a single empty chunk, and a size of
    // exactly two chunks stores three, the last of them empty.
    const DWORD count = size / kChunkSize + 1;
    // The count goes under the plain name before any chunk is written. A failure partway leaves
    // that count beside fewer chunks.
    if (!SetPrinterDataDword(object, name, count))
        return 0;
    const BYTE* bytes = static_cast<const BYTE*>(data);
    for (DWORD i = 0, done = 0; i < count; ++i) {
        // Each chunk takes at most kChunkSize bytes of what remains, under the name "<name>:<i>".
        const DWORD n = std::min(size - done, kChunkSize);
        std::u16string chunk = ChunkName(name, i);
        if (SetPrinterDataW(printer.get(), chunk.data(), REG_BINARY,
                            const_cast<LPBYTE>(bytes + done), n) != ERROR_SUCCESS)
            return 0;
        done += n;
    }
    return 1;
}

BOOL GOSFactory::DeletePrinterData(GPrinterContext& object, const KvWString& name) {
    PrinterHandle printer(*this, object, true);
    std::u16string valueName = Wide(name);
    if (!printer.get())
        return 0;
    const DWORD deleted = DeletePrinterDataW(printer.get(), valueName.data());
    // A value that was already missing counts as deleted.
    return deleted == ERROR_SUCCESS || deleted == ERROR_FILE_NOT_FOUND;
}

DWORD GOSFactory::GetPrinterDataDword(GPrinterContext& object, const KvWString& name,
                                      DWORD byDefault) {
    // A missing, mistyped or unreadable value gives the default.
    return StoredPrinterDataDword(object, name).value_or(byDefault);
}

std::optional<DWORD> GOSFactory::StoredPrinterDataDword(GPrinterContext& object,
                                                        const KvWString& name) {
    // Returns nothing when the value is missing, which lets callers tell that apart from a stored
    // 0.
    PrinterHandle printer(*this, object, true);
    if (!printer.get())
        return std::nullopt;
    std::u16string valueName = Wide(name);
    DWORD type = 0, value = 0, needed = 0;
    const bool read =
        GetPrinterDataW(printer.get(), valueName.data(), &type, reinterpret_cast<LPBYTE>(&value),
                        sizeof value, &needed) == ERROR_SUCCESS &&
        type == REG_DWORD && needed == sizeof value;
    return read ? std::optional<DWORD>(value) : std::nullopt;
}

void GOSFactory::GetPrinterDataString(KvWString& text, GPrinterContext& object,
                                      const KvWString& name, const KvWString& byDefault) {
    PrinterHandle printer(*this, object, false);
    std::u16string valueName = Wide(name);
    DWORD type = 0, needed = 0;
    // The first call, with no buffer, asks only for the type and byte size.
    const DWORD asked =
        GetPrinterDataW(printer.get(), valueName.data(), &type, nullptr, 0, &needed);
    // Only a REG_SZ with a non-zero size is read. Anything else gives the default.
    if ((asked == ERROR_SUCCESS || asked == ERROR_MORE_DATA) && type == REG_SZ && needed != 0) {
        // Six zero bytes more than the value: a text stored without its terminator ends.
        std::vector<BYTE> buffer(size_t(needed) + 6, 0);
        DWORD got = 0;
        // Reads exactly needed bytes, so the six zero bytes after them stay zero.
        if (GetPrinterDataW(printer.get(), valueName.data(), &type, buffer.data(), needed, &got) ==
                ERROR_SUCCESS &&
            type == REG_SZ) {
            text = KvWString(reinterpret_cast<const WCHAR*>(buffer.data()));
            return;
        }
    }
    text = byDefault;
}

BOOL GOSFactory::GetPrinterDataBinary(GPrinterContext& object, const KvWString& name, void* buffer,
                                      DWORD size, DWORD& got) {
    got = 0;
    PrinterHandle printer(*this, object, true);
    if (!printer.get())
        return 0;
    // A missing count reads as 0 chunks here.
    const DWORD count = GetPrinterDataDword(object, name, 0);
    // A count above kMaxChunks is refused before any room is worked out from it.
    if (count > kMaxChunks)
        return 0;
    const DWORD room = count * kChunkSize;
    // A null buffer or zero size asks only for the room: count full chunks, which can be more than
    // the bytes actually stored.
    if (!buffer || size == 0) {
        got = room;
        return 1;
    }
    // The buffer must hold count full chunks, even though the last chunk may be shorter.
    if (room > size)
        return 0;
    return ReadChunks(printer.get(), name, count, static_cast<BYTE*>(buffer), size, got);
}

BOOL GOSFactory::ReadPrinterDataBinary(GPrinterContext& object, const KvWString& name,
                                       std::vector<BYTE>& bytes) {
    bytes.clear();
    PrinterHandle printer(*this, object, true);
    if (!printer.get())
        return 0;
    // Read as no chunks, a missing count would say that an empty value is stored.
    const std::optional<DWORD> stored = StoredPrinterDataDword(object, name);
    if (!stored)
        return 0;
    const DWORD count = *stored;
    if (count > kMaxChunks)
        return 0;
    // Reserves room for count full chunks, then shrinks to the bytes actually read.
    bytes.resize(size_t(count) * kChunkSize);
    DWORD got = 0;
    if (!ReadChunks(printer.get(), name, count, bytes.data(), DWORD(bytes.size()), got)) {
        bytes.clear();
        return 0;
    }
    bytes.resize(got);
    return 1;
}

BOOL GOSFactory::ReadChunks(HANDLE printer, const KvWString& name, DWORD count, BYTE* bytes,
                            DWORD size, DWORD& got) {
    got = 0;
    DWORD total = 0;
    for (DWORD i = 0; i < count; ++i) {
        std::u16string chunk = ChunkName(name, i);
        DWORD type = 0, n = 0;
        // Each chunk is read into the room that remains. A chunk that is missing, too large or not
        // REG_BINARY fails the whole read.
        if (GetPrinterDataW(printer, chunk.data(), &type, bytes + total, size - total, &n) !=
                ERROR_SUCCESS ||
            type != REG_BINARY)
            return 0;
        total += n;
    }
    got = total;
    return 1;
}

bool GOSFactory::StoresAsTree(GPrinterContext& object, const KvWString& name) {
    // Objects stored under the bin-pool name always use the class-library form.
    if (Wide(name) == kBinPoolName)
        return false;
    // Asked at each call rather than learnt once: a form learnt from one printer would write
    // another's objects in a form its own model does not read back.
    MPersistentObject* configuration = object.GetConfiguration();
    // Follows configuration, then settings template, then watermark section. Any missing link
    // gives the class-library form.
    MPersistentObject* group =
        configuration ? configuration->FindByKey(keys::kSettingsTemplate) : nullptr;
    MPersistentObject* settings = group ? group->FindByKey(keys::kWatermarkSection) : nullptr;
    return HoldsValue(settings, keys::kTaggedTree, kTreeKind);
}

bool GOSFactory::WriteObject(MPersistentObject& stored, GOutputStreamHolder& holder, bool tree) {
    KvVirtualOutputStream* stream = holder.Stream();
    if (!stream)
        return false;
    // The tree codec reports success through its return value. The class-library save is judged by
    // the stream's state afterwards.
    if (tree)
        return GSettingsTreeCodec().WriteTree(&stored, *stream, holder, 0) != 0;
    KvSaveObjectToStream(*stream, &stored);
    return stream->good();
}

BOOL GOSFactory::StoreObject(GPrinterContext& object, const KvWString& name,
                             MPersistentObject& stored) {
    const bool tree = StoresAsTree(object, name);
    const uint64_t size = stored.storedByteCount();
    // Starts at one and a half times the object's stored size, and at least 64. For a size of 100,
    // the three tries use 150, 300 and 600 bytes.
    uint64_t capacity = std::max<uint64_t>(size + size / 2, 64);
    // The first buffer, then two of twice the size before.
    for (int attempt = 0; attempt < 3; ++attempt, capacity *= 2) {
        // The memory stream takes a DWORD length, so a capacity above that range fails.
        if (capacity > 0xFFFFFFFFu)
            return 0;
        std::unique_ptr<char[]> buffer(new (std::nothrow) char[capacity]);
        if (!buffer)
            return 0;
        std::unique_ptr<GOutputStreamHolder> holder(
            OpenMemoryOutput(buffer.get(), DWORD(capacity), 1));
        if (!holder)
            return 0;
        const bool whole = WriteObject(stored, *holder, tree);
        // The stream's position after writing is the number of bytes to store. A negative position
        // counts as a failure.
        const int64_t length = holder->Position();
        if (whole && length >= 0)
            return SetPrinterDataBinary(object, name, buffer.get(), DWORD(length));
    }
    return 0;
}

MPersistentObject* GOSFactory::RestoreObject(GPrinterContext& object, const KvWString& name,
                                             std::string* damage) {
    std::vector<BYTE> bytes;
    if (!ReadPrinterDataBinary(object, name, bytes))
        return nullptr;
    static const BYTE kNothing = 0;
    // An empty value is still read from a non-null address, with length 0.
    return RestoreObjectFrom(object, name, bytes.empty() ? &kNothing : bytes.data(),
                             DWORD(bytes.size()), damage);
}

MPersistentObject* GOSFactory::RestoreObjectFrom(GPrinterContext& object, const KvWString& name,
                                                 const BYTE* bytes, DWORD length,
                                                 std::string* damage) {
    std::unique_ptr<GInputStreamHolder> holder(OpenMemoryInput(bytes, length, 1));
    KvVirtualInputStream* stream = holder ? holder->Stream() : nullptr;
    if (!stream)
        return nullptr;
    if (StoresAsTree(object, name)) {
        // Read against this printer's model as it stands now: a template kept from another
        // printer would drop every setting that printer lacks.
        // The driver wrote it for this printer's model: what the model cannot hold is damage,
        // and what a damaged read left would be written back as the printer's own.
        std::string met;
        std::unique_ptr<MPersistentObject> tree(
            GSettingsTreeCodec().ReadTree(*stream, *holder, object, 0, &met));
        // Any damage reported by the tree read fails the whole restore. The partial tree is freed
        // by its unique_ptr.
        if (!met.empty()) {
            if (damage)
                *damage = met;
            return nullptr;
        }
        return tree.release();
    }
    // Printer data can be written by others than this driver: the graph may make the
    // settings model's classes only, and its errors fail the read.
    const uint32_t errorsBefore = tRestoreErrors;
    KvThreadErrorScope errors(NoteRestoreError);
    KvRestoreClassFilter classes(KvIsDataClass);
    KvCollectable* read = nullptr;
    // The read counts as whole only if the stream read succeeded and no new error was noted on
    // this thread.
    const bool whole = KvRestoreObjectFromStream(*stream, read) && tRestoreErrors == errorsBefore;
    // An object that is not an MPersistentObject is deleted, just like a failed read.
    auto* restored = dynamic_cast<MPersistentObject*>(read);
    if (!whole || !restored) {
        delete read;
        return nullptr;
    }
    return restored;
}

// --- The Windows factory ------------------------------------------------------------------------

GWinOSFactory::GWinOSFactory() { factoryLock_ = GWinOSFactory::NewLock(); }

// The factory lock made in the constructor is owned and deleted here.
GWinOSFactory::~GWinOSFactory() { delete factoryLock_; }

GOSLock* GWinOSFactory::NewLock() {
    auto* lock = new (std::nothrow) GSemaphoreLock;
    // A lock whose semaphore could not be created is deleted, and null is answered instead.
    if (lock && !lock->IsValid()) {
        delete lock;
        return nullptr;
    }
    return lock;
}
