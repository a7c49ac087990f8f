// What the framework asks of the feature pages, which come in a later layer: the custom
// paper sizes, the print resolution of the settings, the conversion of a reported
// configuration into settings, and the interlock rules to register. Each feature installs
// its part when its layer loads; until then the framework's fallbacks hold (no custom size,
// 600 by 600 dpi, no conversion, no rules).
#pragma once

#include "kv/KvWString.h"
#include "platform/kernel/WinTypes.h"

#include <memory>

class GInterlockRule;
class GUISession;
class MPersistentObject;

// The custom paper size collection of the settings.
class GCustomPaperSizes {
public:
    virtual ~GCustomPaperSizes() = default;
    // A new media entry (the caller owns it) for the user-defined size id at the
    // resolution; null when the collection or the size is missing.
    virtual MPersistentObject* MakeMedia(GUISession& session, WORD sizeId, WORD xResolution,
                                         WORD yResolution) = 0;
    // The name of the entry with the size id: false when there is none.
    virtual bool EntryName(GUISession& session, WORD sizeId, KvWString& name) = 0;
    // The size id of the entry with the name: false when there is none.
    virtual bool FindEntry(GUISession& session, const KvWString& name, WORD& sizeId) = 0;
};

struct GUIFeatureServices {
    // The custom paper sizes, or null.
    GCustomPaperSizes* customSizes = nullptr;
    // Reads the resolution of the settings: false when it cannot be read.
    bool (*readResolution)(GUISession& session, WORD& x, WORD& y) = nullptr;
    // Brings the settings in line with the configuration the device reported.
    void (*configToSettings)(GUISession& session) = nullptr;
    // The interlock rules, one slot each in the order they run; each makes one rule for the
    // session. (GFeatureLock41 is added by the page builder, before all of these.)
    enum RuleSlot {
        kFeatureLock71,
        kMediaTypeLocks,
        kFeatureLock29,
        kFeatureLock47,
        kHeldJobsLink,
        kFeatureLock74,
        kFeatureLock44,
        kFeatureLock50,
        kFeatureLock62,
        kFeatureLock77,
        kFeatureLock32,
        kFeatureLock38,
        kFeatureLock35,
        kSettingMirrorLink,
        kFeatureLock84,
        kFeatureLock146,
        kFeatureLock83,
        kRuleSlots
    };
    using RuleMaker = std::unique_ptr<GInterlockRule> (*)(GUISession& session);
    RuleMaker rules[kRuleSlots] = {};

    // The services in force; a feature layer fills in its part.
    static GUIFeatureServices& Installed();
};
