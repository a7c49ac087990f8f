/*
 * Asks the driver server to purge memory. When that fails, it marks the server failed and reports
 * a fatal out-of-memory error.
 */
#include "winnt40/gbnewhnd.h"

#include "winnt40/CriticalError.h"
#include "winnt40/GDriverServerControl.h"

BOOL RelieveDriverServer() {
    GDriverServerControl* server = GDriverServerControl::Instance();
    if (server && server->Purge())
        return 1;
    if (server)
        server->MarkFailed();
    ReportCriticalError(kSeverityFatal, kErrorOutOfMemory, "gbnewhnd", __LINE__, "");
    return 0;
}
