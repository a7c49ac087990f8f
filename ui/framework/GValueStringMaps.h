// The ids of the display strings that lists show for a few setting values; -1 for a value
// outside a map.
#pragma once

#include "platform/kernel/WinTypes.h"

namespace GValueStringMaps {

int ColourMatching(SHORT value);
int Halftone(SHORT value);
int PageOrder(SHORT value);
int Binding(SHORT value);
int Resolution(SHORT value);
// The five-entry choice (0, 2 to 5) and the six-entry choice (7 to 12).
int FiveEntryChoice(SHORT value);
int SixEntryChoice(SHORT value);

} // namespace GValueStringMaps
