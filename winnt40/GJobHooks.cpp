/*
 * Runs a per-job hook library. GJobHooks makes a new GJobHookClient for each job and drops it when
 * the job ends or aborts, so the library is loaded only while a job is open. GJobHookClient loads
 * the library, takes its entry points, hands the begin-job entry point a block built by MakeBlock,
 * and reports page ends and the final end against the job handle the library returned. A failed
 * load or begin unloads the library, and GJobHooks then keeps no client.
 */
#include "winnt40/GJobHooks.h"

#include "model/GConfiguration.h"
#include "model/ModelKeys.h"
#include "platform/gdi/Gdi.h"
#include "platform/kernel/File.h"
#include "platform/kernel/Kernel.h"
#include "winnt40/SettingsLookup.h"
#include "winnt40/services/GDriverObjectBase.h"

#include <new>

namespace {

// A name with a directory must name a file; a bare name is left to the loader's search.
bool MayExist(const KvWString& name) {
    bool hasDirectory = false;
    // Any backslash, slash or colon counts as a directory, so "C:hook.dll" must exist as a file
    // while "quokeyjb.dll" goes straight to LoadLibraryW.
    for (uint32_t i = 0; i < name.length(); ++i)
        hasDirectory = hasDirectory || name.data()[i] == u'\\' || name.data()[i] == u'/' ||
                       name.data()[i] == u':';
    return !hasDirectory || GetFileAttributesW(name.data()) != INVALID_FILE_ATTRIBUTES;
}

} // namespace

GJobHookClient& GJobHookClient::operator=(const GJobHookClient& other) {
    if (this != &other)
        name_ = other.name_;
    return *this;
}

GJobHookClient::~GJobHookClient() { Unload(); }

BOOL GJobHookClient::Load() {
    if (library_)
        Unload();
    // An empty name, or a path naming no file, fails before LoadLibraryW is called, and the object
    // stays unloaded.
    if (name_.length() == 0 || !MayExist(name_))
        return 0;
    library_ = LoadLibraryW(name_.data());
    if (!library_)
        return 0;
    beginJob_ = reinterpret_cast<KsBeginJobProc>(GetProcAddress(library_, "ksBeginJob"));
    beginJobEx_ = reinterpret_cast<KsBeginJobExProc>(GetProcAddress(library_, "ksBeginJobEx"));
    endPage_ = reinterpret_cast<KsEndPageProc>(GetProcAddress(library_, "ksEndPage"));
    endJob_ = reinterpret_cast<KsEndJobProc>(GetProcAddress(library_, "ksEndJob"));
    // Either begin-job entry point is enough, but both end entry points are required because
    // EndPage and EndJob call them.
    if ((beginJob_ || beginJobEx_) && endPage_ && endJob_)
        return 1;
    Unload();
    return 0;
}

void GJobHookClient::Unload() {
    if (library_)
        FreeLibrary(library_);
    library_ = nullptr;
    beginJob_ = nullptr;
    beginJobEx_ = nullptr;
    endPage_ = nullptr;
    endJob_ = nullptr;
}

BOOL GJobHookClient::BeginJob(LPCWSTR application, LPCWSTR document, LPCWSTR printer,
                              LPCWSTR output, LPCWSTR output2, const GJobHookBlock* block) {
    // Load's result is not checked; a failed load leaves every entry point null, so neither branch
    // runs, job_ stays 0 and the call fails.
    Load();
    // Cleared first so that a handle left from an earlier job is not taken as success.
    job_ = 0;
    if (beginJobEx_ && block)
        job_ = beginJobEx_(application, document, printer, output, output2, block);
    else if (beginJob_ && block)
        job_ = beginJob_(document, output, output2, block);
    if (job_ != 0)
        return 1;
    Unload();
    return 0;
}

BOOL GJobHookClient::EndPage() {
    if (!job_ || !endPage_)
        return 0;
    // A fresh 16-byte block for each page; endPage_'s answer is ignored, so 1 only means the call
    // was made.
    const GJobHookPageBlock block;
    endPage_(job_, &block);
    return 1;
}

BOOL GJobHookClient::EndJob(DWORD aborted) {
    // Even without an open job the library is unloaded, so it is never held past the job.
    if (!job_ || !endJob_) {
        Unload();
        return 0;
    }
    endJob_(job_, aborted ? 1 : 0);
    job_ = 0;
    Unload();
    return 1;
}

// --- The hooks of a per-printer object ----------------------------------------------------------

GJobHookBlock GJobHooks::MakeBlock(GDriverObjectBase& driver, MPersistentObject* settings) {
    // The header, version and trailer keep their defaults; with no settings the job section is
    // null, so copies gets the fallback of 1.
    GJobHookBlock block;
    MPersistentObject* job = settings ? settings->FindByKey(keys::kJobSection) : nullptr;
    block.copies = WORD(ValueOr(job, keys::kCopies, 1));
    block.hookValue = WORD(ValueOr(driver.GetConfiguration(), keys::kJobHookValue, 2));
    return block;
}

void GJobHooks::StartJob(GDriverObjectBase& driver, MPersistentObject* settings,
                         const DOCINFOW* info) {
    // A document that never ended still has its job open in the library: it ends now.
    Finish(1);
    // A failed allocation leaves no client, and the job runs without hooks.
    client_.reset(new (std::nothrow) GJobHookClient(library_));
    if (!client_)
        return;
    const GJobHookBlock block = MakeBlock(driver, settings);
    const KvWString& port = driver.GetPortName();
    // The same output goes as both output arguments; without one in the document information it is
    // the printer's port name.
    LPCWSTR output = info && info->lpszOutput ? info->lpszOutput : port.data();
    LPCWSTR document = info && info->lpszDocName ? info->lpszDocName : u"";
    if (!client_->BeginJob(kApplicationName, document, driver.GetPrinterName().data(), output,
                           output, &block))
        client_.reset();
}

void GJobHooks::EndPage(GDriverObjectBase&, MPersistentObject*) {
    if (client_)
        client_->EndPage();
}

void GJobHooks::EndJob(GDriverObjectBase&, MPersistentObject*) { Finish(0); }

void GJobHooks::AbortJob(GDriverObjectBase&, MPersistentObject*) { Finish(1); }

// With no client this does nothing, so an end or abort after the job has finished is ignored.
void GJobHooks::Finish(DWORD aborted) {
    if (!client_)
        return;
    client_->EndJob(aborted);
    client_.reset();
}
