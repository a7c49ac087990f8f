#include "ui/pages/GQualityPresetItem.h"

#include "model/GAttributeComposite.h"
#include "ui/framework/GSettingsAccessor.h"
#include "ui/framework/GUISession.h"

#include <memory>

namespace GQualityPresetTable {

namespace {
using F = GQualityPresetField;
constexpr GQualityPresetField kFields[] = {
    {218, 250, F::kAlways, false},
    {221, 277, F::kAlways, false},
    {443, 442, F::kAlways, false},
    {219, 251, F::kAlways, false},
    {242, 255, F::kAlways, false},
    {220, 293, F::kAlways, false},
    {586, 582, F::kCapability593, false},
    {587, 583, F::kCapability593, false},
    {588, 584, F::kCapability593, false},
    {589, 585, F::kAlways, false},
    {402, 245, F::kCapabilityHas402, false},
    {913, 910, F::kExtended, false},
    {705, 703, F::kCapabilityHas703, false},
    {404, 900, F::kCapabilityHas404, false},
    {223, 323, F::kAlways, true},
    {224, 324, F::kAlways, true},
    {225, 325, F::kAlways, true},
    {912, 911, F::kExtended, true},
};
} // namespace

std::span<const GQualityPresetField> Fields() { return kFields; }

} // namespace GQualityPresetTable

using namespace GQualityPresetTable;

GQualityPresetItem::GQualityPresetItem(GUISession* session)
    : GUIElement(session), extended_(session && session->MakeAccessor().Exists(kExtendedKey) != 0) {
}

bool GQualityPresetItem::Takes(const GQualityPresetField& field) {
    GSettingsAccessor capabilities = Session()->MakeCapabilityAccessor();
    switch (field.condition) {
    case GQualityPresetField::kAlways:
        return true;
    case GQualityPresetField::kCapability593: {
        SHORT value = 0;
        capabilities.GetValue(593, value);
        return value != 0;
    }
    case GQualityPresetField::kCapabilityHas402:
        return capabilities.Exists(402) != 0;
    case GQualityPresetField::kCapabilityHas703:
        return capabilities.Exists(703) != 0;
    case GQualityPresetField::kCapabilityHas404:
        return capabilities.Exists(404) != 0;
    case GQualityPresetField::kExtended:
        return extended_;
    }
    return false;
}

namespace {

// The preset's value as the setting would hold it.
SHORT AsSetting(const GQualityPresetField& field, SHORT value) {
    return field.presetKey == kQualityPresetKey && value > 0 ? kPositiveQuality : value;
}

} // namespace

void GQualityPresetItem::ApplyPreset(int custom) {
    GUISession* session = Session();
    if (!session)
        return;
    GSettingsAccessor preset = custom ? session->MakeAccessor() : session->MakeCapabilityAccessor();
    if (!preset.Descend(custom ? kCustomPreset : kFactoryPreset))
        return;
    GSettingsAccessor presetResolution = preset;
    const bool hasPresetResolution = presetResolution.Descend(kPresetResolution) != 0;
    GSettingsAccessor settings = session->MakeAccessor();
    GSettingsAccessor settingsResolution = settings;
    const bool hasSettingsResolution = settingsResolution.Descend(kSettingsResolution) != 0;
    for (const GQualityPresetField& field : Fields()) {
        if (!Takes(field) || (field.resolution && !(hasPresetResolution && hasSettingsResolution)))
            continue;
        GSettingsAccessor& from = field.resolution ? presetResolution : preset;
        GSettingsAccessor& to = field.resolution ? settingsResolution : settings;
        SHORT value = 0;
        if (from.GetValue(field.presetKey, value))
            to.SetValue(field.settingKey, AsSetting(field, value));
    }
}

void GQualityPresetItem::SaveCustom() {
    GUISession* session = Session();
    if (!session || (session->AccessMode() & 1))
        return;
    MPersistentObject* settingsRoot = session->Settings();
    if (!settingsRoot)
        return;
    if (!settingsRoot->FindByKey(kCustomPreset))
        settingsRoot->AddChild(std::make_unique<GAttributeComposite>(kCustomPreset));
    GSettingsAccessor preset = session->MakeAccessor();
    if (!preset.Descend(kCustomPreset))
        return;
    if (!preset.Composite()->FindByKey(kPresetResolution))
        preset.Composite()->AddChild(std::make_unique<GAttributeComposite>(kPresetResolution));
    GSettingsAccessor presetResolution = preset;
    presetResolution.Descend(kPresetResolution);
    GSettingsAccessor settings = session->MakeAccessor();
    GSettingsAccessor settingsResolution = settings;
    const bool hasSettingsResolution = settingsResolution.Descend(kSettingsResolution) != 0;
    for (const GQualityPresetField& field : Fields()) {
        if (!Takes(field) || (field.resolution && !hasSettingsResolution))
            continue;
        GSettingsAccessor& from = field.resolution ? settingsResolution : settings;
        GSettingsAccessor& to = field.resolution ? presetResolution : preset;
        SHORT value = 0;
        if (!from.GetValue(field.settingKey, value))
            continue;
        to.CreateValue(field.presetKey, value);
        to.SetValue(field.presetKey, value);
    }
}

int GQualityPresetItem::IsDefault() {
    GUISession* session = Session();
    if (!session)
        return 0;
    GSettingsAccessor preset = session->MakeCapabilityAccessor();
    if (!preset.Descend(kFactoryPreset))
        return 0;
    GSettingsAccessor presetResolution = preset;
    const bool hasPresetResolution = presetResolution.Descend(kPresetResolution) != 0;
    GSettingsAccessor settings = session->MakeAccessor();
    GSettingsAccessor settingsResolution = settings;
    const bool hasSettingsResolution = settingsResolution.Descend(kSettingsResolution) != 0;
    for (const GQualityPresetField& field : Fields()) {
        if (!Takes(field) || (field.resolution && !(hasPresetResolution && hasSettingsResolution)))
            continue;
        GSettingsAccessor& from = field.resolution ? presetResolution : preset;
        GSettingsAccessor& to = field.resolution ? settingsResolution : settings;
        SHORT wanted = 0, current = 0;
        if (!from.GetValue(field.presetKey, wanted))
            continue;
        to.GetValue(field.settingKey, current);
        if (field.settingKey == kWildcardSetting && current == -1)
            continue;
        if (AsSetting(field, wanted) != current)
            return 0;
    }
    return 1;
}

int GQualityPresetItem::HasChanged() {
    GUISession* session = Session();
    if (!session)
        return 0;
    GSettingsAccessor settings = session->MakeAccessor();
    for (const GQualityPresetField& field : Fields())
        if (Takes(field) && settings.HasChangeRecord(field.settingKey))
            return 1;
    return 0;
}

SHORT GQualityPresetItem::State() {
    SHORT value = 0;
    if (Session())
        Session()->MakeInterlockAccessor().GetValue(kLockKey, value);
    return value;
}

int GQualityPresetItem::SetValue(SHORT mode) {
    if (mode == kDefaultMode)
        ApplyPreset(0);
    else if (mode == kCustomMode)
        ApplyPreset(1);
    else
        return 0;
    return 1;
}
