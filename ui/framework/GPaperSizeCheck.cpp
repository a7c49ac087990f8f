/*
 * IsSizeInTray reads the installed tray ids from the capability settings and searches the paper
 * handling devices for an installed tray whose media matches the paper. Without a session or a
 * tray list it answers 1, so no warning is given.
 */
#include "ui/framework/GPaperSizeCheck.h"

#include "model/GTray.h"
#include "model/ModelKeys.h"
#include "persist/MChildIterator.h"
#include "ui/framework/GUISession.h"

#include <algorithm>
#include <memory>

namespace {

// Whether a tray among the object's descendants is installed and holds the paper; a
// paper-handling device answers the trays of its selected model as its children.
bool AnyTray(MPersistentObject* object, const GValueList& installed, WORD paperId) {
    std::unique_ptr<MChildIterator> children(object->NewChildIterator());
    while (children && children->Advance()) {
        MPersistentObject* child = children->Current();
        if (!child)
            continue;
        if (auto* tray = MClassCast<GTray>(child)) {
            const auto& ids = installed.Values();
            // Tray ids are compared as int32_t with the list's values. A tray missing from the
            // list, or one without media, is passed over.
            if (std::find(ids.begin(), ids.end(), int32_t(tray->GetTrayId())) == ids.end())
                continue;
            const GMedia* media = tray->GetMedia();
            if (!media)
                continue;
            const WORD held = media->GetMediaId();
            // For a user size such as 16400, a tray holding kCustomPaper (256) or any id from
            // 16384 up matches. For a standard size such as 9, only a tray holding 9 matches.
            if (paperId >= GPaperSizeCheck::kFirstUserSize
                    ? held == GPaperSizeCheck::kCustomPaper ||
                          held >= GPaperSizeCheck::kFirstUserSize
                    : held == paperId)
                return true;
        } else if (AnyTray(child, installed, paperId)) {
            return true;
        }
    }
    return false;
}

} // namespace

int GPaperSizeCheck::IsSizeInTray(WORD paperId) const {
    if (!session_)
        return 1;
    GSettingsAccessor capabilities = session_->MakeCapabilityAccessor();
    GValueList installed;
    if (!capabilities.FindComposite(keys::kInstalledTrays))
        return 1;
    // When the list exists but cannot be read, installed stays empty and every tray is passed
    // over, so the answer is 0.
    capabilities.GetValueList(keys::kInstalledTrays, installed);
    MPersistentObject* trays =
        capabilities.Composite() ? capabilities.Composite()->FindByKey(keys::kPaperHandlingDevices)
                                 : nullptr;
    return trays && AnyTray(trays, installed, paperId) ? 1 : 0;
}
