// The job values that driver extensions ask for by a 16-bit value id. Each value id has a
// getter that finds one setting by its key, either in a settings state given by the caller
// (the property sheets' state) or in the settings that travel with the job's current command,
// and translates the setting into the code the extension interface uses. Media-type names,
// paper-size ids and tray ids have shared code tables.
#pragma once

#include "kv/KvCString.h"
#include "platform/kernel/WinTypes.h"

class GCommand;
class MPersistentObject;

// The running job as an extension call sees it.
struct GJobContext {
    // The job's current settings.
    MPersistentObject* settings = nullptr;
    // The current command: a document start, page start or page end, or another one.
    GCommand* command = nullptr;
    // The installed output driver, read by its class id.
    MPersistentObject* outputDriver = nullptr;
};

// What a getter answers.
enum GExtensionValueStatus : WORD {
    kExtensionValueAnswered = 0,
    // The setting is not there; nothing was written.
    kExtensionValueMissing = 1,
    // No getter serves the value id.
    kExtensionValueUnknown = 3,
};

// The code of a media-type name, compared byte for byte over the whole length; 83 for any
// other name, the empty one included.
WORD MediaTypeCode(const KvCString& name);
// The code of a paper-size id; 59 for an id without one (the custom size included).
WORD PaperSizeCode(SHORT paperSizeId);
// The code of a tray id; an id without one is its own code.
WORD TrayCode(WORD trayId);

// Answers valueId from the settings state when one is given (a property sheet's), else from
// the job's current command and settings: on kExtensionValueAnswered the code is written to
// out, which is otherwise left.
GExtensionValueStatus GetExtensionValue(WORD valueId, MPersistentObject* state,
                                        const GJobContext& context, WORD& out);
