#include "winnt40/drvrsrvr.h"

#include "winnt40/GDriverObjectBase.h"
#include "winnt40/GOSLock.h"
#include "winnt40/osfactry.h"

#include <new>

namespace {

constexpr const char* kSource = "drvrsrvr";

// The server to delete when the library is unloaded or the process ends.
struct Recorded {
    GDriverServer* server = nullptr;
    ~Recorded() { delete server; }
} gRecorded;

} // namespace

GDriverServer* GDriverServer::Create() {
    if (GDriverServer* server = Instance())
        return server;
    GDriverServer* server = new (std::nothrow) GDriverServer;
    if (server && (!server->objectLock_ || !server->deviceLock_)) {
        delete server;
        server = nullptr;
    }
    SetInstance(server);
    return server;
}

GDriverServer* GDriverServer::Instance() {
    return dynamic_cast<GDriverServer*>(GDriverServerControl::Instance());
}

GDriverServer::GDriverServer() {
    if (GOSFactory* factory = GOSFactory::Instance()) {
        factory->MakeLock(&objectLock_);
        factory->MakeLock(&deviceLock_);
    }
    delete gRecorded.server;
    gRecorded.server = this;
}

GDriverServer::~GDriverServer() {
    if (objectLock_ && deviceLock_) {
        Clear();
        FlushCaches();
    }
    delete objectLock_;
    delete deviceLock_;
    if (gRecorded.server == this)
        gRecorded.server = nullptr;
}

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
    if (FlushCaches())
        return 1;
    return AskToFreeMemory(objects_, *objectLock_) || AskToFreeMemory(devices_, *deviceLock_);
}

void GDriverServer::MarkFailed() {
    failed_.store(1);
    FlushCaches();
}

void GDriverServer::Clear() {
    if (EnterLock(*objectLock_, kSource, __LINE__)) {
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
