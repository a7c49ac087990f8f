// The spooler's functions. Printers and drivers live in the registry where the spooler
// keeps them; a printer handle remembers its store, its printer's key and its access.
#include "platform/store/Spooler.h"
#include "platform/kernel/HandleTable.h"
#include "platform/kernel/InjectedFailure.h"
#include "platform/kernel/Kernel.h"
#include "platform/kernel/Unicode.h"
#include "platform/store/FormsDatabase.h"
#include "platform/store/RegistryTree.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

namespace platform {
namespace {

// Each printer is a subkey of this path under LocalMachine, named by keyOf from its full name.
const char16_t* const kPrinters = u"SYSTEM\\CurrentControlSet\\Control\\Print\\Printers";
// Each driver is a subkey of this path under LocalMachine, named after the driver; driverExists
// and GetPrinterDriverW look drivers up here.
const char16_t* const kDrivers =
    u"SYSTEM\\CurrentControlSet\\Control\\Print\\Environments\\Windows NT x86\\Drivers\\Version-3";
// The one environment the driver functions accept, matched without regard to case, and the one
// GetPrinterDriverW reports.
const char16_t* const kEnvironment = u"Windows NT x86";
// The subkey of a printer's key that holds its printer data; AddPrinterW creates it with the
// printer, and SetPrinterDataW makes it again when it is missing.
const char16_t* const kDriverData = u"PrinterDriverData";

// An empty self-relative security descriptor (revision 1, SE_SELF_RELATIVE).
const std::vector<uint8_t> kSecurityPlaceholder = {1, 0, 0, 0x80, 0, 0, 0, 0, 0, 0,
                                                   0, 0, 0, 0,    0, 0, 0, 0, 0, 0};

// The store is held by shared ownership, so calls through a handle reach the store it was opened
// on, even after another store is put in use.
struct PrinterHandle {
    std::shared_ptr<HostStore> store;
    std::u16string key; // the printer's key under Printers; empty for the server
    // PRINTER_ACCESS_USE unless OpenPrinterW was given a desired access; PRINTER_ALL_ACCESS for a
    // handle from AddPrinterW.
    DWORD access;
};

// The open printer handles, kept for the life of the process.
HandleTable<HANDLE, PrinterHandle>& printerHandles() {
    // Made with new and never freed, so the table has no destructor that runs at process exit.
    static auto* handles = new HandleTable<HANDLE, PrinterHandle>(0x2000);
    return *handles;
}

bool fail(DWORD error) {
    // Sets the last error and answers false, so a BOOL function can end with return fail(code).
    SetLastError(error);
    return false;
}

HANDLE failHandle(DWORD error) {
    // The same for functions that answer a handle: null, with the last error set.
    SetLastError(error);
    return nullptr;
}

// A null pointer is read as empty text.
std::u16string text(LPCWSTR s) { return s ? std::u16string(s) : std::u16string(); }

// A printer's key name: its full name with ',' for '\', as registry names cannot hold '\'.
std::u16string keyOf(std::u16string_view fullName) {
    // A full name of two backslashes, srv, backslash, P becomes the key ,,srv,P.
    std::u16string key(fullName);
    for (char16_t& c : key)
        if (c == u'\\')
            c = u',';
    return key;
}

std::u16string printerPath(const std::u16string& key) {
    return std::u16string(kPrinters) + u"\\" + key;
}

// What the calls last read of a few printers (the printer's key, its data key and the data
// values asked for), each with its store's stamp then: while the stamp is the same the store
// holds what it held, so a call need not ask it again. Every printer-data call walked the
// printer's path twice, and a driver reads its stored objects a chunk at a time, each on every
// settings record it converts. Used under the store's lock.
class KnownPrinters {
public:
    static KnownPrinters& instance() {
        static auto* known = new KnownPrinters; // used from static destructors
        return *known;
    }

    // The printer's key below Printers (data: its data key), as the store holds it now.
    int64_t key(const std::shared_ptr<HostStore>& store, const std::u16string& printer, bool data) {
        // The stamp is taken before the cache is consulted. If the store changes during the walk,
        // the entry is filed under the older stamp, and later calls, seeing the new stamp, will
        // not take it.
        const HostStore::Stamp stamp = store->stamp();
        {
            std::lock_guard<std::mutex> guard(lock_);
            if (const Entry* entry = find(store, printer, stamp))
                return data ? entry->data : entry->key;
        }
        // readFailures is compared before and after the walk; a count that moved means a read
        // failed and the walk may have stopped early.
        const uint64_t failures = store->readFailures();
        RegistryTree tree(*store);
        Entry found;
        found.store = store;
        found.printer = printer;
        found.stamp = stamp;
        // The walk runs without lock_, which guards only the entries, so two calls may both walk
        // and both file an entry.
        found.key = tree.find(RegistryTree::LocalMachine, printerPath(printer));
        if (found.key != RegistryTree::kNone)
            found.data = tree.find(found.key, kDriverData);
        // A walk that a failed read cut short found nothing that another call may take.
        if (store->readFailures() == failures && found.key != RegistryTree::kNone) {
            std::lock_guard<std::mutex> guard(lock_);
            // Entries are replaced in turn: the ninth one filed overwrites the first, however
            // recently it was used.
            entries_[next_++ % kEntries] = found;
        }
        return data ? found.data : found.key;
    }

    // The printer's data value of the name as the store holds it now; none when there is none.
    std::optional<RegistryTree::Value> value(const std::shared_ptr<HostStore>& store,
                                             const std::u16string& printer,
                                             std::u16string_view name) {
        const HostStore::Stamp stamp = store->stamp();
        // The upper-case form is the map's key, so names that differ only in case share one cached
        // answer.
        const std::u16string fold = Unicode::upper(name);
        {
            std::lock_guard<std::mutex> guard(lock_);
            if (const Entry* entry = find(store, printer, stamp)) {
                // A cached absence counts as an answer too: the map holds nullopt for a value the
                // store did not have.
                auto known = entry->values.find(fold);
                if (known != entry->values.end())
                    return known->second;
            }
        }
        // key() may itself file the printer's entry, to which the value read below is then added.
        const int64_t data = key(store, printer, true);
        if (data == RegistryTree::kNone)
            return std::nullopt;
        const uint64_t failures = store->readFailures();
        std::optional<RegistryTree::Value> read = RegistryTree(*store).value(data, name);
        if (store->readFailures() == failures) {
            std::lock_guard<std::mutex> guard(lock_);
            // The entry is looked for again because it may have been replaced while the value was
            // read; the answer is then simply not kept.
            if (Entry* entry = find(store, printer, stamp)) {
                // At 64 names the whole map is emptied before the next one is added, rather than
                // dropping a single name.
                if (entry->values.size() >= kValuesKept)
                    entry->values.clear();
                entry->values.emplace(fold, read);
            }
        }
        return read;
    }

private:
    struct Entry {
        // Weak: a store made after one that went may lie at its address with the same stamp.
        std::weak_ptr<HostStore> store;
        std::u16string printer;
        HostStore::Stamp stamp;
        int64_t key = RegistryTree::kNone;
        int64_t data = RegistryTree::kNone;
        // By the upper-case form of the name, as the store compares them.
        std::map<std::u16string, std::optional<RegistryTree::Value>> values;
    };
    Entry* find(const std::shared_ptr<HostStore>& store, const std::u16string& printer,
                const HostStore::Stamp& stamp) {
        // An entry matches only on the same stamp, printer key and live store; an expired weak
        // pointer locks to null and so matches no store.
        for (Entry& entry : entries_)
            if (entry.stamp == stamp && entry.printer == printer && entry.store.lock() == store)
                return &entry;
        return nullptr;
    }

    static constexpr size_t kEntries = 8;
    static constexpr size_t kValuesKept = 64;
    std::mutex lock_;
    Entry entries_[kEntries];
    size_t next_ = 0;
};

// A printer handle resolved with its store locked for one call. A read of the store that
// fails during the call makes its answer the store's failure (answer, missing).
class PrinterAccess {
public:
    PrinterAccess(HANDLE handle, bool needPrinter = true) {
        // The handle's record is copied into printer_, so closing the handle during the call does
        // not touch this object.
        if (!printerHandles().find(handle, printer_)) {
            error_ = ERROR_INVALID_HANDLE;
            return;
        }
        // The store's lock is held for the object's whole life and the Call begins under it; the
        // mutex is recursive, so a lock taken again on this thread does not block.
        guard_ = std::unique_lock<std::recursive_mutex>(printer_.store->lock());
        call_.emplace(*printer_.store);
        // key_ is looked up only to decide whether the call has its printer. The accessors look
        // the key up again through KnownPrinters, which answers from its cache while the stamp
        // holds.
        if (!printer_.key.empty())
            key_ = key();
        // Form functions pass needPrinter false so that a server handle reaches them; every other
        // call needs a printer that still exists.
        if (needPrinter && key_ == RegistryTree::kNone)
            error_ = missing(ERROR_INVALID_HANDLE); // a server handle, or the printer was deleted
    }
    DWORD error() const { return error_; }
    // The store's failure when one of the call's reads failed, else ERROR_SUCCESS.
    DWORD failure() const { return call_ ? DWORD(call_->failure()) : ERROR_SUCCESS; }
    // Without a Call, because the handle was not found, the error passes through unchanged.
    DWORD missing(DWORD error) const { return call_ ? DWORD(call_->missing(LONG(error))) : error; }
    // The answer of a call that answers an error code, and of one that answers BOOL with the
    // last error.
    DWORD answer(DWORD result) const {
        // A failed read outranks any result; ERROR_INVALID_FORM_NAME, a form not found, goes
        // through missing like the other not-found answers.
        return failure()                                  ? failure()
               : result == DWORD(ERROR_INVALID_FORM_NAME) ? missing(result)
                                                          : result;
    }
    // TRUE becomes a failure when a read failed during the call.
    BOOL answered(BOOL result) const { return failure() ? fail(failure()) : result; }
    bool administer() const { return (printer_.access & PRINTER_ACCESS_ADMINISTER) != 0; }
    HostStore& store() const { return *printer_.store; }
    RegistryTree tree() const { return RegistryTree(*printer_.store); }
    int64_t key() const { return lookUp(false); }
    int64_t dataKey() const { return lookUp(true); }
    std::optional<RegistryTree::Value> dataValue(std::u16string_view name) const {
        if (printer_.key.empty())
            return std::nullopt;
        return KnownPrinters::instance().value(printer_.store, printer_.key, name);
    }

private:
    int64_t lookUp(bool data) const {
        // A server handle has no printer key, so it answers kNone without reaching the cache.
        if (printer_.key.empty())
            return RegistryTree::kNone;
        return KnownPrinters::instance().key(printer_.store, printer_.key, data);
    }

    PrinterHandle printer_;
    // Members are destroyed in reverse order, so call_ ends before guard_ releases the store's
    // lock.
    std::unique_lock<std::recursive_mutex> guard_;
    std::optional<HostStore::Call> call_;
    int64_t key_ = RegistryTree::kNone;
    DWORD error_ = ERROR_SUCCESS;
};

// Lays records out in a caller's buffer as the spooler does: the records first, then the
// strings and bytes they point to. Without a buffer (or with one too small) it only
// counts, so that one pass answers the size and another fills the buffer.
class BufferWriter {
public:
    BufferWriter(LPBYTE buffer, size_t size, size_t recordBytes)
        : buffer_(buffer), size_(size), used_(recordBytes) {}
    bool fits() const { return buffer_ && used_ <= size_; }
    size_t used() const { return used_; }
    WCHAR* string(const std::u16string& s) {
        // A string takes its length plus a terminator: "ab" reserves 6 bytes.
        auto* place =
            reinterpret_cast<WCHAR*>(reserve((s.size() + 1) * sizeof(WCHAR), alignof(WCHAR)));
        if (place) {
            std::memcpy(place, s.data(), s.size() * sizeof(WCHAR));
            place[s.size()] = 0;
        }
        return place;
    }
    void* bytes(const std::vector<uint8_t>& data) {
        // Empty data reserves nothing and gives a null pointer, as for a printer with no stored
        // DEVMODE.
        if (data.empty())
            return nullptr;
        void* place = reserve(data.size(), 8);
        if (place)
            std::memcpy(place, data.data(), data.size());
        return place;
    }

private:
    uint8_t* reserve(size_t n, size_t align) {
        // Rounds up to the alignment: with 13 bytes used, a string (alignment 2) starts at 14 and
        // bytes (alignment 8) start at 16.
        used_ = (used_ + align - 1) / align * align;
        size_t at = used_;
        used_ += n;
        // Counting goes on when the buffer is missing or full, so used() still gives the full
        // size.
        return buffer_ && used_ <= size_ ? buffer_ + at : nullptr;
    }
    LPBYTE buffer_;
    size_t size_;
    size_t used_;
};

// Runs a layout twice at most: once to measure, and again into the buffer when it fits.
template <class Layout>
BOOL deliver(LPBYTE buffer, DWORD size, LPDWORD needed, size_t recordBytes, Layout layout) {
    // The measuring pass has no buffer and gives the layout a null output, so it only counts and
    // copies no record.
    BufferWriter measure(nullptr, 0, recordBytes);
    layout(measure, nullptr);
    // needed is set before the size check, so a caller whose buffer is too small learns the size
    // to ask again with.
    if (needed)
        *needed = static_cast<DWORD>(measure.used());
    if (!buffer || size < measure.used())
        return fail(ERROR_INSUFFICIENT_BUFFER);
    // Only the records' region is zeroed; the second pass writes the strings and bytes after it in
    // full.
    std::memset(buffer, 0, recordBytes);
    BufferWriter writer(buffer, size, recordBytes);
    // The second pass repeats the same layout, so it uses exactly the measured bytes and every
    // pointer lands inside the buffer.
    layout(writer, buffer);
    return TRUE;
}

size_t devModeLength(const DEVMODEW* devMode) {
    // The size of the public part plus the driver's private bytes that follow it.
    return static_cast<size_t>(devMode->dmSize) + devMode->dmDriverExtra;
}

struct PrinterRecord {
    std::u16string server, name, share, port, driver, comment, location, sepFile, processor,
        datatype, parameters;
    std::vector<uint8_t> devMode, security;
    // These defaults stand for values missing from a printer's key.
    DWORD attributes = PRINTER_ATTRIBUTE_LOCAL, priority = 1, defaultPriority = 0, startTime = 0,
          untilTime = 0, status = 0;
};

// Each registry value name is paired with its field, so readPrinter and writePrinter share one
// list, and writes follow its order.
const struct {
    const char16_t* value;
    std::u16string PrinterRecord::*field;
} kTextValues[] = {
    {u"Server", &PrinterRecord::server},
    {u"Name", &PrinterRecord::name},
    {u"Share Name", &PrinterRecord::share},
    {u"Port", &PrinterRecord::port},
    {u"Printer Driver", &PrinterRecord::driver},
    {u"Description", &PrinterRecord::comment},
    {u"Location", &PrinterRecord::location},
    {u"Separator File", &PrinterRecord::sepFile},
    {u"Print Processor", &PrinterRecord::processor},
    {u"Datatype", &PrinterRecord::datatype},
    {u"Parameters", &PrinterRecord::parameters},
};

const struct {
    const char16_t* value;
    DWORD PrinterRecord::*field;
} kNumberValues[] = {
    {u"Attributes", &PrinterRecord::attributes},
    {u"Priority", &PrinterRecord::priority},
    {u"Default Priority", &PrinterRecord::defaultPriority},
    {u"StartTime", &PrinterRecord::startTime},
    {u"UntilTime", &PrinterRecord::untilTime},
    {u"Status", &PrinterRecord::status},
};

PrinterRecord readPrinter(RegistryTree& tree, int64_t key) {
    // Missing values leave the defaults, and a number value is taken only when it is exactly four
    // bytes.
    PrinterRecord record;
    for (const auto& t : kTextValues)
        if (auto v = tree.value(key, t.value))
            record.*t.field = RegistryTree::textOf(v->data);
    for (const auto& n : kNumberValues)
        if (auto v = tree.value(key, n.value); v && v->data.size() == 4)
            std::memcpy(&(record.*n.field), v->data.data(), 4);
    if (auto v = tree.value(key, u"Default DevMode"))
        record.devMode = v->data;
    if (auto v = tree.value(key, u"Security"))
        record.security = v->data;
    return record;
}

bool writePrinter(RegistryTree& tree, int64_t key, const PrinterRecord& record) {
    // The && chain stops writing at the first refused value and answers false.
    bool ok = true;
    for (const auto& t : kTextValues)
        ok = ok && tree.setValue(key, t.value, REG_SZ, RegistryTree::stringBytes(record.*t.field));
    for (const auto& n : kNumberValues) {
        std::vector<uint8_t> data(4);
        std::memcpy(data.data(), &(record.*n.field), 4);
        ok = ok && tree.setValue(key, n.value, REG_DWORD, data);
    }
    // An empty DEVMODE removes the stored one; the delete's answer is not checked, since false
    // only means there was none.
    if (record.devMode.empty())
        tree.deleteValue(key, u"Default DevMode");
    else
        ok = ok && tree.setValue(key, u"Default DevMode", REG_BINARY, record.devMode);
    return ok && tree.setValue(key, u"Security", REG_BINARY, record.security);
}

// The printer's forms (FORM_PRINTER) that its set-up added through the printer's own handle,
// kept under the printer's key: they belong to the printer and go with it, while a person's
// forms (its custom sizes, or forms added through the server's handle) stay.
const char16_t* const kAddedForms = u"Added Forms";

std::vector<std::u16string> addedForms(RegistryTree& tree, int64_t printerKey) {
    std::vector<std::u16string> names;
    if (auto v = tree.value(printerKey, kAddedForms)) {
        // REG_MULTI_SZ data: each name is followed by a zero, and another zero ends the list. An
        // odd trailing byte is dropped.
        std::u16string all(v->data.size() / 2, u'\0');
        std::memcpy(all.data(), v->data.data(), all.size() * 2);
        for (size_t start = 0; start < all.size();) {
            // min turns a missing terminator (npos) into the end, so a last name without one is
            // still taken; empty pieces, like the one the final zero leaves, are skipped.
            const size_t end = std::min(all.find(u'\0', start), all.size());
            if (end > start)
                names.push_back(all.substr(start, end - start));
            start = end + 1;
        }
    }
    return names;
}

bool setAddedForms(RegistryTree& tree, int64_t printerKey,
                   const std::vector<std::u16string>& names) {
    // Names A and B become A, zero, B, zero, zero: five characters, ten bytes. An empty list is a
    // single zero, two bytes.
    std::u16string all;
    for (const std::u16string& name : names)
        all += name + u'\0';
    all += u'\0';
    std::vector<uint8_t> data(all.size() * 2);
    std::memcpy(data.data(), all.data(), data.size());
    return tree.setValue(printerKey, kAddedForms, REG_MULTI_SZ, data);
}

bool sameName(std::u16string_view a, std::u16string_view b) {
    return Unicode::upper(a) == Unicode::upper(b);
}

// Before a printer goes: each form its set-up added passes to another printer of the same
// driver, whose set-up would have added it too, or else leaves the forms database. A form
// a person removed meanwhile is no longer there to remove.
bool dropPrinterForms(HostStore& store, RegistryTree& tree, int64_t printerKey) {
    const std::vector<std::u16string> forms = addedForms(tree, printerKey);
    if (forms.empty())
        return true;
    const std::u16string driver = readPrinter(tree, printerKey).driver;
    int64_t heir = RegistryTree::kNone;
    const int64_t printers = tree.find(RegistryTree::LocalMachine, kPrinters);
    // The heir is the first other printer, in the subkeys' case-insensitive order, whose driver
    // has the same name regardless of case.
    for (const std::u16string& name : tree.subkeys(printers)) {
        const int64_t other = tree.find(printers, name);
        if (other != printerKey && sameName(readPrinter(tree, other).driver, driver)) {
            heir = other;
            break;
        }
    }
    if (heir != RegistryTree::kNone) {
        // The forms are merged into the heir's list, skipping any it already lists in any case;
        // the heir takes them all and none leaves the database.
        std::vector<std::u16string> kept = addedForms(tree, heir);
        for (const std::u16string& form : forms)
            if (std::none_of(kept.begin(), kept.end(),
                             [&form](const std::u16string& k) { return sameName(k, form); }))
                kept.push_back(form);
        return setAddedForms(tree, heir, kept);
    }
    FormsDatabase database(store);
    for (const std::u16string& form : forms) {
        // A form that is no longer found is not a failure; any other error stops the removal and
        // fails the deletion.
        const DWORD error = database.remove(form);
        if (error != ERROR_SUCCESS && error != ERROR_INVALID_FORM_NAME &&
            error != ERROR_INVALID_PARAMETER)
            return false;
    }
    return true;
}

// The fields of a PRINTER_INFO_2W that SetPrinter and AddPrinter take.
void takeInfo(PrinterRecord& record, const PRINTER_INFO_2W& info) {
    // A null field keeps what the record holds, so SetPrinterW changes only the strings it is
    // given, while the numbers below are always taken.
    auto take = [](std::u16string& field, LPWSTR value) {
        if (value)
            field = value;
    };
    take(record.share, info.pShareName);
    take(record.port, info.pPortName);
    take(record.driver, info.pDriverName);
    take(record.comment, info.pComment);
    take(record.location, info.pLocation);
    take(record.sepFile, info.pSepFile);
    take(record.processor, info.pPrintProcessor);
    take(record.datatype, info.pDatatype);
    take(record.parameters, info.pParameters);
    if (info.pDevMode) {
        auto* bytes = reinterpret_cast<const uint8_t*>(info.pDevMode);
        // The DEVMODE is copied with its private bytes: dmSize plus dmDriverExtra.
        record.devMode.assign(bytes, bytes + devModeLength(info.pDevMode));
    }
    record.priority = info.Priority;
    record.defaultPriority = info.DefaultPriority;
    record.startTime = info.StartTime;
    record.untilTime = info.UntilTime;
}

bool driverExists(RegistryTree& tree, const std::u16string& name) {
    int64_t drivers = tree.find(RegistryTree::LocalMachine, kDrivers);
    // An empty name never matches, and the driver's name is matched without regard to case, like
    // every key name.
    return !name.empty() && drivers != RegistryTree::kNone &&
           tree.find(drivers, name) != RegistryTree::kNone;
}

bool validDevMode(const DEVMODEW* devMode) {
    // dmSize and dmDriverExtra come before dmFields, so a DEVMODE at least that long holds the two
    // sizes devModeLength reads.
    return !devMode || devMode->dmSize >= offsetof(DEVMODEW, dmFields);
}

} // namespace
} // namespace platform

using namespace platform;

extern "C" {

BOOL WINAPI OpenPrinterW(LPWSTR printerName, LPHANDLE printer, LPPRINTER_DEFAULTSW defaults) {
    // An injected failure is taken before anything else, even before the arguments are checked.
    if (platform::consumeInjectedFailure("OpenPrinterW"))
        return FALSE;
    if (!printer)
        return fail(ERROR_INVALID_PARAMETER);
    *printer = nullptr;
    // No defaults, or a desired access of zero, gives PRINTER_ACCESS_USE.
    DWORD access =
        defaults && defaults->DesiredAccess ? defaults->DesiredAccess : PRINTER_ACCESS_USE;
    std::shared_ptr<HostStore> store = HostStore::current();
    std::lock_guard<std::recursive_mutex> guard(store->lock());
    // The Call tracks this call's reads, so a failed read of the store can be told apart from a
    // printer that is not there.
    const HostStore::Call call(*store);
    std::u16string key;
    if (printerName && *printerName) {
        RegistryTree tree(*store);
        key = keyOf(printerName);
        int64_t found = tree.find(RegistryTree::LocalMachine, printerPath(key));
        // A printer that is not found answers the store's failure instead when one of this call's
        // reads failed.
        if (found == RegistryTree::kNone)
            return fail(DWORD(call.missing(ERROR_INVALID_PRINTER_NAME)));
        // Keeping the stored spelling lets handles opened with different case share one
        // KnownPrinters entry, which compares the key exactly.
        key = tree.name(found); // the printer's own spelling
    }
    // A read that failed during the lookup fails the open as well, even when the printer was
    // found.
    if (const LONG failed = call.failure())
        return fail(DWORD(failed));
    // A null name opens the local server, whose handle reaches the forms database.
    *printer = printerHandles().add({store, key, access});
    return TRUE;
}

BOOL WINAPI ClosePrinter(HANDLE printer) {
    return printerHandles().close(printer) ? TRUE : fail(ERROR_INVALID_HANDLE);
}

HANDLE WINAPI AddPrinterW(LPWSTR serverName, DWORD level, LPBYTE printer) {
    // Only level 2 is taken; every check up to the lock looks at the arguments alone and touches
    // no store.
    if (level != 2)
        return failHandle(ERROR_INVALID_LEVEL);
    auto* info = reinterpret_cast<PRINTER_INFO_2W*>(printer);
    if (!info || !info->pPrinterName || !*info->pPrinterName || !info->pPortName ||
        !info->pDriverName || !validDevMode(info->pDevMode))
        return failHandle(ERROR_INVALID_PARAMETER);
    // The serverName argument wins over the structure's pServerName; with neither, the printer is
    // local.
    std::u16string server = serverName ? serverName : text(info->pServerName);
    std::u16string name = info->pPrinterName;
    // A comma is refused as well as a backslash, because keyOf turns backslashes into commas and
    // the two would meet in one key name.
    if (name.find(u'\\') != std::u16string::npos || name.find(u',') != std::u16string::npos)
        return failHandle(ERROR_INVALID_PRINTER_NAME);
    // A server of two backslashes and srv, with the name P, gives a full name whose key is
    // ,,srv,P; that key must fit 255 characters.
    std::u16string fullName = server.empty() ? name : server + u"\\" + name;
    // The printer is a key of the registry: its name follows the key names' limit.
    if (keyOf(fullName).size() > RegistryTree::kLongestKeyName)
        return failHandle(ERROR_INVALID_PRINTER_NAME);
    std::shared_ptr<HostStore> store = HostStore::current();
    std::lock_guard<std::recursive_mutex> guard(store->lock());
    const HostStore::Call call(*store);
    RegistryTree tree(*store);
    if (tree.find(RegistryTree::LocalMachine, printerPath(keyOf(fullName))) != RegistryTree::kNone)
        return failHandle(ERROR_PRINTER_ALREADY_EXISTS);
    // The read failure is checked before the unknown-driver answer, so a failed read is not
    // reported as a missing driver.
    const bool known = driverExists(tree, info->pDriverName);
    if (const LONG failed = call.failure())
        return failHandle(DWORD(failed));
    if (!known)
        return failHandle(ERROR_UNKNOWN_PRINTER_DRIVER);
    PrinterRecord record;
    record.server = server;
    record.name = fullName;
    // Defaults for a new printer; takeInfo runs after them, so non-null fields in the caller's
    // structure replace them.
    record.processor = u"WinPrint";
    record.datatype = u"RAW";
    record.attributes = server.empty() ? PRINTER_ATTRIBUTE_LOCAL : PRINTER_ATTRIBUTE_NETWORK;
    takeInfo(record, *info);
    // The descriptor is a placeholder: nothing here checks access against it.
    record.security = kSecurityPlaceholder;
    // The printer's key, its PrinterDriverData subkey and its values are made in one write call,
    // and a false from any step fails it.
    bool ok = store->write([&] {
        int64_t key = tree.create(RegistryTree::LocalMachine, printerPath(keyOf(fullName)));
        return key != RegistryTree::kNone && tree.create(key, kDriverData) != RegistryTree::kNone &&
               writePrinter(tree, key, record);
    });
    if (!ok)
        return failHandle(DWORD(call.answer(ERROR_CANTWRITE)));
    // The new handle gets full access and the key made from the full name as given.
    return printerHandles().add({store, keyOf(fullName), PRINTER_ALL_ACCESS});
}

BOOL WINAPI DeletePrinter(HANDLE printer) {
    PrinterAccess access(printer);
    if (access.error())
        return fail(access.error());
    // Deleting needs PRINTER_ACCESS_ADMINISTER, which a handle from OpenPrinterW has only when its
    // desired access held it.
    if (!access.administer())
        return fail(ERROR_ACCESS_DENIED);
    int64_t key = access.key();
    return access.store().write(
               [&] {
                   RegistryTree tree = access.tree();
                   // Forms are passed on or dropped before the printer's key goes, because
                   // dropPrinterForms reads the printer's Added Forms and its driver.
                   return dropPrinterForms(access.store(), tree, key) && tree.removeTree(key);
               },
               HostStore::Change::Removal)
               ? access.answered(TRUE)
               : fail(access.answer(DWORD(ERROR_CANTWRITE)));
}

BOOL WINAPI GetPrinterW(HANDLE printer, DWORD level, LPBYTE buffer, DWORD size, LPDWORD needed) {
    if (platform::consumeInjectedFailure("GetPrinterW"))
        return FALSE;
    PrinterAccess access(printer);
    if (access.error())
        return fail(access.error());
    // The handle is checked before the level, so a bad handle answers ERROR_INVALID_HANDLE
    // whatever the level.
    if (level != 2)
        return fail(ERROR_INVALID_LEVEL);
    RegistryTree tree = access.tree();
    PrinterRecord r = readPrinter(tree, access.key());
    // A read that failed during readPrinter fails the call before anything goes into the caller's
    // buffer.
    if (const DWORD failed = access.failure())
        return fail(failed);
    return deliver(buffer, size, needed, sizeof(PRINTER_INFO_2W),
                   [&r](BufferWriter& w, LPBYTE out) {
                       PRINTER_INFO_2W info{};
                       // An empty server is given as null, while other empty strings are given as
                       // empty text.
                       info.pServerName = r.server.empty() ? nullptr : w.string(r.server);
                       info.pPrinterName = w.string(r.name);
                       info.pShareName = w.string(r.share);
                       info.pPortName = w.string(r.port);
                       info.pDriverName = w.string(r.driver);
                       info.pComment = w.string(r.comment);
                       info.pLocation = w.string(r.location);
                       // A printer without a stored DEVMODE gets a null pDevMode, because bytes
                       // reserves nothing for empty data.
                       info.pDevMode = static_cast<LPDEVMODEW>(w.bytes(r.devMode));
                       info.pSepFile = w.string(r.sepFile);
                       info.pPrintProcessor = w.string(r.processor);
                       info.pDatatype = w.string(r.datatype);
                       info.pParameters = w.string(r.parameters);
                       info.pSecurityDescriptor = w.bytes(r.security);
                       info.Attributes = r.attributes;
                       info.Priority = r.priority;
                       info.DefaultPriority = r.defaultPriority;
                       info.StartTime = r.startTime;
                       info.UntilTime = r.untilTime;
                       info.Status = r.status;
                       if (out)
                           std::memcpy(out, &info, sizeof info);
                   });
}

BOOL WINAPI SetPrinterW(HANDLE printer, DWORD level, LPBYTE info, DWORD command) {
    if (platform::consumeInjectedFailure("SetPrinterW"))
        return FALSE;
    PrinterAccess access(printer);
    if (access.error())
        return fail(access.error());
    if (!access.administer())
        return fail(ERROR_ACCESS_DENIED);
    // Once access is granted, level 0 succeeds for any command and writes nothing.
    if (level == 0)
        return TRUE; // pause, resume and purge have no queue to act on here
    if (level != 2)
        return fail(ERROR_INVALID_LEVEL);
    auto* given = reinterpret_cast<PRINTER_INFO_2W*>(info);
    // Level 2 takes no command; a non-zero one is refused.
    if (!given || command != 0 || !validDevMode(given->pDevMode))
        return fail(ERROR_INVALID_PARAMETER);
    RegistryTree tree = access.tree();
    int64_t key = access.key();
    PrinterRecord record = readPrinter(tree, key);
    // A driver is checked only when one is given; null keeps the stored driver.
    const bool known = !given->pDriverName || driverExists(tree, given->pDriverName);
    if (const DWORD failed = access.failure())
        return fail(failed);
    if (!known)
        return fail(ERROR_UNKNOWN_PRINTER_DRIVER);
    takeInfo(record, *given);
    // Attributes of zero keep the stored ones.
    record.attributes = given->Attributes ? given->Attributes : record.attributes;
    return access.store().write([&] { return writePrinter(tree, key, record); })
               ? TRUE
               : fail(access.answer(DWORD(ERROR_CANTWRITE)));
}

// The server argument is not used; drivers go to the current store.
BOOL WINAPI AddPrinterDriverW(LPWSTR, DWORD level, LPBYTE driver) {
    if (level != 2)
        return fail(ERROR_INVALID_LEVEL);
    auto* info = reinterpret_cast<DRIVER_INFO_2W*>(driver);
    if (!info || !info->pName || !*info->pName)
        return fail(ERROR_INVALID_PARAMETER);
    // A null environment is taken as the supported one.
    if (info->pEnvironment && !Unicode::equalIgnoreCase(info->pEnvironment, kEnvironment))
        return fail(ERROR_INVALID_ENVIRONMENT);
    std::shared_ptr<HostStore> store = HostStore::current();
    std::lock_guard<std::recursive_mutex> guard(store->lock());
    const HostStore::Call call(*store);
    RegistryTree tree(*store);
    // Adding a driver that is already there finds its key and overwrites its four values.
    bool ok = store->write([&] {
        int64_t key =
            tree.create(RegistryTree::LocalMachine, std::u16string(kDrivers) + u"\\" + info->pName);
        std::vector<uint8_t> version(4);
        // A cVersion of zero is stored as 3.
        DWORD v = info->cVersion ? info->cVersion : 3;
        std::memcpy(version.data(), &v, 4);
        return key != RegistryTree::kNone &&
               tree.setValue(key, u"Driver", REG_SZ,
                             RegistryTree::stringBytes(text(info->pDriverPath))) &&
               tree.setValue(key, u"Data File", REG_SZ,
                             RegistryTree::stringBytes(text(info->pDataFile))) &&
               tree.setValue(key, u"Configuration File", REG_SZ,
                             RegistryTree::stringBytes(text(info->pConfigFile))) &&
               tree.setValue(key, u"Version", REG_DWORD, version);
    });
    return ok ? TRUE : fail(DWORD(call.answer(ERROR_CANTWRITE)));
}

BOOL WINAPI GetPrinterDriverW(HANDLE printer, LPWSTR environment, DWORD level, LPBYTE buffer,
                              DWORD size, LPDWORD needed) {
    if (platform::consumeInjectedFailure("GetPrinterDriverW"))
        return FALSE;
    PrinterAccess access(printer);
    if (access.error())
        return fail(access.error());
    if (level != 2)
        return fail(ERROR_INVALID_LEVEL);
    if (environment && !Unicode::equalIgnoreCase(environment, kEnvironment))
        return fail(ERROR_INVALID_ENVIRONMENT);
    RegistryTree tree = access.tree();
    // The driver is found by the name the printer's record holds, regardless of case.
    std::u16string name = readPrinter(tree, access.key()).driver;
    int64_t drivers = tree.find(RegistryTree::LocalMachine, kDrivers);
    int64_t key = drivers == RegistryTree::kNone ? drivers : tree.find(drivers, name);
    // A missing Drivers key and a missing driver both answer ERROR_UNKNOWN_PRINTER_DRIVER, or the
    // store's failure when a read failed.
    if (key == RegistryTree::kNone)
        return fail(access.missing(ERROR_UNKNOWN_PRINTER_DRIVER));
    auto get = [&tree, key](const char16_t* value) {
        std::optional<RegistryTree::Value> v = tree.value(key, value);
        return v ? RegistryTree::textOf(v->data) : std::u16string();
    };
    std::u16string driverPath = get(u"Driver"), dataFile = get(u"Data File"),
                   config = get(u"Configuration File");
    std::optional<RegistryTree::Value> version = tree.value(key, u"Version");
    // 3 unless the stored value is exactly four bytes.
    DWORD cVersion = 3;
    if (version && version->data.size() == 4)
        std::memcpy(&cVersion, version->data.data(), 4);
    // The name reported is the driver key's own spelling, not the one in the printer's record.
    name = tree.name(key);
    if (const DWORD failed = access.failure())
        return fail(failed);
    return deliver(buffer, size, needed, sizeof(DRIVER_INFO_2W), [&](BufferWriter& w, LPBYTE out) {
        DRIVER_INFO_2W info{};
        info.cVersion = cVersion;
        info.pName = w.string(name);
        info.pEnvironment = w.string(kEnvironment);
        info.pDriverPath = w.string(driverPath);
        info.pDataFile = w.string(dataFile);
        info.pConfigFile = w.string(config);
        if (out)
            std::memcpy(out, &info, sizeof info);
    });
}

DWORD WINAPI GetPrinterDataW(HANDLE printer, LPWSTR name, LPDWORD type, LPBYTE data, DWORD size,
                             LPDWORD needed) {
    if (platform::consumeInjectedFailure("GetPrinterDataW"))
        return GetLastError();
    PrinterAccess access(printer);
    if (access.error())
        return access.error();
    // needed is required even when the buffer is large enough.
    if (!needed)
        return ERROR_INVALID_PARAMETER;
    // Read through KnownPrinters, so repeated reads of a name answer from the cache while the
    // store's stamp holds.
    std::optional<RegistryTree::Value> value = access.dataValue(text(name));
    if (!value)
        return access.missing(ERROR_FILE_NOT_FOUND);
    // type and needed are set before the size check, so ERROR_MORE_DATA still tells the caller
    // what to ask for.
    if (type)
        *type = value->type;
    *needed = static_cast<DWORD>(value->data.size());
    // A value with no bytes succeeds with any size and a null buffer.
    if (size < value->data.size() || (!data && !value->data.empty()))
        return ERROR_MORE_DATA;
    if (!value->data.empty())
        std::memcpy(data, value->data.data(), value->data.size());
    return ERROR_SUCCESS;
}

DWORD WINAPI SetPrinterDataW(HANDLE printer, LPWSTR name, DWORD type, LPBYTE data, DWORD size) {
    if (platform::consumeInjectedFailure("SetPrinterDataW"))
        return GetLastError();
    PrinterAccess access(printer);
    if (access.error())
        return access.error();
    if (!access.administer())
        return ERROR_ACCESS_DENIED;
    // Null data is allowed only with a size of zero. A name over the limit is refused here, before
    // any write, rather than by setValue inside one.
    if ((!data && size) || text(name).size() > RegistryTree::kLongestValueName)
        return ERROR_INVALID_PARAMETER;
    int64_t printerKey = access.key();
    RegistryTree tree = access.tree();
    // Null data gives an empty value.
    std::vector<uint8_t> bytes(data, data + (data ? size : 0));
    bool ok = access.store().write([&] {
        // The data key is made again when missing, for a printer whose key lacks it.
        int64_t key = tree.create(printerKey, kDriverData);
        return key != RegistryTree::kNone && tree.setValue(key, text(name), type, bytes);
    });
    return ok ? ERROR_SUCCESS : access.answer(DWORD(ERROR_CANTWRITE));
}

DWORD WINAPI DeletePrinterDataW(HANDLE printer, LPWSTR name) {
    PrinterAccess access(printer);
    if (access.error())
        return access.error();
    if (!access.administer())
        return ERROR_ACCESS_DENIED;
    // The data key comes through the cache, but the value is checked in the store itself before
    // the write, so a missing one answers ERROR_FILE_NOT_FOUND without writing.
    int64_t key = access.dataKey();
    if (key == RegistryTree::kNone || !access.tree().value(key, text(name)))
        return access.missing(ERROR_FILE_NOT_FOUND);
    bool ok = access.store().write([&] { return access.tree().deleteValue(key, text(name)); },
                                   HostStore::Change::Removal);
    return ok ? ERROR_SUCCESS : access.answer(DWORD(ERROR_CANTWRITE));
}

BOOL WINAPI EnumFormsW(HANDLE printer, DWORD level, LPBYTE buffer, DWORD size, LPDWORD needed,
                       LPDWORD returned) {
    // Form functions take a server handle as well as a printer's.
    PrinterAccess access(printer, false);
    if (access.error())
        return fail(access.error());
    if (level != 1)
        return fail(ERROR_INVALID_LEVEL);
    if (!needed || !returned)
        return fail(ERROR_INVALID_PARAMETER);
    // returned is zeroed before any later failure, so it reads 0 unless the forms were delivered.
    std::vector<FormsDatabase::Form> forms = FormsDatabase(access.store()).all();
    *returned = 0;
    if (const DWORD failed = access.failure())
        return fail(failed);
    // One FORM_INFO_1W per form, each copied at its index. With no forms there are no records, and
    // a call without a buffer still fails with ERROR_INSUFFICIENT_BUFFER and needed 0.
    BOOL ok = deliver(buffer, size, needed, forms.size() * sizeof(FORM_INFO_1W),
                      [&forms](BufferWriter& w, LPBYTE out) {
                          for (size_t i = 0; i < forms.size(); ++i) {
                              FORM_INFO_1W info{forms[i].flags, w.string(forms[i].name),
                                                forms[i].size, forms[i].area};
                              if (out)
                                  std::memcpy(out + i * sizeof info, &info, sizeof info);
                          }
                      });
    if (ok)
        *returned = static_cast<DWORD>(forms.size());
    return ok;
}

BOOL WINAPI GetFormW(HANDLE printer, LPWSTR name, DWORD level, LPBYTE buffer, DWORD size,
                     LPDWORD needed) {
    PrinterAccess access(printer, false);
    if (access.error())
        return fail(access.error());
    if (level != 1)
        return fail(ERROR_INVALID_LEVEL);
    std::optional<FormsDatabase::Form> form = FormsDatabase(access.store()).find(text(name));
    // A form that is not found answers ERROR_INVALID_FORM_NAME, or the store's failure when a read
    // failed.
    if (!form)
        return fail(access.missing(ERROR_INVALID_FORM_NAME));
    return deliver(buffer, size, needed, sizeof(FORM_INFO_1W),
                   [&form](BufferWriter& w, LPBYTE out) {
                       FORM_INFO_1W info{form->flags, w.string(form->name), form->size, form->area};
                       if (out)
                           std::memcpy(out, &info, sizeof info);
                   });
}

BOOL WINAPI AddFormW(HANDLE printer, DWORD level, LPBYTE form) {
    if (platform::consumeInjectedFailure("AddFormW"))
        return FALSE;
    PrinterAccess access(printer, false);
    if (access.error())
        return fail(access.error());
    if (level != 1)
        return fail(ERROR_INVALID_LEVEL);
    auto* info = reinterpret_cast<FORM_INFO_1W*>(form);
    if (!info || !info->pName)
        return fail(ERROR_INVALID_PARAMETER);
    DWORD error = ERROR_SUCCESS;
    // For a printer's handle this is its key, through KnownPrinters.
    const int64_t printerKey = access.key(); // none for the server's handle
    // The database's answer is kept outside the write, so a refusal by the database can be told
    // apart from a refused write.
    const bool written = access.store().write([&] {
        error = FormsDatabase(access.store())
                    .add({info->pName, info->Flags, info->Size, info->ImageableArea});
        // Only a FORM_PRINTER form added through a printer's handle goes into that printer's Added
        // Forms, so it passes on or leaves with the printer; other forms stay in the database.
        if (error != ERROR_SUCCESS || printerKey == RegistryTree::kNone ||
            !(info->Flags & FORM_PRINTER))
            return error == ERROR_SUCCESS;
        RegistryTree tree = access.tree();
        std::vector<std::u16string> forms = addedForms(tree, printerKey);
        forms.emplace_back(info->pName);
        return setAddedForms(tree, printerKey, forms);
    });
    // A write that failed while the database raised no error is reported as ERROR_CANTWRITE.
    if (!written && error == ERROR_SUCCESS)
        error = ERROR_CANTWRITE;
    // answer puts a failed read first and passes a form not found through missing.
    error = access.answer(error);
    return written && error == ERROR_SUCCESS ? TRUE : fail(error);
}

BOOL WINAPI SetFormW(HANDLE printer, LPWSTR name, DWORD level, LPBYTE form) {
    if (platform::consumeInjectedFailure("SetFormW"))
        return FALSE;
    PrinterAccess access(printer, false);
    if (access.error())
        return fail(access.error());
    if (level != 1)
        return fail(ERROR_INVALID_LEVEL);
    auto* info = reinterpret_cast<FORM_INFO_1W*>(form);
    if (!info || !name)
        return fail(ERROR_INVALID_PARAMETER);
    // name selects the form to change; a null pName in the new record becomes empty text.
    DWORD error = access.answer(
        FormsDatabase(access.store())
            .set(name, {text(info->pName), info->Flags, info->Size, info->ImageableArea}));
    return error == ERROR_SUCCESS ? TRUE : fail(error);
}

BOOL WINAPI DeleteFormW(HANDLE printer, LPWSTR name) {
    PrinterAccess access(printer, false);
    if (access.error())
        return fail(access.error());
    if (!name)
        return fail(ERROR_INVALID_PARAMETER);
    // The database's answer goes through answer, so a failed read outranks it.
    DWORD error = access.answer(FormsDatabase(access.store()).remove(name));
    return error == ERROR_SUCCESS ? TRUE : fail(error);
}

} // extern "C"
