// What the printer reported about its installed options (the device section of the printer's
// configuration, which the device query fills in) taken over into the installable options of
// the settings, so that the device pages show the printer as it stands. The built-in
// plug-in's conversion entry runs it, and so does the session after the network tool.
#pragma once

#include <cstdint>

class MPersistentObject;

namespace ConfigToSettings {

// Source: the printer (keys::kPrinter) of the model root, its configuration, the device section
// in it and the paper-handling devices in that. Target: the installable options of the
// settings.

// The device query status (keys::kDeviceQueryStatus) that says the options came from the
// printer.
inline constexpr uint16_t kFromPrinter = 2;
// The bins of an output accessory whose names the mailbox list keeps.
inline constexpr uint16_t kFirstMailbox = 4;
inline constexpr uint16_t kLastMailbox = 17;

// Writes straight into the settings (no change is recorded: the caller marks the session
// changed). Missing parts make it do less, never fail.
void Convert(MPersistentObject* modelRoot, MPersistentObject* settings);

} // namespace ConfigToSettings
