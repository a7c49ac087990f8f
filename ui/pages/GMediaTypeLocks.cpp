/*
 * Three interlock rules run on settings changes; each takes the list of changed keys plus an
 * initial flag that makes it check everything. GFeatureLock29 raises the lock under
 * StateKey(kFeature): state 2 when duplex is unavailable, or state 1 with a reason when the
 * printed size or media type cannot go two-sided, after offering to turn duplex off.
 * GMediaTypeLocks forces the hand-fed tray and raises a section's lock when the tray cannot take
 * the type or size, asking first during a user's action. GSettingMirrorLink copies the device
 * model to its mirror key, and kInstalled registers factories for all three rules.
 */
#include "ui/pages/GMediaTypeLocks.h"

#include "model/ModelKeys.h"
#include "model/SettingRules.h"
#include "platform/kernel/MessageBox.h"
#include "ui/framework/GSettingsAccessor.h"
#include "ui/framework/GUIFeatureServices.h"
#include "ui/framework/GUISession.h"
#include "ui/framework/UIHelpers.h"
#include "ui/pages/GPaperSourceFeature.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <string_view>

namespace {

constexpr WORD kCaption = 5100;
constexpr UINT kOkCancel = MB_OKCANCEL | MB_ICONINFORMATION;
constexpr UINT kOkOnly = MB_OK | MB_ICONINFORMATION;

// True when any of the wanted keys is among the changed keys.
bool Has(const std::vector<uint32_t>& keys, std::initializer_list<uint32_t> wanted) {
    return std::any_of(wanted.begin(), wanted.end(), [&](uint32_t key) {
        return std::find(keys.begin(), keys.end(), key) != keys.end();
    });
}

bool IsOneOf(SHORT value, std::initializer_list<SHORT> values) {
    return std::find(values.begin(), values.end(), value) != values.end();
}

bool IsHeavyType(const KvCString& name) { return name == "Card Stock" || name == "Labels"; }

// The size the job is printed on, as every road of the settings takes it: the other size
// while the document is put on one.
SHORT PrintedSize(const GSettingsAccessor& settings) {
    return setting_rules::PrintedPaper(GRulesView(settings));
}

SHORT Read(const GSettingsAccessor& settings, uint32_t key) {
    return GRulesView(settings).Read(key);
}

} // namespace

// Returns the message box's answer, which callers compare with IDCANCEL.
int ShowIncompatibility(GUISession& session, WORD message, UINT flags) {
    KvWString text, caption;
    UIHelpers::LoadResourceString(message, text);
    UIHelpers::LoadResourceString(kCaption, caption);
    return UIHelpers::ShowMessage(session.ChangeWindow(), text.data(), caption.data(), flags);
}

// --- GFeatureLock29 ---------------------------------------------------------------------

void GFeatureLock29::Reset() {
    // The reason goes back to 0 along with the lock, so no stale size or type reason remains.
    Session()->MakeInterlockAccessor().SetValue(ReasonKey(kFeature), 0);
    ClearLock(StateKey(kFeature));
}

// At nesting 0, duplex is turned off without a message. Inside an action, Cancel reverts the
// action and OK turns duplex off.
void GFeatureLock29::AskToTurnDuplexOff(WORD message) {
    GUISession& session = *Session();
    // Outside a user's action there is nothing to take back: the paper wins.
    if (session.Nesting() != 0 && ShowIncompatibility(session, message, kOkCancel) == IDCANCEL) {
        session.RevertChanges();
        return;
    }
    session.MakeAccessor().SetValue(keys::kDuplex, 0);
}

// Without the initial flag, and with none of these keys changed, the check passes without looking.
// Otherwise the result is computed after any question, so it reflects an OK or a revert. A size
// that cannot go two-sided still fails with duplex off, which raises the lock.
bool GFeatureLock29::SizeCheck(const std::vector<uint32_t>& keys, int initial) {
    if (!initial && !Has(keys, {keys::kDuplex, keys::kPaperSize, keys::kPaperSource,
                                keys::kPrintOnOtherPaper, keys::kTargetPaper}))
        return true;
    GSettingsAccessor settings = Session()->MakeAccessor();
    // Sizes the spooler knows only as forms (Executive (JIS), 16K, 8K) come as those forms;
    // the list names them by their own ids.
    const auto turns = [&] {
        WORD size = WORD(PrintedSize(settings));
        UIHelpers::ResolveNamedFormId(size, *Session());
        return setting_rules::PaperTakesTwoSided(Session()->Capabilities(), SHORT(size));
    };
    if (Read(settings, keys::kDuplex) != 0 && !turns())
        AskToTurnDuplexOff(5102);
    return turns();
}

bool GFeatureLock29::TypeCheck(const std::vector<uint32_t>& keys, int initial) {
    // This follows SizeCheck's pattern, on the duplex and media-type keys.
    if (!initial && !Has(keys, {keys::kDuplex, keys::kMediaType}))
        return true;
    GSettingsAccessor settings = Session()->MakeAccessor();
    const auto canTurn = [&] {
        KvCString type;
        settings.GetNarrowString(keys::kMediaType, type);
        return setting_rules::MediaTypeTakesTwoSided(std::string_view(type.data(), type.length()));
    };
    if (Read(settings, keys::kDuplex) != 0 && !canTurn())
        AskToTurnDuplexOff(5101);
    return canTurn();
}

void GFeatureLock29::Apply(const std::vector<uint32_t>& keys, int initial) {
    if (!Session())
        return;
    GSettingsAccessor locks = Session()->MakeInterlockAccessor();
    WORD reason = 0;
    // The checks stop at the first failure. Missing duplex gives state 2 with reason 0 and asks
    // nothing, and the type is checked only after the size passes. The reason is written on every
    // call, 0 when nothing failed.
    if (Read(Session()->MakeAccessor(), keys::kDuplexAvailable) == 0) {
        RaiseLock(StateKey(kFeature), 2);
    } else if (!SizeCheck(keys, initial)) {
        reason = kSizeReason;
        RaiseLock(StateKey(kFeature), 1);
    } else if (!TypeCheck(keys, initial)) {
        reason = kTypeReason;
        RaiseLock(StateKey(kFeature), 1);
    }
    locks.SetValue(ReasonKey(kFeature), SHORT(reason));
}

// --- GMediaTypeLocks --------------------------------------------------------------------

const GMediaTypeLocks::Section GMediaTypeLocks::kSections[3] = {
    {keys::kPaperSource, keys::kMediaType, keys::kFirstSourceLock},
    {keys::kOtherPagesSource, keys::kOtherPagesMediaType, keys::kOtherSourcesLock},
    {keys::kBackCoverSource, keys::kBackCoverMediaType, keys::kBackCoverSourceLock},
};

GMediaTypeLocks::GMediaTypeLocks(GUISession* session)
    : GInterlockRule(session), sources_(std::make_unique<GPaperSourceFeature>(session)) {}

GMediaTypeLocks::~GMediaTypeLocks() = default;

// A null name is not heavy, so any tray takes it. Only trays 1 and 3 refuse the two heavy types.
bool GMediaTypeLocks::TrayTakesType(SHORT tray, const char* typeName) {
    const bool heavy = typeName && (std::strcmp(typeName, "Card Stock") == 0 ||
                                    std::strcmp(typeName, "Labels") == 0);
    return !(heavy && (tray == 1 || tray == 3));
}

bool GMediaTypeLocks::TrayTakesSize(SHORT tray, SHORT size) {
    // Trays 1 and 3, and the group of 13 and 20..24, take only the listed sizes; any other tray
    // takes every size. For example, size 27 fits tray 1 but not tray 3.
    if (tray == 1)
        return IsOneOf(size, {1, 6, 17, 23, 27, 40, 56});
    if (tray == 3)
        return IsOneOf(size, {1, 6, 17, 23, 40, 56});
    if (tray == 13 || (tray >= 20 && tray <= 24))
        return IsOneOf(size, {1, 6, 19, 22, 23});
    return true;
}

SHORT GMediaTypeLocks::Value(uint32_t key) { return Read(Session()->MakeAccessor(), key); }

void GMediaTypeLocks::Reset() {
    for (const Section& section : kSections)
        ClearLock(section.lockKey);
}

void GMediaTypeLocks::LockTray(const Section& section) {
    // The tray becomes the hand-fed one, which every tray check here lets pass, and the lock keeps
    // it there.
    Session()->MakeAccessor().SetValue(section.trayKey, kManualTray);
    RaiseLock(section.lockKey, 1);
}

// Returns 1 to go on and 0 after a revert. Callers ignore the answer and recheck the settings
// instead.
int GMediaTypeLocks::Ask(WORD okCancelMessage, WORD okOnlyMessage) {
    GUISession& session = *Session();
    // Outside a user's action there is nothing to take back: the hand-fed tray takes over.
    if (session.Nesting() == 0)
        return 1;
    // A tray the user just picked cannot be kept: say so and take the pick back.
    if (session.MakeAccessor().HasChangeRecord(keys::kPaperSource)) {
        ShowIncompatibility(session, okOnlyMessage, kOkOnly);
        session.RevertChanges();
        return 0;
    }
    if (ShowIncompatibility(session, okCancelMessage, kOkCancel) == IDCANCEL) {
        session.RevertChanges();
        return 0;
    }
    return 1;
}

bool GMediaTypeLocks::TypeIsHeavyForTray(const Section& section) {
    KvCString type;
    Session()->MakeAccessor().GetNarrowString(section.typeKey, type);
    const SHORT tray = Value(section.trayKey);
    return tray != kManualTray && !TrayTakesType(tray, type.data());
}

// When the source list no longer offers the first-page tray, the by-type choice replaces it before
// the type checks read it.
void GMediaTypeLocks::CheckTrayAvailable() {
    std::vector<SHORT> trays;
    sources_->FillSources(trays, nullptr);
    const SHORT tray = Value(keys::kPaperSource);
    if (std::find(trays.begin(), trays.end(), tray) == trays.end())
        Session()->MakeAccessor().SetValue(keys::kPaperSource, GPaperSourceFeature::kByType);
}

// Returns true whenever a conflict was found, which makes Apply skip its fallback. After the
// question the conflict is recomputed: a revert may have removed it. An OK, or a run outside a
// user's action, leaves it, and the tray is then forced to hand-fed.
bool GMediaTypeLocks::CheckType(const Section& section) {
    if (!TypeIsHeavyForTray(section))
        return false;
    Ask(5103, 5105);
    if (TypeIsHeavyForTray(section))
        LockTray(section);
    return true;
}

// Only the first-page tray is checked for size. The printed size is resolved to its named form id,
// as GFeatureLock29 does.
void GMediaTypeLocks::CheckSize() {
    const auto conflict = [&] {
        GSettingsAccessor settings = Session()->MakeAccessor();
        WORD size = WORD(PrintedSize(settings));
        UIHelpers::ResolveNamedFormId(size, *Session());
        const SHORT tray = Read(settings, keys::kPaperSource);
        return tray != kManualTray && !TrayTakesSize(tray, SHORT(size));
    };
    if (!conflict())
        return;
    Ask(5104, 5106);
    if (conflict())
        LockTray(kSections[0]);
}

void GMediaTypeLocks::Apply(const std::vector<uint32_t>& keys, int initial) {
    if (!Session())
        return;
    if (initial || Has(keys, {keys::kInputAccessory, keys::kPaperSource, keys::kOtherPagesSource,
                              keys::kInstalledOptionsValue}))
        CheckTrayAvailable();

    bool found = false;
    // Only the first section, in table order, whose tray or type key changed is checked.
    for (const Section& section : kSections) {
        if (Has(keys, {section.trayKey, section.typeKey})) {
            found = CheckType(section);
            break;
        }
    }
    // With no conflict checked, the edited tab's section (0 when the tab is out of range) keeps
    // its lock while it uses the hand-fed tray with a heavy type, without asking.
    if (!found) {
        SHORT tab = 0;
        Session()->MakeInterlockAccessor().GetValue(keys::kEditedSection, tab);
        const Section& edited = kSections[tab >= 0 && tab <= 2 ? tab : 0];
        KvCString type;
        Session()->MakeAccessor().GetNarrowString(edited.typeKey, type);
        if (Value(edited.trayKey) == kManualTray && IsHeavyType(type))
            LockTray(edited);
    }

    // The size check runs last, after any tray change the earlier checks made.
    if (initial || Has(keys, {keys::kPaperSize, keys::kPaperSource, keys::kPrintOnOtherPaper,
                              keys::kTargetPaper}))
        CheckSize();
}

// --- GSettingMirrorLink -----------------------------------------------------------------

void GSettingMirrorLink::Apply(const std::vector<uint32_t>& keys, int initial) {
    // Runs only on the initial pass or when the input accessory changed. If the device model
    // cannot be read, the mirror and the driver are left alone.
    if (!Session() || (!initial && !Has(keys, {keys::kInputAccessory})))
        return;
    GSettingsAccessor settings = Session()->MakeAccessor();
    SHORT source = 0;
    if (!settings.GetValue(keys::kDeviceModel, source))
        return;
    settings.SetValue(keys::kDeviceModelMirror, source);
    Session()->PassSettingsToDriver();
}

namespace {

// Runs once during static initialization; each factory builds a fresh rule for the session it is
// given.
const bool kInstalled = [] {
    auto& rules = GUIFeatureServices::Installed().rules;
    rules[GUIFeatureServices::kMediaTypeLocks] = [](GUISession& session) {
        return std::unique_ptr<GInterlockRule>(std::make_unique<GMediaTypeLocks>(&session));
    };
    rules[GUIFeatureServices::kFeatureLock29] = [](GUISession& session) {
        return std::unique_ptr<GInterlockRule>(std::make_unique<GFeatureLock29>(&session));
    };
    rules[GUIFeatureServices::kSettingMirrorLink] = [](GUISession& session) {
        return std::unique_ptr<GInterlockRule>(std::make_unique<GSettingMirrorLink>(&session));
    };
    return true;
}();

} // namespace
