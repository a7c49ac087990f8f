/*
 * Copies the print-quality presets into and out of the settings and compares the settings with
 * them, all by walking one table of preset-key and setting-key pairs. Each walk skips the pairs
 * whose condition `Takes` rejects on this device, and `Within` steps the resolution pairs down
 * into their sub-composites. `GQualityPresetItem` puts this behind the page: `SetValue` and
 * `ApplyPreset` copy a preset in, `SaveCustom` writes the user's preset, and `IsDefault` compares
 * with factory preset 0. The extended flag is fixed when the item is built.
 */
#include "ui/pages/GQualityPresetItem.h"

#include "model/GAttributeComposite.h"
#include "model/ModelKeys.h"
#include "ui/framework/GSettingsAccessor.h"
#include "ui/framework/GUISession.h"

#include <memory>

namespace GQualityPresetTable {

namespace {
using F = GQualityPresetField;
// The last four entries have resolution set, so they are read inside the preset's resolution
// sub-composite and written inside the settings' one. All other entries sit at the top level of
// both.
constexpr GQualityPresetField kFields[] = {
    {keys::kPresetEnhancement, keys::kEnhancementLevel, F::kAlways, false},
    {keys::kPresetRasterOption, keys::kRasterOption, F::kAlways, false},
    {keys::kPresetEdgeToEdge, keys::kEdgeToEdge, F::kAlways, false},
    {keys::kPresetPageProtection, keys::kPageProtection, F::kAlways, false},
    {keys::kPresetOutputMode, keys::kOutputMode, F::kAlways, false},
    {keys::kPresetTrueTypeAsBitmaps, keys::kTrueTypeAsBitmaps, F::kAlways, false},
    {keys::kPresetPrinterScreen, keys::kPSPrinterScreen, F::kScreensOffered, false},
    {keys::kPresetScreenFrequency, keys::kPSScreenFrequency, F::kScreensOffered, false},
    {keys::kPresetScreenAngle, keys::kPSScreenAngle, F::kScreensOffered, false},
    {keys::kPresetWatermarkGrayscale, keys::kWatermarkGrayscale, F::kAlways, false},
    {keys::kPresetBackSide, keys::kBackSide, F::kBackSideOffered, false},
    {keys::kPresetGrayConversion, keys::kGrayConversion, F::kExtended, false},
    {keys::kPresetCleaning, keys::kCleaning, F::kCleaningOffered, false},
    {keys::kGlossPresetField, keys::kGloss, F::kGlossOffered, false},
    {keys::kPresetResolutionX, keys::kResolutionX, F::kAlways, true},
    {keys::kPresetResolutionY, keys::kResolutionY, F::kAlways, true},
    {keys::kPresetBitsPerPixel, keys::kBitsPerPixel, F::kAlways, true},
    {keys::kPresetResolutionEnhancement, keys::kResolutionEnhancement, F::kExtended, true},
};
} // namespace

std::span<const GQualityPresetField> Fields() { return kFields; }

// Builds a fresh capability accessor on every call. The back-side and gloss conditions test for
// the preset key in the capabilities, while the cleaning condition tests for the setting key.
bool Takes(GUISession& session, const GQualityPresetField& field, bool extended) {
    GSettingsAccessor capabilities = session.MakeCapabilityAccessor();
    switch (field.condition) {
    case GQualityPresetField::kAlways:
        return true;
    case GQualityPresetField::kScreensOffered: {
        SHORT value = 0;
        // A missing screens value stays 0, so the screen pairs are then skipped.
        capabilities.GetValue(keys::kScreensOffered, value);
        return value != 0;
    }
    case GQualityPresetField::kBackSideOffered:
        return capabilities.Exists(keys::kPresetBackSide) != 0;
    case GQualityPresetField::kCleaningOffered:
        return capabilities.Exists(keys::kCleaning) != 0;
    case GQualityPresetField::kGlossOffered:
        return capabilities.Exists(keys::kGlossPresetField) != 0;
    case GQualityPresetField::kExtended:
        return extended;
    }
    // Reached only for a condition value outside the enum; such a pair is skipped.
    return false;
}

// Only the enhancement pair is rewritten. A preset value of 2 becomes 4, while 0 and negatives
// pass unchanged. So in `Matches`, a preset 3 against a setting 1 compares 4 with 4 and is equal.
SHORT AsSetting(const GQualityPresetField& field, SHORT value) {
    return field.presetKey == keys::kPresetEnhancement && value > 0 ? kPositiveQuality : value;
}

namespace {

// The view a field lives in: the resolution sub-composite for the resolution fields, or an
// empty view when that sub-composite is missing.
GSettingsAccessor Within(GSettingsAccessor view, const GQualityPresetField& field, uint32_t key) {
    // The view arrives by value, so `Descend` moves only this copy. The caller's view stays at its
    // level for the next field.
    if (field.resolution && !view.Descend(key))
        return GSettingsAccessor(nullptr, nullptr, 1);
    return view;
}

} // namespace

void CopyIn(GUISession& session, GSettingsAccessor preset, bool extended) {
    const GSettingsAccessor settings = session.MakeAccessor();
    for (const GQualityPresetField& field : Fields()) {
        if (!Takes(session, field, extended))
            continue;
        SHORT value = 0;
        // A field the preset lacks leaves its setting untouched. The result of `SetValue` is
        // ignored, so no setting is created here.
        if (Within(preset, field, keys::kPresetResolution).GetValue(field.presetKey, value))
            Within(settings, field, keys::kResolution)
                .SetValue(field.settingKey, AsSetting(field, value));
    }
}

bool CopyOut(GUISession& session, bool extended) {
    MPersistentObject* settingsRoot = session.Settings();
    // Nothing is written when there are no settings or when bit 0 of the access mode is set.
    if (!settingsRoot || (session.AccessMode() & 1))
        return false;
    // The user's preset is made first, so the `Descend` below can succeed.
    if (!settingsRoot->FindByKey(keys::kCustomPreset))
        settingsRoot->AddChild(std::make_unique<GAttributeComposite>(keys::kCustomPreset));
    GSettingsAccessor preset = session.MakeAccessor();
    if (!preset.Descend(keys::kCustomPreset))
        return false;
    // Without the resolution sub-composite, `Within` would give the empty view for the four
    // resolution pairs.
    if (!preset.Composite()->FindByKey(keys::kPresetResolution))
        preset.Composite()->AddChild(
            std::make_unique<GAttributeComposite>(keys::kPresetResolution));
    const GSettingsAccessor settings = session.MakeAccessor();
    for (const GQualityPresetField& field : Fields()) {
        if (!Takes(session, field, extended))
            continue;
        SHORT value = 0;
        if (!Within(settings, field, keys::kResolution).GetValue(field.settingKey, value))
            continue;
        GSettingsAccessor to = Within(preset, field, keys::kPresetResolution);
        // `SetValue` fails where the preset lacks the key; the key is then created instead.
        if (!to.SetValue(field.presetKey, value))
            to.CreateValue(field.presetKey, value);
    }
    return true;
}

bool Matches(GUISession& session, GSettingsAccessor preset, bool extended, bool wildcard) {
    const GSettingsAccessor settings = session.MakeAccessor();
    for (const GQualityPresetField& field : Fields()) {
        if (!Takes(session, field, extended))
            continue;
        SHORT wanted = 0, current = 0;
        // Only fields the preset holds are compared.
        if (!Within(preset, field, keys::kPresetResolution).GetValue(field.presetKey, wanted))
            continue;
        // The result is ignored: an absent setting compares as 0, so it equals a preset value of
        // 0.
        Within(settings, field, keys::kResolution).GetValue(field.settingKey, current);
        // For example, with wildcard on, a current edge-to-edge of -1 against a preset 1 is
        // skipped, not counted as a mismatch.
        if (wildcard && field.settingKey == keys::kEdgeToEdge && current == -1)
            continue;
        if (AsSetting(field, wanted) != AsSetting(field, current))
            return false;
    }
    return true;
}

// Resolution pairs are looked up by their setting key through the top-level view, as the other
// pairs are.
bool Changed(GUISession& session, bool extended) {
    const GSettingsAccessor settings = session.MakeAccessor();
    for (const GQualityPresetField& field : Fields())
        if (Takes(session, field, extended) && settings.HasChangeRecord(field.settingKey))
            return true;
    return false;
}

} // namespace GQualityPresetTable

using namespace GQualityPresetTable;

GQualityPresetItem::GQualityPresetItem(GUISession* session)
    : GUIElement(session),
      extended_(session && session->MakeAccessor().Exists(keys::kGrayConversion) != 0) {}

void GQualityPresetItem::ApplyPreset(int custom) {
    GUISession* session = Session();
    if (!session)
        return;
    // The user's preset is read from the settings and the factory one from the capabilities. If
    // `Descend` finds no preset, nothing is copied.
    GSettingsAccessor preset = custom ? session->MakeAccessor() : session->MakeCapabilityAccessor();
    if (preset.Descend(custom ? keys::kCustomPreset : keys::kFactoryPreset0))
        CopyIn(*session, preset, extended_);
}

void GQualityPresetItem::SaveCustom() {
    if (Session())
        CopyOut(*Session(), extended_);
}

// Only factory preset 0 is compared, with the edge-to-edge wildcard on. It returns 0 without a
// session.
int GQualityPresetItem::IsDefault() {
    GUISession* session = Session();
    if (!session)
        return 0;
    GSettingsAccessor preset = session->MakeCapabilityAccessor();
    return preset.Descend(keys::kFactoryPreset0) && Matches(*session, preset, extended_, true) ? 1
                                                                                               : 0;
}

int GQualityPresetItem::HasChanged() { return Session() && Changed(*Session(), extended_) ? 1 : 0; }

// 0 when there is no session or the interlock holds no lock value.
SHORT GQualityPresetItem::State() {
    SHORT value = 0;
    if (Session())
        Session()->MakeInterlockAccessor().GetValue(keys::kQualityPresetLock, value);
    return value;
}

// Mode 2 maps to `ApplyPreset(1)`, not 2. Any mode other than 0 or 2 changes nothing and returns
// 0.
int GQualityPresetItem::SetValue(SHORT mode) {
    if (mode == kDefaultMode)
        ApplyPreset(0);
    else if (mode == kCustomMode)
        ApplyPreset(1);
    else
        return 0;
    return 1;
}
