// The settings the three output drivers read alike at the start of a job: a 16-bit value by
// key, the job's resolutions and the dither matrix that fits them.
#pragma once

#include "platform/kernel/WinTypes.h"

#include <cstdint>

class GCountedPtr;
class MPersistentObject;

// The resolution a driver prints at when the settings give none it can use.
inline constexpr WORD kDriverDefaultResolution = 600;

// The 16-bit value of the value attribute of the key in where (depth first): true and value
// set when there is one; value is left alone otherwise.
bool ReadValue(MPersistentObject* where, uint32_t key, SHORT& value);

// A resolution as a driver may divide by: the settings hold a resolution as a signed 16-bit
// value, and a stored model or a record is not to be trusted, so 0 or below (also a stored
// unsigned word past the signed range) gives the default resolution.
WORD UsableResolution(SHORT resolution);

// The job's resolutions from the resolution group of the section: both read and each usable,
// else the default resolution for both.
void ReadJobResolution(MPersistentObject* section, WORD& x, WORD& y);

// Lets go of matrix, then takes the configuration's dither matrix for the resolutions and
// the section's selectors (bits per pixel, gray conversion, resolution enhancement; an
// absent setting matches any), when there is one with cells to dither with.
void SelectDitherMatrix(GCountedPtr& matrix, MPersistentObject* configuration,
                        MPersistentObject* section, WORD x, WORD y);
