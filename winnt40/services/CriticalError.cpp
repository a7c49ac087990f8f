#include "winnt40/services/CriticalError.h"

#include "winnt40/services/GDriverServerControl.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace {

void EndProcess(int, WORD, const char* report) {
    std::fprintf(stderr, "%s\n", report);
    std::abort();
}

std::atomic<GProcessEndHook> gEndProcess{EndProcess};

// Set while a report runs on the thread: marking the server failed takes its locks, and a
// lock failing there reports again, which then ends the process without going round.
thread_local bool tReporting = false;

} // namespace

void ReportCriticalError(int severity, WORD id, const char*, DWORD, const char*) {
    if (severity != kSeverityFatal && severity != kSeverityEnd)
        return;
    char report[kCriticalReportSize];
    if (severity == kSeverityFatal)
        std::snprintf(report, sizeof report,
                      "There has been a critical error and the printer driver cannot continue.  "
                      "Save your work, and exit the current application.  (Error id = %u)",
                      unsigned(id));
    else
        std::snprintf(report, sizeof report, "Error id = %u  (No error string table, yet...)",
                      unsigned(id));
    const bool nested = tReporting;
    tReporting = true;
    if (severity == kSeverityFatal && !nested)
        if (GDriverServerControl* server = GDriverServerControl::Instance())
            server->MarkFailed();
    gEndProcess.load()(severity, id, report);
    tReporting = nested;
}

GProcessEndHook SetProcessEndHook(GProcessEndHook hook) {
    return gEndProcess.exchange(hook ? hook : EndProcess);
}
