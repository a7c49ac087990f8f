/*
 * Serves per-printer driver objects under cookies from two locked hash tables, keeps each object
 * given back in a one-entry cache for the next caller of the same driver, and restores a new
 * object's parts from the printer's stored model file. Obtain is the path out: TakeParked or the
 * factory plus LoadObjectParts, then Insert. ReleaseEntry is the path back. ReadStore restores the
 * file under a thread error scope and checks its structure (DirectoryDamage, then FindDamage)
 * before LoadObjectParts moves the parts into the object. While the failed state set by MarkFailed
 * holds, releases delete instead of park; ReleaseDevice clears it when the last device object
 * goes.
 */
#include "winnt40/drvrsrvr.h"
#include "winnt40/DebugNote.h"

#include "fonts/ttflpool.h"
#include "graphics/GJobCommandBuilder.h"
#include "kv/KvError.h"
#include "kv/KvVirtualStream.h"
#include "kv/kvstore.h"
#include "model/GAttributeVisitor.h"
#include "model/GMedia.h"
#include "model/GMediaPool.h"
#include "model/GResourceMapping.h"
#include "model/ModelKeys.h"
#include "persist/MChildIterator.h"
#include "persist/MPersistentObject.h"
#include "persist/model/GStreamHolder.h"
#include "platform/kernel/RegularFile.h"
#include "platform/kernel/WinPath.h"
#include "winnt40/services/CriticalError.h"
#include "winnt40/services/GDriverInterface.h"
#include "winnt40/services/GDriverObjectBase.h"
#include "winnt40/services/GOSLock.h"
#include "winnt40/services/GPrinterKey.h"
#include "winnt40/services/osfactry.h"

#include <cstring>
#include <memory>
#include <new>
#include <set>

namespace {

// Passed to every EnterLock and LeaveLock call and to the unknown-cookie report, with the line of
// the call.
constexpr const char* kSource = "drvrsrvr";

// The server to delete when the library is unloaded or the process ends.
struct Recorded {
    GDriverServer* server = nullptr;
    // Runs at static destruction. The server's destructor nulls the pointer only when it is this
    // server, so the delete here cannot reach a server already gone.
    ~Recorded() { delete server; }
} gRecorded;

// Errors the class library raises while a printer's store is read: they fail the read
// instead of going to the process-wide handler, whose default ends the process.
thread_local uint32_t tStoreErrors = 0;
// Counted per thread, so reads on other threads do not touch this thread's count. ReadStore
// compares the count before and after the restore, so one raised error fails a read that the
// restore itself reports as whole.
void NoteStoreError(const KvError&) { ++tStoreErrors; }

// Stored document starts name their job command builder by its id.
GJobCommandBuilder* FindBuilder(DWORD id) {
    // Installed by Create as the builders' lookup. An id is a device-table cookie, and the device
    // object's GetDeviceObject is taken as the builder; null once no server exists.
    GDriverServer* server = GDriverServer::Instance();
    return server ? static_cast<GJobCommandBuilder*>(server->FindObjectById(id)) : nullptr;
}

} // namespace

DWORD GDriverServer::CookieOfAddress(const void* address) {
    // Only the low 32 bits of the address are kept. Example: 0x12345678 ^ 0x00001234 gives
    // 0x1234444C.
    const auto word = DWORD(reinterpret_cast<uintptr_t>(address));
    const DWORD hash = word ^ (word >> 16);
    // 0 is Insert's failure value, so it is never a cookie; address 0 gives 1.
    return hash ? hash : 1;
}

GDriverServer* GDriverServer::Create() {
    // A second Create answers the existing singleton and makes nothing.
    if (GDriverServer* server = Instance())
        return server;
    GDriverServer* server = new (std::nothrow) GDriverServer;
    // A server without both locks is deleted, and SetInstance is then called with null.
    if (server && (!server->objectLock_ || !server->deviceLock_)) {
        delete server;
        server = nullptr;
    }
    SetInstance(server);
    if (server)
        GJobCommandBuilder::InstallLookup(&FindBuilder);
    return server;
}

GDriverServer* GDriverServer::Instance() {
    // Null also when the control singleton is of another class.
    return dynamic_cast<GDriverServer*>(GDriverServerControl::Instance());
}

GDriverServer::GDriverServer() {
    // Without a factory both locks stay null, which Create treats as failure.
    if (GOSFactory* factory = GOSFactory::Instance()) {
        factory->MakeLock(&objectLock_);
        factory->MakeLock(&deviceLock_);
    }
    // Any server recorded before is deleted first, so only one server is left for the process-end
    // delete.
    delete gRecorded.server;
    gRecorded.server = this;
}

GDriverServer::~GDriverServer() {
    // Only the singleton uninstalls the lookup, so deleting a server that never became the
    // instance leaves the live server's lookup in place.
    if (Instance() == this)
        GJobCommandBuilder::InstallLookup(nullptr);
    // Clear and FlushCaches take both locks, so they run only when both locks exist.
    if (objectLock_ && deviceLock_) {
        Clear();
        FlushCaches();
    }
    delete objectLock_;
    delete deviceLock_;
    if (gRecorded.server == this)
        gRecorded.server = nullptr;
}

// --- Objects out and back -------------------------------------------------------------------

GDriverObjectBase* GDriverServer::TakeParked(GDriverObjectBase*& cache, GOSLock& lock,
                                             const GPrinterKey& key) {
    // A lock failure answers null, so Obtain makes a new object instead.
    if (!EnterLock(lock, kSource, __LINE__))
        return nullptr;
    GDriverObjectBase* parked = nullptr;
    if (cache) {
        // The parked object's own key is compared by driver only: a parked object for another
        // printer of the same driver is taken and later re-targeted. A null key from MakeKey
        // leaves it parked.
        std::unique_ptr<GPrinterKey> made(cache->MakeKey());
        if (made && made->IsSameDriver(key)) {
            parked = cache;
            cache = nullptr;
        }
    }
    LeaveLock(lock, kSource, __LINE__);
    return parked;
}

GDriverObjectBase* GDriverServer::Obtain(GPrinterKey* key, GWordHashTable& table, GOSLock& lock,
                                         GDriverObjectBase*& cache, bool device, DWORD& cookie) {
    cookie = 0;
    // Owning the key from the first line deletes it on every return, including the null-key
    // return.
    std::unique_ptr<GPrinterKey> owned(key);
    if (!key)
        return nullptr;
    // Out of the cache or newly made, the object is this caller's alone until it is entered:
    // whatever fails or throws before then deletes it.
    std::unique_ptr<GDriverObjectBase> object(TakeParked(cache, lock, *key));
    if (object) {
        // Runs outside the lock: the object has already left the cache, so no other caller can
        // reach it.
        object->Retarget(*key);
    } else {
        GOSFactory* factory = GOSFactory::Instance();
        if (!factory)
            return nullptr;
        if (device) {
            object.reset(factory->CreateDeviceObject(*key));
        } else if (GDriverInterface* made = factory->CreateDriverObject(*key)) {
            object.reset(made);
        }
        // A new object whose store does not load is deleted by the unique_ptr on return.
        if (!object || !LoadObjectParts(*object))
            return nullptr;
    }
    // The key has served Retarget or the factory and is no longer needed.
    owned.reset();
    cookie = Insert(object.get(), table, lock);
    // When the entry cannot be made, the object is deleted here and cookie stays 0.
    if (!cookie)
        return nullptr;
    // Ownership passes to the table only now; it holds the object until ReleaseEntry removes it.
    return object.release();
}

GDriverInterface* GDriverServer::Lookup(GPrinterKey* key, DWORD& cookie) {
    GDriverObjectBase* object = Obtain(key, objects_, *objectLock_, objectCache_, false, cookie);
    return object ? object->GetInterface() : nullptr;
}

void* GDriverServer::LookupDevice(GPrinterKey* key, DWORD& cookie) {
    GDriverObjectBase* object = Obtain(key, devices_, *deviceLock_, deviceCache_, true, cookie);
    return object ? object->GetDeviceObject() : nullptr;
}

DWORD GDriverServer::Insert(GDriverObjectBase* object, GWordHashTable& table, GOSLock& lock) {
    DWORD cookie = CookieOfAddress(object);
    if (!EnterLock(lock, kSource, __LINE__))
        return 0;
    // Probes upward from the address cookie and wraps from 0xFFFFFFFF to 1, skipping 0. Example:
    // when 0x1234444C is taken, 0x1234444D is tried next.
    while (table.Find(cookie))
        cookie = cookie == 0xFFFFFFFFu ? 1 : cookie + 1;
    // A failed table insert answers 0, which Obtain treats as no object.
    const bool entered = table.Insert(cookie, object);
    LeaveLock(lock, kSource, __LINE__);
    return entered ? cookie : 0;
}

void GDriverServer::ReleaseEntry(DWORD cookie, GWordHashTable& table, GOSLock& lock,
                                 GDriverObjectBase*& cache) {
    if (!EnterLock(lock, kSource, __LINE__))
        return;
    void* value = nullptr;
    const bool found = table.Remove(cookie, &value);
    GDriverObjectBase* doomed = nullptr;
    if (found) {
        auto* object = static_cast<GDriverObjectBase*>(value);
        // While failed, the released object is deleted. Otherwise it is told OnRelease and parked,
        // and the object parked before it is deleted.
        if (IsFailed()) {
            doomed = object;
        } else {
            object->OnRelease();
            doomed = cache;
            cache = object;
        }
    }
    LeaveLock(lock, kSource, __LINE__);
    // The delete runs after the lock is left, so no destructor runs while the table is held.
    delete doomed;
    // Reported only after the lock is left, and not at all while failed.
    if (!found && !IsFailed())
        ReportCriticalError(kSeverityEnd, kErrorUnknownCookie, kSource, __LINE__, "");
}

void GDriverServer::Release(DWORD cookie) {
    ReleaseEntry(cookie, objects_, *objectLock_, objectCache_);
}

void GDriverServer::ReleaseDevice(DWORD cookie) {
    ReleaseEntry(cookie, devices_, *deviceLock_, deviceCache_);
    // A second pass under the lock checks whether the device table has emptied.
    if (!EnterLock(*deviceLock_, kSource, __LINE__))
        return;
    if (devices_.Count() == 0) {
        OnLastDeviceGone();
        // With no device object left, the failed state ends, and later releases park again.
        failed_.store(0);
    }
    LeaveLock(*deviceLock_, kSource, __LINE__);
}

void GDriverServer::OnLastDeviceGone() {
    // No job is left to find the fonts read so far: the TrueType pool starts afresh (a body a
    // handle still uses lives on with it).
    if (GTTFontPool* pool = GTTFontPool::Instance())
        pool->Reset();
}

GDriverObjectBase* GDriverServer::Find(DWORD cookie, GWordHashTable& table, GOSLock& lock) {
    if (!EnterLock(lock, kSource, __LINE__))
        return nullptr;
    void* value = nullptr;
    // The pointer is answered after the lock is left, so it stays usable only while its cookie is
    // not released.
    const bool found = table.Find(cookie, &value);
    LeaveLock(lock, kSource, __LINE__);
    return found ? static_cast<GDriverObjectBase*>(value) : nullptr;
}

GDriverInterface* GDriverServer::FindByCookie(DWORD cookie) {
    GDriverObjectBase* object = Find(cookie, objects_, *objectLock_);
    return object ? object->GetInterface() : nullptr;
}

void* GDriverServer::FindObjectById(DWORD id) {
    // The id is looked up as a device-table cookie.
    GDriverObjectBase* object = Find(id, devices_, *deviceLock_);
    return object ? object->GetDeviceObject() : nullptr;
}

bool GDriverServer::KeyOf(DWORD& cookie, const GDriverObjectBase* object, GWordHashTable& table,
                          GOSLock& lock) {
    if (!EnterLock(lock, kSource, __LINE__))
        return false;
    // A reverse look-up by object: the table answers the cookie it is entered under.
    const bool found = table.KeyOf(object, cookie);
    LeaveLock(lock, kSource, __LINE__);
    return found;
}

bool GDriverServer::CookieOf(DWORD& cookie, const GDriverObjectBase* object) {
    return KeyOf(cookie, object, objects_, *objectLock_);
}

bool GDriverServer::DeviceCookieOf(DWORD& cookie, const GDriverObjectBase* object) {
    return KeyOf(cookie, object, devices_, *deviceLock_);
}

// --- The printer's store --------------------------------------------------------------------

namespace {

// The parts the root of a printer's store holds directly, each once: the model root, which
// holds the printer (a pipeline element with its configuration), the paper-id map and the
// tray map. The resource mappings may be missing.
std::string DirectoryDamage(MPersistentObject& root) {
    const struct {
        uint32_t key;
        bool needed;
        const char* what;
    } kParts[] = {
        {keys::kModelRoot, true, "model root"},
        {keys::kPaperIdMap, true, "paper-id map"},
        {keys::kOsTrayMap, true, "tray map"},
        {keys::kResourceMappings, false, "resource mappings"},
    };
    // For each part, a fresh iterator counts the root's direct children with its key. Two or more
    // is damage for any part; none is damage only for a needed part. Example: two children under
    // the paper-id map's key give "it holds 2 parts under the key of its paper-id map (…)".
    for (const auto& part : kParts) {
        uint32_t found = 0;
        std::unique_ptr<MChildIterator> children(root.NewChildIterator());
        // A null iterator counts zero children.
        while (children && children->Advance())
            if (const MPersistentObject* child = children->Current();
                child && child->Key() == part.key)
                ++found;
        if (found > 1)
            return "it holds " + std::to_string(found) + " parts under the key of its " +
                   part.what + " (" + std::to_string(part.key) + ")";
        if (found == 0 && part.needed)
            return "it holds no " + std::string(part.what) + " (key " + std::to_string(part.key) +
                   ")";
    }
    MPersistentObject* model = root.FindByKey(keys::kModelRoot);
    MPersistentObject* printer = model ? model->FindByKey(keys::kPrinter) : nullptr;
    // The printer must be an attribute visitor, since only that class gives the configuration.
    const auto* element = dynamic_cast<GAttributeVisitor*>(printer);
    MPersistentObject* configuration = element ? element->GetConfiguration() : nullptr;
    if (!configuration)
        return "its model root holds no printer with a configuration (key " +
               std::to_string(keys::kPrinter) + ")";
    // The paper-id map names the papers of the printer's media pool by their media ids: a
    // mapping that names none points at no paper.
    auto* pool = MClassCast<GMediaPool>(configuration->FindByKey(keys::kMediaPool));
    const auto* paperIds = MClassCast<GResourceMappingList>(root.FindByKey(keys::kPaperIdMap));
    // Skipped when either the pool or the map is missing or of another class.
    if (pool && paperIds) {
        std::set<WORD> papers;
        // Only direct children of the pool that are media add their ids.
        for (uint32_t i = 0; i < pool->ChildCount(); ++i)
            if (const auto* media = MClassCast<GMedia>(pool->ChildAt(i)))
                papers.insert(media->GetMediaId());
        for (uint32_t i = 0; i < paperIds->ChildCount(); ++i) {
            const auto* mapping = MClassCast<GResourceMapping>(paperIds->ChildAt(i));
            if (mapping && !papers.contains(WORD(mapping->GetInternalId())))
                return "its paper-id map names the paper " +
                       std::to_string(mapping->GetInternalId()) +
                       ", which the printer's media pool does not hold";
        }
    }
    return {};
}

} // namespace

std::string GDriverServer::StoredModelDamage(MPersistentObject& root) {
    // FindDamage runs only when the directory checks find nothing, so the directory's words come
    // first.
    std::string damage = DirectoryDamage(root);
    return damage.empty() ? FindDamage(root) : damage;
}

void GDriverServer::ReportUnusableStore(const GDriverObjectBase& object, const KvWString& store,
                                        const std::string& problem) {
    const KvWString& name = object.GetPrinterName();
    std::u16string note = PrinterNote(name.data(), name.length(), "its driver data file '");
    note.append(store.data(), store.length());
    // Each byte of the message is widened on its own to a UTF-16 unit from 0 to 255.
    for (char c : "' " + problem + "; the driver cannot serve the printer")
        note += char16_t(static_cast<unsigned char>(c));
    TellDebuggerOnce(note);
}

std::unique_ptr<MPersistentObject>
GDriverServer::ReadStore(std::unique_ptr<GInputStreamHolder> holder, const KvWString& store,
                         std::string& problem) {
    // A null holder and a stream that is not good take the same path.
    KvVirtualInputStream* stream = holder ? holder->Stream() : nullptr;
    if (!stream || !stream->good()) {
        const std::string why = platform::regularFileProblem(
            platform::WinPath::toPosix(std::u16string_view(store.data(), store.length())));
        // The platform's words say why the path is no usable file; when it has none, "it does not
        // open" stands in.
        problem = "cannot be read: " + (why.empty() ? std::string("it does not open") : why);
        return nullptr;
    }
    // A snapshot of this thread's error count, compared after the restore.
    const uint32_t errorsBefore = tStoreErrors;
    KvCollectable* read = nullptr;
    bool whole = false;
    {
        // Routes the class library's errors to NoteStoreError only for the restore call.
        KvThreadErrorScope errors(NoteStoreError);
        whole = KvRestoreObjectFromStream(*stream, read) && tStoreErrors == errorsBefore;
    }
    // Taken before the holder is reset, since the reset destroys the holder.
    const int readFailure = holder->ReadFailure();
    holder.reset();
    // An object that is not persistent is deleted at once; otherwise the unique_ptr deletes the
    // root on each failing return.
    std::unique_ptr<MPersistentObject> root(dynamic_cast<MPersistentObject*>(read));
    if (!root)
        delete read;
    // A read the system refused ends the bytes as the file's end would: it is told as what it
    // is, not as a file cut short.
    if (readFailure != 0) {
        // A read failure is checked before wholeness, so it wins over the "damaged" words.
        problem = std::string("cannot be read: ") + std::strerror(readFailure);
        return nullptr;
    }
    // Only a composite holds the parts.
    if (!root || !whole || !root->AsComposite()) {
        problem = "is damaged: it holds no whole model of a printer (cut short, or overwritten)";
        return nullptr;
    }
    // A model whose own structure says it was changed is refused as one that cannot be read:
    // served, it would be another printer.
    if (const std::string damage = StoredModelDamage(*root); !damage.empty()) {
        problem = "is damaged: " + damage;
        return nullptr;
    }
    return root;
}

std::string GDriverServer::StoreProblem(const KvWString& store) {
    std::string problem;
    // The holder may be null when allocation fails; ReadStore then explains why the file does not
    // open. The root that is read is discarded.
    ReadStore(std::unique_ptr<GInputStreamHolder>(new (std::nothrow) GInputStreamHolder(store, 1)),
              store, problem);
    return problem;
}

bool GDriverServer::LoadObjectParts(GDriverObjectBase& object) {
    GOSFactory* factory = GOSFactory::Instance();
    if (!factory)
        return false;
    KvWString storeName;
    factory->GetStoreName(storeName, object);
    // No store name fails without a report on the debug channel.
    if (storeName.isNull())
        return false;
    std::string problem;
    std::unique_ptr<MPersistentObject> root =
        ReadStore(std::unique_ptr<GInputStreamHolder>(factory->OpenFileInput(storeName, 1)),
                  storeName, problem);
    if (!root) {
        ReportUnusableStore(object, storeName, problem);
        return false;
    }
    // Each part is removed from the root, so the object owns it, and the root deletes whatever is
    // left when it goes out of scope.
    object.SetModelRoot(root->RemoveChildByKey(keys::kModelRoot));
    object.SetPaperIdMap(root->RemoveChildByKey(keys::kPaperIdMap));
    object.SetOsTrayMap(root->RemoveChildByKey(keys::kOsTrayMap));
    std::unique_ptr<MPersistentObject> mappings(root->RemoveChildByKey(keys::kResourceMappings));
    std::unique_ptr<GResourceMappingList> list = MClassCast<GResourceMappingList>(mappings);
    // Anything else under that key is no list of mappings: the printer has none.
    if (!list)
        list = std::make_unique<GResourceMappingList>(keys::kResourceMappings);
    object.SetResourceMappings(list.release());
    return true;
}

// --- Memory and failure ---------------------------------------------------------------------

GDriverObjectBase* GDriverServer::TakeCached(GDriverObjectBase*& cache, GOSLock& lock) {
    if (!EnterLock(lock, kSource, __LINE__))
        return nullptr;
    GDriverObjectBase* parked = cache;
    cache = nullptr;
    LeaveLock(lock, kSource, __LINE__);
    return parked;
}

BOOL GDriverServer::FlushCaches() {
    GDriverObjectBase* object = TakeCached(objectCache_, *objectLock_);
    GDriverObjectBase* device = TakeCached(deviceCache_, *deviceLock_);
    // The deletes run after both locks are left.
    delete object;
    delete device;
    return object || device ? 1 : 0;
}

BOOL GDriverServer::AskToFreeMemory(GWordHashTable& table, GOSLock& lock) {
    if (!EnterLock(lock, kSource, __LINE__))
        return 0;
    const bool freed = table.AnyOf(
        [](DWORD, void* value) { return static_cast<GDriverObjectBase*>(value)->FreeMemory(); });
    LeaveLock(lock, kSource, __LINE__);
    return freed ? 1 : 0;
}

BOOL GDriverServer::Purge() {
    // The caches go first. Only when both are empty are the entered objects asked, per-printer
    // objects before devices, and the devices are asked only when no per-printer object freed
    // anything.
    if (FlushCaches())
        return 1;
    return AskToFreeMemory(objects_, *objectLock_) || AskToFreeMemory(devices_, *deviceLock_);
}

void GDriverServer::MarkFailed() {
    // Set before the flush, so objects released from now on are deleted instead of parked behind
    // the flush.
    failed_.store(1);
    FlushCaches();
}

void GDriverServer::Clear() {
    if (EnterLock(*objectLock_, kSource, __LINE__)) {
        // Per-printer objects are deleted under the lock without OnRelease; device objects below
        // get OnRelease first.
        objects_.Clear([](void* value) { delete static_cast<GDriverObjectBase*>(value); });
        LeaveLock(*objectLock_, kSource, __LINE__);
    }
    if (EnterLock(*deviceLock_, kSource, __LINE__)) {
        devices_.Clear([](void* value) {
            auto* device = static_cast<GDriverObjectBase*>(value);
            device->OnRelease();
            delete device;
        });
        LeaveLock(*deviceLock_, kSource, __LINE__);
    }
}
