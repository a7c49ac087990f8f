/*
 * Connects to the registry agent's window and sends it refresh requests on behalf of
 * GNRAQueryReader. Connect registers the request message and looks up the agent's window. Supports
 * and SendRequest call it when either value is still missing. ResetConnection and Restore clear
 * both values so that the next request looks them up again. CreateQuery binds each new reader to
 * this provider, and the reader's Run drives SendRequest6, SendRequest1 and ResetConnection in
 * that order. The two composites take part only in saving, restoring and comparing.
 */
#include "winnt40/services/GNRAProvider.h"

#include "kv/KvFactory.h"
#include "model/GOsVersionInfo.h"
#include "persist/MFieldIO.h"
#include "persist/SameClass.h"
#include "platform/ui/User.h"
#include "winnt40/services/GDriverObjectBase.h"
#include "winnt40/services/GNRAQueryReader.h"
#include "winnt40/services/osfactry.h"

#include <new>

KV_REGISTER_CLASS(GNRAProvider);

namespace {

constexpr LPARAM kFirstRequest = 6;
constexpr LPARAM kSecondRequest = 1;
// The systems whose agent window is looked up anew after every request cycle.
constexpr DWORD kKindNt5 = 10;
constexpr DWORD kFamily9x = 3;

} // namespace

GNRAProvider::GNRAProvider() = default;

GNRAProvider::~GNRAProvider() = default;

// --- Stored form ----------------------------------------------------------------------------

void GNRAProvider::Save(MFieldWriter out) const {
    // The composites are written in the order Restore reads them back, after the base and the
    // version word.
    out.WriteBase<GDeviceQueryProvider>(*this).Version(kVersion).PutObject(&first_).PutObject(
        &second_);
}

void GNRAProvider::Restore(MFieldReader in) {
    if (!in.ReadBase<GDeviceQueryProvider>(*this).Version(kVersion))
        return;
    // Cleared so that IsConnected is false and the first request after a restore calls Connect.
    window_ = nullptr;
    message_ = 0;
    if (in.GetInto(first_))
        in.GetInto(second_);
}

bool GNRAProvider::IsSameContents(const MPersistentObject* other) const {
    if (other == this)
        return true;
    const GNRAProvider* same = SameClass(*this, other);
    // The live window and message are compared too, so a restored copy (both cleared) differs from
    // a connected provider holding the same composites.
    return same && MPersistentObject::IsSameContents(other) && same->window_ == window_ &&
           same->message_ == message_ && first_.IsSameContents(&same->first_) &&
           second_.IsSameContents(&same->second_);
}

// --- The provider ---------------------------------------------------------------------------

DWORD GNRAProvider::CapabilityMask() const { return kCapabilities; }

BOOL GNRAProvider::Supports(DWORD bits) {
    if (bits != kCapabilities)
        return 0;
    // Connect runs only when not yet connected; a failed lookup leaves the provider unconnected,
    // so a later call tries again.
    return IsConnected() || Connect();
}

void* GNRAProvider::CreateQuery(void* request, const char* name, DWORD, void* argument) {
    if (!request)
        return nullptr;
    // The reader's argument is a number: a non-null argument asks for the model check.
    auto* reader = new (std::nothrow)
        GNRAQueryReader(*this, name, *static_cast<GDriverObjectBase*>(request), argument ? 1 : 0);
    // The pointer handed back is the address of the reader's GDeviceQueryReaderBase part, so
    // callers must cast it back through that base.
    return static_cast<GDeviceQueryReaderBase*>(reader);
}

void* GNRAProvider::HandleQuery(void*, const char*, DWORD, void*) { return nullptr; }

// --- The agent ------------------------------------------------------------------------------

BOOL GNRAProvider::Connect() {
    // RegisterWindowMessageW answers 0 on failure, and FindWindowW answers null when no window of
    // the agent's class exists; either makes IsConnected false.
    message_ = RegisterWindowMessageW(kRequestMessage);
    window_ = FindWindowW(kAgentWindowClass, nullptr);
    return IsConnected();
}

BOOL GNRAProvider::SendRequest(LPARAM lParam) {
    if (!IsConnected() && !Connect())
        return 0;
    // Any answer but 0 counts as failure, so the starting 1 fails unless the agent's reply sets it
    // to 0.
    DWORD_PTR answer = 1;
    // SMTO_ABORTIFHUNG returns at once for a hung agent; a failure or time-out returns 0 and fails
    // the request.
    if (!SendMessageTimeoutW(window_, message_, kRequestWParam, lParam,
                             SMTO_BLOCK | SMTO_ABORTIFHUNG, kRequestTimeout, &answer))
        return 0;
    return answer == 0;
}

BOOL GNRAProvider::SendRequest6() { return SendRequest(kFirstRequest); }

BOOL GNRAProvider::SendRequest1() { return SendRequest(kSecondRequest); }

BOOL GNRAProvider::ResetConnection() {
    // Without a factory the version stays default-constructed, and the check runs on those
    // defaults.
    GOsVersionInfo version;
    if (GOSFactory* factory = GOSFactory::Instance())
        factory->GetOsVersion(version);
    if (version.kind == kKindNt5 || version.GetFamily() == kFamily9x) {
        window_ = nullptr;
        message_ = 0;
    }
    // The answer does not depend on the check.
    return 1;
}
