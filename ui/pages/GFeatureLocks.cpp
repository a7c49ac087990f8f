/*
 * Lock rules for numbered features, each run on every settling pass. A rule reads the edited
 * settings through GRulesView and the lock values through the interlock accessor. When the feature
 * may not be used it raises the feature's state key and writes a reason text id to its reason key,
 * and some rules also switch off settings the lock leaves unusable. Reset clears both keys first,
 * so a pass only sets the locks that still hold. The factories of nine rules are put into the
 * service table when this unit is statically initialised.
 */
#include "ui/pages/GFeatureLocks.h"

#include "model/GCapabilities.h"
#include "model/ModelKeys.h"
#include "model/SettingRules.h"
#include "platform/ui/User.h"
#include "ui/framework/GDialogBase.h"
#include "ui/framework/GSettingsAccessor.h"
#include "ui/framework/GUIFeatureServices.h"
#include "ui/framework/GUISession.h"
#include "ui/pages/GPaperSizeWrapper.h"

#include <memory>

using namespace feature_keys;

namespace {

// Reasons (string ids of the texts the pages show).
constexpr WORD kScaled = 5108;
constexpr WORD kSeveralPagesPerSheet = 5109;
constexpr WORD kBitmapFontsWithoutDevice = 5110;
constexpr WORD kBookletReason = 5115;
constexpr WORD kPaperSizeForBooklet = 5116;
constexpr WORD kStaplerReason = 5117;
constexpr WORD kOtherSizeReason = 5135;
constexpr WORD kFromPrinter = 5136;
constexpr WORD kRestrictedAccess = 5137;
constexpr WORD kNoPrinterLink = 5144;
constexpr WORD kRaster = 5153;
constexpr WORD kMemoryOrMultiloom = 5160;
constexpr WORD kSection1LikeSection0 = 5161;
constexpr WORD kSection2LikeSection1 = 5162;
constexpr WORD kSection2LikeSection0 = 5164;
constexpr WORD kPrintedOnOtherSize = 5301;
constexpr WORD kOutOfRange = 11013;
constexpr WORD kNoDuplex = 11902;

} // namespace

// --- Base ----------------------------------------------------------------------------------------

void GFeatureLockRule::Reset() {
    ClearLock(ReasonKey(feature_));
    ClearLock(StateKey(feature_));
}

SHORT GFeatureLockRule::Read(uint32_t key) const {
    return GRulesView(Session()->MakeAccessor()).Read(key);
}

void GFeatureLockRule::Write(uint32_t key, SHORT value) {
    GRulesView(Session()->MakeAccessor()).Write(key, value);
}

// GetValue leaves the preset 0 when the key is absent.
SHORT GFeatureLockRule::ReadInterlock(uint32_t key) const {
    SHORT value = 0;
    Session()->MakeInterlockAccessor().GetValue(key, value);
    return value;
}

// Setting a value only works on an existing key, so an absent one is created with the value
// instead.
void GFeatureLockRule::WriteInterlock(uint32_t key, SHORT value) {
    GSettingsAccessor view = Session()->MakeInterlockAccessor();
    if (!view.Exists(key))
        view.CreateValue(key, value);
    else
        view.SetValue(key, value);
}

void GFeatureLockRule::Lock(WORD reason, SHORT level) {
    RaiseLock(StateKey(feature_), level);
    WriteInterlock(ReasonKey(feature_), SHORT(reason));
}

// The capability vector is two lookups deep. A missing model, holder or vector, or an object of
// the wrong class, answers false.
bool GFeatureLockRule::CapabilityBit() const {
    MPersistentObject* model = Session()->Capabilities();
    MPersistentObject* holder = model ? model->FindByKey(keys::kCapabilities) : nullptr;
    auto* bits =
        MClassCast<GCapabilities>(holder ? holder->FindByKey(keys::kDeviceCapabilities) : nullptr);
    return bits && bits->TestBit(0);
}

// --- 41 ------------------------------------------------------------------------------------------

void GFeatureLock41::Evaluate() {
    // The checks are ordered, so only the first matching reason is written: a scaled page hides a
    // booklet reason.
    if (Read(keys::kScale) != 100)
        Lock(kScaled);
    else if (Read(keys::kBooklet) != 0)
        Lock(kBookletReason);
    else if (Read(keys::kPrintOnOtherPaper) == 1)
        Lock(kOtherSizeReason);
    if (page_ && page_->Window())
        LayOut();
}

void GFeatureLock41::LayOut() {
    // Each move is relative to a control already placed, so the order of the calls below matters.
    // 3015 moves first so that the controls hung from it read its new position, and 3040 and 3041
    // follow 3019 in a chain.
    HWND dialog = page_ ? page_->Window() : nullptr;
    if (!dialog)
        return;
    // The top of a control in the dialog's client area.
    const auto top = [dialog](int id, RECT& where) {
        // rcNormalPosition gives a child's rectangle in its parent's client coordinates, which is
        // what MoveWindow expects.
        WINDOWPLACEMENT placement{};
        placement.length = sizeof(placement);
        if (!GetWindowPlacement(GetDlgItem(dialog, id), &placement))
            return false;
        where = placement.rcNormalPosition;
        return true;
    };
    const auto below = [dialog, &top](int id, int anchor, int distance) {
        RECT anchorRect{}, own{};
        if (!top(anchor, anchorRect) || !top(id, own))
            return;
        // Only the vertical distance is wanted: MapDialogRect converts the bottom from dialog
        // units to pixels.
        RECT units{0, 0, 0, distance};
        MapDialogRect(dialog, &units);
        // The rule runs on every pass: a control already in place is left alone.
        if (own.top == anchorRect.top + units.bottom)
            return;
        MoveWindow(GetDlgItem(dialog, id), own.left, anchorRect.top + units.bottom,
                   own.right - own.left, own.bottom - own.top, FALSE);
    };
    // The first row sits 18 dialog units below its label in finishing layout 1 and 12 units below
    // it otherwise.
    below(3015, 3027, Read(keys::kFinishingLayout) == 1 ? 18 : 12);
    below(3016, 3015, 0);
    below(3018, 3015, 0);
    below(3017, 3015, 1);
    below(3019, 3015, 16);
    below(3040, 3019, 12);
    below(3041, 3040, 10);
}

// --- 44, 50 --------------------------------------------------------------------------------------

void GFeatureLock44::Evaluate() {
    if (Read(keys::kPagesPerSheet) != 1)
        Lock(kSeveralPagesPerSheet);
    else if (Read(keys::kBooklet) != 0)
        Lock(kBookletReason);
    else if (Read(keys::kPrintOnOtherPaper) == 1)
        Lock(kOtherSizeReason);
}

void GFeatureLock50::Evaluate() {
    if (Read(keys::kPagesPerSheet) != 1)
        Lock(kSeveralPagesPerSheet);
    else if (Read(keys::kTrueTypeAsBitmaps) != 0 && !CapabilityBit())
        Lock(kBitmapFontsWithoutDevice);
    else if (Read(keys::kBooklet) != 0)
        Lock(kBookletReason);
    else if (Read(keys::kScale) != 100)
        Lock(kScaled);
    // The paper chosen, not paper 0: no media has that id, so the check would never hold.
    else if (GPaperSizeDisplayFeature(Session()).IsOutOfRange(WORD(Read(keys::kPaperSize))))
        Lock(kOutOfRange);
}

// --- 47 ------------------------------------------------------------------------------------------

void GFeatureLock47::LockWithSideEffects(WORD reason, SHORT level) {
    // A reason of 0 writes no reason, so the key keeps the 0 that Reset left. Every lock, hidden
    // or not, also ends the booklet.
    RaiseLock(StateKey(Feature()), level);
    if (reason)
        WriteInterlock(ReasonKey(Feature()), SHORT(reason));
    GRulesView settings(Session()->MakeAccessor());
    setting_rules::EndBooklet(settings);
}

void GFeatureLock47::Evaluate() {
    using setting_rules::BookletBlock;
    // Each block maps to one reason text. A missing duplex unit has no reason because the feature
    // is hidden, at level 2, instead of being greyed.
    const BookletBlock block = setting_rules::BlockOfBooklet(GRulesView(Session()->MakeAccessor()));
    WORD reason = 0;
    switch (block) {
    case BookletBlock::kNone:
    case BookletBlock::kNoDuplexUnit:
        break;
    case BookletBlock::kOneSided:
        reason = kNoDuplex;
        break;
    case BookletBlock::kScaled:
        reason = kScaled;
        break;
    case BookletBlock::kStapled:
        reason = kStaplerReason;
        break;
    case BookletBlock::kSeveralPagesPerSheet:
        reason = kSeveralPagesPerSheet;
        break;
    case BookletBlock::kOtherPaper:
        reason = kOtherSizeReason;
        break;
    case BookletBlock::kPaper:
        reason = kPaperSizeForBooklet;
        break;
    }
    // Without the duplex unit the feature is hidden.
    if (block == BookletBlock::kNoDuplexUnit)
        LockWithSideEffects(0, 2);
    else if (reason)
        LockWithSideEffects(reason, 1);
    else
        ClearLock(StateKey(Feature()));
    // Runs on every pass, locked or not, so the booklet sheet order is always written back to 0.
    Write(keys::kBookletSheetOrder, 0);
}

// --- 77 ------------------------------------------------------------------------------------------

void GFeatureLock77::Evaluate() {
    WORD reason = 0;
    // A device with the capability bit is locked only by output mode 3, and the scale,
    // pages-per-sheet, other-paper and booklet checks are skipped for it.
    if (CapabilityBit()) {
        if (Read(keys::kOutputMode) == 3)
            reason = kRaster;
    } else if (Read(keys::kScale) != 100) {
        reason = kScaled;
    } else if (Read(keys::kPagesPerSheet) != 1) {
        reason = kSeveralPagesPerSheet;
    } else if (Read(keys::kPrintOnOtherPaper) == 1) {
        reason = kOtherSizeReason;
    } else if (Read(keys::kBooklet) != 0) {
        reason = kBookletReason;
    }
    if (!reason)
        return;
    Lock(reason);
    // The option itself, not the preset field of the same number: writing 220 would change
    // the custom quality preset and leave the option on.
    Write(keys::kTrueTypeAsBitmaps, 0);
}

// --- 84 ------------------------------------------------------------------------------------------

void GFeatureLock84::Evaluate() {
    // Only sections 1 and 2 copy from an earlier section, and section 2 does so only in back-cover
    // mode 2.
    const SHORT section = ReadInterlock(keys::kEditedSection);
    if (section != 1 && section != 2)
        return;
    if (section == 2 && Read(keys::kBackCoverMode) != 2)
        return;
    GSettingsAccessor settings = Session()->MakeAccessor();
    const auto copyType = [&settings](uint32_t from, uint32_t to) {
        KvCString type;
        settings.GetNarrowString(from, type);
        settings.SetNarrowString(to, type);
    };
    WORD reason = 0;
    if (section == 2) {
        // The back cover is compared with the first section's tray before the other pages' tray,
        // so the first match decides. A tray of kNoSource never matches.
        const SHORT tray = Read(keys::kBackCoverSource);
        if (tray != kNoSource && tray == Read(keys::kPaperSource)) {
            copyType(keys::kMediaType, keys::kBackCoverMediaType);
            reason = kSection2LikeSection0;
        } else if (tray != kNoSource && tray == Read(keys::kOtherPagesSource)) {
            copyType(keys::kOtherPagesMediaType, keys::kBackCoverMediaType);
            reason = kSection2LikeSection1;
        }
    } else {
        const SHORT tray = Read(keys::kOtherPagesSource);
        if (tray != kNoSource && tray == Read(keys::kPaperSource)) {
            copyType(keys::kMediaType, keys::kOtherPagesMediaType);
            reason = kSection1LikeSection0;
        }
    }
    // A match locks the back-cover tray at level 1 and creates its lock value as 0 when it is
    // absent.
    if (reason) {
        RaiseLock(keys::kBackCoverSourceState, 1);
        if (!Session()->MakeInterlockAccessor().Exists(keys::kBackCoverSourceLock))
            WriteInterlock(keys::kBackCoverSourceLock, 0);
    }
    // Written on every pass that reaches here, so a section that no longer matches writes reason 0
    // over an earlier one.
    WriteInterlock(keys::kBackCoverSourceReason, SHORT(reason));
}

// --- 146, 62, 74, 71 -----------------------------------------------------------------------------

void GFeatureLock146::Evaluate() {
    // Both conditions are needed: at least 64 of memory and the multiloom unit reported as
    // installed.
    if (Read(keys::kMemory) >= 64 && Read(keys::kMultiloomInstalled) == 1)
        ClearLock(StateKey(Feature()));
    else
        Lock(kMemoryOrMultiloom);
}

void GFeatureLock62::Reset() {
    // This rule drives two features, so the reset clears the keys of both 62 and 65.
    for (uint32_t feature : {62u, 65u}) {
        ClearLock(ReasonKey(feature));
        ClearLock(StateKey(feature));
    }
}

void GFeatureLock62::Evaluate() {
    // Status 0 locks feature 65 and status 2 only writes an information reason for 62. Any other
    // status leaves both as Reset left them.
    const SHORT status = Read(keys::kDeviceQueryStatus);
    if (status == 0) {
        RaiseLock(StateKey(65), 1);
        WriteInterlock(ReasonKey(65), SHORT(kNoPrinterLink));
    } else if (status == 2) {
        // Only information: the feature stays usable.
        WriteInterlock(ReasonKey(62), SHORT(kFromPrinter));
    }
}

void GFeatureLock74::Evaluate() {
    if (Session()->AccessMode() != 0)
        Lock(kRestrictedAccess);
    else
        ClearLock(StateKey(Feature()));
}

void GFeatureLock71::Evaluate() {
    // An information text: shown beside the feature, which stays free.
    if (Read(keys::kPrintOnOtherPaper) == 1 && ReadInterlock(keys::kEditedSection) != 2 &&
        Read(keys::kTargetPaper) != Read(keys::kPaperSize))
        WriteInterlock(ReasonKey(Feature()), SHORT(kPrintedOnOtherSize));
}

namespace {

// Each factory builds its rule for the session it is given. Rule 41 also needs a page, so it is
// not among the factories installed here.
template <class Rule>
std::unique_ptr<GInterlockRule> Make(GUISession& session) {
    return std::make_unique<Rule>(&session);
}

// The lambda runs once during static initialisation of this unit and fills the table, and the flag
// is only its result.
const bool kInstalled = [] {
    auto& rules = GUIFeatureServices::Installed().rules;
    rules[GUIFeatureServices::kFeatureLock71] = &Make<GFeatureLock71>;
    rules[GUIFeatureServices::kFeatureLock47] = &Make<GFeatureLock47>;
    rules[GUIFeatureServices::kFeatureLock74] = &Make<GFeatureLock74>;
    rules[GUIFeatureServices::kFeatureLock44] = &Make<GFeatureLock44>;
    rules[GUIFeatureServices::kFeatureLock50] = &Make<GFeatureLock50>;
    rules[GUIFeatureServices::kFeatureLock62] = &Make<GFeatureLock62>;
    rules[GUIFeatureServices::kFeatureLock77] = &Make<GFeatureLock77>;
    rules[GUIFeatureServices::kFeatureLock84] = &Make<GFeatureLock84>;
    rules[GUIFeatureServices::kFeatureLock146] = &Make<GFeatureLock146>;
    return true;
}();

} // namespace
