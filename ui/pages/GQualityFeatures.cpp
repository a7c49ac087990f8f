/*
 * Runs the quality options dialog: resolution, compression, the page-sending choice, quality
 * presets, and the page button that opens the dialog. Features made on a session whose settings
 * have the gray-conversion key run extended. In that mode the resolution enhancement is read and
 * written too, and kModes supplies whole rows per mode. A mode number is the item data of the
 * resolution combo: Modes maps each capability record through ModeOf, Fill names each mode, and
 * SetMode turns a mode back into settings. After the options button's message is handled, current
 * values that match neither factory preset are copied out as the custom preset. When the file's
 * globals are initialised, it also installs a resolution reader among the feature services.
 */
#include "ui/pages/GQualityFeatures.h"

#include "model/GValueAttribute.h"
#include "model/ModelKeys.h"
#include "persist/MChildIterator.h"
#include "platform/ui/Controls.h"
#include "ui/framework/GPageBuilders.h"
#include "ui/framework/GPropertyPage.h"
#include "ui/framework/GUIFeatureServices.h"
#include "ui/framework/GUISession.h"
#include "ui/framework/GValueStringMaps.h"
#include "ui/framework/UIHelpers.h"
#include "ui/pages/GCheckFamily.h"

namespace {

struct ModeRow {
    // Resolution x and y, bits per pixel, enhancement code, and the enhancement level written
    // beside the resolution node.
    SHORT x, y, bits, enhancement, level;
};
// By mode: the numbers written and the enhancement level that goes with them.
constexpr ModeRow kModes[] = {
    {600, 600, 2, 0, 4},     {1200, 1200, 1, 0, 0},    {600, 600, 1, 0, 4},
    {300, 300, 1, 0, 4},     {1200, 1200, 1, 141, -1}, {1200, 1200, 1, 180, -1},
    {1200, 1200, 1, 212, 0},
};
// Mode 2, 600 by 600 at one bit, stands for any unrecognised combination or out-of-range mode.
constexpr SHORT kDefaultMode = 2;

} // namespace

// --- Resolution ----------------------------------------------------------------------------------

GResolutionFeature::GResolutionFeature(GUISession* session)
    : GUIElement(session),
      extended_(session && session->MakeAccessor().Exists(keys::kGrayConversion) != 0) {}

bool GResolutionFeature::ReadResolution(SHORT& x, SHORT& y, SHORT& bits, SHORT& enhancement) {
    // Returns false without a session or resolution node. A missing key leaves its out value as
    // the caller set it and makes the result false, while the keys that were found are still
    // stored.
    if (!Session())
        return false;
    GSettingsAccessor view = Session()->MakeAccessor();
    if (!view.Descend(keys::kResolution))
        return false;
    bool all = true;
    const auto read = [&view, &all](uint32_t key, SHORT& out) {
        SHORT value = 0;
        if (view.GetValue(key, value))
            out = value;
        else
            all = false;
    };
    read(keys::kResolutionX, x);
    read(keys::kResolutionY, y);
    read(keys::kBitsPerPixel, bits);
    // Enhancement is read only in extended mode and otherwise keeps the caller's value.
    if (extended_)
        read(keys::kResolutionEnhancement, enhancement);
    return all;
}

SHORT GResolutionFeature::ModeOf(SHORT x, SHORT y, SHORT bits, SHORT enhancement) const {
    // Checks run in order, and for 1200 by 1200 the bit depth is ignored. For example, 600 by 600
    // at 3 bits gives 2, and extended 1200 by 1200 with enhancement 99 also gives 2.
    if (x == 300 && y == 300 && bits == 1)
        return 3;
    if (x == 600 && y == 600 && bits == 1)
        return 2;
    if (x == 600 && y == 600 && bits == 2)
        return 0;
    if (x == 1200 && y == 1200) {
        // Outside extended mode every 1200 by 1200 setting is mode 1, whatever its enhancement.
        if (!extended_)
            return 1;
        switch (enhancement) {
        case 0:
            return 1;
        case 141:
            return 4;
        case 180:
            return 5;
        case 212:
            return 6;
        default:
            return 2;
        }
    }
    return kDefaultMode;
}

SHORT GResolutionFeature::Mode() {
    // These defaults give mode 2 when the resolution node or some of its keys are missing.
    SHORT x = 600, y = 600, bits = 1, enhancement = 0;
    ReadResolution(x, y, bits, enhancement);
    return ModeOf(x, y, bits, enhancement);
}

void GResolutionFeature::SetMode(SHORT mode) {
    if (!Session())
        return;
    GSettingsAccessor settings = Session()->MakeAccessor();
    // A copy descends to the resolution node while settings stays at the root, where the
    // enhancement level is kept.
    GSettingsAccessor resolution = settings;
    if (!resolution.Descend(keys::kResolution))
        return;
    if (extended_) {
        const ModeRow& row =
            mode >= 0 && mode < SHORT(std::size(kModes)) ? kModes[mode] : kModes[kDefaultMode];
        resolution.SetValue(keys::kResolutionX, row.x);
        resolution.SetValue(keys::kResolutionY, row.y);
        resolution.SetValue(keys::kBitsPerPixel, row.bits);
        resolution.SetValue(keys::kResolutionEnhancement, row.enhancement);
        settings.SetValue(keys::kEnhancementLevel, row.level);
        return;
    }
    // Outside extended mode only the dots per inch are written (mode 1 gives 1200, mode 3 gives
    // 300, the rest 600), and only mode 1 writes an enhancement level, 0.
    const SHORT dpi = mode == 1 ? 1200 : mode == 3 ? 300 : 600;
    resolution.SetValue(keys::kResolutionX, dpi);
    resolution.SetValue(keys::kResolutionY, dpi);
    if (mode == 1)
        settings.SetValue(keys::kEnhancementLevel, 0);
}

void GResolutionFeature::Modes(std::vector<SHORT>& modes) {
    // Modes come one per capability record in record order; duplicates are kept, and any key a
    // record lacks takes the same defaults as Mode.
    modes.clear();
    MPersistentObject* caps = Session() ? Session()->Capabilities() : nullptr;
    MPersistentObject* list = caps ? caps->FindByKey(keys::kResolutions) : nullptr;
    // With no capabilities or no resolutions list, there is no iterator and the result stays
    // empty.
    std::unique_ptr<MChildIterator> each(list ? list->NewChildIterator() : nullptr);
    while (each && each->Advance()) {
        MPersistentObject* record = each->Current();
        if (!record)
            continue;
        GSettingsAccessor view(record, Session(), 1);
        SHORT x = 600, y = 600, bits = 1, enhancement = 0, value = 0;
        if (view.GetValue(keys::kResolutionX, value))
            x = value;
        if (view.GetValue(keys::kResolutionY, value))
            y = value;
        if (view.GetValue(keys::kBitsPerPixel, value))
            bits = value;
        if (view.GetValue(keys::kResolutionEnhancement, value))
            enhancement = value;
        modes.push_back(ModeOf(x, y, bits, enhancement));
    }
}

int GResolutionFeature::Changed() {
    if (!Session())
        return 0;
    GSettingsAccessor view = Session()->MakeAccessor();
    if (!view.Descend(keys::kResolution))
        return 0;
    // A change record on x, y or bits counts as a change; the enhancement counts only in extended
    // mode.
    for (uint32_t key : {keys::kResolutionX, keys::kResolutionY, keys::kBitsPerPixel})
        if (view.HasChangeRecord(key))
            return 1;
    return extended_ && view.HasChangeRecord(keys::kResolutionEnhancement) ? 1 : 0;
}

GResolutionWrapper::GResolutionWrapper(std::unique_ptr<GResolutionFeature> feature,
                                       const GControlEntry* table)
    : GControlGroup(feature.get(), table), feature_(std::move(feature)) {}

void GResolutionWrapper::OnAttach() {
    combo_.Attach(DialogWindow(), WORD(ControlIdAt(0)));
    // The list is filled once at attach time and keeps the modes that existed then.
    Fill();
}

void GResolutionWrapper::Fill() {
    combo_.Clear();
    std::vector<SHORT> modes;
    feature_->Modes(modes);
    for (SHORT mode : modes) {
        // A mode without a string id or a loadable name gets no entry, so the combo can hold fewer
        // modes than the capabilities list, and SelectByData may find nothing to select.
        const int id = GValueStringMaps::Resolution(mode);
        KvWString name;
        if (id > 0 && UIHelpers::LoadResourceString(UINT(id), name) > 0)
            combo_.AddStringWithData(name, mode);
    }
}

LRESULT GResolutionWrapper::OnMessage(UINT message, WPARAM wParam, LPARAM) {
    // Only a selection change of its own combo is handled and returns 1; every other message
    // returns 0 and is not passed to the base class.
    if (message != WM_COMMAND || LOWORD(wParam) != ControlIdAt(0) ||
        HIWORD(wParam) != CBN_SELCHANGE)
        return 0;
    OnCommand();
    return 1;
}

void GResolutionWrapper::UpdateControls(int changed) {
    if (changed || feature_->Changed())
        combo_.SelectByData(feature_->Mode());
}

void GResolutionWrapper::OnCommand() {
    const LRESULT mode = combo_.SelectedData();
    // A negative result means no selection, and then nothing is written.
    if (mode >= 0)
        feature_->SetMode(SHORT(mode));
}

// --- Compression ---------------------------------------------------------------------------------

GCompressionWrapper::GCompressionWrapper(std::unique_ptr<GCompressionFeature> feature,
                                         const GControlEntry* table)
    : GControlGroup(feature.get(), table), feature_(std::move(feature)) {}

void GCompressionWrapper::OnAttach() {
    combo_.Attach(DialogWindow(), WORD(ControlIdAt(0)));
    combo_.Clear();
    constexpr UINT kNames[] = {13540, 13541, 13542};
    // Choices 0 to 2 go in order with their names as data, one entry per string id.
    for (LPARAM choice = 0; choice < 3; ++choice) {
        KvWString name;
        UIHelpers::LoadResourceString(kNames[choice], name);
        combo_.AddStringWithData(name, choice);
    }
}

LRESULT GCompressionWrapper::OnMessage(UINT message, WPARAM wParam, LPARAM) {
    if (message != WM_COMMAND || LOWORD(wParam) != ControlIdAt(0) ||
        HIWORD(wParam) != CBN_SELCHANGE)
        return 0;
    OnCommand();
    return 1;
}

void GCompressionWrapper::UpdateControls(int changed) {
    if (changed || feature_->WasChanged())
        combo_.SelectByData(feature_->CurrentValue());
}

void GCompressionWrapper::OnCommand() {
    const LRESULT choice = combo_.SelectedData();
    // With no selection, 0 is written.
    feature_->SetValue(SHORT(choice < 0 ? 0 : choice));
}

// --- Page-sending choice -------------------------------------------------------------------------

void GQualityChoiceWrapper::UpdateControls(int changed) {
    if (!changed && !feature_->WasChanged())
        return;
    const SHORT value = feature_->CurrentValue();
    // Values 0 to 2 check controls 1 to 3, and any other value checks control 4. For example, 5
    // checks control 4, which writes 3 back when chosen.
    const WORD checked = value >= 0 && value <= 2 ? WORD(value + 1) : 4;
    // The radio range runs from the id of control 1 to that of control 4; control 0 is outside the
    // group.
    CheckRadioButton(DialogWindow(), int(ControlIdAt(1)), int(ControlIdAt(4)),
                     int(ControlIdAt(checked)));
}

void GQualityChoiceWrapper::OnCommand() {
    // The first checked button in table order decides the value, which is its entry minus 1.
    for (WORD entry = 1; entry <= 4; ++entry)
        if (IsDlgButtonChecked(DialogWindow(), int(ControlIdAt(entry)))) {
            feature_->SetValue(SHORT(entry - 1));
            return;
        }
}

void GQualityChoiceWrapper::UpdateState() {
    SHORT state = feature_->State();
    SHORT available = 0;
    Element()->Session()->MakeCapabilityAccessor().GetValue(keys::kQualityChoicesAvailable,
                                                            available);
    // Folded into one state, so that a refresh does not enable and disable the controls again.
    if (available == 0 && state == 0)
        state = 1;
    SetState(state);
}

// --- Presets -------------------------------------------------------------------------------------

GQualityPresetFeature::GQualityPresetFeature(GUISession* session)
    : GUIElement(session),
      extended_(session && session->MakeAccessor().Exists(keys::kGrayConversion) != 0) {}

void GQualityPresetFeature::CopyIn(int which) {
    GUISession* session = Session();
    if (!session)
        return;
    // Presets 0 and 1 are read from the capabilities; 2, or any other value, reads the custom
    // preset from the settings. Nothing is copied when the preset node is missing.
    GSettingsAccessor source =
        which == 2 ? session->MakeAccessor() : session->MakeCapabilityAccessor();
    if (source.Descend(which == 0   ? keys::kFactoryPreset0
                       : which == 1 ? keys::kFactoryPreset1
                                    : keys::kCustomPreset))
        GQualityPresetTable::CopyIn(*session, source, extended_);
}

void GQualityPresetFeature::CopyOut() {
    if (Session())
        GQualityPresetTable::CopyOut(*Session(), extended_);
}

bool GQualityPresetFeature::Matches(uint32_t preset) {
    // Session is used unchecked here; Preset checks it before calling.
    GSettingsAccessor factory = Session()->MakeCapabilityAccessor();
    return factory.Descend(preset) &&
           GQualityPresetTable::Matches(*Session(), factory, extended_, false);
}

int GQualityPresetFeature::Preset() {
    if (!Session())
        return 2;
    // Factory preset 0 is tested first, so when the values match both presets the result is 0.
    if (Matches(keys::kFactoryPreset0))
        return 0;
    if (Matches(keys::kFactoryPreset1))
        return 1;
    return 2;
}

int GQualityPresetFeature::Changed() {
    return Session() && GQualityPresetTable::Changed(*Session(), extended_) ? 1 : 0;
}

GQualityOptionsButtonWrapper::GQualityOptionsButtonWrapper(
    std::unique_ptr<GQualityPresetFeature> feature, const GControlEntry* table,
    std::unique_ptr<GModalDialog> dialog)
    : GDialogButtonWrapper(std::move(feature), table, std::move(dialog)) {}

LRESULT GQualityOptionsButtonWrapper::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    // The custom preset is saved only when the base returns nonzero and the current values match
    // neither factory preset.
    const LRESULT ok = GDialogButtonWrapper::OnMessage(message, wParam, lParam);
    auto* presets = static_cast<GQualityPresetFeature*>(Element());
    if (ok && presets && presets->Preset() == 2)
        presets->CopyOut();
    return ok;
}

// --- The options dialog and the page's button ----------------------------------------------------

namespace {

constexpr WORD kOptionsDialog = 9000;
constexpr WORD kOptionsHelp = 332;
constexpr GControlEntry kOptionsButtonTable[] = {{3032, 309}, {0, 0}};
constexpr GControlEntry kResolutionTable[] = {{9009, 304}, {9008, 304}, {0, 0}};
constexpr GControlEntry kCompressionTable[] = {{9034, 305}, {9033, 305}, {0, 0}};
constexpr GControlEntry kChoiceTable[] = {{9020, 306}, {9021, 306}, {9022, 306},
                                          {9023, 306}, {9024, 306}, {0, 0}};
constexpr GControlEntry kQualityOptionTable[] = {{6044, 307}, {0, 0}};
constexpr GControlEntry kGlossTable[] = {{3044, 308}, {0, 0}};
constexpr GControlEntry kNoteTable[] = {{9002, 0}, {0, 0}};
constexpr GControlEntry kRasterOptionTable[] = {{9015, 310}, {0, 0}};
constexpr GControlEntry kTrueTypeAsBitmapsTable[] = {{3021, 311}, {0, 0}};
constexpr GControlEntry kTrueTypeAsBitmapsHintTable[] = {{3023, 0}, {0, 0}};
// The feature whose lock the TrueType box shows (0x4000004C).
constexpr uint32_t kTrueTypeAsBitmapsLockFeature = 77;

bool ReadResolutionService(GUISession& session, WORD& x, WORD& y) {
    SHORT dx = 600, dy = 600, bits = 1, enhancement = 0;
    // A temporary feature does the reading; on failure x and y are left as the caller passed them,
    // even when some keys were read.
    if (!GResolutionFeature(&session).ReadResolution(dx, dy, bits, enhancement))
        return false;
    x = WORD(dx);
    y = WORD(dy);
    return true;
}

// The lambda runs during this file's static initialisation, storing the reader in the services
// before any of it is used through them.
const bool kInstalled = [] {
    GUIFeatureServices::Installed().readResolution = &ReadResolutionService;
    return true;
}();

} // namespace

// Groups are added in this order, with the default-setting note first. The TrueType hint shows the
// lock of feature 77 through a fixed-pair item.
std::unique_ptr<GModalDialog> MakeQualityOptionsDialog(GUISession& session, HWND owner) {
    auto dialog = std::make_unique<GModalDialog>(kOptionsDialog, &session, owner, kOptionsHelp);
    dialog->AddGroup(std::make_unique<GDefaultSettingNoteWrapper>(
        std::make_unique<GQualityPresetItem>(&session), kNoteTable));
    dialog->AddGroup(std::make_unique<GResolutionWrapper>(
        std::make_unique<GResolutionFeature>(&session), kResolutionTable));
    dialog->AddGroup(std::make_unique<GKey277CheckWrapper>(
        std::make_unique<GKey277Feature>(&session), kRasterOptionTable));
    dialog->AddGroup(std::make_unique<GQualityCheckWrapper>(
        std::make_unique<GQualityOptionFeature>(&session), kQualityOptionTable));
    dialog->AddGroup(std::make_unique<GKey900CheckWrapper>(
        std::make_unique<GKey900Feature>(&session), kGlossTable));
    dialog->AddGroup(std::make_unique<GKey293CheckWrapper>(
        std::make_unique<GKey293Feature>(&session), kTrueTypeAsBitmapsTable));
    dialog->AddGroup(std::make_unique<GHintWrapper>(
        GFixedPairItem::ForFeature(&session, kTrueTypeAsBitmapsLockFeature),
        kTrueTypeAsBitmapsHintTable));
    dialog->AddGroup(std::make_unique<GQualityChoiceWrapper>(
        std::make_unique<GQualityChoiceFeature>(&session), kChoiceTable));
    dialog->AddGroup(std::make_unique<GCompressionWrapper>(
        std::make_unique<GCompressionFeature>(&session), kCompressionTable));
    return dialog;
}

void AddQualityGroups(GPageBuild& build) {
    // The page holds only the button; the dialog is built now with no owner window, and the button
    // takes ownership of it.
    build.page.AddGroup(std::make_unique<GQualityOptionsButtonWrapper>(
        std::make_unique<GQualityPresetFeature>(&build.session), kOptionsButtonTable,
        MakeQualityOptionsDialog(build.session, nullptr)));
}
