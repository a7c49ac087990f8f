// What the page filters ask of a per-printer object's driver extensions while a job is built:
// the document's edges, and the extensions' pass-through data around page commands. The
// extension loader of the driver layer implements it; the page filters, which sit below that
// layer, reach it through the job command builder.
#pragma once

#include "platform/kernel/WinTypes.h"

class GCommand;

class GExtensionHooks {
public:
    virtual ~GExtensionHooks() = default;
    // Loads the extensions' job side for the document and gives them its start.
    virtual void BeginDocument(GCommand* start) = 0;
    // Gives them the document's end and lets them go.
    virtual void EndDocument(GCommand* end) = 0;
    // Lets them go when the job is cancelled; a cancelled job asks them for no closing data.
    virtual void AbortDocument(GCommand* abort) = 0;
    // A new composite of the command and then (or, for the prepend, first) the extensions'
    // pass-through commands of the group the flag names; the command itself when none
    // answered.
    virtual GCommand* AppendExtensionCommands(GCommand* command, DWORD flag) = 0;
    virtual GCommand* PrependExtensionCommands(GCommand* command, DWORD flag) = 0;
};
