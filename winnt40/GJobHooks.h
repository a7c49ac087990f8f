// The job hooks: a sibling library of the driver ("quokeyjb.dll" by default) that hears of
// every job printed through a device context: its start (with the document's and printer's
// names and a small job block), each page end, and its normal or aborted end. The library
// is loaded for one job and freed when the job ends; a library that is missing or lacks its
// entry points leaves the hooks silent.
#pragma once

#include "kv/KvWString.h"
#include "platform/gdi/Gdi.h"
#include "platform/kernel/WinTypes.h"

#include <memory>

class GDriverObjectBase;
class MPersistentObject;

// What the begin-job entry points are handed besides the names: a header word, the
// framework's major version, the job's copies, the job-hook value of the printer's
// configuration, three words reserved, and a trailer word.
#pragma pack(push, 1)
struct GJobHookBlock {
    DWORD reserved = 0; // not the module's to set
    DWORD header = 4;
    WORD majorVersion = 4;
    WORD copies = 1;
    WORD hookValue = 2;
    WORD zero = 0;
    DWORD spare[3] = {0, 0, 0};
    DWORD trailer = 0x10008;
};
// What each page end hands over.
struct GJobHookPageBlock {
    WORD size = 16;
    WORD padding = 0;
    DWORD spare[3] = {0, 0, 0};
};
#pragma pack(pop)
static_assert(sizeof(GJobHookBlock) == 32 && sizeof(GJobHookPageBlock) == 16);

// The entry points of the library.
using KsBeginJobProc = DWORD(WINAPI*)(LPCWSTR document, LPCWSTR output, LPCWSTR output2,
                                      const GJobHookBlock* block);
using KsBeginJobExProc = DWORD(WINAPI*)(LPCWSTR application, LPCWSTR document, LPCWSTR printer,
                                        LPCWSTR output, LPCWSTR output2,
                                        const GJobHookBlock* block);
using KsEndPageProc = DWORD(WINAPI*)(DWORD job, const GJobHookPageBlock* block);
using KsEndJobProc = DWORD(WINAPI*)(DWORD job, DWORD aborted);

class GJobHookClient {
public:
    static constexpr const char16_t* kDefaultLibrary = u"quokeyjb.dll";

    GJobHookClient() : name_(kDefaultLibrary) {}
    explicit GJobHookClient(const KvWString& library) : name_(library) {}
    // Copies take the library's name only: a copy has no library and no job.
    GJobHookClient(const GJobHookClient& other) : name_(other.name_) {}
    GJobHookClient& operator=(const GJobHookClient& other);
    bool operator==(const GJobHookClient& other) const { return name_ == other.name_; }
    ~GJobHookClient();

    // Loads the library (unloading it first when loaded) and takes its entry points; the
    // library is kept only with a begin-job entry point and both end entry points. 1 when
    // kept.
    BOOL Load();
    // Frees the library and forgets its entry points; the job handle stays as it was.
    void Unload();
    // Loads the library and begins a job: the extended entry point when there is one, else
    // the plain one. A job handle of 0, or no block, is a failure, which unloads the
    // library. 1 on success.
    BOOL BeginJob(LPCWSTR application, LPCWSTR document, LPCWSTR printer, LPCWSTR output,
                  LPCWSTR output2, const GJobHookBlock* block);
    // Reports a page end of the job: 1 when reported.
    BOOL EndPage();
    // Ends the job (aborted or not) and unloads the library: 1 when the end was reported.
    BOOL EndJob(DWORD aborted);

    const KvWString& GetLibraryName() const { return name_; }
    bool IsLoaded() const { return library_ != nullptr; }
    DWORD GetJobHandle() const { return job_; }

private:
    HMODULE library_ = nullptr;
    DWORD job_ = 0;
    KvWString name_;
    KsBeginJobProc beginJob_ = nullptr;
    KsBeginJobExProc beginJobEx_ = nullptr;
    KsEndPageProc endPage_ = nullptr;
    KsEndJobProc endJob_ = nullptr;
};

// The job hooks of one per-printer object: the client of the job that is open, none
// between jobs.
class GJobHooks {
public:
    // The application name the extended begin-job entry point hears.
    static constexpr const char16_t* kApplicationName = u"Application";

    GJobHooks() = default;
    explicit GJobHooks(const KvWString& library) : library_(library) {}

    // Begins a job with a new client (a former job still open ends as aborted): the block from the
    // settings and the printer's configuration, the output of the document's information, else the
    // printer's port. A job that cannot begin leaves no client.
    void StartJob(GDriverObjectBase& driver, MPersistentObject* settings, const DOCINFOW* info);
    void EndPage(GDriverObjectBase& driver, MPersistentObject* settings);
    // Ends the job normally, or as aborted, and drops the client.
    void EndJob(GDriverObjectBase& driver, MPersistentObject* settings);
    void AbortJob(GDriverObjectBase& driver, MPersistentObject* settings);

    GJobHookClient* GetClient() const { return client_.get(); }
    // The block a job of the settings begins with.
    static GJobHookBlock MakeBlock(GDriverObjectBase& driver, MPersistentObject* settings);

private:
    void Finish(DWORD aborted);

    std::unique_ptr<GJobHookClient> client_;
    KvWString library_{GJobHookClient::kDefaultLibrary};
};
