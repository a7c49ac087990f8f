// What the printer reported about its installed options (the device section of the printer's
// configuration, which the device query fills in) taken over into the installable options of
// the settings, so that the device pages show the printer as it stands. The built-in
// plug-in's conversion entry runs it, and so does the session after the network tool.
#pragma once

#include <cstdint>

class MPersistentObject;

namespace ConfigToSettings {

// Source: the printer (76) of the model root, its configuration, the device section (228)
// in it and the paper-handling devices (90) in that. Target: the installable options (365)
// of the settings.
inline constexpr uint32_t kPrinterKey = 76;
inline constexpr uint32_t kDeviceSectionKey = 228;
inline constexpr uint32_t kDevicesKey = 90;
inline constexpr uint32_t kInstalledOptionsKey = 365;

// Settings written, by their keys in the target.
inline constexpr uint32_t kModeKey = 313;        // 2: the options came from the printer
inline constexpr uint32_t kMemoryRangeKey = 202; // source: a range
inline constexpr uint32_t kWorkAreaKey = 307;
inline constexpr uint32_t kMemoryKey = 201;
inline constexpr uint32_t kTargetMemoryKey = 925;
inline constexpr uint32_t kDuplexUnitKey = 204;
inline constexpr uint32_t kTargetDuplexKey = 308;
inline constexpr uint32_t kCollationKey = 231;
inline constexpr uint32_t kTargetCollationKey = 310;
inline constexpr uint32_t kUserMediaNamesKey = 701;
inline constexpr uint32_t kDiskCountKey = 226;
inline constexpr uint32_t kDiskInstalledKey = 239;
inline constexpr uint32_t kFeederKey = 315;
inline constexpr uint32_t kOutputAccessoryKey = 316;
inline constexpr uint32_t kOptionsValueKey = 275;
inline constexpr uint32_t kAccessoryModelKey = 213;
inline constexpr uint32_t kMailboxNamesKey = 314;
inline constexpr uint32_t kDeviceModelKey = 274;
inline constexpr uint32_t kHeldJobsKey = 441;
inline constexpr uint16_t kFromPrinter = 2;
// The bins of an output accessory whose names the mailbox list keeps.
inline constexpr uint16_t kFirstMailbox = 4;
inline constexpr uint16_t kLastMailbox = 17;

// Writes straight into the settings (no change is recorded: the caller marks the session
// changed). Missing parts make it do less, never fail.
void Convert(MPersistentObject* modelRoot, MPersistentObject* settings);

} // namespace ConfigToSettings
