// The print-quality presets: the factory default (326 of the capabilities) and the user's
// own (328 of the settings), each a composite of preset keys that stand for settings. The
// one table of those pairs serves every reader of the presets.
#pragma once

#include "ui/framework/GSettingsAccessor.h"
#include "ui/framework/GUIElement.h"

#include <cstdint>
#include <span>

class GUISession;

struct GQualityPresetField {
    // When the pair takes part.
    enum Condition : uint8_t {
        kAlways,
        kScreensOffered,  // the capabilities' 593 is not 0
        kBackSideOffered, // the capabilities have 402
        kCleaningOffered, // the capabilities have 703
        kGlossOffered,    // the capabilities have 404
        kExtended,        // the settings have 910
    };
    uint32_t presetKey;
    uint32_t settingKey;
    Condition condition;
    // Inside the resolution sub-composites (222 of a preset, 249 of the settings).
    bool resolution;
};

namespace GQualityPresetTable {
// Preset 218 stands for 250, where any positive value means the same as 4.
inline constexpr SHORT kPositiveQuality = 4;
// A current edge-to-edge value (442) of -1 matches whatever the preset holds.

std::span<const GQualityPresetField> Fields();

// Whether the pair takes part on this device; extended: the settings have 910.
bool Takes(GUISession& session, const GQualityPresetField& field, bool extended);
// The preset's value as the setting holds it.
SHORT AsSetting(const GQualityPresetField& field, SHORT value);
// Copies the preset (a view of its composite) into the settings.
void CopyIn(GUISession& session, GSettingsAccessor preset, bool extended);
// Keeps the settings as the user's preset (328), making it when the settings have none yet;
// false when it cannot be written.
bool CopyOut(GUISession& session, bool extended);
// Whether the settings equal the preset wherever the preset holds a field. With wildcard, a
// current 442 of -1 matches any preset value.
bool Matches(GUISession& session, GSettingsAccessor preset, bool extended, bool wildcard);
// A change record for a setting of a pair that takes part.
bool Changed(GUISession& session, bool extended);
} // namespace GQualityPresetTable

class GQualityPresetItem : public GUIElement {
public:
    // What the page writes: the factory preset, or the user's own.
    static constexpr SHORT kDefaultMode = 0;
    static constexpr SHORT kCustomMode = 2;

    explicit GQualityPresetItem(GUISession* session);

    // Copies the user's preset (custom 1) or the factory preset (0) into the settings.
    void ApplyPreset(int custom);
    // Keeps the settings as the user's preset.
    void SaveCustom();
    int IsDefault();
    int HasChanged();
    SHORT State() override;
    // 0 the factory preset, 2 the user's.
    int SetValue(SHORT mode);
    bool InCustomMode() { return IsDefault() == 0; }

private:
    bool extended_;
};
