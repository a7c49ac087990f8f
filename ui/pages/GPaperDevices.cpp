/*
 * Finds the printer's paper-handling devices under the session's capabilities, picks the text
 * shown for a display string, and looks up the string id that the driver's tray map gives a tray.
 */
#include "ui/pages/GPaperDevices.h"

#include "model/GDisplayString.h"
#include "model/GResourceMapping.h"
#include "model/ModelKeys.h"
#include "ui/framework/GUISession.h"
#include "ui/framework/UIHelpers.h"
#include "winnt40/GUIDriver.h"

namespace GPaperDevices {

MPersistentObject* Devices(GUISession& session) {
    MPersistentObject* capabilities = session.Capabilities();
    return capabilities ? capabilities->FindByKey(keys::kPaperHandlingDevices) : nullptr;
}

KvWString DisplayText(const GDisplayString& name) {
    KvWString text;
    // A string id of 0 skips the resource lookup, and an id whose string fails to load or loads
    // empty falls back to the default text.
    if (name.GetStringId() != 0 && UIHelpers::LoadResourceString(name.GetStringId(), text) > 0)
        return text;
    return KvWString(name.GetDefaultText());
}

namespace {

// Returns 0 when the list is null, is not a resource mapping list, or has no entry whose internal
// id is the value.
WORD StringIdIn(MPersistentObject* list, SHORT value) {
    auto* mappings = MClassCast<GResourceMappingList>(list);
    GResourceMapping* mapping = mappings ? mappings->FindByInternalId(value) : nullptr;
    return mapping ? WORD(mapping->GetStringId()) : 0;
}

} // namespace

WORD MappedTrayStringId(GUISession& session, WORD tray) {
    GUIDriver* driver = session.DriverObject();
    return driver ? StringIdIn(driver->GetOsTrayMap(), SHORT(tray)) : 0;
}

} // namespace GPaperDevices
