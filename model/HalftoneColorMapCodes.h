// The device codes of the halftone and colour-map choices. A pipeline element's
// configuration maps each choice to a code through an association list (halftones under
// key 533, colour maps under key 537) whose keys are value attributes with key 0 holding
// the choice, and whose values are value attributes holding the code.
#pragma once

#include "platform/kernel/WinTypes.h"

#include <cstdint>

class GAttributeVisitor;

// The code of the choice, or 0 when the element, its configuration, the list or the entry
// is missing, or when what stands there is not of the kind described above.
SHORT GetHalftoneCode(const GAttributeVisitor* element, LONG value);
SHORT GetColorMapCode(const GAttributeVisitor* element, LONG value);
