/*
 * When memory runs out, asks the driver server to purge. If there is no server or it frees
 * nothing, marks it failed and reports a fatal out-of-memory error.
 */
#include "winnt40/services/gbnewhnd.h"

#include "winnt40/services/CriticalError.h"
#include "winnt40/services/GDriverServerControl.h"

BOOL RelieveDriverServer() {
    GDriverServerControl* server = GDriverServerControl::Instance();
    if (server && server->Purge())
        return 1;
    if (server)
        server->MarkFailed();
    // Reached both with no server at all and with a server whose purge freed nothing.
    ReportCriticalError(kSeverityFatal, kErrorOutOfMemory, "gbnewhnd", __LINE__, "");
    return 0;
}
