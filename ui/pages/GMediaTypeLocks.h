// The interlock rules of the paper: a duplex job needs a paper size and a type that can be
// turned over (GFeatureLock29); a tray must hold the type and the size asked of it, else the
// paper is fed by hand (GMediaTypeLocks); setting 318 mirrors 274 and the driver object is
// told when the installed paper feeder changes (GSettingMirrorLink).
#pragma once

#include "ui/framework/GInterlockRule.h"

#include <cstdint>
#include <memory>
#include <vector>

class GPaperSourceFeature;

class GFeatureLock29 : public GInterlockRule {
public:
    static constexpr uint32_t kFeature = 29;
    static constexpr WORD kSizeReason = 5111;
    static constexpr WORD kTypeReason = 5112;

    explicit GFeatureLock29(GUISession* session) : GInterlockRule(session) {}

    void Reset() override;
    void Apply(const std::vector<uint32_t>& changedKeys, int initial) override;

private:
    // Each fails when the paper cannot be turned over (by the rules every road of the
    // settings shares); with duplex on the user is asked first.
    bool SizeCheck(const std::vector<uint32_t>& changedKeys, int initial);
    bool TypeCheck(const std::vector<uint32_t>& changedKeys, int initial);
    void AskToTurnDuplexOff(WORD message);
};

class GMediaTypeLocks : public GInterlockRule {
public:
    // The tray fed by hand, which takes any type and any size.
    static constexpr SHORT kManualTray = 6;

    explicit GMediaTypeLocks(GUISession* session);
    ~GMediaTypeLocks() override;

    void Reset() override;
    void Apply(const std::vector<uint32_t>& changedKeys, int initial) override;

    static bool TrayTakesType(SHORT tray, const char* typeName);
    static bool TrayTakesSize(SHORT tray, SHORT size);

private:
    struct Section {
        uint32_t trayKey;
        uint32_t typeKey;
        uint32_t lockKey;
    };
    static const Section kSections[3];

    void CheckTrayAvailable();
    // false when the section has no conflict of type and tray.
    bool CheckType(const Section& section);
    void CheckSize();
    void LockTray(const Section& section);
    // 1 when the user agreed (or could not be asked); after an OK-only message or Cancel the
    // change is undone.
    int Ask(WORD okCancelMessage, WORD okOnlyMessage);
    SHORT Value(uint32_t key);
    bool TypeIsHeavyForTray(const Section& section);

    std::unique_ptr<GPaperSourceFeature> sources_;
};

class GSettingMirrorLink : public GInterlockRule {
public:
    explicit GSettingMirrorLink(GUISession* session) : GInterlockRule(session) {}

    void Apply(const std::vector<uint32_t>& changedKeys, int initial) override;
};

// Incompatible settings: the question or notice of the string id under caption 5100; the
// answer of the message box.
int ShowIncompatibility(GUISession& session, WORD message, UINT flags);
