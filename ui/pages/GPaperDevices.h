// The paper-handling devices of the printer as the pages see them: the children of the
// capabilities' key 90, each a feeder or an output unit with the trays or bins of its
// selected model, and the names the user is shown for them.
#pragma once

#include "kv/KvWString.h"
#include "model/GPaperHandlingDevice.h"
#include "persist/MChildIterator.h"
#include "platform/kernel/WinTypes.h"

#include <cstdint>

class GDisplayString;
class GUISession;
class MPersistentObject;

namespace GPaperDevices {

// The composite of the devices, or null.
MPersistentObject* Devices(GUISession& session);

// Calls visit(device) for every device, in order.
template <class Visit>
void ForEachDevice(GUISession& session, Visit visit) {
    ForEachChild(Devices(session), [&](MPersistentObject& child) {
        if (auto* device = MClassCast<GPaperHandlingDevice>(&child))
            visit(*device);
    });
}

// The display string's text: its string of the resource library when it has an id that
// loads, else its own text; empty when it has neither.
KvWString DisplayText(const GDisplayString& name);

// The string id the printer's tray map gives the tray (its operating-system source name);
// 0 when the map has none.
WORD MappedTrayStringId(GUISession& session, WORD tray);

} // namespace GPaperDevices
